// Stand-in for the current map and its characters: the real ones come with the maps and
// characters module. Only what the variables and system variables read and write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Game_Character {
  int32_t fineX = 0, fineY = 0;  // half tiles
  int32_t height = 0;            // pixels
  std::vector<uint8_t> shadow;   // the first byte is the shadow number
  int16_t direction = 2;         // 1-9 as on a numeric keypad
  uint8_t eightDirection = 0;
  int32_t pixelOffsetX = 0, pixelOffsetY = 0;
  std::string graphicName;
  // Draw layers: drawn before the tile rows, or after them above the others.
  uint8_t drawBelow = 0, drawAbove = 0;
  int32_t graphicHeight = 0;  // pixels, for the draw order's range test
  uint8_t hasDrawRecord = 0;  // a draw record of the map view is bound to it
};

struct Game_Event : Game_Character {
  int32_t id = 0;
};

struct Game_Player : Game_Character {
  std::vector<Game_Character> party;  // member 1 first
  std::vector<Game_Character> followers = std::vector<Game_Character>(5);
  int32_t pixelX = 0, pixelY = 0;     // where it is drawn
  int32_t tilePixelX = 0, tilePixelY = 0;  // where its tile lies
  uint8_t betweenTiles = 0;
  // Set by the title reset from the basic data: the movement flag, the step unit (2 moves by two
  // units instead of one) and the animation pattern it stands on now and at rest.
  uint8_t movementFlag = 0;
  int32_t moveUnit = 1;
  int16_t pattern = 1, restingPattern = 1;
};

struct MapObject {
  int32_t currentMap = -1;
  int32_t width = 20, height = 15;  // tiles
  uint8_t loopX = 0, loopY = 0;
  int32_t scrollX = 0, scrollY = 0;  // pixels x 4
  std::vector<Game_Event> events;
  bool fogShown = false, panoramaShown = false;
  std::string fogFileName, panoramaFileName;
};

inline MapObject TheMapObject;
inline Game_Player ThePlayer;

inline Game_Event* MapObject_FindEvent(MapObject& map, int32_t id) {
  for (Game_Event& event : map.events)
    if (event.id == id) return &event;
  return nullptr;
}

// The real move tests passability at every half-tile boundary.
inline void Game_Character_MoveByPixels(Game_Character& character, int32_t dx, int32_t dy) {
  character.pixelOffsetX += dx;
  character.pixelOffsetY += dy;
}

inline void Game_Character_SetGraphic(Game_Character& character, const std::string& name) { character.graphicName = name; }

inline void SetFogImage(MapObject&) {}
inline void SetPanoramaImage(MapObject&) {}

// The screen y by which characters are sorted for drawing: the feet's row on the screen.
inline int32_t Game_Character_SortY(const Game_Character& character, int tileSize, const MapObject& map) {
  return character.fineY * tileSize / 2 + character.pixelOffsetY - map.scrollY / 4;
}

// The draw record of one character: its sprite state and the draw-order code of the character it
// draws (a map event's index, the player's or a follower's code). The title reset, a load and a
// map change replace the characters, so a record keeps the code and finds its character again each
// time it draws.
struct MapRenderBase {
  static constexpr int32_t NoCharacter = -1;
  int32_t characterCode = NoCharacter;
  std::string graphicName;
  MapRenderBase() = default;
  MapRenderBase(int32_t code, const Game_Character& bound) : characterCode(code), graphicName(bound.graphicName) {}
};
inline void MapRenderBase_Draw(MapRenderBase&, const Game_Character&) {}
inline void LoadCharacterGraphics(MapRenderBase&) {}

// The current tile set's images and per-tile draw values.
struct TileSetImages {
  std::vector<std::string> imageNames;
  std::vector<int> graphs;
  std::vector<int32_t> drawValues[3] = {std::vector<int32_t>(40000), std::vector<int32_t>(40000),
                                        std::vector<int32_t>(40000)};
};
inline TileSetImages TileSetImages_ForCurrentTileSet() { return TileSetImages(); }
inline void TileSetImages_Refresh(TileSetImages&) {}

// A panorama or fog layer's scroll state.
struct ScrollRecord {
  int graph = -1, secondGraph = -1;
  int32_t x = 0, y = 0, speedX = 0, speedY = 0;
};
inline ScrollRecord* PanoramaRecord = nullptr;
inline ScrollRecord* FogRecord = nullptr;
inline int32_t MapScrollValue = 0;
inline int32_t PlayerDrawRecordBound = 0;

inline bool MapUsesMasking = false;
// Layer passes: 0 lower, 1 middle by row, 2 upper; a row of -1 draws them all.
inline void DrawTiles(TileSetImages&, int pass, int row) {}
inline void DrawPanorama(ScrollRecord&) {}
inline void DrawFog(ScrollRecord&) {}
// The map drawn zoomed, and the zoom percentage.
inline bool MapZoomSwitch = false;
inline int32_t MapZoomPercent = 100;
inline void ReloadMapAfterDataUpdate() {}
