/*
 * Keeps one text stream in m_pFile, null while no log is open, in which case the writers return
 * false and do nothing. ErrorAt builds a full line and passes it to Error, which adds the category
 * prefix and flushes.
 */
#include "ZRN_LogFile.h"

#include <cstdarg>
#include <cstring>

#include "PathMap.h"

const char* const g_LogCategoryNames[LOG_NUM_CATEGORIES] = {
    "Unknown", "Texture", "Model", "Path", "Object", "Particle System", "Memory", "Window"};

LogFile g_Log;

LogFile::~LogFile()
{
  Close();
}

bool LogFile::Open(const char* name)
{
  // The earlier stream is closed first, so a failed open leaves no log at all.
  Close();
  m_pFile = OpenMappedFile(name, "wt");
  return m_pFile != nullptr;
}

void LogFile::Close()
{
  if (m_pFile) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
  }
}

bool LogFile::Write(const char* text)
{
  if (!m_pFile)
    return false;
  std::fputs(text ? text : "", m_pFile);
  std::fflush(m_pFile);
  return true;
}

bool LogFile::Error(const char* text, int category)
{
  if (!m_pFile)
    return false;
  // The range test covers negative values too, so the table is never indexed outside 0..7.
  const char* name = category >= 0 && category < LOG_NUM_CATEGORIES ? g_LogCategoryNames[category]
                                                                     : g_LogCategoryNames[LOG_UNKNOWN];
  std::fprintf(m_pFile, "ERROR: %s - %s", name, text ? text : "");
  std::fflush(m_pFile);
  return true;
}

bool LogFile::ErrorAt(const char* unit, int line, int category, const char* format, ...)
{
  if (!m_pFile)
    return false;

  // Bare unit name: after the last separator, before the last '.'.
  char name[64] = "";
  if (unit) {
    const char* base = unit;
    for (const char* p = unit; *p; ++p)
      if (*p == '/' || *p == '\\')
        base = p + 1;
    size_t len = std::strlen(base);
    const char* dot = std::strrchr(base, '.');
    // For "engine/scene/ZRN_World.cpp" the base is 13 characters long and the dot cuts it to 9.
    if (dot)
      len = (size_t)(dot - base);
    if (len >= sizeof(name))
      len = sizeof(name) - 1;
    std::memcpy(name, base, len);
    name[len] = '\0';
  }

  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);

  // Large enough for a 63-character unit, a 1023-character message and the fixed text, so the line
  // break survives.
  char text[1200];
  std::snprintf(text, sizeof(text), "File: %s, Line: %d > %s\n", name, line, message);
  return Error(text, category);
}
