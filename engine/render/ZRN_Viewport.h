#pragma once
// Viewport: one render window of the engine with its camera, frustum, overlays and editor.
// The field order and widths are shared with the saver program, which compiles several
// inline accessors into its own code.
//
// Seam declaration: every field in its final order, construction, the camera set-up, the
// view-space transform and frustum test that scene objects use, the camera-mode switches
// the World toggles, and the 14 virtual operations. Windows, input, the camera modes, the
// overlays and the editor come with the viewport code, which completes this class.

#include "ZRN_Color.h"
#include "ZRN_Matrix44.h"
#include "ZRN_Path.h"
#include "ZRN_Vector.h"
#include "d3d8types.h"
#include "windef.h"

class Render3D;
class SimpleObject;

class Viewport {
public:
  struct STRING {
    float x, y, xScale, yScale;
    fRGBA colour;
    char text[128];
  };
  struct LINE3D {
    LINE3D() : from(0.0f, 0.0f, 0.0f), to(0.0f, 0.0f, 0.0f), colour{0.0f, 0.0f, 0.0f, 0.0f} {}
    LINE3D& operator=(const LINE3D&) = default;
    Vector3 from;
    Vector3 to;
    float colour[4];
  };
  typedef void (*ObjSelectCallback)(SimpleObject*);

  Viewport();
  Viewport(const Viewport&) = default;
  Viewport& operator=(const Viewport&) = default;

  virtual ~Viewport();
  virtual bool CreateRenderWindow(HWND parent, HINSTANCE instance, int showCommand, char* name,
                                  int windowed, int x, int y, int width, int height, int viewType,
                                  int spare);
  virtual void SetViewLook(Vector3& eye, Vector3& at, Vector3& up);
  virtual void Update(float mouseX, float mouseY, int buttons, int editMode, int editTarget);
  virtual void UpdateCamera(float dx, float dy, int rotate, int buttons);
  virtual void UpdateCamera_Mdl(float dx, float dy, int rotate, int buttons);
  virtual void Render(int mode);
  virtual void SetupRender();
  virtual void SendViewportMessage(int message);
  virtual void TakeScreenShot();
  virtual int CanUseShadows();
  virtual void PostDestroyMessage();
  virtual void AdjustView(float amount);
  virtual void DrawTextA(char* text, float x, float y, float z, float xScale, float yScale,
                         float w, float h);

  // View space of this viewport's camera (right-handed: it looks along -z).
  void WorldToView(Vector3& in, Vector3& out);
  // 0 inside, 1 outside, 2 intersecting.
  int SphereInsideFrustum(Vector3& centre, float radius);

  Matrix44& GetViewMtx() { return m_ViewMtx; }
  Matrix44& GetProjMtx() { return m_ProjMtx; }
  Vector3 GetCamLoc() { return m_vCamLoc; }
  Vector3 GetCamLookAt() { return m_vCamLookAt; }
  float GetFOV() { return m_fFOV; }
  float GetFOVTan() { return m_fFOVTan; }
  void SetRender3D(Render3D* r) { m_pRender = r; }
  Render3D* GetRender3D() { return m_pRender; }
  void ToggleCameraUpdate(int on) { m_bCameraUpdate = on; }
  void FixToTopView(int on) { m_bFixTopView = on; }
  void FixToObjView(int on) { m_bFixObjView = on; }
  void FixToMdlView(int on) { m_bFixMdlView = on; }
  void CollisionMoveCam(int on) { m_bCollisionMove = on; }
  int GetCameraUpdate() { return m_bCameraUpdate; }
  int GetTopView() { return m_bFixTopView; }
  int GetObjView() { return m_bFixObjView; }
  int GetMdlView() { return m_bFixMdlView; }
  void PrepareScreenShot() { m_bScreenShotPending = 1; }
  void SetFade(float f) { m_fFade = f; }

protected:
  STRING m_Strings[25];
  int m_nStrings;
  LINE3D m_Lines[25];
  int m_nLines;
  HWND m_hWnd;
  HINSTANCE m_hInstance;
  unsigned char m_BackClr[3];
  unsigned char m_ForeClr[3];
  char m_szName[32];
  int m_bWindowed;
  Vector3 m_vViewLoc;
  int m_nViewType;
  int m_nScreenShot;
  float m_fScale;
  float m_fFade;
  Vector3 m_vOrigin;
  Vector3 m_vCamLoc;
  Vector3 m_vCamUp;
  Vector3 m_vPrevMouse;
  Vector3 m_vCamLookAt;
  Matrix44 m_ViewMtx;
  Matrix44 m_ProjMtx;
  float m_fGridSize;
  bool m_bFocus;
  bool m_bRenderPrim;
  int m_bScreenShotPending;
  int m_bShowPerf;
  int m_bFixTopView;
  int m_bFixObjView;
  int m_bFixMdlView;
  int m_bCollisionMove;
  Render3D* m_pRender;
  SimpleObject* m_pSelObj;
  SimpleObject* m_pLastSelObj;
  SimpleObject* m_pLockedObj;
  D3DVIEWPORT8 m_D3DViewport;
  int m_nWidth;
  int m_nHeight;
  int m_nAAQuality;
  float m_fFOV;
  float m_fAspect;
  float m_fAspectScale;
  float m_fFOVTan;
  int m_bClearToBlack;
  int m_bWireOverlay;
  int m_nSelectTri;
  char m_szScreenShotPrefix[16];
  int m_nPlanes;
  float* m_pPlanes;
  int m_bWorldPlanes;
  int m_bCameraUpdate;
  int m_nNodeType;
  ObjSelectCallback m_pfnSelect;
};
