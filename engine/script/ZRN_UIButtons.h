#pragma once
// UI buttons of the script binding: clickable screen rectangles registered by id. The
// viewport manager picks them with the cursor position relative to the centre of the viewport
// under it (-1 to 1 on each axis) whenever it updates; the script reads the current button.

#define UI_MAX_BUTTONS 32

struct UIButtonRect_t {
  float x, y, w, h; // fractions of the viewport, from its centre
};

extern UIButtonRect_t g_UIButtonRects[UI_MAX_BUTTONS];
extern int g_nMaxUIButton;  // the largest id registered (0 at start)
extern int g_nCurUIButton;  // the button under the last press, -1 for none

// Stores rectangle id (fractions; the script native divides its thousandths by 1000) and
// remembers the largest id. Ids outside 0..UI_MAX_BUTTONS-1 are refused with a log line.
void RegisterUIButton(int id, float x, float y, float w, float h);

// Forgets every rectangle: no largest id, no current button.
void ClearUIButtons();

// With pressed set and some id above 0 registered: the first id from 0 to the largest whose
// rectangle holds (fx, fy), edges included, becomes the current button, else -1. Without a
// press, or with no id above 0 registered, the current button is -1. Returns it.
int PickUIButton(float fx, float fy, int pressed);
