/*
 * Routes input and drawing to the registered viewports. Update tests the cursor against each
 * viewport's rectangle on the screen, and a viewport that is hit gets window-relative mouse
 * coordinates and the mask from GetButtons. GetButtons keeps its edge and lock-out state in
 * statics shared by all managers, and it runs twice for each hit, so that state counts calls, not
 * frames. AddViewport hands ownership to the manager, whose destructor deletes what is registered.
 */
#include "ZRN_ViewportManager.h"

#include "ZRN_LogFile.h"
#include "ZRN_UIButtons.h"
#include "ZRN_Viewport.h"
#include "windows.h"

int ViewportManager::m_nPrevButtons = 0;
int ViewportManager::m_nDeleteLock = 0;
int ViewportManager::m_nInsertLock = 0;

namespace {

// The hit rectangle of a viewport lies this many pixels below the window's own position;
// Viewport::GetMouseWorldLoc takes the same offset off again.
const float kCursorOffsetY = 20.0f;
// Calls after a reported INSERT before it is reported again while held.
const int kInsertLockOut = 100;

// The high bit means the key is down now; the other bits are ignored.
bool KeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

} // namespace

ViewportManager::ViewportManager(HWND mainWindow)
  : m_hMainWnd(mainWindow), m_pViewports{nullptr, nullptr, nullptr, nullptr}, m_nViewports(0),
    m_sMode(0), m_sMode2(0)
{
}

ViewportManager::~ViewportManager()
{
  for (int i = 0; i < m_nViewports; ++i) {
    delete m_pViewports[i];
    m_pViewports[i] = nullptr;
  }
  m_nViewports = 0;
}

// On false the caller still owns the viewport. The pointer must not be null, since Render and
// Update use the stored entries unchecked.
bool ViewportManager::AddViewport(Viewport* view)
{
  if (m_nViewports >= MAX_VIEWPORTS) {
    ZRN_LOG_ERROR(LOG_WINDOW, "The viewport manager holds %d viewports already; not added",
                  MAX_VIEWPORTS);
    return false;
  }
  m_pViewports[m_nViewports++] = view;
  return true;
}

bool ViewportManager::DisableViewport(Viewport*) { return false; }

Viewport* ViewportManager::GetViewport() { return new Viewport; }

Viewport* ViewportManager::GetViewportIndex(int i)
{
  return (i >= 0 && i < m_nViewports) ? m_pViewports[i] : nullptr;
}

void ViewportManager::SetupRender() {}

void ViewportManager::Render()
{
  for (int i = 0; i < m_nViewports; ++i)
    m_pViewports[i]->Render(m_sMode);
}

// Each call updates the edge state, so an extra call can use up a DELETE or INSERT press before a
// viewport sees it.
int ViewportManager::GetButtons()
{
  static const struct {
    int vk;
    int bit;
  } kHeld[] = {
      {VK_ADD, VP_KEY_ZOOMIN}, {VK_SUBTRACT, VP_KEY_ZOOMOUT}, {VK_LEFT, VP_KEY_LEFT},
      {VK_RIGHT, VP_KEY_RIGHT}, {VK_UP, VP_KEY_UP},           {VK_DOWN, VP_KEY_DOWN},
      {'Z', VP_KEY_Z},         {'Y', VP_KEY_Y},              {'P', VP_KEY_P},
      {'R', VP_KEY_R},         {'S', VP_KEY_S},              {'L', VP_KEY_L},
      {'U', VP_KEY_U},         {VK_SHIFT, VP_KEY_SHIFT},
  };
  int mask = 0;
  for (const auto& key : kHeld)
    if (KeyDown(key.vk))
      mask |= key.bit;

  // DELETE and INSERT are edges: a held key shows on alternate calls, INSERT only after its
  // lock-out has run down.
  if (KeyDown(VK_DELETE) && !(m_nPrevButtons & VP_KEY_DELETE) && m_nDeleteLock == 0) {
    mask |= VP_KEY_DELETE;
    m_nDeleteLock = 0;
  }
  if (KeyDown(VK_INSERT) && !(m_nPrevButtons & VP_KEY_INSERT) && m_nInsertLock == 0) {
    mask |= VP_KEY_INSERT;
    // The decrement below runs in this same call and leaves 99, so a held INSERT is reported again
    // on the 100th call after this one.
    m_nInsertLock = kInsertLockOut;
  }
  if (m_nDeleteLock > 0)
    --m_nDeleteLock;
  if (m_nInsertLock > 0)
    --m_nInsertLock;

  if (KeyDown(VK_LBUTTON))
    mask |= VP_MOUSE_LEFT;
  if (KeyDown(VK_RBUTTON))
    mask |= VP_MOUSE_RIGHT;

  m_nPrevButtons = mask;
  return mask;
}

int ViewportManager::Update()
{
  POINT origin = {0, 0};
  ClientToScreen(m_hMainWnd, &origin);
  POINT cursor = {0, 0};
  GetCursorPos(&cursor);
  const float cx = (float)cursor.x, cy = (float)cursor.y;

  int result = 0;
  for (int i = 0; i < m_nViewports; ++i) {
    Viewport* view = m_pViewports[i];
    float w, h;
    view->ClientSize(w, h);
    const Vector3 loc = view->GetViewLoc();
    const float left = (float)origin.x + loc.x;
    const float top = (float)origin.y + loc.y;
    const bool over = left <= cx && cx <= left + w && top + kCursorOffsetY <= cy &&
                      cy <= top + kCursorOffsetY + h;
    if (over) {
      view->Update(cx - left, cy - top, GetButtons(), m_sMode, m_sMode2);
      if (GetButtons() & VP_MOUSE_LEFT) {
        // The click relative to the viewport's centre, -1 to 1 on each axis.
        const int x0 = (int)left, y0 = (int)top;
        const int x1 = x0 + (int)w, y1 = y0 + (int)h;
        const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        // With left 100 and width 200 the centre is 200, so a cursor at 250 gives 50 / 100 = 0.5.
        // The test avoids a division by zero for an empty viewport.
        const float fx = x1 != mx ? (cx - (float)mx) / (float)(x1 - mx) : 0.0f;
        const float fy = y1 != my ? (cy - (float)my) / (float)(y1 - my) : 0.0f;
        PickUIButton(fx, fy, 1);
      } else {
        PickUIButton(0.0f, 0.0f, 0);
      }
      result = 1;
    }
    // Called for viewports that were missed too, so they lose the focus.
    view->SetFocus(over);
  }
  return result;
}
