// The OpenAL device behind one DirectSound device: the context, the primary format, the
// cooperative level, the 3D listener and the secondary buffers that play on it. Reference
// counted: the DirectSound object, every buffer and every listener reference hold it, so the
// OpenAL device stays open while anything still uses it.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>
#include <cstring>

#include "dsound.h"

class SecondaryBuffer;

// A DirectSound vector (left-handed) as OpenAL (right-handed) takes it: z negated.
inline void ToAlVector(const float in[3], ALfloat out[3]) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = -in[2];
}

inline bool SameGuid(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }

// Hundredths of a decibel to an amplitude factor.
inline float GainOfVolume(LONG volume) { return std::pow(10.0f, float(volume) / 2000.0f); }

// The OpenAL format of a PCM wave format that this layer plays, or 0.
ALenum AlFormatOf(const WAVEFORMATEX& format);

class AlDevice {
 public:
  // Opens the device chosen by ZRN_SOUND_DEVICE (see dsound.h); DSERR_NODRIVER when there
  // is no audio output.
  static HRESULT Open(AlDevice** out);

  void AddRef() { ++m_refs; }
  void Release();
  // Makes this device's context the current OpenAL context.
  void MakeCurrent();

  DWORD CooperativeLevel() const { return m_level; }
  void SetCooperativeLevel(DWORD level) { m_level = level; }
  const WAVEFORMATEX& PrimaryFormat() const { return m_primaryFormat; }
  HRESULT SetPrimaryFormat(const WAVEFORMATEX& format);
  float PrimaryGain() const { return m_primaryGain; }
  void SetPrimaryGain(float gain);

  void Register(SecondaryBuffer* buffer);
  void Unregister(SecondaryBuffer* buffer);
  // The registered buffer behind an interface pointer, or null when it is none of ours.
  SecondaryBuffer* Find(IDirectSoundBuffer* buffer);

  enum ListenerPart : unsigned {
    kListenerPosition = 1,
    kListenerVelocity = 2,
    kListenerOrientation = 4,
    kListenerRolloff = 8,
    kListenerDoppler = 16,
    kListenerAll = 31
  };
  struct ListenerParams {
    float position[3];
    float velocity[3];
    float front[3];
    float top[3];
    float rolloff;
    float doppler;
    float distanceFactor;
  };
  // The settings in force.
  const ListenerParams& ListenerSettings() const { return m_listener.current; }
  IDirectSound3DListener* ListenerInterface() { return &m_listener; }

 private:
  class ListenerObject final : public IDirectSound3DListener {
   public:
    explicit ListenerObject(AlDevice* device);
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetDistanceFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetDopplerFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetOrientation(D3DVALUE frontX, D3DVALUE frontY, D3DVALUE frontZ, D3DVALUE topX,
                           D3DVALUE topY, D3DVALUE topZ, DWORD apply) override;
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT SetRolloffFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT CommitDeferredSettings() override;

    ListenerParams current;  // in force
    ListenerParams pending;  // the latest values, deferred ones included

   private:
    HRESULT Changed(DWORD apply, unsigned what);
    AlDevice* m_device;
  };

  AlDevice(ALCdevice* device, ALCcontext* context);
  ~AlDevice();
  // Hands the listener settings named by what (ListenerPart bits) to OpenAL and refreshes
  // what depends on them in every 3D buffer.
  void ApplyListener(unsigned what);

  static AlDevice* s_current;

  ALCdevice* m_device;
  ALCcontext* m_context;
  int m_refs = 1;
  DWORD m_level = 0;
  WAVEFORMATEX m_primaryFormat;
  float m_primaryGain = 1.0f;
  SecondaryBuffer* m_buffers = nullptr;  // intrusive list through SecondaryBuffer
  ListenerObject m_listener;
};
