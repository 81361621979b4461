/*
 * Feeds fixed screen states to the tone, filter and capture functions and compares the draws or
 * calls that come back. The tone and filter tests are tables in which each row is complete in
 * itself. The capture test instead works on the shared live SystemState, so it copies that state
 * first and writes it back at the end.
 */
#include <gtest/gtest.h>

#include "game/shell/SystemStateScreen.h"

namespace VD_UNITY_ID {

// Without the additive mode each channel is 255 plus the tone, capped at 255 but not held at 0:
// -100 gives 155, 50 gives 255 and -300 gives -45. With it, positive values become a fill capped
// at 255, so {10, -5, 300} fills with {10, 0, 255}, and no positive value means no fill.
TEST(SystemStateScreen, ColourToneDrawsAsBrightnessOrAnAdditiveFill) {
  struct Row {
    std::array<int16_t, 3> tone;
    bool additive, reset;
    bool setBrightness;
    std::array<int, 3> brightness;
    bool fill;
    std::array<int, 3> fillColor;
  };
  const Row rows[] = {
      {{-40, 10, 0}, false, true, true, {255, 255, 255}, false, {}},
      {{10, -5, 300}, true, false, true, {255, 255, 255}, true, {10, 0, 255}},
      {{0, -5, 0}, true, false, true, {255, 255, 255}, false, {}},
      {{10, 20, 30}, false, false, false, {255, 255, 255}, false, {}},
      {{-100, 0, 50}, false, false, true, {155, 255, 255}, false, {}},
      {{-255, -300, -1}, false, false, true, {0, -45, 254}, false, {}},
  };
  for (const Row& row : rows) {
    SystemState state;
    state.toneCurrent = row.tone;
    const ScreenToneDraw draw = ComputeScreenTone(state, row.additive, row.reset);
    SCOPED_TRACE(testing::Message() << row.tone[0] << "," << row.tone[1] << "," << row.tone[2] << " " << row.additive);
    EXPECT_EQ(draw.setBrightness, row.setBrightness);
    EXPECT_EQ(draw.brightness, row.brightness);
    EXPECT_EQ(draw.additive, row.additive);
    EXPECT_EQ(draw.fill, row.fill);
    // Rows without a fill leave their colour empty, so there is nothing to compare.
    if (row.fill) {
      EXPECT_EQ(draw.fillColor, row.fillColor);
    }
  }
}

TEST(SystemStateScreen, FiltersApplyWhileChangingAndWhenSettled) {
  struct Row {
    const char* name;
    int mode;
    ScreenFilter filter;
    std::vector<GraphFilterCall> calls;
  };
  auto filter = [](std::array<int32_t, 3> values, std::array<int32_t, 3> old, int32_t remaining, int32_t total) {
    ScreenFilter f;
    f.values = values;
    f.oldValues = old;
    f.remaining = remaining;
    f.total = total;
    return f;
  };
  // Blur strengths count in hundredths: 4 from 0, half way, is 2 and gives 200. Half way between
  // 30 and 20 is 25, but 2500 is cut to 1600. The first argument is 8 up to 800 and 16 above it.
  auto blur = [](int32_t strength, int32_t old, int32_t remaining, int32_t total) {
    ScreenFilter f;
    f.blurStrength = strength;
    f.blurOldStrength = old;
    f.blurRemaining = remaining;
    f.blurTotal = total;
    return f;
  };
  const Row rows[] = {
      {"settled and empty", 0, filter({0, 0, 0}, {}, 0, 0), {}},
      {"settled with a value", 0, filter({1, 0, 0}, {}, 0, 0), {{5, {0, 1, 0, 0}}}},
      {"mode 1 always applies", 1, filter({4, 5, 6}, {}, 10, 10), {{5, {1, 4, 5, 6}}}},
      {"not yet started", 0, filter({4, 5, 6}, {}, 10, 10), {}},
      {"half way", 2, filter({100, 0, 50}, {0, 100, 50}, 5, 10), {{5, {2, 50, 50, 50}}}},
      {"no length", 0, filter({10, 0, 0}, {20, 0, 0}, 3, 0), {{5, {0, 40, 0, 0}}}},
      {"blur half way", 0, blur(4, 0, 5, 10), {{1, {8, 200, 0, 0}}}},
      {"blur capped", 0, blur(20, 30, 1, 2), {{1, {16, 1600, 0, 0}}}},
      {"blur just above 800", 0, blur(9, 9, 1, 2), {{1, {16, 900, 0, 0}}}},
      {"blur settled, strong", 0, blur(9, 0, 0, 0), {{1, {16, 900, 0, 0}}}},
      {"blur settled, light", 0, blur(8, 0, -1, -1), {{1, {8, 800, 0, 0}}}},
      {"blur settled at nothing", 0, blur(0, 5, 0, 0), {}},
      {"blur waiting", 0, blur(7, 0, 4, 4), {}},
  };
  for (const Row& row : rows) EXPECT_EQ(ScreenFilterCalls(row.mode, row.filter), row.calls) << row.name;
}

TEST(SystemStateScreen, CapturesAreMadeWhenMissingOrRequested) {
  // This has to be a copy, not a reference, or the last line would restore nothing.
  SystemState saved = LiveSystemState();
  SystemState& live = LiveSystemState();
  live.mapCaptureRequest = 1;
  EXPECT_EQ(PrepareScreenEffect(1), 1);
  EXPECT_EQ(live.mapCaptureRequest, 0);
  EXPECT_EQ(live.mapCaptureDone, 1);
  EXPECT_EQ(live.fullCaptureDone, 0);
  EXPECT_EQ(PrepareScreenEffect(3), 0);
  live.UpdateScreenEffects();
  EXPECT_EQ(live.mapCaptureDone, 0);
  LiveSystemState() = saved;
}

}  // namespace
