// RenderD3D: construction, device adoption, capabilities, ambient and sun, fog, the shader
// matrices, the normalizer cube map, Present and clean-up.
#include "ZRN_RenderD3D.h"

#include <cstdio>
#include <cstring>

#include "ZRN_LogFile.h"
#include "ZRN_MaterialD3D.h"
#include "ZRN_MaterialManagerD3D.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_TextureManagerD3D.h"
#include "ZRN_Zarnith.h"
#include "winuser.h"

// Selects table fog (1) or vertex fog (0) in ApplyFog. InitDevice and GetCapsLevel clear it
// according to the card; fog already applied keeps its mode until ApplyFog runs again.
int g_bUseTableFog = 1;

// Borrowed: InitDevice stores the pointer without adding a reference, and Cleanup does not release
// it.
IDirect3DDevice8* RenderD3D::m_Device = nullptr;
bool RenderD3D::m_bDeviceAdopted = false;
DWORD RenderD3D::m_uSavedFogColor = 0;

namespace {

// Name of the renderer's own material 0 (the scratch material of the immediate primitives);
// chosen so that no model material is ever taken for it by name.
const char kDefaultMaterialName[] = "*RenderD3D default*";

// A channel as the device's packed colours take it: truncated, then masked to 8 bits.
DWORD PackChannel(float value) { return DWORD(int(value * 255.0f)) & 0xFFu; }

// Gives 0x00RRGGBB; (1, 0.5, 0) becomes 0xFF7F00, as 127.5 is cut to 127. Values above 1 wrap
// instead of clamping: 1.1 gives 280, which the mask turns into 24.
DWORD PackRGB(const float* rgb) { return PackChannel(rgb[0]) << 16 | PackChannel(rgb[1]) << 8 | PackChannel(rgb[2]); }

// Render states take a DWORD, and Direct3D reads float states from its raw bits. 1.0f must arrive
// as 0x3F800000; a plain cast would pass 1.
DWORD FloatBits(float f)
{
  DWORD d;
  std::memcpy(&d, &f, sizeof(d));
  return d;
}

// Releases a COM-style object until no reference remains (bounded, in case a count never
// reaches zero).
template <class T>
void ReleaseCompletely(T*& object)
{
  if (!object)
    return;
  // Release returns the count that is left, so this also takes references held elsewhere. Any
  // other holder's pointer is dead afterwards.
  for (int i = 0; i < 1000 && object->Release() > 0; ++i) {
  }
  object = nullptr;
}

// Gives back a single reference, so the object lives on while someone else still holds one.
template <class T>
void ReleaseOnce(T*& object)
{
  if (object)
    object->Release();
  object = nullptr;
}

} // namespace

// Needs no device: it sets the starting values and creates the two managers. InitDevice has to
// follow before anything reaches the card.
RenderD3D::RenderD3D()
{
  for (int i = 0; i < NUM_PRIM_SLOTS; ++i) {
    m_pPrimVB[i] = nullptr;
    m_pPrimBasisVB[i] = nullptr;
    m_pPrimIB[i] = nullptr;
    m_nPrimVerts[i] = 0;
    m_nPrimIndices[i] = 0;
  }
  m_pNormalizerCube = nullptr;
  for (CUSTOM_GROUP& g : m_CustomGroups)
    g = CUSTOM_GROUP{nullptr, nullptr, 0};
  m_nCustomGroups = 0;
  m_pCustomModel = nullptr;
  m_pCustomMaterial = nullptr;
  m_nQuads = 0;
  m_nQuadVerts = 0;
  m_pQuadWrite = nullptr;
  m_pQuadVB = nullptr;
  m_pQuadIB = nullptr;
  m_pSunShadow = nullptr;
  m_pStaticShadows = nullptr;
  m_pVolumetricBuffer = nullptr;
  m_pTextureManager = nullptr;
  m_pMaterialManager = nullptr;

  m_fAmbient[0] = m_fAmbient[1] = m_fAmbient[2] = 0.5f;
  // One step above what PackRGB makes of 0.5 (0x7F7F7F). It is just stored here; SetAmbient packs
  // its own colour and sends it.
  m_uAmbient = 0x808080;
  m_vSunDir = Vector3(0.0f, -1.0f, -2.0f);
  // The vector has length 2.236, so the stored direction is about (0, -0.447, -0.894).
  m_vSunDir.Normalize();
  m_fSunClr[0] = m_fSunClr[1] = m_fSunClr[2] = 1.0f;
  m_fFogDensity = 0.0f;
  m_fFogClr[0] = m_fFogClr[1] = m_fFogClr[2] = 0.0f;
  m_fSavedFogDensity = 0.0f;
  m_fSavedFogClr[0] = m_fSavedFogClr[1] = m_fSavedFogClr[2] = 0.0f;

  m_nCausticFrames = 0;
  m_pCausticFrames = nullptr;
  for (int i = 0; i < 3; ++i) {
    m_CausticProj[i].Identity();
    m_CausticMtx[i].Identity();
  }
  m_ShadowMtx.Identity();
  m_View.Identity();
  m_Proj.Identity();
  m_nPSLevel = 0;
  for (int i = 0; i < MAX_SHADER_HANDLES; ++i)
    m_VShaders[i] = m_PShaders[i] = 0;
  m_nVShaders = 0;
  m_nPShaders = 0;
  m_nQueueEntries = 0;
  std::memset(static_cast<void*>(m_Queue), 0, sizeof(m_Queue));
  m_pQueueFirst = nullptr;
  m_bShowCube = 0;
  m_fCubeClr[0] = m_fCubeClr[3] = 1.0f;
  m_fCubeClr[1] = m_fCubeClr[2] = 0.0f;
  m_fShadowMapSize = 0.0f;
  // -1 means the caps have not been read yet; HasDeviceCap replaces it with a bit set, which may
  // be 0.
  m_nCapsCache = -1;
  m_nLocalLights = 0;
  m_bShadersCreated = false;
  m_pOverrideTex = nullptr;
  // The pointer is static, so constructing another renderer also clears the device an earlier one
  // adopted.
  m_Device = nullptr;

  m_pTextureManager = new TextureManagerD3D();
  m_pMaterialManager = new MaterialManagerD3D();
}

RenderD3D::~RenderD3D()
{
  ReleaseOnce(m_pNormalizerCube);
  Cleanup();
}

// Adopts the first non-null device; further calls are ignored until Cleanup clears the flag.
// Textures and materials get the pointer before the default material is made and compiled, because
// they work through their own static copy.
void RenderD3D::InitDevice(IDirect3DDevice8* device)
{
  if (m_bDeviceAdopted || !device)
    return;
  m_Device = device;
  TextureD3D::m_Device = device;
  MaterialD3D::m_Device = device;
  m_bDeviceAdopted = true;

  // Material 0: the default material, also the scratch material of the immediate primitives.
  if (m_pMaterialManager) {
    MaterialD3D* material = new MaterialD3D();
    material->SetName(const_cast<char*>(kDefaultMaterialName));
    material->SetCurFrame(0);
    material->SetTexture(0, nullptr, 0);
    // Cleanup looks for this material at index 0 and recognises it by name, so it has to go in
    // ahead of any model material.
    m_pMaterialManager->AddMaterial(material, 1);
  }
  CompileMaterials();

  m_Device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  m_Device->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
  D3DCAPS8 caps;
  if (FAILED(m_Device->GetDeviceCaps(&caps)))
    return;
  // The low word holds major and minor version, so 0x104 is pixel shader 1.4 and gives level 3.
  // Versions not listed give 0.
  switch (caps.PixelShaderVersion & 0xFFFF) {
  case 0x101:
  case 0x102: m_nPSLevel = 1; break;
  case 0x103: m_nPSLevel = 2; break;
  case 0x104: m_nPSLevel = 3; break;
  case 0x200: m_nPSLevel = 4; break;
  default: m_nPSLevel = 0; break;
  }
  if (caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX)
    g_bUseTableFog = 0;
}

// Grades the card from 0 to 3. Without hardware transform and lighting or DOT3 it is 0, without
// shaders 1; after that the texture count decides: 8 give 3, 6 give 2, 2 give 1. Levels 2 and 3
// also switch fog to vertex mode, so the call is more than a query.
int RenderD3D::GetCapsLevel()
{
  D3DCAPS8 caps;
  if (!m_Device || FAILED(m_Device->GetDeviceCaps(&caps))) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "GetCapsLevel(): no device caps");
    return 0;
  }
  if (!(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) || !(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3))
    return 0;
  // A card without shaders reports version 0 (or a version word whose number is 0.0).
  if ((caps.VertexShaderVersion & 0xFFFF) == 0 || (caps.PixelShaderVersion & 0xFFFF) == 0)
    return 1;
  if (caps.MaxSimultaneousTextures >= 8) {
    g_bUseTableFog = 0;
    return 3;
  }
  if (caps.MaxSimultaneousTextures >= 4) {
    g_bUseTableFog = 0;
    return 2;
  }
  return 1;
}

bool RenderD3D::HasDeviceCap(int mask)
{
  if (m_nCapsCache < 0) {
    D3DCAPS8 caps;
    if (!m_Device || FAILED(m_Device->GetDeviceCaps(&caps)))
      return false; // read again once a device is there
    int bits = 0;
    if (caps.TextureOpCaps & D3DTEXOPCAPS_MULTIPLYADD)
      bits |= CAP_MULTIPLYADD;
    if (caps.TextureOpCaps & D3DTEXOPCAPS_ADDSIGNED)
      bits |= CAP_ADDSIGNED;
    if (caps.VertexProcessingCaps & D3DVTXPCAPS_TWEENING)
      bits |= CAP_TWEENING;
    // Stored after a successful read, so later calls skip the device query.
    m_nCapsCache = bits;
  }
  // True when at least one of the requested bits is present; a mask with two capabilities does not
  // demand both.
  return (m_nCapsCache & mask) != 0;
}

// --- managers --------------------------------------------------------------------------------

void* RenderD3D::GetMaterialIndex(int index)
{
  return m_pMaterialManager ? m_pMaterialManager->GetMaterialIndex(index) : nullptr;
}

void* RenderD3D::GetTextureManager() { return m_pTextureManager; }

void* RenderD3D::GetMaterialManager() { return m_pMaterialManager; }

void RenderD3D::CompileMaterials()
{
  if (m_pMaterialManager)
    m_pMaterialManager->CompileAllMaterials(this);
}

// --- ambient and sun -------------------------------------------------------------------------

void RenderD3D::SetAmbient(float r, float g, float b)
{
  m_fAmbient[0] = r;
  m_fAmbient[1] = g;
  m_fAmbient[2] = b;
  m_uAmbient = PackRGB(m_fAmbient);
  // Without a device the colour is only remembered, and InitDevice does not send it later.
  if (m_Device)
    m_Device->SetRenderState(D3DRS_AMBIENT, m_uAmbient);
}

void RenderD3D::GetAmbient(float& r, float& g, float& b)
{
  r = m_fAmbient[0];
  g = m_fAmbient[1];
  b = m_fAmbient[2];
}

void RenderD3D::SetSunClr(float r, float g, float b)
{
  m_fSunClr[0] = r;
  m_fSunClr[1] = g;
  m_fSunClr[2] = b;
}

void RenderD3D::GetSunClr(float& r, float& g, float& b)
{
  r = m_fSunClr[0];
  g = m_fSunClr[1];
  b = m_fSunClr[2];
}

void RenderD3D::SetSunDir(Vector3& dir)
{
  m_vSunDir = dir;
  // Normalizes the member copy, so the caller's vector keeps its length.
  m_vSunDir.Normalize();
}

Vector3 RenderD3D::GetSunDir() { return m_vSunDir; }

// The sun setters only store values; this call carries them to the device as light 0. The memset
// leaves the light's ambient colour at zero, so the sun adds none.
void RenderD3D::SetupSun()
{
  if (!m_Device)
    return;
  D3DLIGHT8 light;
  std::memset(&light, 0, sizeof(light));
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = D3DCOLORVALUE{m_fSunClr[0], m_fSunClr[1], m_fSunClr[2], 1.0f};
  light.Specular = light.Diffuse;
  light.Direction = m_vSunDir;
  light.Range = 100000.0f;
  m_Device->SetLight(0, &light);
  m_Device->LightEnable(0, TRUE);
}

// --- fog -------------------------------------------------------------------------------------

void RenderD3D::ApplyFog()
{
  if (!m_Device)
    return;
  // A density of zero or less means no fog. Otherwise the fog is exponential: at density 0.01 a
  // point 100 units away keeps e^-1, about 37%, of its own colour.
  if (m_fFogDensity <= 0.0f) {
    m_Device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    return;
  }
  m_Device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  m_Device->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000u | PackRGB(m_fFogClr));
  m_Device->SetRenderState(D3DRS_FOGDENSITY, FloatBits(m_fFogDensity));
  // Each branch also turns the other mode off, so a mode set before the flag changed does not stay
  // active.
  if (!g_bUseTableFog) {
    m_Device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
    m_Device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    m_Device->SetRenderState(D3DRS_RANGEFOGENABLE, FALSE);
  } else {
    m_Device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    m_Device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
  }
}

void RenderD3D::SetFog(float density, float* colour)
{
  m_fFogDensity = density;
  for (int i = 0; i < 3; ++i)
    m_fFogClr[i] = colour ? colour[i] : 0.0f;
  ApplyFog();
}

float RenderD3D::GetFog(float* colour)
{
  if (colour)
    std::memcpy(colour, m_fFogClr, sizeof(m_fFogClr));
  return m_fFogDensity;
}

// There is one saved slot, not a stack: a second PushFog before PopFog overwrites the first
// values.
void RenderD3D::PushFog()
{
  m_fSavedFogDensity = m_fFogDensity;
  std::memcpy(m_fSavedFogClr, m_fFogClr, sizeof(m_fFogClr));
}

void RenderD3D::PopFog()
{
  m_fFogDensity = m_fSavedFogDensity;
  std::memcpy(m_fFogClr, m_fSavedFogClr, sizeof(m_fFogClr));
  // Sends the restored values to the device, which also turns fog back on after DisableFog if the
  // density is above zero.
  ApplyFog();
}

// Touches the device state alone. Density and colour stay in the members, so GetFog still reports
// them and the next ApplyFog enables fog again.
void RenderD3D::DisableFog()
{
  if (m_Device)
    m_Device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

void RenderD3D::BlankFogColor()
{
  // Built from the stored fog colour, not read from the device, so calling this twice in a row
  // still saves the real colour. RestoreFogColor depends on this value and must come after.
  m_uSavedFogColor = 0xFF000000u | PackRGB(m_fFogClr);
  if (m_Device)
    m_Device->SetRenderState(D3DRS_FOGCOLOR, 0);
}

void RenderD3D::RestoreFogColor()
{
  if (m_Device)
    m_Device->SetRenderState(D3DRS_FOGCOLOR, m_uSavedFogColor);
}

// --- shader matrices -------------------------------------------------------------------------

void RenderD3D::SetShaderMatrices(Matrix44& world)
{
  if (!m_Device)
    return;
  // Vectors are rows here, so the product reads left to right: world, view, projection.
  Matrix44 worldView = world * m_View;
  Matrix44 worldViewProj = worldView * m_Proj;
  Matrix44 inverseWorldView = worldView;
  // Has to be taken before worldView is transposed below. It is uploaded untransposed: dotting a
  // normal with its first three rows multiplies by the inverse transpose, which keeps normals
  // perpendicular under uneven scaling.
  inverseWorldView.Inverse();
  Matrix44 worldT = world;
  // Shader constants are loaded row by row. After the transpose each register holds one matrix
  // column, so a four-component dot product yields one output coordinate.
  worldViewProj.Transpose();
  worldView.Transpose();
  worldT.Transpose();
  m_Device->SetVertexShaderConstant(VC_WORLDVIEWPROJ, &worldViewProj, 4);
  m_Device->SetVertexShaderConstant(VC_WORLDVIEW, &worldView, 4);
  m_Device->SetVertexShaderConstant(VC_INVWORLDVIEW, &inverseWorldView, 3);
  m_Device->SetVertexShaderConstant(VC_WORLD, &worldT, 4);
  const float cam[4] = {m_CamPos.x, m_CamPos.y, m_CamPos.z, 1.0f};
  m_Device->SetVertexShaderConstant(VC_CAMERA_POS, cam, 1);
}

// --- normalizer cube map ---------------------------------------------------------------------

void RenderD3D::LoadNormalizerCubemap()
{
  // Below level 2 the pointer stays null and BindNormalizerCubemap does nothing, so the render
  // type must be set before this call.
  if (Render3D::m_RenderType < 2)
    return;
  char path[512];
  std::snprintf(path, sizeof(path), "%s\\normalizer_cubemap.dds", Zarnith::m_szRoot);
  // Frees the earlier cube map first, so loading again does not leak it.
  ReleaseOnce(m_pNormalizerCube);
  m_pNormalizerCube = TextureD3D::LoadCubeTexData(path);
  if (!m_pNormalizerCube) {
    char text[600];
    std::snprintf(text, sizeof(text), "Cannot load %s", path);
    ZRN_LOG_ERROR(LOG_TEXTURE, "%s", text);
    MessageBoxA(nullptr, text, "ERROR", MB_OK);
  }
}

void RenderD3D::BindNormalizerCubemap(int stage)
{
  if (!m_pNormalizerCube || !m_Device)
    return;
  // The address and filter states stay on the stage after the draw; whoever uses it next for an
  // ordinary texture must set its own.
  m_Device->SetTexture(DWORD(stage), m_pNormalizerCube);
  m_Device->SetTextureStageState(DWORD(stage), D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  m_Device->SetTextureStageState(DWORD(stage), D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  m_Device->SetTextureStageState(DWORD(stage), D3DTSS_ADDRESSW, D3DTADDRESS_CLAMP);
  m_Device->SetTextureStageState(DWORD(stage), D3DTSS_MIPFILTER, D3DTEXF_NONE);
}

// --- frame and teardown ----------------------------------------------------------------------

void RenderD3D::Present()
{
  // Four nulls present the whole back buffer to the device's own window.
  if (m_Device)
    m_Device->Present(nullptr, nullptr, nullptr, nullptr);
}

// Can run twice, once when the device goes and again from the destructor, because pointers are
// cleared as their objects are freed.
void RenderD3D::Cleanup()
{
  // The cube map goes with the other device objects: the viewport releases the device right
  // after this, before the renderer itself is deleted.
  ReleaseOnce(m_pNormalizerCube);
  if (m_pMaterialManager) {
    // Material 0 is the renderer's own when it adopted a device; model materials belong to
    // their models.
    MaterialD3D* own = m_pMaterialManager->GetMaterialIndex(0);
    if (own && std::strcmp(own->GetName(), kDefaultMaterialName) == 0) {
      m_pMaterialManager->RemoveMaterial(own);
      delete own;
    }
  }
  delete m_pMaterialManager;
  m_pMaterialManager = nullptr;
  delete m_pTextureManager;
  m_pTextureManager = nullptr;

  delete[] m_pCausticFrames;
  m_pCausticFrames = nullptr;
  m_nCausticFrames = 0;
  delete m_pSunShadow;
  m_pSunShadow = nullptr;
  delete m_pStaticShadows;
  m_pStaticShadows = nullptr;
  delete m_pVolumetricBuffer;
  m_pVolumetricBuffer = nullptr;

  DeleteShaders();

  for (int i = 0; i < NUM_PRIM_SLOTS; ++i) {
    ReleaseOnce(m_pPrimVB[i]);
    ReleaseOnce(m_pPrimBasisVB[i]);
    ReleaseOnce(m_pPrimIB[i]);
  }
  for (int i = 0; i < m_nCustomGroups && i < MAX_CUSTOM_GROUPS; ++i)
    ReleaseOnce(m_CustomGroups[i].indexBuffer);
  m_nCustomGroups = 0;
  ReleaseCompletely(m_pQuadVB);
  ReleaseCompletely(m_pQuadIB);
  // Allows InitDevice to adopt a device again. The managers are created only in the constructor,
  // so on this object that call would skip the default material and compile nothing.
  m_bDeviceAdopted = false;
  ReleaseSharedPrimBuffers();
}
