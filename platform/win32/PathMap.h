// Windows-style file names on a POSIX file system. The engine builds names such as
// "C:\\scene\\tree.lgt"; here '\' is a separator and a drive root ("C:\", "C:" or a leading
// '\') stands for the program's current (installation) directory. Names without a drive
// or a leading '\' are left relative, and POSIX absolute names ("/tmp/x") pass unchanged.
#pragma once

#include <cstdio>
#include <string>

std::string MapWindowsPath(const char* name);

// fopen of the mapped name. The mode may carry the Windows text flag 't', which is dropped
// (there is no text translation here).
FILE* OpenMappedFile(const char* name, const char* mode);
