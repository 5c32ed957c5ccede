// The WAV reader and writer on real bytes: formats, chunk order, reads that run out,
// damaged and truncated files, the writer's empty file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "WavFixture.h"
#include "ZRN_WaveFile.h"

namespace {

using namespace wav_fixture;

// Builds WAV files from fixture chunks, opens them with WaveFile and checks the format block, the
// data size and the bytes that come back. Reading needs a successful Open in read mode; Read then
// moves through the data chunk, Rewind returns to its start and Close ends access. Failed opens
// are checked as closely as good ones, since they must leave no file open. The writer is tested
// the other way round, by comparing its file byte for byte with one the fixture builds.
std::string Path(const char* name, const Bytes& bytes) { return Write(name, bytes); }

TEST(WaveFile, PcmFormatBecomesAnEighteenByteBlockWithNoExtraBytes) {
  std::string path = Path("pcm.wav", Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16)),
                                           Chunk("data", Counting(4000))}));
  WaveFile wave;
  ASSERT_EQ(wave.Open(&path[0], nullptr, WAVEFILE_READ), S_OK);
  const WAVEFORMATEX* f = wave.GetFormat();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(f->nChannels, 2);
  EXPECT_EQ(f->nSamplesPerSec, 22050u);
  // Two channels of 16 bits make a block of 4 bytes, and 22050 blocks a second make 88200.
  EXPECT_EQ(f->nAvgBytesPerSec, 88200u);
  EXPECT_EQ(f->nBlockAlign, 4);
  EXPECT_EQ(f->wBitsPerSample, 16);
  // The 16-byte chunk in the file has no such field, so the reader has to supply the zero.
  EXPECT_EQ(f->cbSize, 0);
  EXPECT_EQ(wave.GetSize(), 4000u);
}

TEST(WaveFile, OtherFormatsKeepTheirExtraBytes) {
  Bytes extra = {0xF4, 0x01, 0x07, 0x00};  // e.g. samples per block and coefficients
  std::string path = Path("adpcm.wav", Riff({Chunk("fmt ", Fmt(2, 1, 22050, 4, &extra)),
                                             Chunk("fact", Bytes{0x10, 0x27, 0, 0}),
                                             Chunk("data", Counting(512))}));
  WaveFile wave;
  ASSERT_EQ(wave.Open(&path[0], nullptr, WAVEFILE_READ), S_OK);
  const WAVEFORMATEX* f = wave.GetFormat();
  EXPECT_EQ(f->wFormatTag, 2);
  EXPECT_EQ(f->wBitsPerSample, 4);
  ASSERT_EQ(f->cbSize, 4);
  // The extra bytes lie directly behind the structure, so a copy of the format has to take
  // sizeof(WAVEFORMATEX) + cbSize bytes.
  EXPECT_EQ(memcmp(reinterpret_cast<const unsigned char*>(f) + sizeof(WAVEFORMATEX), extra.data(), 4), 0);
  EXPECT_EQ(wave.GetSize(), 512u);
}

TEST(WaveFile, ChunksAreFoundInAnyOrderPastOddSizedOnes) {
  // The LIST chunk holds 5 bytes and the data chunk 301, each followed by a pad byte that its size
  // leaves out. A reader that forgot the padding would look for the next identifier one byte too
  // early. The data also comes before the format that describes it.
  std::string path = Path("order.wav", Riff({Chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'x'}),
                                             Chunk("data", Counting(301)),
                                             Chunk("fmt ", Fmt(1, 1, 11025, 8))}));
  WaveFile wave;
  ASSERT_EQ(wave.Open(&path[0], nullptr, WAVEFILE_READ), S_OK);
  EXPECT_EQ(wave.GetFormat()->nSamplesPerSec, 11025u);
  EXPECT_EQ(wave.GetSize(), 301u);
  Bytes got(400);
  unsigned n = 0;
  ASSERT_EQ(wave.Read(got.data(), 400, &n), S_OK);
  // Of the 400 bytes asked for only the 301 of the chunk arrive, without the pad byte or the fmt
  // chunk behind it.
  ASSERT_EQ(n, 301u);
  got.resize(n);
  EXPECT_EQ(got, Counting(301));
}

TEST(WaveFile, ReadsStopAtTheEndOfTheDataUntilRewind) {
  // The junk chunk puts more bytes behind the data, so a read can stop at 4000 only by the chunk's
  // size and not by the end of the file.
  std::string path = Path("short-read.wav", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)),
                                                  Chunk("data", Counting(4000)),
                                                  Chunk("junk", Counting(100))}));
  WaveFile wave;
  ASSERT_EQ(wave.Open(&path[0], nullptr, WAVEFILE_READ), S_OK);
  Bytes got(10000);
  unsigned n = 1;
  ASSERT_EQ(wave.Read(got.data(), 10000, &n), S_OK);
  EXPECT_EQ(n, 4000u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 4000), Counting(4000));
  ASSERT_EQ(wave.Read(got.data(), 10000, &n), S_OK);
  // Running out of data is a success with a count of 0, not an error.
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(wave.Rewind(), S_OK);
  ASSERT_EQ(wave.Read(got.data(), 1000, &n), S_OK);  // in pieces after a rewind
  EXPECT_EQ(n, 1000u);
  ASSERT_EQ(wave.Read(got.data() + 1000, 10000, &n), S_OK);
  EXPECT_EQ(n, 3000u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 4000), Counting(4000));
}

TEST(WaveFile, DamagedAndTruncatedFilesAreRefused) {
  Bytes fmt = Chunk("fmt ", Fmt(1, 1, 22050, 16));
  // The whole file is 1044 bytes: 12 of RIFF header, 24 of fmt chunk and 1008 of data chunk.
  // Cutting it to 30 bytes leaves 10 of the 16 format bytes, and dropping the last 10 leaves 990
  // of the 1000 data bytes.
  Bytes good = Riff({fmt, Chunk("data", Counting(1000))});
  Bytes bigExtra = {1, 2};
  Bytes extraOutside = Fmt(2, 1, 22050, 4, &bigExtra);
  // Offset 16 is the low byte of the extra size, which follows the 16 fixed format bytes.
  extraOutside[16] = 200;  // claims 200 extra bytes in a 20-byte chunk
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty file", Bytes()},
      {"not RIFF", Chunk("RIFX", Bytes{'W', 'A', 'V', 'E'})},
      {"form type not WAVE", Riff({fmt, Chunk("data", Counting(10))}, "AVI ")},
      {"no fmt chunk", Riff({Chunk("data", Counting(10))})},
      {"fmt shorter than 16 bytes", Riff({Chunk("fmt ", Bytes(14, 1)), Chunk("data", Counting(10))})},
      {"no data chunk", Riff({fmt})},
      {"extra bytes beyond the fmt chunk", Riff({Chunk("fmt ", extraOutside), Chunk("data", Counting(10))})},
      {"16-byte fmt of a non-PCM format", Riff({Chunk("fmt ", Fmt(3, 1, 22050, 32)), Chunk("data", Counting(8))})},
      {"data chunk larger than the file", Riff({fmt, Chunk("data", Counting(100), 0x7FFFFFF0)})},
      {"truncated in the data", Bytes(good.begin(), good.end() - 10)},
      {"truncated in the fmt chunk", Bytes(good.begin(), good.begin() + 30)},
  };
  for (const Case& c : cases) {
    std::string path = Path("damaged.wav", c.bytes);
    WaveFile wave;
    EXPECT_EQ(wave.Open(&path[0], nullptr, WAVEFILE_READ), E_FAIL) << c.what;
    unsigned n = 0;
    char b[4];
    EXPECT_EQ(wave.Read(b, 4, &n), CO_E_NOTINITIALIZED) << c.what << ": no file is left open";
  }
}

TEST(WaveFile, MissingNamesAndBadArguments) {
  WaveFile wave;
  char missing[] = "no-such-sound.wav";
  EXPECT_EQ(wave.Open(missing, nullptr, WAVEFILE_READ), E_FAIL);  // neither a file nor a resource
  EXPECT_EQ(wave.Open(nullptr, nullptr, WAVEFILE_READ), E_INVALIDARG);
  unsigned n = 0;
  char b[4];
  EXPECT_EQ(wave.Read(b, 4, &n), CO_E_NOTINITIALIZED);
  EXPECT_EQ(wave.Rewind(), CO_E_NOTINITIALIZED);

  std::string path = Path("args.wav", ToneWav(100));
  // The same object is used after two failed opens, which must not keep it from opening a good
  // file.
  ASSERT_EQ(wave.Open(&path[0], nullptr, WAVEFILE_READ), S_OK);
  // With a file open, a null buffer or count is an argument error, distinct from the code for
  // having no file.
  EXPECT_EQ(wave.Read(nullptr, 4, &n), E_INVALIDARG);
  EXPECT_EQ(wave.Read(b, 4, nullptr), E_INVALIDARG);
  EXPECT_EQ(wave.Close(), S_OK);
  EXPECT_EQ(wave.Read(b, 4, &n), CO_E_NOTINITIALIZED);
}

TEST(WaveFile, WindowsStyleNamesAreTranslated) {
  Write("drive-root.wav", ToneWav(100));
  char cwd[PATH_MAX];
  // The working directory belongs to the whole process, so it is saved here and restored at the
  // end for the tests that follow.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(ZRN_TEST_OUT "/.."), 0);
  WaveFile wave;
  // The name has to resolve to out/drive-root.wav below the new directory, so this relies on the
  // test output directory being called out.
  char name[] = "C:\\out\\drive-root.wav";  // the drive root is the current directory
  EXPECT_EQ(wave.Open(name, nullptr, WAVEFILE_READ), S_OK);
  // 100 mono frames of 2 bytes each.
  EXPECT_EQ(wave.GetSize(), 200u);
  wave.Close();
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(WaveFile, WriterMakesAFileWithAFormatAndAnEmptyDataChunk) {
  std::string path = std::string(ZRN_TEST_OUT) + "/written.wav";
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 22050;
  format.nAvgBytesPerSec = 44100;
  format.nBlockAlign = 2;
  format.wBitsPerSample = 16;
  {
    WaveFile writer;
    ASSERT_EQ(writer.Open(&path[0], &format, WAVEFILE_WRITE), S_OK);
    ASSERT_EQ(writer.Close(), S_OK);
  }
  // The writer adds a fact chunk of four zero bytes even for PCM, and its fmt chunk has 16 bytes,
  // without cbSize. The RIFF size must come out as 48: 4 for the form type, 24 for fmt, 12 for
  // fact and 8 for the empty data chunk.
  Bytes expected = Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("fact", Bytes(4, 0)),
                         Chunk("data", Bytes())});
  EXPECT_EQ(ReadBack(path), expected);

  WaveFile reader;
  ASSERT_EQ(reader.Open(&path[0], nullptr, WAVEFILE_READ), S_OK);
  // An empty data chunk is valid for the reader; it is CreateSound that turns such a file down.
  EXPECT_EQ(reader.GetSize(), 0u);
  EXPECT_EQ(reader.GetFormat()->nSamplesPerSec, 22050u);

  WaveFile noFormat;
  EXPECT_EQ(noFormat.Open(&path[0], nullptr, WAVEFILE_WRITE), E_INVALIDARG);
}

}  // namespace
