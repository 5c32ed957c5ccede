// The texture name table and the pool: case-insensitive names over 31 characters, duplicates,
// the pool's hand-out from the hint without wrapping, Clear, and the faults that show their
// message box once and are logged every time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TextureFixtures.h"
#include "ZRN_LogFile.h"
#include "ZRN_TextureManagerD3D.h"

namespace {

// Drives a texture manager through its public calls and compares the results with the global name
// table and pool that it works on. Each test gets a new manager and a log opened before its body
// and closed after it. Faults are observed in two places: message box text is captured from
// stderr, and log entries are read back from the file. The parameterised test at the end takes its
// faults from a table and fills the manager first where the fault needs that.
class TextureManagerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_logPath = std::string(ZRN_TEST_OUT) + "/texture_manager.log";
    ASSERT_TRUE(g_Log.Open(m_logPath.c_str()));
  }
  void TearDown() override { g_Log.Close(); }
  // Reads the file while g_Log is still open, so the counts rely on entries reaching it before
  // TearDown.
  std::string Log() const { return texfix::ReadText(m_logPath); }

  static TextureD3D* Named(TextureD3D& t, const char* name)
  {
    t.SetName(name);
    return &t;
  }

  std::string m_logPath;
  TextureD3D m_rec[3];         // listed records outlive the manager, which releases them
  // Must stay declared after m_rec: members are destroyed in reverse order, so the manager goes
  // before the records it lists.
  TextureManagerD3D m_manager;
};

TEST_F(TextureManagerTest, NamesDifferingOnlyInCaseShareOneEntry)
{
  TextureD3D& first = m_rec[0];
  TextureD3D& second = m_rec[1];
  EXPECT_EQ(m_manager.AddTexture(Named(first, "Bark")), &first);
  EXPECT_EQ(m_manager.AddTexture(Named(second, "BARK")), &first);
  EXPECT_EQ(m_manager.GetNumTextures(), 1);

  // Starts at a value neither lookup should give, so 0 for the hit and -1 for the miss must have
  // been written by GetTexture.
  int index = 7;
  EXPECT_EQ(m_manager.GetTexture("bark", &index), &first);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(m_manager.GetTexture("leaf", &index), nullptr);
  EXPECT_EQ(index, -1);
}

TEST_F(TextureManagerTest, EntriesAreComparedOverTheirFirst31Characters)
{
  TextureD3D& t = m_rec[0];
  m_manager.AddTexture(Named(t, "short"));
  // A table entry whose name field was filled to the last byte.
  std::memset(g_TextureNames[0].name, 'a', sizeof(g_TextureNames[0].name));
  // The fill left no terminator, so the zero found at index 31 was written by this lookup; the 31
  // letters then match whatever their case.
  EXPECT_EQ(m_manager.GetTexture(std::string(31, 'A').c_str()), &t);
  EXPECT_EQ(g_TextureNames[0].name[31], 0);
  // A longer query is not cut down to 31 characters: with 32 it no longer equals the entry.
  EXPECT_EQ(m_manager.GetTexture(std::string(32, 'a').c_str()), nullptr);
}

TEST_F(TextureManagerTest, PoolRunsOutAboveTheHintAndStartsAgainAfterClear)
{
  TextureD3D* first = m_manager.GetFreeTexture();
  EXPECT_EQ(first, &g_TexturePool[0].texture);
  for (int i = 1; i < ZRN_TEXTURE_POOL_SIZE; ++i)
    ASSERT_EQ(m_manager.GetFreeTexture(), &g_TexturePool[i].texture);

  // Freeing an entry below the hint by hand does not make it reachable: no wrap.
  g_TexturePool[3].inUse = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(m_manager.GetFreeTexture(), nullptr);
  const std::string boxes = testing::internal::GetCapturedStderr();
  EXPECT_EQ(texfix::CountOf(boxes, "[TEXTURE ERROR] Cannot find a free texture slot!"), 1);
  EXPECT_EQ(texfix::CountOf(Log(), "Cannot find a free texture slot!"), 1);

  // Clear frees the entries and also takes the hint back to 0; without the second part the next
  // request would still fail.
  m_manager.Clear();
  EXPECT_EQ(m_manager.GetFreeTexture(), &g_TexturePool[0].texture);
  EXPECT_EQ(g_TexturePool[1].inUse, 0);
}

TEST_F(TextureManagerTest, ClearEmptiesTheTableAndKeepsTheNames)
{
  TextureD3D& a = m_rec[0];
  TextureD3D& b = m_rec[1];
  m_manager.AddTexture(Named(a, "a"));
  m_manager.AddTexture(Named(b, "b"));
  m_manager.Clear();
  EXPECT_EQ(m_manager.GetNumTextures(), 0);
  EXPECT_EQ(g_TextureNames[1].texture, nullptr);
  EXPECT_STREQ(g_TextureNames[1].name, "b");
  // A name left behind by Clear must not count as a hit.
  EXPECT_EQ(m_manager.GetTexture("a"), nullptr);
}

// Every fault is logged each time it happens; its box is shown once until the next Clear.
struct FaultCase {
  // Becomes the last part of the test's name, so it must be unique and a valid identifier part.
  const char* what;
  // Also compared with AddToFullTable to decide whether the table has to be filled first.
  void (*provoke)(TextureManagerD3D&);
  const char* box;
  const char* logLine;
};

void AskForEmptyName(TextureManagerD3D& m) { EXPECT_EQ(m.GetTexture(""), nullptr); }
void AskForNullName(TextureManagerD3D& m) { EXPECT_EQ(m.GetTexture(nullptr), nullptr); }
void AddNull(TextureManagerD3D& m) { EXPECT_EQ(m.AddTexture(nullptr), nullptr); }
// Expects a table that is already full. The name differs from the filler names t0, t1 and so on,
// so the record cannot pass as a duplicate.
void AddToFullTable(TextureManagerD3D& m)
{
  static TextureD3D extra;
  extra.SetName("one too many");
  EXPECT_EQ(m.AddTexture(&extra), nullptr);
}

class TextureManagerFaultTest : public TextureManagerTest,
                                public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TextureManagerFaultTest, BoxOnceThenOnlyLogged)
{
  const FaultCase& c = GetParam();
  // Static because locals of the test body would be destroyed before the fixture's manager, which
  // may still list them.
  static TextureD3D records[ZRN_TEXTURE_TABLE_SIZE];
  if (c.provoke == AddToFullTable)
    for (int i = 0; i < ZRN_TEXTURE_TABLE_SIZE; ++i) {
      // The names must differ: equal ones would share an entry and the table would not fill.
      records[i].SetName(("t" + std::to_string(i)).c_str());
      ASSERT_EQ(m_manager.AddTexture(&records[i]), &records[i]);
    }

  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i)
    c.provoke(m_manager);
  std::string boxes = testing::internal::GetCapturedStderr();
  EXPECT_EQ(texfix::CountOf(boxes, c.box), 1) << boxes;
  // Counted before the fourth fault below, which is logged as well.
  EXPECT_EQ(texfix::CountOf(Log(), c.logLine), 3);
  EXPECT_EQ(texfix::CountOf(Log(), "ERROR: Texture - File: ZRN_TextureManagerD3D, Line: "), 3);

  // A cleared manager shows the box again.
  m_manager.Clear();
  // Clear has emptied the table too, so this fault needs it full again.
  if (c.provoke == AddToFullTable)
    for (int i = 0; i < ZRN_TEXTURE_TABLE_SIZE; ++i)
      m_manager.AddTexture(&records[i]);
  testing::internal::CaptureStderr();
  c.provoke(m_manager);
  boxes = testing::internal::GetCapturedStderr();
  EXPECT_EQ(texfix::CountOf(boxes, c.box), 1);
  m_manager.Clear();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TextureManagerFaultTest,
    ::testing::Values(FaultCase{"EmptyName", AskForEmptyName, "[ERROR] TextureERROR", "> Name is Invalid"},
                      FaultCase{"NullName", AskForNullName, "[ERROR] TextureERROR", "> Name is Invalid"},
                      FaultCase{"NullRecord", AddNull,
                                "[TEXTURE ERROR] Trying to add a NULL texture to the TextureManager!",
                                "> Trying to add a NULL texture to the TextureManager!"},
                      FaultCase{"FullTable", AddToFullTable, "[ERROR] Texture pool is too small!",
                                "> Texture pool is too small!"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.what); });

} // namespace
