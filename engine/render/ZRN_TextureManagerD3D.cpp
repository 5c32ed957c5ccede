/*
 * Two global arrays carry the state: a table that maps names to textures and a pool of records
 * with in-use flags. GetFreeTexture marks a pool record as taken, AddTexture enters it in the
 * table after GetTexture finds no entry of that name, and Clear resets both. The table's entries
 * below m_nCount are the live ones. Each fault has one bit in a shared mask, which limits its
 * message box while logging goes on.
 */
#include "ZRN_TextureManagerD3D.h"

#include <cstring>
#include <strings.h>

#include "ZRN_LogFile.h"
#include "ZRN_SimpleObject.h"
#include "windows.h"

TextureNameEntry g_TextureNames[ZRN_TEXTURE_TABLE_SIZE];

namespace {

// The faults whose message box is shown once until the next Clear.
enum Fault {
  FAULT_NO_FREE_RECORD = 1 << 0,
  FAULT_INVALID_NAME = 1 << 1,
  FAULT_NULL_TEXTURE = 1 << 2,
  FAULT_TABLE_FULL = 1 << 3,
};
unsigned g_uShownFaults = 0;

// True the first time the fault is met since the last Clear.
bool FirstTime(Fault fault)
{
  if (g_uShownFaults & fault)
    return false;
  g_uShownFaults |= fault;
  return true;
}

void ShowBox(Fault fault, const char* text, const char* caption)
{
  if (FirstTime(fault))
    MessageBoxA(nullptr, text, caption, MB_OK);
}

} // namespace

// The table and the pool flags are globals, so constructing a manager resets them for the whole
// process; unlike Clear, it releases no texture.
TextureManagerD3D::TextureManagerD3D() : m_nCount(0), m_nNextFree(0)
{
  std::memset(g_TextureNames, 0, sizeof(g_TextureNames));
  for (TexturePoolEntry& entry : g_TexturePool)
    entry.inUse = 0;
  g_uShownFaults = 0;
}

TextureManagerD3D::~TextureManagerD3D() { Clear(); }

void TextureManagerD3D::Clear()
{
  for (int i = 0; i < m_nCount; ++i) {
    if (g_TextureNames[i].texture)
      g_TextureNames[i].texture->Release();
    g_TextureNames[i].texture = nullptr;
  }
  m_nCount = 0;
  // The search hint must go back to 0 with the flags, or GetFreeTexture would never look at the
  // freed records below it.
  m_nNextFree = 0;
  for (TexturePoolEntry& entry : g_TexturePool)
    entry.inUse = 0;
  g_uShownFaults = 0;
}

TextureD3D* TextureManagerD3D::GetTexture(const char* name, int* index)
{
  if (index)
    *index = -1;
  if (!name || !name[0]) {
    ZRN_LOG_ERROR(LOG_TEXTURE, "Name is Invalid");
    ShowBox(FAULT_INVALID_NAME, "TextureERROR", "ERROR");
    return nullptr;
  }
  for (int i = 0; i < m_nCount; ++i) {
    TextureNameEntry& entry = g_TextureNames[i];
    // Forces a terminator into the last byte, so the comparison cannot run past the 32-byte field.
    entry.name[TextureD3D::NAME_SIZE - 1] = 0;
    if (strcasecmp(name, entry.name) == 0) {
      if (index)
        *index = i;
      return entry.texture;
    }
  }
  return nullptr;
}

TextureD3D* TextureManagerD3D::AddTexture(TextureD3D* texture)
{
  if (!texture) {
    ShowBox(FAULT_NULL_TEXTURE, "Trying to add a NULL texture to the TextureManager!", "TEXTURE ERROR");
    ZRN_LOG_ERROR(LOG_TEXTURE, "Trying to add a NULL texture to the TextureManager!");
    return nullptr;
  }
  TextureD3D* existing = GetTexture(texture->GetName());
  if (m_nCount < 0)
    m_nCount = 0;
  // The result may be another record than the one passed in, so callers must go on with the
  // returned pointer.
  if (existing)
    return existing;
  if (m_nCount < ZRN_TEXTURE_TABLE_SIZE) {
    TextureNameEntry& entry = g_TextureNames[m_nCount++];
    entry.texture = texture;
    std::memset(entry.name, 0, sizeof(entry.name));
    SimpleObject::CopyName(entry.name, texture->GetName());
    return texture;
  }
  ShowBox(FAULT_TABLE_FULL, "Texture pool is too small!", "ERROR");
  ZRN_LOG_ERROR(LOG_TEXTURE, "Texture pool is too small!");
  return nullptr;
}

TextureD3D* TextureManagerD3D::GetFreeTexture()
{
  if (m_nNextFree < 0)
    m_nNextFree = 0;
  for (int i = m_nNextFree; i < ZRN_TEXTURE_POOL_SIZE; ++i) {
    if (g_TexturePool[i].inUse == 0) {
      g_TexturePool[i].inUse = 1;
      // The hint stays on the record just taken: the first call takes 0 and leaves the hint at 0,
      // the next finds 0 in use and takes 1.
      m_nNextFree = i;
      return &g_TexturePool[i].texture;
    }
  }
  ShowBox(FAULT_NO_FREE_RECORD, "Cannot find a free texture slot!", "TEXTURE ERROR");
  ZRN_LOG_ERROR(LOG_TEXTURE, "Cannot find a free texture slot!");
  return nullptr;
}
