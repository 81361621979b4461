// The box test against the view volume of the default camera of a 640 x 480 target, which stands
// at (320, 240, -415.69) looking down +z.
#include <gtest/gtest.h>

#include <array>

#include "VdGraphics.h"

using namespace VaDed;

namespace VD_UNITY_ID {

using Box = std::array<VectorF, 8>;

Box Corners(float x0, float y0, float z0, float x1, float y1, float z1) {
  return {{{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, {x1, y0, z1},
           {x1, y1, z1}}};
}

TEST(GraphicsViewVolume, BoxIsOutsideOnlyWhenAllCornersLieBeyondOneSide) {
  ASSERT_EQ(Gfx_StartSoftwareForTesting(640, 480, 32), 0);
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  const struct {
    const char* what;
    Box box;
    int outside;
  } cases[] = {
      {"in the middle", Corners(300, 200, 0, 340, 260, 10), 0},
      {"right of the view", Corners(5000, 200, 0, 5010, 260, 10), 1},
      {"left of the view", Corners(-5000, 200, 0, -4990, 260, 10), 1},
      {"above the view", Corners(300, -5000, 0, 340, -4990, 10), 1},
      {"behind the camera", Corners(300, 200, -5000, 340, 260, -4990), 1},
      {"beyond the far plane", Corners(300, 200, 30000, 340, 260, 30010), 1},
      {"around the whole view", Corners(-9000, -9000, 0, 9000, 9000, 10), 0},
      {"one corner inside", Corners(320, 240, 0, 5000, 5000, 10), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Gfx_IsBoxOutsideView(c.box.data()), c.outside) << c.what;
  // Corners outside, but each beyond another side: not provably outside.
  Box spread = Corners(300, 200, 0, 340, 260, 10);
  for (int i = 0; i < 4; ++i) spread[i].x = -5000;
  for (int i = 4; i < 8; ++i) spread[i].x = 5000;
  EXPECT_EQ(Gfx_IsBoxOutsideView(spread.data()), 0);
  // An empty draw area has no sides.
  Gfx_SetDrawArea(10, 10, 10, 20);
  EXPECT_EQ(Gfx_IsBoxOutsideView(cases[1].box.data()), 0);
  Gfx_EndSoftwareForTesting();
}

}  // namespace
