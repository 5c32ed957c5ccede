#pragma once
// Draw faults of the renderer's drawing units (the render queue, the immediate primitives
// and the quad batch): one error line in the engine log under the renderer's unit name and
// the same message, with a line break, on standard output. The caller then stops drawing
// what failed, or goes on, as each operation says.

#include <cstdio>

#include "ZRN_LogFile.h"

inline void ReportRenderFault(int line, int category, const char* message)
{
  g_Log.ErrorAt("ZRN_RenderD3D", line, category, "%s", message);
  std::printf("%s\n", message);
}

#define ZRN_RENDER_FAULT(category, message) ReportRenderFault(__LINE__, (category), (message))
