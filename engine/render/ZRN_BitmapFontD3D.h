#pragma once
// BitmapFontD3D: ASCII text on the Direct3D device as textured screen-space quads.
//
// InitDeviceObjects renders the printable characters 32 to 126 of one font through GDI into
// an A4R4G4B4 atlas (colour white, alpha = coverage in 16 steps) and keeps each character's
// rectangle in texture coordinates; RestoreDeviceObjects adds the dynamic vertex buffer.
// The draws fill that buffer with two triangles a character and draw it in batches of at
// most 50 characters, locking it with DISCARD each time.
//
// DrawText places text in render-target pixels; DrawTextScaled in normalised viewport
// coordinates (-1 left / top edge, +1 right / bottom edge) with yScale the line height as a
// fraction of the viewport height. Both set their texture, blend, alpha-test and stage
// states and leave them set (DrawText puts ZENABLE back to TRUE unless FONT_ZENABLE is
// set). DrawText adds its time to the World's text timers.
//
// Calling order: constructor, InitDeviceObjects, RestoreDeviceObjects, draws inside a scene,
// DeleteDeviceObjects, destructor.

#include "d3d8.h"

class BitmapFontD3D {
public:
  enum {
    FACE_LEN = 80,
    FIRST_CHAR = 32,
    NUM_GLYPHS = 96,          // characters 32 to 127; 127 itself is never filled
    MAX_BATCH_CHARS = 50,     // characters a batch holds
    VB_VERTICES = 300,        // 6 vertices a character
  };
  // Flags of the constructor.
  enum { FONT_BOLD = 1, FONT_ITALIC = 2, FONT_ZENABLE = 4 };

  // One vertex of the text buffer: FVF XYZRHW | DIFFUSE | TEX1 (0x144), 28 bytes.
  struct FONT2DVERTEX {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
  };
  static const DWORD FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

  // The face is cut at 79 characters.
  BitmapFontD3D(const char* face, DWORD height, DWORD flags = 0);
  // Releases what the font still holds.
  ~BitmapFontD3D();
  BitmapFontD3D(const BitmapFontD3D&) = delete;
  BitmapFontD3D& operator=(const BitmapFontD3D&) = delete;

  // Builds the atlas on the device. 1 (nothing done) for a null device; the texture
  // creation's failure code; E_FAIL when no GDI font can be made; else 0.
  HRESULT InitDeviceObjects(IDirect3DDevice8* device);
  // Creates the vertex buffer. 1 without device; the creation's failure code; else 0.
  HRESULT RestoreDeviceObjects();
  // Releases the buffer and the atlas and forgets the device.
  HRESULT DeleteDeviceObjects();

  // Text at pixel position (x, y) of the render target, at depth 0.9. The flags argument has
  // no defined bit. E_FAIL without device, else 0.
  HRESULT DrawText(float x, float y, DWORD colour, const char* text, DWORD flags = 0);
  // Text at normalised viewport position (x, y) and depth z. E_FAIL without device, else 0.
  HRESULT DrawTextScaled(float x, float y, float z, float xScale, float yScale, DWORD colour,
                         const char* text, DWORD flags = 0);

  const char* GetFace() const { return m_szFace; }
  DWORD GetHeight() const { return m_dwHeight; }
  DWORD GetFlags() const { return m_dwFlags; }
  IDirect3DDevice8* GetDevice() const { return m_pDevice; }
  IDirect3DTexture8* GetTexture() const { return m_pTexture; }
  IDirect3DVertexBuffer8* GetVertexBuffer() const { return m_pVB; }
  DWORD GetAtlasWidth() const { return m_dwTexWidth; }
  DWORD GetAtlasHeight() const { return m_dwTexHeight; }
  float GetTextScale() const { return m_fTextScale; }
  // (uLeft, vTop, uRight, vBottom) of a character 32..127, or null for any other.
  const float* GetGlyph(int c) const
  {
    return (c >= FIRST_CHAR && c < FIRST_CHAR + NUM_GLYPHS) ? m_fTexCoords[c - FIRST_CHAR]
                                                             : nullptr;
  }

  // Atlas edge for a font height in points: 256 up to 20, 512 up to 40, else 1024.
  static DWORD AtlasSizeForHeight(DWORD height);

private:
  // The draw states both operations set; false when there is no buffer to draw from.
  bool SetDrawStates();
  // Appends one character's quad to the locked buffer; draws and relocks a full batch.
  // Returns the write pointer, null when a relock failed.
  FONT2DVERTEX* AddQuad(FONT2DVERTEX* v, DWORD& triangles, float left, float top, float right,
                        float bottom, float z, DWORD colour, const float* glyph);
  FONT2DVERTEX* LockBuffer();

  char m_szFace[FACE_LEN];
  DWORD m_dwHeight;
  DWORD m_dwFlags;
  IDirect3DDevice8* m_pDevice;
  IDirect3DTexture8* m_pTexture;
  IDirect3DVertexBuffer8* m_pVB;
  DWORD m_dwTexWidth;
  DWORD m_dwTexHeight;
  float m_fTextScale;
  float m_fTexCoords[NUM_GLYPHS][4];
};
