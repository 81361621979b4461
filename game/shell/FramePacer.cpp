#include "FramePacer.h"

#include <algorithm>

#include "MillisecondClock.h"

int FrameTimeForDivisor(int divisor) { return static_cast<int>(divisor * 16.6 + 0.5); }
int CatchUpTimeForDivisor(int divisor) { return static_cast<int>(divisor * 16.6 * 3.0 + 0.5); }

FramePacer::FramePacer(FrameClock& clock, int divisor)
    : FrameTimeMs(FrameTimeForDivisor(divisor)),
      NormalFrameTimeMs(FrameTimeMs),
      CatchUpTimeMs(CatchUpTimeForDivisor(divisor)),
      RecentFrameDurations{FrameTimeMs, FrameTimeMs, FrameTimeMs},
      clock_(clock) {
  LastFrameStartMs = clock_.Milliseconds();
}

void FramePacer::Pace(int measuredRate, float speedFactor, int& waitAdjustMs) {
  auto shiftDurations = [&] {
    RecentFrameDurations[2] = RecentFrameDurations[1];
    RecentFrameDurations[1] = RecentFrameDurations[0];
    RecentFrameDurations[0] = MillisecondsSince(clock_.Milliseconds(), LastFrameStartMs);
  };
  if (measuredRate < 54) {
    int behind = MillisecondsSince(clock_.Milliseconds(), LastFrameStartMs) - FrameTimeMs;
    if (DrawThisFrame)
      debt_ += std::max(0, behind);
    else
      debt_ = behind;
    shiftDurations();
    if (debt_ <= 0) {
      if (DrawThisFrame) {
        int sum = RecentFrameDurations[0] + RecentFrameDurations[1] + RecentFrameDurations[2];
        int wait = std::max(0, CatchUpTimeMs - sum);
        clock_.Wait(wait);
        RecentFrameDurations[0] += wait;
        waitAdjustMs -= wait;
      }
      DrawThisFrame = true;
      lateCount_ = 0;
    } else {
      ++lateCount_;
      DrawThisFrame = false;
      // Never more than one undrawn frame in a row: the second late frame is drawn and the debt dropped.
      if (lateCount_ > 1) {
        DrawThisFrame = true;
        lateCount_ = 0;
        debt_ = 0;
      }
    }
  } else {
    shiftDurations();
    debt_ = 0;
    clock_.Wait(std::max(0, 16 + waitAdjustMs - RecentFrameDurations[0]));
    while (!clock_.Pump()) {
      if (clock_.Microseconds() - LastFrameStartUs > 16650) break;
    }
    waitAdjustMs = 0;
    if (FrameProgress >= 1.0f) DrawThisFrame = true;
  }
  FrameProgress += speedFactor;
  LastFrameStartMs = clock_.Milliseconds();
  LastFrameStartUs = clock_.Microseconds();
}
