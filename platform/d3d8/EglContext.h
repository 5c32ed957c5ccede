// The GL context of a device: EGL on an X11 window surface, or surfaceless (headless) with
// no default framebuffer. OpenGL 3.3 core profile.
#pragma once

#include <epoxy/egl.h>

#include "windef.h"

namespace d3dgl {

class EglContext {
 public:
  EglContext() = default;
  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  // window 0 creates a headless context. False (with a log line) when EGL, the display or a
  // 3.3 core context is not available.
  bool Create(HWND window);
  void Destroy();

  bool IsCreated() const { return m_context != EGL_NO_CONTEXT; }
  bool IsHeadless() const { return m_surface == EGL_NO_SURFACE; }
  HWND Window() const { return m_window; }
  // Makes the context current on this thread when it is not already.
  void MakeCurrent();
  // Size of the window surface in pixels (0 x 0 headless).
  void SurfaceSize(unsigned& width, unsigned& height) const;
  void SetSwapInterval(int interval);
  bool SwapBuffers();

 private:
  EGLDisplay m_display = EGL_NO_DISPLAY;
  EGLContext m_context = EGL_NO_CONTEXT;
  EGLSurface m_surface = EGL_NO_SURFACE;
  HWND m_window = nullptr;
};

}  // namespace d3dgl
