// The draw path: states to GL (only what changed), the program of the current stages, the
// vertex array of the current layout and streams, and the draw calls.
#include <cstdio>
#include <cstring>

#include "Buffers.h"
#include "Device.h"
#include "Surface.h"
#include "Texture.h"
#include "TextureStorage.h"

namespace d3dgl {
namespace {

// Serves both the depth and the stencil test. A value outside the D3DCMP range, 0 included, passes
// like ALWAYS.
GLenum CompareFunc(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// Unknown values act as ONE (source) or ZERO (destination), the blending defaults.
GLenum BlendFactor(DWORD b, GLenum fallback) {
  // The two BOTH factors set source and destination together, so they fall through to the fallback
  // here and ApplyRenderStates replaces the pair afterwards.
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return fallback;
  }
}

// SUBTRACT is source minus destination in both APIs. Under MIN and MAX, GL ignores the blend
// factors.
GLenum BlendEquation(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// The names cross over: Direct3D's plain INCR and DECR wrap around, while GL's plain forms clamp.
// INCRSAT on 255 stays 255, INCR gives 0.
GLenum StencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

// Anything not listed, WRAP included, repeats.
GLint AddressMode(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

// Direct3D sets the filter within a level and between levels separately, while GL has one value
// for the pair: LINEAR with mip POINT gives GL_LINEAR_MIPMAP_NEAREST. With mip NONE the result is
// a filter that reads the base level only. Values above LINEAR, such as anisotropic, count as
// linear.
GLint MinFilter(DWORD min, DWORD mip) {
  const bool linear = min >= D3DTEXF_LINEAR;
  if (mip == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
  if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Turns a primitive count into the vertex or index count GL wants: 10 triangles need 30 as a list
// but 12 as a strip or fan. On false the outputs are left unset. Zero primitives of a strip still
// give 1 or 2, so callers return before drawing when the count is 0.
bool PrimitiveInfo(D3DPRIMITIVETYPE type, UINT primitives, GLenum& mode, UINT& vertices) {
  switch (type) {
    case D3DPT_POINTLIST: mode = GL_POINTS; vertices = primitives; return true;
    case D3DPT_LINELIST: mode = GL_LINES; vertices = primitives * 2; return true;
    case D3DPT_LINESTRIP: mode = GL_LINE_STRIP; vertices = primitives + 1; return true;
    case D3DPT_TRIANGLELIST: mode = GL_TRIANGLES; vertices = primitives * 3; return true;
    case D3DPT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; vertices = primitives + 2; return true;
    case D3DPT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN; vertices = primitives + 2; return true;
    default: return false;
  }
}

// Float-valued states travel as raw bits in a DWORD, so this copies the bits instead of converting
// the number: 0x3F800000 becomes 1.0.
float AsFloat(DWORD d) {
  float f;
  std::memcpy(&f, &d, 4);
  return f;
}

}  // namespace

// Compares the whole arrays, including streams the layout does not read, so a key must be zeroed
// before it is filled.
bool Device::VaoKey::operator==(const VaoKey& o) const {
  return layout == o.layout && indexBuffer == o.indexBuffer && std::memcmp(buffers, o.buffers, sizeof(buffers)) == 0 &&
         std::memcmp(strides, o.strides, sizeof(strides)) == 0;
}

// Mixes the same fields that operator== compares. A collision costs an extra comparison and cannot
// select the wrong array.
size_t Device::VaoKeyHash::operator()(const VaoKey& k) const {
  size_t h = std::hash<const void*>()(k.layout) ^ (size_t(k.indexBuffer) * 0x9E3779B97F4A7C15ull);
  for (int i = 0; i < kMaxLayoutStreams; ++i) h = (h * 31) ^ (size_t(k.buffers[i]) << 8) ^ k.strides[i];
  return h;
}

// ---------------------------------------------------------------------------------------------
// States to GL
// ---------------------------------------------------------------------------------------------

void Device::ApplyRenderStates() {
  m_renderStatesDirty = false;
  const DWORD* rs = m_state.renderStates;
  const D3DVIEWPORT8& vp = m_state.viewport;
  // Y goes in unflipped: with the top row stored first, GL's row 0 is Direct3D's top row.
  m_gl.Viewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
  m_gl.DepthRange(vp.MinZ, vp.MaxZ);
  // Direct3D 8 has no scissor state, so a draw must not inherit a scissor box.
  m_gl.Enable(GL_SCISSOR_TEST, false);

  // Without a depth surface the test is off whatever the state says. GL writes no depth while the
  // test is disabled, so function and mask can keep their old values.
  const bool depth = m_depthStencil != nullptr && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
  m_gl.Enable(GL_DEPTH_TEST, depth);
  if (depth) {
    m_gl.DepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
    m_gl.DepthMask(rs[D3DRS_ZWRITEENABLE] != FALSE);
  }
  const bool blend = rs[D3DRS_ALPHABLENDENABLE] != FALSE;
  m_gl.Enable(GL_BLEND, blend);
  if (blend) {
    GLenum src = BlendFactor(rs[D3DRS_SRCBLEND], GL_ONE), dst = BlendFactor(rs[D3DRS_DESTBLEND], GL_ZERO);
    // These source values override D3DRS_DESTBLEND: BOTHSRCALPHA acts as SRCALPHA with
    // INVSRCALPHA, and the other form swaps the two.
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
      src = GL_SRC_ALPHA;
      dst = GL_ONE_MINUS_SRC_ALPHA;
    } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
      src = GL_ONE_MINUS_SRC_ALPHA;
      dst = GL_SRC_ALPHA;
    }
    m_gl.BlendFunc(src, dst);
    m_gl.BlendEquation(BlendEquation(rs[D3DRS_BLENDOP]));
  }
  const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
  m_gl.ColorMask(mask & D3DCOLORWRITEENABLE_RED, mask & D3DCOLORWRITEENABLE_GREEN, mask & D3DCOLORWRITEENABLE_BLUE,
                 mask & D3DCOLORWRITEENABLE_ALPHA);
  // Rows are stored top first, which mirrors the winding: Direct3D's clockwise front faces
  // are counter-clockwise in GL's window coordinates.
  m_gl.FrontFace(GL_CCW);
  // The state names the winding to remove. D3DCULL_CCW removes Direct3D's counter-clockwise faces,
  // which are the back faces under the GL_CCW front set above.
  const DWORD cull = rs[D3DRS_CULLMODE];
  m_gl.Enable(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW);
  if (cull == D3DCULL_CW || cull == D3DCULL_CCW) m_gl.CullFace(cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
  const DWORD fill = rs[D3DRS_FILLMODE];
  m_gl.PolygonMode(fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
  // A higher Z bias must bring the surface nearer, hence the negative offsets: a bias of 4 gives
  // factor -1 and units -4. Zero turns the offset off for both filled and wireframe polygons.
  const float bias = float(rs[D3DRS_ZBIAS] & 0xff);
  m_gl.Enable(GL_POLYGON_OFFSET_FILL, bias != 0.0f);
  m_gl.Enable(GL_POLYGON_OFFSET_LINE, bias != 0.0f);
  if (bias != 0.0f) m_gl.PolygonOffset(-1.0f, -bias);
  // Needs a depth surface whose format has stencil bits; otherwise the test is off even when the
  // state is on.
  const bool stencil = rs[D3DRS_STENCILENABLE] != FALSE && m_depthStencil && m_depthStencil->HasStencil();
  m_gl.Enable(GL_STENCIL_TEST, stencil);
  if (stencil) {
    // The reference is cut to 8 bits, so 0x1FF acts as 0xFF.
    m_gl.StencilFunc(CompareFunc(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF] & 0xff), rs[D3DRS_STENCILMASK]);
    m_gl.StencilOp(StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                   StencilOp(rs[D3DRS_STENCILPASS]));
    m_gl.StencilMask(rs[D3DRS_STENCILWRITEMASK]);
  }
}

void Device::ApplyTextures() {
  m_texturesDirty = false;
  for (int s = 0; s < kMaxTextureStages; ++s) {
    // Each stage owns two texture units, one for 2D and one for cube maps. The texture goes to the
    // unit of its kind and 0 to the other, so no earlier texture stays bound there when a stage
    // changes kind.
    TextureStorage* storage = StorageOf(m_textures[s]);
    const GLuint name = storage ? storage->Name() : 0;
    const bool cube = storage && storage->IsCube();
    m_gl.BindTexture(kTextureUnit2D + s, GL_TEXTURE_2D, cube ? 0 : name);
    m_gl.BindTexture(kTextureUnitCube + s, GL_TEXTURE_CUBE_MAP, cube ? name : 0);
    // Sampler state belongs to the stage, not to the texture, so both units share one sampler
    // object.
    m_gl.BindSampler(kTextureUnit2D + s, m_samplers[s]);
    m_gl.BindSampler(kTextureUnitCube + s, m_samplers[s]);
  }
}

void Device::ApplySamplers() {
  m_samplersDirty = false;
  for (int s = 0; s < kMaxTextureStages; ++s) {
    const DWORD* ts = m_state.stageStates[s];
    // Collects what a sampler depends on into eight slots to compare with the last values sent.
    // The last slot folds two states together, and a change in it sends both.
    const DWORD wanted[8] = {ts[D3DTSS_ADDRESSU],  ts[D3DTSS_ADDRESSV],    ts[D3DTSS_ADDRESSW],
                             ts[D3DTSS_MAGFILTER], ts[D3DTSS_MINFILTER],   ts[D3DTSS_MIPFILTER],
                             ts[D3DTSS_BORDERCOLOR], ts[D3DTSS_MAXMIPLEVEL] ^ (ts[D3DTSS_MIPMAPLODBIAS] * 31u)};
    DWORD* have = m_samplerState[s];
    const GLuint sampler = m_samplers[s];
    const bool all = !m_samplerValid[s];
    if (all || have[0] != wanted[0]) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(wanted[0]));
    if (all || have[1] != wanted[1]) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(wanted[1]));
    if (all || have[2] != wanted[2]) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(wanted[2]));
    if (all || have[3] != wanted[3])
      glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, wanted[3] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    // GL's minification value depends on both the min and the mip filter, so a change to either
    // slot sends it again.
    if (all || have[4] != wanted[4] || have[5] != wanted[5])
      glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, MinFilter(wanted[4], wanted[5]));
    if (all || have[6] != wanted[6]) {
      // D3DCOLOR packs alpha, red, green and blue from the top byte down, while GL wants RGBA
      // floats: 0xFF800000 becomes about (0.502, 0, 0, 1).
      const D3DCOLOR c = wanted[6];
      const float border[4] = {float((c >> 16) & 0xff) / 255.0f, float((c >> 8) & 0xff) / 255.0f,
                               float(c & 0xff) / 255.0f, float(c >> 24) / 255.0f};
      glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    }
    if (all || have[7] != wanted[7]) {
      // MAXMIPLEVEL names the most detailed level allowed, which is GL's minimum LOD: a value of 2
      // keeps levels 0 and 1 out of use.
      glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(ts[D3DTSS_MAXMIPLEVEL]));
      glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(ts[D3DTSS_MIPMAPLODBIAS]));
    }
    // Counts one per changed slot, not one per GL call.
    for (int i = 0; i < 8; ++i)
      if (all || have[i] != wanted[i]) m_gl.Count();
    std::memcpy(have, wanted, sizeof(wanted));
    m_samplerValid[s] = true;
  }
}

void Device::UpdateFrameBlock() {
  m_frameDirty = false;
  const DWORD* rs = m_state.renderStates;
  const D3DVIEWPORT8& vp = m_state.viewport;
  FrameBlock f;
  // Zero is a meaningful value for the fields not set below: fog mode 0 is fog off and alpha
  // function 0 is test off. It also keeps unset slots equal in the byte comparison further down.
  std::memset(&f, 0, sizeof(f));
  // Clip space spans 2 units over Width pixels, so 1 / Width is half a pixel; at width 640 that is
  // 0.0015625.
  f.posAdjust[0] = 1.0f / float(vp.Width);
  f.posAdjust[1] = 1.0f / float(vp.Height);
  f.viewport[0] = float(vp.X);
  f.viewport[1] = float(vp.Y);
  f.viewport[2] = float(vp.Width);
  f.viewport[3] = float(vp.Height);
  f.depthRange[0] = vp.MinZ;
  f.depthRange[1] = vp.MaxZ;
  // The two spare slots of this vector carry the size of the render target.
  f.depthRange[2] = float(m_state.renderTargetWidth);
  f.depthRange[3] = float(m_state.renderTargetHeight);
  if (rs[D3DRS_FOGENABLE]) {
    // Table fog takes precedence when a table mode is set; without one, the vertex fog mode is
    // used.
    switch (rs[D3DRS_FOGTABLEMODE]) {
      case D3DFOG_EXP: f.fog[0] = float(kFogTableExp); break;
      case D3DFOG_EXP2: f.fog[0] = float(kFogTableExp2); break;
      case D3DFOG_LINEAR: f.fog[0] = float(kFogTableLinear); break;
      default: f.fog[0] = float(kFogVertex); break;
    }
  }
  // These three states hold float bits, so a numeric cast would give wrong values. They are filled
  // even with fog off, when mode 0 stands in the first slot.
  f.fog[1] = AsFloat(rs[D3DRS_FOGDENSITY]);
  f.fog[2] = AsFloat(rs[D3DRS_FOGSTART]);
  f.fog[3] = AsFloat(rs[D3DRS_FOGEND]);
  const D3DCOLOR fc = rs[D3DRS_FOGCOLOR];
  f.fogColor[0] = float((fc >> 16) & 0xff) / 255.0f;
  f.fogColor[1] = float((fc >> 8) & 0xff) / 255.0f;
  f.fogColor[2] = float(fc & 0xff) / 255.0f;
  // Per-pixel fog uses the eye distance w under a perspective projection, else depth z.
  f.fogColor[3] = m_state.projection._34 != 0.0f ? 1.0f : 0.0f;
  if (rs[D3DRS_ALPHATESTENABLE]) {
    const DWORD func = rs[D3DRS_ALPHAFUNC];
    // Values outside NEVER to ALWAYS (1 to 8) become ALWAYS, so an enabled test never sends 0,
    // which stands for off.
    f.alphaTest[0] = float(func >= DWORD(D3DCMP_NEVER) && func <= DWORD(D3DCMP_ALWAYS) ? func : DWORD(D3DCMP_ALWAYS));
    f.alphaTest[1] = float(rs[D3DRS_ALPHAREF] & 0xff);
  }
  // The flag only says that an input may have changed. A state set to a new value and back before
  // the draw ends here without an upload.
  if (m_frameValid && std::memcmp(&f, &m_frame, sizeof(f)) == 0) return;
  m_frame = f;
  m_frameValid = true;
  m_gl.BindBufferForUpload(GL_UNIFORM_BUFFER, m_frameUbo);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(f), &f);
  m_gl.Count();
}

void Device::UploadConstants() {
  // Sends just the changed registers, 16 bytes each: a range of [4, 7) uploads 48 bytes at offset
  // 64. The range starts out covering the whole array, so the first draw fills the buffer.
  if (m_vsDirtyHigh > m_vsDirtyLow) {
    m_gl.BindBufferForUpload(GL_UNIFORM_BUFFER, m_vsUbo);
    glBufferSubData(GL_UNIFORM_BUFFER, GLintptr(m_vsDirtyLow) * 16, GLsizeiptr(m_vsDirtyHigh - m_vsDirtyLow) * 16,
                    m_vsConstants[m_vsDirtyLow]);
    m_gl.Count();
    // Equal bounds mean an empty range, so the next draw skips the upload.
    m_vsDirtyLow = m_vsDirtyHigh = 0;
  }
  if (m_psDirty) {
    m_gl.BindBufferForUpload(GL_UNIFORM_BUFFER, m_psUbo);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(m_psConstants), m_psConstants);
    m_gl.Count();
    m_psDirty = false;
  }
}

GLuint Device::SelectProgram() {
  // A failed selection leaves m_currentProgram at 0, so the next draw tries again even if no state
  // has changed.
  if (!m_programDirty && m_currentProgram) return m_currentProgram;
  m_programDirty = false;
  m_currentProgram = 0;
  const bool ffVertex = m_state.UsesFixedFunctionVertex(), ffPixel = m_state.UsesFixedFunctionPixel();
  GLuint vs = 0, ps = 0;
  if (ffVertex) {
    // The fixed-function cache supplies a shader for the current state and FVF, so both stages end
    // up as plain shader names and can be paired freely.
    vs = m_fixedFunction.PrepareVertexStage(m_state, m_state.fvf);
  } else {
    // Shader handles are odd, so halving drops the low bit: 1 gives index 0, 5 gives index 2.
    const size_t index = m_state.vertexShader / 2;
    if (index < m_vertexShaders.size() && m_vertexShaders[index]) vs = m_vertexShaders[index]->shader;
  }
  if (ffPixel) {
    ps = m_fixedFunction.PreparePixelStage(m_state);
  } else {
    // Handles start at 1. A handle of 0 would wrap to a huge index and fail the range check.
    const size_t index = m_state.pixelShader - 1;
    if (index < m_pixelShaders.size() && m_pixelShaders[index]) ps = m_pixelShaders[index]->shader;
  }
  if (!vs || !ps) return 0;
  m_currentProgram = m_programs.Get(vs, ps, m_gl);
  // Recorded along with the program, because PrepareDraw may reuse it for many draws without
  // coming back through here.
  m_currentUsesFixedVertex = ffVertex;
  m_currentUsesFixedPixel = ffPixel;
  return m_currentProgram;
}

HRESULT Device::PrepareDraw(bool) {
  if (!m_renderTarget) return D3DERR_INVALIDCALL;   // after a failed Reset
  // The target is bound before any other state is applied. Each step below clears its own flag, so
  // with nothing changed a draw passes straight through to the program.
  ApplyFramebuffer();
  if (m_renderStatesDirty) ApplyRenderStates();
  if (m_texturesDirty) ApplyTextures();
  if (m_samplersDirty) ApplySamplers();
  if (m_frameDirty) UpdateFrameBlock();
  UploadConstants();
  const GLuint program = SelectProgram();
  if (!program) {
    if (m_drawFailuresLogged < 8) {
      ++m_drawFailuresLogged;
      std::fprintf(stderr, "d3d8: draw skipped: no program for the current vertex and pixel stages\n");
    }
    return D3DERR_INVALIDCALL;
  }
  // Uniforms follow the program choice because SelectProgram sets the two flags tested here. A
  // draw with user shaders in both stages skips them.
  m_gl.UseProgram(program);
  if (m_currentUsesFixedVertex || m_currentUsesFixedPixel)
    m_fixedFunction.UploadUniforms(m_state, m_currentUsesFixedVertex, m_currentUsesFixedPixel);
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Vertex input
// ---------------------------------------------------------------------------------------------

const VertexLayout* Device::FvfLayout(DWORD fvf) {
  // Layouts are built once per FVF code and kept on the heap, so their addresses stay fixed while
  // the map grows. VaoKey relies on that. A code that LayoutFromFvf rejects is not stored and
  // yields null on each call.
  auto it = m_fvfLayouts.find(fvf);
  if (it != m_fvfLayouts.end()) return it->second.get();
  std::unique_ptr<VertexLayout> layout(new VertexLayout());
  if (!LayoutFromFvf(fvf, *layout)) return nullptr;
  // Taken before the move, which leaves the local pointer empty.
  const VertexLayout* result = layout.get();
  m_fvfLayouts.emplace(fvf, std::move(layout));
  return result;
}

const VertexLayout* Device::CurrentLayout() {
  // Fixed-function vertices need a position; FVF 0 (also what deleting the current shader
  // leaves) draws nothing.
  if (m_state.UsesFixedFunctionVertex())
    return (m_state.fvf & D3DFVF_POSITION_MASK) ? FvfLayout(m_state.fvf) : nullptr;
  // Same decoding of the handle as in SelectProgram; an unknown or deleted handle gives null and
  // the draw is refused.
  const size_t index = m_state.vertexShader / 2;
  if (index < m_vertexShaders.size() && m_vertexShaders[index]) return &m_vertexShaders[index]->layout;
  return nullptr;
}

// Builds a key from the layout and its sources, reuses the matching vertex array or records a new
// one. Data can change inside a buffer without affecting the key, as GL stores only the buffer
// name, format, stride and offset.
GLuint Device::BindVertexArray(const VertexLayout& layout, GLuint upBuffer, UINT upStride, GLuint indexBuffer) {
  VaoKey key;
  // Streams skipped below have to read as zero, or equal inputs would give different hashes and
  // keys.
  std::memset(&key, 0, sizeof(key));
  key.layout = &layout;
  key.indexBuffer = indexBuffer;
  for (int s = 0; s < kMaxLayoutStreams; ++s) {
    if (!(layout.streamMask & (1u << s))) continue;
    if (upBuffer) {
      if (s != 0) return 0;   // user-pointer draws feed stream 0 only
      key.buffers[0] = upBuffer;
      key.strides[0] = upStride;
    } else {
      // Refuses the draw before any GL object is created: the layout reads this stream but nothing
      // is bound to it.
      if (!m_streams[s]) return 0;
      key.buffers[s] = m_streams[s]->Data().Name();
      key.strides[s] = m_strides[s];
    }
  }
  auto it = m_vaos.find(key);
  if (it != m_vaos.end()) {
    m_gl.BindVertexArray(it->second);
    return it->second;
  }
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  m_gl.BindVertexArray(vao);
  GLuint bound = 0;
  for (const VertexElement& e : layout.elements) {
    // Elements beyond the supported attribute locations are left out; GL would reject their index.
    if (e.location >= kMaxVertexInputs) continue;
    // glVertexAttribPointer captures the buffer bound at the time of the call, so the right one
    // must be bound first. Elements of one stream in a row share a single bind.
    const GLuint buffer = key.buffers[e.stream];
    if (buffer != bound) {
      glBindBuffer(GL_ARRAY_BUFFER, buffer);
      bound = buffer;
    }
    const GLsizei stride = GLsizei(key.strides[e.stream]);
    const void* offset = reinterpret_cast<const void*>(uintptr_t(e.offset));
    glEnableVertexAttribArray(e.location);
    switch (e.type) {
      // A D3DCOLOR lies in memory as blue, green, red, alpha. GL_BGRA restores the order, and
      // normalising maps 255 to 1.0.
      case D3DVSDT_D3DCOLOR: glVertexAttribPointer(e.location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset); break;
      // Not normalised, so the shader sees 0.0 to 255.0, as indices need.
      case D3DVSDT_UBYTE4: glVertexAttribPointer(e.location, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, offset); break;
      case D3DVSDT_SHORT2: glVertexAttribPointer(e.location, 2, GL_SHORT, GL_FALSE, stride, offset); break;
      case D3DVSDT_SHORT4: glVertexAttribPointer(e.location, 4, GL_SHORT, GL_FALSE, stride, offset); break;
      // FLOAT1 to FLOAT4 are numbered 0 to 3, so the type plus one is the component count: FLOAT3
      // is 2 and gives 3.
      default: glVertexAttribPointer(e.location, GLint(e.type) + 1, GL_FLOAT, GL_FALSE, stride, offset); break;
    }
  }
  // Must come while the new vertex array is bound, since the index binding is recorded in it.
  // Later hits in the cache restore it with the array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
  m_gl.Count(2 + 2 * unsigned(layout.elements.size()));
  m_vaos.emplace(key, vao);
  ++m_stats.vertexArrays;
  return vao;
}

// Deletes the arrays that use the given layout or buffer. A null layout or a buffer of 0 leaves
// that test out.
void Device::PurgeVertexArrays(const VertexLayout* layout, GLuint buffer) {
  for (auto it = m_vaos.begin(); it != m_vaos.end();) {
    bool uses = layout && it->first.layout == layout;
    // Unused streams hold 0 in the key, so matching on buffer 0 would delete arrays that have
    // nothing to do with the caller.
    if (buffer) {
      uses = uses || it->first.indexBuffer == buffer;
      for (GLuint b : it->first.buffers) uses = uses || b == buffer;
    }
    if (uses) {
      // The state cache must drop the name first: GL may hand it out again, and the cache would
      // then take the new array for one already bound.
      m_gl.ForgetVertexArray(it->second);
      glDeleteVertexArrays(1, &it->second);
      it = m_vaos.erase(it);
    } else {
      ++it;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Draws
// ---------------------------------------------------------------------------------------------

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) {
  GLenum mode;
  UINT vertices;
  // An unknown primitive type fails even when the count is 0.
  if (!PrimitiveInfo(PrimitiveType, PrimitiveCount, mode, vertices)) return D3DERR_INVALIDCALL;
  if (PrimitiveCount == 0) return D3D_OK;
  MakeCurrent();
  // The layout comes first, so a draw without one fails before any state is pushed to GL.
  const VertexLayout* layout = CurrentLayout();
  if (!layout) return D3DERR_INVALIDCALL;
  // A stream without a buffer passes this loop and is refused later by BindVertexArray.
  for (int s = 0; s < kMaxLayoutStreams; ++s)
    if ((layout->streamMask & (1u << s)) && m_streams[s] &&
        uint64_t(StartVertex + vertices - 1) * m_strides[s] + 1 > m_streams[s]->Data().Size())
      return D3DERR_INVALIDCALL;
  HRESULT hr = PrepareDraw(false);
  if (FAILED(hr)) return hr;
  // The index buffer is not read by this draw, but passing it makes the key match that of indexed
  // draws, so both kinds share one vertex array.
  if (!BindVertexArray(*layout, 0, 0, m_indices ? m_indices->Data().Name() : 0)) return D3DERR_INVALIDCALL;
  glDrawArrays(mode, GLint(StartVertex), GLsizei(vertices));
  m_gl.Count();
  ++m_stats.draws;
  return D3D_OK;
}

// The unnamed parameters, the vertex range hint, are not used: the index buffer and the base
// vertex decide which vertices are read.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT, UINT, UINT StartIndex,
                                     UINT PrimitiveCount) {
  GLenum mode;
  UINT indices;
  if (!PrimitiveInfo(PrimitiveType, PrimitiveCount, mode, indices)) return D3DERR_INVALIDCALL;
  if (PrimitiveCount == 0) return D3D_OK;
  if (!m_indices) return D3DERR_INVALIDCALL;
  const UINT indexSize = m_indices->IndexSize();
  // Counted in whole indices: a 600-byte buffer of 16-bit indices holds 300, so 4 listed triangles
  // from index 290 would need 302 and are refused. The 64-bit sum cannot wrap.
  if (uint64_t(StartIndex) + indices > m_indices->Data().Size() / indexSize) return D3DERR_INVALIDCALL;
  MakeCurrent();
  const VertexLayout* layout = CurrentLayout();
  if (!layout) return D3DERR_INVALIDCALL;
  HRESULT hr = PrepareDraw(true);
  if (FAILED(hr)) return hr;
  if (!BindVertexArray(*layout, 0, 0, m_indices->Data().Name())) return D3DERR_INVALIDCALL;
  // With an index buffer bound, GL reads the pointer argument as a byte offset: StartIndex 30 with
  // 16-bit indices is byte 60. The base vertex is added to each index after it is fetched.
  glDrawElementsBaseVertex(mode, GLsizei(indices), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(uintptr_t(StartIndex) * indexSize),
                           GLint(m_baseVertexIndex));
  m_gl.Count();
  ++m_stats.draws;
  return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) {
  GLenum mode;
  UINT vertices;
  // Bad arguments return before the stream is touched, so only a well-formed call clears the
  // binding.
  if (!PrimitiveInfo(PrimitiveType, PrimitiveCount, mode, vertices) || !pVertexStreamZeroData ||
      VertexStreamZeroStride == 0)
    return D3DERR_INVALIDCALL;
  // As in Direct3D 8, a user-pointer draw leaves no vertex buffer on stream 0.
  SetStreamSource(0, nullptr, 0);
  if (PrimitiveCount == 0) return D3D_OK;
  MakeCurrent();
  const VertexLayout* layout = CurrentLayout();
  // Bits other than bit 0 mean that the layout reads further streams, which a user-pointer draw
  // cannot supply.
  if (!layout || (layout->streamMask & ~1u)) return D3DERR_INVALIDCALL;
  HRESULT hr = PrepareDraw(false);
  if (FAILED(hr)) return hr;
  m_upVertices->Data().Replace(this, pVertexStreamZeroData, size_t(vertices) * VertexStreamZeroStride);
  // The index buffer plays no part in this draw; naming it gives the same key as
  // DrawIndexedPrimitiveUP, so both reuse one array.
  if (!BindVertexArray(*layout, m_upVertices->Data().Name(), VertexStreamZeroStride, m_upIndices->Data().Name()))
    return D3DERR_INVALIDCALL;
  glDrawArrays(mode, 0, GLsizei(vertices));
  m_gl.Count();
  ++m_stats.draws;
  return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertexIndices,
                                       UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                       const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) {
  GLenum mode;
  UINT indices;
  if (!PrimitiveInfo(PrimitiveType, PrimitiveCount, mode, indices) || !pIndexData || !pVertexStreamZeroData ||
      VertexStreamZeroStride == 0 || (IndexDataFormat != D3DFMT_INDEX16 && IndexDataFormat != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  // The indexed form clears the index binding as well as stream 0. As above, this happens even for
  // a count of 0.
  SetStreamSource(0, nullptr, 0);
  SetIndices(nullptr, 0);
  if (PrimitiveCount == 0) return D3D_OK;
  MakeCurrent();
  const VertexLayout* layout = CurrentLayout();
  if (!layout || (layout->streamMask & ~1u)) return D3DERR_INVALIDCALL;
  HRESULT hr = PrepareDraw(true);
  if (FAILED(hr)) return hr;
  const UINT indexSize = IndexDataFormat == D3DFMT_INDEX32 ? 4 : 2;
  // Indices count from the start of the caller's data, not from MinVertexIndex, so the copy begins
  // at vertex 0. With a minimum of 10, 4 vertices and a stride of 32 it takes 14 * 32 = 448 bytes.
  m_upVertices->Data().Replace(this, pVertexStreamZeroData,
                               size_t(MinVertexIndex + NumVertexIndices) * VertexStreamZeroStride);
  m_upIndices->Data().Replace(this, pIndexData, size_t(indices) * indexSize);
  if (!BindVertexArray(*layout, m_upVertices->Data().Name(), VertexStreamZeroStride, m_upIndices->Data().Name()))
    return D3DERR_INVALIDCALL;
  // The null pointer is offset 0 in m_upIndices, which the vertex array has bound. No base vertex
  // applies, because the vertices were copied from the start.
  glDrawElements(mode, GLsizei(indices), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
  m_gl.Count();
  ++m_stats.draws;
  return D3D_OK;
}

}  // namespace d3dgl
