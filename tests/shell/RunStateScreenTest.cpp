// The run state's screen graphs, the transfer transition as it lands on the software screen, and
// the choice of the system graphic.
#include "game/shell/RunStateScreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/data/Database.h"
#include "game/events/ScreenTransition.h"
#include "game/shell/ShellGlobals.h"
#include "Source/Library/Main/RiZovuVuruz.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdGraphicsStart.h"
#include "Source/Library/Main/VdMemImg.h"

namespace VD_UNITY_ID {

// The blend graph's gray is x * 4, at most 63 * 4 = 252 at this width. A screen wider than 64
// would push it past a byte and break the expected weights.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Red follows x and green follows y, so a pixel read from a wrong place has a wrong colour. The
// greatest values, 63 * 3 = 189 and 47 * 5 = 235, stay within their bytes.
uint32_t Background(int x, int y) {
  return (static_cast<uint32_t>(x * 3) << 16) | (static_cast<uint32_t>(y * 5) << 8) | 0x30u;
}
// Its blue, 0x10, differs from the background's 0x30, so no background pixel can pass for a pixel
// of the copy.
constexpr uint32_t kCopyColor = 0xE0A010u;

// Runs each test on a small 32-bit software screen and puts the global screen size and scale back
// afterwards. Pixels are read and written straight in image memory, so draw settings such as
// brightness or blend mode cannot change what a test sees.
class RunStateScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(kWidth, kHeight, 32), 0);
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    ScreenScale = 1;
  }
  void TearDown() override {
    VaDed::Gfx_EndSoftwareForTesting();
    ScreenWidth = savedWidth_;
    ScreenHeight = savedHeight_;
    ScreenScale = savedScale_;
  }

  // The pitch is in bytes and a pixel takes four. The top byte is masked off so that only the
  // colour is compared; coordinates are not checked against the image size.
  static uint32_t Read(const VaDed::MEMIMG& image, int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, image.Pixels + y * image.Base->Pitch + x * 4, 4);
    return v & 0xFFFFFF;
  }
  static void Write(VaDed::MEMIMG& image, int x, int y, uint32_t v) {
    std::memcpy(image.Pixels + y * image.Base->Pitch + x * 4, &v, 4);
  }
  uint32_t ScreenAt(int x, int y) { return Read(VaDed::GraphicsState.screenImage, x, y); }
  void FillScreen() {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) Write(VaDed::GraphicsState.screenImage, x, y, Background(x, y));
  }
  // The entry is used without a check, so the graph must still exist.
  static uint32_t GraphAt(int graph, int x, int y) { return Read(VaDed::Gfx_FindGraphEntry(graph, 0)->memImg, x, y); }

  // A state whose screen graphs exist, the transition graph holding one colour.
  RunState ReadyState() {
    // The record owns its screen graphs. Returning it moves them or builds it in place, so the
    // caller's record is the one that deletes them.
    RunState state;
    RunState_MakeScreenGraphs(state);
    VaDed::MEMIMG& copy = VaDed::Gfx_FindGraphEntry(state.TransitionGraph, 0)->memImg;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) Write(copy, x, y, kCopyColor);
    return state;
  }
  // A blend graph whose gray level grows with x.
  static int MakeBlendGraph() {
    VaDed::BASEIMAGE gray{};
    VaDed::BaseImage_CreateXrgb8(kWidth, kHeight, &gray);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) VaDed::BaseImage_SetPixelRgba(&gray, x, y, x * 4, x * 4, x * 4, 255);
    // The flag applies to graphs created while it is set. It has to go back to 0 right after, or
    // graphs made later in the test would become blend graphs too.
    VaDed::GraphicsState.defaults.blendImage = 1;
    const int graph = VaDed::Gfx_CreateGraphFromImageDefault(&gray);
    VaDed::GraphicsState.defaults.blendImage = 0;
    // Releases only the source image; the graph lives on and belongs to the caller or to the
    // record it is put into.
    VaDed::BaseImage_Release(&gray);
    return graph;
  }

 private:
  // Read while the fixture object is constructed, which is before SetUp overwrites the globals.
  int savedWidth_ = ScreenWidth, savedHeight_ = ScreenHeight, savedScale_ = ScreenScale;
};

// The software blend at weight p, channel by channel. In alpha blending full alpha is a plain
// copy; through a blend graph every weight goes through the formula.
uint32_t Weighted(uint32_t source, uint32_t dest, int p) {
  // Equal to (s * p + d * (256 - p)) / 256, which is never negative, so the division rounds down.
  // For s = 224, d = 0 and p = 127 it gives 28448 / 256 = 111.
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int s = static_cast<int>((source >> shift) & 0xFF), d = static_cast<int>((dest >> shift) & 0xFF);
    out |= static_cast<uint32_t>(((s - d) * p + 256 * d) / 256) << shift;
  }
  return out;
}
// The formula alone would not reach the source at full weight: 224 * 255 / 256 gives 223. The
// plain copy at 255 therefore needs its own case.
uint32_t AlphaBlend(uint32_t source, uint32_t dest, int p) { return p >= 255 ? source : Weighted(source, dest, p); }

TEST_F(RunStateScreen, ScreenGraphsAreMadeAtWholeMultiplesOfTheScaleAndReplaceTheOldOnes) {
  struct Case {
    int scale, width, height, expectedWidth, expectedHeight;
  };
  // Sizes are cut to a multiple of the scale: 65 by 47 at scale 2 gives 64 by 46, and 64 at scale
  // 3 gives 63.
  const Case cases[] = {{1, 64, 48, 64, 48}, {2, 65, 47, 64, 46}, {3, 64, 48, 63, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    ScreenScale = c.scale;
    ScreenWidth = c.width;
    ScreenHeight = c.height;
    RunState state;
    RunState_MakeScreenGraphs(state);
    const int firstTransition = state.TransitionGraph, firstStill = state.StillScreenGraph;
    const int count = VaDed::Gfx_GetGraphHandleCount();
    RunState_MakeScreenGraphs(state);
    EXPECT_EQ(VaDed::Gfx_GetGraphHandleCount(), count) << "the old graphs are deleted";
    // A handle number may be given out again, so an old number that is still valid is wrong only
    // if it is neither of the new graphs.
    EXPECT_FALSE(VaDed::Gfx_IsGraphValid(firstTransition) && firstTransition != state.TransitionGraph &&
                 firstTransition != state.StillScreenGraph);
    EXPECT_FALSE(VaDed::Gfx_IsGraphValid(firstStill) && firstStill != state.TransitionGraph &&
                 firstStill != state.StillScreenGraph);
    for (int graph : {state.TransitionGraph, state.StillScreenGraph}) {
      int w = 0, h = 0;
      ASSERT_EQ(VaDed::Gfx_GetGraphSize(graph, &w, &h), 0);
      EXPECT_EQ(w, c.expectedWidth);
      EXPECT_EQ(h, c.expectedHeight);
      EXPECT_EQ(VaDed::Gfx_SetDrawTarget(graph), 0) << "screen graphs can be drawn into";
      // The screen becomes the draw target again before the graph that was the target is deleted.
      VaDed::Gfx_SetDrawTarget(VaDed::kDrawTargetBack);
      VaDed::Gfx_DeleteGraph(graph);
    }
  }
}

// The screen graphs belong to their record: a move hands them over, the end of the record deletes
// them, and remaking them also sets the message-window value (system variable 12) to -1.
TEST_F(RunStateScreen, TheScreenGraphsLiveAndDieWithTheirRecord) {
  // Declared outside the block so that the handles can still be checked after the records have
  // ended.
  int transition = -1, still = -1;
  {
    RunState first;
    first.MessageWindowValue = 0;
    RunState_MakeScreenGraphs(first);
    EXPECT_EQ(first.MessageWindowValue, -1);
    transition = first.TransitionGraph;
    still = first.StillScreenGraph;
    RunState second(std::move(first));
    // The moved-from record holds -1, so its end cannot delete graphs that now belong to the
    // second one.
    EXPECT_EQ(first.TransitionGraph, -1);
    EXPECT_EQ(first.StillScreenGraph, -1);
    RunState third;
    RunState_MakeScreenGraphs(third);
    const int replaced = third.TransitionGraph;
    RunState_Assign(third, second);
    EXPECT_FALSE(VaDed::Gfx_IsGraphValid(replaced)) << "the graphs the assignment overwrote are deleted";
    EXPECT_EQ(third.TransitionGraph, transition);
    EXPECT_EQ(third.StillScreenGraph, still);
    EXPECT_TRUE(VaDed::Gfx_IsGraphValid(transition));
    RunState_Destroy(third);
    EXPECT_FALSE(VaDed::Gfx_IsGraphValid(transition));
    EXPECT_FALSE(VaDed::Gfx_IsGraphValid(still));
    // A destroyed record can be given new graphs; this set is left for the end of the block to
    // delete.
    RunState_MakeScreenGraphs(third);
    transition = third.TransitionGraph;
  }
  EXPECT_FALSE(VaDed::Gfx_IsGraphValid(transition)) << "the record's end deletes its graphs";
}

TEST_F(RunStateScreen, APlainFadeDrawsTheScreenCopyAtTheCountdownsShareOfFullAlpha) {
  struct Case {
    int countdown, length;
  };
  // The weights are 255, 10 * 255 / 20 = 127, 5 * 255 / 7 = 182 and 0. A countdown of 0 is still a
  // running transition, drawn at no weight; the end comes below 0.
  for (const Case c : {Case{20, 20}, Case{10, 20}, Case{5, 7}, Case{0, 20}}) {
    SCOPED_TRACE(std::to_string(c.countdown) + "/" + std::to_string(c.length));
    RunState state = ReadyState();
    state.TransitionRunning = 1;
    // Kind 1 is the plain fade and 0 the wipe through a blend graph.
    state.RunningTransitionKind() = 1;
    state.SecondTransitionCountdown() = c.countdown;
    state.SecondTransitionLength() = c.length;
    FillScreen();
    // Settings left by earlier draws must not dim the fade; the fade's own alpha blending stays
    // for the draws after it.
    VaDed::Gfx_SetDrawBrightness(80, 80, 80);
    VaDed::Gfx_SetBlendMode(2, 100);
    RunState_DrawTransition(state);
    const int p = c.countdown * 255 / c.length;
    for (int y = 0; y < kHeight; y += 7)
      for (int x = 0; x < kWidth; x += 5) ASSERT_EQ(ScreenAt(x, y), AlphaBlend(kCopyColor, Background(x, y), p));
    int mode = 0, param = 0;
    VaDed::Gfx_GetBlendMode(&mode, &param);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(param, p);
    EXPECT_EQ(state.TransitionRunning, 1);
    EXPECT_EQ(state.SecondTransitionCountdown(), c.countdown) << "the frame update counts down, not the draw";
  }
}

TEST_F(RunStateScreen, ABlendGraphTransitionWipesThroughTheGraphAtTheCountdownsThreshold) {
  RunState state = ReadyState();
  const int blend = MakeBlendGraph();
  ASSERT_GT(blend, 0);
  state.TransitionRunning = 1;
  state.RunningTransitionKind() = 0;
  state.RunningBlendGraph() = blend;
  state.SecondTransitionCountdown() = 12;
  state.SecondTransitionLength() = 30;
  FillScreen();
  RunState_DrawTransition(state);
  // The threshold is 255 - 12 * 255 / 30 = 153. The table is built here after the draw, so the
  // draw under test had to set up its own, and it is then read at the column's gray, x * 4.
  VaDed::MemImgSetBlendGraphTable(255 - 12 * 255 / 30, 64);
  // The gray depends on x alone, so each column is compared but only some rows.
  for (int y = 0; y < kHeight; y += 11)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(ScreenAt(x, y), Weighted(kCopyColor, Background(x, y), VaDed::MemImgBorderTable[x * 4])) << x;
}

TEST_F(RunStateScreen, AFrozenScreenIsCapturedAndStartsTheTransition) {
  RunState state = ReadyState();
  state.ScreenFrozen = 1;
  state.DrawingSuspended = 1;
  // The countdown is below 0 and no transition runs yet; the frozen flag alone has to start one
  // and set both countdowns to the length of 30.
  state.SecondTransitionCountdown() = -10;
  state.SecondTransitionLength() = 30;
  FillScreen();
  RunState_DrawTransition(state);
  EXPECT_EQ(state.ScreenFrozen, 0);
  EXPECT_EQ(state.DrawingSuspended, 0);
  EXPECT_EQ(state.TransitionRunning, 1);
  EXPECT_EQ(state.TransitionCountdown, 30);
  EXPECT_EQ(state.SecondTransitionCountdown(), 30);
  // The screen has replaced kCopyColor in the transition graph, so the transition will fade out of
  // what was shown at the freeze.
  for (int y = 0; y < kHeight; y += 3)
    for (int x = 0; x < kWidth; x += 3) ASSERT_EQ(GraphAt(state.TransitionGraph, x, y), Background(x, y));
  EXPECT_EQ(ScreenAt(5, 5), Background(5, 5)) << "the capture frame draws nothing";
}

TEST_F(RunStateScreen, TheEndDeletesOnlyABlendGraphThatIsNotTheSystemGraphic) {
  for (bool systemGraphic : {false, true}) {
    SCOPED_TRACE(systemGraphic);
    RunState state = ReadyState();
    const int blend = MakeBlendGraph();
    state.TransitionRunning = 1;
    state.RunningTransitionKind() = 0;
    state.RunningBlendGraph() = blend;
    // The same handle is now in two fields. Deleting it at the end of the transition would leave
    // the system graphic naming a graph that is gone, so it is kept.
    if (systemGraphic) state.SystemGraphic = blend;
    // Below 0 the transition is over: this draw clears the running state and leaves the screen as
    // it is.
    state.SecondTransitionCountdown() = -1;
    state.SecondTransitionLength() = 20;
    state.TransitionHolds = {1, 0};
    FillScreen();
    RunState_DrawTransition(state);
    EXPECT_EQ(state.TransitionRunning, 0);
    EXPECT_EQ(state.TransitionHolds, (std::array<int, 2>{1, 0})) << "a hold stays until the record is replaced";
    EXPECT_EQ(state.RunningTransitionKind(), -1);
    EXPECT_EQ(VaDed::Gfx_IsGraphValid(blend) != 0, systemGraphic);
    EXPECT_EQ(state.RunningBlendGraph(), systemGraphic ? blend : -1);
    EXPECT_EQ(ScreenAt(9, 9), Background(9, 9));
  }
}

// The end of a transition forgets the kind it ran with, not the kind the system graphic chose:
// the next transition goes through the graphic again.
TEST_F(RunStateScreen, EveryTransitionAfterTheFirstStillGoesThroughTheSystemGraphic) {
  RunState state = ReadyState();
  const int blend = MakeBlendGraph();
  state.SystemGraphic = blend;
  // This is the chosen kind, which lasts; RunningTransitionKind is taken from it at each start and
  // goes back to -1 at each end.
  state.TransitionKind = 0;
  state.TransitionLength = 30;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    StartScreenTransition(state);
    EXPECT_EQ(state.RunningTransitionKind(), 0);
    // Jumps to the middle of the transition, where the threshold is 153. Column 40 has gray 160,
    // close to it.
    state.SecondTransitionCountdown() = 12;
    FillScreen();
    RunState_DrawTransition(state);
    VaDed::MemImgSetBlendGraphTable(255 - 12 * 255 / 30, 64);
    ASSERT_EQ(ScreenAt(40, 10), Weighted(kCopyColor, Background(40, 10), VaDed::MemImgBorderTable[40 * 4]));
    state.SecondTransitionCountdown() = -1;
    RunState_DrawTransition(state);
    EXPECT_EQ(state.TransitionRunning, 0);
  }
  EXPECT_TRUE(VaDed::Gfx_IsGraphValid(blend));
}

// The kind, graph, countdown and length are all set as for a running transition, so the two flags
// alone must hold the draw back, and the graph must not be deleted.
TEST_F(RunStateScreen, NothingHappensWhileNoTransitionRunsAndTheScreenIsNotFrozen) {
  RunState state = ReadyState();
  const int blend = MakeBlendGraph();
  state.RunningTransitionKind() = 0;
  state.RunningBlendGraph() = blend;
  state.SecondTransitionCountdown() = 5;
  state.SecondTransitionLength() = 10;
  FillScreen();
  RunState_DrawTransition(state);
  EXPECT_EQ(ScreenAt(20, 20), Background(20, 20));
  EXPECT_TRUE(VaDed::Gfx_IsGraphValid(blend));
  EXPECT_EQ(state.RunningBlendGraph(), blend);
}

class SystemGraphicTest : public RunStateScreen {
 protected:
  void SetUp() override {
    RunStateScreen::SetUp();
    // The database and folder are copied before they are changed, since both are globals that
    // other tests read.
    savedDb_ = SystemDB;
    savedFolder_ = DataFolderPath;
    // Twelve types make index 11 valid, the type whose entries name the system graphics. Entry 2
    // holds a path relative to the data folder, and the folder's own slash joins the two.
    SystemDB.types.resize(12);
    SystemDB.types[11].entries.resize(3);
    SystemDB.types[11].entries[2].texts[0] = "SystemFile/Trans.png";
    DataFolderPath = "Data/";
  }
  void TearDown() override {
    SystemDB = savedDb_;
    DataFolderPath = savedFolder_;
    RunStateScreen::TearDown();
  }
  Database savedDb_;
  std::string savedFolder_;
};

TEST_F(SystemGraphicTest, ANegativeIndexChoosesThePlainFadeAndDropsTheOldGraphic) {
  // Index -2 is left out because it means something else: loading the remembered name again.
  for (int index : {-1, -7}) {
    SCOPED_TRACE(index);
    RunState state;
    state.TransitionKind = 0;
    state.SystemGraphicName = "Data/old.png";
    state.SystemGraphic = MakeBlendGraph();
    // The handle is kept aside because the record's own field is set to -1 by the call.
    const int old = state.SystemGraphic;
    RunState_LoadSystemGraphic(state, index, 40, 1);
    EXPECT_EQ(state.TransitionKind, 1);
    EXPECT_EQ(state.SystemGraphicName, "");
    EXPECT_EQ(state.SystemGraphic, -1);
    EXPECT_FALSE(VaDed::Gfx_IsGraphValid(old));
    EXPECT_EQ(state.SystemGraphicValue, 40);
    EXPECT_EQ(state.SystemGraphicFlag, 1);
  }
}

// After the new choice only RunningBlendGraph still names the graph. It is no longer the system
// graphic, so the end of the transition is what deletes it.
TEST_F(SystemGraphicTest, AGraphicInUseByARunningTransitionOutlivesTheChoiceOfANewOne) {
  RunState state;
  state.SystemGraphic = MakeBlendGraph();
  state.RunningBlendGraph() = state.SystemGraphic;
  const int inUse = state.SystemGraphic;
  RunState_LoadSystemGraphic(state, -1, 0, 0);
  EXPECT_TRUE(VaDed::Gfx_IsGraphValid(inUse));
  EXPECT_EQ(state.SystemGraphic, -1);
}

TEST_F(SystemGraphicTest, AnEntryNamesTheFileUnderTheDataFolderAndChoosesTheBlendGraph) {
  RunState state;
  RunState_LoadSystemGraphic(state, 2, 25, 0);
  EXPECT_EQ(state.SystemGraphicName, "Data/SystemFile/Trans.png");
  EXPECT_EQ(state.TransitionLength, 25) << "the value is the length of the transitions";
  EXPECT_EQ(state.TransitionKind, 0);
  // A file that cannot be loaded leaves the graphic at -1, yet the name, length and kind are set
  // all the same.
  EXPECT_EQ(state.SystemGraphic, -1) << "no such file here";
  EXPECT_EQ(state.SystemGraphicValue, 25);

  // -2 loads the remembered name again and keeps it; with no name there is nothing to load.
  RunState_LoadSystemGraphic(state, -2, 3, 1);
  EXPECT_EQ(state.SystemGraphicName, "Data/SystemFile/Trans.png");
  EXPECT_EQ(state.TransitionKind, 0);
  EXPECT_EQ(state.SystemGraphicValue, 3);
  EXPECT_EQ(state.SystemGraphicFlag, 1);
}

}  // namespace
