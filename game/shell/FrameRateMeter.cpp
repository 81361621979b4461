/*
 * Closes each elapsed half-second window in turn, so a long stall leaves zero counts.
 */
#include "FrameRateMeter.h"

FrameRateMeter MeasuredFrameRate;

void FrameRateMeter::CountFrame(int nowMs) {
  if (windowStart_ < 0) windowStart_ = nowMs;
  ++count_;
  while (nowMs - windowStart_ >= 500) {
    previous_ = current_previous_;
    current_previous_ = count_;
    count_ = 0;
    windowStart_ += 500;
  }
}
