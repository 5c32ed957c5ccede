// Viewport projection, frustum planes and sphere tests, overlays and fixed text fields.
#include <cstring>
#include <string>

#include "ViewportTestKit.h"

using vptest::ViewportProbe;

namespace {

struct SphereCase {
  const char* name;
  Vector3 centre;
  float radius;
  int expected; // 0 inside, 1 outside, 2 intersecting
};

} // namespace

// View-space planes of a 90-degree square projection: the side planes are x = +-z and
// y = +-z, and the camera plane z = 0 is tested last.
TEST(ViewportFrustum, ViewSpaceSpheres)
{
  const SphereCase cases[] = {
      {"behind the camera", Vector3(0, 0, 5), 1, 1},
      {"ahead", Vector3(0, 0, -5), 1, 0},
      {"across the camera plane", Vector3(0, 0, 0.5f), 1, 2},
      {"left of the cone", Vector3(-7, 0, -5), 1, 1},
      {"on the left plane", Vector3(-5, 0, -5), 1, 2},
      {"just inside the right plane", Vector3(4.2f, 0, -5), 0.5f, 0},
      {"just outside the right plane", Vector3(5.8f, 0, -5), 0.5f, 1},
      {"above the cone", Vector3(0, 7, -5), 1, 1},
      {"below the cone", Vector3(0, -7, -5), 1, 1},
  };
  ViewportProbe v;
  v.SetFOV(90.0f, 1.0f);
  ASSERT_EQ(v.m_nPlanes, 4);
  for (const SphereCase& c : cases) {
    Vector3 centre = c.centre;
    EXPECT_EQ(v.SphereInsideFrustum(centre, c.radius), c.expected) << c.name;
  }
}

// World-space planes of a camera at (0, -5, 0) looking at the origin: six planes, with the
// near plane at distance 1 and the far plane at 100000.
TEST(ViewportFrustum, WorldSpaceSpheres)
{
  const SphereCase cases[] = {
      {"at the target", Vector3(0, 0, 0), 1, 0},
      {"behind the eye", Vector3(0, -10, 0), 1, 1},
      {"crossing the near plane", Vector3(0, -4, 0), 0.5f, 2},
      {"beyond the far plane", Vector3(0, 200000, 0), 1, 1},
      {"left of the view", Vector3(-20, 0, 0), 1, 1},
      {"above the view", Vector3(0, 0, 20), 1, 1},
  };
  ViewportProbe v;
  Vector3 eye(0, -5, 0), at(0, 0, 0), up(0, 0, 1);
  v.SetViewLook(eye, at, up);
  v.SetFOV(90.0f, 1.0f);
  v.BuildFrustumPlanes(1, 1);
  ASSERT_EQ(v.m_nPlanes, 6);
  for (const SphereCase& c : cases) {
    Vector3 centre = c.centre;
    EXPECT_EQ(v.SphereInsideFrustum(centre, c.radius), c.expected) << c.name;
  }
}

TEST(ViewportFrustum, PlanesAreNormalisedOnRequest)
{
  ViewportProbe v;
  v.SetFOV(90.0f, 1.0f);
  // Left plane of x = -z: (1, 0, -1, 0) / sqrt 2.
  EXPECT_NEAR(v.m_pPlanes[0], 0.70710678f, 1e-5f);
  EXPECT_NEAR(v.m_pPlanes[2], -0.70710678f, 1e-5f);
  v.BuildFrustumPlanes(0, 0);
  EXPECT_NEAR(v.m_pPlanes[0], 1.0f, 1e-5f);
  EXPECT_NEAR(v.m_pPlanes[2], -1.0f, 1e-5f);
}

TEST(ViewportFrustum, WithoutPlanesOnlyTheCameraPlaneCounts)
{
  ViewportProbe v;
  ASSERT_EQ(v.m_nPlanes, 0);
  Vector3 behind(0, 0, 5), ahead(100, 0, -5), across(0, 0, 0);
  EXPECT_EQ(v.SphereInsideFrustum(behind, 1), 1);
  EXPECT_EQ(v.SphereInsideFrustum(ahead, 1), 0);
  EXPECT_EQ(v.SphereInsideFrustum(across, 1), 2);
}

TEST(ViewportFrustum, SetFOVStoresTheProjectionValues)
{
  ViewportProbe v;
  v.SetFOV(65.0f, 1.0f);
  EXPECT_FLOAT_EQ(v.GetFOV(), 65.0f);
  EXPECT_FLOAT_EQ(v.GetAspectScale(), 1.0f);
  EXPECT_NEAR(v.GetFOVTan(), std::tan(65.0 * 3.14159265358979 / 360.0), 1e-5);
  v.SetFOV(60.0f, 2.0f);
  EXPECT_FLOAT_EQ(v.GetAspect(), 2.0f);
  EXPECT_FLOAT_EQ(v.GetAspectScale(), 0.5f);
  EXPECT_NEAR(v.GetFOVTan(), std::tan(120.0 * 3.14159265358979 / 360.0), 1e-4);
  // A point on the edge of a 60-degree view projects to the edge of the screen (x / w = 1).
  const float edge = std::tan(30.0f * 3.14159265f / 180.0f) * 2.0f * 10.0f; // aspect 2
  Vector3 onEdge = Vector3(edge, 0, -10) * v.GetProjMtx();
  EXPECT_NEAR(onEdge.x, 1.0f, 1e-4f);
}

// Copies own their plane arrays: rebuilding or destroying one leaves the other intact.
TEST(ViewportFrustum, CopyHasItsOwnPlanes)
{
  ViewportProbe* a = new ViewportProbe;
  a->SetFOV(90.0f, 1.0f);
  Viewport b(*a);
  Viewport c;
  c = *a;
  a->BuildFrustumPlanes(1, 1);
  delete a;
  Vector3 left(-7, 0, -5), ahead(0, 0, -5);
  EXPECT_EQ(b.SphereInsideFrustum(left, 1), 1);
  EXPECT_EQ(b.SphereInsideFrustum(ahead, 1), 0);
  EXPECT_EQ(c.SphereInsideFrustum(left, 1), 1);
  EXPECT_EQ(c.SphereInsideFrustum(ahead, 1), 0);
}

TEST(ViewportOverlays, StringsFillUpToTwentyFive)
{
  Viewport v;
  fRGBA colour = {1.0f, 0.5f, 0.25f, 1.0f};
  char text[] = "hello";
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(v.AddString(0.1f * i, 0.2f, 0.03f, 0.04f, colour, text), i);
  EXPECT_EQ(v.AddString(0, 0, 0.03f, 0.04f, colour, text), -1);
  EXPECT_EQ(v.GetNumStrings(), 25);

  fRGBA other = {0.0f, 1.0f, 0.0f, 0.5f};
  char changed[] = "changed";
  v.SetString(3, 0.5f, 0.6f, 0.05f, 0.06f, other, changed);
  v.SetString(25, 0, 0, 0, 0, other, changed); // outside the used entries: ignored
  v.SetString(-1, 0, 0, 0, 0, other, changed);
  const Viewport::STRING* s = v.GetString(3);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->text, "changed");
  EXPECT_FLOAT_EQ(s->x, 0.5f);
  EXPECT_FLOAT_EQ(s->yScale, 0.06f);
  EXPECT_FLOAT_EQ(s->colour.a, 0.5f);
  EXPECT_STREQ(v.GetString(4)->text, "hello");

  v.ClearStrings();
  EXPECT_EQ(v.GetNumStrings(), 0);
  v.SetString(0, 0, 0, 0, 0, other, changed); // no longer in use: ignored
  EXPECT_EQ(v.AddString(0, 0, 0.03f, 0.04f, colour, text), 0);
}

TEST(ViewportOverlays, LinesFillUpToTwentyFive)
{
  Viewport v;
  float rgba[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  for (int i = 0; i < 26; ++i) {
    Vector3 from((float)i, 0, 0), to((float)i, 1, 0);
    v.AddLine(from, to, rgba);
  }
  EXPECT_EQ(v.GetNumLines(), 25);
  EXPECT_FLOAT_EQ(v.GetLine(24)->from.x, 24.0f);
  EXPECT_FLOAT_EQ(v.GetLine(24)->colour[0], 1.0f);
  v.ClearLines();
  EXPECT_EQ(v.GetNumLines(), 0);
}

// Longer input than a field holds is cut to the field, terminated.
TEST(ViewportOverlays, TextFieldsCutLongInput)
{
  Viewport v;
  std::string longText(300, 'x');
  fRGBA colour = {1, 1, 1, 1};
  ASSERT_EQ(v.AddString(0, 0, 0.03f, 0.04f, colour, &longText[0]), 0);
  EXPECT_EQ(std::strlen(v.GetString(0)->text), 127u);

  v.SetName(&longText[0]);
  EXPECT_EQ(std::strlen(v.GetName()), 31u);
  char name[] = "main3D";
  v.SetName(name);
  EXPECT_STREQ(v.GetName(), "main3D");

  EXPECT_STREQ(v.GetScreenShotPrefix(), "Qorra");
  v.SetScreenShotPrefix(&longText[0]);
  EXPECT_EQ(std::strlen(v.GetScreenShotPrefix()), 15u);
  char prefix[] = "GMR";
  v.SetScreenShotPrefix(prefix);
  EXPECT_STREQ(v.GetScreenShotPrefix(), "GMR");
}
