/*
 * Exercises the message queue through the Win32 calls: posted and sent messages, quit requests,
 * timers and filters. The fixture supplies a window of the recording class and an emptied log; the
 * tests then read messages and, where they check what a procedure received, dispatch them. A queue
 * belongs to its thread and outlives a single test, so the fixture drains it afterwards. Its
 * watchdog timer turns an endless wait into a quit with code 99, which the loops see as an early
 * end.
 */
#include "Win32TestSupport.h"

#include <atomic>

using namespace win32test;

namespace {

class MessageQueueTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    REQUIRE_DISPLAY();
    ASSERT_NE(RecordingClass(), nullptr);
    hwnd_ = CreateWindowExA(0, RecordingClass(), "queue", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    // A watchdog: a loop that would wait for ever ends after five seconds instead.
    watchdog_ = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
    // Emptied last, so that nothing logged while the window was created enters the counts of a
    // test.
    Log().clear();
  }
  void TearDown() override
  {
    KillTimer(nullptr, watchdog_);
    // Still null when SetUp stopped early, since TearDown runs even then.
    if (hwnd_)
      DestroyWindow(hwnd_);
    MSG msg; // leave no quit request to the next test
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  HWND hwnd_ = nullptr;
  UINT_PTR watchdog_ = 0;
};

} // namespace

TEST_F(MessageQueueTest, PostQuitMessageEndsTheLoopOnceThePostedMessagesAreRead)
{
  PostMessageA(hwnd_, WM_USER + 1, 10, 0);
  PostMessageA(hwnd_, WM_USER + 1, 11, 0);
  PostQuitMessage(3);
  PostMessageA(hwnd_, WM_USER + 2, 12, 0); // posted after the quit request, read before it
  MSG msg;
  std::vector<WPARAM> seen;
  // GetMessageA returns 0 for WM_QUIT, so the body sees 10, 11 and 12, and msg is left holding the
  // quit request with its code 3.
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    seen.push_back(msg.wParam);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, WPARAM(3));
  EXPECT_EQ(seen, (std::vector<WPARAM>{10, 11, 12}));
  EXPECT_EQ(Count(hwnd_, WM_USER + 1), 2);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)); // read once
}

TEST_F(MessageQueueTest, AWindowTimerFiresRepeatedlyUntilKilled)
{
  // 8 ms is below the minimum period: it runs at 10 ms, as on the original.
  ASSERT_EQ(SetTimer(hwnd_, 5, 8, nullptr), 5u);
  MSG msg;
  std::vector<DWORD> times;
  while (times.size() < 4 && GetMessageA(&msg, nullptr, 0, 0)) {
    // The watchdog also arrives as WM_TIMER, but without a window, so the handle has to match too.
    if (msg.message == WM_TIMER && msg.hwnd == hwnd_) {
      EXPECT_EQ(msg.wParam, WPARAM(5));
      times.push_back(msg.time);
    }
    DispatchMessageA(&msg);
  }
  // Fewer than four means the watchdog's quit request ended the loop.
  ASSERT_EQ(times.size(), 4u);
  // Only a lower bound is checked: a busy machine may deliver a timer message late.
  for (size_t i = 1; i < times.size(); ++i)
    EXPECT_GE(times[i] - times[i - 1], DWORD(USER_TIMER_MINIMUM));
  EXPECT_EQ(Count(hwnd_, WM_TIMER), 4);
  ASSERT_TRUE(KillTimer(hwnd_, 5));
  // The first call removed the timer, so a second one finds nothing to kill, and no expiry may
  // remain to be read either.
  EXPECT_FALSE(KillTimer(hwnd_, 5));
  EXPECT_FALSE(PeekMessageA(&msg, hwnd_, WM_TIMER, WM_TIMER, PM_REMOVE));
}

namespace {
std::atomic<int> g_timerProcCalls{0};
HWND g_timerProcWindow = nullptr;
// A timer procedure is a plain function without captures, so it reports through the two globals
// above.
void CALLBACK CountingTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD)
{
  if (message == WM_TIMER && id == 6)
    g_timerProcWindow = hwnd, ++g_timerProcCalls;
}
} // namespace

TEST_F(MessageQueueTest, ATimerWithAProcedureIsDispatchedToItAndComesAfterPostedMessages)
{
  ASSERT_NE(SetTimer(hwnd_, 6, 10, CountingTimerProc), 0u);
  Sleep(25); // the timer is due now; a posted message still comes first
  PostMessageA(hwnd_, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_USER));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_TIMER));
  DispatchMessageA(&msg);
  EXPECT_EQ(g_timerProcCalls.load(), 1);
  EXPECT_EQ(g_timerProcWindow, hwnd_);
  EXPECT_EQ(Count(hwnd_, WM_TIMER), 0); // the procedure got it, not the window
  // Expiries that passed unseen are one message.
  Sleep(35);
  // The 35 ms cover at least three periods of 10 ms, yet the first peek takes one message and the
  // second must find none.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  KillTimer(hwnd_, 6);
}

TEST_F(MessageQueueTest, SendMessageCallsTheProcedureAtOnceAndReturnsItsResult)
{
  // Static, because a lambda converted to a window procedure cannot capture locals.
  static HWND seen = nullptr;
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_USER) {
      seen = hwnd;
      return LRESULT(wParam * 2 + lParam);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  };
  wc.lpszClassName = "Doubler";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND hwnd = CreateWindowExA(0, "Doubler", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(hwnd, nullptr);
  // The procedure computes 20 * 2 + 1 = 41, and the value comes back although this test runs no
  // message loop.
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 20, 1), 41);
  EXPECT_EQ(seen, hwnd);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE)); // not queued
  // A window of another program gets nothing and answers 0.
  EXPECT_EQ(SendMessageA(GetDesktopWindow(), WM_USER, 20, 1), 0);
  DestroyWindow(hwnd);
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 20, 1), 0);
}

TEST_F(MessageQueueTest, MessagesToAnotherThreadsWindowRunOnThatThread)
{
  // Records which thread ran the procedure, to be compared with the worker's id below.
  static std::atomic<DWORD> procThread{0};
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_USER) {
      procThread = GetCurrentThreadId();
      return 1234;
    }
    if (message == WM_USER + 1) {
      PostQuitMessage(int(wParam));
      return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  };
  wc.lpszClassName = "OtherThread";
  ASSERT_NE(RegisterClassA(&wc), 0);

  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> workerId{0};
  std::atomic<int> exitCode{-1};
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    HWND hwnd = CreateWindowExA(0, "OtherThread", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                nullptr, nullptr);
    // A timer without a window belongs to the thread that sets it, so the fixture's watchdog could
    // not end this loop; the worker needs its own.
    SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
    // Published last: once the main thread sees the handle, workerId is stored and the watchdog is
    // set.
    window = hwnd;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
      DispatchMessageA(&msg);
    exitCode = int(msg.wParam);
    // Done here because only the thread that created a window may destroy it.
    DestroyWindow(hwnd);
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!window && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_NE(window.load(), nullptr);
  // Blocks until the worker, while in its message loop, has run the procedure and returned 1234.
  EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 1234);
  EXPECT_EQ(procThread.load(), workerId.load());
  EXPECT_NE(procThread.load(), GetCurrentThreadId());
  // A posted message wakes the other thread's GetMessage; its quit ends only its loop.
  ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 7, 0));
  worker.join();
  // The 7 travels as wParam to PostQuitMessage on the worker and from there into its WM_QUIT; 99
  // would mean that its watchdog fired.
  EXPECT_EQ(exitCode.load(), 7);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(MessageQueueTest, FiltersSelectByWindowAndByMessageRange)
{
  HWND child = CreateWindowExA(0, RecordingClass(), "", WS_CHILD, 0, 0, 1, 1, hwnd_, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  // Has no window and is first in the queue, so both reads that follow must pass over it: the
  // first takes the child's message, the second the one for hwnd_.
  PostThreadMessageA(GetCurrentThreadId(), WM_USER + 5, 1, 0);
  PostMessageA(child, WM_USER + 6, 2, 0);
  PostMessageA(hwnd_, WM_USER + 7, 3, 0);
  MSG msg;
  // The window filter takes the window's children too, and range filters skip ahead.
  ASSERT_TRUE(PeekMessageA(&msg, hwnd_, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, child);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 7, WM_USER + 7, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM(3));
  // -1 takes the messages without a window.
  EXPECT_FALSE(PeekMessageA(&msg, child, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, UINT(WM_USER + 5));
  DestroyWindow(child);
}
