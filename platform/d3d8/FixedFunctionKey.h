// Compact keys of the fixed-function stages: everything that changes the generated GLSL and
// nothing that is only a uniform value. Built from the device state before each draw; equal
// keys share one compiled stage. Fields the state leaves unused are zeroed so that states which
// draw alike give equal keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "windef.h"

namespace d3dgl {

struct DeviceState;

constexpr int kFixedFunctionStages = 8;  // texture stages of the cascade
constexpr int kFixedFunctionLights = 8;  // active lights of the vertex stage

// How a texture stage gets its coordinate in the vertex stage.
enum FixedFunctionTexGen : uint8_t {
  kTexGenPassThru = 0,      // a texture coordinate set of the vertex
  kTexGenCameraNormal = 1,  // camera-space normal
  kTexGenCameraPosition = 2,
  kTexGenCameraReflection = 3,
};

enum FixedFunctionColorSource : uint8_t {
  kSourceMaterial = 0,
  kSourceColor1 = 1,  // vertex diffuse colour
  kSourceColor2 = 2,  // vertex specular colour
};

// Vertex fog modes, valued as D3DFOGMODE.
enum FixedFunctionFog : uint8_t {
  kVertexFogNone = 0,
  kVertexFogExp = 1,
  kVertexFogExp2 = 2,
  kVertexFogLinear = 3,
};

enum FixedFunctionTexType : uint8_t {
  kTexNone = 0,  // nothing bound: reads as opaque white
  kTex2D = 1,
  kTexCube = 2,
};

#pragma pack(push, 1)
struct FixedFunctionVertexKey {
  uint8_t pretransformed;  // XYZRHW screen-space vertices
  uint8_t hasNormal;
  uint8_t hasDiffuse;
  uint8_t hasSpecular;
  uint8_t texSetCount;                     // texture coordinate sets in the FVF
  uint8_t texSetSize[kFixedFunctionStages];  // floats per set, 1..4
  uint8_t lighting;
  uint8_t lightCount;                        // active lights, packed in index order
  uint8_t lightType[kFixedFunctionLights];   // D3DLIGHTTYPE of each packed light
  uint8_t specular;                          // SPECULARENABLE with lighting on
  uint8_t localViewer;
  uint8_t normalize;
  uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;
  uint8_t fog;       // vertex fog mode (FixedFunctionFog); none when not in use
  uint8_t rangeFog;  // distance instead of depth
  uint8_t stageCount;  // stages whose coordinates are written
  struct Stage {
    uint8_t texGen;   // FixedFunctionTexGen
    uint8_t texSet;   // coordinate set for kTexGenPassThru
    uint8_t count;    // texture transform: 0 off, else D3DTTFF_COUNT1..4
    uint8_t reserved;
  } stage[kFixedFunctionStages];
};

struct FixedFunctionPixelKey {
  struct Stage {
    uint8_t colorOp;      // D3DTEXTUREOP
    uint8_t colorArg[3];  // arg0, arg1, arg2 (D3DTA_ selector and modifiers)
    uint8_t alphaOp;
    uint8_t alphaArg[3];
    uint8_t resultTemp;  // RESULTARG is D3DTA_TEMP
    uint8_t texType;     // FixedFunctionTexType of the stage's texture, if it is read
    uint8_t texOpaque;   // its format has no alpha: alpha reads as 1
  } stage[kFixedFunctionStages];
  uint8_t stageCount;   // stages before the first COLOROP DISABLE
  uint8_t specularAdd;  // SPECULARENABLE
  // Fog and the alpha test are uniforms of the shared pixel epilogue, not part of the key.
};
#pragma pack(pop)

template <typename Key>
inline bool KeysEqual(const Key& a, const Key& b) {
  return std::memcmp(&a, &b, sizeof(Key)) == 0;
}

struct FixedFunctionKeyHash {
  template <typename Key>
  size_t operator()(const Key& k) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&k);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof(Key); ++i) h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};
struct FixedFunctionKeyEqual {
  template <typename Key>
  bool operator()(const Key& a, const Key& b) const { return KeysEqual(a, b); }
};

// Keys from the device state. With a user pixel shader bound, the vertex key writes the
// coordinates of every stage the pixel shader may sample.
FixedFunctionVertexKey BuildVertexKey(const DeviceState& state, DWORD fvf);
FixedFunctionPixelKey BuildPixelKey(const DeviceState& state);

// The arguments a texture operation reads: bit a for argument a (0, 1, 2).
unsigned TextureOpArgs(DWORD op);

// Whether a stage of the key samples its texture.
bool PixelStageReadsTexture(const FixedFunctionPixelKey::Stage& stage);

}  // namespace d3dgl
