// A movie frame's Y and U/V planes over the whole byte range, in the plane graphs a movie makes,
// and the picture the movie's own software conversion gives of them: the reference for the frame
// converted by a Direct3D back end's YUV pass in video range.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "RiZovuVuruz.h"
#include "VdBaseImage.h"
#include "VdGraphFilter.h"
#include "VdGraphFilterHardware.h"
#include "VdTheora.h"

namespace vdtest {

struct MovieFramePlanes {
  static constexpr int kWidth = 32, kHeight = 16;
  std::vector<uint8_t> y, uv;
  int yGraph = -1, uvGraph = -1;

  MovieFramePlanes() : y(kWidth * kHeight), uv(kWidth * kHeight / 2) {
    for (int row = 0; row < kHeight; ++row)
      for (int col = 0; col < kWidth; ++col) y[row * kWidth + col] = static_cast<uint8_t>((row * kWidth + col) / 2);
    for (int row = 0; row < kHeight / 2; ++row)
      for (int col = 0; col < kWidth / 2; ++col) {
        uv[row * kWidth + col * 2] = static_cast<uint8_t>((col * 17 + row * 31) & 255);
        uv[row * kWidth + col * 2 + 1] = static_cast<uint8_t>((col * 29 + row * 13 + 7) & 255);
      }
    VaDed::MakeMoviePlaneGraph(&yGraph, kWidth, kHeight, 1, 0);
    VaDed::MakeMoviePlaneGraph(&uvGraph, kWidth / 2, kHeight / 2, 2, 0);
    VaDed::TransferMoviePlane(yGraph, y.data(), kWidth, kHeight, kWidth, 1, 0);
    VaDed::TransferMoviePlane(uvGraph, uv.data(), kWidth / 2, kHeight / 2, kWidth, 2, 0);
  }

  // The frame converted into dest as the graph front end converts a movie frame.
  int Convert(int dest) const {
    const VaDed::FilterYuvVideoRangeScope videoRange;
    return VaDed::ApplyGraphFilterTo(yGraph, dest, 14, uvGraph);
  }

  // 0xAARRGGBB pixels of the movie's own software conversion.
  std::vector<uint32_t> SoftwarePicture() const {
    VaDed::BASEIMAGE image{};
    std::vector<uint32_t> out;
    if (VaDed::BaseImage_CreateArgb8(kWidth, kHeight, &image) != 0) return out;
    VaDed::ConvertYuvPlanesToXrgb(y.data(), kWidth, kHeight, kWidth, uv.data(), kWidth / 2, kHeight / 2, kWidth, &image);
    for (int row = 0; row < kHeight; ++row)
      for (int col = 0; col < kWidth; ++col)
        out.push_back(reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(image.pixels) + row * image.pitch)[col]);
    VaDed::BaseImage_Release(&image);
    return out;
  }
};

// The largest difference of one channel between two pictures of the same size (-1 for sizes apart).
inline int LargestChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return -1;
  int largest = 0;
  for (size_t p = 0; p < a.size(); ++p)
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = std::abs(static_cast<int>((a[p] >> shift) & 255) - static_cast<int>((b[p] >> shift) & 255));
      if (d > largest) largest = d;
    }
  return largest;
}

}  // namespace vdtest
