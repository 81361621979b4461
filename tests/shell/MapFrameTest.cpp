// The map's layers as a game sets them through its events, played through the running game's
// frame: image tiles from the map-settings command, the map mask, the panorama and the fog by
// file, by system string and by number, a character's opacity fade with a shadow beside it, and
// the player a new game starts with.
#include "SmallGame.h"
#include "game/data/DataReadBuffer.h"
#include "game/data/SaveFile.h"
#include "game/shell/TitleResetSteps.h"

namespace smallgame {
namespace VD_UNITY_ID {

// Colours that differ from pixel to pixel, with the key colour where `hole` says.
std::function<uint32_t(int, int)> Pattern(uint32_t salt, bool (*hole)(int, int) = nullptr) {
  return [salt, hole](int x, int y) -> uint32_t {
    if (hole && hole(x, y)) return KeyColor;
    return ((x * 29 + salt * 53) & 0xFF) << 16 | ((y * 31 + salt * 11) & 0xFF) << 8 | ((x * y + salt * 7) & 0xFF);
  };
}

int Mod(int a, int b) { return (a % b + b) % b; }

// ---- image tiles ----

TEST_F(SmallGameTest, ImageTilesDrawTheImagesTheMapSettingsCommandLists) {
  const FixtureImage grass(T, T, Pattern(1, [](int x, int y) { return (x + y) % 7 == 0; }));
  // Two frames of 24 x 32 stacked, drawn 4 pixels left of and 16 above their cell.
  const FixtureImage tree(24, 64, Pattern(2, [](int x, int y) { return x < 3 || (x * y) % 5 == 1; }));
  Save(grass, "Tiles/Grass.png");
  Save(tree, "Tiles/Tree.png");
  SmallMap small;
  for (int x = 0; x < MapWidth; ++x)
    for (int y = 0; y < MapHeight; ++y) small.Cell(0, x, y) = 0;  // base piece 0: image 33
  small.Cell(0, 0, 0) = EmptyCell;
  small.Cell(0, 5, 5) = 104444;                                  // empty as well
  small.Cell(1, 3, 4) = small.Cell(1, 6, 2) = 200000;            // autotile 2: image 2
  small.Cell(2, 8, 6) = 0;
  small.AddStarter({Command({10001, 20}, 0, {"Tiles/Grass.png=>32,0,0"}),
                    Command({10001, 20}, 0, {"Tiles/Tree.png=>1,-4,-16/2,20"}), Set(Normal(1), 1)});
  // Image-tile mode reaches a game only through a save made in it.
  LiveSystemState().tileImageMode = 1;
  Start(small);
  ASSERT_TRUE(FramesUntil(Normal(1), 1));
  // The list is read by the refresh the command asks for, at the start of the next frame.
  auto expected = [&] {
    Canvas c;
    const int frame = (TheMapObject.frameCounter / 20) % 2;
    for (int row = 0; row < MapHeight; ++row)
      for (int column = 0; column < MapWidth; ++column)
        for (int layer = 0; layer < 3; ++layer) {
          const int32_t code = small.At(layer, column, row);
          if (code == 0) c.Draw(grass, 0, 0, T, T, column * T, row * T);
          if (code == 200000) c.Draw(tree, 0, 32 * frame, 24, 32, column * T - 4, row * T - 16);
        }
    return c;
  };
  bool sawFrame[2] = {false, false};
  for (int k = 0; k < 30; ++k) {
    Frame();
    SCOPED_TRACE(testing::Message() << "map frame " << TheMapObject.frameCounter);
    ASSERT_EQ(CompareScreen(expected()), "");
    sawFrame[(TheMapObject.frameCounter / 20) % 2] = true;
  }
  EXPECT_TRUE(sawFrame[0] && sawFrame[1]) << "both frames of the tree were drawn";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// ---- map mask ----

TEST_F(SmallGameTest, TheMapMaskSettingLetsTilesThroughTheMaskScreenOnlyWhileOn) {
  const FixtureImage base(8 * T, T, Pattern(3));
  // The mask's blue channel: 0 (drawn) inside the window, 255 (kept) around it.
  const FixtureImage window(64, 48, [](int x, int y) { return x >= 8 && x < 56 && y >= 8 && y < 40 ? 0u : 0x0000FFu; });
  Save(base, "Tiles/Base.png");
  Save(window, "Window.png");
  TheTileSetList.sets[0].imageNames[0] = "Tiles/Base.png";
  SmallMap small;
  for (int x = 0; x < MapWidth; ++x)
    for (int y = 0; y < MapHeight; ++y) small.Cell(0, x, y) = (3 * x + y) % 8;
  small.AddStarter({Command({290, 3 | 4 << 4}),                                      // mask screen all kept
                    Command({290, 3 | 5 << 4, 0, 0, 0, 40, 24, 0}, 0, {"Window.png"}),  // AND the window at (40, 24)
                    Command({290, 3 | 9 << 4}), Set(Normal(1), 1), Wait(3), Command({290, 3 | 10 << 4}),
                    Set(Normal(1), 2)});
  Start(small);
  auto tiles = [&](bool masked) {
    Canvas c;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool open = x >= 48 && x < 96 && y >= 32 && y < 64;
        if (masked && !open) continue;
        c.At(x, y) = base.At(small.At(0, x / T, y / T) * T + x % T, y % T);
      }
    return c;
  };
  ASSERT_TRUE(FramesUntil(Normal(1), 1));
  EXPECT_EQ(CompareScreen(tiles(true)), "") << "mask setting 1: the tiles only through the window";
  Frame();
  EXPECT_EQ(CompareScreen(tiles(true)), "");
  ASSERT_TRUE(FramesUntil(Normal(1), 2));
  EXPECT_EQ(CompareScreen(tiles(false)), "") << "mask setting 0: the whole map again";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// ---- panorama and fog ----

// A layer as the frame should show it: its image moved by a number of pixels per frame from the
// frame it was set, drawn over the screen in the blend mode with the parameter.
struct LayerLook {
  const FixtureImage* image = nullptr;
  int dx = 0, dy = 0;
  bool fromCommands = true;  // set by the starter's commands, else by the map's own setting
  int mode = 0, parameter = 255;
};

TEST_F(SmallGameTest, PanoramaAndFogShowTheImagesTheirSettingsName) {
  const FixtureImage sky(W, H, [](int x, int y) { return uint32_t((x * 3 & 0xFF) << 16 | (y * 2) << 8 | 0x40); });
  const FixtureImage mist(W, H, Pattern(4, [](int x, int y) { return (x / 8 + y / 8) % 2 == 0; }));
  struct Case {
    const char* what;
    MapEntry entry;
    std::vector<Command> commands;
    LayerLook panorama, fog;
  };
  const int32_t panoramaId = 9000066, panoramaX = 9000067, fogId = 9000061, fogX = 9000062, fogType = 9000064,
                fogOpacity = 9000065, panoramaText = 9900030, fogText = 9900031;
  auto text = [](int32_t target, const std::string& value) { return Command({122, target, 0, 0}, 0, {value}); };
  const std::vector<Case> cases{
      {"the map's panorama file, its name from a variable, and the fog by system string",
       {-3, "Pictures/Sky\\v[5].png\r\n8\r\n0\r\n0"},
       {text(fogText, "Pictures/Mist.png\n0\n-8\n0"), Set(fogType, 0), Set(fogOpacity, 128)},
       {&sky, 1, 0, false},
       {&mist, 0, -1, true, 1, 128}},
      {"the panorama by system string, the fog by number with the speed set after it",
       {},
       {Set(Normal(5), 2), text(panoramaText, "Pictures/Sky\\v[5].png\n0\n8\n0"), Set(fogId, 1), Set(fogX, 16),
        Set(fogType, 1), Set(fogOpacity, 200)},
       {&sky, 0, 1},
       {&mist, 2, 0, true, 2, 200}},
      {"the panorama by number with the speed set after it", {}, {Set(panoramaId, 0), Set(panoramaX, -16)}, {&sky, -2, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // The map's setting names its file through variable 5, which is 0 there, and the string the
    // events write through the same variable after setting it to 2.
    Save(sky, "Pictures/Sky0.png");
    Save(sky, "Pictures/Sky2.png");
    Save(mist, "Pictures/Mist.png");
    AddNamed(13, "Pictures/Sky2.png", {0, 0, 0});
    AddNamed(13, "Pictures/Mist.png", {0, 0, 0});
    SmallMap small;
    std::vector<Command> commands = c.commands;
    commands.push_back(Set(Normal(1), 1));
    small.AddStarter(commands);
    Start(small, c.entry);
    ASSERT_TRUE(FramesUntil(Normal(1), 1));
    const int commandFrame = frames;
    for (int k = 0; k < 4; ++k) {
      Frame();
      Canvas expected;
      for (const LayerLook* look : {&c.panorama, &c.fog}) {
        if (!look->image) continue;
        const int steps = frames - (look->fromCommands ? commandFrame : 1);
        const FixtureImage& image = *look->image;
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            expected.Draw(image, Mod(x - look->dx * steps, W), Mod(y - look->dy * steps, H), 1, 1, x, y, look == &c.fog,
                          look->mode, look->parameter);
      }
      ASSERT_EQ(CompareScreen(expected), "") << "frame " << frames << " (commands ran in frame " << commandFrame << ")"
                                             << AllReports();
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
  }
}

// ---- characters ----

TEST_F(SmallGameTest, AnOpacityFadeMovesFromTheCharactersOwnOpacityAndKeepsWhereItEnds) {
  const FixtureImage base(8 * T, T, Pattern(5));
  // Three columns of 16 x 24 patterns in four rows; standing facing down is column 1 of row 0.
  const FixtureImage hero(48, 96, Pattern(6, [](int x, int y) { return x % 16 < 2 || (x + 2 * y) % 9 == 0; }));
  // The shadow sheet: patterns of 16 x 8.
  const FixtureImage shadow(48, 32, [](int x, int y) { return (x % 16 - 8) * (x % 16 - 8) + 4 * (y % 8 - 4) * (y % 8 - 4) < 50 ? 0x203040u : KeyColor; });
  Save(base, "Tiles/Base.png");
  Save(hero, "Hero.png");
  Save(shadow, "Shadow.png");
  TheTileSetList.sets[0].imageNames[0] = "Tiles/Base.png";
  AddNamed(9, "");
  AddNamed(9, "Shadow.png");
  SmallMap small;
  for (int x = 0; x < MapWidth; ++x)
    for (int y = 0; y < MapHeight; ++y) small.Cell(0, x, y) = (x + 2 * y) % 8;
  small.AddEvent(10, 3, 3, "Hero.png");
  small.AddEvent(11, 6, 3, "Hero.png").pages[0].options = {1, 0, 0};  // shadow number 1
  // Integer 2 names the character and gives the frames: event 10 fades over 10 frames.
  const auto fade = [](int32_t amount) { return Command({290, 1 | 4 << 4, 10, 0, 0, amount, 0, 0}); };
  small.AddStarter({fade(-128), Set(Normal(1), 1), Wait(20), fade(-255), Set(Normal(1), 2)});
  Start(small);

  // The tiles, the shadowed character over its shadow, and the faded one at the opacity.
  auto expected = [&](int opacity) {
    Canvas c;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) c.At(x, y) = base.At(small.At(0, x / T, y / T) * T + x % T, y % T);
    // Feet at the bottom of the cell, centred on it.
    c.Draw(shadow, 16, 0, 16, 8, 6 * T + T / 2 - 8, 4 * T - 8);
    c.Draw(hero, 16, 0, 16, 24, 6 * T + T / 2 - 8, 4 * T - 24);
    if (opacity > 0) c.Draw(hero, 16, 0, 16, 24, 3 * T + T / 2 - 8, 4 * T - 24, true, opacity == 255 ? 0 : 1, opacity);
    return c;
  };
  ASSERT_TRUE(FramesUntil(Normal(1), 1));
  EXPECT_EQ(CompareScreen(expected(255)), "") << "the fade starts from the character's own opacity";
  for (int k = 0; k < 5; ++k) Frame();
  EXPECT_EQ(CompareScreen(expected(255 - 128 * 5 / 10)), "") << "half way";
  for (int k = 0; k < 7; ++k) Frame();
  EXPECT_EQ(CompareScreen(expected(127)), "") << "the fade stays where it ended";
  ASSERT_TRUE(FramesUntil(Normal(1), 2));
  for (int k = 0; k < 5; ++k) Frame();
  EXPECT_EQ(CompareScreen(expected(127 - 127 * 5 / 10)), "") << "a second fade starts where the first ended";
  for (int k = 0; k < 7; ++k) Frame();
  EXPECT_EQ(CompareScreen(expected(0)), "") << "a fade to nothing hides the character";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A page without a byte list gives its event no attributes: the character item 8 answers -1 and
// no shadow is drawn under it, while beside it an event whose page lists the bytes 0, 0, 0 stands
// on shadow 0.
TEST_F(SmallGameTest, AnEventWhosePageHasNoByteListHasNoShadow) {
  const FixtureImage base(8 * T, T, Pattern(11));
  const FixtureImage hero(48, 96, Pattern(12, [](int x, int y) { return x % 16 < 2 || (x + 2 * y) % 7 == 0; }));
  const FixtureImage shadow(48, 32, [](int x, int y) { return (x % 16 - 8) * (x % 16 - 8) + 4 * (y % 8 - 4) * (y % 8 - 4) < 50 ? 0x304020u : KeyColor; });
  Save(base, "Tiles/Base.png");
  Save(hero, "Hero.png");
  Save(shadow, "Shadow.png");
  TheTileSetList.sets[0].imageNames[0] = "Tiles/Base.png";
  AddNamed(9, "Shadow.png");
  SmallMap small;
  for (int x = 0; x < MapWidth; ++x)
    for (int y = 0; y < MapHeight; ++y) small.Cell(0, x, y) = (3 * x + y) % 8;
  small.AddEvent(10, 3, 3, "Hero.png").pages[0].options.clear();
  small.AddEvent(11, 6, 3, "Hero.png");
  const auto shadowOf = [](int32_t variable, int32_t event) { return Command({124, variable, 1 << 12, event, 8}); };
  small.AddStarter({shadowOf(Normal(2), 10), shadowOf(Normal(3), 11), Set(Normal(1), 1)});
  Start(small);
  ASSERT_TRUE(FramesUntil(Normal(1), 1));
  EXPECT_EQ(LiveVariableStore().ReadVariable(Normal(2)), -1);
  EXPECT_EQ(LiveVariableStore().ReadVariable(Normal(3)), 0);
  Frame();
  Canvas expected;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) expected.At(x, y) = base.At(small.At(0, x / T, y / T) * T + x % T, y % T);
  expected.Draw(hero, 16, 0, 16, 24, 3 * T + T / 2 - 8, 4 * T - 24);
  expected.Draw(shadow, 16, 0, 16, 8, 6 * T + T / 2 - 8, 4 * T - 8);
  expected.Draw(hero, 16, 0, 16, 24, 6 * T + T / 2 - 8, 4 * T - 24);
  EXPECT_EQ(CompareScreen(expected), "");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A fade's target and frame count are any 32-bit event arguments; the frame count here comes from
// a variable, which also names the character (the command reads both from one argument). Their
// products with the frames gone by reach 2e10: the fade moves by the share of its amount the
// frames give, and a fade given mid-way starts where the first had got to.
TEST_F(SmallGameTest, AnOpacityFadeOfLargeArgumentsMovesWithoutWrapping) {
  const FixtureImage base(8 * T, T, Pattern(9));
  const FixtureImage hero(48, 96, Pattern(10, [](int x, int y) { return x % 16 < 2 || (x + 3 * y) % 11 == 0; }));
  Save(base, "Tiles/Base.png");
  Save(hero, "Hero.png");
  TheTileSetList.sets[0].imageNames[0] = "Tiles/Base.png";
  SmallMap small;
  for (int x = 0; x < MapWidth; ++x)
    for (int y = 0; y < MapHeight; ++y) small.Cell(0, x, y) = (x + 3 * y) % 8;
  const int64_t frames = 157480315, target = -2000000000;
  small.AddEvent(int32_t(frames), 3, 3, "Hero.png");
  const auto fade = [&](int32_t amount) { return Command({290, 1 | 4 << 4, Normal(2), 0, 0, amount, 0, 0}); };
  small.AddStarter({fade(int32_t(target)), Set(Normal(1), 1), Wait(12), fade(0), Set(Normal(1), 2)});
  Start(small);
  LiveVariableStore().WriteVariable(Normal(2), int32_t(frames));
  auto expected = [&](int64_t opacity) {
    Canvas c;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) c.At(x, y) = base.At(small.At(0, x / T, y / T) * T + x % T, y % T);
    if (opacity > 0) c.Draw(hero, 16, 0, 16, 24, 3 * T + T / 2 - 8, 4 * T - 24, true, opacity >= 255 ? 0 : 1, int(opacity));
    return c;
  };
  ASSERT_TRUE(FramesUntil(Normal(1), 1));
  EXPECT_EQ(CompareScreen(expected(255)), "");
  // The first fade, frame by frame: 255 + target x elapsed / frames, from 255 down by about 12.7 a frame.
  int elapsed = 0;
  while (LiveVariableStore().ReadVariable(Normal(1)) != 2) {
    ASSERT_LT(elapsed, 20);
    Frame();
    ++elapsed;
    if (LiveVariableStore().ReadVariable(Normal(1)) == 2) break;
    SCOPED_TRACE(testing::Message() << elapsed << " frames into the first fade");
    ASSERT_EQ(CompareScreen(expected(255 + target * elapsed / frames)), "");
  }
  ASSERT_GE(elapsed, 12);
  // The second fade starts from the amount reached and moves it to 0.
  const int64_t start = target - target * (frames - elapsed) / frames;
  ASSERT_LT(start, -150) << "the first fade had got past the character's own opacity";
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(testing::Message() << k << " frames into the second fade");
    ASSERT_EQ(CompareScreen(expected(255 + start - start * k / frames)), "");
    Frame();
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The view stands half a tile down the map (the player at its foot, the map half a tile higher than
// the screen): the top row is half shown. A character standing on the row below it reaches up into
// it, and stands in front of the top row's middle layer, as it would with the view on a tile row.
TEST_F(SmallGameTest, ACharacterStandsInFrontOfThePartlyShownTopRowsMiddleLayer) {
  const FixtureImage base(8 * T, T, Pattern(11));
  const FixtureImage hero(48, 96, Pattern(12, [](int x, int y) { return x % 16 < 2 || (x + 5 * y) % 13 == 0; }));
  Save(base, "Tiles/Base.png");
  Save(hero, "Hero.png");
  TileSet& set = TheTileSetList.sets[0];
  set.imageNames[0] = "Tiles/Base.png";
  set.passability[32 + 1] = 0x100;  // base piece 1 is drawn with its row, between the characters
  SmallMap small;
  for (int x = 0; x < MapWidth; ++x)
    for (int y = 0; y < MapHeight; ++y) small.Cell(0, x, y) = 0;
  small.Cell(1, 3, 0) = 1;
  small.AddEvent(5, 3, 1, "Hero.png");
  Start(small);
  TheRunState.MapChangeTarget = MapChangeTarget{0, 2 * 8, 2 * (MapHeight - 1)};
  Frame();
  Frame();
  ASSERT_EQ(TheMapObject.scrollY, 4 * (MapHeight * T - H)) << "the view half a tile down";
  const int viewY = MapHeight * T - H;
  Canvas expected;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int mapY = y + viewY;
      const int piece = small.At(1, x / T, mapY / T) == 1 ? 1 : 0;
      expected.At(x, y) = base.At(piece * T + x % T, mapY % T);
    }
  // Feet at the bottom of its cell, the sprite 24 pixels high: it reaches 8 pixels into the top row.
  expected.Draw(hero, 16, 0, 16, 24, 3 * T + T / 2 - 8, 2 * T - viewY - 24);
  EXPECT_EQ(CompareScreen(expected), "");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The player of a new game wears the graphic that the basic data names: it stands on its start cell
// from the first frame, and string system variable 10 reads the name.
TEST_F(SmallGameTest, ANewGamesPlayerWearsTheBasicDatasPlayerGraphic) {
  const FixtureImage base(8 * T, T, Pattern(13));
  const FixtureImage hero(48, 96, Pattern(14, [](int x, int y) { return x % 16 < 3 || (x + y) % 5 == 0; }));
  Save(base, "Tiles/Base.png");
  Save(hero, "Hero.png");
  TheTileSetList.sets[0].imageNames[0] = "Tiles/Base.png";
  if (GameBasicData.texts.size() <= size_t(TextPlayerGraphic)) GameBasicData.texts.resize(size_t(TextPlayerGraphic) + 1);
  GameBasicData.texts[size_t(TextPlayerGraphic)] = "Hero.png";
  ThePlayer = MakeTitlePlayer();
  ApplyBasicPlayerSettings(ThePlayer);
  SmallMap small;
  for (int x = 0; x < MapWidth; ++x)
    for (int y = 0; y < MapHeight; ++y) small.Cell(0, x, y) = (3 * x + y) % 8;
  TheRunState.MapChangeTarget = MapChangeTarget{0, 2 * 4, 2 * 2};  // cell (4, 2)
  Start(small);
  Frame();

  EXPECT_EQ(LiveVariableStore().ReadStringVariable(VariableId::SystemString + 10), "Hero.png");
  Canvas expected;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) expected.At(x, y) = base.At(small.At(0, x / T, y / T) * T + x % T, y % T);
  // Standing, facing down: the middle column of the first row, feet at the bottom of the cell.
  expected.Draw(hero, 16, 0, 16, 24, 4 * T + T / 2 - 8, 3 * T - 24);
  EXPECT_EQ(CompareScreen(expected), "");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace smallgame
