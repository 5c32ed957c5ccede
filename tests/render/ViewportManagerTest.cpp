// The viewport manager: registration, rendering in order, the input mask from the keys and
// buttons held on the X server, and the routing of the cursor to the viewport under it.
#include <memory>
#include <string>
#include <vector>

#include "ViewportTestKit.h"
#include "ZRN_D3DViewport.h"
#include "ZRN_D3DViewportManager.h"
#include "ZRN_UIButtons.h"
#include "ZRN_ViewportManager.h"

#include "../platform/win32/Win32TestSupport.h"
#include <X11/keysym.h>

using namespace win32test;

namespace {

std::vector<std::string>& Trace()
{
  static std::vector<std::string> trace;
  return trace;
}

class RecordingViewport : public Viewport {
public:
  struct Call {
    float x, y;
    int buttons, editMode, editTarget;
  };
  explicit RecordingViewport(const char* tag = "", int* deleted = nullptr)
    : tag_(tag), deleted_(deleted)
  {
  }
  ~RecordingViewport() override
  {
    if (deleted_)
      ++*deleted_;
  }
  void Update(float x, float y, int buttons, int editMode, int editTarget) override
  {
    updates.push_back(Call{x, y, buttons, editMode, editTarget});
  }
  void Render(int mode) override { Trace().push_back(tag_ + " render " + std::to_string(mode)); }
  void SetupRender() override { Trace().push_back(tag_ + " setup"); }

  std::vector<Call> updates;

private:
  std::string tag_;
  int* deleted_;
};

class ManagerProbe : public ViewportManager {
public:
  explicit ManagerProbe(HWND main) : ViewportManager(main) {}
  using ViewportManager::GetButtons;
  // Runs the mask's DELETE and INSERT lock-outs down with nothing held.
  void Settle()
  {
    for (int i = 0; i < 101; ++i)
      GetButtons();
  }
};

TEST(ViewportManager, RegistersFourViewportsAndRendersThemInOrder)
{
  int deleted = 0;
  {
    ViewportManager m(nullptr);
    const char* tags[] = {"a", "b", "c", "d"};
    RecordingViewport* views[4];
    for (int i = 0; i < 4; ++i) {
      views[i] = new RecordingViewport(tags[i], &deleted);
      EXPECT_TRUE(m.AddViewport(views[i]));
    }
    RecordingViewport extra("e");
    EXPECT_FALSE(m.AddViewport(&extra)); // four slots
    EXPECT_EQ(m.GetNumViewports(), 4);
    EXPECT_EQ(m.GetViewportIndex(3), views[3]);
    EXPECT_EQ(m.GetViewportIndex(4), nullptr);
    EXPECT_EQ(m.GetViewportIndex(-1), nullptr);
    EXPECT_FALSE(m.DisableViewport(views[1]));

    m.SetMode(-2, 1);
    EXPECT_EQ(m.GetMode(), -2);
    Trace().clear();
    m.Render();
    m.SetupRender(); // the plain manager has no device set-up
    EXPECT_EQ(Trace(), (std::vector<std::string>{"a render -2", "b render -2", "c render -2",
                                                  "d render -2"}));
    m.SetMode(0x10001, 0); // kept as 16 bits
    EXPECT_EQ(m.GetMode(), 1);

    Viewport* made = m.GetViewport();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(m.GetNumViewports(), 4); // the factory does not register
    delete made;
  }
  EXPECT_EQ(deleted, 4);
}

TEST(D3DViewportManager, MakesDirect3DViewportsAndReachesTheirSetUp)
{
  D3DViewportManager m(nullptr);
  Viewport* made = m.GetViewport();
  EXPECT_NE(dynamic_cast<D3DViewport*>(made), nullptr);
  EXPECT_EQ(m.GetNumViewports(), 0);
  delete made; // no device, no renderer

  m.AddViewport(new RecordingViewport("a"));
  m.AddViewport(new RecordingViewport("b"));
  Trace().clear();
  m.SetupRender();
  m.SetMode(1, 0);
  m.Render();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"a setup", "b setup", "a render 1", "b render 1"}));
}

struct KeyCase {
  KeySym sym;
  int vk;
  int bit;
};

// XTest input reaches the server's input queue after the request itself: wait until the
// physical state shows it.
bool WaitKeyState(int vk, bool down)
{
  return PumpUntil([&] { return ((GetAsyncKeyState(vk) & 0x8000) != 0) == down; });
}
void Key(InputGrab& grab, KeySym sym, int vk, bool press)
{
  grab.Key(sym, press);
  ASSERT_TRUE(WaitKeyState(vk, press)) << XKeysymToString(sym);
}
void Button(InputGrab& grab, unsigned button, bool press)
{
  grab.Button(button, press);
  const int vk = button == 1 ? VK_LBUTTON : button == 3 ? VK_RBUTTON : VK_MBUTTON;
  ASSERT_TRUE(WaitKeyState(vk, press)) << "button " << button;
}
void MoveTo(InputGrab& grab, int x, int y)
{
  grab.MoveTo(x, y);
  ASSERT_TRUE(PumpUntil([&] {
    POINT p;
    return GetCursorPos(&p) && p.x == x && p.y == y;
  }));
}

TEST(ViewportManager, InputMaskFromHeldKeysAndButtons)
{
  REQUIRE_DISPLAY();
  HWND host = CreateWindowExA(0, RecordingClass(), "host", WS_OVERLAPPEDWINDOW, 10, 10, 200,
                              150, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(host, SW_SHOW);
  ASSERT_TRUE(WaitViewable(host));
  ManagerProbe m(host);
  InputGrab grab(host);
  ASSERT_TRUE(grab.Grabbed());
  m.Settle();
  ASSERT_EQ(m.GetButtons(), 0);

  const KeyCase keys[] = {
      {XK_KP_Add, VK_ADD, VP_KEY_ZOOMIN},   {XK_KP_Subtract, VK_SUBTRACT, VP_KEY_ZOOMOUT},
      {XK_Left, VK_LEFT, VP_KEY_LEFT},      {XK_Right, VK_RIGHT, VP_KEY_RIGHT},
      {XK_Up, VK_UP, VP_KEY_UP},            {XK_Down, VK_DOWN, VP_KEY_DOWN},
      {XK_z, 'Z', VP_KEY_Z},                {XK_y, 'Y', VP_KEY_Y},
      {XK_p, 'P', VP_KEY_P},                {XK_r, 'R', VP_KEY_R},
      {XK_s, 'S', VP_KEY_S},                {XK_l, 'L', VP_KEY_L},
      {XK_u, 'U', VP_KEY_U},                {XK_Shift_L, VK_SHIFT, VP_KEY_SHIFT},
      {XK_Delete, VK_DELETE, VP_KEY_DELETE}, {XK_Insert, VK_INSERT, VP_KEY_INSERT},
  };
  for (const KeyCase& k : keys) {
    Key(grab, k.sym, k.vk, true);
    EXPECT_EQ(m.GetButtons(), k.bit) << XKeysymToString(k.sym);
    Key(grab, k.sym, k.vk, false);
    EXPECT_EQ(m.GetButtons(), 0) << XKeysymToString(k.sym);
    m.Settle();
  }
  const struct {
    unsigned button;
    int bit;
  } buttons[] = {{1, VP_MOUSE_LEFT}, {3, VP_MOUSE_RIGHT}, {2, 0}};
  for (const auto& b : buttons) {
    Button(grab, b.button, true);
    EXPECT_EQ(m.GetButtons(), b.bit) << "button " << b.button;
    Button(grab, b.button, false);
  }

  // Held DELETE shows on every second call; held INSERT once, then after its lock-out of
  // 100 calls, on calls 1, 101 and 201.
  Key(grab, XK_Delete, VK_DELETE, true);
  std::vector<int> deletes;
  for (int call = 1; call <= 6; ++call)
    if (m.GetButtons() & VP_KEY_DELETE)
      deletes.push_back(call);
  Key(grab, XK_Delete, VK_DELETE, false);
  EXPECT_EQ(deletes, (std::vector<int>{1, 3, 5}));

  m.Settle();
  Key(grab, XK_Insert, VK_INSERT, true);
  std::vector<int> inserts;
  for (int call = 1; call <= 250; ++call)
    if (m.GetButtons() & VP_KEY_INSERT)
      inserts.push_back(call);
  Key(grab, XK_Insert, VK_INSERT, false);
  EXPECT_EQ(inserts, (std::vector<int>{1, 101, 201}));
  DestroyWindow(host);
}

// A host with two 100 x 80 render windows (102 x 82 with their borders) at (30, 40) and
// (200, 40) of its client area. The cursor counts as over a viewport 20 pixels below the
// window's own rectangle, edges included.
class ViewportManagerRouting : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!PlatformDisplay())
      GTEST_SKIP() << "no X11 display (run under xvfb-run)";
    host = CreateWindowExA(0, RecordingClass(), "host", WS_OVERLAPPEDWINDOW, 50, 60, 420, 260,
                           nullptr, nullptr, nullptr, nullptr);
    ShowWindow(host, SW_SHOW);
    ASSERT_TRUE(WaitViewable(host));
    manager.reset(new ManagerProbe(host));
    char name[] = "view";
    first = new RecordingViewport("first");
    second = new RecordingViewport("second");
    ASSERT_TRUE(first->CreateRenderWindow(host, nullptr, SW_SHOW, name, 1, 30, 40, 102, 82, 0, 0));
    ASSERT_TRUE(
        second->CreateRenderWindow(host, nullptr, SW_SHOW, name, 1, 200, 40, 102, 82, 0, 0));
    manager->AddViewport(first);
    manager->AddViewport(second);
    ASSERT_TRUE(WaitViewable(first->GetViewportHandle()));
    origin = POINT{0, 0};
    ClientToScreen(host, &origin);
    grab.reset(new InputGrab(host));
    ASSERT_TRUE(grab->Grabbed());
    ClearUIButtons();
  }
  void TearDown() override
  {
    grab.reset();
    manager.reset(); // deletes the viewports
    if (host)
      DestroyWindow(host);
    ClearUIButtons();
  }
  // Puts the cursor at (x, y) relative to the first viewport's hit origin (its window's
  // position in screen coordinates) and runs one manager update.
  int UpdateAt(int x, int y)
  {
    MoveTo(*grab, origin.x + 30 + x, origin.y + 40 + y);
    return manager->Update();
  }

  HWND host = nullptr;
  std::unique_ptr<ManagerProbe> manager;
  std::unique_ptr<InputGrab> grab;
  RecordingViewport* first = nullptr;
  RecordingViewport* second = nullptr;
  POINT origin;
};

TEST_F(ViewportManagerRouting, TheViewportUnderTheCursorGetsItsUpdate)
{
  manager->SetMode(1, 1);
  struct Case {
    const char* name;
    int x, y;
    bool over;
  } cases[] = {
      {"inside", 50, 60, true},
      {"top edge of the hit area", 50, 20, true},
      {"top 20 pixels of the window", 50, 10, false},
      {"right edge", 100, 60, true},
      {"past the right edge", 101, 60, false},
      {"bottom edge", 50, 100, true},
      {"past the bottom edge", 50, 101, false},
      {"left of it", -1, 60, false},
  };
  for (const Case& c : cases) {
    first->updates.clear();
    second->updates.clear();
    EXPECT_EQ(UpdateAt(c.x, c.y), c.over ? 1 : 0) << c.name;
    ASSERT_EQ(first->updates.size(), c.over ? 1u : 0u) << c.name;
    EXPECT_TRUE(second->updates.empty()) << c.name;
    EXPECT_EQ(first->GetFocus(), c.over) << c.name;
    EXPECT_FALSE(second->GetFocus()) << c.name;
    if (c.over) {
      const RecordingViewport::Call& call = first->updates[0];
      EXPECT_FLOAT_EQ(call.x, (float)c.x) << c.name;
      EXPECT_FLOAT_EQ(call.y, (float)c.y) << c.name;
      EXPECT_EQ(call.editMode, 1);
      EXPECT_EQ(call.editTarget, 1);
    }
  }
  // Over the second viewport only the second one has the focus.
  MoveTo(*grab, origin.x + 250, origin.y + 100);
  EXPECT_EQ(manager->Update(), 1);
  EXPECT_FALSE(first->GetFocus());
  EXPECT_TRUE(second->GetFocus());
}

TEST_F(ViewportManagerRouting, LeftClicksPickUIButtonsRelativeToTheCentre)
{
  // The first viewport spans x0..x0 + 100 and y0..y0 + 80 around its centre (50, 40).
  RegisterUIButton(2, -0.1f, -0.1f, 0.2f, 0.2f);
  UpdateAt(50, 40);
  EXPECT_EQ(g_nCurUIButton, -1); // no press
  Button(*grab, 1, true);
  UpdateAt(50, 40);
  EXPECT_EQ(g_nCurUIButton, 2);
  Button(*grab, 1, false);
  UpdateAt(50, 40);
  EXPECT_EQ(g_nCurUIButton, -1);

  // At the right edge the x fraction is 1.
  ClearUIButtons();
  RegisterUIButton(3, 0.99f, -0.1f, 0.02f, 0.2f);
  Button(*grab, 1, true);
  UpdateAt(100, 40);
  EXPECT_EQ(g_nCurUIButton, 3);
  UpdateAt(99, 40);
  EXPECT_EQ(g_nCurUIButton, -1);

  // Outside every viewport nothing is picked, not even "none".
  g_nCurUIButton = 7;
  UpdateAt(-20, 40);
  EXPECT_EQ(g_nCurUIButton, 7);
  Button(*grab, 1, false);
}

} // namespace
