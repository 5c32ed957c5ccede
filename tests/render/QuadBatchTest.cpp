// The quad batch: its bounds, the corners it writes, and billboards and streaks drawn
// through the particle shader on a headless device.
#include <gtest/gtest.h>

#include <cmath>

#include "QueueTestKit.h"
#include "ZRN_Color.h"

namespace {

using qtest::Rgb;
using qtest::Rig;
using rtest::Near;

// A quad-batch vertex as the buffer holds it.
struct QuadVertex {
  float x, y, z, ox, oy, u, v, r, g, b, a;
};

std::vector<QuadVertex> ReadQuads(qtest::TestRender* render, int count)
{
  std::vector<QuadVertex> out;
  BYTE* p = nullptr;
  if (FAILED(render->QuadVB()->Lock(0, 0, &p, D3DLOCK_READONLY)))
    return out;
  const QuadVertex* q = reinterpret_cast<const QuadVertex*>(p);
  out.assign(q, q + 4 * count);
  render->QuadVB()->Unlock();
  return out;
}

TEST(QuadBatch, AnnouncesBetweenOneAndTenThousandQuads)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  qtest::TestRender* r = rig.render;
  EXPECT_FALSE(r->BeginQuads(1)) << "no buffers before InitQuadBuffers";
  r->InitQuadBuffers();
  ASSERT_NE(r->QuadVB(), nullptr);
  EXPECT_FALSE(r->BeginQuads(0));
  EXPECT_FALSE(r->BeginQuads(10001));
  EXPECT_EQ(r->QuadsAnnounced(), 0); // nothing to draw after a refusal
  const uint64_t before = rig.Draws();
  r->DrawQuads(0);
  EXPECT_EQ(rig.Draws(), before);
  ASSERT_TRUE(r->BeginQuads(10000));
  Vector3 p(0, 0, 0);
  float half[2] = {1, 1};
  Color4 c(1, 1, 1, 1);
  for (int i = 0; i < 10001; ++i)
    r->AddBillboard(&p, half, &c, 0.0f);
  // The 10001st quad would leave the locked range: it is dropped.
  EXPECT_EQ(r->QuadVertsWritten(), 40000);
  r->EndQuads();
  // All 1,760,000 bytes were written: the last corner is the last billboard's.
  const std::vector<QuadVertex> q = ReadQuads(r, 10000);
  ASSERT_EQ(q.size(), 40000u);
  EXPECT_EQ(q.back().ox, -1.0f);
  EXPECT_EQ(q.back().oy, 1.0f);
  EXPECT_EQ(q.back().a, 1.0f);
}

TEST(QuadBatch, WritesTheCornersOfStreaksAndTurnedBillboards)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  qtest::TestRender* r = rig.render;
  r->InitQuadBuffers();
  ASSERT_TRUE(r->BeginQuads(4));
  Vector3 from(1, 2, 3), to(4, 5, 6), at(7, 8, 9);
  Color4 colour(0.1f, 0.2f, 0.3f, 0.4f);
  float half[2] = {2.0f, 0.5f};
  r->AddStreak(&from, &to, 0.25f, &colour);
  r->AddBillboard(&at, half, &colour, 0.0f);
  r->AddBillboard(&at, half, &colour, 90.0f);
  r->EndQuads(); // one quad announced but not appended
  const std::vector<QuadVertex> q = ReadQuads(r, 4);
  ASSERT_EQ(q.size(), 16u);
  // The streak: from, from, to, to widened by -w, w, w, -w; uv around the square.
  const float streak[4][7] = {{1, 2, 3, -0.25f, 0, 0, 0}, {1, 2, 3, 0.25f, 0, 1, 0}, {4, 5, 6, 0.25f, 0, 1, 1},
                              {4, 5, 6, -0.25f, 0, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    const float got[7] = {q[i].x, q[i].y, q[i].z, q[i].ox, q[i].oy, q[i].u, q[i].v};
    for (int k = 0; k < 7; ++k)
      EXPECT_FLOAT_EQ(got[k], streak[i][k]) << "streak corner " << i << " field " << k;
    EXPECT_FLOAT_EQ(q[i].a, 0.4f);
    EXPECT_FLOAT_EQ(q[i].g, 0.2f);
  }
  const float flat[4][2] = {{-2, -0.5f}, {2, -0.5f}, {2, 0.5f}, {-2, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q[4 + i].ox, flat[i][0]);
    EXPECT_FLOAT_EQ(q[4 + i].oy, flat[i][1]);
    EXPECT_FLOAT_EQ(q[4 + i].z, 9.0f);
    // Turned by 90 degrees: (ox, oy) becomes (-oy, ox), so (-sx, -sy) becomes (sy, -sx).
    EXPECT_NEAR(q[8 + i].ox, -flat[i][1], 1e-4f);
    EXPECT_NEAR(q[8 + i].oy, flat[i][0], 1e-4f);
  }
  EXPECT_NEAR(q[8].ox, 0.5f, 1e-4f);
  EXPECT_NEAR(q[8].oy, -2.0f, 1e-4f);
  // The quad announced but not appended is empty.
  for (int i = 12; i < 16; ++i)
    EXPECT_EQ(q[i].x + q[i].ox + q[i].oy + q[i].a, 0.0f);
}

// Particles through the particle shader: billboards face the camera at their projected
// position, their offsets in view units; a streak along y widens along the view's x.
TEST(QuadBatch, DrawsBillboardsAndStreaksFacingTheCamera)
{
  Rig rig;
  ASSERT_TRUE(rig.Create());
  qtest::TestRender* r = rig.render;
  r->InitQuadBuffers();
  rig.BeginFrame();
  Matrix44 world;
  world.Identity();
  rig.device->SetTransform(D3DTS_WORLD, &world);
  r->SetShaderMatrices(world);
  rig.device->SetPixelShader(0);
  rig.device->SetTexture(0, nullptr);
  rig.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  rig.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  rig.device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  rig.device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  rig.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  rig.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  rig.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  rig.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  rig.device->SetRenderState(D3DRS_ZENABLE, FALSE);
  rig.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

  ASSERT_TRUE(r->BeginQuads(3));
  Vector3 left(-1, 1, 0), right(1, 1, 0);
  float small[2] = {0.25f, 0.25f};
  Color4 red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
  r->AddBillboard(&left, small, &red, 0.0f);
  r->AddBillboard(&right, small, &green, 45.0f); // a diamond
  Vector3 from(0, -1.5f, 0), to(0, -0.5f, 0);
  r->AddStreak(&from, &to, 0.125f, &blue);
  r->EndQuads();
  const uint64_t before = rig.Draws();
  r->DrawQuads(0);
  rig.EndFrame();
  EXPECT_EQ(rig.Draws() - before, 1u);

  // (-1, 1) is pixel (16, 16); the billboard spans 4 pixels each way.
  EXPECT_TRUE(Near(rig.Pixel(16, 16), Rgb(255, 0, 0), 1));
  EXPECT_TRUE(Near(rig.Pixel(13, 13), Rgb(255, 0, 0), 1));
  EXPECT_TRUE(Near(rig.Pixel(21, 16), Rgb(0, 0, 0), 0));
  // The diamond reaches 5.6 pixels along the axes and leaves its bounding square's corners.
  EXPECT_TRUE(Near(rig.Pixel(48, 11), Rgb(0, 255, 0), 1));
  EXPECT_TRUE(Near(rig.Pixel(44, 12), Rgb(0, 0, 0), 0));
  // The streak: a band 4 pixels wide around column 32 from row 40 to row 56.
  EXPECT_TRUE(Near(rig.Pixel(31, 48), Rgb(0, 0, 255), 1));
  EXPECT_TRUE(Near(rig.Pixel(33, 42), Rgb(0, 0, 255), 1));
  EXPECT_TRUE(Near(rig.Pixel(36, 48), Rgb(0, 0, 0), 0));
  EXPECT_TRUE(Near(rig.Pixel(32, 36), Rgb(0, 0, 0), 0));
}

} // namespace
