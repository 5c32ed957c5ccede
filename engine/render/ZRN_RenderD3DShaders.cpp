// RenderD3D: the compiled shaders, their vertex declarations and the constant registers that
// never change.
#include "ZRN_RenderD3D.h"

#include "Shaders/ZRN_ShaderSources.h"
#include "ZRN_LogFile.h"

struct RenderD3D::SHADER_STEP {
  int entry;               // handle table entry
  int source;              // index of the source (the entry of the full set)
  const DWORD* declaration;
};

namespace {

// Basis vertex (ModelD3D::BASIS_VTX, 68 bytes): position, normal, a third vector no shader
// reads, texture coordinate, tangent, binormal.
#define ZRN_BASIS_ELEMENTS                                                                   \
  D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_REG(2, D3DVSDT_FLOAT3), \
      D3DVSD_REG(3, D3DVSDT_FLOAT2), D3DVSD_REG(4, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_FLOAT3)
// Plain vertex (Model::VERTEX, 32 bytes): position, normal, texture coordinate.
#define ZRN_PLAIN_ELEMENTS \
  D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_REG(2, D3DVSDT_FLOAT2)

const DWORD kBasisDecl[] = {D3DVSD_STREAM(0), ZRN_BASIS_ELEMENTS, D3DVSD_END()};

// Quad-batch vertex (44 bytes): position, corner offset, texture coordinate, colour.
const DWORD kQuadDecl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                           D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_REG(3, D3DVSDT_FLOAT4), D3DVSD_END()};

// Position and D3DCOLOR (16 bytes).
const DWORD kColouredPosDecl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                  D3DVSD_REG(1, D3DVSDT_D3DCOLOR), D3DVSD_END()};

// Basis vertex plus two position frames in streams 1 and 2.
const DWORD kTweenBasisDecl[] = {D3DVSD_STREAM(0),  ZRN_BASIS_ELEMENTS,
                                 D3DVSD_STREAM(1),  D3DVSD_REG(6, D3DVSDT_FLOAT3),
                                 D3DVSD_STREAM(2),  D3DVSD_REG(7, D3DVSDT_FLOAT3),
                                 D3DVSD_END()};

// Plain vertex plus two position frames in streams 1 and 2.
const DWORD kTweenPlainDecl[] = {D3DVSD_STREAM(0), ZRN_PLAIN_ELEMENTS,
                                 D3DVSD_STREAM(1), D3DVSD_REG(3, D3DVSDT_FLOAT3),
                                 D3DVSD_STREAM(2), D3DVSD_REG(4, D3DVSDT_FLOAT3),
                                 D3DVSD_END()};

const DWORD kPlainDecl[] = {D3DVSD_STREAM(0), ZRN_PLAIN_ELEMENTS, D3DVSD_END()};

#undef ZRN_BASIS_ELEMENTS
#undef ZRN_PLAIN_ELEMENTS

using VertexShaderStep = RenderD3D::SHADER_STEP;

// The full set, in the order it is created.
const VertexShaderStep kShaderSet[] = {
    {RenderD3D::VS_DOT3_DIRECTIONAL, RenderD3D::VS_DOT3_DIRECTIONAL, kBasisDecl},
    {RenderD3D::VS_DOT3_DIRECTIONAL4, RenderD3D::VS_DOT3_DIRECTIONAL4, kBasisDecl},
    {RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS, RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS, kBasisDecl},
    {RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS_SHADOW, RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS_SHADOW, kBasisDecl},
    {RenderD3D::VS_PARTICLE, RenderD3D::VS_PARTICLE, kQuadDecl},
    {RenderD3D::VS_PROJ_SCRQUAD, RenderD3D::VS_PROJ_SCRQUAD, kQuadDecl},
    {RenderD3D::VS_VOLUME, RenderD3D::VS_VOLUME, kColouredPosDecl},
    {RenderD3D::VS_DOT3_DIR_ANIM, RenderD3D::VS_DOT3_DIR_ANIM, kTweenBasisDecl},
    {RenderD3D::VS_DOT3_DIR4_ANIM, RenderD3D::VS_DOT3_DIR4_ANIM, kTweenBasisDecl},
    {RenderD3D::VS_DOT3_DIR_CAUSTICS_ANIM, RenderD3D::VS_DOT3_DIR_CAUSTICS_ANIM, kTweenBasisDecl},
    {RenderD3D::VS_NBT_ANIM_SHADOW, RenderD3D::VS_NBT_ANIM_SHADOW, kTweenBasisDecl},
    {RenderD3D::VS_DOT3_DIR_CAUSTICS_SHADOW_ANIM, RenderD3D::VS_DOT3_DIR_CAUSTICS_SHADOW_ANIM, kTweenBasisDecl},
    {RenderD3D::VS_DOT3_POINTLIGHT, RenderD3D::VS_DOT3_POINTLIGHT, kBasisDecl},
    {RenderD3D::VS_PP_ATTN, RenderD3D::VS_PP_ATTN, kBasisDecl},
    {RenderD3D::VS_TWEEN_BASIC, RenderD3D::VS_TWEEN_BASIC, kTweenPlainDecl},
    {RenderD3D::VS_TWEEN_CAUSTICS, RenderD3D::VS_TWEEN_CAUSTICS, kTweenPlainDecl},
    {RenderD3D::VS_TWEEN_SHADOW, RenderD3D::VS_TWEEN_SHADOW, kTweenPlainDecl},
    {RenderD3D::VS_SUNLIGHT_BASIC, RenderD3D::VS_SUNLIGHT_BASIC, kPlainDecl},
    {RenderD3D::VS_SUNLIGHT_CAUSTICS, RenderD3D::VS_SUNLIGHT_CAUSTICS, kPlainDecl},
    {RenderD3D::VS_TWEEN_ENVMAP_S0, RenderD3D::VS_TWEEN_ENVMAP_S0, kTweenPlainDecl},
    {RenderD3D::VS_TWEEN_ENVMAP_S1, RenderD3D::VS_TWEEN_ENVMAP_S1, kTweenPlainDecl},
    {RenderD3D::VS_TWEEN_ENVMAP_S2, RenderD3D::VS_TWEEN_ENVMAP_S2, kTweenPlainDecl},
};
static_assert(sizeof(kShaderSet) / sizeof(kShaderSet[0]) == RenderD3D::NUM_VERTEX_SHADERS,
              "every vertex shader is created once");

// The older set: thirteen shaders, the shadow-casting tween in entry 10 and the two
// point-light shaders on the tweened basis layout.
const VertexShaderStep kBasicShaderSet[] = {
    {RenderD3D::VS_DOT3_DIRECTIONAL, RenderD3D::VS_DOT3_DIRECTIONAL, kBasisDecl},
    {RenderD3D::VS_DOT3_DIRECTIONAL4, RenderD3D::VS_DOT3_DIRECTIONAL4, kBasisDecl},
    {RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS, RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS, kBasisDecl},
    {RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS_SHADOW, RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS_SHADOW, kBasisDecl},
    {RenderD3D::VS_PARTICLE, RenderD3D::VS_PARTICLE, kQuadDecl},
    {RenderD3D::VS_PROJ_SCRQUAD, RenderD3D::VS_PROJ_SCRQUAD, kQuadDecl},
    {RenderD3D::VS_VOLUME, RenderD3D::VS_VOLUME, kColouredPosDecl},
    {RenderD3D::VS_DOT3_DIR_ANIM, RenderD3D::VS_DOT3_DIR_ANIM, kTweenBasisDecl},
    {RenderD3D::VS_DOT3_DIR4_ANIM, RenderD3D::VS_DOT3_DIR4_ANIM, kTweenBasisDecl},
    {RenderD3D::VS_DOT3_DIR_CAUSTICS_ANIM, RenderD3D::VS_DOT3_DIR_CAUSTICS_ANIM, kTweenBasisDecl},
    {RenderD3D::VS_NBT_ANIM_SHADOW, RenderD3D::VS_DOT3_DIR_CAUSTICS_SHADOW_ANIM, kTweenBasisDecl},
    {RenderD3D::VS_DOT3_POINTLIGHT, RenderD3D::VS_DOT3_POINTLIGHT, kTweenBasisDecl},
    {RenderD3D::VS_PP_ATTN, RenderD3D::VS_PP_ATTN, kTweenBasisDecl},
};

void SetConstant(IDirect3DDevice8* device, int reg, float x, float y, float z, float w)
{
  const float v[4] = {x, y, z, w};
  device->SetVertexShaderConstant(DWORD(reg), v, 1);
}

} // namespace

void RenderD3D::CreateShaders() { CreateShaderSet(); }

void RenderD3D::CreateShadersBasic() { CreateShaderSetBasic(); }

bool RenderD3D::CreateVertexShaderAt(int entry, int source, const DWORD* declaration)
{
  DWORD handle = 0;
  const DWORD* text = reinterpret_cast<const DWORD*>(g_VertexShaderSources[source]);
  HRESULT hr = m_Device->CreateVertexShader(declaration, text, &handle, 0);
  if (FAILED(hr)) {
    ZRN_LOG_ERROR(LOG_MODEL, "CreateVertexShader(%s) FAILED, hr = %u", g_VertexShaderNames[source],
                  (unsigned)hr);
    return false;
  }
  m_VShaders[entry] = handle;
  ++m_nVShaders;
  return true;
}

bool RenderD3D::CreatePixelShaderAt(int entry)
{
  DWORD handle = 0;
  const DWORD* text = reinterpret_cast<const DWORD*>(g_PixelShaderSources[entry]);
  HRESULT hr = m_Device->CreatePixelShader(text, &handle);
  if (FAILED(hr)) {
    ZRN_LOG_ERROR(LOG_MODEL, "CreatePixelShader(%s) FAILED, hr = %u", g_PixelShaderNames[entry], (unsigned)hr);
    return false;
  }
  m_PShaders[entry] = handle;
  ++m_nPShaders;
  return true;
}

bool RenderD3D::CreateShaderSteps(const SHADER_STEP* step, int count, float specularPower)
{
  // Made once per renderer. A later call reports whether the set exists: the pixel shaders
  // come last, so a full count of them means that nothing failed (and nothing was deleted).
  if (m_bShadersCreated)
    return m_nPShaders == NUM_PIXEL_SHADERS;
  if (!m_Device) {
    ZRN_LOG_ERROR(LOG_MODEL, "CreateShaders(): no device");
    return false;
  }
  m_bShadersCreated = true;
  m_nVShaders = 0;
  m_nPShaders = 0;

  for (int i = 0; i < count; ++i)
    if (!CreateVertexShaderAt(step[i].entry, step[i].source, step[i].declaration))
      return false;
  for (int i = 0; i < NUM_PIXEL_SHADERS; ++i)
    if (!CreatePixelShaderAt(i))
      return false;

  SetConstant(m_Device, VC_ZERO, 0.0f, 0.0f, 0.0f, 0.0f);
  SetConstant(m_Device, VC_ONE, 1.0f, 1.0f, 1.0f, 1.0f);
  SetConstant(m_Device, VC_HALF, 0.5f, 0.5f, 0.5f, 0.5f);
  SetConstant(m_Device, VC_SPEC_POWER, specularPower, specularPower, specularPower, specularPower);
  return true;
}

bool RenderD3D::CreateShaderSet()
{
  if (!CreateShaderSteps(kShaderSet, int(sizeof(kShaderSet) / sizeof(kShaderSet[0])), 32.0f))
    return false;
  // Fixed basis vectors kept in c50-c52; RenderWorld replaces c50 with the fog term every frame.
  SetConstant(m_Device, VC_FOG, -0.408248f, 0.707107f, 0.577350f, 1.0f);
  SetConstant(m_Device, VC_FOG + 1, -0.408248f, -0.707107f, 0.577350f, 1.0f);
  SetConstant(m_Device, VC_FOG + 2, 0.866025f, 0.0f, 0.577350f, 1.0f);
  return true;
}

bool RenderD3D::CreateShaderSetBasic()
{
  return CreateShaderSteps(kBasicShaderSet, int(sizeof(kBasicShaderSet) / sizeof(kBasicShaderSet[0])), 8.0f);
}

void RenderD3D::DeleteShaders()
{
  // Every entry that holds a handle: the creation order is not the entry order, so a set
  // that stopped part-way has its handles spread over the table.
  for (int i = 0; i < MAX_SHADER_HANDLES; ++i) {
    if (m_VShaders[i] && m_Device)
      m_Device->DeleteVertexShader(m_VShaders[i]);
    m_VShaders[i] = 0;
    if (m_PShaders[i] && m_Device)
      m_Device->DeletePixelShader(m_PShaders[i]);
    m_PShaders[i] = 0;
  }
  m_nVShaders = 0;
  m_nPShaders = 0;
}
