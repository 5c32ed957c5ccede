/*
 * Answers adapter and capability queries and starts device creation for a single adapter, number
 * 0, and the HAL device type. Direct3DCreate8 checks the SDK version and hands out a
 * reference-counted object whose own state is just that count. The mode list comes from a fixed
 * table, format answers from GetFormatInfo, and caps from the current capability level. A
 * malformed request gets D3DERR_INVALIDCALL, while a well-formed one that cannot be met gets
 * D3DERR_NOTAVAILABLE. CreateDevice validates its arguments and leaves the real work to
 * Device::Create.
 */
#include "Direct3D8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Caps.h"
#include "Device.h"
#include "Formats.h"
#include "x11display.h"

// The returned object already has a count of 1, which belongs to the caller and is given back
// through Release. A version mismatch gives null.
IDirect3D8* Direct3DCreate8(UINT SDKVersion) {
  if (SDKVersion != D3D_SDK_VERSION) {
    std::fprintf(stderr, "d3d8: Direct3DCreate8 called with SDK version %u, expected %u\n", SDKVersion,
                 unsigned(D3D_SDK_VERSION));
    return nullptr;
  }
  return new d3dgl::Direct3D8();
}

namespace d3dgl {
namespace {

// Display formats carry no alpha: A8R8G8B8 and A1R5G5B5 are accepted by IsBackBufferFormat but not
// here.
bool IsAdapterFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5; }

// Modes offered when full screen: the back buffer takes any of these sizes and Present scales
// it to the window, so the X server's own mode is never changed.
const D3DDISPLAYMODE kModes[] = {
    {640, 480, 60, D3DFMT_X8R8G8B8},   {800, 600, 60, D3DFMT_X8R8G8B8},  {1024, 768, 60, D3DFMT_X8R8G8B8},
    {1280, 960, 60, D3DFMT_X8R8G8B8},  {1280, 1024, 60, D3DFMT_X8R8G8B8}, {1600, 1200, 60, D3DFMT_X8R8G8B8},
    {640, 480, 60, D3DFMT_R5G6B5},     {800, 600, 60, D3DFMT_R5G6B5},    {1024, 768, 60, D3DFMT_R5G6B5},
    {1280, 960, 60, D3DFMT_R5G6B5},    {1280, 1024, 60, D3DFMT_R5G6B5},  {1600, 1200, 60, D3DFMT_R5G6B5},
};

}  // namespace

// The new count is kept in a local because m_refs no longer exists after the delete. A fresh
// object that gets one AddRef returns 1 from the first Release, then 0 from the second, which
// destroys it.
ULONG Direct3D8::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// Reads the environment on each call and looks at the first character only, so "1" and "10" both
// enable headless mode while "0" and "true" do not.
bool Direct3D8::HeadlessRequested() {
  const char* value = std::getenv("ZRN_D3D_HEADLESS");
  return value && value[0] == '1';
}

bool Direct3D8::IsBackBufferFormat(D3DFORMAT f) {
  return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
         f == D3DFMT_A1R5G5B5;
}

HRESULT Direct3D8::GetAdapterIdentifier(UINT Adapter, DWORD, D3DADAPTER_IDENTIFIER8* pIdentifier) {
  if (Adapter != 0 || !pIdentifier) return D3DERR_INVALIDCALL;
  // Clearing first makes the fields not filled below read as zero.
  std::memset(pIdentifier, 0, sizeof(*pIdentifier));
  std::snprintf(pIdentifier->Driver, sizeof(pIdentifier->Driver), "zarnith-d3d8-gl");
  std::snprintf(pIdentifier->Description, sizeof(pIdentifier->Description),
                "Direct3D 8 on OpenGL 3.3 (capability level %d)", CapsLevelSetting());
  return D3D_OK;
}

// The table holds six sizes in two formats, so adapter 0 reports 12 modes: indices 0 to 5 are
// X8R8G8B8 and 6 to 11 are R5G6B5.
UINT Direct3D8::GetAdapterModeCount(UINT Adapter) { return Adapter == 0 ? UINT(sizeof(kModes) / sizeof(kModes[0])) : 0; }

HRESULT Direct3D8::EnumAdapterModes(UINT Adapter, UINT Mode, D3DDISPLAYMODE* pMode) {
  // The limit comes from the same count callers see, so index 11 is the last valid one and 12 is
  // rejected before the table is read.
  if (Adapter != 0 || !pMode || Mode >= GetAdapterModeCount(0)) return D3DERR_INVALIDCALL;
  *pMode = kModes[Mode];
  return D3D_OK;
}

HRESULT Direct3D8::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) {
  if (Adapter != 0 || !pMode) return D3DERR_INVALIDCALL;
  Display* display = PlatformDisplay();
  if (!display) {
    // Without an X display the call succeeds only in headless mode, where a fixed desktop stands
    // in for the screen.
    if (!HeadlessRequested()) return D3DERR_NOTAVAILABLE;
    *pMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
  }
  const int screen = DefaultScreen(display);
  pMode->Width = UINT(DisplayWidth(display, screen));
  pMode->Height = UINT(DisplayHeight(display, screen));
  pMode->RefreshRate = 60;
  // Only a depth of 16 maps to R5G6B5. Other depths, such as 24 or 30, report X8R8G8B8, so the
  // result always passes IsAdapterFormat.
  pMode->Format = DefaultDepth(display, screen) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
  return D3D_OK;
}

// The two formats are checked independently and the windowed flag is ignored, so an R5G6B5 display
// with an A8R8G8B8 back buffer is accepted.
HRESULT Direct3D8::CheckDeviceType(UINT Adapter, D3DDEVTYPE CheckType, D3DFORMAT DisplayFormat,
                                   D3DFORMAT BackBufferFormat, BOOL) {
  if (Adapter != 0 || CheckType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  if (!IsAdapterFormat(DisplayFormat) || !IsBackBufferFormat(BackBufferFormat)) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D8::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                                     D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) {
  if (Adapter != 0 || DeviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  if (!IsAdapterFormat(AdapterFormat)) return D3DERR_NOTAVAILABLE;
  const FormatInfo& info = GetFormatInfo(CheckFormat);
  if (!info.supported) return D3DERR_NOTAVAILABLE;
  // Depth usage is decided first and wins over a render target flag in the same request. Depth
  // formats are offered as plain surfaces, not as textures.
  if (Usage & D3DUSAGE_DEPTHSTENCIL)
    return info.depth && RType == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
  // From here on the format is a colour format, because a depth format asked for without depth
  // usage stops here.
  if (info.depth) return D3DERR_NOTAVAILABLE;
  if (Usage & D3DUSAGE_RENDERTARGET) {
    if (!info.renderTarget) return D3DERR_NOTAVAILABLE;
    return RType == D3DRTYPE_SURFACE || RType == D3DRTYPE_TEXTURE || RType == D3DRTYPE_CUBETEXTURE
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  }
  // Ordinary usage covers surfaces, 2D textures and cube textures; a volume texture request ends
  // in D3DERR_NOTAVAILABLE.
  return RType == D3DRTYPE_SURFACE || RType == D3DRTYPE_TEXTURE || RType == D3DRTYPE_CUBETEXTURE
             ? D3D_OK
             : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D8::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT, BOOL,
                                              D3DMULTISAMPLE_TYPE MultiSampleType) {
  if (Adapter != 0 || DeviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  // Back buffers are single-sampled framebuffers; no multisample type is offered.
  return MultiSampleType == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Each format is judged alone, so any renderable colour format pairs with any depth format, with
// no comparison of their bit sizes.
HRESULT Direct3D8::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                          D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) {
  if (Adapter != 0 || DeviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  if (!IsAdapterFormat(AdapterFormat)) return D3DERR_NOTAVAILABLE;
  return GetFormatInfo(RenderTargetFormat).renderTarget && GetFormatInfo(DepthStencilFormat).depth
             ? D3D_OK
             : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D8::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps) {
  if (Adapter != 0 || DeviceType != D3DDEVTYPE_HAL || !pCaps) return D3DERR_INVALIDCALL;
  *pCaps = CapsForLevel(CapsLevelSetting());
  return D3D_OK;
}

HRESULT Direct3D8::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                                D3DPRESENT_PARAMETERS* pPresentationParameters,
                                IDirect3DDevice8** ppReturnedDeviceInterface) {
  // The out pointer is tested on its own so that it can be nulled before the other checks, which
  // leaves the caller with null rather than a stale pointer when they fail.
  if (!ppReturnedDeviceInterface) return D3DERR_INVALIDCALL;
  *ppReturnedDeviceInterface = nullptr;
  if (Adapter != 0 || DeviceType != D3DDEVTYPE_HAL || !pPresentationParameters) return D3DERR_INVALIDCALL;
  return Device::Create(this, hFocusWindow, BehaviorFlags, pPresentationParameters, ppReturnedDeviceInterface);
}

}  // namespace d3dgl
