// Helpers of the texture and material tests: a headless Direct3D device, a forwarding device
// that refuses chosen texture formats, texture files written by the test (uncompressed TGA and
// DDS cube maps), the capability-level setting, and the engine log read back.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "d3d8.h"

namespace texfix {

// ---- files ----------------------------------------------------------------------------------

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
  // Binary mode keeps every byte as given, which the TGA and DDS builders below depend on. An
  // existing file is replaced. When the path can't be opened, nothing is written and the caller
  // gets no sign of it.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Reads to the end of the file without changing line ends. A file that can't be opened gives an
// empty string, just as an empty file does, so a test looking for the absence of some text may
// want to check that the file had content.
inline std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts matches by searching again one character after each match began, so overlapping matches
// count: "aa" occurs twice in "aaa". An empty `what` matches at every position and at the end,
// giving the text's length plus one.
inline int CountOf(const std::string& text, const std::string& what)
{
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// Appends the value with its lowest byte first, whatever the byte order of the host, as DDS fields
// require: 124 becomes 7C 00 00 00.
inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b.push_back(uint8_t(v >> (8 * i)));
}

// An uncompressed 32-bit top-down TGA of one colour (0xAARRGGBB), or of `pixel(x, y)`.
template <typename Pixel>
std::vector<uint8_t> Tga(int w, int h, Pixel pixel)
{
  // The 18-byte header: no id field, no colour map, type 2 (uncompressed true colour) and an
  // origin of zero. Sizes are stored low byte first in 16 bits, so 300 becomes 2C 01 and neither
  // side may exceed 65535. In the last byte, 0x20 puts the first row at the top and 8 is the
  // number of alpha bits.
  std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 32, 0x28};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Called once per pixel, left to right and then down, so a `pixel` that keeps state can rely
      // on that order.
      const uint32_t c = pixel(x, y);
      // TGA stores blue, green, red, alpha, which is the 0xAARRGGBB word with its low byte first:
      // 0x80FF4020 is written as 20 40 FF 80.
      b.push_back(uint8_t(c));
      b.push_back(uint8_t(c >> 8));
      b.push_back(uint8_t(c >> 16));
      b.push_back(uint8_t(c >> 24));
    }
  return b;
}

// One colour for the whole image, given as 0xAARRGGBB; the lambda ignores the coordinates that
// Tga() passes it.
inline std::vector<uint8_t> FlatTga(int w, int h, uint32_t argb)
{
  return Tga(w, h, [argb](int, int) { return argb; });
}

// An A8R8G8B8 DDS cube map with one level; face f is coloured faces[f].
inline std::vector<uint8_t> CubeDds(int edge, const uint32_t faces[6])
{
  // The magic and the header after it take 128 bytes, and the pixels must start right behind them.
  // Each Put32 below fills one fixed header slot, so adding, dropping or reordering one shifts all
  // the fields that follow. With an edge of 4 the file is 128 + 6 * 64 = 512 bytes.
  std::vector<uint8_t> b = {'D', 'D', 'S', ' '};
  // Size of the header without the magic: 31 words of 4 bytes.
  Put32(b, 124);
  Put32(b, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8);        // caps, height, width, pixel format, pitch
  // Height comes first and width second; both are the edge, because cube faces are square.
  Put32(b, uint32_t(edge));
  Put32(b, uint32_t(edge));
  // Bytes in one row of 4-byte pixels. The pitch flag 0x8 above announces that this field holds a
  // pitch and not a total size.
  Put32(b, uint32_t(edge) * 4);
  Put32(b, 0);                                      // depth
  Put32(b, 1);                                      // mip levels
  // Eleven reserved words; they have to be present to keep the pixel format at its offset.
  for (int i = 0; i < 11; ++i)
    Put32(b, 0);
  Put32(b, 32);                                     // pixel format size
  Put32(b, 0x41);                                   // RGB with alpha
  // No FourCC: the pixels are uncompressed and described by the bit count and the four masks that
  // follow, in the order red, green, blue, alpha.
  Put32(b, 0);
  Put32(b, 32);
  Put32(b, 0x00FF0000);
  Put32(b, 0x0000FF00);
  Put32(b, 0x000000FF);
  Put32(b, 0xFF000000);
  Put32(b, 0x1000 | 0x8);                           // texture, complex
  Put32(b, 0x200 | 0xFC00);                         // cube map, all six faces
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  // Faces are stored one after another in the order +X, -X, +Y, -Y, +Z, -Z, so faces[2] colours
  // the +Y face. With a single level, no mip data comes between them.
  for (int f = 0; f < 6; ++f)
    for (int i = 0; i < edge * edge; ++i)
      Put32(b, faces[f]);
  return b;
}

// ---- settings -------------------------------------------------------------------------------

// The capability level the Direct3D layer describes, for the life of the object.
class CapsLevel {
public:
  // Replaces any value the environment variable already had.
  explicit CapsLevel(int level) { Set(level); }
  // Removes the variable instead of putting an earlier value back, so these objects should not be
  // nested: the end of an inner one would also end the outer one's setting.
  ~CapsLevel() { unsetenv("ZRN_D3D_CAPS_LEVEL"); }
  // A copy would clear the variable when it went away, while the first object was still meant to
  // hold the setting.
  CapsLevel(const CapsLevel&) = delete;
  CapsLevel& operator=(const CapsLevel&) = delete;
  // Static, so a test can move to another level while a CapsLevel object is alive; that object's
  // destructor still clears whatever was set last.
  static void Set(int level) { setenv("ZRN_D3D_CAPS_LEVEL", std::to_string(level).c_str(), 1); }
};

// ---- devices --------------------------------------------------------------------------------

class HeadlessDevice {
public:
  HeadlessDevice() = default;
  ~HeadlessDevice() { Destroy(); }
  // The object owns one reference to each interface; a copy would release both a second time.
  HeadlessDevice(const HeadlessDevice&) = delete;
  HeadlessDevice& operator=(const HeadlessDevice&) = delete;

  // Expects an object that holds no device, either new or after Destroy(). Returns false if either
  // the Direct3D object or the device can't be made; in the second case the Direct3D object stays
  // held until Destroy() or the destructor releases it.
  bool Create(UINT width = 16, UINT height = 16)
  {
    // Set before Direct3DCreate8 so that the layer can find it from its first call. It stays set
    // for the process after Destroy().
    setenv("ZRN_D3D_HEADLESS", "1", 1);
    m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!m_d3d)
      return false;
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    // A 32-bit format with alpha, which ReadSurface() returns without conversion.
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Without this flag Direct3D 8 does not allow the back buffer to be locked, and ReadSurface()
    // gets at pixels by locking.
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return SUCCEEDED(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &m_device));
  }
  // Gives up this object's references, the device before the Direct3D object that created it.
  // Clearing the pointers makes a repeated call harmless, such as the destructor running after an
  // explicit Destroy(), and lets Create() be used again.
  void Destroy()
  {
    if (m_device)
      m_device->Release();
    if (m_d3d)
      m_d3d->Release();
    m_device = nullptr;
    m_d3d = nullptr;
  }
  // Null before Create() and after Destroy(). No reference is added, so the caller must not
  // release the pointer, and must not use it beyond this object's life unless it takes a reference
  // of its own.
  IDirect3DDevice8* Get() const { return m_device; }

private:
  IDirect3D8* m_d3d = nullptr;
  IDirect3DDevice8* m_device = nullptr;
};

// A surface's pixels as 0xAARRGGBB words (A8R8G8B8, X8R8G8B8, R5G6B5 surfaces).
inline std::vector<uint32_t> ReadSurface(IDirect3DSurface8* surface)
{
  D3DSURFACE_DESC desc;
  surface->GetDesc(&desc);
  // Tightly packed, row by row from the top: pixel (x, y) is at y * Width + x, with no padding
  // between rows.
  std::vector<uint32_t> out(size_t(desc.Width) * desc.Height);
  D3DLOCKED_RECT locked;
  // A surface that can't be locked gives an empty vector, so check the size before indexing.
  if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    return {};
  for (UINT y = 0; y < desc.Height; ++y) {
    // Rows are found through the pitch, since the driver may pad them beyond the width of the
    // pixels.
    const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
    for (UINT x = 0; x < desc.Width; ++x) {
      uint32_t c;
      if (desc.Format == D3DFMT_R5G6B5) {
        const uint32_t p = uint32_t(row[2 * x] | row[2 * x + 1] << 8);
        const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, bl = p & 31;
        // Widens each channel to 8 bits by repeating its top bits below it, so that 0 stays 0 and
        // full intensity becomes 255. For example, 0x8410 has r 16, g 32 and b 16, which become
        // 0x84, 0x82 and 0x84, giving 0xFF848284. Alpha is set to opaque because the format has
        // none.
        c = 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (bl << 3 | bl >> 2);
      } else {
        // Taken for every format other than R5G6B5, so the surface must have 4 bytes per pixel.
        c = uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16 |
            uint32_t(row[4 * x + 3]) << 24;
        // The X byte has no defined content; forcing it to 255 lets tests compare whole words.
        if (desc.Format == D3DFMT_X8R8G8B8)
          c |= 0xFF000000u;
      }
      out[size_t(y) * desc.Width + x] = c;
    }
  }
  // Each successful lock needs its unlock before the surface is used for anything else. The
  // caller's reference to the surface is left as it was.
  surface->UnlockRect();
  return out;
}

// The first 16-bit word of level 0 of a texture.
inline uint16_t FirstTexel16(IDirect3DTexture8* texture)
{
  D3DLOCKED_RECT locked;
  // A failed lock returns 0, which can't be told from a texel whose bits are all zero.
  if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
    return 0;
  const uint8_t* p = static_cast<const uint8_t*>(locked.pBits);
  // The raw bits, low byte first, with no conversion to 8-bit channels; what they mean depends on
  // the texture's 16-bit format.
  const uint16_t v = uint16_t(p[0] | p[1] << 8);
  texture->UnlockRect(0);
  return v;
}

// The 32-bit counterpart, for formats with 4 bytes per texel: an A8R8G8B8 texel reads as
// 0xAARRGGBB. Here too, 0 stands for a failed lock as well as for a zero texel.
inline uint32_t FirstTexel32(IDirect3DTexture8* texture)
{
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
    return 0;
  const uint8_t* p = static_cast<const uint8_t*>(locked.pBits);
  const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  texture->UnlockRect(0);
  return v;
}

// The references an object holds now (AddRef then Release).
template <typename T>
ULONG RefCount(T* object)
{
  // The extra reference is gone again when Release() returns, so the value is the count from
  // before the call: 1 goes to 2 and back to 1. The object must still be alive, with at least one
  // reference held by someone.
  object->AddRef();
  return object->Release();
}

// A device that forwards everything to a real one but refuses to create textures and cube
// textures in the formats it is told to refuse, as a card without those formats would.
class RefusingDevice : public IDirect3DDevice8 {
public:
  // Takes no reference to the real device, which therefore has to outlive this object.
  explicit RefusingDevice(IDirect3DDevice8* real) : m_real(real) {}
  // Looked up at each create call, so a test can add or remove formats between calls. Empty means
  // nothing is refused.
  std::set<D3DFORMAT> refused;
  std::vector<D3DFORMAT> asked; // every format a texture was asked for, in order

  // Reference counting is switched off: the object lives as long as its C++ scope, and code that
  // releases the device can't destroy it. RefCount() on it gives 1 whatever the callers hold.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                        IDirect3DTexture8** ppTexture) override
  {
    // Noted before the refusal test, so refused attempts appear too. That shows the order in which
    // a caller falls back from one format to the next; cube textures go into the same list.
    asked.push_back(Format);
    // A refused request never reaches the real device, and the caller's output pointer is left
    // untouched.
    if (refused.count(Format))
      return D3DERR_INVALIDCALL;
    return m_real->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture);
  }
  HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                            IDirect3DCubeTexture8** ppCubeTexture) override
  {
    asked.push_back(Format);
    if (refused.count(Format))
      return D3DERR_INVALIDCALL;
    return m_real->CreateCubeTexture(EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture);
  }
  // From here on, calls go straight to the real device, so state set through this object is the
  // real device's state and can be checked there.
  HRESULT TestCooperativeLevel() override { return m_real->TestCooperativeLevel(); }
  UINT GetAvailableTextureMem() override { return m_real->GetAvailableTextureMem(); }
  // Hands out the real Direct3D object, which knows nothing of `refused`: a format query made
  // through it can still accept a format that creation here refuses.
  HRESULT GetDirect3D(IDirect3D8** ppD3D8) override { return m_real->GetDirect3D(ppD3D8); }
  HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override { return m_real->GetDeviceCaps(pCaps); }
  HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override { return m_real->GetDisplayMode(pMode); }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override { return m_real->GetCreationParameters(pParameters); }
  HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override { return m_real->Reset(pPresentationParameters); }
  HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride, const struct _RGNDATA* pDirtyRegion) override { return m_real->Present(pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion); }
  HRESULT GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface8** ppBackBuffer) override { return m_real->GetBackBuffer(BackBuffer, Type, ppBackBuffer); }
  HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool, IDirect3DVertexBuffer8** ppVertexBuffer) override { return m_real->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer); }
  HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DIndexBuffer8** ppIndexBuffer) override { return m_real->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer); }
  // Render targets, depth surfaces and image surfaces are outside the refusal: their formats are
  // neither checked against `refused` nor noted in `asked`.
  HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, BOOL Lockable, IDirect3DSurface8** ppSurface) override { return m_real->CreateRenderTarget(Width, Height, Format, MultiSample, Lockable, ppSurface); }
  HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, IDirect3DSurface8** ppSurface) override { return m_real->CreateDepthStencilSurface(Width, Height, Format, MultiSample, ppSurface); }
  HRESULT CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** ppSurface) override { return m_real->CreateImageSurface(Width, Height, Format, ppSurface); }
  HRESULT CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects, IDirect3DSurface8* pDestinationSurface, const POINT* pDestPointsArray) override { return m_real->CopyRects(pSourceSurface, pSourceRectsArray, cRects, pDestinationSurface, pDestPointsArray); }
  HRESULT GetFrontBuffer(IDirect3DSurface8* pDestSurface) override { return m_real->GetFrontBuffer(pDestSurface); }
  HRESULT SetRenderTarget(IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil) override { return m_real->SetRenderTarget(pRenderTarget, pNewZStencil); }
  HRESULT GetRenderTarget(IDirect3DSurface8** ppRenderTarget) override { return m_real->GetRenderTarget(ppRenderTarget); }
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) override { return m_real->GetDepthStencilSurface(ppZStencilSurface); }
  HRESULT BeginScene() override { return m_real->BeginScene(); }
  HRESULT EndScene() override { return m_real->EndScene(); }
  HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override { return m_real->Clear(Count, pRects, Flags, Color, Z, Stencil); }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override { return m_real->SetTransform(State, pMatrix); }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override { return m_real->GetTransform(State, pMatrix); }
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override { return m_real->MultiplyTransform(State, pMatrix); }
  HRESULT SetViewport(const D3DVIEWPORT8* pViewport) override { return m_real->SetViewport(pViewport); }
  HRESULT GetViewport(D3DVIEWPORT8* pViewport) override { return m_real->GetViewport(pViewport); }
  HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) override { return m_real->SetMaterial(pMaterial); }
  HRESULT GetMaterial(D3DMATERIAL8* pMaterial) override { return m_real->GetMaterial(pMaterial); }
  HRESULT SetLight(DWORD Index, const D3DLIGHT8* pLight) override { return m_real->SetLight(Index, pLight); }
  HRESULT GetLight(DWORD Index, D3DLIGHT8* pLight) override { return m_real->GetLight(Index, pLight); }
  HRESULT LightEnable(DWORD Index, BOOL Enable) override { return m_real->LightEnable(Index, Enable); }
  HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override { return m_real->GetLightEnable(Index, pEnable); }
  HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override { return m_real->SetRenderState(State, Value); }
  HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override { return m_real->GetRenderState(State, pValue); }
  HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) override { return m_real->GetTexture(Stage, ppTexture); }
  // Needs no unwrapping, because the textures created above are the real device's own objects.
  HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) override { return m_real->SetTexture(Stage, pTexture); }
  HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override { return m_real->GetTextureStageState(Stage, Type, pValue); }
  HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override { return m_real->SetTextureStageState(Stage, Type, Value); }
  HRESULT ValidateDevice(DWORD* pNumPasses) override { return m_real->ValidateDevice(pNumPasses); }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override { return m_real->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount); }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT MinIndex, UINT NumVertices, UINT StartIndex, UINT PrimitiveCount) override { return m_real->DrawIndexedPrimitive(PrimitiveType, MinIndex, NumVertices, StartIndex, PrimitiveCount); }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override { return m_real->DrawPrimitiveUP(PrimitiveType, PrimitiveCount, pVertexStreamZeroData, VertexStreamZeroStride); }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertexIndices, UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat, const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override { return m_real->DrawIndexedPrimitiveUP(PrimitiveType, MinVertexIndex, NumVertexIndices, PrimitiveCount, pIndexData, IndexDataFormat, pVertexStreamZeroData, VertexStreamZeroStride); }
  HRESULT CreateVertexShader(const DWORD* pDeclaration, const DWORD* pFunction, DWORD* pHandle, DWORD Usage) override { return m_real->CreateVertexShader(pDeclaration, pFunction, pHandle, Usage); }
  HRESULT SetVertexShader(DWORD Handle) override { return m_real->SetVertexShader(Handle); }
  HRESULT GetVertexShader(DWORD* pHandle) override { return m_real->GetVertexShader(pHandle); }
  HRESULT DeleteVertexShader(DWORD Handle) override { return m_real->DeleteVertexShader(Handle); }
  HRESULT SetVertexShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) override { return m_real->SetVertexShaderConstant(Register, pConstantData, ConstantCount); }
  HRESULT GetVertexShaderConstant(DWORD Register, void* pConstantData, DWORD ConstantCount) override { return m_real->GetVertexShaderConstant(Register, pConstantData, ConstantCount); }
  HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride) override { return m_real->SetStreamSource(StreamNumber, pStreamData, Stride); }
  HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData, UINT* pStride) override { return m_real->GetStreamSource(StreamNumber, ppStreamData, pStride); }
  HRESULT SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex) override { return m_real->SetIndices(pIndexData, BaseVertexIndex); }
  HRESULT GetIndices(IDirect3DIndexBuffer8** ppIndexData, UINT* pBaseVertexIndex) override { return m_real->GetIndices(ppIndexData, pBaseVertexIndex); }
  HRESULT CreatePixelShader(const DWORD* pFunction, DWORD* pHandle) override { return m_real->CreatePixelShader(pFunction, pHandle); }
  HRESULT SetPixelShader(DWORD Handle) override { return m_real->SetPixelShader(Handle); }
  HRESULT GetPixelShader(DWORD* pHandle) override { return m_real->GetPixelShader(pHandle); }
  HRESULT DeletePixelShader(DWORD Handle) override { return m_real->DeletePixelShader(Handle); }
  HRESULT SetPixelShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) override { return m_real->SetPixelShaderConstant(Register, pConstantData, ConstantCount); }
  HRESULT GetPixelShaderConstant(DWORD Register, void* pConstantData, DWORD ConstantCount) override { return m_real->GetPixelShaderConstant(Register, pConstantData, ConstantCount); }

private:
  // Borrowed, never released here.
  IDirect3DDevice8* m_real;
};

} // namespace texfix
