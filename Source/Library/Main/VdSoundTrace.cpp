/*
 * Turns ring offsets into running byte totals and keeps extremes and counts in the shared
 * SoundTrace; StartRingLead has to seed a RingLead before AdvanceRingLead can measure movement
 * from it.
 */
#include "VdSoundTrace.h"

namespace VaDed {

SoundTraceState SoundTrace;

void StartRingLead(RingLead* lead, uint32_t write, uint32_t mix) {
  lead->written = write >= mix ? write - mix : 0;
  lead->mixed = 0;
  lead->write = write;
  lead->mix = mix;
}

int64_t AdvanceRingLead(RingLead* lead, uint32_t write, uint32_t mix, uint32_t ringSize) {
  // A zero size would divide by zero in the modulo below, so the last lead is returned unchanged.
  if (ringSize == 0) return lead->written - lead->mixed;
  // Each offset only moves forward round the ring, by less than a whole ring between passes.
  lead->written += (write + ringSize - lead->write) % ringSize;
  // In a 1000-byte ring, moving from 900 to 100 adds (100 + 1000 - 900) % 1000 = 200.
  lead->mixed += (mix + ringSize - lead->mix) % ringSize;
  lead->write = write;
  lead->mix = mix;
  return lead->written - lead->mixed;
}

void ResetSoundTrace() { SoundTrace = SoundTraceState{}; }

void NoteStreamLead(int64_t leadBytes, uint64_t bytesPerSecond) {
  if (bytesPerSecond == 0) return;
  const double ms = static_cast<double>(leadBytes) * 1000.0 / static_cast<double>(bytesPerSecond);
  // The first pass seeds the minimum; otherwise the reset value 0 would beat every positive lead.
  if (SoundTrace.streamPasses++ == 0 || ms < SoundTrace.leastStreamLeadMs) SoundTrace.leastStreamLeadMs = ms;
  if (leadBytes < 0) ++SoundTrace.streamUnderRuns;
}

void NoteFeedWake(double sinceLastMs, double queuedMs) {
  if (SoundTrace.feedWakes++ == 0 || queuedMs < SoundTrace.leastQueuedMs) SoundTrace.leastQueuedMs = queuedMs;
  if (sinceLastMs > SoundTrace.longestFeedWakeMs) SoundTrace.longestFeedWakeMs = sinceLastMs;
}

}  // namespace VaDed
