/*
 * Stores three links to scene objects, null until set; the destructor deletes none of them.
 */
#include "ZRN_ExtBase.h"

ExtBase::ExtBase() : m_Object(0), m_LinkedObject(0), m_Leader(0) {}

ExtBase::~ExtBase() {}

void ExtBase::SetOwner(SimpleObject* owner) { m_Object = owner; }

void ExtBase::SetLeader(SimpleObject* leader) { m_Leader = leader; }

void ExtBase::SetLinkedObject(SimpleObject* linked) { m_LinkedObject = linked; }
