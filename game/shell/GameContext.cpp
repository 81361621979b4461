#include "GameContext.h"

#include "GameScene.h"
#include "ShellGlobals.h"
#include "Source/Library/Main/VdGraphics.h"

GameContext::GameContext() : DrawOrder(TileSize) {
  GameContext_RebuildMapView(*this);
  TheMessageWindow = &Message;
  TheChoiceWindow = &Choice;
  MessageWindow_LoadImage(Message);
  ChoiceWindow_LoadImage(Choice);
  SceneHandlers[0] = [](GameContext&) {};
  SceneHandlers[1] = [](GameContext& context) { RunGameScene(context); };
}

GameContext::~GameContext() {
  if (TheMessageWindow == &Message) TheMessageWindow = nullptr;
  if (TheChoiceWindow == &Choice) TheChoiceWindow = nullptr;
  if (ThePanoramaLayer == &Panorama) ThePanoramaLayer = nullptr;
  if (TheFogLayer == &Fog) TheFogLayer = nullptr;
  if (CurrentTileSetImages() == &TileSet) SetCurrentTileSetImages(nullptr);
}

void GameContext::ResetWindows() {
  MessageWindow_LoadImage(Message);
  ChoiceWindow_LoadImage(Choice);
  Mask_CreateScreen();
  Mask_SetEnable(0);
}
