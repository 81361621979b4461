#include "GameScene.h"

#include "FrameRateMeter.h"
#include "MidiLibrary.h"
#include "RunState.h"
#include "game/data/SystemState.h"
#include "ShellGlobals.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdSystem.h"
#include "game/data/SystemState.h"

namespace {

class LibraryClock : public FrameClock {
 public:
  int Milliseconds() override { return VaDed::GetMillisecondCount(); }
  uint64_t Microseconds() override { return VaDed::GetMicrosecondCount(); }
  void Wait(int ms) override { VaDed::WaitMilliseconds(ms); }
  bool Pump() override { return VaDed::PumpMessages() != 0; }
};


int FrameCounter = 0;

}  // namespace

std::vector<CommonEventRunner> CommonEventRunners;

GameContext::GameContext() {
  SceneHandlers[0] = [](GameContext&) {};
  SceneHandlers[1] = RunGameScene;
}

void RunGameScene(GameContext& context) {
  LibraryClock clock;
  FramePacer pacer(clock, FrameDivisor);
  pacer.FrameProgress = 0;
  for (int i = 0; i < 3; ++i)
    if (VaDed::PumpMessages() != 0) return;

  for (;;) {
    if (!pacer.Pace(MeasuredFrameRate.Rate(), LiveSystemState().speedFactor, TheRunState.FrameWaitAdjustMs)) return;
    if (context.FlipPending) VaDed::Gfx_Flip();

    for (int i = 4; i > 0; --i) TheRunState.UpdateDurationsUs[i] = TheRunState.UpdateDurationsUs[i - 1];
    TheRunState.UpdateDurationsUs[0] = static_cast<int64_t>(VaDed::GetMicrosecondCount());
    UpdateAndDrawFrame(context, pacer);
    if (TheRunState.Scene == -1) return;

    MeasuredFrameRate.CountFrame(VaDed::GetMillisecondCount());
    LiveSystemState().frameRate = MeasuredFrameRate.Rate();
    if (TheRunState.Scene == 1) {
      pacer.FrameTimeMs = pacer.NormalFrameTimeMs;
      if (VaDed::PumpMessages() != 0) return;
      continue;
    }
    if (TheRunState.Scene == 0) {
      CallMidiStop();
      return;
    }
  }
}

void UpdateAndDrawFrame(GameContext& context, FramePacer& pacer) {
  if (TheRunState.MapChangeRequested) PerformMapChange(context);
  if (TheRunState.Scene == -1) return;
  SystemState& state = LiveSystemState();
  FrameCounter = (FrameCounter + 1) % 10000000;

  // The interpreters: the command count starts afresh, the parallel common events follow their
  // triggers, then the main interpreter and the parallel common events run.
  FrameCommandCount = 0;
  for (CommonEventRunner& runner : CommonEventRunners) TestCommonEventTrigger(runner);
  LiveSystemState().mainInterpreter.Run();
  for (CommonEventRunner& runner : CommonEventRunners) RunCommonEventRunner(runner);
  if (GameLoadedFlag || TheRunState.RebuildPending || TheRunState.Scene == -1) return;

  state.UpdateScreenEffects();
  TheRunState.UpdateDurationsUs[0] =
      static_cast<int64_t>(VaDed::GetMicrosecondCount()) - TheRunState.UpdateDurationsUs[0];

  context.FlipPending = pacer.DrawThisFrame && !TheRunState.DrawingSuspended;
  if (!context.FlipPending) return;
  uint64_t drawStart = VaDed::GetMicrosecondCount();
  VaDed::Gfx_ClearDrawTarget(0);
  pacer.FrameProgress = 0;
  TheRunState.DrawDurationUs = static_cast<int64_t>(VaDed::GetMicrosecondCount() - drawStart);
}

void PerformMapChange(GameContext& context) { TheRunState.MapChangeRequested = 0; }
