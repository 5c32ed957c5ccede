// Material compilation into passes: stages, slots, shaders and pass counts for every branch of
// the two compilers at capability levels 0 to 3, the compiled Direct3D material and texture
// factor, and which compiler CompileAllMaterials picks.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "MaterialTestKit.h"
#include "TextureFixtures.h"
#include "ZRN_MaterialManagerD3D.h"
#include "ZRN_TextureD3D.h"

namespace {

using mattest::StageText;

// Compiles materials with chosen texture slots, flags and renderer capabilities, then reads the
// passes back and compares their stages, shaders and numbers with expected ones. Two tables of
// cases feed one parameterised test, which turns an entry into renderer state and a material
// before it compiles. A fixture with fixed colours then checks the values stored in a pass, and a
// last table checks which compiler CompileAllMaterials picked by the shader it left in pass 0.
// Render3D::m_RenderType and RenderD3D::m_Device are process-wide, so the code puts back the ones
// it sets before the next test runs.
struct PassExpect {
  std::vector<std::string> stages;
  std::string vs;
  std::string ps;
};

// One compile: the material, the renderer and the card, and what the passes must hold.
struct CompileCase {
  // Becomes the last part of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  std::string name;
  // Selects CompileMaterialCaustics instead of CompileMaterial for this case.
  bool caustic = false;
  // Used three times by the test: for the capability level of the card, as Render3D::m_RenderType
  // and as the level argument of the compiler, so the three agree.
  int level = 2;
  std::string textures;  // B base, S opacity = base, O other opacity, E environment, 2 second, N bump
  bool tween = false;
  unsigned settings = 0; // bits added to the default 0x10 (an env type given here replaces it)
  bool ground = false, background = false;
  // State of the renderer rather than of the material. Bump type and caustics mode start at 1 and
  // shadows at 0, so a case names only what departs from that.
  int bumpType = 1, causticsMode = 1, shadows = 0;
  int caps = -1;         // -1: the layer's card of that level
  // The count GetNumPasses must report, which is not the length of expect: BumpStatic lists three
  // passes while the count stays at 1.
  int passes = 1;
  // The position in this list is the pass number. An entry with no stages skips the stage
  // comparison, but its shader names are still compared.
  std::vector<PassExpect> expect;
  // Compared in every case, so the default 0 asserts that the compile left the flag clear.
  int bumpFlag = 0;

  // Each setter below returns the object itself, so a whole case is one chained expression; its
  // value is copied into the table before the temporary ends.
  CompileCase(std::string n) : name(std::move(n)) {}
  CompileCase& Caustic() { caustic = true; return *this; }
  CompileCase& Level(int l) { level = l; return *this; }
  CompileCase& Tex(std::string t) { textures = std::move(t); return *this; }
  CompileCase& Tween() { tween = true; return *this; }
  // Replaces the earlier value instead of adding to it, so all bits go into one call, such as 0x8
  // | 0x200.
  CompileCase& Settings(unsigned s) { settings = s; return *this; }
  CompileCase& Ground() { ground = true; return *this; }
  CompileCase& Background() { background = true; return *this; }
  CompileCase& BumpType(int t) { bumpType = t; return *this; }
  CompileCase& Mode(int m) { causticsMode = m; return *this; }
  CompileCase& Shadows() { shadows = 1; return *this; }
  CompileCase& Caps(int c) { caps = c; return *this; }
  CompileCase& Passes(int n) { passes = n; return *this; }
  // Appends the expectation for the next pass without touching the expected count; a case with two
  // counted passes also needs Passes(2). A shader name left out is compared as an empty name, not
  // ignored.
  CompileCase& Pass(std::vector<std::string> stages, std::string vs = "", std::string ps = "")
  {
    expect.push_back({std::move(stages), std::move(vs), std::move(ps)});
    return *this;
  }
  CompileCase& BumpFlag() { bumpFlag = 1; return *this; }
};

// Lets GoogleTest print a failing parameter by its name; without it the parameter would be shown
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const CompileCase& c) { return os << c.name; }

// The stage text reads colour operation, alpha operation, destination register and, after the @,
// the material slot: 0 base, 1 second, 2 opacity, 4 environment, 9 bump, -1 none. An argument
// after a semicolon is Direct3D's argument 0.
const char* const kBase = "MODULATE(TEXTURE,DIFFUSE)/DISABLE->CURRENT@0";
// The colour passes through untouched and only alpha is multiplied in, so this stage can follow a
// finished colour result.
const char* const kOpacity = "SELECTARG1(CURRENT)/MODULATE(TEXTURE,DIFFUSE)->CURRENT@2";
// Closes a chain that began with kTake0: lighting is multiplied in once, after the textures have
// been combined.
const char* const kLit = "MODULATE(CURRENT,DIFFUSE)/DISABLE->CURRENT@-1";
// Takes the base texel unlit, so that a second or environment texture is blended with the bare
// texel and not with an already lit one.
const char* const kTake0 = "SELECTARG1(TEXTURE)/DISABLE->CURRENT@0";
// MULTIPLYADD is argument 1 x argument 2 + argument 0, here texel x diffuse + texture factor. The
// result goes to TEMP, which leaves CURRENT for other stages.
const char* const kCausticTemp = "MULTIPLYADD(TEXTURE,DIFFUSE;TFACTOR)/DISABLE->TEMP@0";
// The same sum written to CURRENT, where the next stage can multiply the base texel onto it.
const char* const kCausticBase = "MULTIPLYADD(TEXTURE,DIFFUSE;TFACTOR)/DISABLE->CURRENT@0";
const char* const kTimesTemp = "MODULATE(CURRENT,TEMP)/DISABLE->CURRENT@-1";

// Cases for CompileMaterial. For the tween shaders with an environment stage, the number after _S
// is the index of that stage: EnvOnlyTween samples it in stage 0 and expects TweenEnvMap_S0,
// EnvAddedTween samples it in stage 1 and expects TweenEnvMap_S1.
std::vector<CompileCase> PlainCases()
{
  // Precedence shows in the combined cases. SecondWithEnvTween has both extra textures, yet only
  // the second one gets a stage (@1, no @4), while the shader is still the environment one. Bump
  // passes need level 2 or more, a base and a non-zero bump type: BumpLevel1 and BumpTypeZero fall
  // back to the plain base stage with the flag clear, whereas BumpWithoutBase falls back to the
  // untextured stage with the flag set.
  return {
      // Fixed-function stages at every level.
      CompileCase("NoTexture").Level(0).Pass({"SELECTARG1(DIFFUSE)/DISABLE->CURRENT@-1"}, "SunLightBasic"),
      CompileCase("BaseLevel0").Level(0).Tex("B").Pass({kBase}, "SunLightBasic"),
      CompileCase("BaseLevel1").Level(1).Tex("B").Pass({kBase}, "SunLightBasic"),
      CompileCase("BaseLevel3Tween").Level(3).Tex("B").Tween().Pass({kBase}, "TweenBasic"),
      CompileCase("OpacityIsTheBase").Tex("BS").Pass({"MODULATE(TEXTURE,DIFFUSE)/MODULATE(TEXTURE,DIFFUSE)->CURRENT@0"},
                                                     "SunLightBasic"),
      CompileCase("OwnOpacityMap").Tex("BO").Pass({kBase, kOpacity}, "SunLightBasic"),
      // Environment map added to the lit base (the default type 0x10).
      CompileCase("EnvOnlyTween").Tex("E").Tween().Pass({"MODULATE(TEXTURE,DIFFUSE)/DISABLE->CURRENT@4"},
                                                        "TweenEnvMap_S0"),
      CompileCase("EnvAddedTween").Tex("BE").Tween().Pass(
          {"MODULATE(TEXTURE,DIFFUSE)/MODULATE(TEXTURE,DIFFUSE)->CURRENT@0",
           "ADD(TEXTURE,CURRENT)/SELECTARG1(CURRENT)->CURRENT@4"},
          "TweenEnvMap_S1"),
      CompileCase("EnvAddedOpacity").Level(0).Tex("BEO").Pass(
          {kBase, "ADD(TEXTURE,CURRENT)/SELECTARG1(CURRENT)->CURRENT@4", kOpacity}, "SunLightBasic"),
      // Environment map blended onto the base (type 0x8), then lit.
      CompileCase("EnvBlendedModulate").Tex("BE").Settings(0x8).Pass(
          {kTake0, "MODULATE(TEXTURE,CURRENT)/MODULATE(TEXTURE,DIFFUSE)->CURRENT@4", kLit}, "SunLightBasic"),
      CompileCase("EnvBlendedLerp").Tex("BE").Settings(0x8 | 0x200).Tween().Pass(
          {kTake0, "LERP(TFACTOR,CURRENT;TEXTURE)/DISABLE->CURRENT@4", kLit}, "TweenEnvMap_S1"),
      CompileCase("EnvBlendedAdd").Tex("BE").Settings(0x8 | 0x400).Pass(
          {kTake0, "ADD(TEXTURE,CURRENT)/DISABLE->CURRENT@4", kLit}, "SunLightBasic"),
      CompileCase("EnvBlendedSubtract").Tex("BEO").Settings(0x8 | 0x800).Pass(
          {kTake0, "SUBTRACT(TEXTURE,CURRENT)/DISABLE->CURRENT@4", kLit}, "SunLightBasic"),
      CompileCase("EnvBlendedNoAlpha").Tex("BEO").Settings(0x8 | 0x1000).Pass(
          {kTake0, "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@4", kLit}, "SunLightBasic"),
      CompileCase("EnvBlendedOpacity").Tex("BEO").Settings(0x8).Pass(
          {kTake0, "MODULATE(TEXTURE,CURRENT)/SELECTARG1(CURRENT)->CURRENT@4",
           "MODULATE(CURRENT,DIFFUSE)/MODULATE(TEXTURE,DIFFUSE)->CURRENT@2"},
          "SunLightBasic"),
      // Second texture, combined by the texture blend bits; the environment choice stays.
      CompileCase("SecondModulate").Tex("B2").Pass({kTake0, "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@1", kLit},
                                                   "SunLightBasic"),
      CompileCase("SecondLerp").Tex("B2").Settings(0x200).Pass(
          {kTake0, "LERP(TFACTOR,CURRENT;TEXTURE)/DISABLE->CURRENT@1", kLit}, "SunLightBasic"),
      CompileCase("SecondAdd").Tex("B2").Settings(0x400).Pass({kTake0, "ADD(TEXTURE,CURRENT)/DISABLE->CURRENT@1", kLit},
                                                              "SunLightBasic"),
      CompileCase("SecondSubtract").Tex("B2").Settings(0x800).Pass(
          {kTake0, "SUBTRACT(TEXTURE,CURRENT)/DISABLE->CURRENT@1", kLit}, "SunLightBasic"),
      CompileCase("SecondWithEnvTween").Tex("BE2").Tween().Pass(
          {kTake0, "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@1", kLit}, "TweenEnvMap_S1"),
      // Bump mapping: pixel shaders at levels 2 and 3 with a base and a renderer bump type.
      CompileCase("BumpStatic").Level(2).Tex("BN").BumpFlag()
          .Pass({"0/0->0@0", "0/0->0@9"}, "dot3_directional4", "BumpDiff")
          .Pass({}, "dot3_pointlight", "BumpDiff")
          .Pass({}, "ppAttnVS", "PPAttnPS"),
      CompileCase("BumpTween").Level(3).Tex("BN").Tween().BumpFlag()
          .Pass({"0/0->0@0", "0/0->0@9"}, "dot3_dir4_anim", "BumpDiffSpec")
          .Pass({}).Pass({}),
      CompileCase("BumpTypeZero").Level(2).Tex("BN").BumpType(0).Pass({kBase}, "SunLightBasic"),
      CompileCase("BumpLevel1").Level(1).Tex("BN").Pass({kBase}, "SunLightBasic"),
      CompileCase("BumpWithoutBase").Level(3).Tex("N").BumpFlag()
          .Pass({"SELECTARG1(DIFFUSE)/DISABLE->CURRENT@-1"}, "SunLightBasic"),
  };
}

// Cases for CompileMaterialCaustics. The path depends on the card and the caustics mode: with
// MULTIPLYADD the caustic term is added in one pass; without it, mode 1 uses a single MODULATE2X
// pass and mode 2 uses two passes.
std::vector<CompileCase> CausticCases()
{
  // Some pairs differ in one input only. BumpShadowedGround adds ground and shadows to Bump and
  // gains one MODULATE stage after the dot product, four stages instead of three. TwoPassAddSigned
  // and TwoPass2x differ in the capability bit, which turns MODULATE2X into MODULATE. Background
  // keeps the stages of MultiplyAdd but has no vertex shader. EnvAtLevel0 expects exactly the
  // stages of Modulate2xMode1, so the environment map is left out at that level.
  return {
      CompileCase("MultiplyAdd").Caustic().Level(2).Tex("B").Pass(
          {kCausticBase, "MODULATE(TEXTURE,CURRENT)/MODULATE(TEXTURE,DIFFUSE)->CURRENT@0"}, "SunLightCaustics"),
      CompileCase("MultiplyAddOpacity").Caustic().Level(3).Tex("BO").Pass(
          {kCausticBase, "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@0", kOpacity}, "SunLightCaustics"),
      CompileCase("NoBase").Caustic().Level(2).Pass({kCausticTemp, "SELECTARG1(TEMP)/DISABLE->CURRENT@-1"},
                                                    "SunLightCaustics"),
      CompileCase("Background").Caustic().Level(2).Tex("B").Background().Pass(
          {kCausticBase, "MODULATE(TEXTURE,CURRENT)/MODULATE(TEXTURE,DIFFUSE)->CURRENT@0"}),
      CompileCase("TweenMultiplyAdd").Caustic().Level(1).Tex("B").Tween().Pass(
          {kCausticBase, "MODULATE(TEXTURE,CURRENT)/MODULATE(TEXTURE,DIFFUSE)->CURRENT@0"}, "TweenCaustics"),
      // Cards without MULTIPLYADD.
      CompileCase("Modulate2xMode1").Caustic().Level(0).Tex("B").Pass(
          {"MODULATE2X(TEXTURE,DIFFUSE)/DISABLE->CURRENT@0", "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@0"}),
      CompileCase("TweenMode1").Caustic().Level(0).Tex("B").Tween().Pass(
          {"MODULATE2X(TEXTURE,DIFFUSE)/DISABLE->CURRENT@0", "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@0"},
          "TweenCaustics"),
      CompileCase("TwoPassAddSigned").Caustic().Level(0).Tex("B").Mode(2).Caps(RenderD3D::CAP_ADDSIGNED).Passes(2)
          .Pass({kBase, "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@0"})
          .Pass({kBase}),
      CompileCase("TwoPass2x").Caustic().Level(0).Tex("B").Mode(2).Passes(2)
          .Pass({kBase, "MODULATE2X(TEXTURE,CURRENT)/DISABLE->CURRENT@0"})
          .Pass({kBase}),
      CompileCase("TwoPassTween").Caustic().Level(0).Tex("B").Mode(2).Tween().Passes(2)
          .Pass({kBase, "MODULATE2X(TEXTURE,CURRENT)/DISABLE->CURRENT@0"}, "TweenBasic")
          .Pass({kBase}, "TweenCaustics"),
      // DOT3 bump stages with the caustic term.
      CompileCase("Bump").Caustic().Level(2).Tex("BN").BumpFlag().Pass(
          {"DOTPRODUCT3(TEXTURE,DIFFUSE)/DISABLE->CURRENT@9", "MULTIPLYADD(TEXTURE,CURRENT;TFACTOR)/DISABLE->CURRENT@-1",
           "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@0"},
          "dot3_directional_caustics"),
      CompileCase("BumpTween").Caustic().Level(3).Tex("BN").Tween().BumpFlag().Pass(
          {"DOTPRODUCT3(TEXTURE,DIFFUSE)/DISABLE->CURRENT@9", "MULTIPLYADD(TEXTURE,CURRENT;TFACTOR)/DISABLE->CURRENT@-1",
           "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@0"},
          "dot3_dir_caustics_anim"),
      CompileCase("BumpShadowedGround").Caustic().Level(2).Tex("BN").Shadows().Ground().BumpFlag().Pass(
          {"DOTPRODUCT3(TEXTURE,DIFFUSE)/DISABLE->CURRENT@9", "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@-1",
           "MULTIPLYADD(TEXTURE,CURRENT;TFACTOR)/DISABLE->CURRENT@-1", "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@0"},
          "dot3_directional_caustics_shadow"),
      CompileCase("BumpLevel1").Caustic().Level(1).Tex("BN").Pass(
          {kCausticBase, "MODULATE(TEXTURE,CURRENT)/MODULATE(TEXTURE,DIFFUSE)->CURRENT@0"}),
      // Environment map and second texture after the caustic term (levels above 0).
      CompileCase("EnvOnlyTween").Caustic().Level(1).Tex("E").Tween().Pass(
          {kCausticTemp, "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@4"}, "TweenEnvMap_S1"),
      CompileCase("EnvBlended").Caustic().Level(2).Tex("BE").Settings(0x8 | 0x400).Pass(
          {kCausticBase, kTake0, "ADD(TEXTURE,CURRENT)/DISABLE->CURRENT@4", kTimesTemp}, "SunLightCaustics"),
      CompileCase("EnvBlendedTween").Caustic().Level(3).Tex("BE").Settings(0x8).Tween().Pass(
          {kCausticBase, kTake0, "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@4", kTimesTemp}, "TweenEnvMap_S2"),
      CompileCase("EnvOther").Caustic().Level(2).Tex("BE").Pass(
          {kCausticBase, "SELECTARG1(TEXTURE)/MODULATE(TEXTURE,DIFFUSE)->CURRENT@0",
           "SELECTARG1(CURRENT)/SELECTARG1(CURRENT)->CURRENT@4"},
          "SunLightCaustics"),
      CompileCase("EnvOtherOpacity").Caustic().Level(2).Tex("BEO").Pass(
          {kCausticBase, kTake0, "SELECTARG1(CURRENT)/SELECTARG1(CURRENT)->CURRENT@4", kOpacity}, "SunLightCaustics"),
      CompileCase("SecondLerp").Caustic().Level(2).Tex("B2").Settings(0x200).Pass(
          {kCausticBase, kTake0, "LERP(TFACTOR,CURRENT;TEXTURE)/DISABLE->CURRENT@1", kTimesTemp}, "SunLightCaustics"),
      CompileCase("EnvAtLevel0").Caustic().Level(0).Tex("BE").Pass(
          {"MODULATE2X(TEXTURE,DIFFUSE)/DISABLE->CURRENT@0", "MODULATE(TEXTURE,CURRENT)/DISABLE->CURRENT@0"}),
  };
}

// The device is shared by a whole suite because the compiles only need it to exist; what varies
// per case is rebuilt inside the test body.
class MaterialCompileTest : public ::testing::TestWithParam<CompileCase> {
protected:
  // Runs once for each instantiation, since GoogleTest treats Plain and Caustic as separate
  // suites. The device is therefore created and deleted twice in a full run.
  static void SetUpTestSuite()
  {
    s_device = new texfix::HeadlessDevice();
    ASSERT_TRUE(s_device->Create());
  }
  // Clearing the pointer leaves no stale address between the two suites.
  static void TearDownTestSuite()
  {
    delete s_device;
    s_device = nullptr;
  }
  // The renderer and material are locals of the test body and are already destroyed here, so they
  // still had the device during their destruction. The device itself stays alive for the next
  // case.
  void TearDown() override
  {
    RenderD3D::m_Device = nullptr;
    Render3D::m_RenderType = 0;
    unsetenv("ZRN_D3D_CAPS_LEVEL");
  }

  static texfix::HeadlessDevice* s_device;
};
texfix::HeadlessDevice* MaterialCompileTest::s_device = nullptr;

// Sets up the renderer first, then the material, compiles once and compares. Failures in the
// counts do not stop the comparison of the passes, so one run shows as much as possible.
TEST_P(MaterialCompileTest, PassesHoldTheStagesAndShadersOfTheBranch)
{
  const CompileCase& c = GetParam();
  texfix::CapsLevel level(c.level);
  std::unique_ptr<mattest::CapsRender> render(new mattest::CapsRender());
  RenderD3D::m_Device = s_device->Get();
  Render3D::m_RenderType = c.level;
  // -1 keeps the capabilities of the card at this level; any other value overrides them, as
  // TwoPassAddSigned does to get CAP_ADDSIGNED at level 0.
  render->caps = c.caps;
  render->SetBumpType(c.bumpType);
  render->SetUseShadows(c.shadows);
  render->m_UseCaustics = c.causticsMode;

  // The textures are left unloaded: what differs between cases is which slots hold a pointer and
  // whether two slots hold the same one. They are declared before the material so that they
  // outlive its pointers to them.
  TextureD3D base, opacity, env, second, bump;
  MaterialD3D m;
  for (char t : c.textures) {
    switch (t) {
    case 'B': m.SetTexture(0, &base, MaterialD3D::SLOT_BASE); break;
    // Puts the same object in both slots, which is how OpacityIsTheBase gets colour and alpha from
    // one stage instead of a second stage at @2.
    case 'S': m.SetTexture(0, &base, MaterialD3D::SLOT_OPACITY); break;
    case 'O': m.SetTexture(0, &opacity, MaterialD3D::SLOT_OPACITY); break;
    case 'E': m.SetTexture(0, &env, MaterialD3D::SLOT_ENVIRONMENT); break;
    case '2': m.SetTexture(0, &second, MaterialD3D::SLOT_SECOND); break;
    case 'N': m.SetTexture(0, &bump, MaterialD3D::SLOT_BUMP); break;
    }
  }
  // 0x38 covers the environment type bits. With 0x208 the test sees 0x8 and replaces the type;
  // with 0x200 the result is 0, the call is skipped and the material keeps its default 0x10.
  if (c.settings & 0x38)
    m.SetEnvType(c.settings);
  // Called even for 0, and with the whole value, environment bits included.
  m.SetTexBlend(c.settings);
  m.SetTweenFlag(c.tween ? 1 : 0);
  m.SetAsGround(c.ground);
  m.SetAsBackground(c.background);

  MaterialManagerD3D compiler;
  // Any colour will do here, because the table compares stages and shaders only; the resulting
  // texture factor is checked by the record tests.
  float caustic[3] = {0.5f, 0.5f, 0.5f};
  const int result = c.caustic ? compiler.CompileMaterialCaustics(&m, caustic, render.get(), c.level)
                               : compiler.CompileMaterial(&m, render.get(), c.level);
  EXPECT_EQ(result, 0);

  EXPECT_EQ(m.GetNumPasses(), c.passes);
  EXPECT_EQ(m.GetBumpFlag(), c.bumpFlag);
  // Runs over the listed expectations and not over the reported count, so the extra bump passes
  // beyond GetNumPasses are examined too.
  for (size_t p = 0; p < c.expect.size(); ++p) {
    const PassExpect& e = c.expect[p];
    const MaterialD3D::PASS& pass = m.GetPass(int(p));
    SCOPED_TRACE("pass " + std::to_string(p));
    if (!e.stages.empty()) {
      // Fatal on a mismatch, so the loop below does not compare stages the pass does not have.
      ASSERT_EQ(pass.numStages, int(e.stages.size()));
      for (size_t s = 0; s < e.stages.size(); ++s)
        EXPECT_EQ(StageText(pass.stages[s]), e.stages[s]) << "stage " << s;
    }
    // The pass holds a pointer into the renderer's handle table, so the renderer is needed to turn
    // it back into a name.
    EXPECT_EQ(mattest::VertexShaderName(*render, pass.vertexShader), e.vs);
    EXPECT_EQ(mattest::PixelShaderName(*render, pass.pixelShader), e.ps);
  }
}

// Names such as BumpTween and SecondLerp occur in both tables; the prefixes Plain and Caustic keep
// the full test names apart.
INSTANTIATE_TEST_SUITE_P(Plain, MaterialCompileTest, ::testing::ValuesIn(PlainCases()),
                         [](const ::testing::TestParamInfo<CompileCase>& i) { return i.param.name; });
INSTANTIATE_TEST_SUITE_P(Caustic, MaterialCompileTest, ::testing::ValuesIn(CausticCases()),
                         [](const ::testing::TestParamInfo<CompileCase>& i) { return i.param.name; });

// ---- the compiled material, blend and texture factor ---------------------------------------

class MaterialCompileRecordTest : public ::testing::Test {
protected:
  // The channels that the tests read differ between the colours, so a value copied from the wrong
  // colour shows up. MULTIPLYADD is set as the only capability; tests that need the other paths
  // clear it.
  void SetUp() override
  {
    float diffuse[3] = {0.2f, 0.4f, 0.6f}, ambient[3] = {0.4f, 0.4f, 1.0f}, specular[3] = {0.3f, 0.2f, 0.1f},
          emissive[3] = {0.1f, 0.0f, 0.3f};
    m.SetColor(0, diffuse, MaterialD3D::COLOR_DIFFUSE);
    m.SetColor(0, ambient, MaterialD3D::COLOR_AMBIENT);
    m.SetColor(0, specular, MaterialD3D::COLOR_SPECULAR);
    m.SetColor(0, emissive, MaterialD3D::COLOR_EMISSIVE);
    m.SetLevel(0, 12.0f, MaterialD3D::LEVEL_POWER);
    // Reappears as the alpha of the compiled diffuse colour in the plain compile.
    m.SetLevel(0, 0.75f, MaterialD3D::LEVEL_OPACITY);
    m.SetTexture(0, &base, 0);
    Render3D::m_RenderType = 2;
    render.reset(new mattest::CapsRender());
    render->caps = RenderD3D::CAP_MULTIPLYADD;
  }
  // Only the render type is global here; the other state belongs to the fixture object.
  void TearDown() override { Render3D::m_RenderType = 0; }

  TextureD3D base;
  MaterialD3D m;
  MaterialManagerD3D compiler;
  std::unique_ptr<mattest::CapsRender> render;
};

// Compiles the same material twice, which also shows that a second compile rewrites the pass
// instead of leaving old values in it.
TEST_F(MaterialCompileRecordTest, ThePlainCompileCopiesTheCurrentColoursAndAnEnabledBlend)
{
  MaterialD3D::BLEND blend = {1, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD};
  m.SetBlend(blend);
  compiler.CompileMaterial(&m, render.get(), 2);
  const MaterialD3D::PASS& p = m.GetPass(0);
  // Half intensity in all four channels, the fixed weight that the LERP stages read as TFACTOR.
  EXPECT_EQ(p.textureFactor, 0x80808080u);
  EXPECT_EQ(p.blend.enable, 1u);
  EXPECT_EQ(p.blend.srcBlend, (DWORD)D3DBLEND_SRCALPHA);
  EXPECT_EQ(p.blend.destBlend, (DWORD)D3DBLEND_INVSRCALPHA);
  EXPECT_FLOAT_EQ(p.material.Diffuse.b, 0.6f);
  EXPECT_FLOAT_EQ(p.material.Diffuse.a, 0.75f);
  EXPECT_FLOAT_EQ(p.material.Ambient.b, 1.0f);
  EXPECT_FLOAT_EQ(p.material.Specular.r, 0.3f);
  EXPECT_FLOAT_EQ(p.material.Emissive.b, 0.3f);
  EXPECT_FLOAT_EQ(p.material.Power, 12.0f);

  // A disabled blend leaves the pass opaque whatever its factors.
  blend.enable = 0;
  m.SetBlend(blend);
  compiler.CompileMaterial(&m, render.get(), 2);
  // The material still holds D3DBLEND_SRCALPHA at this point, so the 0 below proves that factors
  // of a disabled blend are not copied.
  EXPECT_EQ(m.GetPass(0).blend.enable, 0u);
  EXPECT_EQ(m.GetPass(0).blend.srcBlend, 0u);
}

// Ambient and emissive light travel in the texture factor for an opaque material, so the pass
// material must not hold them as well, or they would be added twice.
TEST_F(MaterialCompileRecordTest, TheCausticCompileCarriesTheCausticLightInTheTextureFactor)
{
  float caustic[3] = {0.5f, 1.0f, 0.2f};
  compiler.CompileMaterialCaustics(&m, caustic, render.get(), 2);
  const MaterialD3D::PASS& p = m.GetPass(0);
  // ((0.5 x 0.4 + 0.1), (1 x 0.4 + 0), (0.2 x 1 + 0.3)) x 255, integer parts.
  EXPECT_EQ(p.textureFactor, 0xFF4C667Fu);
  EXPECT_FLOAT_EQ(p.material.Ambient.r, 0.0f); // opaque: no ambient in the pass
  EXPECT_FLOAT_EQ(p.material.Emissive.b, 0.0f);
  EXPECT_FLOAT_EQ(p.material.Diffuse.g, 0.4f);

  // Enabled and of type 1. With the blend on, ambient stays in the pass material, so the same
  // compile now yields the original 1.0.
  MaterialD3D::BLEND blend = {1, 1, 0, 0, 0};
  m.SetBlend(blend);
  compiler.CompileMaterialCaustics(&m, caustic, render.get(), 2);
  EXPECT_FLOAT_EQ(m.GetPass(0).material.Ambient.b, 1.0f);
}

// Diffuse and emissive are halved (0.4 to 0.2, 0.3 to 0.15) and ambient is scaled by 0.66, while
// specular stays at 0.3. Alpha is 1.0 in spite of the opacity level 0.75.
TEST_F(MaterialCompileRecordTest, TheMode1CompileWithoutMultiplyAddDimsTheMaterial)
{
  render->caps = 0;
  render->m_UseCaustics = 1;
  float caustic[3] = {1.0f, 1.0f, 1.0f};
  compiler.CompileMaterialCaustics(&m, caustic, render.get(), 0);
  const D3DMATERIAL8& mat = m.GetPass(0).material;
  EXPECT_FLOAT_EQ(mat.Diffuse.g, 0.2f);
  EXPECT_FLOAT_EQ(mat.Diffuse.a, 1.0f);
  EXPECT_FLOAT_EQ(mat.Ambient.b, 0.66f);
  EXPECT_FLOAT_EQ(mat.Emissive.b, 0.15f);
  EXPECT_FLOAT_EQ(mat.Specular.r, 0.3f);
}

// Pass 1 is added onto pass 0 with factors ONE and ONE. It carries only ambient and emissive;
// black diffuse and specular keep the direct light from being counted a second time.
TEST_F(MaterialCompileRecordTest, TheTwoPassCompileAddsAnAdditiveAmbientPass)
{
  render->caps = 0;
  render->m_UseCaustics = 2;
  float caustic[3] = {1.0f, 1.0f, 1.0f};
  compiler.CompileMaterialCaustics(&m, caustic, render.get(), 0);
  // Fatal, since the checks below read pass 1.
  ASSERT_EQ(m.GetNumPasses(), 2);
  const MaterialD3D::PASS& add = m.GetPass(1);
  EXPECT_EQ(add.blend.enable, 1u);
  EXPECT_EQ(add.blend.type, 0u);
  EXPECT_EQ(add.blend.srcBlend, (DWORD)D3DBLEND_ONE);
  EXPECT_EQ(add.blend.destBlend, (DWORD)D3DBLEND_ONE);
  EXPECT_EQ(add.blend.blendOp, (DWORD)D3DBLENDOP_ADD);
  EXPECT_FLOAT_EQ(add.material.Diffuse.r, 0.0f);
  EXPECT_FLOAT_EQ(add.material.Diffuse.a, 1.0f);
  EXPECT_FLOAT_EQ(add.material.Ambient.b, 1.0f);
  EXPECT_FLOAT_EQ(add.material.Emissive.b, 0.3f);
  EXPECT_FLOAT_EQ(add.material.Specular.r, 0.0f);
  EXPECT_EQ(add.pixelShader, nullptr);
}

// A pass stores the address of a table entry, not the handle. Shaders may be created or recreated
// after compiling without a new compile, but the table must outlive any use of the pass.
TEST_F(MaterialCompileRecordTest, PassesPointIntoTheRenderersHandleTable)
{
  compiler.CompileMaterial(&m, render.get(), 2);
  DWORD* entry = render->GetVShaderHandle(RenderD3D::VS_SUNLIGHT_BASIC);
  // Fatal because the next line writes through the entry.
  ASSERT_EQ(m.GetVShader(0), entry);
  *entry = 1234; // a handle made after compiling is seen through the pass
  EXPECT_EQ(*m.GetVShader(0), 1234u);
  *entry = 0;
}

// ---- CompileAllMaterials -------------------------------------------------------------------

struct AllCase {
  const char* name;
  int level;
  int caustics;
  // The caustic compile is expected only for mode 1 here; RenderMode0 differs from Caustic in this
  // value alone.
  int renderMode;
  bool blended;
  bool dark;
  const char* vs;      // pass 0's vertex shader afterwards
  bool blendedBit;     // 0x20000000 afterwards
};

class MaterialCompileAllTest : public ::testing::TestWithParam<AllCase> {};

// Caustics must be on, the render mode 1 and the material not marked dark. A blended material is
// also refused at level 1 and gets its own bit, but is accepted at level 2.
TEST_P(MaterialCompileAllTest, CausticCompilesOnlyForCausticMaterialsInRenderMode1)
{
  const AllCase& c = GetParam();
  Render3D::m_RenderType = c.level;
  std::unique_ptr<mattest::CapsRender> render(new mattest::CapsRender());
  render->caps = RenderD3D::CAP_MULTIPLYADD | RenderD3D::CAP_ADDSIGNED;
  render->SetUseCaustics(c.caustics);
  render->SetRenderMode(c.renderMode);

  TextureD3D base;
  MaterialD3D m;
  char name[] = "leaf";
  m.SetName(name);
  m.SetTexture(0, &base, 0);
  if (c.blended) {
    MaterialD3D::BLEND blend = {1, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD};
    m.SetBlend(blend);
  }
  if (c.dark)
    m.AddSetting(MaterialD3D::NO_CAUSTICS_DARK);
  MaterialManagerD3D manager;
  // The results are read from the local material afterwards, so the manager has to compile this
  // very object. It is declared later and thus destroyed before the material it refers to.
  manager.AddMaterial(&m, 0);
  EXPECT_EQ(manager.CompileAllMaterials(render.get()), 0);
  EXPECT_EQ(mattest::VertexShaderName(*render, m.GetVShader(0)), c.vs);
  EXPECT_EQ((m.GetSettings() & MaterialD3D::NO_CAUSTICS_BLENDED) != 0, c.blendedBit);
  // There is no fixture teardown for this. The checks above are non-fatal and reach this line; an
  // ASSERT added before it could leave the global set for later tests.
  Render3D::m_RenderType = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Materials, MaterialCompileAllTest,
    ::testing::Values(AllCase{"CausticsOff", 2, 0, 1, false, false, "SunLightBasic", false},
                      AllCase{"RenderMode0", 2, 1, 0, false, false, "SunLightBasic", false},
                      AllCase{"Caustic", 2, 1, 1, false, false, "SunLightCaustics", false},
                      AllCase{"Dark", 2, 1, 1, false, true, "SunLightBasic", false},
                      AllCase{"BlendedLevel1", 1, 1, 1, true, false, "SunLightBasic", true},
                      AllCase{"BlendedLevel2", 2, 1, 1, true, false, "SunLightCaustics", false}),
    [](const ::testing::TestParamInfo<AllCase>& i) { return std::string(i.param.name); });

} // namespace
