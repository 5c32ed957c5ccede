// Seam: the parts of ModelD3D that scene objects link against, until the model code
// (buffers, loading, morph animation, attachment points, ray tests) replaces this unit.
// Nothing here loads or draws: a model without a mesh has no attachment points and no
// moving surface.
#include "ZRN_ModelD3D.h"

#include <cstring>

ModelD3D::ModelD3D()
  : m_uFlags(0), m_pMesh(nullptr), m_vCenter(0.0f, 0.0f, 0.0f), m_fRadius(0.0f), m_fTween(0.0f),
    m_uFrameA(0), m_uFrameB(0), m_nSequence(0), m_vHalfExtent(0.0f, 0.0f, 0.0f), m_uNumAttach(0),
    m_nNumColVerts(0), m_nNumColTris(0), m_pColVerts(nullptr), m_pColTris(nullptr),
    m_pColNormals(nullptr)
{
  m_szName[0] = 0;
}

ModelD3D::~ModelD3D() {}

bool ModelD3D::GetAttachOrient(int, float, int, Matrix44&, Matrix44*) { return false; }

bool ModelD3D::MoveSurface(float) { return false; }
