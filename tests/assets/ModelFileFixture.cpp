/*
 * Turns a File description into the bytes of a model file, and moves such bytes to and from disk.
 * Build walks the description once in file order and appends to an Out buffer; the version alone
 * decides which optional fields appear and how wide the vertex and track counts are. Counts come
 * from the container sizes unless a count field of zero or more overrides them, which lets a test
 * store a count that disagrees with the records behind it. Quad gives a small starting description
 * for a test to alter before Build.
 */
#include "ModelFileFixture.h"

#include <cstdio>
#include <cstring>

namespace mfix {
namespace {

class Out {
public:
  std::vector<uint8_t> bytes;

  // Copies the value's bytes as they lie in memory, so numbers are stored in the host's byte
  // order, packed with no alignment between fields.
  template <class T> void Put(T v)
  {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    bytes.insert(bytes.end(), b, b + sizeof(T));
  }
  void U8(uint32_t v) { Put<uint8_t>(uint8_t(v)); }
  void U16(uint32_t v) { Put<uint16_t>(uint16_t(v)); }
  void U32(uint32_t v) { Put<uint32_t>(v); }
  void F(float v) { Put<float>(v); }
  void Count(bool wide, uint32_t v) { wide ? U32(v) : U16(v); }
  void Name(const std::string& s)
  {
    // The field is zeroed first and at most 31 characters are copied, so a longer name is cut and
    // a zero still ends it.
    char field[32] = {};
    std::strncpy(field, s.c_str(), sizeof(field) - 1);
    bytes.insert(bytes.end(), field, field + sizeof(field));
  }
  void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
  void Rgb(const std::array<float, 3>& c)
  {
    for (float v : c)
      F(v);
  }
};

void PutKey(Out& o, const Key& k)
{
  o.F(k.time);
  o.Rgb(k.diffuse);
  o.Rgb(k.ambient);
  o.Rgb(k.specular);
  o.Rgb(k.emissive);
  o.F(k.power);
  o.F(k.opacity);
  for (const std::string& t : k.textures)
    o.Name(t);
  // Eight stages of nine fixed floats take 288 bytes; with them a key comes to 868 bytes in the
  // file.
  for (int stage = 0; stage < 8; ++stage) {
    const float texGen[9] = {0, 0, 0, 1, 1, 0, 0, 0, 0};
    for (float v : texGen)
      o.F(v);
  }
  o.F(k.spare);
  o.F(k.bumpScale);
}

} // namespace

std::vector<uint8_t> Build(const File& f)
{
  Out o;
  const uint32_t v = f.version;
  // Widens the vertex and track counts from 16 to 32 bits; the surface count stays at 16.
  const bool wide = v >= 0x01009000;
  o.bytes.insert(o.bytes.end(), {'C', 'M', 'F', '2'});
  o.U32(v);
  o.U32(1);
  if (v >= 0x01003000)
    o.U32(f.basis.empty() ? 0 : 1);
  o.Count(wide, uint32_t(f.vertices.size()));
  o.U16(f.surfaceCountField >= 0 ? uint32_t(f.surfaceCountField) : uint32_t(f.surfaces.size()));
  o.U8(uint32_t(f.sequences.size()));
  o.U8(0);
  o.Count(wide, f.trackCount);
  for (const Vertex& vx : f.vertices) {
    o.Rgb(vx.pos);
    o.Rgb(vx.normal);
    o.F(vx.u);
    o.F(vx.v);
  }
  if (v >= 0x01003000)
    for (const auto& b : f.basis)
      for (float x : b)
        o.F(x);
  // Writes one entry per vertex even when the list is shorter; the rest get track 0.
  for (size_t i = 0; i < f.vertices.size(); ++i)
    o.U16(i < f.trackPerVertex.size() ? f.trackPerVertex[i] : 0);
  for (const Sequence& s : f.sequences) {
    o.Name(s.name);
    o.U32(s.frames);
    o.F(s.speed);
    for (const Track& t : s.tracks) {
      o.U8(uint32_t(t.keys.size()));
      o.Zeros(3);
      // A key takes 16 bytes: three floats of position and a zero word.
      for (const auto& k : t.keys) {
        o.Rgb(k);
        o.U32(0);
      }
    }
  }
  for (const Surface& s : f.surfaces) {
    // The test is strict: version 0x01007000 has attachments but no surface names.
    if (v > 0x01007000)
      o.Name(s.name);
    o.U32(s.keyCountField >= 0 ? uint32_t(s.keyCountField) : uint32_t(s.keys.size()));
    for (const Key& k : s.keys)
      PutKey(o, k);
    if (v < 0x01006000)
      o.Zeros(16);
    o.U32(s.settings);
    o.F(s.scale);
    o.U32(s.reserved1);
    o.F(s.reserved2);
    if (v >= 0x01001000)
      o.U32(s.background);
    if (v >= 0x01004000)
      o.U32(s.ground);
    if (v >= 0x01006000) {
      for (uint32_t b : s.blend)
        o.U32(b);
    } else if (v >= 0x01002000) {
      o.U32(s.blend[0]);
      o.U32(s.blend[2]);
      o.U32(s.blend[3]);
      o.U32(s.blend[4]);
    }
    o.U32(s.indexCountField >= 0 ? uint32_t(s.indexCountField) : uint32_t(s.indices.size()));
    for (uint16_t i : s.indices)
      o.U16(i);
  }
  if (v >= 0x01007000) {
    o.U8(f.attachCountField >= 0 ? uint32_t(f.attachCountField) : uint32_t(f.attach.size()));
    for (const Attach& a : f.attach) {
      o.U32(a.triangle);
      o.Name(a.name);
    }
  }
  return o.bytes;
}

std::string WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp) {
    // An empty vector may hand out a null pointer, so nothing is written and the file stays empty.
    if (!bytes.empty())
      std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
  }
  return path;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
  std::vector<uint8_t> out;
  FILE* fp = std::fopen(path.c_str(), "rb");
  // A file that can't be opened gives the same empty result as an empty file.
  if (!fp)
    return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0)
    out.insert(out.end(), buf, buf + n);
  std::fclose(fp);
  return out;
}

File Quad(uint32_t version)
{
  File f;
  f.version = version;
  // Below the wide version the reader reverses normals, so -1 is stored to be drawn as +1.
  const float nz = version >= 0x01009000 ? 1.0f : -1.0f;
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& c : corners)
    f.vertices.push_back(Vertex{{{c[0], c[1], 0.0f}}, {{0.0f, 0.0f, nz}}, c[0], c[1]});
  Surface s;
  s.indices = {0, 1, 2, 2, 1, 3};
  f.surfaces.push_back(s);
  return f;
}

} // namespace mfix
