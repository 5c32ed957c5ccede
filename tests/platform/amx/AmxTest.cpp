// The script machine's four operations over a machine that holds no script, as the
// script runner calls them.
#include <gtest/gtest.h>

#include <cstring>

#include "amx.h"

namespace {

TEST(Amx, EmptyMachineHasNoPublicsAndRunsNothing) {
  AMX machine = {};
  int index = 1234;
  for (const char* name : {"Update", "Pre3DRender", "Render", "Main", ""})
    EXPECT_EQ(amx_FindPublic(&machine, name, &index), AMX_ERR_NOTFOUND) << name;
  EXPECT_EQ(index, 1234);  // untouched when not found
  cell result = 99;
  for (int entry : {AMX_EXEC_MAIN, AMX_EXEC_CONT, 0}) {
    // The 99 is put back before each run, so the 0 afterwards shows that amx_Exec clears the
    // result even when it fails.
    result = 99;
    EXPECT_EQ(amx_Exec(&machine, &result, entry, 0), AMX_ERR_INIT) << entry;
    EXPECT_EQ(result, 0);
  }
  EXPECT_NE(amx_Exec(&machine, nullptr, AMX_EXEC_MAIN, 0), AMX_ERR_SLEEP);  // runners stop
  EXPECT_EQ(amx_FindPublic(nullptr, "Update", &index), AMX_ERR_PARAMS);
  EXPECT_EQ(amx_FindPublic(&machine, nullptr, &index), AMX_ERR_PARAMS);
  EXPECT_EQ(amx_Exec(nullptr, &result, AMX_EXEC_MAIN, 0), AMX_ERR_PARAMS);
}

TEST(Amx, AddressesResolveOnlyInsideTheDataSegment) {
  AMX machine = {};
  // Starting from a non-null pointer shows that a failed lookup sets it to null.
  cell* p = reinterpret_cast<cell*>(1);
  EXPECT_EQ(amx_GetAddr(&machine, 0, &p), AMX_ERR_MEMACCESS);
  EXPECT_EQ(p, nullptr);

  cell data[4] = {10, 20, 30, 40};
  machine.data = reinterpret_cast<unsigned char*>(data);
  machine.dataSize = sizeof(data);
  // Addresses are byte offsets, so 8 is the third 4-byte cell, which holds 30.
  ASSERT_EQ(amx_GetAddr(&machine, 8, &p), AMX_ERR_NONE);
  EXPECT_EQ(*p, 30);
  // The segment is 16 bytes long, so the last cell starts at 12 and 16 is already outside. Address
  // 2 is not on a cell boundary. 0x7FFFFFFC is aligned, but adding a cell's size to it would
  // overflow a signed 32-bit number.
  struct {
    cell address;
    int expected;
  } cases[] = {{0, AMX_ERR_NONE}, {12, AMX_ERR_NONE}, {16, AMX_ERR_MEMACCESS},
               {-4, AMX_ERR_MEMACCESS}, {2, AMX_ERR_MEMACCESS}, {0x7FFFFFFC, AMX_ERR_MEMACCESS}};
  for (const auto& c : cases) EXPECT_EQ(amx_GetAddr(&machine, c.address, &p), c.expected) << c.address;
}

TEST(Amx, StringsAreReadPackedAndUnpacked) {
  // The call gets no flag for the format. An unpacked character leaves the highest byte of its
  // cell zero, while a packed string has its first character there.
  const cell unpacked[] = {'t', 'r', 'e', 'e', 0};
  // "birdsong" packed: four characters a cell, first in the highest byte.
  const cell packed[] = {cell(0x62697264), cell(0x736F6E67), 0};
  const cell packedOdd[] = {cell(0x61620000)};  // "ab" ends inside the cell
  char out[32];
  // The filler means that the terminating zero has to come from amx_GetString.
  memset(out, 'x', sizeof out);
  ASSERT_EQ(amx_GetString(out, unpacked), AMX_ERR_NONE);
  EXPECT_STREQ(out, "tree");
  ASSERT_EQ(amx_GetString(out, packed), AMX_ERR_NONE);
  EXPECT_STREQ(out, "birdsong");
  ASSERT_EQ(amx_GetString(out, packedOdd), AMX_ERR_NONE);
  EXPECT_STREQ(out, "ab");
  const cell empty[] = {0};
  ASSERT_EQ(amx_GetString(out, empty), AMX_ERR_NONE);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(amx_GetString(nullptr, empty), AMX_ERR_PARAMS);
}

}  // namespace
