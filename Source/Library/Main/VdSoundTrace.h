// Figures of how close the sound output came to running dry, kept while the program plays: how far
// each stream's ring was filled ahead of the mixer at its refills, and how full the device buffer
// was each time the feed woke. A program that drives the library reads them from `SoundTrace`.
#pragma once
#include <cstdint>

namespace VaDed {

// A stream ring's write end and the mixer's read point, followed round the ring from pass to
// pass: the bytes written and read since the first fill, whose difference is the lead.
struct RingLead {
  int64_t written;
  int64_t mixed;
  uint32_t write;
  uint32_t mix;
};

void StartRingLead(RingLead* lead, uint32_t write, uint32_t mix);
// The lead in bytes after a pass that left the write end and found the mixer at these offsets;
// below zero the mixer read past what was written.
int64_t AdvanceRingLead(RingLead* lead, uint32_t write, uint32_t mix, uint32_t ringSize);

struct SoundTraceState {
  int64_t streamPasses;
  int64_t streamUnderRuns;
  double leastStreamLeadMs;
  int64_t feedWakes;
  double longestFeedWakeMs;
  double leastQueuedMs;
};
extern SoundTraceState SoundTrace;

void ResetSoundTrace();
void NoteStreamLead(int64_t leadBytes, uint64_t bytesPerSecond);
void NoteFeedWake(double sinceLastMs, double queuedMs);

}  // namespace VaDed
