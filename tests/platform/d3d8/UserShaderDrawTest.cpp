// Engine vertex and pixel shaders drawn on the headless device: where pixels land (Direct3D's
// pixel centres, top-left origin, winding, depth range), several streams, cube and
// render-target textures, pixel shader constants, and the fog, alpha test and blending that
// follow a pixel shader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "D3D8TestDevice.h"

namespace {

using d3dtest::TestDevice;

// Runs GLSL shaders on a device and judges the result by reading single pixels back. The fixture
// prepares each test with a pass-through vertex shader, a diffuse pixel shader and a target
// cleared to opaque black, so a pixel still reading 0xFF000000 usually means that nothing landed
// there. Quad turns 64-unit screen coordinates into clip-space vertices, which kDeclaration feeds
// to the shader as v0 to v2. Tests then change a shader, constant, texture or render state and
// draw again. State carries over from one draw to the next within a test, so the order of the
// calls matters.
struct Vertex {
  float x, y, z, w;   // clip space, Direct3D conventions
  D3DCOLOR colour;
  float u, v;
};

// The registers must match the layout of Vertex: 16 bytes of position at offset 0, the packed
// colour at 16 and two floats at 20, 28 bytes in all. Offsets follow from the order of the
// entries, so moving a field in Vertex needs the same move here.
const DWORD kDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
                              D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END()};

// Fog comes from c5.x and not from the vertices, so a test sets the fog factor of a whole draw
// with one constant.
const char* const kPassThrough = R"(
void main() { oPos = v0; oD0 = v1; oT0 = v2; oFog = c[5].x; }
)";

// In a pixel shader v0 is the interpolated diffuse colour that the vertex stage wrote to oD0, not
// the position that v0 means in kPassThrough.
const char* const kDiffuse = "void main() { oC0 = v0; }";
const char* const kSampleStage0 = "void main() { oC0 = TEX2D(0, T0.xy); }";

// The Direct3D 8 create calls take a DWORD token pointer, and here the same pointer carries GLSL
// text. No length goes with it, so the string has to be null-terminated.
const DWORD* Text(const char* glsl) { return reinterpret_cast<const DWORD*>(glsl); }

// The arrow on dev reaches the Direct3D device interface, while the dot reaches the helper's own
// calls such as Pixel and Save. GoogleTest builds a new fixture for each test, so states set in
// one test don't need to be put back for the next.
class ShaderDraw : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps GoogleTest from running the test body, so the tests can rely on
  // valid vs and ps handles.
  void SetUp() override {
    ASSERT_EQ(dev.Create(), D3D_OK);
    ASSERT_EQ(dev->CreateVertexShader(kDeclaration, Text(kPassThrough), &vs, 0), D3D_OK);
    ASSERT_EQ(dev->CreatePixelShader(Text(kDiffuse), &ps), D3D_OK);
    ASSERT_EQ(dev->SetVertexShader(vs), D3D_OK);
    ASSERT_EQ(dev->SetPixelShader(ps), D3D_OK);
    // A fog factor of 1 keeps the shader's colour whole, and 0 would give the pure fog colour.
    const float noFog[4] = {1, 1, 1, 1};
    dev->SetVertexShaderConstant(5, noFog, 1);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Depth starts at the far end, 1.0. Direct3D's default depth comparison is less-or-equal,
    // which is why tests can draw several quads at 0.5 without clearing depth between them.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  }

  // A rectangle in render-target pixels (Direct3D screen coordinates) at depth z; w scales the
  // clip-space position without moving it.
  void Quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR colour, float w = 1.0f) {
    // These stay 64 whatever target is bound, so on a smaller target the coordinates act as
    // fractions: 32 is the middle, which is pixel 8 of a 16-pixel target.
    const float W = 64.0f, H = 64.0f;
    // Multiplying by w cancels the later perspective divide. With w = 2, x = 16 gives -0.5 * 2 =
    // -1, which divides back to -0.5. The y formula is flipped because clip space points up while
    // rows count down: y = 0 gives +1.
    auto vx = [&](float x) { return (x / W * 2.0f - 1.0f) * w; };
    auto vy = [&](float y) { return (1.0f - y / H * 2.0f) * w; };
    const Vertex quad[4] = {{vx(x0), vy(y0), z * w, w, colour, 0, 0},
                            {vx(x1), vy(y0), z * w, w, colour, 1, 0},
                            {vx(x0), vy(y1), z * w, w, colour, 0, 1},
                            {vx(x1), vy(y1), z * w, w, colour, 1, 1}};
    // The strip order is top-left, top-right, bottom-left, bottom-right, so two triangles share
    // the diagonal. A failed ASSERT leaves only Quad; the calling test goes on to its pixel
    // checks.
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
  }

  TestDevice dev;
  // Handles made by SetUp. Tests also use them to switch back to a known shader, or add 200 to get
  // a handle that was not created.
  DWORD vs = 0, ps = 0;
};

TEST_F(ShaderDraw, PixelCentresAreAtIntegerCoordinatesFromTheTopLeft) {
  // Direct3D samples pixel (i, j) at (i, j): an edge at 0.25 leaves pixel 0 out, one at -0.25
  // takes it in. Rows count from the top.
  Quad(0.25f, 0.25f, 4.25f, 2.25f, 0.5f, 0xFFFF0000);
  // The edges 0.25 to 4.25 take in columns 1 to 4, and 0.25 to 2.25 rows 1 and 2. Pixels (1, 1)
  // and (4, 2) are therefore opposite corners of the rectangle, and the other four lie just
  // outside it.
  EXPECT_EQ(dev.Pixel(0, 1), 0xFF000000u);
  EXPECT_EQ(dev.Pixel(1, 0), 0xFF000000u);
  EXPECT_EQ(dev.Pixel(1, 1), 0xFFFF0000u);
  EXPECT_EQ(dev.Pixel(4, 2), 0xFFFF0000u);
  EXPECT_EQ(dev.Pixel(5, 2), 0xFF000000u);
  EXPECT_EQ(dev.Pixel(4, 3), 0xFF000000u);
  // One unit wide and high but shifted by a quarter, this covers exactly one pixel, column 0 of
  // row 10.
  Quad(-0.25f, 9.75f, 0.75f, 10.75f, 0.5f, 0xFF00FF00);
  EXPECT_EQ(dev.Pixel(0, 10), 0xFF00FF00u);
  EXPECT_EQ(dev.Pixel(1, 10), 0xFF000000u);
  EXPECT_EQ(dev.Pixel(0, 9), 0xFF000000u);
  dev.Save("shader_pixel_centres");
}

TEST_F(ShaderDraw, CullModesFollowDirect3DWinding) {
  // Screen order top-left, top-right, bottom-left is clockwise as seen on the screen.
  const Vertex clockwise[3] = {{-1, 1, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                               {1, 1, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                               {-1, -1, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
  // Swapping the last two vertices reverses the winding without moving the triangle, so pixel (8,
  // 8) lies inside both versions and only culling can tell them apart.
  const Vertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
  struct Case {
    DWORD cull;
    bool clockwiseDrawn, counterDrawn;
  } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
  // The cull mode names the winding that is thrown away, so D3DCULL_CCW keeps the clockwise
  // triangle.
  for (const Case& c : cases) {
    dev->SetRenderState(D3DRS_CULLMODE, c.cull);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(Vertex));
    EXPECT_EQ(dev.Pixel(8, 8) == 0xFFFFFFFFu, c.clockwiseDrawn) << "cull " << c.cull;
    // Without this clear, white left by the clockwise triangle would count as a drawn
    // counter-clockwise one.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(Vertex));
    EXPECT_EQ(dev.Pixel(8, 8) == 0xFFFFFFFFu, c.counterDrawn) << "cull " << c.cull;
  }
}

TEST_F(ShaderDraw, DepthIsZeroToOneAsInDirect3D) {
  dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
  // With w = 2 the vertex z is 0.98 and divides back to 0.49. If depth were read with OpenGL's
  // -1..1 range, 0.49 would become (0.49 + 1) / 2 = 0.745 and fail against 0.5, so this quad tells
  // the two conventions apart.
  Quad(0, 0, 32, 64, 0.49f, 0xFFFF0000, 2.0f);    // in front of the cleared depth
  Quad(32, 0, 64, 64, 0.51f, 0xFFFF0000, 2.0f);   // behind it
  EXPECT_EQ(dev.Pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(dev.Pixel(50, 10), 0xFF000000u);
  // The viewport's depth range maps 0..1 onto MinZ..MaxZ.
  D3DVIEWPORT8 vp = {0, 0, 64, 64, 0.0f, 0.25f};
  dev->SetViewport(&vp);
  Quad(32, 0, 64, 64, 0.9f, 0xFF00FF00);          // 0.9 lands at 0.225 < 0.5
  EXPECT_EQ(dev.Pixel(50, 10), 0xFF00FF00u);
  // Without depth test everything lands.
  vp.MaxZ = 1.0f;
  dev->SetViewport(&vp);
  // The first red quad left depth 0.49 at pixel (10, 10), so a quad at 0.99 can show there only
  // with the test off.
  dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  Quad(0, 0, 64, 64, 0.99f, 0xFF0000FF);
  EXPECT_EQ(dev.Pixel(10, 10), 0xFF0000FFu);
}

TEST_F(ShaderDraw, ThreeStreamsTweenPositions) {
  // The engine's tweened layout: stream 0 static data, streams 1 and 2 two position frames,
  // c34 the tween factor.
  const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3),
                               D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_STREAM(1), D3DVSD_REG(3, D3DVSDT_FLOAT3),
                               D3DVSD_STREAM(2), D3DVSD_REG(4, D3DVSDT_FLOAT3), D3DVSD_END()};
  // The colour is put together from registers of stream 0: v2 is the texture coordinate (1, 0) and
  // v1.z the normal's 1, which gives magenta. A wrong offset within stream 0 would therefore show
  // up as a wrong colour, while streams 1 and 2 decide the position.
  const char* tween = R"(
void main() {
  vec3 p = v3.xyz + (v4.xyz - v3.xyz) * c[34].x;
  oPos = vec4(p, 1.0);
  oD0 = vec4(v2.x, v2.y, v1.z, 1.0);
}
)";
  DWORD tweenVs = 0;
  ASSERT_EQ(dev->CreateVertexShader(declaration, Text(tween), &tweenVs, 0), D3D_OK);
  struct Static {
    float pos[3], normal[3], uv[2];
  } statics[3] = {{{0, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 0, 0}, {0, 0, 1}, {1, 0}}};
  // Frame A: a triangle in the left quarter; frame B: the same shape 1.0 to the right.
  const float frameA[3][3] = {{-1.0f, 1.0f, 0.5f}, {-0.5f, 1.0f, 0.5f}, {-1.0f, -1.0f, 0.5f}};
  float frameB[3][3];
  for (int i = 0; i < 3; ++i) {
    frameB[i][0] = frameA[i][0] + 1.0f;
    frameB[i][1] = frameA[i][1];
    frameB[i][2] = frameA[i][2];
  }
  IDirect3DVertexBuffer8 *s0 = nullptr, *s1 = nullptr, *s2 = nullptr;
  // The ASSERTs return from the lambda only, not from the test. A Lock with offset and size 0
  // covers the whole buffer.
  auto fill = [&](IDirect3DVertexBuffer8** vb, const void* data, UINT size) {
    ASSERT_EQ(dev->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, vb), D3D_OK);
    BYTE* p = nullptr;
    ASSERT_EQ((*vb)->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, data, size);
    (*vb)->Unlock();
  };
  fill(&s0, statics, sizeof(statics));
  fill(&s1, frameA, sizeof(frameA));
  fill(&s2, frameB, sizeof(frameB));
  dev->SetVertexShader(tweenVs);
  dev->SetStreamSource(0, s0, sizeof(Static));
  dev->SetStreamSource(1, s1, 12);
  dev->SetStreamSource(2, s2, 12);
  // Frame A spans clip x -1 to -0.5, which is pixels 0 to 16 at the top and about 15 wide at row
  // 4. The shift of 1.0 is 32 pixels, so t = 0.5 starts the triangle at 16 and t = 1 at 32. Each
  // insideX is two pixels past that start, and outsideX is a column that the triangle misses at
  // that t.
  struct Case {
    float t;
    int insideX, outsideX;
  } cases[] = {{0.0f, 2, 20}, {0.5f, 18, 4}, {1.0f, 34, 20}};
  for (const Case& c : cases) {
    const float t[4] = {c.t, c.t, c.t, c.t};
    dev->SetVertexShaderConstant(34, t, 1);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_COLOR_NEAR(dev.Pixel(c.insideX, 4), 0xFFFF00FFu, 1) << "t " << c.t;
    EXPECT_EQ(dev.Pixel(c.outsideX, 4), 0xFF000000u) << "t " << c.t;
  }
  dev.Save("shader_tween_t1");
  // The streams are unbound first because the device holds a reference to a bound buffer; only
  // then can Release be expected to reach 0.
  dev->SetStreamSource(0, nullptr, 0);
  dev->SetStreamSource(1, nullptr, 0);
  dev->SetStreamSource(2, nullptr, 0);
  EXPECT_EQ(s0->Release(), 0u);
  EXPECT_EQ(s1->Release(), 0u);
  EXPECT_EQ(s2->Release(), 0u);
  // A missing stream refuses the draw instead of reading nothing.
  EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  dev->DeleteVertexShader(tweenVs);
}

TEST_F(ShaderDraw, PixelShaderSamplesACubeMapOnStageTwo) {
  // 2x2 faces: each face its own colour, texel (1, 0) of every face marked white.
  IDirect3DCubeTexture8* cube = nullptr;
  ASSERT_EQ(dev->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
  // Faces run +X, -X, +Y, -Y, +Z, -Z, and opposite faces have complementary colours, so a flipped
  // axis can't pass by chance.
  const uint32_t faceColour[6] = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00, 0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};
  for (int f = 0; f < 6; ++f) {
    D3DLOCKED_RECT r;
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(f), 0, &r, nullptr, 0), D3D_OK);
    // Rows are stepped by the returned Pitch in bytes, since a locked row may be longer than its 8
    // bytes of texels.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch)[x] =
            (x == 1 && y == 0) ? 0xFFFFFFFF : faceColour[f];
    cube->UnlockRect(D3DCUBEMAP_FACES(f), 0);
  }
  // All four vertices output the same direction from c10, so interpolation leaves it unchanged and
  // the whole quad samples one point of the cube.
  const char* dirVs = "void main() { oPos = v0; oT2 = c[10]; }";
  const char* cubePs = "void main() { oC0 = TEXCUBE(2, T2.xyz); }";
  DWORD v = 0, p = 0;
  ASSERT_EQ(dev->CreateVertexShader(kDeclaration, Text(dirVs), &v, 0), D3D_OK);
  ASSERT_EQ(dev->CreatePixelShader(Text(cubePs), &p), D3D_OK);
  dev->SetVertexShader(v);
  dev->SetPixelShader(p);
  dev->SetTexture(2, cube);
  // Point filtering returns one unmixed texel, which the exact comparisons below need.
  dev->SetTextureStageState(2, D3DTSS_MINFILTER, D3DTEXF_POINT);
  dev->SetTextureStageState(2, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  // The first six directions fall in the left column of their face, clear of the white texel. For
  // example (1, -0.5, 0.5) on +X gives s = -0.5, t = 0.5, which is texel (0, 1). The last two aim
  // at the white texel and so catch mirrored or upside-down faces.
  struct Case {
    float dir[4];
    uint32_t expected;
  } cases[] = {
      {{1, -0.5f, 0.5f, 0}, faceColour[0]},   {{-1, -0.5f, -0.5f, 0}, faceColour[1]},
      {{-0.5f, 1, -0.5f, 0}, faceColour[2]},  {{-0.5f, -1, 0.5f, 0}, faceColour[3]},
      {{-0.5f, -0.5f, 1, 0}, faceColour[4]},  {{0.5f, -0.5f, -1, 0}, faceColour[5]},
      // +X face: s = -z, t = -y, so (1, 0.5, -0.5) is its top-right texel.
      {{1, 0.5f, -0.5f, 0}, 0xFFFFFFFF},
      // +Z face: s = x, t = -y: (0.5, 0.5, 1) is its top-right texel.
      {{0.5f, 0.5f, 1, 0}, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    dev->SetVertexShaderConstant(10, c.dir, 1);
    Quad(0, 0, 64, 64, 0.5f, 0);
    EXPECT_EQ(dev.Pixel(32, 32), c.expected) << c.dir[0] << " " << c.dir[1] << " " << c.dir[2];
  }
  dev->SetTexture(2, nullptr);
  EXPECT_EQ(cube->Release(), 0u);
}

TEST_F(ShaderDraw, RenderTargetTextureIsDrawnBackUpright) {
  IDirect3DTexture8* target = nullptr;
  ASSERT_EQ(dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
  IDirect3DSurface8 *savedTarget = nullptr, *savedDepth = nullptr, *level0 = nullptr;
  dev->GetRenderTarget(&savedTarget);
  dev->GetDepthStencilSurface(&savedDepth);
  target->GetSurfaceLevel(0, &level0);
  // With no depth surface bound, the depth-only clear further down has nothing to act on and must
  // be refused.
  ASSERT_EQ(dev->SetRenderTarget(level0, nullptr), D3D_OK);
  D3DVIEWPORT8 vp;
  dev->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 16u);   // the viewport follows the new target
  EXPECT_EQ(vp.Height, 16u);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
  EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  // Into the 16x16 target: red over its top-left quarter (Quad works in 64-pixel units).
  Quad(0, 0, 32, 32, 0.5f, 0xFFFF0000);
  EXPECT_EQ(dev.Pixel(2, 2), 0xFFFF0000u);
  EXPECT_EQ(dev.Pixel(12, 12), 0xFF0000FFu);
  // Going back to the first target also brings back its full-size viewport, which the textured
  // quad below depends on.
  ASSERT_EQ(dev->SetRenderTarget(savedTarget, savedDepth), D3D_OK);
  level0->Release();
  savedTarget->Release();
  savedDepth->Release();

  DWORD sample = 0;
  ASSERT_EQ(dev->CreatePixelShader(Text(kSampleStage0), &sample), D3D_OK);
  dev->SetPixelShader(sample);
  dev->SetTexture(0, target);
  dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  // Pixel centres are at integers, so the half-pixel shift lines texels up with pixels. Pixel 5
  // samples u = 5.5 / 64, texel 1 of 16 and red; pixel 40 samples 40.5 / 64, texel 10 and blue. An
  // upside-down texture would put the red at (5, 40).
  Quad(-0.5f, -0.5f, 63.5f, 63.5f, 0.5f, 0xFFFFFFFF);
  dev.Save("shader_render_target");
  EXPECT_EQ(dev.Pixel(5, 5), 0xFFFF0000u);     // top-left stays top-left
  EXPECT_EQ(dev.Pixel(40, 5), 0xFF0000FFu);
  EXPECT_EQ(dev.Pixel(5, 40), 0xFF0000FFu);
  dev->SetTexture(0, nullptr);
  EXPECT_EQ(target->Release(), 0u);
}

TEST_F(ShaderDraw, SmallerTargetSharesTheLargerDepthBuffer) {
  // The glow filter pairs its half-size targets with the full-size automatic depth buffer.
  IDirect3DTexture8* half = nullptr;
  ASSERT_EQ(dev->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &half), D3D_OK);
  IDirect3DSurface8 *savedTarget = nullptr, *depth = nullptr, *level0 = nullptr;
  dev->GetRenderTarget(&savedTarget);
  dev->GetDepthStencilSurface(&depth);
  half->GetSurfaceLevel(0, &level0);
  ASSERT_EQ(dev->SetRenderTarget(level0, depth), D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.5f, 0);
  Quad(0, 0, 64, 64, 0.6f, 0xFFFF0000);   // behind the cleared depth: hidden
  Quad(0, 0, 64, 32, 0.4f, 0xFF00FF00);   // in front, top half of the 32x32 target
  // Row 4 lies in the green half, which ends at row 16. Row 28 was covered by the red quad only,
  // so black there shows that the shared depth buffer hid it.
  EXPECT_EQ(dev.Pixel(16, 4), 0xFF00FF00u);
  EXPECT_EQ(dev.Pixel(16, 28), 0xFF000000u);
  dev->SetRenderTarget(savedTarget, depth);
  level0->Release();
  savedTarget->Release();
  depth->Release();
  EXPECT_EQ(half->Release(), 0u);
}

TEST_F(ShaderDraw, DefinedConstantsLoadOnSelectionAndSetCallsOverrideThem) {
  DWORD defPs = 0;
  // The //def line is a comment to GLSL, but the device reads it as the starting value of c1.
  // Scaled to 255, 0.25, 0.5 and 0.75 become 0x40, 0x80 and 0xBF.
  ASSERT_EQ(dev->CreatePixelShader(Text("//def c1 0.25 0.5 0.75 1.0\nvoid main() { oC0 = c[1]; }"), &defPs), D3D_OK);
  dev->SetPixelShader(defPs);
  Quad(0, 0, 64, 64, 0.5f, 0);
  EXPECT_COLOR_NEAR(dev.Pixel(1, 1), 0xFF4080BFu, 1);
  const float red[4] = {1, 0, 0, 1};
  dev->SetPixelShaderConstant(1, red, 1);
  Quad(0, 0, 64, 64, 0.5f, 0);
  EXPECT_EQ(dev.Pixel(1, 1), 0xFFFF0000u);
  // Selecting ps in between makes the next call a real change of shader, which must load the
  // defined value over the red that was set by hand.
  dev->SetPixelShader(ps);
  dev->SetPixelShader(defPs);
  Quad(0, 0, 64, 64, 0.5f, 0);
  EXPECT_COLOR_NEAR(dev.Pixel(1, 1), 0xFF4080BFu, 1);
}

TEST_F(ShaderDraw, AlphaTestComparesTheEightBitAlpha) {
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  dev->SetRenderState(D3DRS_ALPHAREF, 0x80);
  // Alphas 0x7F, 0x80 and 0x81 sit at or one step from the reference, so an error of a single
  // eight-bit step in the comparison would flip a result.
  struct Case {
    DWORD func;
    DWORD alpha;
    bool drawn;
  } cases[] = {{D3DCMP_GREATER, 0x80, false},     {D3DCMP_GREATER, 0x81, true},  {D3DCMP_GREATEREQUAL, 0x80, true},
               {D3DCMP_GREATEREQUAL, 0x7F, false}, {D3DCMP_LESS, 0x7F, true},     {D3DCMP_EQUAL, 0x80, true},
               {D3DCMP_NOTEQUAL, 0x80, false},     {D3DCMP_NEVER, 0xFF, false},   {D3DCMP_ALWAYS, 0x00, true}};
  for (const Case& c : cases) {
    dev->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Quad(0, 0, 64, 64, 0.5f, (c.alpha << 24) | 0x00FFFFFF);
    EXPECT_EQ(dev.Pixel(3, 3) != 0xFF000000u, c.drawn) << "func " << c.func << " alpha " << c.alpha;
  }
}

TEST_F(ShaderDraw, BlendModesCombineWithTheTarget) {
  // Source (r, g, b, a) = (0.8, 0.4, 0.2, 0.25) over destination (0.2, 0.6, 1.0, 0.5).
  const D3DCOLOR src = 0x40CC6633, dst = 0x803399FF;
  // The colour bytes are exact, as 0xCC is 204 / 255 = 0.8, but alpha 0x40 is 64 / 255, slightly
  // more than 0.25. The exact fractions keep that difference out of the expected values.
  const float s[4] = {0.8f, 0.4f, 0.2f, 64 / 255.0f}, d[4] = {0.2f, 0.6f, 1.0f, 128 / 255.0f};
  // MIN ignores the blend factors and takes the smaller value per channel. REVSUBTRACT is
  // destination minus source, so red is 0.2 - 0.8, clamped to 0. In the first case red is 0.8 *
  // 0.251 + 0.2 * 0.749, about 0.351.
  struct Case {
    DWORD srcBlend, dstBlend, op;
    float expected[4];
  } cases[] = {
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD,
       {s[0] * s[3] + d[0] * (1 - s[3]), s[1] * s[3] + d[1] * (1 - s[3]), s[2] * s[3] + d[2] * (1 - s[3]),
        s[3] * s[3] + d[3] * (1 - s[3])}},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, {1.0f, 1.0f, 1.0f, s[3] + d[3]}},
      {D3DBLEND_DESTALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD,
       {s[0] * d[3] + d[0], s[1] * d[3] + d[1], 1.0f, s[3] * d[3] + d[3]}},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, {0.2f, 0.4f, 0.2f, s[3]}},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, {0.0f, 0.2f, 0.8f, d[3] - s[3]}},
      {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD,   // BOTHSRCALPHA overrides the destination
       {s[0] * s[3] + d[0] * (1 - s[3]), s[1] * s[3] + d[1] * (1 - s[3]), s[2] * s[3] + d[2] * (1 - s[3]),
        s[3] * s[3] + d[3] * (1 - s[3])}},
  };
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  for (const Case& c : cases) {
    dev->SetRenderState(D3DRS_SRCBLEND, c.srcBlend);
    dev->SetRenderState(D3DRS_DESTBLEND, c.dstBlend);
    dev->SetRenderState(D3DRS_BLENDOP, c.op);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, dst, 1.0f, 0);
    Quad(0, 0, 64, 64, 0.5f, src);
    // Clamps before scaling, as the target does, so sums above 1 become 255 and don't spill into
    // the next channel.
    auto byte = [](float v) { return uint32_t(std::lround((v < 0 ? 0 : v > 1 ? 1 : v) * 255.0f)); };
    const uint32_t expected = byte(c.expected[3]) << 24 | byte(c.expected[0]) << 16 | byte(c.expected[1]) << 8 |
                              byte(c.expected[2]);
    EXPECT_COLOR_NEAR(dev.Pixel(7, 7), expected, 2) << "src " << c.srcBlend << " dst " << c.dstBlend << " op " << c.op;
  }
  // The colour write mask keeps the channels it leaves out.
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_ALPHA);
  // The write mask is already down to alpha here, yet the expected result has the colour of dst,
  // so Clear must write every channel regardless of the mask.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, dst, 1.0f, 0);
  Quad(0, 0, 64, 64, 0.5f, src);
  EXPECT_EQ(dev.Pixel(7, 7), (src & 0xFF000000u) | (dst & 0x00FFFFFFu));
}

TEST_F(ShaderDraw, FogFollowsThePixelShader) {
  dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
  dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
  // Vertex fog: the shader's oFog (c5.x) mixes towards the fog colour.
  const float quarter[4] = {0.25f, 0, 0, 0};
  // White at factor 0.25 over blue fog leaves red and green at 0.25, or 0x40, and blue at full.
  dev->SetVertexShaderConstant(5, quarter, 1);
  Quad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF);
  EXPECT_COLOR_NEAR(dev.Pixel(5, 5), 0xFF4040FFu, 1);
  // Table fog, exponential in the eye distance w under a perspective projection.
  D3DMATRIX projection = {};
  // The pass-through shader never reads this matrix. It is set because Direct3D looks at the
  // projection to decide whether table fog can use w; _34 = 1 makes w the eye-space z.
  projection._11 = projection._22 = projection._33 = projection._34 = 1.0f;
  dev->SetTransform(D3DTS_PROJECTION, &projection);
  const float density = 0.5f;
  DWORD bits;
  // Render states are DWORDs, so the float travels as its bit pattern; converting the number
  // itself would turn 0.5 into 0.
  std::memcpy(&bits, &density, 4);
  dev->SetRenderState(D3DRS_FOGDENSITY, bits);
  dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
  struct Case {
    float w;
  } cases[] = {{1.0f}, {2.0f}, {4.0f}};
  for (const Case& c : cases) {
    // Depth after the divide is 0.5 in all three cases, so only w can change the result. For w = 2
    // the factor is exp(-1) = 0.368, or 94 of 255. c5.x still holds 0.25, which table fog must
    // override.
    Quad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF, c.w);
    const float f = std::exp(-density * c.w);
    const uint32_t rg = uint32_t(std::lround(f * 255.0f));
    EXPECT_COLOR_NEAR(dev.Pixel(5, 5), 0xFF0000FFu | rg << 16 | rg << 8, 1) << "w " << c.w;
  }
}

TEST_F(ShaderDraw, BadShaderTextAndDeclarationsAreRefused) {
  // Starting at a value other than 0 shows that a failed create really writes 0 to the handle.
  DWORD handle = 123;
  EXPECT_EQ(dev->CreateVertexShader(kDeclaration, Text("void main() { oPos = undefined_thing; }"), &handle, 0),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(dev->CreatePixelShader(Text("not glsl"), &handle), D3DERR_INVALIDCALL);
  // Vertex input registers run from 0 to 15, so 16 is the first one out of range.
  const DWORD badRegister[] = {D3DVSD_STREAM(0), D3DVSD_REG(16, D3DVSDT_FLOAT3), D3DVSD_END()};
  EXPECT_EQ(dev->CreateVertexShader(badRegister, Text(kPassThrough), &handle, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->SetVertexShader(vs + 200), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->SetPixelShader(ps + 200), D3DERR_INVALIDCALL);
  // Deleting the current shaders leaves nothing to draw with, and draws say so.
  EXPECT_EQ(dev->DeleteVertexShader(vs), D3D_OK);
  EXPECT_EQ(dev->DeleteVertexShader(vs), D3DERR_INVALIDCALL);
  const Vertex tri[3] = {};
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex)), D3DERR_INVALIDCALL);
}

}  // namespace
