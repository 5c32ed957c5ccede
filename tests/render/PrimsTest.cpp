// The immediate primitives on a headless device: the generated sphere of slot 0 (its
// geometry and its pixels), coloured boxes, the debug box, light markers, lines, the
// selection cube, screen quads with the blend colour, the projected additive quad and the
// debug sphere without its model.
#include <gtest/gtest.h>

#include <cmath>

#include "QueueTestKit.h"
#include "ZRN_ModelManagerD3D.h"

namespace {

using qtest::Rgb;
using qtest::Rig;
using rtest::Near;

// Colour channels only: blending writes the target's alpha as well.
::testing::AssertionResult NearRgb(uint32_t actual, uint32_t expected, int tolerance)
{
  return Near(actual | 0xFF000000u, expected | 0xFF000000u, tolerance);
}

DWORD State(IDirect3DDevice8* d, D3DRENDERSTATETYPE s)
{
  DWORD v = 0xDEADBEEF;
  d->GetRenderState(s, &v);
  return v;
}

// The 64-byte vertex of the primitive slots.
struct PrimVertex {
  Vector3 pos, normal;
  D3DCOLOR diffuse, specular;
  float t0[4], t1[4];
};

TEST(Primitives, TheSphereHas902VerticesOnRadiusThreeAnd1800OutwardTriangles)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  rig.render->SetupPrimitives();
  ASSERT_EQ(rig.render->PrimVerts(0), 902);
  ASSERT_EQ(rig.render->PrimIndices(0), 5400);
  BYTE* p = nullptr;
  ASSERT_TRUE(SUCCEEDED(rig.render->PrimVB(0)->Lock(0, 0, &p, D3DLOCK_READONLY)));
  std::vector<PrimVertex> v(reinterpret_cast<PrimVertex*>(p), reinterpret_cast<PrimVertex*>(p) + 902);
  rig.render->PrimVB(0)->Unlock();
  ASSERT_TRUE(SUCCEEDED(rig.render->PrimIB(0)->Lock(0, 0, &p, D3DLOCK_READONLY)));
  std::vector<WORD> idx(reinterpret_cast<WORD*>(p), reinterpret_cast<WORD*>(p) + 5400);
  rig.render->PrimIB(0)->Unlock();

  EXPECT_TRUE(v[0].pos == Vector3(0, 3, 0));
  EXPECT_TRUE(v[901].pos == Vector3(0, -3, 0));
  EXPECT_TRUE(v[901].normal == Vector3(0, -1, 0));
  EXPECT_FLOAT_EQ(v[0].t0[0], 0.5f);
  // Ring 1, vertex 0: polar angle pi/31, azimuth 0.
  EXPECT_NEAR(v[1].pos.x, 3.0f * std::sin(0.1013417f), 1e-5f);
  EXPECT_NEAR(v[1].pos.y, 3.0f * std::cos(0.1013417f), 1e-5f);
  for (const PrimVertex& vertex : v) {
    EXPECT_NEAR(vertex.pos.Magnitude(), 3.0f, 1e-4f);
    EXPECT_NEAR(vertex.normal.Dot(vertex.pos), 3.0f, 1e-4f);
    EXPECT_NEAR(vertex.t0[0], (vertex.normal.x + 1) * 0.5f, 1e-5f);
    EXPECT_NEAR(vertex.t0[1], (vertex.normal.z + 1) * 0.5f, 1e-5f);
    EXPECT_EQ(vertex.diffuse, 0xFFFFFFFFu);
  }
  // Every triangle is wound as the unit box's faces: (b - a) x (c - a) points inwards.
  std::vector<int> used(902, 0);
  for (size_t t = 0; t < 1800; ++t) {
    const Vector3 &a = v[idx[3 * t]].pos, &b = v[idx[3 * t + 1]].pos, &c = v[idx[3 * t + 2]].pos;
    const Vector3 n = (b - a).Cross(c - a);
    EXPECT_GT(n.Magnitude(), 0.0f) << "triangle " << t;
    EXPECT_LT(n.Dot(a + b + c), 0.0f) << "triangle " << t;
    for (int k = 0; k < 3; ++k)
      ++used[idx[3 * t + size_t(k)]];
  }
  EXPECT_EQ(used[0], 30);
  EXPECT_EQ(used[901], 30);
  // Each ring vertex is in three triangles of each band beside it and two of a pole's fan.
  for (int i = 1; i < 901; ++i) {
    const int ring = (i - 1) / 30 + 1;
    EXPECT_EQ(used[size_t(i)], ring == 1 || ring == 30 ? 5 : 6) << "vertex " << i;
  }
}

TEST(Primitives, TheSphereSlotDrawsWithMaterialZero)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  rig.render->SetupPrimitives();
  rig.BeginFrame(0xFF000040);
  // Radius 3 with a scale of 0.5: 1.5 units, pixels 8..55 across.
  Matrix44 world;
  world.Identity();
  world.m[0][0] = world.m[1][1] = world.m[2][2] = 0.5f;
  rig.render->RenderPrimitive(0, world, 0, -1);
  rig.EndFrame();
  // Material 0 as adopted is white with a white ambient term.
  EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(255, 255, 255), 1));
  EXPECT_TRUE(Near(rig.Pixel(32, 11), Rgb(255, 255, 255), 1));
  EXPECT_TRUE(Near(rig.Pixel(32, 5), 0xFF000040, 0));
  EXPECT_TRUE(Near(rig.Pixel(2, 32), 0xFF000040, 0));
  IDirect3DVertexBuffer8* bound = nullptr;
  UINT stride = 0;
  rig.device->GetStreamSource(0, &bound, &stride);
  EXPECT_EQ(bound, nullptr);
  // No vertex buffer in a slot: nothing drawn.
  uint64_t before = rig.Draws();
  rig.render->RenderPrimitive(1, world, 0, -1);
  EXPECT_EQ(rig.Draws(), before);
  // The wire overlay draws the slot once more, and its states are put back.
  before = rig.Draws();
  rig.render->RenderPrimitive(0, world, 1, -1);
  EXPECT_EQ(rig.Draws() - before, 2u);
  EXPECT_EQ(State(rig.device, D3DRS_FILLMODE), DWORD(D3DFILL_SOLID));
  EXPECT_EQ(State(rig.device, D3DRS_ZBIAS), 0u);
}

// The terrain's mesh shows its vertex colours.
TEST(Primitives, TheWireMeshShowsItsVertexColours)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  struct V {
    float x, y, z;
    D3DCOLOR c;
  } v[4] = {{-1, -1, 0, 0xFFFF8000}, {1, -1, 0, 0xFFFF8000}, {1, 1, 0, 0xFFFF8000}, {-1, 1, 0, 0xFFFF8000}};
  const WORD idx[6] = {0, 2, 1, 0, 3, 2};
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_TRUE(SUCCEEDED(rig.device->CreateVertexBuffer(sizeof(v), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb)));
  ASSERT_TRUE(SUCCEEDED(rig.device->CreateIndexBuffer(sizeof(idx), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib)));
  BYTE* p = nullptr;
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, v, sizeof(v));
  vb->Unlock();
  ib->Lock(0, 0, &p, 0);
  std::memcpy(p, idx, sizeof(idx));
  ib->Unlock();
  rig.BeginFrame();
  rig.render->RenderWireMesh(vb, ib, 4, 2, 0);
  rig.EndFrame();
  EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(255, 128, 0), 1));
  EXPECT_EQ(State(rig.device, D3DRS_EMISSIVEMATERIALSOURCE), DWORD(D3DMCS_MATERIAL));
  vb->Release();
  ib->Release();
}

// Boxes show their colour (material 0's emissive); wireframe ones only their edges (and
// the diagonal of the front face).
TEST(Primitives, CubesShowTheirColourSolidOrAsWire)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  struct Case {
    float colour[4];
    int wire;
    uint32_t inside;  // at (40, 32)
    int edgeX;        // a pixel of the colour near the left face, x = -1 (pixel 16)
  } cases[] = {
      {{1.0f, 0.5f, 0.25f, 1.0f}, 0, Rgb(255, 128, 64), 18},
      {{0.0f, 1.0f, 0.0f, 1.0f}, 1, Rgb(0, 0, 0), 16},
  };
  for (const Case& c : cases) {
    rig.BeginFrame();
    Vector3 size(1, 1, 1), pos(0, 0, 0);
    rig.render->RenderCube(size, pos, const_cast<float*>(c.colour), nullptr, c.wire);
    rig.EndFrame();
    const uint32_t colour = Rgb(int(c.colour[0] * 255 + 0.5f), int(c.colour[1] * 255 + 0.5f), int(c.colour[2] * 255 + 0.5f));
    EXPECT_TRUE(Near(rig.Pixel(40, 32), c.inside, 1)) << "wire " << c.wire;
    EXPECT_TRUE(Near(rig.Pixel(c.edgeX, 32), colour, 1)) << "wire " << c.wire;
    EXPECT_TRUE(Near(rig.Pixel(8, 32), Rgb(0, 0, 0), 0));
    EXPECT_EQ(State(rig.device, D3DRS_FILLMODE), DWORD(D3DFILL_SOLID));
    EXPECT_EQ(State(rig.device, D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
  }
  // The colour stays in material 0.
  float emissive[3];
  rig.render->MaterialZero()->GetColor(0, emissive, MaterialD3D::COLOR_EMISSIVE);
  EXPECT_EQ(emissive[1], 1.0f);
}

// ShowCube keeps a debug box that RenderWorld draws every frame; red without a colour.
TEST(Primitives, TheDebugBoxIsDrawnByTheWorldPassUntilHidden)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  Vector3 size(0.5f, 0.5f, 0.5f), pos(1, 0, 0);
  rig.render->ShowCube(1, &size, &pos, nullptr);
  rig.BeginFrame();
  rig.render->RenderWorld();
  rig.EndFrame();
  EXPECT_TRUE(Near(rig.Pixel(48, 32), Rgb(255, 0, 0), 1));
  EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(0, 0, 0), 0));
  rig.render->ShowCube(0, nullptr, nullptr, nullptr);
  rig.BeginFrame();
  rig.render->RenderWorld();
  rig.EndFrame();
  EXPECT_TRUE(Near(rig.Pixel(48, 32), Rgb(0, 0, 0), 0));
}

// The light marker: two nested additive boxes, so the inner one shows the colour twice.
TEST(Primitives, TheLightMarkerAddsTwoNestedBoxes)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  rig.BeginFrame(Rgb(16, 16, 16));
  float colour[4] = {0.25f, 0.125f, 0.0f, 1.0f};
  Vector3 pos(0, 0, 0);
  rig.render->RenderLight(pos, colour);
  rig.EndFrame();
  EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(16 + 128, 16 + 64, 16), 2)); // inside both
  EXPECT_TRUE(Near(rig.Pixel(20, 32), Rgb(16 + 64, 16 + 32, 16), 2));  // the outer one only
  EXPECT_TRUE(Near(rig.Pixel(4, 32), Rgb(16, 16, 16), 0));
  EXPECT_EQ(State(rig.device, D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
  EXPECT_EQ(rig.render->MaterialZero()->GetBlend().enable, 0u);
}

TEST(Primitives, LinesShowTheirColour)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  rig.BeginFrame();
  Vector3 from(-1.5f, 0, 0), to(1.5f, 0, 0); // along pixel row 32
  float colour[4] = {0.0f, 0.5f, 1.0f, 1.0f};
  rig.render->RenderLine(from, to, colour);
  rig.EndFrame();
  EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(0, 128, 255), 1));
  EXPECT_TRUE(Near(rig.Pixel(32, 36), Rgb(0, 0, 0), 0));
  EXPECT_TRUE(Near(rig.Pixel(4, 32), Rgb(0, 0, 0), 0));
}

// The selection cube's lines fade in along each axis: red along x, transparent at -x.
TEST(Primitives, TheSelectionCubeFadesInAlongEachAxis)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  rig.BeginFrame(Rgb(0, 0, 0));
  Matrix44 m;
  m.Identity();
  m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.5f; // edges along pixel rows and columns 8 and 56
  rig.render->RenderSelectCube(&m);
  rig.EndFrame();
  const int r8 = int((rig.Pixel(12, 8) >> 16) & 0xFF), r55 = int((rig.Pixel(52, 8) >> 16) & 0xFF);
  EXPECT_LT(r8, 64);
  EXPECT_GT(r55, 200);
  EXPECT_LT(rig.Pixel(52, 8) & 0xFF00, 0x2000u);
  // The lines along y are green, brighter towards +y (the top of the picture).
  const int gTop = int((rig.Pixel(56, 12) >> 8) & 0xFF), gBottom = int((rig.Pixel(56, 52) >> 8) & 0xFF);
  EXPECT_GT(gTop, 200);
  EXPECT_LT(gBottom, 64);
  EXPECT_EQ(State(rig.device, D3DRS_LIGHTING), DWORD(TRUE));
  EXPECT_EQ(State(rig.device, D3DRS_DIFFUSEMATERIALSOURCE), DWORD(D3DMCS_MATERIAL));
}

// SetBlendColor packs the texture factor; the screen quad covers half-screen units with y
// down, blended by the factor's alpha.
TEST(Primitives, ScreenQuadsCoverTheirPartOfTheViewportInTheBlendColour)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  rig.render->SetBlendColor(1.2f, 0.5f, 0.0f, 2.0f);
  EXPECT_EQ(State(rig.device, D3DRS_TEXTUREFACTOR), 0xFF327F00u); // red (int)306 & 0xFF, alpha clamped

  struct Case {
    float x, y, w, h;
    int inX, inY, outX, outY;
  } cases[] = {
      {-1, -1, 2, 2, 0, 0, -1, -1},   // the whole viewport (corners included)
      {0, 0, 1, 1, 40, 40, 20, 20},   // the lower right quarter
      {-1, -1, 1, 0.5f, 8, 4, 8, 24}, // a strip along the top left
  };
  for (const Case& c : cases) {
    rig.BeginFrame(Rgb(0, 0, 255));
    rig.render->SetBlendColor(1.0f, 0.0f, 0.0f, 0.5f);
    rig.render->RenderScreenQuad(c.x, c.y, c.w, c.h, nullptr);
    rig.EndFrame();
    EXPECT_TRUE(NearRgb(rig.Pixel(c.inX, c.inY), Rgb(127, 0, 128), 2)) << c.x << " " << c.y;
    if (c.outX >= 0)
      EXPECT_TRUE(NearRgb(rig.Pixel(c.outX, c.outY), Rgb(0, 0, 255), 0)) << c.x << " " << c.y;
    else
      EXPECT_TRUE(NearRgb(rig.Pixel(63, 63), Rgb(127, 0, 128), 2));
    EXPECT_EQ(State(rig.device, D3DRS_ZENABLE), DWORD(TRUE));
    EXPECT_EQ(State(rig.device, D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
  }
}

// A textured screen quad shows texel x factor.
TEST(Primitives, TexturedScreenQuadsModulateByTheFactor)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  TextureD3D* tex = rig.Texture(0xFF80FF40);
  rig.BeginFrame();
  rig.render->SetBlendColor(1.0f, 0.5f, 1.0f, 1.0f);
  rig.render->RenderScreenQuad(-1, -1, 2, 2, tex);
  rig.EndFrame();
  EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(128, 128, 64), 2));
  IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
  rig.device->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);
}

// The projected quad adds its colour; with a texture it adds only what is brighter than the
// grey threshold, doubled by the vertex colour.
TEST(Primitives, TheProjectedQuadAddsWhatIsBrighterThanTheThreshold)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  Vector3 size(1, 1, 1), pos(0, 0, -1); // the quad's corners sit at z = +1: the plane z = 0
  float colour[4] = {0.25f, 0.25f, 0.25f, 1.0f};
  rig.BeginFrame(Rgb(16, 16, 16));
  rig.render->RenderQuad(size, pos, colour, nullptr, 1.0f, nullptr, 0);
  rig.EndFrame();
  EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(80, 80, 80), 2));
  EXPECT_TRUE(Near(rig.Pixel(4, 32), Rgb(16, 16, 16), 0));

  // Threshold 235 (0xEB): a texel of 0xFF leaves 20/255 per channel, times 2 x 0.25.
  TextureD3D* bright = rig.Texture(0xFFFFFFFF);
  Matrix44 texMatrix;
  texMatrix.Identity();
  rig.BeginFrame(Rgb(16, 16, 16));
  rig.render->RenderQuad(size, pos, colour, bright, 1.0f, &texMatrix, 0);
  rig.EndFrame();
  EXPECT_TRUE(Near(rig.Pixel(32, 32), Rgb(26, 26, 26), 2));
}

// The debug sphere is the registered model "sphere" drawn in wireframe at the centre and
// radius, with the selection cube around it.
TEST(Primitives, TheDebugSphereDrawsTheRegisteredSphereModel)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  const float white[3] = {1, 1, 1}, black[3] = {0, 0, 0};
  auto* sphere = new qtest::TestModel();
  sphere->SetName(const_cast<char*>("Sphere"));
  sphere->SetBounds(Vector3(0, 0, 0), 1.0f, Vector3(1, 1, 1));
  ASSERT_TRUE(sphere->Build(rig.device, qtest::Square(), {qtest::SquareIndices()}, {rig.Material(white, black)}));
  ModelManagerD3D* models = GetModelManager();
  ASSERT_TRUE(models->AddModel(sphere));
  rig.BeginFrame();
  const uint64_t before = rig.Draws();
  Vector3 centre(0.5f, 0, 0);
  rig.render->RenderSphere(centre, 0.5f, 0);
  rig.EndFrame();
  EXPECT_EQ(rig.Draws() - before, 2u); // the selection cube and the model
  EXPECT_EQ(State(rig.device, D3DRS_FILLMODE), DWORD(D3DFILL_SOLID));
  // Wireframe: the square (x 0..1, y -0.5..0.5) shows its left edge (pixel column 32, where
  // the selection cube's green edge lies too) but not its inside away from the diagonal.
  EXPECT_NE(rig.Pixel(32, 30) & 0xFFFFFFu, 0u);
  EXPECT_TRUE(Near(rig.Pixel(36, 26), Rgb(0, 0, 0), 0));
  models->RemoveModel(sphere);
}

TEST(Primitives, TheDebugSphereNeedsItsModel)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  rig.BeginFrame();
  const uint64_t before = rig.Draws();
  Vector3 centre(0, 0, 0);
  rig.render->RenderSphere(centre, 1.0f, 0);
  rig.EndFrame();
  EXPECT_EQ(rig.Draws(), before);
}

} // namespace
