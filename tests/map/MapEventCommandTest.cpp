#include "MapTestSupport.h"

#include <algorithm>

#include "game/data/VariableStore.h"
#include "game/events/MapTileCommand.h"
#include "game/map/LiveMapAccess.h"
#include "game/shell/GameInput.h"
#include "game/shell/RunState.h"

namespace VD_UNITY_ID {

// The map tile command and the variable operation+ command run through the interpreter on the
// fixture map.
class MapEventCommandTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    SetEventMap(&TheLiveMapAccess());
    savedVersion = GameBasicData.numbers;
    GameBasicData.numbers.resize(std::max<size_t>(GameBasicData.numbers.size(), NumberVersion + 1));
    GameBasicData.numbers[NumberVersion] = 300;
    savedUtf8 = GameBasicData.textsAreUtf8;
    GameBasicData.textsAreUtf8 = 1;
    savedScene = LinkedRunState().Scene;
    LinkedRunState().Scene = 1;
    savedStore = LiveVariableStore();
    LiveVariableStore().owner = &LiveSystemState();
    LiveVariableStore().Reset();
    LiveVariableStore().numberSets[0].assign(100, 0);
  }
  void TearDown() override {
    SetEventMap(nullptr);
    LinkedRunState().Scene = savedScene;
    LiveVariableStore() = savedStore;
    GameBasicData.numbers = savedVersion;
    GameBasicData.textsAreUtf8 = savedUtf8;
    MapFixture::TearDown();
  }
  // codeAndArguments: the command code, then its integer arguments.
  static EventCommand Command(std::vector<int32_t> codeAndArguments) {
    EventCommand c;
    c.intArguments = std::move(codeAndArguments);
    return c;
  }
  void Run(std::vector<EventCommand> commands, int32_t eventId = -1) {
    commands.push_back(Command({-1}));
    list = std::move(commands);
    interpreter = EventInterpreter();
    interpreter.Start(&list, 1, eventId, -1);
    interpreter.Run();
  }
  // Paints chip on layer (1-3) over the rectangle.
  void Paint(int layer, int x, int y, int w, int h, int32_t chip) { Run({Command({242, layer, x, y, w, h, chip})}); }
  int32_t Cell(int layer, int x, int y) const { return TheMapObject.data.Chip(layer, x, y); }

  std::vector<EventCommand> list;
  EventInterpreter interpreter;
  std::vector<int16_t> savedVersion;
  int savedUtf8 = -1;
  int savedScene = 0;
  VariableStore savedStore;
};

TEST(AutotileShapeCodeTest, QuarterDigitsFromTheNeighbours) {
  std::array<bool, 9> all{};
  all.fill(true);
  EXPECT_EQ(AutotileShapeCode(all), 4444);
  EXPECT_EQ(AutotileShapeCode({}), 0);
  // Only the cell to the right and the row below with its corner: the top-left corner of a block.
  EXPECT_EQ(AutotileShapeCode({false, false, false, false, true, true, false, true, true}), 214);
  // Both sides but not the diagonal.
  EXPECT_EQ(AutotileShapeCode({false, true, false, true, true, true, false, true, false}), 3333);
}

TEST_F(MapEventCommandTest, PaintingAutotilesRepairsTheirShapes) {
  Paint(2, 1, 1, 1, 1, 3);
  EXPECT_EQ(Cell(1, 1, 1), 400000) << "alone among other tiles";
  Paint(2, 5, 5, 3, 3, 3);
  EXPECT_EQ(Cell(1, 6, 6), 404444) << "the centre of the block";
  EXPECT_EQ(Cell(1, 5, 5), 400214) << "the top-left corner";
  EXPECT_EQ(Cell(1, 7, 7), 404120) << "the bottom-right corner";
  Paint(2, 0, 0, 1, 1, 3);
  EXPECT_EQ(Cell(1, 0, 0), 404120) << "outside the map matches on the top and left";
  Paint(2, 5, 5, 1, 1, 8);
  EXPECT_EQ(Cell(1, 5, 5), 0) << "base tile 32 stores 0";
  EXPECT_EQ(Cell(1, 6, 6), 403444) << "the neighbour loses the painted-over corner";
}

TEST_F(MapEventCommandTest, RectanglesAreClippedAndBadArgumentsChangeNothing) {
  const int w = TheMapObject.width, h = TheMapObject.height;
  Paint(1, w - 2, h - 1, 5, 5, 9);
  EXPECT_EQ(Cell(0, w - 1, h - 1), 9 + 24 - 32);
  Paint(1, w, 0, 2, 2, 9);
  Paint(0, 2, 2, 1, 1, 9);
  Paint(4, 2, 2, 1, 1, 9);
  Paint(1, 2, 2, -3, 2, 9);
  EXPECT_EQ(Cell(0, 2, 2), OpenChip);
  EXPECT_EQ(Cell(0, 0, 0), OpenChip);
}

// A tile number from a variable is read in the old numbering (16 and above stand 16 lower) by the
// tile flag command and the map tile command alike: in game data before version 230 or whose texts
// are not UTF-8.
TEST_F(MapEventCommandTest, TileNumbersFromVariablesFollowOneNumbering) {
  constexpr int32_t Chip = 2000001, Tile = 2000002;
  struct Case {
    int version, utf8;
    size_t flagged;   // the tile flag that chip number 20 sets
    int32_t painted;  // what tile number 40 paints on layer 1
  };
  const Case cases[] = {{300, 1, 20, 40 - 32}, {300, 0, 36, 56 - 32}, {229, 1, 36, 56 - 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + (c.utf8 ? ", UTF-8" : ", code page"));
    GameBasicData.numbers[NumberVersion] = static_cast<int16_t>(c.version);
    GameBasicData.textsAreUtf8 = c.utf8;
    TheMapObject.tileFlags.assign(64, 0);
    LiveVariableStore().WriteVariable(Chip, 20);
    LiveVariableStore().WriteVariable(Tile, 40);
    Run({Command({240, Chip, 0x7}), Command({242, 1, 3, 3, 1, 1, Tile})});
    EXPECT_EQ(TheMapObject.tileFlags[c.flagged], 0x7);
    EXPECT_EQ(std::count(TheMapObject.tileFlags.begin(), TheMapObject.tileFlags.end(), 0x7), 1);
    EXPECT_EQ(Cell(0, 3, 3), c.painted);
  }
}

class VariablePlusTest : public MapEventCommandTest {
 protected:
  static constexpr int32_t Target = 2000010;
  int32_t Read(int32_t kind, int32_t op, int32_t a3, int32_t a4, int32_t extra = 0, int32_t start = 0) {
    LiveVariableStore().WriteVariable(Target, start);
    Run({Command({124, Target, kind << 12 | op << 8 | extra, a3, a4})}, 7);
    return LiveVariableStore().ReadVariable(Target);
  }
};

TEST_F(VariablePlusTest, ItemsAcrossKinds) {
  BuildMap(12, 9, {EventAt(7, 3, 4, 0, false, "a.png"), EventAt(8, 6, 2, 0, false, "b.png")});
  MapObject_RefreshEvents(TheMapObject);
  Game_Character_PlaceAt(ThePlayer, 5, 6, false);
  ThePlayer.direction = 4;
  TheMapObject.data.SetChip(2, 6, 2, 3);
  TheMapObject.events[1].eraseLength = 10;
  const Kept<GameInput> keptInput{TheGameInput};
  TheGameInput.wheel = -2;
  TheGameInput.mouseDX = 13;
  TheGameInput.mouseDY = -4;
  struct Case {
    int kind, a3, a4, extra;
    int32_t expected;
    const char* what;
  };
  const Case cases[] = {
      {1, -2, 0, 0, 5, "player X in tiles"},
      {1, -2, 3, 0, 12, "player Y in half tiles"},
      {1, -2, 5, 0, 4, "player direction"},
      {1, -2, 10, 0, PlayerCharacterId, "player id"},
      {1, -1, 0, 0, 3, "this event's X"},
      {1, -1, 12, 0, 1, "this event's page number"},
      {1, 99, 0, 0, -1, "no such event"},
      {2, 3, 4, 1 << 16, 7, "the event standing there"},
      {2, 6, 2, 1 << 16, -1, "an event being erased is not found"},
      {2, 6, 2, 7 << 16, 3 + 32, "the tile of layer 2"},
      {2, 6, 2, 4 << 16, 3 + 32, "the top-most tile"},
      {2, 12, 5, 1 << 16, -1, "outside the map"},
      {3, 15, 0, 0, 12, "map width"},
      {3, 16, 0, 0, 9, "map height"},
      {3, 14, 0, 0, 7, "this event's id"},
      {3, 26, 0, 0, 2, "event count"},
      {3, 10, 0, 0, -2, "the wheel"},
      {3, 11, 0, 0, 13, "the second wheel value: the mouse's move across"},
      {3, 12, 0, 0, -4, "the third wheel value: the mouse's move down"},
      {4, 5, 9, 0, 0, "a missing picture is not shown"},
      {4, 5, 0, 0, -1, "a missing picture's X"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.kind, 0, c.a3, c.a4, c.extra), c.expected) << c.what;
  EXPECT_GT(Read(3, 0, 22, 0), 0) << "working set in MiB";
  EXPECT_GT(Read(3, 0, 23, 0), 0) << "available memory in MiB";
}

// A whole tile blocks as the tiles block a character standing on it: both lower quarters, and
// with the whole-tile step any blocked quarter. A half tile is the one cell.
TEST_F(VariablePlusTest, AWholeTileIsTestedUnderBothFeet) {
  BuildMap(12, 9, {});
  constexpr int32_t UpperLeftChip = 20;
  SetFlags(UpperLeftChip, 0x20 | 0x8);
  SetTile(2, 4, 4, QuarterChip);     // lower-right quarter blocked
  SetTile(2, 6, 4, UpperLeftChip);
  SetTile(2, 8, 4, BlockedChip);
  struct Case {
    int x, y, extra;
    uint8_t wholeStep;
    int32_t item2, item3;
    const char* what;
  };
  const int halfTiles = 1 << 5;
  const Case cases[] = {
      {4, 4, 0, 0, 1, 1, "the right foot stands on the blocked quarter"},
      {8, 9, halfTiles, 0, 0, 0, "the left half of the lower row is open"},
      {9, 9, halfTiles, 0, 1, 1, "the right half of the lower row is blocked"},
      {6, 4, 0, 0, 0, 0, "an upper quarter is not under the feet"},
      {6, 4, 0, 1, 1, 1, "the whole-tile step counts every quarter"},
      {8, 4, 0, 0, 1, 1, "a blocked tile"},
      {2, 2, 0, 0, 0, 0, "open floor"},
      {12, 2, 0, 0, 1, 1, "outside the map"},
  };
  for (const Case& c : cases) {
    GameBasicData.optionBytes[OptionDoubleMoveUnit] = c.wholeStep;
    EXPECT_EQ(Read(2, 0, c.x, c.y, 2 << 16 | c.extra), c.item2) << c.what;
    EXPECT_EQ(Read(2, 0, c.x, c.y, 3 << 16 | c.extra), c.item3) << c.what;
  }
  GameBasicData.optionBytes[OptionDoubleMoveUnit] = 0;
  BuildMap(12, 9, {EventAt(7, 2, 2, 0, false, "a.png")});
  MapObject_RefreshEvents(TheMapObject);
  EXPECT_EQ(Read(2, 0, 2, 2, 2 << 16), 0);
  EXPECT_EQ(Read(2, 0, 2, 2, 3 << 16), 1) << "an event stands there";
}

// On screen: the position keeps its sign through the remainder, so a character drawn past the left
// edge by more than a tile is off screen, not wrapped round to the right.
TEST_F(VariablePlusTest, OnScreenKeepsTheSignOfThePosition) {
  BuildMap(12, 9, {});
  Game_Character_PlaceAt(ThePlayer, 0, 3, false);
  ThePlayer.drawOffsetX = 0;
  const int base = Game_Character_ScreenX(ThePlayer, false), t = CharacterTileSize();
  struct Case {
    int screenX;
    int32_t expected;
  };
  for (const Case& c : {Case{0, 1}, Case{1 - t, 1}, Case{-t, 0}, Case{-t - 13, 0}, Case{-3 * t, 0}}) {
    ThePlayer.drawOffsetX = c.screenX - base;
    ASSERT_EQ(Game_Character_ScreenX(ThePlayer, false), c.screenX);
    EXPECT_EQ(Read(1, 0, -2, 11), c.expected) << c.screenX;
  }
}

TEST_F(VariablePlusTest, OperatorsSaturate) {
  struct Case {
    int op;
    int32_t start;
    int extra;
    int32_t expected;
  };
  // The read value is the map width, 30; then 0 through a missing picture's item 9.
  const Case cases[] = {
      {1, 1999999990, 0, 2000000000}, {1, 1999999990, 1, 999999}, {2, -1999999990, 0, -2000000000},
      {3, 100, 0, 3000},              {4, 95, 0, 3},              {5, 95, 0, 5},
      {6, 12, 0, 30},                 {7, 12, 0, 12},             {8, -5, 0, 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Read(3, c.op, 15, 0, c.extra, c.start), c.expected) << "operator " << c.op;
  EXPECT_EQ(Read(4, 4, 1, 9, 0, 77), 77) << "division by a read 0 divides by 1";
  EXPECT_EQ(Read(4, 5, 1, 9, 0, 77), 0) << "remainder by a read 0";
}

}  // namespace
