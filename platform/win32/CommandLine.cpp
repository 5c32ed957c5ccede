/*
 * Builds one Windows-style command line from separate arguments, takes such a line apart again,
 * and gives the process its own line in that form. GetCommandLineA cuts /proc/self/cmdline at its
 * NUL bytes and passes the pieces to JoinWindowsCommandLine. SplitWindowsCommandLine undoes that
 * quoting, so joined arguments come back unchanged.
 */
#include "CommandLine.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "winbase.h"

std::string JoinWindowsCommandLine(const std::vector<std::string>& arguments)
{
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (i > 0)
      line += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
      line += arg;
      continue;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
      // Backslashes are held back until the next character shows whether they need escaping: one
      // before a quote comes out as three, one before a letter stays one.
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"')
        line.append(backslashes * 2 + 1, '\\');
      else
        line.append(backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    // Without the doubling, a trailing backslash would escape the closing quote.
    line.append(backslashes * 2, '\\');
    line += '"';
  }
  return line;
}

std::vector<std::string> SplitWindowsCommandLine(const char* line)
{
  std::vector<std::string> arguments;
  if (!line)
    return arguments;
  const char* p = line;
  for (;;) {
    while (*p == ' ' || *p == '\t')
      ++p;
    if (!*p)
      break;
    std::string arg;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t backslashes = 0;
        while (*p == '\\') {
          ++backslashes;
          ++p;
        }
        if (*p == '"') {
          arg.append(backslashes / 2, '\\');
          // An even count leaves the quote unread, so the next pass treats it as a delimiter.
          if (backslashes % 2) {
            arg += '"';
            ++p;
          }
        } else {
          arg.append(backslashes, '\\');
        }
        continue;
      }
      if (*p == '"') {
        if (quoted && p[1] == '"') { // "" inside quotes is one literal quote
          arg += '"';
          p += 2;
          continue;
        }
        quoted = !quoted;
        ++p;
        continue;
      }
      arg += *p++;
    }
    arguments.push_back(arg);
  }
  return arguments;
}

LPSTR WINAPI GetCommandLineA()
{
  static std::string line;
  static std::once_flag once;
  std::call_once(once, [] {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < raw.size()) {
      size_t end = raw.find('\0', start);
      if (end == std::string::npos)
        end = raw.size();
      arguments.push_back(raw.substr(start, end - start));
      start = end + 1;
    }
    line = JoinWindowsCommandLine(arguments);
  });
  // The string is static, so the pointer stays valid between calls.
  return &line[0];
}
