// Sound tests listen to OpenAL Soft's file output: the process's OpenAL output goes to a WAV
// file (16-bit stereo), written in real time from the moment a device opens and completed
// when it closes. A test opens the device, plays, waits, releases the device, and measures
// the file.
//
// Install() must run before the first OpenAL call of the process (OpenAL Soft reads its
// configuration once): test files call it from a static initialiser. Each process writes
// its own files (removed at exit), so test processes may run in parallel.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace al_wave_output {

inline std::string Path() {
  return std::string(ZRN_TEST_OUT) + "/alsoft-out-" + std::to_string(getpid()) + ".wav";
}

inline std::string ConfigPath() {
  return std::string(ZRN_TEST_OUT) + "/alsoft-" + std::to_string(getpid()) + ".conf";
}

inline void RemoveFiles() {
  remove(Path().c_str());
  remove(ConfigPath().c_str());
}

// Routes OpenAL Soft to the wave writer and clears the sound layer's device choice. A test
// that needs another backend runs the program again with ZRN_TEST_ALSOFT_DRIVERS set to it.
inline bool Install() {
  const char* drivers = getenv("ZRN_TEST_ALSOFT_DRIVERS");
  std::string conf = ConfigPath();
  FILE* f = fopen(conf.c_str(), "w");
  if (!f) return false;
  fprintf(f,
          "[general]\ndrivers = %s\nchannels = stereo\nsample-type = int16\n"
          "frequency = 22050\nhrtf = false\n[wave]\nfile = %s\n",
          drivers ? drivers : "wave", Path().c_str());
  fclose(f);
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  unsetenv("ALSOFT_DRIVERS");
  unsetenv("ZRN_SOUND_DEVICE");
  atexit(RemoveFiles);
  return true;
}

struct Capture {
  int rate = 0;
  std::vector<float> left, right;  // samples in -1..1

  // Root mean square of a channel over the frames [begin, end).
  static double Rms(const std::vector<float>& s, size_t begin, size_t end) {
    double sum = 0;
    end = std::min(end, s.size());
    if (begin >= end) return 0;
    for (size_t i = begin; i < end; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(end - begin));
  }
  // The frames from the first to the last sample above threshold on either channel.
  void Audible(size_t* begin, size_t* end, float threshold = 1e-3f) const {
    *begin = left.size();
    *end = 0;
    for (size_t i = 0; i < left.size(); ++i) {
      if (std::fabs(left[i]) > threshold || std::fabs(right[i]) > threshold) {
        if (*begin == left.size()) *begin = i;
        *end = i + 1;
      }
    }
    if (*end < *begin) *begin = *end = 0;
  }
  // RMS of both channels over the audible part, with its first and last 20 ms cut off.
  void SteadyRms(double* l, double* r) const {
    size_t b, e;
    Audible(&b, &e);
    size_t margin = size_t(rate / 50);
    if (e - b > 3 * margin) {
      b += margin;
      e -= margin;
    }
    *l = Rms(left, b, e);
    *r = Rms(right, b, e);
  }
  double Seconds() const { return rate ? double(left.size()) / rate : 0; }
};

inline uint32_t U32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads the finished output file (the device must be closed).
inline bool Read(Capture* out) {
  FILE* f = fopen(Path().c_str(), "rb");
  if (!f) return false;
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  fclose(f);
  if (bytes.size() < 12 || memcmp(&bytes[0], "RIFF", 4) != 0 || memcmp(&bytes[8], "WAVE", 4) != 0)
    return false;
  int channels = 0, bits = 0;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    uint32_t size = U32(&bytes[pos + 4]);
    const unsigned char* data = &bytes[pos + 8];
    size_t avail = bytes.size() - pos - 8;
    if (memcmp(&bytes[pos], "fmt ", 4) == 0 && avail >= 16) {
      channels = data[2] | data[3] << 8;
      out->rate = int(U32(data + 4));
      bits = data[14] | data[15] << 8;
    } else if (memcmp(&bytes[pos], "data", 4) == 0) {
      if (channels != 2 || bits != 16) return false;
      size_t frames = std::min<size_t>(size, avail) / 4;
      out->left.resize(frames);
      out->right.resize(frames);
      for (size_t i = 0; i < frames; ++i) {
        out->left[i] = int16_t(data[4 * i] | data[4 * i + 1] << 8) / 32768.0f;
        out->right[i] = int16_t(data[4 * i + 2] | data[4 * i + 3] << 8) / 32768.0f;
      }
      return true;
    }
    pos += 8 + size + (size & 1);
  }
  return false;
}

}  // namespace al_wave_output
