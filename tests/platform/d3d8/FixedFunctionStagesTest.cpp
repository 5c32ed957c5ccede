// The texture stage cascade on real pixels: each operation and argument on a one-pixel case,
// results into TEMP, the cascade's end, alpha pass-through and the alpha test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "FixedFunctionRig.h"

using namespace fftest;

namespace {

// Screen-space quad over the whole 4 x 4 target: XYZRHW | DIFFUSE | SPECULAR | TEX1.
struct ScreenVertex {
  float x, y, z, rhw;
  DWORD diffuse, specular;
  float u, v;
};

// Has to describe ScreenVertex field for field: 16 + 4 + 4 + 8 = 32 bytes, the stride the rig
// derives from it.
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr uint32_t kTexture = 0x99cc6633;   // a 0.6, r 0.8, g 0.4, b 0.2
constexpr uint32_t kTexture1 = 0x40306090;
constexpr uint32_t kDiffuse = 0x808040ff;   // a 0.5, r 0.5, g 0.25, b 1.0
constexpr uint32_t kFactor = 0x4040bf80;    // a 0.25, r 0.25, g 0.75, b 0.5
constexpr uint32_t kSpecular = 0xcc1a334d;  // a 0.8, r 0.1, g 0.2, b 0.3

// The tests index channels as (&c.r)[ch] with 3 meaning alpha, so the four floats must stay
// adjacent and in this order.
struct Color {
  float r, g, b, a;
};

Color FromArgb(uint32_t c) {
  return {float((c >> 16) & 255) / 255, float((c >> 8) & 255) / 255, float(c & 255) / 255, float(c >> 24) / 255};
}

// Every test starts with different textures on stages 0 and 1 and a known factor. The stages keep
// their device defaults until Stage changes them.
class FixedFunctionStages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rig.Init(4, 4)) GTEST_SKIP() << "no headless device";
    rig.SetTexture2D(0, 1, 1, &kTexture);
    rig.SetTexture2D(1, 1, 1, &kTexture1);
    rig.SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
  }
  // Sets all three arguments for colour and alpha; the third falls back to CURRENT. RESULTARG is
  // not written, so a test that redirects a stage to TEMP has to reset it itself.
  void Stage(int s, DWORD op, DWORD a1, DWORD a2, DWORD aop, DWORD aa1, DWORD aa2, DWORD a0 = D3DTA_CURRENT,
             DWORD aa0 = D3DTA_CURRENT) {
    rig.SetTextureStageState(s, D3DTSS_COLOROP, op);
    rig.SetTextureStageState(s, D3DTSS_COLORARG1, a1);
    rig.SetTextureStageState(s, D3DTSS_COLORARG2, a2);
    rig.SetTextureStageState(s, D3DTSS_COLORARG0, a0);
    rig.SetTextureStageState(s, D3DTSS_ALPHAOP, aop);
    rig.SetTextureStageState(s, D3DTSS_ALPHAARG1, aa1);
    rig.SetTextureStageState(s, D3DTSS_ALPHAARG2, aa2);
    rig.SetTextureStageState(s, D3DTSS_ALPHAARG0, aa0);
  }
  Rgba DrawQuad(uint32_t diffuse = kDiffuse) {
    // Clearing to zero makes a pixel that was not drawn read as 0 in every channel, which the
    // alpha test cases rely on.
    rig.Clear(0x00000000);
    // Direct3D 8 puts pixel centres on whole coordinates, so the corners at -0.5 and 3.5 cover the
    // 4 x 4 target exactly. All four vertices share their colours, so interpolation cannot change
    // them.
    const ScreenVertex q[4] = {{-0.5f, -0.5f, 0.5f, 1, diffuse, kSpecular, 0, 0},
                               {3.5f, -0.5f, 0.5f, 1, diffuse, kSpecular, 1, 0},
                               {-0.5f, 3.5f, 0.5f, 1, diffuse, kSpecular, 0, 1},
                               {3.5f, 3.5f, 0.5f, 1, diffuse, kSpecular, 1, 1}};
    // An EXPECT and not an ASSERT, because the function returns a value. The pixel read next lies
    // inside the quad.
    EXPECT_TRUE(rig.Draw(kFvf, q, 4, true));
    return rig.Pixel(1, 2);
  }
  FixedFunctionRig rig;
};

// Clamps and rounds the expected channels to bytes and then allows a difference of 2, which
// absorbs rounding in the shader and the target.
void ExpectColor(const Rgba& got, const Color& want, const char* what) {
  auto byte = [](float v) { return int(std::lround(std::min(std::max(v, 0.0f), 1.0f) * 255)); };
  EXPECT_NEAR(got.r, byte(want.r), 2) << what;
  EXPECT_NEAR(got.g, byte(want.g), 2) << what;
  EXPECT_NEAR(got.b, byte(want.b), 2) << what;
  EXPECT_NEAR(got.a, byte(want.a), 2) << what;
}

float Sat(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// One stage, colour and alpha by the same operation; the expectation per channel from the
// documented formula on the argument values.
struct OpCase {
  const char* name;
  DWORD op, arg1, arg2, arg0;
  // The third argument comes first, in the order ARG0, ARG1, ARG2. The result is unclamped; the
  // test applies Sat to it.
  std::function<float(float a0, float a1, float a2)> f;
};

TEST_F(FixedFunctionStages, EachOperationOnOnePixel) {
  const OpCase cases[] = {
      {"SELECTARG1", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, [](float, float a1, float) { return a1; }},
      {"SELECTARG2", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, [](float, float, float a2) { return a2; }},
      {"MODULATE", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, [](float, float a1, float a2) { return a1 * a2; }},
      {"MODULATE2X", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
       [](float, float a1, float a2) { return 2 * a1 * a2; }},
      {"MODULATE4X", D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_TFACTOR, 0,
       [](float, float a1, float a2) { return 4 * a1 * a2; }},
      {"ADD", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR, 0, [](float, float a1, float a2) { return a1 + a2; }},
      {"ADDSIGNED", D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
       [](float, float a1, float a2) { return a1 + a2 - 0.5f; }},
      {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
       [](float, float a1, float a2) { return 2 * (a1 + a2 - 0.5f); }},
      {"SUBTRACT", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, [](float, float a1, float a2) { return a1 - a2; }},
      {"ADDSMOOTH", D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
       [](float, float a1, float a2) { return a1 + a2 - a1 * a2; }},
      {"MULTIPLYADD", D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR,
       [](float a0, float a1, float a2) { return a0 + a1 * a2; }},
      {"LERP", D3DTOP_LERP, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DTA_TEXTURE,
       [](float a0, float a1, float a2) { return a0 * a1 + (1 - a0) * a2; }},
  };
  const Color tex = FromArgb(kTexture), dif = FromArgb(kDiffuse), fac = FromArgb(kFactor);
  // Knows only the three sources used in the table, and whatever is neither TEXTURE nor DIFFUSE
  // counts as the factor. The 0 given for an unused ARG0 equals D3DTA_DIFFUSE, and those formulas
  // ignore the value.
  auto value = [&](DWORD arg, int ch) {
    const Color& c = arg == D3DTA_TEXTURE ? tex : arg == D3DTA_DIFFUSE ? dif : fac;
    return (&c.r)[ch];
  };
  for (const auto& c : cases) {
    // Alpha runs the same operation and arguments as colour, so one formula covers four channels.
    // In red, LERP gives 0.8 * 0.25 + 0.2 * 0.5 = 0.3; in blue, SUBTRACT gives 0.2 - 1.0, which
    // clamps to 0.
    Stage(0, c.op, c.arg1, c.arg2, c.op, c.arg1, c.arg2, c.arg0, c.arg0);
    const Rgba got = DrawQuad();
    Color want;
    for (int ch = 0; ch < 4; ++ch) (&want.r)[ch] = Sat(c.f(value(c.arg0, ch), value(c.arg1, ch), value(c.arg2, ch)));
    ExpectColor(got, want, c.name);
  }
}

TEST_F(FixedFunctionStages, DotProduct3IsSignedAndFillsEveryChannel) {
  Stage(0, D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0);
  const Color t = FromArgb(kTexture), d = FromArgb(kDiffuse);
  // Each channel is shifted by 0.5 before multiplying. The values give about 4 * (0 + 0.025 -
  // 0.15) = -0.5, which clamps to 0, so even alpha must read 0 although its own operation selects
  // a factor alpha of 0.25.
  const float dot = Sat(4 * ((t.r - 0.5f) * (d.r - 0.5f) + (t.g - 0.5f) * (d.g - 0.5f) + (t.b - 0.5f) * (d.b - 0.5f)));
  ExpectColor(DrawQuad(), {dot, dot, dot, dot}, "DOTPRODUCT3");
  // A normal-map style case: (1, 0.5, 0.5) . (1, 0.5, 0.5) -> 4 * 0.25 = 1.
  const uint32_t normal = 0xffff8080;
  rig.SetTexture2D(0, 1, 1, &normal);
  // Diffuse now equals the texture. The bytes 0x80 lie just above 0.5, so green and blue add
  // almost nothing and red alone brings the sum to 1.
  ExpectColor(DrawQuad(0xffff8080), {1, 1, 1, 1}, "unit dot");
}

// Every argument selector and modifier through SELECTARG1.
TEST_F(FixedFunctionStages, EachArgumentOnOnePixel) {
  const Color tex = FromArgb(kTexture), dif = FromArgb(kDiffuse), fac = FromArgb(kFactor), spe = FromArgb(kSpecular);
  struct ArgCase {
    const char* name;
    DWORD arg;
    Color want;
  };
  const ArgCase cases[] = {
      {"TEXTURE", D3DTA_TEXTURE, tex},
      {"DIFFUSE", D3DTA_DIFFUSE, dif},
      {"CURRENT on stage 0 is diffuse", D3DTA_CURRENT, dif},
      {"TFACTOR", D3DTA_TFACTOR, fac},
      {"SPECULAR", D3DTA_SPECULAR, spe},
      {"TEMP starts black", D3DTA_TEMP, {0, 0, 0, 0}},
      {"COMPLEMENT", D3DTA_TFACTOR | D3DTA_COMPLEMENT, {1 - fac.r, 1 - fac.g, 1 - fac.b, 1 - fac.a}},
      {"ALPHAREPLICATE", D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, {tex.a, tex.a, tex.a, tex.a}},
      {"COMPLEMENT | ALPHAREPLICATE", D3DTA_DIFFUSE | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE,
       {1 - dif.a, 1 - dif.a, 1 - dif.a, 1 - dif.a}},
  };
  for (const auto& c : cases) {
    // SELECTARG1 passes the argument through unchanged in both colour and alpha, so the pixel is
    // the argument itself. For COMPLEMENT of the factor, red is 1 - 0.25 = 0.75.
    Stage(0, D3DTOP_SELECTARG1, c.arg, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, c.arg, D3DTA_DIFFUSE);
    ExpectColor(DrawQuad(), c.want, c.name);
  }
}

TEST_F(FixedFunctionStages, CascadeTempResultAndEnd) {
  const Color tex = FromArgb(kTexture), tex1 = FromArgb(kTexture1), dif = FromArgb(kDiffuse), fac = FromArgb(kFactor);
  // Stage 0 into TEMP leaves CURRENT at diffuse; stage 1 combines both.
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  rig.SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
  Stage(1, D3DTOP_MODULATE, D3DTA_TEMP, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEMP, 0);
  // In red this is 0.8 * 0.5 = 0.4, and alpha is the 0.6 taken from TEMP. Had stage 0 overwritten
  // CURRENT, red would be 0.64.
  ExpectColor(DrawQuad(), {tex.r * dif.r, tex.g * dif.g, tex.b * dif.b, tex.a}, "TEMP x CURRENT");

  // The first COLOROP DISABLE ends the cascade: stage 2 is never run.
  rig.SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
  Stage(1, D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0);
  // Selects a colour unlike the texture, so the pixel would give it away if this stage ran.
  Stage(2, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0);
  ExpectColor(DrawQuad(), tex, "cascade ends at DISABLE");

  // Second stage samples its own texture; ALPHAOP DISABLE keeps the alpha of stage 0, which
  // with its own ALPHAOP DISABLE is the diffuse alpha.
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0, D3DTOP_DISABLE, 0, 0);
  Stage(1, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0);
  // Stage 2 is still set to the factor from the step before and would replace the sum if left
  // enabled.
  Stage(2, D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0);
  // Red is 0.25 + 0.19 = 0.44, green passes 1 and clamps, and alpha stays at the diffuse 0.5.
  ExpectColor(DrawQuad(), {Sat(fac.r + tex1.r), Sat(fac.g + tex1.g), Sat(fac.b + tex1.b), dif.a},
              "alpha passes through disabled alpha stages");

  // The particle cross-fade: MODULATE(TEXTURE, TFACTOR | COMPLEMENT), then
  // MULTIPLYADD(CURRENT; TEXTURE, TFACTOR), then MODULATE(CURRENT, DIFFUSE).
  Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR | D3DTA_COMPLEMENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
        D3DTA_TFACTOR | D3DTA_COMPLEMENT);
  // Leaves ARG0 at its default of CURRENT, so the result of stage 0 is the term being added to.
  Stage(1, D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_TFACTOR);
  Stage(2, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE);
  Color want;
  for (int ch = 0; ch < 4; ++ch) {
    // Follows one channel through the three stages with a clamp after each. Red goes 0.8 * 0.75 =
    // 0.6, then 0.6 + 0.19 * 0.25 = 0.65, then times 0.5 for about 0.32.
    const float t0 = (&tex.r)[ch], t1 = (&tex1.r)[ch], f = (&fac.r)[ch], d = (&dif.r)[ch];
    (&want.r)[ch] = Sat(Sat(Sat(t0 * (1 - f)) + t1 * f) * d);
  }
  ExpectColor(DrawQuad(), want, "cross-fade");
}

TEST_F(FixedFunctionStages, TexturesWithoutAlphaOrWithoutTextureReadOpaque) {
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  // Uses the same texel without an alpha channel: its high byte, 0.6 in the first format, must be
  // ignored.
  rig.SetTexture2D(0, 1, 1, &kTexture, false);
  const Color tex = FromArgb(kTexture);
  ExpectColor(DrawQuad(), {tex.r, tex.g, tex.b, 1}, "X8R8G8B8 reads alpha 1");
  // Null clears the stage, and the sizes are not looked at in that case.
  rig.SetTexture2D(0, 0, 0, nullptr);
  ExpectColor(DrawQuad(), {1, 1, 1, 1}, "no texture reads white");
  // The device's default stage 0 (MODULATE(TEXTURE, CURRENT), SELECTARG1(TEXTURE)) with no
  // texture therefore draws the diffuse colour.
  Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  const Color dif = FromArgb(kDiffuse);
  // White times diffuse leaves the diffuse colour, but alpha is selected from the absent texture
  // and reads 1, not the diffuse 0.5.
  ExpectColor(DrawQuad(), {dif.r, dif.g, dif.b, 1}, "defaults");
}

TEST_F(FixedFunctionStages, SpecularIsAddedWhenEnabled) {
  Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
  const Color d = FromArgb(kDiffuse), s = FromArgb(kSpecular);
  ExpectColor(DrawQuad(), d, "off");
  rig.SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  // Red becomes 0.5 + 0.1 = 0.6 and blue clamps at 1. Alpha stays at 0.5, so the specular alpha of
  // 0.8 must not be added.
  ExpectColor(DrawQuad(), {Sat(d.r + s.r), Sat(d.g + s.g), Sat(d.b + s.b), d.a}, "on: colour only");
}

TEST_F(FixedFunctionStages, AlphaTestComparesEightBitValues) {
  struct Case {
    DWORD func, ref, alpha;
    bool drawn;
  };
  // Most cases sit on the reference or one step beside it, where a comparison in rounded or
  // shifted floats would give the wrong answer.
  const Case cases[] = {
      {D3DCMP_GREATER, 0x80, 0x80, false}, {D3DCMP_GREATER, 0x80, 0x81, true},
      {D3DCMP_GREATER, 0x10, 0x11, true},  {D3DCMP_GREATEREQUAL, 8, 8, true},
      {D3DCMP_GREATEREQUAL, 8, 7, false},  {D3DCMP_LESS, 0x80, 0x7f, true},
      {D3DCMP_LESS, 0x80, 0x80, false},    {D3DCMP_EQUAL, 0x42, 0x42, true},
      {D3DCMP_NOTEQUAL, 0x42, 0x42, false}, {D3DCMP_LESSEQUAL, 0x42, 0x43, false},
      {D3DCMP_NEVER, 0, 0xff, false},      {D3DCMP_ALWAYS, 0xff, 0, true},
  };
  // Takes alpha straight from the vertex, so the byte under test reaches the comparison without
  // passing through a texture or a product.
  Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
  rig.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  for (const auto& c : cases) {
    rig.SetRenderState(D3DRS_ALPHAFUNC, c.func);
    rig.SetRenderState(D3DRS_ALPHAREF, c.ref);
    // Puts the alpha under test on full red, for example 0x80ff0000. Red then reads 255 if the
    // pixel was drawn and the cleared 0 if it was rejected, so an exact comparison works.
    const Rgba got = DrawQuad((c.alpha << 24) | 0x00ff0000);
    EXPECT_EQ(got.r, c.drawn ? 255 : 0) << "func " << c.func << " ref " << c.ref << " alpha " << c.alpha;
  }
  // Off: everything is drawn.
  rig.SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  // NEVER would reject the pixel if the disabled test were still applied, and the alpha of 0 adds
  // a second reason to fail.
  rig.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NEVER);
  EXPECT_EQ(DrawQuad(0x00ff0000).r, 255);
}

// A generated vertex stage feeding an engine pixel shader: the shader sees the stage's
// texture coordinates and colours.
TEST_F(FixedFunctionStages, EnginePixelShaderAfterGeneratedVertexStage) {
  rig.SetUserPixelShader("void main() { oC0 = TEX2D(0, T0.xy) * v0 + v1; }");
  const Color t = FromArgb(kTexture), d = FromArgb(kDiffuse), s = FromArgb(kSpecular);
  // Blue is 0.2 * 1.0 + 0.3 = 0.5, while alpha, 0.6 * 0.5 + 0.8, passes 1 and clamps. The specular
  // part comes from the shader's own v1 term, since SPECULARENABLE is not set here.
  ExpectColor(DrawQuad(), {t.r * d.r + s.r, t.g * d.g + s.g, Sat(t.b * d.b + s.b), Sat(t.a * d.a + s.a)},
              "user pixel shader");
}

}  // namespace
