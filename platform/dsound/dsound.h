// DirectSound 8 stand-in on OpenAL Soft: the device, primary and secondary buffers,
// duplicated buffers, 3D buffers and the 3D listener, with the documented names, values and
// results.
//
// How it maps onto OpenAL:
// - The device is an OpenAL device with one context. The environment variable
//   ZRN_SOUND_DEVICE selects it: unset or empty = the default device (alcOpenDevice(NULL)),
//   "none" = no device, anything else = the OpenAL device of that name. A device that does
//   not exist, or OpenAL Soft's null backend ("No Output", which plays nothing), counts as no
//   audio output: DirectSoundCreate8 then fails with DSERR_NODRIVER.
// - A secondary buffer is one OpenAL source over an OpenAL buffer that holds a copy of the
//   buffer memory. Lock hands out the memory itself; Unlock uploads it into a fresh OpenAL
//   buffer and rebinds every source that shares the memory (duplicates share it), keeping
//   a playing source playing at its current sample. Buffers are static: no streaming.
// - Stop pauses in place and Play resumes (or just changes the looping flag of a buffer that
//   is already playing); SetCurrentPosition moves the play cursor.
// - Volume in hundredths of a decibel: gain = 10^(volume / 2000).
// - Buffers without DSBCAPS_CTRL3D play head-relative at the listener without attenuation.
//   3D buffers use the inverse-distance law clamped to [minimum, maximum] distance
//   (gain = min / (min + rolloff * (d - min))); the listener's rolloff factor is given to
//   every 3D source. DSBCAPS_MUTE3DATMAXDISTANCE silences a source farther than its
//   maximum distance (checked whenever the source, its distances or the listener move).
// - DirectSound is left-handed and OpenAL right-handed: every position, velocity and
//   orientation has its z negated on the way to OpenAL, so the stereo image is DirectSound's.
// - Buffers are never lost (Restore succeeds at once); HRTF is switched off; the HRTF 3D
//   algorithms are replaced by plain panning and report DS_NO_VIRTUALIZATION.
// - Releasing the device while buffers still exist keeps the OpenAL device open until the
//   last buffer is released, so such buffers stay safe to use.
// All calls are made from one thread.
#pragma once

#include "windef.h"
#include "mmsystem.h"

typedef float D3DVALUE;

// Results.
#define _FACDS 0x878
#define MAKE_DSHRESULT(code) MAKE_HRESULT(1, _FACDS, code)
#define DS_OK S_OK
#define DS_NO_VIRTUALIZATION MAKE_HRESULT(0, _FACDS, 10)
#define DSERR_ALLOCATED MAKE_DSHRESULT(10)
#define DSERR_CONTROLUNAVAIL MAKE_DSHRESULT(30)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL MAKE_DSHRESULT(50)
#define DSERR_GENERIC E_FAIL
#define DSERR_PRIOLEVELNEEDED MAKE_DSHRESULT(70)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT MAKE_DSHRESULT(100)
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_NODRIVER MAKE_DSHRESULT(120)
#define DSERR_ALREADYINITIALIZED MAKE_DSHRESULT(130)
#define DSERR_NOAGGREGATION ((HRESULT)0x80040110L)
#define DSERR_BUFFERLOST MAKE_DSHRESULT(150)
#define DSERR_OTHERAPPHASPRIO MAKE_DSHRESULT(160)
#define DSERR_UNINITIALIZED MAKE_DSHRESULT(170)
#define DSERR_NOINTERFACE E_NOINTERFACE

// Cooperative levels.
#define DSSCL_NORMAL 0x00000001
#define DSSCL_PRIORITY 0x00000002
#define DSSCL_EXCLUSIVE 0x00000003
#define DSSCL_WRITEPRIMARY 0x00000004

// Buffer capabilities.
#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_LOCHARDWARE 0x00000004
#define DSBCAPS_LOCSOFTWARE 0x00000008
#define DSBCAPS_CTRL3D 0x00000010
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100
#define DSBCAPS_CTRLFX 0x00000200
#define DSBCAPS_STICKYFOCUS 0x00004000
#define DSBCAPS_GLOBALFOCUS 0x00008000
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000
#define DSBCAPS_MUTE3DATMAXDISTANCE 0x00020000
#define DSBCAPS_LOCDEFER 0x00040000

#define DSBPLAY_LOOPING 0x00000001

#define DSBSTATUS_PLAYING 0x00000001
#define DSBSTATUS_BUFFERLOST 0x00000002
#define DSBSTATUS_LOOPING 0x00000004

#define DSBLOCK_FROMWRITECURSOR 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002

#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF
#define DSBVOLUME_MIN -10000
#define DSBVOLUME_MAX 0

// 3D settings.
#define DS3D_IMMEDIATE 0x00000000
#define DS3D_DEFERRED 0x00000001
#define DS3DMODE_NORMAL 0x00000000
#define DS3DMODE_HEADRELATIVE 0x00000001
#define DS3DMODE_DISABLE 0x00000002
#define DS3D_MINDISTANCEFACTOR 1.175494351e-38f
#define DS3D_DEFAULTDISTANCEFACTOR 1.0f
#define DS3D_MINROLLOFFFACTOR 0.0f
#define DS3D_MAXROLLOFFFACTOR 10.0f
#define DS3D_DEFAULTROLLOFFFACTOR 1.0f
#define DS3D_MINDOPPLERFACTOR 0.0f
#define DS3D_MAXDOPPLERFACTOR 10.0f
#define DS3D_DEFAULTDOPPLERFACTOR 1.0f
#define DS3D_DEFAULTMINDISTANCE 1.0f
#define DS3D_DEFAULTMAXDISTANCE 1000000000.0f

extern const GUID IID_IDirectSound8;
extern const GUID IID_IDirectSoundBuffer;
extern const GUID IID_IDirectSound3DBuffer;
extern const GUID IID_IDirectSound3DListener;
extern const GUID DSDEVID_DefaultPlayback;
extern const GUID DS3DALG_DEFAULT;  // all zero
extern const GUID DS3DALG_NO_VIRTUALIZATION;
extern const GUID DS3DALG_HRTF_FULL;
extern const GUID DS3DALG_HRTF_LIGHT;

typedef struct _DSBUFFERDESC {
  DWORD dwSize;          // sizeof(DSBUFFERDESC), or 36, the record's size on 32-bit systems
  DWORD dwFlags;
  DWORD dwBufferBytes;   // 0 for the primary buffer
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;  // null for the primary buffer
  GUID guid3DAlgorithm;
} DSBUFFERDESC, *LPDSBUFFERDESC;
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;
#define DSBUFFERDESC_SIZE32 36

struct IDirectSoundBuffer;
struct IDirectSound3DBuffer;
struct IDirectSound3DListener;

struct IDirectSound8 {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;  // the remaining count
  virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** out,
                                    void* outer) = 0;
  virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original,
                                       IDirectSoundBuffer** out) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;

 protected:
  ~IDirectSound8() = default;
};

struct IDirectSoundBuffer {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Play and write cursors in bytes.
  virtual HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) = 0;
  virtual HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) = 0;
  virtual HRESULT GetVolume(LPLONG volume) = 0;
  virtual HRESULT GetStatus(LPDWORD status) = 0;
  virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* ptr1, LPDWORD bytes1, LPVOID* ptr2,
                       LPDWORD bytes2, DWORD flags) = 0;
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  virtual HRESULT SetFormat(LPCWAVEFORMATEX format) = 0;
  virtual HRESULT SetVolume(LONG volume) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) = 0;
  virtual HRESULT Restore() = 0;

 protected:
  ~IDirectSoundBuffer() = default;
};
typedef IDirectSoundBuffer IDirectSoundBuffer8;

struct IDirectSound3DBuffer {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) = 0;
  virtual HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) = 0;
  virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
  virtual HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
  virtual HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;

 protected:
  ~IDirectSound3DBuffer() = default;
};
typedef IDirectSound3DBuffer IDirectSound3DBuffer8;

struct IDirectSound3DListener {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetDistanceFactor(D3DVALUE factor, DWORD apply) = 0;
  virtual HRESULT SetDopplerFactor(D3DVALUE factor, DWORD apply) = 0;
  virtual HRESULT SetOrientation(D3DVALUE frontX, D3DVALUE frontY, D3DVALUE frontZ,
                                 D3DVALUE topX, D3DVALUE topY, D3DVALUE topZ,
                                 DWORD apply) = 0;
  virtual HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
  virtual HRESULT SetRolloffFactor(D3DVALUE factor, DWORD apply) = 0;
  virtual HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
  // Applies every setting made with DS3D_DEFERRED, on the listener and on every 3D buffer.
  virtual HRESULT CommitDeferredSettings() = 0;

 protected:
  ~IDirectSound3DListener() = default;
};
typedef IDirectSound3DListener IDirectSound3DListener8;

typedef IDirectSound8* LPDIRECTSOUND8;
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;
typedef IDirectSound3DBuffer* LPDIRECTSOUND3DBUFFER;
typedef IDirectSound3DListener* LPDIRECTSOUND3DLISTENER;

// device: null, an all-zero GUID or DSDEVID_DefaultPlayback (the device chosen as above).
HRESULT WINAPI DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* out, void* outer);
