#include "GameScene.h"

#include <algorithm>

#include "RunState.h"
#include "TestPlayKeys.h"
#include "RunStateScreen.h"
#include "GraphicsCalls.h"
#include "game/events/NetDownload.h"
#include "PictureShellLinks.h"
#include "game/display/Picture.h"
#include "game/display/PictureImage.h"
#include "game/display/GraphicCache.h"
#include "SystemStateScreen.h"
#include "GameInput.h"
#include "KeyReplayFrame.h"
#include "DebugLogWindow.h"
#include "ErrorWindow.h"
#include "TitleLine.h"
#include "game/data/CommonEvent.h"
#include "game/data/DatabaseFiles.h"
#include "game/events/CommonEventPrecompiler.h"
#include "game/data/SystemState.h"
#include "game/display/SoundManager.h"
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

}  // namespace

std::vector<CommonEventRunner>& CommonEventRunners = TheMapObject.commonEventTriggers;

void UpdateMessageWindows(GameContext& context) {
  const GameInput& in = TheGameInput;
  WindowInput input;
  input.decide = in.decideNew, input.cancel = in.cancelNew;
  input.left = in.leftNew, input.right = in.rightNew;
  input.direction = in.verticalRepeat;
  input.mouseLeft = in.mouseLeftNew, input.mouseRight = in.mouseRightNew;
  input.mouseX = in.mouseX, input.mouseY = in.mouseY;
  ChoiceWindow_Update(context.Choice, input);
  MessageWindow_Update(context.Message, input);
}

void RunGameScene(GameContext& context) {
  LibraryClock clock;
  RunGameScene(context, clock);
}

void RunGameScene(GameContext& context, FrameClock& clock) {
  FramePacer pacer(clock, context.Timing, FrameDivisor);
  GameContext_RebuildMapView(context);
  // A pad whose hat reads a fixed direction from the start would hold that direction down.
  if (clock.Pump()) return;
  TheGameInput.hatUsable = 1;
  if (clock.Pump()) return;
  VaDed::PadRawState raw{};
  VaDed::Input_GetPadRaw(1, &raw);
  if (raw.pov[0] != 0xFFFFFFFFu) TheGameInput.hatUsable = 0;
  if (clock.Pump()) return;

  for (;;) {
    pacer.Pace(MeasuredFrameRate, LiveSystemState().speedFactor, TheRunState.FrameWaitAdjustMs);
    if (context.FlipPending) VaDed::Gfx_Flip();
    UpdateInput(TheGameInput);
    if (EndFinishedReplay()) return;

    for (int i = 4; i > 0; --i) TheRunState.UpdateDurationsUs[i] = TheRunState.UpdateDurationsUs[i - 1];
    TheRunState.UpdateDurationsUs[0] = static_cast<int64_t>(VaDed::GetMicrosecondCount());
    UpdateAndDrawFrame(context);
    if (TheRunState.Scene == -1) return;

    HandleTestPlayKeys();
    MeasureFrameRate(1);
    if (TheRunState.Scene == 1) {
      context.Timing.FrameTimeMs = ReplayPassFrameTime(TheGameInput, context.Timing.NormalFrameTimeMs);
      if (clock.Pump()) return;
      continue;
    }
    if (TheRunState.Scene == 0) {
      MessageWindow_Close(context.Message);
      ChoiceWindow_Close(context.Choice);
      StopSoundsLeavingGame();
    }
    // Any other scene (a debug screen's end request) leaves at once, without another pass.
    return;
  }
}

void UpdateAndDrawFrame(GameContext& context) {
  // A load or a return to the title stops every interpreter for the rest of its frame only.
  StopFrameFlag = false;
  // A map object without a map (after the title reset or a load) takes the pending target first.
  if (TheMapObject.currentMap == -1) PerformMapChange(context);
  if (TheRunState.Scene == -1) return;
  SystemState& state = LiveSystemState();
  if (TheRunState.RebuildPending) ReloadChangedData(context);
  // The frame counter is system variable 28.
  state.value28 = (state.value28 + 1) % 10000000;
  if (TheRunState.TileSetRefreshRequested) {
    TheRunState.TileSetRefreshRequested = 0;
    TileSetImages_Refresh(context.TileSet);
    if (LiveSystemState().tileImageMode == 1) TileSetImages_Load(context.TileSet);
    ImageTileRebuildRequested = true;
  }

  // The interpreters: the command count starts afresh, then the main interpreter and the parallel
  // common events run. Their triggers were tested when the map's events were refreshed.
  FrameCommandCount = 0;
  const bool splitPlayerUpdate = GameBasicData.basicDataVersion() > 230;
  MapObject_Update(TheMapObject);
  ReadPlayerInput();
  if (splitPlayerUpdate) {
    Game_Player_Update(ThePlayer, false, true);
    // The layers move before the events run, so that a layer an event sets is drawn where it
    // was set.
    UpdatePanoramaScroll(context.Panorama);
    UpdateFogScroll(context.Fog);
    PollNetDownload();
  }
  LiveSystemState().mainInterpreter.Run();
  for (CommonEventRunner& runner : CommonEventRunners) RunCommonEventRunner(runner);
  if (StopFrameFlag || TheRunState.RebuildPending || TheRunState.Scene == -1) return;
  Game_Player_Update(ThePlayer, true, !splitPlayerUpdate);
  if (TheRunState.MapChangeRequested) PerformMapChange(context);
  if (TheRunState.Scene == -1) return;

  UpdateMessageWindows(context);
  LinkPicturesToFrame();
  UpdateAllPictures();
  UpdateSoundFades();
  // The transition countdowns.
  RunState& run = TheRunState;
  run.TransitionCountdown = std::max(-10, run.TransitionCountdown - FrameDivisor);
  run.SecondTransitionCountdown() = std::max(-10, run.TransitionCountdown - FrameDivisor);
  if (VaDed::Win_IsActive()) RunState_UpdateCursorClip(-1);
  state.UpdateScreenEffects();
  if (!splitPlayerUpdate) {
    UpdatePanoramaScroll(context.Panorama);
    UpdateFogScroll(context.Fog);
    PollNetDownload();
  }
  TheRunState.UpdateDurationsUs[0] =
      static_cast<int64_t>(VaDed::GetMicrosecondCount()) - TheRunState.UpdateDurationsUs[0];

  context.ViewX = TheMapObject.scrollX / 4;
  context.ViewY = TheMapObject.scrollY / 4;
  TheMapDrawSettings.reloadAllCharacters = TheRunState.CharacterGraphicsReloadRequested != 0;
  if (TheRunState.CharacterGraphicsReloadRequested)
    for (CharacterSprite& record : context.EventRecords) LoadCharacterGraphics(record);

  context.FlipPending = context.Timing.DrawThisFrame && !TheRunState.DrawingSuspended;
  if (!context.FlipPending) return;
  uint64_t drawStart = VaDed::GetMicrosecondCount();
  BeginPictureDrawFrame();
  DrawScreenEffectStage(0);
  VaDed::Gfx_ClearDrawTarget(0);
  context.Timing.FrameProgress = 0;
  VaDed::Gfx_SetDrawMode(0);
  if (TheRunState.ScreenFrozen) {
    RunState_DrawTransition(TheRunState);
  } else {
    DrawScreenTone(false, false);
    if (state.liveMapShown) DrawMapView(context);
    else {
      // Without blending, whatever the last frame's flash or transition left set.
      Gfx_SetBlendMode(0, 0);
      VaDed::Gfx_DrawGraphAt(0, 0, TheRunState.StillScreenGraph, 0);
    }
    DrawScreenTone(true, false);
    VaDed::Gfx_SetDrawBrightness(255, 255, 255);
    VaDed::Gfx_SetDrawMode(PictureDrawMode);
    DrawScreenEffectStage(1);
    if (PrepareScreenEffect(1) == 1) ReloadPicturesFromPath("<MAP_SCREENSHOT>");
    DrawPictureRange(0);
    VaDed::Gfx_SetDrawBrightness(255, 255, 255);
    MessageWindow_Draw(context.Message);
    ChoiceWindow_Draw(context.Choice);
    DrawPictureRange(1);
    VaDed::Gfx_SetDrawMode(0);
    // A flash near its end whose alpha comes to 0 still sets its blending for what follows; a
    // total of 0 or less has no alpha to give.
    if (state.flashRemaining > 0 && state.flashTotal > 0) {
      auto channel = [](int value) { return std::clamp(value, 0, 255); };
      Gfx_SetBlendMode(1, state.FlashAlpha());
      // The flash's blending stays for what the frame draws after it.
      Gfx_DrawRect(0, 0, ScreenWidth, ScreenHeight,
                   MakeColorCode(channel(state.flashColor[0]), channel(state.flashColor[1]), channel(state.flashColor[2])), 1);
    }
    RunState_DrawTransition(TheRunState);
    DrawTextInputBoxes(CommonEventRunners);
  }
  DrawTitleLine(state.speedFactor);
  DrawScreenEffectStage(2);
  if (DebugWindowOpen && DebugLogChanged) DebugLogWindow_Refresh();
  TheRunState.CharacterGraphicsReloadRequested = 0;
  TheRunState.DrawDurationUs = static_cast<int64_t>(VaDed::GetMicrosecondCount() - drawStart);
}

void PerformMapChange(GameContext& context) {
  TheRunState.MapChangeRequested = 0;
  const MapChangeTarget target = TheRunState.MapChangeTarget;
  bool newlyLoaded = false;
  if (TheMapObject.currentMap != target.map) {
    TheSoundManager.ReleaseSoundHandles(false);
    if (!MapObject_Load(TheMapObject, target.map) || TheRunState.Scene == -1) return;
    StartMapSound(TheMapObject);
    newlyLoaded = true;
  }
  Game_Character_PlaceAt(ThePlayer, target.x, target.y, true);
  const int w = ScreenWidth / std::max(1, ScreenScale), h = ScreenHeight / std::max(1, ScreenScale);
  const int t = TileSize;
  const SystemState& state = LiveSystemState();
  MapObject& map = TheMapObject;
  map.scrollX = (2 * target.x + 2) * t - 2 * (w + 2 * state.viewOffsetX);
  if (!map.loopX) map.scrollX = std::clamp(map.scrollX, 0, std::max(0, (map.width * t - w) * 4));
  map.scrollY = (2 * target.y + 2) * t - 2 * (h + 2 * state.viewOffsetY);
  if (!map.loopY) map.scrollY = std::clamp(map.scrollY, 0, std::max(0, (map.height * t - h) * 4));
  if (ThePlayer.walkingAnimation || ThePlayer.steppingAnimation) ThePlayer.pattern = ThePlayer.standingPattern;
  ThePlayer.partyMirror = -1;
  ThePlayer.stopCount = 0;
  ThePlayer.animationTimer = 0;
  EventsChanged = true;
  MapObject_Update(map);
  if (newlyLoaded) {
    DeleteCachedGraphics();
    GameContext_RebuildMapView(context);
  }
  Game_Player_ResetFollowers(ThePlayer);
}

void ReadPlayerInput() {
  const GameInput& input = TheGameInput;
  PlayerInput& player = ThePlayerInput;
  player.direction8 = input.dir8;
  player.direction4 = input.dir4;
  player.decidePressed = input.decideNew != 0;
  player.decideEnabled = input.playerDecideAccepted != 0;
  player.downEnabled = input.playerDownAccepted != 0;
  player.leftEnabled = input.playerLeftAccepted != 0;
  player.rightEnabled = input.playerRightAccepted != 0;
  player.upEnabled = input.playerUpAccepted != 0;
}

void ReloadChangedData(GameContext& context) {
  TextInputOpen = 0;
  LiveSystemState().textInputResult = -1;
  ChoiceWindow_Close(context.Choice);
  DeleteCachedGraphics();
  GameContext_RebuildMapView(context);
  ChoiceWindow_LoadImage(context.Choice);
  MessageWindow_Close(context.Message);
  MessageWindow_LoadImage(context.Message);
  TheRunState.RebuildPending = 0;
  RestartSoundsAfterDataReload();
  LinkDatabases();
  if (CommonEventList.empty()) CommonEventList.emplace_back();
  LoadCommonEventFile("BasicData/CommonEvent.dat");
  PrecompileCommonEvents();
  if (TheRunState.MapTilesFromFile) ReloadCurrentMapTiles(TheMapObject, TheMapObject.currentMap);
  LiveSystemState().mainInterpreter.Reset(true);
  // The reload's update is the first after a load: the events keep the looks the save gave them
  // while their pages are chosen again; every later update takes them from the pages.
  KeepEventAppearance = true;
  MapObject_Update(TheMapObject);
  KeepEventAppearance = false;
  if (TheRunState.FlipRequest) {
    VaDed::Gfx_ClearDrawTarget(0);
    VaDed::Gfx_Flip();
    TheRunState.FlipRequest = 0;
  }
}
