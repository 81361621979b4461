// A movie frame's Y and U/V planes over the whole byte range, in the plane graphs a movie makes,
// the frame converted by the graph front end, and the picture the YUV filter's software kernel
// gives of the same bytes.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "RiZovuVuruz.h"
#include "VdBaseImage.h"
#include "VdGraphFilter.h"
#include "VdGraphics.h"
#include "VdMovie.h"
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

  // The frame converted into dest by the graph front end, as it converts a movie whose player
  // keeps its frames in plane graphs.
  void Convert(int dest) const {
    VaDed::MovieHandleRecord movie{};
    movie.YPlaneGraph = yGraph;
    movie.UVPlaneGraph = uvGraph;
    VaDed::Gfx_MovieFrameToGraph(&movie, dest);
  }

  // The same bytes as colour graphs (Y in blue; U in blue and V in green of a half-size graph)
  // converted into dest by the YUV filter's software kernel, as 0xAARRGGBB pixels.
  template <class MakeGraph, class ReadPixels>
  std::vector<uint32_t> KernelPicture(MakeGraph makeGraph, int dest, ReadPixels readPixels) const {
    const int luma = makeGraph(kWidth, kHeight, [this](int col, int row) { return 0xFF000000u | y[row * kWidth + col]; });
    const int chroma = makeGraph(kWidth / 2, kHeight / 2, [this](int col, int row) {
      return 0xFF000000u | uv[row * kWidth + col * 2] | static_cast<uint32_t>(uv[row * kWidth + col * 2 + 1]) << 8;
    });
    const int saved = VaDed::ShadersAvailable;
    VaDed::ShadersAvailable = 0;
    const int result = VaDed::ApplyGraphFilterTo(luma, dest, 14, chroma);
    VaDed::ShadersAvailable = saved;
    return result == 0 ? readPixels(dest) : std::vector<uint32_t>{};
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
