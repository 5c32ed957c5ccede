// Vertex buffers rewritten after loading: the moving background surface and the tangent
// basis of bump-mapped models.
#include <gtest/gtest.h>

#include <cmath>

#include "ModelFileFixture.h"
#include "ModelTestRig.h"
#include "ZRN_SimpleObject.h"

using mtest::Rig;
using mtest::TestModel;

namespace {

// The tests keep their models in local variables, which go before this fixture's rig releases the
// device.
class ModelSurfaceTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(rig.Create("surface.log")); }
  Rig rig;
};

// The quad with texture coordinates turned a quarter: u runs along y, v along x.
mfix::File TurnedQuad()
{
  mfix::File f = mfix::Quad(0x01009000);
  for (mfix::Vertex& v : f.vertices) {
    v.u = v.pos[1];
    v.v = v.pos[0];
  }
  return f;
}

// The expected height offset, with the squared distance from the origin as phase. At corner (1, 1)
// and t = 0.5 it is 15 * sin(2.5), about 8.98. Results are compared exactly, so the float
// arithmetic must match the model's.
float Ripple(float x, float y, float t) { return 15.0f * std::sin(std::fmod(x * x + y * y, 1000000.0f) + t); }

TEST_F(ModelSurfaceTest, BackgroundRipplesFromItsRestPose)
{
  mfix::File f = mfix::Quad(0x01009000);
  f.surfaces[0].background = 1;
  // A rest height other than zero shows that the ripple is added to z and does not replace it.
  for (mfix::Vertex& v : f.vertices)
    v.pos[2] = 2.0f;
  auto m = rig.Load(f, "ripple.cmf");
  ASSERT_TRUE(m->IsFlagSet(ZRN_MF_BACKGROUND));
  for (float t : {0.5f, 2.0f}) { // the second time starts again from the rest pose
    ASSERT_TRUE(m->MoveSurface(t));
    const auto v = m->Vertices<Model::VERTEX>();
    ASSERT_EQ(4u, v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      const mfix::Vertex& r = f.vertices[i];
      // Corner (0, 0) stands at about 9.19 for t = 0.5 and at about 15.64 for t = 2. Adding up the
      // two ripples would give about 22.83 instead.
      EXPECT_EQ(Vector3(r.pos[0], r.pos[1], 2.0f + Ripple(r.pos[0], r.pos[1], t)), v[i].pos);
      EXPECT_EQ(Vector3(0, 0, 1), v[i].normal);
      EXPECT_EQ(r.u, v[i].u);
      EXPECT_EQ(r.v, v[i].v);
    }
  }
  TestModel empty;
  EXPECT_FALSE(empty.MoveSurface(1.0f));
}

TEST_F(ModelSurfaceTest, GeneratedBasisFollowsTheTextureDirections)
{
  auto m = rig.Load(TurnedQuad(), "turned.cmf");
  // This quad names no bump texture and loads without a basis, so GenBasisVectors has to change
  // the vertex layout before BASIS_VTX records can be read.
  ASSERT_FALSE(m->IsFlagSet(ZRN_MF_BASIS));
  ASSERT_TRUE(m->GenBasisVectors(rig.render.get()));
  ASSERT_TRUE(m->IsFlagSet(ZRN_MF_BASIS));
  const auto v = m->Vertices<ModelD3D::BASIS_VTX>();
  ASSERT_EQ(4u, v.size());
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Vector3(corners[i][0], corners[i][1], 0), v[i].pos);
    EXPECT_EQ(Vector3(0, 0, 1), v[i].normal);
    EXPECT_EQ(Vector3(0, 0, 0), v[i].third);
    EXPECT_EQ(corners[i][1], v[i].u);
    // With u growing along y, the tangent is (0, 1, 0) and (0, 0, 1) x (0, 1, 0) gives (-1, 0, 0).
    // The binormal therefore points against the growth of v, which runs along +x.
    EXPECT_EQ(Vector3(0, 1, 0), v[i].tangent) << "along the growth of u";
    EXPECT_EQ(Vector3(-1, 0, 0), v[i].binormal) << "normal x tangent";
  }
  // A second call keeps the buffer.
  int n = 0;
  IDirect3DVertexBuffer8* vb = m->GetVertexBuffer(0, n);
  EXPECT_TRUE(m->GenBasisVectors(rig.render.get()));
  EXPECT_EQ(vb, m->GetVertexBuffer(0, n));
}

TEST_F(ModelSurfaceTest, RecomputedBasisReplacesTheLoadedDefaults)
{
  // The render type is static and outlives the rig. It is put back straight after loading, before
  // an assertion can leave the test early.
  const int savedType = Render3D::m_RenderType;
  Render3D::m_RenderType = 2;
  rig.render->SetBumpType(1);
  mfix::File f = TurnedQuad();
  // With this texture slot filled and the two settings above, the model already has its basis when
  // Load returns.
  f.surfaces[0].keys[0].textures[9] = "groundbump";
  auto m = rig.Load(f, "turned-bump.cmf");
  Render3D::m_RenderType = savedType;
  rig.render->SetBumpType(0);
  ASSERT_TRUE(m->IsFlagSet(ZRN_MF_BASIS));
  // The loaded default tangent is wrong for the turned quad, which makes the recomputation
  // visible.
  EXPECT_EQ(Vector3(1, 0, 0), m->Vertices<ModelD3D::BASIS_VTX>()[0].tangent);
  ASSERT_TRUE(m->RecomputeBasisVec(rig.render.get()));
  for (const ModelD3D::BASIS_VTX& v : m->Vertices<ModelD3D::BASIS_VTX>()) {
    EXPECT_EQ(Vector3(0, 1, 0), v.tangent);
    EXPECT_EQ(Vector3(-1, 0, 0), v.binormal);
    EXPECT_EQ(Vector3(1, 1, 1), v.third) << "recomputing touches only the basis";
  }
}

} // namespace

// An object takes the translucent flag from its model's first material: blending models are
// drawn after the opaque ones.
TEST_F(ModelSurfaceTest, ObjectsOfBlendingModelsAreTranslucent)
{
  const struct {
    const char* name;
    uint32_t blendEnable;
    bool translucent;
  } cases[] = {{"opaque.cmf", 0, false}, {"blending.cmf", 1, true}};
  for (const auto& c : cases) {
    mfix::File f = mfix::Quad(0x01009000);
    // Both cases use the same blend factors, so only the enable value can decide the flag.
    f.surfaces[0].blend = {{c.blendEnable, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD}};
    auto m = rig.Load(f, c.name);
    ASSERT_TRUE(m->Loaded()) << c.name;
    SimpleObject object;
    // The object is given a raw pointer; it is declared after the model and so is destroyed before
    // it.
    object.SetModel(m.get());
    EXPECT_EQ(c.translucent, object.IsFlagSet(ZRN_OF_TRANSLUCENT)) << c.name;
  }
  SimpleObject without;
  without.SetModel(nullptr);
  EXPECT_FALSE(without.IsFlagSet(ZRN_OF_TRANSLUCENT));
}
