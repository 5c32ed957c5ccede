/*
 * Checks resource lookup against a table filled at run time. Data registered under a type and a
 * name is found with FindResourceA, and the handle then leads to its size and bytes. The first
 * test expects no wave types in the table.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ResourceTable.h"
#include "windows.h"

TEST(Resources, TheProgramHasNoWaveResourcesSoTheLookupFails)
{
  for (const char* type : {"WAVE", "WAV"}) {
    SetLastError(0);
    EXPECT_EQ(FindResourceA(nullptr, "soundeffects.wav", type), nullptr);
    // An unknown type gives a different error from an unknown name within a known type, which is
    // checked at the end of the next test.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
  }
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
}

TEST(Resources, RegisteredDataIsFoundByNameOrNumberWithoutRegardToCase)
{
  static const unsigned char picture[] = {'B', 'M', 1, 2, 3};
  static const unsigned char other[] = {9};
  RegisterResource(RT_BITMAP, MAKEINTRESOURCEA(133), picture, sizeof picture);
  RegisterResource("TestData", "Chime.wav", other, sizeof other);

  HRSRC byNumber = FindResourceA(nullptr, MAKEINTRESOURCEA(133), RT_BITMAP);
  ASSERT_NE(byNumber, nullptr);
  EXPECT_EQ(FindResourceA(nullptr, "#133", RT_BITMAP), byNumber);
  EXPECT_EQ(SizeofResource(nullptr, byNumber), DWORD(sizeof picture));
  const void* data = LockResource(LoadResource(nullptr, byNumber));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data, picture, sizeof picture), 0);

  HRSRC byName = FindResourceA(nullptr, "CHIME.WAV", "testdata");
  ASSERT_NE(byName, nullptr);
  // The pointer is the registered array itself, so the data is not copied and has to outlive the
  // table's use of it.
  EXPECT_EQ(LockResource(LoadResource(nullptr, byName)), other);
  SetLastError(0);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(134), RT_BITMAP), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}
