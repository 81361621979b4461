#include <gtest/gtest.h>

#include <cstdint>

#include "VdInput.h"

namespace VaDed {
namespace {

const int32_t kDefaultZone16 = static_cast<int32_t>(kDefaultPadDeadZone * 65536);

struct PadSample {
  const char* name;
  uint16_t buttons;
  uint8_t leftTrigger, rightTrigger;
  int16_t lx, ly, rx, ry;
  int32_t x, y, z, rxOut, ryOut;
  uint32_t pov;
  uint32_t bits;
};

TEST(InputTest, XInputValuesBecomeTheJoystickRecordAndPadBits) {
  const PadSample samples[] = {
      {"nothing touched", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0},
      {"a stick past the dead zone", 0, 0, 0, 16000, 0, 0, 0, 212, 0, 0, 0, 0, 0xFFFFFFFFu, kPadRight},
      {"a stick inside the dead zone", 0, 0, 0, 11000, -11000, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0},
      {"left stick fully up is up", 0, 0, 0, 0, 32767, 0, 0, 0, -1000, 0, 0, 0, 0xFFFFFFFFu, kPadUp},
      {"left stick fully down and left", 0, 0, 0, -32768, -32768, 0, 0, -1000, 1000, 0, 0, 0, 0xFFFFFFFFu,
       kPadDown | kPadLeft},
      {"the right stick does not steer", 0, 0, 0, 0, 0, 32767, 20000, 0, 0, 0, 1000, -400, 0xFFFFFFFFu, 0},
      {"d-pad down and left", 0x2 | 0x4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 22500, kPadDown | kPadLeft},
      {"d-pad up and right", 0x1 | 0x8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4500, kPadUp | kPadRight},
      {"d-pad up and down at once is centred", 0x1 | 0x2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0},
      {"A, B and start are buttons 0, 1 and 7", 0x1000 | 0x2000 | 0x0010, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
       0xFFFFFFFFu, 0x10 | 0x20 | 0x800},
      {"the triggers pull Z both ways", 0, 255, 0, 0, 0, 0, 0, 0, 0, 1000, 0, 0, 0xFFFFFFFFu, 0},
      {"both triggers cancel out", 0, 200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0},
  };
  for (const PadSample& s : samples) {
    SCOPED_TRACE(s.name);
    PadRawState raw{};
    PadXInputState state{};
    Input_ConvertXInput(s.buttons, s.leftTrigger, s.rightTrigger, s.lx, s.ly, s.rx, s.ry, kDefaultZone16, &raw, &state);
    EXPECT_EQ(raw.x, s.x);
    EXPECT_EQ(raw.y, s.y);
    EXPECT_EQ(raw.z, s.z);
    EXPECT_EQ(raw.rx, s.rxOut);
    EXPECT_EQ(raw.ry, s.ryOut);
    EXPECT_EQ(raw.pov[0], s.pov);
    EXPECT_EQ(raw.pov[3], 0xFFFFFFFFu);
    EXPECT_EQ(Input_PadBitsFromRaw(raw), s.bits);
    EXPECT_EQ(state.leftTrigger, s.leftTrigger);
    EXPECT_EQ(state.thumbLY, s.ly);
    for (int bit = 0; bit < 16; ++bit) EXPECT_EQ(state.buttons[bit], (s.buttons >> bit) & 1) << bit;
  }
}

TEST(InputTest, AZeroDeadZonePassesEveryStickMovement) {
  PadRawState raw{};
  Input_ConvertXInput(0, 1, 0, 33, -33, 0, 0, 0, &raw, nullptr);
  EXPECT_EQ(raw.x, 1);   // 33 * 1000 / 32767
  EXPECT_EQ(raw.y, 1);   // down is positive
  EXPECT_EQ(raw.z, 3);   // 1 * 1000 / 255
}

TEST(InputTest, TheWheelGivesWholeStepsAndKeepsTheRest) {
  struct Case {
    int accumulator, clear, steps, left;
  };
  const Case cases[] = {{-360, 1, -3, 0}, {250, 1, 2, 10}, {250, 0, 2, 250}, {-119, 1, 0, -119}, {0, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accumulator);
    int accumulator = c.accumulator;
    EXPECT_EQ(Input_TakeWheelSteps(&accumulator, c.clear), c.steps);
    EXPECT_EQ(accumulator, c.left);
  }
}

TEST(InputTest, QueriesWithoutAPadAnswerNeutrally) {
  PadRawState raw;
  raw.x = 5;
  EXPECT_EQ(Input_GetPadRaw(9, &raw), -1);
  EXPECT_EQ(raw.x, 0);
  EXPECT_EQ(raw.pov[0], 0xFFFFFFFFu);
  PadXInputState state;
  state.leftTrigger = 7;
  EXPECT_EQ(Input_GetPadState(9, &state), -1);
  EXPECT_EQ(state.leftTrigger, 0);
  EXPECT_EQ(Input_GetPadBits(9), 0u);
  EXPECT_EQ(Input_SetDeadZone(9, 0.5), 0);
}

}  // namespace
}  // namespace VaDed
