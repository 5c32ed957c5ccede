// The file layer: every asset the engine reads by name goes through it. It works in one of
// two ways, chosen when the host creates it:
//  - direct mode: each name is an ordinary file (Windows-style names are mapped);
//  - pack mode: all files live in one data pack whose directory is read when it opens; a
//    file opened for reading is read whole into the 12 MiB g_FileBuffer. The pack files
//    open for reading form a stack in that buffer, so close them newest first. A pack can
//    also be written: every file written through it is kept in memory and the pack is
//    written when the file layer is destroyed.
//
// Data pack (little-endian): a 24-byte header {"DATA", version 0x01000000, total, directory
// offset 24, data offset 24 + 72·n, n}, n directory entries of 72 bytes {name[64] (bare,
// zero-terminated), record offset, id = position counted from 1}, then one record per entry
// in directory order {id, size, bytes}. The total field is 24 + 88·n + the sum of the sizes
// (the file's real length is 24 + 80·n + that sum); readers ignore it.
//
// Damaged packs are refused with a log line: more than 1000 files, entry ids outside the
// directory, records that run past the end of the pack or do not fit the free part of the
// buffer, more than nine pack files open at once, names without a terminator. Read stops
// at a file's end and hands back zeros for the bytes past it; Write stops at the size the
// file was opened with.
#pragma once

#include <cstdint>
#include <cstdio>

// A file handle; 0 means no file. In pack mode it is the file's entry id (1..1000).
typedef uint32_t FileHandle;

#define ZRN_FILE_BUFFER_SIZE 12582912u
#define ZRN_PACK_MAX_FILES 1000
#define ZRN_PACK_MAX_OPEN 9
#define ZRN_PACK_NAME_SIZE 64
#define ZRN_PACK_VERSION 0x01000000u
#define ZRN_MAX_DIRECT_FILES 64

// The pack files open for reading, stacked one after another (16-byte aligned start).
extern unsigned char g_FileBuffer[ZRN_FILE_BUFFER_SIZE];

class FileSystem {
public:
  struct HEADER {
    char magic[4];
    uint32_t version;
    uint32_t total;
    uint32_t dirOffset;
    uint32_t dataOffset;
    uint32_t numFiles;
  };
  struct DIR_ENTRY {
    char name[ZRN_PACK_NAME_SIZE];
    uint32_t offset;
    uint32_t id;
  };
  struct OPEN_FILE {
    uint32_t id;
    uint32_t size;
    uint32_t pos;
    unsigned char* pData;
  };

  FileSystem(bool direct, const char* path);
  virtual ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // Opens the pack for reading (mode 0) or writing (mode 1). A missing pack shows the box
  // "Could not open data file"; a damaged one is logged. Both give false and leave no pack
  // open, so that every later open fails with "File not found.".
  bool OpenDataFile(const char* name, int mode);
  // Writes the pack in write mode, then closes it. Nothing when no pack is open.
  void CloseDataFile();

  // Direct mode: fopen "wb" for mode 1, "rb" otherwise. Pack mode: `name` is first reduced
  // in place to its bare file name; in read mode the first entry of that name (compared
  // without regard to case) is read into the buffer stack, in write mode a new entry of
  // `size` bytes is made (size 0 gives 0). `mode` is not used in pack mode.
  FileHandle OpenFile(char* name, unsigned size, int mode);
  // Copies elemSize × count bytes from the file and moves on; the part past the file's end
  // comes back as zeros. Always returns 0.
  int Read(void* dst, unsigned elemSize, unsigned count, FileHandle h);
  // Copies elemSize × count bytes into the file, up to the size it was opened with in pack
  // write mode. Always returns 0.
  int Write(const void* src, unsigned elemSize, unsigned count, FileHandle h);
  // Pack mode: the file's size (0 for no file). Direct mode: the length plus one, and the
  // file is rewound to its start.
  int GetFileSize(FileHandle h);
  // Pack read mode pops the newest file off the buffer stack, whichever handle is given.
  void CloseFile(FileHandle h);

  // Bytes between the read position and the end of the file (0 for no file), so that a
  // reader can tell a short file from a complete one.
  unsigned GetBytesLeft(FileHandle h);

  bool IsDirect() const { return m_bDirect; }
  bool IsPackOpen() const { return m_pPack != nullptr; }
  int GetMode() const { return m_nMode; }
  const char* GetPath() const { return m_szPath; }
  int GetNumFiles() const { return (int)m_Header.numFiles; }
  int GetOpenCount() const { return m_nOpenCount; }

private:
  FileHandle OpenPackFileForReading(const char* name);
  FileHandle AddPackFile(const char* name, unsigned size);
  FILE* DirectStream(FileHandle h) const;
  bool IsOpenPackRecord(FileHandle h) const;
  void ReleaseWriteBuffers();
  void ClosePackStream();

  bool m_bDirect;
  FILE* m_pPack;
  char m_szPath[64];
  char m_szPackName[64];
  int m_nOpenCount;
  uint32_t m_uBufferOffsets[ZRN_PACK_MAX_OPEN + 1];
  int m_nMode;
  HEADER m_Header;
  DIR_ENTRY m_Directory[ZRN_PACK_MAX_FILES];
  OPEN_FILE m_OpenFiles[ZRN_PACK_MAX_FILES + 1];

  uint64_t m_uPackLength;
  FILE* m_pDirectFiles[ZRN_MAX_DIRECT_FILES];
};

extern FileSystem* g_pFileSystem;

// Creates the file layer in g_pFileSystem (replacing an earlier one). Direct mode gives true;
// pack mode opens `path` as the pack for writing or reading and gives that result.
bool CreateFileSystem(bool direct, const char* path, bool write);
// Writes a pack opened for writing, then deletes the file layer.
void DestroyFileSystem();

// dst = the characters of src after its last '/' or '\' (all of src without one, empty
// when it ends with one). src and dst may be the same string.
void GetFileNameFromPath(const char* src, char* dst);
// The same, in place.
void StripPath(char* path);
// Cuts the name at its last '.'; a name without '.' is unchanged.
void StripExtension(char* name);
