/*
 * Wraps one DirectSound device and builds sounds on it. Initialize must succeed in creating the
 * device before anything else has an effect. CreateSound turns a WAV file into a SoundBuffer that
 * the caller owns, while the 2D functions keep theirs in a slot table and free them on deletion or
 * destruction. The listener is fetched anew for each update and released afterwards.
 */
#include "ZRN_SoundManager.h"

#include <new>

#include "ZRN_SoundBuffer.h"
#include "ZRN_Vector.h"
#include "ZRN_WaveFile.h"

namespace {

// The listener's rolloff: sounds fade quickly beyond their minimum distance.
const float kListenerRolloff = 8.3f;

}  // namespace

SoundManager::SoundManager() : m_pDS(nullptr), m_nNum2DSounds(0), m_ap2DSounds() {}

// Sounds go before the device, because their DirectSound buffers were created from it.
SoundManager::~SoundManager() {
  for (int i = 0; i < m_nNum2DSounds; ++i) {
    delete m_ap2DSounds[i];
    m_ap2DSounds[i] = nullptr;
  }
  if (m_pDS) m_pDS->Release();
  m_pDS = nullptr;
}

HRESULT SoundManager::Initialize(HWND window, DWORD cooperativeLevel, DWORD channels,
                                 DWORD samplesPerSec, DWORD bitsPerSample) {
  if (m_pDS) {
    m_pDS->Release();
    m_pDS = nullptr;
  }
  HRESULT hr = DirectSoundCreate8(nullptr, &m_pDS, nullptr);
  if (FAILED(hr)) {
    // A null device pointer is what the other methods test, so it must not keep a stale value
    // after a failure.
    m_pDS = nullptr;
    return hr;
  }
  // The cooperative level comes first because DirectSound lets an application set the primary
  // format only at priority level or above.
  hr = m_pDS->SetCooperativeLevel(window, cooperativeLevel);
  if (FAILED(hr)) return hr;
  return SetPrimaryFormat(channels, samplesPerSec, bitsPerSample);
}

HRESULT SoundManager::SetPrimaryFormat(DWORD channels, DWORD samplesPerSec, DWORD bitsPerSample) {
  if (!m_pDS) return CO_E_NOTINITIALIZED;
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(DSBUFFERDESC);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  HRESULT hr = m_pDS->CreateSoundBuffer(&desc, &primary, nullptr);
  if (FAILED(hr)) return hr;

  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = WORD(channels);
  format.nSamplesPerSec = samplesPerSec;
  format.wBitsPerSample = WORD(bitsPerSample);
  // For 2 channels of 16 bits this gives 4 bytes per block, and at 44100 samples per second 176400
  // bytes per second.
  format.nBlockAlign = WORD(format.wBitsPerSample / 8 * format.nChannels);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  hr = primary->SetFormat(&format);
  primary->Release();
  return hr;
}

HRESULT SoundManager::GetListener(IDirectSound3DListener** out) {
  if (!out) return E_INVALIDARG;
  if (!m_pDS) return CO_E_NOTINITIALIZED;
  *out = nullptr;
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(DSBUFFERDESC);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  IDirectSoundBuffer* primary = nullptr;
  HRESULT hr = m_pDS->CreateSoundBuffer(&desc, &primary, nullptr);
  if (FAILED(hr)) return hr;
  // The listener holds its own reference, so the primary buffer can be released right after; the
  // caller must release the listener.
  hr = primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(out));
  primary->Release();
  return hr;
}

void SoundManager::UpdateListener(Vector3& position, Vector3& front, Vector3& top) {
  if (!m_pDS) return;
  IDirectSound3DListener* listener = nullptr;
  if (FAILED(GetListener(&listener)) || !listener) return;
  listener->SetPosition(position.x, position.y, position.z, DS3D_IMMEDIATE);
  listener->SetOrientation(front.x, front.y, front.z, top.x, top.y, top.z, DS3D_IMMEDIATE);
  // A velocity of zero keeps the listener's movement out of the Doppler effect.
  listener->SetVelocity(0.0f, 0.0f, 0.0f, DS3D_IMMEDIATE);
  listener->SetRolloffFactor(kListenerRolloff, DS3D_IMMEDIATE);
  listener->Release();
}

HRESULT SoundManager::CreateSound(SoundBuffer** out, char* file, DWORD flags, GUID algorithm3D,
                                  DWORD count) {
  if (!m_pDS) return CO_E_NOTINITIALIZED;
  if (!out || !file || count < 1) return E_INVALIDARG;

  // The trailing parentheses set every entry to null, which lets the cleanup below tell created
  // buffers from missing ones.
  IDirectSoundBuffer** buffers = new (std::nothrow) IDirectSoundBuffer*[count]();
  if (!buffers) return E_OUTOFMEMORY;
  WaveFile* wave = new (std::nothrow) WaveFile();
  if (!wave) {
    delete[] buffers;
    return E_OUTOFMEMORY;
  }
  // Frees everything made so far and passes the error on. It may be used only until a SoundBuffer
  // exists, since that object then owns the array and the wave.
  auto fail = [&](HRESULT hr) {
    for (DWORD i = 0; i < count; ++i)
      if (buffers[i]) buffers[i]->Release();
    delete[] buffers;
    delete wave;
    return hr;
  };

  HRESULT hr = wave->Open(file, nullptr, WAVEFILE_READ);
  if (FAILED(hr)) return fail(hr);
  if (wave->GetSize() == 0) return fail(E_FAIL);

  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(DSBUFFERDESC);
  desc.dwFlags = flags;
  desc.dwBufferBytes = wave->GetSize();
  desc.lpwfxFormat = wave->GetFormat();
  desc.guid3DAlgorithm = algorithm3D;
  HRESULT result = m_pDS->CreateSoundBuffer(&desc, &buffers[0], nullptr);
  // DS_NO_VIRTUALIZATION is a success code: the buffer exists, but without the requested 3D
  // algorithm. It is passed on to the caller, while other success codes become S_OK.
  if (result != DS_NO_VIRTUALIZATION) {
    if (FAILED(result)) return fail(result);
    result = S_OK;
  }
  // Duplicates share the sample memory of the first buffer but have their own play position, so
  // copies can overlap.
  for (DWORD i = 1; i < count; ++i) {
    hr = m_pDS->DuplicateSoundBuffer(buffers[0], &buffers[i]);
    if (FAILED(hr)) return fail(hr);
  }

  SoundBuffer* sound = new (std::nothrow) SoundBuffer(buffers, wave->GetSize(), count, wave);
  if (!sound) return fail(E_OUTOFMEMORY);
  *out = sound;
  return result;
}

int SoundManager::Create2DSound(char* file) {
  if (!m_pDS) return -1;
  int slot = -1;
  // Slots emptied by deletion are reused before the table grows, so a slot number can later stand
  // for another sound.
  for (int i = 0; i < m_nNum2DSounds; ++i) {
    if (!m_ap2DSounds[i]) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    if (m_nNum2DSounds >= MAX_2D_SOUNDS) return -1;  // the table is full
    slot = m_nNum2DSounds++;
  }
  // A failure leaves the slot null, so a freshly added slot is not lost: the next call finds it in
  // the search above.
  HRESULT hr = CreateSound(&m_ap2DSounds[slot], file,
                           DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2, DS3DALG_DEFAULT, 1);
  if (FAILED(hr) || hr == CO_E_NOTINITIALIZED) return -1;
  return slot;
}

void SoundManager::Play2DSound(int slot) {
  if (SoundBuffer* sound = Get2DSound(slot)) sound->Play(0, DSBPLAY_LOOPING);
}

void SoundManager::Stop2DSound(int slot) {
  if (SoundBuffer* sound = Get2DSound(slot)) sound->Stop();
}

// DirectSound counts volume in hundredths of a decibel: 0.25 gives -2000 + 500 = -1500, which is
// -15 dB.
void SoundManager::Set2DSoundVolume(int slot, float volume) {
  SoundBuffer* sound = Get2DSound(slot);
  if (!sound || !sound->BufferAt(0)) return;
  // -20 dB at 0 up to 0 dB at 1, truncated toward zero.
  sound->BufferAt(0)->SetVolume(-2000 - LONG(volume * -2000.0f));
}

void SoundManager::Delete2DSound(int slot) {
  if (SoundBuffer* sound = Get2DSound(slot)) {
    delete sound;
    // The null marks the slot as free for Create2DSound and makes later calls with this number do
    // nothing.
    m_ap2DSounds[slot] = nullptr;
  }
}
