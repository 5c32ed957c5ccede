// The renderer's 22 vertex shaders drawn on the headless device, each output checked against
// its formula on real pixels.
//
// Every draw is a screen-filling quad whose four vertices carry the same attributes and lie
// within 0.001 of one model-space point P; the clip transform (c2-c5) magnifies that
// neighbourhood onto the screen, so the centre pixel shows the shader's outputs at P itself
// (and a position computed wrongly, a tween for example, moves the quad off the screen).
// A probe pixel shader writes one output (a colour, or a texture coordinate scaled and
// biased into 0..1) or, for the fog factor, white over black vertex fog.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RenderD3DTestRig.h"

namespace {

using rtest::Near;
using rtest::Pack;
using rtest::Rgba;

constexpr float kEps = 0.001f;
constexpr int kCentre = 32;

enum class Layout { Basis, Quad, ColouredPos, TweenBasis, TweenPlain, Plain };
enum class Out { D0, D1, T0, T1, T2, T3, Fog };

struct V4 {
  float x, y, z, w;
};
float Dot(const V4& a, const V4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The attributes every vertex of the quad shares.
struct Attribs {
  Vector3 pos{1.0f, 2.0f, 3.0f};  // stream-0 position (the centre P of untweened shaders)
  Vector3 normal{0.0f, 0.0f, 1.0f};
  Vector3 extra{0.0f, 0.0f, 0.0f};
  Vector3 tangent{1.0f, 0.0f, 0.0f};
  Vector3 binormal{0.0f, 1.0f, 0.0f};
  float uv[2] = {0.25f, 0.75f};
  float colour[4] = {0.9f, 0.6f, 0.3f, 0.8f};  // quad vertex colour
  D3DCOLOR packedColour = 0xFF808080;
  Vector3 frameA{-1.0f, 2.0f, 3.0f};  // tween frames; t = 0.5 puts the centre at P
  Vector3 frameB{3.0f, 2.0f, 3.0f};
};

const char* const kProbeText[] = {
    "void main() { oC0 = c[0] * v0 + c[1]; }", "void main() { oC0 = c[0] * v1 + c[1]; }",
    "void main() { oC0 = c[0] * T0 + c[1]; }", "void main() { oC0 = c[0] * T1 + c[1]; }",
    "void main() { oC0 = c[0] * T2 + c[1]; }", "void main() { oC0 = c[0] * T3 + c[1]; }",
    "void main() { oC0 = vec4(1.0); }",
};

class VertexShaders : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(rig.Create());
    ASSERT_TRUE(rig.render->CreateShaderSet());
    for (int i = 0; i < 7; ++i)
      ASSERT_EQ(rig.device->CreatePixelShader(reinterpret_cast<const DWORD*>(kProbeText[i]), &probe[i]), D3D_OK);
    dev = rig.device;
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);

    // World: a quarter turn about z, x' = -y, y' = x, then (10, 20, 30); P lands at (8, 21, 33).
    SetWorld(1.0f);
    // World x view: view-space depth z = p.z - 103, which is -100 at P.
    C(6, 1, 0, 0, 0);
    C(7, 0, 1, 0, 0);
    C(8, 0, 0, 1, -103);
    C(9, 0, 0, 0, 1);
    C(50, -0.01f, 1, -0.0008f, -0.0008f);  // fog at z = -100: 1 / 2^(0.01 x 100) = 0.5
    C(21, 0.0f, 0.6f, 0.8f, 1.0f);          // towards the sun
    C(23, 0, 0, 0, 2.0f);                   // bump scale
    C(24, 0.1f, 0.0f, 0.0f, 0.2f);          // caustic rows: (0.3, 0.6) at view-space (1, 2, -100)
    C(25, 0.0f, 0.1f, 0.001f, 0.5f);
    C(28, 0.2f, 0.0f, 0.0f, 0.1f);          // shadow rows: (0.3, 0.25)
    C(29, 0.0f, 0.1f, 0.0f, 0.05f);
    C(34, 0.5f, 0.5f, 0.5f, 0.5f);          // tween
    C(64, 0.25f, 0.5f, 1.0f, -1.0f);
  }

  void TearDown() override
  {
    for (DWORD p : probe)
      if (p) rig.device->DeletePixelShader(p);
  }

  void C(int reg, float x, float y, float z, float w)
  {
    const float v[4] = {x, y, z, w};
    dev->SetVertexShaderConstant(DWORD(reg), v, 1);
  }

  // c13-c16 = transpose(world) for the quarter turn scaled by s with translation (10, 20, 30).
  void SetWorld(float s)
  {
    C(13, 0, -s, 0, 10);
    C(14, s, 0, 0, 20);
    C(15, 0, 0, s, 30);
    C(16, 0, 0, 0, 1);
  }

  // Draws the quad around centre (model space; for the quad layout the view-space centre)
  // with vertex shader `vs`, probing one output. Returns the centre pixel.
  uint32_t Draw(int vs, Layout layout, const Attribs& a, Out out, float scale = 1.0f, float bias = 0.0f,
                Vector3 centre = Vector3(1.0f, 2.0f, 3.0f))
  {
    const int clip = layout == Layout::Quad ? 38 : 2;
    C(clip, 1.0f / kEps, 0, 0, -centre.x / kEps);
    C(clip + 1, 0, 1.0f / kEps, 0, -centre.y / kEps);
    C(clip + 2, 0, 0, 0, 0.5f);
    C(clip + 3, 0, 0, 0, 1);

    const float sx[4] = {-1, 1, -1, 1}, sy[4] = {-1, -1, 1, 1};
    std::vector<float> s0, s1, s2;
    UINT stride = 0;
    for (int i = 0; i < 4; ++i) {
      const bool tween = layout == Layout::TweenBasis || layout == Layout::TweenPlain;
      const Vector3 d(sx[i] * kEps, sy[i] * kEps, 0.0f);
      const Vector3 p = tween ? Vector3(500.0f, 500.0f, 500.0f) : layout == Layout::Quad ? a.pos : a.pos + d;
      auto put3 = [&](const Vector3& v) { s0.insert(s0.end(), {v.x, v.y, v.z}); };
      switch (layout) {
        case Layout::Basis:
        case Layout::TweenBasis:
          put3(p), put3(a.normal), put3(a.extra);
          s0.insert(s0.end(), {a.uv[0], a.uv[1]});
          put3(a.tangent), put3(a.binormal);
          stride = 68;
          break;
        case Layout::Plain:
        case Layout::TweenPlain:
          put3(p), put3(a.normal);
          s0.insert(s0.end(), {a.uv[0], a.uv[1]});
          stride = 32;
          break;
        case Layout::Quad:
          put3(p);
          s0.insert(s0.end(), {sx[i] * kEps, sy[i] * kEps, a.uv[0], a.uv[1]});
          s0.insert(s0.end(), a.colour, a.colour + 4);
          stride = 44;
          break;
        case Layout::ColouredPos: {
          put3(p);
          float c;
          std::memcpy(&c, &a.packedColour, 4);
          s0.push_back(c);
          stride = 16;
          break;
        }
      }
      if (tween) {
        const Vector3 fa = a.frameA + d, fb = a.frameB + d;
        s1.insert(s1.end(), {fa.x, fa.y, fa.z});
        s2.insert(s2.end(), {fb.x, fb.y, fb.z});
      }
    }
    IDirect3DVertexBuffer8* vb[3] = {};
    const std::vector<float>* data[3] = {&s0, &s1, &s2};
    const UINT strides[3] = {stride, 12, 12};
    for (int i = 0; i < 3; ++i) {
      if (data[i]->empty()) continue;
      const UINT size = UINT(data[i]->size() * sizeof(float));
      EXPECT_EQ(dev->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb[i]), D3D_OK);
      BYTE* bytes = nullptr;
      vb[i]->Lock(0, size, &bytes, 0);
      std::memcpy(bytes, data[i]->data(), size);
      vb[i]->Unlock();
      dev->SetStreamSource(UINT(i), vb[i], strides[i]);
    }

    const float pc[8] = {scale, scale, scale, scale, bias, bias, bias, bias};
    dev->SetPixelShaderConstant(0, pc, 2);
    const bool fog = out == Out::Fog;
    dev->SetRenderState(D3DRS_FOGENABLE, fog ? TRUE : FALSE);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
    dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
    rig.Clear(0x00000000);
    EXPECT_EQ(dev->SetVertexShader(*rig.render->GetVShaderHandle(vs)), D3D_OK) << "vertex shader " << vs;
    EXPECT_EQ(dev->SetPixelShader(probe[int(out)]), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    for (int i = 0; i < 3; ++i) {
      dev->SetStreamSource(UINT(i), nullptr, 0);
      if (vb[i]) vb[i]->Release();
    }
    return rig.Pixel(kCentre, kCentre);
  }

  // A texture coordinate (or other signed value) as the probe shows it: v x scale + bias.
  static uint32_t Probed(Rgba v, float scale = 1.0f, float bias = 0.0f)
  {
    return Pack(Rgba{v.r * scale + bias, v.g * scale + bias, v.b * scale + bias, v.a * scale + bias});
  }

  rtest::RenderRig rig;
  IDirect3DDevice8* dev = nullptr;
  DWORD probe[7] = {};
};

const uint32_t kFogHalf = Pack(Rgba{0.5f, 0.5f, 0.5f, 1.0f});
const uint32_t kNoFog = 0xFFFFFFFF;

// The tangent-space sun of the default basis at P: world tangent (0, 1, 0), binormal
// (-1, 0, 0), normal (0, 0, 1); scaled by 2 the first two give L = (1.2, 0, 0.8) / |L|.
const Rgba kBumpSun = {(0.83205f + 1) / 2, 0.5f, (0.55470f + 1) / 2, 1.0f};
const Rgba kUv = {0.25f, 0.75f, 0.0f, 1.0f};
const Rgba kCaustic = {0.3f, 0.6f, 1.0f, 1.0f};
const Rgba kShadow = {0.3f, 0.25f, 1.0f, 1.0f};

TEST_F(VertexShaders, BumpFamilyOutputs)
{
  const Attribs a;
  struct Case {
    int vs;
    Layout layout;
    Out out;
    Rgba expected;
  } cases[] = {
      {RenderD3D::VS_DOT3_DIRECTIONAL, Layout::Basis, Out::D0, kBumpSun},
      {RenderD3D::VS_DOT3_DIRECTIONAL, Layout::Basis, Out::T0, kUv},
      {RenderD3D::VS_DOT3_DIRECTIONAL, Layout::Basis, Out::T1, kUv},
      {RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS, Layout::Basis, Out::D0, kBumpSun},
      {RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS, Layout::Basis, Out::T1, kCaustic},
      {RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS, Layout::Basis, Out::T3, kUv},
      {RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS_SHADOW, Layout::Basis, Out::T1, kCaustic},
      {RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS_SHADOW, Layout::Basis, Out::T2, kShadow},
      {RenderD3D::VS_DOT3_DIRECTIONAL_CAUSTICS_SHADOW, Layout::Basis, Out::T3, kUv},
      {RenderD3D::VS_DOT3_DIR_ANIM, Layout::TweenBasis, Out::D0, kBumpSun},
      {RenderD3D::VS_DOT3_DIR_ANIM, Layout::TweenBasis, Out::T1, kUv},
      {RenderD3D::VS_DOT3_DIR4_ANIM, Layout::TweenBasis, Out::D0, kBumpSun},
      {RenderD3D::VS_DOT3_DIR4_ANIM, Layout::TweenBasis, Out::T2, kUv},
      {RenderD3D::VS_DOT3_DIR4_ANIM, Layout::TweenBasis, Out::T3, kUv},
      {RenderD3D::VS_DOT3_DIR_CAUSTICS_ANIM, Layout::TweenBasis, Out::T1, kCaustic},
      {RenderD3D::VS_DOT3_DIR_CAUSTICS_ANIM, Layout::TweenBasis, Out::T2, kUv},
      {RenderD3D::VS_DOT3_DIR_CAUSTICS_SHADOW_ANIM, Layout::TweenBasis, Out::D0, kBumpSun},
      {RenderD3D::VS_DOT3_DIR_CAUSTICS_SHADOW_ANIM, Layout::TweenBasis, Out::T2, kShadow},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(Draw(c.vs, c.layout, a, c.out), Pack(c.expected), 2)) << "vertex shader " << c.vs;
    EXPECT_TRUE(Near(Draw(c.vs, c.layout, a, Out::Fog), kFogHalf, 2)) << "fog of vertex shader " << c.vs;
  }
}

TEST_F(VertexShaders, BumpSunFollowsTheBumpScaleAndTheWorldRotation)
{
  const Attribs a;
  // Bump scale 1: L = (0.6, 0, 0.8) already unit length.
  C(23, 0, 0, 0, 1.0f);
  EXPECT_TRUE(Near(Draw(RenderD3D::VS_DOT3_DIRECTIONAL, Layout::Basis, a, Out::D0), Pack(Rgba{0.8f, 0.5f, 0.9f, 1}), 2));
  // Bump scale 0: only the normal is left, L = (0, 0, 1).
  C(23, 0, 0, 0, 0.0f);
  EXPECT_TRUE(Near(Draw(RenderD3D::VS_DOT3_DIRECTIONAL, Layout::Basis, a, Out::D0), Pack(Rgba{0.5f, 0.5f, 1.0f, 1}), 2));
}

TEST_F(VertexShaders, TweensMoveThePositionBetweenTheFrames)
{
  // t = 0.5 is P; at t = 0 the quad sits around frame A (-1, 2, 3), so P's neighbourhood is
  // empty and the centre keeps the clear colour.
  Attribs a;
  const int shaders[] = {RenderD3D::VS_DOT3_DIR_ANIM, RenderD3D::VS_NBT_ANIM_SHADOW, RenderD3D::VS_TWEEN_BASIC,
                         RenderD3D::VS_TWEEN_SHADOW, RenderD3D::VS_TWEEN_ENVMAP_S1};
  for (int vs : shaders) {
    const Layout layout = vs <= RenderD3D::VS_DOT3_DIR_CAUSTICS_SHADOW_ANIM ? Layout::TweenBasis : Layout::TweenPlain;
    C(34, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_NE(Draw(vs, layout, a, Out::Fog), 0x00000000u) << "vertex shader " << vs << " at t = 0.5";
    C(34, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Draw(vs, layout, a, Out::Fog), 0x00000000u) << "vertex shader " << vs << " at t = 0";
    EXPECT_NE(Draw(vs, layout, a, Out::Fog, 1, 0, Vector3(-1, 2, 3)), 0x00000000u) << "vertex shader " << vs;
  }
}

TEST_F(VertexShaders, ShadowCastersAreWhite)
{
  const Attribs a;
  EXPECT_EQ(Draw(RenderD3D::VS_NBT_ANIM_SHADOW, Layout::TweenBasis, a, Out::D0), 0xFFFFFFFFu);
  EXPECT_EQ(Draw(RenderD3D::VS_TWEEN_SHADOW, Layout::TweenPlain, a, Out::D0), 0xFFFFFFFFu);
}

TEST_F(VertexShaders, SpecularBumpPairOfTheSun)
{
  const Attribs a;
  C(19, 0.5f, 1.0f, 0.8f, 1.0f);    // light colour
  C(36, 0.8f, 0.5f, 0.5f, 0.6f);    // material diffuse
  C(54, 0.2f, 0.4f, 1.0f, 1.0f);    // material specular
  C(53, 8.0f, 21.0f, 23.0f, 1.0f);  // camera 10 below P in world space
  const int vs = RenderD3D::VS_DOT3_DIRECTIONAL4;
  // Unnormalised, unscaled tangent-space sun: (0.6, 0, 0.8).
  EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::T2, 0.5f, 0.5f), Probed(Rgba{0.6f, 0, 0.8f, 1}, 0.5f, 0.5f), 2));
  // normalise(pw - camera) + sun = (0, 0, 1) + (0, 0.6, 0.8).
  EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::T3, 0.5f), Probed(Rgba{0, 0.6f, 1.8f, 1}, 0.5f), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::D0), Pack(Rgba{0.4f, 0.5f, 0.4f, 0.6f}), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::D1), Pack(Rgba{0.1f, 0.4f, 0.8f, 1.0f}), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::T1), Pack(kUv), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::Fog), kFogHalf, 2));
}

TEST_F(VertexShaders, PointLightFadesToBlackAtItsRange)
{
  const Attribs a;
  const int vs = RenderD3D::VS_DOT3_POINTLIGHT;
  C(19, 1, 1, 1, 1);
  C(36, 0.8f, 0.4f, 0.2f, 1.0f);
  C(54, 1.0f, 0.5f, 0.0f, 1.0f);
  C(55, 32, 32, 32, 32);
  C(56, 0.01f, 0.01f, 0.01f, 0.0f);  // range 100
  C(53, 8.0f, 21.0f, 43.0f, 1.0f);   // camera 10 above P
  struct Case {
    float height;  // light above P (along the world normal)
    float k;       // expected attenuation x clamped N.L
  } cases[] = {{50.0f, 0.75f}, {80.0f, 0.36f}, {100.0f, 0.0f}, {130.0f, 0.0f}};
  for (const Case& c : cases) {
    C(22, 8.0f, 21.0f, 33.0f + c.height, 1.0f);
    EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::D0), Pack(Rgba{0.8f * c.k, 0.4f * c.k, 0.2f * c.k, c.k}), 2))
        << "light at " << c.height;
    EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::D1), Pack(Rgba{c.k, 0.5f * c.k, 0.0f, c.k}), 2))
        << "light at " << c.height;
  }
  // A light off the normal: world offset (0, 30, 40) gives the light vector (0, 0.6, 0.8),
  // in tangent space (T.L, B.L, N.L) = (0.6, 0, 0.8); the half vector adds the unit vector
  // towards the camera (0, 0, 1).
  C(22, 8.0f, 51.0f, 73.0f, 1.0f);
  EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::T2, 0.5f, 0.5f), Probed(Rgba{0.6f, 0, 0.8f, 1}, 0.5f, 0.5f), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::T3, 0.5f), Probed(Rgba{0, 0.6f, 1.8f, 1}, 0.5f), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::T0), Pack(kUv), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::Fog), kFogHalf, 2));
  // A grazing light: N.L = 0.02, sharpened by c55 (32) to 0.64; |d|^2 = 0.25.
  C(22, 8.0f, 21.0f + 49.99f, 33.0f + 1.0f, 1.0f);
  const float k = 0.75f * 0.64f;
  EXPECT_TRUE(Near(Draw(vs, Layout::Basis, a, Out::D0), Pack(Rgba{0.8f * k, 0.4f * k, 0.2f * k, k}), 2));
}

TEST_F(VertexShaders, AttenuationCoordinatesOfAPointLight)
{
  const Attribs a;
  C(22, 8.0f + 20.0f, 21.0f - 40.0f, 33.0f + 60.0f, 1.0f);
  C(56, 0.01f, 0.01f, 0.01f, 0.0f);
  // d = (0.2, -0.4, 0.6) x 0.5 + 0.5 = (0.6, 0.3, 0.8).
  EXPECT_TRUE(Near(Draw(RenderD3D::VS_PP_ATTN, Layout::Basis, a, Out::T0), Pack(Rgba{0.6f, 0.3f, 0.0f, 1}), 2));
  EXPECT_TRUE(Near(Draw(RenderD3D::VS_PP_ATTN, Layout::Basis, a, Out::T1), Pack(Rgba{0.8f, 0.5f, 0.0f, 1}), 2));
  EXPECT_TRUE(Near(Draw(RenderD3D::VS_PP_ATTN, Layout::Basis, a, Out::Fog), kFogHalf, 2));
}

TEST_F(VertexShaders, VertexLitSunWithTheNormalRenormalised)
{
  // A world matrix scaled by 2: the lit shaders normalise the rotated normal, the caustic
  // light pass does not.
  Attribs a;
  a.normal = Vector3(1.0f, 0.0f, 0.0f);  // world (0, 1, 0) after the quarter turn
  SetWorld(2.0f);
  C(19, 1.0f, 0.5f, 1.0f, 1.0f);
  C(36, 0.5f, 0.8f, 0.4f, 0.7f);
  C(35, 0.1f, 0.2f, 0.05f, 1.0f);
  // N.L = 0.6: 0.6 x (0.5, 0.4, 0.4) + (0.1, 0.2, 0.05); alpha from the material diffuse.
  const uint32_t lit = Pack(Rgba{0.4f, 0.44f, 0.29f, 0.7f});
  struct Case {
    int vs;
    Layout layout;
    Out out;
    uint32_t expected;
  } cases[] = {
      {RenderD3D::VS_TWEEN_BASIC, Layout::TweenPlain, Out::D0, lit},
      {RenderD3D::VS_TWEEN_BASIC, Layout::TweenPlain, Out::T0, Pack(kUv)},
      {RenderD3D::VS_TWEEN_BASIC, Layout::TweenPlain, Out::T3, Pack(kUv)},
      {RenderD3D::VS_TWEEN_BASIC, Layout::TweenPlain, Out::Fog, kFogHalf},
      {RenderD3D::VS_TWEEN_CAUSTICS, Layout::TweenPlain, Out::D0, lit},
      {RenderD3D::VS_TWEEN_CAUSTICS, Layout::TweenPlain, Out::T0, Pack(kCaustic)},
      {RenderD3D::VS_TWEEN_CAUSTICS, Layout::TweenPlain, Out::T1, Pack(kUv)},
      {RenderD3D::VS_TWEEN_CAUSTICS, Layout::TweenPlain, Out::Fog, kFogHalf},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Near(Draw(c.vs, c.layout, a, c.out), c.expected, 2)) << "vertex shader " << c.vs;

  // SunLightCaustics: N.L of the unnormalised world normal (length 0.5) times the light.
  SetWorld(0.5f);
  const int vs = RenderD3D::VS_SUNLIGHT_CAUSTICS;
  EXPECT_TRUE(Near(Draw(vs, Layout::Plain, a, Out::D0), Pack(Rgba{0.3f, 0.15f, 0.3f, 1.0f}), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Plain, a, Out::T0), Pack(kCaustic), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Plain, a, Out::T2), Pack(kUv), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Plain, a, Out::Fog), kFogHalf, 2));
}

TEST_F(VertexShaders, SunLightBasicAddsFourLocalLightsFadedByRange)
{
  Attribs a;
  a.normal = Vector3(1.0f, 0.0f, 0.0f);  // world (0, 1, 0)
  SetWorld(2.0f);                          // P at (6, 22, 36) in world space
  C(19, 0.5f, 0.5f, 0.5f, 1.0f);           // sun: 0.6 x 0.5 = 0.3
  C(36, 1.0f, 0.8f, 0.5f, 0.9f);
  C(35, 0.05f, 0.1f, 0.1f, 1.0f);
  // Light 0: 50 along the normal with range 100: (1 - 0.25) x (0.4, 0.2, 0).
  C(38, 0.4f, 0.2f, 0.0f, 1.0f);
  C(42, 6.0f, 72.0f, 36.0f, 1.0f);
  C(46, 0.01f, 0.01f, 0.01f, 0.0f);
  // Light 1: exactly at its range: nothing.
  C(39, 1.0f, 1.0f, 1.0f, 1.0f);
  C(43, 6.0f, 122.0f, 36.0f, 1.0f);
  C(47, 0.01f, 0.01f, 0.01f, 0.0f);
  // Light 2: behind the surface: nothing.
  C(40, 1.0f, 1.0f, 1.0f, 1.0f);
  C(44, 6.0f, 2.0f, 36.0f, 1.0f);
  C(48, 0.01f, 0.01f, 0.01f, 0.0f);
  // Light 3: switched off (black, no range).
  C(41, 0.0f, 0.0f, 0.0f, 0.0f);
  C(45, 6.0f, 22.0f, 36.0f, 1.0f);
  C(49, 0.0f, 0.0f, 0.0f, 0.0f);
  const Vector3 centre(1.0f, 2.0f, 3.0f);
  // S = (0.6, 0.45, 0.3); S x diffuse + ambient term.
  const int vs = RenderD3D::VS_SUNLIGHT_BASIC;
  EXPECT_TRUE(Near(Draw(vs, Layout::Plain, a, Out::D0), Pack(Rgba{0.65f, 0.46f, 0.25f, 0.9f}), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Plain, a, Out::T1), Pack(kUv), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Plain, a, Out::Fog), kFogHalf, 2));
  // The ranges are per axis: light 0 with a 50 range along y is at its range.
  C(46, 0.01f, 0.02f, 0.01f, 0.0f);
  EXPECT_TRUE(Near(Draw(vs, Layout::Plain, a, Out::D0), Pack(Rgba{0.35f, 0.34f, 0.25f, 0.9f}), 2));
}

TEST_F(VertexShaders, EnvironmentReflectionOnItsStage)
{
  Attribs a;
  a.normal = Vector3(0.6f, 0.0f, 0.8f);
  // View space: nv = (0.6, 0, 0.8); P at (1, 2, -100), e = normalise(-1, -2, 100);
  // r = 2 (nv . e) nv - e.
  const float len = std::sqrt(1.0f + 4.0f + 10000.0f);
  const Vector3 e(-1.0f / len, -2.0f / len, 100.0f / len);
  const Vector3 nv(0.6f, 0.0f, 0.8f);
  const Vector3 r = nv * (2.0f * nv.Dot(e)) - e;
  const uint32_t env = Pack(Rgba{r.x * 0.5f + 0.5f, r.y * 0.5f + 0.5f, 1.0f, 1.0f});
  const Out stage[] = {Out::T0, Out::T1, Out::T2};
  const int shaders[] = {RenderD3D::VS_TWEEN_ENVMAP_S0, RenderD3D::VS_TWEEN_ENVMAP_S1, RenderD3D::VS_TWEEN_ENVMAP_S2};
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(Near(Draw(shaders[k], Layout::TweenPlain, a, stage[k]), env, 2)) << "stage " << k;
    EXPECT_TRUE(Near(Draw(shaders[k], Layout::TweenPlain, a, stage[(k + 1) % 3]), Pack(kUv), 2)) << "stage " << k;
    EXPECT_TRUE(Near(Draw(shaders[k], Layout::TweenPlain, a, Out::T3), Pack(kUv), 2)) << "stage " << k;
    EXPECT_TRUE(Near(Draw(shaders[k], Layout::TweenPlain, a, Out::Fog), kFogHalf, 2)) << "stage " << k;
  }
}

TEST_F(VertexShaders, QuadBatchCornersAreOffsetInViewSpace)
{
  // The corner offsets of all four vertices sit around one point; the view transform is a
  // quarter turn, so a quad built before it would be turned: the corner (-e, -e) must land at
  // the bottom left of the screen.
  Attribs a;
  a.pos = Vector3(5.0f, 7.0f, 3.0f);
  C(6, 0, -1, 0, 0);  // view x = -p.y, view y = p.x
  C(7, 1, 0, 0, 0);
  const Vector3 q(-7.0f, 5.0f, -100.0f);
  const int vs = RenderD3D::VS_PARTICLE;
  EXPECT_TRUE(Near(Draw(vs, Layout::Quad, a, Out::D0, 1, 0, q), Pack(Rgba{0.9f, 0.6f, 0.3f, 0.8f}), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Quad, a, Out::T0, 1, 0, q), Pack(kUv), 2));
  EXPECT_TRUE(Near(Draw(vs, Layout::Quad, a, Out::Fog, 1, 0, q), kFogHalf, 2));

  // proj_scrquad: the texture coordinate is projected from view space; no fog.
  const int ps = RenderD3D::VS_PROJ_SCRQUAD;
  const V4 qv = {q.x, q.y, q.z, 1.0f};
  const V4 c24 = {0.1f, 0.0f, 0.0f, 0.2f}, c25 = {0.0f, 0.1f, 0.001f, 0.5f};
  EXPECT_TRUE(Near(Draw(ps, Layout::Quad, a, Out::T0, 0.5f, 0.5f, q),
                   Probed(Rgba{Dot(qv, c24), Dot(qv, c25), 1, 1}, 0.5f, 0.5f), 2));
  EXPECT_TRUE(Near(Draw(ps, Layout::Quad, a, Out::D0, 1, 0, q), Pack(Rgba{0.9f, 0.6f, 0.3f, 0.8f}), 2));
  EXPECT_EQ(Draw(ps, Layout::Quad, a, Out::Fog, 1, 0, q), kNoFog);
}

TEST_F(VertexShaders, VolumeAlphaGrowsInFrontOfTheFarDepth)
{
  const Attribs a;
  C(32, 0.2f, 0.4f, 0.6f, 1.0f);
  C(33, -60.0f, 0.01f, 0.0f, 0.0f);  // (far depth - z) / thickness = (-60 + 100) x 0.01
  EXPECT_TRUE(Near(Draw(RenderD3D::VS_VOLUME, Layout::ColouredPos, a, Out::D0), Pack(Rgba{0.2f, 0.4f, 0.6f, 0.4f}), 2));
  EXPECT_EQ(Draw(RenderD3D::VS_VOLUME, Layout::ColouredPos, a, Out::Fog), kNoFog);
}

TEST_F(VertexShaders, OlderSetKeepsTheShadowCasterInEntryTen)
{
  // A renderer with the older set: entry 10 holds the tweened caustic-shadow shader,
  // entries 11 to 19 stay empty, c55 is 8.
  rig.render.reset(new RenderD3D());
  rig.render->InitDevice(dev);
  ASSERT_TRUE(rig.render->CreateShaderSetBasic());
  EXPECT_EQ(rig.render->GetNumVShaders(), 13);
  EXPECT_EQ(rig.render->GetNumPShaders(), 6);
  for (int i = 0; i < RenderD3D::NUM_VERTEX_SHADERS; ++i)
    EXPECT_EQ(*rig.render->GetVShaderHandle(i) != 0, i <= 10 || i >= 20) << "entry " << i;
  float c55[4];
  dev->GetVertexShaderConstant(55, c55, 1);
  EXPECT_EQ(c55[0], 8.0f);
  const Attribs a;
  EXPECT_TRUE(Near(Draw(RenderD3D::VS_NBT_ANIM_SHADOW, Layout::TweenBasis, a, Out::T2), Pack(kShadow), 2));
  EXPECT_TRUE(Near(Draw(RenderD3D::VS_NBT_ANIM_SHADOW, Layout::TweenBasis, a, Out::D0), Pack(kBumpSun), 2));
}

}  // namespace
