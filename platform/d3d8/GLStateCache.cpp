/*
 * Shadows GL state so that a request equal to the recorded value returns early, while a differing
 * one issues the GL call, counts it and records the new value. Invalidate must run before the
 * first setter, since the shadow fields have no initial values, and again whenever other code has
 * changed the same state behind the cache. The Forget methods drop single entries around object
 * deletion, and the call counter keeps running through all of this.
 */
#include "GLStateCache.h"

#include <cstring>

namespace d3dgl {
namespace {

// Maps a capability to its slot in m_enabled, in the order listed at that field. A new capability
// needs a case here and a larger array; -1 means the capability is not cached.
int CapIndex(GLenum cap) {
  switch (cap) {
    case GL_DEPTH_TEST: return 0;
    case GL_BLEND: return 1;
    case GL_CULL_FACE: return 2;
    case GL_POLYGON_OFFSET_FILL: return 3;
    case GL_POLYGON_OFFSET_LINE: return 4;
    case GL_STENCIL_TEST: return 5;
    case GL_SCISSOR_TEST: return 6;
    default: return -1;
  }
}

// Marks an entry as unknown. It differs from 0, which is a real request (unbind, or the default
// framebuffer) and must still reach GL after an invalidation.
constexpr GLenum kUnset = 0xFFFFFFFFu;

}  // namespace

void GLStateCache::Invalidate() {
  // Filling with -1 bytes sets every int8_t entry to -1, which equals neither false (0) nor true
  // (1), so the next Enable goes through whichever way it is asked.
  std::memset(m_enabled, -1, sizeof(m_enabled));
  m_depthFunc = m_blendSrc = m_blendDst = m_blendEq = m_cullFace = m_frontFace = m_polygonMode = kUnset;
  m_depthMask = -1;
  m_colorMask = -1;
  m_offsetFactor = m_offsetUnits = -1e30f;
  m_stencilFunc = m_stencilFail = m_stencilZFail = m_stencilPass = kUnset;
  m_stencilRef = -1;
  m_stencilReadMask = m_stencilWriteMask = 0x12345u;
  // GL rejects negative widths and heights, so no valid rectangle can match four entries of -1,
  // even one whose x or y is -1.
  for (int i = 0; i < 4; ++i) m_viewport[i] = m_scissor[i] = -1;
  m_depthRange[0] = m_depthRange[1] = -1.0f;
  for (float& c : m_clearColor) c = -1.0f;
  m_clearDepth = -1.0f;
  m_clearStencil = -1;
  m_program = m_vao = m_drawFbo = m_readFbo = kUnset;
  m_activeUnit = -1;
  for (int i = 0; i < kUnits; ++i) {
    m_texTarget[i] = kUnset;
    m_texture[i] = kUnset;
    m_sampler[i] = kUnset;
  }
  for (GLuint& b : m_uniformBuffer) b = kUnset;
  m_valid = true;
}

// A capability without a slot skips the comparison and issues its GL call on every request.
void GLStateCache::Enable(GLenum cap, bool on) {
  const int i = CapIndex(cap);
  if (i >= 0 && m_enabled[i] == int8_t(on)) return;
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
  ++m_calls;
  if (i >= 0) m_enabled[i] = int8_t(on);
}

void GLStateCache::DepthFunc(GLenum func) {
  if (m_depthFunc == func) return;
  glDepthFunc(func);
  ++m_calls;
  m_depthFunc = func;
}

// glClear obeys this mask too, so clearing depth needs writes switched on first.
void GLStateCache::DepthMask(bool write) {
  if (m_depthMask == int(write)) return;
  glDepthMask(write ? GL_TRUE : GL_FALSE);
  ++m_calls;
  m_depthMask = int(write);
}

// One GL call sets both factors, so a change in either one resends the pair.
void GLStateCache::BlendFunc(GLenum src, GLenum dst) {
  if (m_blendSrc == src && m_blendDst == dst) return;
  glBlendFunc(src, dst);
  ++m_calls;
  m_blendSrc = src;
  m_blendDst = dst;
}

void GLStateCache::BlendEquation(GLenum mode) {
  if (m_blendEq == mode) return;
  glBlendEquation(mode);
  ++m_calls;
  m_blendEq = mode;
}

void GLStateCache::ColorMask(bool r, bool g, bool b, bool a) {
  // One bit per channel, red lowest: r, g and b on with a off gives 1 | 2 | 4 = 7. Real masks lie
  // in 0..15, so the -1 from Invalidate never matches.
  const int mask = int(r) | int(g) << 1 | int(b) << 2 | int(a) << 3;
  if (m_colorMask == mask) return;
  glColorMask(r, g, b, a);
  ++m_calls;
  m_colorMask = mask;
}

// Chooses which side is culled; whether culling happens at all is the separate GL_CULL_FACE
// capability in Enable.
void GLStateCache::CullFace(GLenum face) {
  if (m_cullFace == face) return;
  glCullFace(face);
  ++m_calls;
  m_cullFace = face;
}

void GLStateCache::FrontFace(GLenum mode) {
  if (m_frontFace == mode) return;
  glFrontFace(mode);
  ++m_calls;
  m_frontFace = mode;
}

void GLStateCache::PolygonMode(GLenum mode) {
  if (m_polygonMode == mode) return;
  // The core profile accepts only GL_FRONT_AND_BACK here, so a single value covers both sides.
  glPolygonMode(GL_FRONT_AND_BACK, mode);
  ++m_calls;
  m_polygonMode = mode;
}

void GLStateCache::PolygonOffset(float factor, float units) {
  if (m_offsetFactor == factor && m_offsetUnits == units) return;
  glPolygonOffset(factor, units);
  ++m_calls;
  m_offsetFactor = factor;
  m_offsetUnits = units;
}

// Function, reference and read mask travel in one GL call and are compared as a unit; the mask for
// writes is separate state, kept by StencilMask.
void GLStateCache::StencilFunc(GLenum func, GLint ref, GLuint mask) {
  if (m_stencilFunc == func && m_stencilRef == ref && m_stencilReadMask == mask) return;
  glStencilFunc(func, ref, mask);
  ++m_calls;
  m_stencilFunc = func;
  m_stencilRef = ref;
  m_stencilReadMask = mask;
}

void GLStateCache::StencilOp(GLenum sfail, GLenum dpfail, GLenum dppass) {
  if (m_stencilFail == sfail && m_stencilZFail == dpfail && m_stencilPass == dppass) return;
  glStencilOp(sfail, dpfail, dppass);
  ++m_calls;
  m_stencilFail = sfail;
  m_stencilZFail = dpfail;
  m_stencilPass = dppass;
}

void GLStateCache::StencilMask(GLuint mask) {
  if (m_stencilWriteMask == mask) return;
  glStencilMask(mask);
  ++m_calls;
  m_stencilWriteMask = mask;
}

void GLStateCache::Viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (m_viewport[0] == x && m_viewport[1] == y && m_viewport[2] == w && m_viewport[3] == h) return;
  glViewport(x, y, w, h);
  ++m_calls;
  m_viewport[0] = x;
  m_viewport[1] = y;
  m_viewport[2] = w;
  m_viewport[3] = h;
}

void GLStateCache::DepthRange(float nearZ, float farZ) {
  if (m_depthRange[0] == nearZ && m_depthRange[1] == farZ) return;
  glDepthRange(nearZ, farZ);
  ++m_calls;
  m_depthRange[0] = nearZ;
  m_depthRange[1] = farZ;
}

void GLStateCache::Scissor(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (m_scissor[0] == x && m_scissor[1] == y && m_scissor[2] == w && m_scissor[3] == h) return;
  glScissor(x, y, w, h);
  ++m_calls;
  m_scissor[0] = x;
  m_scissor[1] = y;
  m_scissor[2] = w;
  m_scissor[3] = h;
}

void GLStateCache::ClearColor(float r, float g, float b, float a) {
  if (m_clearColor[0] == r && m_clearColor[1] == g && m_clearColor[2] == b && m_clearColor[3] == a) return;
  glClearColor(r, g, b, a);
  ++m_calls;
  m_clearColor[0] = r;
  m_clearColor[1] = g;
  m_clearColor[2] = b;
  m_clearColor[3] = a;
}

void GLStateCache::ClearDepth(float depth) {
  if (m_clearDepth == depth) return;
  glClearDepth(depth);
  ++m_calls;
  m_clearDepth = depth;
}

void GLStateCache::ClearStencil(GLint s) {
  if (m_clearStencil == s) return;
  glClearStencil(s);
  ++m_calls;
  m_clearStencil = s;
}

void GLStateCache::UseProgram(GLuint program) {
  if (m_program == program) return;
  glUseProgram(program);
  ++m_calls;
  m_program = program;
}

void GLStateCache::BindVertexArray(GLuint vao) {
  if (m_vao == vao) return;
  glBindVertexArray(vao);
  ++m_calls;
  m_vao = vao;
}

// Draw and read bindings are tracked apart. Binding to plain GL_FRAMEBUFFER elsewhere would change
// both and leave these records stale.
void GLStateCache::BindDrawFramebuffer(GLuint fbo) {
  if (m_drawFbo == fbo) return;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  ++m_calls;
  m_drawFbo = fbo;
}

void GLStateCache::BindReadFramebuffer(GLuint fbo) {
  if (m_readFbo == fbo) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  ++m_calls;
  m_readFbo = fbo;
}

void GLStateCache::ActiveTexture(int unit) {
  if (m_activeUnit == unit) return;
  glActiveTexture(GL_TEXTURE0 + unit);
  ++m_calls;
  m_activeUnit = unit;
}

// `unit` must be in 0..kUnits - 1, as it indexes the arrays directly. The target is compared as
// well, because a unit has separate 2D and cube bindings. A hit returns before ActiveTexture, so
// the active unit may then be a different one.
void GLStateCache::BindTexture(int unit, GLenum target, GLuint texture) {
  if (m_texture[unit] == texture && m_texTarget[unit] == target) return;
  ActiveTexture(unit);
  glBindTexture(target, texture);
  ++m_calls;
  m_texTarget[unit] = target;
  m_texture[unit] = texture;
}

// glBindSampler takes the unit as an argument, so the active texture unit does not matter here.
void GLStateCache::BindSampler(int unit, GLuint sampler) {
  if (m_sampler[unit] == sampler) return;
  glBindSampler(GLuint(unit), sampler);
  ++m_calls;
  m_sampler[unit] = sampler;
}

void GLStateCache::BindUniformBuffer(int index, GLuint buffer) {
  if (m_uniformBuffer[index] == buffer) return;
  glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(index), buffer);
  ++m_calls;
  m_uniformBuffer[index] = buffer;
}

// Generic bindings also move as a side effect: glBindBufferBase changes the GL_UNIFORM_BUFFER one,
// and binding a vertex array changes the element array one.
void GLStateCache::BindBufferForUpload(GLenum target, GLuint buffer) {
  glBindBuffer(target, buffer);
  ++m_calls;
}

// One texture may be recorded on several units, so all are scanned. Resetting the name is enough
// to force a rebind, and m_texTarget can stay.
void GLStateCache::ForgetTexture(GLuint texture) {
  for (int i = 0; i < kUnits; ++i)
    if (m_texture[i] == texture) m_texture[i] = kUnset;
}

void GLStateCache::ForgetFramebuffer(GLuint fbo) {
  if (m_drawFbo == fbo) m_drawFbo = kUnset;
  if (m_readFbo == fbo) m_readFbo = kUnset;
}

void GLStateCache::ForgetVertexArray(GLuint vao) {
  if (m_vao == vao) m_vao = kUnset;
}

// GL keeps a deleted program in use until another replaces it, so the entry becomes unknown rather
// than 0.
void GLStateCache::ForgetProgram(GLuint program) {
  if (m_program == program) m_program = kUnset;
}

// Covers the indexed uniform bindings, the only buffer bindings recorded here.
void GLStateCache::ForgetBuffer(GLuint buffer) {
  for (GLuint& b : m_uniformBuffer)
    if (b == buffer) b = kUnset;
}

}  // namespace d3dgl
