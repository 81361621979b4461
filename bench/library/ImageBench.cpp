// Image decoding: one 1024 x 1024 RGBA picture read from BMP, run-length TGA, DXT5 DDS
// (decompressed) and PNG, each through the loader's reader list. The PNG comes as RGBA, RGB, grey
// and palette files, each read by the library's own in-memory decoder and by its libpng reader
// beside the anchor: libpng's own decode of the same file, batch for batch in the same run.
// A run-length BMP of 16384 x 16384 whose first code ends it is timed beside one clear of a
// picture of its size: what its load may cost.
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "Bench.h"
#include "PictureSamples.h"
#include "RiZovuVuruz.h"
#include "RunLengthBmp.h"
#include "VdImageLoad.h"
#include "VdMemory.h"

namespace {

using bench::Bytes;
using bench::kSide;
using bench::Picture;
using bench::Png;
using bench::PngKind;
constexpr uint64_t kPixelBytes = uint64_t{kSide} * kSide * 4;

using bench::Put16;
using bench::Put32;

const Bytes& Bmp() {
  static const Bytes file = [] {
    Bytes b = {'B', 'M'};
    Put32(b, 54 + static_cast<uint32_t>(kPixelBytes));
    Put32(b, 0);
    Put32(b, 54);
    for (uint32_t v : {40u, uint32_t(kSide), uint32_t(kSide)}) Put32(b, v);
    Put16(b, 1);
    Put16(b, 32);
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    for (int y = kSide - 1; y >= 0; --y)
      for (int x = 0; x < kSide; ++x) Put32(b, Picture(x, y));
    return b;
  }();
  return file;
}

const Bytes& TgaRle() {
  static const Bytes file = [] {
    Bytes b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, kSide);
    Put16(b, kSide);
    b.push_back(32);
    b.push_back(0x28);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide;) {
        int run = 1;
        while (x + run < kSide && run < 128 && Picture(x + run, y) == Picture(x, y)) ++run;
        if (run > 1) {
          b.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
          Put32(b, Picture(x, y));
          x += run;
          continue;
        }
        int raw = 1;
        while (x + raw < kSide && raw < 128 && Picture(x + raw, y) != Picture(x + raw - 1, y)) ++raw;
        b.push_back(static_cast<uint8_t>(raw - 1));
        for (int i = 0; i < raw; ++i) Put32(b, Picture(x + i, y));
        x += raw;
      }
    }
    return b;
  }();
  return file;
}

const Bytes& DdsDxt5() {
  static const Bytes file = [] {
    Bytes b = {'D', 'D', 'S', ' '};
    for (uint32_t v : {124u, 0x81007u, uint32_t(kSide), uint32_t(kSide), uint32_t(kSide * kSide), 0u, 0u}) Put32(b, v);
    b.resize(76);  // the reserved words
    Put32(b, 32);
    Put32(b, 4);
    b.insert(b.end(), {'D', 'X', 'T', '5'});
    for (int i = 0; i < 5; ++i) Put32(b, 0);
    Put32(b, 0x1000);
    for (int i = 0; i < 4; ++i) Put32(b, 0);
    uint32_t seed = 1;
    for (int block = 0; block < kSide / 4 * (kSide / 4); ++block)
      for (int i = 0; i < 4; ++i) {
        seed = seed * 1103515245u + 12345u;
        Put32(b, seed);
      }
    return b;
  }();
  return file;
}

// 17 KB: the headers, a grey colour table, the end-of-picture code and zeros to fill 16384 bytes,
// the most the run-length claim check lets such a file name.
constexpr int kRleSide = 16384;
constexpr uint64_t kRlePixels = uint64_t{kRleSide} * kRleSide;

const Bytes& BmpRle8Ended() {
  static const Bytes file = bench::EndedRunLengthBmp(kRleSide, kRleSide, 8, 16384);
  return file;
}

void LoadAndRelease(const Bytes& file, bool decompress) {
  VaDed::BASEIMAGE image{};
  const int result = VaDed::LoadImageDefault(nullptr, file.data(), static_cast<int>(file.size()), 1, 0, 0, 0, &image,
                                             nullptr, nullptr);
  if (decompress) VaDed::BaseImage_DecompressDxt(&image, 1);
  bench::Keep(result);
  VaDed::BaseImage_Release(&image);
}

}  // namespace

BENCHMARK_CASE("image: BMP 32-bit 1024x1024", 20, kPixelBytes) { LoadAndRelease(Bmp(), false); }

BENCHMARK_CASE("image: TGA run-length 1024x1024", 20, kPixelBytes) { LoadAndRelease(TgaRle(), false); }

BENCHMARK_CASE("image: DDS DXT5 1024x1024, decompressed", 20, kPixelBytes) { LoadAndRelease(DdsDxt5(), true); }

namespace {

void ReadThroughLibpngReader(PngKind kind) {
  VaDed::MemStream* mem = VaDed::MemStreamOpen(Png(kind).data(), Png(kind).size());
  VaDed::StreamSource stream{*VaDed::GetMemStreamOps(), mem};
  VaDed::BASEIMAGE image{};
  bench::Keep(VaDed::ReadPngImageLib(&stream, &image, 0));
  VaDed::BaseImage_Release(&image);
  VaDed::MemStreamClose(mem);
}

uint8_t* Output() {
  static std::vector<uint8_t> out(kPixelBytes + kSide);  // room for the image data with its filter bytes
  return out.data();
}

// Each kind read by both of the player's PNG paths, beside libpng's decode of the same file.
struct PngRows {
  PngKind kind;
  const char* label;
  uint64_t outBytes;
};
const PngRows kPngRows[] = {{PngKind::kRgba, "", kPixelBytes},
                            {PngKind::kRgb, "RGB ", kPixelBytes / 4 * 3},
                            {PngKind::kGrey, "grey ", kPixelBytes / 4},
                            {PngKind::kPalette, "palette ", kPixelBytes / 4}};

const bool kPngRegistered = [] {
  for (const PngRows& row : kPngRows) {
    const std::string anchor = "libpng's decode of the " + std::string(row.label) + "PNG";
    const std::string name = "image: PNG " + std::string(row.label) + "1024x1024 by the ";
    bench::RegisterAnchor(anchor.c_str(), 20, row.outBytes, [kind = row.kind] { bench::Keep(bench::LibpngDecode(kind, Output())); });
    bench::Register((name + "in-memory decoder").c_str(), 20, row.outBytes,
                    [kind = row.kind] { LoadAndRelease(Png(kind), false); }, anchor);
    bench::Register((name + "libpng reader").c_str(), 20, row.outBytes, [kind = row.kind] { ReadThroughLibpngReader(kind); },
                    anchor);
  }
  return true;
}();

}  // namespace

ANCHOR_CASE("one clear of a 16384x16384 8-bit picture", 3, kRlePixels) {
  void* pixels = VaDed::TrackedAllocZeroed(kRlePixels, "ImageBench", __LINE__);
  bench::Keep(pixels);
  VaDed::TrackedFree(pixels);
}

BENCHMARK_CASE_ANCHORED("image: RLE8 BMP 16384x16384 ended at once", 3, kRlePixels,
                        "one clear of a 16384x16384 8-bit picture") {
  LoadAndRelease(BmpRle8Ended(), false);
}
