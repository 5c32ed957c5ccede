// The message queue of each thread: retrieval in the original's order, waiting, posting,
// sending (directly, or to another thread's queue) and dispatching.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>

#include "WindowSystem.h"

using namespace win32;

namespace {

// Shared by all threads waiting in CallWindowProcedure and paired with System().mutex, under which
// result and done are written. A wake-up may be for someone else's message, so each waiter checks
// its own SentMessage again.
std::condition_variable g_sentDone;

// Both bounds are inclusive, and 0, 0 means no filter. Quit, paint and timer messages go through
// the same test, so a narrow filter hides them too.
bool InRange(UINT message, UINT filterMin, UINT filterMax)
{
  return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// Under the lock: whether a message for hwnd passes a window filter (the window itself or
// one of its children; -1 takes messages without a window).
bool WindowMatches(HWND hwnd, HWND filter)
{
  if (!filter)
    return true;
  if (filter == reinterpret_cast<HWND>(-1))
    return hwnd == nullptr;
  // Climbs from the message's window towards the top. The climb ends at the first window that is
  // not a child, so a window merely owned by the filter window does not match. A null hwnd skips
  // the loop and fails.
  for (HWND h = hwnd; h;) {
    if (h == filter)
      return true;
    WindowRecord* record = FindRecord(h);
    if (!record || !record->IsChild())
      return false;
    h = record->parent;
  }
  return false;
}

// Call under the lock. A child counts as shown when it and each ancestor up to its top-level
// window have WS_VISIBLE, so a hidden parent holds back the WM_PAINT of its children.
bool IsShownOnScreen(const WindowRecord* record)
{
  while (record) {
    if (!(record->style & WS_VISIBLE))
      return false;
    if (!record->IsChild())
      return true;
    record = FindRecord(record->parent);
  }
  return true; // a foreign parent
}

bool IsMouseMessage(UINT message)
{
  return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}

// Under the lock: the key state follows the key and button messages taken from the queue.
void UpdateKeyState(ThreadQueue& queue, const MSG& msg)
{
  // Bit 0x80 is "down" and bit 0x01 the toggle, which flips on the change from up to down and not
  // on auto-repeat. From 0x00: press 0x81, repeat 0x81, release 0x01, press 0x80, release 0x00.
  auto set = [&queue](UINT vk, bool down) {
    BYTE& state = queue.keys[vk & 0xFF];
    if (down && !(state & 0x80))
      state ^= 0x01;
    state = BYTE(down ? (state | 0x80) : (state & ~0x80));
  };
  bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  switch (msg.message) {
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
  case WM_KEYUP:
  case WM_SYSKEYUP: {
    UINT vk = UINT(msg.wParam) & 0xFF;
    UINT scan = UINT(msg.lParam >> 16) & 0xFF;
    bool extended = (msg.lParam >> 24) & 1;
    // The message carries the generic key. The side comes from the scan code for Shift (0x36 is
    // the right one) and from the extended bit, bit 24 of lParam, for Control and Alt.
    UINT left = 0, right = 0, side = 0;
    if (vk == VK_SHIFT) {
      left = VK_LSHIFT, right = VK_RSHIFT, side = scan == 0x36 ? right : left;
    } else if (vk == VK_CONTROL) {
      left = VK_LCONTROL, right = VK_RCONTROL, side = extended ? right : left;
    } else if (vk == VK_MENU) {
      left = VK_LMENU, right = VK_RMENU, side = extended ? right : left;
    }
    if (side) {
      set(side, down);
      // The side is stored first, then the generic key is worked out from both. Releasing left
      // Shift while right Shift is held thus leaves VK_SHIFT down.
      bool either = (queue.keys[left] & 0x80) || (queue.keys[right] & 0x80);
      set(vk, either);
    } else {
      set(vk, down);
    }
    break;
  }
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
    set(VK_LBUTTON, msg.message == WM_LBUTTONDOWN);
    break;
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
    set(VK_RBUTTON, msg.message == WM_RBUTTONDOWN);
    break;
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP:
    set(VK_MBUTTON, msg.message == WM_MBUTTONDOWN);
    break;
  default:
    break;
  }
}

// Runs the queued work that is not a message (windows destroyed from outside, placement
// changes by the window manager); it calls window procedures, so it runs on their thread.
void RunInternalItems(ThreadQueue& queue)
{
  // Takes one item per pass and searches again from the start, because the procedures called below
  // may add to or remove from the queue while it is unlocked. The mutex is not recursive, so
  // holding it over those calls would deadlock as soon as one of them posts a message.
  for (;;) {
    QueueItem item;
    {
      std::lock_guard<std::mutex> lock(System().mutex);
      auto it = std::find_if(queue.input.begin(), queue.input.end(),
                             [](const QueueItem& i) { return i.kind != ItemKind::Message; });
      if (it == queue.input.end())
        return;
      item = *it;
      queue.input.erase(it);
    }
    if (item.kind == ItemKind::WindowGone)
      DestroyWindowTree(item.msg.hwnd, false);
    else
      SendWindowPosChanged(item.msg.hwnd, item.rect, 0);
  }
}

// Under the lock: takes the next message that passes the filters, in the original's order.
// Without one, timeoutMs is the time to the next timer that would pass (-1: none).
bool TakeMessage(ThreadQueue& queue, MSG* msg, HWND filter, UINT filterMin, UINT filterMax,
                 bool remove, int& timeoutMs)
{
  // Posted messages go before input, so the WM_CHAR that TranslateMessage puts at the front is
  // read before the next key. After these two come quit, paint and timers, each tried when nothing
  // before it matched.
  for (auto* items : {&queue.posted, &queue.input}) {
    for (auto it = items->begin(); it != items->end(); ++it) {
      if (it->kind != ItemKind::Message || !InRange(it->msg.message, filterMin, filterMax) ||
          !WindowMatches(it->msg.hwnd, filter))
        continue;
      *msg = it->msg;
      if (remove) {
        // A key message that was merely posted leaves the key state alone, and so does a look
        // without removal.
        if (items == &queue.input)
          UpdateKeyState(queue, *msg);
        items->erase(it);
      }
      return true;
    }
  }
  DWORD now32 = GetTickCount();
  // Quit is a flag and not a queue item, so it shows up once no queued message passes the filter.
  // It belongs to no window, hence a filter on a real window does not see it.
  if (queue.quit && (!filter || filter == reinterpret_cast<HWND>(-1)) &&
      InRange(WM_QUIT, filterMin, filterMax)) {
    *msg = MSG{nullptr, WM_QUIT, WPARAM(queue.quitCode), 0, now32, {}};
    if (remove)
      queue.quit = false;
    return true;
  }
  // No WM_PAINT is ever stored: it is made up here from needsPaint, whatever the value of remove.
  // A window that is not validated gets another one on the next call.
  if (InRange(WM_PAINT, filterMin, filterMax)) {
    for (auto& entry : System().windows) {
      WindowRecord* record = entry.second.get();
      if (record->thread == queue.thread && record->needsPaint && !record->destroying &&
          IsShownOnScreen(record) && WindowMatches(record->hwnd, filter)) {
        *msg = MSG{record->hwnd, WM_PAINT, 0, 0, now32, {}};
        return true; // stays until the window is validated
      }
    }
  }
  timeoutMs = -1;
  if (InRange(WM_TIMER, filterMin, filterMax)) {
    uint64_t now = NowMilliseconds();
    // The first due timer in list order wins, not the one that has been due longest. Those not yet
    // due shorten the wait, so that the caller wakes for the nearest.
    for (Timer& timer : queue.timers) {
      if (!WindowMatches(timer.hwnd, filter))
        continue;
      if (timer.due <= now) {
        *msg = MSG{timer.hwnd, WM_TIMER, timer.id,
                   LPARAM(reinterpret_cast<uintptr_t>(timer.proc)), now32, {}};
        // Counted from now and not from the old due time. With elapse 100 and due 1000, a timer
        // taken at 1350 is next due at 1450 and gives one message, not four.
        if (remove)
          timer.due = now + timer.elapse; // expiries missed meanwhile are merged
        return true;
      }
      int wait = int(std::min<uint64_t>(timer.due - now, 0x7FFFFFFF));
      timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
    }
  }
  return false;
}

// Blocks until X11 has events, another thread wakes this one, or the timeout passes.
void WaitForWork(ThreadQueue& queue, int timeoutMs)
{
  pollfd fds[2];
  int count = 0;
  Display* display = XDisplay();
  if (display) {
    // Requests still in Xlib's buffer would not reach the server while this thread sleeps. The
    // check after it is needed because events Xlib has already read no longer make the socket
    // readable, so poll would miss them.
    XFlush(display);
    if (XEventsQueued(display, QueuedAlready) > 0)
      return;
    fds[count++] = pollfd{ConnectionNumber(display), POLLIN, 0};
    // Another library on the connection may read events into Xlib's queue behind poll's
    // back; looking again every 100 ms bounds that delay.
    timeoutMs = timeoutMs < 0 ? 100 : std::min(timeoutMs, 100);
  }
  if (queue.wakeFd >= 0)
    fds[count++] = pollfd{queue.wakeFd, POLLIN, 0};
  if (count == 0) {
    if (timeoutMs > 0)
      Sleep(DWORD(timeoutMs));
    return;
  }
  // The result is not looked at: after an event, a wake-up, a timeout or a signal the caller goes
  // round its loop and checks everything again.
  poll(fds, nfds_t(count), timeoutMs);
  uint64_t value;
  if (queue.wakeFd >= 0) {
    // Takes the wake-up off the descriptor, which would otherwise stay readable and end the next
    // poll at once. The value read has no use.
    ssize_t got = read(queue.wakeFd, &value, sizeof value);
    (void)got;
  }
}

// The common loop of peeking, getting and waiting. The steps before TakeMessage run at least once
// even when nothing is found, so a thread that merely peeks still answers other threads' sends.
bool Retrieve(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, UINT flags, bool wait)
{
  ThreadQueue& queue = CurrentQueue();
  bool remove = (flags & PM_REMOVE) != 0;
  for (;;) {
    HandleSentMessages(queue);
    PumpXEvents();
    RunInternalItems(queue);
    int timeoutMs = -1;
    bool found;
    {
      std::lock_guard<std::mutex> lock(System().mutex);
      found = TakeMessage(queue, msg, filter, filterMin, filterMax, remove, timeoutMs);
      // GetMessageTime and GetMessagePos report the last message removed, so a look without
      // removal must not change them.
      if (found && remove) {
        queue.lastTime = msg->time;
        queue.lastPos = DWORD(MAKELONG(msg->pt.x, msg->pt.y));
      }
    }
    if (found) {
      // The cursor is set for each mouse message, before the message itself.
      if (remove && msg->hwnd && IsMouseMessage(msg->message))
        SendMessageA(msg->hwnd, WM_SETCURSOR, WPARAM(reinterpret_cast<uintptr_t>(msg->hwnd)),
                     MAKELPARAM(HTCLIENT, msg->message));
      return true;
    }
    if (!wait)
      return false;
    // TakeMessage has set timeoutMs to the time until the next matching timer, or -1 without one.
    WaitForWork(queue, timeoutMs);
  }
}

} // namespace

namespace win32 {

// Runs the procedures of messages other threads have sent to this one, in order of arrival, until
// the list is empty. The lock is dropped around each call, since a procedure may itself send or
// post.
void HandleSentMessages(ThreadQueue& queue)
{
  for (;;) {
    SentMessage* sent;
    WNDPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> lock(System().mutex);
      if (queue.sent.empty())
        return;
      sent = queue.sent.front();
      queue.sent.pop_front();
      // If the window is gone, proc stays null and the answer is 0. The message is still marked
      // done below, or its sender would go on waiting.
      if (WindowRecord* record = FindRecord(sent->hwnd))
        proc = record->proc;
    }
    LRESULT result = proc ? proc(sent->hwnd, sent->message, sent->wParam, sent->lParam) : 0;
    {
      // The message lives on the sender's stack and may vanish once done is set and the lock
      // released. Nothing may touch sent after this block, which is why the notification goes
      // through a global.
      std::lock_guard<std::mutex> lock(System().mutex);
      sent->result = result;
      sent->done = true;
    }
    g_sentDone.notify_all();
  }
}

LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  WNDPROC proc;
  DWORD thread;
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = record->proc;
    thread = record->thread;
  }
  if (thread == GetCurrentThreadId())
    return proc ? proc(hwnd, message, wParam, lParam) : 0;

  // Another thread's window: its queue runs the procedure; meanwhile this thread answers
  // what is sent to it, so that two threads sending to each other do not lock up.
  ThreadQueue& mine = CurrentQueue();
  // The target queue holds the address of this local, so the function may not return until the
  // message is done or has been taken out of that queue again.
  SentMessage sent{hwnd, message, wParam, lParam};
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    ThreadQueue* target = FindQueue(thread);
    if (!target)
      return 0;
    target->sent.push_back(&sent);
    WakeQueue(*target);
  }
  for (;;) {
    HandleSentMessages(mine);
    std::unique_lock<std::mutex> lock(System().mutex);
    // If the window is gone but the message is no longer queued, its thread is already handling it
    // and will still write the result, so the wait goes on.
    if (!sent.done && !FindRecord(hwnd)) {
      // Gone before its thread took the message: take it back.
      if (ThreadQueue* target = FindQueue(thread)) {
        auto it = std::find(target->sent.begin(), target->sent.end(), &sent);
        if (it != target->sent.end()) {
          target->sent.erase(it);
          return 0;
        }
      }
    }
    if (sent.done)
      return sent.result;
    // The signal comes when a sent message is finished, not when one arrives for this thread or
    // when the window goes. The 10 ms limit makes the loop look for those as well.
    g_sentDone.wait_for(lock, std::chrono::milliseconds(10));
    if (sent.done)
      return sent.result;
  }
}

} // namespace win32

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove)
{
  if (!msg)
    return FALSE;
  return Retrieve(msg, hwnd, filterMin, filterMax, remove, false);
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Blocks until there is a message. FALSE for WM_QUIT ends the usual loop; the -1 above is also
  // non-zero, so a loop testing for plain truth would carry on.
  Retrieve(msg, hwnd, filterMin, filterMax, PM_REMOVE, true);
  return msg->message != WM_QUIT;
}

BOOL WINAPI WaitMessage()
{
  MSG msg;
  // The message found stays queued for the next retrieval. Messages sent by other threads are
  // handled during the wait without ending it.
  return Retrieve(&msg, nullptr, 0, 0, PM_NOREMOVE, true);
}

BOOL WINAPI TranslateMessage(const MSG* msg)
{
  if (!msg)
    return FALSE;
  UINT message = msg->message;
  if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN && message != WM_KEYUP &&
      message != WM_SYSKEYUP)
    return FALSE;
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    bool alt = (msg->lParam >> 29) & 1;
    // A negative key state means the key is down. Control is passed on only without Alt, which bit
    // 29 of lParam reports. A result of 0 means the key gives no character, and nothing is queued.
    int c = CharacterForKey(UINT(msg->wParam), GetKeyState(VK_SHIFT) < 0,
                            GetKeyState(VK_CAPITAL) & 1, GetKeyState(VK_CONTROL) < 0 && !alt);
    if (c) {
      ThreadQueue& queue = CurrentQueue();
      std::lock_guard<std::mutex> lock(System().mutex);
      QueueItem item;
      // The copy keeps the window, time, position and lParam of the key message. No wake-up is
      // needed, as the queue is this thread's own.
      item.msg = *msg;
      item.msg.message = message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
      item.msg.wParam = WPARAM(c);
      queue.posted.push_front(item); // read next, before anything else
    }
  }
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg)
{
  if (!msg)
    return 0;
  // TakeMessage puts the timer's callback into lParam. Such a timer bypasses the window procedure,
  // so it works without a window too.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam), GetTickCount());
    return 0;
  }
  if (!msg->hwnd)
    return 0;
  return CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return CallWindowProcedure(hwnd, message, wParam, lParam);
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (!hwnd)
    return PostThreadMessageA(GetCurrentThreadId(), message, wParam, lParam);
  POINT pt;
  GetCursorPos(&pt);
  std::lock_guard<std::mutex> lock(System().mutex);
  WindowRecord* record = FindRecord(hwnd);
  // A window whose thread has no queue is reported in the same way as an unknown window.
  ThreadQueue* queue = record ? FindQueue(record->thread) : nullptr;
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QueueItem item;
  item.msg = MSG{hwnd, message, wParam, lParam, GetTickCount(), pt};
  queue->posted.push_back(item);
  WakeQueue(*queue);
  return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Called for its effect: it makes sure this thread has a queue for FindQueue to find. It stands
  // before the lock is taken, as elsewhere in these functions.
  if (threadId == GetCurrentThreadId())
    CurrentQueue();
  std::lock_guard<std::mutex> lock(System().mutex);
  ThreadQueue* queue = FindQueue(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  QueueItem item;
  item.msg = MSG{nullptr, message, wParam, lParam, GetTickCount(), {}};
  queue->posted.push_back(item);
  WakeQueue(*queue);
  return TRUE;
}

void WINAPI PostQuitMessage(int exitCode)
{
  ThreadQueue& queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(System().mutex);
  // Messages posted earlier are still delivered first, see TakeMessage. A second call before the
  // quit is read replaces the exit code.
  queue.quit = true;
  queue.quitCode = exitCode;
}

DWORD WINAPI GetMessageTime()
{
  ThreadQueue& queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(System().mutex);
  return queue.lastTime;
}

DWORD WINAPI GetMessagePos()
{
  ThreadQueue& queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(System().mutex);
  // x is in the low word and y in the high word, as Retrieve packed them.
  return queue.lastPos;
}
