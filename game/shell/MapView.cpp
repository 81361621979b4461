#include <algorithm>

#include "GameContext.h"
#include "RunState.h"
#include "ShellGlobals.h"
#include "SystemStateScreen.h"
#include "game/data/SystemState.h"
#include "game/display/Picture.h"
#include "Source/Library/Main/VdGraphics.h"

namespace {

// Dark tones darken what the map draws; a tone brighter in every channel is left to the screen tone.
void ApplyToneBrightness() {
  const auto& tone = LiveSystemState().toneCurrent;
  if (tone[0] > 0 && tone[1] > 0 && tone[2] > 0) return;
  auto channel = [](int value) { return value <= 0 ? 255 + value : 255; };
  VaDed::Gfx_SetDrawBrightness(channel(tone[0]), channel(tone[1]), channel(tone[2]));
}

DrawOrderCharacter OrderEntry(const Game_Character& character) {
  return {Game_Character_SortY(character), character.graphicHeight, character.drawBelow != 0,
          character.drawAbove != 0};
}

void DrawCharacter(MapRenderBase& record) {
  if (const Game_Character* character = MapRenderBase_Character(record)) MapRenderBase_Draw(record, *character);
}

void DrawRecord(GameContext& context, int code) {
  if (code >= 0) {
    if (code < int(context.EventRecords.size())) DrawCharacter(context.EventRecords[code]);
  } else if (code == PlayerCode) {
    DrawCharacter(context.PlayerRecord);
  } else if (code <= FollowerCode(0) && code >= FollowerCode(4)) {
    DrawCharacter(context.FollowerRecords[FollowerCode(0) - code]);
  } else if (code <= TileRowCode(0)) {
    DrawTiles(context.TileSet, 1, TileRowCode(0) - code);
  }
}

}  // namespace

DrawOrderView CurrentDrawOrderView() {
  DrawOrderView view;
  view.screenHeight = ScreenHeight;
  view.screenScale = ScreenScale;
  view.tileSize = TileSize;
  view.mapHeight = TheMapObject.height;
  view.loopY = TheMapObject.loopY != 0;
  view.zoomSwitch = MapZoomSwitch;
  view.tileImageMode = LiveSystemState().tileImageMode;
  view.zoomPercent = MapZoomPercent;
  view.zoomScrollValue = &TheRunState.ZoomScrollValue;
  return view;
}

const Game_Character* MapRenderBase_Character(const MapRenderBase& record) {
  const int32_t code = record.characterCode;
  if (code >= 0) {
    const auto index = static_cast<size_t>(code);
    return index < TheMapObject.events.size() ? &TheMapObject.events[index] : nullptr;
  }
  if (code == PlayerCode) return &ThePlayer;
  if (code <= FollowerCode(0) && code >= FollowerCode(4)) {
    const auto index = static_cast<size_t>(FollowerCode(0) - code);
    return index < ThePlayer.followers.size() ? &ThePlayer.followers[index] : nullptr;
  }
  return nullptr;
}

void GameContext_RebuildMapView(GameContext& context) {
  context.PlayerRecord = MapRenderBase(PlayerCode, ThePlayer);
  PlayerDrawRecordBound = 1;
  context.FollowerRecords.resize(5);
  for (int k = 0; k < 5; ++k) {
    if (static_cast<size_t>(k) >= ThePlayer.followers.size()) {
      context.FollowerRecords[k] = MapRenderBase();
      continue;
    }
    Game_Character& follower = ThePlayer.followers[static_cast<size_t>(k)];
    context.FollowerRecords[k] = MapRenderBase(FollowerCode(k), follower);
    follower.hasDrawRecord = 1;
  }
  context.EventRecords.clear();
  for (size_t i = 0; i < TheMapObject.events.size(); ++i)
    context.EventRecords.emplace_back(static_cast<int32_t>(i), TheMapObject.events[i]);
  context.TileSet = TileSetImages_ForCurrentTileSet();
  context.Panorama = ScrollRecord();
  context.Fog = ScrollRecord();
  MapScrollValue = 0;
  PanoramaRecord = &context.Panorama;
  FogRecord = &context.Fog;
}

void DrawMapView(GameContext& context) {
  SystemState& state = LiveSystemState();
  const bool tileDrawModeOne = state.value122 == 1;
  ApplyToneBrightness();
  DrawPanorama(context.Panorama);
  DrawPictureRange(-2);
  if (MapUsesMasking) Mask_SetEnable(0);

  ApplyToneBrightness();
  if (tileDrawModeOne) VaDed::Gfx_SetDrawMode(2);
  TheRunState.TileDrawBounds[0] = -99999;
  DrawTiles(context.TileSet, 0, -1);
  VaDed::Gfx_SetDrawMode(PictureDrawMode);
  DrawPictureRange(-1);
  VaDed::Gfx_SetDrawMode(tileDrawModeOne ? 1 : 0);

  ApplyToneBrightness();
  std::vector<DrawOrderCharacter> events;
  events.reserve(TheMapObject.events.size());
  for (const Game_Event& event : TheMapObject.events) events.push_back(OrderEntry(event));
  std::vector<DrawOrderCharacter> followers;
  for (const Game_Character& follower : ThePlayer.followers) followers.push_back(OrderEntry(follower));
  context.DrawOrder.Build(CurrentDrawOrderView(), events, OrderEntry(ThePlayer), followers);

  std::array<int, 3> brightness{255, 255, 255};
  DrawScreenTone(false, false, &brightness);

  // The first map row on the screen, in pixels.
  const int mapPixels = std::max(1, TheMapObject.height * TileSize);
  int y = (TheMapObject.scrollY / 4) % mapPixels;
  if (state.tileImageMode == 0) {
    if (y < 0) y += mapPixels;
  } else if (state.tileImageMode == 1) {
    const int limit = (TheMapObject.height - ScreenHeight / std::max(1, TileSize)) * TileSize;
    while (y > limit) y -= mapPixels;
  }
  for (int code = context.DrawOrder.Next(y); code != DrawOrderEnd; code = context.DrawOrder.Next(y)) {
    VaDed::Gfx_SetDrawBrightness(brightness[0], brightness[1], brightness[2]);
    DrawRecord(context, code);
  }
  DrawTiles(context.TileSet, 2, -1);
  DrawFog(context.Fog);
}
