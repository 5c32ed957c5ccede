// The model file on real bytes: every version the readers take, the engine's writer against
// the tests' own builder, round trips through Save, and damaged files refused.
#include <gtest/gtest.h>

#include <cstring>

#include "ModelFileFixture.h"
#include "ModelTestRig.h"
#include "ZRN_MaterialD3D.h"
#include "ZRN_MaterialManagerD3D.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_TextureManagerD3D.h"

using mtest::Rig;
using mtest::TestModel;

namespace {

// Every test gets a new rig. The assertion sits in SetUp, so if the rig can't be created the test
// body does not run.
class ModelFileTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(rig.Create()); }
  Rig rig;
};

// Covers the versions at which Build changes its layout, plus 0x01005000, which Build writes
// exactly as it does 0x01004000.
const uint32_t kVersions[] = {0x01001000, 0x01002000, 0x01003000, 0x01004000, 0x01005000,
                              0x01006000, 0x01007000, 0x01008000, 0x01009000};

// The quad of the fixture with everything a version can carry: a blend, the background and
// ground words, an attachment point, and a second surface (below the several-surfaces
// version the header claims three surfaces but one record is stored).
mfix::File RichQuad(uint32_t v)
{
  // The same values are set for every version; Build drops those the version has no room for, so a
  // test can tell from the loaded model which fields were in the file.
  mfix::File f = mfix::Quad(v);
  mfix::Surface& s = f.surfaces[0];
  s.blend = {{1, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD}};
  s.background = 1;
  s.ground = 1;
  f.attach.push_back({1, "tip"});
  if (v >= 0x01008000) {
    mfix::Surface second;
    second.indices = {0, 1, 3};
    f.surfaces.push_back(second);
  } else {
    // Build still writes one surface record, so a reader that trusted this count would run on into
    // the bytes after it.
    f.surfaceCountField = 3;
  }
  return f;
}

// Loads the same rich quad at each version and expects a field to show up from the version that
// stores it, and to be zero or false before. At 0x01002000, for example, the blend has four words:
// enable reads 1, but the type is not in the file and must read 0.
TEST_F(ModelFileTest, EveryVersionReadsItsFields)
{
  for (uint32_t v : kVersions) {
    SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << v);
    bool ok = false;
    auto m = rig.Load(RichQuad(v), "version.cmf", false, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(v >= 0x01008000 ? 2 : 1, m->GetNSurf(0));
    int count = 0;
    ASSERT_NE(nullptr, m->GetVertexBuffer(0, count));
    EXPECT_EQ(4, count);
    // Quad stores z as -1 below 0x01009000 and +1 from there on; both must come out as +1 after
    // loading.
    for (const Model::VERTEX& vx : m->Vertices<Model::VERTEX>())
      EXPECT_EQ(Vector3(0.0f, 0.0f, 1.0f), vx.normal) << "normals point as drawn";

    MaterialD3D* mat = m->GetMaterial(0, 0);
    ASSERT_NE(nullptr, mat);
    const MaterialD3D::BLEND b = mat->GetBlend();
    EXPECT_EQ(v >= 0x01002000 ? 1u : 0u, b.enable);
    EXPECT_EQ(v >= 0x01006000 ? 1u : 0u, b.type);
    // Below 0x01002000 the file has no blend words, so the factors are left unchecked there.
    if (v >= 0x01002000) {
      EXPECT_EQ(DWORD(D3DBLEND_SRCALPHA), b.srcBlend);
      EXPECT_EQ(DWORD(D3DBLEND_INVSRCALPHA), b.destBlend);
      EXPECT_EQ(DWORD(D3DBLENDOP_ADD), b.blendOp);
    }
    EXPECT_EQ(v >= 0x01001000, mat->IsSetAsBackground());
    EXPECT_EQ(v >= 0x01001000, m->IsFlagSet(ZRN_MF_BACKGROUND));
    EXPECT_EQ(v >= 0x01004000, mat->IsSetAsGround());
    EXPECT_EQ(v >= 0x01004000, m->IsFlagSet(ZRN_MF_GROUND));
    ASSERT_EQ(v >= 0x01007000 ? 1 : 0, m->GetNumAttach());
    if (v >= 0x01007000) {
      EXPECT_STREQ("tip", m->GetAttachName(0));
    }
    // The corners span the unit square, so the centre is (0.5, 0.5, 0) and the radius is half the
    // diagonal, the square root of 0.5.
    EXPECT_EQ(Vector3(0.5f, 0.5f, 0.0f), m->GetCenter());
    EXPECT_NEAR(0.70710678f, m->GetRadius(), 1e-5f);
    int indices = 0;
    EXPECT_NE(nullptr, m->GetIndexBuffer(0, 0, indices));
    EXPECT_EQ(6, indices);
  }
}

// Passing true to Load picks the older reader. It must read the versions with 16-bit counts as the
// current one does, and turn down 0x01009000 with a log line and no surfaces left in the model.
TEST_F(ModelFileTest, OlderReaderTakesNarrowCountsAndRefusesTheWideVersion)
{
  for (uint32_t v : kVersions) {
    SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << v);
    bool ok = false;
    auto m = rig.Load(RichQuad(v), "older.cmf", true, &ok);
    if (v >= 0x01009000) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(0, m->GetNSurf(0));
      EXPECT_NE(std::string::npos, rig.LogText().find("refused: version 0x01009000"));
      continue;
    }
    ASSERT_TRUE(ok);
    ASSERT_EQ(v >= 0x01008000 ? 2 : 1, m->GetNSurf(0));
    for (const Model::VERTEX& vx : m->Vertices<Model::VERTEX>())
      EXPECT_EQ(Vector3(0.0f, 0.0f, 1.0f), vx.normal);
    // The ray falls straight down through (0.25, 0.25), inside the first triangle since x + y is
    // below 1. With collision data it would hit, so the miss is down to that data being absent.
    Vector3 o(0.25f, 0.25f, 5.0f), d(0.0f, 0.0f, -1.0f), hit;
    EXPECT_FALSE(m->RayTrace(&o, &d, &hit)) << "the older reader builds no collision data";
  }
}

TEST_F(ModelFileTest, WideVersionNormalsAreTakenAsStored)
{
  // The same stored normal reads reversed below the wide version, as stored from it on.
  for (uint32_t v : {0x01008000u, 0x01009000u}) {
    mfix::File f = mfix::Quad(v);
    // Quad picks the sign by version, so its normals are overwritten here to put the same stored
    // value into both files.
    for (auto& vx : f.vertices)
      vx.normal = {{0.0f, 0.0f, 1.0f}};
    auto m = rig.Load(f, "normals.cmf");
    const float z = v >= 0x01009000 ? 1.0f : -1.0f;
    EXPECT_EQ(Vector3(0.0f, 0.0f, z), m->Vertices<Model::VERTEX>()[0].normal) << std::hex << v;
  }
  // A zero normal points up.
  mfix::File f = mfix::Quad(0x01009000);
  f.vertices[2].normal = {{0.0f, 0.0f, 0.0f}};
  auto m = rig.Load(f, "zero-normal.cmf");
  EXPECT_EQ(Vector3(0.0f, 0.0f, 1.0f), m->Vertices<Model::VERTEX>()[2].normal);
}

// A model with all that a model file of the current version holds.
// Zeros the first 32-byte field holding `name`.
void BlankName(std::vector<uint8_t>& bytes, const char* name)
{
  // The length includes the ending zero, so a name does not match a longer one that merely starts
  // with it. The name must fit a 32-byte field with its zero, or the compare could read past the
  // end of the buffer.
  const size_t n = std::strlen(name) + 1;
  // Steps by single bytes because the fields are packed and a name may start at any offset. Adding
  // 32 to i, rather than subtracting it from the size, keeps a buffer shorter than 32 bytes from
  // wrapping the bound.
  for (size_t i = 0; i + 32 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], name, n) == 0) {
      std::memset(&bytes[i], 0, 32);
      return;
    }
  ADD_FAILURE() << name << " not found";
}

// The model shared by the save, round-trip and material key tests: two tracks, a three-frame
// sequence, three material keys, two surfaces and two attachment points. Those tests check its
// numbers directly, so a change here must be carried over to them.
mfix::File FullModel()
{
  mfix::File f = mfix::Quad(0x01009000);
  f.trackCount = 2;
  // Vertices 0 and 1 follow track 0, and vertices 2 and 3 follow track 1.
  f.trackPerVertex = {0, 0, 1, 1};
  mfix::Sequence seq;
  seq.name = "wave";
  seq.frames = 3;
  seq.speed = 1.5f;
  seq.tracks.resize(2);
  // Track 1 moves one unit along z per frame. A track with no keys at all is accepted, unlike one
  // with fewer keys than the sequence has frames.
  seq.tracks[1].keys = {{{0, 1, 0}}, {{0, 1, 1}}, {{0, 1, 2}}}; // track 0 has no keys
  f.sequences.push_back(seq);
  mfix::Surface& s = f.surfaces[0];
  s.scale = 2.5f;
  s.keys.resize(3);
  for (int k = 0; k < 3; ++k) {
    s.keys[k].time = float(k);
    // Diffuse runs from (0, 0.5, 1) through (0.2, 0.5, 0.7) to (0.4, 0.5, 0.4), so channels 0 and
    // 2 change from key to key while channel 1 holds still.
    s.keys[k].diffuse = {{0.2f * k, 0.5f, 1.0f - 0.3f * k}};
    s.keys[k].power = 10.0f + k;
    s.keys[k].bumpScale = 2.5f; // what a round trip writes for key 0 (the surface's scale)
  }
  s.blend = {{1, 0, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD}};
  mfix::Surface second;
  second.indices = {3, 2, 1};
  f.surfaces.push_back(second);
  f.attach = {{0, "hand"}, {1, "foot"}};
  return f;
}

// Compares a saved file byte for byte with what the builder makes of the same description, so a
// field Save drops, moves or changes shows up even if the engine's own reader would not notice.
TEST_F(ModelFileTest, SaveWritesTheBytesOfTheFileItRead)
{
  mfix::File f = FullModel();
  auto m = rig.Load(f, "full.cmf");
  ASSERT_EQ(2, m->GetNSurf(0));
  const std::string out = Rig::Out("full-saved.cmf");
  // Save is given a writable, zero-terminated buffer, so the path is copied into a vector and the
  // ending zero added by hand.
  std::vector<char> name(out.begin(), out.end());
  name.push_back(0);
  ASSERT_TRUE(m->Save(name.data(), rig.render.get()));

  // Save names surfaces after their materials.
  for (int s = 0; s < 2; ++s)
    f.surfaces[s].name = m->GetMaterial(0, s)->GetName();
  // Had Save written no file, ReadBytes would give an empty vector, which can't equal the
  // builder's output.
  EXPECT_EQ(mfix::Build(f), mfix::ReadBytes(out));
}

// Loads an older file, saves it, loads the result and compares the two models in memory. The two
// files can't be compared directly, since the narrow counts and reversed normals of the first are
// not kept in the second.
TEST_F(ModelFileTest, RoundTripKeepsNormalsKeysBumpScaleAndAnimation)
{
  // An older file: normals stored reversed, three material keys, the bump scale in the
  // surface's scale word.
  mfix::File f = FullModel();
  // At this version Build writes 16-bit counts but still stores surface names and attachments, so
  // nothing in FullModel is lost on the way in.
  f.version = 0x01008000;
  for (auto& vx : f.vertices)
    vx.normal = {{0.0f, 0.0f, -1.0f}};
  auto first = rig.Load(f, "old.cmf");
  const std::string path = Rig::Out("old-saved.cmf");
  std::vector<char> name(path.begin(), path.end());
  name.push_back(0);
  ASSERT_TRUE(first->Save(name.data(), rig.render.get()));
  auto second = rig.LoadPath(path);
  ASSERT_EQ(2, second->GetNSurf(0));

  const auto va = first->Vertices<Model::VERTEX>(), vb = second->Vertices<Model::VERTEX>();
  ASSERT_EQ(va.size(), vb.size());
  // Positions and normals are compared exactly: saving and loading must not round them, and a
  // normal reversed once too often would show here.
  for (size_t i = 0; i < va.size(); ++i) {
    EXPECT_EQ(va[i].pos, vb[i].pos);
    EXPECT_EQ(va[i].normal, vb[i].normal);
  }
  MaterialD3D* mat = second->GetMaterial(0, 0);
  ASSERT_EQ(3, mat->GetNumFrames());
  EXPECT_FLOAT_EQ(2.5f, mat->GetBumpScale(0));
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(float(k), mat->GetFrames()[k].time);
    EXPECT_FLOAT_EQ(0.2f * k, mat->GetFrames()[k].diffuse[0]);
    EXPECT_FLOAT_EQ(10.0f + k, mat->GetFrames()[k].power);
  }
  ASSERT_EQ(1, second->GetNSeq());
  EXPECT_STREQ("wave", second->GetSeqName(0));
  EXPECT_FLOAT_EQ(1.5f, second->GetSeqSpd(0));
  // Three frames at a thirtieth of a second make about 0.1 s; the speed of 1.5 does not enter into
  // the duration.
  EXPECT_FLOAT_EQ(3 * 0.0333333f, second->GetSeqDur(0));
  // Vertex 2 is on track 1, whose key for frame 2 is (0, 1, 2). The key replaces the vertex's own
  // position (0, 1, 0); adding it would give (0, 2, 2).
  EXPECT_EQ(Vector3(0, 1, 2), second->FramePositions(0, 2)[2]);
  ASSERT_EQ(2, second->GetNumAttach());
  EXPECT_STREQ("foot", second->GetAttachName(1));

  // A second save writes the same bytes again, but for the surface names: every load
  // numbers its own materials.
  const std::string again = Rig::Out("old-saved-again.cmf");
  std::vector<char> name2(again.begin(), again.end());
  name2.push_back(0);
  ASSERT_TRUE(second->Save(name2.data(), rig.render.get()));
  std::vector<uint8_t> a = mfix::ReadBytes(path), b = mfix::ReadBytes(again);
  // BlankName clears one field per call, so both surfaces are blanked in both files, each under
  // the name its own load gave the material.
  for (int s = 0; s < 2; ++s) {
    BlankName(a, first->GetMaterial(0, s)->GetName());
    BlankName(b, second->GetMaterial(0, s)->GetName());
  }
  EXPECT_EQ(a, b);
}

// Reads a time between two keys, which gives the right answer only if the later keys were stored
// and not just key 0.
TEST_F(ModelFileTest, MaterialKeysAreAllStored)
{
  mfix::File f = FullModel();
  auto m = rig.Load(f, "keys.cmf");
  MaterialD3D* mat = m->GetMaterial(0, 0);
  ASSERT_EQ(3, mat->GetNumFrames());
  // Halfway between keys 1 and 2.
  mat->SetCurTime(1.5f);
  // Diffuse 0 lies between 0.2 and 0.4, diffuse 2 between 0.7 and 0.4, and power between 11 and
  // 12, which gives 0.3, 0.55 and 11.5.
  EXPECT_NEAR(0.3f, mat->GetCurValues().diffuse[0], 1e-6f);
  EXPECT_NEAR(0.55f, mat->GetCurValues().diffuse[2], 1e-6f);
  EXPECT_NEAR(11.5f, mat->GetCurValues().power, 1e-5f);
}

TEST_F(ModelFileTest, SurfaceWithoutKeysGetsOneDefaultKey)
{
  mfix::File f = mfix::Quad(0x01009000);
  // Build takes the key count from the list, so the file says zero keys and goes straight on to
  // the settings word.
  f.surfaces[0].keys.clear();
  auto m = rig.Load(f, "nokeys.cmf");
  MaterialD3D* mat = m->GetMaterial(0, 0);
  ASSERT_NE(nullptr, mat);
  ASSERT_EQ(1, mat->GetNumFrames());
  // The time lies past the one default key, whose white diffuse and full opacity must still apply.
  mat->SetCurTime(3.0f);
  EXPECT_FLOAT_EQ(1.0f, mat->GetCurValues().diffuse[0]);
  EXPECT_FLOAT_EQ(1.0f, mat->GetCurValues().opacity);

  const std::string path = Rig::Out("nokeys-saved.cmf");
  std::vector<char> name(path.begin(), path.end());
  name.push_back(0);
  ASSERT_TRUE(m->Save(name.data(), rig.render.get()));
  // The saved copy must load with one key again, neither none nor a second default beside the
  // first.
  auto again = rig.LoadPath(path);
  EXPECT_EQ(1, again->GetMaterial(0, 0)->GetNumFrames());
}

// Key 0 as it is stored in the file, followed by what is expected of it after loading.
struct KeyRuleCase {
  const char* what;
  float power;
  std::array<float, 3> specular, emissive, diffuse;
  float powerAfter;
  bool specularKept;
  bool dark;
};

// Two rules applied to key 0 on loading. A power of 4 clears both the power and the specular
// colour, while 4.0001 leaves them. The dark flag needs a bright emissive channel over a dark
// diffuse: emissive 0.5 over 0.1 sets it, while one diffuse channel at 0.25 prevents it. The dim
// emissive adds up to 0.6, more than the 0.5 of the bright one, so the sum of the channels is not
// what counts.
TEST_F(ModelFileTest, KeyZeroRules)
{
  const KeyRuleCase cases[] = {
      {"power 4 is no highlight", 4.0f, {{1, 1, 1}}, {{0, 0, 0}}, {{1, 1, 1}}, 0.0f, false, false},
      {"power 4.0001 is kept", 4.0001f, {{1, 1, 1}}, {{0, 0, 0}}, {{1, 1, 1}}, 4.0001f, true, false},
      {"bright emissive on dark diffuse", 8.0f, {{0, 0, 0}}, {{0.5f, 0, 0}}, {{0.1f, 0.1f, 0.1f}}, 8.0f, true, true},
      {"dim emissive", 8.0f, {{0, 0, 0}}, {{0.2f, 0.2f, 0.2f}}, {{0.1f, 0.1f, 0.1f}}, 8.0f, true, false},
      {"one diffuse channel at 0.25", 8.0f, {{0, 0, 0}}, {{0.5f, 0, 0}}, {{0.1f, 0.25f, 0.1f}}, 8.0f, true, false},
  };
  for (const KeyRuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    mfix::File f = mfix::Quad(0x01009000);
    mfix::Key& k = f.surfaces[0].keys[0];
    k.power = c.power;
    k.specular = c.specular;
    k.emissive = c.emissive;
    k.diffuse = c.diffuse;
    auto m = rig.Load(f, "rules.cmf");
    MaterialD3D* mat = m->GetMaterial(0, 0);
    EXPECT_FLOAT_EQ(c.powerAfter, mat->GetCurValues().power);
    // Power 4 is the one case here where the specular must be cleared; the others must keep the
    // stored value.
    EXPECT_FLOAT_EQ(c.power == 4.0f ? 0.0f : c.specular[0], mat->GetCurValues().specular[0]);
    EXPECT_EQ(c.dark, (mat->GetSettings() & MaterialD3D::NO_CAUSTICS_DARK) != 0);
  }
}

TEST_F(ModelFileTest, TexturesAreFoundLoadedOrLeftOut)
{
  TextureManagerD3D* tm = static_cast<TextureManagerD3D*>(rig.render->GetTextureManager());
  ASSERT_NE(nullptr, tm);
  // Lists a texture before the first load, so that "BARK" in the file has to lead to this very
  // object, whatever the case of the letters.
  TextureD3D* bark = tm->GetFreeTexture();
  bark->SetName("bark");
  ASSERT_EQ(bark, tm->AddTexture(bark));

  // The bump and alpha names differ between the two passes because the texture manager is the same
  // in both: a name listed in the first would be found in the second whatever that pass did.
  for (int bumpType : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "bump type " << bumpType);
    rig.render->SetBumpType(bumpType);
    mfix::File f = mfix::Quad(0x01009000);
    mfix::Key& k = f.surfaces[0].keys[0];
    k.textures[0] = "BARK";                                   // listed already: reused
    k.textures[1] = "none";                                   // no texture
    k.textures[9] = bumpType ? "stonebump" : "mossbump";      // only looked up with type 0
    k.textures[2] = bumpType ? "leafalpha1" : "leafalpha0";   // listed (a missing file shows white)
    auto m = rig.Load(f, "textures.cmf");
    MaterialD3D* mat = m->GetMaterial(0, 0);
    EXPECT_EQ(bark, mat->GetTexture(0, 0));
    EXPECT_EQ(nullptr, mat->GetTexture(0, 1));
    TextureD3D* bump = tm->GetTexture(bumpType ? "stonebump" : "mossbump");
    // With type 0 the bump name must not get listed and slot 9 stays null; with type 1 it is
    // listed and the slot holds that same texture.
    EXPECT_EQ(bumpType != 0, bump != nullptr);
    EXPECT_EQ(bump, mat->GetTexture(0, 9));
    TextureD3D* alpha = tm->GetTexture(bumpType ? "leafalpha1" : "leafalpha0");
    EXPECT_NE(nullptr, alpha);
    EXPECT_EQ(alpha, mat->GetTexture(0, 2));
  }
  rig.render->SetBumpType(0);
}

TEST_F(ModelFileTest, SurfaceWithoutIndicesHasNoIndexBuffer)
{
  mfix::File f = mfix::Quad(0x01009000);
  mfix::Surface empty;
  // The empty surface goes in front, so the quad's own surface becomes number 1 and must still get
  // its indices after one that has none.
  f.surfaces.insert(f.surfaces.begin(), empty);
  auto m = rig.Load(f, "noindex.cmf");
  ASSERT_EQ(2, m->GetNSurf(0));
  // Starts at -1 to show that the call sets the count to 0 even when it returns no buffer.
  int count = -1;
  EXPECT_EQ(nullptr, m->GetIndexBuffer(0, 0, count));
  EXPECT_EQ(0, count);
  EXPECT_NE(nullptr, m->GetIndexBuffer(0, 1, count));
  EXPECT_EQ(6, count);
  // Both collision triangles come from the quad; the empty surface adds none.
  EXPECT_EQ(2, m->NumColTris());
}

TEST_F(ModelFileTest, BumpModelsGetBasisVertices)
{
  // The render type is static and outlives this test's rig, so its value is kept here and put back
  // at the end.
  const int savedType = Render3D::m_RenderType;
  Render3D::m_RenderType = 2;
  rig.render->SetBumpType(1);
  struct Case {
    const char* what;
    bool fileBasis;
    bool zeroPair;
    Vector3 tangent, binormal;
  };
  // The six floats per vertex are the tangent, then the binormal: {0, 0, 1, 0, -1, 0} gives (0, 0,
  // 1) and (0, -1, 0). With no basis in the file, or an all-zero pair, the x and y axes stand in.
  const Case cases[] = {
      {"no basis in the file", false, false, {1, 0, 0}, {0, 1, 0}},
      {"the file's basis", true, false, {0, 0, 1}, {0, -1, 0}},
      {"an all-zero pair", true, true, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mfix::File f = mfix::Quad(0x01009000);
    f.surfaces[0].keys[0].textures[9] = "rockbump";
    // Build writes the basis list just as it is given, so it needs one entry for each of the four
    // vertices or what follows would be read from the wrong place.
    if (c.fileBasis)
      f.basis.assign(4, c.zeroPair ? std::array<float, 6>{{0, 0, 0, 0, 0, 0}}
                                   : std::array<float, 6>{{0, 0, 1, 0, -1, 0}});
    auto m = rig.Load(f, "basis.cmf");
    ASSERT_TRUE(m->IsFlagSet(ZRN_MF_BASIS));
    for (const ModelD3D::BASIS_VTX& v : m->Vertices<ModelD3D::BASIS_VTX>()) {
      EXPECT_EQ(c.tangent, v.tangent);
      EXPECT_EQ(c.binormal, v.binormal);
      EXPECT_EQ(Vector3(1, 1, 1), v.third);
      EXPECT_EQ(Vector3(0, 0, 1), v.normal);
    }
  }
  // Without bump mapping the same file keeps 32-byte vertices.
  rig.render->SetBumpType(0);
  // The render type is still 2 here, so the bump type is the one setting that differs from the
  // cases above.
  mfix::File f = mfix::Quad(0x01009000);
  f.surfaces[0].keys[0].textures[9] = "rockbump";
  EXPECT_FALSE(rig.Load(f, "basis.cmf")->IsFlagSet(ZRN_MF_BASIS));
  Render3D::m_RenderType = savedType;
}

TEST_F(ModelFileTest, LoadLogsTheFileAndMarksBackNames)
{
  // Written to the working directory under a bare name, because the log check below expects the
  // path exactly as it was passed in, with no folder before it.
  mfix::WriteBytes("BackHills.cmf", mfix::Build(mfix::Quad(0x01009000)));
  auto back = rig.LoadPath("BackHills.cmf");
  EXPECT_TRUE(back->IsFlagSet(ZRN_MF_BACKNAME));
  EXPECT_NE(std::string::npos, rig.LogText().find("Load Model:\nBackHills.cmf\n"));
  auto plain = rig.Load(mfix::Quad(0x01009000), "hills.cmf");
  EXPECT_FALSE(plain->IsFlagSet(ZRN_MF_BACKNAME));

  // Starts as true, so the check below passes only if the failed load sets it to false.
  bool ok = true;
  auto missing = rig.LoadPath(Rig::Out("no-such-model.cmf"), false, &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(missing->Loaded());
}

// Loads two files into one object. The second load must drop the surfaces and collision triangles
// of the first instead of adding to them.
TEST_F(ModelFileTest, LoadingAgainReplacesTheModel)
{
  mfix::File big = mfix::Quad(0x01009000);
  mfix::Surface second;
  // Two more triangles beside the quad's two make the four counted after the first load; the small
  // file must bring that back to two.
  second.indices = {0, 1, 3, 3, 2, 0};
  big.surfaces.push_back(second);
  std::string a = mfix::WriteBytes(Rig::Out("big.cmf"), mfix::Build(big));
  std::string b = mfix::WriteBytes(Rig::Out("small.cmf"), mfix::Build(mfix::Quad(0x01009000)));
  TestModel m;
  ASSERT_TRUE(m.Load(&a[0], rig.render.get(), 0));
  ASSERT_EQ(4, m.NumColTris());
  ASSERT_TRUE(m.Load(&b[0], rig.render.get(), 0));
  EXPECT_EQ(1, m.GetNSurf(0));
  EXPECT_EQ(2, m.NumColTris());
  // At (0.9, 0.9) the sum x + y is above 1, so the ray meets the quad's second triangle, {2, 1,
  // 3}. The hit shows that collision data was built again for the second file.
  Vector3 o(0.9f, 0.9f, 1.0f), d(0, 0, -1), hit;
  EXPECT_TRUE(m.RayTrace(&o, &d, &hit));
}

// One way to spoil a file. The damage function alters the description before Build, and the cut
// set by keep is made on the finished bytes.
struct DamageCase {
  const char* what;
  void (*damage)(mfix::File&);
  long keep;            // bytes of the file kept: 0 all, n > 0 the first n, n < 0 all but -n
  const char* logged;   // part of the log line
};

// The quad with one track and a two-frame sequence, which is valid as it stands. The track list
// stays empty, so Build puts all four vertices on track 0.
mfix::File Animated()
{
  mfix::File f = mfix::Quad(0x01009000);
  f.trackCount = 1;
  mfix::Sequence s;
  s.frames = 2;
  s.tracks.resize(1);
  s.tracks[0].keys = {{{0, 0, 0}}, {{0, 0, 1}}};
  f.sequences.push_back(s);
  return f;
}

TEST_F(ModelFileTest, DamagedFilesAreRefused)
{
  // The header takes 28 bytes and a vertex 32, so a cut at 100 falls inside the third vertex, and
  // one at 10 inside the third header word. Dropping 4 bytes removes the attachment count byte and
  // the last 3 of the 12 index bytes. The key count of 0x10000000, at 868 bytes a key, asks for
  // some 233 billion bytes, more than a 32-bit size can hold.
  const DamageCase cases[] = {
      {"file cut inside the vertices", [](mfix::File&) {}, 100, "4 vertices do not fit"},
      {"file cut inside the indices", [](mfix::File&) {}, -4, "6 indices do not fit"},
      {"file cut inside the header", [](mfix::File&) {}, 10, "ends inside the header"},
      {"index past the vertices", [](mfix::File& f) { f.surfaces[0].indices[4] = 4; },
       0, "names vertex 4 of 4"},
      {"index count past the file", [](mfix::File& f) { f.surfaces[0].indexCountField = 100000; },
       0, "indices do not fit"},
      {"key count past the file", [](mfix::File& f) { f.surfaces[0].keyCountField = 0x10000000; },
       0, "material keys do not fit"},
      {"track past the tracks",
       [](mfix::File& f) {
         // Replaces the whole quad passed in, so the change that follows is made to a valid
         // animated model.
         f = Animated();
         // Vertex 2 names track 1, but with a track count of 1 the only valid track is 0.
         f.trackPerVertex = {0, 0, 1, 0};
       },
       0, "names track 1 of 1"},
      {"fewer keys than frames",
       [](mfix::File& f) {
         f = Animated();
         // The track still has its two keys, one short of the three frames now claimed.
         f.sequences[0].frames = 3;
       },
       0, "holds 2 keys for 3 frames"},
      {"sequence without frames",
       [](mfix::File& f) {
         f = Animated();
         f.sequences[0].frames = 0x100; // only the low byte counts
       },
       0, "has no frames"},
      {"seventeen attachment points",
       [](mfix::File& f) { f.attach.assign(17, mfix::Attach{0, "a"}); },
       0, "17 attachment points"},
      {"attachment past the triangles", [](mfix::File& f) { f.attach = {{2, "far"}}; },
       0, "is on triangle 2 of 2"},
      {"no vertices", [](mfix::File& f) { f.vertices.clear(); f.surfaces[0].indices.clear(); },
       0, "has no vertices"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    mfix::File f = mfix::Quad(0x01009000);
    c.damage(f);
    // Cutting comes after building, so the counts in the remaining bytes still describe the whole
    // file.
    std::vector<uint8_t> bytes = mfix::Build(f);
    if (c.keep > 0)
      bytes.resize(size_t(c.keep));
    else if (c.keep < 0)
      bytes.resize(bytes.size() - size_t(-c.keep));
    const std::string path = mfix::WriteBytes(Rig::Out("damaged.cmf"), bytes);
    bool ok = true;
    auto m = rig.LoadPath(path, false, &ok);
    // A refusal must leave the model empty, with no surfaces, mesh or attachments from the part
    // read before the fault was found, and the log must give the reason.
    EXPECT_FALSE(ok);
    EXPECT_EQ(0, m->GetNSurf(0));
    EXPECT_EQ(nullptr, m->Mesh());
    EXPECT_EQ(0, m->GetNumAttach());
    EXPECT_NE(std::string::npos, rig.LogText().find(c.logged)) << rig.LogText();
  }
}

} // namespace
