/*
 * Turns the registry table into text and back, and moves that text to and from disk. Writing goes
 * through FormatRegistry and then ReplaceFileAtomically; reading goes through ReadRegistryFile and
 * then ParseRegistry, which works line by line with a Cursor and counts the lines it cannot use.
 * The Append and Parse helpers are pairs, so a change to an escape or a value form has to be made
 * on both sides. StampOf lets a caller notice that the file has changed. Apart from the write
 * hook, no state is kept between calls.
 */
#include "RegistryFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "winreg.h"

namespace win32 {

namespace {

// Tested twice in ReadRegistryFile: against the size reported at opening and against the bytes
// actually read.
constexpr size_t kMaxFileBytes = 16u << 20;

// Atomic because it may be set on one thread while another is writing the file.
std::atomic<RegistryWriteHook> g_writeHook{nullptr};

// Folds ASCII letters only and ignores the locale, so names compare alike on every system; bytes
// of UTF-8 sequences stay as they are.
char Lower(char c)
{
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The value of a hex digit in either case, or -1. Callers test for a negative result before they
// shift.
int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

const char kHex[] = "0123456789abcdef";

// Takes an unsigned char on purpose: as a signed char, a byte from 0x80 up would be negative and
// pass the test for being below 0x20.
bool IsControl(unsigned char c)
{
  return c < 0x20 || c == 0x7f;
}

// ---- Writing ----------------------------------------------------------------------------

void AppendQuoted(std::string& out, const char* bytes, size_t size)
{
  out += '"';
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = (unsigned char)bytes[i];
    switch (c) {
    case '\\': out += "\\\\"; break;
    case '"': out += "\\\""; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (IsControl(c)) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out += char(c);
      }
    }
  }
  out += '"';
}

// Path bytes are escaped with '%' because the backslash is the separator here. "100%" becomes
// "100%25", and ']' becomes "%5d" so that it cannot be taken for the end of the section.
void AppendPath(std::string& out, const std::string& path)
{
  for (char ch : path) {
    unsigned char c = (unsigned char)ch;
    if (c == '%' || c == ']' || IsControl(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

// A string that reads back as exactly these bytes through the sz: form.
bool IsPlainString(const std::vector<BYTE>& data)
{
  if (data.empty() || data.back() != 0)
    return false;
  // The search leaves out the last byte, the terminator. A lone zero byte therefore counts as the
  // empty string and is written as sz:"".
  return std::memchr(data.data(), 0, data.size() - 1) == nullptr;
}

// Picks the most readable form that keeps type and bytes exact, and falls back to hex for the
// rest. The branch tests must match what ParseValueLine rebuilds.
void AppendValue(std::string& out, const RegistryValue& value)
{
  if (value.name.empty())
    out += '@';
  else
    AppendQuoted(out, value.name.data(), value.name.size());
  out += '=';
  if (value.type == REG_DWORD && value.data.size() == 4) {
    // Bytes are stored lowest first: 3c 00 00 00 gives 0x3c and the text dword:0000003c. Shifting
    // makes the result independent of the machine's byte order.
    DWORD v = DWORD(value.data[0]) | DWORD(value.data[1]) << 8 | DWORD(value.data[2]) << 16 |
              DWORD(value.data[3]) << 24;
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", unsigned(v));
    out += text;
  } else if (value.type == REG_SZ && IsPlainString(value.data)) {
    out += "sz:";
    // The terminating zero is left out here, and ParseValueLine puts it back.
    AppendQuoted(out, reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1);
  } else {
    char text[24];
    std::snprintf(text, sizeof text, "hex(%x):", unsigned(value.type));
    out += text;
    for (size_t i = 0; i < value.data.size(); ++i) {
      if (i)
        out += ',';
      out += kHex[value.data[i] >> 4];
      out += kHex[value.data[i] & 15];
    }
  }
  out += '\n';
}

// ---- Reading ----------------------------------------------------------------------------

// A line being parsed: the text and a read position.
struct Cursor {
  // A reference, so the line must outlive the cursor.
  const std::string& s;
  size_t at = 0;
  bool End() const { return at >= s.size(); }
  char Peek() const { return End() ? '\0' : s[at]; }
  bool Take(char c)
  {
    // Peek returns a zero byte at the end, so the End test is needed to tell that from a real zero
    // byte in the line.
    if (Peek() != c || End())
      return false;
    ++at;
    return true;
  }
  // Moves on only when the whole word matches, which lets ParseValueLine try one prefix after
  // another from the same position.
  bool TakeWord(const char* word)
  {
    size_t n = std::strlen(word);
    if (s.compare(at, n, word) != 0)
      return false;
    at += n;
    return true;
  }
  void SkipBlanks()
  {
    while (!End() && (s[at] == ' ' || s[at] == '\t'))
      ++at;
  }
};

// Reads a quoted string and leaves the cursor after the closing quote. A missing quote, an unknown
// escape or an incomplete \x fails the whole string; out may then hold a part of it.
bool ParseQuoted(Cursor& c, std::string& out)
{
  if (!c.Take('"'))
    return false;
  out.clear();
  while (!c.End()) {
    char ch = c.s[c.at++];
    if (ch == '"')
      return true;
    if (ch != '\\') {
      out += ch;
      continue;
    }
    if (c.End())
      return false;
    char e = c.s[c.at++];
    switch (e) {
    case '\\': out += '\\'; break;
    case '"': out += '"'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'x': {
      if (c.at + 2 > c.s.size())
        return false;
      int hi = HexDigit(c.s[c.at]), lo = HexDigit(c.s[c.at + 1]);
      if (hi < 0 || lo < 0)
        return false;
      out += char(hi << 4 | lo);
      c.at += 2;
      break;
    }
    default:
      return false;
    }
  }
  return false;
}

// Reads digits up to the first character that is not hex. With at most 8 digits the value fits 32
// bits; one digit more fails instead of overflowing, and so does having none.
bool ParseHexNumber(Cursor& c, unsigned maxDigits, DWORD& value)
{
  unsigned digits = 0;
  value = 0;
  while (!c.End() && HexDigit(c.Peek()) >= 0) {
    if (++digits > maxDigits)
      return false;
    value = value << 4 | DWORD(HexDigit(c.s[c.at++]));
  }
  return digits > 0;
}

// Parses one value from start to the end of the line; anything but blanks after it is an error. On
// failure value may be half filled, so the caller has to discard it.
bool ParseValueLine(const std::string& line, size_t start, RegistryValue& value)
{
  Cursor c{line, start};
  if (c.Take('@')) {
    value.name.clear();
  } else if (!ParseQuoted(c, value.name) || value.name.empty()) {
    return false;
  }
  c.SkipBlanks();
  if (!c.Take('='))
    return false;
  c.SkipBlanks();
  value.data.clear();
  if (c.TakeWord("dword:")) {
    DWORD v;
    size_t digitsAt = c.at;
    // Exactly eight digits are required, so dword:3c is refused.
    if (!ParseHexNumber(c, 8, v) || c.at - digitsAt != 8)
      return false;
    value.type = REG_DWORD;
    value.data = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  } else if (c.TakeWord("sz:")) {
    std::string text;
    if (!ParseQuoted(c, text))
      return false;
    value.type = REG_SZ;
    value.data.assign(text.begin(), text.end());
    value.data.push_back(0);
  } else if (c.TakeWord("hex(")) {
    if (!ParseHexNumber(c, 8, value.type) || !c.Take(')') || !c.Take(':'))
      return false;
    c.SkipBlanks();
    bool first = true;
    // Pairs are separated by single commas. "01,ff" gives two bytes, nothing after the colon gives
    // an empty value, and "01," fails because no pair follows the comma.
    while (!c.End() && c.Peek() != ' ' && c.Peek() != '\t') {
      if (!first && !c.Take(','))
        return false;
      if (c.at + 2 > line.size())
        return false;
      int hi = HexDigit(line[c.at]), lo = HexDigit(line[c.at + 1]);
      if (hi < 0 || lo < 0)
        return false;
      value.data.push_back(BYTE(hi << 4 | lo));
      c.at += 2;
      first = false;
    }
  } else {
    return false;
  }
  c.SkipBlanks();
  return c.End();
}

bool ParseSection(const std::string& line, size_t start, std::string& path)
{
  // The last ']' closes the section, so an unescaped one typed into a path by hand is still read
  // as part of it.
  size_t close = line.rfind(']');
  if (close == std::string::npos || close < start + 1)
    return false;
  for (size_t i = close + 1; i < line.size(); ++i)
    if (line[i] != ' ' && line[i] != '\t')
      return false;
  std::string raw;
  for (size_t i = start + 1; i < close; ++i) {
    char ch = line[i];
    if (ch == '%') {
      // Both digits must lie before the closing bracket: "[a%5]" is refused.
      if (i + 2 >= close)
        return false;
      int hi = HexDigit(line[i + 1]), lo = HexDigit(line[i + 2]);
      if (hi < 0 || lo < 0)
        return false;
      raw += char(hi << 4 | lo);
      i += 2;
    } else if (IsControl((unsigned char)ch)) {
      return false;
    } else {
      raw += ch;
    }
  }
  // Raw zero bytes were refused above as control bytes; this catches %00. The registry calls take
  // paths as C strings, which could not name such a key.
  if (raw.find('\0') != std::string::npos)
    return false;
  path = NormalizeKeyPath(raw);
  return true;
}

// The index of the key of that path, added when missing.
long KeyIndex(RegistryKeys& keys, const std::string& path)
{
  for (size_t i = 0; i < keys.size(); ++i)
    if (SameName(keys[i].path, path))
      return long(i);
  keys.push_back(RegistryKey{path, {}});
  return long(keys.size() - 1);
}

// HOME comes first, then the user's entry in the password database; "" when neither names a
// folder.
std::string HomeFolder()
{
  const char* home = std::getenv("HOME");
  if (home && *home)
    return home;
  if (passwd* entry = getpwuid(getuid()))
    if (entry->pw_dir && *entry->pw_dir)
      return entry->pw_dir;
  return std::string();
}

// "settings.ini" gives ".", "/settings.ini" gives "/" and "/a/b" gives "/a".
std::string FolderOf(const std::string& path)
{
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

// mkdir -p with private folders.
bool MakeFolders(const std::string& folder)
{
  struct stat st;
  if (stat(folder.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode);
  std::string parent = FolderOf(folder);
  // The recursion ends at a folder that exists, or where FolderOf returns its own argument, as it
  // does for "/" and ".".
  if (parent != folder && !MakeFolders(parent))
    return false;
  // EEXIST counts as success because another process may create the folder between stat and mkdir.
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
// interrupted by a signal is repeated.
bool WriteAll(int fd, const std::string& bytes)
{
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

} // namespace

bool SameName(const std::string& a, const std::string& b)
{
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i]))
      return false;
  return true;
}

std::string NormalizeKeyPath(const std::string& path)
{
  std::string out;
  size_t start = 0;
  // The bound includes path.size(), so the last component is handled too: find returns npos, end
  // becomes the size, and start then moves past it and ends the loop.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos)
      end = path.size();
    if (end > start) {
      if (!out.empty())
        out += '\\';
      out.append(path, start, end - start);
    }
    start = end + 1;
  }
  return out;
}

std::string RegistryFilePath()
{
  const char* file = std::getenv("ZRN_REGISTRY_FILE");
  if (file && *file)
    return file;
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored and the home folder used instead, so the file does not
  // depend on the current directory.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    std::string home = HomeFolder();
    if (home.empty())
      return std::string();
    base = home + "/.config";
  }
  return base + "/glimmerkin/registry.ini";
}

std::string FormatRegistry(const RegistryKeys& keys)
{
  std::string out =
      "# Per-user settings of Glimmerkin (the registry of HKEY_CURRENT_USER).\n"
      "# Rewritten whole on every change; see platform/win32/RegistryFile.h for the format.\n";
  for (const RegistryKey& key : keys) {
    out += "\n[";
    AppendPath(out, key.path);
    out += "]\n";
    for (const RegistryValue& value : key.values)
      AppendValue(out, value);
  }
  return out;
}

RegistryKeys ParseRegistry(const std::string& text, int& damagedLines)
{
  RegistryKeys keys;
  damagedLines = 0;
  long current = -1; // index of the section being read, -1 before any (or after a bad one)
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Such a line is not even parsed, because it could look complete: hex(3):01,ff,00 cut after
    // "ff" would read as a valid two-byte value.
    if (end == std::string::npos) {
      // Every line written ends with a newline: a last line without one was cut off.
      if (text.find_first_not_of(" \t\r", start) != std::string::npos)
        ++damagedLines;
      break;
    }
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Accepts files saved with CRLF line ends. No data is lost, as a carriage return inside a
    // name, string or path is written escaped.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#' || line[first] == ';')
      continue;
    if (line[first] == '[') {
      std::string path;
      if (ParseSection(line, first, path)) {
        current = KeyIndex(keys, path);
      } else {
        // Without this reset, the values below a damaged section line would land in the section
        // before it. They are counted as damaged instead.
        current = -1;
        ++damagedLines;
      }
      continue;
    }
    // Made anew for each line, so nothing from a failed parse carries over into the next value.
    RegistryValue value;
    if (current < 0 || !ParseValueLine(line, first, value)) {
      ++damagedLines;
      continue;
    }
    // The reference stays valid because keys does not grow while it is in use.
    std::vector<RegistryValue>& values = keys[size_t(current)].values;
    bool replaced = false;
    for (RegistryValue& old : values)
      if (SameName(old.name, value.name)) {
        old = std::move(value);
        replaced = true;
        break;
      }
    if (!replaced)
      values.push_back(std::move(value));
  }
  return keys;
}

FileStamp StampOf(const std::string& path)
{
  FileStamp stamp;
  struct stat st;
  // An empty path or a failed stat gives the default stamp, so two looks at a missing file compare
  // equal.
  if (path.empty() || stat(path.c_str(), &st) != 0)
    return stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  // A file renamed into place brings its own inode, which can show a replacement even when size
  // and time are equal.
  stamp.inode = st.st_ino;
  stamp.size = (unsigned long long)st.st_size;
  stamp.modifiedSeconds = st.st_mtim.tv_sec;
  stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
  return stamp;
}

bool ReadRegistryFile(const std::string& path, std::string& text)
{
  text.clear();
  int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  // fstat looks at the file actually opened, not at whatever the path names by now. Directories
  // and other non-regular files are refused.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  if (size_t(st.st_size) > kMaxFileBytes) {
    std::fprintf(stderr, "registry: %s is larger than %zu bytes; it is not read\n",
                 path.c_str(), kMaxFileBytes);
    close(fd);
    return false;
  }
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      close(fd);
      text.clear();
      return false;
    }
    if (n == 0)
      break;
    text.append(buffer, size_t(n));
    // Checked again while reading, since the file may grow after fstat.
    if (text.size() > kMaxFileBytes) {
      close(fd);
      text.clear();
      return false;
    }
  }
  close(fd);
  return true;
}

// The order matters: write, hook, fsync, close, rename, then sync the folder. Readers that open
// path see either the old content or the new, never a part.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes)
{
  if (path.empty())
    return false;
  std::string folder = FolderOf(path);
  if (!MakeFolders(folder)) {
    std::fprintf(stderr, "registry: cannot make the folder %s: %s\n", folder.c_str(),
                 std::strerror(errno));
    return false;
  }
  // The temporary file is in the same folder because rename can replace a file atomically only
  // within one file system.
  std::string temp = path + ".XXXXXX";
  // mkostemp fills in the X characters in place, so temp holds the real name from here on.
  int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "registry: cannot write beside %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  // Loaded once, so the pointer tested is the one called even if the hook is changed meanwhile.
  RegistryWriteHook hook = g_writeHook.load();
  if (ok && hook)
    ok = hook(temp.c_str());
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // an incomplete file.
  ok = ok && fsync(fd) == 0;
  // close stands on the left of && so that the descriptor is released even when an earlier step
  // failed.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::fprintf(stderr, "registry: writing %s failed; the file is left as it was\n",
                 path.c_str());
    unlink(temp.c_str());
    return false;
  }
  // The rename itself is an entry in the folder, so the folder is synced to make it last through a
  // crash. The new file is already in place here, and the result is true whether or not the folder
  // can be opened.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

void SetRegistryWriteHook(RegistryWriteHook hook)
{
  g_writeHook.store(hook);
}

} // namespace win32
