// Two renderers' screens of one draw over a background of no green, compared pixel by pixel: the
// pixels each covered (any green), their bounds, and where the covered pixels part.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "RendererComparison.h"

inline bool Covered(uint32_t pixel) { return ((pixel >> 8) & 0xFF) != 0; }

// Pixels both renderers covered that part by more than 2 in a channel (`texels`, the first of them
// and the largest difference), and pixels only one covered that part by as much (`edges`: a
// wipe's faintest weights leave a green of 0 or 1 by each renderer's rounding, which is no edge).
struct CoverageDifference {
  int texels = 0, edges = 0, covered = 0, most = 0;
  std::string first;
  int box[2][4] = {{1 << 30, 1 << 30, -1, -1}, {1 << 30, 1 << 30, -1, -1}};  // covered bounds, device then software

  std::string Boxes() const {
    char text[120];
    std::snprintf(text, sizeof text, "covered %d,%d-%d,%d, software %d,%d-%d,%d", box[0][0], box[0][1], box[0][2],
                  box[0][3], box[1][0], box[1][1], box[1][2], box[1][3]);
    return text;
  }
};

inline CoverageDifference CompareCoverage(const std::vector<uint32_t>& device, const std::vector<uint32_t>& software,
                                          int width) {
  CoverageDifference d;
  if (device.size() != software.size() || device.empty()) {
    d.texels = -1;
    d.first = "no picture";
    return d;
  }
  for (size_t i = 0; i < device.size(); ++i) {
    const bool a = Covered(device[i]), b = Covered(software[i]);
    d.covered += b;
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    for (int k = 0; k < 2; ++k) {
      if (!(k == 0 ? a : b)) continue;
      int* r = d.box[k];
      r[0] = std::min(r[0], x);
      r[1] = std::min(r[1], y);
      r[2] = std::max(r[2], x + 1);
      r[3] = std::max(r[3], y + 1);
    }
    const int apart = ChannelDifference(device[i], software[i]);
    if (a != b) {
      d.edges += apart > 2;
      continue;
    }
    d.most = std::max(d.most, apart);
    if (apart > 2 && d.texels++ == 0) {
      char text[120];
      std::snprintf(text, sizeof text, "first at %d,%d: %06x, software %06x", x, y, device[i] & 0xFFFFFF,
                    software[i] & 0xFFFFFF);
      d.first = text;
    }
  }
  return d;
}
