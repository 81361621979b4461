// The index lists that draw a vertex grid as joined triangle strips on both device back ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "VdGraphicsGridStrip.h"

namespace VD_UNITY_ID {

using namespace VaDed;

std::vector<std::vector<int>> Lists(int w, int h) {
  std::vector<std::vector<int>> lists;
  const int drawn = Gfx_ForEachGridStrip(w, h, [&](const uint16_t* indices, int n) {
    lists.emplace_back(indices, indices + n);
  });
  EXPECT_EQ(drawn, static_cast<int>(lists.size()));
  return lists;
}

// The triangles of a strip that are not degenerate, each as a sorted triple.
std::vector<std::vector<int>> Triangles(const std::vector<int>& strip) {
  std::vector<std::vector<int>> out;
  for (size_t i = 2; i < strip.size(); ++i) {
    std::vector<int> t{strip[i - 2], strip[i - 1], strip[i]};
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
    std::sort(t.begin(), t.end());
    out.push_back(t);
  }
  return out;
}

TEST(GraphicsGridStrip, ListSizesAndRefusals) {
  struct Case {
    int w, h;
    std::vector<size_t> sizes;
  };
  const Case cases[] = {
      {2, 2, {4}},            // one strip of two triangles
      {8, 8, {124}},          // 7 row pairs of 16 joined by 2 repeated indices each
      {499, 2, {998}},        // the widest grid fits one list
      {400, 3, {801, 800}},   // a second row pair would overflow: it starts a list of its own
      {500, 2, {}},           // wider than one list holds
      {1, 5, {}},
      {5, 1, {}},
  };
  for (const Case& c : cases) {
    const auto lists = Lists(c.w, c.h);
    std::vector<size_t> sizes;
    for (const auto& l : lists) sizes.push_back(l.size());
    EXPECT_EQ(sizes, c.sizes) << c.w << " x " << c.h;
    for (const auto& l : lists) EXPECT_LE(l.size(), static_cast<size_t>(kGfxGridIndexRoom));
  }
}

TEST(GraphicsGridStrip, EveryCellIsCoveredByTwoTrianglesAndNothingElse) {
  for (const auto [w, h] : {std::pair{3, 4}, std::pair{8, 8}, std::pair{300, 5}}) {
    std::vector<std::vector<int>> all;
    for (const auto& l : Lists(w, h)) {
      for (auto& t : Triangles(l)) all.push_back(t);
    }
    std::vector<std::vector<int>> expected;
    for (int r = 0; r + 1 < h; ++r)
      for (int c = 0; c + 1 < w; ++c) {
        const int a = r * w + c, b = a + 1, d = a + w, e = d + 1;
        // Each cell is cut along its diagonal from top-left to bottom-right.
        expected.push_back({a, b, e});
        expected.push_back({a, d, e});
      }
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    for (auto& t : expected) std::sort(t.begin(), t.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected) << w << " x " << h;
  }
}

}  // namespace
