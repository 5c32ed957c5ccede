#pragma once
// Catmull-Rom path segments in cubic Hermite form.
//
// A segment is given by four control points P0..P3 and runs from P1 (t = 0) to P2 (t = 1)
// with the tangents T1 = (P2 - P0) * 0.5 and T2 = (P3 - P1) * 0.5. Arc length is measured
// on a fixed set of samples whose basis weights are computed once (g_SplineBasis), so a
// moving object can advance by a distance rather than by a parameter step.

#include "ZRN_Vector.h"

struct SplineBasis_t
{
  float* pWeights;   // nSamples records of (h1, h2, h3, h4)
  int    nSamples;   // N
  float  fStep;      // 1 / (N - 1)
};

// The process-wide basis table; the World builds it with 10 samples.
extern SplineBasis_t g_SplineBasis;

// Builds the table for n samples at s = i / (n - 1), the last at exactly 1.0. A table built
// before is replaced. n below 2 is refused (logged) and leaves the table as it was.
void SplineInitBasis(int n);
// Frees the table (the World's destructor).
void SplineFreeBasis();

// out = h1 P1 + h2 P2 + h3 T1 + h4 T2 with the weights of sample i (P1 for a sample outside
// the table).
void SplineEvalSample(Vector3& out, Vector3& p1, Vector3& p2, Vector3& t1, Vector3& t2, int i);

// Point and (unnormalised) derivative at t of the segment P[0..3].
void SplinePoint(Vector3& out, Vector3* p, float t);
void SplineTangent(Vector3& out, Vector3* p, float t);

// Sum of the straight distances between consecutive samples.
float SplineSegmentLength(Vector3& p0, Vector3& p1, Vector3& p2, Vector3& p3);

// The parameter t at which the arc length from P1 reaches distance. sample and
// sampleDistance carry the last sample passed and the arc length up to it from one call to
// the next on the same segment (both 0 at the start of a segment). Past the segment's end
// the result is 1.0 and both are reset to 0.
float SplineAdvance(Vector3& p0, Vector3& p1, Vector3& p2, Vector3& p3, float distance,
                    int& sample, float& sampleDistance);
