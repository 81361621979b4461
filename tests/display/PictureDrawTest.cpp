#include <cstring>

#include "PictureTestSupport.h"
#include "Source/Library/Main/VdMask.h"
#include "Source/Library/Main/VdMemImg.h"
#include "game/display/GraphicCache.h"

namespace pictest {
namespace VD_UNITY_ID {

class PictureDrawTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    VaDed::Gfx_ClearDrawTarget(nullptr);
  }
  static void ExpectNear(uint32_t pixel, uint32_t want, int tolerance, const std::string& what) {
    for (int shift : {16, 8, 0}) {
      const int got = static_cast<int>((pixel >> shift) & 0xFF), expected = static_cast<int>((want >> shift) & 0xFF);
      EXPECT_LE(std::abs(got - expected), tolerance) << what << std::hex << " pixel " << pixel << " want " << want;
    }
  }
};

constexpr uint32_t Brown = 0xC86432;

// On a map looping across, a map-relative picture past an edge is moved by one map width (320
// game pixels here) and reports the shift. A shape tests its left edge in game pixels, a text its
// origin in screen pixels, both against the screen width in screen pixels (640) and the threshold
// -(640 - 320) / 2: in a game shown doubled a text wraps where a shape at the same place does not.
TEST_F(PictureDrawTest, MapRelativePicturesWrapOnALoopingMap) {
  const int savedTile = TileSize, savedWidth = TheMapObject.width;
  TileSize = 16;
  TheMapObject.width = 20;
  TheMapObject.loopX = 1;
  struct Case {
    int scale;
    bool text;
    int32_t x, wrap;
    float origin;  // a text's origin after the wrap
  };
  const Case cases[] = {
      {1, false, 700, -320, 0}, {1, false, -200, 320, 0}, {1, false, 300, 0, 0}, {1, true, 700, -320, 380},
      {2, false, 400, 0, 0},    {2, true, 400, -320, 160}, {2, true, -100, 320, 440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.text ? " text at " : " shape at ") << c.x);
    PictureList_Clear(LivePictures, true);
    ScreenScale = c.scale;
    Picture& p = c.text ? Add(1) : ShowShape(1, "<SQUARE>", {.divX = 10, .divY = 10, .x = c.x, .placement = 0x100});
    if (c.text)
      SetupStringPicture(p, c.x, 0, 1, 255, 0x100, 0, 100, 100, 0, 0, PictureNeutralColour, 0, 0, "");
    DrawPicture(p, 0);
    EXPECT_EQ(p.wrapOffsetX, c.wrap);
    if (c.text) EXPECT_FLOAT_EQ(p.text.originX, c.origin);
  }
  TheMapObject.loopX = 0;
  TheMapObject.width = savedWidth;
  TileSize = savedTile;
}

TEST_F(PictureDrawTest, AStretchedPictureCoversItsZoomedBox) {
  Image("a.bmp", 4, 4, [](int, int) { return Brown; });
  ShowFile(1, "a.bmp", {.x = 10, .y = 10, .zoomX = 200, .zoomY = 200});
  DrawPictureRange(0);
  EXPECT_EQ(At(10, 10), Brown);
  EXPECT_EQ(At(17, 17), Brown);
  EXPECT_EQ(At(18, 18), 0u) << "8 pixels wide";
  EXPECT_EQ(At(9, 9), 0u);
}

// A normal show relative to a four-corner picture starts from the corners' average, a quarter
// pixel here; the pivot offset is added to that position before it is cut to a whole pixel, so a
// pivot of -1 puts the 20-pixel picture at 0, not at -1.
TEST_F(PictureDrawTest, ThePivotOffsetIsAddedBeforeThePositionIsCut) {
  Image("a.bmp", 20, 20, [](int, int) { return Brown; });
  Image("b.bmp", 20, 20, [](int, int) { return Brown; });
  Picture& p = Add(1);
  SetupPictureExtended(p, 1, 1, {0, 0, 1, 0, 0, 10, 0, 10}, 1, 255, 0, 0, PictureKeep, PictureKeep, PictureKeep, 0,
                       PictureNeutralColour, 0, 0, "a.bmp");
  ShowFile(1, "b.bmp", {.relative = 1});
  ASSERT_DOUBLE_EQ(FindPicture(1)->x, 0.25);
  PictureEffectCommand(1, 1, 11, -1, 0, 0, 0);
  UpdateAllPictures();
  ASSERT_TRUE(FindPicture(1)->pivotActive);
  ASSERT_DOUBLE_EQ(FindPicture(1)->x, 0.25);
  DrawPictureRange(0);
  EXPECT_EQ(FindPicture(1)->drawnLeft, 0);
  EXPECT_EQ(At(19, 5), Brown);
  EXPECT_EQ(At(20, 5), 0u);
}

// An 8-bit picture whose colour table holds four colours and ends with its pixels, as painting
// programs write one: it shows, and its transparent-colour index stays clear.
TEST_F(PictureDrawTest, APictureWithAShortColourTableShowsAndKeysItsTransparentIndex) {
  constexpr uint32_t table[4] = {Brown, 0xFF00FF, 0x20A040, 0x3040C0};
  std::string b(54, '\0');
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, 54 + 16 + 4);
  put32(10, 54 + 16);
  put32(14, 40);
  put32(18, 4);
  put32(22, 1);
  b[26] = 1, b[28] = 8;
  put32(46, 4);
  for (uint32_t e : table) b.append({static_cast<char>(e), static_cast<char>(e >> 8), static_cast<char>(e >> 16), '\0'});
  b.append({0, 1, 2, 3});
  std::FILE* file = std::fopen((folder + "/short.bmp").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(b.data(), 1, b.size(), file);
  std::fclose(file);

  VaDed::Gfx_DrawFilledBox(0, 0, 40, 20, VaDed::MakeColorCode(0x10, 0x20, 0x30));
  ShowFile(1, "short.bmp", {.x = 10, .y = 10});
  DrawPictureRange(0);
  EXPECT_EQ(At(10, 10), Brown);
  EXPECT_EQ(At(11, 10), 0x102030u) << "the transparent index";
  EXPECT_EQ(At(12, 10), table[2]);
  EXPECT_EQ(At(13, 10), table[3]);
}

TEST_F(PictureDrawTest, LayersDrawOnlyTheirNumbers) {
  Image("a.bmp", 4, 4, [](int, int) { return Brown; });
  ShowFile(-5, "a.bmp", {.x = 0});
  ShowFile(100000, "a.bmp", {.x = 20});
  DrawPictureRange(0);
  EXPECT_EQ(At(1, 1), 0u);
  EXPECT_EQ(At(21, 1), 0u);
  DrawPictureRange(-1);
  EXPECT_EQ(At(1, 1), Brown);
  DrawPictureRange(1);
  EXPECT_EQ(At(21, 1), Brown);
}

TEST_F(PictureDrawTest, PicturesSwitchTheMaskScreenOnlyWhileTheMaskCacheHasItInUse) {
  Image("a.bmp", 4, 4, [](int, int) { return Brown; });
  ShowFile(1, "a.bmp", {.x = 0}).maskUse = 1;
  ShowFile(2, "a.bmp", {.x = 10});
  ASSERT_EQ(VaDed::Mask_CreateScreen(), 0);
  ASSERT_EQ(VaDed::Mask_FillScreen(1), 0);  // nothing passes where the mask is on
  const MaskGraphicCacheRecord saved = MaskGraphicCache;
  for (const int active : {1, 0}) {
    SCOPED_TRACE(active);
    MaskGraphicCache.maskScreenActive = active;
    VaDed::Gfx_ClearDrawTarget(nullptr);
    DrawPictureRange(0);
    EXPECT_EQ(At(1, 1), active ? 0u : Brown) << "picture 1 is drawn through the mask";
    EXPECT_EQ(At(11, 1), Brown) << "picture 2 switches the mask off";
    EXPECT_EQ(VaDed::Mask_GetEnable(), 0) << "the layer ends with the mask off";
  }
  MaskGraphicCache = saved;
  VaDed::Mask_DeleteScreen();
}

TEST_F(PictureDrawTest, AFadingPictureBlendsByItsFallingOpacity) {
  Image("a.bmp", 4, 4, [](int, int) { return Brown; });
  Picture& p = ShowFile(1, "a.bmp", {.x = 10, .y = 10});
  ErasePicture(p, 10, 0, PictureKeepColour);
  Updates(5);
  DrawPictureRange(0);
  ExpectNear(At(11, 11), 0x643219, 2, "half way");
  EXPECT_EQ(FindPicture(1)->lastDrawOpacity, 127);
}

TEST_F(PictureDrawTest, ColoursAboveNeutralAddASecondPass) {
  Image("a.bmp", 4, 4, [](int, int) { return Brown; });
  ShowFile(1, "a.bmp", {.x = 10, .y = 10, .colour = 200 * 65536 + 100 * 256 + 100});
  ShowFile(2, "a.bmp", {.x = 20, .y = 10, .colour = 0 * 65536 + 100 * 256 + 100});
  DrawPictureRange(0);
  ExpectNear(At(11, 11), 0xFF6432, 1, "red added");
  ExpectNear(At(21, 11), 0x006432, 1, "red taken away");
}

TEST_F(PictureDrawTest, AFramePutsItsCornersAtCellSizeAndStretchesTheRest) {
  // Nine 4 x 4 cells, each its own colour.
  auto cell = [](int c, int r) { return static_cast<uint32_t>(0x200000 * (c + 1) + 0x2000 * (r + 1) + 0x10 * (c + 3 * r)); };
  Image("frame.bmp", 12, 12, [&](int x, int y) { return cell(x / 4, y / 4); });
  ShowShape(1, "frame.bmp", {.divX = 40, .divY = 20, .x = 100, .y = 100});
  DrawPictureRange(0);
  struct Probe {
    int x, y, c, r;
  };
  const Probe probes[] = {{100, 100, 0, 0}, {139, 100, 2, 0}, {100, 119, 0, 2}, {139, 119, 2, 2}, {103, 103, 0, 0},
                          {120, 101, 1, 0}, {101, 110, 0, 1}, {120, 110, 1, 1}, {138, 110, 2, 1}, {120, 118, 1, 2}};
  for (const Probe& p : probes) EXPECT_EQ(At(p.x, p.y), cell(p.c, p.r)) << p.x << "," << p.y;
  EXPECT_EQ(At(140, 110), 0u);
}

// Data older than version 230 turns a picture with one zoom: its x zoom, or its y zoom where the
// x zoom is exactly 100, both as the zoom factor effect leaves them. An 8 x 8 image turned a
// quarter about its centre, with the zoom factor in force.
TEST_F(PictureDrawTest, InOlderDataATurnedPictureTakesTheZoomTheZoomFactorLeaves) {
  GameBasicData.numbers[NumberVersion] = 220;
  Image("a.bmp", 8, 8, [](int, int) { return Brown; });
  struct Case {
    const char* what;
    int32_t zoomX, zoomY, factorX, factorY;
    int inX, inY, outX, outY;  // a pixel inside the drawn square, one outside it
  };
  const Case cases[] = {
      // x zoom 200 after the factor: a 16 x 16 square about (108, 104).
      {"x zoom 100 raised to 200", 100, 100, 200, 100, 102, 98, 98, 104},
      // x zoom 100 after the factor: the y zoom 300, a 24 x 24 square about (104, 112).
      {"x zoom 200 lowered to 100", 200, 300, 50, 100, 94, 102, 90, 112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureList_Clear(LivePictures, true);
    VaDed::Gfx_ClearDrawTarget(nullptr);
    ShowFile(1, "a.bmp", {.x = 100, .y = 100, .zoomX = c.zoomX, .zoomY = c.zoomY, .angle = 900});
    PictureEffectCommand(1, 1, 12, c.factorX, c.factorY, 0, 0);
    Updates(1);
    DrawPictureRange(0);
    EXPECT_EQ(At(c.inX, c.inY), Brown);
    EXPECT_EQ(At(c.outX, c.outY), 0u);
  }
}

TEST_F(PictureDrawTest, ShapesAndGradients) {
  ShowShape(1, "<SQUARE>", {.divX = 10, .divY = 10, .x = 0, .y = 0});
  ShowShape(2, "<GRADX-900-009>", {.divX = 10, .divY = 4, .x = 20, .y = 0});
  DrawPictureRange(0);
  EXPECT_EQ(At(5, 5), 0xFFFFFFu) << "white, coloured by the draw brightness";
  EXPECT_EQ(At(20, 1), 0xFF0000u) << "the first strip in the start colour (9 x 29 clamped)";
  ExpectNear(At(29, 1), 0x1900E5, 1, "the last strip one step before the end colour");
}

}  // namespace
}  // namespace pictest
