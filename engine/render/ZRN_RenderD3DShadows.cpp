// Seam: shadow maps, the volumetric buffer and caustics of RenderD3D. These bodies stand in
// (doing what Render3D itself does, or nothing) until the shadow code replaces this unit.
#include "ZRN_RenderD3D.h"

void RenderD3D::RenderWorldSM() {}
void RenderD3D::SetupShadowMapStates() {}
void RenderD3D::RenderObjectSM(ModelD3D*, Matrix44&) {}
void RenderD3D::SetUseCaustics(int on) { Render3D::SetUseCaustics(on); }
void RenderD3D::ResetCausticTex() {}
void RenderD3D::SetUseVolumetric(int) {}
void RenderD3D::SetUseShadows(int mode) { Render3D::SetUseShadows(mode); }
void* RenderD3D::GetCaustTex(float) { return nullptr; }
void RenderD3D::SetCausticScale(float scale) { Render3D::SetCausticScale(scale); }
int RenderD3D::BeginVolumetric() { return 0; }
int RenderD3D::EndVolumetric() { return 0; }
void RenderD3D::ApplyVolumetric() {}
void RenderD3D::RenderSunShadow() {}
void RenderD3D::RenderStaticShadows() {}
void* RenderD3D::GetSunShadowTex() { return m_pSunShadow; }
void RenderD3D::ShowSunShadow() {}
void RenderD3D::ShowVolumetricBuffer() {}
