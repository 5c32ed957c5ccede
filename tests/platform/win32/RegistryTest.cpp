// The registry over its settings file: values round trip through the file's bytes, the
// documented size and error results, the atomic replacement (a failed or interrupted write
// leaves the old file whole) and damaged files read as missing values.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RegistryFile.h"
#include "windows.h"

namespace {

// The path is relative to a root key such as HKEY_CURRENT_USER, so it starts without a backslash.
const char kProgramKey[] = "Software\\Orvandel\\Glimmerdell Demo";

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same to the caller.
std::string ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary that is destroyed at the end of the statement, so the bytes are
// flushed and the file is closed before a registry call reads it.
void WriteBytes(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The bytes of a literal, embedded zeros included (its own terminating zero excluded).
template <size_t N>
std::string Bytes(const char (&literal)[N])
{
  // N counts the terminating zero: `"\0\xff\0\x10"` has N = 5 and gives 4 bytes. Building the
  // string from the pointer alone would stop at the first zero and give none.
  return std::string(literal, N - 1);
}

// Names that start with a dot are left out, which also drops the `.` and `..` entries. A folder
// that cannot be opened gives an empty list, and the names come in directory order, not sorted.
std::vector<std::string> FilesIn(const std::string& folder)
{
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.')
        names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

// Each test gets its own empty folder and points the registry at a file in it.
class Registry : public ::testing::Test {
protected:
  void SetUp() override
  {
    folder_ = std::string(ZRN_TEST_OUT) + "/registry-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The folder may hold files from an earlier run, so it is removed first. The single quotes
    // keep a path with blanks as one shell word.
    std::system(("rm -rf '" + folder_ + "' && mkdir -p '" + folder_ + "'").c_str());
    file_ = folder_ + "/registry.ini";
    // The variable has to be set before the test's first registry call, or that call would go to
    // another file.
    setenv("ZRN_REGISTRY_FILE", file_.c_str(), 1);
  }
  // The hook and the variable are process-wide. GoogleTest runs this even after a failed ASSERT
  // has left the test body, so the next test does not inherit a failing hook or an old path.
  void TearDown() override
  {
    win32::SetRegistryWriteHook(nullptr);
    unsetenv("ZRN_REGISTRY_FILE");
  }

  // Opens the key with full rights, creating it if needed. A failure is recorded without stopping
  // the test, and the caller has to close the key it gets.
  HKEY Create(const char* path = kProgramKey)
  {
    HKEY key = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                             &key, &disposition));
    return key;
  }
  void SetDword(HKEY key, const char* name, DWORD value)
  {
    // The value is passed as its four bytes in memory order, so on a little-endian machine 300
    // goes in as 2c 01 00 00.
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&value), 4));
  }
  // The size counts the terminating zero, which c_str() guarantees behind the text: "A.wav" is
  // stored as 6 bytes.
  void SetString(HKEY key, const char* name, const std::string& text)
  {
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             DWORD(text.size() + 1)));
  }

  // file_ keeps naming registry.ini even when a test points the variable at another file, so it
  // can still be used to look at the original bytes.
  std::string folder_, file_;
};

TEST_F(Registry, DwordAndStringValuesRoundTripThroughTheFile)
{
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Opening never creates: with no file yet the key is missing, and the create call after it must
  // therefore report a new key.
  ASSERT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key));
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0,
                                           KEY_WRITE, nullptr, &key, &disposition));
  EXPECT_EQ(DWORD(REG_CREATED_NEW_KEY), disposition);
  SetDword(key, "SoundVolume", 300);
  SetDword(key, "Creature0", DWORD(-1)); // a byte -1 widened with its sign
  SetString(key, "MusicFile", "Intro.wav");
  SetString(key, "MusicFile", "A.wav"); // shorter than the value it replaces
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));

  // The file holds the values in its documented form.
  std::string text = ReadBytes(file_);
  EXPECT_NE(std::string::npos, text.find("[Software\\Orvandel\\Glimmerdell Demo]\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\"SoundVolume\"=dword:0000012c\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\"Creature0\"=dword:ffffffff\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\"MusicFile\"=sz:\"A.wav\"\n")) << text;

  // Another process sees them: the same bytes under a new name are read from scratch.
  std::string copy = folder_ + "/copy.ini";
  WriteBytes(copy, text);
  setenv("ZRN_REGISTRY_FILE", copy.c_str(), 1);

  // The key path differs from the stored one only in case and must find the same key, as must the
  // value name "soundvolume" below.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "software\\ORVANDEL\\glimmerdell demo",
                                           0, nullptr, 0, KEY_READ, nullptr, &key, &disposition));
  EXPECT_EQ(DWORD(REG_OPENED_EXISTING_KEY), disposition);
  DWORD type = 0, size = 4;
  BYTE dword[4] = {};
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "soundvolume", nullptr, &type, dword, &size));
  EXPECT_EQ(DWORD(REG_DWORD), type);
  EXPECT_EQ(4u, size);
  // 300 is 0x12c, so the first byte is 0x2c, which is 44.
  EXPECT_EQ(44, int8_t(dword[0])); // what a reader keeping the low byte gets
  size = 4;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Creature0", nullptr, nullptr, dword, &size));
  EXPECT_EQ(-1, int8_t(dword[0]));
  char music[512];
  // Filling the buffer with 'x' means the string comparison passes only if the query wrote the
  // terminating zero itself.
  std::memset(music, 'x', sizeof music);
  size = sizeof music;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "MusicFile", nullptr, &type,
                                            reinterpret_cast<BYTE*>(music), &size));
  EXPECT_EQ(DWORD(REG_SZ), type);
  EXPECT_EQ(6u, size);
  EXPECT_STREQ("A.wav", music);
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));

  // A key opened by a parent's path and a relative subkey is the same key.
  HKEY software = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &software));
  // The trailing backslash must not count as one more, empty, subkey name.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(software, "Orvandel\\Glimmerdell Demo\\", 0, KEY_READ, &key));
  size = 4;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "SoundVolume", nullptr, nullptr, dword, &size));
  RegCloseKey(key);
  RegCloseKey(software);
}

TEST_F(Registry, ChangesMadeOnDiskAreSeenByTheNextCall)
{
  HKEY key = Create();
  SetDword(key, "FogLevel", 50);
  std::string text = ReadBytes(file_);
  size_t at = text.find("dword:00000032");
  ASSERT_NE(std::string::npos, at);
  // 14 is the length of "dword:" plus eight digits, so only the digits change and the line keeps
  // its form.
  text.replace(at, 14, "dword:00000007");
  WriteBytes(file_ + ".new", text);
  // Renaming swaps in a different file under the same name while the key stays open. The query
  // must go by the new file and return 7, not the 50 written through this very handle.
  ASSERT_EQ(0, rename((file_ + ".new").c_str(), file_.c_str()));
  DWORD value = 0, size = 4;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "FogLevel", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(7u, value);
  RegCloseKey(key);
}

// Each row of the table is one query: which of the data and size pointers are passed, how much
// room is claimed, and what must come back. When the room is too small, the call reports the size
// needed and writes no data. A missing value leaves the size as the caller set it.
TEST_F(Registry, QueryFollowsTheDocumentedSizeRules)
{
  HKEY key = Create();
  // 600 characters and the terminating zero make the 601 bytes expected in the table.
  SetString(key, "MusicFile", std::string(600, 'm')); // longer than the 512-byte field
  SetDword(key, "Res", 2);

  struct Case {
    const char* what;
    const char* name;
    bool withData;
    bool withSize;
    DWORD room;
    LSTATUS status;
    DWORD sizeAfter; // checked when withSize
    bool dataWritten;
  } cases[] = {
      {"size only", "MusicFile", false, true, 0, ERROR_SUCCESS, 601, false},
      {"field too small", "MusicFile", true, true, 512, ERROR_MORE_DATA, 601, false},
      {"exact room", "MusicFile", true, true, 601, ERROR_SUCCESS, 601, true},
      {"dword in a bigger buffer", "Res", true, true, 700, ERROR_SUCCESS, 4, true},
      {"dword one byte short", "Res", true, true, 3, ERROR_MORE_DATA, 4, false},
      {"data without a size", "Res", true, false, 0, ERROR_INVALID_PARAMETER, 0, false},
      {"type only", "Res", false, false, 0, ERROR_SUCCESS, 0, false},
      {"missing value", "NoSuchValue", true, true, 700, ERROR_FILE_NOT_FOUND, 700, false},
      {"default value never set", nullptr, true, true, 700, ERROR_FILE_NOT_FOUND, 700, false},
  };
  for (const Case& c : cases) {
    // 0xAB is the first byte of neither stored value ('m' and 2), so buffer[0] shows whether
    // anything was written. The 700 bytes leave room behind the longest value, 601, for the check
    // that the next byte is untouched.
    std::vector<BYTE> buffer(700, 0xAB);
    DWORD size = c.room, type = 0xDEAD;
    LSTATUS status = RegQueryValueExA(key, c.name, nullptr, &type, c.withData ? buffer.data() : nullptr,
                                      c.withSize ? &size : nullptr);
    EXPECT_EQ(c.status, status) << c.what;
    if (c.withSize) {
      EXPECT_EQ(c.sizeAfter, size) << c.what;
    }
    if (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
      // The type is reported even when the data did not fit. The row with a null name expects
      // ERROR_FILE_NOT_FOUND and so stays out of this branch, where a std::string is built from
      // the name.
      EXPECT_EQ(DWORD(std::string(c.name) == "Res" ? REG_DWORD : REG_SZ), type) << c.what;
    }
    EXPECT_EQ(c.dataWritten, buffer[0] != 0xAB) << c.what;
    if (c.dataWritten) {
      EXPECT_EQ(0xAB, buffer[c.sizeAfter]) << c.what << ": wrote past the value";
    }
  }
  DWORD size = 4;
  // The size pointer also serves as a non-null reserved argument, which alone must make the call
  // fail.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExA(key, "Res", &size, nullptr, nullptr, &size))
      << "reserved must be null";
  RegCloseKey(key);
}

TEST_F(Registry, HandlesRightsAndRootsFailAsDocumented)
{
  HKEY key = Create();
  RegCloseKey(key);
  // KEY_READ includes neither the right to set values nor the right to create subkeys, so both
  // calls below must be denied although the same key was just created with full rights.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key));
  DWORD v = 1;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExA(key, "Dust", 0, REG_DWORD,
                                                reinterpret_cast<const BYTE*>(&v), 4));
  HKEY sub = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  // The variable still holds the old handle value; closing, querying and opening below it must all
  // notice that it is no longer valid.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExA(key, "Dust", nullptr, nullptr, nullptr, &v));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExA(key, "Sub", 0, KEY_READ, &sub));

  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_QUERY_VALUE, &key));
  // The right to query is enough to get past the access check, so the answer is "not found". It
  // also shows that the denied write above stored nothing.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Dust", nullptr, nullptr, nullptr, &v));
  RegCloseKey(key);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orvandel\\Other",
                                                0, KEY_READ, &key));
  // key held a closed handle before the call, so a failed open must have set it to null.
  EXPECT_EQ(nullptr, key);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key));
  // Under HKEY_LOCAL_MACHINE, opening reports a missing key, while creating is refused for lack of
  // rights.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\X", 0, nullptr,
                                                 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, nullptr));
}

TEST_F(Registry, AwkwardNamesAndBytesComeBackExactly)
{
  // The names hold characters that the file format itself uses, such as `]`, `=`, quotes and
  // backslashes. The bytes need not suit their type: a REG_DWORD of 2 bytes or a REG_SZ without a
  // zero must come back unchanged, not padded or terminated. An empty name stands for the key's
  // default value.
  struct Value {
    const char* key;
    std::string name;
    DWORD type;
    std::string bytes;
  } values[] = {
      {"Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers", "Password Delay",
       REG_DWORD, Bytes("\x0f\0\0\0")},
      {"Odd]Key%20\\Tab\there", "a \"quoted\" = name\\", REG_SZ,
       Bytes("line\nnext\r\t\"q\" back\\slash \x01\x7f caf\xe9\0")},
      {"Odd]Key%20\\Tab\there", "", REG_SZ, Bytes("default\0")},
      {"Bytes", "binary", REG_BINARY, Bytes("\0\xff\0\x10")},
      {"Bytes", "empty", REG_BINARY, std::string()},
      {"Bytes", "short dword", REG_DWORD, Bytes("\x01\x02")},
      {"Bytes", "string without zero", REG_SZ, Bytes("abc")},
      {"Bytes", "string with inner zero", REG_SZ, Bytes("a\0b\0")},
      {"Bytes", "@", REG_QWORD, Bytes("12345678")},
  };
  for (const Value& v : values) {
    HKEY key = Create(v.key);
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, v.name.c_str(), 0, v.type,
                                            reinterpret_cast<const BYTE*>(v.bytes.data()),
                                            DWORD(v.bytes.size())));
    RegCloseKey(key);
  }
  // Reading through a copy under a new path makes the values come from the file's bytes, not from
  // anything kept for the first path.
  std::string copy = folder_ + "/copy.ini";
  WriteBytes(copy, ReadBytes(file_));
  setenv("ZRN_REGISTRY_FILE", copy.c_str(), 1);
  for (const Value& v : values) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, v.key, 0, KEY_READ, &key)) << v.key;
    // 64 bytes are enough for every row; the longest value has 34.
    std::vector<BYTE> buffer(64);
    DWORD type = 0, size = DWORD(buffer.size());
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueExA(key, v.name.c_str(), nullptr, &type, buffer.data(), &size))
        << v.name;
    EXPECT_EQ(v.type, type) << v.name;
    // The string is built from the returned size, so inner zeros take part in the comparison and a
    // zero added or dropped would show.
    EXPECT_EQ(v.bytes, std::string(reinterpret_cast<char*>(buffer.data()), size)) << v.name;
    RegCloseKey(key);
  }
}

TEST_F(Registry, FailedWriteLeavesTheOldFileWhole)
{
  HKEY key = Create();
  SetDword(key, "SunLevel", 50);
  const std::string before = ReadBytes(file_);

  // A hook that returns false makes the write fail, and the registry calls report this as
  // ERROR_ACCESS_DENIED.
  win32::SetRegistryWriteHook([](const char*) { return false; });
  DWORD v = 90;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExA(key, "SunLevel", 0, REG_DWORD,
                                                reinterpret_cast<const BYTE*>(&v), 4));
  HKEY other = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr,
                                                 0, KEY_ALL_ACCESS, nullptr, &other, nullptr));
  win32::SetRegistryWriteHook(nullptr);

  // Neither the changed value nor the new key may have reached the file.
  EXPECT_EQ(before, ReadBytes(file_));
  EXPECT_EQ(std::vector<std::string>{"registry.ini"}, FilesIn(folder_)) << "temporary file left";
  DWORD size = 4;
  // v still holds 90 from the failed write, so reading 50 shows that the query really filled it.
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "SunLevel", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&v), &size));
  EXPECT_EQ(50u, v) << "a failed write must not change the value";
  // The key whose creation failed must not live on in memory either.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, KEY_READ, &other));
  RegCloseKey(key);
}

TEST_F(Registry, CrashDuringAWriteLeavesTheOldFileWhole)
{
  HKEY key = Create();
  SetDword(key, "MovSpd", 50);
  const std::string before = ReadBytes(file_);

  // The child process dies with the new file written but not yet in place.
  EXPECT_EXIT(
      {
        win32::SetRegistryWriteHook([](const char*) -> bool { _exit(3); });
        SetDword(key, "MovSpd", 99);
      },
      ::testing::ExitedWithCode(3), "");

  // EXPECT_EXIT ran its statement in a child process, so the hook was never set here, but the file
  // on disk is shared with the child and shows what its death left behind.
  EXPECT_EQ(before, ReadBytes(file_));
  DWORD v = 0, size = 4;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "MovSpd", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&v), &size));
  EXPECT_EQ(50u, v);
  RegCloseKey(key);
}

TEST_F(Registry, UnwritableLocationCreatesNothing)
{
  // A plain file stands where the path needs a folder. This blocks the write even for a user whom
  // file permissions would not stop.
  WriteBytes(folder_ + "/plain-file", "x");
  setenv("ZRN_REGISTRY_FILE", (folder_ + "/plain-file/registry.ini").c_str(), 1);
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
  EXPECT_EQ(nullptr, key);
  // The failed create must not leave the key visible to a later open.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key));
}

TEST_F(Registry, DamagedLinesReadAsMissingValues)
{
  // A bad line costs only itself: "Glow", after the garbage, still counts. A broken section
  // heading ends the section before it, so "Light" must not land in the program's key, and the
  // heading repeated below it continues that key with "Res". The last line has seven digits
  // instead of eight. This has to be an array, not a pointer, so that Bytes can take its length.
  static const char kDamaged[] =
             "\"Orphan\"=dword:00000001\n"                  // before any section
             "[Software\\Orvandel\\Glimmerdell Demo]\n"
             "\"SoundVolume\"=dword:0000003c\n"
             "\"MusicVolume\"=dword:0050\n"                 // too few digits
             "\"FogLevel\"=dword:0000003g\n"                // not hex
             "\"AmbLevel\"=sz:\"no end\n"                   // unterminated string
             "\"SunLevel\"=sz:\"bad \\q escape\"\n"         // unknown escape
             "\"MovSpd\"=hex(3):0,1\n"                      // one-digit bytes
             "\"Bump\" dword:00000001\n"                    // no '='
             "\"Dust\"=dword:00000001 trailing\n"           // junk after the value
             "\x01\x02\xff\xfe garbage \0 bytes\n"
             "\"Glow\"=dword:00000001\n"
             "[Broken%zzSection]\n"
             "\"Light\"=dword:00000001\n"                   // belongs to the broken section
             "[Software\\Orvandel\\Glimmerdell Demo]\n"
             "\"Res\"=dword:00000002\n"
             "\"Excalibur\"=dword:0000000";                 // cut off: no newline
  // Bytes keeps the zero inside the garbage line; a conversion that stopped there would drop
  // "Glow" and all lines after it.
  WriteBytes(file_, Bytes(kDamaged));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key));
  // The status says whether the line must survive; the value is compared only for those that do,
  // such as 0x3c = 60 for "SoundVolume".
  struct Expect {
    const char* name;
    LSTATUS status;
    DWORD value;
  } expect[] = {
      {"SoundVolume", ERROR_SUCCESS, 60}, {"MusicVolume", ERROR_FILE_NOT_FOUND, 0},
      {"FogLevel", ERROR_FILE_NOT_FOUND, 0}, {"AmbLevel", ERROR_FILE_NOT_FOUND, 0},
      {"SunLevel", ERROR_FILE_NOT_FOUND, 0}, {"MovSpd", ERROR_FILE_NOT_FOUND, 0},
      {"Bump", ERROR_FILE_NOT_FOUND, 0}, {"Dust", ERROR_FILE_NOT_FOUND, 0},
      {"Orphan", ERROR_FILE_NOT_FOUND, 0}, {"Light", ERROR_FILE_NOT_FOUND, 0},
      {"Excalibur", ERROR_FILE_NOT_FOUND, 0}, {"Glow", ERROR_SUCCESS, 1},
      {"Res", ERROR_SUCCESS, 2},
  };
  for (const Expect& e : expect) {
    DWORD v = 0, size = 4;
    EXPECT_EQ(e.status, RegQueryValueExA(key, e.name, nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(&v), &size))
        << e.name;
    if (e.status == ERROR_SUCCESS) {
      EXPECT_EQ(e.value, v) << e.name;
    }
  }
  RegCloseKey(key);
}

TEST_F(Registry, CutOrJunkFilesNeverGiveAWrongValue)
{
  {
    HKEY key = Create();
    // The four bytes all differ, so a value that was cut, shifted or padded could not pass for the
    // right one.
    SetDword(key, "SoundVolume", 0x12345678);
    SetString(key, "MusicFile", "Nutcracker.wav");
    BYTE blob[] = {1, 2, 3, 4, 5};
    RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, sizeof blob);
    RegCloseKey(key);
  }
  const std::string whole = ReadBytes(file_);
  int files = 0;
  // Writes the bytes to a file of its own, so that each case is read afresh, and queries the three
  // values. A missing key or value is accepted; a value that is found must match exactly in bytes
  // and size.
  auto check = [&](const std::string& bytes, const std::string& what) {
    std::string path = folder_ + "/damaged-" + std::to_string(files++) + ".ini";
    WriteBytes(path, bytes);
    setenv("ZRN_REGISTRY_FILE", path.c_str(), 1);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
      return;
    // 32 bytes hold the longest of the three values, the 15 bytes of "Nutcracker.wav" with its
    // zero.
    BYTE buffer[32];
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(key, "SoundVolume", nullptr, nullptr, buffer, &size) == ERROR_SUCCESS) {
      EXPECT_EQ(std::string("\x78\x56\x34\x12", 4), std::string((char*)buffer, size)) << what;
    }
    size = sizeof buffer;
    if (RegQueryValueExA(key, "MusicFile", nullptr, nullptr, buffer, &size) == ERROR_SUCCESS) {
      EXPECT_EQ(std::string("Nutcracker.wav\0", 15), std::string((char*)buffer, size)) << what;
    }
    size = sizeof buffer;
    if (RegQueryValueExA(key, "Blob", nullptr, nullptr, buffer, &size) == ERROR_SUCCESS) {
      EXPECT_EQ(std::string("\1\2\3\4\5", 5), std::string((char*)buffer, size)) << what;
    }
    RegCloseKey(key);
    unlink(path.c_str());
  };
  // A file cut off at every byte: whatever is read is the value that was written.
  for (size_t cut = 0; cut < whole.size(); ++cut)
    check(whole.substr(0, cut), "cut at " + std::to_string(cut));
  // Binary junk, before the file and instead of it.
  std::string junk;
  // The fixed seed gives the same junk on each run, so a failure can be repeated. The unsigned
  // multiplication wraps modulo 2^32, and the top byte of each step is used.
  uint32_t seed = 12345;
  for (int i = 0; i < 4096; ++i) {
    seed = seed * 1103515245u + 12345u;
    junk += char(seed >> 24);
  }
  check(junk + whole, "junk before the file");
  check(junk, "junk");
  check(std::string(4096, '\0'), "zeros");
}

TEST(RegistryPath, FollowsTheOverrideThenXdgThenHome)
{
  // A null field means the variable is unset. The rows show the order of precedence: the override
  // wins, then an absolute XDG folder, then .config under HOME. A relative XDG path is skipped,
  // and an empty override counts as none.
  struct Case {
    const char* override_;
    const char* xdg;
    const char* home;
    const char* path;
  } cases[] = {
      {"/tmp/r.ini", "/x", "/h", "/tmp/r.ini"},
      {nullptr, "/x/config", "/h", "/x/config/glimmerkin/registry.ini"},
      {nullptr, "relative/ignored", "/h", "/h/.config/glimmerkin/registry.ini"},
      {"", nullptr, "/home/u", "/home/u/.config/glimmerkin/registry.ini"},
  };
  const char* savedHome = std::getenv("HOME");
  // The text is copied because the pointer from getenv may no longer be good once the loop changes
  // HOME.
  std::string home = savedHome ? savedHome : "";
  for (const Case& c : cases) {
    // unsetenv is needed for null, since setenv must be given a string, and an empty one is not
    // the same as unset.
    auto set = [](const char* name, const char* value) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    };
    set("ZRN_REGISTRY_FILE", c.override_);
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(c.path, win32::RegistryFilePath());
  }
  unsetenv("ZRN_REGISTRY_FILE");
  unsetenv("XDG_CONFIG_HOME");
  if (savedHome)
    setenv("HOME", home.c_str(), 1);
}

} // namespace
