#include <gtest/gtest.h>

#include <windows.h>

TEST(MessageBox, ReturnsOkWithoutDisplayBox)
{
  EXPECT_EQ(IDOK, MessageBoxA(nullptr, "text", "caption", MB_OK));
}
