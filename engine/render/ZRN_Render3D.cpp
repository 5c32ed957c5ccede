/*
 * Supplies the default behaviour of a renderer. Drawing, lighting and material operations do
 * nothing, object queries return null, and the option setters store values that their getters read
 * back. A derived renderer such as RenderD3D overrides the operations it supports, while the
 * option fields stay here in the base.
 */
#include "ZRN_Render3D.h"

#include <cstring>

int Render3D::m_RenderType = 0;

Render3D::Render3D()
  : m_FillMode(0), m_UseCaustics(0), m_UseShadows(0), m_BumpType(1),
    m_CausticScale{0.05f, 0.01f, 0.005f}, m_ShadowScale(500.0f), m_FogThreshold(235),
    m_CamPos(0.0f, 0.0f, 0.0f)
{
}

Render3D::~Render3D() {}

void Render3D::SetupRender(Matrix44&, Matrix44&, Vector3&) {}
void Render3D::RenderWorld() {}
void Render3D::PostRenderWorld() {}
void Render3D::PreRenderWorld() {}
void Render3D::SetupPrimitives() {}
void Render3D::SetCustomPrim(Model*, bool) {}
void Render3D::RenderPrimitive(int, Matrix44&, int, int) {}
void Render3D::RenderQuad(Vector3&, Vector3&, float*, void*, float, void*, int) {}
void Render3D::RenderCube(Vector3&, Vector3&, float*, void*, int) {}
void Render3D::ShowCube(int, Vector3*, Vector3*, float*) {}
void Render3D::RenderCubeSlice(Vector3&, Vector3&) {}
void Render3D::RenderSphere(Vector3&, float, int) {}
void Render3D::RenderLight(Vector3&, float*) {}
void Render3D::RenderLine(Vector3&, Vector3&, float*) {}
void Render3D::RenderSelectCube(Matrix44*) {}
void* Render3D::GetMaterialIndex(int) { return nullptr; }
void* Render3D::GetTextureManager() { return nullptr; }
void* Render3D::GetMaterialManager() { return nullptr; }
void Render3D::CompileMaterials() {}
void Render3D::Cleanup() {}
void Render3D::RenderObject(ModelD3D*, Matrix44&, bool, char, void*, float) {}
void Render3D::RenderObjectSM(ModelD3D*, Matrix44&) {}
void Render3D::SetAmbient(float, float, float) {}
// Leaves the caller's three variables untouched, so they need values beforehand unless a derived
// class overrides this.
void Render3D::GetAmbient(float&, float&, float&) {}
void Render3D::SetSunClr(float, float, float) {}
void Render3D::GetSunClr(float&, float&, float&) {}
void Render3D::SetSunDir(Vector3&) {}
void Render3D::ResetLights() {}
void Render3D::SetupSun() {}
void Render3D::SetupLight(int, Light*) {}
void Render3D::SetUseCaustics(int on) { m_UseCaustics = on; }
void Render3D::ResetCausticTex() {}
int Render3D::GetUseCaustics() { return m_UseCaustics; }
void Render3D::SetUseShadows(int mode) { m_UseShadows = mode; }
void Render3D::SetBumpType(int type) { m_BumpType = type; }
int Render3D::GetBumpType() { return m_BumpType; }
int Render3D::GetUseShadows() { return m_UseShadows; }
void* Render3D::GetCaustTex(float) { return nullptr; }
// Changes the first scale alone; the other two keep the constructor's 0.01 and 0.005.
void Render3D::SetCausticScale(float scale) { m_CausticScale[0] = scale; }
float Render3D::GetCausticScale() { return m_CausticScale[0]; }
void Render3D::SetupEntryAnim(RenderQueEntry*, int) {}
void Render3D::Present() {}

// Copies four floats, so tween4 must point to at least that many. The streams are stored as bare
// pointers and must outlive their use.
void Render3D::SetAnimData(float* tween4, void* stream1, void* stream2, int stride)
{
  std::memcpy(m_AnimTween, tween4, sizeof(m_AnimTween));
  m_AnimStream1 = stream1;
  m_AnimStream2 = stream2;
  m_AnimStride = stride;
}

// The level is static, shared by all renderers. RenderD3D::LoadNormalizerCubemap reads it and
// loads nothing below 2.
void Render3D::SetRenderType(int type) { m_RenderType = type; }
int Render3D::GetRenderType() { return m_RenderType; }
