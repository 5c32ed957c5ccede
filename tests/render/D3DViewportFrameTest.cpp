// The Direct3D viewport's frame on a headless device: the phases in their order and the timer
// statics they fill, the fade, the name and overlay strings with their fonts, overlay lines,
// the grid of the orthographic views and screenshots read back from their BMP files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "D3DViewportTestKit.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_World.h"
#include "ZarnithTestKit.h"

using namespace vp8test;

namespace {

std::vector<std::string> g_calls;

// A renderer that records the operations the frame calls; the world passes only record (and
// take time on the test's clock), the rest also do their work.
class RecordingRender : public RenderD3D {
public:
  void SetupRender(Matrix44& view, Matrix44& proj, Vector3& cam) override
  {
    g_calls.push_back("SetupRender");
    ManualClock::Advance(10);
    RenderD3D::SetupRender(view, proj, cam);
  }
  void PreRenderWorld() override
  {
    g_calls.push_back("PreRenderWorld");
    ManualClock::Advance(100);
  }
  void RenderWorld() override
  {
    g_calls.push_back("RenderWorld");
    ManualClock::Advance(1000);
  }
  void RenderQueue() override
  {
    g_calls.push_back("RenderQueue");
    RenderD3D::RenderQueue();
  }
  void PostRenderWorld() override { g_calls.push_back("PostRenderWorld"); }
  void RenderPrimitive(int index, Matrix44&, int wire, int tri) override
  {
    g_calls.push_back("RenderPrimitive " + std::to_string(index) + " " + std::to_string(wire) +
                      " " + std::to_string(tri));
  }
  void PushFog() override
  {
    g_calls.push_back("PushFog");
    RenderD3D::PushFog();
  }
  void DisableFog() override
  {
    g_calls.push_back("DisableFog");
    RenderD3D::DisableFog();
  }
  void PopFog() override
  {
    g_calls.push_back("PopFog");
    RenderD3D::PopFog();
  }
  void SetBlendColor(float r, float g, float b, float a) override
  {
    g_calls.push_back("SetBlendColor");
    RenderD3D::SetBlendColor(r, g, b, a);
  }
  void RenderScreenQuad(float x, float y, float w, float h, void* t) override
  {
    g_calls.push_back("RenderScreenQuad");
    RenderD3D::RenderScreenQuad(x, y, w, h, t);
  }
};

class OverlayObject : public SimpleObject {
public:
  void Render(Render3D*) override { g_calls.push_back("Overlay"); }
};

class FrameTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(rig.Open(kW, kH));
    g_calls.clear();
  }
  void TearDown() override { g_calls.clear(); }

  static constexpr int kW = 160, kH = 120;
  ViewportRig rig;
};

TEST_F(FrameTest, PhasesInOrderWithTheirTimers)
{
  rig.AttachRenderer<RecordingRender>();
  OverlayObject overlay;
  const struct {
    int mode;
    bool prims, overlay;
    float fade;
    std::vector<std::string> calls;
  } cases[] = {
      {1, false, false, 0.0f,
       {"SetupRender", "PreRenderWorld", "RenderWorld", "RenderQueue", "PostRenderWorld",
        "PushFog", "DisableFog", "PopFog"}},
      {0, false, true, 0.0f,
       {"SetupRender", "RenderQueue", "PostRenderWorld", "RenderPrimitive 0 1 -1", "Overlay",
        "PushFog", "DisableFog", "PopFog"}},
      {0, true, false, 0.5f,
       {"SetupRender", "RenderQueue", "PostRenderWorld", "RenderPrimitive 1 1 7", "PushFog",
        "DisableFog", "SetBlendColor", "RenderScreenQuad", "PopFog"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " prims " << c.prims);
    rig.view->SetRenderPrim(c.prims);
    rig.view->SetWireOverlay(1);
    rig.view->SetSelectTri(7);
    rig.view->SetOverlayObject(c.overlay ? &overlay : nullptr);
    rig.view->SetFade(c.fade);
    g_calls.clear();
    {
      ManualClock clock;
      rig.view->Render(c.mode);
    }
    EXPECT_EQ(c.calls, g_calls);
    // Each phase is bracketed by two readings of a clock that moves one tick a reading, plus
    // what the phase itself took.
    EXPECT_FLOAT_EQ(ManualClock::Ticks(1), World::m_fPresentTime);
    EXPECT_FLOAT_EQ(ManualClock::Ticks(c.mode == 1 ? 2 : 1), World::m_fClearTime);
    EXPECT_FLOAT_EQ(ManualClock::Ticks(1), World::m_fBeginTime);
    EXPECT_FLOAT_EQ(ManualClock::Ticks(11), World::m_fSetupRenderTime);
    EXPECT_FLOAT_EQ(ManualClock::Ticks(c.mode == 1 ? 101 : 0), World::m_fPreRenderWorldTime);
    EXPECT_FLOAT_EQ(ManualClock::Ticks(c.mode == 1 ? 1001 : 0), World::m_fRenderWorldTime);
    EXPECT_FLOAT_EQ(ManualClock::Ticks(1), World::m_fExecRenderTime);
    EXPECT_FLOAT_EQ(ManualClock::Ticks(1), World::m_fEndTime);
    EXPECT_GT(World::m_fRenderTime, ManualClock::Ticks(c.mode == 1 ? 1117 : 16));
  }
  rig.view->SetOverlayObject(nullptr);
}

// The fade lays black with the fade amount as alpha over the frame.
TEST_F(FrameTest, FadeDarkensTheFrame)
{
  rig.AttachRenderer();
  rig.view->SetBackgroundClr(200, 100, 40);
  const struct {
    float fade;
    uint32_t expected;
  } cases[] = {{0.0f, 0xFFC86428}, {0.5f, 0xFF643214}, {0.75f, 0xFF32190A}, {1.0f, 0xFF000000}};
  for (const auto& c : cases) {
    rig.view->SetFade(c.fade);
    rig.view->Render(0);
    const Image back = rig.Back();
    for (int y : {0, kH / 2, kH - 1})
      for (int x : {0, kW / 2, kW - 1})
        EXPECT_TRUE(RgbNear(back.At(x, y), c.expected, 2)) << "fade " << c.fade << " at " << x << "," << y;
  }
}

// The name sits in the top-left corner in the tiny font: yellow without the cursor, red with
// it; the timer overlay adds its fifteen lines below.
TEST_F(FrameTest, NameAndTimerOverlay)
{
  rig.AttachRenderer();
  auto lit = [&](bool (*test)(uint32_t), int y0, int y1) {
    return LitBox(rig.Back(), test, 0, y0, kW, y1);
  };
  auto yellow = [](uint32_t c) { return Channel(c, 16) > 0x80 && Channel(c, 8) > 0x80 && Channel(c, 0) < 0x40; };
  auto red = [](uint32_t c) { return Channel(c, 16) > 0x80 && Channel(c, 8) < 0x40 && Channel(c, 0) < 0x40; };

  rig.view->Render(0);
  EXPECT_TRUE(lit(NotBlack, 0, kH).Empty()) << "no name, no text";

  rig.view->SetName(const_cast<char*>("main3D"));
  rig.view->SetFocus(false);
  rig.view->Render(0);
  const Box name = lit(yellow, 0, kH);
  ASSERT_FALSE(name.Empty());
  EXPECT_GE(name.left, 2);
  EXPECT_LT(name.bottom, 15);
  EXPECT_TRUE(lit(red, 0, kH).Empty());

  rig.view->SetFocus(true);
  rig.view->Render(0);
  EXPECT_FALSE(lit(red, 0, 15).Empty());
  EXPECT_TRUE(lit(yellow, 0, kH).Empty());

  rig.view->ShowPerf(1);
  rig.view->Render(0);
  for (int line = 1; line < 8; ++line) // the lines inside the 120-pixel target
    EXPECT_FALSE(lit(red, 15 * line, 15 * line + 13).Empty()) << "timer line " << line;
  rig.view->ShowPerf(0);
}

// An overlay string's glyphs lie inside the box its position and scales give, nothing
// outside; the large font draws strings taller than 0.04 of the view, the small one the rest.
TEST_F(FrameTest, OverlayStringsInTheirBox)
{
  rig.AttachRenderer();
  rig.view->SetFOV(65.0f, (float)kW / (float)kH);
  fRGBA green = {0.0f, 1.0f, 0.0f, 1.0f};
  char text[] = "Glow";
  ASSERT_EQ(0, rig.view->AddString(-0.5f, 0.2f, 0.1f, 0.1f, green, text));
  rig.view->Render(0);
  const Image back = rig.Back();
  auto isGreen = [](uint32_t c) { return Channel(c, 8) > 0x40 && Channel(c, 16) < 0x40; };
  const Box all = LitBox(back, isGreen);
  ASSERT_FALSE(all.Empty());
  // The box the large font's glyphs span: the pen starts at x' = (x - 1) / aspect + 1 and y
  // as viewport fractions; each glyph is its narrowed width wide and y scale of the height.
  const float aspectScale = (float)kH / (float)kW;
  const float penX = ((-0.5f - 1.0f) * aspectScale + 2.0f) * kW / 2, penY = 1.2f * kH / 2;
  const BitmapFontD3D* font = rig.view->m_pFontLarge;
  const float* space = font->GetGlyph(' ');
  const float lineTexels = (space[3] - space[1]) * font->GetAtlasHeight();
  float width = 0.0f;
  for (const char* c = text; *c; ++c) {
    const float* g = font->GetGlyph(*c);
    width += (g[2] - g[0] - 0.01f) * font->GetAtlasWidth() * kW * 0.1f * aspectScale / lineTexels;
  }
  EXPECT_GE(all.left, (int)(penX - 1.0f));
  EXPECT_LE(all.right, (int)(penX + width + 1.0f));
  EXPECT_GE(all.top, (int)(penY - 1.0f));
  EXPECT_LE(all.bottom, (int)(penY + kH * 0.1f + 1.0f));
  EXPECT_LT(all.left, (int)(penX + 4.0f)) << "the G starts at the pen";
  EXPECT_GT(all.right, (int)(penX + width - 4.0f)) << "the w ends the string";

  // The script's text call draws the same string the same way, colour from 0..1 floats.
  rig.view->ClearStrings();
  rig.view->Render(0);
  rig.Device()->BeginScene();
  rig.view->DrawTextA(text, 0.0f, 1.0f, 0.0f, 1.0f, -0.5f, 0.2f, 0.1f);
  rig.Device()->EndScene();
  EXPECT_EQ(back.pixels, rig.Back().pixels);

  // Without the large font, a string of height 0.04 still draws (small font) and a taller one
  // does not; without the small font the reverse.
  const struct {
    float yScale;
    bool dropLarge, drawn;
  } fonts[] = {{0.04f, true, true}, {0.0401f, true, false}, {0.04f, false, false}, {0.0401f, false, true}};
  for (const auto& f : fonts) {
    ViewportRig other;
    ASSERT_TRUE(other.Open(kW, kH));
    other.AttachRenderer();
    BitmapFontD3D*& dropped = f.dropLarge ? other.view->m_pFontLarge : other.view->m_pFont;
    dropped->DeleteDeviceObjects();
    delete dropped;
    dropped = nullptr;
    ASSERT_EQ(0, other.view->AddString(-1.0f, -1.0f, 0.2f, f.yScale, green, text));
    other.view->Render(0);
    EXPECT_EQ(f.drawn, !LitBox(other.Back(), isGreen).Empty())
        << "y scale " << f.yScale << (f.dropLarge ? " without large font" : " without small font");
  }
}

// Overlay lines become thin streaks in their colour, over the world.
TEST_F(FrameTest, OverlayLinesAreDrawn)
{
  ViewportRig big;
  ASSERT_TRUE(big.Open(640, 480));
  big.AttachRenderer();
  // The camera looks from (0, -5, 0) at the origin: an upright line at depth 1.25 (streaks
  // widen along the view's x axis).
  Vector3 from(0.0f, -3.75f, -0.5f), to(0.0f, -3.75f, 0.5f);
  float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  big.view->AddLine(from, to, red);
  big.view->Render(0);
  const Image back = big.Back();
  auto isRed = [](uint32_t c) { return Channel(c, 16) > 0x80 && Channel(c, 8) < 0x40; };
  const Box line = LitBox(back, isRed);
  ASSERT_FALSE(line.Empty());
  EXPECT_LE(line.right - line.left, 4) << "an upright streak";
  EXPECT_GT(line.bottom - line.top, 150);
  EXPECT_NEAR((line.left + line.right) / 2, 320, 3);
  EXPECT_NEAR((line.top + line.bottom) / 2, 240, 3);
  DWORD z = 0;
  big.Device()->GetRenderState(D3DRS_CULLMODE, &z);
  EXPECT_EQ((DWORD)D3DCULL_CCW, z);
}

// Orthographic views 2 to 7 get grid lines every grid size, the one through 0 blue; lines
// beyond the buffer's 256 are dropped. The grid shows in every frame, also after text has
// left its texture and alpha test set.
TEST(D3DViewportGrid, LinesOfTheOrthographicViews)
{
  ViewportRig rig;
  ASSERT_TRUE(rig.Open(160, 120, 0, 6));
  rig.view->SetForegroundClr(0, 200, 0);
  rig.view->SetScale(1.0f);
  rig.view->SetGridSize(16.0f);
  // x from -80 to 80 every 16: 11 lines; y from -60 to 60: 7 lines.
  EXPECT_EQ(18, rig.view->FillGridLines(0, 1));
  rig.view->Render(0);
  const Image back = rig.Back();
  EXPECT_TRUE(RgbNear(back.At(80, 30), 0xFF0000FF, 8)) << "x = 0";
  EXPECT_TRUE(RgbNear(back.At(30, 60), 0xFF0000FF, 8)) << "y = 0";
  EXPECT_TRUE(RgbNear(back.At(96, 30), 0xFF00C800, 8)) << "x = 16";
  EXPECT_TRUE(RgbNear(back.At(88, 30), 0xFF000000, 8)) << "between lines";

  // The origin pans the grid (a frame with text in between).
  fRGBA white = {1.0f, 1.0f, 1.0f, 1.0f};
  rig.view->AddString(0.5f, 0.5f, 0.05f, 0.05f, white, const_cast<char*>("x"));
  rig.view->Render(0);
  rig.view->ClearStrings();
  Vector3 origin(8.0f, 0.0f, 0.0f);
  rig.view->SetOrigin(origin);
  rig.view->Render(0);
  EXPECT_TRUE(RgbNear(rig.Back().At(88, 30), 0xFF0000FF, 8));
  Vector3 zero(0.0f, 0.0f, 0.0f);
  rig.view->SetOrigin(zero);

  rig.view->SetGridSize(0.25f);
  EXPECT_EQ(256, rig.view->FillGridLines(0, 1));
  rig.view->SetGridSize(0.0f);
  EXPECT_EQ(0, rig.view->FillGridLines(0, 1));

  // A perspective view has no grid.
  rig.view->m_nViewType = 0;
  rig.view->SetGridSize(16.0f);
  rig.view->Render(0);
  EXPECT_TRUE(LitBox(rig.Back(), NotBlack).Empty());
}

// Screenshots go to "<prefix>_SShot<nnnn>.bmp" in the working folder, three in turn; a prefix
// longer than its field is cut.
TEST(D3DViewportScreenshot, ThreeFilesInTurn)
{
  ViewportRig rig;
  ASSERT_TRUE(rig.Open(64, 48));
  rig.AttachRenderer();
  rig.view->SetScreenShotPrefix(const_cast<char*>("GMR"));
  const uint8_t shades[4] = {40, 80, 120, 160};
  for (uint8_t shade : shades) {
    rig.view->SetBackgroundClr(shade, 0, 255 - shade);
    rig.view->PrepareScreenShot();
    rig.view->Render(0);
  }
  EXPECT_EQ(1, rig.view->GetScreenShotCounter());
  const struct {
    const char* file;
    uint8_t shade;
  } files[] = {{"GMR_SShot0000.bmp", 160}, {"GMR_SShot0001.bmp", 80}, {"GMR_SShot0002.bmp", 120}};
  for (const auto& f : files) {
    const zrntest::Image shot = zrntest::ReadBmp(f.file);
    ASSERT_TRUE(shot.ok()) << f.file;
    EXPECT_EQ(64, shot.width);
    EXPECT_EQ(48, shot.height);
    for (const zrntest::Pixel& p : shot.pixels)
      ASSERT_TRUE(zrntest::Close(p, zrntest::Pixel{f.shade, 0, 255 - f.shade}, 0)) << f.file;
    std::remove(f.file);
  }
  EXPECT_EQ(nullptr, std::fopen("GMR_SShot0003.bmp", "rb"));

  // Without a pending request the frame writes nothing.
  rig.view->Render(0);
  EXPECT_EQ(nullptr, std::fopen("GMR_SShot0001.bmp", "rb"));

  rig.view->SetScreenShotPrefix(const_cast<char*>("AVeryLongScreenshotPrefixIndeed"));
  char name[64];
  rig.view->ScreenShotName(name, sizeof(name));
  EXPECT_STREQ("AVeryLongScreen_SShot0001.bmp", name);
  rig.view->TakeScreenShot();
  FILE* f = std::fopen(name, "rb");
  EXPECT_NE(nullptr, f);
  if (f)
    std::fclose(f);
  std::remove(name);
}

} // namespace
