// Viewport: construction and copying, the render window of class "Viewport", the overlay
// strings and lines, and the editor's access to the selected object.
#include "ZRN_Viewport.h"

#include <cmath>
#include <cstring>

#include "ZRN_LogFile.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_SoundManager.h"
#include "ZRN_World.h"
#include "windows.h"

// Static, so every viewport forwards to the same window: the parent given to the latest
// CreateRenderWindow call.
HWND Viewport::m_Parent = nullptr;
int Viewport::m_bUseDefNode = 0;
int Viewport::m_bAutoLink = 0;
Path::sNode Viewport::m_DefNode;
float Viewport::m_fMouseX = 0.0f;
float Viewport::m_fMouseY = 0.0f;
float Viewport::m_fCamYaw = 0.0f;
float Viewport::m_fCamPitch = 0.785398163f;
bool Viewport::m_bClassRegistered = false;
int Viewport::m_bPickNext = 0;

namespace {
const char kClassName[] = "Viewport";
}

// Opens no window; CreateRenderWindow does that. The scale starts at 1 because the orthographic
// projection divides by it.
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
  CopyText(m_szScreenShotPrefix, "Qorra", PREFIX_LEN);
  m_ViewMtx.Identity();
  m_ProjMtx.Identity();
  std::memset(m_Strings, 0, sizeof(m_Strings));
}

// The plane pointer must be null before the assignment runs, because operator= deletes the old
// array first. The other instance fields need no start value here, since the assignment overwrites
// them.
Viewport::Viewport(const Viewport& other) : m_nPlanes(0), m_pPlanes(nullptr)
{
  *this = other;
}

Viewport& Viewport::operator=(const Viewport& o)
{
  // Without this test a self-assignment would delete the plane array and then find nothing left to
  // copy.
  if (this == &o)
    return *this;
  for (int i = 0; i < MAX_STRINGS; ++i)
    m_Strings[i] = o.m_Strings[i];
  m_nStrings = o.m_nStrings;
  for (int i = 0; i < MAX_LINES; ++i)
    m_Lines[i] = o.m_Lines[i];
  m_nLines = o.m_nLines;
  m_hWnd = o.m_hWnd;
  m_hInstance = o.m_hInstance;
  std::memcpy(m_BackClr, o.m_BackClr, sizeof(m_BackClr));
  std::memcpy(m_ForeClr, o.m_ForeClr, sizeof(m_ForeClr));
  std::memcpy(m_szName, o.m_szName, sizeof(m_szName));
  m_bWindowed = o.m_bWindowed;
  m_vViewLoc = o.m_vViewLoc;
  m_nViewType = o.m_nViewType;
  m_nScreenShot = o.m_nScreenShot;
  m_fScale = o.m_fScale;
  m_fFade = o.m_fFade;
  m_vOrigin = o.m_vOrigin;
  m_vCamLoc = o.m_vCamLoc;
  m_vCamUp = o.m_vCamUp;
  m_vPrevMouse = o.m_vPrevMouse;
  m_vCamLookAt = o.m_vCamLookAt;
  m_ViewMtx = o.m_ViewMtx;
  m_ProjMtx = o.m_ProjMtx;
  m_fGridSize = o.m_fGridSize;
  m_bFocus = o.m_bFocus;
  m_bRenderPrim = o.m_bRenderPrim;
  m_bScreenShotPending = o.m_bScreenShotPending;
  m_bShowPerf = o.m_bShowPerf;
  m_bFixTopView = o.m_bFixTopView;
  m_bFixObjView = o.m_bFixObjView;
  m_bFixMdlView = o.m_bFixMdlView;
  m_bCollisionMove = o.m_bCollisionMove;
  // The renderer and object pointers are copied as they are, so both viewports refer to the same
  // ones. The destructor frees none of them.
  m_pRender = o.m_pRender;
  m_pSelObj = o.m_pSelObj;
  m_pLastSelObj = o.m_pLastSelObj;
  m_pLockedObj = o.m_pLockedObj;
  m_D3DViewport = o.m_D3DViewport;
  m_nWidth = o.m_nWidth;
  m_nHeight = o.m_nHeight;
  m_nAAQuality = o.m_nAAQuality;
  m_fFOV = o.m_fFOV;
  m_fAspect = o.m_fAspect;
  m_fAspectScale = o.m_fAspectScale;
  m_fFOVTan = o.m_fFOVTan;
  m_bClearToBlack = o.m_bClearToBlack;
  m_bWireOverlay = o.m_bWireOverlay;
  m_nSelectTri = o.m_nSelectTri;
  std::memcpy(m_szScreenShotPrefix, o.m_szScreenShotPrefix, sizeof(m_szScreenShotPrefix));
  // The plane array is owned: the copy gets its own.
  delete[] m_pPlanes;
  // Pointer and count are cleared before the allocation, so if new throws, the destructor does not
  // delete the old array a second time.
  m_pPlanes = nullptr;
  m_nPlanes = 0;
  if (o.m_pPlanes && o.m_nPlanes > 0) {
    // Each plane takes four floats, so 6 planes need 24. The count is set only after the data is
    // in place.
    m_pPlanes = new float[o.m_nPlanes * 4];
    std::memcpy(m_pPlanes, o.m_pPlanes, sizeof(float) * 4 * o.m_nPlanes);
    m_nPlanes = o.m_nPlanes;
  }
  m_bWorldPlanes = o.m_bWorldPlanes;
  m_bCameraUpdate = o.m_bCameraUpdate;
  m_nNodeType = o.m_nNodeType;
  m_pfnSelect = o.m_pfnSelect;
  return *this;
}

Viewport::~Viewport()
{
  delete[] m_pPlanes;
  m_pPlanes = nullptr;
  m_nPlanes = 0;
}

// ---- window ---------------------------------------------------------------------------------

bool Viewport::CreateRenderWindow(HWND parent, HINSTANCE instance, int showCommand, char* name,
                                  int windowed, int x, int y, int width, int height, int viewType,
                                  int)
{
  m_Parent = parent;
  m_bWindowed = windowed;

  // The flag is set only on success, so a failed registration is tried again by the next viewport.
  // Later windows reuse the class with the settings made here.
  if (!m_bClassRegistered) {
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ViewportProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // Win32 accepts a system colour index plus one in place of a brush handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNTEXT + 1));
    wc.lpszClassName = kClassName;
    if (RegisterClassA(&wc))
      m_bClassRegistered = true;
    else
      ZRN_LOG_ERROR(LOG_WINDOW, "Could not register the window class %s", kClassName);
  }

  m_hInstance = instance;
  DWORD exStyle, style;
  HWND owner;
  // Three cases: full screen is a topmost popup, windowed with a parent is a bordered child, and
  // windowed without one is an unowned popup, since WS_CHILD requires a parent. None of the styles
  // includes WS_VISIBLE, so the window stays hidden until ShowWindow below.
  if (!windowed) {
    exStyle = WS_EX_TOPMOST;
    style = WS_POPUP;
    owner = parent;
  } else if (parent) {
    exStyle = WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW;
    style = WS_CHILD | WS_BORDER;
    owner = parent;
  } else {
    exStyle = WS_EX_TOOLWINDOW;
    style = WS_POPUP;
    owner = nullptr;
  }
  m_hWnd = CreateWindowExA(exStyle, kClassName, name, style, x, y, width, height, owner, nullptr,
                           instance, nullptr);
  if (!m_hWnd)
    ZRN_LOG_ERROR(LOG_WINDOW, "Could not create the render window %s (%dx%d)",
                  name ? name : "", width, height);

  // The sound manager is handed the window handle, so this has to wait until the window exists.
  if (m_hWnd && World::m_pSoundManager)
    World::m_pSoundManager->Initialize(m_hWnd, 2, 2, 22050, 16);

  // From here on the fields are filled in even when the window could not be created; only the
  // return value tells the caller. The size kept is the requested outer size, which MoveViewport
  // passes on and ClientSize falls back to.
  m_nWidth = width;
  m_nHeight = height;
  m_vViewLoc = Vector3((float)x, (float)y, 0.0f);
  CopyText(m_szName, name, NAME_LEN);
  // The Direct3D viewport replaces this with the device's rectangle; until then picking
  // unprojects through the window's own size.
  m_D3DViewport = D3DVIEWPORT8{0, 0, (DWORD)(width > 0 ? width : 0),
                               (DWORD)(height > 0 ? height : 0), 0.0f, 1.0f};
  if (m_hWnd) {
    ShowWindow(m_hWnd, showCommand);
    UpdateWindow(m_hWnd);
  }

  m_nViewType = viewType;
  if (viewType == VP_VIEW_PERSPECTIVE) {
    m_ProjMtx.ProjPersp(90.0f, 1.0f);
    // Planes in view space, normalised.
    BuildFrustumPlanes(0, 1);
  } else {
    float w, h;
    ClientSize(w, h);
    // The client size is divided by the scale: 640 x 480 at scale 2 gives 320 x 240. A scale of 0
    // would give no usable projection.
    m_ProjMtx.ProjOrtho(std::fabs(w) / m_fScale, std::fabs(h) / m_fScale, 0.0f, 0.0f);
  }

  Vector3 eye(0.0f, -5.0f, 0.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
  m_ViewMtx.LookAt(eye, at, up);
  // Keeps the stored camera position in step with the view matrix. The look-at point and up vector
  // used above equal the values the constructor gave their fields.
  m_vCamLoc = eye;
  return m_hWnd != nullptr;
}

void Viewport::MoveViewport(int x, int y)
{
  if (m_hWnd) {
    // The null second argument equals HWND_TOP and SWP_NOZORDER is not set, so moving the window
    // also raises it to the top of the Z order.
    SetWindowPos(m_hWnd, nullptr, x, y, m_nWidth, m_nHeight, SWP_SHOWWINDOW);
    ShowWindow(m_hWnd, SW_SHOW);
    UpdateWindow(m_hWnd);
  }
  // Stored even without a window, so GetViewLoc returns the last position asked for.
  m_vViewLoc = Vector3((float)x, (float)y, 0.0f);
}

// A window procedure has no object to work on, so it uses only the static m_Parent and cannot tell
// which viewport the message came from.
LRESULT CALLBACK Viewport::ViewportProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_KEYDOWN:
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
    // SendMessageA returns only after the parent has handled the message. Mouse coordinates in
    // lParam are passed on unchanged, so they remain relative to this window's client area, not
    // the parent's.
    if (m_Parent)
      SendMessageA(m_Parent, message, wParam, lParam);
    // These messages count as handled even without a parent; DefWindowProcA never sees them.
    return 0;
  default:
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

// The point is in screen coordinates; nothing is converted to the viewport's own.
BOOL Viewport::GetCursorPosVP(POINT* point) { return GetCursorPos(point); }

void Viewport::PostDestroyMessage()
{
  // Win32 lets only the thread that created a window destroy it, so call this from that thread.
  // The quit message goes to the calling thread's queue, and is posted even when there was no
  // window.
  if (m_hWnd)
    DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  PostQuitMessage(0);
}

void Viewport::ClientSize(float& width, float& height)
{
  RECT rc;
  // The client rectangle leaves out the border, so it can be smaller than the creation size used
  // as the fallback below.
  if (m_hWnd && GetClientRect(m_hWnd, &rc)) {
    width = (float)(rc.right - rc.left);
    height = (float)(rc.bottom - rc.top);
    return;
  }
  width = (float)m_nWidth;
  height = (float)m_nHeight;
}

// ---- operations the Direct3D viewport supplies -----------------------------------------------

void Viewport::Render(int) {}
void Viewport::SetupRender() {}
void Viewport::TakeScreenShot() {}
// Without a derived class that overrides this, shadows are reported as unavailable.
int Viewport::CanUseShadows() { return 0; }
void Viewport::AdjustView(float) {}
void Viewport::DrawTextA(char*, float, float, float, float, float, float, float) {}

// ---- overlays -------------------------------------------------------------------------------

int Viewport::AddString(float x, float y, float xScale, float yScale, fRGBA& colour, char* text)
{
  if (m_nStrings >= MAX_STRINGS)
    return -1;
  // The count is raised before SetString runs, because SetString rejects an index that is not
  // below m_nStrings. The first string gets index 0, the last possible one 24.
  const int index = m_nStrings++;
  SetString(index, x, y, xScale, yScale, colour, text);
  return index;
}

void Viewport::SetString(int index, float x, float y, float xScale, float yScale,
                         fRGBA& colour, char* text)
{
  if (index < 0 || index >= m_nStrings)
    return;
  STRING& s = m_Strings[index];
  s.x = x;
  s.y = y;
  s.xScale = xScale;
  s.yScale = yScale;
  // A null text leaves an empty string in the slot.
  CopyText(s.text, text, STRING_LEN);
  s.colour = colour;
}

void Viewport::AddLine(Vector3& from, Vector3& to, float* rgba)
{
  // A line beyond the limit is dropped without notice; the caller gets no result to check.
  if (m_nLines >= MAX_LINES)
    return;
  LINE3D& l = m_Lines[m_nLines++];
  l.from = from;
  l.to = to;
  // Without a colour all four components become 1, which is opaque white.
  for (int i = 0; i < 4; ++i)
    l.colour[i] = rgba ? rgba[i] : 1.0f;
}

// ---- editor access --------------------------------------------------------------------------

SimpleObject* Viewport::GetSelObj() { return m_pSelObj ? m_pSelObj : m_pLastSelObj; }

// Works on the current selection or, when there is none, on the last one, as GetSelObj decides.
// The origin is also the answer when nothing is selected, so callers that must tell the two apart
// should ask GetSelObj.
Vector3 Viewport::GetSelObjPos()
{
  SimpleObject* o = GetSelObj();
  return o ? o->GetLoc() : Vector3(0.0f, 0.0f, 0.0f);
}

void Viewport::SetSelObjPos(Vector3& pos)
{
  if (SimpleObject* o = GetSelObj())
    o->SetLoc(pos);
}

Vector3 Viewport::GetSelObjScale()
{
  SimpleObject* o = GetSelObj();
  // Without an object the neutral scale of 1 is returned, not 0.
  return o ? o->GetScale() : Vector3(1.0f, 1.0f, 1.0f);
}

void Viewport::SetSelObjScale(Vector3& scale)
{
  if (SimpleObject* o = GetSelObj())
    o->SetScale(scale);
}

Vector3 Viewport::GetSelObjEuler() { return Vector3(0.0f, 0.0f, 0.0f); }

void Viewport::SetSelObjEuler(Vector3&) {}

// Both pointers have to go: if only the current one were cleared, GetSelObj would still return the
// last selection. The locked object is left alone.
void Viewport::ClearSelected()
{
  m_pSelObj = nullptr;
  m_pLastSelObj = nullptr;
}

void Viewport::SendViewportMessage(int message)
{
  if (message != 1)
    return;
  // The node selection is static in Path, while the object comes from this viewport. A negative
  // index means no node is selected, and then nothing is changed.
  const int node = Path::m_SelNodes[0];
  SimpleObject* o = GetSelObj();
  if (node <= -1 || !o)
    return;
  // CreateExt runs before SetExtValue, which is then given the node index as its value.
  o->CreateExt(0);
  o->SetExtValue(0, 0, node);
}
