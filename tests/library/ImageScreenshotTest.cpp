// Run by tests/e2e/images.sh: with VD_IMAGE_SHOT_DIR set, one picture in every image format the
// readers know is loaded as a graph in software mode and drawn side by side; the frame expected
// from the decoded pixels is written as "expected.ppm" and "ready", and the window stays up until
// "done" appears, so the script can compare the X server's screenshot with it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "RiZovuVuruz.h"
#include "VdGraphics.h"
#include "VdImageLoad.h"
#include "VdSystem.h"
#include "VdWindow.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using imagefile::Bytes;
namespace fx = imagefix;

// Both sizes are multiples of four, which the fixtures lean on: 4x4 DXT blocks cover the picture
// exactly, two-pixel runs and packed nibbles fill a row, and a 24-bit BMP row is 96 bytes and
// needs no padding.
constexpr int kW = 32, kH = 24;
constexpr int kScreenW = 320, kScreenH = 240;
constexpr uint32_t kBackground = 0x143C28;

// Packs red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, each wrapped to a byte; P(1, 0)
// gives 42, 103 and 301 & 255 = 45, so 0x2A672D. The unequal factors make swapped channels or axes
// show up.
uint32_t P(int x, int y) {
  return static_cast<uint32_t>((x * 37 + y * 11 + 5) & 0xFF) << 16 | ((x * 13 + y * 71 + 90) & 0xFF) << 8 |
         ((x * 101 + y * 3 + 200) & 0xFF);
}
// Valid for i from 0 to 15 only, since at 16 the green term turns negative; index 15 gives 240, 15
// and 600 & 255 = 88.
uint32_t Palette16(int i) { return static_cast<uint32_t>(i * 16) << 16 | (255 - i * 16) << 8 | (i * 40 & 0xFF); }

Bytes Bmp24() {
  fx::BmpLayout s{24, kW, kH};
  // BMP stores the bottom row first and each pixel as blue, green, red.
  for (int y = kH - 1; y >= 0; --y)
    for (int x = 0; x < kW; ++x) s.pixels.insert(s.pixels.end(), {uint8_t(P(x, y)), uint8_t(P(x, y) >> 8), uint8_t(P(x, y) >> 16)});
  return fx::Bmp(s);
}

Bytes BmpRle8() {
  fx::BmpLayout s{8, kW, kH, 1};
  for (int i = 0; i < 256; ++i) s.table.push_back(Palette16(i & 15));
  for (int y = kH - 1; y >= 0; --y) {
    // A run of two pixels sharing one index; the mask keeps it in the 16 colours that the
    // 256-entry table repeats.
    for (int x = 0; x < kW; x += 2) s.pixels.insert(s.pixels.end(), {2, uint8_t((x / 2 + y) & 15)});
    // The pair 0, 0 ends a row, and 0, 1 after the loop ends the bitmap.
    s.pixels.insert(s.pixels.end(), {0, 0});
  }
  s.pixels.insert(s.pixels.end(), {0, 1});
  return fx::Bmp(s);
}

Bytes TgaRle() {
  fx::TgaLayout s{10, kW, kH, 24, 0x00};
  for (int y = kH - 1; y >= 0; --y)
    for (int x = 0; x < kW; ++x) {
      // Each group of four pixels becomes 0x81 with one colour for pixels 0 and 1, then 0x01 with
      // the colours of pixels 2 and 3. The low bits hold the count minus one.
      if (x % 4 == 0) s.data.push_back(0x80 | 1);  // two-pixel run packets and one-pixel raw ones
      if (x % 4 == 2) s.data.push_back(0x01);
      if (x % 4 == 1) continue;
      s.data.insert(s.data.end(), {uint8_t(P(x, y)), uint8_t(P(x, y) >> 8), uint8_t(P(x, y) >> 16)});
    }
  return fx::Tga(s);
}

Bytes TgaMapped() {
  // Descriptor 0x20 marks the top row as first, so the loop below runs downwards, unlike TgaRle.
  fx::TgaLayout s{1, kW, kH, 8, 0x20, 0, 16, 24};
  for (int i = 0; i < 16; ++i) s.map.insert(s.map.end(), {uint8_t(Palette16(i)), uint8_t(Palette16(i) >> 8), uint8_t(Palette16(i) >> 16)});
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) s.data.push_back(static_cast<uint8_t>((x * y) & 15));
  return fx::Tga(s);
}

Bytes DdsDxt1() {
  fx::DdsLayout s{kW, kH};
  s.fourCc = "DXT1";
  const int indices[16] = {0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2};
  for (int by = 0; by < kH / 4; ++by)
    for (int bx = 0; bx < kW / 4; ++bx) {
      // The first endpoint is at least 0xF000 and the second at most 7 * 3 + 5 = 26; a larger
      // first endpoint selects DXT1's four-colour mode, so index 3 is a blended colour and not
      // transparent.
      const Bytes b = fx::ColorBlock(static_cast<uint16_t>(0xF000 | bx << 5 | by), static_cast<uint16_t>(bx * 3 + by), indices);
      s.data.insert(s.data.end(), b.begin(), b.end());
    }
  return fx::Dds(s);
}

Bytes DdsArgb() {
  fx::DdsLayout s{kW, kH};
  s.code = 21;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      s.data.insert(s.data.end(), {uint8_t(P(y, x)), uint8_t(P(y, x) >> 8), uint8_t(P(y, x) >> 16), 0xFF});
  return fx::Dds(s);
}

Bytes PngRgb() {
  Bytes raw;
  for (int y = 0; y < kH; ++y) {
    // Every filter type over the same bytes: what the decoder makes of them is the reference.
    raw.push_back(static_cast<uint8_t>(y % 5));
    for (int x = 0; x < kW; ++x) raw.insert(raw.end(), {uint8_t(P(x, y) >> 16), uint8_t(P(x, y) >> 8), uint8_t(P(x, y))});
  }
  return fx::Png({kW, kH, 8, 2, raw, {}, {}, 2});
}

Bytes PngPalette4() {
  Bytes plte, rows;
  // The palette is reversed, so index 0 shows Palette16(15).
  for (int i = 0; i < 16; ++i) plte.insert(plte.end(), {uint8_t(Palette16(15 - i) >> 16), uint8_t(Palette16(15 - i) >> 8), uint8_t(Palette16(15 - i))});
  for (int y = 0; y < kH; ++y) {
    rows.push_back(0);
    // The left pixel takes the high nibble: x = 2, y = 1 gives 3 and 5, so 0x35.
    for (int x = 0; x < kW; x += 2) rows.push_back(static_cast<uint8_t>(((x + y) & 15) << 4 | ((x + 1 + 2 * y) & 15)));
  }
  return fx::Png({kW, kH, 4, 3, rows, plte});
}

Bytes BgraFile() {
  Bytes pixels;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pixels.insert(pixels.end(), {uint8_t(P(x + 7, y)), uint8_t(P(x + 7, y) >> 8), uint8_t(P(x + 7, y) >> 16), 0xFF});
  return fx::Bgra(8, kW, kH, pixels);
}

Bytes DbimFile() {
  Bytes pixels;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pixels.insert(pixels.end(), {uint8_t(P(x, y + 9)), uint8_t(P(x, y + 9) >> 8), uint8_t(P(x, y + 9) >> 16), 0xFF});
  return fx::Dbim(kW, kH, kW * 4, pixels, static_cast<uint32_t>(pixels.size()));
}

// The order here fixes each picture's place in the test's grid. Patterns are shifted or transposed
// between several formats, which helps tell the pictures apart.
std::vector<Bytes> AllFixtures() {
  const uint32_t gifPalette[4] = {0xE03020, 0x20E030, 0x2030E0, 0xF0F0F0};
  std::vector<int> gifIndices;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) gifIndices.push_back((x / 4 + y / 3) & 3);
  return {
      Bmp24(),
      BmpRle8(),
      TgaRle(),
      TgaMapped(),
      DdsDxt1(),
      DdsArgb(),
      PngRgb(),
      PngPalette4(),
      fx::PngThroughLib(kW, kH, true, [](int x, int y) { return 0xFF000000u | P(y, x); }),
      fx::Jpeg(kW, kH, 3, [](int x, int y, uint8_t* s) {
        s[0] = uint8_t(P(x, y) >> 16);
        s[1] = uint8_t(P(x, y) >> 8);
        s[2] = uint8_t(P(x, y));
      }),
      fx::Tiff(kW, kH, 7, [](int x, int y) { return 0xFF000000u | P(x * 2, y); }),
      fx::Gif(kW, kH, gifPalette, gifIndices),
      BgraFile(),
      DbimFile(),
  };
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Every ASSERT comes before "ready" is created, so a failed step returns without announcing a
// frame.
TEST(ImageScreenshot, EveryFormatDrawnAsAGraphShowsItsDecodedPixels) {
  const char* folder = getenv("VD_IMAGE_SHOT_DIR");
  if (!folder) GTEST_SKIP() << "run by tests/e2e/images.sh";
  const std::string dir = folder;
  Gfx_SetNoHardware(0);
  Gfx_SetGraphMode(kScreenW, kScreenH, 32, 60);
  Win_SetTitle("VdImages");
  ChangeWindowMode(1);
  ASSERT_EQ(InitLibrary(), 0);
  Gfx_SetDrawTarget(kDrawTargetBack);
  GraphicsState.clearColor[0] = kBackground >> 16;
  GraphicsState.clearColor[1] = kBackground >> 8 & 0xFF;
  GraphicsState.clearColor[2] = kBackground & 0xFF;
  Gfx_ClearDrawTarget(nullptr);

  // Starting from the background colour means the gaps between pictures are part of the expected
  // frame too.
  std::vector<uint32_t> expected(static_cast<size_t>(kScreenW) * kScreenH, kBackground);
  const std::vector<Bytes> fixtures = AllFixtures();
  for (size_t i = 0; i < fixtures.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes& bytes = fixtures[i];
    // Five pictures per row with 8-pixel gaps: i = 7 lands at left 88, top 40. The 14 fixtures
    // take three rows and end at y = 96, well inside the screen.
    const int left = 8 + static_cast<int>(i % 5) * (kW + 8), top = 8 + static_cast<int>(i / 5) * (kH + 8);
    const int graph = Gfx_CreateGraphFromMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, 0, 0, 0);
    ASSERT_GT(graph, 0);
    ASSERT_EQ(Gfx_DrawGraphAt(left, top, graph, 0), 0);
    BASEIMAGE decoded{};
    // Decodes the same bytes a second time, apart from the graph, so lossy JPEG needs no tolerance
    // against its source pattern.
    ASSERT_EQ(LoadImageDefault(nullptr, bytes.data(), static_cast<int>(bytes.size()), 1, 0, 0, 0, &decoded, nullptr,
                               nullptr),
              0);
    // Runs before the pixel reads because DXT data is held as blocks, not as single pixels.
    ASSERT_EQ(BaseImage_DecompressDxt(&decoded, 1), 0);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int r = 0, g = 0, b = 0, a = 255;
        BaseImage_GetPixelRgba(&decoded, x, y, &r, &g, &b, &a);
        expected[static_cast<size_t>(top + y) * kScreenW + left + x] = static_cast<uint32_t>(r << 16 | g << 8 | b);
      }
    BaseImage_Release(&decoded);
  }
  ASSERT_EQ(Gfx_Flip(), 0);

  FILE* file = fopen((dir + "/expected.ppm").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fprintf(file, "P6\n%d %d\n255\n", kScreenW, kScreenH);
  for (uint32_t p : expected) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    fwrite(rgb, 1, 3, file);
  }
  fclose(file);
  // Created empty, and only after the flip and the closing of expected.ppm, so whoever waits for
  // it finds a complete file.
  fclose(fopen((dir + "/ready").c_str(), "wb"));
  // Waits at least 60 seconds in all (6000 rounds of 10 ms), pumping messages so the window keeps
  // responding; running out of rounds does not fail the test.
  for (int i = 0; i < 6000 && !FileExists(dir + "/done"); ++i) {
    PumpMessages();
    Sleep(10);
  }
  EndLibrary();
}

}  // namespace
