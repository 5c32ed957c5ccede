// Windows command lines: joining arguments into one line and splitting a line into
// arguments, by the rules the Microsoft C runtime reads them with.
#pragma once

#include <string>
#include <vector>

// Each argument that is empty or holds a blank, a tab or a double quote is put in double
// quotes; inside, a quote becomes \" and the backslashes right before a quote (or before the
// closing quote) are doubled.
std::string JoinWindowsCommandLine(const std::vector<std::string>& arguments);

// Blanks and tabs separate arguments outside quotes; 2n backslashes before a quote give n
// backslashes and the quote opens or closes a quoted part, 2n+1 give n backslashes and a
// literal quote; other backslashes are kept.
std::vector<std::string> SplitWindowsCommandLine(const char* line);
