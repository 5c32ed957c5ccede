#include "FixedFunctionRig.h"

#include <epoxy/egl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ShaderInterface.h"

namespace fftest {
namespace {

constexpr EGLenum kPlatformSurfaceless = 0x31DD;  // EGL_PLATFORM_SURFACELESS_MESA

int FvfStride(DWORD fvf) {
  int n = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: n = 12; break;
    case D3DFVF_XYZRHW: n = 16; break;
    default: n = 12 + 4 * (int((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZ) / 2); break;
  }
  if (fvf & D3DFVF_NORMAL) n += 12;
  if (fvf & D3DFVF_PSIZE) n += 4;
  if (fvf & D3DFVF_DIFFUSE) n += 4;
  if (fvf & D3DFVF_SPECULAR) n += 4;
  const int sets = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  for (int t = 0; t < sets; ++t) {
    static const int kSize[4] = {2, 3, 4, 1};
    n += 4 * kSize[(fvf >> (16 + 2 * t)) & 3];
  }
  return n;
}

}  // namespace

uint32_t FloatBits(float f) {
  uint32_t d;
  std::memcpy(&d, &f, 4);
  return d;
}

D3DMATRIX Identity() {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._41 = x;
  m._42 = y;
  m._43 = z;
  return m;
}

D3DMATRIX Scaling(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._11 = x;
  m._22 = y;
  m._33 = z;
  return m;
}

D3DMATRIX OrthoRH(float w, float h, float zn, float zf) {
  D3DMATRIX m = Identity();
  m._11 = 2.0f / w;
  m._22 = 2.0f / h;
  m._33 = 1.0f / (zn - zf);
  m._43 = zn / (zn - zf);
  return m;
}

D3DMATRIX PerspectiveFovRH(float fovy, float aspect, float zn, float zf) {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  const float ys = 1.0f / std::tan(fovy / 2.0f);
  m._11 = ys / aspect;
  m._22 = ys;
  m._33 = zf / (zn - zf);
  m._34 = -1.0f;
  m._43 = zn * zf / (zn - zf);
  return m;
}

bool FixedFunctionRig::Init(int width, int height) {
  m_width = width;
  m_height = height;
  EGLDisplay display = eglGetPlatformDisplayEXT(kPlatformSurfaceless, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    std::fprintf(stderr, "no surfaceless EGL display\n");
    return false;
  }
  m_display = display;
  eglBindAPI(EGL_OPENGL_API);
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint n = 0;
  eglChooseConfig(display, configAttribs, &config, 1, &n);
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, n ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    std::fprintf(stderr, "no GL 3.3 core context\n");
    return false;
  }
  m_context = context;

  glGenTextures(1, &m_color);
  glBindTexture(GL_TEXTURE_2D, m_color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenRenderbuffers(1, &m_depth);
  glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glGenFramebuffers(1, &m_fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
  glViewport(0, 0, width, height);
  glGenVertexArrays(1, &m_vao);
  glGenBuffers(1, &m_vbo);
  glGenBuffers(1, &m_frameUbo);
  glBindBufferBase(GL_UNIFORM_BUFFER, d3dgl::kFrameBlockBinding, m_frameUbo);
  glBufferData(GL_UNIFORM_BUFFER, 6 * 16, nullptr, GL_DYNAMIC_DRAW);
  m_state.SetDefaults(false, UINT(width), UINT(height));
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

FixedFunctionRig::~FixedFunctionRig() {
  if (!m_context) return;
  m_cache.ReleaseGL();
  for (auto& p : m_programs) glDeleteProgram(p.second);
  if (m_userPixel) glDeleteShader(m_userPixel);
  glDeleteTextures(8, m_tex2D);
  glDeleteTextures(8, m_texCube);
  glDeleteBuffers(1, &m_vbo);
  glDeleteBuffers(1, &m_frameUbo);
  glDeleteVertexArrays(1, &m_vao);
  glDeleteFramebuffers(1, &m_fbo);
  glDeleteRenderbuffers(1, &m_depth);
  glDeleteTextures(1, &m_color);
  eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(m_display, m_context);
  eglTerminate(m_display);
}

void FixedFunctionRig::SetRenderStateFloat(D3DRENDERSTATETYPE s, float v) { SetRenderState(s, FloatBits(v)); }

void FixedFunctionRig::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX& m) {
  if (t == D3DTS_WORLD) m_state.world = m;
  else if (t == D3DTS_VIEW) m_state.view = m;
  else if (t == D3DTS_PROJECTION) m_state.projection = m;
  else if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) m_state.texture[t - D3DTS_TEXTURE0] = m;
  m_state.changed |= t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7 ? d3dgl::kChangedTextureTransforms
                                                                 : d3dgl::kChangedTransforms;
}

void FixedFunctionRig::LightEnable(int index, bool on) {
  m_state.lightEnabled[index] = on;
  m_state.UpdateActiveLights();
  m_state.changed |= d3dgl::kChangedLights;
}

void FixedFunctionRig::SetTexture2D(int stage, int width, int height, const uint32_t* argb, bool hasAlpha) {
  auto& t = m_state.textures[stage];
  m_state.changed |= d3dgl::kChangedTextures;
  if (!argb) {
    t = d3dgl::StageTexture();
    return;
  }
  if (!m_tex2D[stage]) glGenTextures(1, &m_tex2D[stage]);
  glActiveTexture(GL_TEXTURE0 + d3dgl::kTextureUnit2D + stage);
  glBindTexture(GL_TEXTURE_2D, m_tex2D[stage]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  t.kind = d3dgl::StageTexture::kTexture2D;
  t.hasAlpha = hasAlpha;
  t.format = hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

void FixedFunctionRig::SetCube1x1(int stage, const uint32_t faces[6]) {
  if (!m_texCube[stage]) glGenTextures(1, &m_texCube[stage]);
  glActiveTexture(GL_TEXTURE0 + d3dgl::kTextureUnitCube + stage);
  glBindTexture(GL_TEXTURE_CUBE_MAP, m_texCube[stage]);
  for (int f = 0; f < 6; ++f)
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 &faces[f]);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
  auto& t = m_state.textures[stage];
  m_state.changed |= d3dgl::kChangedTextures;
  t.kind = d3dgl::StageTexture::kCube;
  t.hasAlpha = true;
  t.format = D3DFMT_A8R8G8B8;
}

void FixedFunctionRig::SetUserPixelShader(const char* body) {
  if (m_userPixel) glDeleteShader(m_userPixel);
  m_userPixel = 0;
  m_state.pixelShader = 0;
  m_state.changed |= d3dgl::kChangedShaders;
  if (!body) return;
  std::string src = d3dgl::kGLSLVersion;
  src += d3dgl::kFrameBlockGLSL;
  src += d3dgl::kPixelCommonGLSL;
  src += d3dgl::kUserPixelPrelude;
  src += "#define main zrn_UserMain\n";
  src += body;
  src += "\n#undef main\n";
  src += d3dgl::kUserPixelEpilogue;
  m_userPixel = glCreateShader(GL_FRAGMENT_SHADER);
  const char* text = src.c_str();
  glShaderSource(m_userPixel, 1, &text, nullptr);
  glCompileShader(m_userPixel);
  GLint ok = 0;
  glGetShaderiv(m_userPixel, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(m_userPixel, sizeof log - 1, nullptr, log);
    std::fprintf(stderr, "user pixel shader: %s\n", log);
  }
  m_state.pixelShader = 1;  // any non-zero handle
}

void FixedFunctionRig::Clear(uint32_t argb) {
  glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
  glClearColor(float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f, float(argb & 255) / 255.0f,
               float(argb >> 24) / 255.0f);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

GLuint FixedFunctionRig::LinkProgram(GLuint vs, GLuint ps) {
  for (auto& p : m_programs)
    if (p.first.first == vs && p.first.second == ps) return p.second;
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, ps);
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
    std::fprintf(stderr, "link failed: %s\n", log);
    glDeleteProgram(program);
    return 0;
  }
  // What the device does after linking: blocks by name, samplers to their units.
  const std::pair<const char*, int> blocks[] = {
      {d3dgl::kFrameBlockName, d3dgl::kFrameBlockBinding},
      {d3dgl::kFixedVertexBlockName, d3dgl::kFixedVertexBinding},
      {d3dgl::kFixedPixelBlockName, d3dgl::kFixedPixelBinding}};
  for (auto& b : blocks) {
    GLuint index = glGetUniformBlockIndex(program, b.first);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, GLuint(b.second));
  }
  glUseProgram(program);
  for (int s = 0; s < 8; ++s) {
    char name[32];
    std::snprintf(name, sizeof name, "zrn_Tex2D[%d]", s);
    GLint loc = glGetUniformLocation(program, name);
    if (loc >= 0) glUniform1i(loc, d3dgl::kTextureUnit2D + s);
    std::snprintf(name, sizeof name, "zrn_TexCube[%d]", s);
    loc = glGetUniformLocation(program, name);
    if (loc >= 0) glUniform1i(loc, d3dgl::kTextureUnitCube + s);
  }
  m_programs.push_back({{vs, ps}, program});
  return program;
}

void FixedFunctionRig::FillFrameBlock() {
  const DWORD* rs = m_state.renderStates;
  const D3DVIEWPORT8& vp = m_state.viewport;
  float block[6][4] = {};
  block[0][0] = 1.0f / float(vp.Width);
  block[0][1] = 1.0f / float(vp.Height);
  block[1][0] = float(vp.X);
  block[1][1] = float(vp.Y);
  block[1][2] = float(vp.Width);
  block[1][3] = float(vp.Height);
  block[2][0] = vp.MinZ;
  block[2][1] = vp.MaxZ;
  block[2][2] = float(m_width);
  block[2][3] = float(m_height);
  if (rs[D3DRS_FOGENABLE]) {
    const DWORD table = rs[D3DRS_FOGTABLEMODE];
    block[3][0] = table == D3DFOG_NONE ? float(d3dgl::kFogVertex)
                  : table == D3DFOG_EXP ? float(d3dgl::kFogTableExp)
                  : table == D3DFOG_EXP2 ? float(d3dgl::kFogTableExp2) : float(d3dgl::kFogTableLinear);
  }
  block[3][1] = m_state.RenderStateFloat(D3DRS_FOGDENSITY);
  block[3][2] = m_state.RenderStateFloat(D3DRS_FOGSTART);
  block[3][3] = m_state.RenderStateFloat(D3DRS_FOGEND);
  const DWORD fog = rs[D3DRS_FOGCOLOR];
  block[4][0] = float((fog >> 16) & 255) / 255.0f;
  block[4][1] = float((fog >> 8) & 255) / 255.0f;
  block[4][2] = float(fog & 255) / 255.0f;
  block[4][3] = m_state.projection._34 != 0.0f ? 1.0f : 0.0f;  // eye-depth fog with a perspective
  if (rs[D3DRS_ALPHATESTENABLE]) {
    block[5][0] = float(rs[D3DRS_ALPHAFUNC]);
    block[5][1] = float(rs[D3DRS_ALPHAREF] & 255);
  }
  glBindBuffer(GL_UNIFORM_BUFFER, m_frameUbo);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, block);
}

bool FixedFunctionRig::Draw(DWORD fvf, const void* vertices, int count, bool strip) {
  if (m_state.vertexShader != fvf) m_state.changed |= d3dgl::kChangedShaders;
  m_state.vertexShader = fvf;
  m_state.fvf = fvf;
  const GLuint vs = m_cache.PrepareVertexStage(m_state, fvf);
  const GLuint ps = m_state.pixelShader ? m_userPixel : m_cache.PreparePixelStage(m_state);
  if (!vs || !ps) return false;
  const GLuint program = LinkProgram(vs, ps);
  if (!program) return false;
  glUseProgram(program);
  m_cache.UploadUniforms(m_state, true, m_state.pixelShader == 0);
  FillFrameBlock();

  glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
  const D3DVIEWPORT8& vp = m_state.viewport;
  glViewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
  glDisable(GL_CULL_FACE);
  if (m_state.renderStates[D3DRS_ZENABLE]) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glBindVertexArray(m_vao);
  const int stride = FvfStride(fvf);
  glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(stride) * count, vertices, GL_STREAM_DRAW);
  for (int i = 0; i < 16; ++i) glDisableVertexAttribArray(GLuint(i));
  size_t offset = 0;
  auto floats = [&](int location, int n) {
    glEnableVertexAttribArray(GLuint(location));
    glVertexAttribPointer(GLuint(location), n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
    offset += size_t(4 * n);
  };
  auto color = [&](int location) {
    glEnableVertexAttribArray(GLuint(location));
    glVertexAttribPointer(GLuint(location), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offset));
    offset += 4;
  };
  floats(d3dgl::kAttribPosition, (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW ? 4 : 3);
  if (fvf & D3DFVF_NORMAL) floats(d3dgl::kAttribNormal, 3);
  if (fvf & D3DFVF_DIFFUSE) color(d3dgl::kAttribDiffuse);
  if (fvf & D3DFVF_SPECULAR) color(d3dgl::kAttribSpecular);
  const int sets = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  for (int t = 0; t < sets; ++t) {
    static const int kSize[4] = {2, 3, 4, 1};
    floats(d3dgl::kAttribTexCoord0 + t, kSize[(fvf >> (16 + 2 * t)) & 3]);
  }
  glDrawArrays(strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, 0, count);
  return glGetError() == GL_NO_ERROR;
}

Rgba FixedFunctionRig::Pixel(int x, int y) {
  unsigned char p[4] = {};
  glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);  // row y is Direct3D's row y
  return {p[0], p[1], p[2], p[3]};
}

void FixedFunctionRig::Save(const std::string& name) {
  std::vector<unsigned char> rgba(size_t(m_width) * m_height * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
  glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  const std::string path = std::string(ZRN_TEST_OUT) + "/" + name + ".ppm";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", m_width, m_height);
  for (size_t i = 0; i < size_t(m_width) * m_height; ++i) std::fwrite(&rgba[i * 4], 1, 3, f);
  std::fclose(f);
}

}  // namespace fftest
