// UI button picking: the first registered rectangle holding the point, edges included.
#include <gtest/gtest.h>

#include "ZRN_UIButtons.h"

namespace {

class UIButtons : public ::testing::Test {
protected:
  void SetUp() override { ClearUIButtons(); }
  void TearDown() override { ClearUIButtons(); }
};

TEST_F(UIButtons, PressPicksTheButtonHoldingThePoint)
{
  RegisterUIButton(2, -0.1f, -0.1f, 0.2f, 0.2f);
  EXPECT_EQ(PickUIButton(0.0f, 0.0f, 1), 2);
  EXPECT_EQ(g_nCurUIButton, 2);
  EXPECT_EQ(PickUIButton(0.0f, 0.0f, 0), -1); // released
  EXPECT_EQ(g_nCurUIButton, -1);

  struct Case {
    float x, y;
    int expected;
  } cases[] = {
      {-0.1f, -0.1f, 2}, {0.1f, 0.1f, 2},  // corners count
      {0.11f, 0.0f, -1}, {0.0f, -0.11f, -1},
      {0.5f, 0.5f, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PickUIButton(c.x, c.y, 1), c.expected) << c.x << ", " << c.y;
}

TEST_F(UIButtons, LowestIdWinsAndUnregisteredIdsMatchNothing)
{
  RegisterUIButton(5, -1.0f, -1.0f, 2.0f, 2.0f);
  RegisterUIButton(3, 0.0f, 0.0f, 0.5f, 0.5f);
  EXPECT_EQ(g_nMaxUIButton, 5);
  EXPECT_EQ(PickUIButton(0.25f, 0.25f, 1), 3);
  EXPECT_EQ(PickUIButton(-0.5f, 0.25f, 1), 5);
  EXPECT_EQ(PickUIButton(0.0f, 0.0f, 1), 3); // ids 0 to 2 were never registered
}

TEST_F(UIButtons, NothingIsPickedWithoutAnIdAboveZero)
{
  RegisterUIButton(0, -1.0f, -1.0f, 2.0f, 2.0f);
  EXPECT_EQ(PickUIButton(0.0f, 0.0f, 1), -1);
  RegisterUIButton(32, -1.0f, -1.0f, 2.0f, 2.0f); // outside the table: refused
  RegisterUIButton(-1, -1.0f, -1.0f, 2.0f, 2.0f);
  EXPECT_EQ(g_nMaxUIButton, 0);
  RegisterUIButton(31, 0.5f, 0.5f, 0.1f, 0.1f);
  EXPECT_EQ(PickUIButton(0.0f, 0.0f, 1), 0);
  EXPECT_EQ(PickUIButton(0.55f, 0.55f, 1), 0); // id 0 covers the whole view and comes first
}

} // namespace
