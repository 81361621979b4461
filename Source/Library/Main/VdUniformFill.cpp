/*
 * Decides whether a large picture can be sent as one fill colour plus a few squares, and works out
 * both. The planner cuts the source rectangle into squares, reduces each to a single pixel value
 * or a "mixed" mark, and picks the commonest value. That value is converted to the destination
 * layout, and the squares that differ from it are listed for ordinary transfer. A separate step
 * splits the converted fill into the float channels a device clear takes. A false result from the
 * planner leaves the plan untouched.
 */
#include "VdUniformFill.h"

#include <algorithm>
#include <cstring>

namespace VaDed {

namespace {

constexpr uint32_t kMixed = 0xFFFFFFFFu;  // no source pixel has five bytes' worth of value

// True for eight adjoining bits at any position: 0x00FF0000 shifts down to 0xFF, while 0x7C00
// shifts down to 0x1F and fails. Zero is turned away first because the loop would find no set bit
// to stop at.
bool ByteMask(uint32_t mask) {
  if (mask == 0) return false;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  return (mask >> shift) == 0xFFu;
}

// The mask must not be zero; UniformFillChannels calls this after ByteMask has accepted the mask.
int ShiftOf(uint32_t mask) {
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  return shift;
}

}  // namespace

// The sign tests come before the casts, which would turn a negative size into a huge one. The
// product is taken in 64 bits; 4096 x 4096 x 4 is exactly the limit and passes.
bool UniformFillWorthIt(int textureWidth, int textureHeight, int bytesPerPixel) {
  return textureWidth > 0 && textureHeight > 0 &&
         uint64_t(textureWidth) * uint64_t(textureHeight) * uint64_t(bytesPerPixel) >= kUniformFillWorthBytes;
}

bool PlanUniformFill(const BASEIMAGE* image, const BASEIMAGE* alphaImage, const PixelRect& source,
                     const ColorFormat* dest, int key, uint32_t keyColor, UniformFillPlan* plan) {
  const ColorFormat& sf = image->colorFormat;
  const int width = source.right - source.left, height = source.bottom - source.top;
  const int bpp = sf.bytesPerPixel;
  // The size is judged at 4 bytes per pixel, the destination's, whatever the source uses. Passing
  // also means that width and height are positive, so there is at least one square below.
  if (dest == nullptr || dest->bytesPerPixel != 4 || sf.kind != 0 || image->faceCount > 1 || image->pixels == nullptr ||
      (alphaImage != nullptr && alphaImage->pixels != nullptr) || bpp < 1 || bpp > 4 ||
      (sf.channelCount == 0 && sf.bitsPerPixel != 8 * bpp) || !UniformFillWorthIt(width, height, 4)) {
    return false;
  }
  // Rounds up so that a partial square at the edge counts: a width of 600 gives 3 columns, the
  // last 88 pixels wide.
  const int columns = (width + kUniformFillSquare - 1) / kUniformFillSquare;
  const int rows = (height + kUniformFillSquare - 1) / kUniformFillSquare;
  const auto* pixels = static_cast<const uint8_t*>(image->pixels);
  const auto at = [&](int x, int y) {
    return pixels + static_cast<size_t>(source.top + y) * image->pitch + static_cast<size_t>(source.left + x) * bpp;
  };
  // Each square's one value, or kMixed: a square is one value when every row equals a row of its
  // first pixel repeated.
  std::vector<uint32_t> values(static_cast<size_t>(columns) * rows);
  std::vector<uint8_t> repeated(static_cast<size_t>(kUniformFillSquare) * bpp);
  uint32_t repeatedValue = kMixed;
  for (int row = 0; row < rows; ++row) {
    const int top = row * kUniformFillSquare, h = std::min(kUniformFillSquare, height - top);
    for (int column = 0; column < columns; ++column) {
      const int left = column * kUniformFillSquare, w = std::min(kUniformFillSquare, width - left);
      const uint32_t value = LoadPixelValue(at(left, top), bpp);
      // The comparison row is rebuilt only when the value changes, so a run of squares of one
      // colour reuses it.
      if (value != repeatedValue) {
        for (int i = 0; i < kUniformFillSquare; ++i) std::memcpy(&repeated[static_cast<size_t>(i) * bpp], at(left, top), bpp);
        repeatedValue = value;
      }
      bool same = true;
      for (int y = 0; y < h && same; ++y) same = std::memcmp(at(left, top + y), repeated.data(), static_cast<size_t>(w) * bpp) == 0;
      values[static_cast<size_t>(row) * columns + column] = same ? value : kMixed;
    }
  }
  // Sorting a copy brings equal values together for counting, while the original keeps the square
  // positions needed later.
  std::vector<uint32_t> sorted(values);
  std::sort(sorted.begin(), sorted.end());
  uint32_t most = kMixed;
  size_t mostCount = 0;
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    if (sorted[i] != kMixed && j - i > mostCount) {
      most = sorted[i];
      mostCount = j - i;
    }
    i = j;
  }
  // Exactly half is enough: of 12 squares, 6 pass and 5 do not.
  if (most == kMixed || mostCount * 2 < values.size()) return false;
  // The fill is the square's first pixel converted on its own: the same conversion the plain
  // transfer gives every pixel of that value.
  const size_t first = static_cast<size_t>(std::find(values.begin(), values.end(), most) - values.begin());
  // Turns the index back into a position: with 3 columns, index 7 is column 1, row 2, so pixel
  // (256, 512).
  const int fx = static_cast<int>(first % columns) * kUniformFillSquare, fy = static_cast<int>(first / columns) * kUniformFillSquare;
  const PixelRect one{source.left + fx, source.top + fy, source.left + fx + 1, source.top + fy + 1};
  uint8_t converted[4] = {};
  if (ConvertPixelRect(converted, 4, dest, image->pixels, image->pitch, &sf, nullptr, 0, nullptr, 0, 0, &one, key,
                       keyColor, 0, 0, 0) < 0) {
    return false;
  }
  plan->fill = LoadPixelValue(converted, 4);
  plan->squares.clear();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (values[static_cast<size_t>(row) * columns + column] == most) continue;
      const int left = column * kUniformFillSquare, top = row * kUniformFillSquare;
      plan->squares.push_back({left, top, std::min(left + kUniformFillSquare, width), std::min(top + kUniformFillSquare, height)});
    }
  }
  return true;
}

// On false, rgba may already be partly written. All four masks must be whole bytes, so a layout
// with no alpha mask is refused.
bool UniformFillChannels(const ColorFormat* dest, uint32_t fill, float rgba[4]) {
  if (dest == nullptr || dest->bytesPerPixel != 4 || dest->channelCount != 0 || dest->kind != 0) return false;
  const uint32_t masks[4] = {dest->redMask, dest->greenMask, dest->blueMask, dest->alphaMask};
  for (int i = 0; i < 4; ++i) {
    if (!ByteMask(masks[i])) return false;
    // With a red mask of 0x00FF0000, a fill of 0x00800000 gives 128 / 255, about 0.502.
    rgba[i] = static_cast<float>((fill & masks[i]) >> ShiftOf(masks[i])) / 255.0f;
  }
  return true;
}

}  // namespace VaDed
