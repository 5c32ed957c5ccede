// The World's frame clock and rate counters, driven by a counter the test advances.
#include <gtest/gtest.h>

#include "WorldTestKit.h"

using namespace worldtest;

namespace {
const float kMaxStep = 0.0666667f;

class WorldClockTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    w = World::Instance();
    CleanWorld(w);
    ManualCounter::Install();
    // Let the clock catch up with the manual counter (a long stall), then start a new mean.
    w->UpdateFloatTime();
    w->ResetTime();
  }
  void TearDown() override
  {
    ManualCounter::Uninstall();
    CleanWorld(w);
  }
  World* w = nullptr;
};
} // namespace

TEST_F(WorldClockTest, LongStallIsClampedAndSetsTheFirstStepOfTheMean)
{
  ManualCounter::Advance(5000); // 5 s without a frame
  const float before = w->GetCurTime();
  w->UpdateFloatTime();
  EXPECT_FLOAT_EQ(kMaxStep, w->GetSplitTime());
  EXPECT_FLOAT_EQ(before + kMaxStep, w->GetCurTime());
}

TEST_F(WorldClockTest, StepIsTheRunningMeanOfClampedStepsSinceResetTime)
{
  struct Case {
    std::vector<int64_t> ticks; // ms per frame
    float mean;
  };
  const Case cases[] = {
      {{20}, 0.020f},                        // after ResetTime the first step is exact
      {{10, 30}, 0.020f},                    // mean of two
      {{10, 1000}, (0.010f + kMaxStep) / 2}, // a slow frame counts only as 1/15 s
      {{16, 16, 16, 52}, 0.025f},            // the mean follows no single frame
  };
  for (const Case& c : cases) {
    w->ResetTime();
    const unsigned key = World::m_nTimeKey;
    for (int64_t t : c.ticks) {
      ManualCounter::Advance(t);
      w->UpdateFloatTime();
    }
    EXPECT_NEAR(c.mean, w->GetSplitTime(), 1e-6f) << c.ticks.size() << " frames";
    EXPECT_EQ(key + c.ticks.size(), World::m_nTimeKey);
  }
}

TEST_F(WorldClockTest, ConstantStepKeepsSceneTimeButAdvancesTheKey)
{
  w->SetConstant(1);
  const float t = w->GetCurTime();
  const unsigned key = World::m_nTimeKey;
  for (int i = 0; i < 3; ++i) {
    ManualCounter::Advance(500);
    w->UpdateFloatTime();
    EXPECT_FLOAT_EQ(0.033333331f, w->GetSplitTime());
  }
  EXPECT_EQ(t, w->GetCurTime());
  EXPECT_EQ(key + 3, World::m_nTimeKey);
}

TEST_F(WorldClockTest, PauseFreezesClockKeyAndObjects)
{
  RecordingRender render;
  w->SetRender(&render);
  RecordingObject obj("obj");
  w->AddObject(&obj);
  ManualCounter::Advance(20);
  w->UpdateFloatTime();
  ASSERT_GT(w->GetSplitTime(), 0.0f);

  World::Pause(1);
  const float t = w->GetCurTime();
  const unsigned key = World::m_nTimeKey;
  ManualCounter::Advance(20);
  w->UpdateFloatTime();
  EXPECT_EQ(0.0f, w->GetSplitTime());
  Trace().clear();
  w->Update();
  EXPECT_TRUE(Trace().empty()); // no object update, no lights, no listener
  EXPECT_EQ(t, w->GetCurTime());
  EXPECT_EQ(key, World::m_nTimeKey);

  World::TogglePause();
  ManualCounter::Advance(20);
  w->Update();
  EXPECT_GT(w->GetSplitTime(), 0.0f);
  EXPECT_EQ(key + 1, World::m_nTimeKey);
  CleanWorld(w);
}

TEST_F(WorldClockTest, MovieModeTakesOneShotPerStepFor1901StepsThenMeasuresAgain)
{
  RecordingView view;
  w->SetCurView(&view);
  w->StartMovie();
  const float t = w->GetCurTime();
  for (int i = 0; i < 1901; ++i) {
    ManualCounter::Advance(100);
    w->UpdateFloatTime();
    ASSERT_FLOAT_EQ(0.033333335f, w->GetSplitTime()) << "step " << i;
  }
  EXPECT_EQ(1901, view.screenshots);
  EXPECT_NEAR(t + 1901 * 0.033333335f, w->GetCurTime(), 0.05f);

  // Movie steps read no counter: the first measured step spans the whole movie.
  ManualCounter::Advance(40);
  w->UpdateFloatTime();
  EXPECT_FLOAT_EQ(kMaxStep, w->GetSplitTime());
  w->ResetTime();
  ManualCounter::Advance(40);
  w->UpdateFloatTime();
  EXPECT_EQ(1901, view.screenshots);
  EXPECT_FLOAT_EQ(0.040f, w->GetSplitTime());
}

TEST_F(WorldClockTest, RateCounters)
{
  // Settle the counters' own previous reading, then run ten frames of 20 ms.
  w->UpdateFPS();
  w->ResetAveFPS();
  for (int i = 0; i < 10; ++i) {
    ManualCounter::Advance(20);
    EXPECT_FLOAT_EQ(50.0f, w->UpdateFPS());
  }
  EXPECT_FLOAT_EQ(50.0f, w->GetFPS());
  EXPECT_NEAR(50.0f, w->GetFPS_10(), 1e-3f);
  EXPECT_NEAR(50.0f, w->GetFPS_Ave(), 1e-3f);

  ManualCounter::Advance(40);
  w->UpdateFPS();
  EXPECT_FLOAT_EQ(25.0f, w->GetFPS());
  EXPECT_NEAR(1.0f / 0.022f, w->GetFPS_10(), 1e-2f); // nine of 20 ms, one of 40 ms
  EXPECT_NEAR(11.0f / 0.240f, w->GetFPS_Ave(), 1e-2f);
}
