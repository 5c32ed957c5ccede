/*
 * Loads texture files into Direct3D 8 textures, binds them to stages and lets a texture act as a
 * render target. A load reads the whole file into the heap arena, picks full or reduced creation
 * from the device caps and hands the bytes to D3DX. When that yields nothing, a 2D record shares
 * the "white" texture of the world's texture manager, while a cube load returns null. The device
 * pointer must be set before loading, and each successful BeginRenderTarget needs its
 * EndRenderTarget.
 */
#include "ZRN_TextureD3D.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ZRN_EngineHeap.h"
#include "ZRN_FileSystem.h"
#include "ZRN_LogFile.h"
#include "ZRN_Render3D.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_TextureManagerD3D.h"
#include "ZRN_World.h"
#include "d3dx8tex.h"

IDirect3DDevice8* TextureD3D::m_Device = nullptr;
// One saved pair serves all records, so render-target sections cannot nest: a second begin would
// overwrite the references the first one still has to restore and release.
IDirect3DSurface8* TextureD3D::s_pSavedTarget = nullptr;
IDirect3DSurface8* TextureD3D::s_pSavedDepth = nullptr;

TexturePoolEntry g_TexturePool[ZRN_TEXTURE_POOL_SIZE];

namespace {

const unsigned kMaxFileName = 260;
const UINT kReducedSize = 256;

// The 16-bit formats of the reduced load, in the order they are tried.
const D3DFORMAT kReducedFormats[] = {D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5};

// A texture file read whole into the heap arena.
struct FileBytes {
  void* data = nullptr;
  UINT size = 0;
};

FileHandle OpenByName(const char* fileName)
{
  // The file layer may cut the name it is given down to its bare file name.
  char name[kMaxFileName + 8];
  std::snprintf(name, sizeof(name), "%s", fileName);
  return g_pFileSystem->OpenFile(name, 0, 0);
}

// Opens fileName, or else "<fileName up to its last dot>mp.dds", and reads it into the arena.
// No data when neither name is found or the arena is full.
FileBytes ReadTextureFile(const char* fileName)
{
  FileBytes bytes;
  FileHandle h = OpenByName(fileName);
  if (!h) {
    char stem[kMaxFileName];
    std::snprintf(stem, sizeof(stem), "%s", fileName);
    // With "rock.tga" the stem becomes "rock" and the second attempt opens "rockmp.dds".
    StripExtension(stem);
    char retry[kMaxFileName + 8];
    std::snprintf(retry, sizeof(retry), "%smp.dds", stem);
    h = OpenByName(retry);
  }
  if (!h)
    return bytes;
  const int size = g_pFileSystem->GetFileSize(h);
  // An empty file or a failed size query skips the allocation, but still reaches CloseFile below.
  void* data = size > 0 ? EngineHeap::Alloc((uint32_t)size) : nullptr;
  if (data) {
    g_pFileSystem->Read(data, 1, (unsigned)size, h);
    bytes.data = data;
    bytes.size = (UINT)size;
  }
  g_pFileSystem->CloseFile(h);
  return bytes;
}

// Full textures (the file's own size, format and mips) on a card whose largest texture is
// wider than 1024 texels or that offers DOT3; 256 x 256 16-bit ones otherwise.
bool LoadsFullTextures(IDirect3DDevice8* device)
{
  D3DCAPS8 caps;
  std::memset(&caps, 0, sizeof(caps));
  if (FAILED(device->GetDeviceCaps(&caps)))
    return false;
  // Either capability is enough: a 1024-texel card with DOT3 loads full textures, one without it
  // takes the reduced path. A failed caps query also means reduced.
  return caps.MaxTextureWidth > 1024 || (caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) != 0;
}

void ReportLoadError()
{
  std::printf("texture load error.\n");
  std::fflush(stdout);
  ZRN_LOG_ERROR(LOG_TEXTURE, "Texture load error");
}

// The fallback to "white" is logged once per file name (case-insensitive): a scene that names
// a missing texture in many places gets one line for it.
uint64_t NameKey(const char* name)
{
  uint64_t h = 1469598103934665603ull;
  for (const char* s = name; *s; ++s) {
    char c = *s;
    // Only A-Z are folded, so "Rock.TGA" and "rock.tga" share a key; the multiplication wraps
    // modulo 2^64, which is well defined for unsigned values.
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
    h = (h ^ (unsigned char)c) * 1099511628211ull;
  }
  return h;
}

uint64_t g_FallbackKeys[ZRN_TEXTURE_POOL_SIZE];
int g_nFallbackKeys = 0;

bool FirstFallbackOf(const char* fileName)
{
  const uint64_t key = NameKey(fileName);
  for (int i = 0; i < g_nFallbackKeys; ++i)
    if (g_FallbackKeys[i] == key)
      return false;
  // Once the table is full, new names are no longer remembered and count as first fallbacks every
  // time, so they are logged on each failure.
  if (g_nFallbackKeys < ZRN_TEXTURE_POOL_SIZE)
    g_FallbackKeys[g_nFallbackKeys++] = key;
  return true;
}

TextureManagerD3D* WorldTextureManager()
{
  Render3D* render = World::Instance()->GetRenderer();
  return render ? static_cast<TextureManagerD3D*>(render->GetTextureManager()) : nullptr;
}

} // namespace

TextureD3D::TextureD3D() : m_pTexture(nullptr), m_pDepthSurface(nullptr), m_bWhiteShared(false)
{
  std::memset(m_szName, 0, sizeof(m_szName));
  std::memset(&m_Desc, 0, sizeof(m_Desc));
}

TextureD3D::~TextureD3D()
{
  // Only this record's own references: a texture that is still bound on the device (or
  // shared from "white") stays valid for its other holders.
  Release();
}

// Gives up the colour texture alone; the depth surface stays until Release().
void TextureD3D::DropTexture()
{
  if (m_pTexture)
    m_pTexture->Release();
  m_pTexture = nullptr;
  m_bWhiteShared = false;
}

void TextureD3D::Release()
{
  DropTexture();
  if (m_pDepthSurface)
    m_pDepthSurface->Release();
  m_pDepthSurface = nullptr;
}

void TextureD3D::SetName(const char* name)
{
  std::memset(m_szName, 0, sizeof(m_szName));
  SimpleObject::CopyName(m_szName, name);
}

bool TextureD3D::CreateRenderTarget(int width, int height, int bitsPerPixel, bool withDepth)
{
  if (!m_Device)
    return false;
  Release();
  // 16 selects R5G6B5 with a D16 depth buffer; any other value selects A8R8G8B8 with D24S8.
  const D3DFORMAT colour = bitsPerPixel == 16 ? D3DFMT_R5G6B5 : D3DFMT_A8R8G8B8;
  if (FAILED(m_Device->CreateTexture((UINT)width, (UINT)height, 1, D3DUSAGE_RENDERTARGET, colour,
                                     D3DPOOL_DEFAULT, &m_pTexture))) {
    m_pTexture = nullptr;
    return false;
  }
  // A target made without depth can be bound as a texture, but BeginRenderTarget() refuses it
  // because it requires a depth surface.
  if (!withDepth)
    return true;
  const D3DFORMAT depth = bitsPerPixel == 16 ? D3DFMT_D16 : D3DFMT_D24S8;
  if (FAILED(m_Device->CreateDepthStencilSurface((UINT)width, (UINT)height, depth, D3DMULTISAMPLE_NONE,
                                                 &m_pDepthSurface))) {
    m_pDepthSurface = nullptr;
    // The colour texture goes too, so a failed call leaves the record empty rather than half
    // built.
    Release();
    return false;
  }
  return true;
}

bool TextureD3D::BeginRenderTarget()
{
  if (!m_pTexture || !m_Device || !m_pDepthSurface)
    return false;
  IDirect3DSurface8* level = nullptr;
  if (FAILED(m_pTexture->GetSurfaceLevel(0, &level)))
    return false;
  // Both getters add a reference to what they return; EndRenderTarget() gives these back after
  // restoring the pair.
  m_Device->GetDepthStencilSurface(&s_pSavedDepth);
  m_Device->GetRenderTarget(&s_pSavedTarget);
  m_Device->SetRenderTarget(level, m_pDepthSurface);
  // Drops only the reference taken by GetSurfaceLevel(); the texture still owns its level.
  level->Release();
  return true;
}

void TextureD3D::EndRenderTarget()
{
  if (m_Device && s_pSavedTarget)
    m_Device->SetRenderTarget(s_pSavedTarget, s_pSavedDepth);
  if (s_pSavedTarget)
    s_pSavedTarget->Release();
  if (s_pSavedDepth)
    s_pSavedDepth->Release();
  // Clearing the pair makes a repeated end, or one without a begin, do nothing.
  s_pSavedTarget = nullptr;
  s_pSavedDepth = nullptr;
}

bool TextureD3D::UseWhite()
{
  TextureManagerD3D* manager = WorldTextureManager();
  if (!manager)
    return false;
  TextureD3D* white = manager->GetTexture("white");
  // All checks come before DropTexture(), so a refusal leaves the current texture in place. A
  // record cannot borrow from itself, which matters when "white" is the one that failed to load.
  if (!white || white == this || !white->m_pTexture)
    return false;
  DropTexture();
  m_pTexture = white->m_pTexture;
  // The extra reference lets this record and "white" be released independently, in either order.
  m_pTexture->AddRef();
  m_bWhiteShared = true;
  m_Desc = white->m_Desc;
  return true;
}

// The old texture is dropped before the file is read, so a failed load without "white" leaves the
// record with no texture. True can therefore mean either the requested image or the substitute.
bool TextureD3D::LoadTexData(const char* fileName)
{
  if (!g_pFileSystem || !fileName)
    return false;
  DropTexture();
  const FileBytes file = ReadTextureFile(fileName);
  if (!m_Device)
    return false;

  bool loaded = false;
  if (file.data) {
    if (LoadsFullTextures(m_Device)) {
      loaded = SUCCEEDED(D3DXCreateTextureFromFileInMemory(m_Device, file.data, file.size, &m_pTexture));
    } else {
      // Zero tells D3DX to take the dimensions from the file. The test is case-sensitive and looks
      // at the start of the string, so "caust01.tga" keeps its size but "tex/caust01.tga" becomes
      // 256 x 256.
      const UINT size = std::strncmp(fileName, "cau", 3) == 0 ? 0 : kReducedSize;
      for (D3DFORMAT format : kReducedFormats) {
        loaded = SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(
            m_Device, file.data, file.size, size, size, D3DX_DEFAULT, 0, format, D3DPOOL_DEFAULT,
            D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &m_pTexture));
        // Stops at the first format the device accepts; later ones are tried only after a failure.
        if (loaded)
          break;
      }
    }
    if (loaded) {
      m_pTexture->GetLevelDesc(0, &m_Desc);
      return true;
    }
    m_pTexture = nullptr;
    // Reached only when a file was read but no texture came of it; a missing file goes straight to
    // the fallback.
    ReportLoadError();
  }

  // Callers rely on the result meaning "the record shows something": "white" counts.
  const bool white = UseWhite();
  // Affects logging only: the fallback has already been applied, and the result is the same for
  // repeated names.
  if (FirstFallbackOf(fileName)) {
    if (white)
      ZRN_LOG_ERROR(LOG_TEXTURE, "Texture %s could not be loaded: \"white\" is shown instead", fileName);
    else
      ZRN_LOG_ERROR(LOG_TEXTURE, "Texture %s could not be loaded and there is no \"white\" texture",
                    fileName);
  }
  return white;
}

// Touches none of the record's own members: the new cube texture goes to the caller, who owns its
// reference.
IDirect3DCubeTexture8* TextureD3D::LoadCubeTexData(const char* fileName)
{
  if (!g_pFileSystem || !fileName)
    return nullptr;
  const FileBytes file = ReadTextureFile(fileName);
  if (!m_Device || !file.data)
    return nullptr;

  IDirect3DCubeTexture8* cube = nullptr;
  if (LoadsFullTextures(m_Device)) {
    if (FAILED(D3DXCreateCubeTextureFromFileInMemory(m_Device, file.data, file.size, &cube))) {
      ReportLoadError();
      return nullptr;
    }
    return cube;
  }
  for (D3DFORMAT format : kReducedFormats)
    if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemoryEx(m_Device, file.data, file.size, kReducedSize,
                                                          D3DX_DEFAULT, 0, format, D3DPOOL_DEFAULT,
                                                          D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                          &cube)))
      return cube;
  return nullptr;
}

void TextureD3D::Set(int stage)
{
  // An empty record logs its name and leaves the stage with whatever was bound before.
  if (!m_pTexture || !m_Device) {
    ZRN_LOG_ERROR(LOG_TEXTURE, "Attempting to set invalid texture: %s", m_szName);
    return;
  }
  const HRESULT hr = m_Device->SetTexture((DWORD)stage, m_pTexture);
  if (hr != 0)
    ZRN_LOG_ERROR(LOG_TEXTURE, "Attempting to set invalid texture: %s, HRESULT = %u", m_szName, (unsigned)hr);
}
