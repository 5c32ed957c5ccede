/*
 * Declares the two uniform blocks in GLSL and fills the C++ records that mirror them from the
 * device state. FillVertexRecord does the per-draw maths up front: it combines world and view,
 * derives the normal matrix and moves the lights into camera space, where the generated vertex
 * stage does its lighting. Matrices keep Direct3D's row-vector layout throughout.
 */
#include "FixedFunctionUniforms.h"

#include <cmath>
#include <cstring>

#include "DeviceState.h"

namespace d3dgl {

// Members must stay in the order of FixedFunctionVertexRecord. The static_assert there compares
// the total size, so swapping two vec4s would still compile. ffMatDiffuse starts at byte 704
// (eleven matrices of 64) and ffLights at 800.
const char* const kFixedVertexBlockGLSL = R"(
struct ZrnFixedLight {
  vec4 diffuse;
  vec4 specular;
  vec4 ambient;
  vec4 position;
  vec4 direction;
  vec4 attenuation;
  vec4 spot;
};
layout(std140) uniform ZrnFixedVertex {
  mat4 ffWorldView;
  mat4 ffProjection;
  mat4 ffNormalMatrix;
  mat4 ffTexture[8];
  vec4 ffMatDiffuse;
  vec4 ffMatAmbient;
  vec4 ffMatSpecular;
  vec4 ffMatEmissive;
  vec4 ffGlobalAmbient;
  vec4 ffMisc;
  ZrnFixedLight ffLights[8];
};
)";

const char* const kFixedPixelBlockGLSL = R"(
layout(std140) uniform ZrnFixedPixel {
  vec4 ffTextureFactor;
};
)";

namespace {

// out = a * b for Direct3D row-major matrices.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out) {
  // The local result lets out be the same matrix as a or b.
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  out = r;
}

// The inverse transpose of the upper 3x3 of m, as a 4x4 with no translation. A singular
// matrix gives the plain upper 3x3 (normals then keep their direction up to scale).
void NormalMatrix(const D3DMATRIX& m, float out[16]) {
  const float a = m._11, b = m._12, c = m._13;
  const float d = m._21, e = m._22, f = m._23;
  const float g = m._31, h = m._32, i = m._33;
  // Cofactors of the first row, used for the determinant and again as the first row of cof.
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  std::memset(out, 0, 16 * sizeof(float));
  out[15] = 1.0f;
  // A world matrix that flattens an axis to zero lands here, which avoids dividing by zero.
  if (std::fabs(det) < 1e-30f) {
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) out[r * 4 + k] = m.m[r][k];
    return;
  }
  // The cofactor matrix over the determinant is the inverse transpose.
  const float inv = 1.0f / det;
  // For a scale of (2, 1, 1) the determinant is 2 and the cofactor diagonal is 1, 2, 2, giving
  // 0.5, 1, 1. Results are not unit length; the shader normalizes them when the key's normalize
  // flag is set.
  const float cof[3][3] = {{A, B, C},
                           {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                           {b * f - c * e, -(a * f - c * d), a * e - b * d}};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) out[r * 4 + k] = cof[r][k] * inv;
}

// Row 3 holds the translation. The fourth column is ignored, so m is taken to be affine.
void TransformPoint(const D3DVECTOR& p, const D3DMATRIX& m, float out[4]) {
  for (int j = 0; j < 3; ++j) out[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
  out[3] = 1.0f;
}

// Leaves out the translation and keeps the length; the shader normalizes light directions itself.
void TransformDirection(const D3DVECTOR& p, const D3DMATRIX& m, float out[4]) {
  for (int j = 0; j < 3; ++j) out[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j];
  out[3] = 0.0f;
}

void Copy(const D3DCOLORVALUE& c, float out[4]) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

}  // namespace

// For example, 0x80FF0000 gives r = 1, g = b = 0 and a = 128 / 255, about 0.502.
void ColorToFloats(DWORD argb, float out[4]) {
  out[0] = float((argb >> 16) & 0xff) / 255.0f;
  out[1] = float((argb >> 8) & 0xff) / 255.0f;
  out[2] = float(argb & 0xff) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

void FillVertexRecord(const DeviceState& state, FixedFunctionVertexRecord& out) {
  // Gives unused light slots and the spare components of misc and spot a defined zero.
  std::memset(&out, 0, sizeof out);
  D3DMATRIX worldView;
  Multiply(state.world, state.view, worldView);
  std::memcpy(out.worldView, &worldView, sizeof out.worldView);
  std::memcpy(out.projection, &state.projection, sizeof out.projection);
  NormalMatrix(worldView, out.normalMatrix);
  for (int s = 0; s < 8; ++s) std::memcpy(out.texture[s], &state.texture[s], sizeof out.texture[s]);

  const D3DMATERIAL8& m = state.material;
  Copy(m.Diffuse, out.matDiffuse);
  Copy(m.Ambient, out.matAmbient);
  Copy(m.Specular, out.matSpecular);
  Copy(m.Emissive, out.matEmissive);
  ColorToFloats(state.renderStates[D3DRS_AMBIENT], out.globalAmbient);
  out.misc[0] = m.Power;

  // Same limit and packing as BuildVertexKey, so the constant index in each generated light block
  // finds its own record.
  const int count = state.activeLightCount < 8 ? state.activeLightCount : 8;
  for (int i = 0; i < count; ++i) {
    const D3DLIGHT8& l = state.lights[state.activeLights[i]];
    FixedFunctionLightRecord& r = out.lights[i];
    Copy(l.Diffuse, r.diffuse);
    Copy(l.Specular, r.specular);
    Copy(l.Ambient, r.ambient);
    // Lights are given in world space, so the view matrix alone brings them to the space of
    // eyePos.
    TransformPoint(l.Position, state.view, r.position);
    TransformDirection(l.Direction, state.view, r.direction);
    r.attenuation[0] = l.Attenuation0;
    r.attenuation[1] = l.Attenuation1;
    r.attenuation[2] = l.Attenuation2;
    r.attenuation[3] = l.Range;
    // Theta and Phi are full cone angles, while the shader compares cosines measured from the
    // axis. A Phi of 90 degrees stores cos(45°), about 0.707, and a point whose rho is at or below
    // that gets no light.
    r.spot[0] = std::cos(l.Theta * 0.5f);
    r.spot[1] = std::cos(l.Phi * 0.5f);
    r.spot[2] = l.Falloff;
  }
}

void FillPixelRecord(const DeviceState& state, FixedFunctionPixelRecord& out) {
  ColorToFloats(state.renderStates[D3DRS_TEXTUREFACTOR], out.textureFactor);
}

}  // namespace d3dgl
