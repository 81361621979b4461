// The screen transition as the event commands start it: a picture of the screen is taken, then
// the frame fades or wipes it away over the transition's frames (the shell draws it).
#pragma once

struct RunState;

// Copies the whole screen into the transition graph.
void CaptureScreenForTransition(RunState& run);
// Starts a transition from the captured picture with the current transition settings.
void StartScreenTransition(RunState& run);
// A message or choice window is busy, or a transition runs: the screen is not captured now.
bool TransitionCaptureBlocked(const RunState& run);
