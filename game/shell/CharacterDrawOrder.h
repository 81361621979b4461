// The order in which the map view draws characters and the middle tile layer: characters are
// sorted into rows a few pixels high, and the middle layer of each tile row is drawn between the
// character rows, so that a character stands in front of the tiles of the rows above its feet and
// behind those below.
#pragma once
#include <cstdint>
#include <vector>

// Character codes: a map event's index (0 and above), the player, and followers 0 to 4.
inline constexpr int PlayerCode = -10;
inline constexpr int FollowerCode(int follower) { return -11 - follower; }
// Tile-row codes: -1000 - r draws the middle layer of tile row r; rows above the map draw nothing.
inline constexpr int TileRowCode(int row) { return -1000 - row; }
inline constexpr int RowAboveMapCode = -998;
inline constexpr int DrawOrderEnd = -1;

// One character as the draw order sees it.
struct DrawOrderCharacter {
  int32_t sortY = 0;          // screen y used for sorting
  int32_t graphicHeight = 0;  // pixels
  bool drawBelow = false;     // drawn before the tile rows
  bool drawAbove = false;     // drawn after the tile rows and above the others
};

// What the order depends on besides the characters.
struct DrawOrderView {
  int screenHeight = 480, screenScale = 1, tileSize = 16;
  int mapHeight = 15;  // tiles
  bool loopY = false;
  bool zoomSwitch = false;  // the map is drawn zoomed
  int tileImageMode = 0;
  int zoomPercent = 100;
  int* zoomScrollValue = nullptr;  // the run state's value, adjusted by the build
};

// Rows of draw-order units per tile: a tile is 8 rows high, 12 at a tile size of 48.
int DrawOrderRowUnit(int tileSize);

class CharacterDrawOrder {
 public:
  explicit CharacterDrawOrder(int tileSize = 16) : rowUnit(DrawOrderRowUnit(tileSize)) {}

  // Sorts the characters into the three lists. The followers are given follower 0 first.
  void Build(const DrawOrderView& view, const std::vector<DrawOrderCharacter>& events, const DrawOrderCharacter& player,
             const std::vector<DrawOrderCharacter>& followers);
  // The next character or tile-row code for a screen whose first map row lies at pixel y; -1 when
  // everything was returned.
  int Next(int y);

  int rowUnit;
  int rowOffset = 0;
  int extraRows = 0;
  std::vector<std::vector<int>> lists[3];

 private:
  DrawOrderView view_;
  int list_ = 0, row_ = 0, position_ = 0;
  bool tileRowDone_ = false;  // the tile row of the current row was returned
};

// The map view's two calls: the order built once per drawn map, then walked code by code.
void BuildCharacterDrawOrder(CharacterDrawOrder& order, const DrawOrderView& view,
                             const std::vector<DrawOrderCharacter>& events, const DrawOrderCharacter& player,
                             const std::vector<DrawOrderCharacter>& followers);
int NextCharacterInRow(CharacterDrawOrder& order, int y);
