#pragma once
// The model file ("CMF2", little-endian): its reader into the parsed form Model::MODEL_SAVE
// and its writer. The format grew through nine versions; each later field is present or laid
// out according to the version word of the header:
//   0x01001000 background word            0x01006000 20-byte blend, no skipped 16 bytes
//   0x01002000 16-byte blend              0x01007000 attachment points; above it surface names
//   0x01003000 has-basis word             0x01008000 several surfaces
//   0x01004000 ground word                0x01009000 32-bit vertex and track counts, normals
//                                                    stored as drawn
// The reader trusts no count or index of the file: every array must fit in the bytes that are
// left, every vertex, track and triangle index must name an entry that exists, a track with
// keys must hold a key for each frame of its sequence, and there are at most 16 attachment
// points. A file that breaks one of these is refused with a log line naming the fault.

#include <cstdint>
#include <vector>

#include "ZRN_FileSystem.h"
#include "ZRN_Model.h"
#include "ZRN_ModelD3D.h"

namespace ModelFile {

enum : uint32_t {
  VERSION_BACKGROUND = 0x01001000,
  VERSION_BLEND16 = 0x01002000,
  VERSION_BASIS = 0x01003000,
  VERSION_GROUND = 0x01004000,
  VERSION_BLEND20 = 0x01006000,
  VERSION_ATTACH = 0x01007000, // surface names come strictly above it
  VERSION_SURFACES = 0x01008000,
  VERSION_WIDE = 0x01009000,
  VERSION_CURRENT = VERSION_WIDE,
};

enum : uint32_t {
  VERTEX_SIZE = 32,
  BASIS_SIZE = 24,
  KEY_SIZE = 16,
  FRAME_SAVE_SIZE = 868,
  BLEND_SIZE = 20,
  ATTACH_SIZE = 36,
};

// How a reader takes the file.
enum ReadRule : unsigned {
  READ_BY_VERSION = 0,
  READ_NARROW_COUNTS = 0x1, // the older form only: 16-bit vertex and track counts; a file of
                            // VERSION_WIDE or later is refused
  READ_ALL_SURFACES = 0x2,  // read every surface record even below VERSION_SURFACES
};

// What a read yields besides the parsed mesh.
struct FileInfo {
  uint32_t version;
  uint8_t numAttach;
  ModelD3D::ATTACH attach[ModelD3D::MAX_ATTACH];
};

// Reads one mesh from the open file into `out` (a list of one mesh; free it with
// Model::FreeSaveData). `unit` names the file in log lines. On a damaged file the fault is
// logged, `out` is left empty and the result is false.
bool Read(FileHandle h, const char* unit, unsigned rules, Model::MODEL_SAVE* out,
          FileInfo* info);

// The bytes of a file of the current version holding mesh 0 of `save` and the attachment
// points. The basis is written when the mesh has one.
void Write(const Model::MODEL_SAVE& save, const ModelD3D::ATTACH* attach, int numAttach,
           std::vector<uint8_t>& out);

} // namespace ModelFile
