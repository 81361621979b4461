#include <algorithm>

#include "GameContext.h"
#include "RunState.h"
#include "Settings.h"
#include "ShellGlobals.h"
#include "SystemStateScreen.h"
#include "game/data/BasicGameData.h"
#include "game/data/SystemState.h"
#include "game/display/GraphicCache.h"
#include "game/display/Picture.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdMask.h"

namespace {

// Dark tones darken what the map draws; a tone brighter in every channel is left to the screen tone.
void ApplyToneBrightness() { DrawScreenTone(false, false); }

DrawOrderCharacter OrderEntry(const Game_Character& character) {
  return {Game_Character_SortY(character), character.graphicHeight, character.drawBelow != 0,
          character.drawAbove != 0};
}

void DrawRecord(GameContext& context, int code) {
  if (code >= 0) {
    if (code < int(context.EventRecords.size())) DrawCharacterSprite(context.EventRecords[size_t(code)]);
  } else if (code == PlayerCode) {
    DrawCharacterSprite(context.PlayerRecord);
  } else if (code <= FollowerCode(0) && code >= FollowerCode(4)) {
    DrawCharacterSprite(context.FollowerRecords[size_t(FollowerCode(0) - code)]);
  } else if (code <= TileRowCode(0)) {
    DrawTiles(context.TileSet, 1, TileRowCode(0) - code);
  }
}

Game_Character* CharacterOfCode(int32_t code) {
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

// The shell's switches the map drawing reads, as they stand this frame.
void CopyMapDrawSettings() {
  const SystemState& state = LiveSystemState();
  MapDrawSettings& settings = TheMapDrawSettings;
  settings.softModeFlag = SoftModeFlag;
  settings.maskScreenInUse = MaskGraphicCache.maskScreenActive == 1;
  settings.mapMaskSetting = state.mapMask;
  settings.smoothDrawing = state.value122 == 1;
  settings.reloadAllCharacters = TheRunState.CharacterGraphicsReloadRequested != 0;
  // The data names the shadow switch nowhere but as the drawing setting that character graphics
  // read: option byte 5, 1 (the default) for shadows.
  settings.shadowsOn = GameBasicData.Option(OptionDrawing) == 1;
  settings.characterYOffset = state.characterYOffset;
  settings.tone = state.toneCurrent;
}

}  // namespace

DrawOrderView CurrentDrawOrderView() {
  DrawOrderView view;
  view.screenHeight = ScreenHeight;
  view.screenScale = ScreenScale;
  view.tileSize = TileSize;
  view.mapHeight = TheMapObject.height;
  view.loopY = TheMapObject.loopY != 0;
  // The map is drawn zoomed while the zoom the effect command set stands at another percentage
  // than 100, on its way there included.
  view.zoomSwitch = TheMapObject.zoomPercent != 100;
  view.tileImageMode = LiveSystemState().tileImageMode;
  view.zoomPercent = TheMapObject.zoomPercent;
  view.zoomScrollValue = &TheRunState.ZoomScrollValue;
  return view;
}

const Game_Character* MapRenderBase_Character(const CharacterSprite& record) {
  return CharacterOfCode(record.characterCode);
}

void GameContext_RebuildMapView(GameContext& context) {
  TheSpriteCharacterLookup = CharacterOfCode;
  ClearSpriteRegistry();
  CopyMapDrawSettings();
  // Each record is drawn once where it stays, so that the character finds its sprite before the
  // first frame draws: the lists are sized first and never grow until the next rebuild.
  CharacterSprite_Init(context.PlayerRecord, PlayerCode);
  // The skip grid of image tiles belongs to the map that was shown.
  ImageTileRebuildRequested = true;
  context.FollowerRecords.assign(5, CharacterSprite());
  for (int k = 0; k < 5; ++k) {
    if (static_cast<size_t>(k) >= ThePlayer.followers.size()) continue;
    CharacterSprite_Init(context.FollowerRecords[size_t(k)], FollowerCode(k));
    ThePlayer.followers[static_cast<size_t>(k)].hasDrawRecord = 1;
  }
  context.EventRecords.assign(TheMapObject.events.size(), CharacterSprite());
  for (size_t i = 0; i < context.EventRecords.size(); ++i)
    CharacterSprite_Init(context.EventRecords[i], static_cast<int32_t>(i));
  context.TileSet = TileSetImages(TheMapObject);
  context.Panorama = PanoramaLayer_Make(false);
  context.Fog = PanoramaLayer_Make(true);
  TheRunState.ZoomScrollValue = 0;
  ThePanoramaLayer = &context.Panorama;
  TheFogLayer = &context.Fog;
  SetCurrentTileSetImages(&context.TileSet);
}

void DrawMapView(GameContext& context) {
  SystemState& state = LiveSystemState();
  const bool tileDrawModeOne = state.value122 == 1;
  CopyMapDrawSettings();
  ApplyToneBrightness();
  DrawPanorama(context.Panorama);
  DrawPictureRange(-2);
  if (TheMapDrawSettings.maskScreenInUse) VaDed::Mask_SetEnable(0);

  ApplyToneBrightness();
  if (tileDrawModeOne) VaDed::Gfx_SetDrawMode(2);
  TheTileWindow.firstColumn = TileWindow::Stale;
  context.TileSet.scrollX = TheMapObject.scrollX / 4;
  context.TileSet.scrollY = TheMapObject.scrollY / 4;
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
  BuildCharacterDrawOrder(context.DrawOrder, CurrentDrawOrderView(), events, OrderEntry(ThePlayer), followers);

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
  for (int code = NextCharacterInRow(context.DrawOrder, y); code != DrawOrderEnd; code = NextCharacterInRow(context.DrawOrder, y)) {
    VaDed::Gfx_SetDrawBrightness(brightness[0], brightness[1], brightness[2]);
    DrawRecord(context, code);
  }
  DrawTiles(context.TileSet, 2, -1);
  DrawFog(context.Fog);
}
