// Seam: the parts of Viewport that the World and scene objects use (construction, camera
// set-up, view-space transform, frustum test); the window, input, camera modes, overlays
// and editor come with the viewport code, which replaces this unit. Until then the window
// operations do nothing and report no window.
#include "ZRN_Viewport.h"

#include <cmath>
#include <cstring>

Viewport::Viewport()
  : m_nStrings(0), m_nLines(0), m_hWnd(nullptr), m_hInstance(nullptr), m_BackClr{0, 0, 0},
    m_ForeClr{0, 0, 0}, m_bWindowed(1), m_vViewLoc(0.0f, 0.0f, 0.0f), m_nViewType(0),
    m_nScreenShot(0), m_fScale(1.0f), m_fFade(0.0f), m_vOrigin(0.0f, 0.0f, 0.0f),
    m_vCamLoc(0.0f, 0.0f, 0.0f), m_vCamUp(0.0f, 0.0f, 1.0f), m_vPrevMouse(0.0f, 0.0f, 0.0f),
    m_vCamLookAt(0.0f, 0.0f, 0.0f), m_fGridSize(16.0f), m_bFocus(false), m_bRenderPrim(false),
    m_bScreenShotPending(0), m_bShowPerf(0), m_bFixTopView(0), m_bFixObjView(0),
    m_bFixMdlView(0), m_bCollisionMove(0), m_pRender(nullptr), m_pSelObj(nullptr),
    m_pLastSelObj(nullptr), m_pLockedObj(nullptr), m_D3DViewport{0, 0, 0, 0, 0.0f, 1.0f},
    m_nWidth(0), m_nHeight(0), m_nAAQuality(0), m_fFOV(90.0f), m_fAspect(1.0f),
    m_fAspectScale(1.0f), m_fFOVTan(1.0f), m_bClearToBlack(0), m_bWireOverlay(0),
    m_nSelectTri(-1), m_nPlanes(0), m_pPlanes(nullptr), m_bWorldPlanes(0), m_bCameraUpdate(1),
    m_nNodeType(0), m_pfnSelect(nullptr)
{
  m_szName[0] = 0;
  std::strcpy(m_szScreenShotPrefix, "Qorra");
  m_ViewMtx.Identity();
  m_ProjMtx.Identity();
}

Viewport::~Viewport() {}

bool Viewport::CreateRenderWindow(HWND, HINSTANCE, int, char*, int, int, int, int, int, int, int)
{
  return false;
}

void Viewport::SetViewLook(Vector3& eye, Vector3& at, Vector3& up)
{
  m_vCamLoc = eye;
  m_vCamLookAt = at;
  m_ViewMtx.LookAt(eye, at, up);
  m_fScale = 1.0f;
}

void Viewport::Update(float, float, int, int, int) {}
void Viewport::UpdateCamera(float, float, int, int) {}
void Viewport::UpdateCamera_Mdl(float, float, int, int) {}
void Viewport::Render(int) {}
void Viewport::SetupRender() {}
void Viewport::SendViewportMessage(int) {}
void Viewport::TakeScreenShot() {}
int Viewport::CanUseShadows() { return 0; }
void Viewport::PostDestroyMessage() {}
void Viewport::AdjustView(float) {}
void Viewport::DrawTextA(char*, float, float, float, float, float, float, float) {}

void Viewport::WorldToView(Vector3& in, Vector3& out) { out = in * m_ViewMtx; }

int Viewport::SphereInsideFrustum(Vector3& c, float radius)
{
  for (int i = 0; i < m_nPlanes; ++i) {
    const float* p = m_pPlanes + i * 4;
    const float d = p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
    if (d < -radius)
      return 1;
    if (std::fabs(d) < radius)
      return 2;
  }
  if (m_bWorldPlanes)
    return 0;
  if (c.z > radius)
    return 1;
  if (c.z <= -radius)
    return 0;
  return 2;
}
