// D3DX 8 stand-in, texture half: textures and cube textures created from image files held in
// memory, and surfaces saved to BMP files.
//
// Files are recognised by their content, not their name: DDS (DXT1/3/5 and uncompressed,
// mipmaps, cube maps), TGA, BMP, JPEG and PNG. A damaged or truncated file gives
// D3DXERR_INVALIDDATA; nothing outside the given bytes is ever read.
//
// Sizes, mip levels and formats follow D3DX: 0 or D3DX_DEFAULT takes the file's size, a full
// mip chain and the file's format; an explicit size resamples (default filter: triangle),
// missing mip levels are made by box filtering, and an explicit format converts each channel
// to the nearest value of its width (no dithering). DXT data stays compressed when the texture
// keeps the file's size and format and the file holds every mip level; otherwise it is
// decoded. A requested format that this layer cannot produce (other than the 32-bit, 16-bit
// and DXT formats) becomes A8R8G8B8, or X8R8G8B8 for files without alpha.
#pragma once

#include "d3d8.h"
#include "d3dx8math.h"

// wingdi.h's palette entry; the routines below take and give no palettes, so callers pass null.
struct tagPALETTEENTRY;
typedef struct tagPALETTEENTRY PALETTEENTRY;

#ifndef D3DX_DEFAULT
#define D3DX_DEFAULT ((UINT)-1)
#endif

#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (8 << 16)

#define _FACDD 0x876
#define MAKE_DDHRESULT(code) MAKE_HRESULT(1, _FACDD, code)
#define D3DXERR_INVALIDDATA MAKE_DDHRESULT(2905)

typedef enum _D3DXIMAGE_FILEFORMAT {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_PPM = 5,
  D3DXIFF_DIB = 6,
  D3DXIFF_FORCE_DWORD = 0x7fffffff
} D3DXIMAGE_FILEFORMAT;

// What a loader found in the file. Format is the format the file's pixels were decoded to
// (A8R8G8B8 or X8R8G8B8 for everything but DDS, whose 16-bit and DXT formats are reported as
// stored).
typedef struct _D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
} D3DXIMAGE_INFO;

// The file's own size and format, a full mip chain, managed pool, default filters.
HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                                 LPDIRECT3DTEXTURE8* ppTexture);

// ColorKey: a non-zero A8R8G8B8 value whose pixels become transparent black (0: none); with
// D3DFMT_UNKNOWN a file without alpha then gives an A8R8G8B8 texture.
// pSrcInfo may be null; pPalette is not written.
HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                                   UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                                                   D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                                   D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                                   PALETTEENTRY* pPalette, LPDIRECT3DTEXTURE8* ppTexture);

// A cube texture needs a DDS cube map with all six faces; other files give D3DXERR_INVALIDDATA.
HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemory(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData,
                                                     UINT SrcDataSize, LPDIRECT3DCUBETEXTURE8* ppCubeTexture);

HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData,
                                                       UINT SrcDataSize, UINT Size, UINT MipLevels, DWORD Usage,
                                                       D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                                       DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                                       PALETTEENTRY* pPalette,
                                                       LPDIRECT3DCUBETEXTURE8* ppCubeTexture);

// Writes the surface (or pSrcRect of it) as a 24-bit bottom-up BMP file; alpha is not kept.
// Only D3DXIFF_BMP is written; other formats give D3DERR_INVALIDCALL. pSrcPalette is ignored.
HRESULT WINAPI D3DXSaveSurfaceToFile(LPCSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                                     LPDIRECT3DSURFACE8 pSrcSurface, const PALETTEENTRY* pSrcPalette,
                                     const RECT* pSrcRect);
