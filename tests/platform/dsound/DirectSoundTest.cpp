// DirectSound on OpenAL Soft, heard through OpenAL Soft's wave writer: what plays, how loud,
// on which side, and the results the callers rely on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AlWaveOutput.h"
#include "dsound.h"
#include "windows.h"

namespace {

// Runs while the program's statics are set up, ahead of the tests, because OpenAL Soft settles on
// its output once per process. The first test asserts that it worked.
const bool kOutputInstalled = al_wave_output::Install();
// Stands for a window without being one: SetCooperativeLevel refuses a null handle, and these
// tests need no real window.
HWND const kWindow = reinterpret_cast<HWND>(1);
const float kPi = 3.14159265f;

using al_wave_output::Capture;

// Block size and byte rate are derived from the other fields so that they agree: 16-bit mono at
// 22050 Hz gives 2 bytes a frame and 44100 bytes a second.
WAVEFORMATEX Pcm(WORD channels, WORD bits, DWORD rate = 22050) {
  WAVEFORMATEX f = {};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.wBitsPerSample = bits;
  f.nSamplesPerSec = rate;
  f.nBlockAlign = WORD(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

// 16-bit frames of a 441 Hz sine (50 samples a period at 22050 Hz, so the buffer loops
// without a seam); for stereo, the right channel is silent.
std::vector<int16_t> Tone(WORD channels, size_t frames, float amplitude = 0.25f) {
  // All samples start at zero and the loop writes channel 0 alone, which leaves the right channel
  // of stereo data silent. To loop without a click, frames must be a multiple of 50; 1100 is 22
  // periods.
  std::vector<int16_t> s(frames * channels, 0);
  for (size_t i = 0; i < frames; ++i)
    s[i * channels] = int16_t(amplitude * 32767.0f * std::sin(2 * kPi * float(i % 50) / 50.0f));
  return s;
}

// One open device with the buffers a test makes; Finish lets it play, closes everything and
// returns what was heard.
class Session {
 public:
  // GoogleTest's ASSERT macros return from the function and cannot be used in a constructor, so a
  // failure here is recorded and the test goes on.
  Session() {
    EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    if (ds) {
      EXPECT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_PRIORITY), DS_OK);
    }
  }
  // Also covers tests that return early on a failed ASSERT; after Finish there is nothing left for
  // it to release.
  ~Session() { Close(); }

  // The session keeps the reference and releases it in Close, so callers must not release the
  // buffer themselves. On failure it records the error and returns null.
  IDirectSoundBuffer* Buffer(DWORD flags, WORD channels, const std::vector<int16_t>& samples,
                             const GUID& algorithm = DS3DALG_DEFAULT) {
    WAVEFORMATEX f = Pcm(channels, 16);
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = flags;
    desc.dwBufferBytes = DWORD(samples.size() * 2);
    desc.lpwfxFormat = &f;
    desc.guid3DAlgorithm = algorithm;
    IDirectSoundBuffer* b = nullptr;
    // Tests for success rather than DS_OK because DS_NO_VIRTUALIZATION is a success code too and
    // comes with a usable buffer.
    EXPECT_TRUE(SUCCEEDED(ds->CreateSoundBuffer(&desc, &b, nullptr)));
    if (!b) return nullptr;
    Fill(b, samples);
    buffers.push_back(b);
    return b;
  }

  // Writes the whole buffer, so samples must match its size exactly. It is static and separate
  // from Buffer so that a test can also refill a buffer that is playing. A failed ASSERT leaves
  // this function only, not the calling test.
  static void Fill(IDirectSoundBuffer* b, const std::vector<int16_t>& samples) {
    void* p1 = nullptr;
    DWORD n1 = 0;
    // Locking everything from offset 0 cannot wrap round the end, so there is no second part and
    // its pointers may be null.
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(n1, samples.size() * 2);
    memcpy(p1, samples.data(), n1);
    ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
  }

  IDirectSound3DListener* Listener() {
    // Later calls return the same listener, which belongs to the session and is released in Close.
    if (listener) return listener;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    // The 3D flag is required: a primary buffer made without it answers the listener query with
    // E_NOINTERFACE.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    IDirectSoundBuffer* primary = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener,
                                      reinterpret_cast<void**>(&listener)),
              S_OK);
    primary->Release();  // the listener outlives the buffer it came from
    return listener;
  }

  // The result is borrowed: it is valid only while b is, and the caller must not release it.
  static IDirectSound3DBuffer* As3D(IDirectSoundBuffer* b) {
    IDirectSound3DBuffer* b3 = nullptr;
    EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), S_OK);
    if (b3) b3->Release();  // shares the buffer's count; the buffer stays alive
    return b3;
  }

  // The sleep gives the sound real time to play. Everything is released before the capture is
  // read, so buffers and the listener of this session must not be used after this call.
  Capture Finish(DWORD milliseconds = 250) {
    Sleep(milliseconds);
    Close();
    Capture c;
    EXPECT_TRUE(al_wave_output::Read(&c));
    return c;
  }

  IDirectSound8* ds = nullptr;

 private:
  // Runs twice in a test that calls Finish, there and in the destructor. Clearing the list and the
  // pointers makes the second run do nothing.
  void Close() {
    for (IDirectSoundBuffer* b : buffers) b->Release();
    buffers.clear();
    if (listener) listener->Release();
    listener = nullptr;
    if (ds) ds->Release();
    ds = nullptr;
  }

  std::vector<IDirectSoundBuffer*> buffers;
  IDirectSound3DListener* listener = nullptr;
};

// Volume control has to be asked for at creation, since SetVolume fails with DSERR_CONTROLUNAVAIL
// without it. Buffers made with k3D must be mono.
const DWORD k2D = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
const DWORD k3D = DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;

// The engine's listener: at the origin, looking along +y with +z up. DirectSound takes the
// vectors as left-handed, so its right ear points along top x front = -x.
void EngineListener(IDirectSound3DListener* l, float rolloff = 1.0f) {
  // DS3D_IMMEDIATE applies each setting at once; deferred ones would wait for
  // CommitDeferredSettings.
  ASSERT_EQ(l->SetPosition(0, 0, 0, DS3D_IMMEDIATE), DS_OK);
  ASSERT_EQ(l->SetOrientation(0, 1, 0, 0, 0, 1, DS3D_IMMEDIATE), DS_OK);
  ASSERT_EQ(l->SetVelocity(0, 0, 0, DS3D_IMMEDIATE), DS_OK);
  ASSERT_EQ(l->SetRolloffFactor(rolloff, DS3D_IMMEDIATE), DS_OK);
}

struct Heard {
  double left, right;
  // The louder ear, so that a sound panned to one side is not judged by its quiet side.
  double Level() const { return std::max(left, right); }
};

Heard Steady(const Capture& c) {
  Heard h;
  c.SteadyRms(&h.left, &h.right);
  return h;
}

TEST(DirectSound, DeviceChoiceAndNoAudioOutput) {
  ASSERT_TRUE(kOutputInstalled);
  struct Case {
    const char* device;  // ZRN_SOUND_DEVICE, null = unset
    HRESULT expected;
  } cases[] = {
      {nullptr, DS_OK},
      {"", DS_OK},
      {"Wave File Writer", DS_OK},
      {"none", DSERR_NODRIVER},
      {"No Such Device", DSERR_NODRIVER},
  };
  for (const Case& c : cases) {
    if (c.device)
      setenv("ZRN_SOUND_DEVICE", c.device, 1);
    else
      unsetenv("ZRN_SOUND_DEVICE");
    // Starts as a non-null dummy, so the check below proves that a failed call sets the pointer to
    // null instead of leaving it alone.
    IDirectSound8* ds = reinterpret_cast<IDirectSound8*>(1);
    EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), c.expected) << (c.device ? c.device : "(unset)");
    EXPECT_EQ(ds != nullptr, c.expected == DS_OK);
    if (ds) {
      EXPECT_EQ(ds->Release(), 0u);
    }
  }
  // The environment is shared by the whole process, so the last device name must not reach the
  // tests that follow.
  unsetenv("ZRN_SOUND_DEVICE");
  IDirectSound8* ds = nullptr;
  // Any GUID that names no device will do here; this one happens to be an algorithm's.
  GUID other = DS3DALG_NO_VIRTUALIZATION;
  EXPECT_EQ(DirectSoundCreate8(&other, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(DirectSoundCreate8(&DSDEVID_DefaultPlayback, &ds, nullptr), DS_OK);
  ds->Release();
}

// OpenAL Soft's null backend opens but plays nothing: no audio output. OpenAL Soft chooses
// its backend once per process, so the check runs in a fresh copy of this program.
TEST(DirectSound, NullBackendIsNoAudioOutput) {
  // The test runs in two roles. With the variable set to "null" it is the child and checks the
  // device; otherwise it is the parent, which starts the child and judges its exit status.
  const char* drivers = getenv("ZRN_TEST_ALSOFT_DRIVERS");
  if (drivers && strcmp(drivers, "null") == 0) {
    IDirectSound8* ds = reinterpret_cast<IDirectSound8*>(1);
    EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    return;
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set after the fork, so it changes the child's environment alone, and execl passes it on to
    // the new program.
    setenv("ZRN_TEST_ALSOFT_DRIVERS", "null", 1);
    // /proc/self/exe is the running test program itself, and the filter limits the new process to
    // this one test.
    execl("/proc/self/exe", "test_platform_dsound",
          "--gtest_filter=DirectSound.NullBackendIsNoAudioOutput", static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and static destructors copied
    // from the parent, and 127 makes the parent's check fail.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so a crash is caught here. GoogleTest exits
  // with 0 only when its tests passed, so 0 below means the child's checks held.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DirectSound, BufferDescriptionsAreCheckedAsDirectSoundDoes) {
  IDirectSound8* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
  ASSERT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_PRIORITY), DS_OK);
  WAVEFORMATEX mono16 = Pcm(1, 16), stereo16 = Pcm(2, 16), mono8 = Pcm(1, 8);
  WAVEFORMATEX adpcm = Pcm(1, 16), bits24 = Pcm(1, 24), three = Pcm(3, 16);
  // The tag is the one difference from a valid 16-bit mono format, so the refusal must be due to
  // it.
  adpcm.wFormatTag = WAVE_FORMAT_ADPCM;
  // Each refused row is meant to fail for one reason. The 24-bit and 3-channel rows use 1002 bytes
  // because their frames are 3 and 6 bytes long: 1000 would not be a whole number of frames and
  // could be refused for that.
  struct Case {
    const char* what;
    DWORD size, flags, bytes;
    WAVEFORMATEX* format;
    GUID algorithm;
    HRESULT expected;
  } cases[] = {
      {"2D mono", sizeof(DSBUFFERDESC), k2D, 1000, &mono16, DS3DALG_DEFAULT, DS_OK},
      {"32-bit record size", DSBUFFERDESC_SIZE32, k2D, 1000, &mono16, DS3DALG_DEFAULT, DS_OK},
      {"2D mono 8-bit", sizeof(DSBUFFERDESC), k2D, 1000, &mono8, DS3DALG_DEFAULT, DS_OK},
      {"3D plain panning", sizeof(DSBUFFERDESC), k3D, 1000, &mono16, DS3DALG_NO_VIRTUALIZATION, DS_OK},
      {"3D HRTF replaced", sizeof(DSBUFFERDESC), k3D, 1000, &mono16, DS3DALG_HRTF_FULL,
       DS_NO_VIRTUALIZATION},
      {"bad record size", 20, k2D, 1000, &mono16, DS3DALG_DEFAULT, DSERR_INVALIDPARAM},
      {"no format", sizeof(DSBUFFERDESC), k2D, 1000, nullptr, DS3DALG_DEFAULT, DSERR_INVALIDPARAM},
      {"too small", sizeof(DSBUFFERDESC), k2D, 2, &mono16, DS3DALG_DEFAULT, DSERR_INVALIDPARAM},
      {"compressed", sizeof(DSBUFFERDESC), k2D, 1000, &adpcm, DS3DALG_DEFAULT, DSERR_BADFORMAT},
      {"24-bit", sizeof(DSBUFFERDESC), k2D, 1002, &bits24, DS3DALG_DEFAULT, DSERR_BADFORMAT},
      {"3 channels", sizeof(DSBUFFERDESC), k2D, 1002, &three, DS3DALG_DEFAULT, DSERR_BADFORMAT},
      {"3D stereo", sizeof(DSBUFFERDESC), k3D, 1000, &stereo16, DS3DALG_DEFAULT, DSERR_INVALIDPARAM},
      {"2D with algorithm", sizeof(DSBUFFERDESC), k2D, 1000, &mono16, DS3DALG_NO_VIRTUALIZATION,
       DSERR_INVALIDPARAM},
      {"primary with bytes", sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 1000, nullptr,
       DS3DALG_DEFAULT, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    DSBUFFERDESC desc = {};
    desc.dwSize = c.size;
    desc.dwFlags = c.flags;
    desc.dwBufferBytes = c.bytes;
    desc.lpwfxFormat = c.format;
    desc.guid3DAlgorithm = c.algorithm;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), c.expected) << c.what;
    // A buffer must come back exactly when the code is a success, which includes
    // DS_NO_VIRTUALIZATION for the replaced HRTF algorithm.
    EXPECT_EQ(b != nullptr, SUCCEEDED(c.expected)) << c.what;
    if (b) b->Release();
  }
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
  EXPECT_EQ(ds->SetCooperativeLevel(kWindow, 7), DSERR_INVALIDPARAM);
  EXPECT_EQ(ds->Release(), 0u);
}

TEST(DirectSound, PrimaryBufferFormatListenerAndLimits) {
  IDirectSound8* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
  WAVEFORMATEX f = Pcm(2, 16, 22050);
  // The format of the primary buffer can be set only at priority level, so the same call is tried
  // first at normal level, where it must fail, and then at priority level.
  ASSERT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_NORMAL), DS_OK);
  EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_PRIORITY), DS_OK);
  EXPECT_EQ(primary->SetFormat(&f), DS_OK);
  WAVEFORMATEX back = {};
  EXPECT_EQ(primary->GetFormat(&back, sizeof(back), nullptr), DS_OK);
  EXPECT_EQ(back.nSamplesPerSec, 22050u);
  EXPECT_EQ(back.nBlockAlign, 4);

  void* p = nullptr;
  DWORD n = 0;
  // The primary buffer gives no access to its memory, even at priority level.
  EXPECT_EQ(primary->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DSERR_INVALIDCALL);
  IDirectSound3DListener* listener = nullptr;
  EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)),
            E_NOINTERFACE);  // not created with DSBCAPS_CTRL3D
  EXPECT_EQ(primary->Release(), 0u);

  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
  ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)),
            S_OK);
  // The listener is used after this release, which checks that it keeps working without a
  // reference to its buffer.
  primary->Release();
  EXPECT_EQ(listener->SetRolloffFactor(8.3f, DS3D_IMMEDIATE), DS_OK);
  // DirectSound's rolloff factor ends at 10, so 8.3 is accepted above and 10.5 is refused.
  EXPECT_EQ(listener->SetRolloffFactor(10.5f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  listener->Release();

  // Secondary buffers: volume only with its control and in range; no primary duplicates.
  WAVEFORMATEX mono = Pcm(1, 16);
  // Has no flags at first, so volume and 3D control are both missing. The same description then
  // gets DSBCAPS_CTRLVOLUME for the second buffer.
  DSBUFFERDESC plain = {};
  plain.dwSize = sizeof(plain);
  plain.dwBufferBytes = 100;
  plain.lpwfxFormat = &mono;
  IDirectSoundBuffer* noVolume = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&plain, &noVolume, nullptr), DS_OK);
  EXPECT_EQ(noVolume->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  IDirectSound3DBuffer* b3 = nullptr;
  EXPECT_EQ(noVolume->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)),
            E_NOINTERFACE);
  plain.dwFlags = DSBCAPS_CTRLVOLUME;
  IDirectSoundBuffer* withVolume = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&plain, &withVolume, nullptr), DS_OK);
  // The range is -10000 to 0 in hundredths of a decibel, so -10001 and 1 are the nearest values
  // outside it.
  EXPECT_EQ(withVolume->SetVolume(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(withVolume->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(withVolume->SetVolume(-1000), DS_OK);
  LONG volume = 0;
  EXPECT_EQ(withVolume->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, -1000);
  IDirectSoundBuffer* copy = nullptr;
  // Turns the description back into a plain primary buffer, and primary, already released above,
  // is free to take the new one.
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
  EXPECT_EQ(ds->DuplicateSoundBuffer(primary, &copy), DSERR_INVALIDCALL);
  ASSERT_EQ(ds->DuplicateSoundBuffer(withVolume, &copy), DS_OK);
  EXPECT_EQ(copy->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, -1000);  // a duplicate starts with the original's settings
  copy->Release();
  primary->Release();
  withVolume->Release();
  noVolume->Release();
  EXPECT_EQ(ds->Release(), 0u);
}

TEST(DirectSound, LoopingTwoDimensionalSoundIsHeardInBothEarsForAsLongAsItPlays) {
  Session s;
  // 0.05 s of tone, looped through a 0.3 s session.
  IDirectSoundBuffer* b = s.Buffer(k2D, 1, Tone(1, 1100));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  DWORD status = 0;
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  // Compares the whole word, so any further status bit would fail the test.
  EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
  Capture c = s.Finish(300);
  size_t begin, end;
  c.Audible(&begin, &end);
  // Played once, the tone would last 0.05 s. The limit of 0.2 s is below the 0.3 s of the session
  // to leave time for starting and stopping.
  EXPECT_GT(double(end - begin) / c.rate, 0.2);  // many times the buffer's length
  Heard h = Steady(c);
  EXPECT_GT(h.Level(), 0.05);
  EXPECT_NEAR(h.left / h.right, 1.0, 0.05);  // centred
}

TEST(DirectSound, OneShotPlaysOnceAndStereoDataKeepsItsSides) {
  Session s;
  IDirectSoundBuffer* b = s.Buffer(k2D, 2, Tone(2, 2205));  // 0.1 s, left channel only
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // Twice the length of the sound, so it must have ended by itself. status starts as 1, so the 0
  // below has to come from GetStatus.
  Sleep(200);
  DWORD status = 1;
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  Capture c = s.Finish(100);
  size_t begin, end;
  c.Audible(&begin, &end);
  EXPECT_NEAR(double(end - begin) / c.rate, 0.1, 0.02);
  Heard h = Steady(c);
  EXPECT_GT(h.left, 0.05);
  // The right channel holds only zeros; one percent of the left is the most that may leak across.
  EXPECT_LT(h.right, h.left * 0.01);
}

TEST(DirectSound, VolumeInHundredthsOfADecibel) {
  double level[2];
  LONG volumes[2] = {0, -1000};
  // Each volume gets a session and a capture of its own, so the two levels cannot mix.
  for (int i = 0; i < 2; ++i) {
    Session s;
    IDirectSoundBuffer* b = s.Buffer(k2D, 1, Tone(1, 1100));
    ASSERT_EQ(b->SetVolume(volumes[i]), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    level[i] = Steady(s.Finish()).Level();
  }
  ASSERT_GT(level[0], 0.05);
  // A level in hundredths of a decibel is a factor of 10^(v / 2000), so -1000, which is -10 dB,
  // gives about 0.316.
  EXPECT_NEAR(level[1] / level[0], std::pow(10.0, -1000 / 2000.0), 0.02);
}

TEST(DirectSound, StopKeepsThePositionAndPlayResumes) {
  Session s;
  // Long enough that 100 ms of playing cannot reach the end, where a one-shot sound would stop by
  // itself.
  IDirectSoundBuffer* b = s.Buffer(k2D, 1, Tone(1, 22050));  // 1 s
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  Sleep(100);
  ASSERT_EQ(b->Stop(), DS_OK);
  DWORD play = 0, later = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_GT(play, 0u);
  // Positions are in bytes, and a 16-bit mono frame has two, so an odd value would point into the
  // middle of a sample.
  EXPECT_EQ(play % 2, 0u);
  Sleep(50);
  ASSERT_EQ(b->GetCurrentPosition(&later, nullptr), DS_OK);
  EXPECT_EQ(later, play);  // stopped: it does not move
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(b->GetCurrentPosition(&later, nullptr), DS_OK);
  // Equality is allowed because playback may not have moved on yet; a smaller value would mean
  // that it had started over.
  EXPECT_GE(later, play);
  ASSERT_EQ(b->Stop(), DS_OK);
  ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
  ASSERT_EQ(b->GetCurrentPosition(&later, nullptr), DS_OK);
  EXPECT_EQ(later, 0u);
  // 22050 frames of 2 bytes make 44100 bytes, so this is the first offset past the end.
  EXPECT_EQ(b->SetCurrentPosition(44100), DSERR_INVALIDPARAM);
}

TEST(DirectSound, UnlockWhilePlayingIsHeardAndDuplicatesShareTheMemory) {
  Session s;
  IDirectSoundBuffer* b = s.Buffer(k2D, 1, std::vector<int16_t>(1100, 0));  // silence
  // Not made through Session::Buffer, so the session does not know it and the test must release it
  // before Finish.
  IDirectSoundBuffer* dup = nullptr;
  ASSERT_EQ(s.ds->DuplicateSoundBuffer(b, &dup), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Sleep(100);
  DWORD status = 0;
  ASSERT_EQ(dup->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);  // duplicates play on their own
  // Refills the memory under the looping original, which must go on playing and change from
  // silence to the tone.
  Session::Fill(b, Tone(1, 1100));
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_TRUE(status & DSBSTATUS_PLAYING);
  Sleep(150);
  b->Stop();
  ASSERT_EQ(dup->Play(0, 0, DSBPLAY_LOOPING), DS_OK);  // plays the new data too
  Sleep(150);
  dup->Release();
  // The waiting was done above, so Finish adds none.
  Capture c = s.Finish(0);
  size_t begin, end;
  c.Audible(&begin, &end);
  double silentStart = double(begin) / c.rate, audible = double(end - begin) / c.rate;
  // The original loops silence for 100 ms before it is refilled; 0.07 s leaves room for timing.
  EXPECT_GT(silentStart, 0.07);
  EXPECT_GT(audible, 0.25);  // the original's 0.15 s and the duplicate's 0.15 s
}

// Heard level of a mono tone at a position, with the engine's listener.
Heard Heard3D(float x, float y, float z, float minDistance, float maxDistance, float rolloff,
              DWORD extraFlags = 0) {
  // Every call opens its own device and capture, so levels from different calls can be compared
  // without one sound running into another.
  Session s;
  // The algorithm without virtualization asks for plain panning, so the level in each ear follows
  // from direction and distance and not from an HRTF.
  IDirectSoundBuffer* b = s.Buffer(k3D | extraFlags, 1, Tone(1, 1100), DS3DALG_NO_VIRTUALIZATION);
  EngineListener(s.Listener(), rolloff);
  IDirectSound3DBuffer* b3 = Session::As3D(b);
  // In normal mode the position is in world coordinates, not relative to the listener.
  EXPECT_EQ(b3->SetMode(DS3DMODE_NORMAL, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(b3->SetMinDistance(minDistance, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(b3->SetMaxDistance(maxDistance, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(b3->SetPosition(x, y, z, DS3D_IMMEDIATE), DS_OK);
  // Buffer and listener both stand still, so there is no Doppler shift.
  EXPECT_EQ(b3->SetVelocity(0, 0, 0, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  return Steady(s.Finish());
}

TEST(DirectSound, ThreeDimensionalBufferIsPannedAsDirectSoundPlacesIt) {
  // The minimum distance equals the actual one, so neither side is attenuated and the two differ
  // by panning alone.
  Heard right = Heard3D(-5, 0, 0, 5, 100, 1);  // DirectSound's right of the engine listener
  Heard left = Heard3D(5, 0, 0, 5, 100, 1);
  ASSERT_GT(right.Level(), 0.02);
  ASSERT_GT(left.Level(), 0.02);
  EXPECT_GT(right.right, 3 * right.left);
  EXPECT_GT(left.left, 3 * left.right);
  EXPECT_NEAR(right.right, left.left, 0.1 * right.right);  // mirror images
}

TEST(DirectSound, ThreeDimensionalBufferIsAttenuatedByInverseDistanceAndMutedBeyondMaximum) {
  // Later levels are divided by this one, which cancels the tone's amplitude and any constant gain
  // of the output.
  Heard reference = Heard3D(0, 1, 0, 1, 1000, 1);  // at the minimum distance: full level
  ASSERT_GT(reference.Level(), 0.02);
  EXPECT_NEAR(reference.left / reference.right, 1.0, 0.05);  // straight ahead
  // The third row clamps distance 8 to the maximum 4 and gives 2 / (2 + 2) = 0.5. With the mute
  // flag the same place is silent, while distance 3, still inside the maximum, keeps 2 / (2 + 1).
  struct Case {
    float distance, minDistance, maxDistance, rolloff;
    DWORD flags;
    double expected;  // min / (min + rolloff (min(d, max) - min)), 0 when muted
  } cases[] = {
      {4, 1, 1000, 1, 0, 0.25},
      {1, 0.5f, 1000, 8.3f, 0, 0.5 / (0.5 + 8.3 * 0.5)},
      {8, 2, 4, 1, 0, 2.0 / (2 + 1 * (4 - 2))},  // clamped at the maximum distance
      {8, 2, 4, 1, DSBCAPS_MUTE3DATMAXDISTANCE, 0},
      {3, 2, 4, 1, DSBCAPS_MUTE3DATMAXDISTANCE, 2.0 / 3},
  };
  for (const Case& c : cases) {
    Heard h = Heard3D(0, c.distance, 0, c.minDistance, c.maxDistance, c.rolloff, c.flags);
    // The fixed 0.03 gives the muted case some room, where a share of the expected value would be
    // zero; for 0.25 the tolerance is 0.0425.
    EXPECT_NEAR(h.Level() / reference.Level(), c.expected, 0.03 + 0.05 * c.expected)
        << "distance " << c.distance << " min " << c.minDistance << " max " << c.maxDistance;
  }
}

TEST(DirectSound, ReleasingTheDeviceFirstLeavesItsBuffersUsable) {
  IDirectSound8* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
  ASSERT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_PRIORITY), DS_OK);
  WAVEFORMATEX f = Pcm(1, 16);
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = k2D;
  // The buffer is never filled, as only result codes are checked here and nothing is captured.
  desc.dwBufferBytes = 2200;
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  // The count reaches 0 although a buffer still exists, so buffers do not add to the count the
  // caller sees. Playing, stopping and releasing the buffer must work all the same.
  EXPECT_EQ(ds->Release(), 0u);
  EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(b->Stop(), DS_OK);
  EXPECT_EQ(b->Release(), 0u);
}

}  // namespace
