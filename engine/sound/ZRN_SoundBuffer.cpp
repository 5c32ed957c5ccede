/*
 * Plays one WAV through a set of DirectSound buffers so that it can overlap itself. Play takes an
 * idle buffer, restores it if its memory was lost, refills it from the wave and starts it. The
 * wave object is kept for the whole lifetime because such a refill can be needed at any Play.
 * Methods that need the buffer array report its absence as not initialised.
 */
#include "ZRN_SoundBuffer.h"

#include <cstdlib>
#include <cstring>

#include "ZRN_WaveFile.h"

SoundBuffer::SoundBuffer(IDirectSoundBuffer** buffers, DWORD bufferSize, DWORD count,
                         WaveFile* wave)
    : m_apDSBuffer(buffers), m_dwDSBufferSize(bufferSize), m_pWaveFile(wave), m_dwNumBuffers(count) {
  // Filling the first buffer is enough when the others are its DirectSound duplicates, since
  // duplicates share the sample memory.
  if (m_apDSBuffer && m_dwNumBuffers > 0) LoadWaveData(m_apDSBuffer[0], 0);
  Rewind();
}

SoundBuffer::~SoundBuffer() {
  if (m_apDSBuffer) {
    for (DWORD i = 0; i < m_dwNumBuffers; ++i)
      if (m_apDSBuffer[i]) m_apDSBuffer[i]->Release();
    delete[] m_apDSBuffer;
    m_apDSBuffer = nullptr;
  }
  delete m_pWaveFile;
  m_pWaveFile = nullptr;
}

HRESULT SoundBuffer::Play(DWORD priority, DWORD flags) {
  if (!m_apDSBuffer) return CO_E_NOTINITIALIZED;
  IDirectSoundBuffer* buffer = PickIdleBuffer();
  if (!buffer) return E_FAIL;
  int restored = 0;
  HRESULT hr = RecoverLost(buffer, &restored);
  if (FAILED(hr)) return hr;
  if (restored) {
    // The memory of a lost buffer is gone: fill it again and start everything over.
    hr = LoadWaveData(buffer, 0);
    if (FAILED(hr)) return hr;
    Rewind();
  }
  return buffer->Play(0, priority, flags);
}

HRESULT SoundBuffer::Stop() {
  if (!m_apDSBuffer) return CO_E_NOTINITIALIZED;
  HRESULT hr = S_OK;
  // OR-ing the results keeps the failure bit, so FAILED() works on the sum, but the merged value
  // need not be a code that some buffer returned.
  for (DWORD i = 0; i < m_dwNumBuffers; ++i)
    if (m_apDSBuffer[i]) hr |= m_apDSBuffer[i]->Stop();
  return hr;
}

HRESULT SoundBuffer::Rewind() {
  if (!m_apDSBuffer) return CO_E_NOTINITIALIZED;
  HRESULT hr = S_OK;
  for (DWORD i = 0; i < m_dwNumBuffers; ++i)
    if (m_apDSBuffer[i]) hr |= m_apDSBuffer[i]->SetCurrentPosition(0);
  return hr;
}

BOOL SoundBuffer::IsPlaying() {
  if (!m_apDSBuffer) return FALSE;
  // One playing buffer is enough; a buffer whose status cannot be read counts as not playing.
  for (DWORD i = 0; i < m_dwNumBuffers; ++i) {
    DWORD status = 0;
    if (m_apDSBuffer[i] && SUCCEEDED(m_apDSBuffer[i]->GetStatus(&status)) &&
        (status & DSBSTATUS_PLAYING))
      return TRUE;
  }
  return FALSE;
}

IDirectSoundBuffer* SoundBuffer::BufferAt(DWORD index) {
  if (!m_apDSBuffer || index >= m_dwNumBuffers) return nullptr;
  return m_apDSBuffer[index];
}

HRESULT SoundBuffer::Query3DBuffer(DWORD index, IDirectSound3DBuffer** out) {
  if (!m_apDSBuffer) return CO_E_NOTINITIALIZED;
  if (index >= m_dwNumBuffers || !out || !m_apDSBuffer[index]) return E_INVALIDARG;
  // A successful query adds a reference, which the caller must release.
  return m_apDSBuffer[index]->QueryInterface(IID_IDirectSound3DBuffer,
                                             reinterpret_cast<void**>(out));
}

IDirectSoundBuffer* SoundBuffer::PickIdleBuffer() {
  if (!m_apDSBuffer || m_dwNumBuffers == 0) return nullptr;
  for (DWORD i = 0; i < m_dwNumBuffers; ++i) {
    DWORD status = 0;
    if (m_apDSBuffer[i] && SUCCEEDED(m_apDSBuffer[i]->GetStatus(&status)) &&
        !(status & DSBSTATUS_PLAYING))
      return m_apDSBuffer[i];
  }
  // Reached when no buffer reports itself idle; the modulo keeps the index inside the array.
  return m_apDSBuffer[DWORD(rand()) % m_dwNumBuffers];
}

HRESULT SoundBuffer::RecoverLost(IDirectSoundBuffer* buffer, int* restored) {
  if (!buffer) return CO_E_NOTINITIALIZED;
  if (!restored) return E_INVALIDARG;
  *restored = 0;
  DWORD status = 0;
  HRESULT hr = buffer->GetStatus(&status);
  if (FAILED(hr)) return hr;
  if (status & DSBSTATUS_BUFFERLOST) {
    // The device gives the memory back once the application that took it lets go.
    do {
      // This wait blocks the calling thread in steps of 10 ms for as long as the buffer stays
      // lost.
      hr = buffer->Restore();
      if (hr == DSERR_BUFFERLOST) Sleep(10);
    } while (hr == DSERR_BUFFERLOST);
    *restored = 1;
  }
  return S_OK;
}

HRESULT SoundBuffer::LoadWaveData(IDirectSoundBuffer* buffer, int repeat) {
  if (!buffer || !m_pWaveFile) return CO_E_NOTINITIALIZED;
  int restored = 0;
  HRESULT hr = RecoverLost(buffer, &restored);
  if (FAILED(hr)) return hr;

  void* data = nullptr;
  DWORD size = 0;
  // Locking from offset 0 over the full size cannot wrap around, so the second pointer and size
  // are not needed.
  hr = buffer->Lock(0, m_dwDSBufferSize, &data, &size, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* bytes = static_cast<BYTE*>(data);

  // Read counts down the bytes left in the data chunk; rewinding resets that count as well as the
  // position.
  m_pWaveFile->Rewind();
  unsigned got = 0;
  hr = m_pWaveFile->Read(bytes, size, &got);
  DWORD filled = SUCCEEDED(hr) ? got : 0;
  if (SUCCEEDED(hr) && repeat) {
    // A WAV of 1000 bytes in a buffer of 2500 is copied as 1000, 1000 and 500.
    while (filled < size) {
      m_pWaveFile->Rewind();
      hr = m_pWaveFile->Read(bytes + filled, size - filled, &got);
      if (FAILED(hr) || got == 0) break;  // nothing more to repeat
      filled += got;
    }
  }
  if (filled < size) {
    const WAVEFORMATEX* format = m_pWaveFile->GetFormat();
    // 8-bit PCM is unsigned with its middle at 0x80, while 16-bit PCM is signed and silent at 0.
    BYTE silence = (format && format->wBitsPerSample == 8) ? 0x80 : 0;
    memset(bytes + filled, silence, size - filled);
  }
  // The buffer is unlocked after a failed read too; by then silence covers the part that was not
  // filled, and the read's error is still returned.
  buffer->Unlock(data, size, nullptr, 0);
  return hr;
}
