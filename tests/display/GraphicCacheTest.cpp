#include <gtest/gtest.h>

#include <cstring>

#include "DisplayFiles.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/display/GraphicCache.h"
#include "Source/Library/Main/VdChar.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdMemImg.h"
#include "Source/Library/Main/VdMask.h"

namespace VD_UNITY_ID {

// The cached graphics are deleted before the base teardown, which ends the software screen their
// handles were made on. The cache is global, so entries left behind would also shift the list
// indices the next test relies on.
class GraphicCacheTest : public DisplayFileTest {
 protected:
  void TearDown() override {
    DeleteCachedGraphics();
    DisplayFileTest::TearDown();
  }
};

// With a third argument of 1 the first two are a pattern's size in pixels; with 0 they are the
// number of columns and rows, as the reload test below uses them.
TEST_F(GraphicCacheTest, LoadsANameOnceAndCutsItIntoPatterns) {
  WriteBmp("chara.bmp", 96, 96);
  ASSERT_TRUE(LoadGraphic(32, 48, 1, "chara.bmp"));
  ASSERT_TRUE(LoadGraphic(32, 48, 1, "chara.bmp"));
  ASSERT_EQ(GraphicCache.graphicLists.size(), 1u);
  const std::vector<int>& list = GraphicCache.graphicLists[0];
  // A 96 by 96 image in 32 by 48 patterns gives 3 columns and 2 rows: six patterns and the whole
  // image make seven handles.
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(GraphicCache.graphicColumns[0], 3);
  EXPECT_EQ(GraphicCache.graphicRows[0], 2);
  EXPECT_EQ(SizeOf(list[0]), std::make_pair(96, 96));
  for (size_t k = 1; k < list.size(); ++k) EXPECT_EQ(SizeOf(list[k]), std::make_pair(32, 48));
  EXPECT_EQ(CachedGraphic("chara.bmp"), list[0]);
  // An empty name counts as success and adds no list, which is why the next file lands at index 1.
  EXPECT_TRUE(LoadGraphic(1, 1, 0, ""));
  // A pattern size of 0 from the game data cuts nothing, where dividing by it would end the game.
  WriteBmp("chara0.bmp", 96, 96);
  ASSERT_TRUE(LoadGraphic(0, 0, 1, "chara0.bmp"));
  EXPECT_EQ(GraphicCache.graphicLists[1].size(), 1u);
  EXPECT_EQ(GraphicCache.graphicColumns[1], 0);
  // A negative size divides like any other and still cuts no pattern.
  WriteBmp("charaN.bmp", 96, 96);
  ASSERT_TRUE(LoadGraphic(-32, -48, 1, "charaN.bmp"));
  EXPECT_EQ(GraphicCache.graphicLists[2].size(), 1u);
  // 96 / -32 is -3 and 96 / -48 is -2; the negative counts are kept as they are.
  EXPECT_EQ(GraphicCache.graphicColumns[2], -3);
  EXPECT_EQ(GraphicCache.graphicRows[2], -2);
  EXPECT_TRUE(errors.empty());
}

TEST_F(GraphicCacheTest, FailuresAreReportedAndLeaveNoEntry) {
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "none.png"));
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "none.png"));  // tried again
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0][0], MessageCatalog(L"■LoadGraphic error:以下のファイルが見つかりません"));
  EXPECT_NE(errors[0][1].find(DataFolderPath + "none.png"), std::string::npos);
  Write("clip.mp4", "not an image");
  Write("broken.png", "not an image");
  errors.clear();
  // The file exists, yet its video extension has it refused with a message of its own. That report
  // names the file on its second line, the one for a broken image on its third.
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "clip.mp4"));
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "broken.png"));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0][0], MessageCatalog(L"■LoadGraphic error:動画ファイルは読み込めません"));
  EXPECT_EQ(errors[0][1], "clip.mp4");
  EXPECT_EQ(errors[1][2], "broken.png");
  EXPECT_TRUE(GraphicCache.graphicIndex.empty());
}

// Mode 0 refills the existing handles from the file, mode 1 replaces them with new ones, and other
// values do nothing but still return true.
TEST_F(GraphicCacheTest, ReloadKeepsHandlesInPlaceOrMakesThemAnew) {
  WriteBmp("tiles.bmp", 32, 16);
  ASSERT_TRUE(LoadGraphic(2, 1, 0, "tiles.bmp"));
  // This is a copy, not a reference, so the handles from before the reload remain to compare with.
  const std::vector<int> before = GraphicCache.graphicLists[0];
  EXPECT_TRUE(ReLoadGraphic(0));
  EXPECT_EQ(GraphicCache.graphicLists[0], before);
  // A mode that is neither refills nor replaces anything, though the file changed.
  auto shown = [](int graph) {
    VaDed::Gfx_ClearDrawTarget(nullptr);
    VaDed::Gfx_DrawGraphAt(0, 0, graph, 0);
    const VaDed::MEMIMG& view = VaDed::GraphicsState.screenImage;
    uint32_t v = 0;
    std::memcpy(&v, view.Pixels, 4);
    return v & 0xFFFFFFu;
  };
  EXPECT_EQ(shown(before[0]), 0x336699u);
  WriteBmp("tiles.bmp", 32, 16, 0x00FF00);
  EXPECT_TRUE(ReLoadGraphic(2));
  EXPECT_EQ(GraphicCache.graphicLists[0], before);
  EXPECT_EQ(shown(before[0]), 0x336699u);
  EXPECT_TRUE(ReLoadGraphic(0));
  EXPECT_EQ(shown(before[0]), 0x00FF00u) << "a lost device's refill reads the file as it is";
  EXPECT_TRUE(ReLoadGraphic(1));
  // Two columns and one row: the whole image plus two patterns, each 32 / 2 = 16 wide.
  ASSERT_EQ(GraphicCache.graphicLists[0].size(), 3u);
  EXPECT_EQ(SizeOf(GraphicCache.graphicLists[0][2]), std::make_pair(16, 16));
  std::filesystem::remove(folder / "tiles.bmp");
  // With the file gone the reload still returns true, and the failure shows in the error window
  // instead.
  EXPECT_TRUE(ReLoadGraphic(1));
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(DeleteCachedGraphics(), 1);
  EXPECT_TRUE(GraphicCache.graphicIndex.empty() && GraphicCache.graphicLists.empty());
}

TEST_F(GraphicCacheTest, DividedGraphicsBelongToTheCaller) {
  WriteBmp("frame.bmp", 30, 30);
  // The -5 is a marker: a 1 by 1 division leaves the caller's vector untouched, while a real
  // division replaces its contents.
  std::vector<int> patterns{-5};
  const int whole = LoadDividedGraphic(1, 1, &patterns, false, "frame.bmp");
  ASSERT_NE(whole, -1);
  EXPECT_EQ(patterns, std::vector<int>{-5});
  const int split = LoadDividedGraphic(3, 3, &patterns, false, "frame.bmp");
  // Nine patterns and the whole image make ten; each pattern is 30 / 3 = 10 pixels wide and high.
  ASSERT_EQ(patterns.size(), 10u);
  EXPECT_EQ(patterns[0], split);
  EXPECT_EQ(SizeOf(patterns[9]), std::make_pair(10, 10));
  // The fourth argument silences the report for a missing file. An empty name fails silently too,
  // so the one error counted below comes from the 2 by 3 call.
  EXPECT_EQ(LoadDividedGraphic(1, 1, nullptr, true, "gone.png"), -1);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(LoadDividedGraphic(2, 3, nullptr, false, "gone.png"), -1);
  EXPECT_EQ(LoadDividedGraphic(1, 1, nullptr, false, ""), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0][0].find("(分割 2,3)"), std::string::npos);
  TestPlayMode = 1;
  EXPECT_NE(LoadDividedGraphic(1, 1, nullptr, false, "frame.bmp"), -1);
}

// Stands in for the mask library and logs its calls in order. Every file loads as handle 7 with
// size 9 by 5, except that a path containing "missing" gives -1; loading and measuring are not
// logged. The functions point back to this object, so it must outlive their use.
struct MaskLog {
  std::vector<std::string> calls;
  MaskScreenFunctions Functions() {
    MaskScreenFunctions f;
    f.createScreen = [this] { calls.push_back("create"); };
    f.deleteScreen = [this] { calls.push_back("delete"); };
    f.deleteAll = [this] { calls.push_back("deleteAll"); };
    f.fillScreen = [this](int v) { calls.push_back("fill " + std::to_string(v)); };
    f.deleteMask = [this](int handle) { calls.push_back("deleteMask " + std::to_string(handle)); };
    f.loadFile = [](const std::string& path) { return path.find("missing") != std::string::npos ? -1 : 7; };
    f.getSize = [](int, int* w, int* h) { *w = 9, *h = 5; };
    f.drawMask = [this](int x, int y, int handle, int mode) {
      calls.push_back("draw " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(handle) + " " +
                      std::to_string(mode));
    };
    return f;
  }
};

TEST_F(GraphicCacheTest, MaskScreenIsRecordedAndReplayed) {
  MaskLog log;
  SetMaskScreenFunctions(log.Functions());
  MaskGraphicCache = MaskGraphicCacheRecord();
  ScreenScale = 2;
  MaskGraphicCache_Load(10, 20, 0, 0, "a.png");
  // The fourth argument centres the mask: the scaled point 20,40 less half of 9 by 5, rounded
  // down, gives 16,38.
  MaskGraphicCache_Load(10, 20, 1, 1, "a.png");
  // -6000 doubled is -12000, but x is held at -9998, one above the -9999 that marks a fill in the
  // recorded operations.
  MaskGraphicCache_Load(-6000, 0, 1, 0, "a.png");
  MaskGraphicCache_Load(0, 0, 5, 0, "a.png");  // no such mode: nothing drawn
  MaskGraphicCache_Load(0, 0, 0, 0, "missing.png");
  MaskGraphicCache_Load(0, 0, 0, 0, "missing.png");
  EXPECT_EQ(errors.size(), 1u);  // the failed load is remembered
  const std::vector<std::string> drawn{"create", "draw 20,40 7 0", "draw 16,38 7 1", "draw -9998,0 7 1", "draw 0,0 -1 0",
                                       "draw 0,0 -1 0"};
  EXPECT_EQ(log.calls, drawn);
  ASSERT_EQ(MaskGraphicCache.maskOperations.size(), 6u);  // the first fill and five draws
  log.calls.clear();
  MaskGraphicCache_Reload();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"delete", "deleteAll", "create", "fill 0", "draw 20,40 7 0",
                                                 "draw 16,38 7 1", "draw -9998,0 7 1", "draw 0,0 -1 0", "draw 0,0 -1 0"}));
  EXPECT_EQ(MaskGraphicCache.maskOperations.size(), 6u);  // replay records nothing
  EXPECT_EQ(errors.size(), 1u);
  log.calls.clear();
  // Three draws of a.png shared one loaded mask, so handle 7 is deleted once. The record then
  // starts over with a single fill.
  MaskGraphicCache_Clear();
  // The cache deletes its own masks only (the failed load holds none); masks of others stay.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"deleteMask 7", "fill 0"}));
  EXPECT_TRUE(MaskGraphicCache.maskHandles.empty());
  ASSERT_EQ(MaskGraphicCache.maskOperations.size(), 1u);
  EXPECT_EQ(MaskGraphicCache.maskOperations[0][0], -9999);
  // The functions point into the local log, so they are taken out before it goes out of scope.
  SetMaskScreenFunctions({});
  MaskGraphicCache = MaskGraphicCacheRecord();
}

// The game hands names over in UTF-8: a mask with a Japanese name, in a folder with one, loads
// whatever the system's own code page.
TEST_F(GraphicCacheTest, AMaskWithAJapaneseNameInAJapaneseFolderLoads) {
  const int savedPage = VaDed::GetCharCodePage();
  VaDed::SetCharCodePage(VaDed::kCodePageUtf8);
  // With no functions given the real mask library does the work, so the result can be read from
  // its memory.
  SetMaskScreenFunctions({});
  MaskGraphicCache = MaskGraphicCacheRecord();
  ScreenScale = 1;
  Write("画像/マスク.bmp", BmpBytes(4, 2, [](int x, int) { return x == 1 ? 0x0000FFu : 0x000000u; }));
  MaskGraphicCache_Load(3, 4, 1, 0, "画像/マスク.bmp");
  // The code page is put back before the checks, since a failing ASSERT leaves the test at once.
  VaDed::SetCharCodePage(savedPage);
  EXPECT_TRUE(errors.empty());
  ASSERT_NE(VaDed::MaskState.memory, nullptr);
  // The mask holds one byte per pixel, and pitch is the length of a row in bytes.
  const auto byteAt = [](int x, int y) { return VaDed::MaskState.memory[y * VaDed::MaskState.pitch + x]; };
  // Only column 1 of the image is coloured. Drawn at 3,4 it falls on x = 4 in both rows, and
  // column 0 at x = 3 stays 0.
  EXPECT_EQ(byteAt(3, 4), 0);
  EXPECT_EQ(byteAt(4, 4), 0xFF);
  EXPECT_EQ(byteAt(4, 5), 0xFF);
  MaskGraphicCache = MaskGraphicCacheRecord();
}

}  // namespace
