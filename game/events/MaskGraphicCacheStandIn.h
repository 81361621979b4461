// Stand-in for the graphic caches' mask part and the library's mask screen: the real ones load
// mask images, draw them onto the mask screen and replay the record after a lost device. Until
// they land the cache keeps its in-use flag and its record, and nothing is drawn.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/shell/PresentationStandIn.h"

inline void Mask_FillScreen(int) {}

struct MaskGraphicCache {
  int32_t maskScreenActive = 0;
  // Every mask-screen operation since the last fill: (x, y, form, value) and the image name; a
  // fill is (-1, -1, -1, value) with no name.
  std::vector<std::array<int32_t, 4>> operations;
  std::vector<std::string> names;
};
inline MaskGraphicCache TheMaskGraphicCache;

inline void MaskGraphicCache_Record(int32_t x, int32_t y, int32_t form, int32_t value, const std::string& name) {
  MaskGraphicCache& cache = TheMaskGraphicCache;
  // A fill makes every earlier operation irrelevant.
  if (form == -1) {
    cache.operations.clear();
    cache.names.clear();
  }
  cache.operations.push_back({x, y, form, value});
  cache.names.push_back(name);
}

inline void MaskGraphicCache_Clear() {
  if (!TheMaskGraphicCache.maskScreenActive) return;
  Mask_FillScreen(0);
  MaskGraphicCache_Record(-1, -1, -1, 0, "");
}

inline void MaskGraphicCache_Load(int32_t x, int32_t y, int32_t form, int32_t value, const std::string& name) {
  if (!TheMaskGraphicCache.maskScreenActive) {
    Mask_CreateScreen();
    TheMaskGraphicCache.maskScreenActive = 1;
    MaskGraphicCache_Record(-1, -1, -1, 0, "");
  }
  MaskGraphicCache_Record(x, y, form, value, name);
}
