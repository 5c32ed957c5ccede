// PostProcessFX: the glow filter's targets and quads, the capture and the bright pass, blur
// and composite.
#include "ZRN_PostProcessFX.h"

#include <cstdio>
#include <cstring>

#include "ZRN_LogFile.h"
#include "ZRN_Matrix44.h"
#include "ZRN_RenderD3D.h"
#include "ZRN_TextureD3D.h"

// These buffers belong to the class, not to one object. The constructor releases whatever they
// still hold before filling them again, and Release clears them.
IDirect3DVertexBuffer8* PostProcessFX::s_pQuadVB[NUM_QUADS] = {nullptr, nullptr, nullptr, nullptr};
IDirect3DIndexBuffer8* PostProcessFX::s_pIB = nullptr;
// Set by BeginCapture and handed back by Apply. A non-null saved target is also the mark that a
// frame has been captured, which Apply tests before it does anything.
IDirect3DSurface8* PostProcessFX::s_pSavedTarget = nullptr;
IDirect3DSurface8* PostProcessFX::s_pSavedDepth = nullptr;

// The weights sum to 1.1, not 1. Apply spreads each one over all four components of its shader
// constant, so every channel gets the same weight.
const float PostProcessFX::kBlurWeights[4] = {0.18333334f, 0.36666667f, 0.36666667f,
                                              0.18333334f};

static_assert(sizeof(PostProcessFX::QUADVERTEX) == 48, "quad vertices are 48 bytes");

namespace {

const UINT kQuadBytes = 4 * sizeof(PostProcessFX::QUADVERTEX);
// Two triangles share the diagonal from corner 0 to corner 2. In screen space, with y pointing
// down, both run counter-clockwise, so they need culling switched off.
const WORD kQuadIndices[6] = {0, 2, 1, 0, 3, 2};
// The unit-square corners every quad is built from, in vertex order.
const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
// Tap offsets of the blur quads: horizontal in 1/W steps, vertical in 1/H steps.
const float kBlurH[4] = {-8.0f, -2.0f, 4.0f, 10.0f};
// The horizontal row is this one shifted by +1. A half-size target has texels 2/W wide, so that
// extra 1/W is half a texel, and the taps lie 6/W, or three texels, apart.
const float kBlurV[4] = {-9.0f, -3.0f, 3.0f, 9.0f};

// Takes the pointer by reference and clears it, so a repeated call finds null and does nothing.
template <typename T>
void ReleaseOnce(T*& p)
{
  if (p)
    p->Release();
  p = nullptr;
}

// Returns a target the caller owns, or null after logging. A frame one pixel wide fails here for
// the half-size targets, because 1 / 2 gives width 0.
TextureD3D* MakeTarget(int width, int height, const char* what)
{
  TextureD3D* target = new TextureD3D();
  if (width <= 0 || height <= 0 || !target->CreateRenderTarget(width, height, 32, false)) {
    ZRN_LOG_ERROR(LOG_TEXTURE, "Glow filter: could not create the %s target (%dx%d)", what, width,
                  height);
    delete target;
    return nullptr;
  }
  return target;
}

} // namespace

PostProcessFX::PostProcessFX(int width, int height, Render3D* renderer)
  : m_pFullTarget(nullptr), m_pHalfTargetA(nullptr), m_pHalfTargetB(nullptr), m_pRender(renderer),
    m_nWidth(width), m_nHeight(height), m_fInvWidth(0.0f), m_fInvHeight(0.0f)
{
  IDirect3DDevice8* d = RenderD3D::m_Device;
  if (!d) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Glow filter: no device");
    return;
  }
  // GetRenderTarget adds a reference to the surface, hence the Release below. If the query fails,
  // the size passed by the caller stays in use.
  IDirect3DSurface8* target = nullptr;
  if (SUCCEEDED(d->GetRenderTarget(&target)) && target) {
    D3DSURFACE_DESC desc;
    if (SUCCEEDED(target->GetDesc(&desc))) {
      m_nWidth = (int)desc.Width;
      m_nHeight = (int)desc.Height;
    }
    target->Release();
  }
  if (m_nWidth <= 0 || m_nHeight <= 0) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Glow filter: no render target size");
    return;
  }
  // FillQuad builds its texture offsets from these reciprocals, so they must be set before the
  // vertex loop. At 640x480 they are 1/640 and 1/480.
  m_fInvWidth = 1.0f / (float)m_nWidth;
  m_fInvHeight = 1.0f / (float)m_nHeight;

  m_pFullTarget = MakeTarget(m_nWidth, m_nHeight, "frame");
  // Integer division rounds an odd size down, so 641 gives 320. FillQuad halves the same way,
  // which keeps the quads equal to these targets.
  m_pHalfTargetA = MakeTarget(m_nWidth / 2, m_nHeight / 2, "first half-size");
  m_pHalfTargetB = MakeTarget(m_nWidth / 2, m_nHeight / 2, "second half-size");

  // The buffers are class-wide: a filter that was not released leaves its own behind.
  for (int q = 0; q < NUM_QUADS; ++q)
    ReleaseOnce(s_pQuadVB[q]);
  ReleaseOnce(s_pIB);

  Matrix44 identity;
  identity.Identity();
  d->SetTransform(D3DTS_WORLD, &identity);

  for (int q = 0; q < NUM_QUADS; ++q) {
    // Failing here returns before the index buffer exists. s_pIB then stays null, and BeginCapture
    // takes that as the sign to leave the frame alone.
    if (FAILED(d->CreateVertexBuffer(kQuadBytes, D3DUSAGE_WRITEONLY, FVF, D3DPOOL_DEFAULT,
                                     &s_pQuadVB[q]))) {
      s_pQuadVB[q] = nullptr;
      ZRN_LOG_ERROR(LOG_UNKNOWN, "Glow filter: CreateVertexBuffer() FAILED");
      return;
    }
    BYTE* p = nullptr;
    if (FAILED(s_pQuadVB[q]->Lock(0, 0, &p, 0)) || !p) {
      ZRN_LOG_ERROR(LOG_UNKNOWN, "Glow filter: vertex buffer Lock() FAILED");
      return;
    }
    FillQuad((QUADVERTEX*)p, q);
    s_pQuadVB[q]->Unlock();
  }

  if (FAILED(d->CreateIndexBuffer(sizeof(kQuadIndices), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                  D3DPOOL_DEFAULT, &s_pIB))) {
    s_pIB = nullptr;
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Glow filter: CreateIndexBuffer() FAILED");
    return;
  }
  BYTE* p = nullptr;
  if (FAILED(s_pIB->Lock(0, 0, &p, 0)) || !p) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Glow filter: index buffer Lock() FAILED");
    return;
  }
  std::memcpy(p, kQuadIndices, sizeof(kQuadIndices));
  s_pIB->Unlock();
}

PostProcessFX::~PostProcessFX() { Release(); }

// Positions are already in pixels: at 640x480 corner 2 is (640, 480) for the full quad and (320,
// 240) for the others. The tex entries become the coordinates of texture stages 0 to 3.
void PostProcessFX::FillQuad(QUADVERTEX* v, int quad)
{
  const float w = (float)m_nWidth, h = (float)m_nHeight;
  const float hw = (float)(m_nWidth / 2), hh = (float)(m_nHeight / 2);
  const float sx = quad == QUAD_FULL ? w : hw, sy = quad == QUAD_FULL ? h : hh;
  for (int i = 0; i < 4; ++i) {
    const float cu = kCorners[i][0], cv = kCorners[i][1];
    QUADVERTEX& out = v[i];
    // The full and half quads fill just the first two coordinate sets; this clear leaves the other
    // two at 0.
    std::memset(&out, 0, sizeof(out));
    out.x = cu * sx;
    out.y = cv * sy;
    out.z = 1.0f;
    out.rhw = 1.0f;
    for (int k = 0; k < 4; ++k) {
      float* t = out.tex[k];
      switch (quad) {
      case QUAD_FULL:
      case QUAD_HALF:
        if (k == 0) {
          // Direct3D 8 puts pixel centres on whole coordinates but texel centres on halves. Half a
          // texel of the full-size source, 0.5/640 at width 640, makes the samples meet texel
          // centres.
          t[0] = cu + 0.5f * m_fInvWidth;
          t[1] = cv + 0.5f * m_fInvHeight;
        } else if (k == 1) {
          t[0] = cu + 0.25f * m_fInvWidth;
          t[1] = cv + 0.25f * m_fInvHeight;
        }
        break;
      case QUAD_BLUR_H:
        t[0] = cu + kBlurH[k] * m_fInvWidth;
        t[1] = cv + 2.0f * m_fInvWidth;
        break;
      case QUAD_BLUR_V:
        t[0] = cu + m_fInvWidth;
        t[1] = cv + 2.0f * m_fInvWidth + kBlurV[k] * m_fInvHeight;
        break;
      }
    }
  }
}

void PostProcessFX::Release()
{
  delete m_pFullTarget;
  m_pFullTarget = nullptr;
  delete m_pHalfTargetA;
  m_pHalfTargetA = nullptr;
  delete m_pHalfTargetB;
  m_pHalfTargetB = nullptr;
  for (int q = 0; q < NUM_QUADS; ++q)
    ReleaseOnce(s_pQuadVB[q]);
  ReleaseOnce(s_pIB);
  // Still set when a capture was not followed by Apply. Surfaces and default-pool buffers that
  // stay referenced would make a device Reset fail.
  ReleaseOnce(s_pSavedTarget);
  ReleaseOnce(s_pSavedDepth);
}

// ---- the frame -------------------------------------------------------------------------------

void PostProcessFX::SetTarget(TextureD3D* target)
{
  IDirect3DSurface8* level = nullptr;
  if (FAILED(target->GetTexture()->GetSurfaceLevel(0, &level)) || !level)
    return;
  RenderD3D::m_Device->SetRenderTarget(level, s_pSavedDepth);
  level->Release();
}

bool PostProcessFX::DrawQuad(int quad)
{
  IDirect3DDevice8* d = RenderD3D::m_Device;
  if (FAILED(d->SetStreamSource(0, s_pQuadVB[quad], sizeof(QUADVERTEX))) ||
      FAILED(d->SetVertexShader(FVF)) || FAILED(d->SetIndices(s_pIB, 0))) {
    d->EndScene();
    return false;
  }
  // Four vertices and two triangles, which use the six indices. A failed draw is printed but still
  // returns true; false is kept for a failed set-up.
  if (FAILED(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2)))
    std::printf("Draw IP FAILED\n");
  return true;
}

void PostProcessFX::BeginCapture()
{
  IDirect3DDevice8* d = RenderD3D::m_Device;
  // A filter whose targets or buffers are missing leaves the frame on the back buffer.
  if (!d || !m_pFullTarget || !m_pHalfTargetA || !m_pHalfTargetB || !s_pIB)
    return;
  d->BeginScene();
  // Drops surfaces left from a capture without Apply, since the queries below overwrite the
  // pointers and would leak those references.
  ReleaseOnce(s_pSavedTarget);
  ReleaseOnce(s_pSavedDepth);
  d->GetRenderTarget(&s_pSavedTarget);
  d->GetDepthStencilSurface(&s_pSavedDepth);
  SetTarget(m_pFullTarget);
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
  d->EndScene();
}

void PostProcessFX::Apply()
{
  IDirect3DDevice8* d = RenderD3D::m_Device;
  // Only a captured frame is filtered; without the capture the frame is already in place.
  if (!d || !s_pSavedTarget || !m_pFullTarget || !m_pHalfTargetA || !m_pHalfTargetB)
    return;
  // Null when the renderer is another kind or missing; both shader passes then run with pixel
  // shader 0, the fixed pipeline.
  RenderD3D* render = dynamic_cast<RenderD3D*>(m_pRender);

  d->BeginScene();
  if (m_pRender) {
    m_pRender->PushFog();
    m_pRender->DisableFog();
  }

  // Bright pass into the first half-size target.
  m_pFullTarget->Set(0);
  SetTarget(m_pHalfTargetA);
  d->SetPixelShader(render ? *render->GetPShaderHandle(RenderD3D::PS_EXTRACT_HOT) : 0);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  // The quads wind counter-clockwise and lie at depth 1, the far plane. The usual cull mode would
  // drop them, and a less-or-equal test would reject them wherever the scene wrote a nearer depth.
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  DrawQuad(QUAD_HALF);

  // Blur: three rounds of a horizontal pass into B and a vertical pass back into A.
  for (DWORD stage = 0; stage < 4; ++stage) {
    d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
    // Taps reach up to 10/W past the edge. Clamping repeats the border texels there, where
    // wrapping would bring in glow from the opposite side.
    d->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  d->SetPixelShader(render ? *render->GetPShaderHandle(RenderD3D::PS_BLUR) : 0);
  for (int c = 0; c < 4; ++c) {
    const float w[4] = {kBlurWeights[c], kBlurWeights[c], kBlurWeights[c], kBlurWeights[c]};
    d->SetPixelShaderConstant((DWORD)c, w, 1);
  }
  // A texture cannot be read while it is the target, so the passes alternate between A and B. Each
  // round ends in A, which the composite reads. The source is bound to four stages because each
  // stage samples with its own offset.
  for (int round = 0; round < 3; ++round) {
    SetTarget(m_pHalfTargetB);
    for (int stage = 0; stage < 4; ++stage)
      m_pHalfTargetA->Set(stage);
    DrawQuad(QUAD_BLUR_H);
    SetTarget(m_pHalfTargetA);
    for (int stage = 0; stage < 4; ++stage)
      m_pHalfTargetB->Set(stage);
    DrawQuad(QUAD_BLUR_V);
  }
  for (DWORD stage = 1; stage < 4; ++stage)
    d->SetTexture(stage, nullptr);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

  // This must come before A is bound as a texture, as A is still the render target. Clearing the
  // saved pointers makes a second Apply without a new capture return early.
  d->SetRenderTarget(s_pSavedTarget, s_pSavedDepth);
  ReleaseOnce(s_pSavedTarget);
  ReleaseOnce(s_pSavedDepth);

  // Composite: frame + glow - frame x glow.
  m_pFullTarget->Set(0);
  m_pHalfTargetA->Set(1);
  d->SetPixelShader(0);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  // Smooth adding cannot pass 1: a frame value of 0.8 and a glow of 0.6 give 0.8 + 0.6 - 0.48 =
  // 0.92, where a plain sum would saturate.
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADDSMOOTH);
  d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  DrawQuad(QUAD_FULL);

  // These are fixed values, not the ones found on entry. Alpha blending and alpha test stay off,
  // so later drawing that needs them must enable them.
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetStreamSource(0, nullptr, 0);
  d->SetIndices(nullptr, 0);
  d->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
  d->SetTexture(0, nullptr);
  if (m_pRender)
    m_pRender->PopFog();
  d->EndScene();
  for (DWORD stage = 0; stage < 4; ++stage) {
    d->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
  }
}
