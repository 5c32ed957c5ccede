// The registry of the Win32 stand-in. HKEY_CURRENT_USER is a per-user settings file:
// $ZRN_REGISTRY_FILE when that is set, else $XDG_CONFIG_HOME/glimmerkin/registry.ini
// ($XDG_CONFIG_HOME defaults to ~/.config). Its text format is described in
// RegistryFile.h. Key paths and value names compare without regard to ASCII case. Every
// change rewrites the whole file atomically (a temporary file in the same folder, synced,
// then renamed over the old one), so a crash leaves either the old or the new file; a
// damaged file reads as missing values. Changes made by another process are seen at the
// next call. The other predefined roots hold no keys: they open nothing and create nothing.
#pragma once

#include "windef.h"
#include "winbase.h"

typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef HKEY* PHKEY;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

// Value types. REG_SZ and REG_DWORD are stored readably; any other type keeps its bytes.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// Access rights: a handle queries values only with KEY_QUERY_VALUE, sets them only with
// KEY_SET_VALUE and creates subkeys only with KEY_CREATE_SUB_KEY (else ERROR_ACCESS_DENIED).
// The predefined roots have every right.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_EXECUTE 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

// Creation options are accepted and ignored: every key is kept in the file.
#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001

#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

// Opens an existing key below key (a null or empty subKey opens key itself again).
// ERROR_FILE_NOT_FOUND when there is no such key, ERROR_INVALID_HANDLE for a bad key.
LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access,
                             PHKEY result);
// Opens the key, creating it (and the keys above it) first when it does not exist; the
// disposition tells which. A new key is written to the file at once; when that write
// fails the result is ERROR_ACCESS_DENIED and nothing is created.
LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass,
                               DWORD options, REGSAM access,
                               LPSECURITY_ATTRIBUTES securityAttributes, PHKEY result,
                               LPDWORD disposition);
// Reads a value (a null or empty name is the key's default value). With data null, only
// its type and byte size are returned. When *dataSize is smaller than the value,
// ERROR_MORE_DATA, *dataSize = the size needed and data is left alone. A missing value is
// ERROR_FILE_NOT_FOUND. The bytes are returned as they were set: a string set with its
// terminating zero is read back with it.
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                LPBYTE data, LPDWORD dataSize);
// Stores the bytes of a value of any type and writes the file. When the write fails the
// result is ERROR_ACCESS_DENIED and the value keeps what it had.
LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                              const BYTE* data, DWORD dataSize);
LSTATUS WINAPI RegCloseKey(HKEY key);

#define RegOpenKeyEx RegOpenKeyExA
#define RegCreateKeyEx RegCreateKeyExA
#define RegQueryValueEx RegQueryValueExA
#define RegSetValueEx RegSetValueExA
