// Linked programs, one per (vertex stage, pixel stage) pair of compiled shader objects.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <unordered_map>

namespace d3dgl {

class GLStateCache;

class ProgramCache {
 public:
  // The program of the pair, linked on first use: uniform blocks attached to the binding
  // points of ShaderInterface.h by name, stage samplers set to their units. 0 when linking
  // failed (logged once per pair).
  GLuint Get(GLuint vertexShader, GLuint pixelShader, GLStateCache& gl);
  // Deletes the programs that use a shader object about to be deleted.
  void ForgetShader(GLuint shader, GLStateCache& gl);
  void ReleaseGL(GLStateCache& gl);
  unsigned Links() const { return m_links; }

 private:
  static uint64_t Key(GLuint vs, GLuint ps) { return uint64_t(vs) << 32 | ps; }
  std::unordered_map<uint64_t, GLuint> m_programs;   // 0 = failed to link
  uint64_t m_lastKey = ~0ull;
  GLuint m_lastProgram = 0;
  unsigned m_links = 0;
};

}  // namespace d3dgl
