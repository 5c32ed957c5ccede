/*
 * Checks the engine's log by writing through LogFile and comparing the text that ends up on disk.
 * The fixture opens the shared g_Log on one path before each test and closes it afterwards.
 * Contents closes the log before reading the file back, so a test calls it last. The fixture tests
 * share that path, which works because opening the log replaces what an earlier test left there.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ZRN_LogFile.h"

namespace {

std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class LogFileTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_log.Open(m_path.c_str())); }
  void TearDown() override { m_log.Close(); }

  std::string Contents()
  {
    // TearDown closes the log again after this, so Close has to accept a log that is already
    // closed.
    m_log.Close();
    return ReadAll(m_path);
  }

  std::string m_path = std::string(ZRN_TEST_OUT) + "/core_log.txt";
  LogFile& m_log = g_Log;  // the macro writes to the engine's log
};

}  // namespace

TEST_F(LogFileTest, WriteAddsNoLineBreak)
{
  EXPECT_TRUE(m_log.Write("Scene"));
  EXPECT_TRUE(m_log.Write("Loaded.\n"));
  EXPECT_TRUE(m_log.Write("File Opened.\n"));
  EXPECT_EQ("SceneLoaded.\nFile Opened.\n", Contents());
}

TEST_F(LogFileTest, ErrorLineNamesTheCategory)
{
  // Error adds no line break of its own, as the "no break" row shows. The numbers 8 and -1 match
  // no category and must come out as Unknown.
  struct Case {
    int category;
    const char* text;
    const char* line;
  } cases[] = {
      {LOG_UNKNOWN, "a\n", "ERROR: Unknown - a\n"},
      {LOG_TEXTURE, "b\n", "ERROR: Texture - b\n"},
      {LOG_MODEL, "no break", "ERROR: Model - no break"},
      {LOG_PATH, "d\n", "ERROR: Path - d\n"},
      {LOG_OBJECT, "e\n", "ERROR: Object - e\n"},
      {LOG_PARTICLE_SYSTEM, "f\n", "ERROR: Particle System - f\n"},
      {LOG_MEMORY, "g\n", "ERROR: Memory - g\n"},
      {LOG_WINDOW, "h\n", "ERROR: Window - h\n"},
      {8, "i\n", "ERROR: Unknown - i\n"},
      {-1, "j\n", "ERROR: Unknown - j\n"},
  };
  std::string expected;
  for (const Case& c : cases) {
    EXPECT_TRUE(m_log.Error(c.text, c.category));
    expected += c.line;
  }
  EXPECT_EQ(expected, Contents());
}

TEST_F(LogFileTest, ErrorAtFormatsUnitLineAndMessage)
{
  // ErrorAt cuts the directory and the extension from the path, and unlike Error it ends the line
  // itself.
  EXPECT_TRUE(m_log.ErrorAt("/src/engine/scene/ZRN_World.cpp", 189, LOG_OBJECT, "Bad %s %d", "node", 7));
  EXPECT_TRUE(m_log.ErrorAt("ZRN_RenderD3D", 12, LOG_WINDOW, "plain"));
  // The macro records the line it stands on, so these two statements must stay on adjacent lines.
  int line = __LINE__ + 1;
  EXPECT_TRUE(ZRN_LOG_ERROR(LOG_MEMORY, "full"));
  EXPECT_EQ("ERROR: Object - File: ZRN_World, Line: 189 > Bad node 7\n"
            "ERROR: Window - File: ZRN_RenderD3D, Line: 12 > plain\n"
            "ERROR: Memory - File: LogFileTest, Line: " +
                std::to_string(line) + " > full\n",
            Contents());
}

TEST_F(LogFileTest, ClosedLogWritesNothing)
{
  m_log.Close();
  EXPECT_FALSE(m_log.Write("lost"));
  EXPECT_FALSE(m_log.Error("lost", LOG_MODEL));
  EXPECT_FALSE(m_log.ErrorAt("ZRN_World", 1, LOG_MODEL, "lost"));
  EXPECT_EQ("", ReadAll(m_path));
}

TEST_F(LogFileTest, OpenReplacesAnEarlierFile)
{
  m_log.Write("old run\n");
  m_log.Close();
  ASSERT_TRUE(m_log.Open(m_path.c_str()));
  m_log.Write("new run\n");
  EXPECT_EQ("new run\n", Contents());
}

TEST(LogFile, OpenFailsForAnUnwritablePlace)
{
  LogFile log;
  EXPECT_FALSE(log.Open("/nonexistent-dir/zrn.log"));
  EXPECT_FALSE(log.Write("x"));
}
