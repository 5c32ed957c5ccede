// The heap arena: one static 32 MiB block from which particle systems and texture loading
// take scratch and particle memory by bumping a counter. Nothing is freed singly; clearing
// the arena (Zarnith::ClearHeap) hands everything back at once.
#pragma once

#include <cstdint>

#define ZRN_HEAP_ARENA_SIZE 33554432u

// 16-byte aligned; blocks are handed out at the sizes asked for, without rounding.
extern unsigned char g_HeapArena[ZRN_HEAP_ARENA_SIZE];
extern uint32_t g_HeapArenaUsed;

class EngineHeap {
public:
  // Fills the whole arena with zero bytes and empties it.
  EngineHeap();

  // A block of n bytes, or null when used + n would reach the arena's size (the count is
  // then unchanged). The block is not cleared.
  static void* Alloc(uint32_t n)
  {
    if ((uint64_t)g_HeapArenaUsed + n >= ZRN_HEAP_ARENA_SIZE)
      return nullptr;
    void* block = g_HeapArena + g_HeapArenaUsed;
    g_HeapArenaUsed += n;
    return block;
  }

  // Every block handed out so far becomes free; the memory is not cleared.
  static void Clear() { g_HeapArenaUsed = 0; }
};
