/*
 * Holds the shared arena; constructing any EngineHeap empties it for all users.
 */
#include "ZRN_EngineHeap.h"

#include <cstring>

alignas(16) unsigned char g_HeapArena[ZRN_HEAP_ARENA_SIZE];
uint32_t g_HeapArenaUsed = 0;

EngineHeap::EngineHeap()
{
  std::memset(g_HeapArena, 0, sizeof(g_HeapArena));
  g_HeapArenaUsed = 0;
}
