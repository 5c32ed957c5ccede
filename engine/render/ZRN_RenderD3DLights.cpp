// RenderD3D: the per-frame local lights. World::Update calls ResetLights, SetupSun, then
// SetupLight for every light object in World order; the lights near the camera go into the
// frame's local-light list (read by the render queue) and into the light constants of the
// vertex-lit shaders, and every light becomes a device light for the fixed-function path.
#include "ZRN_RenderD3D.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "ZRN_Light.h"

namespace {

// Fixed-function device lights: 0 is the sun, local lights take 1 .. 7, which ResetLights
// switches off again every frame.
constexpr int kMaxDeviceLights = 8;

// The light's colours through Light::GetColors (flicker included) when the light code
// provides it; until then its stored colours with no ambient part.
template <class L, class = void>
struct LightColours {
  static void Get(L* light, fRGB& diffuse, fRGB& ambient, fRGB& specular)
  {
    diffuse = light->GetDiffuseColor();
    ambient = fRGB{0.0f, 0.0f, 0.0f};
    specular = light->GetSpecularColor();
  }
};
template <class L>
struct LightColours<L, std::void_t<decltype(std::declval<L*>()->GetColors(
                           std::declval<fRGB&>(), std::declval<fRGB&>(), std::declval<fRGB&>(), 0))>> {
  static void Get(L* light, fRGB& diffuse, fRGB& ambient, fRGB& specular)
  {
    light->GetColors(diffuse, ambient, specular, 0);
  }
};

D3DCOLORVALUE ColourValue(const fRGB& c) { return D3DCOLORVALUE{c.r, c.g, c.b, 1.0f}; }

} // namespace

float RenderD3D::LightDistanceFade(float distance)
{
  if (distance >= 2300.0f)
    return 0.0f;
  if (distance <= 2000.0f)
    return 1.0f;
  return std::min(1.0f, std::max(0.0f, 1.0f - (distance - 2000.0f) / 300.0f));
}

void RenderD3D::ResetLights()
{
  m_nLocalLights = 0;
  if (!m_Device)
    return;
  for (int i = 0; i < kMaxDeviceLights; ++i)
    m_Device->LightEnable(DWORD(i), FALSE);
  const float zero[4 * MAX_SHADER_LIGHTS] = {};
  m_Device->SetVertexShaderConstant(VC_LIGHTS_COLOR, zero, MAX_SHADER_LIGHTS);
}

void RenderD3D::SetupLight(int index, Light* light)
{
  if (!light || index < 0)
    return;
  SimpleObject* parent = light->GetParent();
  if (parent && !(parent->GetFlags() & ZRN_OF_VISIBLE))
    return;

  fRGB diffuse, ambient, specular;
  LightColours<Light>::Get(light, diffuse, ambient, specular);
  if (parent && parent->GetLightClrOverride() != 0xFFFFFFFFu) {
    const unsigned int o = parent->GetLightClrOverride();
    diffuse.r *= float(o & 0xFF) / 255.0f;
    diffuse.g *= float((o >> 8) & 0xFF) / 255.0f;
    diffuse.b *= float((o >> 16) & 0xFF) / 255.0f;
  }

  const Vector3 pos = light->GetMatrix().GetVector(3);
  if (light->GetLightType() == 0) {
    const float fade = LightDistanceFade((m_CamPos - pos).Magnitude());
    if (fade <= 0.0f)
      return;
    const float k = std::min(light->GetIntensity(), 1.0f) * fade;
    Vector3 range = light->GetRange();
    if (range.x == 0.0f && range.y == 0.0f && range.z == 0.0f)
      range = Vector3(100.0f, 100.0f, 100.0f);
    // A zero radius on one axis only would give an infinite inverse: that axis then does not
    // attenuate.
    Vector3 invRange = range;
    invRange.Reciprocal();
    const Vector3 colour(diffuse.r * k, diffuse.g * k, diffuse.b * k);

    // The vertex-lit shaders have room for four lights.
    if (m_Device && index < MAX_SHADER_LIGHTS) {
      const float c[4] = {colour.x, colour.y, colour.z, 1.0f};
      const float p[4] = {pos.x, pos.y, pos.z, 1.0f};
      const float r[4] = {invRange.x, invRange.y, invRange.z, 0.0f};
      m_Device->SetVertexShaderConstant(DWORD(VC_LIGHTS_COLOR + index), c, 1);
      m_Device->SetVertexShaderConstant(DWORD(VC_LIGHTS_POS + index), p, 1);
      m_Device->SetVertexShaderConstant(DWORD(VC_LIGHTS_INVRANGE + index), r, 1);
    }
    if (m_nLocalLights < MAX_LOCAL_LIGHTS) {
      LOCAL_LIGHT& entry = m_LocalLights[m_nLocalLights++];
      entry.pos = pos;
      entry.color = colour;
      entry.invRange = invRange;
    }
  }

  // The fixed-function device light, unfaded; lights of other types are handed over as
  // point lights at their position, the only kind the renderer knows.
  if (!m_Device || index + 1 >= kMaxDeviceLights)
    return;
  D3DLIGHT8 d3dLight;
  std::memset(&d3dLight, 0, sizeof(d3dLight));
  d3dLight.Type = D3DLIGHT_POINT;
  d3dLight.Diffuse = ColourValue(diffuse);
  d3dLight.Specular = ColourValue(specular);
  d3dLight.Ambient = ColourValue(ambient);
  d3dLight.Position = pos;
  light->GetAttenParam(d3dLight.Attenuation0, d3dLight.Attenuation1, d3dLight.Attenuation2);
  d3dLight.Range = 100000.0f;
  m_Device->SetLight(DWORD(index + 1), &d3dLight);
  m_Device->LightEnable(DWORD(index + 1), TRUE);
}
