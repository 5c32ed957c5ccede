/*
 * Checks the vector, matrix, plane and colour types against results worked out by hand. The matrix
 * tests fix the conventions that the types share: vectors are rows multiplied from the left,
 * translation sits in row 3, and view space is right-handed with the view along -z. Many tests
 * first fill their outputs with values such as 9 or 100, so that a component the call fails to
 * write, or wrongly mixes in, shows up. Comparisons are exact where the arithmetic is, and use a
 * tolerance elsewhere.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ZRN_Color.h"
#include "ZRN_Matrix44.h"
#include "ZRN_Vector.h"

namespace {

const float kPi = 3.14159265f;

// A tolerance of 0 demands exact equality, which suits values that are copied or have exact float
// results.
void ExpectVecNear(const Vector3& expected, const Vector3& actual, float tol = 1e-5f)
{
  EXPECT_NEAR(expected.x, actual.x, tol);
  EXPECT_NEAR(expected.y, actual.y, tol);
  EXPECT_NEAR(expected.z, actual.z, tol);
}

Matrix44 MakeIdentity()
{
  Matrix44 m;
  m.Identity();
  return m;
}

}  // namespace

TEST(Vector3, EqualityToleranceIsStrict)
{
  // Vectors are equal when each component differs by less than 0.0001. A difference of 0.00009
  // passes, while 0.0001 itself fails in either direction and on whichever axis it occurs.
  struct Case {
    Vector3 a, b;
    bool equal;
  } cases[] = {
      {{1, 2, 3}, {1.00005f, 2, 3}, true},
      {{0, 0, 0}, {0.0001f, 0, 0}, false},
      {{0, 0, 0}, {0, -0.0001f, 0}, false},
      {{0, 0, 0}, {0, 0, 0.0001f}, false},
      {{0, 0, 0}, {0, 0, 0.00009f}, true},
      {{5, 5, 5}, {5, 5, 6}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.equal, c.a == c.b) << c.a.x << "," << c.a.y << "," << c.a.z << " vs " << c.b.x
                                   << "," << c.b.y << "," << c.b.z;
}

TEST(Vector3, NormalizeReturnsOldLengthAndKeepsZero)
{
  // A zero vector has no direction: Normalize returns 0 and leaves it as it is, so no NaN arises
  // from dividing by the length.
  Vector3 zero;
  EXPECT_EQ(0.0f, zero.Normalize());
  ExpectVecNear(Vector3(0, 0, 0), zero, 0);

  // The length is sqrt(9 + 16) = 5, so the components become 3/5 and 4/5.
  Vector3 v(3, 0, 4);
  EXPECT_FLOAT_EQ(5.0f, v.Normalize());
  ExpectVecNear(Vector3(0.6f, 0, 0.8f), v);

  Vector2 v2(0, -2);
  EXPECT_FLOAT_EQ(2.0f, v2.Normalize());
  EXPECT_FLOAT_EQ(-1.0f, v2.y);
  Vector2 z2;
  EXPECT_EQ(0.0f, z2.Normalize());
  EXPECT_EQ(0.0f, z2.x);
}

TEST(Vector3, ReciprocalSkipsZeroComponents)
{
  Vector3 v(2, 0, -4);
  v.Reciprocal();
  ExpectVecNear(Vector3(0.5f, 0, -0.25f), v, 0);
}

TEST(Vector3, CompoundOperatorsLeaveTheLeftOperand)
{
  // Vector3's compound operators return the result without storing it, so each line starts again
  // from (1, 2, 3). The second gives 1 - 10 = -9; had += changed a, it would give 11 - 10 = 1.
  Vector3 a(1, 2, 3), b(10, 20, 30);
  ExpectVecNear(Vector3(11, 22, 33), a += b);
  ExpectVecNear(Vector3(-9, -18, -27), a -= &b);
  ExpectVecNear(Vector3(10, 40, 90), a *= b);
  ExpectVecNear(Vector3(1, 2, 3), a, 0);

  // Vector2's *= is the one that changes its operand.
  Vector2 p(2, 3), q(4, 5);
  Vector2 r = (p *= q);
  EXPECT_EQ(8.0f, p.x);
  EXPECT_EQ(15.0f, p.y);
  EXPECT_EQ(8.0f, r.x);
}

TEST(Vector3, Arithmetic)
{
  Vector3 a(1, 2, 3), b(-2, 0.5f, 4);
  ExpectVecNear(Vector3(-1, 2.5f, 7), a + b);
  ExpectVecNear(Vector3(-1, 2.5f, 7), a + &b);
  ExpectVecNear(Vector3(3, 1.5f, -1), a - b);
  ExpectVecNear(Vector3(-2, 1, 12), a * b);
  ExpectVecNear(Vector3(0.5f, 1, 1.5f), a / 2);
  ExpectVecNear(Vector3(-1, -2, -3), -a);
  EXPECT_FLOAT_EQ(-2 + 1 + 12, a.Dot(b));
  // this × other, right-handed: X × Y = Z.
  ExpectVecNear(Vector3(0, 0, 1), Vector3(1, 0, 0).Cross(Vector3(0, 1, 0)));
  // The components come to 8 - 1.5 = 6.5, -6 - 4 = -10 and 0.5 + 4 = 4.5.
  ExpectVecNear(Vector3(2 * 4 - 3 * 0.5f, 3 * -2 - 1 * 4, 1 * 0.5f - 2 * -2), a.Cross(b));
  EXPECT_FLOAT_EQ(14.0f, a.Mag2());
  EXPECT_FLOAT_EQ(std::sqrt(14.0f), a.Magnitude());
  EXPECT_FLOAT_EQ(5.0f, Vector3(1, 1, 1).Distance(Vector3(4, 5, 1)));
  EXPECT_EQ(3.0f, a.Max());
  EXPECT_EQ(-2.0f, b.Min());

  Vector3 l(100, 100, 100);
  l.Lerp(a, b, 0.5f);
  ExpectVecNear(Vector3(-0.5f, 1.25f, 3.5f), l);
  // The starting values are beyond both inputs, so a MinVec or MaxVec that took the old contents
  // into account would keep -100 or 100.
  Vector3 mn(-100, -100, -100), mx(100, 100, 100);
  mn.MinVec(a, b);
  mx.MaxVec(a, b);
  ExpectVecNear(Vector3(-2, 0.5f, 3), mn, 0);
  ExpectVecNear(Vector3(1, 2, 4), mx, 0);
}

TEST(Vector3, TransformsThroughMatrix)
{
  Matrix44 m;
  m.EulerToMatrix(0, 0, kPi / 2);  // roll: X goes to Y
  m.SetVector(Vector3(10, 20, 30), 3);
  // The roll takes (1, 0, 0) to (0, 1, 0), and row 3 then adds (10, 20, 30). XFormNormal below
  // leaves the translation out, as a direction has no position.
  ExpectVecNear(Vector3(10, 21, 30), Vector3(1, 0, 0) * m);
  ExpectVecNear(Vector3(10, 21, 30), Vector3(1, 0, 0) * &m);
  ExpectVecNear(Vector3(0, 1, 0), Vector3(1, 0, 0).XFormNormal(m));
  ExpectVecNear(Vector3(0, 1, 0), Vector3(1, 0, 0).XFormNormal(&m));
}

TEST(Vector3, UnprojectPicksAlongTheViewRay)
{
  Matrix44 view, proj;
  // The eye is at y = -10 and looks along +y with z up, so one unit ahead is y = -9.
  view.LookAt(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
  proj.ProjPersp(90, 1);
  // The centre of a 200 × 200 viewport at depth 0 is on the near plane, 1 unit ahead.
  Vector3 nearPoint = Vector3(100, 100, 0).Unproject(0, 0, 200, 200, 0, 1, &proj, &view);
  ExpectVecNear(Vector3(0, -9, 0), nearPoint, 1e-4f);
  // The top-left corner at the near plane: 90° vertical field, square aspect.
  Vector3 corner = Vector3(0, 0, 0).Unproject(0, 0, 200, 200, 0, 1, &proj, &view);
  // Half of 90° is 45°, whose tangent is 1, so at distance 1 the view reaches one unit to each
  // side: the corner is at x = -1 and z = 1.
  ExpectVecNear(Vector3(-1, -9, 1), corner, 1e-4f);
}

TEST(NormalizePlane, DividesAllFourByNormalLength)
{
  float plane[4] = {0, 3, 4, 10};
  EXPECT_FLOAT_EQ(5.0f, NormalizePlane(plane));
  EXPECT_FLOAT_EQ(0.6f, plane[1]);
  EXPECT_FLOAT_EQ(0.8f, plane[2]);
  EXPECT_FLOAT_EQ(2.0f, plane[3]);

  // With a zero normal there is nothing to divide by: the call returns 0 and the distance stays 7.
  float flat[4] = {0, 0, 0, 7};
  EXPECT_EQ(0.0f, NormalizePlane(flat));
  EXPECT_EQ(7.0f, flat[3]);
}

TEST(Matrix44, ProjPersp90)
{
  Matrix44 p;
  p.ProjPersp(90, 1);
  EXPECT_NEAR(1.0f, p._11, 1e-6f);
  EXPECT_NEAR(1.0f, p._22, 1e-6f);
  // The -1 makes w equal to -z, which is positive for points ahead of the eye. The two depth terms
  // below follow from a near plane at 1 and a far plane at 100000; they are equal only because the
  // near distance is 1.
  EXPECT_EQ(-1.0f, p._34);
  EXPECT_FLOAT_EQ(100000.0f / (1.0f - 100000.0f), p._33);
  EXPECT_FLOAT_EQ(100000.0f / (1.0f - 100000.0f), p._43);
  EXPECT_EQ(0.0f, p._44);

  // Aspect scales x only.
  p.ProjPersp(90, 2);
  EXPECT_NEAR(0.5f, p._11, 1e-6f);
  EXPECT_NEAR(1.0f, p._22, 1e-6f);
}

TEST(Matrix44, ProjOrthoNegatesHorizontalCentreOnly)
{
  Matrix44 o;
  o.ProjOrtho(200, 100, 30, 40);
  // left = -30 - 100, right = -30 + 100, bottom = 40 - 50, top = 40 + 50.
  ExpectVecNear(Vector3(-1, -1, 0), Vector3(-130, -10, -1) * o);
  // Depth runs from 0 at z = -1 to 1 at z = -10000, since the view looks along -z.
  ExpectVecNear(Vector3(1, 1, 1), Vector3(70, 90, -10000) * o, 1e-4f);
}

TEST(Matrix44, LookAtIsRightHandedAndZUp)
{
  Matrix44 v;
  v.LookAt(Vector3(0, -10, 2), Vector3(0, 0, 2), Vector3(0, 0, 1));
  // The target is 10 units ahead of the eye, so its view-space z is -10.
  ExpectVecNear(Vector3(0, 0, -10), Vector3(0, 0, 2) * v);
  ExpectVecNear(Vector3(1, 0, -10), Vector3(1, 0, 2) * v);  // +x is to the right
  ExpectVecNear(Vector3(0, 1, -10), Vector3(0, 0, 3) * v);  // +z is up
}

TEST(Matrix44, ExtractEulerAnglesRoundTrip)
{
  Matrix44 id = MakeIdentity();
  Vector3 angles(9, 9, 9);
  id.ExtractEulerAngles(angles);
  ExpectVecNear(Vector3(0, 0, 0), angles, 0);

  // Each pair holds the first two arguments of EulerToMatrix, with the third left at 0. The angles
  // stay inside a quarter turn, about 1.5708, to either side.
  const float cases[][2] = {{0.3f, -0.4f}, {-1.2f, 1.1f}, {1.5f, 0.0f}, {0.0f, -1.5f}, {-0.7f, 0.7f}};
  for (const auto& c : cases) {
    Matrix44 m;
    m.EulerToMatrix(c[0], c[1], 0);
    m.ExtractEulerAngles(angles);
    SCOPED_TRACE(testing::Message() << "yaw " << c[0] << " pitch " << c[1]);
    ExpectVecNear(Vector3(c[0], c[1], 0), angles, 1e-5f);
  }

  // A pitch of exactly a quarter turn must not produce NaN through rounding.
  Matrix44 m;
  m.EulerToMatrix(kPi / 2, 0, 0);
  // This is just past -1, where an arcsine without clamping returns NaN.
  m._13 = -1.0000001f;
  m.ExtractEulerAngles(angles);
  EXPECT_FALSE(std::isnan(angles.x));
}

TEST(Matrix44, ExtractEulerAnglesZeroGuards)
{
  Matrix44 m = MakeIdentity();
  // The test wants 0 for y and z here, not the quarter turn that atan2(1, 0) would give.
  m._33 = 0;
  m._23 = 1;
  m._11 = 0;
  m._12 = 1;
  Vector3 angles(9, 9, 9);
  m.ExtractEulerAngles(angles);
  EXPECT_EQ(0.0f, angles.y);
  EXPECT_EQ(0.0f, angles.z);
}

TEST(Matrix44, RowsAxesAndPosition)
{
  Matrix44 m = MakeIdentity();
  m.Scale(Vector3(2, 3, 4));
  EXPECT_EQ(2.0f, m._11);
  EXPECT_EQ(3.0f, m._22);
  EXPECT_EQ(4.0f, m._33);
  EXPECT_EQ(1.0f, m._44);
  EXPECT_EQ(0.0f, m._12);

  Matrix44 world;
  world.EulerToMatrix(0.3f, 0.2f, 0.1f);
  world._44 = 1;
  world._14 = 7;  // the fourth float of a row is left alone by SetVector
  world.SetVector(Vector3(5, 6, 7), 3);
  world.SetVector(Vector3(1, 2, 3), 0);
  ExpectVecNear(Vector3(5, 6, 7), world.GetVector(3), 0);
  ExpectVecNear(Vector3(1, 2, 3), world.GetVector(0), 0);
  EXPECT_EQ(7.0f, world._14);
}

TEST(Matrix44, ProductInverseAndTranspose)
{
  Matrix44 r, t = MakeIdentity();
  r.EulerToMatrix(0.4f, -0.3f, 1.2f);
  t.SetVector(Vector3(1, 2, 3), 3);
  Matrix44 rt = r * t;  // rotate first, then translate
  ExpectVecNear(Vector3(1, 0, 0) * r + Vector3(1, 2, 3), Vector3(1, 0, 0) * rt);

  Matrix44 inv = rt;
  inv.Inverse();
  Matrix44 product = rt * inv;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(i == j ? 1.0f : 0.0f, product.m[i][j], 1e-5f);

  // A pure rotation's inverse is its transpose.
  Matrix44 rinv = r, rtr = r;
  rinv.Inverse();
  rtr.Transpose();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(rinv.m[i][j], rtr.m[i][j], 1e-5f);

  // A singular matrix is left as it was.
  Matrix44 s;
  // The zero scale on y makes the determinant 0, so there is no inverse. The comparison below is
  // exact because Inverse must not write to the matrix at all in this case.
  s.Scale(Vector3(1, 0, 1));
  s._41 = 3;
  Matrix44 before = s;
  s.Inverse();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(before.m[i][j], s.m[i][j]);
}

TEST(Matrix44, CreateMatrixFromTwoDirections)
{
  Matrix44 m;
  // The matrix turns the second direction onto the first: (0, 1, 0) times it is row 1, which is
  // (1, 0, 0). The lengths 2 and 3 must drop out, leaving unit rows.
  m.CreateMatrix(Vector3(2, 0, 0), Vector3(0, 3, 0));
  // F(y axis) is the identity, F(x axis) has rows (0,-1,0), (1,0,0), (0,0,1).
  ExpectVecNear(Vector3(0, -1, 0), m.GetVector(0));
  ExpectVecNear(Vector3(1, 0, 0), m.GetVector(1));
  ExpectVecNear(Vector3(0, 0, 1), m.GetVector(2));
  ExpectVecNear(Vector3(0, 0, 0), m.GetVector(3));
  EXPECT_FLOAT_EQ(1.0f, m._44);

  Vector3 d(1, 2, 0.5f);
  // Turning a direction onto itself needs no rotation, so the result is the identity.
  m.CreateMatrix(d, d);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(i == j ? 1.0f : 0.0f, m.m[i][j], 1e-5f);
}

TEST(Color, DefaultsAreWhiteAndLerpsTouchTheirChannels)
{
  Color3 c3;
  EXPECT_EQ(1.0f, c3.r);
  EXPECT_EQ(1.0f, c3.b);
  Color4 c4;
  EXPECT_EQ(1.0f, c4.a);

  Color4 from(0, 0, 0, 0), to(1, 0.5f, 0.25f, 1), c(9, 9, 9, 9);
  c.LerpRGB(from, to, 0.5f);
  EXPECT_FLOAT_EQ(0.5f, c.r);
  EXPECT_FLOAT_EQ(0.125f, c.b);
  EXPECT_EQ(9.0f, c.a);
  c.LerpAlpha(from, to, 0.25f);
  EXPECT_FLOAT_EQ(0.25f, c.a);
  EXPECT_FLOAT_EQ(0.5f, c.r);
  // At 1.0 the result is the second argument, here the all-zero colour.
  c.LerpRGBA(to, from, 1.0f);
  EXPECT_EQ(0.0f, c.g);
  EXPECT_EQ(0.0f, c.a);

  Color3 x(0, 0, 0), y(1, 1, 0);
  c3.LerpRGB(x, y, 0.75f);
  EXPECT_FLOAT_EQ(0.75f, c3.g);
  EXPECT_EQ(0.0f, c3.b);

  // The sizes are three and four floats of 4 bytes, with no padding or hidden members.
  static_assert(sizeof(fRGB) == 12 && sizeof(fRGBA) == 16, "plain colour records");
}
