// The sound manager and sound buffers: slots, volumes, buffer filling, the no-device path,
// and sounds heard through OpenAL Soft's wave writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AlWaveOutput.h"
#include "WavFixture.h"
#include "ZRN_SoundBuffer.h"
#include "ZRN_SoundManager.h"
#include "ZRN_Vector.h"
#include "ZRN_WaveFile.h"

namespace {

using namespace wav_fixture;
using al_wave_output::Capture;

// Drives SoundManager and SoundBuffer with wave files written on the spot, and checks result
// codes, slot numbers and buffer contents directly. Loudness is checked by ear, so to speak: the
// output that OpenAL Soft wrote is read back through Capture and measured. Install runs during
// static initialization, before the first test, and Start asserts its result before it opens a
// device. A listening test plays, sleeps, deletes the manager to close the device, and only then
// reads the capture.
const bool kOutputInstalled = al_wave_output::Install();
// Not a real window, just a non-null handle to pass to Initialize.
HWND const kWindow = reinterpret_cast<HWND>(1);
const DWORD k2DFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
// CTRL3D is what lets Query3DBuffer find a 3D interface. MUTE3DATMAXDISTANCE silences the sound
// past its maximum distance instead of holding it at the level it has there, which the 41 unit
// case below depends on.
const DWORD k3DFlags = DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2 |
                       DSBCAPS_MUTE3DATMAXDISTANCE;

// A manager started as the viewport starts it.
void Start(SoundManager* m) {
  // The ASSERT macros need a void function, and a failure here returns from Start alone, not from
  // the test that called it.
  ASSERT_TRUE(kOutputInstalled);
  ASSERT_EQ(m->Initialize(kWindow, DSSCL_PRIORITY, 2, 22050, 16), S_OK);
}

// The default 1100 frames are 22 whole periods of 50 samples, so the tone loops without a click.
// The path comes back as a string because the sound calls take a writable char pointer, hence
// &file[0] at the callers.
std::string ToneFile(const char* name, size_t frames = 1100) {
  return Write(name, ToneWav(frames));
}

TEST(SoundManager, WithoutADeviceEverythingIsSilentAndSafe) {
  // Set before Initialize and removed straight after it, because the environment belongs to the
  // whole process and the other tests need a device.
  setenv("ZRN_SOUND_DEVICE", "none", 1);
  SoundManager m;
  EXPECT_EQ(m.Initialize(kWindow, DSSCL_PRIORITY, 2, 22050, 16), DSERR_NODRIVER);
  unsetenv("ZRN_SOUND_DEVICE");
  EXPECT_EQ(m.GetDirectSound(), nullptr);
  std::string file = ToneFile("nodevice.wav");
  // Without a device no slot is handed out, so the count stays 0. With a device, a file that fails
  // to load does raise it, as the slot test shows.
  EXPECT_EQ(m.Create2DSound(&file[0]), -1);
  EXPECT_EQ(m.GetNum2DSounds(), 0);
  m.Play2DSound(0);
  m.Stop2DSound(0);
  m.Set2DSoundVolume(0, 0.5f);
  m.Delete2DSound(0);
  EXPECT_EQ(m.SetPrimaryFormat(2, 22050, 16), CO_E_NOTINITIALIZED);
  IDirectSound3DListener* listener = nullptr;
  EXPECT_EQ(m.GetListener(&listener), CO_E_NOTINITIALIZED);
  // A null argument is reported ahead of the missing device.
  EXPECT_EQ(m.GetListener(nullptr), E_INVALIDARG);
  SoundBuffer* sound = nullptr;
  EXPECT_EQ(m.CreateSound(&sound, &file[0], k2DFlags, DS3DALG_DEFAULT, 1), CO_E_NOTINITIALIZED);
  Vector3 p, f(0, 1, 0), t(0, 0, 1);
  m.UpdateListener(p, f, t);
}

TEST(SoundManager, SlotsAreReusedAfterDeleteAndFailuresKeepTheCountRaised) {
  SoundManager m;
  Start(&m);
  std::string a = ToneFile("slot-a.wav"), b = ToneFile("slot-b.wav");
  char missing[] = "no-such-sound.wav";
  EXPECT_EQ(m.Create2DSound(&a[0]), 0);
  EXPECT_EQ(m.Create2DSound(&b[0]), 1);
  m.Delete2DSound(0);
  EXPECT_EQ(m.Get2DSound(0), nullptr);
  // The lowest free slot is taken first, so this fills the gap at 0, and the next sound goes to 2
  // and raises the count to 3.
  EXPECT_EQ(m.Create2DSound(&b[0]), 0);
  EXPECT_EQ(m.Create2DSound(&a[0]), 2);
  EXPECT_EQ(m.GetNum2DSounds(), 3);

  EXPECT_EQ(m.Create2DSound(&missing[0]), -1);
  EXPECT_EQ(m.GetNum2DSounds(), 4);  // slot 3 was handed out and stays empty
  EXPECT_EQ(m.Get2DSound(3), nullptr);
  EXPECT_EQ(m.Create2DSound(&a[0]), 3);

  // Negative, empty and out-of-table slots do nothing.
  for (int slot : {-1, 4, 99, 100, 5000}) {
    m.Play2DSound(slot);
    m.Stop2DSound(slot);
    m.Set2DSoundVolume(slot, 0.5f);
    m.Delete2DSound(slot);
  }
  // The deletes in the loop must not lower the count, which marks the highest slot handed out and
  // not the number of live sounds.
  EXPECT_EQ(m.GetNum2DSounds(), 4);
}

TEST(SoundManager, TheTableHoldsAHundredSoundsAndThenRefuses) {
  SoundManager m;
  Start(&m);
  // One period of the tone keeps the many loads short.
  std::string a = ToneFile("many.wav", 50);
  for (int i = 0; i < SoundManager::MAX_2D_SOUNDS; ++i) ASSERT_EQ(m.Create2DSound(&a[0]), i);
  EXPECT_EQ(m.Create2DSound(&a[0]), -1);
  // A refusal by a full table leaves the count alone, unlike a failed load.
  EXPECT_EQ(m.GetNum2DSounds(), SoundManager::MAX_2D_SOUNDS);
  m.Delete2DSound(42);
  EXPECT_EQ(m.Create2DSound(&a[0]), 42);
}

TEST(SoundManager, TwoDimensionalVolumeRunsFromMinusTwentyDecibelsToZero) {
  SoundManager m;
  Start(&m);
  std::string a = ToneFile("volume.wav");
  int slot = m.Create2DSound(&a[0]);
  ASSERT_GE(slot, 0);
  struct Case {
    float volume;
    LONG hundredthsOfDb;
  } cases[] = {  // -2000 - trunc(v * -2000)
      {0.5f, -1000}, {0.0f, -2000}, {1.0f, 0}, {0.25f, -1500}, {0.3f, -1400}, {0.9999f, -1}};
  for (const Case& c : cases) {
    // The product is truncated toward zero: 0.9999 * -2000 is -1999.8, which becomes -1999 and
    // gives -1. Rounding to nearest would give 0.
    m.Set2DSoundVolume(slot, c.volume);
    // Starts at a value no buffer can report, since DirectSound volumes are zero or negative, so
    // an output left unwritten fails the comparison.
    LONG v = 1;
    ASSERT_EQ(m.Get2DSound(slot)->BufferAt(0)->GetVolume(&v), DS_OK);
    EXPECT_EQ(v, c.hundredthsOfDb) << "volume " << c.volume;
  }
}

TEST(SoundManager, CreateSoundChecksItsArgumentsAndTheFile) {
  SoundManager m;
  Start(&m);
  std::string mono = ToneFile("create-mono.wav");
  std::string stereo = Write("create-stereo.wav", Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16)),
                                                        Chunk("data", Counting(400))}));
  std::string empty = Write("create-empty.wav", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)),
                                                      Chunk("data", Bytes())}));
  char missing[] = "no-such-sound.wav";
  SoundBuffer* s = nullptr;
  EXPECT_EQ(m.CreateSound(nullptr, &mono[0], k2DFlags, DS3DALG_DEFAULT, 1), E_INVALIDARG);
  EXPECT_EQ(m.CreateSound(&s, nullptr, k2DFlags, DS3DALG_DEFAULT, 1), E_INVALIDARG);
  EXPECT_EQ(m.CreateSound(&s, &mono[0], k2DFlags, DS3DALG_DEFAULT, 0), E_INVALIDARG);
  EXPECT_EQ(m.CreateSound(&s, missing, k2DFlags, DS3DALG_DEFAULT, 1), E_FAIL);
  // This file opens and has a valid format, but zero bytes of data are refused with the same code
  // as a missing file.
  EXPECT_EQ(m.CreateSound(&s, &empty[0], k2DFlags, DS3DALG_DEFAULT, 1), E_FAIL);
  // 3D buffers take mono data only.
  EXPECT_EQ(m.CreateSound(&s, &stereo[0], k3DFlags, DS3DALG_NO_VIRTUALIZATION, 1), DSERR_INVALIDPARAM);
  // Each failed call above must leave the output pointer untouched.
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(m.CreateSound(&s, &mono[0], k3DFlags, DS3DALG_NO_VIRTUALIZATION, 3), S_OK);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetNumBuffers(), 3u);
  EXPECT_NE(s->BufferAt(2), nullptr);
  // An index equal to the buffer count is out of range: BufferAt answers null, Query3DBuffer an
  // error code.
  EXPECT_EQ(s->BufferAt(3), nullptr);
  IDirectSound3DBuffer* b3 = nullptr;
  EXPECT_EQ(s->Query3DBuffer(3, &b3), E_INVALIDARG);
  ASSERT_EQ(s->Query3DBuffer(1, &b3), S_OK);
  // Query3DBuffer hands out a reference that the caller has to release.
  b3->Release();
  delete s;
}

TEST(SoundBuffer, AWaveShorterThanItsBufferIsFollowedBySilenceOrRepeated) {
  SoundManager m;
  Start(&m);
  struct Case {
    WORD bits;
    int repeat;
  } cases[] = {{8, 0}, {16, 0}, {8, 1}, {16, 1}};
  for (const Case& c : cases) {
    Bytes data = Counting(300);
    std::string path = Write("short.wav", Riff({Chunk("fmt ", Fmt(1, 1, 22050, c.bits)),
                                                Chunk("data", data)}));
    WaveFile* wave = new WaveFile();
    ASSERT_EQ(wave->Open(&path[0], nullptr, WAVEFILE_READ), S_OK);
    const DWORD size = 1000;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = k2DFlags;
    desc.dwBufferBytes = size;
    desc.lpwfxFormat = wave->GetFormat();
    IDirectSoundBuffer** buffers = new IDirectSoundBuffer*[1];
    ASSERT_EQ(m.GetDirectSound()->CreateSoundBuffer(&desc, &buffers[0], nullptr), DS_OK);
    IDirectSoundBuffer* first = buffers[0];
    SoundBuffer sound(buffers, size, 1, wave);  // fills once, no repeat
    if (c.repeat) {
      ASSERT_EQ(sound.LoadWaveData(first, 1), S_OK);
    }

    void* p = nullptr;
    DWORD n = 0;
    // Locking from offset 0 for the full size cannot wrap around, so there is no second region to
    // ask for.
    ASSERT_EQ(first->Lock(0, size, &p, &n, nullptr, nullptr, 0), DS_OK);
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (DWORD i = 0; i < size; ++i) {
      // With repeat, byte 650 is data[50]. Without it, everything from byte 300 on is silence,
      // which is 0x80 for unsigned 8-bit samples and 0 for signed 16-bit ones.
      unsigned char expected = i < 300 || c.repeat ? data[i % 300] : (c.bits == 8 ? 0x80 : 0);
      ASSERT_EQ(bytes[i], expected) << "bits " << c.bits << " repeat " << c.repeat << " at " << i;
    }
    first->Unlock(p, n, nullptr, 0);
  }
}

TEST(SoundBuffer, PlayTakesTheFirstIdleBufferElseARandomOne) {
  SoundManager m;
  Start(&m);
  // A full second of sound, so the buffers started first are still playing when the later ones are
  // picked.
  std::string a = ToneFile("busy.wav", 22050);
  SoundBuffer* s = nullptr;
  ASSERT_EQ(m.CreateSound(&s, &a[0], k2DFlags, DS3DALG_DEFAULT, 3), S_OK);
  EXPECT_FALSE(s->IsPlaying());
  for (DWORD i = 0; i < 3; ++i) {
    // Buffers 0 to i - 1 are busy at this point, so the pick has to be i, and the Play that
    // follows must start that same buffer.
    EXPECT_EQ(s->PickIdleBuffer(), s->BufferAt(i));
    ASSERT_EQ(s->Play(0, 0), DS_OK);
    DWORD status = 0;
    s->BufferAt(i)->GetStatus(&status);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING) << "buffer " << i;
  }
  EXPECT_TRUE(s->IsPlaying());
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    srand(seed);
    DWORD expected = DWORD(rand()) % 3;
    // Seeded again because computing the expected index used up the first number of the sequence,
    // which PickIdleBuffer has to draw too.
    srand(seed);
    EXPECT_EQ(s->PickIdleBuffer(), s->BufferAt(expected)) << "seed " << seed;
  }
  EXPECT_EQ(s->Stop(), DS_OK);
  EXPECT_FALSE(s->IsPlaying());
  // Starts at 1 so that the 0 checked below must have been written by RecoverLost.
  int restored = 1;
  EXPECT_EQ(s->RecoverLost(s->BufferAt(0), &restored), S_OK);
  EXPECT_EQ(restored, 0);  // buffers here are never lost
  delete s;
}

TEST(SoundManager, LoopingTwoDimensionalSoundIsHeardAtItsVolume) {
  double level[2] = {0, 0};
  float volumes[2] = {1.0f, 0.5f};
  for (int i = 0; i < 2; ++i) {
    // Held by pointer so that it can be deleted, and the output finished, before the capture is
    // read.
    SoundManager* m = new SoundManager();
    Start(m);
    std::string a = ToneFile("heard-2d.wav", 1100);  // 0.05 s, looped
    int slot = m->Create2DSound(&a[0]);
    ASSERT_GE(slot, 0);
    m->Set2DSoundVolume(slot, volumes[i]);
    m->Play2DSound(slot);
    Sleep(300);
    delete m;  // deletes the sound and closes the device
    Capture c;
    ASSERT_TRUE(al_wave_output::Read(&c));
    size_t begin, end;
    c.Audible(&begin, &end);
    // A single pass lasts 0.05 s, so more than 0.2 s of sound proves the loop.
    EXPECT_GT(double(end - begin) / c.rate, 0.2);  // it loops
    double l, r;
    c.SteadyRms(&l, &r);
    EXPECT_NEAR(l / r, 1.0, 0.05);
    level[i] = l;
  }
  // Guards the ratio below, which would mean nothing if the first run were silent.
  ASSERT_GT(level[0], 0.05);
  // Volume 0.5 is -1000 hundredths of a decibel, and 10 to the power of -10/20 is 0.316.
  EXPECT_NEAR(level[1] / level[0], 0.316, 0.02);  // -10 dB
}

// A positional sound as a scene object sets it up (size 40: minimum distance 20, maximum
// 40) at a distance to the right of the engine's listener, which looks along +y with +z up
// (DirectSound's right ear is then toward -x).
void HearPositional(float distance, double* left, double* right) {
  SoundManager* m = new SoundManager();
  Start(m);
  Vector3 eye(0, 0, 0), front(0, 1, 0), top(0, 0, 1);
  m->UpdateListener(eye, front, top);
  std::string a = ToneFile("heard-3d.wav", 1100);
  SoundBuffer* s = nullptr;
  ASSERT_EQ(m->CreateSound(&s, &a[0], k3DFlags, DS3DALG_NO_VIRTUALIZATION, 1), S_OK);
  IDirectSound3DBuffer* b3 = nullptr;
  ASSERT_EQ(s->Query3DBuffer(0, &b3), S_OK);
  // The settings use DS3D_IMMEDIATE so that they apply at once and do not wait for the listener to
  // commit deferred ones.
  b3->SetMode(DS3DMODE_NORMAL, DS3D_IMMEDIATE);
  b3->SetPosition(-distance, 0, 0, DS3D_IMMEDIATE);
  b3->SetVelocity(0, 0, 0, DS3D_IMMEDIATE);
  b3->SetMinDistance(20, DS3D_IMMEDIATE);
  b3->SetMaxDistance(40, DS3D_IMMEDIATE);
  b3->Release();
  ASSERT_EQ(s->Play(0, DSBPLAY_LOOPING), DS_OK);
  m->UpdateListener(eye, front, top);
  Sleep(250);
  // A sound from CreateSound belongs to the caller, so it goes first, while the device is still
  // open.
  delete s;
  delete m;
  Capture c;
  ASSERT_TRUE(al_wave_output::Read(&c));
  c.SteadyRms(left, right);
}

TEST(SoundManager, PositionalSoundIsHeardOnItsSideFadesWithTheListenersRolloffAndIsMutedBeyondItsRange) {
  double nearL, nearR, midL, midR, farL, farR;
  HearPositional(20, &nearL, &nearR);  // within the minimum distance: full level
  HearPositional(30, &midL, &midR);    // rolloff 8.3: 20 / (20 + 8.3 * 10)
  HearPositional(41, &farL, &farR);    // beyond the maximum distance: muted
  ASSERT_GT(nearR, 0.05);
  EXPECT_GT(nearR, 3 * nearL);
  // At 30 the sound is 10 past its minimum distance, so the expected ratio is 20 / 103, about
  // 0.194.
  EXPECT_NEAR(midR / nearR, 20.0 / (20.0 + 8.3 * 10.0), 0.03);
  EXPECT_LT(farR, 0.001);
  EXPECT_LT(farL, 0.001);
}

TEST(SoundManager, InitializeAgainReplacesTheDeviceAndKeepsEarlierSoundsWorking) {
  SoundManager m;
  Start(&m);
  std::string a = ToneFile("again.wav");
  int slot = m.Create2DSound(&a[0]);
  ASSERT_EQ(slot, 0);
  // The second Initialize runs while slot 0 is filled. The slot keeps its sound, which must still
  // start and stop afterwards.
  Start(&m);
  EXPECT_NE(m.GetDirectSound(), nullptr);
  m.Play2DSound(slot);
  EXPECT_TRUE(m.Get2DSound(slot)->IsPlaying());
  m.Stop2DSound(slot);
  EXPECT_FALSE(m.Get2DSound(slot)->IsPlaying());
}

}  // namespace
