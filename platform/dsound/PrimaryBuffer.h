// The primary buffer: the device's output format and, with DSBCAPS_CTRL3D, the way to the
// 3D listener. It holds no memory of its own: it cannot be locked or positioned.
#pragma once

#include "dsound.h"

class AlDevice;

class PrimaryBuffer final : public IDirectSoundBuffer {
 public:
  PrimaryBuffer(AlDevice* device, DWORD flags);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override;
  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override;
  HRESULT GetVolume(LPLONG volume) override;
  HRESULT GetStatus(LPDWORD status) override;
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* ptr1, LPDWORD bytes1, LPVOID* ptr2,
               LPDWORD bytes2, DWORD flags) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
  HRESULT SetCurrentPosition(DWORD position) override;
  HRESULT SetFormat(LPCWAVEFORMATEX format) override;
  HRESULT SetVolume(LONG volume) override;
  HRESULT Stop() override;
  HRESULT Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) override;
  HRESULT Restore() override;

 private:
  ~PrimaryBuffer();

  AlDevice* m_device;
  DWORD m_flags;
  int m_refs = 1;
  LONG m_volume = 0;
};
