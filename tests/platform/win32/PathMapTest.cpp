/*
 * Checks how Windows path names are mapped to relative ones, then writes and reads back a file
 * through OpenMappedFile.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PathMap.h"

TEST(PathMap, WindowsNamesBecomeRelativeToTheCurrentDirectory)
{
  // A drive and leading backslashes are dropped and the remaining backslashes become slashes; a
  // bare drive or root gives ".", and a path starting with a slash stays unchanged.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\", "."},
      {"C:", "."},
      {"C:\\\\Tree.lgt", "Tree.lgt"},
      {"C:\\scene\\tree.lgt", "scene/tree.lgt"},
      {"c:/scene/tree.lgt", "scene/tree.lgt"},
      {"D:models\\a.cmf", "models/a.cmf"},
      {"\\data\\x.wav", "data/x.wav"},
      {"models\\a.cmf", "models/a.cmf"},
      {"zrn.log", "zrn.log"},
      {"/tmp/zrn.log", "/tmp/zrn.log"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, MapWindowsPath(c.in)) << c.in;
  EXPECT_EQ("", MapWindowsPath(nullptr));
}

TEST(PathMap, OpenMappedFileDropsTheTextFlag)
{
  std::string path = std::string(ZRN_TEST_OUT) + "/pathmap.txt";
  FILE* f = OpenMappedFile(path.c_str(), "wt");
  ASSERT_NE(nullptr, f);
  std::fputs("line\n", f);
  std::fclose(f);
  f = OpenMappedFile(path.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  char buf[8] = {};
  // Four letters and a single newline make five bytes; a carriage return would make six.
  EXPECT_EQ(5u, std::fread(buf, 1, sizeof(buf), f));
  std::fclose(f);
  EXPECT_STREQ("line\n", buf);
  EXPECT_EQ(nullptr, OpenMappedFile("C:\\no-such-dir\\x.bin", "rb"));
}
