/*
 * Checks the window layer from two sides: the messages a window procedure receives and the state
 * the X server reports for the same window. The window procedures here append to the shared Log(),
 * which the tests read back by window and message. The fixture empties the log before each test,
 * and tests empty it again just before the action they examine, so counts cover that action alone.
 * Windows are kept in a list that is destroyed at the end, also when an assertion stops a test
 * early. Two tests open a second X connection to act as a foreign client; its changes arrive as
 * events, so those tests must pump the queue before they look.
 */
#include "Win32TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>

using namespace win32test;

namespace {

// A window as the X server sees it. Width and height are the inner size, without the border, so
// the outer width is width + 2 * border.
struct Geometry {
  int x, y; // root coordinates of the outer corner
  unsigned width, height, border;
  bool overrideRedirect;
  Window parent;
};

// Asks the server rather than the window layer, so that a test can compare the two. The position
// XGetGeometry returns is relative to the parent and is not used.
Geometry XGeometry(HWND hwnd)
{
  Display* display = PlatformDisplay();
  XSync(display, False);
  Window window = WindowFromHwnd(hwnd), root, child, *children = nullptr;
  Geometry g{};
  int x, y;
  unsigned depth, count;
  XGetGeometry(display, window, &root, &x, &y, &g.width, &g.height, &g.border, &depth);
  // Translating the inner corner (0, 0) gives root coordinates whatever the parent is. Taking off
  // the border then gives the outer corner: an inner corner at 11 with a border of 1 becomes 10.
  XTranslateCoordinates(display, window, root, 0, 0, &g.x, &g.y, &child);
  g.x -= int(g.border);
  g.y -= int(g.border);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  g.overrideRedirect = attributes.override_redirect;
  XQueryTree(display, window, &root, &g.parent, &children, &count);
  // Xlib allocates the child list even though only the parent is wanted; it is null when there are
  // no children.
  if (children)
    XFree(children);
  return g;
}

// Oldest first, so comparing the result with a full list checks the order and also that nothing
// else arrived.
std::vector<UINT> MessagesOf(HWND hwnd)
{
  std::vector<UINT> messages;
  for (const Received& r : Log())
    if (r.hwnd == hwnd)
      messages.push_back(r.message);
  return messages;
}

// Registers the recording class, starts each test with an empty log and cleans up the windows
// listed in windows_.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    REQUIRE_DISPLAY();
    ASSERT_NE(RecordingClass(), nullptr);
    // The log is one per process and would otherwise still hold the previous test's messages.
    Log().clear();
  }
  void TearDown() override
  {
    // Destroying a parent or owner takes its children and owned windows along, and some tests
    // destroy windows themselves, so each handle is checked before it is used.
    for (HWND hwnd : windows_)
      if (IsWindow(hwnd))
        DestroyWindow(hwnd);
  }
  // Creates a window of the recording class and lists it for TearDown. On failure it returns null
  // and lists nothing, so callers check the handle.
  HWND Make(DWORD exStyle, DWORD style, int x, int y, int w, int h, HWND parent = nullptr,
            const char* title = "test window", LPVOID param = nullptr)
  {
    HWND hwnd = CreateWindowExA(exStyle, RecordingClass(), title, style, x, y, w, h, parent,
                                nullptr, nullptr, param);
    if (hwnd)
      windows_.push_back(hwnd);
    return hwnd;
  }
  std::vector<HWND> windows_;
};

// Only the address matters: it has to come back unchanged as lpCreateParams.
int g_createParam = 0;
CREATESTRUCTA g_seenCreate;
// Examines WM_CREATE while it is being handled, then passes every message on to RecordingProc, so
// the log stays complete and default handling still happens.
LRESULT CALLBACK CreateCheckingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_CREATE) {
    // Copied because the structure behind lParam is only good while the message is handled.
    g_seenCreate = *reinterpret_cast<CREATESTRUCTA*>(lParam);
    // The window is usable inside WM_CREATE, as the saver's procedure needs it to be.
    RECT client;
    // The client area must already have its size here, although WM_SIZE arrives after WM_CREATE.
    EXPECT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, 160);
    EXPECT_NE(SetTimer(hwnd, 7, 50, nullptr), 0u);
  }
  return RecordingProc(hwnd, message, wParam, lParam);
}

} // namespace

TEST_F(WindowTest, CreationSendsItsMessagesInOrderAndShowMapsTheWindow)
{
  WNDCLASSA wc{};
  wc.lpfnWndProc = CreateCheckingProc;
  wc.lpszClassName = "CreateChecking";
  ASSERT_NE(RegisterClassA(&wc), 0);
  // The class was registered as "CreateChecking"; the lower-case name must find it.
  HWND hwnd = CreateWindowExA(0, "createchecking", "created", WS_POPUP | WS_VISIBLE, 10, 20, 160,
                              90, nullptr, nullptr, nullptr, &g_createParam);
  ASSERT_NE(hwnd, nullptr);
  // Not made through Make, so it is listed by hand for TearDown.
  windows_.push_back(hwnd);
  EXPECT_EQ(g_seenCreate.lpCreateParams, &g_createParam);
  EXPECT_EQ(g_seenCreate.cx, 160);
  EXPECT_EQ(g_seenCreate.cy, 90);
  EXPECT_STREQ(g_seenCreate.lpszName, "created");

  // Compared before anything pumps the queue: WaitViewable below dispatches messages, and a
  // WM_PAINT among them would lengthen the list.
  std::vector<UINT> expected{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW};
  EXPECT_EQ(MessagesOf(hwnd), expected);
  // The low word holds the width and the high word the height: 90 * 65536 + 160. WM_MOVE packs x
  // and y the same way.
  EXPECT_EQ(Last(hwnd, WM_SIZE)->lParam, MAKELPARAM(160, 90));
  EXPECT_EQ(Last(hwnd, WM_MOVE)->lParam, MAKELPARAM(10, 20));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(WaitViewable(hwnd));

  RECT rect;
  ASSERT_TRUE(GetWindowRect(hwnd, &rect));
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  // Right and bottom are exclusive: 10 + 160 = 170 and 20 + 90 = 110.
  EXPECT_EQ(rect.right, 170);
  EXPECT_EQ(rect.bottom, 110);
  POINT corner{0, 0};
  ASSERT_TRUE(ClientToScreen(hwnd, &corner));
  EXPECT_EQ(corner.x, 10);
  EXPECT_EQ(corner.y, 20);
  // The window has to go first, since a class that still has windows cannot be unregistered.
  DestroyWindow(hwnd);
  EXPECT_TRUE(UnregisterClassA("CreateChecking", nullptr));
}

TEST_F(WindowTest, MovingAndSizingReachTheXWindowAndTheProcedure)
{
  HWND hwnd = Make(0, WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
  ASSERT_NE(hwnd, nullptr);
  // Drops the WM_MOVE and WM_SIZE of the creation, which Last could otherwise find.
  Log().clear();
  ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 40, 30, 220, 120, SWP_NOZORDER));
  ASSERT_NE(Last(hwnd, WM_MOVE), nullptr);
  EXPECT_EQ(Last(hwnd, WM_MOVE)->lParam, MAKELPARAM(40, 30));
  EXPECT_EQ(Last(hwnd, WM_SIZE)->lParam, MAKELPARAM(220, 120));

  RECT rect;
  ASSERT_TRUE(GetWindowRect(hwnd, &rect));
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.right, 260);
  Geometry g = XGeometry(hwnd);
  EXPECT_EQ(g.width, 220u);
  EXPECT_EQ(g.height, 120u);

  // Moving without sizing tells the procedure about the move only; the same place again
  // tells it nothing (the config dialog moves its preview every tick).
  Log().clear();
  ASSERT_TRUE(MoveWindow(hwnd, 5, 6, 220, 120, FALSE));
  EXPECT_EQ(Count(hwnd, WM_MOVE), 1);
  EXPECT_EQ(Count(hwnd, WM_SIZE), 0);
  Log().clear();
  // The window is already visible, at this place and of this size, so the call has nothing to
  // report.
  ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 5, 6, 220, 120, SWP_NOZORDER | SWP_SHOWWINDOW));
  EXPECT_EQ(Count(hwnd, WM_MOVE), 0);
  EXPECT_EQ(Count(hwnd, WM_SIZE), 0);
  // Our own requests come back later as X11 events; they must not undo the later ones.
  XSync(PlatformDisplay(), False);
  MSG msg;
  // After the sync the server has handled both moves, so the loop also meets events that still
  // tell of (40, 30). Taking one at its word would log a WM_MOVE or put the rectangle back.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&msg);
  EXPECT_EQ(Count(hwnd, WM_MOVE), 0);
  ASSERT_TRUE(GetWindowRect(hwnd, &rect));
  EXPECT_EQ(rect.left, 5);
  EXPECT_EQ(rect.top, 6);
}

// The styles to create with, followed by what the X window and the client area must look like for
// an outer size of 200 by 100. With a border of 1 the client area is 200 - 2 = 198 by 100 - 2 =
// 98.
struct StyleCase {
  const char* name;
  DWORD exStyle;
  DWORD style;
  bool child;
  bool overrideRedirect;
  unsigned border;
  int clientWidth, clientHeight;
};

class WindowStyleTest : public WindowTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(WindowStyleTest, StyleGivesTheXWindowItsKindBorderAndClientArea)
{
  const StyleCase& c = GetParam();
  // The parent is made first and stands at the screen's corner; top-level cases pass null.
  HWND parent = c.child ? Make(0, WS_POPUP | WS_VISIBLE, 0, 0, 300, 300) : nullptr;
  HWND hwnd = Make(c.exStyle, c.style | WS_VISIBLE, 10, 10, 200, 100, parent);
  ASSERT_NE(hwnd, nullptr);
  Geometry g = XGeometry(hwnd);
  EXPECT_EQ(g.overrideRedirect, c.overrideRedirect);
  EXPECT_EQ(g.border, c.border);
  EXPECT_EQ(g.width + 2 * g.border, 200u); // the outer size is the size asked for
  RECT client;
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, c.clientWidth);
  EXPECT_EQ(client.bottom, c.clientHeight);
  RECT rect;
  ASSERT_TRUE(GetWindowRect(hwnd, &rect));
  EXPECT_EQ(rect.right - rect.left, 200);
  // The client corner on the screen is where X11 has it (the screen starts at the root's
  // corner on this server).
  POINT origin{0, 0};
  ASSERT_TRUE(ClientToScreen(hwnd, &origin));
  Window child;
  int rx, ry;
  XTranslateCoordinates(PlatformDisplay(), WindowFromHwnd(hwnd), DefaultRootWindow(PlatformDisplay()),
                        0, 0, &rx, &ry, &child);
  EXPECT_EQ(origin.x, rx);
  EXPECT_EQ(origin.y, ry);
  // Converting the screen position back must cancel the first conversion, border included.
  POINT back = origin;
  ASSERT_TRUE(ScreenToClient(hwnd, &back));
  EXPECT_EQ(back.x, 0);
  if (c.child) {
    EXPECT_EQ(g.parent, WindowFromHwnd(parent));
    EXPECT_EQ(GetParent(hwnd), parent);
    EXPECT_TRUE(IsChild(parent, hwnd));
  } else {
    // XQueryTree names the actual parent, so this expects a server on which no window manager has
    // put a frame around the window.
    EXPECT_EQ(g.parent, DefaultRootWindow(PlatformDisplay()));
  }
}

// Of these styles only the topmost popup is expected to bypass the window manager through
// override-redirect. The case names become part of the test names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(
    Styles, WindowStyleTest,
    ::testing::Values(
        StyleCase{"TopmostPopup", WS_EX_TOPMOST, WS_POPUP, false, true, 0, 200, 100},
        StyleCase{"BorderedPopup", 0, WS_POPUP | WS_BORDER, false, false, 1, 198, 98},
        StyleCase{"ToolWindow", WS_EX_TOOLWINDOW, WS_POPUP, false, false, 0, 200, 100},
        StyleCase{"Overlapped", 0, WS_OVERLAPPEDWINDOW, false, false, 0, 200, 100},
        StyleCase{"BorderedChild", WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW, WS_CHILD | WS_BORDER,
                  true, false, 1, 198, 98}),
    [](const ::testing::TestParamInfo<StyleCase>& info) { return info.param.name; });

TEST_F(WindowTest, ToolWindowsAreUtilityWindowsForTheWindowManager)
{
  HWND hwnd = Make(WS_EX_TOOLWINDOW, WS_POPUP, 0, 0, 50, 50);
  ASSERT_NE(hwnd, nullptr);
  Display* display = PlatformDisplay();
  // False creates the atom when the server does not know it yet, so a missing atom cannot pass for
  // a missing property.
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display, WindowFromHwnd(hwnd), type, 0, 1, False, XA_ATOM, &actual,
                               &format, &count, &after, &data),
            Success);
  // A missing property still returns Success, but with a count of 0; this stops the test before
  // data is read.
  ASSERT_EQ(count, 1u);
  // Xlib hands out 32-bit property items as longs, the size of an Atom, so the cast reads one
  // whole item.
  EXPECT_EQ(*reinterpret_cast<Atom*>(data),
            XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False));
  XFree(data);
}

// withParent does not mean a real parent: it passes a handle that names no window.
struct FailureCase {
  const char* name;
  const char* className;
  DWORD style;
  bool withParent;
  DWORD error;
};

class WindowFailureTest : public WindowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WindowFailureTest, CreationFailsWithTheDocumentedError)
{
  const FailureCase& c = GetParam();
  // Clears the code an earlier call may have left, which could otherwise satisfy the comparison
  // below.
  SetLastError(0);
  HWND parent = c.withParent ? reinterpret_cast<HWND>(0x7ffffff0) : nullptr; // no such window
  HWND hwnd = CreateWindowExA(0, c.className, "x", c.style, 0, 0, 10, 10, parent, nullptr,
                              nullptr, nullptr);
  EXPECT_EQ(hwnd, nullptr);
  EXPECT_EQ(GetLastError(), c.error);
}

// Both child cases rely on SetUp having registered RecordingClass: the class is then found and the
// parent is what creation objects to.
INSTANTIATE_TEST_SUITE_P(
    Failures, WindowFailureTest,
    ::testing::Values(
        FailureCase{"UnknownClass", "NoSuchClass", WS_POPUP, false, ERROR_CANNOT_FIND_WND_CLASS},
        FailureCase{"ChildWithoutParent", "RecordingClass", WS_CHILD, false, ERROR_TLW_WITH_WSCHILD},
        FailureCase{"ChildOfMissingWindow", "RecordingClass", WS_CHILD, true,
                    ERROR_INVALID_WINDOW_HANDLE}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The fixture has registered "RecordingClass", so each differently cased spelling here must lead
// to that same class.
TEST_F(WindowTest, ClassesAreNamedWithoutRegardToCaseAndRegisteredOnce)
{
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "recordingCLASS";
  SetLastError(0);
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
  WNDCLASSA found{};
  EXPECT_TRUE(GetClassInfoA(nullptr, "RECORDINGCLASS", &found));
  EXPECT_EQ(found.lpfnWndProc, &RecordingProc);
  HWND hwnd = Make(0, WS_POPUP, 0, 0, 10, 10);
  char name[64];
  // The name comes back as it was first registered, with its length of 14 not counting the
  // terminator.
  EXPECT_EQ(GetClassNameA(hwnd, name, sizeof name), 14);
  EXPECT_STREQ(name, "RecordingClass");
  EXPECT_FALSE(UnregisterClassA("RecordingClass", nullptr)); // a window still uses it
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_HAS_WINDOWS));
}

TEST_F(WindowTest, PaintComesOnceAfterShowingAndAgainOnlyWhenInvalidated)
{
  HWND hwnd = Make(0, WS_POPUP | WS_VISIBLE, 0, 0, 64, 64);
  ASSERT_NE(hwnd, nullptr);
  XSync(PlatformDisplay(), False); // the exposure of the mapping is on its way
  MSG msg;
  // The exposure may ask for another paint after the first one, so the wait ends only when a paint
  // has been logged and none is pending. PM_NOREMOVE looks without taking the message from the
  // loop that dispatches it.
  ASSERT_TRUE(PumpUntil([&] {
    return Count(hwnd, WM_PAINT) > 0 && !PeekMessageA(&msg, hwnd, WM_PAINT, WM_PAINT, PM_NOREMOVE);
  }));
  // DefWindowProc validated the window: no further WM_PAINT until it is invalidated.
  EXPECT_FALSE(PeekMessageA(&msg, hwnd, WM_PAINT, WM_PAINT, PM_REMOVE));
  ASSERT_TRUE(InvalidateRect(hwnd, nullptr, TRUE));
  ASSERT_TRUE(PeekMessageA(&msg, hwnd, WM_PAINT, WM_PAINT, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, hwnd);
  // Dispatching is what validates the window; taking WM_PAINT off the queue does not.
  DispatchMessageA(&msg);
  EXPECT_FALSE(PeekMessageA(&msg, hwnd, WM_PAINT, WM_PAINT, PM_REMOVE));
  // UpdateWindow paints an invalid window at once, without the queue.
  int before = Count(hwnd, WM_PAINT);
  InvalidateRect(hwnd, nullptr, TRUE);
  // The paint has to be logged before the call returns, as nothing is dispatched in between.
  UpdateWindow(hwnd);
  EXPECT_EQ(Count(hwnd, WM_PAINT), before + 1);
  // Hidden windows are not painted.
  ShowWindow(hwnd, SW_HIDE);
  InvalidateRect(hwnd, nullptr, TRUE);
  EXPECT_FALSE(PeekMessageA(&msg, hwnd, WM_PAINT, WM_PAINT, PM_REMOVE));
}

TEST_F(WindowTest, DestroyingReachesChildrenAndOwnedWindowsAndDropsTheirMessages)
{
  HWND owner = Make(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND child = Make(0, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, owner);
  // Without WS_CHILD the parent argument makes the new window an owned one, not a child.
  HWND owned = Make(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, 0, 0, 80, 80, owner);
  ASSERT_TRUE(owner && child && owned);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  // Left in the queue on purpose: destroying the child must remove it, which the PeekMessageA near
  // the end checks.
  PostMessageA(child, WM_USER, 1, 2);
  Log().clear();
  ASSERT_TRUE(DestroyWindow(owner));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Received& r : Log())
    if (r.message == WM_DESTROY || r.message == WM_NCDESTROY)
      order.emplace_back(r.hwnd, r.message);
  // Owned windows are finished completely before the owner starts. The owner's two messages then
  // enclose those of its child, so a parent hears WM_NCDESTROY when its children are gone.
  std::vector<std::pair<HWND, UINT>> expected{{owned, WM_DESTROY}, {owned, WM_NCDESTROY},
                                              {owner, WM_DESTROY}, {child, WM_DESTROY},
                                              {child, WM_NCDESTROY}, {owner, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND hwnd : {owner, child, owned})
    EXPECT_FALSE(IsWindow(hwnd));
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
  // The handle is dead by now, so a second destroy must fail with an error instead of doing
  // anything.
  EXPECT_FALSE(DestroyWindow(owner));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

namespace {
// Set from the test parameter before the window exists; it decides whether CloseProc swallows the
// close command.
bool g_consumeClose = false;
// Logs by itself instead of calling RecordingProc, which would pass the message to DefWindowProcA
// and so close the window in the consuming case too.
LRESULT CALLBACK CloseProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  Log().push_back(Received{hwnd, message, wParam, lParam});
  // The low four bits of wParam are for the system's own use and are masked off before comparing.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE && g_consumeClose)
    return 0; // as the saver does in saver mode
  return DefWindowProcA(hwnd, message, wParam, lParam);
}
} // namespace

class WindowCloseTest : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowCloseTest, TheWindowManagersCloseIsTheSystemCloseCommand)
{
  // The body runs once for each parameter, while the class may be registered only once in the
  // process.
  static bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CloseProc;
    wc.lpszClassName = "CloseClass";
    return RegisterClassA(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  g_consumeClose = GetParam();
  HWND hwnd = CreateWindowExA(0, "CloseClass", "closable", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  windows_.push_back(hwnd);

  // What a window manager sends when its close button is pressed, from another client.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = WindowFromHwnd(hwnd);
  // Atoms belong to the server, not to a connection, so these values mean the same to the window's
  // own client.
  event.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(other, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever that client has selected.
  XSendEvent(other, WindowFromHwnd(hwnd), False, NoEventMask, &event);
  // Closing the connection also flushes it, so the event is on its way without a separate XFlush.
  XCloseDisplay(other);

  ASSERT_TRUE(PumpUntil([&] { return Count(hwnd, WM_SYSCOMMAND) > 0; }));
  EXPECT_EQ(Last(hwnd, WM_SYSCOMMAND)->wParam & 0xFFF0, WPARAM(SC_CLOSE));
  // Nothing is pumped after the wait, so in the default case WM_CLOSE and the destruction must
  // already have followed from handling WM_SYSCOMMAND.
  if (g_consumeClose) {
    EXPECT_EQ(Count(hwnd, WM_CLOSE), 0);
    EXPECT_TRUE(IsWindow(hwnd));
  } else {
    EXPECT_EQ(Count(hwnd, WM_CLOSE), 1);
    EXPECT_FALSE(IsWindow(hwnd));
  }
}

INSTANTIATE_TEST_SUITE_P(ConsumedOrNot, WindowCloseTest, ::testing::Values(false, true));

// Siblings are listed from top to bottom, so with two children the order is second, first, then
// null.
TEST_F(WindowTest, RelativesAreFoundThroughTheWindowTree)
{
  HWND parent = Make(0, WS_POPUP, 0, 0, 100, 100, nullptr, "family parent");
  HWND first = Make(0, WS_CHILD, 0, 0, 10, 10, parent);
  HWND second = Make(0, WS_CHILD, 0, 0, 10, 10, parent);
  ASSERT_TRUE(parent && first && second);
  EXPECT_EQ(GetWindow(parent, GW_CHILD), second); // the last made is on top
  EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), first);
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(first, GW_HWNDFIRST), second);
  // Class and title both match without regard to case, and a null class accepts any class. A class
  // name with no window gives null.
  EXPECT_EQ(FindWindowA("recordingclass", "FAMILY PARENT"), parent);
  EXPECT_EQ(FindWindowA(nullptr, "family parent"), parent);
  EXPECT_EQ(FindWindowA("Scrprev", nullptr), nullptr);
}

TEST_F(WindowTest, WindowDataAndTitlesAreKept)
{
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  // Room for two values, at offsets 0 and sizeof(LONG_PTR); an offset of twice that size is the
  // first one outside.
  wc.cbWndExtra = 2 * sizeof(LONG_PTR);
  wc.lpszClassName = "ExtraBytes";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND hwnd = CreateWindowExA(0, "ExtraBytes", "first title", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  windows_.push_back(hwnd);
  // Setting returns the previous value, which is 0 in a new window; the extra bytes start at zero
  // as well.
  EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), 1234);
  EXPECT_EQ(SetWindowLongPtrA(hwnd, int(sizeof(LONG_PTR)), -5), 0);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, int(sizeof(LONG_PTR))), -5);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, int(2 * sizeof(LONG_PTR))), 0); // past the extra bytes
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), LONG_PTR(&RecordingProc));
  // Tests the one bit, so the stored style may hold others besides.
  EXPECT_EQ(DWORD(GetWindowLongA(hwnd, GWL_STYLE)) & WS_POPUP, DWORD(WS_POPUP));

  ASSERT_TRUE(SetWindowTextA(hwnd, "second title"));
  char title[64];
  EXPECT_EQ(GetWindowTextA(hwnd, title, sizeof title), 12);
  EXPECT_STREQ(title, "second title");
  // A buffer of 7 takes 6 characters and the terminator, and the count returned is that of the
  // shortened text.
  EXPECT_EQ(GetWindowTextA(hwnd, title, 7), 6); // cut to the buffer
  EXPECT_STREQ(title, "second");
  char* name = nullptr;
  XSync(PlatformDisplay(), False);
  // Reads the title back from the server, to show that SetWindowTextA changed the X window's name
  // too. The string belongs to the caller, hence the XFree.
  ASSERT_TRUE(XFetchName(PlatformDisplay(), WindowFromHwnd(hwnd), &name));
  EXPECT_STREQ(name, "second title");
  XFree(name);
}

TEST_F(WindowTest, AWindowMovedOrSizedByAnotherClientHearsOfItAsTheWindowManagerWould)
{
  HWND hwnd = Make(0, WS_POPUP | WS_BORDER | WS_VISIBLE, 10, 10, 100, 80);
  ASSERT_NE(hwnd, nullptr);
  // Lets the creation's own events be pumped before the log is emptied, so they are less likely to
  // mix with those of the foreign move.
  ASSERT_TRUE(WaitViewable(hwnd));
  Log().clear();
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XMoveResizeWindow(other, WindowFromHwnd(hwnd), 30, 40, 250, 150); // the inner size
  XCloseDisplay(other);
  ASSERT_TRUE(PumpUntil([&] { return Count(hwnd, WM_SIZE) > 0; }));
  EXPECT_EQ(Last(hwnd, WM_SIZE)->lParam, MAKELPARAM(250, 150));
  // Move and size come from one request, so they must be reported as one change of position.
  EXPECT_EQ(Count(hwnd, WM_WINDOWPOSCHANGED), 1);
  RECT client, rect;
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, 250);
  EXPECT_EQ(client.bottom, 150);
  ASSERT_TRUE(GetWindowRect(hwnd, &rect));
  // The client area is the inner 250; the border adds 1 on each side.
  EXPECT_EQ(rect.right - rect.left, 252); // with the border
  ASSERT_TRUE(PumpUntil([&] { return Count(hwnd, WM_MOVE) > 0; }));
  // WM_MOVE carries the client corner, which lies one border inside the window's corner: for an
  // outer corner at (30, 40) that is (31, 41).
  EXPECT_EQ(Last(hwnd, WM_MOVE)->lParam, MAKELPARAM(rect.left + 1, rect.top + 1));
}
