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
};

struct Game_Event : Game_Character {
  int32_t id = 0;
};

struct Game_Player : Game_Character {
  std::vector<Game_Character> party;  // member 1 first
  int32_t pixelX = 0, pixelY = 0;     // where it is drawn
  int32_t tilePixelX = 0, tilePixelY = 0;  // where its tile lies
  uint8_t betweenTiles = 0;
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
