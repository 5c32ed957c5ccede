#pragma once
// ViewportManager: owns the engine's viewports (at most four), builds the per-frame input mask
// from the keyboard and mouse, hands the viewport under the cursor its mouse position and the
// mask, picks the script UI buttons with left clicks, and renders every viewport in turn.
// D3DViewportManager is the Direct3D flavour the facade creates.

#include "windef.h"

class Viewport;

class ViewportManager {
public:
  enum { MAX_VIEWPORTS = 4 };

  explicit ViewportManager(HWND mainWindow);
  ViewportManager(const ViewportManager&) = default;
  ViewportManager& operator=(const ViewportManager&) = default;

  // Deletes every registered viewport.
  virtual ~ViewportManager();
  // Cursor routing: 1 when the cursor was over some viewport, which got its Update.
  virtual int Update();
  // Viewport::Render(mode) on each viewport in order.
  virtual void Render();
  // Factory: a new viewport of this manager's flavour (not registered).
  virtual Viewport* GetViewport();
  // Viewport i, or null outside 0..count-1.
  virtual Viewport* GetViewportIndex(int i);
  // Reaches every viewport's device set-up (nothing here).
  virtual void SetupRender();

  // Stores the viewport at the next index; false (and not stored) when all four are in use.
  bool AddViewport(Viewport* view);
  // Removing a viewport is not supported: false.
  bool DisableViewport(Viewport* view);
  void SetMode(int mode, int mode2)
  {
    m_sMode = (short)mode;
    m_sMode2 = (short)mode2;
  }
  int GetMode() { return m_sMode; }
  int GetNumViewports() { return m_nViewports; }
  HWND GetMainWindow() { return m_hMainWnd; }

protected:
  // The input mask (VP_ bits of ZRN_Viewport.h) from the keys and mouse buttons held now.
  int GetButtons();

  HWND m_hMainWnd;
  Viewport* m_pViewports[MAX_VIEWPORTS];
  int m_nViewports;
  short m_sMode;   // Viewport::Render's mode and Viewport::Update's editMode
  short m_sMode2;  // Viewport::Update's editTarget

  static int m_nPrevButtons;  // the mask of the previous GetButtons
  static int m_nDeleteLock;   // calls left before DELETE may be reported again
  static int m_nInsertLock;   // calls left before INSERT may be reported again
};
