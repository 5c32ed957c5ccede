/*
 * Answers the DirectSound buffer calls for the device's mixed output, with no samples or play
 * state behind them. Format requests go through to the AlDevice, while the volume is kept here and
 * passed on as the device's primary gain. Each object holds one reference on the device from
 * construction to destruction and deletes itself when its own count reaches zero. Calls that would
 * reach sample memory fail, while starting, stopping and restoring succeed without touching the
 * device.
 */
#include "PrimaryBuffer.h"

#include <algorithm>
#include <cstring>

#include "AlDevice.h"

PrimaryBuffer::PrimaryBuffer(AlDevice* device, DWORD flags) : m_device(device), m_flags(flags) {
  device->AddRef();
}

PrimaryBuffer::~PrimaryBuffer() { m_device->Release(); }

HRESULT PrimaryBuffer::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (SameGuid(iid, IID_IDirectSoundBuffer)) {
    AddRef();
    *out = static_cast<IDirectSoundBuffer*>(this);
    return S_OK;
  }
  // The listener belongs to the device, so the new reference is taken on it and this buffer's own
  // count stays as it was.
  if (SameGuid(iid, IID_IDirectSound3DListener) && (m_flags & DSBCAPS_CTRL3D)) {
    IDirectSound3DListener* listener = m_device->ListenerInterface();
    listener->AddRef();
    *out = listener;
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG PrimaryBuffer::AddRef() { return ULONG(++m_refs); }

ULONG PrimaryBuffer::Release() {
  // The count is copied first because m_refs no longer exists after the delete.
  int left = --m_refs;
  if (left == 0) delete this;
  return ULONG(left);
}

HRESULT PrimaryBuffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
  if (play) *play = 0;
  if (write) *write = 0;
  return DS_OK;
}

HRESULT PrimaryBuffer::GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) {
  if (!format && !written) return DSERR_INVALIDPARAM;
  if (!format) {
    *written = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  // A short caller structure receives just its first size bytes, and a larger one is filled no
  // further than a plain WAVEFORMATEX.
  DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
  memcpy(format, &m_device->PrimaryFormat(), n);
  if (written) *written = n;
  return DS_OK;
}

HRESULT PrimaryBuffer::GetVolume(LPLONG volume) {
  if (!volume) return DSERR_INVALIDPARAM;
  if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  *volume = m_volume;
  return DS_OK;
}

HRESULT PrimaryBuffer::GetStatus(LPDWORD status) {
  if (!status) return DSERR_INVALIDPARAM;
  *status = 0;
  return DS_OK;
}

HRESULT PrimaryBuffer::Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) {
  return DSERR_INVALIDCALL;  // nobody writes the mix directly
}

HRESULT PrimaryBuffer::Play(DWORD reserved, DWORD, DWORD flags) {
  if (reserved != 0) return DSERR_INVALIDPARAM;
  return DS_OK;  // the mix runs whenever buffers play
}

HRESULT PrimaryBuffer::SetCurrentPosition(DWORD) { return DSERR_INVALIDCALL; }

HRESULT PrimaryBuffer::SetFormat(LPCWAVEFORMATEX format) {
  if (!format) return DSERR_INVALIDPARAM;
  // The level is tested before the format, so a caller below DSSCL_PRIORITY gets
  // DSERR_PRIOLEVELNEEDED even for an unsupported format.
  if (m_device->CooperativeLevel() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  if (!AlFormatOf(*format)) return DSERR_BADFORMAT;
  return m_device->SetPrimaryFormat(*format);
}

HRESULT PrimaryBuffer::SetVolume(LONG volume) {
  if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  m_volume = volume;
  m_device->SetPrimaryGain(GainOfVolume(volume));
  return DS_OK;
}

HRESULT PrimaryBuffer::Stop() { return DS_OK; }

HRESULT PrimaryBuffer::Unlock(LPVOID, DWORD, LPVOID, DWORD) { return DSERR_INVALIDCALL; }

HRESULT PrimaryBuffer::Restore() { return DS_OK; }
