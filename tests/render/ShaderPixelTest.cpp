// The renderer's 6 pixel shaders drawn on the headless device, checked against their
// formulas on real pixels. A test vertex shader hands constant colours and texture
// coordinates to a screen-filling quad; the stages hold one-colour textures (the light and
// half vectors of the bump shaders in one-colour cube maps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RenderD3DTestRig.h"

namespace {

using rtest::Near;
using rtest::Pack;
using rtest::Rgba;

// oPos from the stream; colours and coordinates from c90 .. c95.
const char* const kFeedVs = R"(
void main() {
  oPos = v0;
  oD0 = c[90]; oD1 = c[91];
  oT0 = c[92]; oT1 = c[93]; oT2 = c[94]; oT3 = c[95];
}
)";
const DWORD kFeedDecl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_END()};

float Unorm(D3DCOLOR c, int shift) { return float((c >> shift) & 0xFF) / 255.0f; }
float Sat(float v) { return std::min(1.0f, std::max(0.0f, v)); }

struct Vec {
  float x, y, z;
};
// A texel as a signed vector: 2t - 1 per channel.
Vec Bx2(D3DCOLOR c) { return {2 * Unorm(c, 16) - 1, 2 * Unorm(c, 8) - 1, 2 * Unorm(c, 0) - 1}; }
Vec Raw(D3DCOLOR c) { return {Unorm(c, 16), Unorm(c, 8), Unorm(c, 0)}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The texel encoding a unit vector.
D3DCOLOR Encode(float x, float y, float z)
{
  auto ch = [](float v) { return D3DCOLOR(std::lround((v + 1) * 0.5f * 255)); };
  return 0xFF000000 | ch(x) << 16 | ch(y) << 8 | ch(z);
}

class PixelShaders : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(rig.Create());
    ASSERT_TRUE(rig.render->CreateShaderSet());
    dev = rig.device;
    ASSERT_EQ(dev->CreateVertexShader(kFeedDecl, reinterpret_cast<const DWORD*>(kFeedVs), &feed, 0), D3D_OK);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    Feed(90, 0.5f, 0.5f, 1.0f, 1.0f);
    Feed(91, 1.0f, 0.5f, 0.25f, 1.0f);
    for (int i = 0; i < 4; ++i) Feed(92 + i, 0.5f, 0.5f, 0.5f, 1.0f);
  }
  void TearDown() override
  {
    for (int s = 0; s < 4; ++s) dev->SetTexture(DWORD(s), nullptr);
    if (feed) dev->DeleteVertexShader(feed);
  }

  void Feed(int reg, float x, float y, float z, float w)
  {
    const float v[4] = {x, y, z, w};
    dev->SetVertexShaderConstant(DWORD(reg), v, 1);
  }
  void PixelConst(int reg, float x, float y, float z, float w)
  {
    const float v[4] = {x, y, z, w};
    dev->SetPixelShaderConstant(DWORD(reg), v, 1);
  }
  void Stage(int stage, D3DCOLOR colour) { dev->SetTexture(DWORD(stage), rig.SolidTexture(colour)); }
  void CubeStage(int stage, D3DCOLOR colour) { dev->SetTexture(DWORD(stage), rig.SolidCube(colour)); }

  // Selects the pixel shader (loading its own constants), then runs `constants` so a test
  // can override them as the glow filter does.
  template <class F>
  uint32_t Draw(int ps, F constants)
  {
    rig.Clear(0x00000000);
    EXPECT_EQ(dev->SetVertexShader(feed), D3D_OK);
    EXPECT_EQ(dev->SetPixelShader(*rig.render->GetPShaderHandle(ps)), D3D_OK) << "pixel shader " << ps;
    constants();
    const float quad[4][4] = {{-1, -1, 0.5f, 1}, {1, -1, 0.5f, 1}, {-1, 1, 0.5f, 1}, {1, 1, 0.5f, 1}};
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK);
    return rig.Pixel(32, 32);
  }
  uint32_t Draw(int ps)
  {
    return Draw(ps, [] {});
  }

  rtest::RenderRig rig;
  IDirect3DDevice8* dev = nullptr;
  DWORD feed = 0;
};

const D3DCOLOR kBase = 0xFFC86432;           // (0.784, 0.392, 0.196)
const D3DCOLOR kFlatNormal = 0xFF8080FF;     // (0, 0, 1) in tangent space

TEST_F(PixelShaders, BumpDiffIsClampedNDotLTimesDiffusePlusAmbientTimesBase)
{
  struct Case {
    const char* what;
    D3DCOLOR light;
  } cases[] = {
      {"light at 37 degrees", Encode(0.0f, 0.6f, 0.8f)},
      {"light overhead", Encode(0.0f, 0.0f, 1.0f)},
      {"light from behind", Encode(0.0f, 0.6f, -0.8f)},
  };
  Stage(0, kBase);
  Stage(1, kFlatNormal);
  for (const Case& c : cases) {
    CubeStage(2, c.light);
    const float d = Sat(Dot(Bx2(c.light), Bx2(kFlatNormal)));
    auto channel = [&](float diffuse, float ambient, int shift) {
      return Sat(Sat(d * diffuse + ambient) * Unorm(kBase, shift));
    };
    const Rgba expected = {channel(0.5f, 0.1f, 16), channel(0.5f, 0.2f, 8), channel(1.0f, 0.0f, 0), d};
    const uint32_t pixel = Draw(RenderD3D::PS_BUMP_DIFF, [&] { PixelConst(3, 0.1f, 0.2f, 0.0f, 0.0f); });
    EXPECT_TRUE(Near(pixel, Pack(expected), 2)) << c.what;
  }
}

TEST_F(PixelShaders, BumpDiffSpecAddsTheEighthPowerOfNDotH)
{
  Stage(0, kBase);
  Stage(1, kFlatNormal);
  CubeStage(2, Encode(0.0f, 0.6f, 0.8f));
  struct Case {
    D3DCOLOR half;
  } cases[] = {{Encode(0.0f, 0.70711f, 0.70711f)}, {Encode(0.0f, 0.0f, 1.0f)}, {Encode(0.0f, 1.0f, 0.0f)}};
  for (const Case& c : cases) {
    CubeStage(3, c.half);
    const float d = Sat(Dot(Bx2(Encode(0.0f, 0.6f, 0.8f)), Bx2(kFlatNormal)));
    const float s = Sat(Dot(Bx2(c.half), Bx2(kFlatNormal)));
    const float s8 = std::pow(s, 8.0f);
    auto channel = [&](float diffuse, float specular, int shift) {
      return Sat(s8 * specular + Sat(d * diffuse) * Unorm(kBase, shift));
    };
    const Rgba expected = {channel(0.5f, 1.0f, 16), channel(0.5f, 0.5f, 8), channel(1.0f, 0.25f, 0), s8};
    const uint32_t pixel = Draw(RenderD3D::PS_BUMP_DIFF_SPEC, [&] { PixelConst(3, 0, 0, 0, 0); });
    EXPECT_TRUE(Near(pixel, Pack(expected), 2)) << "N.H " << s;
  }
}

TEST_F(PixelShaders, BumpLightingTakesTheCubeSamplesAsTheyAre)
{
  // Stages 2 and 3 enter the dot products unexpanded; the specular power is 4.
  const D3DCOLOR light = 0xFF80CCE6, half = 0xFF8080C0;
  Stage(0, kBase);
  Stage(1, kFlatNormal);
  CubeStage(2, light);
  CubeStage(3, half);
  const float d = Sat(Dot(Raw(light), Bx2(kFlatNormal)));
  const float s = Sat(Dot(Raw(half), Bx2(kFlatNormal)));
  const float s4 = s * s * s * s;
  auto channel = [&](float diffuse, float ambient, float specular, int shift) {
    return Sat(s4 * specular + Sat(d * diffuse + ambient) * Unorm(kBase, shift));
  };
  const Rgba expected = {channel(0.5f, 0.1f, 1.0f, 16), channel(0.5f, 0.0f, 0.5f, 8), channel(1.0f, 0.0f, 0.25f, 0),
                         s4};
  EXPECT_TRUE(Near(Draw(RenderD3D::PS_BUMP_LIGHTING, [&] { PixelConst(3, 0.1f, 0, 0, 0); }), Pack(expected), 2));
}

TEST_F(PixelShaders, AttenuationIsTheProductOfTwoLookups)
{
  Stage(0, 0xCCFF8040);  // (1, 0.502, 0.251, 0.8)
  Stage(1, 0x80806633);  // (0.502, 0.4, 0.2, 0.502)
  EXPECT_TRUE(Near(Draw(RenderD3D::PS_PP_ATTN),
                   Pack(Rgba{1.0f * 0.502f, 0.502f * 0.4f, 0.251f * 0.2f, 0.8f * 0.502f}), 2));
}

TEST_F(PixelShaders, ExtractHotKeepsOnlyPixelsBrighterThanHalf)
{
  struct Case {
    D3DCOLOR texel;
    bool kept;
  } cases[] = {
      {0xFF7F7F7F, false},  // luminance 0.498
      {0xFF808080, true},   // 0.502
      {0xFF828282, true},   // 0.51
      {0x40FF0000, false},  // pure red: 0.3
      {0x4000FF00, true},   // pure green: 0.59, its alpha kept too
      {0xFFFFFFFF, true},
  };
  for (const Case& c : cases) {
    Stage(0, c.texel);
    EXPECT_TRUE(Near(Draw(RenderD3D::PS_EXTRACT_HOT), c.kept ? c.texel : 0x00000000, 1)) << rtest::Hex(c.texel);
  }
}

TEST_F(PixelShaders, BlurSaturatesAfterEveryTap)
{
  const D3DCOLOR taps[4] = {0xFFCC9933, 0xFF996633, 0xFF663366, 0xFF333399};
  for (int s = 0; s < 4; ++s) Stage(s, taps[s]);
  auto expected = [&](const float w[4]) {
    float r[4] = {0, 0, 0, 0};
    const int shifts[4] = {16, 8, 0, 24};
    for (int t = 0; t < 4; ++t)
      for (int ch = 0; ch < 4; ++ch) r[ch] = Sat(r[ch] + w[t] * Unorm(taps[t], shifts[ch]));
    return Pack(Rgba{r[0], r[1], r[2], r[3]});
  };
  // The shader's own weights: a quarter each.
  const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  EXPECT_TRUE(Near(Draw(RenderD3D::PS_BLUR), expected(quarter), 2));
  // The filter's weights after selecting the shader; the first two taps saturate red before
  // the negative third weight takes some away again.
  const float own[4] = {1.0f, 1.0f, -0.5f, 0.5f};
  const uint32_t pixel = Draw(RenderD3D::PS_BLUR, [&] {
    for (int t = 0; t < 4; ++t) PixelConst(t, own[t], own[t], own[t], own[t]);
  });
  EXPECT_TRUE(Near(pixel, expected(own), 2));
  // Without saturation after each tap red would reach 0.8 + 0.6 - 0.2 + 0.1 = 1.3 -> 1.0.
  EXPECT_LT(int((pixel >> 16) & 0xFF), 240);
}

}  // namespace
