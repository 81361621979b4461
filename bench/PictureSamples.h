// The benchmarks' sample picture, 1024 x 1024, and PNG files of it of each kind a game's graphics
// come in, written by libpng.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;
constexpr int kSide = 1024;

// A picture like a game's: flat areas, gradients and some fine detail; 0xAARRGGBB.
inline uint32_t Picture(int x, int y) {
  const int region = (x / 128 + y / 96) % 3;
  if (region == 0) return 0xFF000000u | ((x / 128) * 30) << 16 | ((y / 96) * 20) << 8 | 0x40;
  if (region == 1) return 0xFF000000u | (x / 4) << 16 | (y / 4) << 8 | ((x + y) / 8);
  return 0xC0000000u | ((x * y) & 0xFF) << 16 | ((x ^ y) & 0xFF) << 8 | ((x * 3 + y) & 0xFF);
}

// The same picture as a PNG of each kind a game's graphics come in, written by libpng.
enum class PngKind { kRgba, kRgb, kGrey, kPalette };

inline uint8_t PaletteIndex(int x, int y) {
  const int region = (x / 128 + y / 96) % 3;
  if (region == 0) return static_cast<uint8_t>((x / 128) * 30 + (y / 96) * 20);
  if (region == 1) return static_cast<uint8_t>((x + y) / 8);
  return static_cast<uint8_t>(x * y);
}

inline Bytes WritePng(PngKind kind) {
  const int channels = kind == PngKind::kRgba ? 4 : kind == PngKind::kRgb ? 3 : 1;
  std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * channels);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const uint32_t p = Picture(x, y);
      uint8_t* o = pixels.data() + (static_cast<size_t>(y) * kSide + x) * channels;
      if (kind == PngKind::kPalette) {
        o[0] = PaletteIndex(x, y);
      } else if (kind == PngKind::kGrey) {
        o[0] = static_cast<uint8_t>(((p >> 16 & 0xFF) * 77 + (p >> 8 & 0xFF) * 150 + (p & 0xFF) * 29) >> 8);
      } else {
        o[0] = static_cast<uint8_t>(p >> 16);
        o[1] = static_cast<uint8_t>(p >> 8);
        o[2] = static_cast<uint8_t>(p);
        if (channels == 4) o[3] = static_cast<uint8_t>(p >> 24);
      }
    }
  uint8_t colormap[256 * 3];
  for (int i = 0; i < 256; ++i) {
    colormap[3 * i] = static_cast<uint8_t>(i);
    colormap[3 * i + 1] = static_cast<uint8_t>(255 - i);
    colormap[3 * i + 2] = static_cast<uint8_t>(i * 7);
  }
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = kind == PngKind::kRgba  ? PNG_FORMAT_RGBA
                 : kind == PngKind::kRgb ? PNG_FORMAT_RGB
                 : kind == PngKind::kGrey ? PNG_FORMAT_GRAY
                                          : PNG_FORMAT_RGB_COLORMAP;
  if (kind == PngKind::kPalette) image.colormap_entries = 256;
  const void* map = kind == PngKind::kPalette ? colormap : nullptr;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, map);
  Bytes out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, map);
  out.resize(size);
  return out;
}

inline const Bytes& Png(PngKind kind = PngKind::kRgba) {
  static const Bytes files[4] = {WritePng(PngKind::kRgba), WritePng(PngKind::kRgb), WritePng(PngKind::kGrey),
                                 WritePng(PngKind::kPalette)};
  return files[static_cast<int>(kind)];
}

// libpng's own decode of the file into the layout the player keeps: blue-green-red order, grey
// bytes, or palette indices; libpng's result (non-zero on success).
inline int LibpngDecode(PngKind kind, uint8_t* out) {
  static uint8_t colormap[256 * 4];
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&image, Png(kind).data(), Png(kind).size());
  image.format = kind == PngKind::kRgba  ? PNG_FORMAT_BGRA
                 : kind == PngKind::kRgb ? PNG_FORMAT_BGR
                 : kind == PngKind::kGrey ? PNG_FORMAT_GRAY
                                          : PNG_FORMAT_BGRA_COLORMAP;
  return png_image_finish_read(&image, nullptr, out, 0, kind == PngKind::kPalette ? colormap : nullptr);
}

}  // namespace bench
