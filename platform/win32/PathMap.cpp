/*
 * Rewrites Windows-style names for POSIX by turning backslashes into slashes and cutting drive and
 * root prefixes, and opens files under the result.
 */
#include "PathMap.h"

#include <cctype>

std::string MapWindowsPath(const char* name)
{
  if (!name)
    return std::string();
  std::string path(name);
  for (char& c : path)
    if (c == '\\')
      c = '/';

  // Tested on the raw name, because after the swap a leading backslash looks like the slash of a
  // POSIX absolute path.
  bool rooted = name[0] == '\\';
  size_t start = 0;
  if (path.size() >= 2 && std::isalpha((unsigned char)path[0]) && path[1] == ':') {
    start = 2;
    rooted = true;
  }
  if (rooted)
    while (start < path.size() && path[start] == '/')
      ++start;
  path.erase(0, start);
  if (rooted && path.empty())
    path = ".";
  return path;
}

FILE* OpenMappedFile(const char* name, const char* mode)
{
  if (!name || !mode)
    return nullptr;
  std::string m;
  for (const char* p = mode; *p; ++p)
    if (*p != 't')
      m += *p;
  return std::fopen(MapWindowsPath(name).c_str(), m.c_str());
}
