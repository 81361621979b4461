// The object every scene handler runs on: the map view with its characters' draw records and draw
// order, the message and choice windows, and the scene handlers. The main routine builds one after
// the databases are read and owns it until the scene loop ends; title resets keep it.
#pragma once
#include <array>
#include <functional>
#include <vector>

#include "CharacterDrawOrder.h"
#include "FramePacer.h"
#include "MapDrawAccess.h"
#include "MaskScreen.h"
#include "game/display/MessageWindow.h"

class GameContext;
using SceneHandler = std::function<void(GameContext&)>;

class GameContext {
 public:
  GameContext();
  ~GameContext();
  GameContext(const GameContext&) = delete;
  GameContext& operator=(const GameContext&) = delete;

  // Resets both windows and reloads their images, makes the mask screen and switches masking off.
  void ResetWindows();

  // Members are destroyed in the reverse of this order: the windows first, the player's draw
  // record last.
  CharacterSprite PlayerRecord;
  std::vector<CharacterSprite> FollowerRecords = std::vector<CharacterSprite>(5);
  TileSetImages TileSet;
  PanoramaLayer Panorama = PanoramaLayer_Make(false), Fog = PanoramaLayer_Make(true);
  std::vector<CharacterSprite> EventRecords;
  CharacterDrawOrder DrawOrder;
  int ViewX = 0, ViewY = 0;  // pixels
  MessageWindow Message;
  ChoiceWindow Choice;
  FrameTiming Timing;
  bool FlipPending = false;
  // Scene 0 (nothing) and scene 1 (the running game); any other code has no handler.
  std::array<SceneHandler, 2> SceneHandlers;
};

// Takes the context apart in order: the choice window's images, lists and text, the message
// window's graph and text, then the draw order, the event, tile-set, follower and player records.
void GameContext_Destroy(GameContext& context);
// A context whose building stopped part-way: what was built goes in the reverse order, and no
// global is left pointing into it.
void GameContext_DestroyParts(GameContext& context);

// Binds a draw record to every character of the current map.
void GameContext_RebuildMapView(GameContext& context);
// The character a draw record draws now; none when its code names no character any more (an
// event of a map that has fewer events since the record was made).
const Game_Character* MapRenderBase_Character(const CharacterSprite& record);
// Draws the current map with its characters, pictures, tiles and fog.
void DrawMapView(GameContext& context);
// The draw-order view of the current map and screen.
DrawOrderView CurrentDrawOrderView();
