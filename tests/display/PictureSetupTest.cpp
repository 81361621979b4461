#include "PictureTestSupport.h"
#include "Source/Library/Main/VdGraphicsMake.h"
#include "game/data/SystemState.h"

namespace pictest {
namespace VD_UNITY_ID {

using PictureSetupTest = PictureTest;

uint32_t Solid(int, int) { return 0xC86432; }

TEST_F(PictureSetupTest, ShapeKeywords) {
  struct Case {
    const char* name;
    int32_t kind, param, fill;
    bool erased;
    size_t errors;
  };
  const Case cases[] = {
      {"<SQUARE>", 0, -1, 1, false, 0},
      {"<SQUARE>FRAME", 0, -1, 0, false, 0},
      {"<LINE>FRAME", 1, -1, 1, false, 0},
      {"<CIRCLE>FRAME", 2, -1, 0, false, 0},
      {"<TRI-UP>", 3, 4, 1, false, 0},
      {"<TRI-RIGHT>FRAME", 3, 3, 0, false, 0},
      {"<TRI-SIDE>", 3, -1, 1, false, 1},
      {"<GRADX-999-000>", 4, 999000, 1, false, 0},
      {"<GRADY-911-119>", 5, 911119, 1, false, 0},
      {"<GRADX-999-000> ", -1, -1, 1, true, 1},
      {"<HEART>", -1, -1, 1, true, 1},
  };
  int32_t number = 1;
  for (const Case& c : cases) {
    errors.clear();
    const Picture& p = ShowShape(number++, c.name, {.divX = 50, .divY = 30});
    EXPECT_EQ(p.erased != 0, c.erased) << c.name;
    EXPECT_EQ(errors.size(), c.errors) << c.name;
    if (c.erased) continue;
    EXPECT_EQ(p.shapeKind, c.kind) << c.name;
    EXPECT_EQ(p.shapeParam, c.param) << c.name;
    EXPECT_EQ(p.shapeFill, c.fill) << c.name;
    EXPECT_EQ(std::make_pair(p.divX, p.divY), std::make_pair(50, 30)) << c.name;
  }
}

TEST_F(PictureSetupTest, DivisionLimitsAndMissingFiles) {
  Image("a.bmp", 100, 50, Solid);
  EXPECT_TRUE(ShowFile(1, "a.bmp", {.divX = 0, .divY = 2}).divX == 1) << "columns below 1 become 1";
  EXPECT_TRUE(errors.empty()) << "outside test play silently";
  TestPlayMode = 1;
  ShowFile(2, "a.bmp", {.divX = 0, .divY = 1});
  EXPECT_EQ(errors.size(), 1u);
  TestPlayMode = 0;
  errors.clear();
  EXPECT_TRUE(ShowFile(3, "a.bmp", {.divX = 100, .divY = 100}).erased);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0][0].find("10000"), std::string::npos);
  errors.clear();
  EXPECT_TRUE(ShowFile(4, "missing.bmp", {}).erased);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][1], DataFolderPath + "missing.bmp が見つかりません");
  errors.clear();
  // Names that would leave the game folder are missing files, whatever lies there.
  for (const char* name : {"../../a.bmp", "/a.bmp", "C:\\a.bmp", "x/../../../a.bmp"}) {
    EXPECT_TRUE(ShowFile(5, name, {}).erased) << name;
  }
  EXPECT_EQ(errors.size(), 4u);
  EXPECT_FALSE(ShowFile(6, "sub/../a.bmp", {}).erased) << "a name that stays inside";
  errors.clear();
  EXPECT_FALSE(ShowFile(7, "a.bmp", {.divX = 200}).erased);
  ASSERT_EQ(errors.size(), 1u) << "more columns than pixels";
  EXPECT_EQ(FindPicture(7)->patternGraphs.size(), 1u);
  EXPECT_EQ(FindPicture(7)->width, 100);
}

TEST_F(PictureSetupTest, TheCacheSharesOneImagePerNameAndDivision) {
  Image("a.bmp", 40, 40, Solid);
  // Each show may move the list's records: the pictures are looked up again after all three.
  ShowFile(1, "a.bmp", {.divX = 2, .divY = 2});
  ShowFile(2, "a.bmp", {.divX = 2, .divY = 2});
  ShowFile(3, "a.bmp", {});
  const Picture& one = *FindPicture(1);
  const Picture& two = *FindPicture(2);
  const Picture& three = *FindPicture(3);
  EXPECT_EQ(one.graphHandle, two.graphHandle);
  EXPECT_EQ(one.patternGraphs, two.patternGraphs);
  EXPECT_NE(three.graphHandle, one.graphHandle);
  EXPECT_EQ(ThePictureImageCache.Size(), 2u);
  EXPECT_EQ(std::make_pair(one.width, one.height), std::make_pair(20, 20));
}

// A picture that takes a cached image gets the division it asked for; only a division that did not
// fit the image when it was cut leaves every picture of the entry at 1 x 1.
TEST_F(PictureSetupTest, ACachedImageGivesEachPictureTheDivisionItAskedFor) {
  Image("a.bmp", 40, 40, Solid);
  const struct {
    int32_t columns, rows, divX, divY;
  } cases[] = {{-1, -1, -1, -1}, {2, 4, 2, 4}, {50, 2, 1, 1}};
  for (const auto& c : cases) {
    for (int32_t number : {1, 2}) {
      ASSERT_TRUE(LoadPictureImage(Add(number), c.columns, c.rows, "a.bmp"));
      const Picture& p = *FindPicture(number);
      EXPECT_EQ(std::make_pair(p.divX, p.divY), std::make_pair(c.divX, c.divY)) << c.columns << " picture " << number;
    }
  }
}

TEST_F(PictureSetupTest, ReleasedNamesArePrunedOnlyWhenNoPictureShowsThem) {
  Image("a.bmp", 8, 8, Solid);
  Image("b.bmp", 8, 8, Solid);
  ShowFile(1, "a.bmp", {});
  ShowFile(2, "a.bmp", {});
  ShowFile(1, "b.bmp", {});
  EXPECT_EQ(ThePictureImageCache.pruneCandidates.count("a.bmp"), 1u);
  UpdateAllPictures();
  EXPECT_EQ(ThePictureImageCache.names, (std::vector<std::string>{"a.bmp", "b.bmp"})) << "picture 2 still shows a";
  ErasePicture(*FindPicture(2), 5, 0, PictureKeepColour);
  Updates(5);
  EXPECT_EQ(FindPicture(2), nullptr);
  EXPECT_EQ(ThePictureImageCache.names, (std::vector<std::string>{"b.bmp"}));
}

// A map screenshot shown before the map was ever captured stays shown, without a graph and
// without a report, and caches nothing: shown again once the capture exists, it takes it.
TEST_F(PictureSetupTest, AMapScreenshotBeforeAnyCaptureStaysShownWithoutAGraph) {
  Image("a.bmp", 40, 20, Solid);
  SystemState& state = LiveSystemState();
  const int savedCapture = state.mapCapture;
  state.mapCapture = -1;
  const Picture& early = ShowFile(3, "<MAP_SCREENSHOT>", {});
  EXPECT_EQ(early.erased, 0);
  EXPECT_EQ(early.graphHandle, -1);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(ThePictureImageCache.names.empty());
  DrawPictureRange(0);
  state.mapCapture = VaDed::Gfx_LoadGraphFile((folder + "/a.bmp").c_str(), 0);
  ASSERT_NE(state.mapCapture, -1);
  const Picture& later = ShowFile(3, "<MAP_SCREENSHOT>", {});
  EXPECT_EQ(later.graphHandle, state.mapCapture);
  EXPECT_EQ(std::make_pair(later.width, later.height), std::make_pair(40, 20));
  PictureList_Clear(LivePictures, true);
  VaDed::Gfx_DeleteGraph(state.mapCapture);
  state.mapCapture = savedCapture;
}

// After the game's files were updated every cached image is read again: a picture takes the new
// image at the new pattern size, a division the smaller image no longer holds falls back to one
// pattern, and a capture picture keeps the capture, which belongs to the system state.
TEST_F(PictureSetupTest, ADataUpdateReadsEveryCachedImageAgain) {
  Image("a.bmp", 40, 20, Solid);
  Image("b.bmp", 40, 20, Solid);
  SystemState& state = LiveSystemState();
  const int savedCapture = state.mapCapture;
  state.mapCapture = VaDed::Gfx_LoadGraphFile((folder + "/a.bmp").c_str(), 0);
  ASSERT_NE(state.mapCapture, -1);
  ShowFile(1, "a.bmp", {.divX = 2});
  ShowFile(2, "b.bmp", {.divX = 30});
  ShowFile(3, "<MAP_SCREENSHOT>", {});
  Image("a.bmp", 60, 30, Solid);
  Image("b.bmp", 20, 20, Solid);
  ReloadPictureImages(1);
  const Picture& one = *FindPicture(1);
  const Picture& two = *FindPicture(2);
  int w = 0, h = 0;
  EXPECT_EQ(std::make_pair(one.width, one.height), std::make_pair(30, 30));
  EXPECT_EQ(one.patternGraphs.size(), 2u);
  if (one.patternGraphs.size() >= 2) VaDed::Gfx_GetGraphSize(one.patternGraphs[1], &w, &h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(30, 30));
  EXPECT_EQ(std::make_pair(two.width, two.divX), std::make_pair(20, 1));
  EXPECT_EQ(two.patternGraphs.size(), 1u);
  EXPECT_TRUE(!two.patternGraphs.empty() && VaDed::Gfx_IsGraphValid(two.patternGraphs[0]));
  EXPECT_TRUE(VaDed::Gfx_IsGraphValid(state.mapCapture));
  EXPECT_EQ(FindPicture(3)->graphHandle, state.mapCapture);
  PictureList_Clear(LivePictures, true);
  EXPECT_TRUE(VaDed::Gfx_IsGraphValid(state.mapCapture)) << "emptying the cache leaves the capture alone";
  VaDed::Gfx_DeleteGraph(state.mapCapture);
  state.mapCapture = savedCapture;
}

// Move and set-up values, each case a sequence on one shape picture at frame divider 1.
TEST_F(PictureSetupTest, MovesFreezeTheShownStateAsTheirStart) {
  Picture& p = ShowShape(1, "<SQUARE>", {.divX = 10, .divY = 10, .x = 100});
  // A relative move made while half of a move is left ends at the frozen point plus the offset.
  MovePicture(p, 200, 0, PictureKeep, PictureKeep, PictureKeepBlend, 10, PictureKeep, PictureKeep, PictureKeep,
              PictureKeepColour, 0, 0);
  Updates(4);
  MovePicture(p, 10, 0, PictureKeep, PictureKeep, PictureKeepBlend, 10, PictureKeep, PictureKeep, PictureKeep,
              PictureKeepColour, 0, 1);
  EXPECT_EQ(GetPictureState(p, 0), 150) << "the move starts where the picture stands";
  Updates(5);
  EXPECT_EQ(GetPictureState(p, 0), 155);
  Updates(5);
  EXPECT_EQ(GetPictureState(p, 0), 160);
  // Zooms change only together.
  MovePicture(p, 0, 0, PictureKeep, PictureKeep, PictureKeepBlend, 0, 150, PictureKeep, PictureKeep, PictureKeepColour, 0, 1);
  EXPECT_EQ(p.zoomX, 100);
  // Colour 200 gives 254 per channel, 100 none, 0 -254.
  MovePicture(p, 0, 0, PictureKeep, PictureKeep, PictureKeepBlend, 0, PictureKeep, PictureKeep, PictureKeep,
              200 * 65536 + 100 * 256 + 0, 0, 1);
  EXPECT_EQ((std::vector<int32_t>{p.colorR, p.colorG, p.colorB}), (std::vector<int32_t>{254, 0, -254}));
}

TEST_F(PictureSetupTest, AFreshPictureFadesInAndAShownOneGoesOnFromItsState) {
  Image("a.bmp", 64, 48, Solid);
  Picture& p = ShowFile(1, "a.bmp", {.frames = 30});
  Updates(15);
  EXPECT_EQ(GetPictureState(p, 5), 128) << "from opacity 0";
  Updates(15);
  // The same show again on the picture that has an image: opacity goes on from its shown 255.
  ShowFile(1, "a.bmp", {.opacity = 0, .frames = 10});
  Updates(5);
  EXPECT_EQ(GetPictureState(*FindPicture(1), 5), 127);
}

TEST_F(PictureSetupTest, ChangingTheAnchorKeepsTheStartWhereThePictureStood) {
  Image("a.bmp", 64, 48, Solid);
  ShowFile(1, "a.bmp", {.x = 100, .y = 100});
  Picture& p = ShowFile(1, "a.bmp", {.x = 100, .y = 100, .frames = 10, .anchor = 1});
  DrawPicture(p, 0);
  EXPECT_EQ(std::make_pair(p.drawnLeft, p.drawnTop), std::make_pair(100.0, 100.0)) << "no jump at the start";
  Updates(10);
  DrawPicture(p, 0);
  EXPECT_EQ(std::make_pair(p.drawnLeft, p.drawnTop), std::make_pair(68.0, 76.0)) << "centred at the end";
}

TEST_F(PictureSetupTest, APatternPastTheLastIsRefused) {
  Image("a.bmp", 40, 40, Solid);
  Picture& p = ShowFile(1, "a.bmp", {.divX = 2, .divY = 2, .pattern = 5, .frames = 20});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], "ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID1 パターン5(Max4)");
  EXPECT_EQ(p.framesLeft, -1) << "the timer does not start";
  EXPECT_EQ(p.pattern, 5);
  errors.clear();
  MovePicture(p, 0, 0, 4, PictureKeep, PictureKeepBlend, 0, PictureKeep, PictureKeep, PictureKeep, PictureKeepColour, 0, 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(PictureSetupTest, ACutOutIsClampedToTheImage) {
  Image("a.bmp", 40, 30, Solid);
  const Picture& p = ShowFile(1, "<CUT/X10-50/Y0-20>a.bmp", {});
  EXPECT_EQ(p.fileName, "a.bmp");
  EXPECT_EQ((std::vector<int32_t>{p.cutOn, p.cutX, p.cutWidth, p.cutY, p.cutHeight, p.width, p.height}),
            (std::vector<int32_t>{1, 10, 30, 0, 20, 30, 20}));
}

TEST_F(PictureSetupTest, DelayedCommandsReplayTheValuesOfTheirTime) {
  FrameDivisor = 2;
  Picture& p = Add(1);
  SetupPicture(p, 10, 10, 5, 6, 1, 255, 0, 0, 100, 100, 0, 0, PictureNeutralColour, 5, 0, 4, "<SQUARE>");
  EXPECT_TRUE(p.notShown);
  Updates(3);
  EXPECT_TRUE(FindPicture(1)->notShown) << "waits 5, 3, 1";
  Updates(1);
  EXPECT_FALSE(FindPicture(1)->notShown) << "runs in the fourth update at divider 2";
  EXPECT_EQ(FindPicture(1)->x, 5);
}

TEST_F(PictureSetupTest, ExtendedAndStringSetUps) {
  Image("a.bmp", 64, 32, Solid);
  Picture& p = Add(1);
  SetupPictureExtended(p, 1, 1, {10, 20, 110, 20, 10, 60, 110, 60}, 1, 255, 0, 20, PictureKeep, PictureKeep,
                       PictureKeep, 0, PictureNeutralColour, 0, 0, "a.bmp");
  EXPECT_TRUE(p.fourCorner);
  EXPECT_EQ(p.fromCornerX, p.cornerX) << "a fresh picture places its corners at once";
  EXPECT_EQ(p.fromOpacity, 0);
  EXPECT_EQ(GetPictureState(p, 15), 110);
  // A normal move moves the quad by its centre.
  MovePicture(p, 100, 100, PictureKeep, PictureKeep, PictureKeepBlend, 0, PictureKeep, PictureKeep, PictureKeep,
              PictureKeepColour, 0, 0);
  EXPECT_EQ(GetPictureState(p, 0), 100);
  EXPECT_EQ(GetPictureState(p, 13), 50);
  // A string show on the same number drops the image.
  SetupStringPicture(p, 5, 5, 1, 255, 0, 20, 100, 100, 0, 0, PictureNeutralColour, 0, 0, "Hi");
  EXPECT_TRUE(p.isString);
  EXPECT_EQ(p.graphHandle, 0);
  EXPECT_TRUE(p.fileName.empty());
  EXPECT_EQ(ThePictureImageCache.pruneCandidates.count("a.bmp"), 1u);
  EXPECT_EQ(p.fromOpacity, 0) << "every string show fades in";
}

}  // namespace
}  // namespace pictest
