// The engine log: one text file ("zrn.log", opened by the facade) that every subsystem writes
// progress lines and categorised error lines into. Every write is flushed at once.
//
// Callers format their own lines: a progress line as "%s\n" through Write, an error as
// "File: %s, Line: %d > %s\n" (source unit such as ZRN_World, source line, message) through
// Error with a category. ErrorAt and the ZRN_LOG_ERROR macro do that formatting in one place.
#pragma once

#include <cstdio>

enum LogCategory {
  LOG_UNKNOWN = 0,
  LOG_TEXTURE = 1,
  LOG_MODEL = 2,
  LOG_PATH = 3,
  LOG_OBJECT = 4,
  LOG_PARTICLE_SYSTEM = 5,
  LOG_MEMORY = 6,
  LOG_WINDOW = 7,
  LOG_NUM_CATEGORIES = 8
};

// "Unknown", "Texture", "Model", "Path", "Object", "Particle System", "Memory", "Window".
extern const char* const g_LogCategoryNames[LOG_NUM_CATEGORIES];

class LogFile {
public:
  LogFile() : m_pFile(nullptr) {}
  ~LogFile();  // closes a log still open when the library goes away
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens (replacing) the file for writing in text mode; Windows-style names are mapped.
  bool Open(const char* name);
  void Close();
  bool IsOpen() const { return m_pFile != nullptr; }

  // Appends the text as it is (no line break is added). False when no log is open.
  bool Write(const char* text);
  // Appends "ERROR: <category name> - <text>". A category outside 0..7 is named "Unknown".
  bool Error(const char* text, int category);

  // Error with the text "File: <unit>, Line: <line> > <message>\n", the message formatted
  // printf-style. The unit is reduced to its bare name without extension, so __FILE__ gives
  // "ZRN_World" for engine/scene/ZRN_World.cpp.
  bool ErrorAt(const char* unit, int line, int category, const char* format, ...)
      __attribute__((format(printf, 5, 6)));

private:
  FILE* m_pFile;
};

extern LogFile g_Log;

// ZRN_LOG_ERROR(LOG_MODEL, "Could not load %s", name): an error line of the calling unit.
#define ZRN_LOG_ERROR(category, ...) g_Log.ErrorAt(__FILE__, __LINE__, (category), __VA_ARGS__)
