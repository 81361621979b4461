// A mip chain made by halving, level 0 converted over an area of a power-of-two size, in bands of
// 2^s rows of level 0: halving is by two-by-two squares, so a band gives whole rows of each level
// down to level s, of one row a band. Level s gathers whole in a small area and is halved on from
// there to the last level. Whole areas of a 16384 x 16384 texture would take 2 GiB of work memory;
// the bands keep it within a bound, and every level comes out as halving whole levels would make it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VaDed {

struct MipBandPlan {
  int pitch = 0;  // of level 0 and the bands
  int bandShift = 0, bandRows = 1;
  int tailWidth = 1, tailHeight = 1, tailPitch = 0;
  size_t bandBytes = 0, halfBytes = 0, tailBytes = 0;
  size_t WorkBytes() const { return bandBytes + halfBytes + tailBytes * 2; }
};

// The bands for an area of `areaWidth` x `areaHeight` (powers of two) of `bytesPerPixel`, with
// a band and the half band below it within `budget` bytes where a row allows.
inline MipBandPlan PlanMipBands(int areaWidth, int areaHeight, int bytesPerPixel, int levels, size_t budget) {
  MipBandPlan p;
  p.pitch = bytesPerPixel * areaWidth;
  while (p.bandShift + 1 < levels && (2 << p.bandShift) <= areaHeight &&
         (static_cast<size_t>(p.pitch) << (p.bandShift + 1)) / 2 * 3 <= budget) {
    ++p.bandShift;
  }
  p.bandRows = 1 << p.bandShift;
  p.tailWidth = std::max(areaWidth >> p.bandShift, 1);
  p.tailHeight = areaHeight >> p.bandShift;
  p.tailPitch = bytesPerPixel * p.tailWidth;
  p.bandBytes = p.bandShift > 0 ? static_cast<size_t>(p.pitch) * p.bandRows : 0;
  p.halfBytes = p.bandShift > 1 ? static_cast<size_t>(p.pitch) * (p.bandRows / 2) : 0;
  p.tailBytes = static_cast<size_t>(p.tailPitch) * p.tailHeight;
  return p;
}

// Makes the chain in `work` (plan.WorkBytes()), rows of the area below `usedHeight` left zero as
// in a cleared whole area. convert(rows, pitch, top, count) converts level 0's rows [top, top +
// count); halve(to, toPitch, from, fromPitch, width, height) halves a level; put(level, first,
// end, rows, pitch) takes rows [first, end) of a level's area and answers false to stop.
template <typename Convert, typename Halve, typename Put>
bool MakeMipChainInBands(const MipBandPlan& plan, uint8_t* work, int areaWidth, int areaHeight, int levels,
                         int usedHeight, Convert&& convert, Halve&& halve, Put&& put) {
  std::memset(work, 0, plan.WorkBytes());
  uint8_t* band[2] = {work, work + plan.bandBytes};
  uint8_t* tail[2] = {work + plan.bandBytes + plan.halfBytes, work + plan.bandBytes + plan.halfBytes + plan.tailBytes};
  for (int top = 0; top < areaHeight; top += plan.bandRows) {
    uint8_t* rows = plan.bandShift > 0 ? band[0] : tail[0] + static_cast<size_t>(top) * plan.tailPitch;
    const int converted = std::clamp(usedHeight - top, 0, plan.bandRows);
    if (converted > 0) convert(rows, plan.pitch, top, converted);
    if (converted < plan.bandRows) {
      std::memset(rows + static_cast<size_t>(converted) * plan.pitch, 0,
                  static_cast<size_t>(plan.bandRows - converted) * plan.pitch);
    }
    int width = areaWidth;
    for (int level = 0; level < plan.bandShift; ++level) {
      const int first = top >> level;
      if (!put(level, first, first + (plan.bandRows >> level), static_cast<const uint8_t*>(rows), plan.pitch)) return false;
      const bool toTail = level + 1 == plan.bandShift;
      uint8_t* next = toTail ? tail[0] + static_cast<size_t>(top >> plan.bandShift) * plan.tailPitch : band[(level + 1) % 2];
      halve(next, toTail ? plan.tailPitch : plan.pitch, static_cast<const uint8_t*>(rows), plan.pitch, width,
            plan.bandRows >> level);
      rows = next;
      width = std::max(width / 2, 1);
    }
  }
  int width = plan.tailWidth, height = plan.tailHeight;
  for (int level = plan.bandShift; level < levels; ++level) {
    const int step = level - plan.bandShift;
    if (step > 0) {
      halve(tail[step % 2], plan.tailPitch, static_cast<const uint8_t*>(tail[(step - 1) % 2]), plan.tailPitch, width,
            height);
      width = std::max(width / 2, 1);
      height = std::max(height / 2, 1);
    }
    if (!put(level, 0, height, static_cast<const uint8_t*>(tail[step % 2]), plan.tailPitch)) return false;
  }
  return true;
}

}  // namespace VaDed
