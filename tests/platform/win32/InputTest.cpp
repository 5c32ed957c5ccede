/*
 * Sends key, button and pointer input to a popup window through an InputGrab and checks the window
 * messages, key states and cursor that result. The fixture gives each test a new window and grab
 * and clears the shared message log once both are ready, so counts start at zero. Tests inject
 * input, pump messages until the expected one has been logged, and only then look at its
 * parameters and at the key state, which changes as messages are taken from the queue. Two
 * parameterised suites run the same steps over tables of keys and mouse buttons.
 */
#include "Win32TestSupport.h"

#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

using namespace win32test;

namespace {

class InputTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    REQUIRE_DISPLAY();
    ASSERT_NE(RecordingClass(), nullptr);
    hwnd_ = CreateWindowExA(WS_EX_TOPMOST, RecordingClass(), "input", WS_POPUP | WS_VISIBLE, 100,
                            100, 200, 150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    // X11 refuses to grab input for a window that is not viewable yet, so this wait has to come
    // before the grab.
    ASSERT_TRUE(WaitViewable(hwnd_));
    grab_ = std::make_unique<InputGrab>(hwnd_);
    ASSERT_TRUE(grab_->Grabbed());
    // Drops the messages from creating and showing the window, which would otherwise count in the
    // tests.
    Log().clear();
  }
  void TearDown() override
  {
    // The grab refers to the window, so it is released first. TearDown also runs after a SetUp
    // that stopped halfway, hence the null check below.
    grab_.reset();
    if (hwnd_)
      DestroyWindow(hwnd_);
  }
  // The X11 root position of a point of the client area.
  POINT Root(int x, int y)
  {
    Window child;
    int rx, ry;
    XTranslateCoordinates(PlatformDisplay(), WindowFromHwnd(hwnd_),
                          DefaultRootWindow(PlatformDisplay()), x, y, &rx, &ry, &child);
    return POINT{rx, ry};
  }
  // Counts all such messages since SetUp, not new ones from this call on: to wait for a second
  // one, pass 2.
  bool WaitFor(UINT message, int count = 1)
  {
    return PumpUntil([&] { return Count(hwnd_, message) >= count; });
  }
  HWND hwnd_ = nullptr;
  std::unique_ptr<InputGrab> grab_;
};

} // namespace

TEST_F(InputTest, AKeyPressIsKeyDownWithItsVirtualKeyAndTheKeyStateFollowsTheQueue)
{
  // The low bit flips with each press and its starting value is unknown, so it is saved and
  // compared later.
  SHORT toggleBefore = GetKeyState('A') & 1;
  grab_->Key(XK_a, true);
  // The message is there before the key state says so: the state changes as the thread
  // takes key messages from its queue.
  MSG msg;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // PM_NOREMOVE looks at the message without taking it, so GetKeyState must still report the key
  // as up.
  while (!PeekMessageA(&msg, hwnd_, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The high bit means "down" and is the sign bit of a SHORT, so negative is down and zero or more
  // is up.
  EXPECT_GE(GetKeyState('A'), 0);
  EXPECT_LT(GetAsyncKeyState('A'), 0); // the physical state is down already
  ASSERT_TRUE(PeekMessageA(&msg, hwnd_, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM('A'));
  EXPECT_EQ(msg.lParam & 0xFFFF, 1);        // repeat count
  EXPECT_EQ((msg.lParam >> 30) & 1, 0);     // was up before
  EXPECT_EQ((msg.lParam >> 16) & 0xFF, 30); // scan code of A
  EXPECT_LT(GetKeyState('A'), 0);           // held
  EXPECT_NE(GetKeyState('A') & 1, toggleBefore);
  // WM_CHAR comes from this translation, so the wait below depends on it.
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  ASSERT_TRUE(WaitFor(WM_CHAR));
  EXPECT_EQ(Last(hwnd_, WM_CHAR)->wParam, WPARAM('a'));

  grab_->Key(XK_a, false);
  ASSERT_TRUE(WaitFor(WM_KEYUP));
  EXPECT_EQ(Last(hwnd_, WM_KEYUP)->wParam, WPARAM('A'));
  // The cast to unsigned keeps the shift from copying the sign bit, leaving just bits 31 and 30:
  // both set gives 3.
  EXPECT_EQ(DWORD(Last(hwnd_, WM_KEYUP)->lParam) >> 30, 3u); // was down, going up
  EXPECT_GE(GetKeyState('A'), 0);
  EXPECT_EQ(GetAsyncKeyState('A'), 0);
}

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
// The message is a field of its own because Alt and F10 arrive as WM_SYSKEYDOWN.
struct KeyCase {
  const char* name;
  KeySym sym;
  UINT vk;
  UINT message;
};

class KeyMapTest : public InputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyMapTest, KeysArriveAsTheirVirtualKeys)
{
  const KeyCase& c = GetParam();
  grab_->Key(c.sym, true);
  // Released before any check, so a failing case does not leave the key held for the next test.
  grab_->Key(c.sym, false);
  ASSERT_TRUE(WaitFor(c.message));
  EXPECT_EQ(Last(hwnd_, c.message)->wParam, WPARAM(c.vk));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapTest,
    ::testing::Values(KeyCase{"F1", XK_F1, VK_F1, WM_KEYDOWN},
                      KeyCase{"F4", XK_F4, VK_F4, WM_KEYDOWN},
                      KeyCase{"S", XK_s, 'S', WM_KEYDOWN},
                      KeyCase{"Digit", XK_1, '1', WM_KEYDOWN},
                      KeyCase{"Left", XK_Left, VK_LEFT, WM_KEYDOWN},
                      KeyCase{"Down", XK_Down, VK_DOWN, WM_KEYDOWN},
                      KeyCase{"Delete", XK_Delete, VK_DELETE, WM_KEYDOWN},
                      KeyCase{"Insert", XK_Insert, VK_INSERT, WM_KEYDOWN},
                      KeyCase{"KeypadPlus", XK_KP_Add, VK_ADD, WM_KEYDOWN},
                      KeyCase{"KeypadMinus", XK_KP_Subtract, VK_SUBTRACT, WM_KEYDOWN},
                      KeyCase{"Shift", XK_Shift_L, VK_SHIFT, WM_KEYDOWN},
                      KeyCase{"Space", XK_space, VK_SPACE, WM_KEYDOWN},
                      KeyCase{"Return", XK_Return, VK_RETURN, WM_KEYDOWN},
                      KeyCase{"Escape", XK_Escape, VK_ESCAPE, WM_KEYDOWN},
                      KeyCase{"Alt", XK_Alt_L, VK_MENU, WM_SYSKEYDOWN},
                      KeyCase{"F10", XK_F10, VK_F10, WM_SYSKEYDOWN}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST_F(InputTest, ShiftHeldIsSeenOnBothTheGenericAndTheLeftKey)
{
  grab_->Key(XK_Shift_L, true);
  grab_->Key(XK_b, true);
  ASSERT_TRUE(WaitFor(WM_CHAR));
  EXPECT_EQ(Last(hwnd_, WM_CHAR)->wParam, WPARAM('B'));
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
  EXPECT_GE(GetKeyState(VK_RSHIFT), 0);
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  grab_->Key(XK_b, false);
  grab_->Key(XK_Shift_L, false);
  // Two releases are due, of B and of Shift. Waiting for only one could read the state before
  // Shift's release was taken from the queue.
  ASSERT_TRUE(WaitFor(WM_KEYUP, 2));
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

TEST_F(InputTest, PointerMovesArriveInClientCoordinatesAfterTheCursorIsSet)
{
  POINT root = Root(30, 40);
  grab_->MoveTo(root.x, root.y);
  // Waits for the exact position rather than for any move, since moves with other coordinates may
  // arrive first.
  ASSERT_TRUE(PumpUntil([&] {
    const Received* move = Last(hwnd_, WM_MOUSEMOVE);
    return move && move->lParam == MAKELPARAM(30, 40);
  }));
  // WM_SETCURSOR comes first, for the client area, naming the mouse message.
  const Received* setCursor = nullptr;
  // Ends at the first mouse move, so what remains is the last WM_SETCURSOR before it, or null if
  // the order was wrong.
  for (const Received& r : Log()) {
    if (r.message == WM_SETCURSOR)
      setCursor = &r;
    if (r.message == WM_MOUSEMOVE)
      break;
  }
  ASSERT_NE(setCursor, nullptr);
  EXPECT_EQ(setCursor->wParam, WPARAM(reinterpret_cast<uintptr_t>(hwnd_)));
  EXPECT_EQ(LOWORD(setCursor->lParam), HTCLIENT);
  EXPECT_EQ(HIWORD(setCursor->lParam), WM_MOUSEMOVE);

  POINT cursor;
  ASSERT_TRUE(GetCursorPos(&cursor));
  POINT client = cursor;
  ASSERT_TRUE(ScreenToClient(hwnd_, &client));
  EXPECT_EQ(client.x, 30);
  EXPECT_EQ(client.y, 40);
}

// The mouseKey is the flag expected in the message's wParam, while virtualKey is the code used to
// query the key state.
struct ButtonCase {
  const char* name;
  unsigned button;
  UINT down, up;
  WPARAM mouseKey;
  int virtualKey;
};

class ButtonTest : public InputTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonTest, ButtonsArriveAsDownAndUpMessagesWithTheirKeyFlags)
{
  const ButtonCase& c = GetParam();
  POINT root = Root(12, 34);
  // The button messages carry the pointer's position, so it is placed first to make their lParam
  // predictable.
  grab_->MoveTo(root.x, root.y);
  grab_->Button(c.button, true);
  ASSERT_TRUE(WaitFor(c.down));
  const Received* down = Last(hwnd_, c.down);
  EXPECT_EQ(down->lParam, MAKELPARAM(12, 34));
  // Masked because wParam may carry flags of other keys and buttons as well.
  EXPECT_EQ(down->wParam & c.mouseKey, c.mouseKey);
  EXPECT_LT(GetKeyState(c.virtualKey), 0);
  EXPECT_LT(GetAsyncKeyState(c.virtualKey), 0);
  grab_->Button(c.button, false);
  ASSERT_TRUE(WaitFor(c.up));
  // The up message describes the state after the release, so the button's own flag is already
  // gone.
  EXPECT_EQ(Last(hwnd_, c.up)->wParam & c.mouseKey, 0u);
  EXPECT_GE(GetKeyState(c.virtualKey), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonTest,
    ::testing::Values(
        ButtonCase{"Left", Button1, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, VK_LBUTTON},
        ButtonCase{"Middle", Button2, WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, VK_MBUTTON},
        ButtonCase{"Right", Button3, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, VK_RBUTTON}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return info.param.name; });

namespace {
// Whether the cursor the X server shows now has any visible pixel.
bool CursorVisible()
{
  // No image counts as hidden.
  XFixesCursorImage* image = XFixesGetCursorImage(PlatformDisplay());
  if (!image)
    return false;
  bool visible = false;
  // The top byte of each 32-bit pixel is its alpha, so a cursor that is transparent throughout
  // counts as hidden too.
  for (int i = 0; i < image->width * image->height; ++i)
    visible |= (image->pixels[i] >> 24) != 0;
  XFree(image);
  return visible;
}
} // namespace

TEST_F(InputTest, TheCursorHidesWhileTheDisplayCountIsNegativeOrNoCursorIsSet)
{
  int eventBase, errorBase;
  if (!XFixesQueryExtension(PlatformDisplay(), &eventBase, &errorBase))
    GTEST_SKIP() << "no XFixes";
  POINT root = Root(50, 50);
  grab_->MoveTo(root.x, root.y);
  ASSERT_TRUE(WaitFor(WM_MOUSEMOVE)); // the class's arrow is set on the move
  // Makes sure the server has handled the cursor change before its image is fetched; the later
  // XSync calls do the same.
  XSync(PlatformDisplay(), False);
  EXPECT_TRUE(CursorVisible());

  // ShowCursor returns the new display count. It starts at 0 and the cursor shows while it is 0 or
  // more, so one hide gives -1 and one show brings it back.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  XSync(PlatformDisplay(), False);
  EXPECT_FALSE(CursorVisible());
  EXPECT_EQ(ShowCursor(TRUE), 0);
  XSync(PlatformDisplay(), False);
  EXPECT_TRUE(CursorVisible());

  // SetCursor returns the cursor it replaces, which is checked against the arrow and then used to
  // restore it.
  HCURSOR arrow = SetCursor(nullptr); // what the saver does on WM_SETCURSOR
  EXPECT_EQ(arrow, LoadCursorA(nullptr, IDC_ARROW));
  XSync(PlatformDisplay(), False);
  EXPECT_FALSE(CursorVisible());
  SetCursor(arrow);
  XSync(PlatformDisplay(), False);
  EXPECT_TRUE(CursorVisible());
}
