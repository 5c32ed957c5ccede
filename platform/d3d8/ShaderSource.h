// Engine shader texts: wrapping them in the register contract, compiling them, and the
// constants a pixel shader declares with "//def" lines.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <vector>

namespace d3dgl {

// The complete GLSL of an engine vertex or pixel shader text (ShaderInterface.h).
std::string WrapUserVertexShader(const char* text);
std::string WrapUserPixelShader(const char* text);

// Compiles one stage; 0 on failure, with the compiler's log in `log` when given.
GLuint CompileShaderStage(GLenum type, const std::string& source, std::string* log);

struct PixelShaderDef {
  int reg;
  float value[4];
};
// The "//def cN x y z w" lines of a pixel shader text, in order (malformed lines are skipped).
std::vector<PixelShaderDef> ParsePixelShaderDefs(const char* text);

}  // namespace d3dgl
