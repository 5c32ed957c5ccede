// The registry calls over the settings file (RegistryFile.h). One table of keys mirrors the
// file; it is read again whenever the file on disk has changed, and every change is written
// back whole before the call returns.
#include <cstdio>
#include <mutex>
#include <set>

#include "RegistryFile.h"
#include "winreg.h"

using namespace win32;

namespace {

// What a handle from RegOpenKeyExA or RegCreateKeyExA points to. The path is already normalized
// and relative to HKEY_CURRENT_USER. The access mask is stored as the caller passed it and is
// tested by later calls on the handle, not when the handle is made.
struct OpenKey {
  std::string path;
  REGSAM access;
};

// Where a handle points: the user's keys at path, or a root that holds nothing.
struct Target {
  // False for the other predefined roots: opening or querying below them finds nothing, while
  // creating or setting there is denied.
  bool user = false;
  std::string path;
  REGSAM access = 0;
};

// The state shared by all calls. The methods do not lock: each exported function takes the mutex
// before it calls one and holds it until it returns.
struct Registry {
  std::mutex mutex;
  // Owns the OpenKey objects. A non-predefined handle is valid only while its pointer is in this
  // set.
  std::set<OpenKey*> handles;
  std::string path;
  FileStamp stamp;
  bool loaded = false;
  RegistryKeys keys;

  // Reads the file again when it is another file or has changed since it was last seen.
  void Refresh()
  {
    // Worked out on each call, so a change of the environment variables switches to another file
    // at the next access.
    std::string now = RegistryFilePath();
    FileStamp nowStamp = StampOf(now);
    if (loaded && now == path && nowStamp == stamp)
      return;
    path = now;
    // The stamp is taken before the read. If the file changes in between, the stored stamp is the
    // older one, and the next Refresh reads again instead of keeping stale keys.
    stamp = nowStamp;
    loaded = true;
    keys.clear();
    std::string text;
    if (!stamp.exists || !ReadRegistryFile(path, text))
      return;
    int damaged = 0;
    keys = ParseRegistry(text, damaged);
    if (damaged)
      std::fprintf(stderr, "registry: %s: %d damaged line%s skipped; what they held reads as "
                   "missing\n", path.c_str(), damaged, damaged == 1 ? "" : "s");
  }

  // Takes an edited copy of the table, not the table itself, so a failed write leaves keys
  // matching what was there before. Taking the new stamp afterwards keeps the next Refresh from
  // reading back our own write.
  bool Save(const RegistryKeys& changed)
  {
    if (!ReplaceFileAtomically(path, FormatRegistry(changed)))
      return false;
    keys = changed;
    stamp = StampOf(path);
    return true;
  }

  // A key exists if it has a section or if some section lies below it. The root, "", exists even
  // with no file.
  bool KeyExists(const std::string& keyPath) const
  {
    if (keyPath.empty())
      return true;
    for (const RegistryKey& key : keys) {
      if (SameName(key.path, keyPath))
        return true;
      // With a section "Software\Demo", asking for "Software" compares the first 8 characters and
      // needs a backslash at index 8. Without that test "Soft" would also count as a parent.
      if (key.path.size() > keyPath.size() && key.path[keyPath.size()] == '\\' &&
          SameName(key.path.substr(0, keyPath.size()), keyPath))
        return true;
    }
    return false;
  }

  // Turns a handle into a Target or fails with ERROR_INVALID_HANDLE. Predefined roots get full
  // access and are never looked up in handles.
  LSTATUS Resolve(HKEY key, Target& target)
  {
    target = Target();
    if (key == HKEY_CURRENT_USER) {
      target.user = true;
      target.access = KEY_ALL_ACCESS;
      return ERROR_SUCCESS;
    }
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_USERS) {
      target.access = KEY_ALL_ACCESS;
      return ERROR_SUCCESS;
    }
    // The cast value is only compared with the pointers in the set; it is dereferenced after it
    // has been found there.
    OpenKey* open = reinterpret_cast<OpenKey*>(key);
    if (!handles.count(open))
      return ERROR_INVALID_HANDLE;
    target.user = true;
    target.path = open->path;
    target.access = open->access;
    return ERROR_SUCCESS;
  }

  HKEY NewHandle(const std::string& keyPath, REGSAM access)
  {
    OpenKey* open = new OpenKey{keyPath, access};
    handles.insert(open);
    return reinterpret_cast<HKEY>(open);
  }
};

// Built on first use, which C++ makes safe between threads, so calls from static initializers also
// find it ready.
Registry& TheRegistry()
{
  static Registry registry;
  return registry;
}

// With the root as base the joined text starts with a backslash, which NormalizeKeyPath drops: ""
// and "Demo" give "Demo". A null or empty subKey means the base key itself.
std::string Join(const std::string& base, LPCSTR subKey)
{
  if (!subKey || !*subKey)
    return base;
  return NormalizeKeyPath(base + "\\" + subKey);
}

// Finds only a key with its own section, unlike KeyExists. The pointer leads into the vector and
// is invalid once the vector grows.
RegistryKey* FindKey(RegistryKeys& keys, const std::string& path)
{
  for (RegistryKey& key : keys)
    if (SameName(key.path, path))
      return &key;
  return nullptr;
}

// Null and "" both name the default value.
std::string ValueName(LPCSTR name)
{
  return name ? std::string(name) : std::string();
}

} // namespace

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
  if (!result)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  Target target;
  if (LSTATUS status = registry.Resolve(key, target))
    return status;
  if (!target.user)
    return ERROR_FILE_NOT_FOUND;
  std::string path = Join(target.path, subKey);
  registry.Refresh();
  if (!registry.KeyExists(path))
    return ERROR_FILE_NOT_FOUND;
  *result = registry.NewHandle(path, access);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access,
                               LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition)
{
  if (!result)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  Target target;
  if (LSTATUS status = registry.Resolve(key, target))
    return status;
  if (!target.user)
    return ERROR_ACCESS_DENIED;
  std::string path = Join(target.path, subKey);
  registry.Refresh();
  bool exists = registry.KeyExists(path);
  if (!exists) {
    // The right is asked of the parent handle, and only when a key must be created; an existing
    // key opens without it.
    if (!(target.access & KEY_CREATE_SUB_KEY))
      return ERROR_ACCESS_DENIED;
    RegistryKeys changed = registry.keys;
    // One section for the full path is enough: creating "A\B\C" makes "A" and "A\B" exist too,
    // through the prefix test in KeyExists.
    changed.push_back(RegistryKey{path, {}});
    if (!registry.Save(changed))
      return ERROR_ACCESS_DENIED;
  }
  if (disposition)
    *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = registry.NewHandle(path, access);
  return ERROR_SUCCESS;
}

// Reports type and size, and copies the bytes when data is given. With a 15-byte value and room
// for 10, dataSize becomes 15, data is untouched and ERROR_MORE_DATA is returned, so the caller
// can retry with a larger buffer.
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                LPBYTE data, LPDWORD dataSize)
{
  if (reserved || (data && !dataSize))
    return ERROR_INVALID_PARAMETER;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  Target target;
  if (LSTATUS status = registry.Resolve(key, target))
    return status;
  if (!(target.access & KEY_QUERY_VALUE))
    return ERROR_ACCESS_DENIED;
  if (!target.user)
    return ERROR_FILE_NOT_FOUND;
  registry.Refresh();
  // A key that exists only as the parent of others has no section, hence no values.
  RegistryKey* found = FindKey(registry.keys, target.path);
  if (!found)
    return ERROR_FILE_NOT_FOUND;
  std::string name = ValueName(valueName);
  for (const RegistryValue& value : found->values) {
    if (!SameName(value.name, name))
      continue;
    if (type)
      *type = value.type;
    DWORD size = DWORD(value.data.size());
    if (!dataSize)
      return ERROR_SUCCESS;
    // The caller's capacity must be saved before the same variable receives the value's size.
    DWORD room = *dataSize;
    *dataSize = size;
    if (!data)
      return ERROR_SUCCESS;
    if (room < size)
      return ERROR_MORE_DATA;
    if (size)
      std::copy(value.data.begin(), value.data.end(), data);
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data,
                              DWORD dataSize)
{
  if (!data && dataSize)
    return ERROR_INVALID_PARAMETER;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  Target target;
  if (LSTATUS status = registry.Resolve(key, target))
    return status;
  if (!(target.access & KEY_SET_VALUE) || !target.user)
    return ERROR_ACCESS_DENIED;
  registry.Refresh();
  RegistryKeys changed = registry.keys;
  RegistryKey* found = FindKey(changed, target.path);
  // The handle may name the root, a mere parent, or a key whose section has since left the file;
  // its section is added here. The pointer is taken after push_back, which may move the elements.
  if (!found) {
    changed.push_back(RegistryKey{target.path, {}});
    found = &changed.back();
  }
  RegistryValue value;
  value.name = ValueName(valueName);
  value.type = type;
  value.data.assign(data, data + dataSize);
  bool replaced = false;
  for (RegistryValue& old : found->values)
    if (SameName(old.name, value.name)) {
      old = value;
      replaced = true;
    }
  if (!replaced)
    found->values.push_back(value);
  return registry.Save(changed) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Predefined roots are not in handles, so closing one succeeds and changes nothing.
LSTATUS WINAPI RegCloseKey(HKEY key)
{
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT ||
      key == HKEY_USERS)
    return ERROR_SUCCESS;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  OpenKey* open = reinterpret_cast<OpenKey*>(key);
  // erase returns 0 for a pointer not in the set, so delete runs only on an object the set owned.
  if (!registry.handles.erase(open))
    return ERROR_INVALID_HANDLE;
  delete open;
  return ERROR_SUCCESS;
}
