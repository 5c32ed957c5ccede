/*
 * Builds, binds and tears down one EGL display, context and optional window surface for desktop
 * OpenGL. Create runs in a fixed order: display, API binding, config, context, surface, then make
 * current, and a failing step undoes the earlier ones and returns false. A null window selects
 * headless mode, in which m_surface stays EGL_NO_SURFACE; the size, swap interval and swap methods
 * test that value and do nothing on a surface. Destroy returns the members to their initial
 * values, so Create can be called again on the same object.
 */
#include "EglContext.h"

#include <cstdio>

#include "x11display.h"

namespace d3dgl {
namespace {

EGLDisplay OpenDisplay(bool headless) {
  if (headless) {
    // Passing EGL_NO_DISPLAY queries the client extensions, which can be read before any display
    // exists. Without this one the caller gets EGL_NO_DISPLAY and reports the failure.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) return EGL_NO_DISPLAY;
    return eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  Display* x11 = PlatformDisplay();
  if (!x11) return EGL_NO_DISPLAY;
  return eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, x11, nullptr);
}

// Whether the id names an existing window (EGL does not survive being handed one that does not).
bool IsWindow(Display* display, Window window) {
  // Xlib's default error handler ends the process on a bad window id, so the trap must be in place
  // before the query. XGetWindowAttributes waits for the server's reply, so an error has arrived
  // by the time Failed is read.
  X11ErrorTrap trap(display);
  XWindowAttributes attributes;
  const Status ok = XGetWindowAttributes(display, window, &attributes);
  return !trap.Failed() && ok != 0;
}

}  // namespace

EglContext::~EglContext() { Destroy(); }

bool EglContext::Create(HWND window) {
  Destroy();
  const bool headless = window == nullptr;
  // The display is tested before IsWindow, which needs a real one for its query.
  if (!headless && (!PlatformDisplay() || !IsWindow(PlatformDisplay(), WindowFromHwnd(window)))) {
    std::fprintf(stderr, "d3d8: window 0x%lx is not a window of the display\n",
                 static_cast<unsigned long>(WindowFromHwnd(window)));
    return false;
  }
  m_display = OpenDisplay(headless);
  EGLint major = 0, minor = 0;
  if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor)) {
    std::fprintf(stderr, "d3d8: no EGL display for a %s context\n", headless ? "headless" : "window");
    // Nothing has been created on the display yet, so resetting the handle is enough, and it makes
    // a later Destroy return at once.
    m_display = EGL_NO_DISPLAY;
    return false;
  }
  // The API binding is per thread and starts as OpenGL ES, so it has to be changed before
  // eglCreateContext for the context to be desktop OpenGL.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    std::fprintf(stderr, "d3d8: EGL has no desktop OpenGL\n");
    Destroy();
    return false;
  }
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                  headless ? EGL_PBUFFER_BIT : EGL_WINDOW_BIT,
                                  EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_BIT,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // At most one config is requested, and the same one serves the context and the window surface. A
  // window cannot do without it, but a headless context can go on.
  if (!eglChooseConfig(m_display, configAttribs, &config, 1, &count) || count < 1) {
    if (!headless) {
      std::fprintf(stderr, "d3d8: no EGL config for a window surface\n");
      Destroy();
      return false;
    }
    config = nullptr;  // configless context (EGL_KHR_no_config_context)
  }
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                   3,
                                   EGL_CONTEXT_MINOR_VERSION,
                                   3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                   EGL_NONE};
  m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttribs);
  if (m_context == EGL_NO_CONTEXT) {
    std::fprintf(stderr, "d3d8: cannot create an OpenGL 3.3 core context (EGL error 0x%x)\n", eglGetError());
    Destroy();
    return false;
  }
  if (!headless) {
    // The X11 platform call takes a pointer to the window id, not the id itself, hence the local
    // variable whose address is passed.
    EGLNativeWindowType native = static_cast<EGLNativeWindowType>(WindowFromHwnd(window));
    m_surface = eglCreatePlatformWindowSurfaceEXT(m_display, config, &native, nullptr);
    if (m_surface == EGL_NO_SURFACE) {
      std::fprintf(stderr, "d3d8: cannot create a window surface (EGL error 0x%x)\n", eglGetError());
      Destroy();
      return false;
    }
    m_window = window;
  }
  if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
    std::fprintf(stderr, "d3d8: cannot make the context current (EGL error 0x%x)\n", eglGetError());
    Destroy();
    return false;
  }
  return true;
}

// The display handle doubles as the "nothing to do" flag, so repeated calls are harmless. The
// context is unbound first because EGL puts off destroying a context or surface for as long as it
// is current.
void EglContext::Destroy() {
  if (m_display == EGL_NO_DISPLAY) return;
  if (eglGetCurrentContext() == m_context) eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (m_surface != EGL_NO_SURFACE) eglDestroySurface(m_display, m_surface);
  if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
  // The display stays initialised: EGL displays are per process and other devices may use it.
  m_surface = EGL_NO_SURFACE;
  m_context = EGL_NO_CONTEXT;
  m_display = EGL_NO_DISPLAY;
  m_window = nullptr;
}

// The comparison avoids redundant eglMakeCurrent calls, which can flush the current context. After
// Destroy this does nothing.
void EglContext::MakeCurrent() {
  if (m_context != EGL_NO_CONTEXT && eglGetCurrentContext() != m_context)
    eglMakeCurrent(m_display, m_surface, m_surface, m_context);
}

void EglContext::SurfaceSize(unsigned& width, unsigned& height) const {
  width = height = 0;
  if (m_surface == EGL_NO_SURFACE) return;
  EGLint w = 0, h = 0;
  eglQuerySurface(m_display, m_surface, EGL_WIDTH, &w);
  eglQuerySurface(m_display, m_surface, EGL_HEIGHT, &h);
  // Negative values become 0 before the conversion, since -1 as unsigned would be 4294967295.
  width = unsigned(w > 0 ? w : 0);
  height = unsigned(h > 0 ? h : 0);
}

// EGL applies the interval to the surface bound to the calling thread's current context, so this
// context must be current first.
void EglContext::SetSwapInterval(int interval) {
  if (m_surface != EGL_NO_SURFACE) eglSwapInterval(m_display, interval);
}

// Headless counts as success because there is no surface to present.
bool EglContext::SwapBuffers() {
  if (m_surface == EGL_NO_SURFACE) return true;
  return eglSwapBuffers(m_display, m_surface) == EGL_TRUE;
}

}  // namespace d3dgl
