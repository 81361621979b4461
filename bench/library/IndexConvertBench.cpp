// Pictures of one-byte indices converted into 32-bit pixels through ConvertPixelRect, each beside
// the anchor: the same picture looked up pixel by pixel in a table of its 256 colours, the floor
// a conversion of indices had before runs of one index were filled. One picture is a single index
// (what a run-length picture's skipped pixels leave), one has a different index at every pixel.
#include <cstring>
#include <vector>

#include "Bench.h"
#include "VdColorFormat.h"
#include "VdPixelConvert.h"

namespace {

using namespace VaDed;
constexpr int kWidth = 4096, kHeight = 1024;
constexpr uint64_t kPixels = uint64_t{kWidth} * kHeight;

struct Fixture {
  ColorFormat palette{}, argb{};
  std::vector<uint8_t> single = std::vector<uint8_t>(kPixels, 0), scattered = std::vector<uint8_t>(kPixels);
  std::vector<uint8_t> out = std::vector<uint8_t>(kPixels * 4);
  uint32_t words[256] = {};
  Fixture() {
    ColorFormat_SetPal8Plain(&palette);
    ColorFormat_SetArgb8(&argb);
    for (int i = 0; i < 256; ++i) {
      palette.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 7), 0};
      words[i] = 0xFF000000u | uint32_t{palette.palette[i].red} << 16 | uint32_t{palette.palette[i].green} << 8 |
                 palette.palette[i].blue;
    }
    for (size_t i = 0; i < scattered.size(); ++i) scattered[i] = static_cast<uint8_t>(i * 37 + i / kWidth);
  }
};

Fixture& Pictures() {
  static Fixture f;
  return f;
}

void Convert(const std::vector<uint8_t>& indices) {
  Fixture& f = Pictures();
  const PixelRect all{0, 0, kWidth, kHeight};
  bench::Keep(ConvertPixelRect(f.out.data(), kWidth * 4, &f.argb, indices.data(), kWidth, &f.palette, nullptr, 0,
                               nullptr, 0, 0, &all, 0, 0, 0, 0, 0));
}

void LookUp(const std::vector<uint8_t>& indices) {
  Fixture& f = Pictures();
  for (size_t i = 0; i < indices.size(); ++i) std::memcpy(&f.out[i * 4], &f.words[indices[i]], 4);
  bench::Keep(f.out[0]);
}

}  // namespace

ANCHOR_CASE("indices of one value looked up pixel by pixel", 20, kPixels) { LookUp(Pictures().single); }
ANCHOR_CASE("scattered indices looked up pixel by pixel", 20, kPixels) { LookUp(Pictures().scattered); }

BENCHMARK_CASE_ANCHORED("index conversion: 4096x1024 of one index into ARGB8", 20, kPixels,
                        "indices of one value looked up pixel by pixel") {
  Convert(Pictures().single);
}
BENCHMARK_CASE_ANCHORED("index conversion: 4096x1024 of scattered indices into ARGB8", 20, kPixels,
                        "scattered indices looked up pixel by pixel") {
  Convert(Pictures().scattered);
}
