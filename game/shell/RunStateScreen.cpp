#include "RunStateScreen.h"

#include "ShellGlobals.h"
#include "game/data/Database.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdGraphicsMake.h"
#include "Source/Library/Main/VdGraphicsStart.h"

namespace {

constexpr int kAlphaBlend = 1;
constexpr int kBlendBorderRange = 64;
constexpr int kSystemGraphicType = 11;

int MakeScreenGraph() {
  const int scale = ScreenScale > 0 ? ScreenScale : 1;
  return VaDed::Gfx_MakeScreenGraph(scale * (ScreenWidth / scale), scale * (ScreenHeight / scale), 0);
}

// Draws the screen copy for the countdown's point in the transition. Its alpha blending stays
// set for what the frame draws after it.
void DrawTransitionStep(RunState& state, int countdown, int length) {
  const int level = countdown * 255 / length;
  if (state.RunningTransitionKind() != 0) {
    VaDed::Gfx_SetBlendMode(kAlphaBlend, level);
    VaDed::Gfx_DrawGraphAt(0, 0, state.TransitionGraph, 0);
  } else {
    VaDed::Gfx_SetBlendMode(kAlphaBlend, 255);
    VaDed::Gfx_DrawGraphWithBlendGraph(0, 0, state.TransitionGraph, 0, state.RunningBlendGraph(), 255 - level,
                                       kBlendBorderRange);
  }
}

}  // namespace

void RunState_MakeScreenGraphs(RunState& state) {
  RunState_Destroy(state);
  state.TransitionGraph = MakeScreenGraph();
  state.StillScreenGraph = MakeScreenGraph();
  state.MessageWindowValue = -1;
}

void RunState_DrawTransition(RunState& state) {
  // A frozen screen must still be able to start its transition, or it would never thaw.
  if (!state.TransitionRunning && !state.ScreenFrozen) return;
  VaDed::Gfx_SetDrawBrightness(255, 255, 255);
  const int countdown = state.SecondTransitionCountdown();
  const int length = state.SecondTransitionLength();
  if (countdown >= 0 && length > 0) {
    DrawTransitionStep(state, countdown, length);
    return;
  }
  if (state.ScreenFrozen) {
    state.ScreenFrozen = 0;
    int width = 0, height = 0;
    if (VaDed::Gfx_GetGraphSize(state.TransitionGraph, &width, &height) == 0)
      VaDed::Gfx_CopyScreenToGraph(0, 0, width, height, state.TransitionGraph);
    state.DrawingSuspended = 0;
    state.TransitionRunning = 1;
    state.TransitionCountdown = length;
    state.SecondTransitionCountdown() = length;
    return;
  }
  state.TransitionRunning = 0;
  state.RunningTransitionKind() = -1;
  int& inUse = state.RunningBlendGraph();
  if (inUse > 0 && inUse != state.SystemGraphic) {
    VaDed::Gfx_DeleteGraph(inUse);
    inUse = -1;
  }
}

void RunState_LoadSystemGraphic(RunState& state, int index, int value, int flag) {
  // The graphic of a running transition stays until that transition ends, which deletes it then.
  if (state.SystemGraphic > 0 && state.SystemGraphic != state.RunningBlendGraph())
    VaDed::Gfx_DeleteGraph(state.SystemGraphic);
  state.SystemGraphic = -1;
  if (index == -2) {
    if (!state.SystemGraphicName.empty())
      state.SystemGraphic = VaDed::Gfx_LoadBlendGraph(state.SystemGraphicName.c_str());
  } else if (index < 0) {
    state.SystemGraphicName.clear();
    state.TransitionKind = 1;
  } else {
    state.SystemGraphicName = DataFolderPath + SystemDB.ReadString(kSystemGraphicType, index, 0);
    state.SystemGraphic = VaDed::Gfx_LoadBlendGraph(state.SystemGraphicName.c_str());
    state.TransitionKind = 0;
  }
  state.SystemGraphicValue = value;
  state.SystemGraphicFlag = flag;
  // The value is the length of the transitions that follow, in frames.
  state.TransitionLength = value;
}
