#pragma once
// ModelD3D: the engine's renderable model. One mesh in Direct3D 8 buffers (one vertex
// buffer, one 16-bit index buffer per surface), one material per surface, optional morph
// animation (one position-only vertex buffer per frame, blended by the tween vertex
// shaders on streams 1 and 2), up to 16 named attachment points on triangles, and a
// system-memory copy of the triangles for ray tests.
//
// The class is exported and its accessors are compiled into its users, so the member order
// below is part of the library's interface.
//
// The code is split by topic:
//   ZRN_ModelD3D.cpp       construction, destruction, texture reloads
//   ZRN_ModelD3DLoad.cpp   Load, LoadData, CreateFramesVB, FixNormals
//   ZRN_ModelD3DSave.cpp   Save
//   ZRN_ModelD3DAnim.cpp   the frame choice, Animate, SetStreams, SetupAnimData,
//                          GetAttachOrient, MoveSurface
//   ZRN_ModelD3DRay.cpp    RayTrace, RayTri, PointInsideTri
//   ZRN_ModelD3DBasis.cpp  tangent basis of bump-mapped models
//   ZRN_ModelFile.cpp      the model file's reader and writer (parsed form, Model::MODEL_SAVE)

#include <cstring>

#include "ZRN_Matrix44.h"
#include "ZRN_Model.h"
#include "ZRN_Vector.h"

class MaterialD3D;
class Render3D;
class RenderD3D;
class TextureManagerD3D;
struct IDirect3DDevice8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;

// Model flags held by ModelD3D itself; the ones that scene objects read (background 0x1,
// ground 0x4, no shadow 0x10, disabled 0x20) are declared with the object flags in
// ZRN_SimpleObject.h.
enum {
  ZRN_MF_BASIS = 0x2,    // the vertex buffer holds ModelD3D::BASIS_VTX vertices
  ZRN_MF_BACKNAME = 0x8, // the file name given to the loader begins with "Back"
};

class ModelD3D {
public:
  enum {
    MAX_ATTACH = 16,
    NAME_LEN = 32,
    FRAME_STRIDE = 12, // a frame vertex: one position
  };
  // Seconds between two animation frames (30 frames per second).
  static constexpr float FRAME_TIME = 0.033333331f;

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
    unsigned short* allIndices;   // every surface's indices one after the other
    Model::VERTEX* restVertices;  // the vertices as loaded
    int sequenceCount;
    int totalIndexCount;
    Model::SEQ_SAVE* sequences;
  };
  struct ATTACH {
    unsigned int triangle; // counts triangles of the all-indices list
    char name[32];
  };
  // The 68-byte vertex of bump-mapped models.
  struct BASIS_VTX {
    Vector3 pos;
    Vector3 normal;
    Vector3 third; // read by no shader; the loaders write 1, 1, 1
    float u, v;
    Vector3 tangent;
    Vector3 binormal;
  };

  // The frames shown at a time of a sequence: frame a, frame b = a + 1 (or a at the last
  // frame) and the tween from a to b.
  struct FrameChoice {
    int a, b;
    float tween;
  };

  ModelD3D();
  ModelD3D(const ModelD3D&) = default;            // member by member: the mesh is shared
  ModelD3D& operator=(const ModelD3D&) = default;
  virtual ~ModelD3D();

  // Loading and saving (the model file). Load reads every version through the file layer;
  // LoadData is the older reader of the data-pack scenes (16-bit counts, normals always
  // stored reversed). Both refuse a damaged file with a log line and leave the model empty.
  bool Load(char* fileName, RenderD3D* render, int scaleToUnit);
  bool LoadData(char* fileName, RenderD3D* render, int scaleToUnit);
  bool Save(char* fileName, RenderD3D* render);
  void FixNormals(Model::VERTEX* vertices, int count);
  bool CreateFramesVB(Model::MODEL_SAVE* save, void** buffers, int sequence,
                      IDirect3DDevice8* device);

  // Morph animation at 30 frames per second. Animate advances `time` by the sequence speed
  // times the World's frame step times `speedScale`; with `setup` it also stores the frames
  // and tween of `time` and hands them to the renderer's animation data. Without loop the
  // result is true once the sequence has played to its end.
  bool Animate(int sequence, float& time, bool loop, Vector3* unused, float speedScale,
               bool setup);
  // Frame buffers around `time` on streams 1 and 2, the tween in c34 (shadow-map passes).
  void SetStreams(float time, int sequence);
  // The stored animation state (or, with `rest`, frame 0 of sequence 0) into the
  // renderer's animation data.
  void SetupAnimData(int rest);
  // The frame choice for `time` seconds into a sequence of `frameCount` frames (at least 1).
  static void ChooseFrames(float time, int frameCount, FrameChoice& out);

  // The matrix of attachment point `index` on the model placed by `world`, at a time of a
  // sequence (-1: the rest pose); false when there is no such point.
  bool GetAttachOrient(int sequence, float time, int index, Matrix44& world, Matrix44* out);

  // Ray tests in model space against the collision triangles.
  bool RayTrace(Vector3* origin, Vector3* dir, Vector3* hit);
  bool RayTri(Vector3* origin, Vector3* dir, Vector3* hit, unsigned short* tri, float& t);
  bool PointInsideTri(Vector3& point, Vector3* corners, Vector3& normal);

  // Ripples a moving-background surface at a time.
  bool MoveSurface(float time);

  // Tangent basis for bump mapping.
  void CalcBasisVectors(BASIS_VTX* vertices);
  bool GenBasisVectors(Render3D* render);
  bool RecomputeBasisVec(Render3D* render);

  bool ReloadTex(TextureManagerD3D* textures);
  bool ReloadTexData(TextureManagerD3D* textures);

  // Accessors (compiled into users of the class).
  void SetName(char* name)
  {
    std::strncpy(m_szName, name ? name : "", NAME_LEN - 1);
    m_szName[NAME_LEN - 1] = 0;
  }
  char* GetName() { return m_szName; }
  int GetNSurf(int) { return m_pMesh ? m_pMesh->surfaceCount : 0; }
  IDirect3DVertexBuffer8* GetVertexBuffer(int, int& vertexCount)
  {
    vertexCount = m_pMesh ? m_pMesh->vertexCount : 0;
    return m_pMesh ? m_pMesh->vertexBuffer : nullptr;
  }
  IDirect3DIndexBuffer8* GetIndexBuffer(int, int surface, int& indexCount)
  {
    indexCount = m_pMesh ? m_pMesh->surfaces[surface].indexCount : 0;
    return m_pMesh ? m_pMesh->surfaces[surface].indexBuffer : nullptr;
  }
  MaterialD3D* GetMaterial(int, int surface)
  {
    if (!m_pMesh || surface < 0 || surface >= m_pMesh->surfaceCount)
      return nullptr;
    return m_pMesh->surfaces[surface].material;
  }
  Vector3& GetCenter() { return m_vCenter; }
  float GetRadius() { return m_fRadius; }
  Vector3& GetHalfExtent() { return m_vHalfExtent; }
  char* GetAttachName(int i) { return m_Attach[i].name; }
  int GetNumAttach() { return m_uNumAttach; }
  bool IsAnimated() { return m_pMesh && m_pMesh->sequenceCount > 0; }
  int GetNSeq() { return m_pMesh ? m_pMesh->sequenceCount : 0; }
  char* GetSeqName(int i) { return m_pMesh->sequences[i].name; }
  float GetSeqDur(int i) { return m_pMesh->sequences[i].frameCount * 0.0333333f; }
  float GetSeqSpd(int i)
  {
    return (m_pMesh && m_pMesh->sequenceCount > 0) ? m_pMesh->sequences[i].speed : 0.0f;
  }
  void SetSeqSpd(int i, float speed) { m_pMesh->sequences[i].speed = speed; }
  bool IsFlagSet(int bits) { return (m_uFlags & bits) != 0; }
  void SetFlag(int bits) { m_uFlags |= (unsigned short)bits; }
  void ClearFlag(int bits) { m_uFlags &= (unsigned short)~bits; }
  void ClearFlags() { m_uFlags = 0; }

protected:
  // The loaders' shared path: the file read and checked, then the model built from it.
  bool LoadFile(char* fileName, RenderD3D* render, int scaleToUnit, bool older);
  bool Build(Model::MODEL_SAVE& save, unsigned version, RenderD3D* render, int scaleToUnit,
             bool older);
  void BuildMaterial(MaterialD3D& material, Model::SURFACE_SAVE& surface,
                     TextureManagerD3D* textures, int bumpType, bool older);
  // Releases the mesh with everything it holds; the model has no mesh afterwards.
  void ReleaseMesh();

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

static_assert(sizeof(ModelD3D::BASIS_VTX) == 68, "a basis vertex is 68 bytes");
