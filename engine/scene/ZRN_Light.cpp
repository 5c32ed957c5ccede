// Seam: construction, reset and the intensity setter of Light; flicker, the editor marker
// and Copy come with the light code, which replaces this unit.
#include "ZRN_Light.h"

#include <cstdlib>

Light::Light() : m_vRange(0.0f, 0.0f, 0.0f)
{
  ResetLightState();
  // The animation record and m_fRandom are cleared only at construction; ResetLightState does not
  // touch them, so they survive Reset.
  std::memset(&m_Anim, 0, sizeof(m_Anim));
  m_fRandom = 0.0f;
}

// The assignment in the body supplies the light members after the base has been copied.
Light::Light(const Light& other) : SimpleObject(other) { *this = other; }

Light& Light::operator=(const Light& other)
{
  if (this == &other)
    return *this;
  SimpleObject::operator=(other);
  m_nLightType = other.m_nLightType;
  m_Diffuse = other.m_Diffuse;
  m_Ambient = other.m_Ambient;
  m_Specular = other.m_Specular;
  std::memcpy(m_fAtten, other.m_fAtten, sizeof(m_fAtten));
  m_fIntensity = other.m_fIntensity;
  m_fConeAngle = other.m_fConeAngle;
  m_fRandom = other.m_fRandom;
  m_fRandomFactor = other.m_fRandomFactor;
  m_vDirection = other.m_vDirection;
  m_vRange = other.m_vRange;
  std::memcpy(m_szAnimName, other.m_szAnimName, sizeof(m_szAnimName));
  m_Anim = other.m_Anim;
  m_bAnimOn = other.m_bAnimOn;
  // The mask is shared with the other light, as only its pointer is copied.
  m_pMask = other.m_pMask;
  return *this;
}

Light::~Light() {}

void Light::ResetLightState()
{
  m_uType = ZRN_OBJ_LIGHT;
  m_nLightType = 0;
  m_Diffuse = fRGB{1.0f, 1.0f, 1.0f};
  m_Ambient = fRGB{0.0f, 0.0f, 0.0f};
  m_Specular = fRGB{1.0f, 1.0f, 1.0f};
  m_fAtten[0] = 1.0f;
  m_fAtten[1] = 0.0f;
  // Equals 1 / (1.0 * 10000), the value SetIntensity computes for the default intensity of 1.
  m_fAtten[2] = 0.0001f;
  m_fIntensity = 1.0f;
  m_fConeAngle = 0.4712389f;
  m_fRandomFactor = 0.0f;
  m_vDirection = Vector3(0.0f, 0.0f, -1.0f);
  std::strcpy(m_szAnimName, "NONE");
  m_bAnimOn = 0;
  m_pMask = nullptr;
}

void Light::Reset()
{
  SimpleObject::Reset();
  ResetLightState(); // the range is left as it was
}

void Light::SetIntensity(float v)
{
  // Replaces all three attenuation terms, so earlier ones are lost. Intensity 2 gives a third term
  // of 0.00005, half that of intensity 1, and the light fades more slowly.
  m_fIntensity = v;
  m_fAtten[0] = 1.0f;
  m_fAtten[1] = 0.0f;
  m_fAtten[2] = 1.0f / (v * 10000.0f);
}
