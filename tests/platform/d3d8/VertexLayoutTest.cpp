// Decoding FVF codes and vertex shader declarations into vertex inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VertexLayout.h"

namespace {

using d3dgl::VertexElement;
using d3dgl::VertexLayout;

// Feeds FVF codes and declaration tokens to the decoders and compares the resulting inputs by
// register, data type and byte offset. Both kinds of source fill the same VertexLayout, so
// ExpectElements serves both. Tests of valid input also check strides, stream masks and constants,
// and the others check that malformed input is refused.
struct Expected {
  int location, type, offset;
};

// The order of the elements counts as well as their content. The size check returns before any
// indexing, so a short layout can't be read past its end. Because i is raised before the messages
// are built, they number elements from 1.
void ExpectElements(const VertexLayout& layout, std::initializer_list<Expected> expected, const char* what) {
  ASSERT_EQ(layout.elements.size(), expected.size()) << what;
  size_t i = 0;
  for (const Expected& e : expected) {
    const VertexElement& got = layout.elements[i++];
    EXPECT_EQ(got.location, e.location) << what << " element " << i;
    EXPECT_EQ(got.type, e.type) << what << " element " << i;
    EXPECT_EQ(got.offset, e.offset) << what << " element " << i;
  }
}

TEST(VertexLayout, TheEnginesFvfCodes) {
  // Worked through for 0x000A02D2: 0x2D2 is position, normal, diffuse, specular and two coordinate
  // sets. Each set has a two-bit size code from bit 16 up, and 0xA holds code 2 twice, meaning
  // four floats each. The stride is 12 + 12 + 4 + 4 + 16 + 16 = 64.
  struct Case {
    DWORD fvf;
    UINT stride;
    std::initializer_list<Expected> elements;
  } cases[] = {
      {0x112, 32, {{0, D3DVSDT_FLOAT3, 0}, {3, D3DVSDT_FLOAT3, 12}, {7, D3DVSDT_FLOAT2, 24}}},
      {0x042, 16, {{0, D3DVSDT_FLOAT3, 0}, {5, D3DVSDT_D3DCOLOR, 12}}},
      {0x044, 20, {{0, D3DVSDT_FLOAT4, 0}, {5, D3DVSDT_D3DCOLOR, 16}}},
      {0x144, 28, {{0, D3DVSDT_FLOAT4, 0}, {5, D3DVSDT_D3DCOLOR, 16}, {7, D3DVSDT_FLOAT2, 20}}},
      {0x404, 48,
       {{0, D3DVSDT_FLOAT4, 0}, {7, D3DVSDT_FLOAT2, 16}, {8, D3DVSDT_FLOAT2, 24}, {9, D3DVSDT_FLOAT2, 32},
        {10, D3DVSDT_FLOAT2, 40}}},
      {0x000A02D2, 64,
       {{0, D3DVSDT_FLOAT3, 0}, {3, D3DVSDT_FLOAT3, 12}, {5, D3DVSDT_D3DCOLOR, 24}, {6, D3DVSDT_D3DCOLOR, 28},
        {7, D3DVSDT_FLOAT4, 32}, {8, D3DVSDT_FLOAT4, 48}}},
      {0x00510412, 68,
       {{0, D3DVSDT_FLOAT3, 0}, {3, D3DVSDT_FLOAT3, 12}, {7, D3DVSDT_FLOAT3, 24}, {8, D3DVSDT_FLOAT2, 36},
        {9, D3DVSDT_FLOAT3, 44}, {10, D3DVSDT_FLOAT3, 56}}},
      {D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4, 24, {{0, D3DVSDT_FLOAT3, 0}, {1, D3DVSDT_FLOAT2, 12}, {2, D3DVSDT_UBYTE4, 20}}},
      {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), 20,
       {{0, D3DVSDT_FLOAT3, 0}, {4, D3DVSDT_FLOAT1, 12}, {7, D3DVSDT_FLOAT1, 16}}},
  };
  for (const Case& c : cases) {
    VertexLayout layout;
    ASSERT_TRUE(d3dgl::LayoutFromFvf(c.fvf, layout)) << std::hex << c.fvf;
    EXPECT_EQ(layout.fvfStride, c.stride) << std::hex << c.fvf;
    EXPECT_EQ(d3dgl::FvfVertexSize(c.fvf), c.stride);
    // An FVF vertex lives in a single stream, so only bit 0 is set.
    EXPECT_EQ(layout.streamMask, 1u);
    ExpectElements(layout, c.elements, "fvf");
  }
  VertexLayout layout;
  EXPECT_FALSE(d3dgl::LayoutFromFvf(D3DFVF_XYZ | D3DFVF_RESERVED0, layout));
  EXPECT_FALSE(d3dgl::LayoutFromFvf(D3DFVF_XYZ | 0x900, layout));   // nine texture coordinate sets
}

TEST(VertexLayout, DeclarationsWithStreamsSkipsAndConstants) {
  const float constant[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  DWORD c[4];
  std::memcpy(c, constant, 16);
  // D3DVSD_SKIP counts DWORDs, so the colour lands at 12 + 2 * 4 = 20. A new stream starts again
  // at offset 0, and streams 0 and 2 give the mask 0x5. The four words after D3DVSD_CONST are raw
  // float bits, not tokens.
  const DWORD tokens[] = {D3DVSD_STREAM(0),
                          D3DVSD_REG(0, D3DVSDT_FLOAT3),
                          D3DVSD_SKIP(2),
                          D3DVSD_REG(3, D3DVSDT_D3DCOLOR),
                          D3DVSD_STREAM(2),
                          D3DVSD_REG(7, D3DVSDT_FLOAT3),
                          D3DVSD_CONST(40, 1),
                          c[0], c[1], c[2], c[3],
                          D3DVSD_END()};
  VertexLayout layout;
  const char* error = nullptr;
  ASSERT_TRUE(d3dgl::LayoutFromDeclaration(tokens, layout, &error)) << error;
  ExpectElements(layout, {{0, D3DVSDT_FLOAT3, 0}, {3, D3DVSDT_D3DCOLOR, 20}, {7, D3DVSDT_FLOAT3, 0}}, "declaration");
  EXPECT_EQ(layout.elements[2].stream, 2);
  EXPECT_EQ(layout.streamMask, 0x5u);
  ASSERT_EQ(layout.constants.size(), 1u);
  EXPECT_EQ(layout.constants[0].reg, 40);
  EXPECT_EQ(layout.constants[0].value[3], 4.0f);
}

TEST(VertexLayout, DeclarationsThatCannotBeRead) {
  const DWORD noStream[] = {D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
  const DWORD badRegister[] = {D3DVSD_STREAM(0), D3DVSD_REG(16, D3DVSDT_FLOAT3), D3DVSD_END()};
  const DWORD badType[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, 9), D3DVSD_END()};
  const DWORD badStream[] = {D3DVSD_STREAM(8), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
  const DWORD twice[] = {D3DVSD_STREAM(0), D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END()};
  // Two constants from register 95 would also need register 96, so the range is refused although
  // its first register fits.
  const DWORD constantsPastEnd[] = {D3DVSD_STREAM(0), D3DVSD_CONST(95, 2), 0, 0, 0, 0, 0, 0, 0, 0, D3DVSD_END()};
  const DWORD noEnd[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_NOP(), D3DVSD_NOP()};
  // The count is the length of each array in DWORDs. It matters most for noEnd, where no end token
  // stops the reader.
  struct Case {
    const DWORD* tokens;
    size_t count;
  } cases[] = {{noStream, 2}, {badRegister, 3}, {badType, 3}, {badStream, 3}, {twice, 4}, {constantsPastEnd, 11},
               {noEnd, 4}};
  for (const Case& c : cases) {
    VertexLayout layout;
    const char* error = nullptr;
    EXPECT_FALSE(d3dgl::LayoutFromDeclaration(c.tokens, layout, &error, c.count));
    // A refusal must also set the error text: the pointer starts out null, and std::string can't
    // be built from null.
    EXPECT_NE(std::string(error), "");
  }
}

}  // namespace
