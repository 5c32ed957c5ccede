// D3DViewport: the frame phases with their timers, the overlays drawn in the frame, and the
// grid of the orthographic views.
#include "ZRN_D3DViewport.h"

#include <cmath>
#include <cstdio>

#include "ZRN_BitmapFontD3D.h"
#include "ZRN_Color.h"
#include "ZRN_PerfCounter.h"
#include "ZRN_RenderD3D.h"
#include "ZRN_ScriptSystem.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_World.h"

namespace {

// The subtraction is done on 64-bit ticks before the narrowing to float, so large counter values
// lose no precision. An unknown frequency gives 0.
float Seconds(int64_t from, int64_t to) { return (float)PerfTicksToSeconds(to - from); }

// The font timers as the frame found them (the previous frame's text work).
enum { TEXT_STATE, TEXT_VBLOCK, TEXT_VBFILL, TEXT_VBUNLOCK, NUM_TEXT_TIMERS };

float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

const DWORD kGridAxisColour = 0xFF0000FF;

} // namespace

// The clear, begin, set-up and world times stay in locals and reach the World statics only after
// EndScene, so the timer overlay drawn midway shows the previous frame's values for them. Without
// a device the statics keep their old values too.
void D3DViewport::Render(int mode)
{
  const int64_t frameStart = ReadPerfCounter();
  IDirect3DDevice8* d = m_pd3dDevice;
  if (!d)
    return;

  // With m_BackClr 16, 32, 48 this gives 0xFF102030.
  const DWORD clearColour =
      0xFF000000u | (DWORD)m_BackClr[0] << 16 | (DWORD)m_BackClr[1] << 8 | (DWORD)m_BackClr[2];

  // Presenting happens in the facade now; the two readings stay adjacent.
  const int64_t presentStart = ReadPerfCounter();
  World::m_fPresentTime = Seconds(presentStart, ReadPerfCounter());

  int64_t t = ReadPerfCounter();
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0);
  float clearTime = Seconds(t, ReadPerfCounter());

  t = ReadPerfCounter();
  d->BeginScene();
  const float beginTime = Seconds(t, ReadPerfCounter());

  DrawGrid();

  // The renderer is set by the facade before the first frame; the Direct3D renderer also
  // adopts the device here (once) and draws the overlay lines with its quad batch.
  Render3D* render = m_pRender;
  float setupTime = 0.0f, preRenderTime = 0.0f, renderWorldTime = 0.0f;
  if (render) {
    if (RenderD3D* renderD3D = dynamic_cast<RenderD3D*>(render))
      renderD3D->InitDevice(d);
    t = ReadPerfCounter();
    render->SetupRender(m_ViewMtx, m_ProjMtx, m_vCamLoc);
    setupTime = Seconds(t, ReadPerfCounter());
  }
  CallScriptFunction("Pre3DRender");

  if (render) {
    if (mode == 1) {
      t = ReadPerfCounter();
      render->PreRenderWorld();
      preRenderTime = Seconds(t, ReadPerfCounter());
      t = ReadPerfCounter();
      // Only depth is cleared, so PreRenderWorld's colours stay as a backdrop and its depths
      // cannot hide what RenderWorld draws. The time is added to that of the first clear.
      d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
      clearTime += Seconds(t, ReadPerfCounter());
      t = ReadPerfCounter();
      render->RenderWorld();
      renderWorldTime = Seconds(t, ReadPerfCounter());
    }
    render->RenderQueue();
    render->PostRenderWorld();

    if (mode == 0 && m_nViewType == VP_VIEW_PERSPECTIVE) {
      Matrix44 identity;
      identity.Identity();
      if (m_bRenderPrim)
        render->RenderPrimitive(1, identity, m_bWireOverlay, m_nSelectTri);
      else
        render->RenderPrimitive(0, identity, m_bWireOverlay, -1);
      if (m_pOverlayObj)
        m_pOverlayObj->Render(render);
    }
  }

  // An FVF code selects the fixed-function vertex pipeline and 0 removes the pixel shader, so no
  // shader set earlier in the frame affects the overlays.
  d->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
  d->SetPixelShader(0);
  if (render) {
    // Fog is off from here through the texts and the "Render" script. The PopFog at the end of the
    // frame pairs with this push, so no return may come between them.
    render->PushFog();
    render->DisableFog();
    DrawOverlayLines();
  }

  // Copied before the reset so that the overlay can show the last frame's totals; the statics then
  // start from zero for this frame's text.
  float kept[NUM_TEXT_TIMERS] = {World::m_fTextState, World::m_fTextVBLock,
                                 World::m_fTextVBFill, World::m_fTextVBUnlock};
  World::m_fTextState = World::m_fTextVBLock = World::m_fTextVBFill = World::m_fTextVBUnlock =
      0.0f;
  const int64_t textStart = ReadPerfCounter();

  if (m_pFont && m_szName[0]) {
    const DWORD colour = m_bFocus ? 0xFFFF0000u : 0xFFFFFF00u;
    if (m_pFontTiny)
      m_pFontTiny->DrawText(2.0f, 0.0f, colour, m_szName, 0);
    if (m_bShowPerf)
      DrawTimerOverlay(colour, kept);
  }

  // Black with m_fFade as alpha goes over the scene, the name and the timers; the overlay strings
  // come later and stay undimmed.
  if (render && m_fFade != 0.0f) {
    render->SetBlendColor(0.0f, 0.0f, 0.0f, m_fFade);
    render->RenderScreenQuad(-1.0f, -1.0f, 2.0f, 2.0f, nullptr);
  }

  DrawOverlayStrings();
  m_fDrawTextTime = Seconds(textStart, ReadPerfCounter());

  t = ReadPerfCounter();
  CallScriptFunction("Render");
  World::m_fExecRenderTime = Seconds(t, ReadPerfCounter());

  t = ReadPerfCounter();
  d->EndScene();
  World::m_fEndTime = Seconds(t, ReadPerfCounter());

  // Taken after EndScene, when the frame's drawing has all been submitted; clearing the flag makes
  // one request give one capture.
  if (m_bScreenShotPending) {
    TakeScreenShot();
    m_bScreenShotPending = 0;
  }

  World::m_fRenderTime = Seconds(frameStart, ReadPerfCounter());
  World::m_fClearTime = clearTime;
  World::m_fBeginTime = beginTime;
  World::m_fSetupRenderTime = setupTime;
  World::m_fPreRenderWorldTime = preRenderTime;
  World::m_fRenderWorldTime = renderWorldTime;

  if (render)
    render->PopFog();
}

// Draws the lines as quads through the Direct3D renderer's batch; with another renderer or no
// lines it does nothing. The batch is opened by BeginQuads before AddStreak and closed by EndQuads
// before DrawQuads.
void D3DViewport::DrawOverlayLines()
{
  RenderD3D* render = dynamic_cast<RenderD3D*>(m_pRender);
  if (!render || m_nLines <= 0)
    return;
  render->InitQuadBuffers();
  if (!render->BeginQuads((unsigned short)m_nLines))
    return;
  IDirect3DDevice8* d = m_pd3dDevice;
  Matrix44 identity;
  identity.Identity();
  render->SetShaderMatrices(identity);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  for (int i = 0; i < m_nLines && i < MAX_LINES; ++i) {
    LINE3D& line = m_Lines[i];
    Color4 colour(line.colour[0], line.colour[1], line.colour[2], line.colour[3]);
    render->AddStreak(&line.from, &line.to, 0.005f, &colour);
  }
  render->EndQuads();
  render->DrawQuads(0);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

void D3DViewport::DrawTimerOverlay(DWORD colour, const float* kept)
{
  if (!m_pFontTiny)
    return;
  const struct {
    const char* format;
    float seconds;
  } lines[] = {
      {"Render %2.4fms", World::m_fRenderTime},
      {"SetupRender %2.4fms", World::m_fSetupRenderTime},
      {"PreRender %2.4fms", World::m_fPreRenderWorldTime},
      {"RenderWorld %2.4fms", World::m_fRenderWorldTime},
      {"ExecRender %2.4fms", World::m_fExecRenderTime},
      {"DrawText %2.4fms", m_fDrawTextTime},
      {"TextState %2.4fms", kept[TEXT_STATE]},
      {"TextVBLock %2.4fms", kept[TEXT_VBLOCK]},
      {"TextVBFill %2.4fms", kept[TEXT_VBFILL]},
      {"TextVBUnlock %2.4fms", kept[TEXT_VBUNLOCK]},
      {"Present %2.4fms", World::m_fPresentTime},
      {"Clear %2.4fms", World::m_fClearTime},
      {"Begin %2.4fms", World::m_fBeginTime},
      {"End %2.4fms", World::m_fEndTime},
      {"Update %2.4fms", World::m_fUpdateWorld},
  };
  // Fifteen rows, 15 apart, run from y 15 to 225, below the name at y 0.
  float y = 15.0f;
  for (const auto& line : lines) {
    char text[64];
    // Stored seconds become milliseconds: 0.0025 prints as 2.5000ms.
    std::snprintf(text, sizeof(text), line.format, line.seconds * 1000.0f);
    m_pFontTiny->DrawText(2.0f, y, colour, text, 0);
    y += 15.0f;
  }
}

// ---- grid ------------------------------------------------------------------------------------

void D3DViewport::DrawGrid()
{
  // The first axis runs across the screen and the second down it. Views outside 2 to 7 return
  // before any device state is touched.
  int axisU, axisV;
  switch (m_nViewType) {
  case 2:
  case 3: axisU = 0, axisV = 2; break;
  case 4:
  case 5: axisU = 1, axisV = 2; break;
  case 6:
  case 7: axisU = 0, axisV = 1; break;
  default: return;
  }
  const int lines = FillGridLines(axisU, axisV);
  if (lines <= 0)
    return;
  // The grid is drawn before the renderer sets anything up, so the previous frame's text
  // states (its atlas, blending and alpha test) would still apply: plain diffuse lines.
  IDirect3DDevice8* d = m_pd3dDevice;
  d->SetTexture(0, nullptr);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetPixelShader(0);
  m_pd3dDevice->SetStreamSource(0, m_pLineVB, sizeof(LINEVERTEX));
  m_pd3dDevice->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  m_pd3dDevice->DrawPrimitive(D3DPT_LINELIST, 0, (UINT)lines);
  m_pd3dDevice->SetStreamSource(0, nullptr, 0);
}

int D3DViewport::FillGridLines(int axisU, int axisV)
{
  if (!m_pLineVB)
    return 0;
  BYTE* bytes = nullptr;
  // The grid is rewritten from scratch on each call, so the old contents can be discarded. A
  // failed lock returns 0 and DrawGrid then draws nothing.
  if (FAILED(m_pLineVB->Lock(0, 0, &bytes, D3DLOCK_DISCARD)) || !bytes)
    return 0;
  LINEVERTEX* v = (LINEVERTEX*)bytes;
  int n = 0;

  float w, h;
  ClientSize(w, h);
  const float s = m_fScale, g = m_fGridSize;
  // A zero scale or grid size has no lines (and would give no bounded loop).
  if (s > 0.0f && g > 0.0f) {
    const DWORD foreground = 0xFF000000u | (DWORD)m_ForeClr[0] << 16 |
                             (DWORD)m_ForeClr[1] << 8 | (DWORD)m_ForeClr[2];
    auto put = [&](float x0, float y0, float x1, float y1, DWORD colour) {
      // Positions are already screen pixels with rhw 1, so the lines bypass the matrices, which
      // the renderer has not yet set for this frame.
      v[n++] = LINEVERTEX{x0, y0, 0.5f, 1.0f, colour};
      v[n++] = LINEVERTEX{x1, y1, 0.5f, 1.0f, colour};
    };
    const float cu = w / (2.0f * s) + Axis(m_vOrigin, axisU);
    const float cv = h / (2.0f * s) + Axis(m_vOrigin, axisV);
    const int k0 = (int)(-cu / g), k1 = (int)((w / s - cu) / g);
    // Both loops share the 512-vertex limit, so room for two more vertices is tested before each
    // line.
    for (int k = k0; k <= k1 && n + 2 <= LINE_VB_VERTICES; ++k) {
      const float x = (cu + (float)k * g) * s;
      // The casts truncate toward zero, so the range can start just outside the view: cu -25 with
      // g 10 gives k0 2 and a negative x, dropped here.
      if (x >= 0.0f && x <= w)
        put(x, 0.0f, x, h, k == 0 ? kGridAxisColour : foreground);
    }
    const int j0 = (int)(-cv / g), j1 = (int)((h / s - cv) / g);
    for (int j = j0; j <= j1 && n + 2 <= LINE_VB_VERTICES; ++j) {
      const float y = (cv + (float)j * g) * s;
      if (y >= 0.0f && y <= h)
        put(0.0f, y, w, y, j == 0 ? kGridAxisColour : foreground);
    }
  }
  // Reached with no lines as well, because a successful lock must be paired with an unlock.
  m_pLineVB->Unlock();
  return n / 2;
}
