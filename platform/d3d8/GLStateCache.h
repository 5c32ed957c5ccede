// The GL state a device has set, so that a state already in place costs no GL call. Every
// GL call of the device's draw path goes through here (or is counted here), which gives the
// GL-calls-per-draw figure of the benchmark.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

namespace d3dgl {

class GLStateCache {
 public:
  static constexpr int kUnits = 17;
  static constexpr int kUniformBindings = 8;
  // Texture unit used to upload and configure textures: beyond the 16 units the stages use.
  static constexpr int kUploadUnit = 16;

  // Forgets everything: the next request of each state issues its GL call.
  void Invalidate();

  void Enable(GLenum cap, bool on);
  void DepthFunc(GLenum func);
  void DepthMask(bool write);
  void BlendFunc(GLenum src, GLenum dst);
  void BlendEquation(GLenum mode);
  void ColorMask(bool r, bool g, bool b, bool a);
  void CullFace(GLenum face);
  void FrontFace(GLenum mode);
  void PolygonMode(GLenum mode);
  void PolygonOffset(float factor, float units);
  void StencilFunc(GLenum func, GLint ref, GLuint mask);
  void StencilOp(GLenum sfail, GLenum dpfail, GLenum dppass);
  void StencilMask(GLuint mask);
  void Viewport(GLint x, GLint y, GLsizei w, GLsizei h);
  void DepthRange(float nearZ, float farZ);
  void Scissor(GLint x, GLint y, GLsizei w, GLsizei h);
  void ClearColor(float r, float g, float b, float a);
  void ClearDepth(float depth);
  void ClearStencil(GLint s);

  void UseProgram(GLuint program);
  void BindVertexArray(GLuint vao);
  void BindDrawFramebuffer(GLuint fbo);
  void BindReadFramebuffer(GLuint fbo);
  void BindTexture(int unit, GLenum target, GLuint texture);
  void BindSampler(int unit, GLuint sampler);
  void BindUniformBuffer(int index, GLuint buffer);
  // Binds a buffer for an upload (not cached: other code may move generic bindings).
  void BindBufferForUpload(GLenum target, GLuint buffer);

  // Called before deleting GL objects, so a recycled name is never taken as bound.
  void ForgetTexture(GLuint texture);
  void ForgetFramebuffer(GLuint fbo);
  void ForgetVertexArray(GLuint vao);
  void ForgetProgram(GLuint program);
  void ForgetBuffer(GLuint buffer);

  // Counting of GL calls made outside the cache (draws, uploads, uniform writes).
  void Count(unsigned calls = 1) { m_calls += calls; }
  uint64_t Calls() const { return m_calls; }

 private:
  void ActiveTexture(int unit);

  uint64_t m_calls = 0;
  bool m_valid = false;
  // Enable bits: depth test, blend, cull, offset fill, offset line, stencil, scissor.
  int8_t m_enabled[7];
  GLenum m_depthFunc, m_blendSrc, m_blendDst, m_blendEq, m_cullFace, m_frontFace, m_polygonMode;
  int m_depthMask;
  int m_colorMask;
  float m_offsetFactor, m_offsetUnits;
  GLenum m_stencilFunc, m_stencilFail, m_stencilZFail, m_stencilPass;
  GLint m_stencilRef;
  GLuint m_stencilReadMask, m_stencilWriteMask;
  GLint m_viewport[4], m_scissor[4];
  float m_depthRange[2];
  float m_clearColor[4], m_clearDepth;
  GLint m_clearStencil;
  GLuint m_program, m_vao, m_drawFbo, m_readFbo;
  int m_activeUnit;
  GLenum m_texTarget[kUnits];
  GLuint m_texture[kUnits];
  GLuint m_sampler[kUnits];
  GLuint m_uniformBuffer[kUniformBindings];
};

}  // namespace d3dgl
