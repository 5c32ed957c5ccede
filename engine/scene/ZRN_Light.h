#pragma once
// Light: a scene object (type 2) that lights the scene; the World hands every light to the
// renderer each frame.
//
// Seam declaration: members in their final order, construction, reset and the setters the
// World uses. Flicker (GetColors, LoadAnim, SetAnim), the editor marker (Render) and Copy
// come with the light code, which completes this class.

#include "ZRN_Color.h"
#include "ZRN_SimpleObject.h"

struct LightAnim_t {
  unsigned char level[16];
  float period;
  float invPeriod;
};

class Light : public SimpleObject {
public:
  Light();
  Light(const Light& other);
  Light& operator=(const Light& other);
  ~Light() override;
  void Reset() override;

  void SetIntensity(float v);
  void SetLightType(int t) { m_nLightType = t; }
  int GetLightType() { return m_nLightType; }
  void SetDiffuseColor(fRGB& c) { m_Diffuse = c; }
  void SetAmbientColor(fRGB& c) { m_Ambient = c; }
  void SetSpecularColor(fRGB& c) { m_Specular = c; }
  fRGB& GetDiffuseColor() { return m_Diffuse; }
  fRGB& GetSpecularColor() { return m_Specular; }
  void SetDirection(Vector3& d) { m_vDirection = d; }
  Vector3& GetDirection() { return m_vDirection; }
  void SetRange(Vector3 r) { m_vRange = r; }
  Vector3& GetRange() { return m_vRange; }
  void SetConeAngle(float a) { m_fConeAngle = a; }
  float GetConeAngle() { return m_fConeAngle; }
  float GetIntensity() { return m_fIntensity; }
  float GetAttenParam(float& a0, float& a1, float& a2)
  {
    a0 = m_fAtten[0];
    a1 = m_fAtten[1];
    a2 = m_fAtten[2];
    return m_fIntensity;
  }
  void SetTextureMask(TextureD3D* t) { m_pMask = t; }
  TextureD3D* GetMask() { return m_pMask; }
  void SetAnimRandomFactor(float f) { m_fRandomFactor = f; }
  float GetAnimRandomFactor() { return m_fRandomFactor; }
  void ToggleAnim(int on) { m_bAnimOn = on; }
  void SetAnimName(char* name) { CopyName(m_szAnimName, name); }
  char* GetAnimName() { return m_szAnimName; }

protected:
  void ResetLightState();

  int m_nLightType;
  fRGB m_Diffuse;
  fRGB m_Ambient;
  fRGB m_Specular;
  float m_fAtten[3];
  float m_fIntensity;
  float m_fConeAngle;
  float m_fRandom;
  float m_fRandomFactor;
  Vector3 m_vDirection;
  Vector3 m_vRange;
  char m_szAnimName[32];
  LightAnim_t m_Anim;
  int m_bAnimOn;
  TextureD3D* m_pMask;
};
