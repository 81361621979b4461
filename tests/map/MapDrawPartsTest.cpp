/*
 * Checks the parts of map drawing one by one on a software screen: sprite pattern numbers, tile
 * image loading, the three tile passes, panorama scrolling and image tiles. The drawing tests
 * write small images into the fixture folder, fill the shared map object and system state, build
 * an image set or panorama layer from them, then draw and read single pixels back. Order matters:
 * names, flags and modes must be set before the image set is built, and the tile window is marked
 * stale so that changed cells are read again.
 */
#include "MapDrawTestSupport.h"

namespace VD_UNITY_ID {

TEST(SpritePatternTest, PatternBySheetKindDirectionAndStep) {
  struct Case {
    SpritePatternInput in;
    int expected;
  };
  // Patterns count from 1: row x columns + column + 1. The fourth case has direction 6 in row 2 of
  // a 6-column sheet, so 2 x 6 + 3 for the right half + step 0 + 1 = 16. The last has direction 7
  // in row 2 of 12 columns: 24 + 6 + 3 + 2 + 1 = 36.
  const Case cases[] = {
      {{0, 3, 3, 4, 1, false, false}, 5},    // four directions, left, step 1
      {{1, 4, 3, 2, 1, false, false}, 1},    // kind 1 standing: column 0
      {{1, 4, 3, 2, 1, true, false}, 3},     // kind 1 walking: column s + 1
      {{2, 6, 3, 6, 0, true, false}, 16},    // kind 2 walking: right half of the row
      {{2, 6, 3, 6, 1, false, false}, 14},   // kind 2 standing
      {{0, 6, 3, 9, 1, false, true}, 23},    // eight directions, up-right: right half, row 3
      {{0, 6, 3, 1, 1, false, true}, 5},     // down-left: right half, row 0
      {{2, 12, 3, 8, 0, true, true}, 40},    // kind 2 even direction walking adds n
      {{2, 12, 3, 7, 2, true, true}, 36},    // kind 2 diagonal walking adds C/2 and C/4
  };
  for (const Case& c : cases)
    EXPECT_EQ(SpritePattern(c.in), c.expected) << "kind " << c.in.kind << " direction " << c.in.direction;
  // A shadow follows the numbering of a kind 0 sprite, so these two results match the first and
  // sixth cases above.
  EXPECT_EQ(ShadowPattern(4, 1, 3, false), 5);
  EXPECT_EQ(ShadowPattern(9, 1, 6, true), 23);
}

class TileSetImagesTest : public MapDrawFixture {
 protected:
  void UseImages(const std::string& base, const std::string& autotile) {
    TheMapObject.tileImageName = base;
    // Name slot 1 is reported at index 0 of the loaded and frame tables, and chip codes from
    // 200000 to 209999 draw from it.
    TheMapObject.autotileImageNames[1] = autotile;
  }
};

TEST_F(TileSetImagesTest, SizeChecksReportAndGoOn) {
  struct Case {
    int baseWidth, autoWidth, autoHeight;
    bool baseReported, autoReported;
  };
  int n = 0;
  // The expected sizes are 8 tiles across for the base image and 5 tiles down for an autotile. The
  // width of an autotile is free, as it only sets the frame count: in the last case 2 * T gives 2
  // frames, and the report comes from the height of 4 * T.
  for (const Case& c : {Case{8 * T, T, 5 * T, false, false}, Case{7 * T, T, 5 * T, true, false},
                        Case{9 * T, 2 * T, 4 * T, true, true}}) {
    // Both names get the same number, because the increment happens only in the second one. New
    // names for each case keep an image loaded earlier from being taken for the new one.
    const std::string base = "base" + std::to_string(n) + ".png", water = "auto" + std::to_string(n++) + ".png";
    FixtureImage(c.baseWidth, T, [](int, int) { return 0x102030u; }).Save(FixtureFolder() + base);
    FixtureImage(c.autoWidth, c.autoHeight, [](int, int) { return 0x405060u; }).Save(FixtureFolder() + water);
    UseImages(base, water);
    reports.clear();
    const TileSetImages images = TileSetImages(TheMapObject);
    // This must stop the test on a wrong count, since the lines below index into the reports. The
    // base image is checked first, so its report is at the front and the autotile's at the back.
    ASSERT_EQ(reports.size(), size_t(c.baseReported) + size_t(c.autoReported));
    if (c.baseReported) {
      EXPECT_NE(reports[0].find(std::to_string(8 * T)), std::string::npos) << reports[0];
      EXPECT_NE(reports[0].find(std::to_string(c.baseWidth)), std::string::npos) << reports[0];
    }
    if (c.autoReported) EXPECT_NE(reports.back().find(water), std::string::npos) << reports.back();
    EXPECT_EQ(images.autotileLoaded[0], 1) << "the image is used all the same";
    EXPECT_EQ(images.autotileFrames[0], c.autoWidth / T);
    EXPECT_NE(images.baseIndex, -1);
  }
}

TEST_F(TileSetImagesTest, DrawLevelsFromTheFlagsAndAMissingImageIsAbsent) {
  // Flag 0x10 gives level 2 and wins over 0x100, which alone gives level 1; so 0x110 is level 2.
  TheMapObject.tileFlags = {0x110, 0x100, 0, 0x10};
  UseImages("", "missing.png");
  TileSetImages images = TileSetImages(TheMapObject);
  EXPECT_EQ(images.drawLevels, (std::vector<uint8_t>{2, 1, 0, 2}));
  EXPECT_EQ(images.autotileLoaded[0], 0);
  EXPECT_EQ(reports.size(), 1u) << "the loader reports the missing file";
  // With only two flags left, the refresh rewrites the first two levels and keeps the old 0 and 2
  // behind them.
  TheMapObject.tileFlags = {0, 0x100};
  TileSetImages_Refresh(images);
  EXPECT_EQ(images.drawLevels, (std::vector<uint8_t>{0, 1, 0, 2})) << "a refresh never shortens the table";
}

TEST_F(TileSetImagesTest, AutotileInfoByKind) {
  FixtureImage(2 * T, 5 * T, [](int, int) { return 0x405060u; }).Save(FixtureFolder() + "water.png");
  UseImages("", "water.png");
  // Positions are in half tiles, so x 6 or 7 with y 4 or 5 is cell (3, 2). The last four digits
  // belong to the upper left, upper right, lower left and lower right quarters. Kind 0 gives them
  // each raised by one, 2345, or with the flag just the quarter asked for: (6, 5) is lower left, 3
  // + 1 = 4.
  TheMapObject.data.SetChip(1, 3, 2, 201234);
  TileSetImages images = TileSetImages(TheMapObject);
  // Frame 3 of an image with two frames wraps to frame 1. For kind 3 at (7, 4) the quarter's digit
  // is 2, so the pattern is 2 * (1 + 2 * 2 * 2) + 2 = 20, counted from 1 over quarter tiles, four
  // to a row.
  images.animationFrame = 3;
  struct Case {
    int kind, x, y;
    bool flag;
    int expected;
  };
  const Case cases[] = {
      {0, 6, 4, false, 2345}, {0, 6, 5, true, 4}, {0, 7, 4, true, 3}, {1, 6, 4, false, 2},
      {2, 6, 4, false, 2},    {3, 6, 4, false, -1}, {3, 7, 4, true, 2 * (1 + 2 * 2 * 2) + 2},
      {4, 6, 4, false, 40},   {5, 6, 4, false, 77}, {9, 6, 4, false, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetAutotileInfo(images, c.kind, 77, c.x, c.y, 1, c.flag), c.expected) << "kind " << c.kind;
  // A position of -1 halves to the first cell and takes the quarter an odd position takes.
  TheMapObject.data.SetChip(1, 0, 0, 201234);
  // Division truncates towards zero, so -1 / 2 is cell 0, while the remainder is -1 and not 1. A
  // test for a remainder of exactly 1 would pick the upper left quarter and give 2 in all three
  // cases.
  const Case edge[] = {{0, -1, 0, true, 3}, {0, 0, -1, true, 4}, {0, -1, -1, true, 5}};
  for (const Case& c : edge)
    EXPECT_EQ(GetAutotileInfo(images, c.kind, 77, c.x, c.y, 1, c.flag), c.expected) << "kind " << c.kind << " at " << c.x << ", " << c.y;
}

// One base tile per cell drawn in the pass its draw level names, and the cell's higher layers
// waiting with it.
class TilePassTest : public MapDrawFixture {
 protected:
  void SetUp() override {
    MapDrawFixture::SetUp();
    // The top colour digit is the tile number plus one, so 0x400020 on the screen means tile 3.
    FixtureImage(8 * T, T, [](int x, int) { return 0x100000u * uint32_t(x / T + 1) + 0x20; }).Save(FixtureFolder() + "b.png");
    BuildMap(8, 6, {});
    TheMapObject.tileImageName = "b.png";
    TheMapObject.tileFlags.assign(64, 0);
    // Base tile flags start at index 32, after those of the autotiles, so chip n reads flag 32 +
    // n.
    TheMapObject.tileFlags[32 + 1] = 0x100;  // level 1
    TheMapObject.tileFlags[32 + 2] = 0x10;   // level 2
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 6; ++y) TheMapObject.data.SetChip(0, x, y, 0);
    TheMapObject.data.SetChip(0, 1, 1, 1);
    TheMapObject.data.SetChip(1, 1, 1, 3);  // waits for the level-1 tile below it
    TheMapObject.data.SetChip(0, 2, 1, 2);
    // Built after the flags and names are set, because the draw levels and images are taken from
    // them here.
    images = TileSetImages(TheMapObject);
    TheTileWindow.firstColumn = TileWindow::Stale;
  }
  uint32_t Cell(int x, int y) const { return ScreenAt(x * T + 1, y * T + 1); }
  TileSetImages images;
};

TEST_F(TilePassTest, LevelsWaitForTheirPass) {
  DrawTiles(images, 0, -1);
  EXPECT_EQ(Cell(0, 0), 0x100020u);
  // Tile 3 has level 0 itself, yet it may not appear in this pass: drawn now, it would be covered
  // by the level-1 tile that belongs below it.
  EXPECT_EQ(Cell(1, 1), 0u);
  EXPECT_EQ(Cell(2, 1), 0u);
  DrawTiles(images, 1, 0);
  EXPECT_EQ(Cell(1, 1), 0u) << "pass 1 draws only its row";
  DrawTiles(images, 1, 1);
  EXPECT_EQ(Cell(1, 1), 0x400020u) << "the level-1 tile and the layer above it";
  EXPECT_EQ(Cell(2, 1), 0u);
  // Clearing the screen leaves only what pass 2 draws, so a level-0 tile drawn a second time would
  // show up at (0, 0).
  VaDed::Gfx_ClearDrawTarget(nullptr);
  DrawTiles(images, 2, -1);
  EXPECT_EQ(Cell(2, 1), 0x300020u);
  EXPECT_EQ(Cell(0, 0), 0u) << "no layer is drawn twice in a frame";
}

TEST_F(TilePassTest, ZoomZeroDrawsNothingAndANegativeCodeEndsTheGame) {
  TheMapObject.zoomPercent = 0;
  DrawTiles(images, 0, -1);
  EXPECT_EQ(Cell(0, 0), 0u);
  TheMapObject.zoomPercent = 100;
  TheMapObject.data.SetChip(2, 3, 4, -5);
  int exits = 0;
  // Counts the exit instead of ending the test process.
  TileDrawFatalExit = [&exits] { ++exits; };
  TheTileWindow.firstColumn = TileWindow::Stale;
  DrawTiles(images, 0, -1);
  // The hook refers to a local variable, so it is removed before any assertion can leave the
  // function.
  TileDrawFatalExit = nullptr;
  EXPECT_EQ(exits, 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("-5"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("3 Y:4"), std::string::npos) << reports[0];
}

TEST_F(TilePassTest, AutotileDigitsPastTheImageDrawNothing) {
  FixtureImage(T, 5 * T, [](int, int y) { return 0x010101u * uint32_t(y / T + 1) * 40; }).Save(FixtureFolder() + "w.png");
  TheMapObject.autotileImageNames[1] = "w.png";
  // Only the lower left quarter, digit 4, lies within the five blocks of the image. Block 4 has
  // the grey 5 x 40 = 200, which is 0xC8.
  TheMapObject.data.SetChip(1, 0, 0, 209949);  // digits 9, 9, 4, 9
  // SetUp built the image set before this autotile had a name, so it has to be built again.
  images = TileSetImages(TheMapObject);
  DrawTiles(images, 0, -1);
  EXPECT_EQ(ScreenAt(1, 1), 0x100020u) << "quarters past the image keep what lies below";
  EXPECT_EQ(ScreenAt(1, T / 2 + 1), 0xC8C8C8u) << "digit 4 takes the fifth block";
}

class PanoramaTest : public MapDrawFixture {};

TEST_F(PanoramaTest, SettingTextLinesAndDivisorLimit) {
  FixtureImage(W, H, [](int x, int y) { return uint32_t(x << 8 | y); }).Save(FixtureFolder() + "p.png");
  PanoramaLayer layer = PanoramaLayer_Make(false);
  SystemState& state = LiveSystemState();
  state.value67 = 7;
  state.panoramaText = "p.png";
  LoadPanoramaImage(layer);
  EXPECT_EQ(state.value66, -2);
  EXPECT_EQ(state.value67, 7) << "one line changes only the image";
  EXPECT_EQ(layer.width, W);
  // Either line ending is accepted. The lines after the name set value67, value68 and the divisor,
  // which is capped at 999; the stored text is then cut down to the name.
  state.panoramaText = "p.png\r\n2\n0\n5000";
  LoadPanoramaImage(layer);
  EXPECT_EQ(state.value67, 2);
  EXPECT_EQ(state.value68, 0);
  EXPECT_EQ(state.panoramaDivisor, 999);
  EXPECT_EQ(state.panoramaText, "p.png");
  state.panoramaText = "p.png\n\n3";
  LoadPanoramaImage(layer);
  EXPECT_EQ(state.value67, 0) << "an empty line is there: it reads as 0";
  EXPECT_EQ(state.value68, 3);
  EXPECT_EQ(state.panoramaDivisor, 999) << "a line that is not there leaves its value";
  EXPECT_TRUE(reports.empty());
  // A divisor of 5000 from the layer list stays through a text without a divisor line.
  state.panoramaDivisor = 5000;
  state.panoramaText = "p.png\n1";
  LoadPanoramaImage(layer);
  EXPECT_EQ(state.panoramaDivisor, 5000);
  EXPECT_EQ(state.value67, 1);
  state.panoramaText = "q.png";
  LoadPanoramaImage(layer);
  EXPECT_EQ(layer.index, -1) << "a missing image leaves the layer empty";
}

TEST_F(PanoramaTest, SpeedByFrameStepAndWrapInFourParts) {
  FixtureImage(W, H, [](int x, int y) { return uint32_t(x << 16 | y << 8 | 1); }).Save(FixtureFolder() + "f.png");
  GameBasicData.optionBytes[OptionFrameRate] = 30;
  SystemState& state = LiveSystemState();
  // Offsets are in eighths of a pixel and wrap at W * 8 = 1024. One update at speed -12 takes the
  // panorama to 1024 - 24 = 1000 and the fog to 1024 - 6 = 1018.
  for (bool fog : {false, true}) {
    PanoramaLayer layer = PanoramaLayer_Make(fog);
    (fog ? LiveSystemState().fogText : LiveSystemState().panoramaText) = "f.png\n-12\n0\n0";
    LoadPanoramaImage(layer);
    UpdatePanoramaScroll(layer);
    // Frame step 2: the panorama moves 2 x speed eighths, the fog speed / 2.
    EXPECT_EQ(layer.offsetX, fog ? W * 8 - 6 : W * 8 - 24) << (fog ? "fog" : "panorama");
    if (fog) {
      // These values let the fog cover the screen with its plain colours, which the comparison
      // below relies on.
      state.value64 = 0;
      state.value65 = 255;
    }
    for (int k = 0; k < 2; ++k) UpdatePanoramaScroll(layer);
    VaDed::Gfx_ClearDrawTarget(nullptr);
    DrawPanorama(layer);
    // After three updates the panorama stands at 952 / 8 = 119, a shift of 9, and the fog at 1006
    // / 8 = 125, a shift of 3. Column 127 lies past the seam in both cases and shows the image's
    // start again.
    const int shift = W - (W * 8 - (fog ? 18 : 72)) / 8;  // the offset is truncated to whole pixels
    for (int x : {0, shift - 1, shift, W - 1})
      EXPECT_EQ(ScreenAt(x, 5), uint32_t(((x + shift) % W) << 16 | 5 << 8 | 1)) << "x " << x;
  }
}

}  // namespace

namespace VD_UNITY_ID {

// Image-tile mode: each cell's code names a free-sized image of the map settings' list, drawn at
// its offset in the frame its period selects; empty cells and runs of them are passed over.
class ImageTileTest : public MapDrawFixture {
 protected:
  // An 8 x 6 map whose every cell is empty, and 40 image-tile slots without images.
  SystemState& EmptyMapAndSlots() {
    BuildMap(8, 6, {});
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 6; ++y)
        for (int l = 0; l < 3; ++l) TheMapObject.data.SetChip(l, x, y, EmptyChip);
    SystemState& state = LiveSystemState();
    // The five lists run in parallel, indexed by image number, so they must keep the same length.
    state.imageTileNames.assign(40, "");
    state.imageTileX.assign(40, 0);
    state.imageTileY.assign(40, 0);
    state.imageTileFrames.assign(40, 0);
    state.imageTilePeriods.assign(40, 0);
    return state;
  }
};

TEST_F(ImageTileTest, CellsDrawTheirImagesFrameByFrame) {
  // Two frames stacked: the upper 0x0000C8, the lower 0x00C800.
  FixtureImage(T, 2 * T, [](int, int y) { return y < T ? 0x0000C8u : 0x00C800u; }).Save(FixtureFolder() + "it.png");
  SystemState& state = EmptyMapAndSlots();
  TheMapObject.data.SetChip(0, 1, 1, 5);       // image 5 + 33
  TheMapObject.data.SetChip(2, 6, 1, 3800000);  // image 38 by its autotile form
  TheMapObject.data.SetChip(1, 3, 3, 104444);  // empty
  state.imageTileNames[38] = "it.png";
  state.imageTileX[38] = 3;
  state.imageTileY[38] = 2;
  state.imageTileFrames[38] = 2;
  state.imageTilePeriods[38] = 10;
  TheMapObject.tileFlags.assign(64, 0);
  state.tileImageMode = 1;
  TileSetImages images = TileSetImages(TheMapObject);
  // Width and height are packed into one number, and the height is that of a single frame: 32 rows
  // in 2 frames give 16, so 160016.
  EXPECT_EQ(images.imageSizes[38], T * 10000 + T);
  for (int counter : {0, 10}) {
    VaDed::Gfx_ClearDrawTarget(nullptr);
    // With a period of 10, counter 0 selects the upper frame and counter 10 the lower one.
    TheMapObject.frameCounter = counter;
    TheTileWindow.firstColumn = TileWindow::Stale;
    images.scrollX = images.scrollY = 0;
    DrawTiles(images, 0, -1);
    DrawTiles(images, 2, -1);
    const uint32_t expected = counter == 0 ? 0x0000C8u : 0x00C800u;
    EXPECT_EQ(ScreenAt(1 * T + 3 + 1, 1 * T + 2 + 1), expected) << "counter " << counter;
    EXPECT_EQ(ScreenAt(6 * T + 3 + 1, 1 * T + 2 + 1), expected) << "past a run of empty columns";
    EXPECT_EQ(ScreenAt(3 * T + 4, 3 * T + 4), 0u) << "an empty code draws nothing";
    // The image starts at (19, 18), so pixel (17, 17) of the cell stays empty.
    EXPECT_EQ(ScreenAt(1 * T + 1, 1 * T + 1), 0u) << "the draw offset moves the image";
  }
}

// On a doubled screen an image tile covers twice its own size and not a row more: 32 pixels
// tall at the top of the screen, it ends above screen row 64.
TEST_F(ImageTileTest, AnImageTileOnADoubledScreenKeepsItsHeight) {
  FixtureImage(32, 32, [](int, int) { return 0x0000C8u; }).Save(FixtureFolder() + "big.png");
  SystemState& state = EmptyMapAndSlots();
  TheMapObject.data.SetChip(0, 0, 0, 5);  // image 5 + 33
  state.imageTileNames[38] = "big.png";
  state.imageTileFrames[38] = 1;
  state.imageTilePeriods[38] = 1;
  TheMapObject.tileFlags.assign(64, 0);
  state.tileImageMode = 1;
  ScreenScale = 2;
  TileSetImages images = TileSetImages(TheMapObject);
  VaDed::Gfx_ClearDrawTarget(nullptr);
  TheTileWindow.firstColumn = TileWindow::Stale;
  images.scrollX = images.scrollY = 0;
  DrawTiles(images, 0, -1);
  DrawTiles(images, 2, -1);
  // The doubled image covers columns and rows 0 to 63, so row 63 is its last and row 64 must stay
  // empty.
  for (int x : {0, 30, 63}) {
    EXPECT_EQ(ScreenAt(x, 63), 0x0000C8u) << "x " << x;
    EXPECT_EQ(ScreenAt(x, 64), 0u) << "x " << x;
  }
  EXPECT_EQ(ScreenAt(64, 10), 0u);
}

}  // namespace
