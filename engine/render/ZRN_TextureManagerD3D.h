#pragma once
// TextureManagerD3D: the process-wide name table through which models, materials, particle
// systems, scene loading, skins and the facade share textures by name (case-insensitive),
// and the hand-out of free records from the static texture pool.
//
// Callers find or load in one order: GetTexture by name; if null, take a record
// (GetFreeTexture), name it, load it (TextureD3D::LoadTex), then AddTexture it. A failed load
// still ends in a listed record, which then shows "white".
//
// The table only points at records and frees none. Clear releases the Direct3D objects of
// every listed record once and returns every pool record to the free state at once; the
// renderer owns the one manager and deletes it before the device goes.
//
// Faults that would repeat every frame (an empty name asked for, a full pool or table, a null
// record added) show their message box once until the next Clear; after that they are only
// logged.

#include "ZRN_TextureD3D.h"

struct TextureNameEntry {
  TextureD3D* texture;
  char name[TextureD3D::NAME_SIZE];
};

#define ZRN_TEXTURE_TABLE_SIZE 1000
extern TextureNameEntry g_TextureNames[ZRN_TEXTURE_TABLE_SIZE];

class TextureManagerD3D {
public:
  TextureManagerD3D();
  virtual ~TextureManagerD3D();
  TextureManagerD3D(const TextureManagerD3D&) = delete;
  TextureManagerD3D& operator=(const TextureManagerD3D&) = delete;

  // Releases every listed record once (pointers become null), empties the table and frees
  // every pool record. Names in the table stay as they were.
  void Clear();

  // The first listed record of that name, compared without regard to case over at most 31
  // characters; null when none. `index` (may be null) gets -1, or the entry's index on a hit.
  TextureD3D* GetTexture(const char* name, int* index = nullptr);
  // Lists the record under its own name; when a record of that name is listed already, that
  // one is returned and nothing is added. Null for a null record or a full table.
  TextureD3D* AddTexture(TextureD3D* texture);
  // The next free pool record from the hint on, now in use; null when none is left above
  // the hint (records become free again only through Clear).
  TextureD3D* GetFreeTexture();

  int GetNumTextures() const { return m_nCount; }
  TextureD3D* GetTextureIndex(int index)
  {
    return index >= 0 && index < m_nCount ? g_TextureNames[index].texture : nullptr;
  }

protected:
  int m_nCount;
  int m_nNextFree;
};
