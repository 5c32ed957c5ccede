/*
 * Creates unregistered Direct3D viewports on demand and runs render set-up over the manager's
 * m_nViewports entries.
 */
#include "ZRN_D3DViewportManager.h"

#include "ZRN_D3DViewport.h"

D3DViewportManager::~D3DViewportManager() {}

Viewport* D3DViewportManager::GetViewport() { return new D3DViewport; }

void D3DViewportManager::SetupRender()
{
  for (int i = 0; i < m_nViewports; ++i)
    m_pViewports[i]->SetupRender();
}
