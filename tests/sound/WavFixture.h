// WAV files made byte by byte for the sound tests: chunks in any order, with any sizes,
// so that damaged and truncated files are as easy to write as good ones.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wav_fixture {

typedef std::vector<unsigned char> Bytes;

inline void Put16(Bytes* b, uint32_t v) {
  b->push_back(v & 0xff);
  b->push_back((v >> 8) & 0xff);
}
inline void Put32(Bytes* b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
inline void PutId(Bytes* b, const char* id) { b->insert(b->end(), id, id + 4); }

// One chunk: identifier, size (the real one unless given) and data, padded to even length.
inline Bytes Chunk(const char* id, const Bytes& data, int64_t statedSize = -1) {
  Bytes b;
  PutId(&b, id);
  Put32(&b, statedSize < 0 ? uint32_t(data.size()) : uint32_t(statedSize));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}

inline Bytes Riff(const std::vector<Bytes>& chunks, const char* form = "WAVE") {
  Bytes body;
  PutId(&body, form);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return Chunk("RIFF", body);
}

// A "fmt " body: 16 bytes, or 18 + extra bytes when extra is given.
inline Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                 const Bytes* extra = nullptr) {
  Bytes b;
  uint16_t align = uint16_t(channels * bits / 8);
  Put16(&b, tag);
  Put16(&b, channels);
  Put32(&b, rate);
  Put32(&b, rate * align);
  Put16(&b, align);
  Put16(&b, bits);
  if (extra) {
    Put16(&b, uint16_t(extra->size()));
    b.insert(b.end(), extra->begin(), extra->end());
  }
  return b;
}

// Bytes 0, 1, 2, ... (mod 251) as sample data.
inline Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = (unsigned char)(i % 251);
  return b;
}

// 16-bit mono samples of a 441 Hz sine at 22050 Hz (a whole number of periods loops
// without a seam).
inline Bytes Tone16(size_t frames, float amplitude = 0.25f) {
  Bytes b;
  for (size_t i = 0; i < frames; ++i)
    Put16(&b, uint16_t(int16_t(amplitude * 32767.0f *
                                std::sin(2.0f * 3.14159265f * float(i % 50) / 50.0f))));
  return b;
}

inline Bytes ToneWav(size_t frames, float amplitude = 0.25f) {
  return Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Tone16(frames, amplitude))});
}

inline std::string Write(const std::string& name, const Bytes& bytes) {
  std::string path = std::string(ZRN_TEST_OUT) + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

inline Bytes ReadBack(const std::string& path) {
  Bytes b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back((unsigned char)c);
  fclose(f);
  return b;
}

}  // namespace wav_fixture
