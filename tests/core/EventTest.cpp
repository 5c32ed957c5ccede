#include <gtest/gtest.h>

#include <string>

#include "ZRN_Event.h"

namespace {

// Records every event it receives into a shared transcript.
class Recorder : public IEventHandler {
public:
  Recorder(std::string* log, char tag) : m_log(log), m_tag(tag) {}
  void EventHandler(const Event& e) override
  {
    *m_log += m_tag;
    *m_log += std::to_string(e.a) + std::to_string(e.b) + std::to_string(e.c) + " ";
  }
  void Send(int a, int b, int c) { SendEvent(a, b, c); }

private:
  std::string* m_log;
  char m_tag;
};

int CountHandlers()
{
  int n = 0;
  for (IEventHandler* h = EventDispatcher::Get()->GetFirstHandler(); h; h = h->GetNextHandler())
    ++n;
  return n;
}

}  // namespace

TEST(EventDispatcher, HandlersReceiveEventsNewestFirst)
{
  EXPECT_EQ(EventDispatcher::Get(), EventDispatcher::m_instanceOf);
  int before = CountHandlers();
  std::string log;
  {
    Recorder first(&log, 'A');
    Recorder second(&log, 'B');
    EXPECT_EQ(&second, EventDispatcher::Get()->GetFirstHandler());
    EXPECT_EQ(&first, second.GetNextHandler());
    EventDispatcher::Get()->SendEvent(1, 2, 3);
    first.Send(0, 0, 0);  // the protected forwarder reaches every handler too
    EXPECT_EQ("B123 A123 B000 A000 ", log);
    EXPECT_EQ(before + 2, CountHandlers());
  }
  // Handlers that went away are no longer called.
  EXPECT_EQ(before, CountHandlers());
  EventDispatcher::Get()->SendEvent(4, 5, 6);
  EXPECT_EQ("B123 A123 B000 A000 ", log);
}

TEST(EventDispatcher, CopiesDoNotRegisterAndAssignmentKeepsTheList)
{
  std::string log;
  Recorder a(&log, 'A');
  Recorder b(&log, 'B');
  Recorder c(&log, 'C');
  int registered = CountHandlers();

  Recorder copy(b);
  EXPECT_EQ(registered, CountHandlers());
  EXPECT_EQ(&a, copy.GetNextHandler());

  // Copying b's link into a would make a point at itself and the list would never end.
  IEventHandler* aNext = a.GetNextHandler();
  a = b;
  EXPECT_EQ(aNext, a.GetNextHandler());
  EXPECT_EQ(registered, CountHandlers());
  log.clear();
  EventDispatcher::Get()->SendEvent(7, 8, 9);
  EXPECT_EQ(3u, log.size() / 5);
}

TEST(WorldEventHandler, IgnoresEvents)
{
  WorldEventHandler world;
  EXPECT_EQ(&world, EventDispatcher::Get()->GetFirstHandler());
  EventDispatcher::Get()->SendEvent(0, 0, 0);
}
