/*
 * Links vertex and pixel shader objects into programs on demand and keeps the results, failures
 * included, in a map keyed by both names. Get tries the previous pair first, then the map, then
 * Link, which also makes the new program current through the state cache. ForgetShader has to run
 * for a shader before its name can be reused, or a new shader could be given an old program.
 */
#include "ProgramCache.h"

#include <cstdio>
#include <string>

#include "GLStateCache.h"
#include "ShaderInterface.h"

namespace d3dgl {
namespace {

// A program without this block, or whose block was optimised away, reports GL_INVALID_INDEX and is
// skipped.
void BindBlock(GLuint program, const char* name, int binding) {
  const GLuint index = glGetUniformBlockIndex(program, name);
  if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, GLuint(binding));
}

GLuint Link(GLuint vs, GLuint ps, GLStateCache& gl) {
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, ps);
  glLinkProgram(program);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // Keeps at least one byte so that &log[0] is valid even when GL reports an empty log.
    std::string log(size_t(length > 1 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, &log[0]);
    std::fprintf(stderr, "d3d8: linking a vertex stage with a pixel stage failed: %s\n", log.c_str());
    glDeleteProgram(program);
    return 0;
  }
  // A shader deleted while attached would linger until its programs were gone; detaching lets it
  // go at once.
  glDetachShader(program, vs);
  glDetachShader(program, ps);
  BindBlock(program, kFrameBlockName, kFrameBlockBinding);
  BindBlock(program, kVertexConstantsBlockName, kVertexConstantsBinding);
  BindBlock(program, kPixelConstantsBlockName, kPixelConstantsBinding);
  BindBlock(program, kFixedVertexBlockName, kFixedVertexBinding);
  BindBlock(program, kFixedPixelBlockName, kFixedPixelBinding);
  // glUniform1iv writes to the current program, so this must precede the sampler setup.
  gl.UseProgram(program);
  GLint units[kMaxTextureStages];
  const GLint tex2D = glGetUniformLocation(program, "zrn_Tex2D");
  if (tex2D >= 0) {
    for (int i = 0; i < kMaxTextureStages; ++i) units[i] = kTextureUnit2D + i;
    glUniform1iv(tex2D, kMaxTextureStages, units);
  }
  const GLint cube = glGetUniformLocation(program, "zrn_TexCube");
  if (cube >= 0) {
    // Stage 3 gets unit 3 for 2D and 8 + 3 = 11 for cube. Left at the default 0, both sampler
    // types would share a unit, which GL refuses at draw time.
    for (int i = 0; i < kMaxTextureStages; ++i) units[i] = kTextureUnitCube + i;
    glUniform1iv(cube, kMaxTextureStages, units);
  }
  return program;
}

}  // namespace

GLuint ProgramCache::Get(GLuint vertexShader, GLuint pixelShader, GLStateCache& gl) {
  const uint64_t key = Key(vertexShader, pixelShader);
  if (key == m_lastKey) return m_lastProgram;
  auto it = m_programs.find(key);
  GLuint program;
  if (it != m_programs.end()) {
    program = it->second;
  } else {
    program = Link(vertexShader, pixelShader, gl);
    gl.Count(8);
    ++m_links;
    // A failed link is stored as 0, so the pair is not linked again on later draws.
    m_programs.emplace(key, program);
  }
  m_lastKey = key;
  m_lastProgram = program;
  return program;
}

void ProgramCache::ForgetShader(GLuint shader, GLStateCache& gl) {
  for (auto it = m_programs.begin(); it != m_programs.end();) {
    // The vertex shader is the key's upper 32 bits, the pixel shader its lower 32.
    if (GLuint(it->first >> 32) == shader || GLuint(it->first) == shader) {
      if (it->second) {
        gl.ForgetProgram(it->second);
        glDeleteProgram(it->second);
      }
      it = m_programs.erase(it);
    } else {
      ++it;
    }
  }
  // Without this reset, Get could return a program just deleted through its last-pair shortcut.
  m_lastKey = ~0ull;
}

void ProgramCache::ReleaseGL(GLStateCache& gl) {
  for (auto& entry : m_programs)
    if (entry.second) {
      gl.ForgetProgram(entry.second);
      glDeleteProgram(entry.second);
    }
  m_programs.clear();
  m_lastKey = ~0ull;
}

}  // namespace d3dgl
