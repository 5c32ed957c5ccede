// Window classes: registered by name (compared without regard to case) per process.
#include <cstring>

#include "WindowSystem.h"

using namespace win32;

namespace {

// Under the lock: the class named by a string or by an atom (MAKEINTATOM).
std::shared_ptr<WindowClass> LookUp(LPCSTR name)
{
  WindowSystem& system = System();
  if (!name)
    return nullptr;
  // Checked before the value is used as a string, because an atom is a small number and not a
  // readable address. The map is keyed by name, so atoms need a scan.
  if (IS_INTRESOURCE(name)) {
    ATOM atom = ATOM(reinterpret_cast<uintptr_t>(name));
    for (auto& entry : system.classes)
      if (entry.second->atom == atom)
        return entry.second;
    return nullptr;
  }
  auto it = system.classes.find(LowerCase(name));
  return it == system.classes.end() ? nullptr : it->second;
}

ATOM Register(const WNDCLASSEXA& wc)
{
  // The order matters: null and atom values are ruled out before the first character is read. An
  // empty name and negative extra sizes are refused as well.
  if (!wc.lpszClassName || !wc.lpfnWndProc || IS_INTRESOURCE(wc.lpszClassName) ||
      !*wc.lpszClassName || wc.cbClsExtra < 0 || wc.cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  // Keeps the spelling given by the program, while the map key is lower-case. After "MyClass" is
  // registered, "MYCLASS" finds it and cannot be registered again.
  cls->name = wc.lpszClassName;
  cls->style = wc.style;
  cls->proc = wc.lpfnWndProc;
  cls->clsExtra = wc.cbClsExtra;
  cls->wndExtra = wc.cbWndExtra;
  cls->instance = wc.hInstance;
  cls->icon = wc.hIcon;
  cls->iconSmall = wc.hIconSm;
  cls->cursor = wc.hCursor;
  cls->background = wc.hbrBackground;

  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  std::string key = LowerCase(wc.lpszClassName);
  // The check and the insertion share one lock, so two threads cannot both register the same name.
  if (system.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Taken after the duplicate check, so a refused registration uses up no atom.
  cls->atom = system.nextAtom++;
  system.classes[key] = cls;
  return cls->atom;
}

void Fill(const WindowClass& cls, WNDCLASSEXA& wc)
{
  wc.style = cls.style;
  wc.lpfnWndProc = cls.proc;
  wc.cbClsExtra = cls.clsExtra;
  wc.cbWndExtra = cls.wndExtra;
  wc.hInstance = cls.instance;
  wc.hIcon = cls.icon;
  wc.hCursor = cls.cursor;
  wc.hbrBackground = cls.background;
  // Register keeps no menu name, so there is none to report.
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = cls.name.c_str(); // stays valid while the class is registered
  wc.hIconSm = cls.iconSmall;
}

} // namespace

namespace win32 {
std::shared_ptr<WindowClass> FindWindowClass(LPCSTR name)
{
  // The shared pointer handed back keeps the class alive for the caller even if it is unregistered
  // right after the lock is released.
  std::lock_guard<std::mutex> lock(System().mutex);
  return LookUp(name);
}
} // namespace win32

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc)
{
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Zeroed first, so the small icon, which the older structure lacks, ends up null.
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return Register(ex);
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc)
{
  // The size field must match exactly; it tells this structure apart from other layouts.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(*wc);
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE)
{
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  // LookUp is used instead of FindWindowClass because the lock is already held and the mutex is
  // not recursive.
  std::shared_ptr<WindowClass> cls = LookUp(className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // CreateWindowExA raises this count and FinishDestroy lowers it, so a class can go only after
  // its last window has finished WM_NCDESTROY.
  if (cls->windowCount > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // The key comes from the stored name, since className may be an atom.
  system.classes.erase(LowerCase(cls->name.c_str()));
  return TRUE;
}

BOOL WINAPI GetClassInfoExA(HINSTANCE, LPCSTR className, LPWNDCLASSEXA wc)
{
  std::lock_guard<std::mutex> lock(System().mutex);
  std::shared_ptr<WindowClass> cls = LookUp(className);
  if (!cls || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  Fill(*cls, *wc);
  // Success returns the class atom, not plain TRUE.
  return cls->atom;
}

BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wc)
{
  WNDCLASSEXA ex{};
  // No lock is taken here, because GetClassInfoExA takes it itself.
  if (!wc || !GetClassInfoExA(instance, className, &ex))
    return FALSE;
  wc->style = ex.style;
  wc->lpfnWndProc = ex.lpfnWndProc;
  wc->cbClsExtra = ex.cbClsExtra;
  wc->cbWndExtra = ex.cbWndExtra;
  wc->hInstance = ex.hInstance;
  wc->hIcon = ex.hIcon;
  wc->hCursor = ex.hCursor;
  wc->hbrBackground = ex.hbrBackground;
  wc->lpszMenuName = nullptr;
  wc->lpszClassName = ex.lpszClassName;
  return TRUE;
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR name, int size)
{
  if (!name || size <= 0)
    return 0;
  std::lock_guard<std::mutex> lock(System().mutex);
  WindowRecord* record = FindRecord(hwnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The size includes the terminator: "Button" with size 4 gives "But" and returns 3.
  int length = std::min<int>(int(record->cls->name.size()), size - 1);
  std::memcpy(name, record->cls->name.data(), size_t(length));
  name[length] = '\0';
  return length;
}
