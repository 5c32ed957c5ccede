// Where each vertex input comes from: decoded from an FVF code or from the declaration tokens
// of a vertex shader.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d8types.h"

namespace d3dgl {

struct VertexElement {
  uint8_t stream;
  uint8_t location;   // attribute location (the input register vN)
  uint8_t type;       // D3DVSDT_*
  uint16_t offset;    // bytes into the stream's vertex
};

struct VertexLayout {
  std::vector<VertexElement> elements;
  uint32_t streamMask = 0;   // bit s: stream s is read
  UINT fvfStride = 0;        // the FVF's vertex size (0 for declarations)
  // D3DVSD_CONST data of a declaration: loaded into the constant registers when the shader
  // is selected.
  struct Constant {
    int reg;
    float value[4];
  };
  std::vector<Constant> constants;
};

constexpr int kMaxLayoutStreams = 8;

// Bytes of one vertex of the FVF.
UINT FvfVertexSize(DWORD fvf);
// False for FVF codes the layer cannot decode (reserved bits, XYZB with too many weights).
bool LayoutFromFvf(DWORD fvf, VertexLayout& out);
// False (and `error` set) for tokens that do not form a declaration: a register outside
// v0..v15, a stream number of kMaxLayoutStreams or more, an unknown type or token, or a
// missing D3DVSD_END within `maxTokens` tokens.
bool LayoutFromDeclaration(const DWORD* tokens, VertexLayout& out, const char** error, size_t maxTokens = 4096);

// Bytes of one element of a D3DVSDT_ type (0 for unknown types).
unsigned VertexTypeSize(unsigned type);

}  // namespace d3dgl
