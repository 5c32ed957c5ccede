// States are stored exactly, start at Direct3D's defaults, and reach GL only when they change.
#include <gtest/gtest.h>

#include <cstring>

#include "D3D8TestDevice.h"
#include "Device.h"

namespace {

using d3dtest::TestDevice;

DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

TEST(DeviceState, GetReturnsWhatSetStored) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  // The list mixes float bits, colours, small numbers, masks and enum values, which must all come
  // back bit for bit.
  struct RS {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } renderStates[] = {{D3DRS_FOGDENSITY, FloatBits(0.0012f)}, {D3DRS_AMBIENT, 0x00327F00},
                      {D3DRS_TEXTUREFACTOR, 0x80808080},       {D3DRS_ZBIAS, 2},
                      {D3DRS_COLORWRITEENABLE, 0x7},           {D3DRS_BLENDOP, D3DBLENDOP_MIN},
                      {D3DRS_ALPHAREF, 0x10},                  {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}};
  for (const RS& r : renderStates) {
    ASSERT_EQ(dev->SetRenderState(r.state, r.value), D3D_OK);
    DWORD got = 0;
    ASSERT_EQ(dev->GetRenderState(r.state, &got), D3D_OK);
    EXPECT_EQ(got, r.value) << "render state " << r.state;
  }
  // This state packs two things: the generation mode in the high half and the coordinate set in
  // the low half. Both must survive.
  dev->SetTextureStageState(5, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1);
  DWORD got = 0;
  dev->GetTextureStageState(5, D3DTSS_TEXCOORDINDEX, &got);
  EXPECT_EQ(got, DWORD(D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1));

  D3DMATRIX m;
  // Gives the 16 elements different values from -3.0 to 4.5, so a transposed or shifted matrix
  // would not compare equal. Steps of 0.5 are exact in a float.
  for (int i = 0; i < 16; ++i) (&m._11)[i] = float(i) * 0.5f - 3.0f;
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE1}) {
    ASSERT_EQ(dev->SetTransform(t, &m), D3D_OK);
    D3DMATRIX back;
    ASSERT_EQ(dev->GetTransform(t, &back), D3D_OK);
    EXPECT_EQ(std::memcmp(&back, &m, sizeof(m)), 0) << "transform " << t;
  }
  D3DMATERIAL8 material = {{1, 0.5f, 0.25f, 0}, {1, 1, 0.75f, 0}, {0.2f, 0.3f, 0.4f, 0}, {0, 0, 0, 0}, 80};
  dev->SetMaterial(&material);
  D3DMATERIAL8 backMaterial;
  dev->GetMaterial(&backMaterial);
  EXPECT_EQ(std::memcmp(&backMaterial, &material, sizeof(material)), 0);
  // Zeroed first, so the fields not set below have known values for the byte comparison.
  D3DLIGHT8 light = {};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {1, 0.9f, 0.8f, 1};
  light.Position = {10, 20, 30};
  light.Range = 100000;
  light.Attenuation0 = 1;
  light.Attenuation2 = 0.0001f;
  ASSERT_EQ(dev->SetLight(8, &light), D3D_OK);
  ASSERT_EQ(dev->LightEnable(8, TRUE), D3D_OK);
  D3DLIGHT8 backLight;
  BOOL enabled = FALSE;
  dev->GetLight(8, &backLight);
  dev->GetLightEnable(8, &enabled);
  EXPECT_EQ(std::memcmp(&backLight, &light, sizeof(light)), 0);
  EXPECT_TRUE(enabled);
  const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  float backConstants[8] = {};
  // Registers 94 and 95 are the last two, so this checks the upper end of the range. Starting at
  // 95 with the same count is refused, as RefusesIndicesOutsideItsTables shows.
  dev->SetVertexShaderConstant(94, constants, 2);
  dev->GetVertexShaderConstant(94, backConstants, 2);
  EXPECT_EQ(std::memcmp(backConstants, constants, sizeof(constants)), 0);
  // Likewise the last two of the eight pixel shader constants, 6 and 7.
  dev->SetPixelShaderConstant(6, constants, 2);
  dev->GetPixelShaderConstant(6, backConstants, 2);
  EXPECT_EQ(std::memcmp(backConstants, constants, sizeof(constants)), 0);
  // The viewport has to fit the 64x64 target, which 3 + 20 and 4 + 30 do.
  D3DVIEWPORT8 vp = {3, 4, 20, 30, 0.25f, 0.75f}, backVp;
  ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
  dev->GetViewport(&backVp);
  EXPECT_EQ(std::memcmp(&backVp, &vp, sizeof(vp)), 0);
}

TEST(DeviceState, StartsAtDirect3DsDefaults) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  // Pairs a state with the value it must have before anything is set. FOGDENSITY is again compared
  // as float bits.
  struct RS {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } defaults[] = {{D3DRS_ZENABLE, D3DZB_TRUE},        {D3DRS_CULLMODE, D3DCULL_CCW},
                  {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},     {D3DRS_LIGHTING, TRUE},
                  {D3DRS_SRCBLEND, D3DBLEND_ONE},      {D3DRS_DESTBLEND, D3DBLEND_ZERO},
                  {D3DRS_COLORWRITEENABLE, 0xF},       {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
                  {D3DRS_FOGDENSITY, FloatBits(1.0f)}, {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
                  {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},    {D3DRS_BLENDOP, D3DBLENDOP_ADD}};
  for (const RS& r : defaults) {
    DWORD got = 0;
    dev->GetRenderState(r.state, &got);
    EXPECT_EQ(got, r.value) << "render state " << r.state;
  }
  // By default stage 0 modulates and the later stages are off, while each stage reads the
  // coordinate set with its own number.
  for (DWORD stage = 0; stage < 8; ++stage) {
    DWORD op = 0, index = 0;
    dev->GetTextureStageState(stage, D3DTSS_COLOROP, &op);
    dev->GetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, &index);
    EXPECT_EQ(op, DWORD(stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE));
    EXPECT_EQ(index, stage);
  }
  D3DVIEWPORT8 vp;
  dev->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 64u);
  EXPECT_EQ(vp.MaxZ, 1.0f);
  // Starts at 1, so the 0 checked below must have been written by the call. It stands for no pixel
  // shader.
  DWORD handle = 1;
  dev->GetPixelShader(&handle);
  EXPECT_EQ(handle, 0u);
  // No automatic depth buffer: depth testing starts off.
  d3dtest::DeviceOptions noDepth;
  noDepth.depth = false;
  TestDevice plain;
  ASSERT_EQ(plain.Create(noDepth), D3D_OK);
  DWORD z = 1;
  plain->GetRenderState(D3DRS_ZENABLE, &z);
  EXPECT_EQ(z, DWORD(D3DZB_FALSE));
  // A marker that is never followed. It shows that the failing call writes null over what the
  // caller passed in.
  IDirect3DSurface8* depth = reinterpret_cast<IDirect3DSurface8*>(1);
  EXPECT_EQ(plain->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
  EXPECT_EQ(depth, nullptr);
}

TEST(DeviceState, RefusesIndicesOutsideItsTables) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  D3DLIGHT8 light = {};
  light.Type = D3DLIGHT_DIRECTIONAL;
  const float c[4] = {};
  // 10 + 60 = 70 reaches past the 64 pixels of the target, although the width alone would fit.
  D3DVIEWPORT8 tooWide = {10, 0, 60, 64, 0, 1};
  const D3DMATRIX m = {};
  EXPECT_EQ(dev->SetRenderState(D3DRENDERSTATETYPE(300), 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
  // There are 32 light slots, 0 to 31, and LightEnable has the same limit.
  EXPECT_EQ(dev->SetLight(32, &light), D3DERR_INVALIDCALL);
  // Now the slot is valid and the type is not, so the refusal must come from the type.
  light.Type = D3DLIGHTTYPE(9);
  EXPECT_EQ(dev->SetLight(0, &light), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->LightEnable(32, TRUE), D3DERR_INVALIDCALL);
  // Register 95 exists, but two registers from there would need a 97th. Both ends of the range are
  // checked, not just the start.
  EXPECT_EQ(dev->SetVertexShaderConstant(95, c, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->SetPixelShaderConstant(8, c, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->SetViewport(&tooWide), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->SetTransform(D3DTRANSFORMSTATETYPE(5), &m), D3DERR_INVALIDCALL);
  // Streams are numbered 0 to 15.
  EXPECT_EQ(dev->SetStreamSource(16, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_RESERVED2), D3DERR_INVALIDCALL);
  // Scenes must be opened before they are closed and do not nest: an end without a begin and a
  // second begin are both refused, and the open scene can still be ended.
  EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->BeginScene(), D3D_OK);
  EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->EndScene(), D3D_OK);
}

TEST(DeviceState, ResetRestoresDefaultsWithTheNewBackBuffer) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  // A value other than the default, so that the check after the Reset can tell whether the states
  // were restored.
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Starts from the device's own parameters and changes just the size, so the rest stays valid.
  D3DPRESENT_PARAMETERS pp = dev.Params();
  pp.BackBufferWidth = 40;
  pp.BackBufferHeight = 20;
  ASSERT_EQ(dev->Reset(&pp), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  DWORD cull = 0;
  dev->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
  IDirect3DSurface8* back = nullptr;
  dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  D3DSURFACE_DESC desc;
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 40u);
  EXPECT_EQ(desc.Height, 20u);
  back->Release();
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
  // The last pixel of the 40x20 target, so the viewport must have followed the new size as well.
  EXPECT_EQ(dev.Pixel(39, 19), 0xFF102030u);
  // A Reset that cannot be done leaves a device that refuses work until the next good Reset.
  D3DPRESENT_PARAMETERS huge = pp;
  huge.BackBufferWidth = 100000;
  EXPECT_EQ(dev->Reset(&huge), D3DERR_INVALIDCALL);
  // The failed Reset does not fall back to the earlier back buffer. Until a Reset succeeds, Clear
  // and draws return INVALIDCALL while Present reports DEVICELOST.
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  const float tri[12] = {};
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 16), D3DERR_INVALIDCALL);
  // The parameters that worked before bring the device back, and the clear and read after it show
  // that it really draws again.
  ASSERT_EQ(dev->Reset(&pp), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060, 1.0f, 0), D3D_OK);
  EXPECT_EQ(dev.Pixel(0, 0), 0xFF405060u);
}

// The cache: a repeated draw with nothing changed costs the draw call alone, a changed state
// costs its own GL call, and nothing is compiled or linked after the first frame.
TEST(DeviceState, RepeatedDrawsReachGLOnlyWithWhatChanged) {
  TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  // The counters are not part of the Direct3D interface, so the test needs the concrete class
  // behind it.
  d3dgl::Device* device = static_cast<d3dgl::Device*>(dev.Get());
  const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_END()};
  DWORD vs = 0, ps = 0;
  dev->CreateVertexShader(decl, reinterpret_cast<const DWORD*>("void main() { oPos = v0; oD0 = c[1]; }"), &vs, 0);
  dev->CreatePixelShader(reinterpret_cast<const DWORD*>("void main() { oC0 = v0; }"), &ps);
  // Three positions of four floats, which gives the stride of 16 used in frame.
  const float tri[12] = {-1, 1, 0.5f, 1, 1, 1, 0.5f, 1, -1, -1, 0.5f, 1};
  IDirect3DVertexBuffer8* vb = nullptr;
  dev->CreateVertexBuffer(sizeof(tri), 0, 0, D3DPOOL_DEFAULT, &vb);
  BYTE* p;
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, tri, sizeof(tri));
  vb->Unlock();
  // Sends all bindings and states again on each call, changed or not. Only the blend flag can
  // differ between two calls, so any other GL call counted comes from a missed repeat.
  auto frame = [&](DWORD blend) {
    dev->SetVertexShader(vs);
    dev->SetPixelShader(ps);
    dev->SetStreamSource(0, vb, 16);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
    dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
  };
  frame(FALSE);
  // Taken after the first frame, which pays the one-time costs such as compiling, linking and
  // setting up the vertex array.
  const d3dgl::Device::Stats warm = device->GetStats();
  frame(FALSE);
  const d3dgl::Device::Stats same = device->GetStats();
  // The one call left is the draw itself.
  EXPECT_EQ(same.glCalls - warm.glCalls, 1u);
  frame(TRUE);
  const d3dgl::Device::Stats changed = device->GetStats();
  EXPECT_LE(changed.glCalls - same.glCalls, 4u);   // blending on, its function and equation, the draw
  // Compared with the first frame: switching blending on must not lead to a new program, shader or
  // vertex array.
  EXPECT_EQ(changed.programLinks, warm.programLinks);
  EXPECT_EQ(changed.userShaderCompiles, warm.userShaderCompiles);
  EXPECT_EQ(changed.vertexArrays, warm.vertexArrays);
  // The stream holds a reference to the buffer, so it is unbound before ours is released.
  dev->SetStreamSource(0, nullptr, 0);
  vb->Release();
}

}  // namespace
