// Seam: the immediate primitives and the quad batch of RenderD3D. These bodies stand in
// (drawing nothing) until the primitive code replaces this unit.
#include "ZRN_RenderD3D.h"

void RenderD3D::SetupPrimitives() {}
void RenderD3D::SetCustomPrim(Model*, bool) {}
void RenderD3D::RenderPrimitive(int, Matrix44&, int, int) {}
void RenderD3D::RenderQuad(Vector3&, Vector3&, float*, void*, float, void*, int) {}
void RenderD3D::RenderCube(Vector3&, Vector3&, float*, void*, int) {}
void RenderD3D::ShowCube(int, Vector3*, Vector3*, float*) {}
void RenderD3D::RenderCubeSlice(Vector3&, Vector3&) {}
void RenderD3D::RenderSphere(Vector3&, float, int) {}
void RenderD3D::RenderLight(Vector3&, float*) {}
void RenderD3D::RenderLine(Vector3&, Vector3&, float*) {}
void RenderD3D::RenderSelectCube(Matrix44*) {}
void RenderD3D::RenderScreenQuad(float, float, float, float, void*) {}
void RenderD3D::SetBlendColor(float, float, float, float) {}
// The primitives' shared buffers, released by Cleanup.
void RenderD3D::ReleaseSharedPrimBuffers() {}
