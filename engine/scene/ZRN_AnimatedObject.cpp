// Seam: construction, reset and the animation queue of AnimatedObject; the animation
// passes come with the animated-object code, which replaces this unit.
#include "ZRN_AnimatedObject.h"

#include "ZRN_ModelD3D.h"

AnimatedObject::AnimatedObject() : m_pExtraObj(nullptr)
{
  ResetAnimState();
  for (int i = 0; i < 4; ++i) {
    std::snprintf(m_Groups[i].name, sizeof(m_Groups[i].name), "GROUP%d", i);
    m_Groups[i].weight = 0.0f;
    for (int j = 0; j < 3; ++j) {
      std::strcpy(m_Groups[i].entry[j].name, "None");
      m_Groups[i].entry[j].weight = 0.0f;
      // Transition j starts out pointing at group j, so groups 0 to 2 are covered and group 3 is
      // not.
      m_Groups[i].transition[j].group = j;
      std::strcpy(m_Groups[i].transition[j].name, "None");
      m_Groups[i].transition[j].weight = 0.0f;
    }
  }
}

// The assignment must not read this object's own animation members, because they are still
// uninitialized here.
AnimatedObject::AnimatedObject(const AnimatedObject& other) : SimpleObject(other)
{
  *this = other;
}

AnimatedObject& AnimatedObject::operator=(const AnimatedObject& other)
{
  if (this == &other)
    return *this;
  SimpleObject::operator=(other);
  m_cState = other.m_cState;
  m_cAnimFlags = other.m_cAnimFlags;
  m_cQueCount = other.m_cQueCount;
  m_cPhase = other.m_cPhase;
  m_cGroup = other.m_cGroup;
  m_cGroupSeq = other.m_cGroupSeq;
  m_cSpare = other.m_cSpare;
  std::memcpy(m_uQue, other.m_uQue, sizeof(m_uQue));
  m_fTime = other.m_fTime;
  m_fGlobalAnimSpd = other.m_fGlobalAnimSpd;
  m_vAnimCenter = other.m_vAnimCenter;
  std::memcpy(m_Groups, other.m_Groups, sizeof(m_Groups));
  m_pExtraObj = nullptr; // stays with the object that owns it
  return *this;
}

AnimatedObject::~AnimatedObject() { delete m_pExtraObj; }

// Leaves m_Groups and m_pExtraObj alone, so Reset keeps the group names and weights; the
// constructor sets those itself.
void AnimatedObject::ResetAnimState()
{
  m_uType = ZRN_OBJ_ANIMATED;
  m_cState = 0;
  m_cAnimFlags = 0;
  m_cQueCount = 0;
  m_cPhase = -1;
  m_cGroup = 0;
  m_cGroupSeq = 0;
  m_cSpare = 0;
  std::memset(m_uQue, 0, sizeof(m_uQue));
  m_fTime = 0.0f;
  m_fGlobalAnimSpd = 1.0f;
  m_vAnimCenter = Vector3(0.0f, 0.0f, 0.0f);
}

void AnimatedObject::Reset()
{
  SimpleObject::Reset();
  // Comes after the base reset, so the animated type is the one that remains.
  ResetAnimState();
  delete m_pExtraObj;
  m_pExtraObj = nullptr;
}

// A full queue, a missing model or a sequence the model lacks drops the request silently; callers
// can compare GetQueCount before and after.
void AnimatedObject::AddAnimToQue(int seq)
{
  if (m_cQueCount >= 4 || !m_pModel || seq < 0 || seq >= m_pModel->GetNSeq())
    return;
  m_uQue[m_cQueCount++] = (unsigned char)seq;
}

void AnimatedObject::PopAnimQue()
{
  if (m_cQueCount <= 0)
    return;
  // Shifts the rest forward: 3, 5, 7 becomes 5, 7 with a count of 2. The old last slot keeps its
  // value, so entries at or past the count mean nothing.
  for (int i = 1; i < m_cQueCount; ++i)
    m_uQue[i - 1] = m_uQue[i];
  --m_cQueCount;
}
