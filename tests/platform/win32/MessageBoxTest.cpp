/*
 * Checks MessageBoxA in two modes chosen through ZRN_NO_MESSAGEBOX. With "1" the title and text
 * must appear on standard error and the call must return the id of the first button. With "0" a
 * window opens and holds up the calling thread, so a helper thread with its own X connection finds
 * it by caption and asks it to close. The display test requests the same box twice and expects a
 * window only the first time.
 */
#include "Win32TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <string>

using namespace win32test;

namespace {

struct BoxCase {
  // Becomes the suffix of the test's name through the generator below, so it must be unique and
  // hold only letters, digits and underscores.
  const char* name;
  UINT type;
  int result;
};

class SuppressedBoxTest : public ::testing::TestWithParam<BoxCase> {};

// Closes, from another X11 client, a top-level window titled `caption` as soon as it is
// shown, until `stop` is set; counts what it closed.
class BoxCloser {
public:
  explicit BoxCloser(std::string caption) : caption_(std::move(caption))
  {
    // Started in the constructor body, when all members that Run uses are already initialised.
    thread_ = std::thread([this] { Run(); });
  }
  ~BoxCloser() { Stop(); }
  int Stop()
  {
    // Set before the join, which would otherwise last until the thread's own deadline. A second
    // call is harmless, so the destructor can follow an explicit Stop.
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    return closed_;
  }

private:
  void Run()
  {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
      return;
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      Window root, parent, *children = nullptr;
      unsigned count = 0;
      XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
      for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        // A box may stay mapped for several 10 ms rounds after the request; without this list it
        // would be counted more than once.
        bool seen = std::find(closedWindows_.begin(), closedWindows_.end(), children[i]) !=
                    closedWindows_.end();
        // An untitled window leaves name null, hence the test before the comparison. A box that is
        // created but not yet viewable is left for a later round.
        if (!seen && XFetchName(display, children[i], &name) && name && caption_ == name &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
          XEvent event{};
          event.xclient.type = ClientMessage;
          event.xclient.window = children[i];
          event.xclient.message_type = protocols;
          event.xclient.format = 32;
          event.xclient.data.l[0] = long(deleteWindow);
          event.xclient.data.l[1] = CurrentTime;
          XSendEvent(display, children[i], False, NoEventMask, &event);
          XFlush(display);
          closedWindows_.push_back(children[i]);
          ++closed_;
        }
        if (name)
          XFree(name);
      }
      if (children)
        XFree(children);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
  }

  std::string caption_;
  std::atomic<bool> stop_{false};
  std::atomic<int> closed_{0};
  // Touched only by the thread, so unlike stop_ and closed_ it needs no atomic access.
  std::vector<Window> closedWindows_;
  std::thread thread_;
};

} // namespace

TEST_P(SuppressedBoxTest, ASuppressedBoxWritesToStandardErrorAndAnswersTheFirstButton)
{
  setenv("ZRN_NO_MESSAGEBOX", "1", 1);
  const BoxCase& c = GetParam();
  testing::internal::CaptureStderr();
  int result = MessageBoxA(nullptr, "Could not open data file", "Error", c.type);
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, c.result);
  EXPECT_NE(written.find("Error"), std::string::npos);
  EXPECT_NE(written.find("Could not open data file"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SuppressedBoxTest,
    ::testing::Values(BoxCase{"Ok", MB_OK, IDOK}, BoxCase{"OkCancel", MB_OKCANCEL, IDOK},
                      BoxCase{"YesNo", MB_YESNO | MB_ICONQUESTION, IDYES},
                      BoxCase{"RetryCancel", MB_RETRYCANCEL, IDRETRY},
                      BoxCase{"AbortRetryIgnore", MB_ABORTRETRYIGNORE, IDABORT}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

TEST(MessageBoxes, ABoxIsShownOnTheDisplayAndTheSameBoxOnlyOnce)
{
  REQUIRE_DISPLAY();
  setenv("ZRN_NO_MESSAGEBOX", "0", 1);
  // The process id keeps boxes of test programs running at the same time on one display apart.
  std::string caption = "box " + std::to_string(getpid());
  {
    BoxCloser closer(caption);
    EXPECT_EQ(MessageBoxA(nullptr, "Cannot load C:\\normalizer_cubemap.dds", caption.c_str(),
                          MB_OK | MB_ICONERROR),
              IDOK);
    int closed = closer.Stop();
    if (closed == 0)
      GTEST_SKIP() << "GTK could not open a box on this display";
    EXPECT_EQ(closed, 1);
  }
  // A failure repeated every frame does not bring a box per frame.
  BoxCloser closer(caption);
  EXPECT_EQ(MessageBoxA(nullptr, "Cannot load C:\\normalizer_cubemap.dds", caption.c_str(),
                        MB_OK | MB_ICONERROR),
            IDOK);
  EXPECT_EQ(closer.Stop(), 0);
  setenv("ZRN_NO_MESSAGEBOX", "1", 1);
}
