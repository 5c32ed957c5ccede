// Invalid windows, validation, the window background and the system colours.
#include "GdiObjects.h"
#include "WindowSystem.h"

using namespace win32;

namespace {

// The classic scheme of the original's default appearance.
const COLORREF kSystemColours[] = {
    RGB(212, 208, 200), // COLOR_SCROLLBAR
    RGB(58, 110, 165),  // COLOR_BACKGROUND
    RGB(10, 36, 106),   // COLOR_ACTIVECAPTION
    RGB(128, 128, 128), // COLOR_INACTIVECAPTION
    RGB(212, 208, 200), // COLOR_MENU
    RGB(255, 255, 255), // COLOR_WINDOW
    RGB(0, 0, 0),       // COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // COLOR_MENUTEXT
    RGB(0, 0, 0),       // COLOR_WINDOWTEXT
    RGB(255, 255, 255), // COLOR_CAPTIONTEXT
    RGB(212, 208, 200), // COLOR_ACTIVEBORDER
    RGB(212, 208, 200), // COLOR_INACTIVEBORDER
    RGB(128, 128, 128), // COLOR_APPWORKSPACE
    RGB(10, 36, 106),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200), // COLOR_BTNFACE
    RGB(128, 128, 128), // COLOR_BTNSHADOW
    RGB(128, 128, 128), // COLOR_GRAYTEXT
    RGB(0, 0, 0),       // COLOR_BTNTEXT
    RGB(212, 208, 200), // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),    // COLOR_3DDKSHADOW
    RGB(212, 208, 200), // COLOR_3DLIGHT
    RGB(0, 0, 0),       // COLOR_INFOTEXT
    RGB(255, 255, 225), // COLOR_INFOBK
};
// Also the limit between colour numbers and real brush handles in BackgroundPixel.
constexpr int kSystemColourCount = sizeof kSystemColours / sizeof kSystemColours[0];

// Marks one window (or, for null, every window of this process) as needing paint or not.
bool SetNeedsPaint(HWND hwnd, bool needsPaint, bool erase = false)
{
  WindowSystem& system = System();
  std::vector<DWORD> threads;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    if (!hwnd) {
      for (auto& entry : system.windows) {
        entry.second->needsPaint = needsPaint;
        // A request to erase sticks: a later invalidation without erase does not cancel it.
        // Validating clears both flags.
        entry.second->needsErase = needsPaint && (erase || entry.second->needsErase);
        threads.push_back(entry.second->thread);
      }
    } else {
      WindowRecord* record = FindRecord(hwnd);
      if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
      }
      record->needsPaint = needsPaint;
      record->needsErase = needsPaint && (erase || record->needsErase);
      threads.push_back(record->thread);
    }
    // The flags are set before the wake-up and under the same lock, so a woken thread finds them.
    // Validation gives a thread nothing to do and wakes none.
    if (needsPaint)
      for (DWORD thread : threads)
        if (ThreadQueue* queue = FindQueue(thread))
          WakeQueue(*queue);
  }
  return true;
}

} // namespace

namespace win32 {
// False means that there is no brush and pixel is untouched. Small values are not handles but a
// system colour index plus 1: with 25 colours, 6 means index 5, white, while 26 and up are looked
// up as brushes.
bool BackgroundPixel(Display* display, HBRUSH brush, unsigned long& pixel)
{
  uintptr_t value = reinterpret_cast<uintptr_t>(brush);
  if (value == 0)
    return false;
  pixel = BlackPixel(display, DefaultScreen(display));
  COLORREF colour = 0;
  if (value <= uintptr_t(kSystemColourCount))
    colour = GetSysColor(int(value) - 1);
  else if (!GdiBrushColour(brush, colour))
    return true; // not a brush of ours: black
  {
    XColor xcolour{};
    // X colours have 16 bits per channel. Multiplying by 257 spreads the range exactly: 0 stays 0
    // and 255 becomes 65535.
    xcolour.red = uint16_t(GetRValue(colour) * 257);
    xcolour.green = uint16_t(GetGValue(colour) * 257);
    xcolour.blue = uint16_t(GetBValue(colour) * 257);
    // If the colour cannot be allocated, pixel keeps the black set above.
    if (XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &xcolour))
      pixel = xcolour.pixel;
  }
  return true;
}
} // namespace win32

DWORD WINAPI GetSysColor(int index)
{
  // An index outside the table gives 0, which is also the value of black, so callers cannot tell
  // the two apart.
  return index >= 0 && index < kSystemColourCount ? kSystemColours[index] : 0;
}

// The rectangle is ignored: the whole window is marked. The paint message comes later, when the
// owning thread's queue has nothing more urgent.
BOOL WINAPI InvalidateRect(HWND hwnd, const RECT*, BOOL erase)
{
  return SetNeedsPaint(hwnd, true, erase != FALSE);
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT*)
{
  return SetNeedsPaint(hwnd, false);
}

BOOL WINAPI UpdateWindow(HWND hwnd)
{
  bool paint = false;
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Only the window's own WS_VISIBLE is tested here, not that of its parents.
    paint = record->needsPaint && (record->style & WS_VISIBLE);
  }
  // Sent directly and not through the queue, after the lock is released because the send takes it
  // again. needsPaint is not cleared here: that is left to validation.
  if (paint)
    SendMessageA(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}
