// The index lists that draw a grid of vertices (rows of w, row by row) as triangle strips: each
// pair of neighbouring rows is one strip, a column at a time lower row first; strips in one list
// are joined by repeating the last index of one and the first of the next, which makes only
// degenerate triangles. A list never holds more than the device back ends' index room.
#pragma once
#include <cstdint>

namespace VaDed {

constexpr int kGfxGridIndexRoom = 1000;
// The widest grid whose strip of one row pair, with its joins, fits one list.
constexpr int kGfxMaxGridColumns = 499;

// Calls draw(indices, count) for each full list; nothing for fewer than two rows or columns or
// more columns than a list holds. Answers the number of lists drawn.
template <typename Draw>
int Gfx_ForEachGridStrip(int w, int h, Draw draw) {
  if (w < 2 || h < 2 || w > kGfxMaxGridColumns) return 0;
  uint16_t indices[kGfxGridIndexRoom];
  int n = 0, k = 0, lists = 0;
  for (int r = 0; r < h - 1; ++r) {
    if (n + 2 * (w + 1) > kGfxGridIndexRoom) {
      draw(static_cast<const uint16_t*>(indices), n);
      ++lists;
      n = 0;
    } else if (n > 0) {
      indices[n++] = static_cast<uint16_t>(k + w);  // the join into the next strip
    }
    for (int c = 0; c < w; ++c, ++k) {
      indices[n++] = static_cast<uint16_t>(k + w);
      indices[n++] = static_cast<uint16_t>(k);
    }
    if (r != h - 2) indices[n] = indices[n - 1], ++n;
  }
  if (n > 0) {
    draw(static_cast<const uint16_t*>(indices), n);
    ++lists;
  }
  return lists;
}

}  // namespace VaDed
