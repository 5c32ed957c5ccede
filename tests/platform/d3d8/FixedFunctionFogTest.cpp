// Vertex and table fog of the generated stages at known depths.
#include <gtest/gtest.h>

#include <cmath>

#include "FixedFunctionRig.h"

using namespace fftest;

namespace {

// Draws one flat colour under fog and checks how far it has moved towards the blue fog colour. The
// fixture sets projection, fog colour, density and range once; the tests choose the modes and
// switch fog on or off. Camera-space quads go through DrawAtDepth, which returns the middle pixel,
// and screen-space quads are drawn directly. In both cases ExpectFogged judges the pixel by a
// single factor, where 1 means no fog and 0 only fog.
struct ColorVertex {
  float x, y, z;
  DWORD diffuse;
};

constexpr DWORD kColor = 0xff80c040;  // r 0.5, g 0.75, b 0.25
constexpr DWORD kFogColor = 0x000000ff;
constexpr float kDensity = 0.05f;

class FixedFunctionFog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rig.Init(16, 16)) GTEST_SKIP() << "no headless device";
    rig.SetTransform(D3DTS_PROJECTION, PerspectiveFovRH(3.14159265f / 2, 1, 1, 1000));
    rig.SetRenderState(D3DRS_LIGHTING, FALSE);
    rig.SetRenderState(D3DRS_FOGCOLOR, kFogColor);
    rig.SetRenderStateFloat(D3DRS_FOGDENSITY, kDensity);
    rig.SetRenderStateFloat(D3DRS_FOGSTART, 5);
    rig.SetRenderStateFloat(D3DRS_FOGEND, 50);
    rig.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    rig.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  }
  // A screen-filling quad at camera depth d (the camera looks down -z).
  Rgba DrawAtDepth(float d) {
    // With a 90 degree view the visible half-width equals the depth, so a factor of 1.2 overfills
    // the target at every depth.
    const float e = d * 1.2f;
    const ColorVertex q[4] = {{-e, -e, -d, kColor}, {e, -e, -d, kColor}, {-e, e, -d, kColor}, {e, e, -d, kColor}};
    rig.Clear(0xff000000);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
    // return the pixel.
    EXPECT_TRUE(rig.Draw(D3DFVF_XYZ | D3DFVF_DIFFUSE, q, 4, true));
    return rig.Pixel(8, 8);
  }
  // Colour * f + fog * (1 - f). For f = 0.607 that is about 77, 116 and 139: red and green fall
  // while blue rises.
  static void ExpectFogged(const Rgba& got, float f) {
    EXPECT_NEAR(got.r, 255 * (0.5f * f), 2.5);
    EXPECT_NEAR(got.g, 255 * (0.75f * f), 2.5);
    EXPECT_NEAR(got.b, 255 * (0.25f * f + (1 - f)), 2.5);
  }
  FixedFunctionRig rig;
};

TEST_F(FixedFunctionFog, VertexAndTableFogAtKnownDepths) {
  struct Mode {
    const char* name;
    DWORD vertexMode, tableMode;
    // The lambdas below capture nothing, so they convert to this plain function pointer; kDensity
    // is a constant and needs no capture.
    float (*factor)(float d);
  };
  // Depth 2 lies before the linear start, where 48 / 45 is clamped to 1; depth 40 gives 10 / 45,
  // about 0.22. EXP2 at depth 10 is exp(-0.25), about 0.78.
  const Mode modes[] = {
      {"vertex EXP", D3DFOG_EXP, D3DFOG_NONE, [](float d) { return std::exp(-kDensity * d); }},
      {"vertex EXP2", D3DFOG_EXP2, D3DFOG_NONE, [](float d) { return std::exp(-(kDensity * d) * (kDensity * d)); }},
      {"vertex LINEAR", D3DFOG_LINEAR, D3DFOG_NONE,
       [](float d) { return std::min(std::max((50 - d) / (50 - 5), 0.0f), 1.0f); }},
      {"table EXP (eye depth)", D3DFOG_NONE, D3DFOG_EXP, [](float d) { return std::exp(-kDensity * d); }},
  };
  rig.SetRenderState(D3DRS_FOGENABLE, TRUE);
  for (const Mode& m : modes) {
    // Both modes are set for every row, so none is left over from the row before.
    rig.SetRenderState(D3DRS_FOGVERTEXMODE, m.vertexMode);
    rig.SetRenderState(D3DRS_FOGTABLEMODE, m.tableMode);
    for (float d : {2.0f, 10.0f, 40.0f}) {
      SCOPED_TRACE(testing::Message() << m.name << " at depth " << d);
      ExpectFogged(DrawAtDepth(d), m.factor(d));
    }
  }
  // Fog off: the colour as it is, at any depth.
  rig.SetRenderState(D3DRS_FOGENABLE, FALSE);
  // The last table mode is still set, so only FOGENABLE keeps the factor of 0.14 at this depth
  // from applying.
  ExpectFogged(DrawAtDepth(40), 1);
}

// Screen-space vertices take their fog factor from the specular alpha; without a specular
// colour they are not fogged (the text and fades drawn while fog is on stay clean).
TEST_F(FixedFunctionFog, ScreenSpaceVerticesUseTheSpecularAlpha) {
  rig.SetRenderState(D3DRS_FOGENABLE, TRUE);
  // EXP mode is on, yet the expected factor is the specular alpha and not one computed from depth.
  rig.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
  struct Screen {
    float x, y, z, rhw;
    DWORD diffuse, specular;
  };
  const DWORD spec = 0x40000000;  // fog factor 0.25
  const Screen q[4] = {{-0.5f, -0.5f, 0.5f, 1, kColor, spec}, {15.5f, -0.5f, 0.5f, 1, kColor, spec},
                       {-0.5f, 15.5f, 0.5f, 1, kColor, spec}, {15.5f, 15.5f, 0.5f, 1, kColor, spec}};
  rig.Clear(0xff000000);
  ASSERT_TRUE(rig.Draw(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, q, 4, true));
  // 0x40 is 64 of 255, used exactly instead of the rounded 0.25.
  ExpectFogged(rig.Pixel(8, 8), 64.0f / 255);

  struct Plain {
    float x, y, z, rhw;
    DWORD diffuse;
  };
  const Plain p[4] = {{-0.5f, -0.5f, 0.5f, 1, kColor}, {15.5f, -0.5f, 0.5f, 1, kColor},
                      {-0.5f, 15.5f, 0.5f, 1, kColor}, {15.5f, 15.5f, 0.5f, 1, kColor}};
  rig.Clear(0xff000000);
  ASSERT_TRUE(rig.Draw(D3DFVF_XYZRHW | D3DFVF_DIFFUSE, p, 4, true));
  // Fog is still enabled from the first draw; only the missing specular colour makes the factor 1.
  ExpectFogged(rig.Pixel(8, 8), 1);
}

}  // namespace
