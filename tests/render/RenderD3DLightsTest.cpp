// The renderer's per-frame local lights: the distance fade, the frame's light list, the light
// constants of the vertex-lit shaders and the fixed-function device lights.
#include <gtest/gtest.h>

#include "RenderD3DTestRig.h"
#include "ZRN_Light.h"
#include "ZRN_World.h"

namespace {

using rtest::RenderRig;

struct C4 {
  float x, y, z, w;
};

class Lights : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(rig.Create());
    render = rig.render.get();
    render->m_CamPos = Vector3(0, 0, 0);
    render->ResetLights();
  }

  // A point light `distance` from the camera along x.
  void Place(Light& light, float distance, float intensity, Vector3 range)
  {
    Vector3 at(distance, 0.0f, 0.0f);
    light.SetLoc(at);
    light.SetIntensity(intensity);
    light.SetRange(range);
    fRGB diffuse = {0.8f, 0.6f, 0.4f}, specular = {0.1f, 0.2f, 0.3f};
    light.SetDiffuseColor(diffuse);
    light.SetSpecularColor(specular);
    ++World::m_nTimeKey;  // world matrices are cached per frame key
  }

  C4 Constant(int reg)
  {
    C4 c = {-9, -9, -9, -9};
    rig.device->GetVertexShaderConstant(DWORD(reg), &c, 1);
    return c;
  }
  bool DeviceLightOn(int index)
  {
    BOOL on = FALSE;
    rig.device->GetLightEnable(DWORD(index), &on);
    return on != FALSE;
  }

  RenderRig rig;
  RenderD3D* render = nullptr;
};

TEST(LightDistanceFade, FullUpTo2000AndGoneFrom2300)
{
  struct Case {
    float distance, fade;
  } cases[] = {{0, 1}, {1999, 1}, {2000, 1}, {2075, 0.75f}, {2150, 0.5f}, {2299, 1.0f / 300}, {2300, 0}, {9000, 0}};
  for (const Case& c : cases) EXPECT_NEAR(RenderD3D::LightDistanceFade(c.distance), c.fade, 1e-5f) << c.distance;
}

TEST_F(Lights, NearLightIsListedAndWrittenToTheShaderConstants)
{
  Light light;
  Place(light, 1000.0f, 0.5f, Vector3(50, 100, 200));
  render->SetupLight(0, &light);
  ASSERT_EQ(render->GetNumLocalLights(), 1);
  const RenderD3D::LOCAL_LIGHT& l = render->GetLocalLight(0);
  EXPECT_TRUE(l.pos == Vector3(1000, 0, 0));
  EXPECT_TRUE(l.color == Vector3(0.4f, 0.3f, 0.2f));  // intensity 0.5, no fade
  EXPECT_TRUE(l.invRange == Vector3(0.02f, 0.01f, 0.005f));
  const C4 colour = Constant(38), pos = Constant(42), inv = Constant(46);
  EXPECT_FLOAT_EQ(colour.x, 0.4f);
  EXPECT_FLOAT_EQ(colour.z, 0.2f);
  EXPECT_EQ(colour.w, 1.0f);
  EXPECT_EQ(pos.x, 1000.0f);
  EXPECT_EQ(pos.w, 1.0f);
  EXPECT_FLOAT_EQ(inv.y, 0.01f);

  // The device light: point light 1 with the unfaded colours and the light's attenuation.
  D3DLIGHT8 d;
  ASSERT_EQ(rig.device->GetLight(1, &d), D3D_OK);
  EXPECT_TRUE(DeviceLightOn(1));
  EXPECT_EQ(d.Type, D3DLIGHT_POINT);
  EXPECT_FLOAT_EQ(d.Diffuse.r, 0.8f);
  EXPECT_FLOAT_EQ(d.Specular.b, 0.3f);
  EXPECT_EQ(d.Position.x, 1000.0f);
  EXPECT_EQ(d.Attenuation0, 1.0f);
  EXPECT_EQ(d.Attenuation1, 0.0f);
  EXPECT_FLOAT_EQ(d.Attenuation2, 1.0f / 5000.0f);
  EXPECT_EQ(d.Range, 100000.0f);
}

TEST_F(Lights, FadeAndRangeCases)
{
  struct Case {
    float distance, intensity;
    Vector3 range;
    bool listed;
    Vector3 colour, invRange;
  } cases[] = {
      // Half faded; intensity above 1 counts as 1.
      {2150, 2.0f, Vector3(100, 100, 100), true, Vector3(0.4f, 0.3f, 0.2f), Vector3(0.01f, 0.01f, 0.01f)},
      {2150, 0.5f, Vector3(100, 100, 100), true, Vector3(0.2f, 0.15f, 0.1f), Vector3(0.01f, 0.01f, 0.01f)},
      // At 2300 and beyond: off and not listed.
      {2300, 1.0f, Vector3(100, 100, 100), false, Vector3(), Vector3()},
      {5000, 1.0f, Vector3(100, 100, 100), false, Vector3(), Vector3()},
      // No range given: 100 on every axis.
      {10, 1.0f, Vector3(0, 0, 0), true, Vector3(0.8f, 0.6f, 0.4f), Vector3(0.01f, 0.01f, 0.01f)},
      // A zero radius on one axis leaves that axis unattenuated instead of infinite.
      {10, 1.0f, Vector3(100, 0, 50), true, Vector3(0.8f, 0.6f, 0.4f), Vector3(0.01f, 0.0f, 0.02f)},
  };
  for (const Case& c : cases) {
    render->ResetLights();
    Light light;
    Place(light, c.distance, c.intensity, c.range);
    render->SetupLight(0, &light);
    ASSERT_EQ(render->GetNumLocalLights(), c.listed ? 1 : 0) << "at " << c.distance;
    EXPECT_EQ(DeviceLightOn(1), c.listed) << "at " << c.distance;
    if (!c.listed) {
      EXPECT_EQ(Constant(38).x, 0.0f);
      continue;
    }
    const RenderD3D::LOCAL_LIGHT& l = render->GetLocalLight(0);
    EXPECT_TRUE(l.color == c.colour) << "at " << c.distance << ": " << l.color.x << " " << l.color.y;
    EXPECT_TRUE(l.invRange == c.invRange) << "at " << c.distance;
    EXPECT_FLOAT_EQ(Constant(46).z, c.invRange.z);
  }
}

TEST_F(Lights, ParentsHideAndTintTheirLights)
{
  SimpleObject parent;
  Light light;
  Place(light, 100.0f, 1.0f, Vector3(100, 100, 100));
  parent.AttachObject(&light, -1);
  ++World::m_nTimeKey;

  parent.ClearFlag(ZRN_OF_VISIBLE);
  render->SetupLight(0, &light);
  EXPECT_EQ(render->GetNumLocalLights(), 0);
  EXPECT_FALSE(DeviceLightOn(1));

  // The override's bytes scale red (bits 0-7), green (8-15) and blue (16-23).
  parent.SetFlag(ZRN_OF_VISIBLE);
  parent.SetLightClrOverride(0x00FF8000);
  render->SetupLight(0, &light);
  ASSERT_EQ(render->GetNumLocalLights(), 1);
  EXPECT_TRUE(render->GetLocalLight(0).color == Vector3(0.0f, 0.6f * 128 / 255, 0.4f));
  D3DLIGHT8 d;
  rig.device->GetLight(1, &d);
  EXPECT_FLOAT_EQ(d.Diffuse.g, 0.6f * 128 / 255);
  EXPECT_EQ(d.Diffuse.r, 0.0f);
}

TEST_F(Lights, OtherTypesOnlyFeedTheDeviceLight)
{
  Light light;
  Place(light, 100.0f, 1.0f, Vector3(100, 100, 100));
  light.SetLightType(1);
  render->SetupLight(2, &light);
  EXPECT_EQ(render->GetNumLocalLights(), 0);
  EXPECT_EQ(Constant(40).x, 0.0f);
  EXPECT_TRUE(DeviceLightOn(3));
  D3DLIGHT8 d;
  rig.device->GetLight(3, &d);
  EXPECT_FLOAT_EQ(d.Diffuse.r, 0.8f);
}

TEST_F(Lights, IndicesBeyondTheShaderAndDeviceSlotsAreBounded)
{
  Light first;
  Place(first, 100.0f, 1.0f, Vector3(100, 100, 100));
  render->SetupLight(0, &first);
  const C4 firstPos = Constant(42);
  // Index 4 would land on c42, the position of light 0: it is listed but not written.
  Light fifth;
  Place(fifth, 200.0f, 1.0f, Vector3(100, 100, 100));
  render->SetupLight(4, &fifth);
  EXPECT_EQ(render->GetNumLocalLights(), 2);
  EXPECT_EQ(Constant(42).x, firstPos.x);
  EXPECT_TRUE(DeviceLightOn(5));
  // Device lights stop at 7, the last one ResetLights switches off.
  render->SetupLight(7, &fifth);
  EXPECT_FALSE(DeviceLightOn(8));
  // The frame's list holds 32.
  for (int i = 0; i < 40; ++i) render->SetupLight(10 + i, &fifth);
  EXPECT_EQ(render->GetNumLocalLights(), RenderD3D::MAX_LOCAL_LIGHTS);
}

TEST_F(Lights, ResetStartsAFrameWithNoLights)
{
  Light light;
  Place(light, 100.0f, 1.0f, Vector3(100, 100, 100));
  for (int i = 0; i < 4; ++i) render->SetupLight(i, &light);
  render->SetupSun();
  EXPECT_TRUE(DeviceLightOn(0));
  render->ResetLights();
  EXPECT_EQ(render->GetNumLocalLights(), 0);
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(DeviceLightOn(i)) << "light " << i;
  for (int reg = 38; reg < 42; ++reg) EXPECT_EQ(Constant(reg).x + Constant(reg).w, 0.0f) << "c" << reg;
}

}  // namespace
