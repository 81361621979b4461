// Stand-in for the drawing of the map and its characters: the real one comes with the map-drawing
// module. The map and its characters themselves are the maps and characters module's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/map/MapObject.h"

inline void SetFogImage(MapObject&) {}
inline void SetPanoramaImage(MapObject&) {}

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
