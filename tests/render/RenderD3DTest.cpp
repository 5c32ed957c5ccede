// RenderD3D on a headless device: construction, device adoption, the capability level of
// cards of levels 0 to 3, ambient, sun and fog state (in the device and on pixels), the
// shader matrices, the normalizer cube map and clean-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "RenderD3DTestRig.h"
#include "ZRN_FileSystem.h"
#include "ZRN_MaterialD3D.h"
#include "ZRN_MaterialManagerD3D.h"
#include "ZRN_TextureManagerD3D.h"
#include "ZRN_Zarnith.h"

namespace {

using rtest::CapsLevel;
using rtest::Near;
using rtest::RenderRig;

// The 0xDEADBEEF start value makes a query that writes nothing fail the comparison instead of
// passing as FALSE or 0.
DWORD RenderState(IDirect3DDevice8* dev, D3DRENDERSTATETYPE state)
{
  DWORD value = 0xDEADBEEF;
  dev->GetRenderState(state, &value);
  return value;
}

// Direct3D passes float states such as the fog density as the float's bit pattern in a DWORD.
// 1.0f, for example, becomes 0x3F800000, not 1. The copy through memcpy avoids reading a float
// through a DWORD pointer.
DWORD Bits(float f)
{
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

TEST(RenderD3D, ConstructionDefaults)
{
  std::unique_ptr<RenderD3D> render(new RenderD3D());
  // Starting at -1, outside the colour range, shows that GetAmbient really writes its three
  // outputs.
  float r = -1, g = -1, b = -1;
  render->GetAmbient(r, g, b);
  EXPECT_EQ(r, 0.5f);
  EXPECT_EQ(g, 0.5f);
  EXPECT_EQ(b, 0.5f);
  // The packed default is 128 per channel, while SetAmbient truncates and would pack 0.5 as 127
  // (0x7F). The starting value therefore has to be checked apart from SetAmbient's packing.
  EXPECT_EQ(render->GetPackedAmbient(), 0x808080u);
  render->GetSunClr(r, g, b);
  EXPECT_EQ(r + g + b, 3.0f);
  // The expected direction is (0, -1, -2) divided by its length, the square root of 5: about (0,
  // -0.447, -0.894).
  const Vector3 sun = render->GetSunDir();
  EXPECT_NEAR(sun.x, 0.0f, 1e-6f);
  EXPECT_NEAR(sun.y, -1.0f / std::sqrt(5.0f), 1e-6f);
  EXPECT_NEAR(sun.z, -2.0f / std::sqrt(5.0f), 1e-6f);
  // The nines prove that GetFog fills in the colour even when the density it returns is 0.
  float fog[3] = {9, 9, 9};
  EXPECT_EQ(render->GetFog(fog), 0.0f);
  EXPECT_EQ(fog[0] + fog[1] + fog[2], 0.0f);
  EXPECT_NE(render->GetTextureManager(), nullptr);
  EXPECT_NE(render->GetMaterialManager(), nullptr);
  EXPECT_EQ(render->GetNumLocalLights(), 0);
  EXPECT_EQ(render->GetNumVShaders(), 0);
  // The device pointer is static, so this also requires that no test run earlier in the process
  // left a device behind.
  EXPECT_EQ(RenderD3D::m_Device, nullptr);
}

TEST(RenderD3D, WithoutADeviceNothingIsAskedOfIt)
{
  std::unique_ptr<RenderD3D> render(new RenderD3D());
  EXPECT_EQ(render->GetCapsLevel(), 0);
  EXPECT_FALSE(render->HasDeviceCap(RenderD3D::CAP_MULTIPLYADD));
  EXPECT_FALSE(render->CreateShaderSet());
  EXPECT_EQ(render->GetNumVShaders(), 0);
  // State is kept for the device to come.
  render->SetAmbient(0.25f, 0.25f, 0.25f);
  // From here to Present the test passes if the calls return with a null device; what they stored
  // is checked through the packed ambient colour below.
  float colour[3] = {1, 0, 0};
  render->SetFog(0.01f, colour);
  render->SetupSun();
  render->ResetLights();
  render->Present();
  // 0.25 * 255 = 63.75, truncated to 63 = 0x3F in each channel.
  EXPECT_EQ(render->GetPackedAmbient(), 0x3F3F3Fu);
}

// A call that comes too early must fail without using up the one-time creation: the same renderer
// succeeds once it has adopted the device. After Cleanup the outcome differs, as
// CleanupReleasesEverythingOnce shows.
TEST(RenderD3D, ShadersWaitForTheDevice)
{
  RenderRig rig;
  ASSERT_TRUE(rig.Create(false));
  EXPECT_FALSE(rig.render->CreateShaderSet());
  rig.render->InitDevice(rig.device);
  EXPECT_TRUE(rig.render->CreateShaderSet());
  EXPECT_EQ(rig.render->GetNumVShaders(), RenderD3D::NUM_VERTEX_SHADERS);
}

TEST(RenderD3D, ShaderSetIsCreatedOnceWithItsConstants)
{
  RenderRig rig;
  ASSERT_TRUE(rig.Create());
  ASSERT_TRUE(rig.render->CreateShaderSet());
  EXPECT_EQ(rig.render->GetNumVShaders(), RenderD3D::NUM_VERTEX_SHADERS);
  EXPECT_EQ(rig.render->GetNumPShaders(), RenderD3D::NUM_PIXEL_SHADERS);
  // One array holds both kinds, vertex shaders first. The non-zero check covers the whole array,
  // the uniqueness check just the vertex part.
  DWORD handles[RenderD3D::NUM_VERTEX_SHADERS + RenderD3D::NUM_PIXEL_SHADERS];
  for (int i = 0; i < RenderD3D::NUM_VERTEX_SHADERS; ++i) handles[i] = *rig.render->GetVShaderHandle(i);
  for (int i = 0; i < RenderD3D::NUM_PIXEL_SHADERS; ++i)
    handles[RenderD3D::NUM_VERTEX_SHADERS + i] = *rig.render->GetPShaderHandle(i);
  for (DWORD h : handles) EXPECT_NE(h, 0u);
  // std::unique finds equal neighbours only, so the handles are sorted first. It returns the end
  // of the range exactly when no handle occurs twice.
  std::sort(std::begin(handles), std::begin(handles) + RenderD3D::NUM_VERTEX_SHADERS);
  EXPECT_EQ(std::unique(std::begin(handles), std::begin(handles) + RenderD3D::NUM_VERTEX_SHADERS),
            std::begin(handles) + RenderD3D::NUM_VERTEX_SHADERS);

  // Registers c50 to c52 hold three unit vectors at right angles to each other. For c50, 0.1667 +
  // 0.5 + 0.3333 = 1; for c50 and c51 the dot product is 0.1667 - 0.5 + 0.3333 = 0. The comparison
  // below is exact, so these literals must keep the same digits as the values the renderer writes.
  struct Constant {
    int reg;
    float x, y, z, w;
  } constants[] = {{0, 0, 0, 0, 0},
                   {1, 1, 1, 1, 1},
                   {18, 0.5f, 0.5f, 0.5f, 0.5f},
                   {55, 32, 32, 32, 32},
                   {50, -0.408248f, 0.707107f, 0.577350f, 1},
                   {51, -0.408248f, -0.707107f, 0.577350f, 1},
                   {52, 0.866025f, 0, 0.577350f, 1}};
  for (const Constant& c : constants) {
    float v[4];
    rig.device->GetVertexShaderConstant(DWORD(c.reg), v, 1);
    EXPECT_EQ(v[0], c.x) << "c" << c.reg;
    EXPECT_EQ(v[1], c.y) << "c" << c.reg;
    EXPECT_EQ(v[2], c.z) << "c" << c.reg;
    EXPECT_EQ(v[3], c.w) << "c" << c.reg;
  }

  // A second call creates nothing: the handles stay, the constants are not written again.
  const float marker[4] = {7, 7, 7, 7};
  // c55 held 32 after the first creation. If either call below wrote the constants again, the 7
  // would be lost.
  rig.device->SetVertexShaderConstant(55, marker, 1);
  const DWORD first = *rig.render->GetVShaderHandle(RenderD3D::VS_DOT3_POINTLIGHT);
  EXPECT_TRUE(rig.render->CreateShaderSet());
  rig.render->CreateShaders();
  EXPECT_EQ(*rig.render->GetVShaderHandle(RenderD3D::VS_DOT3_POINTLIGHT), first);
  EXPECT_EQ(rig.render->GetNumVShaders(), RenderD3D::NUM_VERTEX_SHADERS);
  float v[4];
  rig.device->GetVertexShaderConstant(55, v, 1);
  EXPECT_EQ(v[0], 7.0f);
}

// Each row gives a simulated card and what the renderer must make of it. The pixel shader level is
// a separate figure from the capability level: card 2 has level 2 but pixel shader level 1.
TEST(RenderD3D, CapabilityLevelOfEachCard)
{
  struct Case {
    int card;
    int level;
    int tableFogAfterAdoption;
    int pixelShaderLevel;
    bool multiplyAdd, addSigned, tweening;
  } cases[] = {
      {0, 0, 1, 0, false, false, false},
      {1, 1, 0, 0, true, true, true},
      {2, 2, 0, 1, true, true, true},
      {3, 3, 0, 3, true, true, true},
  };
  for (const Case& c : cases) {
    // The card must be in place before the rig is created, because adopting the device already
    // acts on the capabilities.
    CapsLevel card(c.card);
    // The global is set again for each card, since adoption on the previous one may have cleared
    // it. Without this, card 1 would pass on the 0 left by an earlier run.
    g_bUseTableFog = 1;
    RenderRig rig;
    ASSERT_TRUE(rig.Create());
    EXPECT_EQ(g_bUseTableFog, c.tableFogAfterAdoption) << "card " << c.card;
    EXPECT_EQ(rig.render->GetPixelShaderLevel(), c.pixelShaderLevel) << "card " << c.card;
    EXPECT_EQ(rig.render->GetCapsLevel(), c.level) << "card " << c.card;
    EXPECT_EQ(rig.render->HasDeviceCap(RenderD3D::CAP_MULTIPLYADD), c.multiplyAdd) << "card " << c.card;
    EXPECT_EQ(rig.render->HasDeviceCap(RenderD3D::CAP_ADDSIGNED), c.addSigned) << "card " << c.card;
    EXPECT_EQ(rig.render->HasDeviceCap(RenderD3D::CAP_TWEENING), c.tweening) << "card " << c.card;
    // Both flags agree in each row of the table, so asking for them together must give the same
    // answer as asking for one.
    EXPECT_EQ(rig.render->HasDeviceCap(RenderD3D::CAP_MULTIPLYADD | RenderD3D::CAP_ADDSIGNED), c.multiplyAdd);
  }
}

TEST(RenderD3D, ClassifyingAFourTextureCardSwitchesTableFogOff)
{
  CapsLevel card(2);
  RenderRig rig;
  ASSERT_TRUE(rig.Create(false));
  RenderD3D::m_Device = rig.device;  // the device without adoption, which would clear it too
  g_bUseTableFog = 1;
  EXPECT_EQ(rig.render->GetCapsLevel(), 2);
  EXPECT_EQ(g_bUseTableFog, 0);
  // A level-1 card leaves the setting alone.
  CapsLevel weaker(1);
  g_bUseTableFog = 1;
  EXPECT_EQ(rig.render->GetCapsLevel(), 1);
  EXPECT_EQ(g_bUseTableFog, 1);
  // The test set this static by hand without InitDevice, so it also clears it by hand; other tests
  // expect to start without a device.
  RenderD3D::m_Device = nullptr;
}

TEST(RenderD3D, DeviceCapsAreReadOnceAndLevelsEveryTime)
{
  RenderRig rig;
  CapsLevel strong(3);
  ASSERT_TRUE(rig.Create());
  EXPECT_TRUE(rig.render->HasDeviceCap(RenderD3D::CAP_MULTIPLYADD));
  // On a new renderer card 0 reports no CAP_MULTIPLYADD, as the table of CapabilityLevelOfEachCard
  // shows. A true answer after this switch can therefore come only from the value read earlier.
  CapsLevel weak(0);
  EXPECT_TRUE(rig.render->HasDeviceCap(RenderD3D::CAP_MULTIPLYADD));  // the cache
  EXPECT_EQ(rig.render->GetCapsLevel(), 0);                          // read each time
}

TEST(RenderD3D, AdoptionHappensOnceAndSetsUpMaterialZero)
{
  RenderRig rig, other;
  ASSERT_TRUE(other.Create(false));  // a second device, its renderer never adopting it
  ASSERT_TRUE(rig.Create());
  // Three classes each keep their own static device pointer, and adoption has to fill them all in.
  EXPECT_EQ(RenderD3D::m_Device, rig.device);
  EXPECT_EQ(TextureD3D::m_Device, rig.device);
  EXPECT_EQ(MaterialD3D::m_Device, rig.device);
  EXPECT_EQ(RenderState(rig.device, D3DRS_NORMALIZENORMALS), DWORD(TRUE));
  EXPECT_EQ(RenderState(rig.device, D3DRS_LOCALVIEWER), DWORD(TRUE));
  auto* materials = static_cast<MaterialManagerD3D*>(rig.render->GetMaterialManager());
  ASSERT_EQ(materials->GetNumMaterials(), 1);
  auto* zero = static_cast<MaterialD3D*>(rig.render->GetMaterialIndex(0));
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->GetTexture(0, 0), nullptr);
  EXPECT_GE(zero->GetNumPasses(), 1);  // compiled on adoption
  // A second device offered later is not taken.
  rig.render->InitDevice(other.device);
  EXPECT_EQ(RenderD3D::m_Device, rig.device);
  // The count also shows that the refused offer did not set up material zero a second time.
  EXPECT_EQ(materials->GetNumMaterials(), 1);
}

TEST(RenderD3D, AmbientIsPackedChannelByChannel)
{
  RenderRig rig;
  ASSERT_TRUE(rig.Create());
  // Each channel is multiplied by 255, truncated and cut to its low byte, red in bits 16 to 23. So
  // 0.5 gives 127 = 0x7F and 0.75 gives 191 = 0xBF, while a value above 1 wraps around instead of
  // saturating.
  struct Case {
    float r, g, b;
    DWORD packed;
  } cases[] = {
      {1.2f, 0.5f, 0.0f, 0x327F00},  // 306 & 0xFF = 0x32
      {0.25f, 0.5f, 0.75f, 0x3F7FBF},
      {1.0f, 1.0f, 1.0f, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    rig.render->SetAmbient(c.r, c.g, c.b);
    EXPECT_EQ(rig.render->GetPackedAmbient(), c.packed);
    EXPECT_EQ(RenderState(rig.device, D3DRS_AMBIENT), c.packed);
    float r, g, b;
    rig.render->GetAmbient(r, g, b);
    // The floats come back exactly as given, including 1.2; truncation and wrapping affect just
    // the packed form.
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
}

// A fixed-function lit quad covering the screen, normal towards the viewer.
void DrawLitQuad(IDirect3DDevice8* dev, const D3DMATERIAL8& material)
{
  struct V {
    float x, y, z, nx, ny, nz;
  } quad[4] = {{-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}, {-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}};
  // With all three transforms at identity the vertex positions are already clip coordinates:
  // corners at -1 and 1 reach the edges of the target, and z = 0.5 lies inside the 0 to 1 depth
  // range.
  Matrix44 identity;
  identity.Identity();
  dev->SetTransform(D3DTS_WORLD, &identity);
  dev->SetTransform(D3DTS_VIEW, &identity);
  dev->SetTransform(D3DTS_PROJECTION, &identity);
  dev->SetMaterial(&material);
  dev->SetRenderState(D3DRS_LIGHTING, TRUE);
  // Without culling, the winding of the strip doesn't matter.
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  // Stage 0 passes the lit vertex colour through unchanged, so a texture left bound by earlier
  // drawing can't alter the pixel.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  // A vertex format code in place of a shader handle selects the fixed-function vertex stage,
  // which applies the material, lights and fog.
  dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
  dev->SetPixelShader(0);
  dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
}

TEST(RenderD3D, AmbientAndSunLightTheFixedFunctionPath)
{
  RenderRig rig;
  ASSERT_TRUE(rig.Create());
  // With black diffuse and no lights on, the pixel is the material's ambient times the ambient
  // state, here 0x3F7FBF. The diffuse alpha stays 1 because the lit vertex takes its alpha from
  // there.
  D3DMATERIAL8 ambientOnly = {};
  ambientOnly.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
  ambientOnly.Diffuse = D3DCOLORVALUE{0, 0, 0, 1};
  rig.render->ResetLights();
  rig.render->SetAmbient(0.25f, 0.5f, 0.75f);
  rig.Clear();
  DrawLitQuad(rig.device, ambientOnly);
  EXPECT_TRUE(Near(rig.Pixel(32, 32), 0xFF3F7FBF, 2));

  // The sun: device light 0 along the sun direction in the sun colour.
  D3DMATERIAL8 diffuseOnly = {};
  diffuseOnly.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
  rig.render->SetAmbient(0, 0, 0);
  rig.render->SetSunClr(0.8f, 0.4f, 0.2f);
  // The length of 3 is deliberate: the device light's direction must read 1 below, so the vector
  // has to be normalized on the way.
  Vector3 down(0.0f, 0.0f, 3.0f);  // away from the viewer, onto the quad
  rig.render->SetSunDir(down);
  // SetupSun carries the stored direction and colour to device light 0, so it has to follow the
  // setters; the same holds for the second direction further down.
  rig.render->SetupSun();
  D3DLIGHT8 light;
  ASSERT_EQ(rig.device->GetLight(0, &light), D3D_OK);
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(light.Direction.z, 1.0f);
  EXPECT_EQ(light.Range, 100000.0f);
  EXPECT_EQ(light.Ambient.r + light.Ambient.g + light.Ambient.b, 0.0f);
  EXPECT_EQ(light.Specular.g, 0.4f);
  BOOL on = FALSE;
  rig.device->GetLightEnable(0, &on);
  EXPECT_TRUE(on);
  rig.Clear();
  DrawLitQuad(rig.device, diffuseOnly);
  // The light meets the quad head on, so the factor is 1 and the pixel is the sun colour: 0.8 *
  // 255 = 204 = 0xCC, 0.4 gives 0x66 and 0.2 gives 0x33.
  EXPECT_TRUE(Near(rig.Pixel(32, 32), 0xFFCC6633, 2));
  // A sun along the surface lights nothing.
  Vector3 across(1.0f, 0.0f, 0.0f);
  // This direction is at right angles to the quad's normal, so the dot product is 0 and the
  // diffuse term vanishes.
  rig.render->SetSunDir(across);
  rig.render->SetupSun();
  rig.Clear();
  DrawLitQuad(rig.device, diffuseOnly);
  EXPECT_TRUE(Near(rig.Pixel(32, 32), 0xFF000000, 2));
}

TEST(RenderD3D, FogStates)
{
  RenderRig rig;
  ASSERT_TRUE(rig.Create());
  IDirect3DDevice8* dev = rig.device;
  float blue[3] = {0, 0, 1}, red[3] = {1, 0, 0}, out[3];

  // Density 0 switches fog off and keeps the colour.
  rig.render->SetFog(0.0f, blue);
  EXPECT_EQ(RenderState(dev, D3DRS_FOGENABLE), DWORD(FALSE));
  EXPECT_EQ(rig.render->GetFog(out), 0.0f);
  EXPECT_EQ(out[2], 1.0f);

  // No colour is black.
  rig.render->SetFog(0.002f, nullptr);
  EXPECT_EQ(RenderState(dev, D3DRS_FOGENABLE), DWORD(TRUE));
  EXPECT_EQ(RenderState(dev, D3DRS_FOGCOLOR), 0xFF000000u);
  EXPECT_EQ(RenderState(dev, D3DRS_FOGDENSITY), Bits(0.002f));

  // Table or vertex fog, exponential either way.
  g_bUseTableFog = 1;
  // The global is read at each SetFog call, so changing it takes effect with the next call, which
  // must also switch the other fog mode to NONE.
  rig.render->SetFog(0.01f, red);
  EXPECT_EQ(RenderState(dev, D3DRS_FOGCOLOR), 0xFFFF0000u);
  EXPECT_EQ(RenderState(dev, D3DRS_FOGTABLEMODE), DWORD(D3DFOG_EXP));
  EXPECT_EQ(RenderState(dev, D3DRS_FOGVERTEXMODE), DWORD(D3DFOG_NONE));
  g_bUseTableFog = 0;
  // Switched on beforehand, so that FALSE below proves SetFog itself turns range fog off.
  dev->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
  rig.render->SetFog(0.01f, red);
  EXPECT_EQ(RenderState(dev, D3DRS_FOGTABLEMODE), DWORD(D3DFOG_NONE));
  EXPECT_EQ(RenderState(dev, D3DRS_FOGVERTEXMODE), DWORD(D3DFOG_EXP));
  EXPECT_EQ(RenderState(dev, D3DRS_RANGEFOGENABLE), DWORD(FALSE));

  // Colour channels are packed like the ambient colour.
  float bright[3] = {1.2f, 0.5f, 0.0f};
  rig.render->SetFog(0.5f, bright);
  EXPECT_EQ(RenderState(dev, D3DRS_FOGCOLOR), 0xFF327F00u);

  // One saved pair: the second push overwrites the first.
  rig.render->SetFog(0.001f, blue);
  rig.render->PushFog();
  rig.render->SetFog(0.002f, red);
  rig.render->PushFog();
  rig.render->DisableFog();
  EXPECT_EQ(RenderState(dev, D3DRS_FOGENABLE), DWORD(FALSE));
  EXPECT_EQ(rig.render->GetFog(out), 0.002f);  // disabling changes no stored value
  // Density and colour are both overwritten before the pop, so 0.002 and red can come back only
  // from the saved pair. The first push, 0.001 and blue, is gone.
  rig.render->SetFog(0.0f, blue);
  rig.render->PopFog();
  EXPECT_EQ(rig.render->GetFog(out), 0.002f);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(RenderState(dev, D3DRS_FOGENABLE), DWORD(TRUE));
  EXPECT_EQ(RenderState(dev, D3DRS_FOGCOLOR), 0xFFFF0000u);

  // Blanking for additive passes and back.
  rig.render->BlankFogColor();
  // An additive pass would add the fog colour once more on top of the surface, while black adds
  // nothing. Blanking clears the whole state, top byte included; restoring packs the stored red
  // again with 0xFF on top.
  EXPECT_EQ(RenderState(dev, D3DRS_FOGCOLOR), 0u);
  rig.render->RestoreFogColor();
  EXPECT_EQ(RenderState(dev, D3DRS_FOGCOLOR), 0xFFFF0000u);
}

TEST(RenderD3D, FogOnPixels)
{
  // Vertex fog (cards from level 1 on) through the fixed-function vertex stage: the quad
  // lies at eye depth 0.5, so density 2 leaves exp(-1) of the white surface over red fog.
  RenderRig rig;
  ASSERT_TRUE(rig.Create());
  // The expected pixels hold for vertex fog, so the test stops here if adoption left table fog on.
  ASSERT_EQ(g_bUseTableFog, 0);
  D3DMATERIAL8 white = {};
  white.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
  white.Diffuse = D3DCOLORVALUE{0, 0, 0, 1};
  rig.render->ResetLights();
  rig.render->SetAmbient(1, 1, 1);
  float red[3] = {1, 0, 0};
  const float f = std::exp(-1.0f);
  // Blending gives f * white + (1 - f) * red. Red stays at 1, while green and blue drop to f =
  // 0.368, about 94 of 255.
  const uint32_t fogged = rtest::Pack(rtest::Rgba{1.0f, f, f, 1.0f});
  // The steps share one renderer and run in order, each starting from the fog state the last one
  // left; "popped" needs the pair saved by the step before it. The lambdas capture nothing, which
  // lets them convert to plain function pointers.
  struct Step {
    const char* what;
    void (*apply)(RenderD3D*, float*);
    uint32_t expected;
  } steps[] = {
      {"fog on", [](RenderD3D* r, float* c) { r->SetFog(2.0f, c); }, fogged},
      {"pushed, then disabled", [](RenderD3D* r, float*) { r->PushFog(), r->DisableFog(); }, 0xFFFFFFFF},
      {"popped", [](RenderD3D* r, float*) { r->PopFog(); }, fogged},
      {"density 0", [](RenderD3D* r, float* c) { r->SetFog(0.0f, c); }, 0xFFFFFFFF},
  };
  for (const Step& s : steps) {
    s.apply(rig.render.get(), red);
    rig.Clear();
    // DrawLitQuad sets no fog state, so the step just applied decides the result.
    DrawLitQuad(rig.device, white);
    EXPECT_TRUE(Near(rig.Pixel(32, 32), s.expected, 3)) << s.what;
  }
}

TEST(RenderD3D, ShaderMatricesFollowTheRegisterMap)
{
  RenderRig rig;
  ASSERT_TRUE(rig.Create());
  // These are references to the renderer's own matrices; changing them here is what
  // SetShaderMatrices later reads.
  Matrix44& view = rig.render->GetViewMatrix();
  Matrix44& proj = rig.render->GetProjMatrix();
  view.LookAt(Vector3(0, -50, 20), Vector3(0, 0, 0), Vector3(0, 0, 1));
  proj.ProjPersp(60.0f, 1.0f);
  // The camera position is stored apart from the view matrix and has to be set to match it;
  // register c53 is checked against it.
  rig.render->m_CamPos = Vector3(0, -50, 20);
  Matrix44 world;
  world.EulerToMatrix(0.3f, 0.2f, 0.1f);
  world.SetVector(Vector3(5, 6, 7), 3);
  rig.render->SetShaderMatrices(world);

  // The matrix is taken by value, so transposing it leaves the caller's copy alone. Its elements
  // are then compared row by row, four floats to a register.
  auto expectRows = [&](int reg, Matrix44 m, bool transpose, int rows) {
    if (transpose) m.Transpose();
    float c[16];
    rig.device->GetVertexShaderConstant(DWORD(reg), c, DWORD(rows));
    for (int i = 0; i < rows * 4; ++i) EXPECT_NEAR(c[i], (&m._11)[i], 1e-4f) << "c" << reg + i / 4 << "[" << i % 4 << "]";
  };
  Matrix44 worldView = world * view;
  Matrix44 inverse = worldView;
  inverse.Inverse();
  // Points are row vectors here, so a shader working with one dot product per register needs the
  // matrix columns in the registers, hence the transpose. The inverse goes in untransposed and
  // with three rows: dot products with its rows apply the inverse transpose, the correct transform
  // for normals even under uneven scale.
  expectRows(2, worldView * proj, true, 4);
  expectRows(6, worldView, true, 4);
  expectRows(10, inverse, false, 3);
  expectRows(13, world, true, 4);
  float cam[4];
  rig.device->GetVertexShaderConstant(53, cam, 1);
  EXPECT_EQ(cam[0], 0.0f);
  EXPECT_EQ(cam[1], -50.0f);
  EXPECT_EQ(cam[2], 20.0f);
}

TEST(RenderD3D, AnObjectDrawnThroughTheShaderMatricesLandsWhereTheCameraPutsIt)
{
  RenderRig rig;
  ASSERT_TRUE(rig.Create());
  ASSERT_TRUE(rig.render->CreateShaderSet());
  rig.render->GetViewMatrix().LookAt(Vector3(0, -50, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
  rig.render->GetProjMatrix().ProjPersp(60.0f, 1.0f);
  Matrix44 world;
  world.Identity();
  // Row 3 holds the translation, so this places the model at (10, 0, 8).
  world.SetVector(Vector3(10, 0, 8), 3);
  rig.render->SetShaderMatrices(world);
  // SunLightBasic lit by its ambient term only: white.
  const float zero[4] = {0, 0, 0, 0}, one[4] = {1, 1, 1, 1};
  // c38 to c41 are the local light colours. Constants persist on the device, so each term that
  // could add light is cleared explicitly, including c50, which CreateShaderSet fills.
  for (int reg : {19, 38, 39, 40, 41}) rig.device->SetVertexShaderConstant(DWORD(reg), zero, 1);
  rig.device->SetVertexShaderConstant(35, one, 1);
  rig.device->SetVertexShaderConstant(36, one, 1);
  rig.device->SetVertexShaderConstant(50, zero, 1);
  DWORD white = 0;
  // The headless device accepts shader source text through the DWORD pointer. This one outputs the
  // vertex colour alone, so full ambient light must give exactly white.
  const char* text = "void main() { oC0 = v0; }";
  ASSERT_EQ(rig.device->CreatePixelShader(reinterpret_cast<const DWORD*>(text), &white), D3D_OK);
  struct V {
    // The triangle stands in the plane y = 0 with normals along -y, towards the camera at y = -50.
    float x, y, z, nx, ny, nz, u, v;
  } tri[3] = {{-4, 0, -4, 0, -1, 0, 0, 0}, {4, 0, -4, 0, -1, 0, 0, 0}, {0, 0, 4, 0, -1, 0, 0, 0}};
  rig.Clear();
  rig.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  rig.device->SetRenderState(D3DRS_FOGENABLE, FALSE);
  rig.device->SetVertexShader(*rig.render->GetVShaderHandle(RenderD3D::VS_SUNLIGHT_BASIC));
  rig.device->SetPixelShader(white);
  ASSERT_EQ(rig.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
  // The model-space origin of the triangle's box, (10, 0, 8) in the world, on the screen.
  Vector3 centre = Vector3(10, 0, 8) * (rig.render->GetViewMatrix() * rig.render->GetProjMatrix());
  // Maps -1..1 to the 64 pixel target, with y flipped because rows count downwards: x = 0.25 lands
  // in column 40, y = 0.25 in row 24.
  const int px = int(std::lround((centre.x + 1) * 32)), py = int(std::lround((1 - centre.y) * 32));
  // Keeping px between 5 and 59 puts the mirrored column 64 - px in the same range, so both reads
  // stay on the target.
  ASSERT_GT(px, 4);
  ASSERT_LT(px, 60);
  EXPECT_EQ(rig.Pixel(px, py), 0xFFFFFFFFu) << px << ", " << py;
  EXPECT_EQ(rig.Pixel(64 - px, py), 0xFF000000u);  // mirrored across the screen: empty
  // Unbound before it is deleted, so the device isn't left with a deleted shader selected.
  rig.device->SetPixelShader(0);
  rig.device->DeletePixelShader(white);
}

// A DDS cube map of 4 x 4 A8R8G8B8 faces, each face one colour.
void WriteCubeDds(const char* path)
{
  FILE* f = std::fopen(path, "wb");
  // A failed ASSERT returns from this helper only; the calling test runs on.
  ASSERT_NE(f, nullptr);
  // 32 DWORDs make 128 bytes: the 4-byte signature and the 124-byte header, whose size field
  // doesn't count the signature. Fields not set below stay 0, among them the mip count, as no
  // smaller levels follow.
  uint32_t header[32] = {};
  header[0] = 0x20534444;  // "DDS "
  header[1] = 124;
  header[2] = 0x1007;      // caps, height, width, pixel format
  header[3] = 4;           // height
  header[4] = 4;           // width
  // Four texels of four bytes make a row of 16 bytes.
  header[5] = 16;          // pitch
  header[19] = 32;         // pixel format size
  header[20] = 0x41;       // RGB with alpha
  header[22] = 32;
  header[23] = 0x00FF0000;
  header[24] = 0x0000FF00;
  header[25] = 0x000000FF;
  header[26] = 0xFF000000;
  header[27] = 0x1008;     // complex texture
  header[28] = 0xFE00;     // cube map with all six faces
  std::fwrite(header, 4, 32, f);
  for (int face = 0; face < 6; ++face)
    for (int i = 0; i < 16; ++i) {
      // The red channel tells the faces apart: face 0 is opaque black, face 5 has red 200 and is
      // 0xFFC80000.
      const uint32_t texel = 0xFF000000u | uint32_t(face * 40) << 16;
      std::fwrite(&texel, 4, 1, f);
    }
  std::fclose(f);
}

TEST(RenderD3D, NormalizerCubeMapFromLevelTwoOn)
{
  // The cube map is read from the data root, the current folder of the test.
  char savedRoot[sizeof(Zarnith::m_szRoot)];
  // The root is a global buffer that other tests use too, so the whole array is saved here and
  // copied back at the end.
  std::memcpy(savedRoot, Zarnith::m_szRoot, sizeof(savedRoot));
  std::strcpy(Zarnith::m_szRoot, ".");
  ASSERT_TRUE(CreateFileSystem(true, nullptr, false));
  WriteCubeDds("normalizer_cubemap.dds");
  struct Case {
    int level;
    bool loaded;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}};
  for (const Case& c : cases) {
    RenderRig rig;
    ASSERT_TRUE(rig.Create());
    // Loading depends on the render type and not on the card, so the level is set after Create and
    // before the load.
    Render3D::SetRenderType(c.level);
    rig.render->LoadNormalizerCubemap();
    EXPECT_EQ(rig.render->GetNormalizerCubemap() != nullptr, c.loaded) << "level " << c.level;
    if (!c.loaded) continue;
    // Set to a different filter first, so that NONE afterwards shows that binding changed it.
    rig.device->SetTextureStageState(2, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    rig.render->BindNormalizerCubemap(2);
    IDirect3DBaseTexture8* bound = nullptr;
    rig.device->GetTexture(2, &bound);
    EXPECT_EQ(bound, rig.render->GetNormalizerCubemap());
    // GetTexture adds a reference for the caller, which has to be given back or the cube map would
    // outlive Cleanup.
    if (bound) bound->Release();
    const D3DTEXTURESTAGESTATETYPE clamped[] = {D3DTSS_ADDRESSU, D3DTSS_ADDRESSV, D3DTSS_ADDRESSW};
    for (D3DTEXTURESTAGESTATETYPE s : clamped) {
      DWORD v = 0;
      rig.device->GetTextureStageState(2, s, &v);
      EXPECT_EQ(v, DWORD(D3DTADDRESS_CLAMP));
    }
    DWORD mip = 0;
    rig.device->GetTextureStageState(2, D3DTSS_MIPFILTER, &mip);
    EXPECT_EQ(mip, DWORD(D3DTEXF_NONE));
    // A bound texture is also referenced by the device, so the stage is emptied before the
    // renderer releases its own.
    rig.device->SetTexture(2, nullptr);
    // Released with the other device objects, before the device goes.
    rig.render->Cleanup();
    EXPECT_EQ(rig.render->GetNormalizerCubemap(), nullptr);
  }
  // Deleting the file sets up the missing-file case below, at level 3, where a load is attempted.
  std::remove("normalizer_cubemap.dds");

  // Missing: reported (message box, log) and the renderer goes on without it; binding it
  // then changes nothing.
  RenderRig rig;
  ASSERT_TRUE(rig.Create());
  Render3D::SetRenderType(3);
  rig.render->LoadNormalizerCubemap();
  EXPECT_EQ(rig.render->GetNormalizerCubemap(), nullptr);
  rig.render->BindNormalizerCubemap(3);
  IDirect3DBaseTexture8* bound = nullptr;
  rig.device->GetTexture(3, &bound);
  EXPECT_EQ(bound, nullptr);
  // The render type is static and would carry over into later tests, so it goes back to 0.
  Render3D::SetRenderType(0);
  DestroyFileSystem();
  std::memcpy(Zarnith::m_szRoot, savedRoot, sizeof(savedRoot));
}

TEST(RenderD3D, CleanupReleasesEverythingOnce)
{
  RenderRig rig;
  ASSERT_TRUE(rig.Create());
  ASSERT_TRUE(rig.render->CreateShaderSet());
  // Cleanup sets the renderer's handle slots to 0, so the values are copied first; otherwise the
  // device couldn't be asked about them afterwards.
  const DWORD vs = *rig.render->GetVShaderHandle(RenderD3D::VS_SUNLIGHT_BASIC);
  const DWORD ps = *rig.render->GetPShaderHandle(RenderD3D::PS_BLUR);
  rig.render->Cleanup();
  EXPECT_EQ(rig.render->GetTextureManager(), nullptr);
  EXPECT_EQ(rig.render->GetMaterialManager(), nullptr);
  EXPECT_EQ(rig.render->GetMaterialIndex(0), nullptr);
  EXPECT_EQ(rig.render->GetNumVShaders(), 0);
  EXPECT_EQ(rig.render->GetNumPShaders(), 0);
  EXPECT_EQ(*rig.render->GetVShaderHandle(RenderD3D::VS_SUNLIGHT_BASIC), 0u);
  EXPECT_FALSE(RenderD3D::m_bDeviceAdopted);
  // Zeroed slots alone wouldn't prove a release. The device refusing the old handles shows that
  // the shaders were deleted there too.
  EXPECT_NE(rig.device->SetVertexShader(vs), D3D_OK);  // deleted on the device
  EXPECT_NE(rig.device->SetPixelShader(ps), D3D_OK);
  rig.render->Cleanup();  // a second clean-up finds nothing left
  // The shaders are made once per renderer: none are made again, and none exist.
  EXPECT_FALSE(rig.render->CreateShaderSet());
  EXPECT_EQ(rig.render->GetNumVShaders(), 0);
}

}  // namespace
