// Seam: construction and reset of SoundObject. It never holds a sound yet: creating,
// playing, stopping and freeing it come with the sound-object code, which replaces this unit.
#include "ZRN_SoundObject.h"

SoundObject::SoundObject()
  : m_pSound(nullptr), m_nState(0), m_fVolume(1.0f), m_fFreq(1.0f), m_vLastPos(0.0f, 0.0f, 0.0f)
{
  m_uType = ZRN_OBJ_SOUND;
  m_szSndFile[0] = 0;
}

SoundObject::~SoundObject() {}

void SoundObject::Reset()
{
  SimpleObject::Reset();
  m_nState = 0;
  m_fVolume = 1.0f;
  m_fFreq = 1.0f;
  m_uType = ZRN_OBJ_SOUND;
}
