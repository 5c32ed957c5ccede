/*
 * Keeps one process-wide table of data blocks under a type and a name and answers the Win32
 * resource calls from it. FindResourceA hands out the address of a table entry as the handle, and
 * LoadResource and SizeofResource cast that handle back to read the entry. Registering and finding
 * hold the same mutex; the data itself stays with whoever registered it.
 */
#include "ResourceTable.h"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "WindowSystem.h"

namespace {

struct Resource {
  std::string type, name; // "#<number>" for numbers, else the lower-case name
  const void* data;
  DWORD size;
};

std::mutex g_resourceMutex;
std::deque<Resource> g_resources; // stable addresses: an HRSRC points at its entry

std::string Key(LPCSTR name)
{
  // Numbers and "#" strings meet in one key: the number 133, "#133" and "#0133" all become "#133".
  if (IS_INTRESOURCE(name))
    return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  if (name && name[0] == '#') // "#133" names number 133, as on the original
    return "#" + std::to_string(std::strtoul(name + 1, nullptr, 10));
  return win32::LowerCase(name);
}

} // namespace

void RegisterResource(LPCSTR type, LPCSTR name, const void* data, DWORD size)
{
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  std::string t = Key(type), n = Key(name);
  for (Resource& r : g_resources)
    if (r.type == t && r.name == n) {
      // Changing the entry in place keeps handles already given out valid; they now lead to the
      // new data.
      r.data = data, r.size = size;
      return;
    }
  g_resources.push_back(Resource{t, n, data, size});
}

HRSRC WINAPI FindResourceA(HMODULE, LPCSTR name, LPCSTR type)
{
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  std::string t = Key(type), n = Key(name);
  bool typeSeen = false;
  for (Resource& r : g_resources) {
    if (r.type != t)
      continue;
    // Decides which error a failed search reports: unknown type, or known type without this name.
    typeSeen = true;
    if (r.name == n)
      return reinterpret_cast<HRSRC>(&r);
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource)
{
  if (!resource) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return const_cast<void*>(reinterpret_cast<Resource*>(resource)->data);
}

LPVOID WINAPI LockResource(HGLOBAL data)
{
  return data;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource)
{
  return resource ? reinterpret_cast<Resource*>(resource)->size : 0;
}

BOOL WINAPI FreeResource(HGLOBAL)
{
  return FALSE; // resources stay for the whole run
}
