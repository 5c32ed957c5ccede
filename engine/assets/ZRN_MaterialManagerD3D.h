#pragma once
// MaterialManagerD3D: the renderer's list of materials by name (case-insensitive, in the
// order of adding) and the compiler that turns each material's current values into render
// passes for the card's capability level: texture stages, the Direct3D material, the blend,
// the texture factor and pointers into the renderer's shader handle table.
//
// The manager does not own its materials unless RemoveAllMaterials is asked to delete them.

#include "ZRN_MaterialD3D.h"

class Render3D;
class RenderD3D;

class MaterialManagerD3D {
public:
  enum { MAX_MATERIALS = 1000 };

  struct ENTRY {
    MaterialD3D* material;
    char name[MaterialD3D::NAME_SIZE];
  };

  MaterialManagerD3D();
  MaterialManagerD3D(const MaterialManagerD3D&) = default;
  MaterialManagerD3D& operator=(const MaterialManagerD3D&) = default;
  virtual ~MaterialManagerD3D();

  // Lists the material. When one of the same name is listed and `allowDuplicate` is 0, that
  // one is returned and nothing is added. Null (and nothing listed) when the table is full.
  MaterialD3D* AddMaterial(MaterialD3D* material, int allowDuplicate);
  // Drops the first entry of the material's name; the material is not deleted.
  bool RemoveMaterial(MaterialD3D* material);
  // Non-zero: deletes every listed material. The table is empty afterwards.
  void RemoveAllMaterials(int deleteMaterials);
  MaterialD3D* GetMaterial(char* name, int* index = nullptr);
  MaterialD3D* GetMaterialIndex(int index)
  {
    return index >= 0 && index < m_nCount ? m_Entries[index].material : nullptr;
  }
  int FindMatIdx(MaterialD3D* material);
  int GetNumMaterials() { return m_nCount; }

  void Update();
  void Render();

  // Compile one material for a capability level (0..3); the render must be the RenderD3D
  // whose shader handle table the passes will point into. Both return 0.
  int CompileMaterial(MaterialD3D* material, Render3D* render, int level);
  // The same with a caustic light term; `causticColor` is r, g, b.
  int CompileMaterialCaustics(MaterialD3D* material, float* const causticColor, Render3D* render,
                              int level);
  // Compiles every listed material at Render3D::m_RenderType (caustic compiles when the
  // renderer's caustics are on in render mode 1); the number of compiles that gave non-zero.
  int CompileAllMaterials(Render3D* render);

protected:
  int m_nCount;
  ENTRY m_Entries[MAX_MATERIALS];
};
