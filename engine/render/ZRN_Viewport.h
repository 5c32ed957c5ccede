#pragma once
// Viewport: one render window of the engine with its camera, frustum, overlays and editor.
// The field order and widths are shared with the saver program, which compiles several
// inline accessors into its own code: insert nothing between the fields and change no width.
//
// The window (class "Viewport") forwards key and mouse messages to Viewport::m_Parent. The
// camera is Z-up and right-handed: view space looks along -z. The Direct3D viewport derives
// from this class and supplies the device, the frame, text and screenshots; here the render
// operations are empty.
//
// Sources: ZRN_Viewport.cpp (construction, window, overlays, editor access),
// ZRN_ViewportCamera.cpp (projection, frustum, per-frame input and camera modes),
// ZRN_ViewportEditor.cpp (object and path-node editing).

#include "ZRN_Color.h"
#include "ZRN_Matrix44.h"
#include "ZRN_Path.h"
#include "ZRN_Vector.h"
#include "d3d8types.h"
#include "windef.h"

class Render3D;
class SimpleObject;

// Bits of the per-frame input mask that the viewport manager builds and Viewport::Update reads.
enum : int {
  VP_KEY_ZOOMIN = 0x1,      // numeric-pad plus
  VP_KEY_ZOOMOUT = 0x2,     // numeric-pad minus
  VP_KEY_LEFT = 0x4,
  VP_KEY_RIGHT = 0x8,
  VP_KEY_UP = 0x10,
  VP_KEY_DOWN = 0x20,
  VP_MOUSE_LEFT = 0x40,     // camera rotation while held
  VP_MOUSE_RIGHT = 0x80,    // editor pick and drag
  VP_KEY_Z = 0x100,         // vertical variants of moves
  VP_KEY_Y = 0x200,         // editor: rotate about the third Euler axis
  VP_KEY_P = 0x400,         // editor: rotate about the second Euler axis
  VP_KEY_R = 0x800,         // editor: rotate about the first Euler axis
  VP_KEY_DELETE = 0x1000,   // editor: delete
  VP_KEY_INSERT = 0x2000,   // editor: insert a node or copy an object
  VP_KEY_S = 0x4000,        // editor: scale
  VP_KEY_L = 0x8000,        // editor: link the two selected nodes
  VP_KEY_U = 0x10000,       // editor: unlink a node, or drop the object's path extension
  VP_KEY_SHIFT = 0x20000,
};

// View types: 0 perspective; orthographic views of the x-z plane (2, 3), the y-z plane (4, 5)
// and the x-y plane (6, 7); 1 and 8 orthographic without per-frame pan or zoom.
enum : int {
  VP_VIEW_PERSPECTIVE = 0,
};

class Viewport {
public:
  enum { MAX_STRINGS = 25, MAX_LINES = 25, STRING_LEN = 128, NAME_LEN = 32, PREFIX_LEN = 16 };

  struct STRING {
    float x, y, xScale, yScale;
    fRGBA colour;
    char text[STRING_LEN];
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
  // Copies every field; the copy gets its own plane array.
  Viewport(const Viewport& other);
  Viewport& operator=(const Viewport& other);

  // Frees the plane array; the window is left to PostDestroyMessage (a copy shares it).
  virtual ~Viewport();
  // Opens the render window and sets the projection and the initial camera (eye (0, -5, 0)
  // looking at the origin). The last argument is not used. False when the window could not
  // be created.
  virtual bool CreateRenderWindow(HWND parent, HINSTANCE instance, int showCommand, char* name,
                                  int windowed, int x, int y, int width, int height, int viewType,
                                  int spare);
  virtual void SetViewLook(Vector3& eye, Vector3& at, Vector3& up);
  // Per-frame input of the viewport under the cursor; the mouse is relative to its top-left
  // corner, buttons is the input mask (VP_ bits).
  virtual void Update(float mouseX, float mouseY, int buttons, int editMode, int editTarget);
  virtual void UpdateCamera(float dx, float dy, int rotate, int buttons);
  virtual void UpdateCamera_Mdl(float dx, float dy, int rotate, int buttons);
  virtual void Render(int mode);
  virtual void SetupRender();
  // Message 1 attaches the selected object to the selected path node.
  virtual void SendViewportMessage(int message);
  virtual void TakeScreenShot();
  virtual int CanUseShadows();
  // Destroys the window and posts the quit message.
  virtual void PostDestroyMessage();
  virtual void AdjustView(float factor);
  virtual void DrawTextA(char* text, float r, float g, float b, float a, float x, float y,
                         float size);

  // ---- window ----
  void MoveViewport(int x, int y);
  static LRESULT CALLBACK ViewportProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static BOOL GetCursorPosVP(POINT* point);

  // ---- camera, projection and frustum ----
  void SetFOV(float fovDegrees, float aspect);
  void BuildFrustumPlanes(int worldSpace, int normalize);
  // 0 inside, 1 outside, 2 intersecting. View-space planes take a centre in view space.
  int SphereInsideFrustum(Vector3& centre, float radius);
  // View space of this viewport's camera (right-handed: it looks along -z).
  void WorldToView(Vector3& in, Vector3& out);
  // The pick ray under the mouse: its near point and unit direction.
  void GetMouseWorldLoc(Vector3& origin, Vector3& direction);

  // ---- overlays ----
  // Text is cut at the field's 127 characters. -1 when all 25 strings are in use.
  int AddString(float x, float y, float xScale, float yScale, fRGBA& colour, char* text);
  void SetString(int index, float x, float y, float xScale, float yScale, fRGBA& colour,
                 char* text);
  void ClearStrings() { m_nStrings = 0; }
  void AddLine(Vector3& from, Vector3& to, float* rgba);
  void ClearLines() { m_nLines = 0; }

  // ---- editor access ----
  SimpleObject* GetSelObj();
  Vector3 GetSelObjPos();
  void SetSelObjPos(Vector3& pos);
  Vector3 GetSelObjScale();
  void SetSelObjScale(Vector3& scale);
  Vector3 GetSelObjEuler();
  void SetSelObjEuler(Vector3& angles);
  void ClearSelected();

  // ---- inline accessors (compiled into the saver program) ----
  void SetNodeType(int type) { m_nNodeType = type; }
  HWND GetViewportHandle() { return m_hWnd; }
  void SetBackgroundClr(unsigned char r, unsigned char g, unsigned char b)
  {
    m_BackClr[0] = r;
    m_BackClr[1] = g;
    m_BackClr[2] = b;
  }
  void SetForegroundClr(unsigned char r, unsigned char g, unsigned char b)
  {
    m_ForeClr[0] = r;
    m_ForeClr[1] = g;
    m_ForeClr[2] = b;
  }
  void SetName(char* name) { CopyText(m_szName, name, NAME_LEN); }
  void SetScale(float scale) { m_fScale = scale; }
  void SetOrigin(Vector3& origin) { m_vOrigin = origin; }
  void SetGridSize(float size) { m_fGridSize = size; }
  Vector3 GetViewLoc() { return m_vViewLoc; }
  Matrix44& GetViewMtx() { return m_ViewMtx; }
  Matrix44& GetProjMtx() { return m_ProjMtx; }
  void SetFocus(bool focus) { m_bFocus = focus; }
  void SetRender3D(Render3D* r) { m_pRender = r; }
  Render3D* GetRender3D() { return m_pRender; }
  void SetRenderPrim(bool on) { m_bRenderPrim = on; }
  float GetFOV() { return m_fFOV; }
  float GetAspect() { return m_fAspect; }
  float GetAspectScale() { return m_fAspectScale; }
  float GetFOVTan() { return m_fFOVTan; }
  Vector3 GetCamLoc() { return m_vCamLoc; }
  Vector3 GetCamLookAt() { return m_vCamLookAt; }
  void LockObject(SimpleObject* obj) { m_pLockedObj = obj; }
  void SetAAQuality(int quality) { m_nAAQuality = quality; }
  void ClearToBlack(int on) { m_bClearToBlack = on; }
  void SetWireOverlay(int on) { m_bWireOverlay = on; }
  void SetSelectTri(int tri) { m_nSelectTri = tri; }
  void PrepareScreenShot() { m_bScreenShotPending = 1; }
  void GetViewportSize(int& width, int& height)
  {
    width = (int)m_D3DViewport.Width;
    height = (int)m_D3DViewport.Height;
  }
  void ShowPerf(int on) { m_bShowPerf = on; }
  void SetFade(float f) { m_fFade = f; }
  void SetScreenShotPrefix(char* prefix) { CopyText(m_szScreenShotPrefix, prefix, PREFIX_LEN); }
  void SetObjSelectCallback(ObjSelectCallback fn) { m_pfnSelect = fn; }
  void ToggleCameraUpdate(int on) { m_bCameraUpdate = on; }
  void FixToTopView(int on) { m_bFixTopView = on; }
  void FixToObjView(int on) { m_bFixObjView = on; }
  void FixToMdlView(int on) { m_bFixMdlView = on; }
  void CollisionMoveCam(int on) { m_bCollisionMove = on; }
  int GetCameraUpdate() { return m_bCameraUpdate; }
  int GetTopView() { return m_bFixTopView; }
  int GetObjView() { return m_bFixObjView; }
  int GetMdlView() { return m_bFixMdlView; }
  static void UseDefNode(int on) { m_bUseDefNode = on; }
  static void SetAutoLink(int on) { m_bAutoLink = on; }
  static void SetDefNode(Path::sNode& node) { m_DefNode = node; }

  // Read access for the manager, the Direct3D viewport and tools.
  int GetViewType() { return m_nViewType; }
  float GetScale() { return m_fScale; }
  Vector3 GetOrigin() { return m_vOrigin; }
  Vector3 GetCamUp() { return m_vCamUp; }
  bool GetFocus() { return m_bFocus; }
  char* GetName() { return m_szName; }
  char* GetScreenShotPrefix() { return m_szScreenShotPrefix; }
  int GetNumStrings() { return m_nStrings; }
  STRING* GetString(int i) { return (i >= 0 && i < m_nStrings) ? &m_Strings[i] : nullptr; }
  int GetNumLines() { return m_nLines; }
  LINE3D* GetLine(int i) { return (i >= 0 && i < m_nLines) ? &m_Lines[i] : nullptr; }
  D3DVIEWPORT8& GetD3DViewport() { return m_D3DViewport; }
  // The client rectangle's width and height, or the creation size without a window.
  void ClientSize(float& width, float& height);

  static HWND m_Parent;
  static int m_bUseDefNode;
  static int m_bAutoLink;
  static Path::sNode m_DefNode;

protected:
  // Copies text into a fixed field of size bytes, cut to fit and always terminated.
  static void CopyText(char* dst, const char* src, int size)
  {
    int n = 0;
    for (; src && n < size - 1 && src[n]; ++n)
      dst[n] = src[n];
    dst[n] = 0;
  }
  // The pick ray under the mouse: near (depth 0) and far (depth 1) points.
  void PickRay(float mouseX, float mouseY, Vector3& nearPt, Vector3& farPt);
  // The orthographic projection of view types 1 to 8 at the current scale and origin.
  void BuildOrthoProjection();
  // Camera mouse look: turns the shared yaw and pitch, returns the direction f.
  Vector3 MouseLook(float dx, float dy, int rotate);
  void EditPathNodes(float mouseX, float mouseY, float dx, float dy, int buttons);
  void EditObjects(float mouseX, float mouseY, float dx, float dy, int buttons);
  // The screen-space drag of the editor: the mouse delta turned into world x and y by the
  // view matrix's first two rows.
  Vector3 DragDelta(float dx, float dy);

  // ---- the shared layout: order and widths fixed ----
  STRING m_Strings[MAX_STRINGS];
  int m_nStrings;
  LINE3D m_Lines[MAX_LINES];
  int m_nLines;
  HWND m_hWnd;
  HINSTANCE m_hInstance;
  unsigned char m_BackClr[3];
  unsigned char m_ForeClr[3];
  char m_szName[NAME_LEN];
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
  char m_szScreenShotPrefix[PREFIX_LEN];
  int m_nPlanes;
  float* m_pPlanes;
  int m_bWorldPlanes;
  int m_bCameraUpdate;
  int m_nNodeType;
  ObjSelectCallback m_pfnSelect;

  // Shared by every viewport.
  static float m_fMouseX, m_fMouseY; // the mouse as the last Update received it
  static float m_fCamYaw;            // radians, starts at 0
  static float m_fCamPitch;          // radians, starts at pi / 4
  static bool m_bClassRegistered;    // the window class is registered once per process
  static int m_bPickNext;            // path editor: the next right click picks node 0
};
