// The three tile passes of a frame around the character rows, and the visible window they share.
#pragma once
#include <cstdint>
#include <functional>

struct TileSetImages;

// Computed by the first pass of a frame; the map view marks it stale (-99,999) before pass 0.
struct TileWindow {
  static constexpr int32_t Stale = -99999;
  int32_t firstColumn = Stale, firstRow = 0, columnEnd = 0, rowEnd = 0;
  int32_t columnGridOffset = 1, rowGridOffset = 2;
};
inline TileWindow TheTileWindow;

// pass 0 before the characters, 1 for one map row among them, 2 above them; row is used by pass 1.
void DrawTiles(TileSetImages& images, int pass, int row);
void DrawImageTiles(TileSetImages& images, int pass, int row);

// A negative tile code ends the game after its report; tests replace the ending.
inline std::function<void()> TileDrawFatalExit;
