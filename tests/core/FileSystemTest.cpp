/*
 * Exercises the file layer behind g_pFileSystem in its three modes: reading a pack, writing a pack
 * and using plain files directly. CreateFileSystem picks the mode, files are then used through
 * handles where 0 means failure, and DestroyFileSystem ends the mode and, when writing, is what
 * puts the pack on disk. The helpers build packs byte by byte without the code under test, so a
 * layout error shared by its writer and reader still shows. Files opened from a pack lie one after
 * another in g_FileBuffer, which is why the tests close the newest first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ZRN_FileSystem.h"
#include "ZRN_LogFile.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The name may have at most 63 characters, so that its 64-byte directory field keeps a terminating
// zero.
struct PackFile {
  std::string name;
  std::string data;
};

// Overwrites four existing bytes, lowest first: 168 becomes A8 00 00 00. The caller must make sure
// that `at` + 4 lies within the vector.
void Put32(Bytes& b, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b[at + i] = (unsigned char)(v >> (8 * i));
}

void Append32(Bytes& b, uint32_t v)
{
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}

// The top byte is widened to unsigned before the shift, since a value of 128 or more shifted by 24
// does not fit a signed int.
uint32_t Get32(const Bytes& b, size_t at)
{
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

// A pack laid out by hand from the format: header, directory, records.
Bytes PackBytes(const std::vector<PackFile>& files)
{
  uint32_t n = (uint32_t)files.size(), sum = 0;
  for (const PackFile& f : files)
    sum += (uint32_t)f.data.size();
  Bytes b = {'D', 'A', 'T', 'A'};
  Append32(b, 0x01000000);
  // This field counts 88 bytes per file, while a directory entry and a record header take 72 + 8 =
  // 80. It thus exceeds the real length by 8 per file: for data of 10 and 5 bytes it holds 215,
  // and the pack has 199 bytes.
  Append32(b, 24 + 88 * n + sum);
  Append32(b, 24);
  Append32(b, 24 + 72 * n);
  Append32(b, n);
  // Records start right behind the directory. With two files the first is at 24 + 144 = 168, and
  // after its 8-byte header and 10 data bytes the second is at 186.
  uint32_t offset = 24 + 72 * n;
  for (uint32_t i = 0; i < n; ++i) {
    Bytes name(64, 0);
    std::memcpy(name.data(), files[i].name.data(), files[i].name.size());
    b.insert(b.end(), name.begin(), name.end());
    Append32(b, offset);
    // Ids count from 1, which leaves 0 free to mean that no file was found.
    Append32(b, i + 1);
    offset += 8 + (uint32_t)files[i].data.size();
  }
  // The records must follow in directory order, because the offsets above were summed in that
  // order. Each repeats the id of its entry.
  for (uint32_t i = 0; i < n; ++i) {
    Append32(b, i + 1);
    Append32(b, (uint32_t)files[i].data.size());
    b.insert(b.end(), files[i].data.begin(), files[i].data.end());
  }
  return b;
}

// Within an entry the name is at +0, the record offset at +64 and the id at +68; the tests add
// these to reach a single field.
size_t EntryAt(uint32_t i)
{
  return 24 + 72 * i;
}

std::string OutPath(const char* name)
{
  return std::string(ZRN_TEST_OUT) + "/" + name;
}

void WriteFile(const std::string& path, const Bytes& b)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
}

// A file that does not exist gives an empty vector, the same as an empty file.
Bytes ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string ReadString(FileHandle h, size_t n)
{
  std::string s(n, '\0');
  g_pFileSystem->Read(&s[0], 1, (unsigned)n, h);
  return s;
}

// The order matters: the damage cases address entries by index, and the first and last names
// differ only in case, so a search finds the first.
const std::vector<PackFile> kSample = {
    {"Scene.scn", "scene data"},
    {"tree.cmf", "0123456789abcdef"},
    {"bark.dds", "BARK"},
    {"scene.scn", "second of the same name"},
};

// Every test gets its own log so that the lines a damaged pack causes can be checked.
class FileSystemTest : public testing::Test {
protected:
  void SetUp() override
  {
    m_logPath = OutPath("filesystem_log.txt");
    ASSERT_TRUE(g_Log.Open(m_logPath.c_str()));
  }
  void TearDown() override
  {
    // Some tests have already destroyed the file layer, so this must also work when there is none.
    // The log closes last, so it is still open while the file layer goes.
    DestroyFileSystem();
    g_Log.Close();
  }

  // Opens the pack bytes for reading.
  bool OpenPack(const Bytes& pack, const char* file = "pack.dat")
  {
    std::string path = OutPath(file);
    WriteFile(path, pack);
    return CreateFileSystem(false, path.c_str(), false);
  }

  // OpenFile shortens a pack name in place to its bare part, so it gets a writable copy and never
  // the literal itself.
  FileHandle Open(const char* name)
  {
    std::vector<char> buf(name, name + std::strlen(name) + 1);
    return g_pFileSystem->OpenFile(buf.data(), 0, 0);
  }

  std::string Log()
  {
    // Closing the log completes the file before it is read; reopening lets the rest of the test go
    // on logging.
    g_Log.Close();
    std::string text = ReadText(m_logPath);
    g_Log.Open(m_logPath.c_str());
    return text;
  }

  std::string m_logPath;
};

}  // namespace

TEST_F(FileSystemTest, WritesTheExamplePackByteForByte)
{
  std::string path = OutPath("example.dat");
  ASSERT_TRUE(CreateFileSystem(false, path.c_str(), true));
  char a[] = "C:\\assets\\ten.bin", b[] = "empty.bin", c[] = "textures/five.txt";
  // An empty file is refused and takes no directory slot, so the next file gets handle 2.
  FileHandle ha = g_pFileSystem->OpenFile(a, 10, 1);
  FileHandle hb = g_pFileSystem->OpenFile(b, 0, 1);
  FileHandle hc = g_pFileSystem->OpenFile(c, 5, 1);
  EXPECT_EQ(1u, ha);
  EXPECT_EQ(0u, hb);
  EXPECT_EQ(2u, hc);
  EXPECT_STREQ("ten.bin", a);
  EXPECT_STREQ("five.txt", c);
  // Size and count are multiplied: 1 * 5 and 5 * 1 both append five bytes at the handle's own
  // position.
  g_pFileSystem->Write("01234", 1, 5, ha);
  g_pFileSystem->Write("56789", 5, 1, ha);
  g_pFileSystem->Write("abcde", 1, 5, hc);
  g_pFileSystem->CloseFile(ha);
  g_pFileSystem->CloseFile(hc);
  Bytes nothing = ReadFile(path);
  EXPECT_TRUE(nothing.empty());  // nothing is written before the file layer goes
  DestroyFileSystem();

  Bytes pack = ReadFile(path);
  Bytes expected = PackBytes({{"ten.bin", "0123456789"}, {"five.txt", "abcde"}});
  EXPECT_EQ(expected, pack);
  // 24 for the header, 2 * 72 for the directory, then records of 8 + 10 and 8 + 5 bytes.
  ASSERT_EQ(199u, pack.size());
  EXPECT_EQ(215u, Get32(pack, 8));
  EXPECT_EQ(24u, Get32(pack, 12));
  EXPECT_EQ(168u, Get32(pack, 16));
  EXPECT_EQ(2u, Get32(pack, 20));
  EXPECT_EQ(168u, Get32(pack, EntryAt(0) + 64));
  EXPECT_EQ(186u, Get32(pack, EntryAt(1) + 64));
  EXPECT_EQ(2u, Get32(pack, EntryAt(1) + 68));

  // And back through the reader.
  ASSERT_TRUE(CreateFileSystem(false, path.c_str(), false));
  EXPECT_EQ(2, g_pFileSystem->GetNumFiles());
  FileHandle ten = Open("ten.bin");
  FileHandle five = Open("five.txt");
  EXPECT_EQ(10, g_pFileSystem->GetFileSize(ten));
  EXPECT_EQ(5, g_pFileSystem->GetFileSize(five));
  // The file opened last is read first, which shows that each handle keeps its own position.
  EXPECT_EQ("abcde", ReadString(five, 5));
  EXPECT_EQ("0123456789", ReadString(ten, 10));
  g_pFileSystem->CloseFile(five);
  g_pFileSystem->CloseFile(ten);
}

TEST_F(FileSystemTest, WriteStopsAtTheOpenedSizeAndUnwrittenBytesAreZero)
{
  std::string path = OutPath("bounded.dat");
  ASSERT_TRUE(CreateFileSystem(false, path.c_str(), true));
  char a[] = "four.bin", b[] = "six.bin";
  FileHandle ha = g_pFileSystem->OpenFile(a, 4, 1);
  FileHandle hb = g_pFileSystem->OpenFile(b, 6, 1);
  // Ten bytes go to a file opened with size 4, and two to one opened with size 6. The first is cut
  // to ABCD and the second keeps four zero bytes at its end.
  g_pFileSystem->Write("ABCDEFGHIJ", 1, 10, ha);
  g_pFileSystem->Write("xy", 1, 2, hb);
  // Reading is refused in write mode.
  char probe[4] = {'?', '?', '?', '?'};
  testing::internal::CaptureStdout();
  g_pFileSystem->Read(probe, 1, 4, ha);
  EXPECT_EQ("ERROR\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ('?', probe[0]);
  DestroyFileSystem();

  // The length is passed explicitly, since a string built from the literal alone would end at its
  // first zero.
  EXPECT_EQ(PackBytes({{"four.bin", "ABCD"}, {"six.bin", std::string("xy\0\0\0\0", 6)}}), ReadFile(path));
  EXPECT_NE(std::string::npos, Log().find("ERROR: Unknown - File: ZRN_FileSystem, Line: "));
}

TEST_F(FileSystemTest, WriteModeRefusesLongNamesAndAFullDirectory)
{
  ASSERT_TRUE(CreateFileSystem(false, OutPath("full.dat").c_str(), true));
  // 64 characters would fill the name field and leave no room for the terminator; 63 is the
  // longest name accepted.
  std::string longName(64, 'n');
  EXPECT_EQ(0u, g_pFileSystem->OpenFile(&longName[0], 1, 1));
  std::string justFits(63, 'n');
  EXPECT_EQ(1u, g_pFileSystem->OpenFile(&justFits[0], 1, 1));
  // Starts at 2 because the 63-character name took slot 1 and the refused one took none.
  for (int i = 2; i <= ZRN_PACK_MAX_FILES; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "f%d", i);
    ASSERT_EQ((FileHandle)i, g_pFileSystem->OpenFile(name, 1, 1));
  }
  char extra[] = "extra";
  EXPECT_EQ(0u, g_pFileSystem->OpenFile(extra, 1, 1));
  std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("too long"));
  EXPECT_NE(std::string::npos, log.find("is full"));
}

TEST_F(FileSystemTest, FindsBareNamesWithoutRegardToCaseFirstEntryWins)
{
  ASSERT_TRUE(OpenPack(PackBytes(kSample)));
  EXPECT_EQ(4, g_pFileSystem->GetNumFiles());

  // Both kinds of separator occur in one path, and the bare name begins after the last of either.
  char name[] = "C:\\data\\models/TREE.CMF";
  FileHandle tree = g_pFileSystem->OpenFile(name, 0, 0);
  EXPECT_EQ(2u, tree);
  EXPECT_STREQ("TREE.CMF", name);  // the caller's string keeps only the bare name
  EXPECT_EQ(16, g_pFileSystem->GetFileSize(tree));
  EXPECT_EQ("0123456789abcdef", ReadString(tree, 16));
  g_pFileSystem->CloseFile(tree);

  // Matches entry 1 and entry 4 when case is ignored; handle 1 and its data show that the earlier
  // entry wins.
  FileHandle scene = Open("SCENE.SCN");
  EXPECT_EQ(1u, scene);
  EXPECT_EQ("scene data", ReadString(scene, 10));
  g_pFileSystem->CloseFile(scene);

  testing::internal::CaptureStdout();
  EXPECT_EQ(0u, Open("missing.dds"));
  EXPECT_EQ(0u, Open("C:\\bark.dds\\"));  // ends with a separator: empty bare name
  EXPECT_EQ("File not found.\nFile not found.\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(0, g_pFileSystem->GetOpenCount());
}

TEST_F(FileSystemTest, BufferStackPushesAndPopsNewestFirst)
{
  ASSERT_TRUE(OpenPack(PackBytes(kSample)));
  FileHandle a = Open("tree.cmf");
  FileHandle b = Open("bark.dds");
  EXPECT_EQ(2, g_pFileSystem->GetOpenCount());
  // The 16 bytes of the first file begin the buffer and the next file follows at offset 16 without
  // a gap.
  EXPECT_EQ(0, std::memcmp(g_FileBuffer, "0123456789abcdef", 16));
  EXPECT_EQ(0, std::memcmp(g_FileBuffer + 16, "BARK", 4));
  g_pFileSystem->CloseFile(b);
  g_pFileSystem->CloseFile(a);
  EXPECT_EQ(0, g_pFileSystem->GetOpenCount());

  a = Open("tree.cmf");
  b = Open("bark.dds");
  g_pFileSystem->CloseFile(b);
  // Finds the first entry, "Scene.scn". Its data lands at offset 16 again, while the file below it
  // stays readable.
  FileHandle c = Open("scene.scn");  // takes the space B had
  EXPECT_EQ(0, std::memcmp(g_FileBuffer + 16, "scene data", 10));
  EXPECT_EQ("0123456789abcdef", ReadString(a, 16));
  g_pFileSystem->CloseFile(c);
  g_pFileSystem->CloseFile(a);
  EXPECT_EQ(0, g_pFileSystem->GetOpenCount());
}

TEST_F(FileSystemTest, ReadStopsAtTheFileEndWithZeros)
{
  ASSERT_TRUE(OpenPack(PackBytes(kSample)));
  // bark.dds (4 bytes) sits right before tree.cmf in the buffer: reading past its end must
  // not hand out tree.cmf's bytes.
  FileHandle bark = Open("bark.dds");
  FileHandle tree = Open("tree.cmf");
  char buf[10];
  std::memset(buf, '#', sizeof(buf));
  g_pFileSystem->Read(buf, 2, 1, bark);
  EXPECT_EQ(2u, g_pFileSystem->GetBytesLeft(bark));
  // Asks for 4 * 2 = 8 bytes with 2 left: the target gets "RK" and six zeros, so it is filled
  // completely even at the end of the file.
  g_pFileSystem->Read(buf + 2, 4, 2, bark);
  EXPECT_EQ(std::string("BARK\0\0\0\0\0\0", 10), std::string(buf, 10));
  EXPECT_EQ(0u, g_pFileSystem->GetBytesLeft(bark));
  std::memset(buf, '#', sizeof(buf));
  g_pFileSystem->Read(buf, 1, 3, bark);
  EXPECT_EQ(std::string(3, '\0'), std::string(buf, 3));
  g_pFileSystem->CloseFile(tree);
  g_pFileSystem->CloseFile(bark);

  testing::internal::CaptureStdout();
  buf[0] = '#';
  // Handle 0 differs from a file that has been read to its end: the target is not touched and an
  // error is printed.
  g_pFileSystem->Read(buf, 1, 1, 0);
  EXPECT_EQ('#', buf[0]);
  EXPECT_EQ("ERROR\n", testing::internal::GetCapturedStdout());
}

TEST_F(FileSystemTest, RefusesTheTenthOpenFile)
{
  std::vector<PackFile> files;
  for (int i = 0; i < 10; ++i)
    files.push_back({"f" + std::to_string(i), std::string(3, (char)('a' + i))});
  ASSERT_TRUE(OpenPack(PackBytes(files)));
  for (int i = 0; i < ZRN_PACK_MAX_OPEN; ++i)
    EXPECT_EQ((FileHandle)(i + 1), Open(files[i].name.c_str()));
  // Nine files are open, so the tenth is refused although its data would fit. The limit counts
  // files open at the same time: once handle 9 is closed, the same name opens.
  EXPECT_EQ(0u, Open("f9"));
  EXPECT_NE(std::string::npos, Log().find("ERROR: Memory - File: ZRN_FileSystem"));
  g_pFileSystem->CloseFile(9);
  EXPECT_EQ(10u, Open("f9"));
}

TEST_F(FileSystemTest, RefusesFilesLargerThanTheFreeBuffer)
{
  // Leaves exactly 10 bytes free. Eleven bytes are refused, and that refusal must not use up
  // space, as the ten-byte file still has to fit afterwards.
  std::string big(ZRN_FILE_BUFFER_SIZE - 10, 'b');
  ASSERT_TRUE(OpenPack(PackBytes({{"big.bin", big}, {"eleven.bin", "12345678901"}, {"ten.bin", "1234567890"}})));
  FileHandle h = Open("big.bin");
  ASSERT_EQ(1u, h);
  EXPECT_EQ(0u, Open("eleven.bin"));
  EXPECT_NE(std::string::npos, Log().find("does not fit"));
  FileHandle ten = Open("ten.bin");  // exactly fills the buffer
  EXPECT_EQ(3u, ten);
  EXPECT_EQ("1234567890", ReadString(ten, 10));
}

// Each damaged pack is either refused as a whole (no files) or refuses the damaged file;
// nothing reads outside its buffers.
TEST_F(FileSystemTest, DamagedPacks)
{
  const Bytes good = PackBytes(kSample);
  // A record begins with its id, so this offset is also where the id of the fourth record can be
  // changed.
  const size_t lastRecord = Get32(good, EntryAt(3) + 64);
  struct Case {
    const char* what;
    Bytes pack;
    bool packOpens;
    const char* refused;  // the file that must be refused, when the pack opens
    const char* logText;  // expected in the log, or null for no error line
  };
  // Each case changes one field in a fresh copy, so that damage does not carry over to the next
  // case.
  auto with = [&](size_t at, uint32_t v) {
    Bytes b = good;
    Put32(b, at, v);
    return b;
  };
  auto cut = [&](size_t len) { return Bytes(good.begin(), good.begin() + len); };
  Bytes unterminated = good;
  std::memset(&unterminated[EntryAt(2)], 'x', 64);
  Bytes wrongMagic = good;
  std::memcpy(wrongMagic.data(), "JUNK", 4);

  // Offset 20 is the file count, and +4 in a record is its data size. The size 0xFFFFFFF0 is
  // chosen to wrap a 32-bit sum: the record of tree.cmf starts at 330, and 330 + 8 + 0xFFFFFFF0
  // would come out as 322, seemingly inside the pack. A null log text means that the file is
  // refused, or the pack accepted, without an error line; an entry id of 0 simply looks like a
  // file that was not found.
  std::vector<Case> cases = {
      {"file count above 1000", with(20, 1001), false, nullptr, "more than 1000"},
      {"file count all ones", with(20, 0xFFFFFFFFu), false, nullptr, "more than 1000"},
      {"header cut short", cut(10), false, nullptr, "no complete header"},
      {"directory cut short", cut(EntryAt(2) + 30), false, nullptr, "directory cut short"},
      {"entry id beyond the directory", with(EntryAt(1) + 68, 5), true, "tree.cmf", "outside the directory"},
      {"entry id far beyond", with(EntryAt(1) + 68, 0x7FFFFFFF), true, "tree.cmf", "outside the directory"},
      {"record offset past the end", with(EntryAt(1) + 64, 1 << 30), true, "tree.cmf", "cut short"},
      {"record size past the end", with(Get32(good, EntryAt(1) + 64) + 4, 0xFFFFFFF0u), true, "tree.cmf",
       "runs past the end"},
      {"pack cut inside the last record", cut(good.size() - 5), true, "scene.scn", "runs past the end"},
      {"name without terminator", unterminated, true, "bark.dds", "without a terminator"},
      {"record id differs from entry id", with(lastRecord, 9), true, "scene.scn", nullptr},
      {"entry id 0", with(EntryAt(1) + 68, 0), true, "tree.cmf", nullptr},
      {"wrong magic is read as if it were right", wrongMagic, true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh log, or the cases that expect no error line would find those of
    // earlier cases.
    g_Log.Close();
    ASSERT_TRUE(g_Log.Open(m_logPath.c_str()));
    testing::internal::CaptureStdout();
    bool opened = OpenPack(c.pack, "damaged.dat");
    EXPECT_EQ(c.packOpens, opened);
    EXPECT_EQ(c.packOpens, g_pFileSystem->IsPackOpen());
    // The fourth file is left out because its name leads to the first entry; it gets its own check
    // below.
    for (const PackFile& f : {kSample[0], kSample[1], kSample[2]}) {
      bool refuse = !c.packOpens || (c.refused && f.name == c.refused);
      FileHandle h = Open(f.name.c_str());
      if (refuse) {
        EXPECT_EQ(0u, h) << f.name;
        continue;
      }
      // Damage to one entry must not spread: the other files still open with their full contents.
      EXPECT_NE(0u, h) << f.name;
      EXPECT_EQ(f.data, ReadString(h, f.data.size())) << f.name;
      g_pFileSystem->CloseFile(h);
    }
    if (c.refused && std::strcmp(c.refused, "scene.scn") == 0) {
      // "scene.scn" matches the first entry; damage to the fourth shows through its id.
      Bytes b = c.pack;
      // Four zero bytes at the start of the name are enough, since they make it an empty string.
      Put32(b, EntryAt(0), 0);  // blank the first entry's name so the fourth is found
      DestroyFileSystem();
      OpenPack(b, "damaged.dat");
      EXPECT_EQ(0u, Open("scene.scn"));
    }
    // Only one capture of stdout can be active at a time, so this one has to end before the next
    // case starts another.
    testing::internal::GetCapturedStdout();
    // Refused files must not be counted as open, whichever check turned them down.
    EXPECT_EQ(0, g_pFileSystem->GetOpenCount());
    std::string log = Log();
    if (c.logText)
      EXPECT_NE(std::string::npos, log.find(c.logText)) << log;
    else
      EXPECT_EQ(std::string::npos, log.find("ERROR")) << log;
    DestroyFileSystem();
  }
}

TEST_F(FileSystemTest, MissingPackLeavesAnEmptyFileLayer)
{
  // Creation reports failure but still leaves an object behind, so callers can go on using
  // g_pFileSystem and simply find no files.
  EXPECT_FALSE(CreateFileSystem(false, OutPath("no-such-pack.dat").c_str(), false));
  ASSERT_NE(nullptr, g_pFileSystem);
  EXPECT_FALSE(g_pFileSystem->IsPackOpen());
  testing::internal::CaptureStdout();
  EXPECT_EQ(0u, Open("main.scn"));
  EXPECT_EQ("File not found.\n", testing::internal::GetCapturedStdout());

  EXPECT_FALSE(g_pFileSystem->OpenDataFile(OutPath("x.dat").c_str(), 2));
  DestroyFileSystem();
  EXPECT_EQ(nullptr, g_pFileSystem);
}

TEST_F(FileSystemTest, DirectModeUsesPlainFiles)
{
  std::string path = OutPath("direct.bin");
  // Windows separators in the name are mapped.
  std::string winPath = std::string(ZRN_TEST_OUT) + "\\direct.bin";
  ASSERT_TRUE(CreateFileSystem(true, "C:\\", false));
  EXPECT_TRUE(g_pFileSystem->IsDirect());
  EXPECT_STREQ("C:\\", g_pFileSystem->GetPath());

  // The size of 0 does not matter here: unlike in a pack, the file is opened and takes all five
  // bytes written.
  FileHandle w = g_pFileSystem->OpenFile(&winPath[0], 0, 1);
  ASSERT_NE(0u, w);
  EXPECT_EQ(std::string(ZRN_TEST_OUT) + "\\direct.bin", winPath);  // not reduced
  g_pFileSystem->Write("hello", 1, 5, w);
  g_pFileSystem->CloseFile(w);
  EXPECT_EQ(Bytes({'h', 'e', 'l', 'l', 'o'}), ReadFile(path));

  FileHandle r = g_pFileSystem->OpenFile(&winPath[0], 0, 0);
  ASSERT_NE(0u, r);
  EXPECT_EQ(6, g_pFileSystem->GetFileSize(r));  // one more than the length
  char buf[8];
  std::memset(buf, '#', sizeof(buf));
  // Eight bytes are asked of a five-byte file, and the missing three are filled with zeros as in
  // pack mode.
  g_pFileSystem->Read(buf, 1, 8, r);
  EXPECT_EQ(std::string("hello\0\0\0", 8), std::string(buf, 8));
  g_pFileSystem->CloseFile(r);

  char missing[] = "C:\\no-such-dir\\x.bin";
  EXPECT_EQ(0u, g_pFileSystem->OpenFile(missing, 0, 0));
  EXPECT_STREQ("C:\\no-such-dir\\x.bin", missing);
  EXPECT_EQ(0, g_pFileSystem->GetFileSize(0));
}

// The extension begins at the last dot, so "a.b.psy" loses only ".psy", and a name without a dot
// stays as it is. A path that ends in a separator has an empty bare name.
TEST(FileNames, PathAndExtensionHelpers)
{
  struct Case {
    const char* in;
    const char* bare;
    const char* noExt;
  } cases[] = {
      {"C:\\data\\tree.cmf", "tree.cmf", "C:\\data\\tree"},
      {"models/a.b.psy", "a.b.psy", "models/a.b"},
      {"dir\\sub/name", "name", "dir\\sub/name"},
      {"plain", "plain", "plain"},
      {"trailing\\", "", "trailing\\"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    char buf[64], out[64];
    std::strcpy(buf, c.in);
    // Writes the bare name to `out` and must leave `buf` whole, because StripPath then cuts that
    // same buffer in place.
    GetFileNameFromPath(buf, out);
    EXPECT_STREQ(c.bare, out) << c.in;
    StripPath(buf);
    EXPECT_STREQ(c.bare, buf) << c.in;
    // StripPath has shortened the buffer, so the full path is copied in again before the extension
    // is removed.
    std::strcpy(buf, c.in);
    StripExtension(buf);
    EXPECT_STREQ(c.noExt, buf) << c.in;
  }
}
