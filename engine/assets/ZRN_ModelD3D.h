#pragma once
// ModelD3D: the engine's renderable model.
//
// Seam declaration: the data members stand in their final order and the inline accessors
// that scene objects and the World use are here; loading, drawing, animation and ray tests
// come with the model code itself, which completes this class without moving anything.

#include "ZRN_Matrix44.h"
#include "ZRN_Vector.h"
class MaterialD3D;
struct IDirect3DDevice8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;

class ModelD3D {
public:
  struct SURFACE {
    MaterialD3D* material;
    IDirect3DIndexBuffer8* indexBuffer;
    int indexCount;
    unsigned int reserved;
  };
  struct MESH {
    int surfaceCount;
    int vertexCount;
    int trackCount;
    SURFACE* surfaces;
    IDirect3DVertexBuffer8* vertexBuffer;
    unsigned short* trackPerVertex;
    unsigned short* allIndices;
    void* restVertices; // Model::VERTEX*
    int sequenceCount;
    int totalIndexCount;
    void* sequences;    // Model::SEQ_SAVE*
  };
  struct ATTACH {
    unsigned int triangle;
    char name[32];
  };

  ModelD3D();
  ModelD3D(const ModelD3D&) = default;
  ModelD3D& operator=(const ModelD3D&) = default;
  virtual ~ModelD3D();

  // The matrix of attachment point `index` on the model placed by `world`, at a time of a
  // sequence (-1: the rest pose); false when there is no such point.
  bool GetAttachOrient(int sequence, float time, int index, Matrix44& world, Matrix44* out);
  // Ripples a moving-background surface at a time.
  bool MoveSurface(float time);

  void SetName(char* name);
  char* GetName() { return m_szName; }
  Vector3& GetCenter() { return m_vCenter; }
  float GetRadius() { return m_fRadius; }
  Vector3& GetHalfExtent() { return m_vHalfExtent; }
  int GetNSurf(int) { return m_pMesh ? m_pMesh->surfaceCount : 0; }
  MaterialD3D* GetMaterial(int, int surface)
  {
    if (!m_pMesh || surface < 0 || surface >= m_pMesh->surfaceCount)
      return nullptr;
    return m_pMesh->surfaces[surface].material;
  }
  char* GetAttachName(int i) { return m_Attach[i].name; }
  int GetNumAttach() { return m_uNumAttach; }
  bool IsAnimated() { return m_pMesh && m_pMesh->sequenceCount > 0; }
  int GetNSeq() { return m_pMesh ? m_pMesh->sequenceCount : 0; }
  bool IsFlagSet(int bits) { return (m_uFlags & bits) != 0; }
  void SetFlag(int bits) { m_uFlags |= (unsigned short)bits; }
  void ClearFlag(int bits) { m_uFlags &= (unsigned short)~bits; }
  void ClearFlags() { m_uFlags = 0; }

protected:
  char m_szName[32];
  unsigned char m_bLoaded;
  unsigned char m_cReserved;
  unsigned short m_uFlags;
  MESH* m_pMesh;
  IDirect3DDevice8* m_pDevice;
  Vector3 m_vCenter;
  float m_fRadius;
  float m_fTween;
  unsigned short m_uFrameA;
  unsigned short m_uFrameB;
  int m_nSequence;
  Vector3 m_vHalfExtent;
  ATTACH m_Attach[16];
  unsigned char m_uNumAttach;
  int m_nNumColVerts;
  int m_nNumColTris;
  Vector3* m_pColVerts;
  unsigned short* m_pColTris;
  Vector3* m_pColNormals;
};
