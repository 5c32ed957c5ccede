// Seam: the world passes and the render queue of RenderD3D. These bodies stand in (doing
// what Render3D itself does) until the queue code replaces this unit.
#include "ZRN_RenderD3D.h"

void RenderD3D::SetupRender(Matrix44& view, Matrix44& proj, Vector3& camPos)
{
  Render3D::SetupRender(view, proj, camPos);
}
void RenderD3D::RenderWorld() {}
void RenderD3D::PostRenderWorld() {}
void RenderD3D::PreRenderWorld() {}
void RenderD3D::SetOverrideTex(void* texture) { m_pOverrideTex = static_cast<TextureD3D*>(texture); }
void RenderD3D::RenderObject(ModelD3D*, Matrix44&, bool, char, void*, float) {}
void RenderD3D::ResetStreams() {}
void RenderD3D::ClearRenderQueue()
{
  m_nQueueEntries = 0;
  m_pQueueFirst = nullptr;
}
RenderQueEntry* RenderD3D::AddQueueEntry() { return nullptr; }
void RenderD3D::RenderQueue() {}
void RenderD3D::SetupEntryAnim(RenderQueEntry* entry, int animated) { Render3D::SetupEntryAnim(entry, animated); }
