/*
 * Maps screen rectangles to button ids and tracks which one a press hits. Registration fills a
 * fixed table and raises the largest id, which bounds the search; each pick starts by dropping the
 * previous result, so the current button lasts only until the next pick.
 */
#include "ZRN_UIButtons.h"

#include "ZRN_LogFile.h"

UIButtonRect_t g_UIButtonRects[UI_MAX_BUTTONS];
int g_nMaxUIButton = 0;
int g_nCurUIButton = -1;

namespace {
// Ids that hold a rectangle: an id never registered matches no point (not even the centre,
// which its zero rectangle would hold).
bool g_bRegistered[UI_MAX_BUTTONS];
} // namespace

void RegisterUIButton(int id, float x, float y, float w, float h)
{
  if (id < 0 || id >= UI_MAX_BUTTONS) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "UI button id %d is outside 0..%d; not registered", id,
                  UI_MAX_BUTTONS - 1);
    return;
  }
  g_UIButtonRects[id] = UIButtonRect_t{x, y, w, h};
  g_bRegistered[id] = true;
  if (id > g_nMaxUIButton)
    g_nMaxUIButton = id;
}

void ClearUIButtons()
{
  for (int id = 0; id < UI_MAX_BUTTONS; ++id) {
    g_UIButtonRects[id] = UIButtonRect_t{0.0f, 0.0f, 0.0f, 0.0f};
    g_bRegistered[id] = false;
  }
  g_nMaxUIButton = 0;
  g_nCurUIButton = -1;
}

int PickUIButton(float fx, float fy, int pressed)
{
  g_nCurUIButton = -1;
  if (g_nMaxUIButton <= 0 || !pressed)
    return g_nCurUIButton;
  // Ids are tried upward, so the lowest one wins where rectangles overlap; gaps between registered
  // ids are passed over.
  for (int id = 0; id <= g_nMaxUIButton; ++id) {
    const UIButtonRect_t& r = g_UIButtonRects[id];
    if (g_bRegistered[id] && r.x <= fx && fx <= r.x + r.w && r.y <= fy && fy <= r.y + r.h) {
      g_nCurUIButton = id;
      break;
    }
  }
  return g_nCurUIButton;
}
