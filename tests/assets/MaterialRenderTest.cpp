// MaterialD3D::Render on a headless device: blend states, texture factor, the material with its
// fade and its shader constants, the bump pass's lasting white diffuse, and the texture stages
// as the device holds them afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "MaterialTestKit.h"
#include "TextureFixtures.h"
#include "ZRN_MaterialD3D.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_World.h"

namespace {

// Each test edits the compiled record, draws, and reads the result back from the device, so what
// is checked is the state that reached Direct3D.
class MaterialRenderTest : public ::testing::Test {
protected:
  // The shared device pointers are set before the render targets are created, because the textures
  // use them. The scene ambient is saved since the world renderer outlives the test.
  void SetUp() override
  {
    ASSERT_TRUE(m_device.Create());
    MaterialD3D::SetDevice(m_device.Get());
    TextureD3D::m_Device = m_device.Get();
    World::Instance()->SetRender(&mattest::WorldRender());
    mattest::WorldRender().GetAmbient(m_savedAmbient[0], m_savedAmbient[1], m_savedAmbient[2]);
    for (TextureD3D* t : {&m_texA, &m_texB, &m_env})
      ASSERT_TRUE(t->CreateRenderTarget(4, 4, 32, false));
    // Starts from a record of zeros, which means one pass with no stages, no shaders, no blending
    // and a power of 0; tests set only what they need.
    std::memset(&m_compiled, 0, sizeof(m_compiled));
    m_compiled.numPasses = 1;
    MaterialD3D::PASS& p = m_compiled.passes[0];
    p.material.Diffuse = {0.5f, 0.6f, 0.7f, 0.8f};
    // Red is chosen to overflow with the emissive red, 0.7 + 0.6 = 1.3, so that the limit of 1 can
    // be seen.
    p.material.Ambient = {0.7f, 0.2f, 0.1f, 1.0f};
    p.material.Emissive = {0.6f, 0.1f, 0.0f, 1.0f};
    p.material.Specular = {0.3f, 0.2f, 0.1f, 1.0f};
    p.textureFactor = 0x80402010u;
  }
  // Stages are unbound first because the device holds a reference to each bound texture; only then
  // are the textures released, and the shared pointers are cleared last.
  void TearDown() override
  {
    for (int s = 0; s < 8; ++s)
      Device()->SetTexture(s, nullptr);
    m_texA.Release();
    m_texB.Release();
    m_env.Release();
    MaterialD3D::SetDevice(nullptr);
    TextureD3D::m_Device = nullptr;
  }

  IDirect3DDevice8* Device() { return m_device.Get(); }
  DWORD RenderState(D3DRENDERSTATETYPE s)
  {
    DWORD v = 0;
    Device()->GetRenderState(s, &v);
    return v;
  }
  DWORD StageState(int stage, D3DTEXTURESTAGESTATETYPE s)
  {
    DWORD v = 0;
    Device()->GetTextureStageState(stage, s, &v);
    return v;
  }
  // GetTexture adds a reference, which is given back at once. The returned pointer is therefore
  // only good for comparing, not for owning.
  IDirect3DBaseTexture8* Bound(int stage)
  {
    IDirect3DBaseTexture8* t = nullptr;
    Device()->GetTexture(stage, &t);
    if (t)
      t->Release();
    return t;
  }
  void Constant(int reg, float out[4]) { Device()->GetVertexShaderConstant(reg, out, 1); }
  // Hands over the record before each draw, so edits made between two draws take effect and
  // changes Render made to the material's own pass are replaced.
  void Draw(MaterialD3D::BLEND* blend = nullptr, float fade = 1.0f)
  {
    m_material.CompileShader(m_compiled);
    m_material.Render(0, blend, fade);
  }

  texfix::HeadlessDevice m_device;
  TextureD3D m_texA, m_texB, m_env;
  MaterialD3D m_material;
  MaterialD3D::COMPILED_SHADER m_compiled;
  // Passes point at this value: the pointer is non-null, which marks a pass as having a shader,
  // while the handle itself is 0.
  DWORD m_handle = 0; // stands for a shader handle entry
  float m_savedAmbient[3];
};

struct BlendCase {
  const char* name;
  MaterialD3D::BLEND blend;
  DWORD blendEnable, testEnable, alphaRef;
};

class MaterialBlendTest : public MaterialRenderTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(MaterialBlendTest, TheBlendRecordChoosesBlendingAndAlphaTest)
{
  const BlendCase& c = GetParam();
  m_compiled.passes[0].blend = c.blend;
  // A marker value: an opaque pass must leave the reference alone, so it is expected to read 0x55
  // again.
  Device()->SetRenderState(D3DRS_ALPHAREF, 0x55);
  Draw();
  EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), c.blendEnable);
  EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), c.testEnable);
  EXPECT_EQ(RenderState(D3DRS_ALPHAREF), c.alphaRef);
  // The compare function and the blend factors matter only while their feature is on, so they are
  // not checked for the other cases.
  if (c.testEnable) {
    EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), (DWORD)D3DCMP_GREATER);
  }
  if (c.blendEnable) {
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), c.blend.srcBlend);
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), c.blend.destBlend);
    EXPECT_EQ(RenderState(D3DRS_BLENDOP), c.blend.blendOp);
  }
}

// The first field switches the record on and the second then picks alpha test without blending.
// Opaque has the second field set but the first at 0, and gets neither. A true blend also tests
// alpha, with the low reference 0x10 in place of 0x80, so only nearly clear pixels are dropped.
INSTANTIATE_TEST_SUITE_P(
    Blends, MaterialBlendTest,
    ::testing::Values(BlendCase{"Opaque", {0, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD}, FALSE, FALSE, 0x55},
                      BlendCase{"AlphaTest", {1, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD}, FALSE, TRUE, 0x80},
                      BlendCase{"Blended",
                                {1, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_SUBTRACT},
                                TRUE,
                                TRUE,
                                0x10}),
    [](const ::testing::TestParamInfo<BlendCase>& i) { return std::string(i.param.name); });

// The override replaces the blend part alone: the texture factor still comes from the pass. The
// second draw raises Power from 0 to 8, which is what turns specular on.
TEST_F(MaterialRenderTest, ABlendOverrideWinsOverThePass)
{
  m_compiled.passes[0].blend = {1, 0, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD};
  MaterialD3D::BLEND opaque = {0, 0, 0, 0, 0};
  Draw(&opaque);
  EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), (DWORD)FALSE);
  EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0x80402010u);
  EXPECT_EQ(RenderState(D3DRS_DIFFUSEMATERIALSOURCE), (DWORD)D3DMCS_MATERIAL);
  EXPECT_EQ(RenderState(D3DRS_EMISSIVEMATERIALSOURCE), (DWORD)D3DMCS_MATERIAL);
  EXPECT_EQ(RenderState(D3DRS_SPECULARENABLE), (DWORD)FALSE);
  m_compiled.passes[0].material.Power = 8.0f;
  Draw();
  EXPECT_EQ(RenderState(D3DRS_SPECULARENABLE), (DWORD)TRUE);
}

// The fade multiplies alpha only, 0.8 * 0.5 = 0.4, both in the device material and in constant 36.
// A vertex shader is set so that the constants are written.
TEST_F(MaterialRenderTest, AFadeScalesTheDiffuseAlphaWithoutChangingThePass)
{
  m_compiled.passes[0].vertexShader = &m_handle;
  Draw(nullptr, 0.5f);
  D3DMATERIAL8 set;
  Device()->GetMaterial(&set);
  EXPECT_FLOAT_EQ(set.Diffuse.a, 0.4f);
  EXPECT_FLOAT_EQ(set.Diffuse.r, 0.5f);
  // Read before the next Draw hands the record over again, so an alpha overwritten by the fade
  // would show here.
  EXPECT_FLOAT_EQ(m_material.GetPass(0).material.Diffuse.a, 0.8f);
  float c[4];
  Constant(35, c); // ambient + emissive, each limited to 1
  // The sums are 1.3, 0.3 and 0.1, with 2 for alpha; red and alpha are cut to 1.
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[1], 0.3f);
  EXPECT_FLOAT_EQ(c[2], 0.1f);
  EXPECT_FLOAT_EQ(c[3], 1.0f);
  Constant(36, c);
  EXPECT_FLOAT_EQ(c[3], 0.4f);
  Constant(54, c);
  EXPECT_FLOAT_EQ(c[0], 0.3f);

  Draw(nullptr, 1.0f);
  Device()->GetMaterial(&set);
  EXPECT_FLOAT_EQ(set.Diffuse.a, 0.8f);
  Constant(36, c);
  EXPECT_FLOAT_EQ(c[1], 0.6f);
  EXPECT_FLOAT_EQ(c[3], 0.8f);
}

TEST_F(MaterialRenderTest, ABumpPassLightsItsAmbientFromTheSceneAndTurnsItsDiffuseWhite)
{
  float ambient[3] = {0.5f, 0.25f, 1.0f};
  float emissive[3] = {0.1f, 0.2f, 0.3f};
  m_material.SetColor(0, ambient, MaterialD3D::COLOR_AMBIENT);
  m_material.SetColor(0, emissive, MaterialD3D::COLOR_EMISSIVE);
  m_material.SetTexture(0, &m_texB, MaterialD3D::SLOT_BUMP);
  mattest::WorldRender().SetAmbient(0.4f, 0.8f, 0.5f);
  m_compiled.passes[0].vertexShader = &m_handle;
  m_compiled.passes[0].pixelShader = &m_handle;
  Draw();
  float c[4];
  Constant(35, c); // key 0 emissive + key 0 ambient x scene ambient
  EXPECT_FLOAT_EQ(c[0], 0.1f + 0.5f * 0.4f);
  EXPECT_FLOAT_EQ(c[1], 0.2f + 0.25f * 0.8f);
  EXPECT_FLOAT_EQ(c[2], 0.3f + 1.0f * 0.5f);
  EXPECT_FLOAT_EQ(c[3], 1.0f);
  Constant(36, c);
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[3], 0.8f);
  // The white is stored in the material's own pass and stays there after the draw, while alpha
  // keeps its 0.8.
  const D3DCOLORVALUE& kept = m_material.GetPass(0).material.Diffuse;
  EXPECT_EQ(kept.r, 1.0f);
  EXPECT_EQ(kept.g, 1.0f);
  EXPECT_EQ(kept.b, 1.0f);
  // The renderer is shared by all tests of the program, so the scene ambient has to be put back.
  mattest::WorldRender().SetAmbient(m_savedAmbient[0], m_savedAmbient[1], m_savedAmbient[2]);
}

// The four stages cover a plain texture, an environment map, a stage without a texture (-1) and a
// stage whose slot is empty.
TEST_F(MaterialRenderTest, FixedFunctionStagesAreWrittenAndTheirTexturesBound)
{
  m_material.SetTexture(0, &m_texA, 0);
  m_material.SetTexture(0, &m_env, MaterialD3D::SLOT_ENVIRONMENT);
  MaterialD3D::PASS& p = m_compiled.passes[0];
  p.numStages = 4;
  p.stages[0] = {D3DTOP_MODULATE, D3DTOP_DISABLE, 0, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0, 0, D3DTA_CURRENT, 0};
  p.stages[1] = {D3DTOP_LERP, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT,
                 0, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TEMP, MaterialD3D::SLOT_ENVIRONMENT};
  p.stages[2] = {D3DTOP_SELECTARG1, D3DTOP_DISABLE, 0, D3DTA_CURRENT, 0, 0, 0, 0, D3DTA_CURRENT, -1};
  p.stages[3] = {D3DTOP_MODULATE, D3DTOP_DISABLE, 0, D3DTA_TEXTURE, D3DTA_CURRENT, 0, 0, 0, D3DTA_CURRENT,
                 MaterialD3D::SLOT_SECOND};
  // Both stages get a texture beforehand, since otherwise unbinding and leaving alone would look
  // the same.
  m_texB.Set(2); // a slot of -1 unbinds the stage
  m_texB.Set(3); // an empty slot keeps what the stage had
  Draw();

  EXPECT_EQ(StageState(1, D3DTSS_COLOROP), (DWORD)D3DTOP_LERP);
  EXPECT_EQ(StageState(1, D3DTSS_COLORARG0), (DWORD)D3DTA_TEXTURE);
  EXPECT_EQ(StageState(1, D3DTSS_COLORARG1), (DWORD)D3DTA_TFACTOR);
  EXPECT_EQ(StageState(1, D3DTSS_ALPHAARG2), (DWORD)D3DTA_DIFFUSE);
  EXPECT_EQ(StageState(1, D3DTSS_RESULTARG), (DWORD)D3DTA_TEMP);
  // Stage 4 is the first one past the pass's four; disabling it ends the chain, so operations left
  // there by earlier draws have no effect.
  EXPECT_EQ(StageState(4, D3DTSS_COLOROP), (DWORD)D3DTOP_DISABLE);
  EXPECT_EQ(StageState(4, D3DTSS_ALPHAOP), (DWORD)D3DTOP_DISABLE);

  EXPECT_EQ(Bound(0), m_texA.GetTexture());
  EXPECT_EQ(StageState(0, D3DTSS_TEXCOORDINDEX), 0u);
  EXPECT_EQ(StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), (DWORD)D3DTTFF_DISABLE);
  EXPECT_EQ(Bound(1), m_env.GetTexture());
  EXPECT_EQ(StageState(1, D3DTSS_TEXCOORDINDEX), (DWORD)D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  EXPECT_EQ(StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), (DWORD)D3DTTFF_COUNT3);
  D3DMATRIX reflect;
  Device()->GetTransform(D3DTS_TEXTURE1, &reflect);
  // Reflection vectors run from -1 to 1, so a scale of 0.5 with an offset of 0.5 brings them into
  // the texture range: -1 becomes 0 and 1 becomes 1.
  EXPECT_EQ(reflect._11, 0.5f);
  EXPECT_EQ(reflect._33, 0.5f);
  EXPECT_EQ(reflect._42, 0.5f);
  EXPECT_EQ(reflect._44, 1.0f);
  EXPECT_EQ(Bound(2), nullptr);
  EXPECT_EQ(StageState(2, D3DTSS_TEXTURETRANSFORMFLAGS), (DWORD)D3DTTFF_COUNT2);
  EXPECT_EQ(Bound(3), m_texB.GetTexture());
}

// With both shaders set, the operations of used stages are not written, but textures, coordinate
// indices and transform flags still are.
TEST_F(MaterialRenderTest, ShaderPassesLeaveTheStageOperationsToTheShaders)
{
  m_material.SetTexture(0, &m_texA, 0);
  MaterialD3D::PASS& p = m_compiled.passes[0];
  p.numStages = 2;
  p.stages[0].slot = 0;
  p.stages[1].slot = 9;
  p.vertexShader = &m_handle;
  p.pixelShader = &m_handle;
  // These three states are set to values that differ from the expected ones, or in the case of ADD
  // must survive, so that each check can tell a write from no write.
  Device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
  Device()->SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 0);
  Device()->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  Draw();
  EXPECT_EQ(StageState(0, D3DTSS_COLOROP), (DWORD)D3DTOP_ADD);
  EXPECT_EQ(Bound(0), m_texA.GetTexture());
  // All four stages are checked although the pass uses two: each must read its own coordinate set
  // with no transform, so stage 3 goes from 0 to 3.
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(StageState(s, D3DTSS_TEXCOORDINDEX), DWORD(s));
    EXPECT_EQ(StageState(s, D3DTSS_TEXTURETRANSFORMFLAGS), (DWORD)D3DTTFF_DISABLE);
  }
  // Stage 2 is the first beyond numStages and is switched off even in a shader pass.
  EXPECT_EQ(StageState(2, D3DTSS_COLOROP), (DWORD)D3DTOP_DISABLE);
}

} // namespace
