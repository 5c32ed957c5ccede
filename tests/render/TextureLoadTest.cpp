// Texture loading on a headless device: the load rule by capability level (full textures, or
// 256 x 256 16-bit ones with the format fallbacks and the "cau" exception), the "mp" retry,
// the file bytes in the heap arena, "white" shared with a reference of its own, the fallback
// logged once per name, and cube textures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TextureFixtures.h"
#include "TextureTestRender.h"
#include "ZRN_EngineHeap.h"
#include "ZRN_FileSystem.h"
#include "ZRN_LogFile.h"
#include "ZRN_TextureManagerD3D.h"

namespace {

using texfix::CapsLevel;
using texfix::CountOf;

// The colours are 32-bit ARGB with full alpha, so kRed reads as alpha FF, red FF, green 00, blue
// 00.
const uint32_t kRed = 0xFFFF0000u;
const uint32_t kGreen = 0xFF00FF00u;
const uint32_t kBlue = 0xFF0000FFu;

// Loading goes through globals (the static device pointer, the file system, the log and the heap
// arena), so SetUp gives each test a fresh set and TearDown takes it down again.
class TextureLoadTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The tests write and load files by relative name, and the file system is rooted at ".", so
    // both must start from this directory.
    ASSERT_EQ(chdir(ZRN_TEST_OUT), 0);
    m_logPath = std::string(ZRN_TEST_OUT) + "/texture_load.log";
    ASSERT_TRUE(g_Log.Open(m_logPath.c_str()));
    // Direct mode: files are read straight from disk. The pack test replaces this with a file
    // system made with false and a pack name.
    CreateFileSystem(true, ".", false);
    ASSERT_TRUE(m_device.Create());
    TextureD3D::m_Device = m_device.Get();
    EngineHeap::Clear();
  }
  void TearDown() override
  {
    // The listed textures are released first, while the device and the log are still there.
    m_manager.Clear();
    TextureD3D::m_Device = nullptr;
    DestroyFileSystem();
    g_Log.Close();
    // Removes the variable so that a capability level cannot carry over into the next test.
    unsetenv("ZRN_D3D_CAPS_LEVEL");
    EngineHeap::Clear();
  }

  // Reads the file again on each call while g_Log still has it open, so the checks count on log
  // lines reaching the file without a Close.
  std::string Log() const { return texfix::ReadText(m_logPath); }

  // The callers' order: a free record, named, loaded, listed.
  TextureD3D* Load(const char* name, const std::string& file, bool* result = nullptr)
  {
    TextureD3D* t = m_manager.GetFreeTexture();
    t->SetName(name);
    const bool ok = t->LoadTexData(file.c_str());
    if (result)
      *result = ok;
    // The record is listed whether or not the load worked; the test without "white" later finds
    // its failed record by name.
    return m_manager.AddTexture(t);
  }
  // A failed load looks for its substitute under the name "white", so tests that expect the
  // fallback call this before the load that is to fail.
  TextureD3D* LoadWhite()
  {
    texfix::WriteBytes("white.tga", texfix::FlatTga(4, 4, 0xFFFFFFFFu));
    TextureD3D* white = Load("white", "white.tga");
    EXPECT_NE(white->GetTexture(), nullptr);
    return white;
  }

  texfix::HeadlessDevice m_device; // first: it outlives the textures
  TextureManagerD3D m_manager;
  // Declared after the manager whose address it takes, so it is destroyed before it.
  textest::ManagerRender m_render{&m_manager};
  std::string m_logPath;
};

// ---- the load rule by capability level ------------------------------------------------------

struct LevelCase {
  int level;
  // Serves as the expected height too, since the test file is square.
  UINT width;
  D3DFORMAT format;
  D3DPOOL pool;
  // Expected length of the full mip chain: 256 halves down to 1 in 9 levels, 512 in 10.
  DWORD levels;
};

class TextureLevelTest : public TextureLoadTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(TextureLevelTest, A512FileLoadsByTheCardsLevel)
{
  const LevelCase& c = GetParam();
  // The level has to be in force before Load, which picks size, format and pool by it.
  CapsLevel level(c.level);
  texfix::WriteBytes("leaf512.tga", texfix::FlatTga(512, 512, kRed));
  bool ok = false;
  TextureD3D* t = Load("leaf", "leaf512.tga", &ok);
  ASSERT_TRUE(ok);
  ASSERT_NE(t->GetTexture(), nullptr);
  EXPECT_FALSE(t->IsWhiteShared());
  EXPECT_EQ(t->GetDesc().Width, c.width);
  EXPECT_EQ(t->GetDesc().Height, c.width);
  EXPECT_EQ(t->GetDesc().Format, c.format);
  EXPECT_EQ(t->GetDesc().Pool, c.pool);
  EXPECT_EQ(t->GetTexture()->GetLevelCount(), c.levels);
  // In A1R5G5B5 opaque red is the alpha bit 0x8000 plus five red bits 0x7C00, which makes 0xFC00.
  if (c.format == D3DFMT_A1R5G5B5)
    EXPECT_EQ(texfix::FirstTexel16(t->GetTexture()), 0xFC00);
  else
    EXPECT_EQ(texfix::FirstTexel32(t->GetTexture()), kRed);
}

// Level 0 alone takes the reduced path; levels 1 to 3 must give identical results, so the boundary
// lies between 0 and 1.
INSTANTIATE_TEST_SUITE_P(Levels, TextureLevelTest,
                         ::testing::Values(LevelCase{0, 256, D3DFMT_A1R5G5B5, D3DPOOL_DEFAULT, 9},
                                           LevelCase{1, 512, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 10},
                                           LevelCase{2, 512, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 10},
                                           LevelCase{3, 512, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 10}));

// The second name differs in case and the third has "cau" at the end, so both are cut to 256; only
// the first keeps 512.
TEST_F(TextureLoadTest, OnALevel0CardOnlyLoadNamesBeginningWithLowerCaseCauKeepTheirSize)
{
  CapsLevel level(0);
  const struct {
    const char* file;
    UINT width;
  } cases[] = {{"caust00.tga", 512}, {"Caust01.tga", 256}, {"leafcau.tga", 256}};
  const std::vector<uint8_t> bytes = texfix::FlatTga(512, 512, kGreen);
  for (const auto& c : cases) {
    texfix::WriteBytes(c.file, bytes);
    TextureD3D* t = Load(c.file, c.file);
    ASSERT_NE(t->GetTexture(), nullptr) << c.file;
    EXPECT_EQ(t->GetDesc().Width, c.width) << c.file;
    // The exception covers the size alone: the texture that stays 512 wide is still converted to
    // 16 bits.
    EXPECT_EQ(t->GetDesc().Format, D3DFMT_A1R5G5B5) << c.file;
  }
}

struct FallbackCase {
  // Formats the wrapping device turns down.
  std::vector<D3DFORMAT> refused;
  D3DFORMAT loaded; // D3DFMT_UNKNOWN: none works, "white" is shown
  // Formats expected to be requested, in order, including the refused ones.
  std::vector<D3DFORMAT> asked;
};

class TextureFormatFallbackTest : public TextureLoadTest,
                                  public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(TextureFormatFallbackTest, The16BitFormatsAreTriedInTurn)
{
  const FallbackCase& c = GetParam();
  CapsLevel level(0);
  // Loaded through the real device, before the refusing one is installed; otherwise "white" could
  // be refused as well and its requests would show up in the asked list.
  TextureD3D* white = LoadWhite();
  texfix::WriteBytes("moss.tga", texfix::FlatTga(32, 32, kBlue));

  texfix::RefusingDevice refusing(m_device.Get());
  refusing.refused.insert(c.refused.begin(), c.refused.end());
  TextureD3D::m_Device = &refusing;
  testing::internal::CaptureStdout();
  bool ok = false;
  TextureD3D* t = Load("moss", "moss.tga", &ok);
  const std::string out = testing::internal::GetCapturedStdout();
  // The static pointer must leave the local wrapper before that goes out of scope, and the real
  // device is needed again for what follows.
  TextureD3D::m_Device = m_device.Get();

  // True in the last case too: showing "white" counts as a successful load.
  EXPECT_TRUE(ok);
  // Comparing the whole list also proves that the attempts stop at the first format that works.
  EXPECT_EQ(refusing.asked, c.asked);
  if (c.loaded != D3DFMT_UNKNOWN) {
    EXPECT_EQ(t->GetDesc().Format, c.loaded);
    // The file is 32 x 32, so level 0 sets the size to 256 and does not merely cap it.
    EXPECT_EQ(t->GetDesc().Width, 256u);
    EXPECT_EQ(out, "");
    EXPECT_EQ(CountOf(Log(), "Texture load error"), 0);
  } else {
    EXPECT_EQ(t->GetTexture(), white->GetTexture());
    EXPECT_EQ(out, "texture load error.\n");
    EXPECT_EQ(CountOf(Log(), "ZRN_TextureD3D, Line: "), 2); // the load error and the fallback
    // Three refusals give one message: the error is reported for the load as a whole, not for each
    // format.
    EXPECT_EQ(CountOf(Log(), "> Texture load error\n"), 1);
  }
}

// Each case refuses one format more than the one before, so the loader is pushed one step further
// until no format is left.
INSTANTIATE_TEST_SUITE_P(
    Formats, TextureFormatFallbackTest,
    ::testing::Values(
        FallbackCase{{}, D3DFMT_A1R5G5B5, {D3DFMT_A1R5G5B5}},
        FallbackCase{{D3DFMT_A1R5G5B5}, D3DFMT_A4R4G4B4, {D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4}},
        FallbackCase{{D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4},
                     D3DFMT_R5G6B5,
                     {D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5}},
        FallbackCase{{D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5},
                     D3DFMT_UNKNOWN,
                     {D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5}}));

// ---- files ----------------------------------------------------------------------------------

TEST_F(TextureLoadTest, AMissingFileIsLookedForAsItsMpVariant)
{
  CapsLevel level(3);
  TextureD3D* white = LoadWhite();
  mkdir("sub", 0755);
  // "mp" goes between the base name and the extension, so bark.dds becomes barkmp.dds. The bytes
  // are TGA under a .dds name, which works because the loader recognises the format by content.
  texfix::WriteBytes("barkmp.dds", texfix::FlatTga(4, 4, kGreen));
  // The directory part is kept: sub/twig.dds leads to sub/twigmp.dds.
  texfix::WriteBytes("sub/twigmp.dds", texfix::FlatTga(4, 4, kGreen));
  texfix::WriteBytes("stone.dds", texfix::FlatTga(4, 4, kBlue));
  // Both variants exist in different colours, so a blue texel proves that the plain name wins when
  // it is present.
  texfix::WriteBytes("stonemp.dds", texfix::FlatTga(4, 4, kGreen));
  const struct {
    const char* file;
    uint32_t texel; // 0: "white" is shown
  } cases[] = {{"bark.dds", kGreen}, {"sub/twig.dds", kGreen}, {"stone.dds", kBlue}, {"nothing.dds", 0}};
  for (const auto& c : cases) {
    bool ok = false;
    TextureD3D* t = Load(c.file, c.file, &ok);
    EXPECT_TRUE(ok) << c.file;
    if (c.texel)
      EXPECT_EQ(texfix::FirstTexel32(t->GetTexture()), c.texel) << c.file;
    else
      EXPECT_EQ(t->GetTexture(), white->GetTexture()) << c.file;
  }
}

TEST_F(TextureLoadTest, TheWholeFileIsReadIntoTheHeapArena)
{
  CapsLevel level(3);
  const std::vector<uint8_t> bytes = texfix::FlatTga(8, 8, kRed);
  texfix::WriteBytes("arena.tga", bytes);
  // The arena may already be in use, so the test measures growth from this offset.
  const uint32_t before = g_HeapArenaUsed;
  ASSERT_NE(Load("arena", "arena.tga")->GetTexture(), nullptr);
  // Direct files report one byte more than they hold; the extra byte reads as zero.
  ASSERT_EQ(g_HeapArenaUsed - before, bytes.size() + 1);
  // The file bytes are still in place after the load, because loading does not rewind the arena.
  EXPECT_EQ(std::memcmp(g_HeapArena + before, bytes.data(), bytes.size()), 0);
}

TEST_F(TextureLoadTest, AFullArenaShowsWhiteWithoutALoadError)
{
  CapsLevel level(3);
  TextureD3D* white = LoadWhite();
  texfix::WriteBytes("big.tga", texfix::FlatTga(16, 16, kRed));
  // Leaves 64 bytes, too few for the file. "white" had to be loaded before this, as its own file
  // also passes through the arena.
  g_HeapArenaUsed = ZRN_HEAP_ARENA_SIZE - 64;
  bool ok = false;
  TextureD3D* t = Load("big", "big.tga", &ok);
  EngineHeap::Clear();
  EXPECT_TRUE(ok);
  EXPECT_EQ(t->GetTexture(), white->GetTexture());
  // Running out of arena is not reported as a load error, unlike a file that is read but cannot be
  // decoded.
  EXPECT_EQ(CountOf(Log(), "Texture load error"), 0);
}

TEST_F(TextureLoadTest, ADamagedFileReportsALoadErrorAndShowsWhite)
{
  CapsLevel level(3);
  TextureD3D* white = LoadWhite();
  texfix::WriteBytes("damaged.dds", std::vector<uint8_t>(100, 0x5A));
  testing::internal::CaptureStdout();
  bool ok = false;
  TextureD3D* t = Load("damaged", "damaged.dds", &ok);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "texture load error.\n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(t->GetTexture(), white->GetTexture());
  // Two entries are expected, the load error and the notice that "white" is shown; the next check
  // picks out the first.
  EXPECT_EQ(CountOf(Log(), "ERROR: Texture - File: ZRN_TextureD3D, Line: "), 2);
  EXPECT_EQ(CountOf(Log(), "> Texture load error\n"), 1);
}

TEST_F(TextureLoadTest, WithoutFileLayerOrDeviceNothingLoads)
{
  texfix::WriteBytes("plain.tga", texfix::FlatTga(4, 4, kRed));
  TextureD3D t;
  DestroyFileSystem();
  EXPECT_FALSE(t.LoadTexData("plain.tga"));
  // The file layer is restored so that the missing device is the sole reason for the failures
  // below.
  CreateFileSystem(true, ".", false);
  TextureD3D::m_Device = nullptr;
  EXPECT_FALSE(t.LoadTexData("plain.tga"));
  EXPECT_EQ(TextureD3D::LoadCubeTexData("plain.tga"), nullptr);
  EXPECT_EQ(t.GetTexture(), nullptr);
}

TEST_F(TextureLoadTest, InPackModeTexturesAndTheirMpVariantsComeFromTheDataPack)
{
  CapsLevel level(3);
  const std::vector<uint8_t> leaf = texfix::FlatTga(4, 4, kGreen), bark = texfix::FlatTga(4, 4, kBlue);
  // The last argument opens the pack for writing; it is false below, where the same pack is
  // reopened for reading.
  ASSERT_TRUE(CreateFileSystem(false, "textures.pak", true));
  for (const auto& file : {std::make_pair("leaf.dds", &leaf), std::make_pair("barkmp.dds", &bark)}) {
    char name[32];
    std::snprintf(name, sizeof(name), "%s", file.first);
    const FileHandle h = g_pFileSystem->OpenFile(name, unsigned(file.second->size()), 1);
    g_pFileSystem->Write(file.second->data(), 1, unsigned(file.second->size()), h);
    g_pFileSystem->CloseFile(h);
  }
  // The writing instance must be gone before the pack is opened again.
  DestroyFileSystem();
  ASSERT_TRUE(CreateFileSystem(false, "textures.pak", false));

  testing::internal::CaptureStdout();
  // The entry was stored as plain leaf.dds, so a pack lookup has to ignore the drive and
  // directories.
  TextureD3D* a = Load("leaf", "C:\\data\\leaf.dds");
  TextureD3D* b = Load("bark", "C:\\data\\bark.dds");
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(a->GetTexture(), nullptr);
  ASSERT_NE(b->GetTexture(), nullptr);
  EXPECT_EQ(texfix::FirstTexel32(a->GetTexture()), kGreen);
  EXPECT_EQ(texfix::FirstTexel32(b->GetTexture()), kBlue);
  EXPECT_EQ(CountOf(out, "File not found."), 1); // bark.dds before barkmp.dds
  // Every handle opened by the loads, the retry included, has been closed again.
  EXPECT_EQ(g_pFileSystem->GetOpenCount(), 0);
}

// ---- "white" --------------------------------------------------------------------------------

TEST_F(TextureLoadTest, RecordsShowingWhiteHoldTheirOwnReference)
{
  CapsLevel level(3);
  TextureD3D* white = LoadWhite();
  IDirect3DTexture8* shared = white->GetTexture();
  // One reference, held by the "white" record. Records a and b raise it to 3, and the heap record
  // below to 4.
  ASSERT_EQ(texfix::RefCount(shared), 1u);

  bool ok = false;
  TextureD3D* a = Load("lost_a", "lost_a.dds", &ok);
  EXPECT_TRUE(ok);
  TextureD3D* b = Load("lost_b", "lost_b.dds");
  for (TextureD3D* t : {a, b}) {
    EXPECT_EQ(t->GetTexture(), shared);
    EXPECT_TRUE(t->IsWhiteShared());
    // The description is that of the 4 x 4 "white" texture, not left empty.
    EXPECT_EQ(t->GetDesc().Width, 4u);
  }
  EXPECT_EQ(texfix::RefCount(shared), 3u);

  // A heap record (as the facade makes them) gives back its reference when deleted.
  std::unique_ptr<TextureD3D> heap(new TextureD3D());
  heap->SetName("lost_c");
  EXPECT_TRUE(heap->LoadTex("lost_c.dds"));
  EXPECT_EQ(texfix::RefCount(shared), 4u);
  heap.reset();
  EXPECT_EQ(texfix::RefCount(shared), 3u);

  // Clear releases every listed record once: the white texture goes with its last holder.
  shared->AddRef();
  m_manager.Clear();
  EXPECT_EQ(white->GetTexture(), nullptr);
  EXPECT_EQ(a->GetTexture(), nullptr);
  EXPECT_FALSE(a->IsWhiteShared());
  EXPECT_EQ(shared->Release(), 0u);
}

TEST_F(TextureLoadTest, WithoutWhiteAFailedLoadLeavesTheRecordEmpty)
{
  CapsLevel level(3);
  // Starts as true so that the false below must come from the load.
  bool ok = true;
  TextureD3D* t = Load("orphan", "orphan.dds", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(t->GetTexture(), nullptr);
  EXPECT_EQ(m_manager.GetTexture("orphan"), t);
}

// Four failing loads give two lines: the repeat and the upper-case spelling count as the same
// name. No other test here uses these names, so the counts do not depend on test order.
TEST_F(TextureLoadTest, TheFallbackIsLoggedOncePerName)
{
  CapsLevel level(3);
  LoadWhite();
  TextureD3D records[4];
  const char* files[] = {"fern_once.dds", "fern_once.dds", "FERN_ONCE.DDS", "moss_once.dds"};
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(records[i].LoadTexData(files[i]));
  const std::string log = Log();
  EXPECT_EQ(CountOf(log, "could not be loaded"), 2);
  EXPECT_EQ(CountOf(log, "Texture fern_once.dds could not be loaded: \"white\" is shown instead"), 1);
  EXPECT_EQ(CountOf(log, "Texture moss_once.dds could not be loaded"), 1);
}

// ---- cube textures --------------------------------------------------------------------------

struct CubeCase {
  int level;
  UINT edge;
  D3DFORMAT format;
};

class TextureCubeTest : public TextureLoadTest, public ::testing::WithParamInterface<CubeCase> {};

TEST_P(TextureCubeTest, CubeMapsFollowTheSameRuleAndRetry)
{
  const CubeCase& c = GetParam();
  CapsLevel level(c.level);
  const uint32_t faces[6] = {kRed, kGreen, kBlue, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  // Only the "mp" file is written, so the load of norm.dds can succeed by the retry alone.
  texfix::WriteBytes("normmp.dds", texfix::CubeDds(8, faces));
  IDirect3DCubeTexture8* cube = TextureD3D::LoadCubeTexData("norm.dds");
  ASSERT_NE(cube, nullptr);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(cube->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, c.edge);
  EXPECT_EQ(desc.Format, c.format);
  // The caller owns the returned cube texture and has to release it.
  cube->Release();

  // A file that is no cube map: reported only where the full loader is used.
  texfix::WriteBytes("flat.dds", texfix::FlatTga(8, 8, kRed));
  testing::internal::CaptureStdout();
  // Cube maps have no "white" to fall back on, so a failure returns null.
  EXPECT_EQ(TextureD3D::LoadCubeTexData("flat.dds"), nullptr);
  const bool full = c.level > 0;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), full ? "texture load error.\n" : "");
  EXPECT_EQ(CountOf(Log(), "> Texture load error"), full ? 1 : 0);
}

// One level from each side of the rule: at level 0 the 8-texel edge grows to 256 in 16 bits, at
// level 3 it stays 8 in 32 bits.
INSTANTIATE_TEST_SUITE_P(Levels, TextureCubeTest,
                         ::testing::Values(CubeCase{0, 256, D3DFMT_A1R5G5B5}, CubeCase{3, 8, D3DFMT_A8R8G8B8}));

} // namespace
