/*
 * Links handlers through a pointer inside each handler, so registering allocates no node.
 * Construction puts a handler at the head, SendEvent walks from there synchronously, and
 * destruction unlinks it.
 */
#include "ZRN_Event.h"

EventDispatcher* EventDispatcher::m_instanceOf = nullptr;

IEventHandler::IEventHandler() : m_pNextHandler(nullptr)
{
  EventDispatcher::Get()->RegisterHandler(this);
}

IEventHandler::~IEventHandler()
{
  // Reads the pointer instead of calling Get(), which would create a dispatcher just to remove
  // nothing.
  if (EventDispatcher::m_instanceOf)
    EventDispatcher::m_instanceOf->RemoveHandler(this);
}

void IEventHandler::SendEvent(int a, int b, int c)
{
  EventDispatcher::Get()->SendEvent(a, b, c);
}

void WorldEventHandler::EventHandler(const Event&)
{
}

EventDispatcher* EventDispatcher::Get()
{
  if (!m_instanceOf)
    m_instanceOf = new EventDispatcher();
  return m_instanceOf;
}

void EventDispatcher::RegisterHandler(IEventHandler* h)
{
  h->SetNextHandler(m_pFirstHandler);
  m_pFirstHandler = h;
}

void EventDispatcher::SendEvent(int a, int b, int c)
{
  Event e = {a, b, c};
  for (IEventHandler* h = m_pFirstHandler; h; h = h->GetNextHandler())
    h->EventHandler(e);
}

void EventDispatcher::RemoveHandler(IEventHandler* h)
{
  IEventHandler* prev = nullptr;
  // A handler that is not on the list, such as a copy, matches nothing and the list stays as it
  // is.
  for (IEventHandler* cur = m_pFirstHandler; cur; prev = cur, cur = cur->GetNextHandler()) {
    if (cur != h)
      continue;
    if (prev)
      prev->SetNextHandler(cur->GetNextHandler());
    else
      m_pFirstHandler = cur->GetNextHandler();
    return;
  }
}
