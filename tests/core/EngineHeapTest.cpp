/*
 * Checks an allocator that hands out consecutive bytes of one global arena and counts them in
 * g_HeapArenaUsed. Clear takes the count back to zero, and constructing an EngineHeap also zeroes
 * the bytes. This state is shared, so each test starts with Clear.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "ZRN_EngineHeap.h"

TEST(EngineHeap, ConstructorZeroesTheArena)
{
  EngineHeap::Clear();
  unsigned char* block = static_cast<unsigned char*>(EngineHeap::Alloc(16));
  ASSERT_NE(nullptr, block);
  block[0] = 0xAB;
  g_HeapArena[ZRN_HEAP_ARENA_SIZE - 1] = 0xCD;
  EngineHeap heap;
  EXPECT_EQ(0u, g_HeapArenaUsed);
  EXPECT_EQ(0, g_HeapArena[0]);
  EXPECT_EQ(0, g_HeapArena[ZRN_HEAP_ARENA_SIZE - 1]);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(g_HeapArena) % 8);
}

// A request succeeds only while the new count stays below the arena size, so the last byte is
// never handed out. A refused request leaves the count alone.
TEST(EngineHeap, BoundIsExclusiveOfTheArenaSize)
{
  EngineHeap::Clear();
  EXPECT_EQ(nullptr, EngineHeap::Alloc(ZRN_HEAP_ARENA_SIZE));
  EXPECT_EQ(0u, g_HeapArenaUsed);
  EXPECT_EQ(nullptr, EngineHeap::Alloc(0xFFFFFFFFu));  // no wrap-around of the count
  EXPECT_EQ(0u, g_HeapArenaUsed);

  EXPECT_EQ(g_HeapArena, EngineHeap::Alloc(ZRN_HEAP_ARENA_SIZE - 1));
  EXPECT_EQ(ZRN_HEAP_ARENA_SIZE - 1, g_HeapArenaUsed);
  EXPECT_EQ(nullptr, EngineHeap::Alloc(1));
  EXPECT_EQ(ZRN_HEAP_ARENA_SIZE - 1, g_HeapArenaUsed);

  EngineHeap::Clear();
  EXPECT_EQ(g_HeapArena, EngineHeap::Alloc(8));
}

// A block of size zero gets the current position without moving it, hence c equals d and the total
// is 3 + 5 + 0 + 1 = 9.
TEST(EngineHeap, BlocksFollowOneAnotherUnrounded)
{
  EngineHeap::Clear();
  unsigned char* a = static_cast<unsigned char*>(EngineHeap::Alloc(3));
  unsigned char* b = static_cast<unsigned char*>(EngineHeap::Alloc(5));
  unsigned char* c = static_cast<unsigned char*>(EngineHeap::Alloc(0));
  unsigned char* d = static_cast<unsigned char*>(EngineHeap::Alloc(1));
  EXPECT_EQ(g_HeapArena, a);
  EXPECT_EQ(a + 3, b);
  EXPECT_EQ(b + 5, c);
  EXPECT_EQ(c, d);
  EXPECT_EQ(9u, g_HeapArenaUsed);
  EngineHeap::Clear();
}
