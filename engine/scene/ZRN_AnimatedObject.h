#pragma once
// AnimatedObject: a scene object (type 1) whose model has morph-animation sequences.
//
// Seam declaration: members in their final order, the construction and reset state and the
// queue operations that path following uses. The animation itself (queue and group modes,
// SetModel's group set-up, the animated centre, attachment points at the current frame,
// shadow streams) comes with the animated-object code, which completes this class.

#include "ZRN_SimpleObject.h"

class AnimatedObject : public SimpleObject {
public:
  struct ANIM_STATE {
    char name[32];
    float weight;
  };
  struct ANIM_TRANSITION {
    int group; // low byte used
    char name[32];
    float weight;
  };
  struct ANIM_GROUP {
    char name[32];
    float weight;
    ANIM_STATE entry[3];
    ANIM_TRANSITION transition[3];
  };

  AnimatedObject();
  AnimatedObject(const AnimatedObject& other);
  AnimatedObject& operator=(const AnimatedObject& other);
  ~AnimatedObject() override;
  void Reset() override;

  void AddAnimToQue(int seq);
  void ResetQue() { m_cQueCount = 0; }
  void PopAnimQue();
  int GetQueCount() { return m_cQueCount; }
  int GetQueEntry(int i) { return m_uQue[i]; }

  void SetAnimFlag(char f) { m_cAnimFlags |= f; }
  void SetAnimFlags(char f) { m_cAnimFlags = f; }
  void ClearAnimFlag(char f) { m_cAnimFlags &= ~f; }
  void ClearAnimFlags() { m_cAnimFlags = 0; }
  bool AnimFlagIsSet(char f) { return (m_cAnimFlags & f) != 0; }
  char GetAnimFlags() { return m_cAnimFlags; }
  void SetState(char s) { m_cState = s; }
  ANIM_GROUP* GetAnimGroup(int i) { return &m_Groups[i]; }
  void SetGlobalAnimSpd(float s) { m_fGlobalAnimSpd = s; }
  float GetGlobalAnimSpd() { return m_fGlobalAnimSpd; }

protected:
  void ResetAnimState();

  signed char m_cState;
  unsigned char m_cAnimFlags;
  signed char m_cQueCount;
  signed char m_cPhase;
  signed char m_cGroup;
  signed char m_cGroupSeq;
  unsigned char m_cSpare;
  unsigned char m_uQue[4];
  float m_fTime;
  float m_fGlobalAnimSpd;
  Vector3 m_vAnimCenter;
  ANIM_GROUP m_Groups[4];
  SimpleObject* m_pExtraObj; // owned; the engine never sets it
};
