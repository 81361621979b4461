/*
 * Puts the holders of graph numbers through one fixed sequence: release by each owner, the
 * library-wide delete, forgetting the numbers left over as -1, and then making the run state's
 * screen graphs anew.
 */
#include "GraphRelease.h"

#include "RunState.h"
#include "RunStateScreen.h"
#include "ShellGlobals.h"
#include "game/data/SystemState.h"
#include "game/display/GraphicCache.h"
#include "game/display/MessageFont.h"
#include "game/display/MessageWindow.h"
#include "game/display/Picture.h"
#include "Source/Library/Main/VdGraphics.h"

void DeleteEveryGraph() {
  // Drawing goes back to the back buffer first, so that no screen graph is still the draw target
  // when it is deleted.
  VaDed::Gfx_SetDrawTarget(-2);
  PictureList_Clear(LivePictures, true);
  DeleteCachedGraphics();
  if (TheMessageWindow) MessageWindow_ReleaseImage(*TheMessageWindow);
  if (TheChoiceWindow) ChoiceWindow_ReleaseImages(*TheChoiceWindow);
  VaDed::Gfx_DeleteAllGraphs(0);

  MessageFontTable.iconHandles.clear();
  RunState& run = TheRunState;
  run.SystemGraphic = -1;
  run.RunningBlendGraph() = -1;
  run.TransitionGraph = run.StillScreenGraph = -1;
  SystemState& state = LiveSystemState();
  state.effectScreen = state.mapCapture = state.fullCapture = -1;
  RunState_MakeScreenGraphs(run);
}
