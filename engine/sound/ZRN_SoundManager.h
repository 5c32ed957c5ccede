// The engine's sound device: owns the DirectSound device, sets the primary format, keeps
// the 3D listener in step with the camera, creates sound buffers from WAV files and keeps
// the table of 2D sounds (music and effects) that hosts address by slot number.
// Without a device every operation does nothing, returns -1 or CO_E_NOTINITIALIZED.
#pragma once

#include "windows.h"
#include "dsound.h"

class SoundBuffer;
class Vector3;

class SoundManager {
 public:
  enum { MAX_2D_SOUNDS = 100 };

  SoundManager();
  ~SoundManager();

  HRESULT Initialize(HWND window, DWORD cooperativeLevel, DWORD channels, DWORD samplesPerSec,
                     DWORD bitsPerSample);
  HRESULT SetPrimaryFormat(DWORD channels, DWORD samplesPerSec, DWORD bitsPerSample);
  HRESULT GetListener(IDirectSound3DListener** out);
  void UpdateListener(Vector3& position, Vector3& front, Vector3& top);

  HRESULT CreateSound(SoundBuffer** out, char* file, DWORD flags, GUID algorithm3D,
                      DWORD count);

  // Looping 2D sounds by slot; a negative or empty slot does nothing.
  int Create2DSound(char* file);
  void Play2DSound(int slot);
  void Stop2DSound(int slot);
  void Set2DSoundVolume(int slot, float volume);
  void Delete2DSound(int slot);

  IDirectSound8* GetDirectSound() { return m_pDS; }
  int GetNum2DSounds() { return m_nNum2DSounds; }
  SoundBuffer* Get2DSound(int slot) {
    return (slot >= 0 && slot < MAX_2D_SOUNDS) ? m_ap2DSounds[slot] : nullptr;
  }

 protected:
  IDirectSound8* m_pDS;
  int m_nNum2DSounds;  // the highest slot handed out + 1
  SoundBuffer* m_ap2DSounds[MAX_2D_SOUNDS];

 private:
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;
};
