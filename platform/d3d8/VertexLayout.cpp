/*
 * Translates the two Direct3D 8 vertex descriptions, FVF codes and declaration token streams, into
 * one VertexLayout. Both paths append elements in memory order, advancing a running byte offset by
 * VertexTypeSize. An FVF describes a single packed vertex in stream 0 and yields its stride, while
 * a declaration may span streams and carry shader constants. On failure the output may be partly
 * filled and should not be used.
 */
#include "VertexLayout.h"

#include <cstring>

#include "ShaderInterface.h"

namespace d3dgl {

// Zero marks an unknown type, which LayoutFromDeclaration relies on to reject bad tokens.
unsigned VertexTypeSize(unsigned type) {
  switch (type) {
    case D3DVSDT_FLOAT1: return 4;
    case D3DVSDT_FLOAT2: return 8;
    case D3DVSDT_FLOAT3: return 12;
    case D3DVSDT_FLOAT4: return 16;
    case D3DVSDT_D3DCOLOR: return 4;
    case D3DVSDT_UBYTE4: return 4;
    case D3DVSDT_SHORT2: return 4;
    case D3DVSDT_SHORT4: return 8;
    default: return 0;
  }
}

namespace {

// Each set has two bits starting at bit 16, so set 3 is read from bits 22 and 23. Two floats is
// the encoding with both bits clear and falls to the default.
unsigned TexCoordFloats(DWORD fvf, int set) {
  switch ((fvf >> (16 + 2 * set)) & 3) {
    case D3DFVF_TEXTUREFORMAT1: return 1;
    case D3DFVF_TEXTUREFORMAT3: return 3;
    case D3DFVF_TEXTUREFORMAT4: return 4;
    default: return 2;
  }
}

// Relies on the FLOAT1 to FLOAT4 codes being consecutive; floats must be 1 to 4.
unsigned FloatType(unsigned floats) { return D3DVSDT_FLOAT1 + (floats - 1); }

}  // namespace

bool LayoutFromFvf(DWORD fvf, VertexLayout& out) {
  out = VertexLayout();
  if (fvf & (D3DFVF_RESERVED0 | D3DFVF_RESERVED2)) return false;
  unsigned offset = 0;
  // The offset grows with each call, so the calls below must keep the order in which FVF fields
  // lie in memory.
  auto add = [&](int location, unsigned type) {
    out.elements.push_back({0, uint8_t(location), uint8_t(type), uint16_t(offset)});
    offset += VertexTypeSize(type);
  };
  const DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position == D3DFVF_XYZRHW) {
    add(kAttribPosition, D3DVSDT_FLOAT4);
  } else if (position != 0) {
    add(kAttribPosition, D3DVSDT_FLOAT3);
    if (position >= D3DFVF_XYZB1) {
      // The XYZB codes are two apart. XYZB3 gives 3 betas; with the UBYTE4 flag the last one holds
      // indices, leaving 2 weights.
      unsigned betas = (position - D3DFVF_XYZB1) / 2 + 1;   // 1..5
      bool ubyteIndices = (fvf & D3DFVF_LASTBETA_UBYTE4) != 0;
      unsigned weights = ubyteIndices ? betas - 1 : betas;
      // Five float weights would need a type wider than FLOAT4, so five betas pass only when the
      // last one holds indices.
      if (weights > 4) return false;
      if (weights > 0) add(kAttribBlendWeight, FloatType(weights));
      if (ubyteIndices) add(kAttribBlendIndices, D3DVSDT_UBYTE4);
    }
  }
  if (fvf & D3DFVF_NORMAL) add(kAttribNormal, D3DVSDT_FLOAT3);
  if (fvf & D3DFVF_PSIZE) add(kAttribPointSize, D3DVSDT_FLOAT1);
  if (fvf & D3DFVF_DIFFUSE) add(kAttribDiffuse, D3DVSDT_D3DCOLOR);
  if (fvf & D3DFVF_SPECULAR) add(kAttribSpecular, D3DVSDT_D3DCOLOR);
  const unsigned sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (sets > 8) return false;
  for (unsigned i = 0; i < sets; ++i) add(kAttribTexCoord0 + int(i), FloatType(TexCoordFloats(fvf, int(i))));
  out.streamMask = out.elements.empty() ? 0 : 1;
  // XYZ, normal, diffuse and one two-float texture set add up to 12 + 12 + 4 + 8 = 36 bytes.
  out.fvfStride = offset;
  return true;
}

// Zero results from a rejected FVF as well as from one that has no fields.
UINT FvfVertexSize(DWORD fvf) {
  VertexLayout layout;
  return LayoutFromFvf(fvf, layout) ? layout.fvfStride : 0;
}

bool LayoutFromDeclaration(const DWORD* tokens, VertexLayout& out, const char** error, size_t maxTokens) {
  out = VertexLayout();
  const char* dummy;
  // Redirecting a null error pointer lets the code below write messages without testing it.
  // Messages are string literals, so the caller frees nothing.
  if (!error) error = &dummy;
  *error = "";
  if (!tokens) {
    *error = "no declaration";
    return false;
  }
  // Stays -1 until a stream token arrives, which is how data without a stream is detected.
  int stream = -1;
  unsigned offset = 0;
  for (size_t i = 0; i < maxTokens; ++i) {
    const DWORD token = tokens[i];
    if (token == D3DVSD_END()) return true;
    const DWORD kind = (token & D3DVSD_TOKENTYPEMASK) >> D3DVSD_TOKENTYPESHIFT;
    switch (kind) {
      case D3DVSD_TOKEN_NOP:
        break;
      case D3DVSD_TOKEN_STREAM: {
        const DWORD s = token & D3DVSD_STREAMNUMBERMASK;
        if (token & (1u << 28)) {   // tessellator stream: not offered
          *error = "tessellator streams are not supported";
          return false;
        }
        if (s >= unsigned(kMaxLayoutStreams)) {
          *error = "stream number out of range";
          return false;
        }
        stream = int(s);
        // Offsets are relative to the stream's own vertex, so each stream token restarts them.
        offset = 0;
        break;
      }
      case D3DVSD_TOKEN_STREAMDATA: {
        if (stream < 0) {
          *error = "vertex data before a stream token";
          return false;
        }
        if (token & D3DVSD_DATALOADTYPEMASK) {   // skip
          // The skip is counted in DWORDs: a count of 3 moves the offset by 12 bytes and adds no
          // element.
          offset += 4 * ((token & D3DVSD_SKIPCOUNTMASK) >> D3DVSD_SKIPCOUNTSHIFT);
          break;
        }
        const DWORD type = (token & D3DVSD_DATATYPEMASK) >> D3DVSD_DATATYPESHIFT;
        const DWORD reg = token & D3DVSD_VERTEXREGMASK;
        if (VertexTypeSize(type) == 0) {
          *error = "unknown vertex data type";
          return false;
        }
        if (reg >= unsigned(kMaxVertexInputs)) {
          *error = "vertex register out of range";
          return false;
        }
        for (const VertexElement& e : out.elements)
          if (e.location == reg) {
            *error = "vertex register declared twice";
            return false;
          }
        out.elements.push_back({uint8_t(stream), uint8_t(reg), uint8_t(type), uint16_t(offset)});
        offset += VertexTypeSize(type);
        // Marks streams that supply data: elements in streams 0 and 2 give mask 5. A stream token
        // with no data after it leaves its bit clear.
        out.streamMask |= 1u << stream;
        break;
      }
      case D3DVSD_TOKEN_CONSTMEM: {
        const DWORD count = (token & D3DVSD_CONSTCOUNTMASK) >> D3DVSD_CONSTCOUNTSHIFT;
        const DWORD reg = token & D3DVSD_CONSTADDRESSMASK;
        // Checked before copying, as the payload ends at index i + 4 * count. With i = 5 and count
        // = 2 it occupies tokens 6 to 13, so maxTokens must be at least 14.
        if (reg + count > unsigned(kVertexShaderConstants) || i + 4 * count >= maxTokens) {
          *error = "declaration constants out of range";
          return false;
        }
        for (DWORD k = 0; k < count; ++k) {
          VertexLayout::Constant c;
          c.reg = int(reg + k);
          std::memcpy(c.value, &tokens[i + 1 + 4 * k], 16);
          out.constants.push_back(c);
        }
        // Steps over the payload only; the loop's own increment moves past the token itself.
        i += 4 * count;
        break;
      }
      case D3DVSD_TOKEN_EXT: {
        const DWORD count = (token >> 24) & 0x1F;   // extension data DWORDs follow
        // The extension's data is passed over unread, otherwise its words would be parsed as
        // tokens.
        i += count;
        break;
      }
      default:
        *error = "unknown declaration token";
        return false;
    }
  }
  *error = "declaration without D3DVSD_END";
  // Reached when maxTokens runs out first, which bounds the scan of a stream lacking its end
  // token.
  return false;
}

}  // namespace d3dgl
