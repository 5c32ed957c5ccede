#pragma once
// PostProcessFX: the full-screen glow. BeginCapture redirects the frame into a texture of the
// render target's size; Apply extracts the bright parts into a half-size texture (the
// renderer's ExtractHot pixel shader), blurs them there with three rounds of a horizontal
// and a vertical four-tap pass (the Blur pixel shader) and lays the result over the frame on
// the saved render target with ADDSMOOTH (a + b - a b). Apply must follow every BeginCapture
// in the same frame: only it puts the saved targets back.
//
// The quad and index buffers are class-wide and filled once at construction: exactly one
// filter exists at a time. The device is RenderD3D::m_Device.

#include "d3d8.h"

class Render3D;
class TextureD3D;

class PostProcessFX {
public:
  enum { QUAD_FULL, QUAD_HALF, QUAD_BLUR_H, QUAD_BLUR_V, NUM_QUADS };

  // One quad vertex: FVF XYZRHW | TEX4 (0x404), 48 bytes.
  struct QUADVERTEX {
    float x, y, z, rhw;
    float tex[4][2];
  };
  static const DWORD FVF = D3DFVF_XYZRHW | D3DFVF_TEX4;

  // The blur weights written to the Blur shader's c0 to c3.
  static const float kBlurWeights[4];

  // The size arguments are replaced by the size of the device's current render target.
  PostProcessFX(int width, int height, Render3D* renderer);
  // Releases what Release has not.
  ~PostProcessFX();
  PostProcessFX(const PostProcessFX&) = delete;
  PostProcessFX& operator=(const PostProcessFX&) = delete;

  void BeginCapture();
  void Apply();
  // The three targets and the class-wide buffers; each pointer cleared, so a second call
  // does nothing.
  void Release();

  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  TextureD3D* GetFullTarget() { return m_pFullTarget; }
  TextureD3D* GetHalfTargetA() { return m_pHalfTargetA; }
  TextureD3D* GetHalfTargetB() { return m_pHalfTargetB; }
  static IDirect3DVertexBuffer8* GetQuadBuffer(int quad)
  {
    return quad >= 0 && quad < NUM_QUADS ? s_pQuadVB[quad] : nullptr;
  }
  static IDirect3DIndexBuffer8* GetIndexBuffer() { return s_pIB; }

private:
  // Level 0 of the record's texture with the saved depth surface as the device's target.
  void SetTarget(TextureD3D* target);
  // One indexed quad draw; false when its set-up failed (the scene is ended then).
  bool DrawQuad(int quad);
  // Fills a quad buffer's four vertices.
  void FillQuad(QUADVERTEX* v, int quad);

  TextureD3D* m_pFullTarget;
  TextureD3D* m_pHalfTargetA;
  TextureD3D* m_pHalfTargetB;
  Render3D* m_pRender;
  int m_nWidth;
  int m_nHeight;
  float m_fInvWidth;
  float m_fInvHeight;

  static IDirect3DVertexBuffer8* s_pQuadVB[NUM_QUADS];
  static IDirect3DIndexBuffer8* s_pIB;
  static IDirect3DSurface8* s_pSavedTarget;
  static IDirect3DSurface8* s_pSavedDepth;
};
