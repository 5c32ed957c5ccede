// GLSL text of the generated fixed-function stages.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "FixedFunctionKey.h"

namespace d3dgl {

std::string GenerateVertexStage(const FixedFunctionVertexKey& key);
std::string GeneratePixelStage(const FixedFunctionPixelKey& key);

// printf-style append, for the generators.
inline void Append(std::string& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
inline void Append(std::string& s, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  s += buf;
}

}  // namespace d3dgl
