// A DirectSound secondary buffer as one OpenAL source. The buffer memory is shared with
// its duplicates (SampleMemory); Unlock uploads it into a fresh OpenAL buffer and rebinds
// every source that plays it. Stop keeps the play position, Play resumes from it.
#pragma once

#include <AL/al.h>

#include "dsound.h"

class AlDevice;
class SecondaryBuffer;

// The bytes of a buffer and their OpenAL copy, shared by a buffer and its duplicates.
struct SampleMemory {
  BYTE* bytes = nullptr;
  DWORD size = 0;
  WAVEFORMATEX format = {};
  ALenum alFormat = 0;
  ALuint alBuffer = 0;  // the uploaded copy; 0 before the first upload
  bool stale = true;    // the bytes changed since the upload
  int refs = 0;
  SecondaryBuffer* users = nullptr;  // intrusive list through SecondaryBuffer
};

class SecondaryBuffer final : public IDirectSoundBuffer {
 public:
  // Checks the description and creates the buffer; hr may be DS_NO_VIRTUALIZATION.
  static HRESULT Create(AlDevice* device, LPCDSBUFFERDESC desc, SecondaryBuffer** out);
  // A new buffer over the same memory, with the original's volume and 3D settings.
  static HRESULT Duplicate(SecondaryBuffer* original, SecondaryBuffer** out);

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

  DWORD Flags() const { return m_flags; }
  // The listener moved or changed its rolloff (AlDevice::ListenerPart bits): the settings
  // that depend on them again.
  void ListenerChanged(unsigned what);
  // Applies the deferred 3D settings.
  void CommitDeferred();

  SecondaryBuffer* m_nextOnDevice = nullptr;  // AlDevice's list
  SecondaryBuffer* m_nextUser = nullptr;      // SampleMemory's list

 private:
  struct Params3D {
    float position[3];
    float velocity[3];
    float minDistance;
    float maxDistance;
    DWORD mode;
  };

  class Buffer3D final : public IDirectSound3DBuffer {
   public:
    explicit Buffer3D(SecondaryBuffer* owner) : m_owner(owner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT SetMode(DWORD mode, DWORD apply) override;
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;

   private:
    HRESULT Changed(DWORD apply);
    SecondaryBuffer* m_owner;
  };

  SecondaryBuffer(AlDevice* device, SampleMemory* memory, DWORD flags, ALuint source);
  ~SecondaryBuffer();

  // Uploads the shared memory and rebinds every source that plays it.
  static bool Upload(SampleMemory* memory);
  // Puts this source on the memory's current OpenAL buffer, keeping its play state.
  void Rebind();
  // Hands the 3D settings (or the 2D defaults) and the gain to OpenAL.
  void Apply();
  void ApplyGain();
  bool MutedByDistance() const;
  DWORD FrameBytes() const { return m_memory->format.nBlockAlign; }

  AlDevice* m_device;
  SampleMemory* m_memory;
  DWORD m_flags;
  ALuint m_source;
  ALuint m_boundBuffer = 0;
  int m_refs = 1;
  LONG m_volume = 0;          // hundredths of a decibel
  ALint m_startFrame = 0;     // where the next Play starts while stopped
  bool m_looping = false;
  Params3D m_current;
  Params3D m_pending;
  Buffer3D m_buffer3D;
};
