// The DirectSound object: creates buffers on its OpenAL device and keeps the cooperative
// level; DirectSoundCreate8 opens the device.
#include <cstring>
#include <new>

#include "AlDevice.h"
#include "PrimaryBuffer.h"
#include "SecondaryBuffer.h"
#include "dsound.h"

const GUID IID_IDirectSound8 = {0xC50A7E93, 0xF395, 0x4834,
                                {0x9E, 0xF6, 0x7F, 0xA9, 0x9D, 0xE5, 0x09, 0x66}};
const GUID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE,
                                     {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE,
                                       {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE,
                                         {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID DSDEVID_DefaultPlayback = {0xDEF00000, 0x9C6D, 0x47ED,
                                      {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
const GUID DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID DS3DALG_NO_VIRTUALIZATION = {0xC241333F, 0x1C1B, 0x11D2,
                                        {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID DS3DALG_HRTF_FULL = {0xC2413340, 0x1C1B, 0x11D2,
                                {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID DS3DALG_HRTF_LIGHT = {0xC2413342, 0x1C1B, 0x11D2,
                                 {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};

namespace {

// Holds one device reference, taken over from AlDevice::Open rather than added, and gives it back
// on the last Release.
class DirectSound8 final : public IDirectSound8 {
 public:
  explicit DirectSound8(AlDevice* device) : m_device(device) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (!SameGuid(iid, IID_IDirectSound8)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *out = static_cast<IDirectSound8*>(this);
    return S_OK;
  }

  ULONG AddRef() override { return ULONG(++m_refs); }

  ULONG Release() override {
    // Kept in a local because the object may be gone by the time the count is returned.
    int left = --m_refs;
    if (left == 0) {
      m_device->Release();  // buffers still alive keep the OpenAL device open
      delete this;
    }
    return ULONG(left);
  }

  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** out,
                            void* outer) override {
    if (!desc || !out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    // Callers may use either of two record layouts, told apart by dwSize; any other size is
    // refused before the remaining fields are read.
    if (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != DSBUFFERDESC_SIZE32)
      return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      // The primary buffer stands for the device's own mix, whose format AlDevice keeps, so a
      // description that brings a size or a format is refused.
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
      PrimaryBuffer* primary = new (std::nothrow) PrimaryBuffer(m_device, desc->dwFlags);
      if (!primary) return DSERR_OUTOFMEMORY;
      *out = primary;
      return DS_OK;
    }
    // Create fills in a SecondaryBuffer pointer, and the assignment to *out converts it to the
    // interface pointer, so out cannot be passed straight through. On failure *out stays null.
    SecondaryBuffer* buffer = nullptr;
    HRESULT hr = SecondaryBuffer::Create(m_device, desc, &buffer);
    if (SUCCEEDED(hr)) *out = buffer;
    return hr;
  }

  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) override {
    if (!original || !out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    // The lookup turns the interface pointer into a registered buffer by address alone, so a
    // foreign pointer ends in an error without being used.
    SecondaryBuffer* source = m_device->Find(original);
    if (!source) return DSERR_INVALIDCALL;  // the primary buffer, or not one of ours
    SecondaryBuffer* copy = nullptr;
    HRESULT hr = SecondaryBuffer::Duplicate(source, &copy);
    if (SUCCEEDED(hr)) *out = copy;
    return hr;
  }

  // The range test relies on the DSSCL levels being consecutive numbers. The window must be
  // non-null but is not kept; the level is stored on the device.
  HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
    if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    m_device->SetCooperativeLevel(level);
    return DS_OK;
  }

 private:
  // Private, so the object can only be made with new and ends through Release.
  ~DirectSound8() = default;

  AlDevice* m_device;
  int m_refs = 1;
};

}  // namespace

// A null GUID pointer or one of the two GUIDs tested below means the default device. The real
// output is picked in AlDevice::Open, whose error is passed on unchanged.
HRESULT WINAPI DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* out, void* outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  if (device && !SameGuid(*device, DS3DALG_DEFAULT) && !SameGuid(*device, DSDEVID_DefaultPlayback))
    return DSERR_NODRIVER;
  AlDevice* core = nullptr;
  HRESULT hr = AlDevice::Open(&core);
  if (FAILED(hr)) return hr;
  DirectSound8* sound = new (std::nothrow) DirectSound8(core);
  if (!sound) {
    // Drops the only reference, which closes the OpenAL device just opened.
    core->Release();
    return DSERR_OUTOFMEMORY;
  }
  *out = sound;
  return DS_OK;
}
