// A small builder of model files for the tests, written field by field from the file's
// layout and version gates, independently of the engine's own writer. Values are written as
// given (normals included: files below the wide version store them reversed, so a test that
// wants a normal drawn as n stores -n there).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mfix {

struct Key {
  float time = 0.0f;
  std::array<float, 3> diffuse{{1.0f, 1.0f, 1.0f}};
  std::array<float, 3> ambient{{1.0f, 1.0f, 1.0f}};
  std::array<float, 3> specular{{0.0f, 0.0f, 0.0f}};
  std::array<float, 3> emissive{{0.0f, 0.0f, 0.0f}};
  float power = 0.0f;
  float opacity = 1.0f;
  std::array<std::string, 16> textures;
  float spare = 0.0f;
  float bumpScale = 1.0f;
};

struct Surface {
  std::string name = "surface";
  std::vector<Key> keys{Key()};
  uint32_t settings = 16;
  float scale = 1.0f;
  uint32_t reserved1 = 0;
  float reserved2 = 1.0f;
  uint32_t background = 0;
  uint32_t ground = 0;
  // enable, type, source, destination, operation (the 16-byte form drops the type).
  std::array<uint32_t, 5> blend{{0, 0, 0, 0, 0}};
  std::vector<uint16_t> indices;
  int64_t keyCountField = -1;   // the key count stored (-1: as many as given)
  int64_t indexCountField = -1; // the index count stored (-1: as many as given)
};

struct Track {
  std::vector<std::array<float, 3>> keys; // key k: the position at frame k
};

struct Sequence {
  std::string name = "seq";
  uint32_t frames = 2;
  float speed = 1.0f;
  std::vector<Track> tracks; // one per track of the mesh
};

struct Vertex {
  std::array<float, 3> pos;
  std::array<float, 3> normal;
  float u, v;
};

struct Attach {
  uint32_t triangle;
  std::string name;
};

struct File {
  uint32_t version = 0x01009000;
  std::vector<Vertex> vertices;
  std::vector<std::array<float, 6>> basis; // tangent, binormal per vertex; empty: none
  std::vector<uint16_t> trackPerVertex;    // empty: all 0
  uint32_t trackCount = 0;
  std::vector<Sequence> sequences;
  std::vector<Surface> surfaces;
  int surfaceCountField = -1; // the surface count the mesh header states (-1: as many as given)
  std::vector<Attach> attach;
  int attachCountField = -1;  // the attachment count stored (-1: as many as given)
};

std::vector<uint8_t> Build(const File& f);
// Writes the bytes to a file; the path is returned for convenience.
std::string WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// A unit quad in the plane z = 0 (corners (0,0), (1,0), (0,1), (1,1), texture coordinates
// equal to x, y, normals drawn as (0, 0, 1) and stored for `version`), two triangles
// {0, 1, 2}, {2, 1, 3} in one surface.
File Quad(uint32_t version);

} // namespace mfix
