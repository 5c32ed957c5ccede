// ModelD3D: construction, destruction and texture reloads.
#include "ZRN_ModelD3D.h"

#include "ZRN_MaterialD3D.h"
#include "d3d8.h"

namespace {
// Releases a COM-style buffer until no reference is left.
template <class T> void ReleaseAll(T*& p)
{
  if (p)
    while (p->Release() > 0) {
    }
  p = nullptr;
}
} // namespace

ModelD3D::ModelD3D()
  : m_uFlags(0), m_pMesh(nullptr), m_vCenter(0.0f, 0.0f, 0.0f), m_fRadius(0.0f), m_fTween(0.0f),
    m_uFrameA(0), m_uFrameB(0), m_nSequence(0), m_vHalfExtent(0.0f, 0.0f, 0.0f), m_uNumAttach(0),
    m_nNumColVerts(0), m_nNumColTris(0), m_pColVerts(nullptr), m_pColTris(nullptr),
    m_pColNormals(nullptr)
{
  m_szName[0] = 0;
}

// Everything the model made goes: its buffers (every surface's index buffer and every frame
// buffer included), its arrays and its collision data. The materials stay with the material
// manager.
ModelD3D::~ModelD3D()
{
  ReleaseMesh();
  delete[] m_pColVerts;
  delete[] m_pColTris;
  delete[] m_pColNormals;
}

void ModelD3D::ReleaseMesh()
{
  MESH* mesh = m_pMesh;
  if (!mesh)
    return;
  ReleaseAll(mesh->vertexBuffer);
  if (mesh->surfaces) {
    for (int s = 0; s < mesh->surfaceCount; ++s)
      ReleaseAll(mesh->surfaces[s].indexBuffer);
    delete[] mesh->surfaces;
  }
  if (mesh->sequences) {
    for (int s = 0; s < mesh->sequenceCount; ++s) {
      Model::SEQ_SAVE& seq = mesh->sequences[s];
      if (seq.frames) {
        for (int f = 0; f < seq.frameCount; ++f)
          ReleaseAll(seq.frames[f]);
        delete[] seq.frames;
      }
      Model::FreeSequenceTracks(&seq, (uint32_t)mesh->trackCount);
    }
    delete[] mesh->sequences;
  }
  delete[] mesh->restVertices;
  delete[] mesh->trackPerVertex;
  delete[] mesh->allIndices;
  delete mesh;
  m_pMesh = nullptr;
}

bool ModelD3D::ReloadTex(TextureManagerD3D* textures)
{
  if (!m_pMesh)
    return false;
  for (int s = 0; s < m_pMesh->surfaceCount; ++s)
    if (m_pMesh->surfaces[s].material)
      m_pMesh->surfaces[s].material->ReloadTex(textures);
  return true;
}

bool ModelD3D::ReloadTexData(TextureManagerD3D* textures)
{
  if (!m_pMesh)
    return false;
  for (int s = 0; s < m_pMesh->surfaceCount; ++s)
    if (m_pMesh->surfaces[s].material)
      m_pMesh->surfaces[s].material->ReloadTexData(textures);
  return true;
}
