/*
 * Turns device state into generated shader objects and uniform buffer contents while repeating as
 * little work as possible. Each call first moves the state's change bits into four private masks,
 * one for each key and each uniform record. The Prepare methods return the last shader if their
 * mask shows no relevant change; otherwise they build a key and look it up, generating and
 * compiling only on a miss. UploadUniforms refills a record under the same kind of test, then
 * writes just the span of bytes that differs.
 */
#include "FixedFunction.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "DeviceState.h"
#include "FixedFunctionGen.h"
#include "FixedFunctionKey.h"
#include "FixedFunctionUniforms.h"
#include "ShaderInterface.h"

namespace d3dgl {
namespace {

// Returns 0 on failure, after printing the log and the full source and deleting the shader object.
// The log buffer starts zeroed and one byte is held back, so the text stays terminated.
GLuint Compile(GLenum type, const std::string& source) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  char log[2048] = {};
  glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
  std::fprintf(stderr, "d3d8: generated %s stage failed to compile:\n%s\n%s\n",
               type == GL_VERTEX_SHADER ? "vertex" : "pixel", log, text);
  glDeleteShader(shader);
  return 0;
}

// One uniform buffer mirroring a record; written only where the record changed.
template <typename Record>
struct MirroredBlock {
  GLuint buffer = 0;
  bool valid = false;
  // Copy of what the buffer holds, meaningful only while valid is true; comparing against it
  // avoids reading back from GL.
  Record shadow;

  // Returns true when the buffer was written.
  bool Upload(const Record& next, GLuint binding) {
    if (!buffer) {
      glGenBuffers(1, &buffer);
      // Binding comes before glBufferData because it also sets the general GL_UNIFORM_BUFFER
      // target, which is where the allocation goes.
      glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
      glBufferData(GL_UNIFORM_BUFFER, sizeof(Record), &next, GL_DYNAMIC_DRAW);
      shadow = next;
      valid = true;
      return true;
    }
    const unsigned char* a = reinterpret_cast<const unsigned char*>(&shadow);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&next);
    // Records are whole vec4s: compare and write in 16-byte steps.
    static_assert(sizeof(Record) % 16 == 0, "std140 records are made of vec4s");
    // Narrows the write to the span from the first to the last changed 16-byte step. In a 64-byte
    // record where only bytes 20 to 23 differ, first stops at 16 and last at 32, so 16 bytes are
    // written at offset 16. Unchanged steps between two changed ones are written too.
    size_t first = 0, last = sizeof(Record);
    if (valid) {
      while (first < sizeof(Record) && std::memcmp(a + first, b + first, 16) == 0) first += 16;
      // The binding point is ours alone (ShaderInterface.h), so it still holds the buffer.
      if (first == sizeof(Record)) return false;
      while (last > first && std::memcmp(a + last - 16, b + last - 16, 16) == 0) last -= 16;
    }
    // glBufferSubData writes to whatever the general target holds, and other code may have bound
    // another buffer there since the last upload.
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
    glBufferSubData(GL_UNIFORM_BUFFER, GLintptr(first), GLsizeiptr(last - first), b + first);
    shadow = next;
    valid = true;
    return true;
  }

  void Release() {
    if (buffer) glDeleteBuffers(1, &buffer);
    buffer = 0;
    valid = false;
  }
};

// Looks up shaders in two steps: a comparison with the last key, then the hash map. For keys A, B,
// A the third call misses the first step but finds A in the map, so only two compiles happen.
template <typename Key>
struct StageCache {
  std::unordered_map<Key, GLuint, FixedFunctionKeyHash, FixedFunctionKeyEqual> shaders;
  bool hasLast = false;
  Key last;
  GLuint lastShader = 0;

  template <typename Generate>
  GLuint Get(const Key& key, GLenum type, Generate generate, unsigned& compiles, unsigned& failures) {
    if (hasLast && KeysEqual(key, last)) return lastShader;
    auto it = shaders.find(key);
    GLuint shader;
    if (it != shaders.end()) {
      shader = it->second;
    } else {
      // A stage that fails to compile is remembered as 0, so it is not retried every draw.
      shader = Compile(type, generate(key));
      ++compiles;
      if (!shader) ++failures;
      shaders.emplace(key, shader);
    }
    last = key;
    hasLast = true;
    lastShader = shader;
    return shader;
  }

  // Deleting a shader still attached to a program only marks it, so linked programs keep working.
  // Clearing hasLast stops Get from returning a deleted name.
  void Release() {
    for (auto& entry : shaders)
      if (entry.second) glDeleteShader(entry.second);
    shaders.clear();
    hasLast = false;
    lastShader = 0;
  }
};

}  // namespace

// The state groups each product of the cache depends on.
constexpr uint32_t kVertexKeyGroups = kChangedRenderStates | kChangedStageStates | kChangedLights | kChangedShaders;
constexpr uint32_t kPixelKeyGroups = kChangedRenderStates | kChangedStageStates | kChangedTextures;
// A group missing from these masks would leave stale values in the uniform block, because a record
// is refilled only when one of its listed bits is pending. Extend them when a Fill function starts
// to read more state.
constexpr uint32_t kVertexRecordGroups =
    kChangedRenderStates | kChangedTransforms | kChangedTextureTransforms | kChangedLights | kChangedMaterial;
constexpr uint32_t kPixelRecordGroups = kChangedRenderStates;

struct FixedFunctionCache::Impl {
  StageCache<FixedFunctionVertexKey> vertex;
  StageCache<FixedFunctionPixelKey> pixel;
  MirroredBlock<FixedFunctionVertexRecord> vertexBlock;
  MirroredBlock<FixedFunctionPixelRecord> pixelBlock;
  FixedFunctionVertexRecord vertexScratch;
  Stats stats;
  // Groups changed since each product was last made from the state.
  uint32_t dirtyVertexKey = kChangedAll, dirtyPixelKey = kChangedAll;
  uint32_t dirtyVertexRecord = kChangedAll, dirtyPixelRecord = kChangedAll;
  DWORD lastFvf = 0;

  // Adds the bits to all four masks because clearing state.changed hides them from later calls. If
  // PrepareVertexStage takes a render state change, PreparePixelStage then finds state.changed at
  // 0 but still sees the change in dirtyPixelKey.
  void Absorb(DeviceState& state) {
    const uint32_t bits = state.changed;
    state.changed = 0;
    dirtyVertexKey |= bits;
    dirtyPixelKey |= bits;
    dirtyVertexRecord |= bits;
    dirtyPixelRecord |= bits;
  }
  void Invalidate() { dirtyVertexKey = dirtyPixelKey = dirtyVertexRecord = dirtyPixelRecord = kChangedAll; }
};

FixedFunctionCache::FixedFunctionCache() : m_impl(new Impl) {}
// Defined here because unique_ptr needs the complete Impl to delete it. It makes no GL calls.
FixedFunctionCache::~FixedFunctionCache() = default;

GLuint FixedFunctionCache::PrepareVertexStage(DeviceState& state, DWORD fvf) {
  Impl& d = *m_impl;
  d.Absorb(state);
  // The vertex format is an argument, not part of the change bits, so it is compared separately. A
  // remembered 0 from a failed compile is returned here as well.
  if (d.vertex.hasLast && fvf == d.lastFvf && !(d.dirtyVertexKey & kVertexKeyGroups)) return d.vertex.lastShader;
  d.dirtyVertexKey = 0;
  d.lastFvf = fvf;
  ++d.stats.keyBuilds;
  return d.vertex.Get(BuildVertexKey(state, fvf), GL_VERTEX_SHADER, GenerateVertexStage, d.stats.vertexCompiles,
                      d.stats.compileFailures);
}

GLuint FixedFunctionCache::PreparePixelStage(DeviceState& state) {
  Impl& d = *m_impl;
  d.Absorb(state);
  if (d.pixel.hasLast && !(d.dirtyPixelKey & kPixelKeyGroups)) return d.pixel.lastShader;
  d.dirtyPixelKey = 0;
  ++d.stats.keyBuilds;
  return d.pixel.Get(BuildPixelKey(state), GL_FRAGMENT_SHADER, GeneratePixelStage, d.stats.pixelCompiles,
                     d.stats.compileFailures);
}

void FixedFunctionCache::UploadUniforms(DeviceState& state, bool vertexStage, bool pixelStage) {
  Impl& d = *m_impl;
  d.Absorb(state);
  // A stage that is not in use keeps its pending bits, so its record is refreshed when a later
  // draw needs it.
  if (vertexStage && (!d.vertexBlock.valid || (d.dirtyVertexRecord & kVertexRecordGroups))) {
    d.dirtyVertexRecord = 0;
    FillVertexRecord(state, d.vertexScratch);
    // A refilled record can equal the old one, for example when a state was set and then restored;
    // then nothing is written or counted.
    if (d.vertexBlock.Upload(d.vertexScratch, kFixedVertexBinding)) ++d.stats.vertexUploads;
  }
  if (pixelStage && (!d.pixelBlock.valid || (d.dirtyPixelRecord & kPixelRecordGroups))) {
    d.dirtyPixelRecord = 0;
    FixedFunctionPixelRecord record;
    FillPixelRecord(state, record);
    if (d.pixelBlock.Upload(record, kFixedPixelBinding)) ++d.stats.pixelUploads;
  }
}

// Marks everything as changed so that the next calls rebuild from the state. The statistics are
// not reset and keep counting across a release.
void FixedFunctionCache::ReleaseGL() {
  Impl& d = *m_impl;
  d.vertex.Release();
  d.pixel.Release();
  d.vertexBlock.Release();
  d.pixelBlock.Release();
  d.Invalidate();
}

const FixedFunctionCache::Stats& FixedFunctionCache::GetStats() const { return m_impl->stats; }

}  // namespace d3dgl
