// Ray tests in model space against a known mesh: two unit quads, at z = 0 and z = 1.
#include <gtest/gtest.h>

#include "ModelFileFixture.h"
#include "ModelTestRig.h"

using mtest::Rig;
using mtest::TestModel;

namespace {

// Builds the lower quad from the fixture and repeats its four vertices as indices 4 to 7, one unit
// higher, as a second surface.
mfix::File TwoFloors()
{
  mfix::File f = mfix::Quad(0x01009000);
  // Each vertex is copied by value, so raising it to z = 1 leaves the lower floor at z = 0. The
  // bound is a fixed 4 because the vector grows inside the loop.
  for (int i = 0; i < 4; ++i) {
    mfix::Vertex v = f.vertices[i];
    v.pos[2] = 1.0f;
    f.vertices.push_back(v);
  }
  mfix::Surface upper;
  // Two triangles that share the edge 5-6, together covering the unit square.
  upper.indices = {4, 5, 6, 6, 5, 7};
  f.surfaces.push_back(upper);
  return f;
}

class ModelRayTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(rig.Create("ray.log"));
    model = rig.Load(TwoFloors(), "floors.cmf");
    // Two quads of two triangles each. A failed assertion here also keeps the test body from
    // running on a missing mesh.
    ASSERT_EQ(4, model->NumColTris());
  }
  // Declared before the model, so the model is destroyed first, while the device and the renderer
  // still exist.
  Rig rig;
  std::unique_ptr<TestModel> model;
};

TEST_F(ModelRayTest, NearestTriangleInFrontOfTheOriginWins)
{
  struct Case {
    const char* what;
    Vector3 origin, dir;
    bool hits;
    Vector3 hit;
  };
  // In the slanted case z falls from 2 to 1 at one length of the direction, giving (0.25, 0.25,
  // 1). The point (0.9, 0.9) has x + y above 1, so it lies beyond the shared diagonal.
  const Case cases[] = {
      {"from above: the upper floor", {0.25f, 0.25f, 5}, {0, 0, -1}, true, {0.25f, 0.25f, 1}},
      {"between the floors: the lower one", {0.25f, 0.25f, 0.5f}, {0, 0, -1}, true, {0.25f, 0.25f, 0}},
      {"from below: the lower floor", {0.7f, 0.8f, -5}, {0, 0, 1}, true, {0.7f, 0.8f, 0}},
      {"slanted, unnormalised", {0, 0, 2}, {0.25f, 0.25f, -1}, true, {0.25f, 0.25f, 1}},
      {"second triangle of a floor", {0.9f, 0.9f, 3}, {0, 0, -1}, true, {0.9f, 0.9f, 1}},
      {"parallel to the floors", {0.25f, 0.25f, 0.5f}, {1, 0, 0}, false, {}},
      {"beside the floors", {2, 2, 5}, {0, 0, -1}, false, {}},
      {"floors behind the origin", {0.25f, 0.25f, 2}, {0, 0, 1}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The -7 values mark the output, so that a miss can be seen to leave it unwritten.
    Vector3 o = c.origin, d = c.dir, hit(-7, -7, -7);
    EXPECT_EQ(c.hits, model->RayTrace(&o, &d, &hit));
    EXPECT_EQ(c.hits ? c.hit : Vector3(-7, -7, -7), hit);
  }
}

TEST_F(ModelRayTest, RayTriGivesTheDistanceAlongTheRay)
{
  unsigned short tri[3] = {4, 5, 6};
  // The distance counts in lengths of the direction vector: from z = 3 to the floor at z = 1 with
  // a step of -2 gives (1 - 3) / -2 = 1. With the upward unit vector below it is (1 - 3) / 1 = -2.
  Vector3 o(0.2f, 0.2f, 3.0f), d(0, 0, -2.0f), hit;
  float t = 0.0f;
  ASSERT_TRUE(model->RayTri(&o, &d, &hit, tri, t));
  EXPECT_FLOAT_EQ(1.0f, t);
  Vector3 up(0, 0, 1);
  EXPECT_FALSE(model->RayTri(&o, &up, &hit, tri, t));
  EXPECT_FLOAT_EQ(-2.0f, t) << "the distance is written even when behind the origin";
  EXPECT_EQ(Vector3(0, 0, -1), model->ColNormals()[0]) << "stored negated";
}

TEST_F(ModelRayTest, PointInsideTriTestsInThePlaneTheNormalLeansOnLeast)
{
  struct Case {
    const char* what;
    Vector3 a, b, c, normal, point;
    bool inside;
  };
  const Case cases[] = {
      {"z = 0 inside", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.25f, 0.25f, 0}, true},
      {"z = 0 outside", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.75f, 0.75f, 0}, false},
      {"z ignored for a z normal", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.25f, 0.25f, 9}, true},
      {"x = 0 in (y, z)", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {5, 0.2f, 0.2f}, true},
      {"x = 0 outside", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0.8f, 0.8f}, false},
      {"y = 0 in (x, z)", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0.3f, -4, 0.3f}, true},
      {"tilted, mostly z", {0, 0, 0}, {1, 0, 0.2f}, {0, 1, 0.2f}, {-0.2f, -0.2f, 1}, {0.1f, 0.1f, 0.04f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first corner is repeated at the end, so each edge is a pair of neighbouring elements.
    Vector3 corners[4] = {c.a, c.b, c.c, c.a};
    Vector3 n = c.normal, p = c.point;
    EXPECT_EQ(c.inside, model->PointInsideTri(p, corners, n));
  }
}

// A default-constructed model needs no rig here: without triangles the ray must simply miss.
TEST(ModelRayEmpty, ModelWithoutCollisionDataIsNeverHit)
{
  TestModel m;
  Vector3 o(0, 0, 1), d(0, 0, -1), hit;
  EXPECT_FALSE(m.RayTrace(&o, &d, &hit));
}

} // namespace
