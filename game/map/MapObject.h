// The map the party stands on, its events, the player with its followers, and the operations
// that move them over the map's tiles.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "GameCharacter.h"
#include "game/data/MapData.h"
#include "game/data/TileSet.h"
#include "game/events/EventInterpreter.h"

// A map event: a character with its data from the map file and its active page.
struct Game_Event : Game_Character {
  void Refresh() override;

  int32_t mapId = 0;
  std::vector<EventInterpreter> parallel;  // one while the active page runs in parallel
  int32_t activePage = -1;
  MapEventPage page;
  int32_t triggerKind = 0;
  uint8_t startRequest = 0;
  MapEventData data;
  std::vector<EventCommand> commands;
  int32_t eraseFramesLeft = -1, eraseLength = -1, eraseStartOpacity = 255;
  // Set for events that a save added beyond the map's own: they have no page and never act, but are
  // drawn as the save left them.
  uint8_t placeholder = 0;
};

struct Game_Player;
// A fresh player with its five followers and the movement settings of the basic data.
void Game_Player_Init(Game_Player& player);
// Opacity 255 and the plain blend mode.
void Game_Player_ResetOpacity(Game_Player& player);

struct Game_Player : Game_Character {
  Game_Player() { Game_Player_Init(*this); }
  void Refresh() override { Game_Player_ResetOpacity(*this); }

  uint8_t moved = 0, parallelMove = 0;
  int32_t lastStep = 0;
  std::vector<Game_Character> followers;  // always five
  // Where the map view drew it; read by the system variables.
  int32_t pixelX = 0, pixelY = 0, tilePixelX = 0, tilePixelY = 0;
  uint8_t betweenTiles = 0;
  // The grid position at the end of the last update, from which a step is noticed.
  int32_t lastX = 0, lastY = 0;
};

// The values of the running game that steer the party on the map and that no save holds. The
// party members, the leader's value and the switches a game sets (followers shown, the scroll lock,
// moving on while events run) are the system state's.
struct PartySettings {
  int16_t followerSpacing = 1;
};

// The system database type that lists the maps: file name, loop and sound fields per map.
inline constexpr int32_t MapDatabaseType = 0;

struct MapObject {
  MapObject();

  TileSet tileSet;
  MapData data;
  int32_t currentMap = -1;
  int32_t width = 20, height = 15;  // tiles, as the map data gives them
  int32_t scrollX = 0, scrollY = 0;  // quarter pixels
  int32_t scrollDirectionX = 0, scrollDirectionY = 0;
  int32_t scrollLeftX = 0, scrollLeftY = 0;
  int32_t scrollSpeedX = 4, scrollSpeedY = 4;
  std::string tileImageName;
  std::array<std::string, 32> autotileImageNames;
  // The map's refresh request is the interpreters' EventsChanged: one flag for both.
  std::vector<uint8_t> tileTags;
  std::vector<int32_t> tileFlags, tileFlagsAtLoad;
  std::vector<Game_Event> events;
  int32_t frameCounter = 0;
  uint8_t loopX = 0, loopY = 0;
  int32_t shakeOffsetX = 0, shakeOffsetY = 0;
  int32_t shakeAmplitudeX = 0, shakeSpeedX = 0, shakeAmplitudeY = 0, shakeSpeedY = 0;
  int32_t shakeDurationX = 0, shakeDurationY = 0;
  int32_t shakeValueX = 0, shakeValueY = 0, shakeSignX = 0, shakeSignY = 0;
  std::vector<int32_t> savedNumbers;
  int32_t zoomTargetX = 0, zoomStartX = 0, zoomTargetY = 0, zoomStartY = 0, zoomTargetPercent = 100, zoomStartPercent = 100;
  int32_t zoomLength = 0, zoomFramesLeft = 0;
  int32_t zoomX = 0, zoomY = 0, zoomPercent = 100;
  std::map<std::string, int32_t> eventNames;
  // One runner per common event that runs in parallel while its trigger holds; the load makes
  // them when there are none yet, every page refresh tests them again.
  std::vector<CommonEventRunner> commonEventTriggers;
  // 0 when a save left the layers out: they come from the map file again.
  uint8_t tilesSaved = 1;
};

inline MapObject TheMapObject;
inline Game_Player ThePlayer;
inline PartySettings TheParty;

// Set only during the first map update after a load (the data reload's): events keep their saved
// appearance while their pages are chosen again.
inline bool KeepEventAppearance = false;

// The screen size the map is seen through, in pixels.
int MapScreenWidth();
int MapScreenHeight();
// Whether the main interpreter runs a list: no trigger fires meanwhile.
bool MainEventRunning();

void MapObject_Clear(MapObject& map);
// Loads map id of the System DB map list; false, with the scene code set to end the game, when its
// file cannot be read.
bool MapObject_Load(MapObject& map, int32_t id);
// Reads the layers of map id's file again over the current ones; false, with the scene code set to
// end the game, when the file cannot be read.
bool ReloadCurrentMapTiles(MapObject& map, int32_t id);
// Plays the music and background sound that the map list names for the current map.
void StartMapSound(const MapObject& map);
// After the game's data files were updated in test play: reads them again and loads the current
// map anew, keeping the view where it was.
void ReloadMapAfterDataUpdate();
// Builds the map from data already read (the tests' fixtures and the load both use it).
void MapObject_Build(MapObject& map, int32_t id, MapData data);
// Takes tile set set of the game's list: its images, flags and tags. False when there is none.
bool MapObject_UseTileSet(MapObject& map, int set);
// The map's size in tiles.
int32_t MapObject_Width(const MapObject& map);
int32_t MapObject_Height(const MapObject& map);
int MapObject_TileAt(const MapObject& map, int x, int y, int layer);
bool MapObject_IsPassable(const MapObject& map, int x, int y, int dir, int unit);
bool MapObject_IsPassableAt(const MapObject& map, int x, int y);
bool MapObject_IsCounterNear(const MapObject& map, int x, int y);
int MapObject_TileInfo(const MapObject& map, int x, int y);
void MapObject_StartScroll(MapObject& map, int dx, int dy, int speed);
void MapObject_UpdateScroll(MapObject& map);
void MapObject_UpdateShake(MapObject& map);
void MapObject_Update(MapObject& map);
void MapObject_RefreshEvents(MapObject& map);
Game_Event* MapObject_FindEvent(MapObject& map, int32_t id);

// Movement.
bool Game_Character_CanStep(const Game_Character& c, int x, int y, int dir);
bool Game_Character_Step(Game_Character& c, int dir, bool turn);
// One step in a fixed direction, turning first when turn is set; true when the character moved.
bool Game_Character_StepDown(Game_Character& c, bool turn);
bool Game_Character_StepLeft(Game_Character& c, bool turn);
bool Game_Character_StepRight(Game_Character& c, bool turn);
bool Game_Character_StepUp(Game_Character& c, bool turn);
bool Game_Character_StepDownLeft(Game_Character& c, bool turn);
bool Game_Character_StepDownRight(Game_Character& c, bool turn);
bool Game_Character_StepUpLeft(Game_Character& c, bool turn);
bool Game_Character_StepUpRight(Game_Character& c, bool turn);
bool Game_Character_StepRandom(Game_Character& c);
bool Game_Character_StepTowardPlayer(Game_Character& c);
bool Game_Character_StepAway(Game_Character& c);
bool Game_Character_StepToward(Game_Character& c, bool byCharacter, int a, int b);
bool Game_Character_StepBackward(Game_Character& c);
bool Game_Character_Jump(Game_Character& c, int dx, int dy);
void Game_Character_Face(Game_Character& c, int dir);
void Game_Character_TurnClockwise(Game_Character& c);
void Game_Character_TurnCounterClockwise(Game_Character& c);
void Game_Character_FacePlayer(Game_Character& c);
void Game_Character_FaceAwayFromPlayer(Game_Character& c);
void Game_Character_FaceAngle(Game_Character& c, int dx, int dy);
void Game_Character_MoveByPixels(Game_Character& c, int dx, int dy);
void Game_Character_RecordStep(Game_Character& c, int dir);
// Scrolls the map so that the player's screen position stays at the camera's, after a move of
// (qx, qy) quarter pixels.
void MoveCameraWithPlayer(const Game_Character& c, int qx, int qy);
bool IsTileFreeOfEvents(int x, int y);
int DiagonalFacing(const Game_Character& c, int dir);
// Loop-aware half-tile distances from the character to a target.
void LoopDistance(int x, int y, int tx, int ty, int& dx, int& dy);

// Events.
void Game_Event_Init(Game_Event& event, int32_t mapId, const MapEventData& data);
// Chooses the event's active page (its Refresh).
void Game_Event_Refresh(Game_Event& event);
void Game_Event_UpdateAll(Game_Event& event);
// A step in the direction (numpad) that first lets the event touch the player on the cell ahead.
bool Game_Event_Step(Game_Event& event, int dir, bool turn);
bool Game_Event_StepDown(Game_Event& event, bool turn);
bool Game_Event_StepLeft(Game_Event& event, bool turn);
bool Game_Event_StepRight(Game_Event& event, bool turn);
bool Game_Event_StepUp(Game_Event& event, bool turn);
bool Game_Event_StepDownLeft(Game_Event& event, bool turn);
bool Game_Event_StepDownRight(Game_Event& event, bool turn);
bool Game_Event_StepUpLeft(Game_Event& event, bool turn);
bool Game_Event_StepUpRight(Game_Event& event, bool turn);
bool Game_Event_StepRandom(Game_Event& event);
bool Game_Event_StepTowardPlayer(Game_Event& event);
bool Game_Event_StepForward(Game_Event& event);
bool Game_Event_TileCheck(const Game_Event& event);
bool Game_Event_CheckTouchRange(Game_Event& event);
void CheckEventTouchPlayer(Game_Event& event, int tx, int ty);
void Game_Event_RequestStart(Game_Event& event);
bool Game_Event_HasCommands(const Game_Event& event);
bool Game_Event_Erasing(const Game_Event& event);

// Player and followers.
void Game_Player_Update(Game_Player& player, bool input, bool update);
void Game_Player_UpdateFollowers(Game_Player& player);
void Game_Player_ResetFollowers(Game_Player& player);
bool CheckTouchEventsHere(const bool (&kinds)[5]);
bool CheckEventsAhead(const bool (&kinds)[5]);
bool CheckEventsAt(int x, int y, int dir);

// The input the player is steered by this frame: the direction codes and the decide key.
struct PlayerInput {
  int direction8 = 0, direction4 = 0;
  bool decidePressed = false;
  // The decide key group and the direction key groups (down, left, right, up) may be disabled.
  bool decideEnabled = true;
  bool downEnabled = true, leftEnabled = true, rightEnabled = true, upEnabled = true;
  // Flags of the message, transfer and screen code that hold the player still.
  bool blocked = false;
};
inline PlayerInput ThePlayerInput;

// Save pieces. A read stops at the rows a save of an older version lacks; a short piece marks the
// buffer overrun and answers false.
void Game_Character_WriteSave(const Game_Character& c, std::vector<uint8_t>& out);
bool Game_Character_ReadSave(Game_Character& c, DataReadBuffer& buffer, int version);
void Game_Player_WriteSave(const Game_Player& p, std::vector<uint8_t>& out);
bool Game_Player_ReadSave(Game_Player& p, DataReadBuffer& buffer, int version);
void MapObject_WriteSave(const MapObject& map, std::vector<uint8_t>& out);
// With reload the map named by the save is loaded first and the save laid over it.
bool MapObject_RestoreFromSave(MapObject& map, DataReadBuffer& buffer, int version, bool reload);
// A load: the running map becomes the saved one, its file loaded and the map section of a save of
// that format laid over it.
void MapObject_RestoreLive(MapObject& live, DataReadBuffer& section, int version);

// Move routes.
void RunMoveRoute(Game_Character& c);
void RunEventMoveRoute(Game_Event& event);
