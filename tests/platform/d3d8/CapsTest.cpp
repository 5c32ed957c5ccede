// The adapter's caps at each capability level, as the engine classifies a card, and its
// format and multisample checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "D3D8TestDevice.h"

namespace {

// The engine's classification of a card from its caps.
int EngineCapsLevel(const D3DCAPS8& caps) {
  // The tests run from the most basic feature upwards, and the first one that fails decides the
  // level. A card with both shader types gets level 3 with 8 textures, 2 with 4 to 7, and 1 with
  // fewer.
  if (!(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) || !(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3)) return 0;
  if (caps.VertexShaderVersion == 0 || caps.PixelShaderVersion == 0) return 1;
  if (caps.MaxSimultaneousTextures >= 8) return 3;
  if (caps.MaxSimultaneousTextures >= 4) return 2;
  return 1;
}

// The low word holds the major and minor version, and the mask drops the marker that Direct3D puts
// in the high word: 0xFFFF0104 becomes 0x104, level 3. Versions 1.1 and 1.2 share a level, and an
// unlisted version, including 0 for no pixel shaders, gives 0.
int PixelShaderLevel(DWORD version) {
  switch (version & 0xFFFF) {
    case 0x101: case 0x102: return 1;
    case 0x103: return 2;
    case 0x104: return 3;
    case 0x200: return 4;
    default: return 0;
  }
}

// Holds the level variable for one scope: a null value removes it, and the destructor clears it so
// that the next case or test starts from the default.
class LevelSetting {
 public:
  explicit LevelSetting(const char* value) {
    if (value)
      setenv("ZRN_D3D_CAPS_LEVEL", value, 1);
    else
      unsetenv("ZRN_D3D_CAPS_LEVEL");
  }
  ~LevelSetting() { unsetenv("ZRN_D3D_CAPS_LEVEL"); }
};

TEST(Caps, TheLevelSettingSelectsTheCardTheEngineSees) {
  // The multiplyAdd column also stands for the add-signed operation, which is expected on the same
  // levels.
  struct Case {
    const char* setting;
    int level;
    int pixelShaderLevel;
    bool vertexFog;
    DWORD maxTextureWidth;
    bool multiplyAdd;
  } cases[] = {
      {nullptr, 3, 3, true, 4096, true}, {"3", 3, 3, true, 4096, true}, {"2", 2, 1, true, 4096, true},
      {"1", 1, 0, true, 4096, true},     {"0", 0, 0, false, 1024, false},
      {"7", 3, 3, true, 4096, true},     {"x", 3, 3, true, 4096, true},   // not a level: the default
  };
  for (const Case& c : cases) {
    // This has to come before the Direct3D object is created, and it lasts until the end of the
    // loop round.
    LevelSetting setting(c.setting);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // A std::string can't be built from a null pointer, so the unset case gets a name of its own.
    const std::string name = c.setting ? c.setting : "unset";
    EXPECT_EQ(EngineCapsLevel(caps), c.level) << name;
    EXPECT_EQ(PixelShaderLevel(caps.PixelShaderVersion), c.pixelShaderLevel) << name;
    EXPECT_EQ((caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX) != 0, c.vertexFog) << name;
    EXPECT_EQ(caps.MaxTextureWidth, c.maxTextureWidth) << name;
    EXPECT_EQ((caps.TextureOpCaps & D3DTEXOPCAPS_MULTIPLYADD) != 0, c.multiplyAdd) << name;
    EXPECT_EQ((caps.TextureOpCaps & D3DTEXOPCAPS_ADDSIGNED) != 0, c.multiplyAdd) << name;
    EXPECT_EQ((caps.VertexProcessingCaps & D3DVTXPCAPS_TWEENING) != 0, c.level >= 1) << name;
    EXPECT_GE(caps.MaxActiveLights, 8u);
    EXPECT_GE(caps.MaxStreams, 3u);
    // From level 2 on, vertex shaders of version 1.1 are expected, with the 96 constant registers
    // that this version guarantees.
    if (c.level >= 2) {
      EXPECT_GE(caps.VertexShaderVersion & 0xFFFF, 0x101u) << name;
      EXPECT_GE(caps.MaxVertexShaderConst, 96u) << name;
    }
    d3d->Release();
  }
}

TEST(Caps, TheDeviceReportsTheAdaptersCaps) {
  // Level 2 differs from the default of 3, so a device that ignored the setting would fail here.
  // It is declared before the device and so is cleared only after the device is gone.
  LevelSetting setting("2");
  d3dtest::TestDevice dev;
  ASSERT_EQ(dev.Create(), D3D_OK);
  D3DCAPS8 caps;
  ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
  EXPECT_EQ(EngineCapsLevel(caps), 2);
  EXPECT_EQ(caps.MaxSimultaneousTextures, 4u);
}

TEST(Caps, FormatChecksAnswerAsTheEngineAsks) {
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  // The answer depends on the usage as well as the format: A8R8G8B8 passes as a render target but
  // not as a depth buffer. Usage 0 asks for a texture that is only sampled.
  struct Case {
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT expected;
  } cases[] = {
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X8, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
      {0, D3DRTYPE_CUBETEXTURE, D3DFMT_A1R5G5B5, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_P8, D3DERR_NOTAVAILABLE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format),
              c.expected)
        << "format " << c.format << " usage " << c.usage;
  EXPECT_EQ(d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                   D3DFMT_A8R8G8B8),
            D3DERR_NOTAVAILABLE);   // not a display format
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE), D3D_OK);
  // The multisample types are numbered by their sample count, so the loop covers 2 to 16, and each
  // is refused.
  for (int samples = 2; samples <= 16; ++samples)
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_TYPE(samples)),
              D3DERR_NOTAVAILABLE);
  // A count of 0 shows that the queries above kept no reference.
  EXPECT_EQ(d3d->Release(), 0u);
  EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
}

TEST(Caps, TheDirect3DObjectOutlivesItsDevicesReferences) {
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  // The back buffer format and count stay zero, so CreateDevice has to choose both.
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.BackBufferWidth = 16;
  pp.BackBufferHeight = 16;
  pp.SwapEffect = D3DSWAPEFFECT_FLIP;
  IDirect3DDevice8* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);   // the chosen values are written back
  EXPECT_EQ(pp.BackBufferCount, 1u);
  // The engine releases the device once, then the Direct3D object until nothing remains.
  EXPECT_EQ(device->Release(), 0u);
  // The loop counts the releases that still leave references. Zero rounds means the first release
  // was the last, so the destroyed device holds no reference to the Direct3D object any more.
  int rounds = 0;
  while (d3d->Release() > 0) ++rounds;
  EXPECT_EQ(rounds, 0);
}

TEST(Caps, CreationFailuresAreResultsNotCrashes) {
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  // The non-null start shows that a failed CreateDevice sets the pointer to null.
  IDirect3DDevice8* device = reinterpret_cast<IDirect3DDevice8*>(1);
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.BackBufferWidth = 16;
  pp.BackBufferHeight = 16;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_A8R8G8B8;   // not a depth format
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &device), D3DERR_INVALIDCALL);
  EXPECT_EQ(device, nullptr);
  // The depth format is valid from here on, so the multisample type is the only reason left for
  // refusal. It is then reset before the adapter number and the missing parameters are tried.
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  pp.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &device), D3DERR_NOTAVAILABLE);
  pp.MultiSampleType = D3DMULTISAMPLE_NONE;
  EXPECT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, 0, &pp, &device), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, nullptr, &device), D3DERR_INVALIDCALL);
  // A window id that names no window: EGL refuses it and so does CreateDevice.
  if (std::getenv("DISPLAY")) {
    HWND bogus = reinterpret_cast<HWND>(uintptr_t(0x7fffff01));
    pp.hDeviceWindow = bogus;
    EXPECT_TRUE(FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, bogus, 0, &pp, &device)));
    EXPECT_EQ(device, nullptr);
  }
  d3d->Release();
}

}  // namespace

namespace {

TEST(Caps, HeadlessSettingOffscreensWindowDevices) {
  // The checks in this test are EXPECT ones, which carry on after a failure, so the unsetenv at
  // the end still runs. An ASSERT would return early and leave headless mode on for later tests.
  setenv("ZRN_D3D_HEADLESS", "1", 1);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  D3DDISPLAYMODE mode;
  EXPECT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);   // with or without a display
  // Even a window id that names no window gives an (offscreen) device.
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.BackBufferWidth = 8;
  pp.BackBufferHeight = 8;
  HWND bogus = reinterpret_cast<HWND>(uintptr_t(0x7fffff01));
  pp.hDeviceWindow = bogus;
  IDirect3DDevice8* device = nullptr;
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, bogus, 0, &pp, &device), D3D_OK);
  // The EXPECT above doesn't stop the test, so the device can still be null here.
  if (device) {
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    device->Release();
  }
  d3d->Release();
  unsetenv("ZRN_D3D_HEADLESS");
}

}  // namespace
