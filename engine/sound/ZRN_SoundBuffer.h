// One WAV file loaded into one or more identical DirectSound buffers, so that the same
// sound can play several times at once. Restores lost buffers and refills them.
#pragma once

#include "windows.h"
#include "dsound.h"

class WaveFile;

class SoundBuffer {
 public:
  // Takes ownership of the buffer array (new[]) and its references, and of wave. Fills
  // the first buffer from the WAV once and rewinds every buffer.
  SoundBuffer(IDirectSoundBuffer** buffers, DWORD bufferSize, DWORD count, WaveFile* wave);
  virtual ~SoundBuffer();

  HRESULT Play(DWORD priority, DWORD flags);
  HRESULT Stop();
  HRESULT Rewind();
  BOOL IsPlaying();

  IDirectSoundBuffer* BufferAt(DWORD index);
  HRESULT Query3DBuffer(DWORD index, IDirectSound3DBuffer** out);
  DWORD GetNumBuffers() { return m_dwNumBuffers; }

  // The first buffer that is not playing; when all play, one chosen at random.
  IDirectSoundBuffer* PickIdleBuffer();
  // Restores a lost buffer; *restored = 1 when it had been lost.
  HRESULT RecoverLost(IDirectSoundBuffer* buffer, int* restored);
  // Fills the whole buffer from the start of the WAV; the rest after the data is either
  // the data again (repeat) or silence.
  HRESULT LoadWaveData(IDirectSoundBuffer* buffer, int repeat);

 protected:
  IDirectSoundBuffer** m_apDSBuffer;
  DWORD m_dwDSBufferSize;
  WaveFile* m_pWaveFile;
  DWORD m_dwNumBuffers;

 private:
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;
};
