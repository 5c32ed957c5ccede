// The bitmap font on a headless device: the atlas GDI builds, glyphs drawn where the pen puts
// them in both draws, the batches of 50 characters, skipped bytes, line feeds, the shrunken
// atlas of a small card, failures and the text timers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Device.h"
#include "D3DViewportTestKit.h"
#include "ZRN_BitmapFontD3D.h"
#include "ZRN_World.h"

using namespace vp8test;

namespace {

class FontTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(device.Create(kWidth, kHeight)); }

  void Clear() { device.Get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0); }
  uint64_t Draws() { return static_cast<d3dgl::Device*>(device.Get())->GetStats().draws; }
  // The image of one DrawText call on a cleared target.
  Image DrawImage(BitmapFontD3D& font, float x, float y, const char* text)
  {
    Clear();
    device.Get()->BeginScene();
    EXPECT_EQ(0, font.DrawText(x, y, 0xFFFFFFFF, text));
    device.Get()->EndScene();
    return ReadTarget(device.Get());
  }
  // Pen advance of a character in DrawText's pixels.
  static float Advance(const BitmapFontD3D& font, char c)
  {
    const float* g = font.GetGlyph(c);
    return (g[2] - g[0]) * font.GetAtlasWidth() / font.GetTextScale();
  }
  static float LineHeight(const BitmapFontD3D& font)
  {
    const float* g = font.GetGlyph(' ');
    return (g[3] - g[1]) * font.GetAtlasHeight();
  }

  static constexpr int kWidth = 512, kHeight = 96;
  texfix::HeadlessDevice device;
};

TEST_F(FontTest, AtlasSizeFollowsTheHeight)
{
  const struct {
    DWORD height, atlas;
  } cases[] = {{10, 256}, {20, 256}, {21, 512}, {40, 512}, {41, 1024}};
  for (const auto& c : cases) {
    BitmapFontD3D font("Arial", c.height, BitmapFontD3D::FONT_BOLD);
    ASSERT_EQ(0, font.InitDeviceObjects(device.Get())) << c.height;
    EXPECT_EQ(c.atlas, font.GetAtlasWidth()) << c.height;
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, font.GetTexture()->GetLevelDesc(0, &desc));
    EXPECT_EQ(c.atlas, desc.Width) << c.height;
    EXPECT_EQ(c.atlas, desc.Height) << c.height;
    EXPECT_EQ(D3DFMT_A4R4G4B4, desc.Format);
    EXPECT_FLOAT_EQ(1.0f, font.GetTextScale());
    font.DeleteDeviceObjects();
  }
}

// Every printable character has a rectangle inside the atlas, rows filled left to right, and
// the atlas holds white texels whose alpha is the coverage, or nothing at all.
TEST_F(FontTest, AtlasHoldsEveryPrintableCharacter)
{
  BitmapFontD3D font("Arial", 20, BitmapFontD3D::FONT_BOLD);
  ASSERT_EQ(0, font.InitDeviceObjects(device.Get()));
  const float lh = font.GetGlyph(' ')[3] - font.GetGlyph(' ')[1];
  EXPECT_GT(lh * 256, 15.0f);
  for (int c = 32; c < 127; ++c) {
    const float* g = font.GetGlyph(c);
    EXPECT_GE(g[0], 0.0f) << c;
    EXPECT_GT(g[2], g[0]) << c;
    EXPECT_LE(g[2], 1.0f) << c;
    EXPECT_LE(g[3], 1.0f) << c;
    EXPECT_FLOAT_EQ(lh, g[3] - g[1]) << c;
    if (c > 32) {
      const float* p = font.GetGlyph(c - 1);
      // Same row further right, or the start of a lower row.
      EXPECT_TRUE((g[1] == p[1] && g[0] > p[2]) || (g[1] > p[1] && g[0] == 0.0f)) << c;
    }
  }
  EXPECT_EQ(nullptr, font.GetGlyph(31));
  EXPECT_EQ(nullptr, font.GetGlyph(128));

  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, font.GetTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
  int covered = 0, strangers = 0, insideM = 0;
  const float* m = font.GetGlyph('M');
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const uint16_t t = *(const uint16_t*)((const uint8_t*)locked.pBits + y * locked.Pitch + 2 * x);
      if (t == 0)
        continue;
      ++covered;
      if ((t & 0x0FFF) != 0x0FFF)
        ++strangers;
      if (x >= m[0] * 256 && x < m[2] * 256 && y >= m[1] * 256 && y < m[3] * 256)
        ++insideM;
    }
  font.GetTexture()->UnlockRect(0);
  EXPECT_EQ(0, strangers);
  EXPECT_GT(covered, 500);
  EXPECT_GT(insideM, 20);
}

// A glyph lands in the box from the pen to the pen plus its size, in the text colour.
TEST_F(FontTest, DrawTextPlacesGlyphsAtThePen)
{
  BitmapFontD3D font("Arial", 20, BitmapFontD3D::FONT_BOLD);
  ASSERT_EQ(0, font.InitDeviceObjects(device.Get()));
  ASSERT_EQ(0, font.RestoreDeviceObjects());
  Clear();
  device.Get()->BeginScene();
  ASSERT_EQ(0, font.DrawText(40.0f, 10.0f, 0xFFFF0000, "H"));
  device.Get()->EndScene();
  const Image image = ReadTarget(device.Get());
  const Box box = LitBox(image, NotBlack);
  ASSERT_FALSE(box.Empty());
  EXPECT_GE(box.left, 40);
  EXPECT_LE(box.right, 40 + (int)Advance(font, 'H'));
  EXPECT_GE(box.top, 10);
  EXPECT_LE(box.bottom, 10 + (int)LineHeight(font));
  // Red only.
  for (int y = box.top; y <= box.bottom; ++y)
    for (int x = box.left; x <= box.right; ++x) {
      EXPECT_LE(Channel(image.At(x, y), 8), 2);
      EXPECT_LE(Channel(image.At(x, y), 0), 2);
    }
  EXPECT_GT(Channel(image.At((box.left + box.right) / 2, (box.top + box.bottom) / 2), 16), 0x80)
      << "the bar of the H";
}

// The buffer holds 50 characters: a full one is drawn in the loop, the rest at the end, and
// every glyph survives the renamed buffer.
TEST_F(FontTest, BatchesOfFiftyCharacters)
{
  BitmapFontD3D font("Arial", 10, BitmapFontD3D::FONT_BOLD);
  ASSERT_EQ(0, font.InitDeviceObjects(device.Get()));
  ASSERT_EQ(0, font.RestoreDeviceObjects());
  const float step = Advance(font, '#');
  ASSERT_LT(step * 101 / 2, (float)kWidth);

  const struct {
    int chars;
    uint64_t draws;
  } cases[] = {{0, 0}, {1, 1}, {49, 1}, {50, 1}, {51, 2}, {100, 2}, {101, 3}};
  for (const auto& c : cases) {
    // Two rows of '#' so that 101 of them fit the target.
    std::string text;
    for (int i = 0; i < c.chars; ++i)
      text += (i == 51) ? "\n#" : "#";
    const uint64_t before = Draws();
    const Image image = DrawImage(font, 2.0f, 2.0f, text.c_str());
    EXPECT_EQ(c.draws, Draws() - before) << c.chars << " characters";
    for (int i = 0; i < c.chars; ++i) {
      const int row = i < 51 ? 0 : 1, col = i < 51 ? i : i - 51;
      const int x0 = 2 + (int)(col * step), y0 = 2 + (int)(row * LineHeight(font));
      const Box cell = LitBox(image, NotBlack, x0, y0, x0 + (int)step, y0 + (int)LineHeight(font));
      EXPECT_FALSE(cell.Empty()) << "character " << i << " of " << c.chars;
    }
    if (c.chars == 0) {
      EXPECT_TRUE(LitBox(image, NotBlack).Empty());
    }
  }
}

// Bytes that are not drawn move nothing; spaces move the pen; a line feed goes back to the
// start one line lower.
TEST_F(FontTest, SkippedBytesSpacesAndLineFeeds)
{
  BitmapFontD3D font("Arial", 20, BitmapFontD3D::FONT_BOLD);
  ASSERT_EQ(0, font.InitDeviceObjects(device.Get()));
  ASSERT_EQ(0, font.RestoreDeviceObjects());
  const float lh = LineHeight(font);

  const Image ab = DrawImage(font, 10.0f, 5.0f, "AB");
  EXPECT_EQ(ab.pixels, DrawImage(font, 10.0f, 5.0f, "A\x01\xC8\x7F\tB").pixels);

  // "A B": the B sits one space further right than in "AB".
  const Image spaced = DrawImage(font, 10.0f, 5.0f, "A B");
  const Image shifted = [&] {
    Clear();
    device.Get()->BeginScene();
    font.DrawText(10.0f, 5.0f, 0xFFFFFFFF, "A");
    font.DrawText(10.0f + Advance(font, 'A') + Advance(font, ' '), 5.0f, 0xFFFFFFFF, "B");
    device.Get()->EndScene();
    return ReadTarget(device.Get());
  }();
  EXPECT_EQ(shifted.pixels, spaced.pixels);
  EXPECT_TRUE(LitBox(DrawImage(font, 10.0f, 5.0f, "   "), NotBlack).Empty());

  const Image fed = DrawImage(font, 10.0f, 5.0f, "AB\nC");
  const Image apart = [&] {
    Clear();
    device.Get()->BeginScene();
    font.DrawText(10.0f, 5.0f, 0xFFFFFFFF, "AB");
    font.DrawText(10.0f, 5.0f + lh, 0xFFFFFFFF, "C");
    device.Get()->EndScene();
    return ReadTarget(device.Get());
  }();
  EXPECT_EQ(apart.pixels, fed.pixels);
}

// The scaled draw maps -1..1 to the viewport and makes a line yScale of its height.
TEST_F(FontTest, DrawTextScaledUsesViewportFractions)
{
  BitmapFontD3D font("Arial", 40, BitmapFontD3D::FONT_BOLD);
  ASSERT_EQ(0, font.InitDeviceObjects(device.Get()));
  ASSERT_EQ(0, font.RestoreDeviceObjects());
  const float yScale = 0.25f, xScale = yScale * kHeight / kWidth;
  auto draw = [&](float x, float y, const char* text) {
    Clear();
    device.Get()->BeginScene();
    EXPECT_EQ(0, font.DrawTextScaled(x, y, 0.5f, xScale, yScale, 0xFF00FF00, text));
    device.Get()->EndScene();
    return ReadTarget(device.Get());
  };
  const Image image = draw(0.0f, -0.5f, "H");
  const Box box = LitBox(image, NotBlack);
  ASSERT_FALSE(box.Empty());
  // Pen at the centre column, a quarter down; the line is a quarter of the height.
  EXPECT_GE(box.left, kWidth / 2);
  EXPECT_GE(box.top, kHeight / 4);
  EXPECT_LE(box.bottom, kHeight / 4 + (int)(kHeight * yScale));
  EXPECT_GT(box.bottom - box.top, (int)(kHeight * yScale) / 2);
  const float* g = font.GetGlyph('H');
  const float lineTexels = (g[3] - g[1]) * font.GetAtlasHeight();
  const float w = (g[2] - g[0] - 0.01f) * font.GetAtlasWidth() * kWidth * xScale / lineTexels;
  EXPECT_LE(box.right, kWidth / 2 + (int)w + 1);

  // A line feed moves down by the viewport height times yScale.
  const Image fed = draw(-1.0f, -1.0f, "H\nH");
  const Box top = LitBox(fed, NotBlack, 0, 0, kWidth, (int)(kHeight * yScale));
  const Box below = LitBox(fed, NotBlack, 0, (int)(kHeight * yScale), kWidth, kHeight);
  ASSERT_FALSE(top.Empty());
  ASSERT_FALSE(below.Empty());
  EXPECT_EQ(top.left, below.left);
  EXPECT_EQ(top.top + (int)(kHeight * yScale), below.top);
}

// A card whose textures are at most 256 wide gets a 256 atlas of a half-size GDI font, and
// DrawText still shows the glyphs at full size.
TEST_F(FontTest, SmallCardShrinksTheAtlasNotTheText)
{
  struct SmallCard : texfix::RefusingDevice {
    using RefusingDevice::RefusingDevice;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override
    {
      HRESULT hr = RefusingDevice::GetDeviceCaps(caps);
      caps->MaxTextureWidth = caps->MaxTextureHeight = 256;
      return hr;
    }
  } small(device.Get());

  BitmapFontD3D full("Arial", 40, BitmapFontD3D::FONT_BOLD), half("Arial", 40, BitmapFontD3D::FONT_BOLD);
  ASSERT_EQ(0, full.InitDeviceObjects(device.Get()));
  ASSERT_EQ(0, half.InitDeviceObjects(&small));
  EXPECT_EQ(512u, full.GetAtlasWidth());
  EXPECT_EQ(256u, half.GetAtlasWidth());
  EXPECT_FLOAT_EQ(0.5f, half.GetTextScale());
  // The GDI font was made at half the size.
  EXPECT_NEAR(LineHeight(full) / 2, LineHeight(half), 1.5f);
  EXPECT_NEAR(Advance(full, 'W'), Advance(half, 'W'), 2.5f);

  ASSERT_EQ(0, full.RestoreDeviceObjects());
  ASSERT_EQ(0, half.RestoreDeviceObjects());
  const Box a = LitBox(DrawImage(full, 4.0f, 4.0f, "W"), NotBlack);
  const Box b = LitBox(DrawImage(half, 4.0f, 4.0f, "W"), NotBlack);
  ASSERT_FALSE(a.Empty());
  ASSERT_FALSE(b.Empty());
  EXPECT_NEAR(a.right - a.left, b.right - b.left, 3);
  EXPECT_NEAR(a.bottom - a.top, b.bottom - b.top, 3);
}

TEST_F(FontTest, WithoutDeviceOrAtlas)
{
  BitmapFontD3D font("Arial", 20, 0);
  EXPECT_EQ(1, font.InitDeviceObjects(nullptr));
  EXPECT_EQ(1, font.RestoreDeviceObjects());
  EXPECT_EQ(E_FAIL, font.DrawText(0, 0, 0xFFFFFFFF, "x"));
  EXPECT_EQ(E_FAIL, font.DrawTextScaled(0, 0, 0.5f, 0.1f, 0.1f, 0xFFFFFFFF, "x"));

  // A card refusing the atlas format: its code comes back and GDI is never asked.
  texfix::RefusingDevice refusing(device.Get());
  refusing.refused.insert(D3DFMT_A4R4G4B4);
  EXPECT_EQ(D3DERR_INVALIDCALL, font.InitDeviceObjects(&refusing));
  EXPECT_EQ(nullptr, font.GetTexture());

  // Deleting returns the font to the state without device.
  ASSERT_EQ(0, font.InitDeviceObjects(device.Get()));
  ASSERT_EQ(0, font.RestoreDeviceObjects());
  font.DeleteDeviceObjects();
  EXPECT_EQ(nullptr, font.GetDevice());
  EXPECT_EQ(nullptr, font.GetTexture());
  EXPECT_EQ(nullptr, font.GetVertexBuffer());
  EXPECT_EQ(E_FAIL, font.DrawText(0, 0, 0xFFFFFFFF, "x"));
  font.DeleteDeviceObjects();
}

// DrawText adds its state set-up, first lock, fill and final draw times to the World's text
// timers; the scaled draw records nothing. The depth test is off while DrawText draws and on
// afterwards.
TEST_F(FontTest, DrawTextTimersAndDepthState)
{
  BitmapFontD3D font("Arial", 10, 0);
  ASSERT_EQ(0, font.InitDeviceObjects(device.Get()));
  ASSERT_EQ(0, font.RestoreDeviceObjects());
  World::m_fTextState = World::m_fTextVBLock = World::m_fTextVBFill = World::m_fTextVBUnlock = 0;
  {
    ManualClock clock;
    device.Get()->BeginScene();
    font.DrawText(0, 0, 0xFFFFFFFF, "timed");
    font.DrawText(0, 20, 0xFFFFFFFF, "twice");
    font.DrawTextScaled(0, 0, 0.5f, 0.1f, 0.1f, 0xFFFFFFFF, "untimed");
    device.Get()->EndScene();
  }
  // One tick between each pair of the five readings of a draw.
  EXPECT_FLOAT_EQ(ManualClock::Ticks(2), World::m_fTextState);
  EXPECT_FLOAT_EQ(ManualClock::Ticks(2), World::m_fTextVBLock);
  EXPECT_FLOAT_EQ(ManualClock::Ticks(2), World::m_fTextVBFill);
  EXPECT_FLOAT_EQ(ManualClock::Ticks(2), World::m_fTextVBUnlock);
  DWORD z = 0;
  device.Get()->GetRenderState(D3DRS_ZENABLE, &z);
  EXPECT_EQ((DWORD)TRUE, z);
  World::m_fTextState = World::m_fTextVBLock = World::m_fTextVBFill = World::m_fTextVBUnlock = 0;
}

} // namespace
