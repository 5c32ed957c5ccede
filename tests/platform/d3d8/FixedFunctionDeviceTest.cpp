// The fixed-function pipeline end to end through a headless device: states set with the
// device's own calls, DrawPrimitiveUP, and the back buffer read back through LockRect.
// Blending, the alpha test and fog are applied by the device around the generated stages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "d3d8.h"

namespace {

// Every test gets a fresh 8x8 device from the fixture, sets its states, draws, and compares one
// pixel channel by channel with a value worked out on the CPU. The blend, mask and texture tests
// go through Quad, which draws in screen space; the fog and lighting tests bring their own vertex
// types and pass through the transforms. States and pixels persist within a test, so several
// expected colours build on the draw before. The vertex format has to be set to match the vertex
// struct before each kind of draw.
constexpr int kSize = 8;

// The field order is the one the vertex format dictates: position with rhw, diffuse, then one
// texture coordinate pair, 28 bytes in all, which is also the stride.
struct ScreenVertex {
  float x, y, z, rhw;
  DWORD diffuse;
  float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Render states take a DWORD, so float states are passed as their bit pattern. A plain cast would
// turn a density of 0.05 into 0, where the bits are 0x3d4ccccd.
DWORD Bits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

class FixedFunctionDevice : public ::testing::Test {
 protected:
  // A fatal failure or a skip in here keeps the test body from running, so the tests can use
  // device without checking it.
  void SetUp() override {
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                 &device)))
      GTEST_SKIP() << "no headless device";
    // The tests never clear the depth buffer, so with depth testing on the result would depend on
    // what it held.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Lighting is on by default and would replace the diffuse colour of the untransformed vertices
    // in the fog test; the lighting test turns it back on.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetPixelShader(0);
  }
  // Runs even when SetUp skipped or failed, so either pointer may still be null. The device goes
  // before the object that created it.
  void TearDown() override {
    if (device) device->Release();
    if (d3d) d3d->Release();
  }
  // Disabling stage 1 ends the cascade, so stage 0's result is the final colour. The SELECTARG1
  // callers pass 0 for the second arguments, which that operation ignores.
  void Stage0(DWORD op, DWORD arg1, DWORD arg2, DWORD aop, DWORD aarg1, DWORD aarg2) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, op);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, arg1);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, arg2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, aop);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, aarg1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, aarg2);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  }
  void Quad(DWORD diffuse) {
    const float e = kSize - 0.5f;
    const ScreenVertex q[4] = {{-0.5f, -0.5f, 0.5f, 1, diffuse, 0, 0},
                               {e, -0.5f, 0.5f, 1, diffuse, 1, 0},
                               {-0.5f, e, 0.5f, 1, diffuse, 0, 1},
                               {e, e, 0.5f, 1, diffuse, 1, 1}};
    // In Direct3D 8 a vertex format code is set through SetVertexShader and selects the
    // fixed-function vertex stage.
    ASSERT_EQ(device->SetVertexShader(kScreenFvf), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex)), D3D_OK);
  }
  // The back buffer pixel as A8R8G8B8.
  DWORD Pixel(int x, int y) {
    // GetBackBuffer hands out a reference, which the Release below gives back. If the read fails,
    // the marker colour is returned and matches none of the expected values.
    IDirect3DSurface8* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) return 0xdeadbeef;
    D3DLOCKED_RECT r = {};
    DWORD p = 0xdeadbeef;
    if (SUCCEEDED(back->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
      // Pitch is in bytes and may be larger than 8 * 4, so the row offset is added to a byte
      // pointer before the cast.
      p = *reinterpret_cast<const DWORD*>(static_cast<const unsigned char*>(r.pBits) + y * r.Pitch + x * 4);
      back->UnlockRect();
    }
    back->Release();
    return p;
  }
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
};

int Channel(DWORD c, int shift) { return int((c >> shift) & 255); }

// Compares each channel apart, because one step of rounding in red would be a difference of 65536
// in the packed value.
void ExpectArgb(DWORD got, DWORD want, int tolerance, const char* what) {
  for (int shift : {16, 8, 0, 24})
    EXPECT_NEAR(Channel(got, shift), Channel(want, shift), tolerance) << what << " channel at bit " << shift;
}

// Blend factors and operations over a known background.
TEST_F(FixedFunctionDevice, BlendModes) {
  const DWORD dst = 0x80406080;  // a .5 r .25 g .375 b .5
  const DWORD src = 0x40c08040;  // a .25 r .75 g .5 b .25
  struct Case {
    const char* name;
    DWORD srcBlend, dstBlend, op;
    DWORD want;  // rgb only checked
  };
  // Written out per channel: r, g, b of src (.753, .502, .251; a .251) and dst (.251, .376, .502; a .502).
  auto mix = [](float r, float g, float b) {
    // Clamping comes first because the sums and differences leave 0 to 1: REVSUBTRACT in red is 64
    // - 192, which must become 0. Its full result is 0x000040.
    auto q = [](float v) { return DWORD(std::lround(std::fmin(std::fmax(v, 0.f), 1.f) * 255)); };
    return (q(r) << 16) | (q(g) << 8) | q(b);
  };
  const float sr = 192 / 255.f, sg = 128 / 255.f, sb = 64 / 255.f, sa = 64 / 255.f;
  const float dr = 64 / 255.f, dg = 96 / 255.f, db = 128 / 255.f, da = 128 / 255.f;
  // Worked through, DESTALPHA ONE gives red 192 * 128/255 + 64 = 160, and green and blue also come
  // to 160. ZERO SRCCOLOR gives 48, 48, 32.
  const Case cases[] = {
      {"ONE ONE ADD (additive lights)", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, mix(sr + dr, sg + dg, sb + db)},
      {"SRCALPHA INVSRCALPHA ADD (fades, text)", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD,
       mix(sr * sa + dr * (1 - sa), sg * sa + dg * (1 - sa), sb * sa + db * (1 - sa))},
      {"DESTALPHA ONE ADD (attenuated light pass)", D3DBLEND_DESTALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD,
       mix(sr * da + dr, sg * da + dg, sb * da + db)},
      {"ONE ONE MIN (shadow map)", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN,
       mix(std::fmin(sr, dr), std::fmin(sg, dg), std::fmin(sb, db))},
      {"ONE ONE REVSUBTRACT", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, mix(dr - sr, dg - sg, db - sb)},
      {"ZERO SRCCOLOR ADD", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, mix(dr * sr, dg * sg, db * sb)},
  };
  Stage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
  for (const Case& c : cases) {
    // Turned off again for each case so that the background overwrites the last result instead of
    // blending with it.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    Quad(dst);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, c.srcBlend);
    device->SetRenderState(D3DRS_DESTBLEND, c.dstBlend);
    device->SetRenderState(D3DRS_BLENDOP, c.op);
    Quad(src);
    const DWORD got = Pixel(3, 4);
    for (int shift : {16, 8, 0}) EXPECT_NEAR(Channel(got, shift), Channel(c.want, shift), 2) << c.name;
  }
}

// The colour write mask keeps the masked channels of the target.
TEST_F(FixedFunctionDevice, ColorWriteMaskAndAlphaTest) {
  Stage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
  Quad(0x10203040);
  device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_ALPHA);
  Quad(0xf0a0b0c0);
  ExpectArgb(Pixel(1, 1), 0xf0203040, 1, "alpha only");
  // Leaves alpha out, so the next expected value takes its colour from the new quad and its 0xf0
  // from the one before.
  device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
  Quad(0x01a0b0c0);
  ExpectArgb(Pixel(1, 1), 0xf0a0b0c0, 1, "rgb only");
  // Alpha writes have to be back on before the alpha test part, or the last check would read 0xf0
  // instead of 0x08.
  device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xf);

  // The font's test: ALPHAREF 8, GREATEREQUAL.
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHAREF, 8);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // 7 is below the reference, so the whole pixel is dropped and all four channels keep the value
  // left by the mask checks.
  Quad(0x07ff0000);
  ExpectArgb(Pixel(1, 1), 0xf0a0b0c0, 1, "alpha 7 refused");
  Quad(0x0800ff00);
  ExpectArgb(Pixel(1, 1), 0x0800ff00, 1, "alpha 8 drawn");
}

// A texture created on the device, modulated with diffuse and the texture factor.
TEST_F(FixedFunctionDevice, TexturedStages) {
  // With a single texel, filtering and addressing cannot change what is read.
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
  D3DLOCKED_RECT r = {};
  ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), D3D_OK);
  *static_cast<DWORD*>(r.pBits) = 0x00804020;  // X8R8G8B8: the alpha byte is not read
  tex->UnlockRect(0);
  device->SetTexture(0, tex);
  device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80ffffff);
  // Colour is texel times diffuse: 0x80 * 0x80 / 255 gives 0x40, and likewise 0x40 gives 0x20 and
  // 0x20 gives 0x10. Alpha is 1 times the factor's 0x80; using the stored zero byte would give 0.
  Stage0(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
  Quad(0xff808080);
  ExpectArgb(Pixel(2, 2), 0x80402010, 2, "texture x diffuse, alpha 1 x factor");
  // The same stage with no texture: the texture argument reads white.
  device->SetTexture(0, nullptr);
  Quad(0xff808080);
  ExpectArgb(Pixel(2, 2), 0x80808080, 2, "no texture");
  // The texture was unbound above, so this drops the test's own reference after its last use.
  tex->Release();
}

// Vertex fog of the generated vertex stage and table fog of the device at a known depth.
TEST_F(FixedFunctionDevice, FogAtAKnownDepth) {
  struct V {
    float x, y, z;
    DWORD diffuse;
  };
  D3DMATRIX proj = {};
  proj._11 = proj._22 = 1;  // 90 degree field of view, near 1, far 1000, right-handed
  // Row vectors: depth 1 maps to 0 and depth 1000 to 1, while w becomes the eye depth. At depth 10
  // the depth buffer value is already about 0.9, so table fog taken from it would be almost
  // absent; the expected colour needs the eye depth of 10.
  proj._33 = 1000.f / (1 - 1000.f);
  proj._34 = -1;
  proj._43 = 1000.f / (1 - 1000.f);
  device->SetTransform(D3DTS_PROJECTION, &proj);
  D3DMATRIX identity = {};
  identity._11 = identity._22 = identity._33 = identity._44 = 1;
  device->SetTransform(D3DTS_WORLD, &identity);
  device->SetTransform(D3DTS_VIEW, &identity);
  Stage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
  device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device->SetRenderState(D3DRS_FOGCOLOR, 0x000000ff);
  device->SetRenderState(D3DRS_FOGDENSITY, Bits(0.05f));
  // At 90 degrees the view reaches 10 units to each side at depth 10, so 12 overfills the target.
  const float d = 10, e = 12;
  const V q[4] = {{-e, -e, -d, 0xffff0000}, {e, -e, -d, 0xffff0000}, {-e, e, -d, 0xffff0000}, {e, e, -d, 0xffff0000}};
  // exp(-0.5) is about 0.607, so red keeps 155 and the blue fog adds 100. Both passes must reach
  // this same colour.
  const float f = std::exp(-0.05f * d);
  const DWORD want = (DWORD(std::lround(255 * f)) << 16) | DWORD(std::lround(255 * (1 - f)));
  for (int table = 0; table < 2; ++table) {
    // Exactly one of the two modes is active in each pass; the other is set to NONE so that it
    // does not linger from the pass before.
    device->SetRenderState(D3DRS_FOGVERTEXMODE, table ? D3DFOG_NONE : D3DFOG_EXP);
    device->SetRenderState(D3DRS_FOGTABLEMODE, table ? D3DFOG_EXP : D3DFOG_NONE);
    ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
    const DWORD got = Pixel(4, 4);
    for (int shift : {16, 8, 0}) EXPECT_NEAR(Channel(got, shift), Channel(want, shift), 3) << (table ? "table" : "vertex");
  }
}

// A lit triangle through the device's lights and material: the colour where all three
// vertices agree (same normal, directional light) is the formula's.
TEST_F(FixedFunctionDevice, DirectionalLightThroughTheDevice) {
  struct V {
    float x, y, z, nx, ny, nz;
  };
  D3DMATRIX identity = {};
  identity._11 = identity._22 = identity._33 = identity._44 = 1;
  device->SetTransform(D3DTS_WORLD, &identity);
  device->SetTransform(D3DTS_VIEW, &identity);
  // With identity transforms the positions are already clip coordinates.
  device->SetTransform(D3DTS_PROJECTION, &identity);
  D3DLIGHT8 sun = {};
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = {1, 0.5f, 0.25f, 1};
  // The vector to the light is the reversed direction, (0, 0, 1), so N.L is just the normal's z,
  // 0.5.
  sun.Direction = {0, 0, -1};  // straight at the surface; N.L = cos 60 with the tilted normal
  sun.Range = 100000;
  device->SetLight(0, &sun);
  device->LightEnable(0, TRUE);
  D3DMATERIAL8 m = {};
  m.Diffuse = {0.8f, 0.8f, 0.8f, 1};
  m.Ambient = {1, 1, 1, 1};
  m.Emissive = {0.1f, 0, 0, 1};
  device->SetMaterial(&m);
  // Each channel is 32 of 255; with a white material ambient it is added unchanged.
  device->SetRenderState(D3DRS_AMBIENT, 0x00202020);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  Stage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
  // The normal has unit length, so the result does not depend on the device normalizing it.
  const float nx = 0.8660254f, nz = 0.5f;
  // One oversized triangle covers the whole target: its long edge passes through the corner (1,
  // 1).
  const V tri[3] = {{-1, -1, 0.5f, nx, 0, nz}, {3, -1, 0.5f, nx, 0, nz}, {-1, 3, 0.5f, nx, 0, nz}};
  ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL), D3D_OK);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
  const float a = 32 / 255.f;
  // Only the upper bound needs clamping, as every term is zero or more.
  auto q = [](float v) { return DWORD(std::lround(std::fmin(v, 1.f) * 255)); };
  // Emissive + ambient + material diffuse * N.L * light diffuse. Green is 32 + 0.8 * 0.5 * 0.5 *
  // 255 = 83; alpha is the material's diffuse alpha, 1.
  const DWORD want = 0xff000000 | q(0.1f + a + 0.8f * 0.5f * 1) << 16 | q(a + 0.8f * 0.5f * 0.5f) << 8 |
                     q(a + 0.8f * 0.5f * 0.25f);
  ExpectArgb(Pixel(4, 4), want, 2, "lit");
}

}  // namespace
