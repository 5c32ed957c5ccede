// The plain state record of a device: everything a Set call stores and a Get call returns,
// read by the draw path and by the fixed-function generator. No GL in here.
#pragma once

#include <cstdint>
#include <cstring>

#include "d3d8types.h"
#include "ShaderInterface.h"

namespace d3dgl {

constexpr int kRenderStateCount = 256;   // indexed by D3DRS_* (highest used: 173)
constexpr int kStageStateCount = 32;     // indexed by D3DTSS_* (highest: 28)
constexpr int kLightSlots = 32;          // SetLight indices 0..31
constexpr int kMaxActiveLights = 8;      // lights a draw uses, first enabled by index
constexpr int kMaxStreams = 16;

// What is bound on a texture stage, as the generator needs it.
struct StageTexture {
  enum Kind : uint8_t { kNone = 0, kTexture2D = 1, kCube = 2 };
  Kind kind = kNone;
  bool hasAlpha = false;          // the format carries alpha (otherwise alpha reads as 1)
  D3DFORMAT format = D3DFMT_UNKNOWN;
};

// Bits of DeviceState::changed: the device sets them when a group of states is written with a
// new value; the fixed-function generator, their one consumer, clears the bits it has taken
// (the device tracks its own GL work separately).
enum StateGroup : uint32_t {
  kChangedRenderStates = 1u << 0,
  kChangedStageStates = 1u << 1,
  kChangedTransforms = 1u << 2,   // world, view, projection
  kChangedTextureTransforms = 1u << 3,
  kChangedLights = 1u << 4,       // light records and enables
  kChangedMaterial = 1u << 5,
  kChangedTextures = 1u << 6,
  kChangedShaders = 1u << 7,      // vertex shader / FVF, pixel shader
  kChangedViewport = 1u << 8,
  kChangedAll = 0xffffffffu
};

struct DeviceState {
  DWORD renderStates[kRenderStateCount];
  DWORD stageStates[kMaxTextureStages][kStageStateCount];

  D3DMATRIX world;                 // D3DTS_WORLD (D3DTS_WORLDMATRIX(0))
  D3DMATRIX view;
  D3DMATRIX projection;
  D3DMATRIX texture[kMaxTextureStages];   // D3DTS_TEXTURE0..7

  D3DLIGHT8 lights[kLightSlots];
  bool lightEnabled[kLightSlots];
  // Indices of the enabled lights in index order, at most kMaxActiveLights.
  int activeLights[kMaxActiveLights];
  int activeLightCount;

  D3DMATERIAL8 material;
  StageTexture textures[kMaxTextureStages];

  // The SetVertexShader value: an FVF code (bit 0 clear) or a shader handle (bit 0 set).
  DWORD vertexShader;
  DWORD fvf;                       // the FVF when vertexShader is one, else 0
  DWORD pixelShader;               // 0 = fixed-function texture stages

  D3DVIEWPORT8 viewport;
  UINT renderTargetWidth, renderTargetHeight;
  UINT backBufferWidth, backBufferHeight;

  uint32_t changed;

  static bool IsShaderHandle(DWORD handle) { return (handle & 1u) != 0; }
  bool UsesFixedFunctionVertex() const { return !IsShaderHandle(vertexShader); }
  bool UsesFixedFunctionPixel() const { return pixelShader == 0; }

  // Floats stored in DWORD states (FOGDENSITY, FOGSTART, FOGEND, POINTSIZE...).
  float RenderStateFloat(D3DRENDERSTATETYPE s) const {
    float f;
    std::memcpy(&f, &renderStates[s], 4);
    return f;
  }

  // Direct3D 8's state at device creation (and after Reset).
  void SetDefaults(bool zEnable, UINT width, UINT height) {
    *this = DeviceState();
    auto f = [](float v) { DWORD d; std::memcpy(&d, &v, 4); return d; };
    DWORD* rs = renderStates;
    rs[D3DRS_ZENABLE] = zEnable ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_ALPHATESTENABLE] = FALSE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAREF] = 0;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGCOLOR] = 0;
    rs[D3DRS_FOGTABLEMODE] = D3DFOG_NONE;
    rs[D3DRS_FOGSTART] = f(0.0f);
    rs[D3DRS_FOGEND] = f(1.0f);
    rs[D3DRS_FOGDENSITY] = f(1.0f);
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xffffffffu;
    rs[D3DRS_STENCILWRITEMASK] = 0xffffffffu;
    rs[D3DRS_TEXTUREFACTOR] = 0xffffffffu;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_FOGVERTEXMODE] = D3DFOG_NONE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_POINTSIZE] = f(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = f(0.0f);
    rs[D3DRS_POINTSIZE_MAX] = f(64.0f);
    rs[D3DRS_POINTSCALE_A] = f(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xffffffffu;
    rs[D3DRS_PATCHSEGMENTS] = f(1.0f);
    rs[D3DRS_COLORWRITEENABLE] = 0xf;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONORDER] = 3;   // cubic
    rs[D3DRS_NORMALORDER] = 1;     // linear
    for (int s = 0; s < kMaxTextureStages; ++s) {
      DWORD* ts = stageStates[s];
      ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
      ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
      ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
      ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
      ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
      ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
      ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
      ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
      ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
      ts[D3DTSS_TEXCOORDINDEX] = DWORD(s);
      ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
      ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
      ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
      ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
      ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
      ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
      ts[D3DTSS_MAXANISOTROPY] = 1;
      ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    }
    auto identity = [](D3DMATRIX& m) {
      std::memset(&m, 0, sizeof(m));
      m._11 = m._22 = m._33 = m._44 = 1.0f;
    };
    identity(world);
    identity(view);
    identity(projection);
    for (auto& m : texture) identity(m);
    for (auto& l : lights) {
      l.Type = D3DLIGHT_DIRECTIONAL;
      l.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
      l.Direction = {0.0f, 0.0f, 1.0f};
    }
    activeLightCount = 0;
    vertexShader = 0;
    fvf = 0;
    pixelShader = 0;
    viewport = {0, 0, width, height, 0.0f, 1.0f};
    renderTargetWidth = backBufferWidth = width;
    renderTargetHeight = backBufferHeight = height;
    changed = kChangedAll;
  }

  // Rebuilds activeLights from lightEnabled (the device calls it after LightEnable).
  void UpdateActiveLights() {
    activeLightCount = 0;
    for (int i = 0; i < kLightSlots && activeLightCount < kMaxActiveLights; ++i)
      if (lightEnabled[i]) activeLights[activeLightCount++] = i;
  }
};

}  // namespace d3dgl
