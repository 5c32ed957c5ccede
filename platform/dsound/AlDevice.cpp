/*
 * Opens one OpenAL device and context, keeps both alive by reference count, and turns DirectSound
 * listener and primary buffer settings into OpenAL calls. Listener setters store each value in the
 * pending set, and in the current set too when it applies immediately; ApplyListener then sends
 * the parts named by its bits, reading only the current set. A commit copies pending over current,
 * lets every registered buffer commit, and sends everything. OpenAL listener calls act on
 * whichever context is current, so MakeCurrent has to run before them.
 */
#include "AlDevice.h"

#include <AL/alext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "SecondaryBuffer.h"

// Mirrors the context this class last made current, so MakeCurrent can skip the switch. The
// destructor clears it, or a later device at the same address would be taken for the current one.
AlDevice* AlDevice::s_current = nullptr;

namespace {

// OpenAL Soft's null backend plays nothing: it is no audio output.
const char kNullOutput[] = "No Output";
// OpenAL's speed of sound in metres per second.
const float kSpeedOfSound = 343.3f;

// Asks for HRTF to be off where the extension exists; null leaves the context at its defaults. The
// list is static because the returned pointer is used after this function ends.
const ALCint* ContextAttributes(ALCdevice* device) {
  static const ALCint noHrtf[] = {ALC_HRTF_SOFT, ALC_FALSE, 0};
  return alcIsExtensionPresent(device, "ALC_SOFT_HRTF") ? noHrtf : nullptr;
}

void Set(float v[3], float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

// One line on standard error for a device that cannot be used; the caller goes on silent.
HRESULT NoOutput(const char* chosen, const char* why) {
  fprintf(stderr, "DirectSound: no audio output (device \"%s\": %s); sound is off\n",
          chosen && *chosen ? chosen : "default", why);
  return DSERR_NODRIVER;
}

}  // namespace

// Zero doubles as "cannot be played". The block size must agree with the other fields: 16-bit
// stereo needs 2 * 16 / 8 = 4 bytes. nAvgBytesPerSec is not checked.
ALenum AlFormatOf(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return 0;
  if (f.nSamplesPerSec < 100 || f.nSamplesPerSec > 200000) return 0;
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return 0;
  if (f.nChannels == 1 && f.wBitsPerSample == 8) return AL_FORMAT_MONO8;
  if (f.nChannels == 1 && f.wBitsPerSample == 16) return AL_FORMAT_MONO16;
  if (f.nChannels == 2 && f.wBitsPerSample == 8) return AL_FORMAT_STEREO8;
  if (f.nChannels == 2 && f.wBitsPerSample == 16) return AL_FORMAT_STEREO16;
  return 0;
}

// On failure *out stays null and whatever was opened so far is closed, context before device. On
// success the caller holds the one reference the object starts with.
HRESULT AlDevice::Open(AlDevice** out) {
  *out = nullptr;
  const char* chosen = getenv("ZRN_SOUND_DEVICE");
  if (chosen && strcmp(chosen, "none") == 0) return NoOutput(chosen, "switched off");
  ALCdevice* device = alcOpenDevice(chosen && *chosen ? chosen : nullptr);
  if (!device) return NoOutput(chosen, "cannot be opened");
  // OpenAL Soft can open its null backend successfully, so a working handle does not prove there
  // is output; only the device name tells.
  const ALCchar* name = alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT")
                            ? alcGetString(device, ALC_ALL_DEVICES_SPECIFIER)
                            : alcGetString(device, ALC_DEVICE_SPECIFIER);
  if (name && strcmp(name, kNullOutput) == 0) {
    alcCloseDevice(device);
    return NoOutput(chosen, "plays nothing");
  }
  ALCcontext* context = alcCreateContext(device, ContextAttributes(device));
  if (!context) {
    alcCloseDevice(device);
    return NoOutput(chosen, "no context");
  }
  AlDevice* result = new (std::nothrow) AlDevice(device, context);
  if (!result) {
    alcDestroyContext(context);
    alcCloseDevice(device);
    return DSERR_OUTOFMEMORY;
  }
  // The distance model and the listener belong to the current context, so this must come before
  // both calls below.
  result->MakeCurrent();
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  result->ApplyListener(kListenerAll);
  *out = result;
  return DS_OK;
}

AlDevice::AlDevice(ALCdevice* device, ALCcontext* context)
    : m_device(device), m_context(context), m_primaryFormat(), m_listener(this) {
  // The primary buffer's format before anyone sets it.
  m_primaryFormat.wFormatTag = WAVE_FORMAT_PCM;
  // The derived fields must follow these: 2 channels * 8 bits / 8 = 2 bytes a block, and 22050 * 2
  // = 44100 bytes a second.
  m_primaryFormat.nChannels = 2;
  m_primaryFormat.nSamplesPerSec = 22050;
  m_primaryFormat.wBitsPerSample = 8;
  m_primaryFormat.nBlockAlign = 2;
  m_primaryFormat.nAvgBytesPerSec = 44100;
}

// A context must not be current while it is destroyed, and a device can be closed only once its
// contexts are gone; hence the order.
AlDevice::~AlDevice() {
  if (s_current == this) {
    alcMakeContextCurrent(nullptr);
    s_current = nullptr;
  }
  alcDestroyContext(m_context);
  alcCloseDevice(m_device);
}

void AlDevice::Release() {
  if (--m_refs == 0) delete this;
}

void AlDevice::MakeCurrent() {
  if (s_current == this) return;
  alcMakeContextCurrent(m_context);
  s_current = this;
}

// Records the format without checking it, and succeeds even when the device cannot be reset.
// cbSize is zeroed because extra bytes behind the caller's record are not copied.
HRESULT AlDevice::SetPrimaryFormat(const WAVEFORMATEX& format) {
  m_primaryFormat = format;
  m_primaryFormat.cbSize = 0;
  // The mixing rate follows the primary format where the device can be reset.
  typedef ALCboolean(ALC_APIENTRY * ResetFn)(ALCdevice*, const ALCint*);
  if (alcIsExtensionPresent(m_device, "ALC_SOFT_HRTF")) {
    ResetFn reset = reinterpret_cast<ResetFn>(alcGetProcAddress(m_device, "alcResetDeviceSOFT"));
    // A reset takes a fresh attribute list, so HRTF has to be switched off again here.
    ALCint attributes[] = {ALC_FREQUENCY, ALCint(format.nSamplesPerSec), ALC_HRTF_SOFT,
                           ALC_FALSE, 0};
    if (reset) reset(m_device, attributes);
  }
  return DS_OK;
}

// Listener gain scales every source in the context, which makes it act as the primary buffer's
// volume.
void AlDevice::SetPrimaryGain(float gain) {
  m_primaryGain = gain;
  MakeCurrent();
  alListenerf(AL_GAIN, gain);
}

// The list takes no reference, so a buffer must be unregistered before it is destroyed.
void AlDevice::Register(SecondaryBuffer* buffer) {
  buffer->m_nextOnDevice = m_buffers;
  m_buffers = buffer;
}

void AlDevice::Unregister(SecondaryBuffer* buffer) {
  // Walking the links rather than the buffers lets the head be removed like any other entry. An
  // unlisted buffer changes nothing.
  for (SecondaryBuffer** link = &m_buffers; *link; link = &(*link)->m_nextOnDevice) {
    if (*link == buffer) {
      *link = buffer->m_nextOnDevice;
      buffer->m_nextOnDevice = nullptr;
      return;
    }
  }
}

// Only addresses are compared, so nothing is read through a pointer that is not ours.
SecondaryBuffer* AlDevice::Find(IDirectSoundBuffer* buffer) {
  for (SecondaryBuffer* b = m_buffers; b; b = b->m_nextOnDevice)
    if (static_cast<IDirectSoundBuffer*>(b) == buffer) return b;
  return nullptr;
}

void AlDevice::ApplyListener(unsigned what) {
  MakeCurrent();
  const ListenerParams& p = m_listener.current;
  ALfloat v[6];
  if (what & kListenerPosition) {
    ToAlVector(p.position, v);
    alListenerfv(AL_POSITION, v);
  }
  if (what & kListenerVelocity) {
    ToAlVector(p.velocity, v);
    alListenerfv(AL_VELOCITY, v);
  }
  if (what & kListenerOrientation) {
    ToAlVector(p.front, v);
    ToAlVector(p.top, v + 3);
    alListenerfv(AL_ORIENTATION, v);
  }
  if (what & kListenerDoppler) {
    // With units of 0.01 m, the speed below becomes 343.3 / 0.01 = 34330 units a second.
    alDopplerFactor(p.doppler);
    // DirectSound's distance factor is metres per unit; OpenAL wants the speed in units.
    alSpeedOfSound(kSpeedOfSound / p.distanceFactor);
  }
  if (what & (kListenerPosition | kListenerRolloff))
    for (SecondaryBuffer* b = m_buffers; b; b = b->m_nextOnDevice) b->ListenerChanged(what);
}

// The listener.

AlDevice::ListenerObject::ListenerObject(AlDevice* device) : m_device(device) {
  Set(current.position, 0, 0, 0);
  Set(current.velocity, 0, 0, 0);
  Set(current.front, 0, 0, 1);
  Set(current.top, 0, 1, 0);
  current.rolloff = DS3D_DEFAULTROLLOFFFACTOR;
  current.doppler = DS3D_DEFAULTDOPPLERFACTOR;
  current.distanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
  pending = current;
}

HRESULT AlDevice::ListenerObject::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (!SameGuid(iid, IID_IDirectSound3DListener)) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  *out = static_cast<IDirectSound3DListener*>(this);
  return S_OK;
}

// The listener is a member of the device and has no count of its own; the number returned covers
// all holders of the device.
ULONG AlDevice::ListenerObject::AddRef() {
  m_device->AddRef();
  return ULONG(m_device->m_refs);
}

ULONG AlDevice::ListenerObject::Release() {
  // Worked out first, because the release below may delete the device and this listener with it.
  ULONG left = ULONG(m_device->m_refs - 1);
  m_device->Release();
  return left;
}

HRESULT AlDevice::ListenerObject::Changed(DWORD apply, unsigned what) {
  if (apply == DS3D_IMMEDIATE) m_device->ApplyListener(what);
  return DS_OK;
}

HRESULT AlDevice::ListenerObject::SetDistanceFactor(D3DVALUE factor, DWORD apply) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(factor >= DS3D_MINDISTANCEFACTOR)) return DSERR_INVALIDPARAM;
  // Immediate values go into pending as well; otherwise the next commit would bring back the older
  // value.
  pending.distanceFactor = factor;
  if (apply == DS3D_IMMEDIATE) current.distanceFactor = factor;
  return Changed(apply, kListenerDoppler);
}

HRESULT AlDevice::ListenerObject::SetDopplerFactor(D3DVALUE factor, DWORD apply) {
  if (!(factor >= DS3D_MINDOPPLERFACTOR && factor <= DS3D_MAXDOPPLERFACTOR))
    return DSERR_INVALIDPARAM;
  pending.doppler = factor;
  if (apply == DS3D_IMMEDIATE) current.doppler = factor;
  return Changed(apply, kListenerDoppler);
}

HRESULT AlDevice::ListenerObject::SetOrientation(D3DVALUE frontX, D3DVALUE frontY, D3DVALUE frontZ,
                                           D3DVALUE topX, D3DVALUE topY, D3DVALUE topZ,
                                           DWORD apply) {
  Set(pending.front, frontX, frontY, frontZ);
  Set(pending.top, topX, topY, topZ);
  if (apply == DS3D_IMMEDIATE) {
    Set(current.front, frontX, frontY, frontZ);
    Set(current.top, topX, topY, topZ);
  }
  return Changed(apply, kListenerOrientation);
}

HRESULT AlDevice::ListenerObject::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
  Set(pending.position, x, y, z);
  if (apply == DS3D_IMMEDIATE) Set(current.position, x, y, z);
  return Changed(apply, kListenerPosition);
}

HRESULT AlDevice::ListenerObject::SetRolloffFactor(D3DVALUE factor, DWORD apply) {
  if (!(factor >= DS3D_MINROLLOFFFACTOR && factor <= DS3D_MAXROLLOFFFACTOR))
    return DSERR_INVALIDPARAM;
  pending.rolloff = factor;
  if (apply == DS3D_IMMEDIATE) current.rolloff = factor;
  return Changed(apply, kListenerRolloff);
}

HRESULT AlDevice::ListenerObject::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
  Set(pending.velocity, x, y, z);
  if (apply == DS3D_IMMEDIATE) Set(current.velocity, x, y, z);
  return Changed(apply, kListenerVelocity);
}

HRESULT AlDevice::ListenerObject::CommitDeferredSettings() {
  // Replaced before the buffers commit, so one that reads ListenerSettings meanwhile sees the new
  // values.
  current = pending;
  for (SecondaryBuffer* b = m_device->m_buffers; b; b = b->m_nextOnDevice) b->CommitDeferred();
  m_device->ApplyListener(kListenerAll);
  return DS_OK;
}
