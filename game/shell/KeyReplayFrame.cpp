/*
 * Ends or speeds up a replay from two points of a pass, joined by the two replay flags: a cancel
 * noted at the end of one pass is acted on once the next has read its input.
 */
#include "KeyReplayFrame.h"

#include "KeyReplay.h"
#include "MaskScreen.h"
#include "game/display/MessageWindow.h"
#include "RunState.h"

namespace {

constexpr int FastFrameMs = 5;
constexpr int FastestFrameMs = 1;

}  // namespace

bool EndFinishedReplay() {
  if (!ReplayRunning || !ReplayEnded) return false;
  ReplayRunning = 0;
  ReplayEnded = 0;
  TheRunState.Scene = 0;
  if (TheMessageWindow) MessageWindow_Close(*TheMessageWindow);
  if (TheChoiceWindow) ChoiceWindow_Close(*TheChoiceWindow);
  return true;
}

int ReplayPassFrameTime(const GameInput& input, int normalFrameTimeMs) {
  if (!ReplayRunning) return normalFrameTimeMs;
  if (input.liveCancel) ReplayEnded = 1;
  // The sub button alone changes nothing: without decide the normal time stands.
  if (!input.liveDecide) return normalFrameTimeMs;
  return input.liveSub ? FastestFrameMs : FastFrameMs;
}
