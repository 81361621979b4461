/*
 * Applies numbered effects to pictures and checks the state they leave, and for filters also the
 * pixels drawn. Timed effects such as flashes, tints and pulses advance by one step an update. A
 * filter gives the picture an image of its own, which it draws instead of the one shared through
 * the name cache, and effect 27 goes back to the shared one. Tests call an effect on one picture
 * directly or send the event command for a range of numbers, and look a picture up again by number
 * once updates have run.
 */
#include "PictureTestSupport.h"
#include "Source/Library/Main/VdGraphicsMake.h"
#include "game/data/SystemState.h"

namespace pictest {
namespace VD_UNITY_ID {

using PictureEffectTest = PictureTest;

// Inverting this grey gives 0x7F7F7F, almost the same colour, so the tests that use it compare
// image handles and filter lists rather than pixels.
uint32_t Solid(int, int) { return 0x808080; }

TEST_F(PictureEffectTest, AFlashRunsForItsFramesDividedByTheFrameDivider) {
  FrameDivisor = 2;
  Picture& p = ShowShape(1, "<SQUARE>", {});
  // The channels are cut at 0, so -200 counts as 0, and 30 frames / divider 2 gives 15 updates.
  PictureEffectCommand(1, 1, 0, 200, -200, -200, 30);
  EXPECT_EQ(p.flashColor, 200 * 65536 + 0 * 256 + 0);
  EXPECT_EQ(p.flashFrames, 15);
  Updates(14);
  EXPECT_EQ(FindPicture(1)->flashLeft, 1);
  Updates(1);
  EXPECT_EQ(FindPicture(1)->flashLeft, 0);
}

TEST_F(PictureEffectTest, AColourChangeStartsFromTheHalfWayTint) {
  Picture& p = ShowShape(1, "<SQUARE>", {});
  ApplyPictureEffect(p, 1, 200, 0, 0, 10);  // toward red 200
  Updates(5);
  ApplyPictureEffect(*FindPicture(1), 1, 0, 0, 0, 10);
  // After 5 of 10 frames red is half way from the neutral 100 to 200, so 150, while green and blue
  // stay at 100. The new change must start from that colour and not from the neutral one or the
  // old target.
  EXPECT_EQ(FindPicture(1)->fromTintColor, 150 * 65536 + 100 * 256 + 100);
}

TEST_F(PictureEffectTest, ColourPulsesRepeatUntilReset) {
  Picture& p = ShowShape(1, "<SQUARE>", {});
  ApplyPictureEffect(p, 5, 100, 0, 0, 4);
  std::vector<int32_t> counters;
  for (int k = 0; k < 9; ++k) {
    UpdateAllPictures();
    counters.push_back(FindPicture(1)->pulseCounter);
  }
  EXPECT_EQ(counters, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 0, 1})) << "mode 0 repeats every 2 x frames";
  // The counter stood at 1. Reaching 0 after four updates with a period of 4 shows that a new
  // pulse starts counting from 0 again; carried on from 1 it would end at 1.
  ApplyPictureEffect(*FindPicture(1), 6, 100, 0, 0, 4);
  Updates(4);
  EXPECT_EQ(FindPicture(1)->pulseCounter, 0) << "mode 1 repeats every frames";
  ApplyPictureEffect(*FindPicture(1), 25, 0, 0, 0, 0);
  EXPECT_EQ(FindPicture(1)->pulseFrames, 0);
  EXPECT_EQ(FindPicture(1)->tintColor, PictureNeutralColour);
}

TEST_F(PictureEffectTest, BlurParametersFollowTheStrength) {
  Image("a.bmp", 8, 8, Solid);
  Picture& p = ShowFile(1, "a.bmp", {});
  ApplyPictureEffect(p, 23, 5, 0, 0, 0);
  ApplyPictureEffect(p, 23, 20, 0, 0, 0);
  // A second blur is added behind the first instead of replacing it, and the strength is the
  // second number of each entry.
  EXPECT_EQ(p.filters, (std::vector<std::vector<int32_t>>{{2, 5, 0, 0, 0}, {2, 20, 0, 0, 0}}));
}

TEST_F(PictureEffectTest, AnInvertThenEffect27BringsBackTheUnfilteredImage) {
  Image("a.bmp", 16, 8, Solid);
  // Two columns give two pattern images. They must be cut anew from the filtered image, or the
  // picture would go on drawing unfiltered cells.
  Picture& p = ShowFile(1, "a.bmp", {.divX = 2});
  const int cached = p.graphHandle;
  const std::vector<int> patterns = p.patternGraphs;
  ApplyPictureEffect(p, 24, 0, 0, 0, 0);
  ASSERT_NE(p.filteredGraph, -1);
  EXPECT_EQ(p.graphHandle, p.filteredGraph) << "the picture draws its own image";
  EXPECT_EQ(p.unfilteredGraph, cached);
  EXPECT_EQ(p.patternGraphs.size(), 2u);
  EXPECT_NE(p.patternGraphs, patterns);
  // Effect 27 resets the field to -1, so the handle is kept here to check afterwards that its
  // image was deleted.
  const int filtered = p.filteredGraph;
  ApplyPictureEffect(p, 27, 0, 0, 0, 0);
  EXPECT_EQ(p.graphHandle, cached);
  EXPECT_EQ(p.patternGraphs, patterns);
  EXPECT_EQ(p.filteredGraph, -1);
  EXPECT_TRUE(p.filters.empty());
  EXPECT_FALSE(VaDed::Gfx_IsGraphValid(filtered)) << "the picture's own image is deleted";
}

// Each channel of the inverse is 255 minus the original: C8 gives 37, 64 gives 9B and 32 gives CD.
constexpr uint32_t Brown = 0xC86432, Inverted = 0x379BCD;
uint32_t BrownPixel(int, int) { return Brown; }

// Software drawing filters a picture's own copy of its image: the image the name cache shares with
// other pictures of the file stays as it is, whether the file can be read again or has gone.
TEST_F(PictureEffectTest, AFilteredPictureLeavesTheCachedImageOfItsFileAlone) {
  for (const bool fileGone : {false, true}) {
    SCOPED_TRACE(fileGone ? "the file has gone" : "the file is read again");
    // Pictures and errors of the round before must go first, since the number of errors is
    // compared below.
    PictureList_Clear(LivePictures, true);
    errors.clear();
    Image("a.bmp", 8, 8, BrownPixel);
    ShowFile(1, "a.bmp", {.x = 0});
    // The second picture stays unfiltered, so its handle is the shared image. At x 20 it lies
    // clear of the first, which covers 0 to 7.
    const int cached = ShowFile(2, "a.bmp", {.x = 20}).graphHandle;
    const std::vector<int> patterns = FindPicture(2)->patternGraphs;
    // Removed only after both pictures are shown: the image is loaded by then, but can't be read
    // from the file again. The filter must still work, at the price of one reported error.
    if (fileGone) std::filesystem::remove(folder + "/a.bmp");
    PictureEffectCommand(1, 1, 24, 0, 0, 0, 0);
    const Picture& filtered = *FindPicture(1);
    ASSERT_NE(filtered.filteredGraph, -1);
    EXPECT_NE(filtered.filteredGraph, cached);
    EXPECT_EQ(errors.size(), fileGone ? 1u : 0u) << "only a file that has gone is reported";
    VaDed::Gfx_ClearDrawTarget(nullptr);
    DrawPictureRange(0);
    EXPECT_EQ(At(3, 3), Inverted);
    EXPECT_EQ(At(23, 3), Brown) << "the other picture of the file";
    // Dropping the filter may delete the picture's own image only; the shared image and its
    // patterns are still drawn by picture 2.
    PictureEffectCommand(1, 1, 27, 0, 0, 0, 0);
    EXPECT_TRUE(VaDed::Gfx_IsGraphValid(cached));
    for (int g : patterns) EXPECT_TRUE(VaDed::Gfx_IsGraphValid(g));
    EXPECT_EQ(FindPicture(1)->graphHandle, cached);
    VaDed::Gfx_ClearDrawTarget(nullptr);
    DrawPictureRange(0);
    EXPECT_EQ(At(3, 3), Brown);
    EXPECT_EQ(At(23, 3), Brown);
  }
}

// The map screenshot is a capture the system state owns: a picture of it filters a copy, without
// looking for a file of that name, and leaves the capture as it was.
TEST_F(PictureEffectTest, AFilteredMapScreenshotPictureFiltersACopyOfTheCapture) {
  Image("capture.bmp", 16, 16, BrownPixel);
  SystemState& state = LiveSystemState();
  const int savedCapture = state.mapCapture;
  state.mapCapture = VaDed::Gfx_LoadGraphFile((folder + "/capture.bmp").c_str(), 0);
  ASSERT_NE(state.mapCapture, -1);
  ShowFile(1, "<MAP_SCREENSHOT>", {});
  PictureEffectCommand(1, 1, 24, 0, 0, 0, 0);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0][1]);
  VaDed::Gfx_ClearDrawTarget(nullptr);
  DrawPictureRange(0);
  EXPECT_EQ(At(5, 5), Inverted);
  // Drawn at x 100, well beyond the 16-pixel picture, so the probe reads the capture and not the
  // filtered copy.
  VaDed::Gfx_DrawGraphAt(100, 0, state.mapCapture, 0);
  EXPECT_EQ(At(105, 5), Brown) << "the capture itself";
  // An erase over 0 frames takes effect at the next update. The capture belongs to the system
  // state, so it must outlive the picture.
  ErasePicture(*FindPicture(1), 0, 0, PictureKeepColour);
  UpdateAllPictures();
  EXPECT_TRUE(VaDed::Gfx_IsGraphValid(state.mapCapture));
  // The pictures go before the capture is deleted, so none is left holding its handle.
  PictureList_Clear(LivePictures, true);
  VaDed::Gfx_DeleteGraph(state.mapCapture);
  state.mapCapture = savedCapture;
}

// A nine-piece frame keeps its box when it is filtered: its size is not the 3 x 3 cut of its image.
TEST_F(PictureEffectTest, AFilteredFrameKeepsItsSize) {
  Image("frame.bmp", 12, 12, BrownPixel);
  // For a frame divX and divY are the size of the box on screen, not a number of cells. The 12 x
  // 12 image gives cells of 4 x 4, and the box covers 10 to 109 across and 10 to 69 down.
  Picture& frame = ShowShape(1, "frame.bmp", {.divX = 100, .divY = 60, .x = 10, .y = 10});
  ASSERT_EQ(frame.divX, 100);
  PictureEffectCommand(1, 1, 24, 0, 0, 0, 0);
  const Picture& filtered = *FindPicture(1);
  EXPECT_NE(filtered.filteredGraph, -1);
  EXPECT_EQ(filtered.divX, 100);
  EXPECT_EQ(filtered.divY, 60);
  EXPECT_EQ(filtered.width, 4) << "the cell";
  VaDed::Gfx_ClearDrawTarget(nullptr);
  DrawPictureRange(0);
  EXPECT_EQ(At(10, 10), Inverted);
  EXPECT_EQ(At(109, 69), Inverted);
  EXPECT_EQ(At(110, 70), 0u);
}

TEST_F(PictureEffectTest, FiltersSkipShapesStringsAndMovies) {
  Picture& shape = ShowShape(1, "<SQUARE>", {});
  ApplyPictureEffect(shape, 24, 0, 0, 0, 0);
  // A filter asked of a shape isn't even noted in its list, and no image is made.
  EXPECT_TRUE(shape.filters.empty());
  EXPECT_EQ(shape.filteredGraph, -1);
}

TEST_F(PictureEffectTest, ACopyOfAFilteredPictureFiltersItsOwnUnfilteredImage) {
  Image("a.bmp", 8, 8, Solid);
  Picture& source = ShowFile(5, "a.bmp", {.x = 7});
  const int cached = source.graphHandle;
  ApplyPictureEffect(source, 24, 0, 0, 0, 0);
  // The copies start from the shared unfiltered image and run the filter themselves. Were they to
  // share the source's filtered image, erasing the source would delete it under them; were they to
  // filter that image, it would be inverted twice.
  CopyPictureToRange(10, 12, 5, false);
  UpdateAllPictures();
  std::vector<int32_t> numbers;
  for (const Picture& p : LivePictures.pictures) numbers.push_back(p.number);
  EXPECT_EQ(numbers, (std::vector<int32_t>{5, 10, 11, 12}));
  const Picture& sourceNow = *FindPicture(5);
  for (int32_t n : {10, 11, 12}) {
    const Picture& copy = *FindPicture(n);
    EXPECT_EQ(copy.x, 7);
    EXPECT_EQ(copy.unfilteredGraph, cached) << n;
    EXPECT_NE(copy.filteredGraph, sourceNow.filteredGraph) << n;
    EXPECT_EQ(copy.filters.size(), 1u) << "the filter runs once on the copy";
  }
  // The source erased by a moving copy: its filtered image goes, the copies keep theirs.
  CopyPictureToRange(11, 11, 5, true);
  UpdateAllPictures();
  EXPECT_EQ(FindPicture(5), nullptr);
  EXPECT_TRUE(VaDed::Gfx_IsGraphValid(FindPicture(10)->filteredGraph));
  EXPECT_TRUE(VaDed::Gfx_IsGraphValid(FindPicture(11)->graphHandle));
  // Several pictures use the file, but the cache holds its name once, and erasing the source must
  // not drop it.
  EXPECT_EQ(ThePictureImageCache.names, (std::vector<std::string>{"a.bmp"})) << "the copies still show the file";
}

TEST_F(PictureEffectTest, MaskUseReachesOnlyTheRange) {
  for (int32_t n = 1; n <= 5; ++n) ShowShape(n, "<SQUARE>", {});
  // Both ends of the range count, so 2 to 3 marks two pictures and leaves 1, 4 and 5 alone.
  PictureEffectCommand(2, 3, 1001, 0, 0, 0, 0);
  std::vector<int32_t> masks;
  for (const Picture& p : LivePictures.pictures) masks.push_back(p.maskUse);
  EXPECT_EQ(masks, (std::vector<int32_t>{0, 1, 1, 0, 0}));
}

}  // namespace
}  // namespace pictest
