#pragma once
// TextureD3D: one texture the engine draws with: its name (the key in the texture manager's
// name table), the Direct3D texture, the depth surface of a render target and the
// description of the texture's top level.
//
// Records come from the static pool g_TexturePool (handed out by TextureManagerD3D), or from
// the heap for render targets, the caustic frames and the facade's own textures.
//
// Texture files are read whole through the file layer into the heap arena and handed to
// D3DX. A card whose largest texture is wider than 1024 texels or that offers the DOT3
// texture operation gets the file's own size, format and mip chain; any other card gets
// 256 x 256 16-bit textures (A1R5G5B5, else A4R4G4B4, else R5G6B5), except for files whose
// load name begins with "cau", which keep their size. A file that is missing is looked for
// once more as "<name without extension>mp.dds". A texture that cannot be loaded shows the
// shared texture named "white".
//
// Sharing "white": a record that falls back to it takes a reference of its own on the white
// texture and is marked as borrowing; Release and the destructor give back exactly the
// references a record holds, so "white" outlives every record that borrowed it.

#include "d3d8.h"

class TextureD3D {
public:
  enum { NAME_SIZE = 32 };

  TextureD3D();
  // Gives back the references this record holds (texture, then depth surface).
  virtual ~TextureD3D();
  TextureD3D(const TextureD3D&) = delete;
  TextureD3D& operator=(const TextureD3D&) = delete;

  // Releases the texture once and the depth surface once (each when present); both null.
  void Release();

  // A one-level render target of the default pool: R5G6B5 for 16 bits per pixel, else
  // A8R8G8B8; with depth also a depth-stencil surface of the same size (D16 for 16 bits,
  // else D24S8). False when a creation fails (nothing is kept then). Name and description
  // are not touched.
  bool CreateRenderTarget(int width, int height, int bitsPerPixel, bool withDepth);
  // Draws into level 0 of the texture with the record's depth surface; the device's targets
  // are saved (one level, no nesting). False without texture, device or depth surface.
  bool BeginRenderTarget();
  // Puts the saved targets back on the device.
  static void EndRenderTarget();

  // Shares the texture of the record named "white" in the World renderer's texture manager.
  // False when there is no manager or no loaded texture named "white".
  bool UseWhite();

  // Loads the texture file; true when the record holds a texture afterwards ("white"
  // included). False at once without file layer; false without device.
  bool LoadTexData(const char* fileName);
  bool LoadTex(const char* fileName) { return LoadTexData(fileName); }
  // The same reading and capability rule for a cube texture, not kept in any record; null
  // when it cannot be made.
  static IDirect3DCubeTexture8* LoadCubeTexData(const char* fileName);

  // Sets the texture on a stage of the device; failures are logged.
  void Set(int stage);

  // The name, cut to 31 characters.
  void SetName(const char* name);
  char* GetName() { return m_szName; }
  IDirect3DTexture8* GetTexture() { return m_pTexture; }
  IDirect3DSurface8* GetDepthSurface() { return m_pDepthSurface; }
  const D3DSURFACE_DESC& GetDesc() const { return m_Desc; }
  // True while the texture is the one borrowed from "white".
  bool IsWhiteShared() const { return m_bWhiteShared; }

  // The device for all texture work (set by the renderer when it adopts the device).
  static IDirect3DDevice8* m_Device;

protected:
  // Gives back the texture reference this record holds.
  void DropTexture();

  char m_szName[NAME_SIZE];
  IDirect3DTexture8* m_pTexture;
  IDirect3DSurface8* m_pDepthSurface;
  D3DSURFACE_DESC m_Desc;
  bool m_bWhiteShared;

  // The device's render target and depth surface saved by BeginRenderTarget.
  static IDirect3DSurface8* s_pSavedTarget;
  static IDirect3DSurface8* s_pSavedDepth;
};

// One record of the static texture pool: the texture and its in-use flag (0 free, 1 handed
// out).
struct TexturePoolEntry {
  TextureD3D texture;
  int inUse;
};

#define ZRN_TEXTURE_POOL_SIZE 1000
extern TexturePoolEntry g_TexturePool[ZRN_TEXTURE_POOL_SIZE];
