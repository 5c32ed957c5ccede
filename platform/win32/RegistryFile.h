// The registry's settings file: where it lives, its text form, and its atomic replacement.
//
// The file is text, one section per key and one typed value per line:
//
//   # comment (also ';')
//   [Software\Orvandel\Glimmerdell Demo]
//   "SoundVolume"=dword:0000003c          a REG_DWORD: eight hex digits, the value itself
//   "MusicFile"=sz:"Nutcracker.wav"       a REG_SZ set with one terminating zero
//   @=sz:"text"                           @ names the key's default value
//   "Blob"=hex(3):01,ff,00                any other value: its type (hex) and its bytes
//
// A section names the key path below HKEY_CURRENT_USER ("[]" is that root itself), with '%',
// ']' and control bytes written as %HH. Quoted names and strings escape \\ \" \n \r \t and
// other control bytes as \xHH; other bytes are kept as they are. A DWORD of another size than
// four bytes, and a string without exactly one terminating zero at its end, are kept in the
// hex form, so every value reads back byte for byte. Every line ends with a newline. Lines
// that do not parse, and a last line without its newline (a file cut off), are skipped: the
// values they held read as missing. A file over 16 MiB is not read at all.
#pragma once

#include <string>
#include <vector>

#include "windef.h"

namespace win32 {

struct RegistryValue {
  std::string name; // "" is the default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct RegistryKey {
  std::string path; // components joined by '\', no empty component; "" is the root
  std::vector<RegistryValue> values;
};

// Keys in file order.
using RegistryKeys = std::vector<RegistryKey>;

// $ZRN_REGISTRY_FILE, else $XDG_CONFIG_HOME/glimmerkin/registry.ini, else
// ~/.config/glimmerkin/registry.ini; "" when there is no home folder either.
std::string RegistryFilePath();

std::string FormatRegistry(const RegistryKeys& keys);
// Keys of the same path (without regard to case) merge; a later value of the same name
// replaces an earlier one. damagedLines counts the lines skipped.
RegistryKeys ParseRegistry(const std::string& text, int& damagedLines);

// Splits a key path on '\' and drops empty components ("A\\B\" is "A\B").
std::string NormalizeKeyPath(const std::string& path);
bool SameName(const std::string& a, const std::string& b);

// What identifies one version of the file on disk; two reads of an unchanged file give the
// same stamp. A missing file has exists = false.
struct FileStamp {
  bool exists = false;
  unsigned long long device = 0, inode = 0, size = 0;
  long long modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const FileStamp& o) const
  {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modifiedSeconds == o.modifiedSeconds && modifiedNanoseconds == o.modifiedNanoseconds;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

FileStamp StampOf(const std::string& path);
// The file's bytes; false (and text empty) when it is missing, unreadable or too large.
bool ReadRegistryFile(const std::string& path, std::string& text);
// Writes the bytes to a temporary file beside path, syncs it, renames it over path and
// syncs the folder (made first when missing). On any failure the temporary file is removed,
// path is left as it was, and false is returned.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes);

// Test seam: called with the temporary file's path once its bytes are written, before it is
// synced and renamed; returning false makes the write fail at that point. Null: no hook.
using RegistryWriteHook = bool (*)(const char* tempPath);
void SetRegistryWriteHook(RegistryWriteHook hook);

} // namespace win32
