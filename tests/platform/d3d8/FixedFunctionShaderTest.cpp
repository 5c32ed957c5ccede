// The generated fixed-function stages compile and link for the state combinations the engine
// draws with, pair with engine shaders on the other side, and are compiled once per key.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FixedFunctionKey.h"
#include "FixedFunctionRig.h"

using namespace fftest;

namespace {

struct Vertex {
  float x, y, z;
  float nx, ny, nz;
  DWORD diffuse, specular;
  float u0, v0, w0;
  float u1, v1;
};
// The size codes give set 0 three floats and set 1 two, so a vertex takes 12 + 12 + 4 + 4 + 12 + 8
// = 52 bytes.
constexpr DWORD kFvfFull = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 |
                           D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE2(1);

// One device setup to try. The set function runs on a freshly initialised rig and changes only
// what differs from the defaults; fvf is the vertex format to draw with when the vertex stage is
// generated.
struct Combination {
  const char* name;
  DWORD fvf;
  std::function<void(FixedFunctionRig&)> set;
};

// Writes the operation and the first two arguments for colour and alpha. ARG0, RESULTARG and the
// coordinate states keep their values, so combinations that need those set them separately.
void Stage(FixedFunctionRig& r, int s, DWORD op, DWORD a1, DWORD a2, DWORD aop, DWORD aa1, DWORD aa2) {
  r.SetTextureStageState(s, D3DTSS_COLOROP, op);
  r.SetTextureStageState(s, D3DTSS_COLORARG1, a1);
  r.SetTextureStageState(s, D3DTSS_COLORARG2, a2);
  r.SetTextureStageState(s, D3DTSS_ALPHAOP, aop);
  r.SetTextureStageState(s, D3DTSS_ALPHAARG1, aa1);
  r.SetTextureStageState(s, D3DTSS_ALPHAARG2, aa2);
}

// Enables light 0 as a directional sun and lights 1 to points after it. Index 3 becomes a spot, so
// points has to be at least 3 to cover all three light types; 7 fills indices 0 to 7.
void Lights(FixedFunctionRig& r, int points) {
  D3DLIGHT8 sun = {};
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = {1, 1, 1, 1};
  sun.Direction = {0, -1, 0};
  r.SetLight(0, sun);
  r.LightEnable(0, true);
  for (int i = 1; i <= points; ++i) {
    D3DLIGHT8 p = {};
    p.Type = i == 3 ? D3DLIGHT_SPOT : D3DLIGHT_POINT;
    p.Diffuse = {1, 0.5f, 0.25f, 1};
    p.Position = {float(i), 1, 0};
    p.Direction = {0, -1, 0};
    p.Attenuation0 = 1;
    p.Attenuation2 = 0.0001f;
    p.Range = 100000;
    // The cone values matter only to the spot light, but setting them on the point lights too
    // keeps the loop uniform.
    p.Theta = 0.5f;
    p.Phi = 1.0f;
    p.Falloff = 1;
    r.SetLight(i, p);
    r.LightEnable(i, true);
  }
}

const uint32_t kTexel = 0x80ff8040;

// The engine's own combinations plus the edges of each generator feature.
std::vector<Combination> Combinations() {
  return {
      {"defaults", kFvfFull, [](FixedFunctionRig&) {}},
      {"screen quad xyzrhw|diffuse|tex1", D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
       [](FixedFunctionRig& r) {
         r.SetTexture2D(0, 1, 1, &kTexel);
         Stage(r, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0);
         // Pre-transformed vertices skip texture transforms, so this flag must not disturb the
         // generated vertex stage.
         r.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
       }},
      {"glow composite xyzrhw|tex4", D3DFVF_XYZRHW | D3DFVF_TEX4,
       [](FixedFunctionRig& r) {
         r.SetTexture2D(0, 1, 1, &kTexel);
         r.SetTexture2D(1, 1, 1, &kTexel);
         Stage(r, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_DISABLE, 0, 0);
         // Combines two sampled textures, although the vertex carries four coordinate sets; the
         // last two go unread.
         Stage(r, 1, D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0);
       }},
      {"grid xyzrhw|diffuse", D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
       [](FixedFunctionRig& r) {
         Stage(r, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_DISABLE, 0, 0);
       }},
      {"lit model, sun + 8 lights, specular", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
       [](FixedFunctionRig& r) {
         // Fills eight lights, one of them a spot, and together with specular, normalising and fog
         // makes the longest lighting setup in this table.
         Lights(r, 7);
         r.SetRenderState(D3DRS_SPECULARENABLE, TRUE);
         r.SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
         r.SetTexture2D(0, 1, 1, &kTexel);
         r.SetRenderState(D3DRS_FOGENABLE, TRUE);
         r.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
       }},
      {"lit, no normals, emissive from colour", D3DFVF_XYZ | D3DFVF_DIFFUSE,
       [](FixedFunctionRig& r) {
         // The vertex has no normal, so the lighting code has to be generated without that input.
         Lights(r, 1);
         r.SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
       }},
      {"every colour source, non-local viewer, range fog", kFvfFull,
       [](FixedFunctionRig& r) {
         Lights(r, 2);
         r.SetRenderState(D3DRS_SPECULARENABLE, TRUE);
         // Turns off the default local viewer, which changes how the specular half vector is
         // formed.
         r.SetRenderState(D3DRS_LOCALVIEWER, FALSE);
         r.SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
         r.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR2);
         r.SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
         r.SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
         r.SetRenderState(D3DRS_FOGENABLE, TRUE);
         r.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
         r.SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
       }},
      {"texgen position/reflection/normal with transforms", kFvfFull,
       [](FixedFunctionRig& r) {
         // Six small distinct texels are enough, since no pixel is compared here.
         const uint32_t faces[6] = {1, 2, 3, 4, 5, 6};
         r.SetTexture2D(0, 1, 1, &kTexel);
         r.SetCube1x1(1, faces);
         r.SetTexture2D(2, 1, 1, &kTexel);
         Stage(r, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_DISABLE, 0, 0);
         Stage(r, 1, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0);
         Stage(r, 2, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
         // The high word of TEXCOORDINDEX picks the generated source and the low word a coordinate
         // set. Stages 0, 1 and 2 take position, reflection vector and normal in turn, and the
         // COUNT flags on the first two add a texture matrix.
         r.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
         r.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
         r.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
         r.SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
         // Pairs a generator with a nonzero set number, so both halves of the value are in use at
         // once.
         r.SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL | 1);
         // Stage 3 keeps its default DISABLE, so this index belongs to a stage outside the
         // cascade.
         r.SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 1);
       }},
      {"caustic cascade: MULTIPLYADD to TEMP, DOTPRODUCT3, LERP", kFvfFull,
       [](FixedFunctionRig& r) {
         // Stage 1 gets a texture without alpha and the other three get one with alpha, which
         // mixes both kinds in one generated stage.
         for (int s = 0; s < 4; ++s) r.SetTexture2D(s, 1, 1, &kTexel, s != 1);
         Stage(r, 0, D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0);
         r.SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
         // Sends the MULTIPLYADD result, ARG0 + ARG1 * ARG2, to TEMP. CURRENT stays untouched
         // until stage 1 writes it, and stage 3 multiplies the two.
         r.SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
         Stage(r, 1, D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0);
         Stage(r, 2, D3DTOP_LERP, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, 0);
         // For LERP, ARG0 is the blend weight; here it is the texture's alpha spread over the
         // colour channels.
         r.SetTextureStageState(2, D3DTSS_COLORARG0, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
         Stage(r, 3, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEMP, D3DTOP_DISABLE, 0, 0);
       }},
      {"every simple operation in a cascade", D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1,
       [](FixedFunctionRig& r) {
         const DWORD ops[8] = {D3DTOP_MODULATE2X, D3DTOP_MODULATE4X, D3DTOP_ADDSIGNED, D3DTOP_ADDSIGNED2X,
                               D3DTOP_SUBTRACT, D3DTOP_BLENDTEXTUREALPHA, D3DTOP_BLENDCURRENTALPHA,
                               D3DTOP_BLENDTEXTUREALPHAPM};
         // Colour walks the list forwards and alpha backwards, so each operation is generated once
         // for colour and once for alpha, and no stage uses the same one for both. Stage 0, for
         // example, pairs MODULATE2X with BLENDTEXTUREALPHAPM.
         for (int s = 0; s < 8; ++s) {
           // The vertex has a single coordinate set, so stages 1 to 7 sample with sets it does not
           // supply.
           r.SetTexture2D(s, 1, 1, &kTexel);
           Stage(r, s, ops[s], D3DTA_TEXTURE, s ? D3DTA_CURRENT : D3DTA_SPECULAR, ops[7 - s], D3DTA_TFACTOR,
                 D3DTA_CURRENT);
         }
         r.SetRenderState(D3DRS_SPECULARENABLE, TRUE);
       }},
      {"64-byte primitive vertex: two 4-float sets", 0x000A02D2,
       [](FixedFunctionRig& r) {
         // The FVF 0x000A02D2 holds position, normal, both colours and two sets with size code 2:
         // 12 + 12 + 4 + 4 + 16 + 16 = 64 bytes. The stage below uses only two of the four
         // coordinates.
         Lights(r, 1);
         r.SetTexture2D(0, 1, 1, &kTexel);
         r.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
       }},
      {"68-byte basis vertex: 3-component sets", 0x00510412,
       [](FixedFunctionRig& r) { r.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3); }},
      {"table fog and alpha test", D3DFVF_XYZ | D3DFVF_DIFFUSE,
       [](FixedFunctionRig& r) {
         r.SetRenderState(D3DRS_FOGENABLE, TRUE);
         // Table fog is worked out per pixel, unlike the vertex fog modes in the combinations
         // above.
         r.SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP2);
         r.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
         r.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
       }},
  };
}

// Gives each test its own rig, so counters and the stage cache start afresh. A skip in SetUp keeps
// the test body from running without a device.
class FixedFunctionShader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rig.Init(8, 8)) GTEST_SKIP() << "no headless device";
  }
  bool DrawTriangle(DWORD fvf) {
    // All-zero vertices make a triangle without area: the draw still needs its stages built and
    // linked, but no pixel matters. The buffer allows strides of up to 128 bytes.
    unsigned char vertices[3 * 128] = {};
    return rig.Draw(fvf, vertices, 3);
  }
  FixedFunctionRig rig;
};

// Each combination on a fresh device, so that every one starts from the default states.
TEST(FixedFunctionShaders, EveryCombinationCompilesAndLinks) {
  for (const auto& c : Combinations()) {
    SCOPED_TRACE(c.name);
    FixedFunctionRig rig;
    if (!rig.Init(8, 8)) GTEST_SKIP() << "no headless device";
    // States go in before the draw, because it is the draw that must produce stages to match them.
    c.set(rig);
    unsigned char vertices[3 * 128] = {};
    EXPECT_TRUE(rig.Draw(c.fvf, vertices, 3));
    // Checked apart from the draw's own result, so a compile failure shows even when the draw
    // reports success.
    EXPECT_EQ(rig.Stats().compileFailures, 0u);
  }
}

// A generated vertex stage feeds an engine pixel shader, and an engine vertex shader feeds the
// generated texture stages: the two sides meet at the contract's varyings.
TEST(FixedFunctionShaders, GeneratedStagesDrawWithEngineShaders) {
  {
    // The block ends this rig before the loop below creates devices of its own.
    FixedFunctionRig rig;
    if (!rig.Init(8, 8)) GTEST_SKIP() << "no headless device";
    // Reads coordinate set 0 and both vertex colours, all of which kFvfFull supplies to the
    // generated vertex stage.
    rig.SetUserPixelShader("void main() { oC0 = TEX2D(0, T0.xy) * v0 + v1; }");
    rig.SetTexture2D(0, 1, 1, &kTexel);
    unsigned char vertices[3 * 128] = {};
    EXPECT_TRUE(rig.Draw(kFvfFull, vertices, 3));
  }
  // Registers 0, 5 and 7 are packed in this order from one stream: 12 bytes of position, 4 of
  // colour and 8 of coordinates. That is the 24-byte layout of V below, and the two have to change
  // together.
  const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                               D3DVSD_REG(7, D3DVSDT_FLOAT2), D3DVSD_END()};
  // Writes one colour and two coordinate sets only. Combinations that read specular or later sets
  // must still link against it.
  const char* const text = "void main() { oPos = v0; oD0 = v5; oT0 = v7; oT1 = v7; oFog = v0.z; }";
  struct V {
    float x, y, z;
    DWORD c;
    float u, v;
  } tri[3] = {};
  for (const auto& c : Combinations()) {
    SCOPED_TRACE(c.name);
    FixedFunctionRig rig;
    if (!rig.Init(8, 8)) GTEST_SKIP() << "no headless device";
    c.set(rig);
    DWORD vs = 0;
    // The shader text passes through the DWORD pointer next to the declaration. Without a valid
    // handle the remaining steps mean nothing, so a failure ends the test.
    ASSERT_EQ(rig.Device()->CreateVertexShader(declaration, reinterpret_cast<const DWORD*>(text), &vs, 0), D3D_OK);
    ASSERT_EQ(rig.Device()->SetVertexShader(vs), D3D_OK);
    EXPECT_EQ(rig.Device()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
    EXPECT_EQ(rig.Stats().compileFailures, 0u);
    // Selects a plain FVF first, so that the handle is no longer current when it is deleted.
    rig.Device()->SetVertexShader(D3DFVF_XYZ);
    rig.Device()->DeleteVertexShader(vs);
  }
}

TEST_F(FixedFunctionShader, StagesAreCompiledOncePerKey) {
  // A reference, so later draws show up in it without another call to Stats.
  auto& stats = rig.Stats();
  rig.SetTexture2D(0, 1, 1, &kTexel);
  Lights(rig, 2);
  ASSERT_TRUE(DrawTriangle(kFvfFull));
  // Copies the counts after the first draw as a baseline. Later checks compare against these
  // numbers, which makes them independent of how many stages that draw needed.
  const unsigned vertexCompiles = stats.vertexCompiles, pixelCompiles = stats.pixelCompiles;

  // Values that are uniforms only: no new stage.
  D3DMATERIAL8 m = {};
  m.Diffuse = {0.5f, 0.5f, 0.5f, 1};
  rig.SetMaterial(m);
  rig.SetTransform(D3DTS_WORLD, Translation(1, 2, 3));
  rig.SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678);
  rig.SetRenderState(D3DRS_AMBIENT, 0x00202020);
  // Starts from the light's present state and moves it only. Its type and enabled flag could
  // select other shader code, but its position is just a value.
  D3DLIGHT8 moved = rig.State().lights[1];
  moved.Position.x = 42;
  rig.SetLight(1, moved);
  // States the draw does not read: an argument SELECTARG1 ignores, stages after the first
  // DISABLE, a texture on a stage that does not sample it.
  rig.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  // Replaces the default MODULATE and so needs one new pixel stage. The material, transform,
  // factor, ambient and light changes above go into the same draw and must add nothing to either
  // count.
  rig.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  ASSERT_TRUE(DrawTriangle(kFvfFull));
  const unsigned afterOp = stats.pixelCompiles;
  EXPECT_EQ(afterOp, pixelCompiles + 1);  // the new operation
  // Changes an argument that SELECTARG1 does not read, then an operation behind the DISABLE of
  // stage 1, then a texture on a stage that is not sampled. Ten draws afterwards must leave both
  // counts as they were.
  rig.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_SPECULAR);
  rig.SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD);
  rig.SetTexture2D(3, 1, 1, &kTexel);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(DrawTriangle(kFvfFull));
  EXPECT_EQ(stats.vertexCompiles, vertexCompiles);
  EXPECT_EQ(stats.pixelCompiles, afterOp);

  // Back to the first state: found in the cache.
  rig.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  // ARG2 has to return to its first value along with the operation, because MODULATE reads it
  // again. The leftover changes on stages 2 and 3 stay in place and must not prevent the cache
  // hit.
  rig.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  ASSERT_TRUE(DrawTriangle(kFvfFull));
  EXPECT_EQ(stats.pixelCompiles, afterOp);

  // A change of the vertex key: one more vertex stage.
  rig.LightEnable(2, false);
  ASSERT_TRUE(DrawTriangle(kFvfFull));
  EXPECT_EQ(stats.vertexCompiles, vertexCompiles + 1);
}

TEST_F(FixedFunctionShader, UniformBuffersAreWrittenOnlyWhenTheyChange) {
  auto& stats = rig.Stats();
  ASSERT_TRUE(DrawTriangle(kFvfFull));
  // The first draw has to fill the buffers and build the keys, so counting starts after it.
  const unsigned v = stats.vertexUploads, p = stats.pixelUploads, keys = stats.keyBuilds;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(DrawTriangle(kFvfFull));
  EXPECT_EQ(stats.vertexUploads, v);
  EXPECT_EQ(stats.pixelUploads, p);
  EXPECT_EQ(stats.keyBuilds, keys);  // nothing changed: not even the keys are rebuilt
  rig.SetTransform(D3DTS_WORLD, Translation(0, 0, 1));
  ASSERT_TRUE(DrawTriangle(kFvfFull));
  // The world matrix reaches the vertex buffer only: one upload there, none on the pixel side.
  EXPECT_EQ(stats.vertexUploads, v + 1);
  EXPECT_EQ(stats.pixelUploads, p);
  EXPECT_EQ(stats.keyBuilds, keys);  // a transform is no part of a key
  // A render state written with its own value changes no buffer.
  rig.SetRenderState(D3DRS_TEXTUREFACTOR, rig.State().renderStates[D3DRS_TEXTUREFACTOR]);
  ASSERT_TRUE(DrawTriangle(kFvfFull));
  EXPECT_EQ(stats.pixelUploads, p);
  rig.SetRenderState(D3DRS_TEXTUREFACTOR, 0xff00ff00);
  ASSERT_TRUE(DrawTriangle(kFvfFull));
  // Still v + 1 from the transform: the new factor belongs to the pixel buffer alone.
  EXPECT_EQ(stats.vertexUploads, v + 1);
  EXPECT_EQ(stats.pixelUploads, p + 1);
}

// Key building: states that draw alike give one key.
TEST(FixedFunctionKey, UnusedStatesDoNotSplitKeys) {
  // Works on bare state objects, so it needs no device and is not skipped. Here a is the reference
  // and b collects differences that should not matter.
  d3dgl::DeviceState a, b;
  a.SetDefaults(true, 4, 4);
  b.SetDefaults(true, 4, 4);
  // Lighting off: light, material and colour-source states are irrelevant.
  a.renderStates[D3DRS_LIGHTING] = b.renderStates[D3DRS_LIGHTING] = FALSE;
  b.renderStates[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_MATERIAL;
  b.renderStates[D3DRS_NORMALIZENORMALS] = TRUE;
  b.lightEnabled[0] = true;
  // The line above writes lightEnabled directly, so the active lights are updated before a key is
  // built.
  b.UpdateActiveLights();
  // Pixel side: arguments an operation does not read, alpha arguments of DOTPRODUCT3.
  a.stageStates[0][D3DTSS_COLOROP] = b.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DOTPRODUCT3;
  b.stageStates[0][D3DTSS_COLORARG0] = D3DTA_TFACTOR;
  b.stageStates[0][D3DTSS_ALPHAOP] = D3DTOP_ADD;
  b.stageStates[1][D3DTSS_COLORARG1] = D3DTA_DIFFUSE;  // stage 1 is disabled
  const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
  EXPECT_TRUE(d3dgl::KeysEqual(d3dgl::BuildVertexKey(a, fvf), d3dgl::BuildVertexKey(b, fvf)));
  EXPECT_TRUE(d3dgl::KeysEqual(d3dgl::BuildPixelKey(a), d3dgl::BuildPixelKey(b)));

  // ...and screen-space vertices ignore texture generation and transforms.
  b.stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT2;
  b.stageStates[0][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_CAMERASPACEPOSITION;
  const DWORD screen = D3DFVF_XYZRHW | D3DFVF_TEX1;
  EXPECT_TRUE(d3dgl::KeysEqual(d3dgl::BuildVertexKey(a, screen), d3dgl::BuildVertexKey(b, screen)));
  // The same two states must split the keys for untransformed vertices. This shows that the match
  // just above comes from the screen-space format and not from the states being ignored
  // everywhere.
  EXPECT_FALSE(d3dgl::KeysEqual(d3dgl::BuildVertexKey(a, fvf), d3dgl::BuildVertexKey(b, fvf)));
}

}  // namespace
