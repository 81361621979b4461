// Real-time pacing of the frame loop: how long each pass waits, and whether its frame is drawn.
#pragma once
#include <cstdint>

// The clock and waits the pacer runs on; the game uses the library's, tests a scripted one.
class FrameClock {
 public:
  virtual ~FrameClock() = default;
  virtual int Milliseconds() = 0;
  virtual uint64_t Microseconds() = 0;
  virtual void Wait(int ms) = 0;
  // Runs the message pump; true once an end was requested.
  virtual bool Pump() = 0;
};

// Frame time for a frame-rate divisor, to the nearest millisecond (1 gives 17, 2 gives 33).
int FrameTimeForDivisor(int divisor);
// Time allowed for three frames (1 gives 50, 2 gives 100).
int CatchUpTimeForDivisor(int divisor);

// The frame-timing values of the game context. They outlive each running of the game scene, which
// sets the times and the progress again as it starts but keeps the rest.
struct FrameTiming {
  bool DrawThisFrame = true;
  float FrameProgress = 0;
  int LastFrameStartMs = 0;
  uint64_t LastFrameStartUs = 0;
  int FrameTimeMs = 16;
  int NormalFrameTimeMs = 16;
  int CatchUpTimeMs = 49;
  int RecentFrameDurations[3] = {0, 0, 0};
};

// The pacing of one running of the game scene over the context's timing values; the late count
// and the debt start afresh each time.
class FramePacer {
 public:
  FramePacer(FrameClock& clock, FrameTiming& values, int divisor);

  // The timing step at the head of each pass. measuredRate is the frames per second counted
  // lately; speedFactor the frame-skip speed (1.0, 0.5, 0.25); waitAdjustMs the run state's
  // adjustment, which the slow branch lowers by its catch-up waits and the fast branch consumes.
  // An end request stops the fast branch's spin; the pass itself still runs to its end.
  void Pace(int measuredRate, float speedFactor, int& waitAdjustMs);

  FrameTiming& timing;

 private:
  FrameClock& clock_;
  int lateCount_ = 0;
  int debt_ = 0;
};
