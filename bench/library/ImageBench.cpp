// Image decoding: one 1024 x 1024 RGBA picture read from BMP, run-length TGA, DXT5 DDS
// (decompressed) and PNG (the library's own in-memory decoder and its libpng reader), each through
// the loader's reader list; the anchor is libpng's own decode of the same PNG, in the same run.
// A run-length BMP of 16384 x 16384 whose first code ends it is timed beside one clear of a
// picture of its size: what its load may cost.
#include <png.h>

#include <cstring>
#include <vector>

#include "Bench.h"
#include "RiZovuVuruz.h"
#include "VdImageLoad.h"
#include "VdMemory.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kSide = 1024;
constexpr uint64_t kPixelBytes = uint64_t{kSide} * kSide * 4;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

// A picture like a game's: flat areas, gradients and some fine detail; 0xAARRGGBB.
uint32_t Picture(int x, int y) {
  const int region = (x / 128 + y / 96) % 3;
  if (region == 0) return 0xFF000000u | ((x / 128) * 30) << 16 | ((y / 96) * 20) << 8 | 0x40;
  if (region == 1) return 0xFF000000u | (x / 4) << 16 | (y / 4) << 8 | ((x + y) / 8);
  return 0xC0000000u | ((x * y) & 0xFF) << 16 | ((x ^ y) & 0xFF) << 8 | ((x * 3 + y) & 0xFF);
}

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

const Bytes& Png() {
  static const Bytes file = [] {
    std::vector<uint8_t> rgba(kPixelBytes);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const uint32_t p = Picture(x, y);
        uint8_t* o = rgba.data() + (static_cast<size_t>(y) * kSide + x) * 4;
        o[0] = static_cast<uint8_t>(p >> 16);
        o[1] = static_cast<uint8_t>(p >> 8);
        o[2] = static_cast<uint8_t>(p);
        o[3] = static_cast<uint8_t>(p >> 24);
      }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
  }();
  return file;
}

// 17 KB: the headers, a grey colour table, the end-of-picture code and zeros to fill 16384 bytes,
// the most the run-length claim check lets such a file name.
constexpr int kRleSide = 16384;
constexpr uint64_t kRlePixels = uint64_t{kRleSide} * kRleSide;

const Bytes& BmpRle8Ended() {
  static const Bytes file = [] {
    constexpr uint32_t offset = 54 + 1024, data = 16384;
    Bytes b = {'B', 'M'};
    Put32(b, offset + data);
    Put32(b, 0);
    Put32(b, offset);
    for (uint32_t v : {40u, uint32_t(kRleSide), uint32_t(kRleSide)}) Put32(b, v);
    Put16(b, 1);
    Put16(b, 8);
    Put32(b, 1);
    for (uint32_t v : {data, 2835u, 2835u, 256u, 0u}) Put32(b, v);
    for (uint32_t i = 0; i < 256; ++i) Put32(b, i * 0x010101u);
    b.push_back(0);
    b.push_back(1);
    b.resize(offset + data, 0);
    return b;
  }();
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

BENCHMARK_CASE("image: PNG 1024x1024 by the in-memory decoder", 20, kPixelBytes) { LoadAndRelease(Png(), false); }

BENCHMARK_CASE("image: PNG 1024x1024 by the libpng reader", 20, kPixelBytes) {
  VaDed::MemStream* mem = VaDed::MemStreamOpen(Png().data(), Png().size());
  VaDed::StreamSource stream{*VaDed::GetMemStreamOps(), mem};
  VaDed::BASEIMAGE image{};
  bench::Keep(VaDed::ReadPngImageLib(&stream, &image, 0));
  VaDed::BaseImage_Release(&image);
  VaDed::MemStreamClose(mem);
}

BENCHMARK_CASE("image anchor: libpng's own decode of the same PNG", 20, kPixelBytes) {
  static std::vector<uint8_t> out(kPixelBytes);
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&image, Png().data(), Png().size());
  image.format = PNG_FORMAT_BGRA;
  bench::Keep(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr));
}

ANCHOR_CASE("one clear of a 16384x16384 8-bit picture", 3, kRlePixels) {
  void* pixels = VaDed::TrackedAllocZeroed(kRlePixels, "ImageBench", __LINE__);
  bench::Keep(pixels);
  VaDed::TrackedFree(pixels);
}

BENCHMARK_CASE_ANCHORED("image: RLE8 BMP 16384x16384 ended at once", 3, kRlePixels,
                        "one clear of a 16384x16384 8-bit picture") {
  LoadAndRelease(BmpRle8Ended(), false);
}
