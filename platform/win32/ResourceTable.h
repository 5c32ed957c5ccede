// The program's resources: data a program registers under a type and a name (each a string,
// compared without regard to case, or a number), found again with FindResource. The stand-in
// for the resources an executable carries; nothing is registered unless the program does it.
#pragma once

#include "windef.h"

// The data must stay valid while the program runs. Registering a type and name again
// replaces the entry.
void RegisterResource(LPCSTR type, LPCSTR name, const void* data, DWORD size);
