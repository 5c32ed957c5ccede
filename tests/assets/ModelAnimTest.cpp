// Morph animation at 30 frames per second: the frame choice, Animate's clock and the
// renderer's animation data, the frame buffers, the streams, and attachment matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "ModelFileFixture.h"
#include "ModelTestRig.h"

using mtest::Rig;
using mtest::TestModel;

namespace {

constexpr float kFrame = 0.033333331f;

TEST(ModelFrameChoice, FramesAndTween)
{
  struct Case {
    float t;
    int frames, a, b;
    float tween;
  };
  const Case cases[] = {
      {0.0f, 1, 0, 0, 0.0f},         {3.7f, 1, 0, 0, 0.0f},      // one frame: always frame 0
      {1.0f / 60.0f, 10, 0, 1, 0.5f}, {5.0f, 10, 9, 9, 0.0f},     // past the end: the last frame
      {0.0f, 10, 0, 1, 0.0f},        {2.5f * kFrame, 10, 2, 3, 0.5f},
      {-1.0f, 10, 0, 1, 0.0f},       // before the start: the first frame
  };
  for (const Case& c : cases) {
    ModelD3D::FrameChoice f;
    ModelD3D::ChooseFrames(c.t, c.frames, f);
    EXPECT_EQ(c.a, f.a) << c.t << " in " << c.frames;
    EXPECT_EQ(c.b, f.b) << c.t << " in " << c.frames;
    EXPECT_NEAR(c.tween, f.tween, 1e-5f) << c.t << " in " << c.frames;
  }
}

// A quad whose vertices 2 and 3 ride tracks 1 and 2 up by one unit a frame over 10 frames;
// vertices 0 and 1 ride track 0, which has no keys. One attachment point on triangle
// {2, 1, 3}.
mfix::File Rising(uint32_t frames = 10)
{
  mfix::File f = mfix::Quad(0x01009000);
  f.trackCount = 3;
  f.trackPerVertex = {0, 0, 1, 2};
  mfix::Sequence s;
  s.name = "rise";
  s.frames = frames;
  s.speed = 1.0f;
  s.tracks.resize(3);
  for (uint32_t k = 0; k < frames; ++k) {
    s.tracks[1].keys.push_back({{0.0f, 1.0f, float(k)}});
    s.tracks[2].keys.push_back({{1.0f, 1.0f, float(k)}});
  }
  f.sequences.push_back(s);
  mfix::Sequence idle;
  idle.name = "idle";
  idle.frames = 1;
  idle.speed = 2.0f;
  idle.tracks.resize(3);
  idle.tracks[2].keys.push_back({{1.0f, 1.0f, -1.0f}});
  f.sequences.push_back(idle);
  f.attach = {{1, "top"}};
  return f;
}

class ModelAnimTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(rig.Create("anim.log"));
    model = rig.Load(Rising(), "rising.cmf");
    ASSERT_EQ(2, model->GetNSeq());
    // A known frame step: the constant clock steps one frame at a time.
    World::Pause(0);
    World::Instance()->SetConstant(1);
    World::Instance()->UpdateFloatTime();
    ASSERT_FLOAT_EQ(kFrame, World::Instance()->GetSplitTime());
  }
  void TearDown() override
  {
    World::Pause(0);
    World::Instance()->SetConstant(0);
  }
  IDirect3DVertexBuffer8* Frame(int seq, int f) { return model->Mesh()->sequences[seq].frames[f]; }

  Rig rig;
  std::unique_ptr<TestModel> model;
};

TEST_F(ModelAnimTest, FrameBuffersHoldEachFramesPositions)
{
  for (int f : {0, 4, 9}) {
    const std::vector<Vector3> p = model->FramePositions(0, f);
    ASSERT_EQ(4u, p.size());
    EXPECT_EQ(Vector3(0, 0, 0), p[0]) << "a track without keys keeps the rest position";
    EXPECT_EQ(Vector3(1, 0, 0), p[1]);
    EXPECT_EQ(Vector3(0, 1, float(f)), p[2]);
    EXPECT_EQ(Vector3(1, 1, float(f)), p[3]);
  }
  EXPECT_EQ(Vector3(0, 1, 0), model->FramePositions(1, 0)[2]);
  EXPECT_EQ(Vector3(1, 1, -1), model->FramePositions(1, 0)[3]);
}

TEST_F(ModelAnimTest, SetupHandsTheFramesAroundTheTimeToTheRenderer)
{
  RenderD3D* r = rig.render.get();
  float t = 1.0f / 60.0f + 2 * kFrame; // halfway between frames 2 and 3
  World::Pause(1);
  EXPECT_FALSE(model->Animate(0, t, true, nullptr, 1.0f, true));
  for (float tw : r->m_AnimTween)
    EXPECT_NEAR(0.5f, tw, 1e-4f);
  EXPECT_EQ(Frame(0, 2), r->m_AnimStream1);
  EXPECT_EQ(Frame(0, 3), r->m_AnimStream2);
  EXPECT_EQ(12, r->m_AnimStride);
  EXPECT_EQ(2, model->FrameA());
  EXPECT_EQ(3, model->FrameB());
  EXPECT_EQ(0, model->Sequence());

  // The stored state comes back through SetupAnimData; the rest flag gives frame 0 of
  // sequence 0.
  r->m_AnimStream1 = r->m_AnimStream2 = nullptr;
  model->SetupAnimData(0);
  EXPECT_EQ(Frame(0, 2), r->m_AnimStream1);
  EXPECT_NEAR(0.5f, r->m_AnimTween[3], 1e-4f);
  model->SetupAnimData(1);
  EXPECT_EQ(Frame(0, 0), r->m_AnimStream1);
  EXPECT_EQ(Frame(0, 0), r->m_AnimStream2);
  EXPECT_EQ(0.0f, r->m_AnimTween[0]);

  // No sequence: the rest pose.
  float t2 = 0.2f;
  model->Animate(-1, t2, true, nullptr, 1.0f, true);
  EXPECT_EQ(Frame(0, 0), r->m_AnimStream2);
  EXPECT_EQ(0.0f, r->m_AnimTween[1]);
  EXPECT_EQ(0.2f, t2);

  // A time past the end is held at the last frame.
  float late = 5.0f;
  model->Animate(0, late, false, nullptr, 1.0f, true);
  EXPECT_FLOAT_EQ(9 * kFrame, late);
  EXPECT_EQ(Frame(0, 9), r->m_AnimStream2);
}

TEST_F(ModelAnimTest, ClockLoopsOrEndsAndStopsWhilePaused)
{
  const float last = 9 * kFrame;
  struct Case {
    const char* what;
    int seq;
    float time, scale;
    bool loop, paused;
    float after;
    bool ended;
  };
  const Case cases[] = {
      {"one step", 0, 0.1f, 1.0f, true, false, 0.1f + kFrame, false},
      {"scaled step", 0, 0.1f, 2.0f, true, false, 0.1f + 2 * kFrame, false},
      {"loop wraps", 0, last - 0.01f, 1.0f, true, false, std::fmod(last - 0.01f + kFrame, last), false},
      {"end reached", 0, last - 0.01f, 1.0f, false, false, std::fmod(last - 0.01f + kFrame, last), true},
      {"before the end", 0, 0.1f, 1.0f, false, false, 0.1f + kFrame, false},
      {"paused", 0, 0.1f, 1.0f, true, true, 0.1f, false},
      {"paused at the end", 0, last, 1.0f, false, true, last, false},
      {"one-frame sequence loops at its start", 1, 0.0f, 1.0f, true, false, 0.0f, false},
      {"one-frame sequence ends at once", 1, 0.0f, 1.0f, false, false, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World::Pause(c.paused ? 1 : 0);
    float t = c.time;
    EXPECT_EQ(c.ended, model->Animate(c.seq, t, c.loop, nullptr, c.scale, false));
    EXPECT_NEAR(c.after, t, 1e-6f);
  }
}

TEST_F(ModelAnimTest, StreamsBindTheTwoFramesAndTheTween)
{
  model->SetStreams(4.5f * kFrame, 0);
  IDirect3DVertexBuffer8* s1 = nullptr;
  IDirect3DVertexBuffer8* s2 = nullptr;
  UINT stride1 = 0, stride2 = 0;
  ASSERT_EQ(D3D_OK, rig.device->GetStreamSource(1, &s1, &stride1));
  ASSERT_EQ(D3D_OK, rig.device->GetStreamSource(2, &s2, &stride2));
  EXPECT_EQ(Frame(0, 4), s1);
  EXPECT_EQ(Frame(0, 5), s2);
  EXPECT_EQ(12u, stride1);
  EXPECT_EQ(12u, stride2);
  if (s1)
    s1->Release();
  if (s2)
    s2->Release();
  float c34[4] = {};
  ASSERT_EQ(D3D_OK, rig.device->GetVertexShaderConstant(34, c34, 1));
  for (float v : c34)
    EXPECT_NEAR(0.5f, v, 1e-4f);
}

TEST_F(ModelAnimTest, AttachmentMatrices)
{
  // Triangle 1 is {2, 1, 3}: (0,1,0), (1,0,0), (1,1,0) at rest.
  Matrix44 world;
  world.Identity();
  world.SetVector(Vector3(10.0f, 0.0f, 0.0f), 3);
  Matrix44 out;
  ASSERT_TRUE(model->GetAttachOrient(-1, 0.0f, 0, world, &out));
  const float s = std::sqrt(0.5f);
  EXPECT_EQ(Vector3(s, -s, 0), out.GetVector(0));  // along the first edge
  EXPECT_EQ(Vector3(0, 0, 1), out.GetVector(1));   // the triangle's normal
  EXPECT_EQ(Vector3(-s, -s, 0), out.GetVector(2)); // first edge x normal
  EXPECT_EQ(Vector3(10.0f + 2.0f / 3.0f, 2.0f / 3.0f, 0), out.GetVector(3));
  EXPECT_FLOAT_EQ(1.0f, out._44);
  EXPECT_FLOAT_EQ(0.0f, out._14);

  // Halfway between frames 2 and 3 the corners 2 and 3 stand at z = 2.5; corner 1 has no keys.
  ASSERT_TRUE(model->GetAttachOrient(0, 2.5f * kFrame, 0, world, &out));
  EXPECT_EQ(Vector3(10.0f + 2.0f / 3.0f, 2.0f / 3.0f, 5.0f / 3.0f), out.GetVector(3));
  Vector3 x(1.0f, -1.0f, -2.5f);
  x.Normalize();
  EXPECT_EQ(x, out.GetVector(0));

  EXPECT_FALSE(model->GetAttachOrient(0, 0.0f, 1, world, &out)) << "index equal to the count";
  EXPECT_FALSE(model->GetAttachOrient(0, 0.0f, -1, world, &out));
  EXPECT_FALSE(model->GetAttachOrient(0, 0.0f, 0, world, nullptr));
  TestModel empty;
  EXPECT_FALSE(empty.GetAttachOrient(-1, 0.0f, 0, world, &out));
}

} // namespace
