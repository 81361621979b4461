// The ends of a device ellipse outline's axes under the two adjust flags: the top and bottom
// follow adjust-y and the centre row adjust-x, and a pair that key leaves out is still drawn
// where the ring would otherwise stay open. (The software renderer keeps its own keys; its
// tests are with its other kernels.)
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VdGraphics.h"
#include "VdGraphicsShapeDevice.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// A device that records the pixel of every point it is given (points a tenth into their pixel).
class DeviceEllipseEnds : public ::testing::Test {
 protected:
  static inline std::set<std::pair<int, int>> lit;
  static inline bool onlyPoints = true;
  static constexpr GfxShapeDevice kDevice = {
      0.1f, 0.1f, 0.1f, 0.1f, 0.2f, 0.1f, 0.1f, 0.1f, [] { return true; }, [] { return 0xFFFFFFFFu; },
      [](bool points, const GfxShapeVertex* v, int n) {
        onlyPoints = onlyPoints && points;
        for (int i = 0; i < n; ++i)
          lit.insert({static_cast<int>(std::floor(v[i].x)), static_cast<int>(std::floor(v[i].y))});
      }};

  void SetUp() override {
    ASSERT_EQ(Gfx_StartSoftwareForTesting(64, 64, 32), 0);
    lit.clear();
    onlyPoints = true;
  }
  void TearDown() override { Gfx_EndSoftwareForTesting(); }

  // The pixels as rows of the box rx x ry round the centre (cx, cy), '#' where lit.
  static std::vector<std::string> Picture(const std::set<std::pair<int, int>>& pixels, int cx, int cy, int rx,
                                          int ry) {
    std::vector<std::string> rows;
    for (int y = cy - ry; y <= cy + ry; ++y) {
      std::string row;
      for (int x = cx - rx; x <= cx + rx; ++x) row += pixels.count({x, y}) ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(DeviceEllipseEnds, EachFlagPairDrawsAClosedRing) {
  struct Case {
    int rx, ry, adjustX, adjustY;
    std::vector<std::string> want;
  };
  // Tall 2 x 4 with adjust-x only: the centre row's points close the ring, and the top and
  // bottom points stay. 1 x 3 with adjust-y only: the top and bottom points close it, and the
  // centre row keeps its two points beside the column.
  const Case cases[] = {
      {2, 4, 0, 0, {"..#..", ".#.#.", ".#.#.", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
      {2, 4, 0, 1, {"..#..", ".#.#.", ".#.#.", "#...#", "#...#", ".#.#.", ".#.#.", "..#..", "....."}},
      {2, 4, 1, 0, {"..#..", ".##..", ".##..", "#..#.", "#..#.", "#..#.", ".##..", ".##..", "..#.."}},
      {2, 4, 1, 1, {".....", ".##..", ".##..", "#..#.", "#..#.", ".##..", ".##..", ".....", "....."}},
      {1, 3, 0, 0, {".#.", ".#.", ".#.", "#.#", ".#.", ".#.", ".#."}},
      {1, 3, 0, 1, {".#.", ".#.", ".#.", "###", ".#.", ".#.", "..."}},
      {1, 3, 1, 0, {".#.", "##.", "##.", "##.", "##.", "##.", ".#."}},
      {1, 3, 1, 1, {"...", "##.", "##.", "##.", "##.", "...", "..."}},
      {3, 5, 0, 1, {"..###..", ".##.##.", ".#...#.", "#.....#", "#.....#", "#.....#", "#.....#", ".#...#.", ".##.##.",
                    "..###..", "......."}},
      {3, 5, 1, 0, {"..##...", ".####..", ".#..#..", "#....#.", "#....#.", "#....#.", "#....#.", "#....#.", ".#..#..",
                    ".####..", "..##..."}},
      {4, 2, 0, 0, {"...###...", ".##...##.", "#.......#", ".##...##.", "...###..."}},
      {4, 2, 0, 1, {"...###...", ".##...##.", ".##...##.", "...###...", "........."}},
      {4, 2, 1, 0, {"...##....", ".##..##..", "#......#.", ".##..##..", "...##...."}},
      {4, 2, 1, 1, {"...##....", ".##..##..", ".##..##..", "...##....", "........."}},
      {1, 1, 0, 0, {".#.", "#.#", ".#."}},
      {1, 1, 0, 1, {".#.", ".#.", "..."}},
      {1, 1, 1, 0, {"...", "##.", "..."}},
      {1, 1, 1, 1, {"...", "...", "..."}},
  };
  constexpr int kX = 20, kY = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rx << " x " << c.ry << ", adjust " << c.adjustX << ", " << c.adjustY);
    lit.clear();
    ASSERT_EQ(Gfx_DeviceDrawEllipse(kDevice, kX, kY, c.rx, c.ry, 0xFFFFFF, 0, c.adjustX, c.adjustY), 0);
    EXPECT_TRUE(onlyPoints);
    EXPECT_EQ(Picture(lit, kX, kY, c.rx, c.ry), c.want);
  }
}

}  // namespace VD_UNITY_ID
