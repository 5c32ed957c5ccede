// The render queue: the order entries draw in, its bound, light gathering, the bump passes
// per light, lit and textured models, tweened models, failures, the selection cube and the
// one-shot override texture; drawn on a headless device and read back.
#include <gtest/gtest.h>

#include "QueueTestKit.h"

namespace {

using qtest::Queue;
using qtest::Rgb;
using qtest::Rig;
using qtest::Square;
using qtest::SquareIndices;
using qtest::TestModel;
using rtest::Near;

const float kBlack[3] = {0, 0, 0};

DWORD State(IDirect3DDevice8* d, D3DRENDERSTATETYPE s)
{
  DWORD v = 0xDEADBEEF;
  d->GetRenderState(s, &v);
  return v;
}

// A square model of one flat colour, lit by a white sun straight on.
struct FlatSquare {
  TestModel model;
  Matrix44 world;
  bool Make(Rig& rig, const float colour[3], float z = 0.0f)
  {
    world.Identity();
    model.SetBounds(Vector3(0, 0, z), 1.5f, Vector3(1, 1, 0));
    return model.Build(rig.device, Square(z), {SquareIndices()}, {rig.Material(colour, kBlack)});
  }
};

void SunStraightOn(Rig& rig, float r = 1, float g = 1, float b = 1)
{
  Vector3 down(0, 0, -1);
  rig.render->SetSunDir(down);
  rig.render->SetSunClr(r, g, b);
}

TEST(RenderQueue, EntriesDrawInTheOrderTheyWereAdded)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  SunStraightOn(rig);
  const float red[3] = {1, 0, 0}, green[3] = {0, 1, 0};
  FlatSquare a, b;
  ASSERT_TRUE(a.Make(rig, red));
  ASSERT_TRUE(b.Make(rig, green));
  // Equal depth: the later entry covers the earlier one.
  struct Case {
    FlatSquare* first;
    FlatSquare* second;
    uint32_t shown;
  } cases[] = {{&a, &b, Rgb(0, 255, 0)}, {&b, &a, Rgb(255, 0, 0)}};
  for (const Case& c : cases) {
    rig.BeginFrame();
    rig.render->ClearRenderQueue();
    RenderQueEntry* e0 = Queue(rig.render, &c.first->model, &c.first->world);
    RenderQueEntry* e1 = Queue(rig.render, &c.second->model, &c.second->world);
    ASSERT_TRUE(e0 && e1);
    EXPECT_EQ(rig.render->First(), e0);
    EXPECT_EQ(e0->m_pNext, e1);
    EXPECT_EQ(e1->m_pNext, nullptr);
    rig.render->RenderQueue();
    rig.EndFrame();
    EXPECT_TRUE(Near(rig.Pixel(32, 32), c.shown, 1));
    EXPECT_TRUE(Near(rig.Pixel(5, 5), Rgb(0, 0, 0), 0)); // outside the square
  }
}

TEST(RenderQueue, AnEmptyQueueDrawsNothingAndLeavesRgbWrites)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  rig.BeginFrame();
  rig.render->ClearRenderQueue();
  rig.device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  const uint64_t draws = rig.Draws();
  rig.render->RenderQueue();
  rig.EndFrame();
  EXPECT_EQ(rig.Draws(), draws);
  EXPECT_EQ(State(rig.device, D3DRS_COLORWRITEENABLE), DWORD(0x7));
}

TEST(RenderQueue, IsBoundedAtTenThousandEntriesWithOneLogLine)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  auto fill = [&](int n) {
    int got = 0;
    for (int i = 0; i < n; ++i)
      got += rig.render->AddQueueEntry() ? 1 : 0;
    return got;
  };
  auto lines = [&]() {
    const std::string log = rig.Log();
    int n = 0;
    for (size_t at = log.find("Render queue full"); at != std::string::npos; at = log.find("Render queue full", at + 1))
      ++n;
    return n;
  };
  rig.render->ClearRenderQueue();
  EXPECT_EQ(fill(10005), RenderD3D::MAX_QUEUE_ENTRIES);
  EXPECT_EQ(rig.render->QueueCount(), RenderD3D::MAX_QUEUE_ENTRIES);
  EXPECT_EQ(rig.render->Entry(9998)->m_pNext, rig.render->Entry(9999));
  EXPECT_EQ(rig.render->Entry(9999)->m_pNext, nullptr);
  EXPECT_EQ(lines(), 1);
  rig.render->ClearRenderQueue(); // a second frame that overflows as well: no new line
  EXPECT_EQ(fill(10001), RenderD3D::MAX_QUEUE_ENTRIES);
  EXPECT_EQ(lines(), 1);
  rig.render->ClearRenderQueue(); // a frame within the bound, then an overflow again
  EXPECT_EQ(fill(3), 3);
  rig.render->ClearRenderQueue();
  EXPECT_EQ(fill(10001), RenderD3D::MAX_QUEUE_ENTRIES);
  EXPECT_EQ(lines(), 2);
}

TEST(RenderQueue, GathersLightsWithinTheScaledRadiusInListOrderUpToEight)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  TestModel model;
  model.SetBounds(Vector3(0, 0, 0), 2.0f, Vector3(1, 1, 1));
  SimpleObject object;
  Vector3 scale(1, 1, 1);
  object.SetScale(scale);
  const Vector3 half(0.5f, 0.5f, 0.5f), white(1, 1, 1);
  struct Case {
    const char* what;
    Vector3 scale;
    std::vector<Vector3> lights; // at inverse range 0.5 on every axis
    std::vector<int> gathered;   // indices into the list
    bool localLighting = true;
  } cases[] = {
      // R = 2; (distance x 0.5)^2 <= R^2.
      {"exactly at the range", Vector3(1, 1, 1), {Vector3(4, 0, 0)}, {0}},
      {"just beyond it", Vector3(1, 1, 1), {Vector3(4.01f, 0, 0)}, {}},
      {"diagonal within", Vector3(1, 1, 1), {Vector3(2, 2, 2)}, {0}},
      {"the largest scale component counts", Vector3(1, 3, 0.5f), {Vector3(11.9f, 0, 0)}, {0}},
      {"near and far mixed", Vector3(1, 1, 1), {Vector3(9, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 5), Vector3(-3, 0, 0)}, {1, 3}},
      {"nine near: the first eight",
       Vector3(1, 1, 1),
       {Vector3(0, 0, 0), Vector3(0.1f, 0, 0), Vector3(0.2f, 0, 0), Vector3(0.3f, 0, 0), Vector3(0.4f, 0, 0),
        Vector3(0.5f, 0, 0), Vector3(0.6f, 0, 0), Vector3(0.7f, 0, 0), Vector3(0.8f, 0, 0)},
       {0, 1, 2, 3, 4, 5, 6, 7}},
      {"no lights listed", Vector3(1, 1, 1), {}, {}},
      {"local lighting switched off", Vector3(1, 1, 1), {Vector3(0, 0, 0)}, {}, false},
  };
  for (const Case& c : cases) {
    rig.render->ClearLocalLights();
    for (const Vector3& p : c.lights)
      rig.render->AddLocalLight(p, white, half);
    Vector3 s = c.scale;
    object.SetScale(s);
    Zarnith::m_ZRN.EnableLocalLighting(c.localLighting);
    RenderQueEntry entry{};
    entry.m_pObject = &object;
    entry.m_pModel = &model;
    entry.m_vCenter = Vector3(0, 0, 0);
    entry.m_nLights = 99;
    rig.render->GatherEntryLights(&entry);
    ASSERT_EQ(entry.m_nLights, int(c.gathered.size())) << c.what;
    for (size_t k = 0; k < c.gathered.size(); ++k) {
      const RenderD3D::LOCAL_LIGHT& l = rig.render->GetLocalLight(c.gathered[k]);
      EXPECT_EQ(entry.m_pLightPos[k], &l.pos) << c.what << " light " << k;
      EXPECT_EQ(entry.m_pLightClr[k], &l.color) << c.what;
      EXPECT_EQ(entry.m_pLightInvRange[k], &l.invRange) << c.what;
    }
  }
}

// A bump-mapped square with flat normals (normal map and normalizer cube both (0, 0, 1)),
// base texture white: pass 0 gives sat(sun + ambient term) and each gathered light adds
// its colour (far away, straight in front: no attenuation to speak of).
TEST(RenderQueue, BumpModelsDrawOnePassPlusOnePerGatheredLight)
{
  for (int level : {2, 3}) {
    Rig rig;
    ASSERT_TRUE(rig.Create(level));
    rig.render->SetNormalizer(rig.base.SolidCube(0xFF8080FF));
    SunStraightOn(rig, 0.25f, 0.25f, 0.25f);
    rig.render->SetAmbient(0.5f, 0.5f, 0.5f);
    const float diffuse[3] = {1, 1, 1}, ambient[3] = {1, 1, 1};
    MaterialD3D* bump = rig.Material(diffuse, ambient, rig.Texture(0xFFFFFFFF), rig.Texture(0xFF8080FF));
    ASSERT_TRUE(bump->GetVShader(0) && bump->GetPShader(0)) << "level " << level;
    std::vector<ModelD3D::BASIS_VTX> v;
    for (const Model::VERTEX& p : Square())
      v.push_back({p.pos, p.normal, Vector3(1, 1, 1), p.u, p.v, Vector3(1, 0, 0), Vector3(0, 1, 0)});
    TestModel model;
    model.SetBounds(Vector3(0, 0, 0), 1.5f, Vector3(1, 1, 0));
    ASSERT_TRUE(model.BuildBasis(rig.device, v, {SquareIndices()}, {bump}));
    Matrix44 world;
    world.Identity();

    struct Case {
      int lights;
      bool localLighting;
      int draws;
      uint32_t centre;
    } cases[] = {
        {0, true, 1, Rgb(191, 191, 191)},
        {1, true, 2, Rgb(255, 191, 191)},
        {2, true, 3, Rgb(255, 255, 191)},
        {2, false, 1, Rgb(191, 191, 191)},
    };
    for (const Case& c : cases) {
      Zarnith::m_ZRN.EnableLocalLighting(c.localLighting);
      rig.render->ClearLocalLights();
      const Vector3 colours[2] = {Vector3(0.25f, 0, 0), Vector3(0, 0.25f, 0)};
      for (int i = 0; i < c.lights; ++i)
        rig.render->AddLocalLight(Vector3(0, 0, 50), colours[i], Vector3(0.001f, 0.001f, 0.001f));
      rig.BeginFrame();
      rig.render->ClearRenderQueue();
      Queue(rig.render, &model, &world);
      const uint64_t before = rig.Draws();
      rig.render->RenderQueue();
      rig.EndFrame();
      EXPECT_EQ(rig.Draws() - before, uint64_t(c.draws)) << "level " << level << ", lights " << c.lights;
      EXPECT_TRUE(Near(rig.Pixel(32, 32), c.centre, 3)) << "level " << level << ", lights " << c.lights;
      // The sun colour is back on c19 for what follows.
      float c19[4];
      rig.device->GetVertexShaderConstant(RenderD3D::VC_LIGHT_COLOR, c19, 1);
      EXPECT_FLOAT_EQ(c19[0], 0.25f);
    }
  }
}

// The vertex-lit path: texel x (N.L x sun x diffuse + ambient), at every capability level;
// the skin replaces the base texture; a gathered light adds through the per-vertex light
// registers.
TEST(RenderQueue, TexturedLitModelsShowTheVertexLightingFormula)
{
  for (int level = 0; level <= 3; ++level) {
    Rig rig;
    ASSERT_TRUE(rig.Create(level));
    SunStraightOn(rig, 1.0f, 0.5f, 0.25f);
    const float diffuse[3] = {0.5f, 0.5f, 0.5f}, ambient[3] = {0.1f, 0.1f, 0.1f};
    TextureD3D* texel = rig.Texture(0xFFFFCC99); // (1, 0.8, 0.6)
    TextureD3D* skin = rig.Texture(0xFF808080);
    MaterialD3D* m = rig.Material(diffuse, ambient, texel);
    TestModel model;
    model.SetBounds(Vector3(0, 0, 0), 1.5f, Vector3(1, 1, 0));
    ASSERT_TRUE(model.Build(rig.device, Square(), {SquareIndices()}, {m}));
    Matrix44 world;
    world.Identity();

    struct Case {
      const char* what;
      TextureD3D* skin;
      bool light;
      uint32_t centre;
    } cases[] = {
        // lit (0.6, 0.35, 0.225) x texel (1, 0.8, 0.6)
        {"base texture", nullptr, false, Rgb(153, 71, 34)},
        // lit x 0.502
        {"skin", skin, false, Rgb(77, 45, 29)},
        // a light 10 in front, inverse range 0.01: about 0.99 x (0.4, 0, 0) x diffuse more
        {"local light", nullptr, true, Rgb(204, 71, 34)},
    };
    for (const Case& c : cases) {
      rig.render->ClearLocalLights();
      if (c.light)
        rig.render->AddLocalLight(Vector3(0, 0, 10), Vector3(0.4f, 0, 0), Vector3(0.01f, 0.01f, 0.01f));
      rig.BeginFrame();
      rig.render->ClearRenderQueue();
      Queue(rig.render, &model, &world, nullptr, c.skin);
      rig.render->RenderQueue();
      rig.EndFrame();
      EXPECT_TRUE(Near(rig.Pixel(32, 32), c.centre, 3)) << c.what << ", level " << level;
    }
  }
}

// Two frames: the square at x - 1 and at x + 1; the tween moves it between them.
TEST(RenderQueue, TweenedModelsDrawBetweenTheirTwoFrames)
{
  Rig rig;
  ASSERT_TRUE(rig.Create(3));
  SunStraightOn(rig);
  const float white[3] = {1, 1, 1};
  MaterialD3D* m = rig.Material(white, kBlack, nullptr, nullptr, true);
  std::vector<Model::VERTEX> rest = Square(0.0f, 0.5f);
  std::vector<Vector3> left, right;
  for (const Model::VERTEX& v : rest) {
    left.push_back(v.pos + Vector3(-1, 0, 0));
    right.push_back(v.pos + Vector3(1, 0, 0));
  }
  TestModel model;
  model.SetBounds(Vector3(0, 0, 0), 1.5f, Vector3(1, 1, 0));
  ASSERT_TRUE(model.Build(rig.device, rest, {SquareIndices()}, {m}));
  ASSERT_TRUE(model.AddFrames(rig.device, {left, right}));
  Matrix44 world;
  world.Identity();

  // Pixel columns: the frames cover 8..23 (left) and 40..55 (right); halfway is 24..39.
  struct Case {
    float tween;
    int litColumn, darkColumn;
  } cases[] = {{0.0f, 12, 32}, {0.5f, 32, 12}, {0.5f, 32, 52}, {1.0f, 52, 32}};
  for (const Case& c : cases) {
    float tween[4] = {c.tween, c.tween, c.tween, c.tween};
    rig.render->SetAnimData(tween, model.Frame(0), model.Frame(1), 12);
    rig.BeginFrame();
    rig.render->ClearRenderQueue();
    RenderQueEntry* e = Queue(rig.render, &model, &world);
    rig.render->SetupEntryAnim(e, 1);
    EXPECT_EQ(e->m_pStream2, model.Frame(1));
    rig.render->RenderQueue();
    rig.EndFrame();
    EXPECT_TRUE(Near(rig.Pixel(c.litColumn, 32), Rgb(255, 255, 255), 1)) << "tween " << c.tween;
    EXPECT_TRUE(Near(rig.Pixel(c.darkColumn, 32), Rgb(0, 0, 0), 0)) << "tween " << c.tween;
    // The frame streams are unbound after the entry.
    IDirect3DVertexBuffer8* bound = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
    UINT stride = 0;
    rig.device->GetStreamSource(1, &bound, &stride);
    EXPECT_EQ(bound, nullptr);
    if (bound)
      bound->Release();
  }
}

// A model without its vertex buffer: one log line, nothing drawn, the fog it switched off
// for a "Back" model switched on again, the entries after it drawn.
TEST(RenderQueue, AModelWithoutVertexBufferIsLoggedAndLeavesNoStateBehind)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  SunStraightOn(rig);
  const float green[3] = {0, 1, 0};
  FlatSquare broken, fine;
  ASSERT_TRUE(broken.Make(rig, green));
  ASSERT_TRUE(fine.Make(rig, green));
  broken.model.DropVertexBuffer();
  broken.model.SetFlag(ZRN_MF_BACKNAME);
  float fogColour[3] = {0, 0, 0};
  rig.render->SetFog(0.0001f, fogColour);
  rig.BeginFrame();
  rig.render->RenderWorld(); // empties the queue and writes the fog term of the shaders
  Queue(rig.render, &broken.model, &broken.world);
  rig.render->RenderQueue();
  EXPECT_EQ(State(rig.device, D3DRS_FOGENABLE), DWORD(TRUE));
  EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(0, 0, 0), 0));
  EXPECT_NE(rig.Log().find("ZRN_RenderD3D"), std::string::npos);
  EXPECT_NE(rig.Log().find("SetStreamSource() FAILED"), std::string::npos);

  rig.render->ClearRenderQueue();
  Queue(rig.render, &broken.model, &broken.world);
  Queue(rig.render, &fine.model, &fine.world);
  rig.render->RenderQueue();
  rig.EndFrame();
  EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(0, 255, 0), 1));
}

// A surface without material is skipped with a log line; the others draw.
TEST(RenderQueue, ASurfaceWithoutMaterialIsSkipped)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  SunStraightOn(rig);
  const float blue[3] = {0, 0, 1};
  std::vector<Model::VERTEX> v = Square();
  TestModel model;
  model.SetBounds(Vector3(0, 0, 0), 1.5f, Vector3(1, 1, 0));
  // Surface 0 the lower right triangle without material, surface 1 the upper left one.
  ASSERT_TRUE(model.Build(rig.device, v, {{0, 2, 1}, {0, 3, 2}, {}}, {nullptr, rig.Material(blue, kBlack)}));
  Matrix44 world;
  world.Identity();
  rig.BeginFrame();
  rig.render->ClearRenderQueue();
  Queue(rig.render, &model, &world);
  rig.render->RenderQueue();
  rig.EndFrame();
  EXPECT_TRUE(Near(rig.Pixel(20, 20), Rgb(0, 0, 255), 1));
  EXPECT_TRUE(Near(rig.Pixel(44, 44), Rgb(0, 0, 0), 0));
  EXPECT_NE(rig.Log().find("GetMaterial() FAILED"), std::string::npos);
}

// A selected entry gets the selection cube once (twelve lines, one more draw) and its flag
// is cleared.
TEST(RenderQueue, ASelectedEntryDrawsTheSelectionCubeOnce)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  SunStraightOn(rig);
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  FlatSquare square;
  ASSERT_TRUE(square.Make(rig, grey));
  // Seen from the side, the cube's red lines along x stand out of the square.
  square.model.SetBounds(Vector3(0, 0, 0), 1.5f, Vector3(1.46875f, 1.46875f, 1.46875f));
  rig.BeginFrame();
  rig.render->ClearRenderQueue();
  RenderQueEntry* e = Queue(rig.render, &square.model, &square.world);
  e->m_bSelected = 1;
  const uint64_t before = rig.Draws();
  rig.render->RenderQueue();
  EXPECT_EQ(rig.Draws() - before, 2u);
  EXPECT_EQ(e->m_bSelected, 0);
  rig.render->RenderQueue();
  rig.EndFrame();
  EXPECT_EQ(rig.Draws() - before, 3u);
  // The top edge y = 1.5 runs along x at pixel row 8, opaque red at its +x end.
  const uint32_t edge = rig.Pixel(50, 8);
  EXPECT_GT((edge >> 16) & 0xFF, 128u) << rtest::Hex(edge);
  EXPECT_LT(edge & 0xFF, 32u) << rtest::Hex(edge);
}

// RenderObject draws at once with the override texture on stage 0 and keeps it; the next
// queue entry forgets it.
TEST(RenderQueue, TheOverrideTextureServesRenderObjectUntilTheNextQueueEntry)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  SunStraightOn(rig);
  const float white[3] = {1, 1, 1};
  TestModel model;
  model.SetBounds(Vector3(0, 0, 0), 1.5f, Vector3(1, 1, 0));
  ASSERT_TRUE(model.Build(rig.device, Square(), {SquareIndices()}, {rig.Material(white, kBlack, rig.Texture(0xFF0000FF))}));
  Matrix44 world;
  world.Identity();
  TextureD3D* over = rig.Texture(0xFFFF0000);
  rig.BeginFrame();
  rig.render->SetOverrideTex(over);
  rig.render->RenderObject(&model, world, false, 0, nullptr, 1.0f);
  EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(255, 0, 0), 1));
  EXPECT_EQ(rig.render->OverrideTex(), over);
  rig.render->ClearRenderQueue();
  Queue(rig.render, &model, &world);
  rig.render->RenderQueue();
  rig.EndFrame();
  EXPECT_EQ(rig.render->OverrideTex(), nullptr);
  EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(0, 0, 255), 1));
}

} // namespace

namespace {

// RenderObject lights a bump model with every listed light in two passes: the attenuation
// into the target's alpha, then the light added weighted by it. Pass 0 is lit white.
TEST(RenderQueue, RenderObjectLightsBumpModelsWithEveryListedLightInTwoPasses)
{
  Rig rig;
  ASSERT_TRUE(rig.Create(3));
  rig.render->SetNormalizer(rig.base.SolidCube(0xFF8080FF));
  SunStraightOn(rig, 0.25f, 0.25f, 0.25f); // not used by RenderObject
  const float diffuse[3] = {1, 1, 1};
  MaterialD3D* bump = rig.Material(diffuse, kBlack, rig.Texture(0xFF404040), rig.Texture(0xFF8080FF));
  std::vector<ModelD3D::BASIS_VTX> v;
  for (const Model::VERTEX& p : Square())
    v.push_back({p.pos, p.normal, Vector3(1, 1, 1), p.u, p.v, Vector3(1, 0, 0), Vector3(0, 1, 0)});
  TestModel model;
  model.SetBounds(Vector3(0, 0, 0), 1.5f, Vector3(1, 1, 0));
  ASSERT_TRUE(model.BuildBasis(rig.device, v, {SquareIndices()}, {bump}));
  Matrix44 world;
  world.Identity();
  struct Case {
    int lights;
    int draws;
    uint32_t centre;
  } cases[] = {{0, 1, Rgb(64, 64, 64)}, {1, 3, Rgb(96, 64, 64)}, {2, 5, Rgb(96, 96, 64)}};
  for (const Case& c : cases) {
    rig.render->ClearLocalLights();
    const Vector3 colours[2] = {Vector3(0.5f, 0, 0), Vector3(0, 0.5f, 0)};
    for (int i = 0; i < c.lights; ++i)
      rig.render->AddLocalLight(Vector3(0, 0, 50), colours[i], Vector3(0.001f, 0.001f, 0.001f));
    rig.BeginFrame();
    const uint64_t before = rig.Draws();
    rig.render->RenderObject(&model, world, false, 0, nullptr, 1.0f);
    rig.EndFrame();
    EXPECT_EQ(rig.Draws() - before, uint64_t(c.draws)) << c.lights << " lights";
    EXPECT_TRUE(Near(rig.Pixel(32, 32) | 0xFF000000u, c.centre, 3)) << c.lights << " lights";
  }
}

// A tweened bump material has no point-light shaders: its gathered lights add no passes.
TEST(RenderQueue, TweenedBumpModelsDrawOnePassWhateverTheLights)
{
  Rig rig;
  ASSERT_TRUE(rig.Create(3));
  rig.render->SetNormalizer(rig.base.SolidCube(0xFF8080FF));
  SunStraightOn(rig);
  const float diffuse[3] = {1, 1, 1};
  MaterialD3D* bump = rig.Material(diffuse, kBlack, rig.Texture(0xFFFFFFFF), rig.Texture(0xFF8080FF), true);
  ASSERT_TRUE(bump->GetVShader(0) && bump->GetPShader(0));
  std::vector<ModelD3D::BASIS_VTX> v;
  std::vector<Vector3> frame;
  for (const Model::VERTEX& p : Square()) {
    v.push_back({p.pos, p.normal, Vector3(1, 1, 1), p.u, p.v, Vector3(1, 0, 0), Vector3(0, 1, 0)});
    frame.push_back(p.pos);
  }
  TestModel model;
  model.SetBounds(Vector3(0, 0, 0), 1.5f, Vector3(1, 1, 0));
  ASSERT_TRUE(model.BuildBasis(rig.device, v, {SquareIndices()}, {bump}));
  ASSERT_TRUE(model.AddFrames(rig.device, {frame, frame}));
  Matrix44 world;
  world.Identity();
  rig.render->AddLocalLight(Vector3(0, 0, 5), Vector3(1, 0, 0), Vector3(0.1f, 0.1f, 0.1f));
  float tween[4] = {0, 0, 0, 0};
  rig.render->SetAnimData(tween, model.Frame(0), model.Frame(1), 12);
  rig.BeginFrame();
  rig.render->ClearRenderQueue();
  RenderQueEntry* e = Queue(rig.render, &model, &world);
  rig.render->SetupEntryAnim(e, 1);
  const uint64_t before = rig.Draws();
  rig.render->RenderQueue();
  rig.EndFrame();
  EXPECT_EQ(e->m_nLights, 1);
  EXPECT_EQ(rig.Draws() - before, 1u);
  EXPECT_GT(rig.Pixel(32, 32) & 0xFF, 128u) << rtest::Hex(rig.Pixel(32, 32));
}

// SetupRender's device state: transforms kept, the device material, ambient and the fill
// mode; RenderWorld's fog term and the level-0 mip filter.
TEST(RenderQueue, SetupRenderAndRenderWorldSetTheFrameState)
{
  struct Case {
    int level;
    int fillMode;
    DWORD fillBefore, fillAfter, mipAfter;
  } cases[] = {
      {3, 0, D3DFILL_WIREFRAME, D3DFILL_SOLID, D3DTEXF_LINEAR},
      {3, 1, D3DFILL_WIREFRAME, D3DFILL_SOLID, D3DTEXF_LINEAR},
      {2, 2, D3DFILL_SOLID, D3DFILL_WIREFRAME, D3DTEXF_LINEAR},
      {0, 3, D3DFILL_POINT, D3DFILL_POINT, D3DTEXF_POINT},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_TRUE(rig.Create(c.level));
    rig.render->SetAmbient(0.25f, 0.5f, 0.75f);
    rig.render->SetSunClr(1.0f, 0.5f, 0.25f);
    float fog[3] = {0, 0, 0};
    rig.render->SetFog(0.004f, fog);
    rig.render->SetFillMode(c.fillMode);
    rig.device->SetRenderState(D3DRS_FILLMODE, c.fillBefore);
    rig.device->SetTextureStageState(1, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    rig.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    rig.SetupCamera();
    EXPECT_EQ(State(rig.device, D3DRS_FILLMODE), c.fillAfter) << "fill mode " << c.fillMode;
    EXPECT_EQ(State(rig.device, D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(State(rig.device, D3DRS_AMBIENT), 0x3F7FBFu);
    EXPECT_EQ(State(rig.device, D3DRS_SPECULARENABLE), DWORD(TRUE));
    D3DMATERIAL8 m;
    rig.device->GetMaterial(&m);
    EXPECT_FLOAT_EQ(m.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(m.Diffuse.a, 0.0f);
    EXPECT_FLOAT_EQ(m.Ambient.b, 0.75f);
    EXPECT_FLOAT_EQ(m.Specular.b, 0.25f);
    EXPECT_FLOAT_EQ(m.Power, 80.0f);
    Matrix44 view;
    rig.device->GetTransform(D3DTS_VIEW, &view);
    EXPECT_FLOAT_EQ(view.m[3][2], rig.view.m[3][2]);
    EXPECT_FLOAT_EQ(rig.render->GetViewMatrix().m[3][2], rig.view.m[3][2]);
    EXPECT_TRUE(rig.render->GetCamPos() == Vector3(0, 0, 10));

    rig.render->RenderWorld();
    float c50[4];
    rig.device->GetVertexShaderConstant(RenderD3D::VC_FOG, c50, 1);
    EXPECT_FLOAT_EQ(c50[0], -0.004f);
    EXPECT_FLOAT_EQ(c50[1], 1.0f);
    EXPECT_FLOAT_EQ(c50[2], -0.0008f);
    DWORD mip = 0;
    rig.device->GetTextureStageState(1, D3DTSS_MIPFILTER, &mip);
    EXPECT_EQ(mip, c.mipAfter) << "level " << c.level;
  }
}

} // namespace
