// RIFF file access on real bytes: chunks written and patched, found among siblings, read
// through the buffer directly, from disk and from memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mmsystem.h"

namespace {

std::string OutPath(const char* name) { return std::string(ZRN_TEST_OUT) + "/" + name; }

// A file that cannot be opened gives an empty vector, so the comparison in the calling test fails
// instead of crashing.
std::vector<unsigned char> ReadAll(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  // Kept as an int so that a byte of 0xFF stays distinct from EOF and does not end the loop early.
  int c;
  while ((c = fgetc(f)) != EOF) bytes.push_back((unsigned char)c);
  fclose(f);
  return bytes;
}

// Returns void because ASSERT_NE needs that. A failed open leaves only this helper; the calling
// test carries on.
void WriteAll(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// RIFF "TEST" { "odd " (3 bytes + pad), "LIST" "sub " { "leaf" (4 bytes) }, "last" (2) }
std::vector<unsigned char> SampleRiff() {
  // Sizes are little-endian and leave out the 8-byte header and the pad: "odd " says 3 though 4
  // bytes follow, and LIST says 16, which is 4 for its type, 8 for the "leaf" header and 4 for the
  // data.
  std::vector<unsigned char> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'T', 'E', 'S', 'T',
                                  'o', 'd', 'd', ' ', 3, 0, 0, 0, 1, 2, 3, 0,
                                  'L', 'I', 'S', 'T', 16, 0, 0, 0, 's', 'u', 'b', ' ',
                                  'l', 'e', 'a', 'f', 4, 0, 0, 0, 9, 9, 9, 9,
                                  'l', 'a', 's', 't', 2, 0, 0, 0, 7, 8};
  // 58 bytes in all, so the size is 50. Patching two bytes is enough below 64 KB.
  uint32_t riffSize = uint32_t(b.size() - 8);
  b[4] = riffSize & 0xff;
  b[5] = riffSize >> 8;
  return b;
}

// Writes the tree of SampleRiff through the chunk calls, with sizes left at 0 or guessed wrong,
// and compares the file byte for byte with the hand-built one.
TEST(Mmio, CreatedChunksGetTheirSizesAndPadBytesOnAscend) {
  std::string path = OutPath("mmio-write.riff");
  HMMIO h = mmioOpen(&path[0], nullptr, MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_CREATE);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff = {}, odd = {}, list = {}, leaf = {};
  riff.fccType = mmioFOURCC('T', 'E', 'S', 'T');
  ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), 0u);
  odd.ckid = mmioFOURCC('o', 'd', 'd', ' ');
  ASSERT_EQ(mmioCreateChunk(h, &odd, 0), 0u);
  ASSERT_EQ(mmioWrite(h, "\x01\x02\x03", 3), 3);
  // The data fills offsets 20 to 22. Ascending has to add the pad byte at 23 as well as patch the
  // size to 3, so that LIST starts at the even offset 24.
  ASSERT_EQ(mmioAscend(h, &odd, 0), 0u);
  list.fccType = mmioFOURCC('s', 'u', 'b', ' ');
  ASSERT_EQ(mmioCreateChunk(h, &list, MMIO_CREATELIST), 0u);
  leaf.ckid = mmioFOURCC('l', 'e', 'a', 'f');
  leaf.cksize = 1000;  // a wrong guess is corrected on ascend
  ASSERT_EQ(mmioCreateChunk(h, &leaf, 0), 0u);
  ASSERT_EQ(mmioWrite(h, "\x09\x09\x09\x09", 4), 4);
  ASSERT_EQ(mmioAscend(h, &leaf, 0), 0u);
  // Chunks close from the inside out, since the end of the inner one fixes the size of the outer:
  // the position is now 48 and the list's data began at 32, giving 16.
  ASSERT_EQ(mmioAscend(h, &list, 0), 0u);
  MMCKINFO last = {};
  last.ckid = mmioFOURCC('l', 'a', 's', 't');
  ASSERT_EQ(mmioCreateChunk(h, &last, 0), 0u);
  ASSERT_EQ(mmioWrite(h, "\x07\x08", 2), 2);
  ASSERT_EQ(mmioAscend(h, &last, 0), 0u);
  ASSERT_EQ(mmioAscend(h, &riff, 0), 0u);
  // Buffered bytes and patched sizes must reach the disk before the file is read back below.
  ASSERT_EQ(mmioClose(h, 0), 0u);

  EXPECT_EQ(ReadAll(path), SampleRiff());
}

TEST(Mmio, FindChunkScansSiblingsAndStopsAtTheParentsEnd) {
  std::string path = OutPath("mmio-find.riff");
  WriteAll(path, SampleRiff());
  HMMIO h = mmioOpen(&path[0], nullptr, MMIO_ALLOCBUF | MMIO_READ);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff = {};
  riff.fccType = mmioFOURCC('T', 'E', 'S', 'T');
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), 0u);
  // The data offset points at the form type, just after the 4-byte id and the 4-byte size.
  EXPECT_EQ(riff.dwDataOffset, 8u);

  MMCKINFO list = {};
  list.fccType = mmioFOURCC('s', 'u', 'b', ' ');
  ASSERT_EQ(mmioDescend(h, &list, &riff, MMIO_FINDLIST), 0u);  // skips "odd " and its pad
  MMCKINFO leaf = {};
  leaf.ckid = mmioFOURCC('l', 'e', 'a', 'f');
  ASSERT_EQ(mmioDescend(h, &leaf, &list, MMIO_FINDCHUNK), 0u);
  EXPECT_EQ(leaf.cksize, 4u);
  ASSERT_EQ(mmioAscend(h, &leaf, 0), 0u);
  // "last" is a sibling of the list, not inside it.
  MMCKINFO last = {};
  last.ckid = mmioFOURCC('l', 'a', 's', 't');
  EXPECT_EQ(mmioDescend(h, &last, &list, MMIO_FINDCHUNK), UINT(MMIOERR_CHUNKNOTFOUND));
  // The position is set explicitly after the failed search: 32 + 16 = 48, where the "last" header
  // starts.
  ASSERT_EQ(mmioSeek(h, LONG(list.dwDataOffset + list.cksize), SEEK_SET),
            LONG(list.dwDataOffset + list.cksize));
  ASSERT_EQ(mmioDescend(h, &last, &riff, MMIO_FINDCHUNK), 0u);
  char data[2];
  EXPECT_EQ(mmioRead(h, data, 10), 2);  // the file ends there
  EXPECT_EQ(data[1], 8);
  mmioClose(h, 0);
}

TEST(Mmio, DirectBufferAccessWalksAFileLargerThanTheBuffer) {
  std::vector<unsigned char> bytes(1000);
  // Steps of 7 run through 256 different values before repeating, so neighbouring 64-byte
  // stretches differ and a skipped or repeated buffer shows in the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (unsigned char)(i * 7);
  std::string path = OutPath("mmio-large.bin");
  WriteAll(path, bytes);
  MMIOINFO info = {};
  info.cchBuffer = 64;
  HMMIO h = mmioOpen(&path[0], &info, MMIO_ALLOCBUF | MMIO_READ);
  ASSERT_NE(h, nullptr);
  // Starting at 10 checks that the buffer pointers take up an earlier seek.
  ASSERT_EQ(mmioSeek(h, 10, SEEK_SET), 10);
  ASSERT_EQ(mmioGetInfo(h, &info, 0), 0u);
  std::vector<unsigned char> got;
  for (;;) {
    // Equal pointers mean the buffer is used up, not that the file has ended. Only when they are
    // still equal after an advance is there nothing left.
    if (info.pchNext == info.pchEndRead) {
      ASSERT_EQ(mmioAdvance(h, &info, MMIO_READ), 0u);
      if (info.pchNext == info.pchEndRead) break;  // end of file
    }
    // This moves the pointer in the local copy only; the handle learns of it through mmioSetInfo,
    // and the final seek then reports 1000.
    got.push_back((unsigned char)*info.pchNext++);
  }
  ASSERT_EQ(mmioSetInfo(h, &info, 0), 0u);
  EXPECT_EQ(got, std::vector<unsigned char>(bytes.begin() + 10, bytes.end()));
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 1000);
  mmioClose(h, 0);
}

TEST(Mmio, MemoryFileReadsTheBlockAndEndsWithIt) {
  std::vector<unsigned char> block = SampleRiff();
  MMIOINFO info = {};
  info.fccIOProc = FOURCC_MEM;
  // The file works on this block directly, so the vector has to outlive the handle.
  info.pchBuffer = reinterpret_cast<HPSTR>(block.data());
  info.cchBuffer = LONG(block.size());
  HMMIO h = mmioOpen(nullptr, &info, MMIO_ALLOCBUF | MMIO_READ);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff = {};
  // Without a find flag the chunk at the current position is taken as it is, and its id and form
  // type are filled in.
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, 0), 0u);
  EXPECT_EQ(riff.ckid, FOURCC_RIFF);
  EXPECT_EQ(riff.fccType, mmioFOURCC('T', 'E', 'S', 'T'));
  MMCKINFO last = {};
  last.ckid = mmioFOURCC('l', 'a', 's', 't');
  ASSERT_EQ(mmioDescend(h, &last, &riff, MMIO_FINDCHUNK), 0u);
  char data[8];
  EXPECT_EQ(mmioRead(h, data, 8), 2);
  EXPECT_EQ(mmioRead(h, data, 8), 0);
  // The block has a fixed end, so one byte past it is refused.
  EXPECT_EQ(mmioSeek(h, LONG(block.size()) + 1, SEEK_SET), -1);
  mmioClose(h, 0);
}

TEST(Mmio, OnlyRegularFilesOpen) {
  // Writable arrays, because mmioOpen takes a non-const char pointer.
  char missing[] = ZRN_TEST_OUT "/no-such-file.wav";
  char directory[] = ZRN_TEST_OUT;
  MMIOINFO info = {};
  EXPECT_EQ(mmioOpen(missing, &info, MMIO_ALLOCBUF | MMIO_READ), nullptr);
  EXPECT_EQ(info.wErrorRet, UINT(MMIOERR_FILENOTFOUND));
  EXPECT_EQ(mmioOpen(directory, nullptr, MMIO_READ), nullptr);
  // A memory file with neither a buffer nor a size has nothing to open.
  MMIOINFO empty = {};
  empty.fccIOProc = FOURCC_MEM;
  EXPECT_EQ(mmioOpen(nullptr, &empty, MMIO_READ), nullptr);
}

TEST(Mmio, HeaderLargerThanItsParentIsNotFound) {
  // A chunk header that would end beyond the RIFF chunk's stated size is not read.
  std::vector<unsigned char> b = {'R', 'I', 'F', 'F', 8, 0, 0, 0, 'W', 'A', 'V', 'E',
                                  'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
  std::string path = OutPath("mmio-short-parent.riff");
  WriteAll(path, b);
  HMMIO h = mmioOpen(&path[0], nullptr, MMIO_ALLOCBUF | MMIO_READ);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff = {}, data = {};
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, 0), 0u);
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  // The parent's data starts at 8 and is 8 bytes long, so it ends at 16. "WAVE" takes 8 to 11, and
  // the "data" header would need 12 to 19.
  EXPECT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), UINT(MMIOERR_CHUNKNOTFOUND));
  mmioClose(h, 0);
}

}  // namespace
