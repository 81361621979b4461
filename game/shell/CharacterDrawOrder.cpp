#include "CharacterDrawOrder.h"

#include <algorithm>

namespace {

int FloorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int FloorMod(int a, int b) { return a - FloorDiv(a, b) * b; }

}  // namespace

int DrawOrderRowUnit(int tileSize) { return tileSize == 48 ? 4 : std::max(1, tileSize / 8); }

void CharacterDrawOrder::Build(const DrawOrderView& view, const std::vector<DrawOrderCharacter>& events,
                               const DrawOrderCharacter& player, const std::vector<DrawOrderCharacter>& followers) {
  view_ = view;
  const int ts = std::max(1, view.tileSize);
  const int u = rowUnit;
  const int perTile = std::max(1, ts / u);
  const int h = view.screenHeight / std::max(1, view.screenScale);
  const int screenRows = h / ts;
  int extra = screenRows + 2;
  int rows = perTile * (view.mapHeight + 1);
  if (view.mapHeight <= screenRows) rows += 2 * perTile;

  rowOffset = 0;
  const int zoom = std::max(1, view.zoomPercent);
  int localZoomValue = 0;
  int& zoomValue = view.zoomScrollValue ? *view.zoomScrollValue : localZoomValue;
  if (view.zoomSwitch) {
    if (zoomValue >= 0) zoomValue = -1;
    rowOffset = std::max(0, -(zoomValue * ts / u));
    extra = std::max(extra, h * 100 / zoom / ts + 200 / zoom);
  }
  if (view.tileImageMode == 1) {
    if (zoomValue > -1) zoomValue = -1;
    rowOffset = -(zoomValue * ts / u);
    extra = h * 100 / zoom / ts + 200 / zoom;
  }

  for (auto& list : lists) list.assign(rows + rowOffset + 1, {});
  extraRows = extra + 1;

  // A character's row counts from the top of the screen; one above the screen sorts first.
  auto rowOf = [&](const DrawOrderCharacter& c) { return (c.sortY / u) % rows + rowOffset; };
  // The range is the build's own count of extra rows; the stored count is one more.
  auto inRange = [&](const DrawOrderCharacter& c) {
    return perTile * (c.graphicHeight / ts + extra) >= (c.sortY / u) % rows;
  };
  auto enter = [&](int list, int row, int code) { lists[list][std::max(0, row)].push_back(code); };

  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].drawBelow && !events[i].drawAbove && inRange(events[i])) enter(0, rowOf(events[i]), int(i));
  for (size_t i = 0; i < events.size(); ++i)
    if (!events[i].drawBelow && !events[i].drawAbove && inRange(events[i])) enter(1, rowOf(events[i]), int(i));

  // Followers go before the player, so within one row the player stands in front of them.
  const int playerList = player.drawAbove ? 2 : player.drawBelow ? 0 : 1;
  for (int k = std::min<int>(4, int(followers.size()) - 1); k >= 0; --k) {
    // The follower's own sort-y row, before the rows added above the map.
    const int sortRow = (followers[k].sortY / u) % rows;
    if (sortRow >= -1 && inRange(followers[k])) enter(playerList, rowOf(followers[k]), FollowerCode(k));
  }
  enter(playerList, rowOf(player), PlayerCode);

  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].drawAbove && inRange(events[i])) enter(2, rowOf(events[i]), int(i));

  list_ = row_ = position_ = 0;
  tileRowDone_ = false;
}

int CharacterDrawOrder::Next(int y) {
  const int ts = std::max(1, view_.tileSize);
  const int u = rowUnit;
  const int perTile = std::max(1, ts / u);
  const int h = view_.screenHeight / std::max(1, view_.screenScale);
  int margin = 30;
  if (view_.zoomSwitch) {
    const int zoom = std::max(1, view_.zoomPercent);
    margin = std::max(margin, h * 100 / zoom / ts + 3000 / zoom);
  }
  const int rowsToWalk = (h / ts + margin) * ts / u;
  // Tile rows begin where the map's pixel row is a multiple of the tile size.
  const int phase = FloorMod(-FloorDiv(y, u), perTile);

  while (list_ < 3) {
    const int rows = std::min<int>(int(lists[list_].size()), rowsToWalk);
    if (row_ >= rows) {
      ++list_;
      row_ = position_ = 0;
      tileRowDone_ = false;
      continue;
    }
    if (list_ == 1 && !tileRowDone_) {
      tileRowDone_ = true;
      if (FloorMod(row_, perTile) == phase) {
        // The tile rows of the draw order plus the whole tile rows the screen is scrolled by: while
        // the scroll stands between tile rows this is the row whose lower edge lies here, so the
        // partly shown top row has its place before the characters below it.
        int tileRow = FloorDiv(row_ - rowOffset, perTile) + FloorDiv(y, ts);
        if (view_.loopY && view_.mapHeight > 0) tileRow = FloorMod(tileRow, view_.mapHeight);
        return tileRow < 0 ? RowAboveMapCode : TileRowCode(tileRow);
      }
    }
    const std::vector<int>& row = lists[list_][row_];
    if (position_ < int(row.size())) return row[position_++];
    ++row_;
    position_ = 0;
    tileRowDone_ = false;
  }
  return DrawOrderEnd;
}

void BuildCharacterDrawOrder(CharacterDrawOrder& order, const DrawOrderView& view,
                             const std::vector<DrawOrderCharacter>& events, const DrawOrderCharacter& player,
                             const std::vector<DrawOrderCharacter>& followers) {
  order.Build(view, events, player, followers);
}

int NextCharacterInRow(CharacterDrawOrder& order, int y) { return order.Next(y); }
