// Per-vertex lighting of the generated vertex stage against Direct3D's lighting formula,
// evaluated on the CPU at the triangle's vertices and interpolated to sampled pixels:
//   diffuse  = Ce + Ca * (Ga + sum(att * La)) + Cd * sum(att * max(N.L, 0) * Ld), alpha Cd.a
//   specular = Cs * sum(att * max(N.H, 0)^P * Ls), H = normalize(normalize(-V) + L)
//   att = 1 / (a0 + a1 d + a2 d^2) within Range (0 beyond), 1 for directional lights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "FixedFunctionRig.h"

using namespace fftest;

namespace {

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 Mul(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Normalize(V3 a) {
  const float l = std::sqrt(Dot(a, a));
  return l > 0 ? a * (1 / l) : a;
}
V3 Rgb(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b}; }
V3 Rgb(DWORD c) { return {float((c >> 16) & 255) / 255, float((c >> 8) & 255) / 255, float(c & 255) / 255}; }
float Sat(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
V3 Sat(V3 v) { return {Sat(v.x), Sat(v.y), Sat(v.z)}; }

struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  DWORD diffuse;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;

struct LightSetup {
  const char* name;
  bool normals = true;
  bool lighting = true;
  DWORD diffuseSource = D3DMCS_MATERIAL, emissiveSource = D3DMCS_MATERIAL;
  bool specular = true;
};

struct Expected {
  V3 diffuse;
  float alpha;
  V3 specular;
};

class FixedFunctionLighting : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;
  void SetUp() override {
    if (!rig.Init(kSize, kSize)) GTEST_SKIP() << "no headless device";
    // World stretches x by 2 (normals need the inverse transpose); camera space = world space.
    world = Scaling(2, 1, 1);
    rig.SetTransform(D3DTS_WORLD, world);
    rig.SetTransform(D3DTS_PROJECTION, OrthoRH(2, 2, 1, 100));

    lights[0] = {};
    lights[0].Type = D3DLIGHT_DIRECTIONAL;
    lights[0].Diffuse = {0.6f, 0.5f, 0.4f, 1};
    lights[0].Specular = {0.5f, 0.5f, 0.5f, 1};
    lights[0].Ambient = {0.1f, 0.05f, 0, 1};
    lights[0].Direction = {0.3f, -0.5f, -1};
    lights[1] = {};
    lights[1].Type = D3DLIGHT_POINT;
    lights[1].Diffuse = {0.3f, 0.6f, 0.9f, 1};
    lights[1].Specular = {1, 1, 1, 1};
    lights[1].Ambient = {0, 0.1f, 0.2f, 1};
    lights[1].Position = {0.5f, 0.5f, -3};
    lights[1].Attenuation0 = 1;
    lights[1].Attenuation1 = 0.2f;
    lights[1].Attenuation2 = 0.05f;
    lights[1].Range = 100;
    lights[2] = lights[1];  // bright, but every vertex is beyond its range
    lights[2].Diffuse = lights[2].Ambient = {1, 1, 1, 1};
    lights[2].Position = {0, 0, -1};
    lights[2].Range = 1;
    for (int i = 0; i < 3; ++i) {
      rig.SetLight(i + 2, lights[i]);  // device slots 2..4: the packing skips slots 0 and 1
      rig.LightEnable(i + 2, true);
    }
    material.Diffuse = {0.8f, 0.7f, 0.6f, 0.75f};
    material.Ambient = {0.5f, 0.5f, 0.5f, 1};
    material.Specular = {0.3f, 0.4f, 0.5f, 1};
    material.Emissive = {0.05f, 0, 0.1f, 1};
    material.Power = 12;
    rig.SetMaterial(material);
    rig.SetRenderState(D3DRS_AMBIENT, ambient);
    rig.SetRenderState(D3DRS_LOCALVIEWER, TRUE);
    rig.SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    rig.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    rig.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    rig.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    rig.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  }

  // The formula at one vertex (model-space position and normal).
  Expected Light(const LightSetup& s, const LitVertex& v) const {
    const V3 vc = Rgb(v.diffuse);
    const float va = float(v.diffuse >> 24) / 255;
    if (!s.lighting) return {vc, va, {0, 0, 0}};
    const V3 P = {v.x * world._11, v.y * world._22, v.z * world._33};
    // Inverse transpose of the diagonal world matrix.
    const V3 N = s.normals ? Normalize({v.nx / world._11, v.ny / world._22, v.nz / world._33}) : V3{0, 0, 0};
    const V3 toEye = Normalize(P * -1);
    V3 amb = {0, 0, 0}, dif = {0, 0, 0}, spe = {0, 0, 0};
    for (const D3DLIGHT8& l : lights) {
      V3 L;
      float att = 1;
      if (l.Type == D3DLIGHT_DIRECTIONAL) {
        L = Normalize(V3{l.Direction.x, l.Direction.y, l.Direction.z} * -1);
      } else {
        const V3 d = V3{l.Position.x, l.Position.y, l.Position.z} - P;
        const float dist = std::sqrt(Dot(d, d));
        L = d * (1 / dist);
        att = dist > l.Range ? 0 : 1 / (l.Attenuation0 + l.Attenuation1 * dist + l.Attenuation2 * dist * dist);
      }
      amb = amb + Rgb(l.Ambient) * att;
      dif = dif + Rgb(l.Diffuse) * (att * std::max(Dot(N, L), 0.0f));
      const float nh = std::max(Dot(N, Normalize(toEye + L)), 0.0f);
      spe = spe + Rgb(l.Specular) * (att * (nh > 0 ? std::pow(nh, material.Power) : 0));
    }
    const V3 Cd = s.diffuseSource == D3DMCS_COLOR1 ? vc : Rgb(material.Diffuse);
    const float Cda = s.diffuseSource == D3DMCS_COLOR1 ? va : material.Diffuse.a;
    const V3 Ce = s.emissiveSource == D3DMCS_COLOR1 ? vc : Rgb(material.Emissive);
    const V3 d = Ce + Mul(Rgb(material.Ambient), Rgb(ambient) + amb) + Mul(Cd, dif);
    return {Sat(d), Sat(Cda), s.specular ? Sat(Mul(Rgb(material.Specular), spe)) : V3{0, 0, 0}};
  }

  D3DMATRIX world;
  D3DLIGHT8 lights[3];
  D3DMATERIAL8 material = {};
  const DWORD ambient = 0x00202020;
  FixedFunctionRig rig;
};

TEST_F(FixedFunctionLighting, MatchesTheFormulaAtTheVertices) {
  const LitVertex tri[3] = {{-0.45f, -0.9f, -5, 0, 0, 1, 0xff4080c0},
                            {0.45f, -0.9f, -5, 0.5f, 0.2f, 1, 0x80c04020},
                            {0, 0.9f, -5, -0.3f, 0.6f, 1, 0xc0208040}};
  const LightSetup setups[] = {
      {"directional + attenuated point + out-of-range point, specular"},
      {"diffuse and emissive from the vertex colour", true, true, D3DMCS_COLOR1, D3DMCS_COLOR1, false},
      {"no normals: emissive and ambient only", false, true, D3DMCS_MATERIAL, D3DMCS_COLOR1, true},
      {"lighting off: the vertex colour", true, false},
  };
  for (const LightSetup& s : setups) {
    SCOPED_TRACE(s.name);
    rig.SetRenderState(D3DRS_LIGHTING, s.lighting);
    rig.SetRenderState(D3DRS_SPECULARENABLE, s.specular);
    rig.SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, s.diffuseSource);
    rig.SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, s.emissiveSource);
    rig.Clear(0xff000000);
    struct NoNormal {
      float x, y, z;
      DWORD diffuse;
    } plain[3];
    for (int i = 0; i < 3; ++i) plain[i] = {tri[i].x, tri[i].y, tri[i].z, tri[i].diffuse};
    if (s.normals)
      ASSERT_TRUE(rig.Draw(kFvf, tri, 3));
    else
      ASSERT_TRUE(rig.Draw(D3DFVF_XYZ | D3DFVF_DIFFUSE, plain, 3));
    if (s.name == setups[0].name) rig.Save("ff_lit_triangle");

    Expected at[3];
    float sx[3], sy[3];
    for (int i = 0; i < 3; ++i) {
      at[i] = Light(s, tri[i]);
      sx[i] = (tri[i].x * world._11 + 1) / 2 * kSize;  // orthographic, 2 units across
      sy[i] = (1 - tri[i].y) / 2 * kSize;
    }
    // Pixels near each vertex and in the middle; Direct3D samples at integer coordinates.
    const float weights[4][3] = {{0.9f, 0.05f, 0.05f}, {0.05f, 0.9f, 0.05f}, {0.05f, 0.05f, 0.9f}, {1 / 3.f, 1 / 3.f, 1 / 3.f}};
    for (const auto& w : weights) {
      const int px = int(std::lround(w[0] * sx[0] + w[1] * sx[1] + w[2] * sx[2]));
      const int py = int(std::lround(w[0] * sy[0] + w[1] * sy[1] + w[2] * sy[2]));
      const float det = (sy[1] - sy[2]) * (sx[0] - sx[2]) + (sx[2] - sx[1]) * (sy[0] - sy[2]);
      const float l0 = ((sy[1] - sy[2]) * (px - sx[2]) + (sx[2] - sx[1]) * (py - sy[2])) / det;
      const float l1 = ((sy[2] - sy[0]) * (px - sx[2]) + (sx[0] - sx[2]) * (py - sy[2])) / det;
      const float l[3] = {l0, l1, 1 - l0 - l1};
      V3 d = {0, 0, 0}, sp = {0, 0, 0};
      float a = 0;
      for (int i = 0; i < 3; ++i) {
        d = d + at[i].diffuse * l[i];
        sp = sp + at[i].specular * l[i];
        a += at[i].alpha * l[i];
      }
      const V3 want = Sat(d + sp);
      const Rgba got = rig.Pixel(px, py);
      SCOPED_TRACE(testing::Message() << "pixel " << px << "," << py);
      EXPECT_NEAR(got.r, want.x * 255, 2.5);
      EXPECT_NEAR(got.g, want.y * 255, 2.5);
      EXPECT_NEAR(got.b, want.z * 255, 2.5);
      EXPECT_NEAR(got.a, a * 255, 2.5);
    }
  }
}

// Lights in world space are moved into camera space with the view matrix.
TEST_F(FixedFunctionLighting, LightsFollowTheViewTransform) {
  rig.SetTransform(D3DTS_WORLD, Identity());
  for (int i = 2; i <= 4; ++i) rig.LightEnable(i, false);
  D3DLIGHT8 point = {};
  point.Type = D3DLIGHT_POINT;
  point.Diffuse = {1, 1, 1, 1};
  point.Position = {10, 0, 0};  // world space, to the right
  point.Attenuation0 = 1;
  point.Range = 1000;
  rig.SetLight(0, point);
  rig.LightEnable(0, true);
  D3DMATERIAL8 m = {};
  m.Diffuse = {1, 1, 1, 1};
  rig.SetMaterial(m);
  rig.SetRenderState(D3DRS_AMBIENT, 0);
  rig.SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  // A quad facing +x at world x = 0; the view moves the world 10 units left, so in camera space
  // the quad is at x = -10 and the light at x = 0: the light still faces the quad head-on.
  rig.SetTransform(D3DTS_VIEW, Translation(-10, 0, 0));
  rig.SetTransform(D3DTS_PROJECTION, Identity());
  struct V {
    float x, y, z, nx, ny, nz;
  };
  // Positions chosen so the quad covers the screen after the view's translation.
  const V quad[4] = {{9, -1, 0.5f, 1, 0, 0}, {11, -1, 0.5f, 1, 0, 0}, {9, 1, 0.5f, 1, 0, 0}, {11, 1, 0.5f, 1, 0, 0}};
  rig.Clear(0xff000000);
  ASSERT_TRUE(rig.Draw(D3DFVF_XYZ | D3DFVF_NORMAL, quad, 4, true));
  // Lit per vertex: the left vertices see the light at N.L = 1 / 1.5, the right ones from
  // behind; pixels at x = -0.75 and 0.75 get 7/8 and 1/8 of the left colour. Without the
  // view transform the light would sit far right and light all four vertices alike.
  const float left = 255.0f / 1.5f;
  EXPECT_NEAR(rig.Pixel(8, 32).r, left * 7 / 8, 2.5);
  EXPECT_NEAR(rig.Pixel(56, 32).r, left / 8, 2.5);
}

}  // namespace
