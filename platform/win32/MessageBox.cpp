#include <cstdio>

#include "winuser.h"

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
  std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  return (type & 0xf) == MB_YESNO ? IDYES : IDOK;
}
