// Buffered multimedia file I/O over stdio files and memory blocks, with the RIFF chunk rules:
// an 8-byte header (identifier, little-endian size), "RIFF" and "LIST" chunks carry a 4-byte
// form type, chunk data is padded to an even size, a find scans sibling chunks up to the end
// of the parent, and ascending out of a created chunk writes its real size.
//
// The buffer is a window onto the file: lBufOffset is the file offset of pchBuffer, the bytes
// up to pchEndRead are valid, and the file position is lBufOffset + (pchNext - pchBuffer).
// A window that holds written bytes is dirty and is written back before it moves.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "PathMap.h"
#include "mmsystem.h"

// One open file. Even an unbuffered file works through a window internally; the flags below decide
// whether the caller sees it and who frees it.
struct HMMIO__ {
  MMIOINFO info;       // the buffer state (pchBuffer.. as above)
  FILE* fp = nullptr;  // null for a memory file
  // When false, mmioGetInfo hides the buffer pointers and mmioAdvance refuses to run.
  bool buffered = false;  // the caller asked for a buffer and may access it directly
  // Only a buffer allocated by mmioOpen is deleted on close; one passed in stays the caller's.
  bool ownBuffer = false;
  bool dirty = false;
  bool canRead = true;
  bool canWrite = false;
};

namespace {

// The position is always derived from the window, never from stdio, so every transfer has to seek
// first.
LONG Position(HMMIO h) { return h->info.lBufOffset + LONG(h->info.pchNext - h->info.pchBuffer); }
LONG ValidBytes(HMMIO h) { return LONG(h->info.pchEndRead - h->info.pchBuffer); }
bool IsMemory(HMMIO h) { return h->fp == nullptr; }

// Writes a dirty window back to the file.
bool Flush(HMMIO h) {
  // The block of a memory file is the file itself, so there is nothing to write back.
  if (!h->dirty || IsMemory(h)) {
    h->dirty = false;
    return true;
  }
  // The whole valid part goes out, bytes that were only read included: a window at 8192 with 100
  // valid bytes rewrites 8192 to 8291.
  size_t n = size_t(ValidBytes(h));
  bool ok = fseek(h->fp, h->info.lBufOffset, SEEK_SET) == 0 &&
            fwrite(h->info.pchBuffer, 1, n, h->fp) == n;
  h->dirty = false;
  h->info.lDiskOffset = h->info.lBufOffset + LONG(n);
  return ok;
}

// Moves the window to pos, empty (it is filled when read from).
bool EmptyAt(HMMIO h, LONG pos) {
  // Must come before lBufOffset changes, since Flush writes to that offset.
  bool ok = Flush(h);
  h->info.lBufOffset = pos;
  h->info.pchNext = h->info.pchEndRead = h->info.pchBuffer;
  return ok;
}

// Moves the window to pos and fills it from the file.
bool FillAt(HMMIO h, LONG pos) {
  // Not for memory files: fp is null there, and emptying the window would lose the contents.
  if (!EmptyAt(h, pos)) return false;
  // A file that cannot be read keeps an empty window, which is enough for writing.
  if (!h->canRead) return true;
  if (fseek(h->fp, pos, SEEK_SET) != 0) return false;
  size_t n = fread(h->info.pchBuffer, 1, size_t(h->info.cchBuffer), h->fp);
  // Near the end of the file fewer bytes arrive, and at the end none; an empty window is how
  // mmioRead notices the end.
  h->info.pchEndRead = h->info.pchBuffer + n;
  h->info.lDiskOffset = pos + LONG(n);
  return !ferror(h->fp);
}

LONG FileSize(HMMIO h) {
  // Unwritten data may reach past the end on disk: with 100 bytes there and a window at 90 holding
  // 30, the size is 120.
  LONG inBuffer = h->info.lBufOffset + ValidBytes(h);
  if (IsMemory(h)) return inBuffer;
  struct stat st;
  LONG onDisk = fstat(fileno(h->fp), &st) == 0 ? LONG(st.st_size) : 0;
  return std::max(onDisk, inBuffer);
}

// Assembled byte by byte, so the host's byte order does not matter: 10 01 00 00 in hex gives
// 0x110.
bool ReadU32(HMMIO h, DWORD* value) {
  BYTE b[4];
  if (mmioRead(h, reinterpret_cast<HPSTR>(b), 4) != 4) return false;
  *value = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
  return true;
}

bool WriteU32(HMMIO h, DWORD value) {
  BYTE b[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  return mmioWrite(h, reinterpret_cast<const char*>(b), 4) == 4;
}

// Reads a chunk header at the current position; leaves the position after the header
// (after the form type for "RIFF" and "LIST").
bool ReadChunkHeader(HMMIO h, LPMMCKINFO ck) {
  if (!ReadU32(h, &ck->ckid) || !ReadU32(h, &ck->cksize)) return false;
  // Taken before the form type is read, because the chunk size counts those 4 bytes. A RIFF chunk
  // at 0 has its data at 8 and leaves the position at 12.
  ck->dwDataOffset = DWORD(Position(h));
  ck->fccType = 0;
  ck->dwFlags = 0;
  if (ck->ckid == FOURCC_RIFF || ck->ckid == FOURCC_LIST) return ReadU32(h, &ck->fccType);
  return true;
}

// Where the next sibling starts: data at 20 with size 5 ends at 26, pad byte included. 64 bits
// keep a huge size from wrapping round.
int64_t ChunkEnd(LPCMMCKINFO ck) {
  return int64_t(ck->dwDataOffset) + ck->cksize + (ck->cksize & 1);
}

void SetError(LPMMIOINFO info, UINT error) {
  if (info) info->wErrorRet = error;
}

}  // namespace

HMMIO WINAPI mmioOpen(LPSTR fileName, LPMMIOINFO info, DWORD flags) {
  if (info) info->wErrorRet = 0;
  // The empty parentheses zero the whole record, so the window starts at file offset 0.
  HMMIO h = new (std::nothrow) HMMIO__();
  if (!h) {
    SetError(info, MMIOERR_OUTOFMEMORY);
    return nullptr;
  }
  DWORD rw = flags & MMIO_RWMODE;
  h->canWrite = rw == MMIO_WRITE || rw == MMIO_READWRITE;
  // A write-only file opened without MMIO_CREATE gets mode "r+b" below and can still be read; only
  // a newly created one cannot.
  h->canRead = rw != MMIO_WRITE || (flags & MMIO_CREATE) == 0;
  h->info.dwFlags = flags & ~MMIO_DIRTY;

  if (info && info->fccIOProc == FOURCC_MEM) {
    // The caller's block is the whole file and the buffer at once.
    if (!info->pchBuffer || info->cchBuffer <= 0) {
      delete h;
      SetError(info, MMIOERR_CANNOTOPEN);
      return nullptr;
    }
    h->info.fccIOProc = FOURCC_MEM;
    h->info.cchBuffer = info->cchBuffer;
    h->info.pchBuffer = h->info.pchNext = info->pchBuffer;
    // All bytes count as valid from the start, which fixes the file's size at cchBuffer.
    h->info.pchEndRead = h->info.pchEndWrite = info->pchBuffer + info->cchBuffer;
    h->buffered = true;
    h->canRead = true;
    h->info.hmmio = h;
    return h;
  }

  if (!fileName) {
    delete h;
    SetError(info, MMIOERR_CANNOTOPEN);
    return nullptr;
  }
  // "r+b" needs an existing file and keeps its contents, while both "w" modes empty it.
  const char* mode = "rb";
  if (flags & MMIO_CREATE)
    mode = rw == MMIO_READWRITE ? "w+b" : (rw == MMIO_WRITE ? "wb" : "w+b");
  else if (h->canWrite)
    mode = "r+b";
  h->fp = OpenMappedFile(fileName, mode);  // Windows-style names are translated
  struct stat st;
  // Anything but a regular file, such as a directory, is refused as not found.
  if (!h->fp || fstat(fileno(h->fp), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (h->fp) fclose(h->fp);
    delete h;
    SetError(info, MMIOERR_FILENOTFOUND);
    return nullptr;
  }

  h->info.fccIOProc = FOURCC_DOS;
  h->buffered = (flags & MMIO_ALLOCBUF) || (info && info->pchBuffer && info->cchBuffer > 0);
  // A size without a buffer is honoured too: the buffer is then allocated here with that size.
  LONG size = (info && info->cchBuffer > 0) ? info->cchBuffer : MMIO_DEFAULTBUFFER;
  HPSTR buffer = (info && info->pchBuffer && info->cchBuffer > 0) ? info->pchBuffer : nullptr;
  if (!buffer) {
    buffer = new (std::nothrow) char[size_t(size)];
    h->ownBuffer = true;
  }
  if (!buffer) {
    fclose(h->fp);
    delete h;
    SetError(info, MMIOERR_OUTOFMEMORY);
    return nullptr;
  }
  h->info.cchBuffer = size;
  h->info.pchBuffer = h->info.pchNext = h->info.pchEndRead = buffer;
  h->info.pchEndWrite = buffer + size;
  h->info.hmmio = h;
  return h;
}

// The window is flushed while the file and buffer still exist. fclose can fail as well, because
// stdio may hold bytes of its own. The handle is freed whatever the result.
MMRESULT WINAPI mmioClose(HMMIO h, UINT flags) {
  if (!h) return MMIOERR_CANNOTCLOSE;
  bool ok = Flush(h);
  if (h->fp && fclose(h->fp) != 0) ok = false;
  if (h->ownBuffer) delete[] h->info.pchBuffer;
  delete h;
  return ok ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

// Returns fewer bytes than asked at the end of the file. Asked for 10 with 4 left in the window,
// it copies 4, refills at the current position and copies 6 more.
LONG WINAPI mmioRead(HMMIO h, HPSTR dst, LONG count) {
  if (!h || !dst || count < 0 || !h->canRead) return -1;
  LONG done = 0;
  while (done < count) {
    LONG avail = LONG(h->info.pchEndRead - h->info.pchNext);
    if (avail <= 0) {
      if (IsMemory(h)) break;
      if (!FillAt(h, Position(h))) return -1;
      avail = LONG(h->info.pchEndRead - h->info.pchNext);
      if (avail <= 0) break;
    }
    LONG n = std::min(avail, count - done);
    memcpy(dst + done, h->info.pchNext, size_t(n));
    h->info.pchNext += n;
    done += n;
  }
  return done;
}

LONG WINAPI mmioWrite(HMMIO h, const char* src, LONG count) {
  if (!h || !src || count < 0 || !h->canWrite) return -1;
  LONG done = 0;
  while (done < count) {
    // Room runs to the buffer's capacity, not to the end of the valid bytes, so a write can extend
    // the file.
    LONG room = LONG(h->info.pchEndWrite - h->info.pchNext);
    if (room <= 0) {
      if (IsMemory(h)) break;  // a memory file does not grow
      if (!EmptyAt(h, Position(h))) return -1;
      room = LONG(h->info.pchEndWrite - h->info.pchNext);
    }
    LONG n = std::min(room, count - done);
    memcpy(h->info.pchNext, src + done, size_t(n));
    h->info.pchNext += n;
    // Overwriting in the middle must not shorten the valid part, so its end only moves forward.
    h->info.pchEndRead = std::max(h->info.pchEndRead, h->info.pchNext);
    h->dirty = true;
    done += n;
  }
  // A memory file that fills up midway reports the bytes that fitted; -1 means that none did.
  return done == 0 && count > 0 ? -1 : done;
}

LONG WINAPI mmioSeek(HMMIO h, LONG offset, int origin) {
  if (!h) return -1;
  int64_t base = 0;
  if (origin == SEEK_CUR)
    base = Position(h);
  else if (origin == SEEK_END)
    base = FileSize(h);
  else if (origin != SEEK_SET)
    return -1;
  // Added in 64 bits, so a large offset is caught by the range test instead of overflowing.
  int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return -1;
  LONG pos = LONG(target);
  // A target inside the window, its end included, only moves the pointer and keeps unwritten bytes
  // where they are.
  if (pos >= h->info.lBufOffset && pos <= h->info.lBufOffset + ValidBytes(h)) {
    h->info.pchNext = h->info.pchBuffer + (pos - h->info.lBufOffset);
    return pos;
  }
  // The window of a memory file covers all of it, so a target outside does not exist.
  if (IsMemory(h)) return -1;
  return EmptyAt(h, pos) ? pos : -1;
}

MMRESULT WINAPI mmioGetInfo(HMMIO h, LPMMIOINFO info, UINT flags) {
  if (!h || !info) return MMIOERR_CANNOTREAD;
  *info = h->info;
  if (!h->buffered) {
    info->cchBuffer = 0;
    info->pchBuffer = info->pchNext = info->pchEndRead = info->pchEndWrite = nullptr;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mmioSetInfo(HMMIO h, LPCMMIOINFO info, UINT flags) {
  if (!h || !info) return MMIOERR_CANNOTWRITE;
  // The caller never saw the pointers of an unbuffered file, so there is nothing to take back.
  if (!h->buffered) return MMSYSERR_NOERROR;
  HPSTR begin = h->info.pchBuffer, end = h->info.pchEndWrite;
  // Only the next and end-of-data pointers are accepted, and each only if it lies inside the
  // buffer.
  if (info->pchNext >= begin && info->pchNext <= end) h->info.pchNext = info->pchNext;
  if (info->pchEndRead >= begin && info->pchEndRead <= end) h->info.pchEndRead = info->pchEndRead;
  if (info->dwFlags & MMIO_DIRTY) {
    h->dirty = true;
    // Bytes the caller wrote directly must count as valid, or Flush would leave them out.
    h->info.pchEndRead = std::max(h->info.pchEndRead, h->info.pchNext);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mmioAdvance(HMMIO h, LPMMIOINFO info, UINT flags) {
  if (!h) return MMIOERR_CANNOTREAD;
  if (!h->buffered) return MMIOERR_UNBUFFERED;
  // The caller may have moved pchNext while using the buffer, and the new window starts from that
  // position.
  if (info) mmioSetInfo(h, info, 0);
  MMRESULT result = MMSYSERR_NOERROR;
  if (flags & MMIO_WRITE) {
    if (IsMemory(h)) {
      if (h->info.pchNext >= h->info.pchEndWrite) result = MMIOERR_CANNOTEXPAND;
    } else if (!EmptyAt(h, Position(h))) {
      result = MMIOERR_CANNOTWRITE;
    }
  } else if (!IsMemory(h) && !FillAt(h, Position(h))) {
    result = MMIOERR_CANNOTREAD;
  }
  if (info) {
    *info = h->info;
    if (result != MMSYSERR_NOERROR) info->wErrorRet = result;
  }
  // Reading on at the end of the file still succeeds; the caller sees it by pchNext being equal to
  // pchEndRead.
  return result;
}

MMRESULT WINAPI mmioFlush(HMMIO h, UINT flags) {
  if (!h) return MMIOERR_CANNOTWRITE;
  // Without MMIO_EMPTYBUF the window keeps its bytes and stays usable after the write.
  bool ok = (flags & MMIO_EMPTYBUF) && !IsMemory(h) ? EmptyAt(h, Position(h)) : Flush(h);
  if (ok && h->fp) ok = fflush(h->fp) == 0;
  return ok ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

MMRESULT WINAPI mmioDescend(HMMIO h, LPMMCKINFO ck, LPCMMCKINFO parent, UINT flags) {
  if (!h || !ck) return MMIOERR_CHUNKNOTFOUND;
  // Saved first, because each header read overwrites ck. After a failed search ck may hold the
  // last chunk looked at.
  FOURCC wantId = ck->ckid, wantType = ck->fccType;
  int64_t parentEnd = parent ? int64_t(parent->dwDataOffset) + parent->cksize : INT64_MAX;
  UINT find = flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST);
  for (;;) {
    // A header takes 8 bytes, so with fewer left in the parent there is no further chunk. The
    // search starts at the current position, which must be the start of a header.
    if (Position(h) + int64_t(8) > parentEnd) return MMIOERR_CHUNKNOTFOUND;
    if (!ReadChunkHeader(h, ck)) return MMIOERR_CHUNKNOTFOUND;
    // With no find flag the next chunk is taken, whatever it is.
    bool match = find == 0 ||
                 (find == MMIO_FINDCHUNK && ck->ckid == wantId) ||
                 (find == MMIO_FINDRIFF && ck->ckid == FOURCC_RIFF && ck->fccType == wantType) ||
                 (find == MMIO_FINDLIST && ck->ckid == FOURCC_LIST && ck->fccType == wantType);
    if (match) return MMSYSERR_NOERROR;
    int64_t next = ChunkEnd(ck);
    if (next > parentEnd || next > INT32_MAX || mmioSeek(h, LONG(next), SEEK_SET) < 0)
      return MMIOERR_CHUNKNOTFOUND;
  }
}

MMRESULT WINAPI mmioAscend(HMMIO h, LPMMCKINFO ck, UINT flags) {
  if (!h || !ck) return MMIOERR_CANNOTSEEK;
  // Set by mmioCreateChunk. The size is measured from the current position, so nested chunks must
  // be ascended innermost first.
  if (ck->dwFlags & MMIO_DIRTY) {
    // A created chunk: its size is what was written into it.
    LONG end = Position(h);
    if (end < LONG(ck->dwDataOffset)) return MMIOERR_CANNOTSEEK;
    DWORD size = DWORD(end - LONG(ck->dwDataOffset));
    if (size != ck->cksize) {
      // The size field is the 4 bytes just before the data: for data at 8, written up to 41, the
      // value 33 goes to offset 4.
      if (mmioSeek(h, LONG(ck->dwDataOffset) - 4, SEEK_SET) < 0) return MMIOERR_CANNOTSEEK;
      if (!WriteU32(h, size)) return MMIOERR_CANNOTWRITE;
      ck->cksize = size;
    }
    // Back to the end of the data, where the pad byte belongs. The empty string supplies it: its
    // terminating zero is the one byte written.
    if (mmioSeek(h, end, SEEK_SET) < 0) return MMIOERR_CANNOTSEEK;
    if ((size & 1) && mmioWrite(h, "", 1) != 1) return MMIOERR_CANNOTWRITE;
    // Cleared so that another ascend only seeks and does not measure the chunk again.
    ck->dwFlags &= ~MMIO_DIRTY;
  }
  int64_t next = ChunkEnd(ck);
  if (next > INT32_MAX || mmioSeek(h, LONG(next), SEEK_SET) < 0) return MMIOERR_CANNOTSEEK;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mmioCreateChunk(HMMIO h, LPMMCKINFO ck, UINT flags) {
  if (!h || !ck) return MMIOERR_CANNOTWRITE;
  if (flags & MMIO_CREATERIFF) ck->ckid = FOURCC_RIFF;
  if (flags & MMIO_CREATELIST) ck->ckid = FOURCC_LIST;
  bool form = (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) != 0;
  // The caller's cksize is written as a first guess; mmioAscend corrects it if the data turns out
  // longer or shorter.
  if (!WriteU32(h, ck->ckid) || !WriteU32(h, ck->cksize)) return MMIOERR_CANNOTWRITE;
  ck->dwDataOffset = DWORD(Position(h));
  if (form && !WriteU32(h, ck->fccType)) return MMIOERR_CANNOTWRITE;
  ck->dwFlags = MMIO_DIRTY;
  return MMSYSERR_NOERROR;
}
