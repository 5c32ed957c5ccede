#pragma once
// Model::SURFACE_SAVE: one surface of a parsed model file. Its fields have the meaning and
// order of the model file's surface record (ZRN_ModelFile.h).

#include <cstdint>

#include "ZRN_MaterialD3D.h"
#include "ZRN_Model.h"

struct Model::SURFACE_SAVE {
  char name[32];
  uint32_t keyCount;
  MaterialD3D::FRAME_SAVE* keys; // keyCount keys
  MaterialD3D::BLEND blend;
  uint32_t settings;
  float scale;     // the readers take it as key 0's bump scale
  uint32_t reserved1;
  float reserved2;
  uint32_t background;
  uint32_t ground;
  uint32_t indexCount;
  uint16_t* indices;
};
