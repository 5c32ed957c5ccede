#pragma once
// Model: the engine's editable model, and the records shared by every model-file reader.
//
// The records below are the parsed form of a model file (MODEL_SAVE with its meshes,
// surfaces, sequences, tracks and keys) and the 32-byte vertex that models, the renderer's
// vertex declarations and the editable model all use. The editable model's own members and
// operations come with the model-editor code and are added to this class after the records.
//
// SURFACE_SAVE holds material records by value, so its definition lives in
// ZRN_ModelSurfaceSave.h beside the material header; this header stays free of materials so
// that scene code can include the model header cheaply.

#include <cstdint>

#include "ZRN_Vector.h"

struct IDirect3DVertexBuffer8;

class Model {
public:
  // One vertex as drawn and stored: position, normal, texture coordinate.
  struct VERTEX {
    Vector3 pos;
    Vector3 normal;
    float u, v;
  };
  // The stored tangent basis of one vertex.
  struct BASIS {
    Vector3 tangent;
    Vector3 binormal;
  };
  // Key k of a track: the track's position at frame k (the further word is stored, not read).
  struct KEY {
    Vector3 pos;
    uint32_t extra;
  };
  struct TRACK {
    uint8_t keyCount;
    KEY* keys;
  };
  // One morph-animation sequence. The frame buffers are made by ModelD3D only: one
  // position-only (12-byte) vertex buffer per frame.
  struct SEQ_SAVE {
    char name[32];
    float speed;
    uint8_t frameCount;
    TRACK* tracks;                  // one per track of the mesh
    IDirect3DVertexBuffer8** frames; // frameCount buffers, or null
  };
  struct SURFACE_SAVE; // ZRN_ModelSurfaceSave.h
  struct MESH_SAVE {
    uint32_t vertexCount;
    uint16_t surfaceCount;
    uint8_t sequenceCount;
    uint32_t trackCount;
    VERTEX* vertices;
    BASIS* basis;            // null when the mesh has none
    uint16_t* trackPerVertex;
    SURFACE_SAVE* surfaces;
    SEQ_SAVE* sequences;
  };
  struct MODEL_SAVE {
    int32_t meshCount;
    MESH_SAVE* meshes;
    void* extra; // a further block owned by the list, null when a reader has none
  };

  // Releases every array of every mesh, the mesh array and the further block; both list
  // pointers become null. Null arrays are skipped, so a partly filled list can be freed.
  static void FreeSaveData(MODEL_SAVE* save);
  // Releases one sequence's tracks with their keys (the frame buffers are not touched).
  static void FreeSequenceTracks(SEQ_SAVE* seq, uint32_t trackCount);
};

static_assert(sizeof(Model::VERTEX) == 32, "a model vertex is 32 bytes");
static_assert(sizeof(Model::KEY) == 16, "a track key is 16 bytes");
static_assert(sizeof(Model::BASIS) == 24, "a basis pair is 24 bytes");
