/*
 * Converts model files to and from the in-memory MODEL_SAVE form. Read runs a Parser over an open
 * file: header, vertex arrays, sequences, surfaces, then attachment points, with the version
 * deciding which fields exist and how wide the counts are. Input tracks the bytes left, and counts
 * are checked against it before large arrays are allocated. A refusal is logged through Fail and
 * travels up as false, whereupon Read frees what was built. Write emits the current layout only,
 * and its field order must stay in step with the Parser's.
 */
#include "ZRN_ModelFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "ZRN_LogFile.h"
#include "ZRN_ModelSurfaceSave.h"

// Arrays of these structures are copied to and from the file in one block, so a changed member or
// padding would silently alter the format; these checks stop the build instead.
static_assert(sizeof(MaterialD3D::FRAME_SAVE) == ModelFile::FRAME_SAVE_SIZE,
              "a material key is stored as 868 bytes");
static_assert(sizeof(MaterialD3D::BLEND) == ModelFile::BLEND_SIZE, "a blend record is 20 bytes");
static_assert(sizeof(ModelD3D::ATTACH) == ModelFile::ATTACH_SIZE,
              "an attachment point is 36 bytes");

namespace ModelFile {
namespace {

// The bytes of one open file, read front to back; nothing is read past its end.
class Input {
public:
  Input(FileHandle h) : m_h(h), m_left(g_pFileSystem->GetBytesLeft(h)) {}

  // Counts are multiplied in 64 bits before they get here, so a huge 32-bit count cannot wrap
  // round to a small size and pass.
  bool Has(uint64_t n) const { return n <= m_left; }
  // All or nothing: when n exceeds what is left, neither dst nor the position changes. Zero bytes
  // succeed without a read, so dst may be null then.
  bool Take(void* dst, uint64_t n)
  {
    if (!Has(n))
      return false;
    if (n)
      g_pFileSystem->Read(dst, 1, (unsigned)n, m_h);
    m_left -= n;
    return true;
  }
  // Moves forward by reading into a scratch buffer: 100 bytes go as 64 and then 36. If the file
  // ends on the way, the steps already taken stay consumed.
  bool Skip(uint64_t n)
  {
    uint8_t scratch[64];
    while (n > 0) {
      const uint64_t step = n < sizeof(scratch) ? n : sizeof(scratch);
      if (!Take(scratch, step))
        return false;
      n -= step;
    }
    return true;
  }
  template <class T> bool Get(T& value) { return Take(&value, sizeof(value)); }
  // A count stored in 16 or 32 bits, widened without sign.
  bool GetCount(bool wide, uint32_t& value)
  {
    // The 16-bit form goes through its own variable; reading two bytes straight into value would
    // leave its upper half unset.
    if (wide)
      return Get(value);
    uint16_t narrow = 0;
    if (!Get(narrow))
      return false;
    value = narrow;
    return true;
  }

private:
  FileHandle m_h;
  uint64_t m_left;
};

// Arrays of a parsed file: zeroed, and null instead of throwing when memory is short.
template <class T> T* NewArray(uint64_t n)
{
  // Callers ask only for counts above zero, so to them a null result means that memory ran out.
  // The zeroing matters as well: fields that an older version does not store read as 0, and
  // pointers not reached before a failure are null when the model is freed.
  if (n == 0)
    return nullptr;
  T* p = new (std::nothrow) T[(size_t)n];
  if (p)
    std::memset(static_cast<void*>(p), 0, sizeof(T) * (size_t)n);
  return p;
}

// Names come from the file as fixed-size arrays and may lack a terminator. Forcing the last byte
// to 0 bounds them, at the cost of the last character of a name that fills its array.
void Terminate(char* name, size_t size) { name[size - 1] = 0; }

class Parser {
public:
  Parser(FileHandle h, const char* unit, unsigned rules)
    : m_in(h), m_unit(unit ? unit : ""), m_rules(rules), m_version(0)
  {
  }

  bool Run(Model::MODEL_SAVE* out, FileInfo* info);

private:
  // The format is argument 2 because the hidden this pointer counts as argument 1.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Short(const char* what) { return Fail("the file ends inside %s", what); }
  bool ReadSequence(Model::MESH_SAVE& mesh, Model::SEQ_SAVE& seq, unsigned index);
  bool ReadSurface(Model::MESH_SAVE& mesh, Model::SURFACE_SAVE& surf, unsigned index);

  Input m_in;
  const char* m_unit;
  unsigned m_rules;
  uint32_t m_version;
};

// Always returns false, so a caller can log and leave in one return statement. Messages longer
// than the buffer are cut off.
bool Parser::Fail(const char* format, ...)
{
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  ZRN_LOG_ERROR(LOG_MODEL, "Model file %s refused: %s", m_unit, text);
  return false;
}

bool Parser::Run(Model::MODEL_SAVE* out, FileInfo* info)
{
  char magic[4];
  uint32_t meshCount = 0;
  if (!m_in.Take(magic, sizeof(magic)) || !m_in.Get(m_version) || !m_in.Get(meshCount))
    return Short("the header");
  // Set before the version check, so the caller learns the version even when it is refused below.
  info->version = m_version;
  info->numAttach = 0;
  if ((m_rules & READ_NARROW_COUNTS) && m_version >= VERSION_WIDE)
    return Fail("version 0x%08X is newer than this reader takes (below 0x%08X)", m_version,
                (unsigned)VERSION_WIDE);

  // One mesh, whatever the header says.
  out->meshes = NewArray<Model::MESH_SAVE>(1);
  if (!out->meshes)
    return Fail("out of memory");
  out->meshCount = 1;
  Model::MESH_SAVE& mesh = out->meshes[0];

  // Decides whether the vertex and track counts take 32 or 16 bits; the surface and sequence
  // counts have the same width in each version.
  const bool wide = m_version >= VERSION_WIDE;
  uint32_t hasBasis = 0;
  if (m_version >= VERSION_BASIS && !m_in.Get(hasBasis))
    return Short("the mesh header");
  uint8_t reserved = 0;
  if (!m_in.GetCount(wide, mesh.vertexCount) || !m_in.Get(mesh.surfaceCount) ||
      !m_in.Get(mesh.sequenceCount) || !m_in.Get(reserved) ||
      !m_in.GetCount(wide, mesh.trackCount))
    return Short("the mesh header");

  const uint64_t nv = mesh.vertexCount;
  // Covers the vertices, the optional basis pairs and the 2-byte track numbers together. Once it
  // passes, the three Take calls below cannot run short, which is why their results are not looked
  // at.
  if (!m_in.Has(nv * (VERTEX_SIZE + (hasBasis ? (uint64_t)BASIS_SIZE : 0u) + 2)))
    return Fail("%u vertices do not fit in the file", mesh.vertexCount);
  if (nv) {
    mesh.vertices = NewArray<Model::VERTEX>(nv);
    mesh.trackPerVertex = NewArray<uint16_t>(nv);
    if (hasBasis)
      mesh.basis = NewArray<Model::BASIS>(nv);
    if (!mesh.vertices || !mesh.trackPerVertex || (hasBasis && !mesh.basis))
      return Fail("out of memory");
    m_in.Take(mesh.vertices, nv * VERTEX_SIZE);
    if (hasBasis)
      m_in.Take(mesh.basis, nv * BASIS_SIZE);
    m_in.Take(mesh.trackPerVertex, nv * 2);
  }

  // Sequences have to be read before surfaces because the file stores them in that order and
  // nothing in it gives offsets. In an animated mesh with a trackCount of 0, the first vertex
  // already fails the track check.
  if (mesh.sequenceCount) {
    mesh.sequences = NewArray<Model::SEQ_SAVE>(mesh.sequenceCount);
    if (!mesh.sequences)
      return Fail("out of memory");
    for (unsigned s = 0; s < mesh.sequenceCount; ++s)
      if (!ReadSequence(mesh, mesh.sequences[s], s))
        return false;
    // Only animated meshes look their tracks up.
    for (uint32_t i = 0; i < mesh.vertexCount; ++i)
      if (mesh.trackPerVertex[i] >= mesh.trackCount)
        return Fail("vertex %u names track %u of %u", i, mesh.trackPerVertex[i],
                    mesh.trackCount);
  }

  // Below VERSION_SURFACES one surface record is stored whatever the count says.
  uint32_t records = mesh.surfaceCount;
  if (m_version < VERSION_SURFACES && !(m_rules & READ_ALL_SURFACES))
    records = 1;
  // The count is replaced by the number of records really read, so it agrees with the length of
  // the surfaces array. An old file that says 0 or 5 ends up with 1, unless READ_ALL_SURFACES is
  // set.
  mesh.surfaceCount = (uint16_t)records;
  uint64_t totalIndices = 0;
  if (records) {
    mesh.surfaces = NewArray<Model::SURFACE_SAVE>(records);
    if (!mesh.surfaces)
      return Fail("out of memory");
    for (unsigned s = 0; s < records; ++s) {
      if (!ReadSurface(mesh, mesh.surfaces[s], s))
        return false;
      totalIndices += mesh.surfaces[s].indexCount;
    }
  }

  if (m_version >= VERSION_ATTACH) {
    uint8_t count = 0;
    if (!m_in.Get(count))
      return Short("the attachment count");
    // info->attach is a fixed array, so the count must be checked before the records are read into
    // it.
    if (count > ModelD3D::MAX_ATTACH)
      return Fail("%u attachment points (at most %d)", count, (int)ModelD3D::MAX_ATTACH);
    if (!m_in.Take(info->attach, (uint64_t)count * ATTACH_SIZE))
      return Short("the attachment points");
    for (unsigned a = 0; a < count; ++a) {
      Terminate(info->attach[a].name, sizeof(info->attach[a].name));
      // Triangles are numbered across all surfaces together. With 12 indices in total, triangle 3
      // needs 3 * 3 + 3 = 12 and passes, while triangle 4 needs 15 and is refused.
      if ((uint64_t)info->attach[a].triangle * 3 + 3 > totalIndices)
        return Fail("attachment point %u is on triangle %u of %u", a, info->attach[a].triangle,
                    (unsigned)(totalIndices / 3));
    }
    // Set last, so numAttach stays 0 until every point has passed.
    info->numAttach = count;
  }
  return true;
}

// Reads one sequence and a track record for each of the mesh's tracks, so seq.tracks has
// trackCount entries in every sequence.
bool Parser::ReadSequence(Model::MESH_SAVE& mesh, Model::SEQ_SAVE& seq, unsigned index)
{
  uint32_t frames = 0;
  if (!m_in.Take(seq.name, sizeof(seq.name)) || !m_in.Get(frames) || !m_in.Get(seq.speed))
    return Short("a sequence");
  Terminate(seq.name, sizeof(seq.name));
  // The file holds 32 bits but only the low byte counts: 0x102 gives 2 frames, and 256 gives 0 and
  // is refused.
  seq.frameCount = (uint8_t)(frames & 0xFF);
  if (seq.frameCount == 0)
    return Fail("sequence %u (%s) has no frames", index, seq.name);
  // Every track record takes at least 4 bytes.
  if (!m_in.Has((uint64_t)mesh.trackCount * 4))
    return Fail("%u tracks do not fit in the file", mesh.trackCount);
  if (mesh.trackCount) {
    seq.tracks = NewArray<Model::TRACK>(mesh.trackCount);
    if (!seq.tracks)
      return Fail("out of memory");
  }
  for (uint32_t t = 0; t < mesh.trackCount; ++t) {
    Model::TRACK& track = seq.tracks[t];
    if (!m_in.Get(track.keyCount) || !m_in.Skip(3))
      return Short("a track");
    // A track has either no keys at all or at least one per frame. For 8 frames, 0 or 10 keys pass
    // and 5 are refused.
    if (track.keyCount && track.keyCount < seq.frameCount)
      return Fail("track %u of sequence %s holds %u keys for %u frames", t, seq.name,
                  track.keyCount, seq.frameCount);
    if (!m_in.Has((uint64_t)track.keyCount * KEY_SIZE))
      return Short("a track's keys");
    if (track.keyCount) {
      track.keys = NewArray<Model::KEY>(track.keyCount);
      if (!track.keys)
        return Fail("out of memory");
      m_in.Take(track.keys, (uint64_t)track.keyCount * KEY_SIZE);
    }
  }
  return true;
}

// Reads one surface record. The fields must be taken in exactly this order, since a single wrong
// version test would shift everything behind it.
bool Parser::ReadSurface(Model::MESH_SAVE& mesh, Model::SURFACE_SAVE& surf, unsigned index)
{
  // Versions up to and including VERSION_ATTACH store no name; the zeroed record then leaves it
  // empty.
  if (m_version > VERSION_ATTACH) {
    if (!m_in.Take(surf.name, sizeof(surf.name)))
      return Short("a surface name");
    Terminate(surf.name, sizeof(surf.name));
  }
  if (!m_in.Get(surf.keyCount))
    return Short("a surface");
  if (!m_in.Has((uint64_t)surf.keyCount * FRAME_SAVE_SIZE))
    return Fail("surface %u: %u material keys do not fit in the file", index, surf.keyCount);
  if (surf.keyCount) {
    surf.keys = NewArray<MaterialD3D::FRAME_SAVE>(surf.keyCount);
    if (!surf.keys)
      return Fail("out of memory");
    m_in.Take(surf.keys, (uint64_t)surf.keyCount * FRAME_SAVE_SIZE);
    for (uint32_t k = 0; k < surf.keyCount; ++k)
      for (auto& name : surf.keys[k].textureNames)
        Terminate(name, sizeof(name));
  }
  // Files from before the 20-byte blend record carry 16 bytes here that are passed over. They are
  // separate from the 16-byte blend record read further down.
  if (m_version < VERSION_BLEND20 && !m_in.Skip(16))
    return Short("a surface");
  if (!m_in.Get(surf.settings) || !m_in.Get(surf.scale) || !m_in.Get(surf.reserved1) ||
      !m_in.Get(surf.reserved2))
    return Short("a surface");
  if (m_version >= VERSION_BACKGROUND && !m_in.Get(surf.background))
    return Short("a surface");
  if (m_version >= VERSION_GROUND && !m_in.Get(surf.ground))
    return Short("a surface");
  if (m_version >= VERSION_BLEND20) {
    if (!m_in.Get(surf.blend))
      return Short("a blend record");
  } else if (m_version >= VERSION_BLEND16) {
    uint32_t b[4];
    if (!m_in.Take(b, sizeof(b)))
      return Short("a blend record");
    surf.blend.enable = b[0];
    surf.blend.type = 0;
    surf.blend.srcBlend = b[1];
    surf.blend.destBlend = b[2];
    surf.blend.blendOp = b[3];
  }
  if (!m_in.Get(surf.indexCount))
    return Short("a surface");
  if (!m_in.Has((uint64_t)surf.indexCount * 2))
    return Fail("surface %u: %u indices do not fit in the file", index, surf.indexCount);
  if (surf.indexCount) {
    surf.indices = NewArray<uint16_t>(surf.indexCount);
    if (!surf.indices)
      return Fail("out of memory");
    m_in.Take(surf.indices, (uint64_t)surf.indexCount * 2);
    // Checked here once so that later users of the indices can look vertices up without testing.
    // With 100 vertices the highest index accepted is 99.
    for (uint32_t i = 0; i < surf.indexCount; ++i)
      if (surf.indices[i] >= mesh.vertexCount)
        return Fail("surface %u: index %u names vertex %u of %u", index, i, surf.indices[i],
                    mesh.vertexCount);
  }
  return true;
}

// Little-endian bytes appended to a vector.
class Output {
public:
  explicit Output(std::vector<uint8_t>& out) : m_out(out) {}
  // Copies bytes as they lie in memory, so the little-endian result depends on a little-endian
  // host. With n = 0 nothing is appended, and src may be null.
  void Put(const void* src, size_t n)
  {
    const uint8_t* p = static_cast<const uint8_t*>(src);
    m_out.insert(m_out.end(), p, p + n);
  }
  // The type of the argument sets how many bytes are written, so where a field's type differs from
  // its stored width, Write names the type explicitly.
  template <class T> void Put(const T& value) { Put(&value, sizeof(value)); }
  void Zeros(size_t n) { m_out.insert(m_out.end(), n, 0); }

private:
  std::vector<uint8_t>& m_out;
};

} // namespace

// Fills out and info from an open file and leaves the handle open. On success the arrays belong to
// the caller; on failure they are already freed and numAttach is 0.
bool Read(FileHandle h, const char* unit, unsigned rules, Model::MODEL_SAVE* out,
          FileInfo* info)
{
  // Cleared before parsing because Run can fail in the header, before it has set any of these, and
  // FreeSaveData would then see stale pointers.
  out->meshCount = 0;
  out->meshes = nullptr;
  out->extra = nullptr;
  Parser parser(h, unit, rules);
  if (parser.Run(out, info))
    return true;
  Model::FreeSaveData(out);
  info->numAttach = 0;
  return false;
}

// Appends to out without clearing it, and takes only the first mesh. Nothing is validated, so the
// counts in save must match the arrays they describe.
void Write(const Model::MODEL_SAVE& save, const ModelD3D::ATTACH* attach, int numAttach,
           std::vector<uint8_t>& out)
{
  Output o(out);
  const Model::MESH_SAVE& mesh = save.meshes[0];
  o.Put("CMF2", 4);
  o.Put<uint32_t>(VERSION_CURRENT);
  o.Put<uint32_t>(1);
  // This flag tells the reader whether basis pairs follow the vertices, so it must depend on the
  // same pointer as the block written below.
  o.Put<uint32_t>(mesh.basis ? 1 : 0);
  o.Put<uint32_t>(mesh.vertexCount);
  o.Put<uint16_t>(mesh.surfaceCount);
  o.Put<uint8_t>(mesh.sequenceCount);
  o.Put<uint8_t>(0);
  o.Put<uint32_t>(mesh.trackCount);
  o.Put(mesh.vertices, (size_t)mesh.vertexCount * VERTEX_SIZE);
  if (mesh.basis)
    o.Put(mesh.basis, (size_t)mesh.vertexCount * BASIS_SIZE);
  o.Put(mesh.trackPerVertex, (size_t)mesh.vertexCount * 2);
  for (unsigned s = 0; s < mesh.sequenceCount; ++s) {
    const Model::SEQ_SAVE& seq = mesh.sequences[s];
    o.Put(seq.name, sizeof(seq.name));
    // The frame count is widened to the 32 bits that ReadSequence takes; the three zero bytes
    // after each keyCount match its Skip(3).
    o.Put<uint32_t>(seq.frameCount);
    o.Put(seq.speed);
    for (uint32_t t = 0; t < mesh.trackCount; ++t) {
      const Model::TRACK& track = seq.tracks[t];
      o.Put(track.keyCount);
      o.Zeros(3);
      o.Put(track.keys, (size_t)track.keyCount * KEY_SIZE);
    }
  }
  for (unsigned s = 0; s < mesh.surfaceCount; ++s) {
    const Model::SURFACE_SAVE& surf = mesh.surfaces[s];
    o.Put(surf.name, sizeof(surf.name));
    o.Put(surf.keyCount);
    o.Put(surf.keys, (size_t)surf.keyCount * FRAME_SAVE_SIZE);
    o.Put(surf.settings);
    o.Put(surf.scale);
    o.Put(surf.reserved1);
    o.Put(surf.reserved2);
    // Any nonzero flag is stored as 1, in the place where the reader expects it, between the
    // reserved values and the blend record.
    o.Put<uint32_t>(surf.background ? 1 : 0);
    o.Put<uint32_t>(surf.ground ? 1 : 0);
    o.Put(surf.blend);
    o.Put(surf.indexCount);
    o.Put(surf.indices, (size_t)surf.indexCount * 2);
  }
  // The count is stored in one byte and the reader refuses more than MAX_ATTACH, so numAttach must
  // stay within that limit. With 0 points, attach is not read.
  o.Put<uint8_t>((uint8_t)numAttach);
  o.Put(attach, (size_t)numAttach * ATTACH_SIZE);
}

} // namespace ModelFile
