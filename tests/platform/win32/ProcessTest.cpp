/*
 * Checks the layer that offers Win32 process calls on a POSIX system: command lines, version,
 * modules, child processes and the current directory. Join and split are tested as inverses on a
 * table of cases, and then split is applied to the running process's own command line. The other
 * tests call the API directly and check both the result and the last-error code. They run in one
 * process, so a test that changes process-wide state has to put it back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "windows.h"

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string line;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, ArgumentsAreJoinedAsWindowsWritesThemAndReadBackTheSame)
{
  const CommandLineCase& c = GetParam();
  EXPECT_EQ(JoinWindowsCommandLine(c.arguments), c.line);
  EXPECT_EQ(SplitWindowsCommandLine(c.line.c_str()), c.arguments);
}

// Backslashes are doubled only in front of a quote: `C:\a dir\` needs quotes for its blank, so its
// last backslash becomes two, or it would escape the closing quote. `C:\dir\file` stays as it is.
// An empty argument must be written as `""` or it would vanish on the way back.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Plain", {"/opt/saver/Glimmerkin", "/s"}, "/opt/saver/Glimmerkin /s"},
        CommandLineCase{"ProgramWithBlanks",
                        {"/home/a user/Glimmerkin", "/p", "1234"},
                        "\"/home/a user/Glimmerkin\" /p 1234"},
        CommandLineCase{"EmptyArgument", {"prog", ""}, "prog \"\""},
        CommandLineCase{"Quote", {"prog", "say \"hi\""}, "prog \"say \\\"hi\\\"\""},
        CommandLineCase{"BackslashesBeforeTheClosingQuote", {"C:\\a dir\\"}, "\"C:\\a dir\\\\\""},
        CommandLineCase{"BackslashesElsewhere", {"C:\\dir\\file"}, "C:\\dir\\file"},
        CommandLineCase{"Tab", {"a\tb"}, "\"a\tb\""}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

TEST(CommandLine, SplittingTakesRunsOfBlanksAndQuotedParts)
{
  // A closing quote does not end an argument, only a blank outside quotes does: `"b c"d` gives the
  // single argument `b cd`.
  EXPECT_EQ(SplitWindowsCommandLine("  a   \"b c\"d\t e "),
            (std::vector<std::string>{"a", "b cd", "e"}));
  EXPECT_EQ(SplitWindowsCommandLine(""), std::vector<std::string>{});
  EXPECT_EQ(SplitWindowsCommandLine(nullptr), std::vector<std::string>{});
}

TEST(CommandLine, TheProcessCommandLineReadsBackAsItsArguments)
{
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  // Each argument in the file ends with a zero byte. For `a\0bc\0` the loop takes 0 to 1 and 2 to
  // 4, then stops at start 5, the size. Empty arguments are kept as empty strings.
  for (size_t start = 0; start < raw.size();) {
    size_t end = raw.find('\0', start);
    arguments.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  const char* line = GetCommandLineA();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(SplitWindowsCommandLine(line), arguments);
  EXPECT_EQ(GetCommandLineA(), line); // one string for the whole run
}

TEST(Version, TheSystemIsOfTheNtFamily)
{
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
  EXPECT_GE(info.dwMajorVersion, 5u);
  OSVERSIONINFOA small{};
  // A structure size one byte short must be refused, not partly filled.
  small.dwOSVersionInfoSize = sizeof small - 1;
  EXPECT_FALSE(GetVersionExA(&small));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Modules, TheSystemLibrariesOfTheOriginalAreMissingAndRealOnesLoad)
{
  for (const char* name : {"MPR.DLL", "PASSWORD.CPL"}) {
    // Clearing the error first shows that the code read below was set by this load.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND)) << name;
  }
  HMODULE libm = LoadLibraryA("libm.so.6");
  ASSERT_NE(libm, nullptr);
  auto cosine = reinterpret_cast<double (*)(double)>(reinterpret_cast<void*>(GetProcAddress(libm, "cos")));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(GetProcAddress(libm, "PwdChangePasswordA"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(libm));
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  char path[4096];
  EXPECT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
  EXPECT_EQ(path[0], '/');
}

TEST(Processes, TheMissingPreviewHostFailsToStartAndRealProgramsRun)
{
  // The command line is a writable array because CreateProcessA takes a non-const pointer.
  char host[] = "Scrprev";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  SetLastError(0);
  EXPECT_FALSE(CreateProcessA(nullptr, host, nullptr, nullptr, FALSE,
                              CREATE_DEFAULT_ERROR_MODE | CREATE_NEW_PROCESS_GROUP, nullptr,
                              nullptr, &startup, &info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  char command[] = "sh -c \"exit 0\"";
  ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info));
  EXPECT_NE(info.dwProcessId, 0u);
  EXPECT_EQ(WaitForInputIdle(info.hProcess, 2000), WAIT_FAILED); // no window to wait for
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), DWORD(WAIT_OBJECT_0));
  EXPECT_TRUE(CloseHandle(info.hProcess));
  // The first close ended the handle, so the same value must now be refused.
  EXPECT_FALSE(CloseHandle(info.hProcess));
}

TEST(Directories, TheCurrentDirectoryTakesAWindowsStyleNameWithItsTrailingSeparator)
{
  char before[4096];
  ASSERT_GT(GetCurrentDirectoryA(sizeof before, before), 0u);
  std::string dir = std::string(ZRN_TEST_OUT) + "/install dir";
  // The mkdir results are ignored because the folders may exist from an earlier run; a real
  // failure shows when the directory is set.
  mkdir(ZRN_TEST_OUT, 0755);
  mkdir(dir.c_str(), 0755);
  std::string windowsStyle = std::string(ZRN_TEST_OUT) + "\\install dir\\";
  ASSERT_TRUE(SetCurrentDirectoryA(windowsStyle.c_str()));
  char now[4096];
  DWORD length = GetCurrentDirectoryA(sizeof now, now);
  EXPECT_EQ(length, DWORD(std::strlen(now)));
  EXPECT_EQ(std::string(now).substr(std::string(now).size() - 11), "install dir");
  // On success the length leaves out the terminating zero, but the size needed includes it, hence
  // the one more.
  EXPECT_EQ(GetCurrentDirectoryA(3, now), length + 1); // too small: the size needed
  EXPECT_FALSE(SetCurrentDirectoryA("/no/such/directory\\"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  // The current directory belongs to the whole process, so later tests would otherwise run in this
  // folder.
  ASSERT_TRUE(SetCurrentDirectoryA(before));
}
