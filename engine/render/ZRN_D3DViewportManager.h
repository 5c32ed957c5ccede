#pragma once
// D3DViewportManager: the viewport manager whose factory makes Direct3D viewports and whose
// render set-up reaches each viewport's device set-up.

#include "ZRN_ViewportManager.h"

class D3DViewportManager : public ViewportManager {
public:
  explicit D3DViewportManager(HWND mainWindow) : ViewportManager(mainWindow) {}
  D3DViewportManager(const D3DViewportManager&) = default;
  D3DViewportManager& operator=(const D3DViewportManager&) = default;

  ~D3DViewportManager() override;
  // A new D3DViewport (not registered).
  Viewport* GetViewport() override;
  // Viewport::SetupRender on each viewport in order.
  void SetupRender() override;
};
