/*
 * Evaluates curve segments as weighted sums of two end points and two tangents. SplineInitBasis
 * tabulates the weights at evenly spaced parameters, and the length and advance functions walk
 * that table, so it must be built before they are of use. SplinePoint and SplineTangent compute
 * their weights directly and need no table.
 */
#include "ZRN_Spline.h"

#include "ZRN_LogFile.h"

SplineBasis_t g_SplineBasis = { 0, 0, 0.0f };

namespace {

void HermiteWeights(float s, float* h)
{
  // The first two weights add up to 1 and blend the end points; the other two scale the tangents.
  // At s = 0.5 they are 0.5, 0.5, 0.125 and -0.125.
  float s2 = s * s;
  float s3 = s2 * s;
  h[0] = 2.0f * s3 - 3.0f * s2 + 1.0f;
  h[1] = 3.0f * s2 - 2.0f * s3;
  h[2] = s3 - 2.0f * s2 + s;
  h[3] = s3 - s2;
}

Vector3 Combine(const float* h, const Vector3& p1, const Vector3& p2, const Vector3& t1,
                const Vector3& t2)
{
  return Vector3(h[0] * p1.x + h[1] * p2.x + h[2] * t1.x + h[3] * t2.x,
                 h[0] * p1.y + h[1] * p2.y + h[2] * t1.y + h[3] * t2.y,
                 h[0] * p1.z + h[1] * p2.z + h[2] * t1.z + h[3] * t2.z);
}

// Point of basis sample i of the segment whose end points and tangents are given.
Vector3 SamplePoint(const Vector3& p1, const Vector3& p2, const Vector3& t1, const Vector3& t2,
                    int i)
{
  return Combine(&g_SplineBasis.pWeights[i * 4], p1, p2, t1, t2);
}

} // namespace

void SplineInitBasis(int n)
{
  // The test comes before the old table is freed, and it also keeps the step below from dividing
  // by zero.
  if (n < 2)
  {
    ZRN_LOG_ERROR(LOG_MEMORY, "Spline basis needs at least 2 samples: %d refused", n);
    return;
  }
  SplineFreeBasis();
  g_SplineBasis.pWeights = new float[n * 4];
  g_SplineBasis.nSamples = n;
  g_SplineBasis.fStep = 1.0f / (float)(n - 1);
  for (int i = 0; i < n; ++i)
  {
    // The last parameter is set outright because (n - 1) * fStep may round to slightly off 1, and
    // the curve would then miss its end point.
    float s = (i == n - 1) ? 1.0f : (float)i * g_SplineBasis.fStep;
    HermiteWeights(s, &g_SplineBasis.pWeights[i * 4]);
  }
}

void SplineFreeBasis()
{
  delete[] g_SplineBasis.pWeights;
  g_SplineBasis.pWeights = 0;
  // With a sample count of 0 the walking functions touch no weights: a length comes out as 0 and
  // an advance as 1.0.
  g_SplineBasis.nSamples = 0;
  g_SplineBasis.fStep = 0.0f;
}

void SplineEvalSample(Vector3& out, Vector3& p1, Vector3& p2, Vector3& t1, Vector3& t2, int i)
{
  if (i < 0 || i >= g_SplineBasis.nSamples)
  {
    out = p1;
    return;
  }
  out = SamplePoint(p1, p2, t1, t2, i);
}

void SplinePoint(Vector3& out, Vector3* p, float t)
{
  float h[4];
  HermiteWeights(t, h);
  Vector3 t1 = (p[2] - p[0]) * 0.5f;
  Vector3 t2 = (p[3] - p[1]) * 0.5f;
  out = Combine(h, p[1], p[2], t1, t2);
}

void SplineTangent(Vector3& out, Vector3* p, float t)
{
  float t2s = t * t;
  // These are the derivatives of the four weights in HermiteWeights, in the same order; a change
  // to one set needs the matching change in the other.
  float h[4] = { 6.0f * t2s - 6.0f * t, 6.0f * t - 6.0f * t2s, 3.0f * t2s - 4.0f * t + 1.0f,
                 3.0f * t2s - 2.0f * t };
  Vector3 t1 = (p[2] - p[0]) * 0.5f;
  Vector3 t2 = (p[3] - p[1]) * 0.5f;
  out = Combine(h, p[1], p[2], t1, t2);
}

float SplineSegmentLength(Vector3& p0, Vector3& p1, Vector3& p2, Vector3& p3)
{
  Vector3 t1 = (p2 - p0) * 0.5f;
  Vector3 t2 = (p3 - p1) * 0.5f;
  float len = 0.0f;
  Vector3 prev = p1;
  for (int i = 0; i < g_SplineBasis.nSamples; ++i)
  {
    Vector3 cur = SamplePoint(p1, p2, t1, t2, i);
    if (i > 0)
      len += cur.Distance(prev);
    prev = cur;
  }
  return len;
}

float SplineAdvance(Vector3& p0, Vector3& p1, Vector3& p2, Vector3& p3, float distance,
                    int& sample, float& sampleDistance)
{
  const int n = g_SplineBasis.nSamples;
  if (sample >= 0 && sample < n)
  {
    Vector3 t1 = (p2 - p0) * 0.5f;
    Vector3 t2 = (p3 - p1) * 0.5f;
    // The walk resumes at the stored sample, so distance is the total from P1 and must not fall
    // below sampleDistance between calls.
    float acc = sampleDistance;
    Vector3 prev = SamplePoint(p1, p2, t1, t2, sample);
    for (int i = sample + 1; i < n; ++i)
    {
      Vector3 cur = SamplePoint(p1, p2, t1, t2, i);
      float next = acc + cur.Distance(prev);
      if (next > distance)
      {
        int k = i - 1;
        float span = next - acc;
        // Interpolates within the chord. With 10 samples, sample 3 at length 2.0, the next at 2.5
        // and a distance of 2.2, f is 0.4 and the result 3.4 / 9, about 0.378. Coinciding samples
        // give f = 0.
        float f = (span > 0.0f) ? (distance - acc) / span : 0.0f;
        sample = k;
        sampleDistance = acc;
        return ((float)k + f) * g_SplineBasis.fStep;
      }
      acc = next;
      prev = cur;
    }
  }
  // Past the last sample (or no table, or a search state that does not fit it): the end of
  // the segment is reached.
  sample = 0;
  sampleDistance = 0.0f;
  return 1.0f;
}
