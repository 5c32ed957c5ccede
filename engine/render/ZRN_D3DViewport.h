#pragma once
// D3DViewport: the viewport that owns the engine's Direct3D 8 device.
//
// CreateRenderWindow opens the window, creates the device with a fixed ladder of fallbacks
// (CreateDevice), makes the three bitmap fonts and the grid's line buffer. Render runs the
// frame phases in a fixed order (clear, begin, grid, renderer set-up, "Pre3DRender", the
// world passes, overlay lines, name and timer texts, fade, overlay strings, "Render", end,
// pending screenshot), timing each phase into the World's timer statics. Presenting is the
// facade's business. Screenshots are BMP files "<prefix>_SShot<nnnn>.bmp" in the current
// directory, numbered 0000 to 0002 in turn.
//
// Sources: ZRN_D3DViewport.cpp (creation, device, release, screenshots, text),
// ZRN_D3DViewportFrame.cpp (the frame phases and the grid).

#include "ZRN_Viewport.h"
#include "d3d8.h"

class BitmapFontD3D;
class SimpleObject;

class D3DViewport : public Viewport {
public:
  enum {
    LINE_VB_BYTES = 10240,      // the grid's line buffer
    LINE_VB_VERTICES = 512,     // 20-byte vertices: 256 lines
    MAX_MULTISAMPLE_TYPES = 15, // types 2 to 16
  };
  enum { FONT_SMALL_HEIGHT = 20, FONT_LARGE_HEIGHT = 40, FONT_TINY_HEIGHT = 10 };

  // One grid-line vertex: FVF XYZRHW | DIFFUSE.
  struct LINEVERTEX {
    float x, y, z, rhw;
    DWORD colour;
  };

  D3DViewport();
  // The renderer's clean-up, then the device's release.
  ~D3DViewport() override;

  // The window (the last argument is not used), the device, the fonts and the line buffer;
  // the fonts and the buffer only when the device exists. The result is the window's.
  bool CreateRenderWindow(HWND parent, HINSTANCE instance, int showCommand, char* name,
                          int windowed, int x, int y, int width, int height, int viewType,
                          int spare) override;
  void Update(float mouseX, float mouseY, int buttons, int editMode, int editTarget) override;
  // One frame: mode 1 draws the world passes, mode 0 only the queue, the post-render pass and
  // the editor's primitives. Nothing without device.
  void Render(int mode) override;
  // The renderer adopts the device.
  void SetupRender() override;
  // Writes the back buffer; the counter runs 0, 1, 2, 0...
  void TakeScreenShot() override;
  int CanUseShadows() override;
  // The renderer's clean-up, the device's release, then the window's destruction.
  void PostDestroyMessage() override;
  // Narrows the device viewport to its width / factor.
  void AdjustView(float factor) override;
  // Text at normalised viewport coordinates, depth 0.9, colour from 0..1 floats; the large
  // font above size 0.04.
  void DrawTextA(char* text, float r, float g, float b, float a, float x, float y,
                 float size) override;
  // An object drawn after the world in mode 0; returns it.
  virtual SimpleObject* SetOverlayObject(SimpleObject* obj);

  // The device with its fallbacks; E_FAIL when there is none (message boxes when every
  // attempt failed), else 0.
  HRESULT CreateDevice(int width, int height);
  // The grid's line buffer; E_FAIL when creation or the first lock fails.
  HRESULT CreateVertexBuffers();
  // Grid lines of the orthographic views 2 to 7.
  void DrawGrid();
  // Writes the grid lines of the two world axes (0 x, 1 y, 2 z) into the line buffer; the
  // number of lines written.
  int FillGridLines(int axisU, int axisV);
  // Fonts, line buffer, the model registry's models, the device and the Direct3D object;
  // each pointer cleared, so a second call does nothing.
  void ReleaseDevice();

  IDirect3D8* GetD3D() { return m_pD3D; }
  IDirect3DDevice8* GetDevice() { return m_pd3dDevice; }
  BitmapFontD3D* GetSmallFont() { return m_pFont; }
  BitmapFontD3D* GetLargeFont() { return m_pFontLarge; }
  BitmapFontD3D* GetTinyFont() { return m_pFontTiny; }
  SimpleObject* GetOverlayObject() { return m_pOverlayObj; }
  int GetCreateAttempt() { return m_nCreateAttempt; }
  int GetScreenShotCounter() { return m_nScreenShot; }

  // The file name the next screenshot gets.
  void ScreenShotName(char* out, int size);

  // Process-wide state of the last device creation.
  static D3DPRESENT_PARAMETERS m_d3dpp;
  static D3DDISPLAYMODE m_d3ddm;
  static D3DMULTISAMPLE_TYPE m_MultiSampleTypes[MAX_MULTISAMPLE_TYPES];
  static int m_nMultiSampleTypes;
  // The DrawText phase of the last frame, in seconds (shown by the timer overlay).
  static float m_fDrawTextTime;

  // The Direct3D object's maker (Direct3DCreate8 unless replaced, for instance by a test that
  // wraps the adapter); null restores Direct3DCreate8.
  typedef IDirect3D8* (*Direct3DCreator)(UINT sdkVersion);
  static void SetDirect3DCreator(Direct3DCreator creator);

protected:
  // The timer overlay's 15 lines under the name; kept holds the font timers of the previous
  // frame (state, lock, fill, unlock).
  void DrawTimerOverlay(DWORD colour, const float* kept);
  void DrawOverlayLines();
  void DrawOverlayStrings();
  // Text at normalised viewport coordinates, x scaled by the aspect, at depth 0.9.
  void DrawNormalisedText(float x, float y, float xScale, float yScale, DWORD colour,
                          const char* text);

  IDirect3D8* m_pD3D;
  IDirect3DDevice8* m_pd3dDevice;
  BitmapFontD3D* m_pFont;       // "Arial" 20 bold
  BitmapFontD3D* m_pFontLarge;  // "Arial" 40 bold
  BitmapFontD3D* m_pFontTiny;   // "Arial" 10 bold
  IDirect3DVertexBuffer8* m_pLineVB;
  SimpleObject* m_pOverlayObj;
  int m_nCreateAttempt;         // 1 or 2: the creation attempt made last
  int m_bRTShadows;             // R5G6B5 render-target textures are accepted

  static Direct3DCreator s_pfnCreate;
};
