/*
 * Serves numbered file handles in one of two ways. In direct mode each handle is a stream of its
 * own; in pack mode the files are records of one data file. Reading a pack, OpenDataFile loads the
 * directory, OpenFile copies a whole record into g_FileBuffer and Read copies out of that. Writing
 * a pack, OpenFile reserves a buffer of the announced size, Write fills it, and CloseDataFile puts
 * header, directory and records on disk in one go. Handles count from 1, and 0 means that the open
 * failed.
 */
#include "ZRN_FileSystem.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "PathMap.h"
#include "ZRN_LogFile.h"
#include "winuser.h"

alignas(16) unsigned char g_FileBuffer[ZRN_FILE_BUFFER_SIZE];
FileSystem* g_pFileSystem = nullptr;

namespace {

const size_t kHeaderSize = 24;
const size_t kEntrySize = 72;
const size_t kRecordHeaderSize = 8;

// Assembling single bytes gives the little-endian value on any host and at any alignment: 34 12 00
// 00 reads as 0x1234.
uint32_t Get32(const unsigned char* p)
{
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void Put32(unsigned char* p, uint32_t v)
{
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

bool Write32(FILE* f, uint32_t v)
{
  unsigned char b[4];
  Put32(b, v);
  return std::fwrite(b, 1, 4, f) == 4;
}

// Names come raw from the pack, so this must hold before one is passed to a string function such
// as strcasecmp.
bool HasTerminator(const char (&name)[ZRN_PACK_NAME_SIZE])
{
  return std::memchr(name, '\0', sizeof(name)) != nullptr;
}

void CopyBounded(char* dst, size_t dstSize, const char* src)
{
  if (!src)
    src = "";
  size_t n = std::strlen(src);
  if (n >= dstSize)
    n = dstSize - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

FileSystem::FileSystem(bool direct, const char* path)
    : m_bDirect(direct), m_pPack(nullptr), m_nOpenCount(0), m_nMode(0), m_uPackLength(0)
{
  CopyBounded(m_szPath, sizeof(m_szPath), path);
  m_szPackName[0] = '\0';
  std::memset(m_uBufferOffsets, 0, sizeof(m_uBufferOffsets));
  std::memset(&m_Header, 0, sizeof(m_Header));
  std::memset(m_Directory, 0, sizeof(m_Directory));
  std::memset(m_OpenFiles, 0, sizeof(m_OpenFiles));
  std::memset(m_pDirectFiles, 0, sizeof(m_pDirectFiles));
}

// Closes the streams without writing a pack, so CloseDataFile has to run first if added records
// are to be kept.
FileSystem::~FileSystem()
{
  ClosePackStream();
  ReleaseWriteBuffers();
  for (FILE*& f : m_pDirectFiles) {
    if (f) {
      std::fclose(f);
      f = nullptr;
    }
  }
}

void FileSystem::ClosePackStream()
{
  if (m_pPack) {
    std::fclose(m_pPack);
    m_pPack = nullptr;
  }
}

void FileSystem::ReleaseWriteBuffers()
{
  // Only in write mode is pData heap memory; in read mode it points into g_FileBuffer and must not
  // be deleted.
  if (m_nMode != 1)
    return;
  for (uint32_t id = 1; id <= ZRN_PACK_MAX_FILES; ++id) {
    delete[] m_OpenFiles[id].pData;
    m_OpenFiles[id].pData = nullptr;
  }
}

bool FileSystem::OpenDataFile(const char* name, int mode)
{
  if (m_pPack)
    CloseDataFile();
  // This and the close above go by the old m_nMode, so they come before it is overwritten and
  // before the table holding the buffer pointers is cleared.
  ReleaseWriteBuffers();

  CopyBounded(m_szPackName, sizeof(m_szPackName), name);
  m_nMode = mode;
  if (mode != 0 && mode != 1)
    return false;

  std::memset(&m_Header, 0, sizeof(m_Header));
  std::memset(m_Directory, 0, sizeof(m_Directory));
  std::memset(m_OpenFiles, 0, sizeof(m_OpenFiles));
  m_nOpenCount = 0;
  m_uBufferOffsets[0] = 0;
  m_uPackLength = 0;

  m_pPack = OpenMappedFile(name, mode == 1 ? "wb" : "rb");
  if (!m_pPack) {
    MessageBoxA(nullptr, "Could not open data file", "Error", MB_OK);
    return false;
  }

  if (mode == 1) {
    std::memcpy(m_Header.magic, "DATA", 4);
    m_Header.version = ZRN_PACK_VERSION;
    m_Header.total = 0;
    m_Header.dirOffset = (uint32_t)kHeaderSize;
    m_Header.dataOffset = 0;
    m_Header.numFiles = 0;
    return true;
  }

  // Read mode: the header and the directory right after it. Magic and version are not
  // checked; the counts and the directory must be whole.
  unsigned char head[kHeaderSize];
  if (std::fread(head, 1, kHeaderSize, m_pPack) != kHeaderSize) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Data file %s has no complete header", m_szPackName);
    ClosePackStream();
    return false;
  }
  uint32_t numFiles = Get32(head + 20);
  if (numFiles > ZRN_PACK_MAX_FILES) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Data file %s lists %u files, more than %d", m_szPackName, numFiles,
                  ZRN_PACK_MAX_FILES);
    ClosePackStream();
    return false;
  }
  for (uint32_t i = 0; i < numFiles; ++i) {
    unsigned char raw[kEntrySize];
    if (std::fread(raw, 1, kEntrySize, m_pPack) != kEntrySize) {
      ZRN_LOG_ERROR(LOG_UNKNOWN, "Data file %s: directory cut short at entry %u of %u", m_szPackName,
                    i + 1, numFiles);
      std::memset(m_Directory, 0, sizeof(m_Directory));
      ClosePackStream();
      return false;
    }
    DIR_ENTRY& e = m_Directory[i];
    std::memcpy(e.name, raw, ZRN_PACK_NAME_SIZE);
    e.offset = Get32(raw + 64);
    e.id = Get32(raw + 68);
    if (!HasTerminator(e.name))
      ZRN_LOG_ERROR(LOG_UNKNOWN, "Data file %s: entry %u has a name without a terminator",
                    m_szPackName, i + 1);
  }
  // Filled only once the directory is whole, so after a failed read numFiles is still 0.
  std::memcpy(m_Header.magic, head, 4);
  m_Header.version = Get32(head + 4);
  m_Header.total = Get32(head + 8);
  m_Header.dirOffset = Get32(head + 12);
  m_Header.dataOffset = Get32(head + 16);
  m_Header.numFiles = numFiles;

  // The length bounds each record opened later. If it cannot be found it stays 0 and every record
  // is refused.
  if (std::fseek(m_pPack, 0, SEEK_END) == 0) {
    long len = std::ftell(m_pPack);
    m_uPackLength = len > 0 ? (uint64_t)len : 0;
  }
  return true;
}

void FileSystem::CloseDataFile()
{
  if (!m_pPack)
    return;
  if (m_nMode == 1) {
    uint32_t n = m_Header.numFiles;
    uint32_t sum = 0;
    // Offsets follow from the sizes: two files of 10 and 5 bytes put the data at 24 + 2 * 72 =
    // 168, the first record at 168 and the second at 168 + 8 + 10 = 186.
    m_Header.dataOffset = m_Header.dirOffset + (uint32_t)kEntrySize * n;
    uint32_t offset = m_Header.dataOffset;
    for (uint32_t i = 0; i < n; ++i) {
      m_Directory[i].offset = offset;
      offset += (uint32_t)kRecordHeaderSize + m_OpenFiles[i + 1].size;
      sum += m_OpenFiles[i + 1].size;
    }
    m_Header.total = (uint32_t)kHeaderSize + 88u * n + sum;

    // After the first failure ok skips the remaining writes, but the buffers are still freed and
    // the stream closed.
    bool ok = std::fseek(m_pPack, 0, SEEK_SET) == 0;
    unsigned char head[kHeaderSize];
    std::memcpy(head, m_Header.magic, 4);
    Put32(head + 4, m_Header.version);
    Put32(head + 8, m_Header.total);
    Put32(head + 12, m_Header.dirOffset);
    Put32(head + 16, m_Header.dataOffset);
    Put32(head + 20, m_Header.numFiles);
    ok = ok && std::fwrite(head, 1, kHeaderSize, m_pPack) == kHeaderSize;
    for (uint32_t i = 0; ok && i < n; ++i) {
      unsigned char raw[kEntrySize];
      std::memcpy(raw, m_Directory[i].name, ZRN_PACK_NAME_SIZE);
      Put32(raw + 64, m_Directory[i].offset);
      Put32(raw + 68, m_Directory[i].id);
      ok = std::fwrite(raw, 1, kEntrySize, m_pPack) == kEntrySize;
    }
    for (uint32_t i = 0; ok && i < n; ++i) {
      const OPEN_FILE& f = m_OpenFiles[i + 1];
      ok = Write32(m_pPack, f.id) && Write32(m_pPack, f.size) &&
           std::fwrite(f.pData, 1, f.size, m_pPack) == f.size;
    }
    if (!ok)
      ZRN_LOG_ERROR(LOG_UNKNOWN, "Could not write data file %s", m_szPackName);
    ReleaseWriteBuffers();
  }
  ClosePackStream();
}

FileHandle FileSystem::OpenFile(char* name, unsigned size, int mode)
{
  if (!name)
    return 0;

  if (m_bDirect) {
    for (uint32_t i = 0; i < ZRN_MAX_DIRECT_FILES; ++i) {
      if (m_pDirectFiles[i])
        continue;
      m_pDirectFiles[i] = OpenMappedFile(name, mode == 1 ? "wb" : "rb");
      return m_pDirectFiles[i] ? i + 1 : 0;
    }
    ZRN_LOG_ERROR(LOG_UNKNOWN, "More than %d files open at once, %s not opened", ZRN_MAX_DIRECT_FILES,
                  name);
    return 0;
  }

  // Packs are searched by bare file name, so the directory part is cut off in the caller's own
  // buffer, which must be writable.
  GetFileNameFromPath(name, name);
  if (m_nMode == 1)
    return AddPackFile(name, size);
  return OpenPackFileForReading(name);
}

// Makes all its checks before touching a table, so a refused file leaves the pack unchanged. The
// size is final: Write drops whatever exceeds it. Equal names are not refused, and a later read
// finds the first.
FileHandle FileSystem::AddPackFile(const char* name, unsigned size)
{
  if (size == 0 || !m_pPack)
    return 0;
  uint32_t n = m_Header.numFiles;
  if (n >= ZRN_PACK_MAX_FILES) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Data file %s is full, %s not added", m_szPackName, name);
    return 0;
  }
  if (std::strlen(name) >= ZRN_PACK_NAME_SIZE) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "File name %s is too long for the data file", name);
    return 0;
  }
  // Cleared, so that bytes never written go into the pack as zeros.
  unsigned char* data = new (std::nothrow) unsigned char[size]();
  if (!data) {
    ZRN_LOG_ERROR(LOG_MEMORY, "No memory for %s (%u bytes)", name, size);
    return 0;
  }
  // Ids run from 1 without gaps, which ties m_Directory[id - 1] to m_OpenFiles[id]; CloseDataFile
  // relies on it.
  uint32_t id = n + 1;
  DIR_ENTRY& e = m_Directory[n];
  std::memset(e.name, 0, sizeof(e.name));
  std::strcpy(e.name, name);
  e.offset = 0;
  e.id = id;
  m_OpenFiles[id].id = id;
  m_OpenFiles[id].size = size;
  m_OpenFiles[id].pos = 0;
  m_OpenFiles[id].pData = data;
  m_Header.numFiles = id;
  return id;
}

FileHandle FileSystem::OpenPackFileForReading(const char* name)
{
  const DIR_ENTRY* entry = nullptr;
  if (m_pPack) {
    for (uint32_t i = 0; i < m_Header.numFiles; ++i) {
      const DIR_ENTRY& e = m_Directory[i];
      if (HasTerminator(e.name) && strcasecmp(e.name, name) == 0) {
        entry = &e;
        break;
      }
    }
  }
  if (!entry || entry->id == 0) {
    std::puts("File not found.");
    return 0;
  }

  uint32_t id = entry->id;
  if (id > m_Header.numFiles) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Data file %s: %s has id %u outside the directory of %u files",
                  m_szPackName, name, id, m_Header.numFiles);
    return 0;
  }
  if (m_nOpenCount >= ZRN_PACK_MAX_OPEN) {
    ZRN_LOG_ERROR(LOG_MEMORY, "More than %d files of the data file open at once, %s not opened",
                  ZRN_PACK_MAX_OPEN, name);
    return 0;
  }

  // The entry's id selects the directory entry whose offset locates the record.
  uint32_t offset = m_Directory[id - 1].offset;
  unsigned char head[kRecordHeaderSize];
  if (std::fseek(m_pPack, (long)offset, SEEK_SET) != 0 ||
      std::fread(head, 1, kRecordHeaderSize, m_pPack) != kRecordHeaderSize) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Data file %s: the record of %s at %u is cut short", m_szPackName, name,
                  offset);
    return 0;
  }
  // Each record repeats its id; a mismatch means the offset leads elsewhere, and the open fails
  // without a log line.
  if (Get32(head) != id)
    return 0;
  uint32_t size = Get32(head + 4);
  // Summed in 64 bits so that a huge size cannot wrap past the test. A 10-byte record at 168 needs
  // a pack of at least 186 bytes.
  if ((uint64_t)offset + kRecordHeaderSize + size > m_uPackLength) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Data file %s: the record of %s (%u bytes) runs past the end of the file",
                  m_szPackName, name, size);
    return 0;
  }
  uint32_t start = m_uBufferOffsets[m_nOpenCount];
  // start never exceeds the buffer size, so the subtraction cannot wrap, whereas start + size
  // could.
  if (size > ZRN_FILE_BUFFER_SIZE - start) {
    ZRN_LOG_ERROR(LOG_MEMORY, "Data file %s: %s (%u bytes) does not fit the %u free bytes of the file buffer",
                  m_szPackName, name, size, ZRN_FILE_BUFFER_SIZE - start);
    return 0;
  }
  size_t got = std::fread(g_FileBuffer + start, 1, size, m_pPack);
  if (got != size) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Data file %s: %s read short (%u of %u bytes)", m_szPackName, name,
                  (unsigned)got, size);
    return 0;
  }

  OPEN_FILE& f = m_OpenFiles[id];
  f.id = id;
  f.size = size;
  f.pos = 0;
  f.pData = g_FileBuffer + start;
  // The end of this record is where the next open puts its data. The count changes only here, so a
  // failed open takes no buffer space.
  ++m_nOpenCount;
  m_uBufferOffsets[m_nOpenCount] = start + size;
  return id;
}

FILE* FileSystem::DirectStream(FileHandle h) const
{
  return h >= 1 && h <= ZRN_MAX_DIRECT_FILES ? m_pDirectFiles[h - 1] : nullptr;
}

bool FileSystem::IsOpenPackRecord(FileHandle h) const
{
  return h >= 1 && h <= ZRN_PACK_MAX_FILES && m_OpenFiles[h].pData != nullptr;
}

// Returns 0 in every case, so a short read shows only in the zero-filled tail of dst. With 2 bytes
// left in a record, a request for 4 copies 2, zeroes 2 and moves pos to the end. A handle that is
// not open leaves dst untouched.
int FileSystem::Read(void* dst, unsigned elemSize, unsigned count, FileHandle h)
{
  uint64_t want = (uint64_t)elemSize * count;
  if (m_bDirect) {
    FILE* f = DirectStream(h);
    if (f && want) {
      size_t got = std::fread(dst, 1, (size_t)want, f);
      std::memset(static_cast<unsigned char*>(dst) + got, 0, (size_t)(want - got));
    }
    return 0;
  }
  if (m_nMode != 0 || !IsOpenPackRecord(h)) {
    std::puts("ERROR");
    return 0;
  }
  OPEN_FILE& f = m_OpenFiles[h];
  uint64_t left = f.pos < f.size ? f.size - f.pos : 0;
  uint64_t n = want < left ? want : left;
  if (n)
    std::memcpy(dst, f.pData + f.pos, (size_t)n);
  if (want > n)
    std::memset(static_cast<unsigned char*>(dst) + n, 0, (size_t)(want - n));
  f.pos += (uint32_t)n;
  return 0;
}

int FileSystem::Write(const void* src, unsigned elemSize, unsigned count, FileHandle h)
{
  uint64_t want = (uint64_t)elemSize * count;
  if (m_bDirect) {
    FILE* f = DirectStream(h);
    if (f && want)
      std::fwrite(src, 1, (size_t)want, f);
    return 0;
  }
  if (m_nMode != 1 || !IsOpenPackRecord(h))
    return 0;
  OPEN_FILE& f = m_OpenFiles[h];
  // pos stops at the size given to OpenFile: with 3 bytes of room, a write of 5 stores 3 and logs
  // 2 as dropped.
  uint64_t room = f.pos < f.size ? f.size - f.pos : 0;
  uint64_t n = want < room ? want : room;
  if (n)
    std::memcpy(f.pData + f.pos, src, (size_t)n);
  f.pos += (uint32_t)n;
  if (want > n)
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Write past the %u bytes of %s in the data file; %u bytes dropped", f.size,
                  m_Directory[h - 1].name, (unsigned)(want - n));
  return 0;
}

// In direct mode the result is the length plus 1, so 100 bytes give 101, and the stream is left at
// its start, which discards the read position. A pack record gives its exact size and keeps its
// position.
int FileSystem::GetFileSize(FileHandle h)
{
  if (m_bDirect) {
    FILE* f = DirectStream(h);
    if (!f)
      return 0;
    std::fseek(f, 0, SEEK_END);
    long len = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    return (int)len + 1;
  }
  if (h == 0 || h > ZRN_PACK_MAX_FILES)
    return 0;
  return (int)m_OpenFiles[h].size;
}

unsigned FileSystem::GetBytesLeft(FileHandle h)
{
  if (m_bDirect) {
    FILE* f = DirectStream(h);
    if (!f)
      return 0;
    // The position is saved and put back, so this may be called in the middle of reading, unlike
    // GetFileSize.
    long pos = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    long len = std::ftell(f);
    std::fseek(f, pos, SEEK_SET);
    return len > pos ? (unsigned)(len - pos) : 0;
  }
  if (!IsOpenPackRecord(h))
    return 0;
  const OPEN_FILE& f = m_OpenFiles[h];
  return f.pos < f.size ? f.size - f.pos : 0;
}

void FileSystem::CloseFile(FileHandle h)
{
  if (m_bDirect) {
    FILE* f = DirectStream(h);
    if (f) {
      std::fclose(f);
      m_pDirectFiles[h - 1] = nullptr;
    }
    return;
  }
  if (h == 0 || h > ZRN_PACK_MAX_FILES)
    return;
  // In write mode closing only rewinds, since the buffer is needed until CloseDataFile. In read
  // mode the lowered count lets the next open reuse the top of g_FileBuffer, so files should be
  // closed in reverse order of opening.
  m_OpenFiles[h].pos = 0;
  if (m_nMode == 0 && m_nOpenCount > 0)
    --m_nOpenCount;
}

bool CreateFileSystem(bool direct, const char* path, bool write)
{
  if (g_pFileSystem)
    DestroyFileSystem();
  g_pFileSystem = new FileSystem(direct, path);
  if (direct)
    return true;
  // On failure the object stays in place and is freed by DestroyFileSystem.
  return g_pFileSystem->OpenDataFile(path, write ? 1 : 0);
}

void DestroyFileSystem()
{
  if (!g_pFileSystem)
    return;
  if (!g_pFileSystem->IsDirect())
    g_pFileSystem->CloseDataFile();
  delete g_pFileSystem;
  g_pFileSystem = nullptr;
}

// Takes what follows the last slash of either kind: a/b\c.x gives c.x, and a path ending in a
// slash gives an empty name. dst may be src, hence memmove.
void GetFileNameFromPath(const char* src, char* dst)
{
  const char* base = src;
  for (const char* p = src; *p; ++p)
    if (*p == '/' || *p == '\\')
      base = p + 1;
  std::memmove(dst, base, std::strlen(base) + 1);
}

void StripPath(char* path)
{
  GetFileNameFromPath(path, path);
}

// Cuts at the last dot, so a.b.x becomes a.b. Dots in directories count too: d.v/name would become
// d, so strip the path first.
void StripExtension(char* name)
{
  char* dot = std::strrchr(name, '.');
  if (dot)
    *dot = '\0';
}
