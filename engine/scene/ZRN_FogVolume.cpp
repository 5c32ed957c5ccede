// Seam: construction and reset of FogVolume; drawing and the view tests come with the
// fog-volume code, which replaces this unit.
#include "ZRN_FogVolume.h"

FogVolume::FogVolume()
{
  // Fills the fog members once the base part exists. The scale is set separately, so Reset does
  // not restore it through ResetFogState.
  ResetFogState();
  m_vScale = Vector3(10.0f, 10.0f, 10.0f);
}

// The assignment in the body fills the members of this class, which the initialiser list leaves
// unset.
FogVolume::FogVolume(const FogVolume& other) : SimpleObject(other) { *this = other; }

FogVolume& FogVolume::operator=(const FogVolume& other)
{
  if (this == &other)
    return *this;
  SimpleObject::operator=(other);
  m_Shape = other.m_Shape;
  m_Blend = other.m_Blend;
  m_ProjType = other.m_ProjType;
  m_TexFlags = other.m_TexFlags;
  m_LightFlags = other.m_LightFlags;
  // Only the texture pointers are copied, so both volumes refer to the same textures.
  m_pDensityTex = other.m_pDensityTex;
  m_pNormalMap = other.m_pNormalMap;
  m_vProjDir = other.m_vProjDir;
  m_fProjWidth = other.m_fProjWidth;
  m_Color = other.m_Color;
  m_fDensity = other.m_fDensity;
  m_bUseCaustics = other.m_bUseCaustics;
  return *this;
}

FogVolume::~FogVolume() {}

void FogVolume::ResetFogState()
{
  m_uType = ZRN_OBJ_FOGVOLUME;
  m_Shape = VS_BOX;
  m_Blend = VB_ADD;
  m_ProjType = VP_NONE;
  m_TexFlags = VT_NONE;
  m_LightFlags = VL_NONE;
  m_pDensityTex = nullptr;
  m_pNormalMap = nullptr;
  m_vProjDir = Vector3(0.0f, 0.0f, -1.0f);
  m_fProjWidth = 10.0f;
  m_Color = Color3(1.0f, 1.0f, 1.0f);
  m_fDensity = 1.0f;
  m_bUseCaustics = 0;
}

void FogVolume::Reset()
{
  // The base goes first, so the type and fog defaults written afterwards are the ones that stand.
  SimpleObject::Reset();
  ResetFogState();
}
