/*
 * Turns DirectSound buffer and 3D calls into operations on OpenAL sources. The constructor links
 * each object into two lists, the device's and its sample memory's, and the destructor takes it
 * out of both. Sample data travels from the pointers given by Lock through Unlock and Upload to a
 * Rebind of each user of the memory. The 3D setters write m_pending, and for immediate changes
 * m_current too; OpenAL is fed from m_current alone. Code that talks to OpenAL calls MakeCurrent
 * first, since al functions act on the current context.
 */
#include "SecondaryBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "AlDevice.h"

namespace {

void Set(float v[3], float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

float Distance(const float a[3], const float b[3]) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// The description is checked in full before anything is allocated, so these early returns have
// nothing to free.
HRESULT SecondaryBuffer::Create(AlDevice* device, LPCDSBUFFERDESC desc, SecondaryBuffer** out) {
  *out = nullptr;
  if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
  if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
    return DSERR_INVALIDPARAM;
  const WAVEFORMATEX& format = *desc->lpwfxFormat;
  ALenum alFormat = AlFormatOf(format);
  if (!alFormat) return DSERR_BADFORMAT;

  // DS_NO_VIRTUALIZATION is a success code: it is kept until the end and returned together with a
  // working buffer.
  HRESULT result = DS_OK;
  bool is3D = (desc->dwFlags & DSBCAPS_CTRL3D) != 0;
  if (is3D) {
    // 3D buffers take mono data only.
    if (format.nChannels != 1) return DSERR_INVALIDPARAM;
    const GUID& algorithm = desc->guid3DAlgorithm;
    if (SameGuid(algorithm, DS3DALG_HRTF_FULL) || SameGuid(algorithm, DS3DALG_HRTF_LIGHT))
      result = DS_NO_VIRTUALIZATION;  // played with plain panning
    else if (!SameGuid(algorithm, DS3DALG_DEFAULT) &&
             !SameGuid(algorithm, DS3DALG_NO_VIRTUALIZATION))
      return DSERR_INVALIDPARAM;
  } else if (!SameGuid(desc->guid3DAlgorithm, DS3DALG_DEFAULT)) {
    return DSERR_INVALIDPARAM;
  }

  SampleMemory* memory = new (std::nothrow) SampleMemory();
  if (!memory) return DSERR_OUTOFMEMORY;
  memory->bytes = new (std::nothrow) BYTE[desc->dwBufferBytes];
  if (!memory->bytes) {
    delete memory;
    return DSERR_OUTOFMEMORY;
  }
  memory->size = desc->dwBufferBytes;
  memory->format = format;
  // Only the fixed WAVEFORMATEX part is copied, so the count of extra bytes after it must be zero.
  memory->format.cbSize = 0;
  memory->alFormat = alFormat;
  // The buffer starts silent: 8-bit samples are unsigned with their midpoint at 0x80, wider PCM
  // samples are signed around 0.
  memset(memory->bytes, format.wBitsPerSample == 8 ? 0x80 : 0, memory->size);

  device->MakeCurrent();
  // Clears any earlier error, so the check below reports on alGenSources alone.
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) {
    delete[] memory->bytes;
    delete memory;
    return DSERR_OUTOFMEMORY;
  }
  // Until this constructor has run, the memory has no users and each failure path must free it by
  // hand. Afterwards its reference count does that.
  SecondaryBuffer* buffer = new (std::nothrow) SecondaryBuffer(device, memory, desc->dwFlags, source);
  if (!buffer) {
    alDeleteSources(1, &source);
    delete[] memory->bytes;
    delete memory;
    return DSERR_OUTOFMEMORY;
  }
  buffer->Apply();
  *out = buffer;
  return result;
}

// The play position and looping flag are not carried over: the duplicate starts stopped at frame
// 0. The constructor adds it to the shared memory, taking refs from 1 to 2 for a first duplicate.
HRESULT SecondaryBuffer::Duplicate(SecondaryBuffer* original, SecondaryBuffer** out) {
  *out = nullptr;
  AlDevice* device = original->m_device;
  device->MakeCurrent();
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) return DSERR_OUTOFMEMORY;
  SecondaryBuffer* buffer =
      new (std::nothrow) SecondaryBuffer(device, original->m_memory, original->m_flags, source);
  if (!buffer) {
    alDeleteSources(1, &source);
    return DSERR_OUTOFMEMORY;
  }
  buffer->m_volume = original->m_volume;
  buffer->m_current = original->m_current;
  buffer->m_pending = original->m_pending;
  buffer->Apply();
  // Attaches the copy that is already uploaded. If there is none yet, both buffer names are 0 and
  // nothing happens; the next Upload will reach this object through the users list.
  buffer->Rebind();
  *out = buffer;
  return DS_OK;
}

SecondaryBuffer::SecondaryBuffer(AlDevice* device, SampleMemory* memory, DWORD flags,
                                 ALuint source)
    : m_device(device), m_memory(memory), m_flags(flags), m_source(source), m_buffer3D(this) {
  device->AddRef();
  device->Register(this);
  // refs equals the length of the users list, as both change together here and in the destructor.
  ++memory->refs;
  m_nextUser = memory->users;
  memory->users = this;
  Set(m_current.position, 0, 0, 0);
  Set(m_current.velocity, 0, 0, 0);
  m_current.minDistance = DS3D_DEFAULTMINDISTANCE;
  m_current.maxDistance = DS3D_DEFAULTMAXDISTANCE;
  m_current.mode = DS3DMODE_NORMAL;
  m_pending = m_current;
}

SecondaryBuffer::~SecondaryBuffer() {
  m_device->MakeCurrent();
  alSourceStop(m_source);
  // OpenAL refuses to delete a buffer that is still attached to a source, so the source lets go
  // before the memory may be freed below.
  alSourcei(m_source, AL_BUFFER, 0);
  alDeleteSources(1, &m_source);
  // link addresses the pointer that leads to the current entry, so removing the head works like
  // removing any other entry.
  for (SecondaryBuffer** link = &m_memory->users; *link; link = &(*link)->m_nextUser) {
    if (*link == this) {
      *link = m_nextUser;
      break;
    }
  }
  if (--m_memory->refs == 0) {
    if (m_memory->alBuffer) alDeleteBuffers(1, &m_memory->alBuffer);
    delete[] m_memory->bytes;
    delete m_memory;
  }
  // Unregister comes before Release, which may give up the last reference to the device.
  m_device->Unregister(this);
  m_device->Release();
}

HRESULT SecondaryBuffer::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (SameGuid(iid, IID_IDirectSoundBuffer)) {
    *out = static_cast<IDirectSoundBuffer*>(this);
  } else if (SameGuid(iid, IID_IDirectSound3DBuffer) && (m_flags & DSBCAPS_CTRL3D)) {
    *out = static_cast<IDirectSound3DBuffer*>(&m_buffer3D);
  } else {
    return E_NOINTERFACE;
  }
  // Both interfaces count on this object, so one AddRef serves whichever was handed out.
  AddRef();
  return S_OK;
}

ULONG SecondaryBuffer::AddRef() { return ULONG(++m_refs); }

ULONG SecondaryBuffer::Release() {
  int left = --m_refs;
  if (left == 0) delete this;
  return ULONG(left);
}

HRESULT SecondaryBuffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
  // While not playing, the position is the saved start frame. With 4-byte frames, frame 1000 is
  // reported as byte 4000.
  DWORD position = DWORD(m_startFrame) * FrameBytes();
  m_device->MakeCurrent();
  ALint state = AL_STOPPED;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) {
    ALint frame = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &frame);
    position = DWORD(frame) * FrameBytes();
  }
  if (play) *play = position;
  if (write) *write = position;  // the data is uploaded at Unlock: any byte may be written
  return DS_OK;
}

HRESULT SecondaryBuffer::GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) {
  if (!format && !written) return DSERR_INVALIDPARAM;
  if (!format) {
    *written = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
  memcpy(format, &m_memory->format, n);
  if (written) *written = n;
  return DS_OK;
}

HRESULT SecondaryBuffer::GetVolume(LPLONG volume) {
  if (!volume) return DSERR_INVALIDPARAM;
  if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  *volume = m_volume;
  return DS_OK;
}

HRESULT SecondaryBuffer::GetStatus(LPDWORD status) {
  if (!status) return DSERR_INVALIDPARAM;
  m_device->MakeCurrent();
  // A non-looping source that reaches its end becomes AL_STOPPED by itself, so the playing bit
  // disappears without a call to Stop.
  ALint state = AL_STOPPED;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  *status = 0;
  if (state == AL_PLAYING) *status = DSBSTATUS_PLAYING | (m_looping ? DSBSTATUS_LOOPING : 0);
  return DS_OK;
}

HRESULT SecondaryBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* ptr1, LPDWORD bytes1,
                              LPVOID* ptr2, LPDWORD bytes2, DWORD flags) {
  if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
  DWORD size = m_memory->size;
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
  // The write cursor replaces the caller's offset, and it is still subject to the range check
  // below.
  if (flags & DSBLOCK_FROMWRITECURSOR) {
    DWORD write = 0;
    GetCurrentPosition(nullptr, &write);
    offset = write;
  }
  if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
  // A range past the end wraps to the start. With size 1000, offset 800 and 500 bytes, the first
  // part is 200 bytes at 800 and the second 300 bytes at 0.
  DWORD first = std::min(bytes, size - offset);
  *ptr1 = m_memory->bytes + offset;
  *bytes1 = first;
  DWORD second = bytes - first;
  if (ptr2) *ptr2 = second ? m_memory->bytes : nullptr;
  // A caller that passes no ptr2 is told 0, since it has no pointer to the wrapped part.
  if (bytes2) *bytes2 = ptr2 ? second : 0;
  return DS_OK;
}

HRESULT SecondaryBuffer::Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) {
  BYTE* begin = m_memory->bytes;
  BYTE* end = begin + m_memory->size;
  BYTE* p1 = static_cast<BYTE*>(ptr1);
  // The pointers and counts are only checked against the memory; they don't narrow the upload,
  // which takes the whole buffer.
  if (!p1 || p1 < begin || p1 + bytes1 > end) return DSERR_INVALIDPARAM;
  BYTE* p2 = static_cast<BYTE*>(ptr2);
  if (p2 && (p2 < begin || p2 + bytes2 > end)) return DSERR_INVALIDPARAM;
  // Marked before the upload, so that after a failure the flag stays set and Play tries again.
  m_memory->stale = true;
  return Upload(m_memory) ? DS_OK : DSERR_OUTOFMEMORY;
}

HRESULT SecondaryBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
  if (reserved != 0) return DSERR_INVALIDPARAM;
  if (m_device->CooperativeLevel() == 0) return DSERR_PRIOLEVELNEEDED;
  if (m_memory->stale && !Upload(m_memory)) return DSERR_OUTOFMEMORY;
  m_device->MakeCurrent();
  m_looping = (flags & DSBPLAY_LOOPING) != 0;
  alSourcei(m_source, AL_LOOPING, m_looping ? AL_TRUE : AL_FALSE);
  ALint state = AL_STOPPED;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return DS_OK;  // a playing buffer only takes the new flags
  if (!m_boundBuffer) return DS_OK;       // less than one frame of data: nothing to hear
  // An offset set on a source that isn't playing takes effect at the next alSourcePlay, so it has
  // to come first.
  alSourcei(m_source, AL_SAMPLE_OFFSET, m_startFrame);
  alSourcePlay(m_source);
  // The saved position is used once. If the sound runs to its end, the following Play starts from
  // the beginning; Stop stores a new position.
  m_startFrame = 0;
  return DS_OK;
}

HRESULT SecondaryBuffer::SetCurrentPosition(DWORD position) {
  if (position >= m_memory->size) return DSERR_INVALIDPARAM;
  // Rounds down to a whole frame: byte 4003 with 4-byte frames becomes frame 1000.
  ALint frame = ALint(position / FrameBytes());
  m_device->MakeCurrent();
  ALint state = AL_STOPPED;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  // A playing source jumps at once; otherwise the frame waits for the next Play.
  if (state == AL_PLAYING)
    alSourcei(m_source, AL_SAMPLE_OFFSET, frame);
  else
    m_startFrame = frame;
  return DS_OK;
}

HRESULT SecondaryBuffer::SetFormat(LPCWAVEFORMATEX) { return DSERR_INVALIDCALL; }

HRESULT SecondaryBuffer::SetVolume(LONG volume) {
  if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  m_volume = volume;
  ApplyGain();
  return DS_OK;
}

HRESULT SecondaryBuffer::Stop() {
  m_device->MakeCurrent();
  ALint state = AL_STOPPED;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  // Returning here keeps a second Stop from overwriting the saved position.
  if (state != AL_PLAYING) return DS_OK;
  ALint frame = 0;
  // The offset must be read before alSourceStop, because a stopped source reports 0.
  alGetSourcei(m_source, AL_SAMPLE_OFFSET, &frame);
  alSourceStop(m_source);
  m_startFrame = frame;  // the next Play resumes here
  return DS_OK;
}

HRESULT SecondaryBuffer::Restore() { return DS_OK; }

bool SecondaryBuffer::Upload(SampleMemory* memory) {
  // The device is reached through a user of the memory, so at least one must exist.
  if (!memory->users) return false;
  memory->users->m_device->MakeCurrent();
  DWORD frame = memory->format.nBlockAlign;
  // Only whole frames are uploaded: 1003 bytes of 4-byte frames give 1000. Below one frame the
  // result is 0, fresh stays 0 and the sources end up with no buffer.
  ALsizei bytes = ALsizei(memory->size / frame * frame);
  ALuint fresh = 0;
  if (bytes > 0) {
    alGetError();
    alGenBuffers(1, &fresh);
    if (alGetError() != AL_NO_ERROR) return false;
    alBufferData(fresh, memory->alFormat, memory->bytes, bytes, ALsizei(memory->format.nSamplesPerSec));
    // On failure the previous copy stays in place and attached, and stale remains set.
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &fresh);
      return false;
    }
  }
  ALuint old = memory->alBuffer;
  // The new name must be stored before the loop, since Rebind reads it from the memory.
  memory->alBuffer = fresh;
  memory->stale = false;
  for (SecondaryBuffer* user = memory->users; user; user = user->m_nextUser) user->Rebind();
  // The old buffer can go only after each source has moved off it.
  if (old) alDeleteBuffers(1, &old);
  return true;
}

void SecondaryBuffer::Rebind() {
  if (m_boundBuffer == m_memory->alBuffer) return;
  m_device->MakeCurrent();
  ALint state = AL_STOPPED, frame = 0;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) alGetSourcei(m_source, AL_SAMPLE_OFFSET, &frame);
  // OpenAL doesn't allow AL_BUFFER to change on a playing source, so it is stopped, switched and
  // restarted at the saved frame. m_startFrame isn't touched, so a stopped buffer keeps its resume
  // point.
  alSourceStop(m_source);
  alSourcei(m_source, AL_BUFFER, ALint(m_memory->alBuffer));
  m_boundBuffer = m_memory->alBuffer;
  if (state == AL_PLAYING && m_boundBuffer) {
    alSourcei(m_source, AL_SAMPLE_OFFSET, frame);
    alSourcePlay(m_source);
  }
}

bool SecondaryBuffer::MutedByDistance() const {
  if (!(m_flags & DSBCAPS_CTRL3D) || !(m_flags & DSBCAPS_MUTE3DATMAXDISTANCE)) return false;
  if (m_current.mode == DS3DMODE_DISABLE) return false;
  static const float origin[3] = {0, 0, 0};
  // A head-relative position is already measured from the listener, so its distance is taken from
  // the origin. At (3, 0, 4) that is 5: muted with a maximum of 4.5, still audible with exactly 5.
  const float* from = m_current.mode == DS3DMODE_HEADRELATIVE ? origin
                                                              : m_device->ListenerSettings().position;
  return Distance(m_current.position, from) > m_current.maxDistance;
}

void SecondaryBuffer::ApplyGain() {
  m_device->MakeCurrent();
  // Muting changes the source gain and leaves m_volume alone, so the set level returns once the
  // source is back in range.
  alSourcef(m_source, AL_GAIN, MutedByDistance() ? 0.0f : GainOfVolume(m_volume));
}

void SecondaryBuffer::Apply() {
  m_device->MakeCurrent();
  const Params3D& p = m_current;
  static const ALfloat zero[3] = {0, 0, 0};
  if (!(m_flags & DSBCAPS_CTRL3D) || p.mode == DS3DMODE_DISABLE) {
    // No 3D processing: at the listener, full level.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcefv(m_source, AL_POSITION, zero);
    alSourcefv(m_source, AL_VELOCITY, zero);
    // A rolloff of 0 turns distance attenuation off, which also undoes the value left by an
    // earlier 3D mode.
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
  } else {
    ALfloat v[3];
    alSourcei(m_source, AL_SOURCE_RELATIVE, p.mode == DS3DMODE_HEADRELATIVE ? AL_TRUE : AL_FALSE);
    // DirectSound's axes are left-handed and OpenAL's right-handed, so vectors go through
    // ToAlVector instead of being passed as they are.
    ToAlVector(p.position, v);
    alSourcefv(m_source, AL_POSITION, v);
    ToAlVector(p.velocity, v);
    alSourcefv(m_source, AL_VELOCITY, v);
    alSourcef(m_source, AL_REFERENCE_DISTANCE, p.minDistance);
    alSourcef(m_source, AL_MAX_DISTANCE, p.maxDistance);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, m_device->ListenerSettings().rolloff);
  }
  ApplyGain();
}

void SecondaryBuffer::ListenerChanged(unsigned what) {
  if (!(m_flags & DSBCAPS_CTRL3D) || m_current.mode == DS3DMODE_DISABLE) return;
  // Rolloff is a listener setting in DirectSound but a source property in OpenAL, so a change has
  // to be written to each 3D source.
  if (what & AlDevice::kListenerRolloff) {
    m_device->MakeCurrent();
    alSourcef(m_source, AL_ROLLOFF_FACTOR, m_device->ListenerSettings().rolloff);
  }
  // OpenAL follows listener movement itself; only the muting worked out here must be evaluated
  // again.
  if ((what & AlDevice::kListenerPosition) && (m_flags & DSBCAPS_MUTE3DATMAXDISTANCE))
    ApplyGain();
}

void SecondaryBuffer::CommitDeferred() {
  // Copies the whole set, which loses no immediate change because those are written to m_pending
  // as well.
  m_current = m_pending;
  if (m_flags & DSBCAPS_CTRL3D) Apply();
}

// The 3D interface shares the buffer's reference count.

HRESULT SecondaryBuffer::Buffer3D::QueryInterface(REFIID iid, void** out) {
  return m_owner->QueryInterface(iid, out);
}

ULONG SecondaryBuffer::Buffer3D::AddRef() { return m_owner->AddRef(); }

ULONG SecondaryBuffer::Buffer3D::Release() { return m_owner->Release(); }

HRESULT SecondaryBuffer::Buffer3D::Changed(DWORD apply) {
  // Setters store their value before calling this, as Apply reads m_current. For a deferred change
  // OpenAL keeps its old settings until CommitDeferred.
  if (apply == DS3D_IMMEDIATE) m_owner->Apply();
  return DS_OK;
}

HRESULT SecondaryBuffer::Buffer3D::SetMaxDistance(D3DVALUE distance, DWORD apply) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(distance > 0.0f)) return DSERR_INVALIDPARAM;
  // An immediate change goes into both sets; if m_pending kept the old distance, the next commit
  // would bring it back.
  m_owner->m_pending.maxDistance = distance;
  if (apply == DS3D_IMMEDIATE) m_owner->m_current.maxDistance = distance;
  return Changed(apply);
}

HRESULT SecondaryBuffer::Buffer3D::SetMinDistance(D3DVALUE distance, DWORD apply) {
  if (!(distance > 0.0f)) return DSERR_INVALIDPARAM;
  m_owner->m_pending.minDistance = distance;
  if (apply == DS3D_IMMEDIATE) m_owner->m_current.minDistance = distance;
  return Changed(apply);
}

HRESULT SecondaryBuffer::Buffer3D::SetMode(DWORD mode, DWORD apply) {
  // The modes run from 0 to DS3DMODE_DISABLE and DWORD is unsigned, so one upper bound is enough.
  if (mode > DS3DMODE_DISABLE) return DSERR_INVALIDPARAM;
  m_owner->m_pending.mode = mode;
  if (apply == DS3D_IMMEDIATE) m_owner->m_current.mode = mode;
  return Changed(apply);
}

HRESULT SecondaryBuffer::Buffer3D::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
  Set(m_owner->m_pending.position, x, y, z);
  if (apply == DS3D_IMMEDIATE) Set(m_owner->m_current.position, x, y, z);
  // An immediate move goes through Apply and so through ApplyGain, which decides again whether the
  // source is beyond its maximum distance.
  return Changed(apply);
}

HRESULT SecondaryBuffer::Buffer3D::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
  // Velocity doesn't move the source; OpenAL uses it for the Doppler shift, and the position
  // changes only through SetPosition.
  Set(m_owner->m_pending.velocity, x, y, z);
  if (apply == DS3D_IMMEDIATE) Set(m_owner->m_current.velocity, x, y, z);
  return Changed(apply);
}
