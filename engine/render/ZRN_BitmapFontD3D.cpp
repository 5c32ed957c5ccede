// BitmapFontD3D: the GDI-built glyph atlas and the two batched text draws.
#include "ZRN_BitmapFontD3D.h"

#include <cstring>

#include "ZRN_LogFile.h"
#include "ZRN_PerfCounter.h"
#include "ZRN_World.h"
#include "windows.h"

namespace {

// Bytes of the text buffer: VB_VERTICES vertices of 28 bytes.
const UINT kVBBytes = BitmapFontD3D::VB_VERTICES * sizeof(BitmapFontD3D::FONT2DVERTEX);
// A batch is drawn once it holds this many triangles (two a character).
const DWORD kBatchTriangles = 2 * BitmapFontD3D::MAX_BATCH_CHARS;
// The scaled draw narrows each glyph's texture rectangle by this much on both sides.
const float kScaledInset = 0.005f;

float Seconds(int64_t from, int64_t to) { return (float)PerfTicksToSeconds(to - from); }

// Gives back one reference and clears the pointer, so a second call on the same member does
// nothing.
template <typename T>
void ReleaseAndClear(T*& p)
{
  if (p)
    p->Release();
  p = nullptr;
}

} // namespace

// Four floats, one colour word and two floats make 16 + 4 + 8 bytes. The buffer size and the
// stream stride both use this size, and it must agree with the layout FVF describes.
static_assert(sizeof(BitmapFontD3D::FONT2DVERTEX) == 28, "text vertices are 28 bytes");

BitmapFontD3D::BitmapFontD3D(const char* face, DWORD height, DWORD flags)
  : m_dwHeight(height), m_dwFlags(flags), m_pDevice(nullptr), m_pTexture(nullptr),
    m_pVB(nullptr), m_dwTexWidth(0), m_dwTexHeight(0), m_fTextScale(1.0f)
{
  // A null face leaves an empty name; the loop bound keeps the last byte free for the terminator.
  int n = 0;
  for (; face && n < FACE_LEN - 1 && face[n]; ++n)
    m_szFace[n] = face[n];
  m_szFace[n] = 0;
  // Zero rectangles mark an atlas that has not been built: DrawTextScaled measures a line height
  // of 0 from them and stops before it would divide by it.
  std::memset(m_fTexCoords, 0, sizeof(m_fTexCoords));
}

BitmapFontD3D::~BitmapFontD3D() { DeleteDeviceObjects(); }

DWORD BitmapFontD3D::AtlasSizeForHeight(DWORD height)
{
  if (height > 40)
    return 1024;
  if (height > 20)
    return 512;
  return 256;
}

HRESULT BitmapFontD3D::InitDeviceObjects(IDirect3DDevice8* device)
{
  if (!device)
    return 1;
  m_pDevice = device;
  // Reset first, because an earlier call on a smaller device may have left a scale below 1.
  m_fTextScale = 1.0f;

  DWORD size = AtlasSizeForHeight(m_dwHeight);
  D3DCAPS8 caps;
  if (SUCCEEDED(m_pDevice->GetDeviceCaps(&caps)) && caps.MaxTextureWidth > 0 &&
      size > caps.MaxTextureWidth) {
    // A height of 48 asks for 1024 texels; on a card limited to 512 the scale becomes 0.5. The
    // font is then made at half size, and DrawText divides by the scale to get the intended pixel
    // size back.
    m_fTextScale = (float)caps.MaxTextureWidth / (float)size;
    size = caps.MaxTextureWidth;
  }
  m_dwTexWidth = m_dwTexHeight = size;

  ReleaseAndClear(m_pTexture);
  // The managed pool keeps the atlas across a device reset, unlike the text buffer, which
  // RestoreDeviceObjects makes in the default pool.
  HRESULT hr = m_pDevice->CreateTexture(size, size, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                        &m_pTexture);
  if (FAILED(hr)) {
    m_pTexture = nullptr;
    return hr;
  }

  // A top-down 32-bit DIB of the atlas size, drawn into through a memory DC.
  BITMAPINFO bmi;
  std::memset(&bmi, 0, sizeof(bmi));
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = (LONG)size;
  // The negative height puts the top row first in memory, the same order as the texture rows, so
  // the copy below needs no flip.
  bmi.bmiHeader.biHeight = -(LONG)size;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;

  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Font %s: no memory device context", m_szFace);
    return E_FAIL;
  }
  DWORD* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, (void**)&bits, nullptr, 0);
  if (!bitmap || !bits) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Font %s: no %ux%u bitmap for the atlas", m_szFace,
                  (unsigned)size, (unsigned)size);
    if (bitmap)
      DeleteObject(bitmap);
    DeleteDC(dc);
    return E_FAIL;
  }
  SetMapMode(dc, MM_TEXT);

  // Points become pixels at 72 points to the inch: height 12 at 96 dots per inch and scale 1 gives
  // -16. The minus sign asks GDI for a character height rather than a cell height.
  const int pixelHeight =
      -MulDiv((int)m_dwHeight, (int)(GetDeviceCaps(dc, LOGPIXELSY) * m_fTextScale), 72);
  HFONT font = CreateFontA(pixelHeight, 0, 0, 0, (m_dwFlags & FONT_BOLD) ? FW_BOLD : FW_NORMAL,
                           (m_dwFlags & FONT_ITALIC) ? TRUE : FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, VARIABLE_PITCH, m_szFace);
  if (!font) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Font %s: CreateFont failed", m_szFace);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return E_FAIL;
  }

  // The previous objects are kept because a bitmap or font must be selected out of the context
  // before it is deleted.
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, font);
  // White on black makes each colour channel equal to the glyph's coverage, so the copy below can
  // read just one of them.
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, 0x00000000);
  SetTextAlign(dc, TA_LEFT | TA_TOP);

  // Characters left to right in rows; a character that would pass the right edge starts a
  // new row.
  int x = 0, y = 0;
  for (int c = FIRST_CHAR; c < 127; ++c) {
    const char ch = (char)c;
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(dc, &ch, 1, &extent);
    // The extra pixel leaves an empty column between neighbours, and the row step leaves an empty
    // line, so that texture filtering does not pick up parts of the next glyph.
    if ((DWORD)(x + extent.cx + 1) > m_dwTexWidth) {
      y += extent.cy + 1;
      x = 0;
    }
    ExtTextOutA(dc, x, y, ETO_OPAQUE, nullptr, &ch, 1, nullptr);
    float* t = m_fTexCoords[c - FIRST_CHAR];
    // The rectangle covers the measured cell without the gap. The draws later recover the glyph's
    // size and its advance from these four numbers, as no widths are stored elsewhere.
    t[0] = (float)x / (float)m_dwTexWidth;
    t[1] = (float)y / (float)m_dwTexHeight;
    t[2] = (float)(x + extent.cx) / (float)m_dwTexWidth;
    t[3] = (float)(y + extent.cy) / (float)m_dwTexHeight;
    x += extent.cx + 1;
  }

  // Coverage (the top four bits of the blue byte) becomes the alpha of white texels.
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(m_pTexture->LockRect(0, &locked, nullptr, 0))) {
    BYTE* dstRow = (BYTE*)locked.pBits;
    const DWORD* src = bits;
    for (DWORD row = 0; row < m_dwTexHeight; ++row) {
      WORD* dst = (WORD*)dstRow;
      for (DWORD col = 0; col < m_dwTexWidth; ++col) {
        // A blue byte of 0xC8 gives a = 0xC and the texel 0xCFFF: alpha 12 of 15 over white. Zero
        // coverage becomes a texel of 0.
        const WORD a = (WORD)((src[col] >> 4) & 0x0F);
        dst[col] = a ? (WORD)((a << 12) | 0x0FFF) : (WORD)0;
      }
      src += m_dwTexWidth;
      // The texture's rows may be padded, so the destination moves by its pitch in bytes while the
      // source moves by whole pixels.
      dstRow += locked.Pitch;
    }
    m_pTexture->UnlockRect(0);
  } else {
    ZRN_LOG_ERROR(LOG_TEXTURE, "Font %s: the atlas could not be locked", m_szFace);
  }

  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DeleteObject(font);
  return 0;
}

HRESULT BitmapFontD3D::RestoreDeviceObjects()
{
  if (!m_pDevice)
    return 1;
  // Releasing the old buffer first lets this be called again, for example after a device reset,
  // without leaking it.
  ReleaseAndClear(m_pVB);
  const HRESULT hr = m_pDevice->CreateVertexBuffer(kVBBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                                   0, D3DPOOL_DEFAULT, &m_pVB);
  if (FAILED(hr)) {
    m_pVB = nullptr;
    return hr;
  }
  return 0;
}

HRESULT BitmapFontD3D::DeleteDeviceObjects()
{
  ReleaseAndClear(m_pVB);
  ReleaseAndClear(m_pTexture);
  m_pDevice = nullptr;
  return 0;
}

// ---- drawing ---------------------------------------------------------------------------------

bool BitmapFontD3D::SetDrawStates()
{
  IDirect3DDevice8* d = m_pDevice;
  d->SetTexture(0, m_pTexture);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  // The lowest coverage step, 1 of 15, expands to 17 of 255 and passes at full colour alpha, while
  // empty texels fail. The test sees the product with the vertex alpha, so strongly faded text
  // loses its faintest edges first.
  d->SetRenderState(D3DRS_ALPHAREF, 8);
  d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // The texels are white, so the product takes its colour from the vertex and its alpha from
  // coverage times vertex alpha.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  // Pretransformed vertices bypass the world, view and projection matrices, so the draws must
  // supply final pixel positions.
  d->SetVertexShader(FVF);
  d->SetPixelShader(0);
  // The check comes after the states, so they are changed even when this reports failure.
  if (!m_pVB)
    return false;
  d->SetStreamSource(0, m_pVB, sizeof(FONT2DVERTEX));
  return true;
}

// Discarding hands over fresh memory while the card may still read the previous batch. The old
// contents are gone, so each batch is written and drawn from vertex 0.
BitmapFontD3D::FONT2DVERTEX* BitmapFontD3D::LockBuffer()
{
  BYTE* p = nullptr;
  if (FAILED(m_pVB->Lock(0, 0, &p, D3DLOCK_DISCARD)) || !p)
    return nullptr;
  return (FONT2DVERTEX*)p;
}

BitmapFontD3D::FONT2DVERTEX* BitmapFontD3D::AddQuad(FONT2DVERTEX* v, DWORD& triangles, float l,
                                                    float t, float r, float b, float z,
                                                    DWORD colour, const float* uv)
{
  // The six vertices form two triangles sharing the diagonal from top left to bottom right, both
  // clockwise on screen, which Direct3D's default culling keeps.
  const float uL = uv[0], vT = uv[1], uR = uv[2], vB = uv[3];
  *v++ = FONT2DVERTEX{l, b, z, 1.0f, colour, uL, vB};
  *v++ = FONT2DVERTEX{l, t, z, 1.0f, colour, uL, vT};
  *v++ = FONT2DVERTEX{r, b, z, 1.0f, colour, uR, vB};
  *v++ = FONT2DVERTEX{r, t, z, 1.0f, colour, uR, vT};
  *v++ = FONT2DVERTEX{r, b, z, 1.0f, colour, uR, vB};
  *v++ = FONT2DVERTEX{l, t, z, 1.0f, colour, uL, vT};
  // The limit is 100 triangles: after the 50th character the count is 100, above 98, and the 300
  // vertices are exactly used up. Testing after each quad means there is room for the next one.
  triangles += 2;
  // A full buffer is drawn at once and the next batch starts in a renamed one.
  if (triangles > kBatchTriangles - 2) {
    m_pVB->Unlock();
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
    // The count is cleared before relocking, so the caller's final draw covers just the new batch,
    // and nothing if the lock fails.
    triangles = 0;
    return LockBuffer();
  }
  return v;
}

namespace {

// The characters a draw places: a line feed, a space, or a glyph. Every other byte (control
// characters, bytes 128 to 255 as negative chars, and 127, which has no glyph) is skipped
// without moving the pen.
enum CharKind { CHAR_SKIP, CHAR_LINEFEED, CHAR_SPACE, CHAR_GLYPH };

// The line feed is tested first because its code, 10, would otherwise fall under the control
// characters. The signed parameter makes bytes from 128 up negative, so the same test against 32
// catches them.
CharKind Classify(signed char c)
{
  if (c == '\n')
    return CHAR_LINEFEED;
  if (c < 32 || c == 127)
    return CHAR_SKIP;
  return c == ' ' ? CHAR_SPACE : CHAR_GLYPH;
}

} // namespace

HRESULT BitmapFontD3D::DrawText(float x, float y, DWORD colour, const char* text, DWORD)
{
  if (!m_pDevice)
    return E_FAIL;

  const int64_t t0 = ReadPerfCounter();
  const bool ready = SetDrawStates();
  const bool depth = (m_dwFlags & FONT_ZENABLE) != 0;
  m_pDevice->SetRenderState(D3DRS_ZENABLE, depth ? TRUE : FALSE);
  const int64_t t1 = ReadPerfCounter();
  World::m_fTextState += Seconds(t0, t1);
  if (!ready) {
    // The depth test was switched off just above, so the early exit has to restore it too.
    if (!depth)
      m_pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    return E_FAIL;
  }

  FONT2DVERTEX* v = LockBuffer();
  const int64_t t2 = ReadPerfCounter();
  World::m_fTextVBLock += Seconds(t1, t2);

  const float startX = x;
  const float* space = m_fTexCoords[0];
  DWORD triangles = 0;
  for (const char* p = text ? text : ""; *p && v; ++p) {
    const signed char c = (signed char)*p;
    switch (Classify(c)) {
    case CHAR_SKIP: continue;
    case CHAR_LINEFEED:
      x = startX;
      y += (space[3] - space[1]) * (float)m_dwTexHeight;
      continue;
    default: break;
    }
    // Classify has let through 32 to 126 only, so the index stays within 0 to 94.
    const float* g = m_fTexCoords[c - FIRST_CHAR];
    const float w = (g[2] - g[0]) * (float)m_dwTexWidth / m_fTextScale;
    const float h = (g[3] - g[1]) * (float)m_dwTexHeight / m_fTextScale;
    // Direct3D 8 puts pixel centres on whole coordinates; the half-pixel shift lines texels up
    // with pixels and keeps unscaled text sharp. A space moves the pen without using up vertices.
    if (c != ' ')
      v = AddQuad(v, triangles, x - 0.5f, y - 0.5f, x + w - 0.5f, y + h - 0.5f, 0.9f, colour, g);
    x += w;
  }
  const int64_t t3 = ReadPerfCounter();
  World::m_fTextVBFill += Seconds(t2, t3);

  // A null pointer means the last lock failed, so there is nothing to unlock. The buffer can also
  // be locked with no triangles in it, after a full batch or for blank text, and then needs
  // unlocking without a draw.
  if (v) {
    m_pVB->Unlock();
    if (triangles)
      m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
  }
  if (!depth)
    m_pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
  // This timer includes the final draw; batches that filled up on the way were drawn inside
  // AddQuad and count as fill time.
  World::m_fTextVBUnlock += Seconds(t3, ReadPerfCounter());
  return 0;
}

HRESULT BitmapFontD3D::DrawTextScaled(float x, float y, float z, float xScale, float yScale,
                                      DWORD colour, const char* text, DWORD)
{
  if (!m_pDevice)
    return E_FAIL;

  D3DVIEWPORT8 vp;
  if (FAILED(m_pDevice->GetViewport(&vp)))
    return E_FAIL;
  const float width = (float)vp.Width, height = (float)vp.Height;
  if (!SetDrawStates())
    return E_FAIL;

  // Maps -1 to 0 and +1 to the full width: on an 800 pixel viewport, x = 0 starts at pixel 400.
  const float startX = (x + 1.0f) * width * 0.5f;
  float penX = startX;
  float penY = (y + 1.0f) * height * 0.5f;
  const float* space = m_fTexCoords[0];
  const float lineTexels = (space[3] - space[1]) * (float)m_dwTexHeight;
  if (lineTexels <= 0.0f)
    return 0; // no atlas was built: nothing can be measured

  FONT2DVERTEX* v = LockBuffer();
  DWORD triangles = 0;
  for (const char* p = text ? text : ""; *p && v; ++p) {
    const signed char c = (signed char)*p;
    switch (Classify(c)) {
    case CHAR_SKIP: continue;
    case CHAR_LINEFEED:
      penX = startX;
      penY += height * yScale;
      continue;
    default: break;
    }
    const float* g = m_fTexCoords[c - FIRST_CHAR];
    // The inset is in texture coordinates, so on a 256 texel atlas it trims 1.28 texels from each
    // side. The width and the pen advance below use the trimmed rectangle.
    const float uv[4] = {g[0] + kScaledInset, g[1], g[2] - kScaledInset, g[3]};
    // Sizes are taken relative to the line height, so the atlas scale cancels out. With lines of
    // 32 texels, a trimmed glyph of 16, a width of 800 and xScale 0.04, the glyph is 16 pixels
    // wide.
    const float w = (uv[2] - uv[0]) * (float)m_dwTexWidth * width * xScale / lineTexels;
    const float h = (uv[3] - uv[1]) * (float)m_dwTexHeight * height * yScale / lineTexels;
    if (c != ' ')
      v = AddQuad(v, triangles, penX - 0.5f, penY - 0.5f, penX + w - 0.5f, penY + h - 0.5f, z,
                  colour, uv);
    penX += w;
  }
  if (v) {
    m_pVB->Unlock();
    if (triangles)
      m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
  }
  return 0;
}
