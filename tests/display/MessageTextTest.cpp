#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "DisplayFiles.h"
#include "MessageTextSupport.h"
#include "game/display/GraphicCache.h"
#include "game/shell/Settings.h"
#include "Source/Library/Main/VdColorFormat.h"

namespace VD_UNITY_ID {

TEST_F(MessageTextTest, TypingCountsBytesAndSkipsCodes) {
  TextRecord record = Record("ab\xE3\x81\x82\\c[1]c\\E\\\\d");
  const std::pair<double, std::string> steps[] = {
      {0, ""}, {1, "a"}, {2, "ab"}, {3, "ab"}, {4, "ab\xE3\x81\x82"}, {5, "ab\xE3\x81\x82" "c"}, {6, "ab\xE3\x81\x82" "c\\d"},
  };
  for (const auto& [progress, expected] : steps) EXPECT_EQ(DrawnAt(record, progress), expected) << progress;
  EXPECT_TRUE(TextRecord_FullyTyped(record));
  record.typingProgress = 5;
  DrawMessageText(record, 1, 0, 1, 1);
  EXPECT_FALSE(TextRecord_FullyTyped(record));
}

TEST_F(MessageTextTest, IconsTakeThreeUnitsAndAdvanceByTheirWidth) {
  MessageFontTable.iconHandles = {0, 77};
  MessageFontTable.iconWidths.assign(10000, 0);
  MessageFontTable.iconHeights.assign(10000, 0);
  MessageFontTable.iconWidths[1] = 24, MessageFontTable.iconHeights[1] = 16;
  TextRecord record = Record("a\\i[1]b\\i[5]c");
  record.originX = 100, record.originY = 50;
  EXPECT_EQ(DrawnAt(record, 1), "a");
  EXPECT_TRUE(images.empty());
  EXPECT_EQ(DrawnAt(record, 2), "a");  // the icon shows as it is reached
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0], (std::array<int, 5>{110, 50 + 20 - 16, 134, 50 + 20, 77}));
  EXPECT_EQ(DrawnAt(record, 4), "a");  // and takes three units before the next character
  EXPECT_EQ(DrawnAt(record, 5), "ab");
  images.clear();
  EXPECT_EQ(DrawnAt(record, 100), "abc");
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[1].x, 134);  // after the icon
  EXPECT_EQ(drawn[2].x, 144);  // the missing icon 5 takes no room
}

// A text from the game's data (or a string variable) can hold raw code bytes whose digits stand for
// a negative number: an icon number of -49,152 is no icon, and an edge width of -768 draws with
// no edge.
// A glyph font that could not be made is reported and its character skipped, whether or not the
// renderer caches glyphs in textures, unless the player was told to draw in software.
TEST_F(MessageTextTest, AFontThatCannotDrawIsReportedUnlessSoftwareDrawingIsSelected) {
  const int savedSoftMode = SoftModeFlag;
  fontsUsable = false;
  SoftModeFlag = 0;
  TextRecord record = Record("ab");
  EXPECT_EQ(DrawnAt(record, 2), "");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0][0].find("次の文字がキャッシュできませんでした"), std::string::npos) << errors[0][0];
  EXPECT_NE(errors[1][0].find("文字「b」"), std::string::npos) << errors[1][0];
  errors.clear();
  SoftModeFlag = 1;
  EXPECT_EQ(DrawnAt(record, 2), "ab");
  EXPECT_TRUE(errors.empty());
  SoftModeFlag = savedSoftMode;
}

TEST_F(MessageTextTest, RawCodesWithNegativeNumbersAreNoIconAndNoEdge) {
  MessageFontTable.iconHandles = {0, 77};
  MessageFontTable.iconWidths.assign(10000, 24);
  MessageFontTable.iconHeights.assign(10000, 16);
  TextRecord icon;
  icon.sourceText = "a\x01\x05\x16\x02\x0E\x0E" "b";
  EXPECT_EQ(DrawnAt(icon, 100), "ab");
  EXPECT_TRUE(images.empty());
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1].x - drawn[0].x, 10) << "the missing icon takes no room";

  TextRecord edge;
  edge.sourceText = "a\x01\x04\x23\x02\x0E" "b";
  EXPECT_EQ(DrawnAt(edge, 100), "ab");
  EXPECT_EQ(edge.edgeWidth, 0);
}

// The extent is the largest bottom of the recorded lines, below 0 for a text moved above its
// origin (a string picture's height, by which a centred picture is placed).
TEST_F(MessageTextTest, TheMeasuredHeightIsThatOfTheLinesEvenAboveTheOrigin) {
  TextRecord record = Record("\\ay[-40]A");
  int w = 0, h = 0;
  MeasureTextExtent(record, &w, &h);
  ASSERT_EQ(record.lineTops.size(), 1u);
  EXPECT_EQ(h, record.lineTops[0] + record.lineHeights[0]);
  EXPECT_EQ(h, -40 + 20);
  TextRecord two = Record("\\ay[-40]A\nB");
  MeasureTextExtent(two, &w, &h);
  ASSERT_EQ(two.lineTops.size(), 2u);
  EXPECT_EQ(h, std::max(two.lineTops[0] + two.lineHeights[0], two.lineTops[1] + two.lineHeights[1]));
  TextRecord none = Record("");
  MeasureTextExtent(none, &w, &h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(0, 0));
}

TEST_F(MessageTextTest, TimedWaitHoldsSixteenFramesOnce) {
  TextRecord record = Record("a\\.b");
  EXPECT_EQ(DrawnAt(record, 100), "a");
  EXPECT_EQ(record.waitFrames, 16);
  int frames = 0;
  while (record.waitFrames > 0) {
    TextRecord_AdvanceTyping(record, false);
    ++frames;
  }
  EXPECT_EQ(frames, 16);
  EXPECT_EQ(DrawnAt(record, 100), "ab");
  EXPECT_EQ(record.waitFrames, 0);  // reached again: no new wait
}

TEST_F(MessageTextTest, PausesCloseRequestsAndChoiceMode) {
  TextRecord record = Record("a\\!b\\^");
  EXPECT_EQ(DrawnAt(record, 100), "a");
  EXPECT_EQ(record.paused, 1);
  EXPECT_EQ(record.closeRequest, 0);
  record.paused = 0;
  EXPECT_EQ(DrawnAt(record, 100), "ab");
  EXPECT_EQ(record.closeRequest, 1);
  TextRecord choice = Record("a\\!b");
  choice.choiceMode = 1;
  EXPECT_EQ(DrawnAt(choice, 100), "ab");
  EXPECT_EQ(choice.paused, 0);
  TextRecord measured = Record("a\\!b\\.c\\^");
  DrawMessageText(measured, 0, 0, 1, 1);  // measuring neither pauses, waits nor closes
  EXPECT_EQ(measured.paused + measured.waitFrames + measured.closeRequest, 0);
}

TEST_F(MessageTextTest, ColoursComeFromTheSystemDatabase) {
  SizedType(SystemDB, 12, 3);
  SystemDB.types[12].valueCodes = {1000, 1001, 1002};
  for (int i = 0; i < 3; ++i) SystemDB.types[12].entries[static_cast<size_t>(i)].numbers = {10 * i, -5, 200};
  TextRecord record = Record("a\\c[1]b\\c[9]c");
  DrawnAt(record, 100);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].colour, VaDed::MakeColorCode(0, 0, 200));
  EXPECT_EQ(drawn[1].colour, VaDed::MakeColorCode(10, 0, 200));
  EXPECT_EQ(drawn[2].colour, VaDed::MakeColorCode(20, 0, 200));  // past the last: the last
  EXPECT_EQ(TextRecord_ColorAt(record, -1), static_cast<int>(VaDed::MakeColorCode(0, 0, 0)));
  EXPECT_EQ(TextRecord_ColorAt(record, 3), static_cast<int>(VaDed::MakeColorCode(0, 0, 0)));
}

TEST_F(MessageTextTest, MeasureRecordsLinesAndAlignmentUsesThem) {
  TextRecord record = Record("abcd\n<C>ab\n<R>a");
  int w = -1, h = -1;
  MeasureTextExtent(record, &w, &h);
  EXPECT_EQ(w, 40);
  ASSERT_EQ(record.lineWidths, (std::vector<int>{40, 20, 10}));
  // Lines 20 high, spaced by the data's 6 (tile size 32).
  EXPECT_EQ(record.lineTops, (std::vector<int>{0, 26, 52}));
  EXPECT_EQ(h, 72);
  DrawnAt(record, 100);
  ASSERT_EQ(drawn.size(), 7u);
  EXPECT_EQ(drawn[4].x, 10);  // centred: half of 40 - 20
  EXPECT_EQ(drawn[6].x, 30);  // right: 40 - 10
  EXPECT_EQ(drawn[4].y, 26);
  TextRecord empty;
  MeasureTextExtent(empty, &w, &h);
  EXPECT_EQ(w + h, 0);
}

TEST_F(MessageTextTest, SizesFacesShadowsAndMoves) {
  Put(9000021, 2);  // the shadow distance, as the game writes it
  TextRecord record = Record("\\sh+a\\sh-\\f[30]\\font[2]b\\mx[5]c\\ax[0]\\ay[100]d\\font[7]");
  DrawnAt(record, 100);
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[0].x - drawn[1].x, 2);  // shadow first, offset by the distance
  EXPECT_EQ(drawn[0].text, "a");
  EXPECT_EQ(drawn[2].font, 30);
  EXPECT_EQ(drawn[3].x, 10 + 10 + 5);
  EXPECT_EQ(drawn[4].x, 0);
  EXPECT_EQ(drawn[4].y, 100);
  EXPECT_EQ(record.fontFace, 3) << "a face past 3 draws with face 3";
}

// The shadow distance the game writes shadows every glyph from the start of the text; "\sh+"
// shadows by at least 1 pixel.
TEST_F(MessageTextTest, TheShadowDistanceComesFromSystemVariable21) {
  struct Case {
    int distance;
    const char* text;
    std::vector<int> xs;  // the shadow pass first
  };
  const Case cases[] = {
      {0, "a", {0}}, {3, "a", {3, 0}}, {0, "\\sh+a", {1, 0}}, {4, "\\sh+a\\sh-b", {4, 0, 10}}, {-2, "a", {-2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Put(9000021, c.distance);
    TextRecord record = Record(c.text);
    DrawnAt(record, 100);
    std::vector<int> xs;
    for (const DrawnGlyph& g : drawn) xs.push_back(g.x);
    EXPECT_EQ(xs, c.xs);
    if (c.xs.size() > 1 && drawn.size() > 1) {
      EXPECT_EQ(drawn[0].y - drawn[1].y, c.xs[0]);
    }
  }
}

// From data version 230 a ruby base types out character by character: the block ends at the
// character that reaches the typing limit, and the walk goes on from there, showing that
// character as an ordinary glyph before its own typing test stops it; the ruby waits for the
// whole base.
TEST_F(MessageTextTest, ARubyBaseTypesOutAndTheWalkGoesOnFromWhereTheBlockStopped) {
  GameBasicData.numbers[NumberVersion] = 230;
  TextRecord record = Record("\\r[abcdefghij,xy]");
  EXPECT_EQ(DrawnAt(record, 5), "abcdefgh");
  EXPECT_EQ(DrawnAt(record, 100), "abcdefghijxy");
}

// The ruby stands in the size the game wrote, above its base; its top is worked out once in screen
// pixels, so at pixel scale 2 it is not scaled a second time.
TEST_F(MessageTextTest, TheRubyTakesTheGamesSizeAndSitsOnItsBaseAtEitherPixelScale) {
  struct Case {
    int scale, rubySize, rubyFont, rubyY;
  };
  // Line height and base size 20: the top is 100 + 20 - 20 - size x scale.
  // A size far above any screen is still made as asked, not at some smaller bound.
  const Case cases[] = {{1, 10, 10, 90}, {2, 10, 20, 80}, {1, 16, 16, 84}, {2, 16, 32, 68}, {1, 200000, 200000, -199900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " size " << c.rubySize);
    ScreenScale = c.scale, ScreenWidth = 640 * c.scale, ScreenHeight = 480 * c.scale;
    Put(9000023, c.rubySize);
    TextRecord record = Record("\\r[\xE6\xBC\xA2,abc]");
    record.originY = 100;
    DrawnAt(record, 100);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].y, 100) << "the base";
    EXPECT_EQ(drawn[1].text, "abc");
    EXPECT_EQ(drawn[1].font, c.rubyFont);
    EXPECT_EQ(drawn[1].y, c.rubyY);
    EXPECT_EQ(drawn[1].x, 10 / 2 - 30 / 2) << "wider than its base: centred over it";
  }
}

// Zoomed and rotated draws take the alignment shift once (it is already in screen pixels), a
// shadow lies (s, s) screen pixels off its glyph however the text turns, and a glyph's top within
// a taller line is a whole number of scaled pixels before it is zoomed.
TEST_F(MessageTextTest, ZoomedRotatedAndDoubledDrawsPlaceEachGlyphOnce) {
  constexpr int kAny = INT_MIN;
  constexpr double kQuarter = 1.5707963267948966;
  struct Case {
    const char* name;
    const char* text;
    int percent;
    double angle, zoom;
    int distance;
    size_t index;
    int x, y;
  };
  const Case cases[] = {
      // Line 2 is 26 down; right-aligned by 40 - 10, which zoom 2 makes 60.
      {"right-aligned, zoomed", "abcd\n<R>a", 100, 0.0, 2.0, 0, 4, 60, 52},
      {"right-aligned, zoomed and turned a quarter", "abcd\n<R>a", 100, kQuarter, 2.0, 0, 4, kAny, 60},
      {"the shadow of a turned glyph", "a", 100, kQuarter, 1.0, 3, 0, 3, 3},
      // Line 21 high, glyph 20: half a pixel down at vertical scale 1 is none, zoomed by 2.
      {"a smaller glyph at doubled rendering", "\\f[21]a\\f[20]b", 200, 0.0, 1.0, 0, 1, kAny, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(9000021, c.distance);
    MessageFontTable.renderingPercent = c.percent;
    TextRecord record = Record(c.text);
    DrawMessageText(record, 0, 0.0, 1.0, 1.0);
    record.typingProgress = 100;
    drawn.clear();
    DrawMessageText(record, 1, c.angle, c.zoom, c.zoom);
    ASSERT_GT(drawn.size(), c.index);
    if (c.x != kAny) EXPECT_EQ(drawn[c.index].x, c.x);
    EXPECT_EQ(drawn[c.index].y, c.y);
  }
}

// A byte 01 before a kind that no code has: the two bytes after it are one character, or the line
// break or carriage return their first byte is.
TEST_F(MessageTextTest, AMarkBeforeNoKindMakesTheTwoBytesAfterItOneCharacter) {
  struct Case {
    std::string text;
    std::vector<std::string> glyphs;
    int lastY;
  };
  const Case cases[] = {
      {std::string("a\x01") + "AB" + "c", {"a", "AB", "c"}, 0},
      {std::string("a\x01\x0a\x08") + "b", {"a", "b"}, 26},
      {std::string("a\x01\x0d\x30") + "b", {"a", "b"}, 0},
  };
  for (const Case& c : cases) {
    TextRecord record;
    record.sourceText = c.text;
    DrawnAt(record, 100);
    std::vector<std::string> glyphs;
    for (const DrawnGlyph& g : drawn) glyphs.push_back(g.text);
    EXPECT_EQ(glyphs, c.glyphs);
    if (!drawn.empty()) EXPECT_EQ(drawn.back().y, c.lastY);
  }
}

// Inline images from files of the data folder, on a software screen with the text's own draws
// recorded.
class InlineImageTest : public MessageTextTest {
 protected:
  void SetUp() override {
    MessageTextTest::SetUp();
    folder = std::filesystem::temp_directory_path() / ("vd_inline_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    savedPath = DataFolderPath;
    DataFolderPath = folder.generic_string() + "/";
    ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(64, 48, 32), 0);
  }
  void TearDown() override {
    DeleteCachedGraphics();
    VaDed::Gfx_EndSoftwareForTesting();
    DataFolderPath = savedPath;
    std::error_code ignored;
    std::filesystem::remove(outside, ignored);
    std::filesystem::remove_all(folder, ignored);
    MessageTextTest::TearDown();
  }
  std::filesystem::path folder, outside;
  std::string savedPath;
};

// An image named in the text is drawn at its size and moves the pen by its width; one whose name
// leads out of the game folder counts as missing: nothing drawn and the pen stays.
TEST_F(InlineImageTest, ImagesComeFromTheGameFolderOnly) {
  const std::string outsideName = "vd_inline_outside_" + std::to_string(GetCurrentProcessId()) + ".bmp";
  outside = folder.parent_path().parent_path() / outsideName;
  const std::string pixels = BmpBytes(8, 6, [](int, int) { return 0x336699u; });
  std::ofstream(folder / "pic.bmp", std::ios::binary) << pixels;
  std::ofstream(outside, std::ios::binary) << pixels;
  ASSERT_TRUE(std::filesystem::exists(outside));
  struct Case {
    std::string text;
    std::vector<std::array<int, 4>> rectangles;
    int glyphX;
  };
  const Case cases[] = {
      {"\\img[pic.bmp]x", {{0, 0, 8, 6}}, 8},
      {"\\img[../../" + outsideName + "]x", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextRecord record = Record(c.text);
    images.clear();
    DrawnAt(record, 100);
    std::vector<std::array<int, 4>> rectangles;
    for (const auto& image : images) rectangles.push_back({image[0], image[1], image[2], image[3]});
    EXPECT_EQ(rectangles, c.rectangles);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].x, c.glyphX);
  }
}

// A turned image goes where a glyph at its place would be turned to: the whole pixel of the
// rotation about the text's origin.
TEST_F(InlineImageTest, ATurnedImageSitsOnAWholePixel) {
  std::ofstream(folder / "pic.bmp", std::ios::binary) << BmpBytes(8, 6, [](int, int) { return 0x336699u; });
  TextRecord record = Record("a\\img[pic.bmp]");
  record.originX = 0.6f;
  record.originY = 0.3f;
  DrawMessageText(record, 0, 0.0, 1.0, 1.0);
  record.typingProgress = 100;
  const double angle = 0.5;
  DrawMessageText(record, 1, angle, 1.0, 1.0);
  ASSERT_EQ(turnedImages.size(), 1u);
  // The image follows the 10-pixel "a"; its top is its height above the 20-pixel line's foot.
  const double ox = 10, oy = 20 - 6;
  const float x = static_cast<float>(static_cast<int>(0.6f + ox * std::cos(angle) - oy * std::sin(angle)));
  const float y = static_cast<float>(static_cast<int>(0.3f + oy * std::cos(angle) + ox * std::sin(angle)));
  EXPECT_EQ(turnedImages[0], (std::array<float, 2>{x, y}));
}

TEST_F(MessageTextTest, CutCodesEndTheText) {
  for (const std::string& text : {std::string("ab\x01\x09\x02"), std::string("ab\x01"), std::string("ab\x01\x06\x02\x0e")}) {
    TextRecord record;
    record.sourceText = text;
    EXPECT_EQ(DrawnAt(record, 100), "ab");
    int w = 0, h = 0;
    MeasureTextExtent(record, &w, &h);
    EXPECT_EQ(w, 20);
  }
  TextRecord none;
  drawn.clear();
  DrawMessageText(none, 1, 0, 1, 1);
  EXPECT_TRUE(none.text.empty());
  EXPECT_TRUE(drawn.empty());
}

TEST(MessageFontSize, AdjustedByScaleVersionAndSnap) {
  const BasicGameData saved = GameBasicData;
  const int savedScale = ScreenScale;
  struct Case {
    int scale, version, size, expected;
  };
  for (const Case& c : {Case{1, 220, 1, 4}, Case{1, 219, 1, 7}, Case{1, 220, 10, 9}, Case{1, 220, 300, 128},
                        Case{2, 220, 13, 12}, Case{2, 220, 100, 64}, Case{2, 219, 1, 2}, Case{1, 219, 200, 128}}) {
    ScreenScale = c.scale;
    GameBasicData.numbers[NumberVersion] = static_cast<int16_t>(c.version);
    EXPECT_EQ(AdjustMessageFontSize(c.size), c.expected) << c.scale << " " << c.version << " " << c.size;
  }
  GameBasicData = saved;
  ScreenScale = savedScale;
}

}  // namespace
