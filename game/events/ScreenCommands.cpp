// The screen's colour tone and flash, the system graphic, the transition and the frozen screen.
#include "EventInterpreter.h"
#include "ScreenTransition.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdGraphicsStart.h"
#include "game/data/SystemState.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"
#include "game/events/CommandArgument.h"

namespace {

// The code and the five values the separate-colour form needs; shorter commands carry the packed
// colours only.
constexpr size_t SeparateColourArguments = 6;
constexpr int32_t FlashBit = 1 << 24;

void CopyScreenInto(int graph) { VaDed::Gfx_CopyScreenToGraph(0, 0, ScreenWidth, ScreenHeight, graph); }

// A percentage as a tone channel: 100 leaves the colour, 0 takes it away, 200 doubles it. The
// state keeps 16 bits of what this gives, whatever the percentage.
int16_t ToneChannel(int32_t percent) { return static_cast<int16_t>((int64_t{percent} - 100) * 255 / 100); }

// Frame counts are stored in 16 bits; 0 frames is a change of one frame.
int16_t FrameCount(int32_t frames) { return static_cast<int16_t>(int64_t{frames} + 1); }

}  // namespace

void CaptureScreenForTransition(RunState& run) { CopyScreenInto(run.TransitionGraph); }

bool TransitionCaptureBlocked(const RunState& run) { return run.WindowBusy != 0 || run.TransitionRunning != 0; }

void StartScreenTransition(RunState& run) {
  run.TransitionCaptured = 0;
  run.TransitionRunning = 1;
  run.TransitionCountdown = run.TransitionLength;
  int& running = run.RunningBlendGraph();
  // A blend graph kept for the previous transition, that the system graphic no longer names.
  if (running != run.SystemGraphic && running > 0) VaDed::Gfx_DeleteGraph(running);
  running = run.SystemGraphic;
  run.RunningTransitionKind() = run.TransitionKind;
  run.SecondTransitionLength() = run.TransitionLength;
  run.SecondTransitionCountdown() = run.TransitionLength;
}

bool EventInterpreter::ColorToneCommand() {
  const EventCommand& c = *currentCommand;
  const int32_t settings = Argument(c, 1);
  const int16_t frames = FrameCount(ResolveIntArgument(Argument(c, 2)));
  int32_t percent[3] = {settings & 0xFF, (settings >> 8) & 0xFF, (settings >> 16) & 0xFF};
  if (c.intArguments.size() >= SeparateColourArguments)
    for (size_t k = 0; k < 3; ++k) percent[k] = ResolveIntArgument(Argument(c, 3 + k));
  SystemState& state = LiveSystemState();
  if (settings & FlashBit) {
    for (size_t k = 0; k < 3; ++k) state.flashColor[k] = static_cast<int16_t>(ToneChannel(percent[k]) + 255);
    state.flashTotal = state.flashRemaining = frames;
  } else {
    for (size_t k = 0; k < 3; ++k) state.toneNew[k] = ToneChannel(percent[k]);
    state.toneOld = state.toneCurrent;
    state.toneTotal = state.toneRemaining = frames;
  }
  return true;
}

bool EventInterpreter::TransitionCommand() {
  RunState& run = LinkedRunState();
  if (!run.TransitionCaptured && !TransitionCaptureBlocked(run)) {
    CaptureScreenForTransition(run);
    run.TransitionCaptured = 1;
  }
  if (run.TransitionRunning) return false;
  StartScreenTransition(run);
  return true;
}

void EventInterpreter::SystemGraphicCommand() {
  const EventCommand& c = *currentCommand;
  const int32_t index = Argument(c, 1);
  const int32_t value = c.intArguments.size() >= 4 ? ResolveIntArgument(Argument(c, 3)) : Argument(c, 2) & 0xFFFF;
  const int32_t flag = (Argument(c, 2) >> 16) & 1;
  SystemState& state = LiveSystemState();
  state.systemGraphicIndex = index;
  state.systemGraphicValue = value;
  state.systemGraphicFlag = flag;
  LinkedLoadSystemGraphic(index, value, flag);
}

bool EventInterpreter::TransitionCaptureCommand() {
  RunState& run = LinkedRunState();
  if (TransitionCaptureBlocked(run)) return false;
  run.TransitionCaptured = 1;
  CaptureScreenForTransition(run);
  return true;
}

void EventInterpreter::FreezeScreenCommand(bool freeze) {
  LiveSystemState().liveMapShown = freeze ? 0 : 1;
  if (freeze) CopyScreenInto(LinkedRunState().StillScreenGraph);
}
