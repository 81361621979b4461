// Frames per second, counted over the last two half-second windows.
#pragma once

class FrameRateMeter {
 public:
  // Counts one frame at the given millisecond count.
  void CountFrame(int nowMs);
  int Rate() const { return previous_ + current_previous_; }

 private:
  int windowStart_ = -1;
  int count_ = 0;
  int previous_ = 0;           // frames of the window before the last one
  int current_previous_ = 0;   // frames of the last whole window
};

extern FrameRateMeter MeasuredFrameRate;
