// Catmull-Rom segments: basis samples, points, tangents, arc length and advancing by
// distance.
#include <gtest/gtest.h>

#include "ZRN_Spline.h"

namespace {

class Spline : public ::testing::Test {
protected:
  // The World builds the table with 10 samples; every test leaves it that way.
  void SetUp() override { SplineInitBasis(10); }
  void TearDown() override { SplineInitBasis(10); }

  // Collinear, evenly spaced: the segment from (1,0,0) to (2,0,0) is travelled at unit
  // speed in t, so arc length and t agree.
  Vector3 line[4] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0) };
  // A bent segment.
  Vector3 bend[4] = { Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(4, 4, 1), Vector3(0, 4, 2) };
};

TEST_F(Spline, BasisWeightsAtTheEndsAndInside)
{
  ASSERT_EQ(10, g_SplineBasis.nSamples);
  EXPECT_FLOAT_EQ(1.0f / 9.0f, g_SplineBasis.fStep);
  const float* w = g_SplineBasis.pWeights;
  float first[4] = { 1, 0, 0, 0 }, last[4] = { 0, 1, 0, 0 };
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(first[k], w[k]);
    EXPECT_FLOAT_EQ(last[k], w[9 * 4 + k]);
  }
  // Sample 3 sits at s = 1/3.
  float s = 1.0f / 3.0f;
  EXPECT_NEAR(2 * s * s * s - 3 * s * s + 1, w[12], 1e-6f);
  EXPECT_NEAR(3 * s * s - 2 * s * s * s, w[13], 1e-6f);
  EXPECT_NEAR(s * s * s - 2 * s * s + s, w[14], 1e-6f);
  EXPECT_NEAR(s * s * s - s * s, w[15], 1e-6f);
}

TEST_F(Spline, TooFewSamplesAreRefused)
{
  SplineInitBasis(1);
  EXPECT_EQ(10, g_SplineBasis.nSamples);
  SplineInitBasis(4);
  EXPECT_EQ(4, g_SplineBasis.nSamples);
  EXPECT_FLOAT_EQ(1.0f / 3.0f, g_SplineBasis.fStep);
}

TEST_F(Spline, PointRunsFromP1ToP2)
{
  Vector3 p;
  SplinePoint(p, bend, 0.0f);
  EXPECT_TRUE(p == bend[1]);
  SplinePoint(p, bend, 1.0f);
  EXPECT_TRUE(p == bend[2]);
  SplinePoint(p, line, 0.25f);
  EXPECT_NEAR(1.25f, p.x, 1e-6f);

  // The samples lie on the same curve as the points.
  Vector3 t1 = (bend[2] - bend[0]) * 0.5f, t2 = (bend[3] - bend[1]) * 0.5f, s;
  SplineEvalSample(s, bend[1], bend[2], t1, t2, 3);
  SplinePoint(p, bend, 1.0f / 3.0f);
  EXPECT_TRUE(s == p);
}

TEST_F(Spline, TangentIsTheDerivative)
{
  Vector3 d;
  SplineTangent(d, line, 0.3f);
  EXPECT_NEAR(1.0f, d.x, 1e-5f);
  EXPECT_NEAR(0.0f, d.y, 1e-6f);

  // Against a central difference of the point on the bent segment.
  for (float t : { 0.1f, 0.5f, 0.8f }) {
    Vector3 a, b;
    const float h = 1e-3f;
    SplinePoint(a, bend, t - h);
    SplinePoint(b, bend, t + h);
    Vector3 numeric = (b - a) * (0.5f / h);
    SplineTangent(d, bend, t);
    EXPECT_NEAR(numeric.x, d.x, 2e-2f) << t;
    EXPECT_NEAR(numeric.y, d.y, 2e-2f) << t;
    EXPECT_NEAR(numeric.z, d.z, 2e-2f) << t;
  }
}

TEST_F(Spline, SegmentLengthSumsTheSampleChords)
{
  EXPECT_NEAR(1.0f, SplineSegmentLength(line[0], line[1], line[2], line[3]), 1e-5f);
  // A bent segment is longer than its chord.
  float chord = bend[1].Distance(bend[2]);
  EXPECT_GT(SplineSegmentLength(bend[0], bend[1], bend[2], bend[3]), chord);
}

TEST_F(Spline, AdvanceFindsTheParameterOfADistance)
{
  int sample = 0;
  float sampleDist = 0.0f;
  float t = SplineAdvance(line[0], line[1], line[2], line[3], 0.5f, sample, sampleDist);
  EXPECT_NEAR(0.5f, t, 1e-5f);
  EXPECT_EQ(4, sample);   // 0.5 lies between samples 4 (4/9) and 5 (5/9)
  EXPECT_NEAR(4.0f / 9.0f, sampleDist, 1e-5f);

  // The search continues from the remembered sample.
  t = SplineAdvance(line[0], line[1], line[2], line[3], 0.8f, sample, sampleDist);
  EXPECT_NEAR(0.8f, t, 1e-5f);
  EXPECT_EQ(7, sample);
}

TEST_F(Spline, AdvancePastTheEndReturnsOneAndResets)
{
  struct {
    float distance;
    int sample;
    float sampleDist;
  } cases[] = {
    { 1.5f, 0, 0.0f },
    { 1.5f, 6, 6.0f / 9.0f },
    { 0.2f, 9, 1.0f },       // already at the last sample
    { 0.2f, 42, 0.0f },      // a state that does not fit the table
    { 0.2f, -3, 0.0f },
  };
  for (auto& c : cases) {
    int sample = c.sample;
    float sd = c.sampleDist;
    EXPECT_EQ(1.0f, SplineAdvance(line[0], line[1], line[2], line[3], c.distance, sample, sd))
        << c.distance << " from " << c.sample;
    EXPECT_EQ(0, sample);
    EXPECT_EQ(0.0f, sd);
  }
}

TEST_F(Spline, AdvanceOnABentSegmentMatchesItsArcLength)
{
  float len = SplineSegmentLength(bend[0], bend[1], bend[2], bend[3]);
  float prevT = 0.0f;
  int sample = 0;
  float sd = 0.0f;
  for (int i = 1; i < 20; ++i) {
    float t = SplineAdvance(bend[0], bend[1], bend[2], bend[3], len * i / 20.0f, sample, sd);
    EXPECT_GT(t, prevT);
    EXPECT_LT(t, 1.0f);
    prevT = t;
  }
  EXPECT_EQ(1.0f, SplineAdvance(bend[0], bend[1], bend[2], bend[3], len * 1.01f, sample, sd));
}

} // namespace
