// D3DViewport: the window with its device (creation ladder and default states), the fonts and
// the line buffer, release, screenshots, text and the device viewport.
#include "ZRN_D3DViewport.h"

#include <cstdio>
#include <cstring>

#include "ZRN_BitmapFontD3D.h"
#include "ZRN_LogFile.h"
#include "ZRN_MaterialD3D.h"
#include "ZRN_ModelManagerD3D.h"
#include "ZRN_RenderD3D.h"
#include "ZRN_TextureD3D.h"
#include "d3dx8tex.h"
#include "windows.h"

// Owns the Direct3D object, the device, three fonts and the grid line buffer behind a render
// window. CreateRenderWindow makes the window, then CreateDevice tries ever more modest settings
// until a device appears, and the fonts and the buffer follow. Release runs the other way:
// bindings are cleared, the renderer cleans up, and ReleaseDevice drops the resources before the
// device and the Direct3D object. The presentation parameters, display mode and multisample list
// are static, so every viewport shares them and the latest creation overwrites them.
D3DPRESENT_PARAMETERS D3DViewport::m_d3dpp;
D3DDISPLAYMODE D3DViewport::m_d3ddm;
D3DMULTISAMPLE_TYPE D3DViewport::m_MultiSampleTypes[MAX_MULTISAMPLE_TYPES];
int D3DViewport::m_nMultiSampleTypes = 0;
float D3DViewport::m_fDrawTextTime = 0.0f;
// While this is null, CreateDevice calls Direct3DCreate8; a replacement has to be set before the
// window is created.
D3DViewport::Direct3DCreator D3DViewport::s_pfnCreate = nullptr;

namespace {

const char kNoDepthFormat[] = "Cannot find a suitable depth buffer format for this device!";

const char kCreateHelp[] =
    "If you're reading this message after installing you mayhave to reboot your system to "
    "finish the process. If you are running duel monitors and see this message, go tothe "
    "Screensaver setup and change your resolution to 1024x768. However,if you have a very old "
    "3D card like the Voodoo3, you will have to set your desktop color quality  to 16 "
    "bit(high color), though for best results most cards shouldbe set to 32 bit. In addition, "
    "make sure that your 3D video card has at least 16 MB of video memory on board and that "
    "you have Microsoft DirectX 8.1a or newer drivers installed on your system. See our Readme "
    "file for details.";

// The vertex-shader constant the engine's shaders read as (0.25, 0.5, 1, -1).
const float kViewportConst[4] = {0.25f, 0.5f, 1.0f, -1.0f};

// Releases until the count reaches zero, which also takes away references held by others. Use it
// only where nobody will touch or release the object afterwards.
template <typename T>
void ReleaseFully(T*& p)
{
  if (p)
    while (p->Release() > 0) {
    }
  p = nullptr;
}

// Lets go of every resource the device binds: buffers and textures released "until no
// reference remains" by their owners must not still be held by the device.
void UnbindAll(IDirect3DDevice8* device)
{
  if (!device)
    return;
  // Direct3D 8 has at most 16 vertex streams and 8 texture stages, so these loops reach every
  // binding.
  for (UINT stream = 0; stream < 16; ++stream)
    device->SetStreamSource(stream, nullptr, 0);
  device->SetIndices(nullptr, 0);
  for (DWORD stage = 0; stage < 8; ++stage)
    device->SetTexture(stage, nullptr);
}

void DeleteFont(BitmapFontD3D*& font)
{
  if (font) {
    font->DeleteDeviceObjects();
    delete font;
  }
  font = nullptr;
}

// A failed step is logged and the font is returned all the same, so the result is never null.
BitmapFontD3D* MakeFont(IDirect3DDevice8* device, DWORD height)
{
  BitmapFontD3D* font = new BitmapFontD3D("Arial", height, BitmapFontD3D::FONT_BOLD);
  if (FAILED(font->InitDeviceObjects(device)))
    ZRN_LOG_ERROR(LOG_WINDOW, "Could not build the Arial %u font atlas", (unsigned)height);
  if (FAILED(font->RestoreDeviceObjects()))
    ZRN_LOG_ERROR(LOG_WINDOW, "Could not create the Arial %u font buffer", (unsigned)height);
  return font;
}

} // namespace

D3DViewport::D3DViewport()
  : Viewport(), m_pD3D(nullptr), m_pd3dDevice(nullptr), m_pFont(nullptr), m_pFontLarge(nullptr),
    m_pFontTiny(nullptr), m_pLineVB(nullptr), m_pOverlayObj(nullptr), m_nCreateAttempt(0),
    m_bRTShadows(0)
{
  m_pRender = nullptr;
  m_nScreenShot = 0;
  SetBackgroundClr(0, 0, 0);
}

D3DViewport::~D3DViewport()
{
  // Textures, models and buffers go while the device still exists.
  UnbindAll(m_pd3dDevice);
  if (m_pRender)
    m_pRender->Cleanup();
  ReleaseDevice();
}

void D3DViewport::SetDirect3DCreator(Direct3DCreator creator) { s_pfnCreate = creator; }

bool D3DViewport::CreateRenderWindow(HWND parent, HINSTANCE instance, int showCommand, char* name,
                                     int windowed, int x, int y, int width, int height,
                                     int viewType, int)
{
  // The base class runs first, because CreateDevice needs the window handle and the windowed flag.
  const bool window = Viewport::CreateRenderWindow(parent, instance, showCommand, name, windowed,
                                                   x, y, width, height, viewType, 0);
  // The result tells about the window, not the device. Without a device the fonts stay null, and
  // the text calls check for that.
  if (FAILED(CreateDevice(width, height)) || !m_pd3dDevice)
    return window;
  m_pFont = MakeFont(m_pd3dDevice, FONT_SMALL_HEIGHT);
  m_pFontTiny = MakeFont(m_pd3dDevice, FONT_TINY_HEIGHT);
  m_pFontLarge = MakeFont(m_pd3dDevice, FONT_LARGE_HEIGHT);
  if (FAILED(CreateVertexBuffers()))
    ZRN_LOG_ERROR(LOG_WINDOW, "Could not create the grid line buffer");
  return window;
}

void D3DViewport::Update(float mouseX, float mouseY, int buttons, int editMode, int editTarget)
{
  Viewport::Update(mouseX, mouseY, buttons, editMode, editTarget);
}

// ---- device creation -------------------------------------------------------------------------

HRESULT D3DViewport::CreateDevice(int width, int height)
{
  m_pD3D = (s_pfnCreate ? s_pfnCreate : Direct3DCreate8)(D3D_SDK_VERSION);
  if (!m_pD3D)
    return E_FAIL;
  if (FAILED(m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &m_d3ddm))) {
    ReleaseFully(m_pD3D);
    return E_FAIL;
  }

  // In windowed mode the back buffer size stays zero, which tells Direct3D to use the size of the
  // window's client area.
  std::memset(&m_d3dpp, 0, sizeof(m_d3dpp));
  m_d3dpp.Windowed = m_bWindowed;
  m_d3dpp.BackBufferFormat = m_d3ddm.Format;
  m_d3dpp.SwapEffect = D3DSWAPEFFECT_FLIP;
  m_d3dpp.EnableAutoDepthStencil = TRUE;
  m_d3dpp.AutoDepthStencilFormat = D3DFMT_D24S8;
  m_d3dpp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;

  D3DCAPS8 caps;
  std::memset(&caps, 0, sizeof(caps));
  m_pD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
  // The low word holds the version as major and minor bytes, so 0x0101 is vertex shader 1.1. The
  // caps were cleared beforehand, so a failed query leads to software vertex processing.
  const bool shaderHardware = (caps.VertexShaderVersion & 0xFFFF) >= 0x0101;

  if (!m_bWindowed) {
    // Full screen: the requested size becomes the display mode and the back buffer.
    m_d3ddm.Width = (UINT)width;
    m_d3ddm.Height = (UINT)height;
    m_d3ddm.RefreshRate = 0;
    // A 16-bit desktop keeps its format only on a card without vertex shader 1.1; every other
    // full-screen case switches to 32 bits.
    if (!(m_d3ddm.Format == D3DFMT_R5G6B5 && !shaderHardware))
      m_d3ddm.Format = D3DFMT_X8R8G8B8;
    m_d3dpp.BackBufferFormat = m_d3ddm.Format;
    m_d3dpp.BackBufferWidth = (UINT)width;
    m_d3dpp.BackBufferHeight = (UINT)height;
  }
  // Taken before the back buffer gains an alpha channel: the support queries below expect a
  // display format, and display modes have no alpha.
  const D3DFORMAT adapterFormat = m_d3ddm.Format;
  if (m_d3dpp.BackBufferFormat == D3DFMT_R8G8B8 || m_d3dpp.BackBufferFormat == D3DFMT_X8R8G8B8)
    m_d3dpp.BackBufferFormat = D3DFMT_A8R8G8B8;

  // The array is static, so a second creation must start from zero or it would append to the old
  // list. The loop then records up to 15 types, highest sample count first.
  m_nMultiSampleTypes = 0;
  for (int t = 16; t >= 2; --t)
    if (SUCCEEDED(m_pD3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                     adapterFormat, m_bWindowed,
                                                     (D3DMULTISAMPLE_TYPE)t)))
      m_MultiSampleTypes[m_nMultiSampleTypes++] = (D3DMULTISAMPLE_TYPE)t;
  m_d3dpp.MultiSampleType = D3DMULTISAMPLE_NONE;

  // In order of preference: depth with stencil, then depth without stencil, then 16 bits. The
  // first one the adapter accepts is taken.
  static const D3DFORMAT kDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16};
  D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
  for (D3DFORMAT f : kDepthFormats)
    if (SUCCEEDED(m_pD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, adapterFormat,
                                            D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f))) {
      depthFormat = f;
      break;
    }
  if (depthFormat == D3DFMT_UNKNOWN) {
    MessageBoxA(m_hWnd, kNoDepthFormat, "ERROR", MB_OK);
    ZRN_LOG_ERROR(LOG_WINDOW, "%s", kNoDepthFormat);
    // Creation still goes ahead with the most common format, and the attempts below decide whether
    // it works.
    depthFormat = D3DFMT_D16;
  }
  m_d3dpp.AutoDepthStencilFormat = depthFormat;
  // Direct3D 8 demands the default interval for a window, so the field stays zero there. Full
  // screen presents without waiting for the vertical retrace.
  if (!m_bWindowed)
    m_d3dpp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

  const DWORD firstProcessing =
      shaderHardware ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  // Clears the device pointer on failure, so the later tests of m_pd3dDevice can be relied on
  // whichever attempt ran last.
  auto attempt = [&](DWORD processing) {
    const HRESULT hr = m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_hWnd,
                                            processing, &m_d3dpp, &m_pd3dDevice);
    if (FAILED(hr))
      m_pd3dDevice = nullptr;
    return hr;
  };

  // Records how the device came about: 1 for the preferred vertex processing, 2 once the software
  // fallback was needed. The later tries leave the number alone.
  m_nCreateAttempt = 1;
  HRESULT err0 = attempt(firstProcessing);
  HRESULT err1 = 0, err2 = 0;
  if (FAILED(err0)) {
    m_nCreateAttempt = 2;
    err1 = attempt(D3DCREATE_SOFTWARE_VERTEXPROCESSING);
  }
  // The third try changes just the depth format, to 16 bits, for cards that report a deeper one
  // but cannot create it in this mode.
  if (FAILED(err0) && FAILED(err1)) {
    m_d3dpp.AutoDepthStencilFormat = D3DFMT_D16;
    err2 = attempt(D3DCREATE_SOFTWARE_VERTEXPROCESSING);
  }
  if (!m_pd3dDevice && m_d3ddm.Width == 1280 && m_d3ddm.Height == 960) {
    // Some cards offer 1280 x 1024 where 1280 x 960 was asked for.
    m_d3dpp.AutoDepthStencilFormat = depthFormat;
    m_d3dpp.BackBufferHeight = 1024;
    m_d3ddm.Height = 1024;
    err0 = attempt(firstProcessing);
    if (FAILED(err0)) {
      // Puts the requested size back so that the message below shows what was asked for. Err0
      // there is then the result of the 1024 line try.
      m_d3dpp.BackBufferHeight = 960;
      m_d3ddm.Height = 960;
    }
  }
  if (!m_pd3dDevice) {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "Configuration - Resolution: %dx%d, Backbuffer: %dx%d. Err0=%x, Err1=%x, "
                  "Err2=%x",
                  (int)m_d3ddm.Width, (int)m_d3ddm.Height, (int)m_d3dpp.BackBufferWidth,
                  (int)m_d3dpp.BackBufferHeight, (unsigned)err0, (unsigned)err1, (unsigned)err2);
    MessageBoxA(m_hWnd, text, "ERROR", MB_OK);
    MessageBoxA(m_hWnd, kCreateHelp, "ERROR", MB_OK);
    ZRN_LOG_ERROR(LOG_WINDOW, "%s", kCreateHelp);
    return E_FAIL;
  }

  // Asks whether a 16-bit texture can serve as a render target; CanUseShadows reports the answer.
  m_bRTShadows = SUCCEEDED(m_pD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                     adapterFormat, D3DUSAGE_RENDERTARGET,
                                                     D3DRTYPE_TEXTURE, D3DFMT_R5G6B5))
                     ? 1
                     : 0;

  // The engine's default states.
  IDirect3DDevice8* d = m_pd3dDevice;
  d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  d->SetRenderState(D3DRS_ZENABLE, TRUE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ZBIAS, 0);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_CLIPPING, TRUE);
  for (int w = 0; w < 8; ++w)
    d->SetRenderState((D3DRENDERSTATETYPE)(D3DRS_WRAP0 + w), 0);
  for (DWORD stage = 0; stage < 8; ++stage) {
    d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetTexture(stage, nullptr);
    if (stage >= 4)
      d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
  }
  d->SetPixelShader(0);
  d->SetVertexShaderConstant(RenderD3D::VC_VIEWPORT_CONST, kViewportConst, 1);

  d->GetViewport(&m_D3DViewport);

  // A desktop spanning two monitors: the scene fills the left half.
  if (m_d3ddm.Height > 0 && (float)m_d3ddm.Width / (float)m_d3ddm.Height > 1.5f) {
    // A 2048 by 768 desktop has a ratio of about 2.67 and gets here. Clearing has to come before
    // the viewport is halved, because Clear is confined to the viewport and the right half would
    // keep old contents. Clearing and presenting twice blackens both buffers of the flip chain.
    for (int i = 0; i < 2; ++i) {
      d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
      d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    m_D3DViewport.Width = (DWORD)((int)m_D3DViewport.Width / 2);
    d->SetViewport(&m_D3DViewport);
  }
  return 0;
}

HRESULT D3DViewport::CreateVertexBuffers()
{
  if (!m_pd3dDevice)
    return E_FAIL;
  if (FAILED(m_pd3dDevice->CreateVertexBuffer(LINE_VB_BYTES, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                              D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT,
                                              &m_pLineVB))) {
    m_pLineVB = nullptr;
    return E_FAIL;
  }
  BYTE* p = nullptr;
  // A trial lock that writes nothing: it shows at start-up whether the buffer can be locked at
  // all.
  if (FAILED(m_pLineVB->Lock(0, 0, &p, D3DLOCK_DISCARD)))
    return E_FAIL;
  m_pLineVB->Unlock();
  return 0;
}

// ---- release ---------------------------------------------------------------------------------

void D3DViewport::ReleaseDevice()
{
  // The fonts hold a texture and a buffer each, which in turn keep the device referenced, so they
  // go before its count is checked below.
  DeleteFont(m_pFont);
  DeleteFont(m_pFontLarge);
  DeleteFont(m_pFontTiny);
  UnbindAll(m_pd3dDevice);
  // Comes after UnbindAll, since a buffer still set as a stream source would have its device-held
  // reference released as well.
  ReleaseFully(m_pLineVB);

  if (m_pd3dDevice) {
    // The models' buffers belong to this device.
    if (ModelManagerD3D* models = GetModelManager())
      models->RemoveAllModels();

    // The engine's shared device pointers must not outlive the device.
    if (RenderD3D::m_Device == m_pd3dDevice)
      RenderD3D::m_Device = nullptr;
    // Each shared pointer is compared first, so one that already refers to another viewport's
    // device is left alone.
    if (TextureD3D::m_Device == m_pd3dDevice)
      TextureD3D::m_Device = nullptr;
    if (MaterialD3D::m_Device == m_pd3dDevice)
      MaterialD3D::m_Device = nullptr;

    // Released once rather than to zero: the returned count shows whether anything still holds the
    // device.
    const ULONG left = m_pd3dDevice->Release();
    m_pd3dDevice = nullptr;
    if (left > 0) {
      // Someone still holds the device, and the device holds the Direct3D object: give back
      // only this viewport's reference to it.
      ZRN_LOG_ERROR(LOG_WINDOW, "The device is still referenced %u times at release",
                    (unsigned)left);
      if (m_pD3D)
        m_pD3D->Release();
      // Cleared so that the full release below skips an object the surviving device still uses.
      m_pD3D = nullptr;
    }
  }
  // Reached with a live pointer when the device is gone or was never created, so no device depends
  // on the object any more.
  ReleaseFully(m_pD3D);
}

// Follows the destructor's order and leaves the base class for last. The pointers are null
// afterwards, so the destructor's own ReleaseDevice finds nothing left to release.
void D3DViewport::PostDestroyMessage()
{
  UnbindAll(m_pd3dDevice);
  if (m_pRender)
    m_pRender->Cleanup();
  ReleaseDevice();
  Viewport::PostDestroyMessage();
}

// ---- small operations ------------------------------------------------------------------------

void D3DViewport::SetupRender()
{
  // A missing renderer or one of another kind is passed over. The device must exist by now, as its
  // pointer is handed on unchecked.
  if (RenderD3D* render = dynamic_cast<RenderD3D*>(m_pRender))
    render->InitDevice(m_pd3dDevice);
}

int D3DViewport::CanUseShadows() { return m_bRTShadows; }

// Stores the pointer without taking ownership, and returns the new object rather than the previous
// one.
SimpleObject* D3DViewport::SetOverlayObject(SimpleObject* obj)
{
  m_pOverlayObj = obj;
  return obj;
}

void D3DViewport::AdjustView(float factor)
{
  // Written as a negated comparison so that a NaN factor is refused along with zero and negative
  // ones.
  if (!m_pd3dDevice || !(factor > 0.0f))
    return;
  D3DVIEWPORT8 vp;
  if (FAILED(m_pd3dDevice->GetViewport(&vp)))
    return;
  // Works from the device's current width, so calls add up: 800 with factor 2 gives 400, and a
  // second call gives 200. The height and the left edge stay put.
  vp.Width = (DWORD)(int)((float)vp.Width / factor);
  m_D3DViewport = vp;
  m_pd3dDevice->SetViewport(&vp);
}

namespace {

// 0..1 floats as one ARGB word, each component times 255 cut to a byte.
DWORD ColourARGB(float a, float r, float g, float b)
{
  // The fraction is dropped, so 0.5 becomes 127 and 1.0 becomes 255. Components must lie within 0
  // to 1, because the mask wraps larger values instead of limiting them.
  auto byte = [](float v) { return (DWORD)((int)(v * 255.0f) & 0xFF); };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

} // namespace

void D3DViewport::DrawNormalisedText(float x, float y, float xScale, float yScale, DWORD colour,
                                     const char* text)
{
  // Lines taller than 0.04 of the view use the large font.
  BitmapFontD3D* font = yScale > 0.04f ? m_pFontLarge : m_pFont;
  if (!font)
    return;
  // Scales positions about the right edge: x = 1 stays at 1, while with an aspect scale of 0.75 x
  // = -1 moves to -0.5. The glyph width is scaled by the same factor, so the spacing still fits.
  const float sx = (x - 1.0f) * m_fAspectScale + 1.0f;
  font->DrawTextScaled(sx, y, 0.9f, xScale * m_fAspectScale, yScale, colour, text, 0);
}

void D3DViewport::DrawTextA(char* text, float r, float g, float b, float a, float x, float y,
                            float size)
{
  DrawNormalisedText(x, y, size, size, ColourARGB(a, r, g, b), text);
}

void D3DViewport::DrawOverlayStrings()
{
  // The second limit keeps the loop inside the array even if the count has run past it.
  for (int i = 0; i < m_nStrings && i < MAX_STRINGS; ++i) {
    const STRING& s = m_Strings[i];
    DrawNormalisedText(s.x, s.y, s.xScale, s.yScale,
                       ColourARGB(s.colour.a, s.colour.r, s.colour.g, s.colour.b), s.text);
  }
}

// ---- screenshots -----------------------------------------------------------------------------

void D3DViewport::ScreenShotName(char* out, int size)
{
  // The prefix field may be full: never read past it.
  std::snprintf(out, (size_t)size, "%.*s_SShot%04d.bmp", (int)PREFIX_LEN - 1,
                m_szScreenShotPrefix, m_nScreenShot);
}

void D3DViewport::TakeScreenShot()
{
  if (!m_pd3dDevice)
    return;
  // GetBackBuffer adds a reference to the surface, which must be given back at the end or the
  // device could not be fully released.
  IDirect3DSurface8* back = nullptr;
  if (FAILED(m_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back)
    return;
  char name[64];
  ScreenShotName(name, (int)sizeof(name));
  if (FAILED(D3DXSaveSurfaceToFile(name, D3DXIFF_BMP, back, nullptr, nullptr)))
    ZRN_LOG_ERROR(LOG_WINDOW, "Could not write the screenshot %s", name);
  // Numbers run 0, 1, 2 and start over, so the fourth screenshot replaces the first. The number
  // moves on even when the file could not be written.
  m_nScreenShot = (m_nScreenShot + 1) % 3;
  back->Release();
}
