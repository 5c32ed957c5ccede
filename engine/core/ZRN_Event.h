// Events: a process-wide, singly linked list of handlers (newest first) to which the scene
// loader announces a finished load. A handler registers itself when it is constructed.
#pragma once

struct Event {
  int a, b, c;
};

class IEventHandler {
public:
  // Registers with EventDispatcher::Get().
  IEventHandler();
  // A copy takes the source's next link and is not registered.
  IEventHandler(const IEventHandler& other) : m_pNextHandler(other.m_pNextHandler) {}
  // Assignment keeps this handler's own place in the list: copying the link of another
  // handler could cut the list or close it into a loop.
  IEventHandler& operator=(const IEventHandler&) { return *this; }
  // A handler that goes away leaves the list, so that the dispatcher never calls into a
  // destroyed object.
  ~IEventHandler();

  virtual void EventHandler(const Event& e) = 0;

  IEventHandler* GetNextHandler() const { return m_pNextHandler; }
  void SetNextHandler(IEventHandler* next) { m_pNextHandler = next; }

protected:
  // Sends (a, b, c) to every registered handler.
  void SendEvent(int a, int b, int c);

private:
  IEventHandler* m_pNextHandler;
};

// The World's handler; it does not react to any event.
class WorldEventHandler : public IEventHandler {
public:
  void EventHandler(const Event& e) override;
};

class EventDispatcher {
public:
  // The one dispatcher, created (with an empty list) on the first call.
  static EventDispatcher* Get();

  // h becomes the head of the list (newest first).
  void RegisterHandler(IEventHandler* h);
  // Calls every handler with the event (a, b, c), from the newest.
  void SendEvent(int a, int b, int c);

  IEventHandler* GetFirstHandler() const { return m_pFirstHandler; }

  static EventDispatcher* m_instanceOf;

private:
  friend class IEventHandler;
  EventDispatcher() : m_pFirstHandler(nullptr) {}
  void RemoveHandler(IEventHandler* h);

  IEventHandler* m_pFirstHandler;
};
