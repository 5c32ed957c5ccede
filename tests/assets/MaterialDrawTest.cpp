// Compiled materials drawn on a headless device through the renderer's shaders: the pixels of
// a full-screen quad match the stage formula of the compiled pass applied to the texel colours
// and the vertex-lit diffuse colour of SunLightBasic.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "MaterialTestKit.h"
#include "TextureFixtures.h"
#include "ZRN_FileSystem.h"
#include "ZRN_MaterialManagerD3D.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_TextureManagerD3D.h"
#include "ZRN_World.h"

namespace {

// Draws compiled materials on an 8 x 8 headless device and compares one pixel with a colour
// computed on the CPU. The fixture sets up the file system, device, renderer and shaders in that
// order and undoes the global links afterwards. A test loads flat-coloured textures, compiles a
// material, predicts the result with the small colour functions and passes the material to
// DrawPass0. The comparison allows a small difference per channel for rounding.
struct Rgb {
  float r, g, b;
};

// Drops alpha. A byte of 0x80 becomes 128 / 255, about 0.502 and not exactly one half.
Rgb Unpack(uint32_t c) { return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f}; }
uint32_t Pack(const Rgb& c)
{
  // Clamping comes before scaling so that a value above 1 cannot spill into the neighbouring
  // channel; 0.5 gives 127.5 and rounds to 128.
  auto ch = [](float v) { return uint32_t(std::lround(std::min(std::max(v, 0.0f), 1.0f) * 255.0f)); };
  return ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}
Rgb Mul(const Rgb& a, const Rgb& b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb Lerp(const Rgb& weight, const Rgb& a, const Rgb& b) // weight x a + (1 - weight) x b
{
  return {weight.r * a.r + (1 - weight.r) * b.r, weight.g * a.g + (1 - weight.g) * b.g,
          weight.b * a.b + (1 - weight.b) * b.b};
}

bool RgbNear(uint32_t actual, uint32_t expected, int tolerance)
{
  // Visits the three colour bytes only, so alpha may differ. The bytes are made signed before
  // subtracting, otherwise a negative difference would wrap.
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

// Model::VERTEX: position, normal, texture coordinate.
struct PlainVertex {
  // Eight packed floats; the size of this struct is the stride of the draw call, so order and
  // count must match what the vertex shader reads.
  float x, y, z, nx, ny, nz, u, v;
};

class MaterialDrawTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // First, because the file system root and the texture files are relative to the working
    // directory.
    ASSERT_EQ(chdir(ZRN_TEST_OUT), 0);
    CreateFileSystem(true, ".", false);
    ASSERT_TRUE(m_device.Create(8, 8));
    m_render.reset(new RenderD3D());
    World::Instance()->SetRender(m_render.get());
    m_render->InitDevice(m_device.Get());
    ASSERT_TRUE(m_render->CreateShaderSet());
    Render3D::m_RenderType = 3;
  }
  void TearDown() override
  {
    Render3D::m_RenderType = 0;
    // Unbinds every stage so that the device gives up its references before the renderer cleans
    // up.
    for (int s = 0; s < 8; ++s)
      Device()->SetTexture(s, nullptr);
    m_render->Cleanup();
    // The renderer dies with the fixture, so the world is pointed back at the shared test
    // renderer.
    World::Instance()->SetRender(&mattest::WorldRender());
    TextureD3D::m_Device = nullptr;
    MaterialD3D::m_Device = nullptr;
    RenderD3D::m_Device = nullptr;
    DestroyFileSystem();
  }
  IDirect3DDevice8* Device() { return m_device.Get(); }

  TextureD3D* Texture(const char* name, uint32_t argb)
  {
    const std::string file = std::string(name) + ".tga";
    // All four texels are equal, so filtering and texture coordinates cannot change the sampled
    // colour.
    texfix::WriteBytes(file, texfix::FlatTga(2, 2, argb));
    TextureManagerD3D* textures = static_cast<TextureManagerD3D*>(m_render->GetTextureManager());
    TextureD3D* t = textures->GetFreeTexture();
    t->SetName(name);
    EXPECT_TRUE(t->LoadTex(file.c_str()));
    return textures->AddTexture(t);
  }

  // Draws a screen-filling quad facing the sun with pass 0 of the material and its shader.
  uint32_t DrawPass0(MaterialD3D& m)
  {
    // Opaque black, so a draw that produces nothing is seen as a wrong colour.
    Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    Device()->BeginScene();
    Device()->SetRenderState(D3DRS_ZENABLE, FALSE);
    Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m.Render(0, nullptr, 1.0f);
    Matrix44 world;
    world.Identity();
    m_render->SetShaderMatrices(world);
    m_render->ResetLights();
    // The direction equals the quad's normal, so the diffuse term has full strength with white
    // sunlight. Both constants are written after ResetLights and are what the draw uses.
    const float sun[4] = {1.0f, 1.0f, 1.0f, 1.0f}, toSun[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    Device()->SetVertexShaderConstant(RenderD3D::VC_LIGHT_COLOR, sun, 1);
    Device()->SetVertexShaderConstant(RenderD3D::VC_SUN_VECTOR, toSun, 1);
    EXPECT_NE(m.GetVShader(0), nullptr);
    EXPECT_EQ(Device()->SetVertexShader(*m.GetVShader(0)), D3D_OK);
    const PlainVertex quad[4] = {{-1, -1, 0.5f, 0, 0, 1, 0, 1},
                                 {-1, 1, 0.5f, 0, 0, 1, 0, 0},
                                 {1, -1, 0.5f, 0, 0, 1, 1, 1},
                                 {1, 1, 0.5f, 0, 0, 1, 1, 0}};
    EXPECT_EQ(Device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PlainVertex)), D3D_OK);
    Device()->EndScene();
    IDirect3DSurface8* target = nullptr;
    Device()->GetRenderTarget(&target);
    // Row 4, column 4 of the 8-pixel-wide target; the index depends on the size given to Create.
    const uint32_t pixel = texfix::ReadSurface(target)[4 * 8 + 4];
    // GetRenderTarget added a reference, which is given back here.
    target->Release();
    return pixel;
  }

  texfix::HeadlessDevice m_device;
  std::unique_ptr<RenderD3D> m_render;
};

// SunLightBasic with the quad facing the sun and no local light: diffuse x sun + ambient + emissive.
Rgb VertexLit(const Rgb& diffuse, const Rgb& ambientPlusEmissive)
{
  // Limited to 1 because the lit colour saturates before the texture stages use it.
  return {std::min(diffuse.r + ambientPlusEmissive.r, 1.0f), std::min(diffuse.g + ambientPlusEmissive.g, 1.0f),
          std::min(diffuse.b + ambientPlusEmissive.b, 1.0f)};
}

TEST_F(MaterialDrawTest, ABaseTextureIsModulatedByTheVertexLitDiffuse)
{
  const uint32_t texel = 0xFF80FF40u;
  MaterialD3D m;
  m.SetTexture(0, Texture("draw_base", texel), MaterialD3D::SLOT_BASE);
  float diffuse[3] = {0.8f, 0.6f, 1.0f}, ambient[3] = {0.1f, 0.2f, 0.0f};
  m.SetColor(0, diffuse, MaterialD3D::COLOR_DIFFUSE);
  m.SetColor(0, ambient, MaterialD3D::COLOR_AMBIENT);
  MaterialManagerD3D compiler;
  compiler.CompileMaterial(&m, m_render.get(), 3);
  ASSERT_EQ(mattest::StageText(m.GetPass(0).stages[0]), "MODULATE(TEXTURE,DIFFUSE)/DISABLE->CURRENT@0");

  const Rgb lit = VertexLit({0.8f, 0.6f, 1.0f}, {0.1f, 0.2f, 0.0f});
  // The lit colour is (0.9, 0.8, 1), so the texel 80FF40 becomes 73CC40.
  const uint32_t expected = Pack(Mul(Unpack(texel), lit));
  const uint32_t pixel = DrawPass0(m);
  EXPECT_TRUE(RgbNear(pixel, expected, 3)) << std::hex << pixel << " expected " << expected;
}

TEST_F(MaterialDrawTest, ASecondTextureIsBlendedByTheTextureFactorAndThenLit)
{
  const uint32_t baseTexel = 0xFFFF0080u, secondTexel = 0xFF00FF40u;
  MaterialD3D m;
  m.SetTexture(0, Texture("draw_one", baseTexel), MaterialD3D::SLOT_BASE);
  m.SetTexture(0, Texture("draw_two", secondTexel), MaterialD3D::SLOT_SECOND);
  m.SetTexBlend(MaterialD3D::TEXBLEND_LERP);
  float diffuse[3] = {0.5f, 1.0f, 0.75f}, none[3] = {0.0f, 0.0f, 0.0f};
  m.SetColor(0, diffuse, MaterialD3D::COLOR_DIFFUSE);
  m.SetColor(0, none, MaterialD3D::COLOR_AMBIENT);
  MaterialManagerD3D compiler;
  compiler.CompileMaterial(&m, m_render.get(), 3);
  ASSERT_EQ(m.GetPass(0).numStages, 3);

  // Stage 1: LERP(TFACTOR, CURRENT; TEXTURE) with the factor 0x80808080; stage 2: x diffuse.
  const Rgb factor = Unpack(0x808080u);
  // The second texel is the weight. Red has weight 0 and keeps the base, green has weight 1 and
  // takes the factor, and in blue both inputs are 0x80; after lighting the result is 808060.
  const Rgb blended = Lerp(Unpack(secondTexel), factor, Unpack(baseTexel));
  const uint32_t expected = Pack(Mul(blended, VertexLit({0.5f, 1.0f, 0.75f}, {0, 0, 0})));
  const uint32_t pixel = DrawPass0(m);
  EXPECT_TRUE(RgbNear(pixel, expected, 3)) << std::hex << pixel << " expected " << expected;
}

} // namespace
