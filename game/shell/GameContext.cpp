/*
 * Builds and takes apart the context that scene handlers receive. Building makes the map view,
 * publishes the two windows through globals, loads their images and installs the handlers. Both
 * ways of taking it apart clear those globals first, so none is left pointing at records being
 * destroyed.
 */
#include "GameContext.h"

#include "GameScene.h"
#include "ShellGlobals.h"
#include "Source/Library/Main/VdGraphics.h"

namespace {

// Each global is compared before it is cleared, so one that points into another context keeps its
// value.
void ForgetContextGlobals(GameContext& context) {
  if (TheMessageWindow == &context.Message) TheMessageWindow = nullptr;
  if (TheChoiceWindow == &context.Choice) TheChoiceWindow = nullptr;
  if (ThePanoramaLayer == &context.Panorama) ThePanoramaLayer = nullptr;
  if (TheFogLayer == &context.Fog) TheFogLayer = nullptr;
  if (CurrentTileSetImages() == &context.TileSet) SetCurrentTileSetImages(nullptr);
}

// Swapping with an empty vector also gives back the storage, which clear() would keep.
void DestroySprites(std::vector<CharacterSprite>& sprites) {
  for (CharacterSprite& sprite : sprites) MapRenderBase_Destroy(sprite);
  std::vector<CharacterSprite>().swap(sprites);
}

}  // namespace

GameContext::GameContext() : DrawOrder(TileSize) {
  try {
    GameContext_RebuildMapView(*this);
    TheMessageWindow = &Message;
    TheChoiceWindow = &Choice;
    MessageWindow_LoadImage(Message);
    ChoiceWindow_LoadImage(Choice);
    SceneHandlers[0] = [](GameContext&) {};
    SceneHandlers[1] = [](GameContext& context) { RunGameScene(context); };
  } catch (...) {
    // The destructor does not run for a context that was never finished.
    GameContext_DestroyParts(*this);
    // Rethrown, so the caller never gets a half-built context; the members' own destructors still
    // run after this.
    throw;
  }
}

GameContext::~GameContext() { GameContext_Destroy(*this); }

void GameContext_Destroy(GameContext& context) {
  ForgetContextGlobals(context);
  ChoiceWindow_ReleaseImages(context.Choice);
  std::vector<int>().swap(context.Choice.framePieces);
  std::vector<int>().swap(context.Choice.cursorPieces);
  TextRecord_Destroy(context.Choice.text);
  MessageWindow_ReleaseImage(context.Message);
  TextRecord_Destroy(context.Message.text);
  context.DrawOrder = CharacterDrawOrder(TileSize);
  DestroySprites(context.EventRecords);
  TileSetImages_Destroy(context.TileSet);
  DestroySprites(context.FollowerRecords);
  MapRenderBase_Destroy(context.PlayerRecord);
}

// Unlike GameContext_Destroy, this leaves the windows' text records and piece lists to the member
// destructors.
void GameContext_DestroyParts(GameContext& context) {
  ForgetContextGlobals(context);
  MessageWindow_ReleaseImage(context.Message);
  ChoiceWindow_ReleaseImages(context.Choice);
  context.DrawOrder = CharacterDrawOrder(TileSize);
  DestroySprites(context.EventRecords);
  TileSetImages_Destroy(context.TileSet);
  DestroySprites(context.FollowerRecords);
  MapRenderBase_Destroy(context.PlayerRecord);
}

// The mask screen is made before masking is switched off.
void GameContext::ResetWindows() {
  MessageWindow_LoadImage(Message);
  ChoiceWindow_LoadImage(Choice);
  Mask_CreateScreen();
  Mask_SetEnable(0);
}
