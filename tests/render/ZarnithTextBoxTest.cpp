// Typing into the facade's text boxes with real key presses under an X server: the keys reach
// the thread's key state through the message queue, and each poll of the box (one a frame)
// reads them, with about ten polls between two characters.
#include "ZarnithTestKit.h"

#include <X11/keysym.h>

#include <string>

#include "ZRN_TextBoxes.h"
#include "ZRN_World.h"

using namespace zrntest;

namespace {

// Feeds simulated key presses to text box slots and checks what the slots then hold. The fixture
// starts the engine in a host window and grabs input for it, and Open sets up a slot. Type holds a
// key for a single poll and then polls until the countdown is over, so one press is read once.
// Typed text, the word and the open state live in a global slot table that outlasts a test. The
// last test needs no window and calls the slot functions directly.
class ZarnithTyping : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!PlatformDisplay())
      GTEST_SKIP() << "no X11 display (run under xvfb-run)";
    unsetenv("ZRN_D3D_CAPS_LEVEL");
    ASSERT_TRUE(host_.Create());
    World::Instance()->RemoveAllObjects(false);
    char root[] = ".";
    ASSERT_TRUE(Zarnith::m_ZRN.Init(host_.hwnd, nullptr, root, 1, 0, 0, kWidth, kHeight, 1));
    grab_.reset(new win32test::InputGrab(host_.hwnd));
    ASSERT_TRUE(grab_->Grabbed());
    // The countdown is global, so a value left by an earlier test could swallow the first key
    // typed here.
    g_nTextBoxKeyRepeat = 0;
  }
  void TearDown() override
  {
    // TearDown also runs after a skipped or failed SetUp, when the grab may be empty and the
    // manager null.
    grab_.reset();
    if (Zarnith::m_ZRN.m_pViewportMgr)
      Zarnith::m_ZRN.Destroy();
  }

  // One key pressed for one poll of the box, released, then polls until the repeat
  // countdown has run out.
  void Type(int slot, KeySym sym, int vk)
  {
    grab_->Key(sym, true);
    // Key state changes as messages are pumped, so a poll made before this wait could miss the
    // key.
    ASSERT_TRUE(win32test::PumpUntil([vk] { return GetKeyState(vk) < 0; })) << "key " << vk;
    DrawTextBoxSlot(slot);
    grab_->Key(sym, false);
    ASSERT_TRUE(win32test::PumpUntil([vk] { return GetKeyState(vk) >= 0; })) << "key " << vk;
    for (int i = 0; i < 12; ++i)
      DrawTextBoxSlot(slot);
  }
  void TypeText(int slot, const char* text)
  {
    for (const char* p = text; *p; ++p) {
      const char c = *p;
      // Letters and digits have their ASCII code as virtual key, so c serves as both: 'B' presses
      // XK_b and waits for key 0x42. Any other character, lower case included, is typed as a
      // space.
      if (c >= 'A' && c <= 'Z')
        Type(slot, XK_a + (c - 'A'), c);
      else if (c >= '0' && c <= '9')
        Type(slot, XK_0 + (c - '0'), c);
      else
        Type(slot, XK_space, VK_SPACE);
    }
  }
  void Open(int slot, int width, int closeOnMatch, const char* word)
  {
    char own[64];
    std::snprintf(own, sizeof(own), "%s", word);
    Zarnith::m_ZRN.AddTextBox(100, 100, width, 300, 255, 0, 0, 0, 255, 0, 255, 255, 255,
                              closeOnMatch, slot, own);
  }

  HostWindow host_;
  std::unique_ptr<win32test::InputGrab> grab_;
};

TEST_F(ZarnithTyping, WidthLimitsTheTypedLengthAndBackspaceRemoves)
{
  Open(0, 450, 1, "WORD");
  // Thirteen characters are typed and ten fit, so I, J and K are dropped.
  TypeText(0, "AB1 CDEFGHIJK");
  EXPECT_STREQ(g_TextBoxSlots[0].typed, "AB1 CDEFGH") << "450 / 45 characters at most";
  Type(0, XK_BackSpace, VK_BACK);
  EXPECT_STREQ(g_TextBoxSlots[0].typed, "AB1 CDEFG");
}

TEST_F(ZarnithTyping, EnterComparesInAnyCaseAndClosesOnlyWithCloseOnMatch)
{
  struct Case {
    int closeOnMatch;
    const char* word;
    const char* typed;
    int openAfter;
  } cases[] = {
      {1, "Open", "OPEN", 0},
      {0, "Open", "OPEN", 1},
      {1, "Open", "OPE", 1},
  };
  for (const Case& c : cases) {
    // Opening slot 2 again must reopen it, since the first case leaves it closed.
    Open(2, 900, c.closeOnMatch, c.word);
    TypeText(2, c.typed);
    EXPECT_STREQ(g_TextBoxSlots[2].typed, c.typed);
    Type(2, XK_Return, VK_RETURN);
    EXPECT_EQ(Zarnith::m_ZRN.IsTextBoxOpen(2), c.openAfter) << c.typed << " " << c.closeOnMatch;
    EXPECT_STREQ(g_TextBoxSlots[2].typed, "") << "Enter clears the typed text";
  }
}

TEST(ZarnithTextBoxSlots, SlotsOutsideTheTableAreRefused)
{
  const unsigned char colours[9] = {};
  // TEXTBOX_SLOTS is one past the last valid index.
  SetupTextBoxSlot(0, 0, 100, 100, colours, 1, TEXTBOX_SLOTS, "x");
  SetupTextBoxSlot(0, 0, 100, 100, colours, 1, -1, "x");
  EXPECT_EQ(IsTextBoxSlotOpen(TEXTBOX_SLOTS), 0);
  EXPECT_EQ(IsTextBoxSlotOpen(-1), 0);
  const std::string longWord(100, 'W');
  SetupTextBoxSlot(0, 0, 100, 100, colours, 1, 9, longWord.c_str());
  // One character less than the field's length leaves room for the terminator.
  EXPECT_EQ(std::string(g_TextBoxSlots[9].word), std::string(TEXTBOX_TEXT_LEN - 1, 'W'));
  EXPECT_EQ(IsTextBoxSlotOpen(9), 1);
}

} // namespace
