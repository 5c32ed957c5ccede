/*
 * Checks the D3DX matrix and vector routines against results worked out by hand, without a device.
 * Points are row vectors standing left of the matrix, so translation sits in the fourth row and
 * the left factor of a product acts first. Products, inverses and transposes are compared element
 * by element, while rotations, views and projections are judged mainly by where known points land.
 * The comparison helpers allow a small tolerance because the arithmetic is single precision, and
 * they record a failure without ending the test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "d3dx8math.h"

namespace {

const float kPi = 3.14159265f;

// A mismatch is reported under the element's one-based name: r = 3, c = 0 prints as "_41". A
// tolerance of 0 demands equal values.
void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual, float tol = 1e-5f)
{
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(expected.m[r][c], actual.m[r][c], tol) << "element _" << r + 1 << c + 1;
}

void ExpectVecNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float tol = 1e-4f)
{
  EXPECT_NEAR(expected.x, actual.x, tol);
  EXPECT_NEAR(expected.y, actual.y, tol);
  EXPECT_NEAR(expected.z, actual.z, tol);
}

// Goes through the coordinate transform, which divides by w, so perspective matrices give depths
// after the divide.
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
  D3DXVECTOR3 r;
  D3DXVec3TransformCoord(&r, &v, &m);
  return r;
}

// D3DXMatrixIdentity returns the pointer it was given; dereferencing it copies the matrix out
// before the local dies.
D3DXMATRIX Identity()
{
  D3DXMATRIX m;
  return *D3DXMatrixIdentity(&m);
}

// A well-conditioned matrix with rotation, scale, shear, translation and a projective column.
const D3DXMATRIX kGeneral(2, 1, 0, 0.5f,
                          -1, 3, 0.5f, 0,
                          0.25f, 0, 1.5f, 0,
                          4, -2, 7, 1);

}  // namespace

TEST(D3DXMath, MultiplyAppliesLeftOperandFirst)
{
  D3DXMATRIX translate = Identity();
  translate._41 = 5;
  D3DXMATRIX scale = Identity();
  scale._11 = scale._22 = scale._33 = 2;

  D3DXMATRIX ts, st;
  D3DXMatrixMultiply(&ts, &translate, &scale);
  D3DXMatrixMultiply(&st, &scale, &translate);
  // Translate first: (1 + 5) · 2 = 12. Scale first: 1 · 2 + 5 = 7.
  ExpectVecNear(D3DXVECTOR3(12, 0, 0), Transform(D3DXVECTOR3(1, 0, 0), ts));
  ExpectVecNear(D3DXVECTOR3(7, 0, 0), Transform(D3DXVECTOR3(1, 0, 0), st));

  // The result may be written over an operand.
  D3DXMATRIX a = translate;
  // Output and left operand are the same object, so elements written too early would spoil the
  // sums still to come.
  D3DXMatrixMultiply(&a, &a, &scale);
  ExpectMatrixNear(ts, a);
}

TEST(D3DXMath, MultiplyGeneralElements)
{
  D3DXMATRIX b(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  D3DXMATRIX r;
  D3DXMatrixMultiply(&r, &kGeneral, &b);
  // Row 0 of kGeneral is (2, 1, 0, 0.5): 2·row0 + row1 + 0.5·row3 of b.
  EXPECT_FLOAT_EQ(2 * 1 + 5 + 0.5f * 13, r._11);
  // The fourth column of b is 4, 8, 12, 16, which gives 8 + 8 + 0 + 8 = 24.
  EXPECT_FLOAT_EQ(2 * 4 + 8 + 0.5f * 16, r._14);
  // Row 3 is (4, -2, 7, 1).
  EXPECT_FLOAT_EQ(4 * 3 - 2 * 7 + 7 * 11 + 15, r._43);
}

TEST(D3DXMath, InverseTimesMatrixIsIdentity)
{
  D3DXMATRIX inv, product;
  float det = 0;
  ASSERT_NE(nullptr, D3DXMatrixInverse(&inv, &det, &kGeneral));
  EXPECT_NE(0.0f, det);
  // Both orders are tried, so the result has to be an inverse from the left and from the right.
  D3DXMatrixMultiply(&product, &kGeneral, &inv);
  ExpectMatrixNear(Identity(), product);
  D3DXMatrixMultiply(&product, &inv, &kGeneral);
  ExpectMatrixNear(Identity(), product);

  // In place.
  D3DXMATRIX m = kGeneral;
  // The determinant pointer is optional, and the source may also be the destination.
  D3DXMatrixInverse(&m, nullptr, &m);
  ExpectMatrixNear(inv, m, 1e-6f);
}

TEST(D3DXMath, InverseDeterminantOfScale)
{
  // For a diagonal matrix the determinant is the product 2 · 3 · 4 = 24 and the inverse holds the
  // reciprocals.
  D3DXMATRIX s = Identity();
  s._11 = 2;
  s._22 = 3;
  s._33 = 4;
  float det = 0;
  D3DXMATRIX inv;
  D3DXMatrixInverse(&inv, &det, &s);
  EXPECT_FLOAT_EQ(24.0f, det);
  EXPECT_FLOAT_EQ(0.5f, inv._11);
  EXPECT_FLOAT_EQ(0.25f, inv._33);
}

TEST(D3DXMath, SingularInverseReturnsNullAndLeavesOutput)
{
  // The second row is twice the first, so the determinant is 0.
  D3DXMATRIX singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1);
  D3DXMATRIX out(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
  const D3DXMATRIX before = out;
  EXPECT_EQ(nullptr, D3DXMatrixInverse(&out, nullptr, &singular));
  // Zero tolerance: a failed inversion must not have touched a single element.
  ExpectMatrixNear(before, out, 0);
}

TEST(D3DXMath, Transpose)
{
  D3DXMATRIX t = kGeneral;
  D3DXMatrixTranspose(&t, &t);
  // Exact comparison is right here, because transposing moves values without any arithmetic.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(kGeneral.m[c][r], t.m[r][c]);
}

// Roll about Z first, then pitch about X, then yaw about Y.
TEST(D3DXMath, YawPitchRollOrderAndSense)
{
  // Rows with one angle fix the sense of each rotation, rows with several fix the order. In the
  // last row pitch takes Y to Z and yaw takes Z to X; yaw before pitch would end at Z instead.
  struct Case {
    float yaw, pitch, roll;
    D3DXVECTOR3 in, out;
  } cases[] = {
      {kPi / 2, 0, 0, {1, 0, 0}, {0, 0, -1}},
      {0, kPi / 2, 0, {0, 1, 0}, {0, 0, 1}},
      {0, 0, kPi / 2, {1, 0, 0}, {0, 1, 0}},
      // Roll takes X to Y, which yaw about Y leaves alone.
      {kPi / 2, 0, kPi / 2, {1, 0, 0}, {0, 1, 0}},
      // Roll takes X to Y, pitch takes Y to Z, yaw takes Z to X.
      {kPi / 2, kPi / 2, kPi / 2, {1, 0, 0}, {1, 0, 0}},
      {kPi / 2, kPi / 2, 0, {0, 1, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    D3DXMATRIX m;
    D3DXMatrixRotationYawPitchRoll(&m, c.yaw, c.pitch, c.roll);
    SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch << " roll " << c.roll);
    ExpectVecNear(c.out, Transform(c.in, m));
  }
}

TEST(D3DXMath, LookAtRHLooksDownNegativeZ)
{
  D3DXVECTOR3 eye(5, 0, 0), at(0, 0, 0), up(0, 0, 1);
  D3DXMATRIX view;
  D3DXMatrixLookAtRH(&view, &eye, &at, &up);
  // The target lies 5 units in front, along -z; world +y is to the right, +z is up.
  ExpectVecNear(D3DXVECTOR3(0, 0, -5), Transform(at, view));
  ExpectVecNear(D3DXVECTOR3(1, 0, -5), Transform(D3DXVECTOR3(0, 1, 0), view));
  ExpectVecNear(D3DXVECTOR3(0, 1, -5), Transform(D3DXVECTOR3(0, 0, 1), view));
  ExpectVecNear(D3DXVECTOR3(0, 0, 0), Transform(eye, view));
}

TEST(D3DXMath, PerspectiveFovRHElements)
{
  D3DXMATRIX p;
  // With a 90 degree field of view the y scale is cot(45°) = 1, and the aspect ratio of 2 halves
  // it to 0.5 for x.
  D3DXMatrixPerspectiveFovRH(&p, kPi / 2, 2.0f, 1.0f, 100.0f);
  D3DXMATRIX expected(0.5f, 0, 0, 0,
                      0, 1, 0, 0,
                      0, 0, 100.0f / (1 - 100.0f), -1,
                      0, 0, 100.0f / (1 - 100.0f), 0);
  ExpectMatrixNear(expected, p);
  // Near and far planes map to depth 0 and 1.
  EXPECT_NEAR(0.0f, Transform(D3DXVECTOR3(0, 0, -1), p).z, 1e-6f);
  // At z = -100 the row sums are 10000/99 - 100/99 = 100 for z and 100 for w, hence depth 1.
  EXPECT_NEAR(1.0f, Transform(D3DXVECTOR3(0, 0, -100), p).z, 1e-6f);
}

TEST(D3DXMath, OrthoOffCenterRHMapsBoxCorners)
{
  D3DXMATRIX o;
  // Near and far are distances in front of the eye, so near 1 and far 11 match z = -1 and z = -11.
  // Both depth elements are 1 / (1 - 11) = -0.1 because near is 1.
  D3DXMatrixOrthoOffCenterRH(&o, -2, 6, 1, 5, 1, 11);
  ExpectVecNear(D3DXVECTOR3(-1, -1, 0), Transform(D3DXVECTOR3(-2, 1, -1), o));
  ExpectVecNear(D3DXVECTOR3(1, 1, 1), Transform(D3DXVECTOR3(6, 5, -11), o));
  EXPECT_FLOAT_EQ(-0.1f, o._33);
  EXPECT_FLOAT_EQ(-0.1f, o._43);
}

TEST(D3DXMath, TransformCoordDividesByWAndNormalIgnoresTranslation)
{
  D3DXMATRIX m = Identity();
  m._41 = 10;
  m._44 = 2;
  m._14 = 1;  // w = x + 2
  D3DXVECTOR3 v(2, 4, 6), r;
  D3DXVec3TransformCoord(&r, &v, &m);
  // x becomes 2 + 10 = 12 and w becomes 2 + 2 = 4, so the result is 12/4, 4/4, 6/4. The normal
  // transform below uses neither the fourth row nor w.
  ExpectVecNear(D3DXVECTOR3(12.0f / 4, 1, 1.5f), r);
  D3DXVec3TransformNormal(&r, &v, &m);
  ExpectVecNear(D3DXVECTOR3(2, 4, 6), r);
}

TEST(D3DXMath, UnprojectUndoesViewportViewAndProjection)
{
  D3DXVECTOR3 eye(3, -4, 2), at(0, 0, 0), up(0, 0, 1);
  D3DXMATRIX view, proj, world = Identity();
  D3DXMatrixLookAtRH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovRH(&proj, 1.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
  D3DVIEWPORT8 vp = {10, 20, 640, 480, 0.0f, 1.0f};

  // Project by hand: clip space, then the viewport with y pointing down.
  D3DXVECTOR3 point(0.5f, 1.0f, -0.25f);
  D3DXMATRIX vpm;
  D3DXMatrixMultiply(&vpm, &view, &proj);
  D3DXVECTOR3 ndc = Transform(point, vpm);
  // Half the viewport size is 320 by 240. Depth passes through unchanged because the viewport's
  // range is 0 to 1.
  D3DXVECTOR3 screen(10 + (ndc.x + 1) * 320, 20 + (1 - ndc.y) * 240, ndc.z);

  D3DXVECTOR3 back;
  D3DXVec3Unproject(&back, &screen, &vp, &proj, &view, &world);
  ExpectVecNear(point, back, 1e-3f);
  // A null world matrix counts as identity, so the answer is the same as above.
  D3DXVec3Unproject(&back, &screen, &vp, &proj, &view, nullptr);
  ExpectVecNear(point, back, 1e-3f);

  // The viewport's centre at depth 0 lies on the near plane straight ahead.
  D3DXVECTOR3 centre(10 + 320, 20 + 240, 0);
  D3DXVec3Unproject(&back, &centre, &vp, &proj, &view, &world);
  D3DXVECTOR3 dir(-3, 4, -2);
  float len = std::sqrt(29.0f);
  // The view direction (-3, 4, -2) has length sqrt(9 + 16 + 4), and the near plane is 1 unit away,
  // so the point is the eye plus the unit direction.
  ExpectVecNear(D3DXVECTOR3(3 + dir.x / len, -4 + dir.y / len, 2 + dir.z / len), back, 1e-3f);
}
