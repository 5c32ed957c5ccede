// The uniform blocks of the generated fixed-function stages: the std140 records as C++ structs,
// their GLSL declarations (kept beside the structs so the two cannot drift apart) and their
// filling from the device state.
#pragma once

#include "windef.h"

namespace d3dgl {

struct DeviceState;

struct FixedFunctionLightRecord {
  float diffuse[4];
  float specular[4];
  float ambient[4];
  float position[4];     // camera space, w = 1
  float direction[4];    // camera space, the way the light shines
  float attenuation[4];  // Attenuation0, 1, 2, Range
  float spot[4];         // cos(Theta / 2), cos(Phi / 2), Falloff, 0
};

// std140: every member is a vec4 or a mat4, so the C++ layout matches without padding.
// Matrices are Direct3D's row-vector matrices stored as they are; GLSL reads them as
// column-major mat4, so `M * v` in GLSL is Direct3D's `v * M`.
struct FixedFunctionVertexRecord {
  float worldView[16];
  float projection[16];
  float normalMatrix[16];  // inverse transpose of world x view (upper 3x3 used)
  float texture[8][16];    // D3DTS_TEXTURE0..7
  float matDiffuse[4];
  float matAmbient[4];
  float matSpecular[4];
  float matEmissive[4];
  float globalAmbient[4];  // D3DRS_AMBIENT
  float misc[4];           // x = material power
  FixedFunctionLightRecord lights[8];  // the active lights in index order
};

struct FixedFunctionPixelRecord {
  float textureFactor[4];  // D3DRS_TEXTUREFACTOR
};

static_assert(sizeof(FixedFunctionVertexRecord) == (11 * 16 + 6 * 4 + 8 * 7 * 4) * 4, "std140 layout");
static_assert(sizeof(FixedFunctionPixelRecord) == 4 * 4, "std140 layout");

// GLSL declarations of the two blocks, named as the generated code uses them.
extern const char* const kFixedVertexBlockGLSL;
extern const char* const kFixedPixelBlockGLSL;

void FillVertexRecord(const DeviceState& state, FixedFunctionVertexRecord& out);
void FillPixelRecord(const DeviceState& state, FixedFunctionPixelRecord& out);

// A D3DCOLOR (A8R8G8B8) as r, g, b, a in 0..1.
void ColorToFloats(DWORD argb, float out[4]);

}  // namespace d3dgl
