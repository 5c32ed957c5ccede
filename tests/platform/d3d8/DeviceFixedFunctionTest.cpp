// The fixed-function stages reached through the device, alone and paired with engine shaders
// (the saver's usual pairing is an engine vertex shader with the fixed-function texture
// stages).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "D3D8TestDevice.h"

namespace {

using d3dtest::ScreenVertex;
using d3dtest::TestDevice;

// The shader creation calls take a DWORD pointer, while the shaders here are source text. Only the
// pointer's type changes, not the characters behind it.
const DWORD* Text(const char* glsl) { return reinterpret_cast<const DWORD*>(glsl); }

// Makes a square texture with one level from tightly packed texels, size x size x texelBytes bytes
// in all. Returns null if creation fails; otherwise the caller owns one reference and must release
// it.
IDirect3DTexture8* MakeTexture(IDirect3DDevice8* dev, D3DFORMAT format, UINT size, const void* texels, UINT texelBytes) {
  IDirect3DTexture8* texture = nullptr;
  if (FAILED(dev->CreateTexture(size, size, 1, 0, format, D3DPOOL_MANAGED, &texture))) return nullptr;
  D3DLOCKED_RECT r;
  texture->LockRect(0, &r, nullptr, 0);
  // Copied row by row because the locked rows are Pitch bytes apart, which need not equal the
  // packed row length of the source.
  for (UINT y = 0; y < size; ++y)
    std::memcpy(static_cast<uint8_t*>(r.pBits) + y * r.Pitch, static_cast<const uint8_t*>(texels) + y * size * texelBytes,
                size * texelBytes);
  texture->UnlockRect(0);
  return texture;
}

TEST(DeviceFixedFunction, ScreenSpaceTextIsTexelExact) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  // A 4x4 A4R4G4B4 atlas: opaque colours, one transparent texel.
  uint16_t texels[16];
  // Alpha is 15, red counts up, green counts down and blue steps by 5 along a row. For i = 6 that
  // is 0xF000 | 0x600 | 0x90 | 0xA = 0xF69A. A swapped channel or a shifted texel therefore
  // changes the result.
  for (int i = 0; i < 16; ++i) texels[i] = uint16_t(0xF000 | (i << 8) | ((15 - i) << 4) | (i & 3) * 5);
  // Column 1 of row 1 is white with alpha 0, so it would stand out against the black background if
  // it were drawn.
  texels[5] = 0x0FFF;
  IDirect3DTexture8* atlas = MakeTexture(dev.Get(), D3DFMT_A4R4G4B4, 4, texels, 2);
  ASSERT_NE(atlas, nullptr);
  // The font's states.
  dev->SetTexture(0, atlas);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Alpha 0 is below the reference of 8 and is dropped; the opaque texels have alpha 255 and pass.
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  dev->SetRenderState(D3DRS_ALPHAREF, 8);
  dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  dev->SetRenderState(D3DRS_ZENABLE, FALSE);
  // The vertices are white, so modulating by the diffuse colour leaves the texel unchanged.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  dev->SetVertexShader(d3dtest::kScreenVertexFvf);
  dev->SetPixelShader(0);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Drawn at integer positions minus half a pixel, linear filtering still hits texel centres.
  const float x0 = 10 - 0.5f, y0 = 20 - 0.5f, x1 = x0 + 4, y1 = y0 + 4;
  // Direct3D 8 has pixel centres at whole coordinates, so 9.5 to 13.5 covers pixels 10-13. At
  // pixel 10, u is 0.5 / 4 = 0.125, the centre of the first of four texels, and the linear filter
  // has nothing to mix in.
  const ScreenVertex quad[4] = {{x0, y0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                {x1, y0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                {x0, y1, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                                {x1, y1, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
  dev.Save("ff_device_text");
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint16_t t = texels[y * 4 + x];
      // A 4-bit channel widens to 8 bits by multiplying with 17, since 15 x 17 = 255; 6 becomes
      // 102. The transparent texel must leave the clear colour.
      const uint32_t expected = t == 0x0FFF ? 0xFF000000u
                                            : 0xFF000000u | (((t >> 8) & 15) * 17u) << 16 | (((t >> 4) & 15) * 17u) << 8 |
                                                  (t & 15) * 17u;
      EXPECT_COLOR_NEAR(dev.Pixel(10 + x, 20 + y), expected, 1) << x << "," << y;
    }
  // The pixels just left and right of the quad stay black, so it is exactly four pixels wide.
  EXPECT_EQ(dev.Pixel(9, 20), 0xFF000000u);
  EXPECT_EQ(dev.Pixel(14, 20), 0xFF000000u);
  // The stage holds its own reference, so it is unbound before ours is released.
  dev->SetTexture(0, nullptr);
  atlas->Release();
}

TEST(DeviceFixedFunction, DirectionalLightThroughTheDeviceState) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  struct V {
    float x, y, z, nx, ny, nz;
  };
  // A triangle facing the viewer (-z is towards the camera with identity matrices).
  const V tri[3] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}};
  D3DLIGHT8 light = {};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
  const float s = 1.0f / std::sqrt(2.0f);
  // The light travels along (0, s, s) and the normal is (0, 0, -1), so N . -L is s, about 0.707.
  light.Direction = {0, s, s};   // 45 degrees to the normal
  D3DMATERIAL8 material = {};
  material.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
  material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  dev->SetLight(0, &light);
  dev->LightEnable(0, TRUE);
  dev->SetMaterial(&material);
  dev->SetRenderState(D3DRS_AMBIENT, 0x00202020);
  // The vertices carry no colour, so the diffuse term is taken from the material. Lighting itself
  // is not switched on here: it is on by default.
  dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // No texture is bound, so stage 0 passes the lit vertex colour straight through instead of its
  // default modulate.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
  // colour = ambient x material ambient + (N . -L) x light diffuse x material diffuse
  const float ndl = s, amb = 32.0f / 255.0f;
  // For red: 32/255 + 0.707 x 1.0 x 0.8 = 0.691, which gives 176. Green comes to 104 and blue to
  // 68. The sum is capped at 1 as the colour output would be.
  auto channel = [&](float lightDiffuse) {
    return uint32_t(std::lround(std::fmin(1.0f, amb + ndl * lightDiffuse * 0.8f) * 255.0f));
  };
  const uint32_t expected = 0xFF000000u | channel(1.0f) << 16 | channel(0.5f) << 8 | channel(0.25f);
  // The triangle fills the upper left half of the target, and (8, 8) is well inside it.
  EXPECT_COLOR_NEAR(dev.Pixel(8, 8), expected, 2);
}

TEST(DeviceFixedFunction, EngineVertexShaderWithFixedFunctionStages) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  // Must match V below: four floats for v0, then two for v1, 24 bytes in all.
  const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END()};
  DWORD vs = 0;
  ASSERT_EQ(dev->CreateVertexShader(decl, Text("void main() { oPos = v0; oT0 = vec4(v1.xy, 0.0, 1.0); oD0 = c[36]; }"),
                                    &vs, 0),
            D3D_OK);
  // Red and green on top, blue and white below, so each quarter of the target has its own expected
  // colour.
  const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  IDirect3DTexture8* texture = MakeTexture(dev.Get(), D3DFMT_A8R8G8B8, 2, texels, 4);
  const float diffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  // The shader copies c[36] to oD0, so this constant becomes the diffuse colour that the texture
  // stage multiplies with.
  dev->SetVertexShaderConstant(36, diffuse, 1);
  dev->SetVertexShader(vs);
  // Handle 0 selects the fixed-function texture stages. Their operations are not set here, so the
  // test also relies on the defaults of stage 0.
  dev->SetPixelShader(0);
  dev->SetTexture(0, texture);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  // MODULATE(TEXTURE, CURRENT): stage 0's current is the diffuse colour.
  struct V {
    float x, y, z, w, u, v;
  } quad[4] = {{-1, 1, 0.5f, 1, 0, 0}, {1, 1, 0.5f, 1, 1, 0}, {-1, -1, 0.5f, 1, 0, 1}, {1, -1, 0.5f, 1, 1, 1}};
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
  // Half of 255 is 127.5, which may round to 0x7F or 0x80, hence the tolerance of 1.
  EXPECT_COLOR_NEAR(dev.Pixel(10, 10), 0xFF800000u, 1);
  EXPECT_COLOR_NEAR(dev.Pixel(50, 10), 0xFF008000u, 1);
  EXPECT_COLOR_NEAR(dev.Pixel(10, 50), 0xFF000080u, 1);
  EXPECT_COLOR_NEAR(dev.Pixel(50, 50), 0xFF808080u, 1);
  dev->SetTexture(0, nullptr);
  texture->Release();
}

TEST(DeviceFixedFunction, FixedFunctionVerticesWithAnEnginePixelShader) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  DWORD ps = 0;
  // Here v0 is the interpolated diffuse colour. It is white at all four corners, so the output
  // equals c[0]: 0.5, 1 and 0.25 become 0x80, 0xFF and 0x40.
  ASSERT_EQ(dev->CreatePixelShader(Text("void main() { oC0 = v0 * c[0]; }"), &ps), D3D_OK);
  const float half[4] = {0.5f, 1.0f, 0.25f, 1.0f};
  dev->SetPixelShaderConstant(0, half, 1);
  dev->SetPixelShader(ps);
  dev->SetVertexShader(d3dtest::kScreenVertexFvf);
  // The half pixel offset makes the quad cover pixels 0 to 63 both ways, which the two opposite
  // corners below confirm.
  const ScreenVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                {63.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                {-0.5f, 63.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                                {63.5f, 63.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
  EXPECT_COLOR_NEAR(dev.Pixel(0, 0), 0xFF80FF40u, 1);
  EXPECT_COLOR_NEAR(dev.Pixel(63, 63), 0xFF80FF40u, 1);
}

}  // namespace
