#pragma once
// SoundObject: a scene object (type 5) that plays a looping positional sound.
//
// Seam declaration: members in their final order, construction and reset. Creating,
// playing and moving the sound come with the sound-object code, which completes this class.

#include "ZRN_SimpleObject.h"

class SoundBuffer;

class SoundObject : public SimpleObject {
public:
  SoundObject();
  ~SoundObject() override;
  void Reset() override;

  float GetVolume() { return m_fVolume; }
  float GetFreq() { return m_fFreq; }
  char* GetSndFile() { return m_szSndFile; }

protected:
  char m_szSndFile[32];
  SoundBuffer* m_pSound; // owned
  int m_nState;          // 0 none, 1 playing, 2 stopped
  float m_fVolume;
  float m_fFreq;
  Vector3 m_vLastPos;
};
