/*
 * Turns engine shader texts into complete GLSL, compiles single stages and reads constant
 * definitions out of pixel shader text. Each wrapper puts the version, shared blocks and a prelude
 * before the text and an epilogue after it, giving a string ready for CompileShaderStage.
 * ParsePixelShaderDefs is pure text scanning and needs no GL context.
 */
#include "ShaderSource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ShaderInterface.h"

namespace d3dgl {

std::string WrapUserVertexShader(const char* text) {
  std::string s = kGLSLVersion;
  s += kFrameBlockGLSL;
  s += kVertexCommonGLSL;
  s += kUserVertexPrelude;
  // The rename leaves the name main free for the epilogue, which follows the #undef; #line
  // restarts line numbering so compiler messages refer to the engine's text.
  s += "#define main zrn_UserMain\n#line 1\n";
  s += text;
  s += "\n#undef main\n";
  s += kUserVertexEpilogue;
  return s;
}

std::string WrapUserPixelShader(const char* text) {
  std::string s = kGLSLVersion;
  s += kFrameBlockGLSL;
  s += kPixelCommonGLSL;
  s += kUserPixelPrelude;
  s += "#define main zrn_UserMain\n#line 1\n";
  s += text;
  s += "\n#undef main\n";
  s += kUserPixelEpilogue;
  return s;
}

GLuint CompileShaderStage(GLenum type, const std::string& source, std::string* log) {
  GLuint shader = glCreateShader(type);
  const char* src = source.c_str();
  glShaderSource(shader, 1, &src, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  if (log) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one character is allocated so that &(*log)[0] is writable even for an empty log;
    // GL's terminating NUL is dropped afterwards.
    log->assign(size_t(length > 1 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, &(*log)[0]);
    if (!log->empty() && log->back() == '\0') log->pop_back();
  }
  glDeleteShader(shader);
  return 0;
}

std::vector<PixelShaderDef> ParsePixelShaderDefs(const char* text) {
  std::vector<PixelShaderDef> defs;
  if (!text) return defs;
  for (const char* p = std::strstr(text, "//def"); p; p = std::strstr(p + 5, "//def")) {
    const char* q = p + 5;
    while (*q == ' ' || *q == '\t') ++q;
    if (*q != 'c') continue;
    char* end = nullptr;
    long reg = std::strtol(q + 1, &end, 10);
    if (end == q + 1 || reg < 0 || reg >= kPixelShaderConstants) continue;
    PixelShaderDef def;
    def.reg = int(reg);
    const char* r = end;
    bool ok = true;
    // Blanks and commas both separate values: "//def c3 1, 0.5 0 1" gives reg 3 and {1, 0.5, 0,
    // 1}. Fewer than four numbers discard the definition.
    for (float& v : def.value) {
      while (*r == ' ' || *r == '\t' || *r == ',') ++r;
      char* e = nullptr;
      v = std::strtof(r, &e);
      if (e == r) {
        ok = false;
        break;
      }
      r = e;
    }
    if (ok) defs.push_back(def);
  }
  return defs;
}

}  // namespace d3dgl
