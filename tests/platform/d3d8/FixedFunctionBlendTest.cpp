// What follows the texture stages on the device: blend factors and operations, the colour
// write mask and the alpha test, drawn over known targets.
#include <gtest/gtest.h>

#include <cmath>

#include "FixedFunctionRig.h"

using namespace fftest;

namespace {

// Each test lays down a known target colour with one quad, changes the render states under test,
// draws a second quad over it and compares a pixel with the expected result. The fixture sets
// stage 0 to pass the vertex's diffuse colour and alpha through unchanged, so the pixel shows only
// what the device does after the stages. The rig belongs to the fixture, so every test starts with
// its own, while states set within a test carry over to that test's later draws.
struct ScreenVertex {
  float x, y, z, rhw;
  DWORD diffuse;
};

class FixedFunctionBlend : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rig.Init(8, 8)) GTEST_SKIP() << "no headless device";
    rig.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    rig.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    rig.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    rig.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  }
  // Direct3D 8 samples pixels at integer coordinates, so corners at -0.5 and 7.5 cover pixels 0 to
  // 7 of the 8x8 target exactly. A failed assertion here returns from Quad only; the calling test
  // goes on.
  void Quad(DWORD diffuse) {
    const ScreenVertex q[4] = {{-0.5f, -0.5f, 0.5f, 1, diffuse},
                               {7.5f, -0.5f, 0.5f, 1, diffuse},
                               {-0.5f, 7.5f, 0.5f, 1, diffuse},
                               {7.5f, 7.5f, 0.5f, 1, diffuse}};
    ASSERT_TRUE(rig.Draw(D3DFVF_XYZRHW | D3DFVF_DIFFUSE, q, 4, true));
  }
  // The quads are one flat colour, so a single pixel stands for the whole target. Pass alphaToo as
  // false when want carries no meaningful alpha.
  void ExpectArgb(DWORD want, const char* what, bool alphaToo = true) {
    const Rgba got = rig.Pixel(3, 4);
    EXPECT_NEAR(got.r, int((want >> 16) & 255), 2) << what;
    EXPECT_NEAR(got.g, int((want >> 8) & 255), 2) << what;
    EXPECT_NEAR(got.b, int(want & 255), 2) << what;
    if (alphaToo) {
      EXPECT_NEAR(got.a, int(want >> 24), 2) << what;
    }
  }
  FixedFunctionRig rig;
};

// Clamps before rounding, as the target does: 192 + 64 in red gives 255, not a carry into the next
// byte. The alpha byte stays zero.
DWORD Rgb(float r, float g, float b) {
  auto q = [](float v) { return DWORD(std::lround(std::fmin(std::fmax(v, 0.f), 1.f) * 255)); };
  return (q(r) << 16) | (q(g) << 8) | q(b);
}

// The factor pairs and operations the engine uses, one of them from model and particle files.
TEST_F(FixedFunctionBlend, FactorsAndOperations) {
  // The two alphas differ (128 and 64), so a factor that reads the wrong one gives another colour.
  // Source is larger in red and green, target in blue, so MIN gives 64, 96, 64 and MAX 192, 128,
  // 128.
  const DWORD dst = 0x80406080, src = 0x40c08040;
  const float sr = 192 / 255.f, sg = 128 / 255.f, sb = 64 / 255.f, sa = 64 / 255.f;
  const float dr = 64 / 255.f, dg = 96 / 255.f, db = 128 / 255.f, da = 128 / 255.f;
  struct Case {
    const char* name;
    DWORD srcBlend, dstBlend, op;
    DWORD want;
  };
  // BOTHSRCALPHA overrides the target factor, which is why its row passes ZERO yet expects the
  // same colour as SRCALPHA with INVSRCALPHA: red 192 * 64/255 + 64 * 191/255, about 96.
  const Case cases[] = {
      {"ONE ONE ADD (additive lights)", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, Rgb(sr + dr, sg + dg, sb + db)},
      {"SRCALPHA INVSRCALPHA ADD (fades, text)", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD,
       Rgb(sr * sa + dr * (1 - sa), sg * sa + dg * (1 - sa), sb * sa + db * (1 - sa))},
      {"DESTALPHA ONE ADD (attenuated light pass)", D3DBLEND_DESTALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD,
       Rgb(sr * da + dr, sg * da + dg, sb * da + db)},
      {"ONE ONE MIN (shadow map)", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN,
       Rgb(std::fmin(sr, dr), std::fmin(sg, dg), std::fmin(sb, db))},
      {"ONE ONE MAX", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX,
       Rgb(std::fmax(sr, dr), std::fmax(sg, dg), std::fmax(sb, db))},
      {"ONE ONE SUBTRACT", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, Rgb(sr - dr, sg - dg, sb - db)},
      {"ONE ONE REVSUBTRACT", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, Rgb(dr - sr, dg - sg, db - sb)},
      {"ZERO SRCCOLOR ADD", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, Rgb(dr * sr, dg * sg, db * sb)},
      {"BOTHSRCALPHA (source alpha, inverse for the target)", D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD,
       Rgb(sr * sa + dr * (1 - sa), sg * sa + dg * (1 - sa), sb * sa + db * (1 - sa))},
  };
  for (const Case& c : cases) {
    // The background must replace the pixel, or it would be blended with the previous case's
    // factors and result.
    rig.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    Quad(dst);
    rig.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    rig.SetRenderState(D3DRS_SRCBLEND, c.srcBlend);
    rig.SetRenderState(D3DRS_DESTBLEND, c.dstBlend);
    rig.SetRenderState(D3DRS_BLENDOP, c.op);
    Quad(src);
    ExpectArgb(c.want, c.name, false);
  }
}

TEST_F(FixedFunctionBlend, ColorWriteMaskKeepsTheMaskedChannels) {
  Quad(0x10203040);
  rig.SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_ALPHA);
  Quad(0xf0a0b0c0);
  ExpectArgb(0xf0203040, "alpha only");
  // Red, green and blue bits without alpha, so the 0xf0 written by the draw before must survive
  // the 0x01 of the next quad.
  rig.SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
  Quad(0x01a0b0c0);
  ExpectArgb(0xf0a0b0c0, "rgb only");
}

// The font's alpha test (ALPHAREF 8, GREATEREQUAL) stays on for later draws, as the device's
// states persist.
TEST_F(FixedFunctionBlend, AlphaTestPersistsAcrossDraws) {
  Quad(0xf0a0b0c0);
  rig.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  rig.SetRenderState(D3DRS_ALPHAREF, 8);
  rig.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  Quad(0x07ff0000);
  ExpectArgb(0xf0a0b0c0, "alpha 7 refused");
  Quad(0x0800ff00);
  ExpectArgb(0x0800ff00, "alpha 8 drawn");
  // The alpha operation still selects diffuse alpha, so 7 is still below the reference of 8.
  rig.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);  // another program, same test
  Quad(0x070000ff);
  ExpectArgb(0x0800ff00, "still refused after a stage change");
}

}  // namespace
