#pragma once
// FogVolume: a scene object (type 3) without a model that stands for a box of fog or light
// shafts, drawn into the renderer's volumetric buffer by the World's pre-render pass.
//
// Seam declaration: members in their final order, construction, reset and the setters the
// World uses. The slices (Render), the view tests and FindZRange come with the fog-volume
// code, which completes this class.

#include "ZRN_Color.h"
#include "ZRN_SimpleObject.h"

class FogVolume : public SimpleObject {
public:
  enum VolumeShape { VS_BOX = 0 };
  enum VolumeBlend { VB_ADD = 0 };
  enum VolumeProjType { VP_NONE = 0 };
  enum VolumeTexFlags { VT_NONE = 0 };
  enum VolumeLightFlags { VL_NONE = 0 };

  FogVolume();
  FogVolume(const FogVolume& other);
  FogVolume& operator=(const FogVolume& other);
  ~FogVolume() override;
  void Reset() override;

  void SetColor(Color3& c, float density)
  {
    m_Color = c;
    m_fDensity = density;
  }
  float GetColor(Color3& out)
  {
    out = m_Color;
    return m_fDensity;
  }
  void SetDensityTex(TextureD3D* t) { m_pDensityTex = t; }
  TextureD3D* GetDensityTex() { return m_pDensityTex; }
  void SetNormalMap(TextureD3D* t) { m_pNormalMap = t; }
  TextureD3D* GetNormalMap() { return m_pNormalMap; }
  void SetProjectDir(Vector3& d) { m_vProjDir = d; }
  Vector3 GetProjectDir() { return m_vProjDir; }
  void SetProjectWidth(float w) { m_fProjWidth = w; }
  void SetUseCaustics(int on) { m_bUseCaustics = on; }
  int GetUseCaustics() { return m_bUseCaustics; }
  void SetShape(VolumeShape s) { m_Shape = s; }
  VolumeShape GetShape() { return m_Shape; }
  void SetBlend(VolumeBlend b) { m_Blend = b; }
  VolumeBlend GetBlend() { return m_Blend; }
  void SetProjectType(VolumeProjType p) { m_ProjType = p; }
  VolumeProjType GetProjectType() { return m_ProjType; }
  void SetTexFlags(VolumeTexFlags f) { m_TexFlags = f; }
  VolumeTexFlags GetTexFlags() { return m_TexFlags; }
  void SetLightFlags(VolumeLightFlags f) { m_LightFlags = f; }
  VolumeLightFlags GetLightFlags() { return m_LightFlags; }

protected:
  void ResetFogState();

  VolumeShape m_Shape;
  VolumeBlend m_Blend;
  VolumeProjType m_ProjType;
  VolumeTexFlags m_TexFlags;
  VolumeLightFlags m_LightFlags;
  TextureD3D* m_pDensityTex;
  TextureD3D* m_pNormalMap;
  Vector3 m_vProjDir;
  float m_fProjWidth;
  Color3 m_Color;
  float m_fDensity;
  int m_bUseCaustics;
};
