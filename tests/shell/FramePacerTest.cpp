#include <gtest/gtest.h>

#include <deque>

#include "game/shell/FramePacer.h"

namespace VD_UNITY_ID {

// A clock that advances only when the pacer waits or when the test says a frame took time.
class ScriptedClock : public FrameClock {
 public:
  int now = 1000;
  std::deque<int> waits;
  int Milliseconds() override { return now; }
  uint64_t Microseconds() override { return static_cast<uint64_t>(now) * 1000; }
  void Wait(int ms) override {
    waits.push_back(ms);
    now += ms;
  }
  bool Pump() override {
    ++now;
    return false;
  }
};

TEST(FramePacer, FrameTimesFollowTheDivisor) {
  struct { int divisor, frame, catchUp; } cases[] = {{1, 17, 50}, {2, 33, 100}, {60, 996, 2988}};
  for (auto c : cases) {
    EXPECT_EQ(FrameTimeForDivisor(c.divisor), c.frame) << c.divisor;
    EXPECT_EQ(CatchUpTimeForDivisor(c.divisor), c.catchUp) << c.divisor;
  }
}

TEST(FramePacer, OnTimeFramesWaitForTheCatchUpTime) {
  ScriptedClock clock;
  FrameTiming timing;
  FramePacer pacer(clock, timing, 1);
  int adjust = 0;
  clock.now += 10;  // the frame took 10 ms
  pacer.Pace(30, 1.0f, adjust);
  // Three frames may take 50 ms; the last took 10 and the older two count 17 each.
  ASSERT_EQ(clock.waits.size(), 1u);
  EXPECT_EQ(clock.waits[0], 50 - (10 + 17 + 17));
  EXPECT_EQ(adjust, -clock.waits[0]);
  EXPECT_TRUE(timing.DrawThisFrame);
}

TEST(FramePacer, TheCounterWrapDoesNotStopTheGame) {
  // The library's millisecond counter starts again at 0 after 2^31 - 1.
  struct WrappingClock : ScriptedClock {
    void Wait(int ms) override {
      waits.push_back(ms);
      now = (now + ms) & 0x7FFFFFFF;
    }
  } clock;
  clock.now = 0x7FFFFFFF - 5;
  FrameTiming timing;
  FramePacer pacer(clock, timing, 1);
  int adjust = 0;
  clock.now = (clock.now + 10) & 0x7FFFFFFF;  // the frame took 10 ms across the wrap
  pacer.Pace(30, 1.0f, adjust);
  ASSERT_EQ(clock.waits.size(), 1u);
  EXPECT_EQ(clock.waits[0], 50 - (10 + 17 + 17));
  EXPECT_TRUE(timing.DrawThisFrame);
}

TEST(FramePacer, LateFramesSkipDrawingAtMostOnceInARow) {
  ScriptedClock clock;
  FrameTiming timing;
  FramePacer pacer(clock, timing, 1);
  int adjust = 0;
  clock.now += 40;  // late by 23 ms
  pacer.Pace(30, 1.0f, adjust);
  EXPECT_FALSE(timing.DrawThisFrame) << "the first late frame is updated but not drawn";
  clock.now += 40;
  pacer.Pace(30, 1.0f, adjust);
  EXPECT_TRUE(timing.DrawThisFrame) << "the second late frame in a row is drawn";
  clock.now += 10;
  pacer.Pace(30, 1.0f, adjust);
  EXPECT_TRUE(timing.DrawThisFrame) << "the debt was dropped, so an on-time frame follows";
}

TEST(FramePacer, FastBranchConsumesTheWaitAdjustment) {
  ScriptedClock clock;
  FrameTiming timing;
  FramePacer pacer(clock, timing, 1);
  int adjust = -22;  // catch-up waits of 10 and 12 ms made before
  clock.now += 5;
  pacer.Pace(60, 1.0f, adjust);
  EXPECT_EQ(clock.waits[0], 0) << "16 - 22 - 5 is below zero";
  EXPECT_EQ(adjust, 0);
  clock.now += 5;
  pacer.Pace(60, 1.0f, adjust);
  EXPECT_EQ(clock.waits[1], 16 - 5);
}

TEST(FramePacer, FastBranchDrawsOnceProgressReachesOne) {
  ScriptedClock clock;
  FrameTiming timing;
  FramePacer pacer(clock, timing, 1);
  int adjust = 0;
  timing.DrawThisFrame = false;
  timing.FrameProgress = 0.5f;
  pacer.Pace(60, 0.5f, adjust);
  EXPECT_FALSE(timing.DrawThisFrame);
  pacer.Pace(60, 0.5f, adjust);
  EXPECT_TRUE(timing.DrawThisFrame);
}

}  // namespace
