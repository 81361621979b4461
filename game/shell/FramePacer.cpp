/*
 * Paces the frame loop by measuring each pass against the time the last one started. A measured
 * rate below 54 takes the slow branch, which tracks lateness as a debt and may leave one frame
 * undrawn; otherwise the pass waits and spins until its time is up. Both branches shift the recent
 * durations before using them, and both end by restarting the clocks.
 */
#include "FramePacer.h"

#include <algorithm>

#include "MillisecondClock.h"

int FrameTimeForDivisor(int divisor) { return static_cast<int>(divisor * 16.6 + 0.5); }
int CatchUpTimeForDivisor(int divisor) { return static_cast<int>(divisor * 16.6 * 3.0 + 0.5); }

FramePacer::FramePacer(FrameClock& clock, FrameTiming& values, int divisor) : timing(values), clock_(clock) {
  timing.FrameProgress = 0;
  timing.LastFrameStartMs = clock_.Milliseconds();
  timing.FrameTimeMs = timing.NormalFrameTimeMs = FrameTimeForDivisor(divisor);
  timing.CatchUpTimeMs = CatchUpTimeForDivisor(divisor);
  for (int& duration : timing.RecentFrameDurations) duration = timing.FrameTimeMs;
}

void FramePacer::Pace(int measuredRate, float speedFactor, int& waitAdjustMs) {
  FrameTiming& t = timing;
  auto shiftDurations = [&] {
    t.RecentFrameDurations[2] = t.RecentFrameDurations[1];
    t.RecentFrameDurations[1] = t.RecentFrameDurations[0];
    t.RecentFrameDurations[0] = MillisecondsSince(clock_.Milliseconds(), t.LastFrameStartMs);
  };
  if (measuredRate < 54) {
    int behind = MillisecondsSince(clock_.Milliseconds(), t.LastFrameStartMs) - t.FrameTimeMs;
    // After a drawn frame lateness adds to the debt, but time to spare never reduces it. After an
    // undrawn one the debt is replaced, so a skip that won back the time clears it.
    if (t.DrawThisFrame)
      debt_ += std::max(0, behind);
    else
      debt_ = behind;
    shiftDurations();
    if (debt_ <= 0) {
      if (t.DrawThisFrame) {
        int sum = t.RecentFrameDurations[0] + t.RecentFrameDurations[1] + t.RecentFrameDurations[2];
        // With 50 ms allowed and durations 10, 17 and 17, the wait is 6 ms.
        int wait = std::max(0, t.CatchUpTimeMs - sum);
        clock_.Wait(wait);
        t.RecentFrameDurations[0] += wait;
        waitAdjustMs -= wait;
      }
      t.DrawThisFrame = true;
      lateCount_ = 0;
    } else {
      ++lateCount_;
      t.DrawThisFrame = false;
      // Never more than one undrawn frame in a row: the second late frame is drawn and the debt dropped.
      if (lateCount_ > 1) {
        t.DrawThisFrame = true;
        lateCount_ = 0;
        debt_ = 0;
      }
    }
  } else {
    shiftDurations();
    debt_ = 0;
    // Earlier catch-up waits shorten this one: an adjustment of -10 and a pass of 3 ms leave 3 ms.
    clock_.Wait(std::max(0, 16 + waitAdjustMs - t.RecentFrameDurations[0]));
    while (!clock_.Pump()) {
      if (clock_.Microseconds() - t.LastFrameStartUs > 16650) break;
    }
    waitAdjustMs = 0;
    if (t.FrameProgress >= 1.0f) t.DrawThisFrame = true;
  }
  t.FrameProgress += speedFactor;
  t.LastFrameStartMs = clock_.Milliseconds();
  t.LastFrameStartUs = clock_.Microseconds();
}
