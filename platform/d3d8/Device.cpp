// Device creation and teardown, the swap chain, Present, Clear and render targets.
#include "Device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Buffers.h"
#include "Caps.h"
#include "Direct3D8.h"
#include "FixedFunctionUniforms.h"
#include "Surface.h"
#include "Texture.h"
#include "TextureStorage.h"

namespace d3dgl {
namespace {

constexpr UINT kHeadlessWidth = 640;
constexpr UINT kHeadlessHeight = 480;
// Starting size of the device's own vertex and index streaming buffers; BufferData::Replace
// enlarges them when a larger block arrives.
constexpr UINT kStreamingBytes = 64 * 1024;

// Points an owning slot at another object, or empties it with null. The slot holds one reference
// for as long as it is set.
template <class T>
void Rebind(T*& slot, T* value) {
  // The new reference is taken before the old one is dropped, so binding the object a slot already
  // holds cannot destroy it on the way.
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

}  // namespace

// Builds the device in two steps, because only Init can report failure. When it does, the release
// lets the destructor undo whatever Init had reached, and *out is not written. pp must not be
// null.
HRESULT Device::Create(Direct3D8* d3d, HWND focusWindow, DWORD behaviorFlags, D3DPRESENT_PARAMETERS* pp,
                       IDirect3DDevice8** out) {
  HWND window = pp->hDeviceWindow ? pp->hDeviceWindow : focusWindow;
  if (Direct3D8::HeadlessRequested()) window = nullptr;
  Device* device = new Device(d3d, window, behaviorFlags);
  const HRESULT hr = device->Init(pp);
  if (FAILED(hr)) {
    device->Release();
    return hr;
  }
  *out = device;
  return D3D_OK;
}

Device::Device(Direct3D8* d3d, HWND window, DWORD behaviorFlags)
    : m_d3d(d3d), m_behaviorFlags(behaviorFlags), m_focusWindow(window) {
  // Both paths through the destructor give this reference back.
  m_d3d->AddRef();
}

// Checks the request before the context is created, so a bad one costs no GL work. A failure later
// on just returns and leaves the cleanup to the destructor. On success pp receives the values
// really in use, with the defaults filled in.
HRESULT Device::Init(D3DPRESENT_PARAMETERS* pp) {
  if (pp->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  if (pp->EnableAutoDepthStencil && !GetFormatInfo(pp->AutoDepthStencilFormat).depth) return D3DERR_INVALIDCALL;
  if (pp->BackBufferFormat != D3DFMT_UNKNOWN && !Direct3D8::IsBackBufferFormat(pp->BackBufferFormat))
    return D3DERR_INVALIDCALL;
  if (!m_context.Create(m_focusWindow)) return D3DERR_NOTAVAILABLE;
  // epoxy reports ten times the major version plus the minor: 3.3 gives 33 and 4.6 gives 46.
  if (epoxy_gl_version() < 33) {
    std::fprintf(stderr, "d3d8: OpenGL %d.%d is too old, 3.3 is needed\n", epoxy_gl_version() / 10,
                 epoxy_gl_version() % 10);
    return D3DERR_NOTAVAILABLE;
  }
  m_gl.Invalidate();
  m_takesCompressed = ContextTakesCompressed();
  // With alignment 1 GL takes rows as tightly packed. Its default of 4 would step 8 bytes for a
  // row of three 16-bit pixels, which is only 6 bytes long.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGenFramebuffers(1, &m_drawFbo);
  glGenFramebuffers(1, &m_readFbo);
  glGenFramebuffers(1, &m_blitFbo);
  glGenSamplers(kMaxTextureStages, m_samplers);
  GLuint ubos[3];
  glGenBuffers(3, ubos);
  m_frameUbo = ubos[0];
  m_vsUbo = ubos[1];
  m_psUbo = ubos[2];
  const GLsizeiptr sizes[3] = {GLsizeiptr(sizeof(FrameBlock)), GLsizeiptr(sizeof(m_vsConstants)),
                               GLsizeiptr(sizeof(m_psConstants))};
  // Only reserves the storage of the three uniform blocks; their values come later, prompted by
  // the dirty marks that ResetStateToDefaults sets.
  for (int i = 0; i < 3; ++i) {
    glBindBuffer(GL_UNIFORM_BUFFER, ubos[i]);
    glBufferData(GL_UNIFORM_BUFFER, sizes[i], nullptr, GL_DYNAMIC_DRAW);
  }
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  m_gl.BindUniformBuffer(kFrameBlockBinding, m_frameUbo);
  m_gl.BindUniformBuffer(kVertexConstantsBinding, m_vsUbo);
  m_gl.BindUniformBuffer(kPixelConstantsBinding, m_psUbo);

  // The device holds the first reference to both streaming buffers until its destructor. They
  // start without a vertex format and with 16-bit indices.
  m_upVertices = new VertexBuffer(this, kStreamingBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT);
  m_upIndices = new IndexBuffer(this, kStreamingBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                D3DPOOL_DEFAULT);
  if (!m_upVertices->Create() || !m_upIndices->Create()) return D3DERR_OUTOFVIDEOMEMORY;

  const HRESULT hr = CreateSwapChain(*pp);
  if (FAILED(hr)) return hr;
  // Must follow CreateSwapChain: it binds the new back buffer and depth buffer as targets and
  // takes the viewport size from m_pp.
  ResetStateToDefaults();
  *pp = m_pp;
  return D3D_OK;
}

// The order matters. The context is made current first, then bindings, swap chain and streaming
// buffers let go of their objects while GL calls still work, then the device's own GL names and
// those of the surviving children go. The context is destroyed last.
Device::~Device() {
  if (!m_context.IsCreated()) {   // creation failed before any GL object existed
    m_d3d->Release();
    return;
  }
  m_context.MakeCurrent();
  ReleaseBindings();
  ReleaseSwapChain();
  if (m_upVertices) m_upVertices->Release();
  if (m_upIndices) m_upIndices->Release();
  // Children released below still call OnBufferDeleted and OnTextureDeleted as they go; by then
  // m_vaos is empty.
  ReleaseAllGL();
  // Children the engine still holds become plain memory objects.
  while (m_children) {
    // ReleaseGL comes first because a buffer needs m_device to delete its GL name. RemoveChild
    // then moves the list head on, which ends the loop. With m_device cleared, a buffer's
    // GetDevice fails and its Unlock no longer uploads.
    DeviceChild* child = m_children;
    child->ReleaseGL();
    RemoveChild(child);
    child->m_device = nullptr;
  }
  m_context.Destroy();
  m_d3d->Release();
}

// Deletes the GL names the device made for itself and empties the caches built on them. Names that
// are still 0 need no test, since GL's delete calls ignore 0.
void Device::ReleaseAllGL() {
  for (auto& vs : m_vertexShaders)
    if (vs) glDeleteShader(vs->shader);
  for (auto& ps : m_pixelShaders)
    if (ps) glDeleteShader(ps->shader);
  m_vertexShaders.clear();
  m_pixelShaders.clear();
  m_programs.ReleaseGL(m_gl);
  m_fixedFunction.ReleaseGL();
  for (auto& entry : m_vaos) glDeleteVertexArrays(1, &entry.second);
  m_vaos.clear();
  GLuint fbos[3] = {m_drawFbo, m_readFbo, m_blitFbo};
  glDeleteFramebuffers(3, fbos);
  glDeleteSamplers(kMaxTextureStages, m_samplers);
  GLuint ubos[3] = {m_frameUbo, m_vsUbo, m_psUbo};
  glDeleteBuffers(3, ubos);
  m_gl.Invalidate();
}

ULONG Device::AddRef() { return ++m_refs; }

ULONG Device::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// Pushes the child at the head of a doubly linked list whose links live in the children, so no
// allocation is needed. The list owns no references. A child must not be added twice without being
// removed in between.
void Device::AddChild(DeviceChild* child) {
  child->m_prev = nullptr;
  child->m_next = m_children;
  if (m_children) m_children->m_prev = child;
  m_children = child;
}

void Device::RemoveChild(DeviceChild* child) {
  // A null m_prev alone doesn't prove that the child is the head; it may already be out of the
  // list. Testing the head as well makes a second removal do nothing instead of emptying the list.
  if (child->m_prev)
    child->m_prev->m_next = child->m_next;
  else if (m_children == child)
    m_children = child->m_next;
  if (child->m_next) child->m_next->m_prev = child->m_prev;
  child->m_prev = child->m_next = nullptr;
}

// Clears what the device remembers about a buffer name that is about to be deleted. GL can hand
// out the same number again, and a cached vertex array or binding would then seem to match the new
// buffer.
void Device::OnBufferDeleted(GLuint buffer) {
  m_gl.ForgetBuffer(buffer);
  PurgeVertexArrays(nullptr, buffer);
}

void Device::OnTextureDeleted(GLuint texture) {
  m_gl.ForgetTexture(texture);
  // The attachment records compare by name. Without this reset a new texture that got the same
  // number would pass for attached already, and the next blit would not use it.
  if (m_readAttached.name == texture) m_readAttached = Attached();
  if (m_blitAttached.name == texture) m_blitAttached = Attached();
}

Device::Stats Device::GetStats() const {
  // Fills in the counters kept by the GL state and the program cache on a copy, so m_stats itself
  // stays as it was.
  Stats s = m_stats;
  s.glCalls = m_gl.Calls();
  s.programLinks = m_programs.Links();
  return s;
}

// ---------------------------------------------------------------------------------------------
// Swap chain
// ---------------------------------------------------------------------------------------------

HRESULT Device::CreateSwapChain(const D3DPRESENT_PARAMETERS& pp) {
  // Works on m_pp so that the defaults filled in below are kept and can be handed back to the
  // caller. The previous chain must be released before this runs, since its pointers are
  // overwritten. After a failure the surfaces already made stay in place: Reset releases them
  // itself, and a failed Init leaves them to the destructor.
  m_pp = pp;
  if (m_pp.BackBufferFormat == D3DFMT_UNKNOWN) m_pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  if (m_pp.BackBufferCount == 0) m_pp.BackBufferCount = 1;
  // Each zero dimension is filled on its own: width 800 with height 0 on a 1024x768 window gives
  // 800x768. Without a usable window size, 640x480 supplies the missing values.
  if (m_pp.BackBufferWidth == 0 || m_pp.BackBufferHeight == 0) {
    unsigned w = 0, h = 0;
    m_context.SurfaceSize(w, h);
    if (w == 0 || h == 0) {
      w = kHeadlessWidth;
      h = kHeadlessHeight;
    }
    if (m_pp.BackBufferWidth == 0) m_pp.BackBufferWidth = w;
    if (m_pp.BackBufferHeight == 0) m_pp.BackBufferHeight = h;
  }
  if (m_pp.BackBufferWidth > 8192 || m_pp.BackBufferHeight > 8192) return D3DERR_INVALIDCALL;
  const UINT w = m_pp.BackBufferWidth, h = m_pp.BackBufferHeight;

  // The unique_ptr frees the storage when Create fails; otherwise the new surface takes it over.
  auto colour = [&](D3DFORMAT format) -> Surface* {
    std::unique_ptr<TextureStorage> storage(new TextureStorage(this, TextureStorage::Kind::kTexture2D, format, w, h,
                                                               1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT));
    if (!storage->Create()) return nullptr;
    return new Surface(std::move(storage));
  };
  m_backBuffer = colour(m_pp.BackBufferFormat);
  // Always A8R8G8B8, whatever the back buffer uses, because GetFrontBuffer copies its bytes
  // unconverted into a surface that must have this format.
  m_frontBuffer = colour(D3DFMT_A8R8G8B8);
  if (!m_backBuffer || !m_frontBuffer) return D3DERR_OUTOFVIDEOMEMORY;
  // Nothing has been presented from this chain yet, so the front buffer holds no picture.
  m_frontValid = false;
  if (m_pp.EnableAutoDepthStencil) {
    m_autoDepth = new Surface(this, m_pp.AutoDepthStencilFormat, w, h);
    if (!m_autoDepth->CreateDepth()) return D3DERR_OUTOFVIDEOMEMORY;
  }
  // Only a full-screen device waits for the vertical sync, and not when it asked for immediate
  // presentation.
  const bool vsync = !m_pp.Windowed && m_pp.FullScreen_PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
  m_context.SetSwapInterval(vsync ? 1 : 0);
  return D3D_OK;
}

// Skips null pointers, so it also clears a chain that was only half made, and a second call does
// nothing.
void Device::ReleaseSwapChain() {
  for (Surface** s : {&m_backBuffer, &m_frontBuffer, &m_autoDepth})
    if (*s) {
      (*s)->Release();
      *s = nullptr;
    }
}

// Drops the references behind the current targets, textures, streams and indices. Bound objects
// stay alive through these, so this has to happen before Reset replaces the swap chain and before
// teardown destroys the context.
void Device::ReleaseBindings() {
  Rebind<Surface>(m_renderTarget, nullptr);
  Rebind<Surface>(m_depthStencil, nullptr);
  for (auto& t : m_textures) Rebind<IDirect3DBaseTexture8>(t, nullptr);
  for (auto& s : m_streams) Rebind<VertexBuffer>(s, nullptr);
  Rebind<IndexBuffer>(m_indices, nullptr);
}

void Device::ResetStateToDefaults() {
  m_state.SetDefaults(m_pp.EnableAutoDepthStencil != FALSE, m_pp.BackBufferWidth, m_pp.BackBufferHeight);
  // The back buffer and depth buffer now carry a second reference, one as part of the chain and
  // one as the current target, so binding another target doesn't free them.
  Rebind(m_renderTarget, m_backBuffer);
  Rebind(m_depthStencil, m_autoDepth);
  std::memset(m_vsConstants, 0, sizeof(m_vsConstants));
  std::memset(m_psConstants, 0, sizeof(m_psConstants));
  // Marks the whole register range, 0 up to kVertexShaderConstants, so that the zeros just written
  // replace older constants in GL as well.
  m_vsDirtyLow = 0;
  m_vsDirtyHigh = kVertexShaderConstants;
  m_psDirty = true;
  for (bool& v : m_samplerValid) v = false;
  SetTargetsChanged();
  // Everything counts as changed, so the next draw sends the full state again and relies on
  // nothing set before the reset.
  m_renderStatesDirty = m_texturesDirty = m_samplersDirty = m_programDirty = m_frameDirty = true;
}

// The format and multisample checks come before anything is released, so a request they reject
// leaves the device working as it was. Once the old chain is gone, a failure leaves m_backBuffer
// null; Present, GetBackBuffer and SetRenderTarget then fail until a later Reset succeeds.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pp) {
  if (!pp) return D3DERR_INVALIDCALL;
  if (pp->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  if (pp->EnableAutoDepthStencil && !GetFormatInfo(pp->AutoDepthStencilFormat).depth) return D3DERR_INVALIDCALL;
  if (pp->BackBufferFormat != D3DFMT_UNKNOWN && !Direct3D8::IsBackBufferFormat(pp->BackBufferFormat))
    return D3DERR_INVALIDCALL;
  MakeCurrent();
  // The current targets may be surfaces of the old chain and hold references to them, so both
  // calls are needed before its surfaces can go.
  ReleaseBindings();
  ReleaseSwapChain();
  m_inScene = false;
  const HRESULT hr = CreateSwapChain(*pp);
  if (FAILED(hr)) {
    ReleaseSwapChain();   // whatever was made; TestCooperativeLevel now asks for another Reset
    return hr;
  }
  ResetStateToDefaults();
  *pp = m_pp;
  return D3D_OK;
}

// An X11 device is never lost; only a Reset that failed leaves it waiting for another Reset.
HRESULT Device::TestCooperativeLevel() { return m_backBuffer ? D3D_OK : D3DERR_DEVICENOTRESET; }

// A fixed 256 MB (268435456 bytes), not a measurement.
UINT Device::GetAvailableTextureMem() { return 256u << 20; }

HRESULT Device::GetDirect3D(IDirect3D8** ppD3D8) {
  if (!ppD3D8) return D3DERR_INVALIDCALL;
  m_d3d->AddRef();
  *ppD3D8 = m_d3d;
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* pCaps) { return m_d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, pCaps); }

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* pMode) {
  if (!pMode) return D3DERR_INVALIDCALL;
  // A windowed device reports the desktop's mode. In full screen, or when that query fails, the
  // mode is made up from the back buffer: 60 Hz if no rate was requested, and a format reduced to
  // R5G6B5 or X8R8G8B8, so A8R8G8B8 is reported as X8R8G8B8.
  if (m_pp.Windowed && SUCCEEDED(m_d3d->GetAdapterDisplayMode(0, pMode))) return D3D_OK;
  pMode->Width = m_pp.BackBufferWidth;
  pMode->Height = m_pp.BackBufferHeight;
  pMode->RefreshRate = m_pp.FullScreen_RefreshRateInHz ? m_pp.FullScreen_RefreshRateInHz : 60;
  pMode->Format = m_pp.BackBufferFormat == D3DFMT_R5G6B5 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
  return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) {
  if (!p) return D3DERR_INVALIDCALL;
  p->AdapterOrdinal = 0;
  p->DeviceType = D3DDEVTYPE_HAL;
  p->hFocusWindow = m_focusWindow;
  p->BehaviorFlags = m_behaviorFlags;
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface8** ppBackBuffer) {
  // Every index below BackBufferCount yields the same surface, because the chain holds one back
  // buffer whatever count was asked for.
  if (!ppBackBuffer || BackBuffer >= m_pp.BackBufferCount || !m_backBuffer) return D3DERR_INVALIDCALL;
  m_backBuffer->AddRef();
  *ppBackBuffer = m_backBuffer;
  return D3D_OK;
}

bool Device::BindReadLevel(const TextureStorage* storage, UINT face, UINT level) {
  m_gl.BindReadFramebuffer(m_readFbo);
  // Attaches only when texture name, face or level differs from the last call, which saves a GL
  // call on repeated reads. This relies on OnTextureDeleted clearing the record when the name
  // dies.
  if (m_readAttached.name != storage->Name() || m_readAttached.face != face || m_readAttached.level != level) {
    storage->AttachTo(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, level);
    m_gl.Count();
    m_readAttached = {storage->Name(), face, level};
  }
  return true;
}

// Blits the back buffer to the window, and to the front buffer when headless or when
// GetFrontBuffer has been used. Source and destination rectangles affect only the window; the
// front buffer gets the whole picture at its own size.
HRESULT Device::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND, const struct _RGNDATA*) {
  if (!m_backBuffer) return D3DERR_DEVICELOST;
  MakeCurrent();
  const GLint bw = GLint(m_pp.BackBufferWidth), bh = GLint(m_pp.BackBufferHeight);
  BindReadLevel(m_backBuffer->Storage(), 0, 0);
  // GL applies the scissor test to blits, so a rectangle left over from drawing would cut the
  // picture.
  m_gl.Enable(GL_SCISSOR_TEST, false);
  m_gl.ColorMask(true, true, true, true);
  if (!m_context.IsHeadless()) {
    unsigned ww = 0, wh = 0;
    m_context.SurfaceSize(ww, wh);
    GLint sx0 = 0, sy0 = 0, sx1 = bw, sy1 = bh;
    if (pSourceRect) {
      sx0 = pSourceRect->left;
      sy0 = pSourceRect->top;
      sx1 = pSourceRect->right;
      sy1 = pSourceRect->bottom;
    }
    // dtop and dbottom count down from the window's top edge, and the blit subtracts them from the
    // window height. For a window 600 pixels high, 0 and 600 become 600 and 0, which turns the
    // picture the right way up.
    GLint dx0 = 0, dtop = 0, dx1 = GLint(ww), dbottom = GLint(wh);
    if (pDestRect) {
      dx0 = pDestRect->left;
      dtop = pDestRect->top;
      dx1 = pDestRect->right;
      dbottom = pDestRect->bottom;
    }
    m_gl.BindDrawFramebuffer(0);
    // Equal sizes copy pixel for pixel; only a stretched picture is filtered.
    const bool sameSize = (sx1 - sx0) == (dx1 - dx0) && (sy1 - sy0) == (dbottom - dtop);
    // The back buffer holds its top row first; the window's row 0 is at the bottom.
    glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, GLint(wh) - dtop, dx1, GLint(wh) - dbottom, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
    m_gl.Count();
  }
  // m_keepFront stays false until the first GetFrontBuffer call, so a windowed device that never
  // asks for the front buffer doesn't pay for this second copy.
  if (m_context.IsHeadless() || m_keepFront) {
    m_gl.BindDrawFramebuffer(m_blitFbo);
    if (m_blitAttached.name != m_frontBuffer->Storage()->Name()) {
      m_frontBuffer->AttachTo(GL_DRAW_FRAMEBUFFER);
      m_blitAttached = {m_frontBuffer->Storage()->Name(), 0, 0};
      m_gl.Count();
    }
    glBlitFramebuffer(0, 0, bw, bh, 0, 0, bw, bh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_gl.Count();
    m_frontValid = true;
  }
  // The blits changed the bound framebuffer, the colour mask and the scissor test, so the next
  // draw has to set up its targets and render states again.
  SetTargetsChanged();
  m_renderStatesDirty = true;
  if (!m_context.SwapBuffers()) return D3DERR_DRIVERINTERNALERROR;
  return D3D_OK;
}

HRESULT Device::GetFrontBuffer(IDirect3DSurface8* pDestSurface) {
  Surface* dest = static_cast<Surface*>(pDestSurface);
  // The pixels are copied across as raw bytes, so the destination must match in format and size
  // exactly.
  if (!m_backBuffer || !dest || dest->IsDepth() || dest->Format() != D3DFMT_A8R8G8B8 || dest->Width() != m_pp.BackBufferWidth ||
      dest->Height() != m_pp.BackBufferHeight)
    return D3DERR_INVALIDCALL;
  MakeCurrent();
  // From here on each Present also fills the front buffer, so later calls get the presented
  // picture.
  m_keepFront = true;
  std::vector<uint8_t> pixels;
  // Before the front buffer has been filled, the back buffer serves instead, but only if it is
  // A8R8G8B8. With the default X8R8G8B8 the first call on a windowed device therefore fails, and
  // one made after the next Present can succeed.
  TextureStorage* source = m_frontValid ? m_frontBuffer->Storage() : m_backBuffer->Storage();
  if (!m_frontValid && source->Format() != D3DFMT_A8R8G8B8) source = nullptr;
  if (!source || !source->ReadLevel(0, 0, pixels)) return D3DERR_INVALIDCALL;
  dest->Storage()->WriteLevel(dest->Face(), dest->Level(), pixels.data());
  return D3D_OK;
}

// Copies by way of memory: it reads the source level and, for a partial copy, the destination
// level too, patches the bytes and writes the whole level back. Formats must be equal, since
// nothing is converted or scaled. The write comes after every rectangle has passed its checks, so
// a bad one leaves the destination unchanged.
HRESULT Device::CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects,
                          IDirect3DSurface8* pDestinationSurface, const POINT* pDestPointsArray) {
  Surface* src = static_cast<Surface*>(pSourceSurface);
  Surface* dst = static_cast<Surface*>(pDestinationSurface);
  if (!src || !dst || src == dst || src->IsDepth() || dst->IsDepth() || src->Format() != dst->Format())
    return D3DERR_INVALIDCALL;
  const FormatInfo& info = GetFormatInfo(src->Format());
  MakeCurrent();
  std::vector<uint8_t> from, to;
  if (!src->Storage()->ReadLevel(src->Face(), src->Level(), from)) return D3DERR_INVALIDCALL;
  const RECT whole = {0, 0, LONG(src->Width()), LONG(src->Height())};
  // Without rectangles there is still one copy to make, the whole source; a destination point then
  // says where it lands. A count without an array is treated as no rectangles.
  const UINT count = (cRects && pSourceRectsArray) ? cRects : 1;
  const bool wholeSurface = !(cRects && pSourceRectsArray) && !pDestPointsArray;
  if (wholeSurface) {
    if (src->Width() != dst->Width() || src->Height() != dst->Height()) return D3DERR_INVALIDCALL;
    to.swap(from);
  } else {
    // Compressed formats store pixels in blocks, so the byte offset of a single pixel below would
    // be meaningless; they can only be copied whole.
    if (info.compressed) return D3DERR_INVALIDCALL;
    if (!dst->Storage()->ReadLevel(dst->Face(), dst->Level(), to)) return D3DERR_INVALIDCALL;
    const size_t sp = FormatRowPitch(info, src->Width()), dp = FormatRowPitch(info, dst->Width());
    for (UINT i = 0; i < count; ++i) {
      const RECT r = (cRects && pSourceRectsArray) ? pSourceRectsArray[i] : whole;
      // Without points each rectangle lands at the coordinates it came from.
      const POINT p = pDestPointsArray ? pDestPointsArray[i] : POINT{r.left, r.top};
      if (r.left < 0 || r.top < 0 || r.right > LONG(src->Width()) || r.bottom > LONG(src->Height()) ||
          r.left >= r.right || r.top >= r.bottom || p.x < 0 || p.y < 0 ||
          p.x + (r.right - r.left) > LONG(dst->Width()) || p.y + (r.bottom - r.top) > LONG(dst->Height()))
        return D3DERR_INVALIDCALL;
      // Rows are copied one by one because the surfaces can have different pitches. A rectangle 10
      // wide and 5 high at 4 bytes a pixel makes five copies of 40 bytes.
      const size_t rowBytes = size_t(r.right - r.left) * size_t(info.bytes);
      for (LONG y = 0; y < r.bottom - r.top; ++y)
        std::memcpy(&to[size_t(p.y + y) * dp + size_t(p.x) * size_t(info.bytes)],
                    &from[size_t(r.top + y) * sp + size_t(r.left) * size_t(info.bytes)], rowBytes);
    }
  }
  dst->Storage()->WriteLevel(dst->Face(), dst->Level(), to.data());
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Render targets, scenes, Clear
// ---------------------------------------------------------------------------------------------

void Device::SetTargetsChanged() { m_targetsDirty = true; }

// A null target keeps the current one, while a null depth surface unbinds the depth buffer. Both
// are checked before either is bound, so a rejected call changes nothing. The viewport is reset to
// cover the whole new target, so a caller with its own viewport must set it afterwards.
HRESULT Device::SetRenderTarget(IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil) {
  if (!m_backBuffer) return D3DERR_INVALIDCALL;
  Surface* target = pRenderTarget ? static_cast<Surface*>(pRenderTarget) : m_renderTarget;
  Surface* depth = static_cast<Surface*>(pNewZStencil);
  if (!target || target->IsDepth() || !target->Storage()->IsRenderTarget()) return D3DERR_INVALIDCALL;
  if (depth && !depth->IsDepth()) return D3DERR_INVALIDCALL;
  Rebind(m_renderTarget, target);
  Rebind(m_depthStencil, depth);
  m_state.renderTargetWidth = target->Width();
  m_state.renderTargetHeight = target->Height();
  m_state.viewport = {0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
  MarkChanged(kChangedViewport);
  SetTargetsChanged();
  m_renderStatesDirty = true;   // depth test depends on whether a depth buffer is bound
  m_frameDirty = true;
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** ppRenderTarget) {
  if (!ppRenderTarget || !m_renderTarget) return D3DERR_INVALIDCALL;
  m_renderTarget->AddRef();
  *ppRenderTarget = m_renderTarget;
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) {
  if (!ppZStencilSurface) return D3DERR_INVALIDCALL;
  *ppZStencilSurface = m_depthStencil;
  // The null has already been stored by now, so the caller's pointer is defined even when this
  // fails.
  if (!m_depthStencil) return D3DERR_NOTFOUND;
  m_depthStencil->AddRef();
  return D3D_OK;
}

// Binds the draw framebuffer each time but attaches surfaces again only after SetTargetsChanged.
// m_renderTarget must not be null; Clear checks that before it calls this.
void Device::ApplyFramebuffer() {
  m_gl.BindDrawFramebuffer(m_drawFbo);
  if (!m_targetsDirty) return;
  m_targetsDirty = false;
  m_renderTarget->AttachTo(GL_DRAW_FRAMEBUFFER);
  // Detaches the old depth buffer first; otherwise a target set without one would go on using the
  // previous depth buffer.
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (m_depthStencil) m_depthStencil->AttachTo(GL_DRAW_FRAMEBUFFER);
  m_gl.Count(3);
  const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    std::fprintf(stderr, "d3d8: render target %ux%u format %d with depth %s is incomplete (0x%x)\n",
                 m_renderTarget->Width(), m_renderTarget->Height(), int(m_renderTarget->Format()),
                 m_depthStencil ? "bound" : "none", status);
}

// Only tracks the pairing: a second BeginScene, or an EndScene without a scene, fails, and no GL
// work is done. Reset also ends an open scene.
HRESULT Device::BeginScene() {
  if (m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = false;
  return D3D_OK;
}

// Rejects a request for a buffer that isn't bound, or with no buffer flag at all, before touching
// GL. The rest sets the clear values, gathers the buffer bits and clears them together, once per
// rectangle or once for the viewport.
HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) {
  if (!m_renderTarget) return D3DERR_INVALIDCALL;
  if ((Flags & D3DCLEAR_ZBUFFER) && !m_depthStencil) return D3DERR_INVALIDCALL;
  if ((Flags & D3DCLEAR_STENCIL) && !(m_depthStencil && m_depthStencil->HasStencil())) return D3DERR_INVALIDCALL;
  if (!(Flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
  MakeCurrent();
  ApplyFramebuffer();
  GLbitfield bits = 0;
  if (Flags & D3DCLEAR_TARGET) {
    float c[4];
    ColorToFloats(Color, c);
    m_gl.ClearColor(c[0], c[1], c[2], c[3]);
    // glClear obeys the write masks, so a mask left by drawing would keep old values in the
    // target; the depth and stencil masks below are opened for the same reason.
    m_gl.ColorMask(true, true, true, true);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (Flags & D3DCLEAR_ZBUFFER) {
    m_gl.ClearDepth(Z < 0.0f ? 0.0f : Z > 1.0f ? 1.0f : Z);
    m_gl.DepthMask(true);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (Flags & D3DCLEAR_STENCIL) {
    m_gl.ClearStencil(GLint(Stencil & 0xff));
    m_gl.StencilMask(0xffffffffu);
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  // Clear covers the viewport, or the given rectangles within it.
  const D3DVIEWPORT8& vp = m_state.viewport;
  const LONG vx0 = LONG(vp.X), vy0 = LONG(vp.Y), vx1 = LONG(vp.X + vp.Width), vy1 = LONG(vp.Y + vp.Height);
  const bool fullTarget =
      vp.X == 0 && vp.Y == 0 && vp.Width >= m_renderTarget->Width() && vp.Height >= m_renderTarget->Height();
  if (Count > 0 && pRects) {
    m_gl.Enable(GL_SCISSOR_TEST, true);
    for (DWORD i = 0; i < Count; ++i) {
      // Cuts each rectangle to the viewport: x from 0 to 100 in a viewport from 50 to 200 clears
      // 50 to 100. Empty results are skipped, since GL rejects a negative scissor size. The y
      // values need no flip because targets keep their top row first.
      const LONG x0 = pRects[i].x1 > vx0 ? pRects[i].x1 : vx0, y0 = pRects[i].y1 > vy0 ? pRects[i].y1 : vy0;
      const LONG x1 = pRects[i].x2 < vx1 ? pRects[i].x2 : vx1, y1 = pRects[i].y2 < vy1 ? pRects[i].y2 : vy1;
      if (x1 <= x0 || y1 <= y0) continue;
      m_gl.Scissor(x0, y0, x1 - x0, y1 - y0);
      glClear(bits);
      m_gl.Count();
    }
  } else {
    // The scissor test is needed only when the viewport leaves part of the target uncovered.
    m_gl.Enable(GL_SCISSOR_TEST, !fullTarget);
    if (!fullTarget) m_gl.Scissor(vx0, vy0, vx1 - vx0, vy1 - vy0);
    glClear(bits);
    m_gl.Count();
  }
  m_renderStatesDirty = true;   // the masks and the scissor test are the draw path's again
  return D3D_OK;
}

}  // namespace d3dgl
