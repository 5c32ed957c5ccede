// The renderer interface: option defaults, the base operations and the capability level.
#include <gtest/gtest.h>

#include "WorldTestKit.h"

using namespace worldtest;

TEST(Render3DTest, DefaultsAndFieldOperations)
{
  RecordingRender r;
  EXPECT_EQ(0, r.GetUseCaustics());
  EXPECT_EQ(0, r.GetUseShadows());
  EXPECT_EQ(1, r.GetBumpType());
  EXPECT_FLOAT_EQ(0.05f, r.GetCausticScale());
  // GetCausticScale reports 0.05 while this element holds 0.01, so the second scale is read from
  // the array directly.
  EXPECT_FLOAT_EQ(0.01f, r.m_CausticScale[1]);
  EXPECT_FLOAT_EQ(500.0f, r.GetShadowScale());
  EXPECT_EQ(0, r.GetFillMode());
  Vector3 cam = r.GetCamPos();
  EXPECT_EQ(0.0f, cam.x + cam.y + cam.z);

  // The value is an offset, not a new threshold: 215 after adding -20 means the default was 235.
  r.AddFogThreshold(-20);
  EXPECT_EQ(215, r.m_FogThreshold);
  r.SetUseCaustics(1);
  r.SetUseShadows(2);
  r.SetBumpType(3);
  r.SetCausticScale(0.5f);
  EXPECT_EQ(1, r.GetUseCaustics());
  EXPECT_EQ(2, r.GetUseShadows());
  EXPECT_EQ(3, r.GetBumpType());
  EXPECT_FLOAT_EQ(0.5f, r.GetCausticScale());
  // SetCausticScale(0.5f) changes the value the getter returns and must leave the second element
  // at its default.
  EXPECT_FLOAT_EQ(0.01f, r.m_CausticScale[1]);

  float tween[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  int a, b;
  // The stream pointers are stored by address, so a and b need no values; only &b is compared
  // below.
  r.SetAnimData(tween, &a, &b, 12);
  EXPECT_FLOAT_EQ(0.25f, r.m_AnimTween[3]);
  EXPECT_EQ(&b, r.m_AnimStream2);
  EXPECT_EQ(12, r.m_AnimStride);

  RecordingRender copy(r);
  EXPECT_EQ(215, copy.m_FogThreshold);
  EXPECT_EQ(3, copy.GetBumpType());
}

TEST(Render3DTest, BaseOperationsReturnNullAndLeaveOutputs)
{
  RecordingRender r;
  Render3D& base = r;
  EXPECT_EQ(nullptr, base.GetCaustTex(1.0f));
  EXPECT_EQ(nullptr, base.GetMaterialIndex(0));
  EXPECT_EQ(nullptr, base.GetTextureManager());
  EXPECT_EQ(nullptr, base.GetMaterialManager());
  // Three distinct values show both that the base getters write nothing and that no channel is
  // swapped.
  float red = 7.0f, green = 8.0f, blue = 9.0f;
  base.GetAmbient(red, green, blue);
  base.GetSunClr(red, green, blue);
  EXPECT_EQ(7.0f, red);
  EXPECT_EQ(8.0f, green);
  EXPECT_EQ(9.0f, blue);
}

TEST(Render3DTest, CapabilityLevelIsProcessWide)
{
  // The level is static and outlives the test, so the old value is put back at the end for later
  // tests.
  const int saved = Render3D::GetRenderType();
  Render3D::SetRenderType(2);
  EXPECT_EQ(2, Render3D::m_RenderType);
  RecordingRender r;
  EXPECT_EQ(2, r.GetRenderType());
  Render3D::m_RenderType = saved;
}
