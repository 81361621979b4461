/*
 * Paints a rectangle of one tile on a map layer, then reshapes the autotiles in and around it so
 * that their borders join. The command writes the cells first, and only then derives each border
 * shape from the neighbours, since the shapes depend on the finished rectangle.
 */
#include "MapTileCommand.h"

#include <algorithm>

#include "EventInterpreter.h"
#include "game/data/ChipNumber.h"
#include "game/data/SystemState.h"
#include "game/map/MapObject.h"
#include "game/map/TileSetImages.h"
#include "game/events/CommandArgument.h"

namespace {

int QuarterDigit(bool vertical, bool horizontal, bool diagonal) {
  if (!vertical && !horizontal) return 0;
  if (!horizontal) return 1;
  if (!vertical) return 2;
  return diagonal ? 4 : 3;
}

}  // namespace

int32_t AutotileShapeCode(const std::array<bool, 9>& m) {
  const int topLeft = QuarterDigit(m[1], m[3], m[0]);
  const int topRight = QuarterDigit(m[1], m[5], m[2]);
  const int bottomLeft = QuarterDigit(m[7], m[3], m[6]);
  const int bottomRight = QuarterDigit(m[7], m[5], m[8]);
  // If only the cell above matches, both top quarters are 1 and both bottom ones 0, giving 1100.
  return topLeft * 1000 + topRight * 100 + bottomLeft * 10 + bottomRight;
}

void EventInterpreter::MapTileCommand() {
  const EventCommand& c = *currentCommand;
  const int layer = ResolveIntArgument(Argument(c, 1)) - 1;
  const int x = ResolveIntArgument(Argument(c, 2)), y = ResolveIntArgument(Argument(c, 3));
  int w = ResolveIntArgument(Argument(c, 4)), h = ResolveIntArgument(Argument(c, 5));
  int32_t tile = ResolveIntArgument(Argument(c, 6));
  // The raw argument decides, not the resolved value: below 1000000 it goes through
  // ConvertChipNumber, otherwise old numbering shifts values from 16 up by 16.
  if (Argument(c, 6) < 1000000) {
    tile = ConvertChipNumber(tile);
  } else if (UsesOldChipNumbers() && tile >= 16) {
    tile += 16;
  }
  MapObject& map = TheMapObject;
  const int width = map.data.LayerWidth(), height = map.data.LayerHeight();
  if (layer < 0 || layer > 2 || tile < 0 || tile >= static_cast<int32_t>(map.tileFlags.size())) return;
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  w = std::min(w, width - x);
  h = std::min(h, height - y);
  // Tile 40 is stored as 8. Tile 5 becomes 604444: kind 6 with all four quarters fully joined.
  const int32_t painted = tile >= 32 ? tile - 32 : (tile + 1) * 100000 + 4444;
  for (int cx = x; cx < x + w; ++cx)
    for (int cy = y; cy < y + h; ++cy) map.data.SetChip(layer, cx, cy, painted);

  for (int cx = std::max(x - 1, 0); cx < std::min(width, x + w + 1); ++cx)
    for (int cy = std::max(y - 1, 0); cy < std::min(height, y + h + 1); ++cy) {
      // Inner cells have only painted neighbours, so their 4444 is already right; the rim and the
      // ring around it remain.
      if (x < cx && cx < x + w - 1 && y < cy && cy < y + h - 1) continue;
      const int32_t v = map.data.Chip(layer, cx, cy);
      const int32_t kind = v / 100000;
      // Plain chips (kind 0) and tile 0 (kind 1) get no shape.
      if (kind < 2) continue;
      std::array<bool, 9> matches{};
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = cx + dx, ny = cy + dy;
          // Beyond the map counts as a match, so autotiles run on over its edge.
          const bool outside = nx < 0 || ny < 0 || nx >= width || ny >= height;
          matches[size_t((dy + 1) * 3 + dx + 1)] = outside || map.data.Chip(layer, nx, ny) / 100000 == kind;
        }
      // Only the last five digits change, never the kind, so cells visited later still compare
      // correctly.
      map.data.SetChip(layer, cx, cy, kind * 100000 + AutotileShapeCode(matches));
    }
  if (LiveSystemState().tileImageMode == 1) ImageTileRebuildRequested = true;
}
