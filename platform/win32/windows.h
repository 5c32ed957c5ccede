// The Win32 stand-in as one include: base types, kernel (time, modules, files, command
// line), windows and messages, GDI text and the registry.
#pragma once

#include <cstring>

#include "windef.h"
#include "winbase.h"
#include "winuser.h"
#include "wingdi.h"
#include "winreg.h"
