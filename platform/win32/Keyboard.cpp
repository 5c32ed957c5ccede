// Virtual-key codes from X11 keys, the message-synchronous key state and the physical one.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <atomic>

#include "WindowSystem.h"

using namespace win32;

namespace {

// Translates between X11 keys and Windows virtual keys in both directions. A key event goes from
// key code to keysym to KeyInfo, through ranges for letters, digits and function keys and a table
// for the rest. The opposite way uses g_codes, which BuildMap fills under g_mapMutex on first need
// and again after KeyboardMappingChanged. CharacterForKey and GetAsyncKeyState look keys up there,
// while GetKeyState reads the calling thread's queue instead. InputEventSeen makes
// GetAsyncKeyState drop its cached reading.
struct KeysymEntry {
  KeySym sym;
  UINT vk;
  // Left or right variant of the key; 0 where there is none, and InfoFromKeysym then fills in vk.
  UINT sideVk;
  UINT scan; // set-1 scan code where the X11 key code does not give it
  bool extended;
};

const KeysymEntry kKeysyms[] = {
    {XK_BackSpace, VK_BACK, 0, 0, false},
    {XK_Tab, VK_TAB, 0, 0, false},
    {XK_ISO_Left_Tab, VK_TAB, 0, 0, false},
    {XK_Return, VK_RETURN, 0, 0, false},
    {XK_KP_Enter, VK_RETURN, 0, 0x1C, true},
    {XK_Pause, VK_PAUSE, 0, 0, false},
    {XK_Caps_Lock, VK_CAPITAL, 0, 0, false},
    {XK_Escape, VK_ESCAPE, 0, 0, false},
    {XK_space, VK_SPACE, 0, 0, false},
    {XK_Prior, VK_PRIOR, 0, 0x49, true},
    {XK_Next, VK_NEXT, 0, 0x51, true},
    {XK_End, VK_END, 0, 0x4F, true},
    {XK_Home, VK_HOME, 0, 0x47, true},
    {XK_Left, VK_LEFT, 0, 0x4B, true},
    {XK_Up, VK_UP, 0, 0x48, true},
    {XK_Right, VK_RIGHT, 0, 0x4D, true},
    {XK_Down, VK_DOWN, 0, 0x50, true},
    {XK_Print, VK_SNAPSHOT, 0, 0x37, true},
    {XK_Insert, VK_INSERT, 0, 0x52, true},
    {XK_Delete, VK_DELETE, 0, 0x53, true},
    {XK_Help, VK_HELP, 0, 0, false},
    {XK_Super_L, VK_LWIN, 0, 0x5B, true},
    {XK_Super_R, VK_RWIN, 0, 0x5C, true},
    {XK_Menu, VK_APPS, 0, 0x5D, true},
    // The keypad without Num Lock works as the navigation keys (not extended).
    {XK_KP_Home, VK_HOME, 0, 0, false},
    {XK_KP_Up, VK_UP, 0, 0, false},
    {XK_KP_Prior, VK_PRIOR, 0, 0, false},
    {XK_KP_Left, VK_LEFT, 0, 0, false},
    {XK_KP_Begin, VK_CLEAR, 0, 0, false},
    {XK_KP_Right, VK_RIGHT, 0, 0, false},
    {XK_KP_End, VK_END, 0, 0, false},
    {XK_KP_Down, VK_DOWN, 0, 0, false},
    {XK_KP_Next, VK_NEXT, 0, 0, false},
    {XK_KP_Insert, VK_INSERT, 0, 0, false},
    {XK_KP_Delete, VK_DELETE, 0, 0, false},
    {XK_KP_Multiply, VK_MULTIPLY, 0, 0, false},
    {XK_KP_Add, VK_ADD, 0, 0, false},
    {XK_KP_Separator, VK_SEPARATOR, 0, 0, false},
    {XK_KP_Subtract, VK_SUBTRACT, 0, 0, false},
    {XK_KP_Decimal, VK_DECIMAL, 0, 0, false},
    {XK_KP_Divide, VK_DIVIDE, 0, 0x35, true},
    {XK_Num_Lock, VK_NUMLOCK, 0, 0x45, true},
    {XK_Scroll_Lock, VK_SCROLL, 0, 0, false},
    {XK_Shift_L, VK_SHIFT, VK_LSHIFT, 0x2A, false},
    {XK_Shift_R, VK_SHIFT, VK_RSHIFT, 0x36, false},
    {XK_Control_L, VK_CONTROL, VK_LCONTROL, 0x1D, false},
    {XK_Control_R, VK_CONTROL, VK_RCONTROL, 0x1D, true},
    {XK_Alt_L, VK_MENU, VK_LMENU, 0x38, false},
    {XK_Alt_R, VK_MENU, VK_RMENU, 0x38, true},
    {XK_Meta_L, VK_MENU, VK_LMENU, 0x38, false},
    {XK_Meta_R, VK_MENU, VK_RMENU, 0x38, true},
    {XK_ISO_Level3_Shift, VK_MENU, VK_RMENU, 0x38, true},
    {XK_semicolon, VK_OEM_1, 0, 0, false},
    {XK_equal, VK_OEM_PLUS, 0, 0, false},
    {XK_comma, VK_OEM_COMMA, 0, 0, false},
    {XK_minus, VK_OEM_MINUS, 0, 0, false},
    {XK_period, VK_OEM_PERIOD, 0, 0, false},
    {XK_slash, VK_OEM_2, 0, 0, false},
    {XK_grave, VK_OEM_3, 0, 0, false},
    {XK_bracketleft, VK_OEM_4, 0, 0, false},
    {XK_backslash, VK_OEM_5, 0, 0, false},
    {XK_bracketright, VK_OEM_6, 0, 0, false},
    {XK_apostrophe, VK_OEM_7, 0, 0, false},
    {XK_less, VK_OEM_102, 0, 0, false},
};

// The ranges rely on consecutive keysyms: XK_c is two past XK_a and gives 'C', and XK_F5 gives
// VK_F1 + 4. Both letter cases lead to the same virtual key.
KeyInfo InfoFromKeysym(KeySym sym)
{
  KeyInfo info;
  if (sym >= XK_a && sym <= XK_z)
    info.vk = UINT('A' + (sym - XK_a));
  else if (sym >= XK_A && sym <= XK_Z)
    info.vk = UINT('A' + (sym - XK_A));
  else if (sym >= XK_0 && sym <= XK_9)
    info.vk = UINT('0' + (sym - XK_0));
  else if (sym >= XK_F1 && sym <= XK_F24)
    info.vk = UINT(VK_F1 + (sym - XK_F1));
  else if (sym >= XK_KP_0 && sym <= XK_KP_9)
    info.vk = UINT(VK_NUMPAD0 + (sym - XK_KP_0));
  else {
    for (const KeysymEntry& entry : kKeysyms) {
      if (entry.sym == sym) {
        info.vk = entry.vk;
        info.sideVk = entry.sideVk;
        info.scan = entry.scan;
        info.extended = entry.extended;
        break;
      }
    }
  }
  if (!info.sideVk)
    info.sideVk = info.vk;
  return info;
}

// The keys as the current layout places them: virtual key -> X11 key codes.
std::mutex g_mapMutex;
bool g_mapReady = false;
// One virtual key may have several key codes: VK_SHIFT lists both Shift keys, and VK_RETURN the
// main and keypad Enter.
std::vector<KeyCode> g_codes[256];
unsigned g_numLockMask = 0;
// Compared only for being different, so wrapping round does no harm.
std::atomic<unsigned> g_inputGeneration{0};

// The caller must hold g_mapMutex. Old codes are cleared first, or keys of the former layout would
// linger after a mapping change.
void BuildMap(Display* display)
{
  if (g_mapReady)
    return;
  for (auto& codes : g_codes)
    codes.clear();
  int minCode, maxCode;
  XDisplayKeycodes(display, &minCode, &maxCode);
  // The counter is an int because KeyCode is a single byte and would wrap at 255 without ending
  // the loop.
  for (int code = minCode; code <= maxCode; ++code) {
    for (int level = 0; level < 2; ++level) {
      KeySym sym = XkbKeycodeToKeysym(display, KeyCode(code), 0, level);
      // A keypad key with XK_KP_Home plain and XK_KP_7 shifted is thus listed under both VK_HOME
      // and VK_NUMPAD7, and is found whatever the Num Lock state.
      if (level == 1 && !IsKeypadKey(sym))
        continue; // the shifted level matters for the keypad digits only
      KeyInfo info = InfoFromKeysym(sym);
      // For keys without sides both values are equal, so the search keeps the code from being
      // entered twice.
      for (UINT vk : {info.vk, info.sideVk})
        if (vk && std::find(g_codes[vk].begin(), g_codes[vk].end(), KeyCode(code)) ==
                      g_codes[vk].end())
          g_codes[vk].push_back(KeyCode(code));
    }
  }
  g_numLockMask = XkbKeysymToModifiers(display, XK_Num_Lock);
  g_mapReady = true;
}

} // namespace

namespace win32 {

KeyInfo KeyFromEvent(XKeyEvent& event)
{
  Display* display = event.display;
  {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    BuildMap(display);
  }
  KeySym sym = XkbKeycodeToKeysym(display, KeyCode(event.keycode), 0, 0);
  // With Num Lock on, the keypad's digit or decimal sits on the shifted level. Other keys keep
  // their plain keysym, so Shift doesn't change the virtual key.
  if (event.state & g_numLockMask) {
    KeySym shifted = XkbKeycodeToKeysym(display, KeyCode(event.keycode), 0, 1);
    if (shifted >= XK_KP_0 && shifted <= XK_KP_9)
      sym = shifted;
    else if (shifted == XK_KP_Decimal || shifted == XK_KP_Separator)
      sym = shifted;
  }
  KeyInfo info = InfoFromKeysym(sym);
  if (!info.scan) {
    // X11 key codes are the Linux input codes plus 8; those of the main block are the
    // set-1 scan codes.
    unsigned code = event.keycode >= 8 ? event.keycode - 8 : 0;
    // Key code 38 gives 30, or 0x1E. Codes past 0x58 no longer match set 1 and give 0, which is
    // why the table supplies scans for keys such as the arrows.
    info.scan = code <= 0x58 ? code : 0;
  }
  return info;
}

int CharacterForKey(UINT vk, bool shift, bool capsLock, bool control)
{
  // Control with a letter gives the ASCII control code, so C gives 3; with another key it gives no
  // character, even for Return or Tab.
  if (control)
    return vk >= 'A' && vk <= 'Z' ? int(vk - 'A' + 1) : 0;
  switch (vk) {
  case VK_RETURN:
    return '\r';
  case VK_BACK:
    return '\b';
  case VK_TAB:
    return '\t';
  case VK_ESCAPE:
    return 0x1B;
  case VK_SPACE:
    return ' ';
  case VK_MULTIPLY:
    return '*';
  case VK_ADD:
    return '+';
  case VK_SUBTRACT:
    return '-';
  case VK_DECIMAL:
    return '.';
  case VK_DIVIDE:
    return '/';
  default:
    break;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
    return int('0' + (vk - VK_NUMPAD0));
  Display* display = XDisplay();
  if (!display)
    return 0;
  KeyCode code = 0;
  {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    BuildMap(display);
    // The map is filled in ascending order, so front() is the lowest key code for this virtual
    // key. The bound check protects the 256-entry array.
    if (vk < 256 && !g_codes[vk].empty())
      code = g_codes[vk].front();
  }
  if (!code)
    return 0;
  KeySym sym = XkbKeycodeToKeysym(display, code, 0, shift ? 1 : 0);
  // Caps Lock flips the case Shift has chosen, so both together give a small letter. Only a to z
  // are affected.
  if (capsLock && sym >= XK_a && sym <= XK_z)
    sym -= XK_a - XK_A;
  else if (capsLock && sym >= XK_A && sym <= XK_Z)
    sym += XK_a - XK_A;
  // Keysyms in these two ranges equal their Latin-1 character codes; others yield 0, meaning no
  // character.
  return (sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF) ? int(sym) : 0;
}

void InputEventSeen()
{
  ++g_inputGeneration;
}

// Only marks the map stale; the next function that needs it rebuilds it.
void KeyboardMappingChanged()
{
  std::lock_guard<std::mutex> lock(g_mapMutex);
  g_mapReady = false;
}

} // namespace win32

SHORT WINAPI GetKeyState(int virtualKey)
{
  ThreadQueue& queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(System().mutex);
  BYTE state = queue.keys[virtualKey & 0xFF];
  // A held key sets the high bits, making the result negative, and bit 0 carries the toggle state:
  // 0x81 becomes 0xFF81.
  return SHORT(((state & 0x80) ? 0xFF80 : 0) | (state & 0x01));
}

SHORT WINAPI GetAsyncKeyState(int virtualKey)
{
  Display* display = XDisplay();
  if (!display || virtualKey <= 0 || virtualKey > 0xFF)
    return 0;
  // The engine asks for some twenty keys, twice a frame: one reading of the keyboard and the
  // pointer serves the calls of the same millisecond, unless a key or button event has been
  // seen since.
  static std::mutex stateMutex;
  static uint64_t readAt = 0;
  static unsigned readGeneration = 0;
  // One bit for each of the 256 X11 key codes.
  static char keys[32];
  static unsigned buttons = 0;
  std::lock_guard<std::mutex> stateLock(stateMutex);
  uint64_t now = NowMilliseconds();
  // Read before the keyboard is queried, so an event counted during the query leaves a newer
  // number and forces a fresh reading next time.
  unsigned generation = g_inputGeneration.load();
  if (now != readAt || generation != readGeneration) {
    Window root, child;
    int rx, ry, wx, wy;
    XQueryKeymap(display, keys);
    // The call fails when the pointer is on another screen; the buttons then count as released.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy,
                       &buttons))
      buttons = 0;
    readAt = now;
    readGeneration = generation;
  }
  if (virtualKey == VK_LBUTTON || virtualKey == VK_RBUTTON || virtualKey == VK_MBUTTON) {
    // X11 numbers the middle button 2 and the right one 3.
    unsigned button = virtualKey == VK_LBUTTON ? Button1Mask
                      : virtualKey == VK_RBUTTON ? Button3Mask
                                                 : Button2Mask;
    return (buttons & button) ? SHORT(0x8000) : SHORT(0);
  }
  std::lock_guard<std::mutex> lock(g_mapMutex);
  BuildMap(display);
  // One held key is enough, so VK_SHIFT answers for either side. Key code 38 is tested at byte 4,
  // bit 6.
  for (KeyCode code : g_codes[virtualKey])
    if (keys[code / 8] & (1 << (code % 8)))
      return SHORT(0x8000);
  return 0;
}
