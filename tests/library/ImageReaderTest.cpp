// The image readers against small files made here: formats, sizes, pitches and pixels of every
// reader, the order of the reader lists, hostile files, and the block decompression.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ImageFileSupport.h"
#include "HostileFixtures.h"
#include "ImageKindFixtures.h"
#include "VdImageClaims.h"
#include "ImageFixtures.h"
#include "KeptFixture.h"
#include "VdImageReaderSupport.h"
#include "RiZovuVuruz.h"
#include "VdImageLoad.h"
#include "VdMemory.h"
#include "VdMemoryPeak.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using imagefile::Bytes;
using imagefile::OwnedImage;
namespace fx = imagefix;

int LoadFromMemory(const Bytes& bytes, BASEIMAGE* image) {
  return LoadImageDefault(nullptr, bytes.data(), static_cast<int>(bytes.size()), 1, 0, 0, 0, image, nullptr, nullptr);
}

// The pixel as 0xAARRGGBB; formats without alpha read as opaque.
uint32_t Px(BASEIMAGE& image, int x, int y) {
  int r = 0, g = 0, b = 0, a = 255;
  BaseImage_GetPixelRgba(&image, x, y, &r, &g, &b, &a);
  if (image.colorFormat.alphaBits == 0 && image.colorFormat.bytesPerPixel != 1) a = 255;
  return PackArgb(r, g, b, a);
}

const uint8_t* RowOf(const BASEIMAGE& image, int y) { return static_cast<const uint8_t*>(image.pixels) + y * image.pitch; }

// Makes the platform reader available: COM on this thread and the factory made anew.
void EnsurePlatformReader() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  TerminateBaseImageModule();
  InitBaseImageModule();
}

// PNG filters as an encoder applies them, so the decoder's unfiltering is checked on every type.
Bytes FilterRows(const Bytes& raw, int rowBytes, int pixelBytes, const std::vector<int>& types) {
  Bytes out;
  const int rows = static_cast<int>(raw.size()) / rowBytes;
  for (int y = 0; y < rows; ++y) {
    const int type = types[y % types.size()];
    out.push_back(static_cast<uint8_t>(type));
    for (int i = 0; i < rowBytes; ++i) {
      const int x = raw[y * rowBytes + i];
      const int a = i >= pixelBytes ? raw[y * rowBytes + i - pixelBytes] : 0;
      const int b = y > 0 ? raw[(y - 1) * rowBytes + i] : 0;
      const int c = y > 0 && i >= pixelBytes ? raw[(y - 1) * rowBytes + i - pixelBytes] : 0;
      int predicted = 0;
      if (type == 1) predicted = a;
      if (type == 2) predicted = b;
      if (type == 3) predicted = (a + b) / 2;
      if (type == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out.push_back(static_cast<uint8_t>(x - predicted));
    }
  }
  return out;
}

uint8_t Channel(int x, int y, int k) { return static_cast<uint8_t>(x * 53 + y * 29 + k * 71 + 13); }

// ---- the reader table ----------------------------------------------------------------------------

struct ReaderCase {
  const char* name;
  std::function<Bytes()> make;
  int width, height, pitch;
  std::function<void(BASEIMAGE&)> check;
};

const ReaderCase kReaderCases[] = {
    {"1-bit BMP of width 10", [] {
       fx::BmpLayout s{1, 10, 2};
       s.table = {0x102030, 0xF0E0D0};
       s.pixels = {0xAA, 0x80, 0, 0, 0x55, 0x40, 0, 0};  // bottom row first
       return fx::Bmp(s);
     }, 10, 2, 12, [](BASEIMAGE& im) {
       for (int y = 0; y < 2; ++y)
         for (int x = 0; x < 10; ++x) EXPECT_EQ(RowOf(im, y)[x], (x + y) & 1) << x << "," << y;
       EXPECT_EQ(im.colorFormat.palette[1].red, 0xF0);
       EXPECT_EQ(im.colorFormat.palette[1].alpha, 0);
       EXPECT_EQ(im.colorFormat.maxPaletteIndex, 15u);
     }},
    // A table of the colours the header says it uses, shorter than the depth allows: reading a full
    // table would run past this small file.
    {"8-bit BMP whose table holds two colours", [] {
       fx::BmpLayout s{8, 3, -1};
       s.table = {0x112233, 0x445566};
       s.pixels = {1, 0, 1, 0};
       return fx::Bmp(s);
     }, 3, 1, 4, [](BASEIMAGE& im) {
       EXPECT_EQ(Px(im, 0, 0), 0x00445566u);
       EXPECT_EQ(Px(im, 1, 0), 0x00112233u);
     }},
    // A 124-byte header keeps its table after all 124 bytes, not after the first 40.
    {"1-bit BMP of a 124-byte header", [] {
       fx::Out o;
       const uint32_t offset = 14 + 124 + 8;
       o.Text("BM").U32(offset + 4).U32(0).U32(offset);
       o.U32(124).U32(2).U32(static_cast<uint32_t>(-1)).U16(1).U16(1).U32(0).U32(4).U32(2835).U32(2835).U32(2).U32(0);
       o.U32(0xff0000).U32(0xff00).U32(0xff).U32(0).Text("BGRs").Zeros(124 - 60);
       o.U32(0x102030).U32(0xF0E0D0);
       return o.U8(0x40).Zeros(3).b;
     }, 2, 1, 4, [](BASEIMAGE& im) {
       EXPECT_EQ(RowOf(im, 0)[0], 0);
       EXPECT_EQ(RowOf(im, 0)[1], 1);
       EXPECT_EQ(im.colorFormat.palette[0].blue, 0x30);
       EXPECT_EQ(im.colorFormat.palette[1].red, 0xF0);
       EXPECT_EQ(im.colorFormat.palette[1].blue, 0xD0);
     }},
    {"bottom-up 24-bit BMP of width 3", [] {
       fx::BmpLayout s{24, 3, 2};
       s.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
       return fx::Bmp(s);
     }, 3, 2, 12, [](BASEIMAGE& im) {
       EXPECT_EQ(Px(im, 0, 0), 0xFF0D0C0Bu) << "the last stored row is the first image row";
       EXPECT_EQ(Px(im, 2, 1), 0xFF090807u);
     }},
    {"top-down 8-bit BMP", [] {
       fx::BmpLayout s{8, 2, -2};
       s.table.assign(256, 0);
       s.table[7] = 0x112233;
       s.pixels = {7, 0, 0, 0, 0, 7, 0, 0};
       return fx::Bmp(s);
     }, 2, 2, 4, [](BASEIMAGE& im) {
       EXPECT_EQ(Px(im, 0, 0), 0x00112233u) << "palette alpha is 0";
       EXPECT_EQ(Px(im, 1, 1), 0x00112233u);
       EXPECT_EQ(RowOf(im, 0)[1], 0);
     }},
    {"32-bit BMP keeps its fourth bytes as alpha", [] {
       fx::BmpLayout s{32, 1, 1};
       s.pixels = {0x10, 0x20, 0x30, 0};
       return fx::Bmp(s);
     }, 1, 1, 4, [](BASEIMAGE& im) { EXPECT_EQ(Px(im, 0, 0), 0x00302010u); }},
    {"RLE8 BMP with a delta", [] {
       fx::BmpLayout s{8, 6, 3, 1};
       s.table.assign(256, 0);
       // Run of 2 of index 5, delta 3 right and 1 on, run of 1 of index 9, end of picture.
       s.pixels = {2, 5, 0, 2, 3, 1, 1, 9, 0, 1};
       return fx::Bmp(s);
     }, 6, 3, 8, [](BASEIMAGE& im) {
       EXPECT_EQ(RowOf(im, 2)[0], 5) << "stored row 0 is the bottom row";
       EXPECT_EQ(RowOf(im, 2)[1], 5);
       EXPECT_EQ(RowOf(im, 1)[5], 9) << "3 columns right and one row on";
       EXPECT_EQ(RowOf(im, 1)[4], 0);
       EXPECT_EQ(RowOf(im, 0)[0], 0);
     }},
    {"RLE4 BMP with a literal run", [] {
       fx::BmpLayout s{4, 5, -1, 2};
       s.table.assign(16, 0);
       s.pixels = {3, 0x12, 0, 3, 0xAB, 0xC0, 0, 1};  // 1 2 1, then literal A B C
       return fx::Bmp(s);
     }, 5, 1, 8, [](BASEIMAGE& im) {
       const uint8_t expected[5] = {1, 2, 1, 10, 11};
       for (int x = 0; x < 5; ++x) EXPECT_EQ(RowOf(im, 0)[x], expected[x]) << x;
     }},
    {"RLE8 runs past the row edge are clipped", [] {
       fx::BmpLayout s{8, 2, 2, 1};
       s.table.assign(256, 0);
       s.pixels = {200, 4, 0, 2, 250, 250, 3, 6, 0, 0, 2, 8};  // a long run, a wild delta, then the next line
       return fx::Bmp(s);
     }, 2, 2, 4, [](BASEIMAGE& im) {
       EXPECT_EQ(RowOf(im, 1)[0], 4);
       EXPECT_EQ(RowOf(im, 1)[1], 4);
     }},
    {"16-bit bit-field BMP as R5G6B5", [] {
       fx::BmpLayout s{16, 1, -1, 3};
       s.table = {0xf800, 0x7e0, 0x1f};
       s.pixels = {0x1f, 0xf8, 0, 0};
       return fx::Bmp(s);
     }, 1, 1, 4, [](BASEIMAGE& im) {
       EXPECT_EQ(im.colorFormat.greenMask, 0x7e0u);
       EXPECT_EQ(Px(im, 0, 0), 0xFFFF00FFu);
     }},
    {"bit fields of another layout go through GDI", [] {
       fx::BmpLayout s{16, 2, -1, 3};
       s.table = {0xf00, 0xf0, 0xf};
       s.pixels = {0x00, 0x0f, 0xf0, 0x00};
       return fx::Bmp(s);
     }, 2, 1, 8, [](BASEIMAGE& im) {
       EXPECT_EQ(im.colorFormat.bitsPerPixel, 24);
       EXPECT_EQ(Px(im, 0, 0), 0xFFFF0000u);
       EXPECT_EQ(Px(im, 1, 0), 0xFF00FF00u);
     }},
    {"BGRA with 16-bit channels keeps the high bytes", [] {
       return fx::Bgra(16, 1, 2, {0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04, 0x40, 0xff, 0xaa, 0, 0xbb, 0, 0xcc, 0, 0xdd});
     }, 1, 2, 4, [](BASEIMAGE& im) {
       EXPECT_EQ(Px(im, 0, 0), 0x40302010u);
       EXPECT_EQ(Px(im, 0, 1), 0xDDCCBBAAu);
     }},
    {"DBIM of a 32-bit image", [] {
       return fx::Dbim(2, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}, 8);
     }, 2, 1, 8, [](BASEIMAGE& im) {
       EXPECT_EQ(Px(im, 0, 0), 0x04030201u);
       EXPECT_EQ(Px(im, 1, 0), 0x08070605u);
     }},
    {"colour-mapped TGA with its map starting at 16", [] {
       fx::TgaLayout s{1, 2, 1, 8, 0x20, 16, 2, 24};
       s.map = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
       s.data = {17, 3};
       return fx::Tga(s);
     }, 2, 1, 6, [](BASEIMAGE& im) {
       EXPECT_EQ(Px(im, 0, 0), 0xFF605040u);
       EXPECT_EQ(Px(im, 1, 0), 0xFF000000u) << "entries below the first index stay black";
     }},
    {"run-length TGA with a footer", [] {
       fx::TgaLayout s{10, 4, 1, 24};
       s.data = {0x82, 1, 2, 3, 0x00, 9, 8, 7};
       s.footer = true;
       return fx::Tga(s);
     }, 4, 1, 12, [](BASEIMAGE& im) {
       for (int x = 0; x < 3; ++x) EXPECT_EQ(Px(im, x, 0), 0xFF030201u) << x;
       EXPECT_EQ(Px(im, 3, 0), 0xFF070809u);
     }},
    {"run-length colour-mapped TGA", [] {
       fx::TgaLayout s{9, 4, 1, 8, 0x20, 0, 2, 32};
       s.map = {1, 2, 3, 4, 5, 6, 7, 8};
       s.data = {0x82, 1, 0x00, 0};
       return fx::Tga(s);
     }, 4, 1, 16, [](BASEIMAGE& im) {
       EXPECT_EQ(Px(im, 2, 0), 0x08070605u);
       EXPECT_EQ(Px(im, 3, 0), 0x04030201u);
     }},
    {"16-bit TGA without a footer", [] {
       fx::TgaLayout s{2, 1, 1, 16};
       s.data = {0x00, 0xFC};  // red, with the attribute bit
       return fx::Tga(s);
     }, 1, 1, 2, [](BASEIMAGE& im) {
       EXPECT_EQ(im.colorFormat.xMask, 0x8000u);
       EXPECT_EQ(Px(im, 0, 0) & 0xFFFFFF, 0xFF0000u);
     }},
    {"10 x 10 DXT1 DDS reads 72 bytes", [] {
       fx::DdsLayout s{10, 10};
       s.fourCc = "DXT1";
       const int idx[16] = {};
       for (int i = 0; i < 9; ++i) {
         const Bytes b = fx::ColorBlock(static_cast<uint16_t>(0xF800 + i), 0, idx);
         s.data.insert(s.data.end(), b.begin(), b.end());
       }
       return fx::Dds(s);
     }, 10, 10, 0, [](BASEIMAGE& im) {
       EXPECT_EQ(im.colorFormat.kind, 1);
       EXPECT_EQ(BaseImage_DataSize(&im), 72);
       ASSERT_EQ(BaseImage_DecompressDxt(&im, 1), 0);
       EXPECT_EQ(im.pitch, 48);
       EXPECT_EQ(im.width, 10);
       EXPECT_EQ(Px(im, 9, 9) & 0xFF0000, 0xFF0000u);
       EXPECT_EQ(Px(im, 9, 9) & 0xFF, 8u * 255 / 31) << "the last of nine blocks";
     }},
    {"BC7 DDS is carried compressed", [] {
       fx::DdsLayout s{4, 4};
       s.fourCc = "DX10";
       s.data = Bytes(20, 0);
       s.data[0] = 98;
       s.data.resize(20 + 16, 0x55);
       return fx::Dds(s);
     }, 4, 4, 0, [](BASEIMAGE& im) {
       EXPECT_EQ(im.colorFormat.kind, 6);
       EXPECT_EQ(BaseImage_DecompressDxt(&im, 1), -1);
     }},
    {"DDS of format 113 gives four half-float channels", [] {
       fx::DdsLayout s{1, 1};
       s.code = 113;
       s.data = {0x00, 0x3C, 0x00, 0x38, 0, 0, 0x00, 0x3C};  // 1.0, 0.5, 0, 1.0
       return fx::Dds(s);
     }, 1, 1, 8, [](BASEIMAGE& im) {
       EXPECT_EQ(im.colorFormat.channelCount, 4);
       EXPECT_EQ(im.colorFormat.isFloat, 1);
       EXPECT_EQ(Px(im, 0, 0), 0xFFFF7F00u);
     }},
    {"8-bit RGB DDS with red mask 0xff is one channel", [] {
       fx::DdsLayout s{2, 1};
       s.pfFlags = 0x40;
       s.rgbBits = 8;
       s.masks[0] = 0xff;
       s.data = {1, 2};
       return fx::Dds(s);
     }, 2, 1, 2, [](BASEIMAGE& im) {
       EXPECT_EQ(im.colorFormat.channelCount, 1);
       EXPECT_EQ(im.colorFormat.channelBits, 8);
     }},
    {"DDS cube map of 6 faces with a mip chain", [] {
       fx::DdsLayout s{2, 2};
       s.pfFlags = 0x41;
       s.rgbBits = 32;
       s.masks[0] = 0xff0000;
       s.masks[1] = 0xff00;
       s.masks[2] = 0xff;
       s.masks[3] = 0xff000000;
       s.flags |= 0x20000;
       s.mipCount = 2;
       s.caps = 0x401008;
       s.caps2 = 0xfe00;
       s.data.assign((16 + 4) * 6, 7);
       return fx::Dds(s);
     }, 2, 2, 8, [](BASEIMAGE& im) {
       EXPECT_EQ(im.faceCount, 6);
       EXPECT_EQ(im.mipmapCount, 2);
       EXPECT_EQ(BaseImage_DataSize(&im), 20);
     }},
    {"DDS of a 100-byte header takes its pixels right after it", [] {
       fx::DdsLayout s{1, 1};
       s.code = 21;
       s.headerSize = 100;
       Bytes b = fx::Dds(s);
       b.resize(4 + 100);  // the fields from the alpha mask on are not in the file
       b.insert(b.end(), {0x44, 0x33, 0x22, 0x11});
       return b;
     }, 1, 1, 4, [](BASEIMAGE& im) {
       EXPECT_EQ(Px(im, 0, 0), 0x11223344u);
       EXPECT_EQ(im.mipmapCount, 0) << "the caps lie past a 100-byte header";
     }},
    {"DDS chain of 40 levels of 1 x 1", [] {
       fx::DdsLayout s{1, 1};
       s.code = 21;
       s.flags |= 0x20000;
       s.caps = 0x401008;
       s.mipCount = 40;
       for (int level = 0; level < 40; ++level) s.data.insert(s.data.end(), {static_cast<uint8_t>(level), 0, 0, 0xFF});
       return fx::Dds(s);
     }, 1, 1, 4, [](BASEIMAGE& im) {
       EXPECT_EQ(im.mipmapCount, 40);
       EXPECT_EQ(BaseImage_DataSize(&im), 160);
       EXPECT_EQ(BaseImage_LevelOf(&im, 0, 39).pixels[0], 39);
     }},
    {"RLE8 BMP of 1024 x 1024 whose first code ends the picture", [] {
       fx::BmpLayout s{8, 1024, 1024, 1, {0x102030}};
       s.pixels = {0, 1};
       return fx::Bmp(s);
     }, 1024, 1024, 1024, [](BASEIMAGE& im) {
       EXPECT_EQ(RowOf(im, 0)[0], 0);
       EXPECT_EQ(RowOf(im, 1023)[1023], 0);
     }},
    {"DDS chain declaring 10 levels of 4 x 2 whose data holds 3", [] {
       fx::DdsLayout s{4, 2};
       s.code = 21;
       s.flags |= 0x20000;
       s.caps = 0x401008;
       s.mipCount = 10;
       for (int i = 0; i < 8 + 2 + 1; ++i) s.data.insert(s.data.end(), {static_cast<uint8_t>(i), 0, 0, 0xFF});
       s.data.insert(s.data.end(), {0xEE, 0xEE});  // half a pixel of a fourth level
       return fx::Dds(s);
     }, 4, 2, 16, [](BASEIMAGE& im) {
       EXPECT_EQ(im.mipmapCount, 3);
       EXPECT_EQ(BaseImage_DataSize(&im), 44);
       EXPECT_EQ(BaseImage_LevelOf(&im, 0, 2).pixels[0], 10);
     }},
    {"DXT1 DDS chain of 36 levels from 8 x 4", [] {
       fx::DdsLayout s{8, 4};
       s.fourCc = "DXT1";
       s.flags |= 0x20000;
       s.caps = 0x401008;
       s.mipCount = 36;
       const int idx[16] = {};
       for (int block = 0; block < 2 + 35; ++block) {
         const Bytes b = fx::ColorBlock(static_cast<uint16_t>(block), 0, idx);
         s.data.insert(s.data.end(), b.begin(), b.end());
       }
       return fx::Dds(s);
     }, 8, 4, 0, [](BASEIMAGE& im) {
       EXPECT_EQ(im.mipmapCount, 36);
       EXPECT_EQ(BaseImage_DataSize(&im), 37 * 8);
     }},
    {"PNG RGB of every filter", [] {
       Bytes raw;
       for (int y = 0; y < 5; ++y)
         for (int x = 0; x < 5; ++x)
           for (int k = 0; k < 3; ++k) raw.push_back(Channel(x, y, k));
       return fx::Png({5, 5, 8, 2, FilterRows(raw, 15, 3, {0, 1, 2, 3, 4}), {}, {}, 3});
     }, 5, 5, 15, [](BASEIMAGE& im) {
       for (int y = 0; y < 5; ++y)
         for (int x = 0; x < 5; ++x)
           EXPECT_EQ(Px(im, x, y), 0xFF000000u | Channel(x, y, 0) << 16 | Channel(x, y, 1) << 8 | Channel(x, y, 2));
     }},
    {"PNG RGBA of 8 bits of every filter", [] {
       Bytes raw;
       for (int y = 0; y < 5; ++y)
         for (int x = 0; x < 7; ++x)
           for (int k = 0; k < 4; ++k) raw.push_back(Channel(x, y, k));
       return fx::Png({7, 5, 8, 6, FilterRows(raw, 28, 4, {4, 0, 1, 2, 3, 4})});
     }, 7, 5, 28, [](BASEIMAGE& im) {
       for (int y = 0; y < 5; ++y)
         for (int x = 0; x < 7; ++x)
           EXPECT_EQ(Px(im, x, y), static_cast<uint32_t>(Channel(x, y, 3)) << 24 | Channel(x, y, 0) << 16 |
                                       Channel(x, y, 1) << 8 | Channel(x, y, 2));
     }},
    {"PNG RGBA larger than the inflate window", [] {
       Bytes raw;
       for (int y = 0; y < 120; ++y)
         for (int x = 0; x < 200; ++x)
           for (int k = 0; k < 4; ++k) raw.push_back(Channel(x, y, k));
       return fx::Png({200, 120, 8, 6, FilterRows(raw, 800, 4, {4, 1, 2, 3, 0, 4, 4}), {}, {}, 5});
     }, 200, 120, 800, [](BASEIMAGE& im) {
       for (int y = 0; y < 120; ++y)
         for (int x = 0; x < 200; ++x)
           ASSERT_EQ(Px(im, x, y), static_cast<uint32_t>(Channel(x, y, 3)) << 24 | Channel(x, y, 0) << 16 |
                                       Channel(x, y, 1) << 8 | Channel(x, y, 2)) << x << "," << y;
     }},
    {"PNG 1-bit grey larger than the inflate window", [] {
       Bytes raw;
       for (int y = 0; y < 100; ++y)
         for (int i = 0; i < 1000; ++i) raw.push_back(Channel(i, y, 0));
       return fx::Png({8000, 100, 1, 0, FilterRows(raw, 1000, 1, {4, 3, 2, 1, 0})});
     }, 8000, 100, 8000, [](BASEIMAGE& im) {
       for (int y = 0; y < 100; ++y)
         for (int x = 0; x < 8000; x += 7)
           ASSERT_EQ(RowOf(im, y)[x], (Channel(x / 8, y, 0) >> (7 - x % 8) & 1) * 255) << x << "," << y;
     }},
    {"PNG RGBA of 16 bits keeps the high bytes", [] {
       Bytes raw;
       for (int y = 0; y < 3; ++y)
         for (int x = 0; x < 2; ++x)
           for (int k = 0; k < 4; ++k) {
             raw.push_back(Channel(x, y, k));
             raw.push_back(Channel(y, x, k));
           }
       return fx::Png({2, 3, 16, 6, FilterRows(raw, 16, 8, {4, 3, 1})});
     }, 2, 3, 8, [](BASEIMAGE& im) {
       for (int y = 0; y < 3; ++y)
         for (int x = 0; x < 2; ++x)
           EXPECT_EQ(Px(im, x, y), static_cast<uint32_t>(Channel(x, y, 3)) << 24 | Channel(x, y, 0) << 16 |
                                       Channel(x, y, 1) << 8 | Channel(x, y, 2));
     }},
    {"PNG RGB with a tRNS key", [] {
       const Bytes raw = {1, 2, 3, 1, 2, 4};
       return fx::Png({2, 1, 8, 2, FilterRows(raw, 6, 3, {1}), {}, {0, 1, 0, 2, 0, 3}});
     }, 2, 1, 8, [](BASEIMAGE& im) {
       EXPECT_EQ(Px(im, 0, 0), 0x00010203u);
       EXPECT_EQ(Px(im, 1, 0), 0xFF010204u);
     }},
    {"PNG 1-bit grey with tRNS", [] {
       return fx::Png({3, 1, 1, 0, {0, 0xA0}, {}, {0, 1}});
     }, 3, 1, 12, [](BASEIMAGE& im) {
       EXPECT_EQ(Px(im, 0, 0), 0x00FFFFFFu);
       EXPECT_EQ(Px(im, 1, 0), 0xFF000000u);
       EXPECT_EQ(Px(im, 2, 0), 0x00FFFFFFu);
     }},
    {"PNG 2-bit grey under an Average filter on its first row", [] {
       return fx::Png({8, 1, 2, 0, {3, 0x40, 0x40}});
     }, 8, 1, 8, [](BASEIMAGE& im) {
       // The second byte is 0x40 + 0x40 / 2 = 0x60: samples 1, 2, 0, 0.
       EXPECT_EQ(RowOf(im, 0)[0], 85);
       EXPECT_EQ(RowOf(im, 0)[4], 85);
       EXPECT_EQ(RowOf(im, 0)[5], 170);
       EXPECT_EQ(RowOf(im, 0)[6], 0);
     }},
    {"PNG grey of 16 bits with a key on the high byte", [] {
       return fx::Png({2, 1, 16, 0, {0, 0x80, 0x11, 0x81, 0x11}, {}, {0x80, 0x00}});
     }, 2, 1, 8, [](BASEIMAGE& im) {
       EXPECT_EQ(Px(im, 0, 0), 0x00808080u);
       EXPECT_EQ(Px(im, 1, 0), 0xFF818181u);
     }},
    {"PNG grey and alpha", [] {
       return fx::Png({1, 1, 8, 4, {0, 0x33, 0x44}});
     }, 1, 1, 4, [](BASEIMAGE& im) { EXPECT_EQ(Px(im, 0, 0), 0x44333333u); }},
    {"PNG of 5 palette colours with 3 tRNS entries", [] {
       Bytes plte;
       for (int i = 0; i < 15; ++i) plte.push_back(static_cast<uint8_t>(i * 10));
       return fx::Png({4, 1, 2, 3, {0, 0x1B}, plte, {9, 8, 7}});  // indices 0 1 2 3
     }, 4, 1, 4, [](BASEIMAGE& im) {
       EXPECT_EQ(im.colorFormat.maxPaletteIndex, 4u);
       EXPECT_EQ(RowOf(im, 0)[3], 3);
       EXPECT_EQ(im.colorFormat.palette[1].red, 30);
       EXPECT_EQ(im.colorFormat.palette[2].alpha, 7);
       EXPECT_EQ(im.colorFormat.palette[3].alpha, 255);
       EXPECT_EQ(im.colorFormat.palette[255].alpha, 255);
     }},
    {"PNG palette without tRNS has alpha 0 everywhere", [] {
       return fx::Png({1, 1, 8, 3, {0, 0}, {1, 2, 3}});
     }, 1, 1, 1, [](BASEIMAGE& im) {
       for (const ColorPaletteEntry& e : im.colorFormat.palette) ASSERT_EQ(e.alpha, 0);
     }},
    {"interlaced PNG through libpng", [] {
       return fx::PngThroughLib(9, 7, true, [](int x, int y) { return 0xFF000000u | Channel(x, y, 0) << 8 | y; });
     }, 9, 7, 36, [](BASEIMAGE& im) {
       for (int y = 0; y < 7; ++y)
         for (int x = 0; x < 9; ++x) EXPECT_EQ(Px(im, x, y), 0xFF000000u | Channel(x, y, 0) << 8 | y);
     }},
    {"grey JPEG", [] {
       return fx::Jpeg(8, 8, 1, [](int, int, uint8_t* s) { s[0] = 0x80; });
     }, 8, 8, 8, [](BASEIMAGE& im) {
       EXPECT_NEAR(RowOf(im, 3)[3], 0x80, 1);
     }},
    {"CMYK JPEG gives K x channel / 255", [] {
       return fx::Jpeg(8, 8, 4, [](int, int, uint8_t* s) {
         s[0] = 200;
         s[1] = 100;
         s[2] = 50;
         s[3] = 128;
       });
     }, 8, 8, 24, [](BASEIMAGE& im) {
       const uint32_t p = Px(im, 4, 4);
       EXPECT_NEAR(static_cast<int>(p >> 16 & 255), 200 * 128 / 255, 2);
       EXPECT_NEAR(static_cast<int>(p >> 8 & 255), 100 * 128 / 255, 2);
       EXPECT_NEAR(static_cast<int>(p & 255), 50 * 128 / 255, 2);
     }},
    {"TIFF in strips of 16 rows", [] {
       return fx::Tiff(3, 40, 16, [](int x, int y) { return 0x80000000u | static_cast<uint32_t>(y) << 8 | x; });
     }, 3, 40, 12, [](BASEIMAGE& im) {
       for (int y : {0, 15, 16, 31, 32, 39})
         for (int x = 0; x < 3; ++x) EXPECT_EQ(Px(im, x, y), 0x80000000u | static_cast<uint32_t>(y) << 8 | x) << y;
     }},
    {"GIF read by the platform reader", [] {
       EnsurePlatformReader();
       const uint32_t palette[4] = {0x102030, 0xA0B0C0, 0xFF0000, 0x00FF00};
       return fx::Gif(2, 2, palette, {0, 1, 2, 3});
     }, 2, 2, 8, [](BASEIMAGE& im) {
       EXPECT_EQ(Px(im, 0, 0), 0xFF102030u);
       EXPECT_EQ(Px(im, 1, 0), 0xFFA0B0C0u);
       EXPECT_EQ(Px(im, 0, 1), 0xFFFF0000u);
       EXPECT_EQ(Px(im, 1, 1), 0xFF00FF00u);
     }},
};

TEST(ImageReaders, EachFixtureLoadsWithItsSizePitchAndPixels) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.make();
    OwnedImage image;
    ASSERT_EQ(LoadFromMemory(bytes, &image.image), 0);
    EXPECT_EQ(image.image.width, c.width);
    EXPECT_EQ(image.image.height, c.height);
    EXPECT_EQ(image.image.pitch, c.pitch);
    ASSERT_NE(image.image.pixels, nullptr);
    c.check(image.image);
  }
}

struct TgaOrientation {
  int descriptor;
  uint8_t firstStored;  // the stored pixel that lands on (0, 0)
};

TEST(ImageReaders, TgaOrientationBitsTurnTheRows) {
  // Stored pixels 0 1 / 2 3, one grey byte each, as 24-bit values.
  const TgaOrientation cases[] = {{0x00, 2}, {0x10, 3}, {0x20, 0}, {0x30, 1}};
  for (const TgaOrientation& c : cases) {
    SCOPED_TRACE(c.descriptor);
    fx::TgaLayout s{2, 2, 2, 24, c.descriptor};
    for (uint8_t v = 0; v < 4; ++v) s.data.insert(s.data.end(), {v, v, v});
    OwnedImage image;
    ASSERT_EQ(LoadFromMemory(fx::Tga(s), &image.image), 0);
    EXPECT_EQ(RowOf(image.image, 0)[0], c.firstStored);
    EXPECT_EQ(RowOf(image.image, 1)[3], c.firstStored ^ 3) << "the opposite corner";
  }
}

// ---- block decompression ----------------------------------------------------------------------

BASEIMAGE BlockImage(int kind, Bytes& data) {
  BASEIMAGE image{};
  ColorFormat_SetArgb8(&image.colorFormat);
  image.colorFormat.kind = static_cast<uint8_t>(kind);
  image.width = 4;
  image.height = 4;
  image.pixels = TrackedAlloc(data.size(), __FILE__, __LINE__);
  std::memcpy(image.pixels, data.data(), data.size());
  return image;
}

TEST(BlockDecompression, Dxt5AlphaPaletteOfEightSteps) {
  const int alphaIndex[16] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int colorIndex[16] = {};
  Bytes data = fx::AlphaBlock(255, 0, alphaIndex);
  const Bytes color = fx::ColorBlock(0xFFFF, 0, colorIndex);
  data.insert(data.end(), color.begin(), color.end());
  OwnedImage image;
  image.image = BlockImage(5, data);
  ASSERT_EQ(BaseImage_DecompressDxt(&image.image, 1), 0);
  const int expected[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Px(image.image, i % 4, i / 4) >> 24, static_cast<uint32_t>(expected[i])) << i;
}

TEST(BlockDecompression, PremultipliedKindsUnpremultiplyAndDifferAtAlphaZero) {
  struct Case {
    const char* name;
    int kind;
    uint32_t atAlphaZero;
  };
  // Colour 0 is (200, 200, 200)-ish: red 25 of 31, green 50 of 63, blue 25 of 31.
  const uint16_t c0 = 25 << 11 | 50 << 5 | 25;
  const uint32_t decoded = (25 * 255 / 31) << 16 | (50 * 255 / 63) << 8 | (25 * 255 / 31);
  const Case cases[] = {{"DXT2", 2, 0}, {"DXT4", 4, decoded}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int colorIndex[16] = {};
    Bytes data;
    if (c.kind == 2) {
      // Pixel 0 alpha 0, pixel 1 alpha 6 x 17 = 102.
      data = {0x60, 0, 0, 0, 0, 0, 0, 0};
    } else {
      const int alphaIndex[16] = {1, 0};
      data = fx::AlphaBlock(100, 0, alphaIndex);  // pixel 0 alpha 0, pixel 1 alpha 100
    }
    const Bytes color = fx::ColorBlock(c0, 0, colorIndex);
    data.insert(data.end(), color.begin(), color.end());
    OwnedImage image;
    image.image = BlockImage(c.kind, data);
    ASSERT_EQ(BaseImage_DecompressDxt(&image.image, 1), 0);
    EXPECT_EQ(Px(image.image, 0, 0), c.atAlphaZero);
    const uint32_t a = Px(image.image, 1, 0) >> 24;
    EXPECT_EQ(Px(image.image, 1, 0) & 0xFF, std::min(255u, (25u * 255 / 31) * 255 / a)) << "channel x 255 / alpha";
  }
}

TEST(BlockDecompression, Dxt1ThreeColourBlockHasATransparentFourthEntry) {
  const int indices[16] = {3, 2};
  Bytes data = fx::ColorBlock(0x0000, 0xFFFF, indices);
  OwnedImage image;
  image.image = BlockImage(1, data);
  ASSERT_EQ(BaseImage_DecompressDxt(&image.image, 1), 0);
  EXPECT_EQ(Px(image.image, 0, 0), 0x007F7F7Fu);
  EXPECT_EQ(Px(image.image, 1, 0), 0xFF7F7F7Fu);
  BASEIMAGE bc7{};
  bc7.colorFormat.kind = 6;
  EXPECT_EQ(BaseImage_DecompressDxt(&bc7, 1), -1);
}

// Each level of a block chain takes the blocks of its own size: 18 x 4 halves to 9 x 2, 4 x 1,
// 2 x 1 and 1 x 1 (5, 3, 1, 1 and 1 blocks). Halving the size rounded up to 20 would give the
// third level 2 blocks, want 8 bytes more than the file holds and refuse it; counting whole
// blocks only, with each level a quarter of the one before, would size the chain at 64 bytes.
TEST(BlockDecompression, EachLevelOfAChainTakesTheBlocksOfItsOwnSize) {
  const int blocks[5] = {5, 3, 1, 1, 1};
  const int sizes[5][2] = {{18, 4}, {9, 2}, {4, 1}, {2, 1}, {1, 1}};
  fx::DdsLayout s{18, 4};
  s.flags |= 0x20000;
  s.caps = 0x401008;
  s.mipCount = 5;
  s.fourCc = "DXT1";
  const int indices[16] = {};
  for (int level = 0; level < 5; ++level)
    for (int b = 0; b < blocks[level]; ++b) {
      const Bytes block = fx::ColorBlock(static_cast<uint16_t>((level + 1) << 11), 0, indices);
      s.data.insert(s.data.end(), block.begin(), block.end());
    }
  ASSERT_EQ(s.data.size(), 88u);
  OwnedImage image;
  ASSERT_EQ(LoadFromMemory(fx::Dds(s), &image.image), 0);
  EXPECT_EQ(image.image.mipmapCount, 5);
  EXPECT_EQ(BaseImage_DataSize(&image.image), 88);
  ASSERT_EQ(BaseImage_DecompressDxt(&image.image, 1), 0);
  for (int level = 0; level < 5; ++level) {
    const BaseImageLevel at = BaseImage_LevelOf(&image.image, 0, level);
    ASSERT_EQ(at.width, sizes[level][0]);
    ASSERT_EQ(at.height, sizes[level][1]);
    uint32_t p;
    std::memcpy(&p, at.pixels + (at.height - 1) * at.pitch + (at.width - 1) * 4, 4);
    EXPECT_EQ(p, 0xFF000000u | static_cast<uint32_t>((level + 1) * 255 / 31) << 16) << "level " << level;
  }
}

// A chain may declare more levels than its sides halve into: past 1 x 1 every level is one more
// 1 x 1 block. A 4096 x 1 DXT1 of 40 levels, each level one colour of its own: decompressed, every
// level keeps its place and its colour, the 33rd and later ones included.
TEST(BlockDecompression, AChainLongerThanItsSidesHalveKeepsEachLevelInItsPlace) {
  constexpr int kLevels = 40;
  fx::DdsLayout s{4096, 1};
  s.flags |= 0x20000;
  s.caps = 0x401008;
  s.mipCount = kLevels;
  s.fourCc = "DXT1";
  const int indices[16] = {};
  const auto colourOf = [](int level) { return static_cast<uint16_t>(1 + level * 1601); };
  for (int level = 0; level < kLevels; ++level) {
    const int width = level < 12 ? 4096 >> level : 1;
    for (int b = 0; b < (width + 3) / 4; ++b) {
      const Bytes block = fx::ColorBlock(colourOf(level), 0, indices);
      s.data.insert(s.data.end(), block.begin(), block.end());
    }
  }
  OwnedImage image;
  ASSERT_EQ(LoadFromMemory(fx::Dds(s), &image.image), 0);
  ASSERT_EQ(image.image.mipmapCount, kLevels);
  ASSERT_EQ(BaseImage_DecompressDxt(&image.image, 1), 0);
  for (int level = 0; level < kLevels; ++level) {
    const BaseImageLevel at = BaseImage_LevelOf(&image.image, 0, level);
    ASSERT_EQ(at.width, level < 12 ? 4096 >> level : 1);
    const uint32_t c = colourOf(level);
    const uint32_t expected = 0xFF000000u | (c >> 11) * 255 / 31 << 16 | ((c >> 5) & 63) * 255 / 63 << 8 | (c & 31) * 255 / 31;
    uint32_t first, last;
    std::memcpy(&first, at.pixels, 4);
    std::memcpy(&last, at.pixels + (at.width - 1) * 4, 4);
    EXPECT_EQ(first, expected) << "level " << level;
    EXPECT_EQ(last, expected) << "level " << level;
  }
}

// A premultiplied image of 6 x 10 with a chain of four levels (6 x 10, 3 x 5, 1 x 2, 1 x 1) on two
// faces: each level of each face one solid colour, opaque, so every decoded pixel names its level.
TEST(BlockDecompression, PremultipliedChainsKeepEveryLevelOfEveryFace) {
  for (const int kind : {2, 4}) {
    SCOPED_TRACE(kind);
    Bytes data;
    const int sizes[4][2] = {{6, 10}, {3, 5}, {1, 2}, {1, 1}};
    const auto colourOf = [](int face, int level) { return static_cast<uint16_t>((face * 4 + level + 1) << 11); };
    for (int face = 0; face < 2; ++face) {
      for (const auto& size : sizes) {
        const int level = static_cast<int>(&size - sizes);
        const int blocks = (size[0] + 3) / 4 * ((size[1] + 3) / 4);
        const int colorIndex[16] = {};
        for (int b = 0; b < blocks; ++b) {
          const int alphaIndex[16] = {};
          Bytes block = kind == 2 ? Bytes(8, 0xFF) : fx::AlphaBlock(255, 255, alphaIndex);
          const Bytes color = fx::ColorBlock(colourOf(face, level), 0, colorIndex);
          block.insert(block.end(), color.begin(), color.end());
          data.insert(data.end(), block.begin(), block.end());
        }
      }
    }
    OwnedImage image;
    image.image = BlockImage(kind, data);
    image.image.width = 6;
    image.image.height = 10;
    image.image.mipmapCount = 4;
    image.image.faceCount = 6;  // a cube map holds six; the two filled are all this case reads
    data.resize(data.size() * 3);
    TrackedFree(image.image.pixels);
    image.image.pixels = TrackedAlloc(data.size(), __FILE__, __LINE__);
    std::memcpy(image.image.pixels, data.data(), data.size());
    ASSERT_EQ(BaseImage_DecompressDxt(&image.image, 1), 0);
    EXPECT_EQ(image.image.pitch, 32);
    EXPECT_EQ(image.image.mipmapCount, 4);
    for (int face = 0; face < 2; ++face) {
      for (int level = 0; level < 4; ++level) {
        const BaseImageLevel at = BaseImage_LevelOf(&image.image, face, level);
        ASSERT_EQ(at.width, sizes[level][0]);
        ASSERT_EQ(at.height, sizes[level][1]);
        const uint32_t red = ((face * 4 + level + 1) * 255 / 31) << 16;
        for (int y = 0; y < at.height; ++y) {
          for (int x = 0; x < at.width; ++x) {
            uint32_t p;
            std::memcpy(&p, at.pixels + y * at.pitch + x * 4, 4);
            ASSERT_EQ(p, 0xFF000000u | red) << "face " << face << " level " << level << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

// ---- the reader order ---------------------------------------------------------------------------

TEST(ImageLoading, PngNamedBmpLoadsFromAFileAndUnknownDataFails) {
  imagefile::ScopedFolder folder;
  const Bytes png = fx::Png({1, 1, 8, 2, {0, 9, 8, 7}});
  {
    std::ofstream("picture.bmp", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
  OwnedImage image;
  ASSERT_EQ(LoadImageDefault(L"picture.bmp", nullptr, 0, 0, 0, 0, 0, &image.image, nullptr, nullptr), 0);
  EXPECT_EQ(Px(image.image, 0, 0), 0xFF090807u);
  EXPECT_EQ(LoadImageDefault(L"missing.png", nullptr, 0, 0, 0, 0, 0, &image.image, nullptr, nullptr), -1);

  const Bytes junk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  BASEIMAGE cleared;
  std::memset(&cleared, 0x5A, sizeof(cleared));
  ImageLoadParams params;
  ImageLoadParams_Init(&params, 0);
  MemStream* mem = MemStreamOpen(junk.data(), junk.size());
  StreamSource stream{*GetMemStreamOps(), mem};
  EXPECT_EQ(LoadImageFromStream(&params, &stream, &cleared), -1);
  MemStreamClose(mem);
  const BASEIMAGE zero{};
  EXPECT_EQ(std::memcmp(&cleared, &zero, sizeof(zero)), 0) << "a refused load leaves the record cleared";
}

TEST(ImageLoading, TheInMemoryPngDecoderDeclinesFileStreamsAndInterlacedData) {
  imagefile::ScopedFolder folder;
  const Bytes plain = fx::Png({2, 1, 8, 2, {0, 1, 2, 3, 4, 5, 6}});
  const Bytes interlaced = fx::PngThroughLib(3, 3, true, [](int, int) { return 0xFF123456u; });
  for (const Bytes* bytes : {&plain, &interlaced}) {
    MemStream* mem = MemStreamOpen(bytes->data(), bytes->size());
    StreamSource stream{*GetMemStreamOps(), mem};
    OwnedImage image;
    EXPECT_EQ(ReadPngImageInMemory(&stream, &image.image, 0), bytes == &plain ? 0 : -1);
    MemStreamClose(mem);
  }
  {
    std::ofstream("plain.png", std::ios::binary).write(reinterpret_cast<const char*>(plain.data()), plain.size());
  }
  const intptr_t file = FileStreamOpen(L"plain.png", 0, 1, 0);
  ASSERT_NE(file, 0);
  StreamSource stream{*GetFileStreamOps(), reinterpret_cast<void*>(file)};
  OwnedImage image;
  EXPECT_EQ(ReadPngImageInMemory(&stream, &image.image, 0), -1);
  FileStreamSeek(file, 0, 0);
  ASSERT_EQ(ReadPngImageLib(&stream, &image.image, 0), 0);
  EXPECT_EQ(Px(image.image, 1, 0), 0xFF040506u);
  FileStreamClose(file);
}

TEST(ImageLoading, TheJpegExifModeHandsOutTheApp1Block) {
  Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
  const Bytes withExif = fx::Jpeg(8, 8, 1, [](int, int, uint8_t* s) { s[0] = 1; }, exif);
  const Bytes without = fx::Jpeg(8, 8, 1, [](int, int, uint8_t* s) { s[0] = 1; });
  struct Case {
    const Bytes* file;
    int bufferSize;
    int expected;
  };
  const Case cases[] = {{&withExif, 0, 10}, {&withExif, 64, 10}, {&withExif, 4, -1}, {&without, 64, -1}};
  for (const Case& c : cases) {
    MemStream* mem = MemStreamOpen(c.file->data(), c.file->size());
    StreamSource stream{*GetMemStreamOps(), mem};
    BASEIMAGE image{};
    uint8_t buffer[64] = {};
    EXPECT_EQ(DecodeJpegImage(&stream, &image, 0, 1, c.bufferSize ? buffer : nullptr, c.bufferSize), c.expected);
    if (c.expected > 0 && c.bufferSize) EXPECT_EQ(std::memcmp(buffer, exif.data(), exif.size()), 0);
    EXPECT_EQ(image.pixels, nullptr);
    MemStreamClose(mem);
  }
}

TEST(ImageLoading, HeaderOnlyLoadsGiveSizeAndFormatWithoutPixels) {
  const Bytes files[] = {fx::Png({5, 3, 8, 2, Bytes(3 * 16, 0)}),
                         fx::Jpeg(16, 8, 3, [](int, int, uint8_t* s) { s[0] = s[1] = s[2] = 0; })};
  for (const Bytes& bytes : files) {
    ImageLoadParams params;
    ImageLoadParams_Init(&params, 1);
    BASEIMAGE image{};
    ASSERT_EQ(LoadImageWithParams(&params, nullptr, bytes.data(), static_cast<int>(bytes.size()), 1, 0, 0, 0, &image,
                                  nullptr, nullptr),
              0);
    EXPECT_GT(image.width, 0);
    EXPECT_EQ(image.pixels, nullptr);
  }
}

// The DDS reader asked for the header alone writes the whole record it describes: no pixels and
// no pitch, whatever the record held before, for block kinds and plain formats alike.
TEST(ImageLoading, AHeaderOnlyDdsReadLeavesNoPixelsAndNoPitch) {
  fx::DdsLayout block{8, 4};
  block.fourCc = "DXT1";
  block.data = Bytes(16, 0);
  fx::DdsLayout plain{2, 2};
  plain.pfFlags = 0x41;
  plain.rgbBits = 32;
  plain.masks[0] = 0xff0000;
  plain.masks[1] = 0xff00;
  plain.masks[2] = 0xff;
  plain.masks[3] = 0xff000000;
  plain.data = Bytes(16, 0);
  for (const fx::DdsLayout& layout : {block, plain}) {
    const Bytes bytes = fx::Dds(layout);
    uint8_t stale[4] = {};
    BASEIMAGE image{};
    image.pitch = 100;
    image.pixels = stale;
    MemStream* mem = MemStreamOpen(bytes.data(), bytes.size());
    StreamSource stream{*GetMemStreamOps(), mem};
    EXPECT_EQ(ReadDdsImage(&stream, &image, 1), 0);
    MemStreamClose(mem);
    EXPECT_EQ(image.width, layout.width);
    EXPECT_EQ(image.height, layout.height);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.pitch, 0);
  }
}

// The sample game's folder, found above the test program.
std::filesystem::path SampleDataFolder() {
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  for (std::filesystem::path folder = std::filesystem::path(module).parent_path(); folder.has_relative_path();
       folder = folder.parent_path()) {
    if (std::filesystem::exists(folder / "sample" / "Data" / "BasicData" / "Game.dat")) return folder / "sample" / "Data";
  }
  return {};
}

TEST(ImageLoading, TheSampleGamesPicturesLoad) {
  const std::filesystem::path folder = SampleDataFolder();
  ASSERT_FALSE(folder.empty()) << "sample/Data not found above the test program";
  struct Picture {
    const char* name;
    int width, height;
  };
  const Picture pictures[] = {
      {"Picture/Title.png", 640, 480},        {"Picture/Sample.bmp", 64, 48},
      {"Picture/Sample.tga", 64, 48},         {"Picture/Sample.dds", 64, 48},
      {"SystemFile/KeyWaitCursor.png", 16, 64}, {"SystemFile/ChoiceFrame.png", 64, 64},
      {"SystemFile/ChoiceCursor.png", 64, 16}, {"BasicData/icon001.png", 24, 24},
  };
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.name);
    OwnedImage image;
    const std::wstring path = (folder / p.name).wstring();
    ASSERT_EQ(LoadImageDefault(path.c_str(), nullptr, 0, 0, 0, 0, 0, &image.image, nullptr, nullptr), 0);
    EXPECT_EQ(image.image.width, p.width);
    EXPECT_EQ(image.image.height, p.height);
  }
}

// ---- hostile files ------------------------------------------------------------------------------

struct HostileCase {
  const char* name;
  std::function<Bytes()> make;
};

Bytes BmpWith(int bitCount, int width, int height, size_t pixelBytes, uint32_t compression = 0,
              std::vector<uint32_t> table = {}) {
  fx::BmpLayout s{bitCount, width, height, compression, std::move(table)};
  s.pixels.assign(pixelBytes, 0x11);
  return fx::Bmp(s);
}

// A 1 x 1 A8R8G8B8 file whose header size field says something else than the format's 124.
Bytes DdsOfHeaderSize(uint32_t size) {
  fx::DdsLayout s{1, 1};
  s.code = 21;
  s.headerSize = size;
  s.data.assign(4, 0);
  return fx::Dds(s);
}

const HostileCase kHostileCases[] = {
    {"BMP of width 0", [] { return BmpWith(24, 0, 2, 16); }},
    {"BMP of negative width", [] { return BmpWith(24, -4, 2, 64); }},
    {"BMP of height 0", [] { return BmpWith(24, 4, 0, 16); }},
    {"BMP with short pixel data", [] { return BmpWith(24, 4, 4, 10); }},
    {"BMP of 32-bit masks on 16-bit rows", [] { return BmpWith(16, 4, 4, 32, 3, {0xff0000, 0xff00, 0xff}); }},
    {"BGRA of depths 8, 8, 8, 16", [] {
       Bytes b = fx::Bgra(8, 1, 1, {1, 2, 3, 4});
       b[7] = 16;
       return b;
     }},
    {"BGRA claiming more pixels than it has", [] { return fx::Bgra(8, 100, 100, {1, 2, 3, 4}); }},
    {"DBIM with short data", [] { return fx::Dbim(2, 2, 8, Bytes(8, 1), 16); }},
    {"DBIM whose data size does not cover its pitch", [] { return fx::Dbim(2, 2, 8, Bytes(8, 1), 8); }},
    {"DBIM with a pitch below its rows", [] { return fx::Dbim(4, 1, 4, Bytes(16, 1), 16); }},
    {"DDS of header size 3", [] { return DdsOfHeaderSize(3); }},
    {"DDS of header size 125", [] { return DdsOfHeaderSize(125); }},
    {"DDS of header size 4000", [] { return DdsOfHeaderSize(4000); }},
    {"DXT1 DDS claiming 32768 x 32768", [] {
       fx::DdsLayout s{32768, 32768};
       s.fourCc = "DXT1";
       s.data.assign(64, 0);
       return fx::Dds(s);
     }},
    {"DDS with a pitch below its rows", [] {
       fx::DdsLayout s{4, 4};
       s.code = 21;
       s.flags |= 0x8;
       s.pitch = 4;
       s.data.assign(64, 0);
       return fx::Dds(s);
     }},
    {"DDS with an unlisted DX10 format", [] {
       fx::DdsLayout s{4, 4};
       s.fourCc = "DX10";
       Bytes ext(20, 0);
       ext[0] = 71;
       s.data = ext;
       return fx::Dds(s);
     }},
    {"TGA with an X origin", [] {
       fx::TgaLayout s{2, 1, 1, 24};
       s.xOrigin = 1;
       s.data = {1, 2, 3};
       return fx::Tga(s);
     }},
    {"TGA of width 32769", [] {
       fx::TgaLayout s{2, 32769, 1, 24};
       return fx::Tga(s);
     }},
    {"TGA with short pixels", [] {
       fx::TgaLayout s{2, 4, 4, 32};
       s.data = {1, 2, 3};
       return fx::Tga(s);
     }},
    {"BMP of a compression GDI cannot draw", [] { return BmpWith(24, 4, 4, 64, 4); }},
    {"JPEG of two components", [] {
       return fx::Jpeg(8, 8, 2, [](int, int, uint8_t* s) { s[0] = s[1] = 9; });
     }},
    {"JPEG of garbage", [] { return Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 3, 1, 2, 3, 4, 5, 6, 7}; }},
    {"JPEG of nothing but its first byte", [] { return Bytes{0xFF}; }},
    {"TIFF of garbage", [] { return Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}; }},
};

TEST(ImageReaders, HostileFilesFailWithoutACrash) {
  for (const HostileCase& c : kHostileCases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.make();
    OwnedImage image;
    EXPECT_EQ(LoadFromMemory(bytes, &image.image), -1);
    EXPECT_EQ(image.image.pixels, nullptr);
  }
}

// Data the library's own PNG decoder must decline without reading outside the block; some of it
// is still good enough for libpng, which comes next.
const HostileCase kPngDeclined[] = {
    {"a chunk that runs past the end", [] {
       Bytes b = fx::Png({1, 1, 8, 2, {0, 1, 2, 3}});
       b[8 + 3] = 0x7F;  // IHDR length
       return b;
     }},
    {"width 2^31 - 1", [] { return fx::Png({0x7FFFFFFF, 1, 8, 2, {0, 1, 2, 3}}); }},
    {"a palette without PLTE", [] { return fx::Png({1, 1, 8, 3, {0, 0}}); }},
    {"RGB with a short tRNS", [] { return fx::Png({1, 1, 8, 2, {0, 1, 2, 3}, {}, {0, 1, 0}}); }},
    {"zlib data cut short", [] {
       fx::PngLayout s{8, 8, 8, 2, Bytes(8 * 25, 3)};
       s.cutShort = true;
       return fx::Png(s);
     }},
    {"no IEND", [] {
       Bytes b = fx::Png({1, 1, 8, 2, {0, 1, 2, 3}});
       b.resize(b.size() - 12);
       return b;
     }},
    {"RGB of 4 bits", [] { return fx::Png({2, 1, 4, 2, {0, 1, 2, 3}}); }},
    {"rows shorter than the header says", [] { return fx::Png({4, 4, 8, 2, Bytes(20, 0)}); }},
};

TEST(ImageReaders, TheInMemoryPngDecoderDeclinesBadData) {
  for (const HostileCase& c : kPngDeclined) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.make();
    MemStream* mem = MemStreamOpen(bytes.data(), bytes.size());
    StreamSource stream{*GetMemStreamOps(), mem};
    OwnedImage image;
    EXPECT_EQ(ReadPngImageInMemory(&stream, &image.image, 0), -1);
    EXPECT_EQ(image.image.pixels, nullptr);
    MemStreamClose(mem);
  }
}

// ---- files that claim more than they hold ------------------------------------------------------

// The most memory the process has held, touched or only reserved. It only grows, so a rise over
// a call is what that call took beyond anything before it.
uint64_t PeakMemory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return std::max<uint64_t>(counters.PeakWorkingSetSize, counters.PeakPagefileUsage);
}

template <size_t N>
Bytes FixtureBytes(const uint8_t (&data)[N]) {
  return Bytes(data, data + N);
}

// A PNG whose second chunk claims 1 GiB after its 13-byte header: libpng and the platform reader
// would each take the claim before finding the file short.
Bytes PngWithAChunkPastTheEnd() {
  Bytes b = fx::Png({1, 1, 8, 2, {0, 1, 2, 3}});
  b.resize(33);  // the signature and IHDR
  const uint8_t chunk[] = {0x40, 0x00, 0x00, 0x00, 'z', 'T', 'X', 't', 'K', 'e', 'y', 0,
                           0,    'x',  0x9c, 1,    2,   3,   4,   5,   6, 7, 8,   9};
  b.insert(b.end(), std::begin(chunk), std::end(chunk));
  return b;
}

// A TIFF of 16384 x 16384 RGB pixels whose strip is named but not sized: libtiff would size it
// from the picture (its three bytes a pixel) while the file holds a dozen.
Bytes TiffWithoutStripSizes() {
  fx::Out o;
  o.Text("II").U16(42).U32(8);
  const uint16_t entries = 6;
  o.U16(entries);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { o.U16(tag).U16(type).U32(count).U32(value); };
  entry(256, 4, 1, 16384);
  entry(257, 4, 1, 16384);
  entry(258, 3, 1, 8);
  entry(262, 3, 1, 2);
  entry(273, 4, 1, 8 + 2 + 12 * entries + 4);
  entry(277, 3, 1, 3);
  o.U32(0);
  o.Zeros(12);
  return o.b;
}

struct ClaimCase {
  const char* name;
  std::function<Bytes()> make;
};

void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The lossless WebP whose RIFF container claims a gibibyte more than the file holds.
Bytes WebpRunningPastTheEnd() {
  Bytes b(imagekinds::kColourLosslessWebp, imagekinds::kColourLosslessWebp + sizeof(imagekinds::kColourLosslessWebp));
  PutLe32(b, 4, static_cast<uint32_t>(b.size()) + (1u << 30));
  return b;
}

// The JPEG XR file with one directory entry changed: its picture's width (tag 0xBC80) or the byte
// count of its coded data (tag 0xBCC1).
Bytes JxrWithEntry(uint16_t tag, uint32_t value) {
  Bytes b(imagekinds::kColourLosslessJxr, imagekinds::kColourLosslessJxr + sizeof(imagekinds::kColourLosslessJxr));
  const size_t directory = b[4] | b[5] << 8 | b[6] << 16 | static_cast<size_t>(b[7]) << 24;
  const int count = b[directory] | b[directory + 1] << 8;
  for (int i = 0; i < count; ++i) {
    const size_t at = directory + 2 + 12 * static_cast<size_t>(i);
    if ((b[at] | b[at + 1] << 8) != tag) continue;
    b[at + 2] = 4;  // a 32-bit value
    b[at + 3] = 0;
    PutLe32(b, at + 8, value);
  }
  return b;
}

const ClaimCase kClaimCases[] = {
    {"RLE TGA of 32768 x 16383 in 23 bytes", [] { return FixtureBytes(hostile::kTgaRle32768); }},
    {"bit-field BMP of 4096 x 4096 with 8 pixel bytes", [] { return FixtureBytes(hostile::kBmpBitfields4096); }},
    {"baseline JPEG of 32768 x 21845 in 359 bytes", [] { return FixtureBytes(hostile::kJpegBaseline32768); }},
    {"progressive JPEG of 65500 x 65500 in 579 bytes", [] { return FixtureBytes(hostile::kJpegProgressive65500); }},
    {"PNG text chunk of 2^31 - 1 bytes", [] { return FixtureBytes(hostile::kPngTextChunk2p31); }},
    {"PNG chunk running 1 GiB past the end", PngWithAChunkPastTheEnd},
    {"TIFF without strip sizes", TiffWithoutStripSizes},
    {"icon whose bitmap header crashes the platform codec", [] { return FixtureBytes(hostile::kIcoPlatformCrash); }},
    {"BGRA of 23000 x 23000 with one pixel", [] { return fx::Bgra(8, 23000, 23000, {1, 2, 3, 4}); }},
    {"WebP whose container runs 1 GiB past the end", WebpRunningPastTheEnd},
    {"JPEG XR whose coded data runs 1 GiB past the end", [] { return JxrWithEntry(0xBCC1, 1u << 30); }},
    {"run-length TGA claiming 4096 x 4096 from one packet", [] {
       fx::TgaLayout t{10, 4096, 4096, 32};
       t.data = {0xFF, 1, 2, 3, 4};
       return fx::Tga(t);
     }},
};

// A plain DDS of one pixel that declares half a billion mip levels: the chain is weighed against
// the file before its buffer is allocated, so it loads as the one level its four pixel bytes hold.
TEST(ImageReaders, ADdsChainIsAllocatedOnlyForTheLevelsItsFileHolds) {
  const Bytes bytes = vdtest::ReadKeptFixture("library/hostile/img-dds--mips-536870911-1x1-132B.dds");
  TakeTrackedAllocPeak();
  const size_t live = GetTrackedAllocTotal();
  OwnedImage image;
  ASSERT_EQ(LoadFromMemory(bytes, &image.image), 0);
  EXPECT_LT(TakeTrackedAllocPeak() - live, size_t{1} << 20);
  EXPECT_EQ(image.image.width, 1);
  EXPECT_EQ(image.image.height, 1);
  EXPECT_EQ(image.image.mipmapCount, 1);
  EXPECT_EQ(BaseImage_DataSize(&image.image), 4);
}

// DDS and TGA files the library's own readers refuse as damaged never reach the platform's
// decoders, which hang on one, divide by zero on another and size a gibibyte by a third's header:
// each load fails at once, with nothing taken.
TEST(ImageReaders, DamagedDdsAndTgaFilesAreKeptFromThePlatformReader) {
  EnsurePlatformReader();
  for (const char* name : {"img-wic--dds-wine-decoder-hang-128B.dds", "img-wic--dds-dx10-wine-decoder-divzero-265B.dds",
                           "img-wic--dds-size-product-overflow-154B.dds", "img-wic--tga-rle-65427x4105-25B.tga"}) {
    SCOPED_TRACE(name);
    const Bytes bytes = vdtest::ReadKeptFixture(std::string("library/hostile/") + name);
    {
      MemStream* mem = MemStreamOpen(bytes.data(), bytes.size());
      StreamSource stream{*GetMemStreamOps(), mem};
      EXPECT_FALSE(ImageRead::PlatformClaimsFit(&stream));
      MemStreamClose(mem);
    }
    const uint64_t before = PeakMemory();
    const auto start = std::chrono::steady_clock::now();
    OwnedImage image;
    EXPECT_EQ(LoadFromMemory(bytes, &image.image), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_LT(PeakMemory() - before, uint64_t{64} << 20);
  }
}

// A frame size whose byte count leaves 64 bits is no size at all: the check on it must not pass
// a wrapped product.
TEST(ImageReaders, AByteCountThatOverflowsIsRefused) {
  const int64_t pitch = int64_t{4} * 0xFFFFFFFFu;
  EXPECT_EQ(ImageRead::CheckedProduct(pitch, 0xFFFF0004u), -1);
  EXPECT_FALSE(ImageRead::BytesFit(ImageRead::CheckedProduct(pitch, 0xFFFF0004u)));
  EXPECT_TRUE(ImageRead::BytesFit(ImageRead::CheckedProduct(20000 * 4, 14000)));
}

// Every reader, the platform's included, refuses these before it sizes anything by the claim:
// none fails late after taking what the header says, none crashes.
TEST(ImageReaders, FilesClaimingMoreThanTheirDataCanFillAreRefusedUpFront) {
  EnsurePlatformReader();
  for (const ClaimCase& c : kClaimCases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.make();
    const uint64_t before = PeakMemory();
    OwnedImage image;
    EXPECT_EQ(LoadFromMemory(bytes, &image.image), -1);
    EXPECT_EQ(image.image.pixels, nullptr);
    EXPECT_LT(PeakMemory() - before, uint64_t{256} << 20) << "bytes taken for a file of " << bytes.size();
  }
}

// Files of the same kinds that their data does fill still load: the bounds take nothing from a
// sound file.
TEST(ImageReaders, FilesWhoseDataFillsThemStillLoadThroughEveryBoundedReader) {
  EnsurePlatformReader();
  const uint32_t palette[4] = {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    int width, height;
  };
  const Case cases[] = {
      // Packets of 128 pixels in two bytes: the most a byte of run-length data can give.
      {"run-length colour-mapped TGA of only full packets", [] {
         fx::TgaLayout t{9, 256, 256, 8, 0x20, 0, 2, 24};
         t.map = {1, 2, 3, 4, 5, 6};
         for (int i = 0; i < 256 * 256 / 128; ++i) t.data.insert(t.data.end(), {0xFF, static_cast<uint8_t>(i & 1)});
         return fx::Tga(t);
       }, 256, 256},
      {"RLE8 BMP of 255-pixel runs", [] {
         fx::BmpLayout b{8, 256, 64, 1, std::vector<uint32_t>(256, 0x123456)};
         for (int y = 0; y < 64; ++y) b.pixels.insert(b.pixels.end(), {0xFF, 7, 0x01, 7, 0, 0});
         b.pixels.insert(b.pixels.end(), {0, 1});
         return fx::Bmp(b);
       }, 256, 64},
      // Rows of zeros deflate about a thousand to one, near the most deflate can give.
      {"PNG of 2048 x 2048 blank 1-bit rows", [] {
         return fx::Png({2048, 2048, 1, 0, Bytes(static_cast<size_t>(2048) * 257, 0)});
       }, 2048, 2048},
      // A cut JPEG still decodes whole, its missing tail filled by the codec library.
      {"JPEG of 256 x 256 cut after half its bytes", [] {
         Bytes b = fx::Jpeg(256, 256, 3, [](int x, int y, uint8_t* s) {
           s[0] = static_cast<uint8_t>(x);
           s[1] = static_cast<uint8_t>(y);
           s[2] = static_cast<uint8_t>(x ^ y);
         });
         b.resize(b.size() / 2);
         return b;
       }, 256, 256},
      {"TIFF of strips", [] { return fx::Tiff(40, 40, 16, [](int x, int y) { return 0xFF000000u | (x * 5 << 8) | y; }); },
       40, 40},
      {"big TIFF of LZW strips", [] {
         return fx::Tiff(40, 40, 16, [](int x, int y) { return 0xFF000000u | (x * 5 << 8) | y; }, COMPRESSION_LZW, true);
       }, 40, 40},
      {"GIF for the platform reader", [&] { return fx::Gif(4, 2, palette, {0, 1, 2, 3, 3, 2, 1, 0}); }, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage image;
    ASSERT_EQ(LoadFromMemory(c.make(), &image.image), 0);
    EXPECT_EQ(image.image.width, c.width);
    EXPECT_EQ(image.image.height, c.height);
  }
}

int ReadJpegImageFrom(const Bytes& bytes, BASEIMAGE* image) {
  MemStream* mem = MemStreamOpen(bytes.data(), bytes.size());
  StreamSource stream{*GetMemStreamOps(), mem};
  const int result = ReadJpegImage(&stream, image, 0);
  MemStreamClose(mem);
  return result;
}

// A cut JPEG decodes whole, its rows after the cut filled, as long as what is left could have
// coded its picture (a bit for each 8 x 8 block: 31,250 bytes for 4000 x 4000); the codec readers
// take pictures of any side.
TEST(ImageReaders, CutJpegsAndPicturesOfLongSidesLoadWhole) {
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    int width, height;
  };
  const Case cases[] = {
      {"JPEG of 4000 x 4000 cut at 40,000 bytes", [] {
         Bytes b = fx::Jpeg(4000, 4000, 1, [](int x, int y, uint8_t* s) { s[0] = static_cast<uint8_t>(x * 31 ^ y * 17); });
         b.resize(40000);
         return b;
       }, 4000, 4000},
      // Cut below a bit a block it claims more than its data could fill.
      {"JPEG of 4000 x 4000 cut at 30,000 bytes", [] {
         Bytes b = fx::Jpeg(4000, 4000, 1, [](int x, int y, uint8_t* s) { s[0] = static_cast<uint8_t>(x * 31 ^ y * 17); });
         b.resize(30000);
         return b;
       }, -1, -1},
      {"JPEG of 40000 x 8", [] {
         return fx::Jpeg(40000, 8, 3, [](int x, int y, uint8_t* s) { s[0] = s[1] = s[2] = static_cast<uint8_t>(x + y); });
       }, 40000, 8},
      {"TIFF of 40000 x 2", [] { return fx::Tiff(40000, 2, 2, [](int x, int) { return 0xFF000000u | x; }); }, 40000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage image;
    if (c.width < 0) {
      EXPECT_EQ(ReadJpegImageFrom(c.make(), &image.image), -1);
      continue;
    }
    ASSERT_EQ(LoadFromMemory(c.make(), &image.image), 0);
    EXPECT_EQ(image.image.width, c.width);
    EXPECT_EQ(image.image.height, c.height);
    ASSERT_NE(image.image.pixels, nullptr);
  }
}

// BMP, BGRA, JPEG and TIFF pictures have no largest side or pixel count of their own: a picture
// is refused only when its data could not fill it or its buffer could not be described. Read for
// the header alone where the whole picture would be large.
TEST(ImageReaders, BmpBgraJpegAndTiffPicturesOfAnySizeAreTaken) {
  struct Case {
    const char* name;
    Bytes bytes;
    int (*reader)(StreamSource*, BASEIMAGE*, int);
    int headerOnly;
    int width, height;
  };
  fx::BmpLayout endedAtOnce{8, 16400, 16400, 1, std::vector<uint32_t>(256)};
  endedAtOnce.pixels = {0, 1};
  fx::BmpLayout tooWide{8, 65536, 32768, 1, std::vector<uint32_t>(256)};
  tooWide.pixels = {0, 1};
  const Case cases[] = {
      {"BMP of 40000 x 1", BmpWith(8, 40000, 1, 40000, 0, std::vector<uint32_t>(256)), ReadBmpImage, 0, 40000, 1},
      {"RLE8 BMP of 16400 x 16400 ended by its first code", fx::Bmp(endedAtOnce), ReadBmpImage, 1, 16400, 16400},
      {"BGRA of 40000 x 1", fx::Bgra(8, 40000, 1, std::vector<uint8_t>(160000, 7)), ReadBgraImage, 0, 40000, 1},
      // 65536 x 32768 bytes do not fit an image's 32-bit size.
      {"RLE8 BMP of 65536 x 32768", fx::Bmp(tooWide), ReadBmpImage, 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemStream* mem = MemStreamOpen(c.bytes.data(), c.bytes.size());
    StreamSource stream{*GetMemStreamOps(), mem};
    OwnedImage image;
    EXPECT_EQ(c.reader(&stream, &image.image, c.headerOnly), c.width < 0 ? -1 : 0);
    MemStreamClose(mem);
    if (c.width < 0) continue;
    EXPECT_EQ(image.image.width, c.width);
    EXPECT_EQ(image.image.height, c.height);
    EXPECT_EQ(image.image.pixels == nullptr, c.headerOnly != 0);
  }

  // A plain grey JPEG of 16400 x 16400, just above 2^28 pixels.
  {
    const Bytes jpeg = fx::Jpeg(16400, 16400, 1, [](int, int, uint8_t* v) { v[0] = 0x60; });
    OwnedImage image;
    ASSERT_EQ(LoadFromMemory(jpeg, &image.image), 0);
    EXPECT_EQ(image.image.width, 16400);
    EXPECT_EQ(image.image.height, 16400);
    EXPECT_NEAR(RowOf(image.image, 16399)[16399], 0x60, 1);
  }

  // An LZW TIFF of 16400 x 16400 grey whose 45,000 strip bytes could inflate to its 269 MB.
  {
    fx::Out o;
    o.Text("II").U16(42).U32(8);
    const uint16_t entries = 8;
    const uint32_t data = 8 + 2 + 12 * entries + 4;
    o.U16(entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) { o.U16(tag).U16(type).U32(1).U32(value); };
    entry(256, 4, 16400);
    entry(257, 4, 16400);
    entry(258, 3, 8);
    entry(259, 3, 5);
    entry(262, 3, 1);
    entry(273, 4, data);
    entry(277, 3, 1);
    entry(279, 4, 45000);
    o.U32(0);
    o.Zeros(45000);
    MemStream* mem = MemStreamOpen(o.b.data(), o.b.size());
    StreamSource stream{*GetMemStreamOps(), mem};
    EXPECT_TRUE(ImageRead::TiffClaimsFit(&stream));
    MemStreamClose(mem);
  }
}

// DDS and DBIM pictures are bounded by their data and the image's own fields only: a side above
// 32768 and a chain of more than 16 levels load; a declared count past the image's signed count
// keeps the levels the file holds.
TEST(ImageReaders, DdsAndDbimSidesAndChainsAreBoundedByTheirDataAlone) {
  struct Case {
    const char* name;
    Bytes bytes;
    int width, height, levels;
  };
  fx::DdsLayout wide{40000, 1};
  wide.code = 21;  // A8R8G8B8
  wide.data.assign(160000, 0x5A);
  fx::DdsLayout tall{2, 40000};
  tall.code = 22;  // X8R8G8B8
  tall.data.assign(320000, 0x33);
  fx::DdsLayout blocks{40000, 4};
  blocks.fourCc = "DXT1";
  blocks.data.assign(10000 * 8, 0);
  // 4 x 4 with three levels of data (64, 16 and 4 bytes) and a count of 2^32 - 1.
  fx::DdsLayout endless{4, 4};
  endless.code = 21;
  endless.flags |= 0x20000;
  endless.caps = 0x401008;
  endless.mipCount = 0xFFFFFFFFu;
  endless.data.assign(84, 0x11);
  // 65536 x 1 halves into 17 levels: 262,144 + 131,072 + ... + 4 bytes.
  Bytes chain;
  for (int w = 65536; w >= 1; w /= 2) chain.insert(chain.end(), static_cast<size_t>(w) * 4, static_cast<uint8_t>(w));
  Bytes dbim = fx::Dbim(65536, 1, 65536 * 4, chain, static_cast<uint32_t>(chain.size()));
  dbim[16] = 17;
  const Case cases[] = {
      {"DDS A8R8G8B8 of 40000 x 1", fx::Dds(wide), 40000, 1, 0},
      {"DDS X8R8G8B8 of 2 x 40000", fx::Dds(tall), 2, 40000, 0},
      {"DDS DXT1 of 40000 x 4", fx::Dds(blocks), 40000, 4, 0},
      {"DDS declaring 2^32 - 1 levels with three in its data", fx::Dds(endless), 4, 4, 3},
      {"DBIM of 65536 x 1 with 17 levels", dbim, 65536, 1, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage image;
    ASSERT_EQ(LoadFromMemory(c.bytes, &image.image), 0);
    EXPECT_EQ(image.image.width, c.width);
    EXPECT_EQ(image.image.height, c.height);
    EXPECT_EQ(image.image.mipmapCount, c.levels);
    ASSERT_NE(image.image.pixels, nullptr);
    if (c.levels > 1) {
      // The last level is in place: the 1 x 1 pixel of the chain's end.
      const BaseImageLevel last = BaseImage_LevelOf(&image.image, 0, c.levels - 1);
      EXPECT_EQ(last.width, 1);
      EXPECT_EQ(last.pixels[0], c.bytes.back());
    }
  }
}

// A run-length TGA bounds its picture by its data alone: 20000 x 14000 pixels in runs of 128 of
// one colour-map entry is a sound 4.4 MB file, taken whatever its pixel count.
TEST(ImageReaders, RunLengthTgasOfMoreThan16384SquaredPixelsAreTaken) {
  fx::TgaLayout s{9, 20000, 14000, 8};
  s.mapLength = 1;
  s.mapEntryBits = 32;
  s.map = {1, 2, 3, 255};
  const size_t packets = static_cast<size_t>(20000) * 14000 / 128;
  s.data.reserve(packets * 2);
  for (size_t i = 0; i < packets; ++i) s.data.insert(s.data.end(), {0xFF, 0x00});
  const Bytes file = fx::Tga(s);
  MemStream* mem = MemStreamOpen(file.data(), file.size());
  StreamSource stream{*GetMemStreamOps(), mem};
  OwnedImage image;
  EXPECT_EQ(ReadTgaImage(&stream, &image.image, 1), 0);
  MemStreamClose(mem);
  EXPECT_EQ(image.image.width, 20000);
  EXPECT_EQ(image.image.height, 14000);
  EXPECT_EQ(image.image.pitch, 20000 * 4);
}

// ---- files whose cost must follow their size ---------------------------------------------------

// FNV-1a over the picture's rows, without their padding: a picture-sized comparison in a number.
uint64_t RowsHash(const BASEIMAGE& image) {
  const int rowBytes = image.width * image.colorFormat.bytesPerPixel;
  uint64_t hash = 0xcbf29ce484222325u;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < rowBytes; ++x) hash = (hash ^ RowOf(image, y)[x]) * 0x100000001b3u;
  return hash;
}

// The 17 KB run-length BMP of 16384 x 16384 whose first code ends the picture: its headers, then
// zeros.
Bytes BmpRle8Of16384() {
  Bytes b = FixtureBytes(hostile::kBmpRle8_16384Head);
  b.resize(17462, 0);
  return b;
}

struct CostCase {
  const char* name;
  std::function<Bytes()> make;
  bool loads;
  int width, height, pixelBytes;
  uint64_t rowsHash;  // of the picture as the readers gave it before its cost was bounded
};

const CostCase kCostCases[] = {
    // Every pixel is one the file never wrote: index 0.
    {"RLE8 BMP of 16384 x 16384 ended by its first code", BmpRle8Of16384, true, 16384, 16384, 1, 0},
    {"RLE4 BMP of 32520 x 522 in 1,173 bytes", [] { return FixtureBytes(hostile::kBmpRle4Claims32520x522); }, true,
     32520, 522, 1, 0x27b17c4b905ebedcu},
    // 232 bytes of LZW give at most 21,321 bytes, of the 139 MB its 16-bit RGBA picture needs.
    {"LZW TIFF of 32768 x 532 in 532 bytes", [] { return FixtureBytes(hostile::kTiffLzw32768x532); }, false, 0, 0, 4, 0},
};

uint64_t PictureBytes(const CostCase& c) { return c.loads ? uint64_t{1} * c.pixelBytes * c.width * c.height : 0; }

// What loading may take beyond the picture itself.
constexpr uint64_t kCostAllowance = uint64_t{64} << 20;

// The library's own blocks: at most the picture and the allowance at any moment of the load, and
// the picture is the one the readers gave before.
TEST(ImageReaders, RunLengthAndLzwFilesTakeNoMoreLibraryMemoryThanTheirPicture) {
  for (const CostCase& c : kCostCases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.make();
    TakeTrackedAllocPeak();
    const size_t live = GetTrackedAllocTotal();
    OwnedImage image;
    const int result = LoadFromMemory(bytes, &image.image);
    const uint64_t taken = TakeTrackedAllocPeak() - live;
    ASSERT_EQ(result, c.loads ? 0 : -1);
    EXPECT_LE(taken, PictureBytes(c) + kCostAllowance);
    if (!c.loads) continue;
    EXPECT_EQ(image.image.width, c.width);
    EXPECT_EQ(image.image.height, c.height);
    if (c.rowsHash != 0) {
      EXPECT_EQ(RowsHash(image.image), c.rowsHash);
    } else {
      for (int y = 0; y < image.image.height; ++y) {
        const uint8_t* row = RowOf(image.image, y);
        ASSERT_TRUE(std::all_of(row, row + image.image.width, [](uint8_t v) { return v == 0; })) << "row " << y;
      }
    }
  }
}

// The whole process, codec libraries included, in a child of its own: a fresh process's peak is
// not hidden by what earlier tests took.
TEST(ImageReaders, RunLengthAndLzwFilesTakeNoMoreProcessMemoryThanTheirPicture) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const CostCase& c : kCostCases) {
    const Bytes bytes = c.make();
    EXPECT_EXIT(
        {
          const uint64_t before = PeakMemory();
          BASEIMAGE image{};
          LoadFromMemory(bytes, &image);
          const uint64_t rise = PeakMemory() - before;
          std::fprintf(stderr, "%s: the process's peak rose by %llu bytes\n", c.name,
                       static_cast<unsigned long long>(rise));
          std::_Exit(rise <= PictureBytes(c) + kCostAllowance ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

// LZW and PackBits TIFFs packed as tightly as their codings allow still pass the bound their
// strips' bytes give, and strips of an odd number of rows and a short last strip come out in
// place.
TEST(ImageReaders, TightlyPackedTiffsLoadWithTheirPixels) {
  struct Case {
    const char* name;
    int width, height, rowsPerStrip;
    uint16_t compression;
    uint32_t (*argb)(int, int);
  };
  const Case cases[] = {
      // Bytes of one value: the k-th LZW code gives k bytes, each PackBits run 128.
      {"LZW of one colour in one strip", 1024, 1024, 1024, COMPRESSION_LZW, [](int, int) { return 0xFFFFFFFFu; }},
      {"PackBits of one colour", 1024, 256, 64, COMPRESSION_PACKBITS, [](int, int) { return 0x80808080u; }},
      {"LZW in strips of 7 rows", 40, 37, 7, COMPRESSION_LZW,
       [](int x, int y) { return static_cast<uint32_t>(y * 6 + 3) << 24 | static_cast<uint32_t>(x) << 16 | y << 8 | (x ^ y); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = fx::Tiff(c.width, c.height, c.rowsPerStrip, c.argb, c.compression);
    OwnedImage image;
    ASSERT_EQ(LoadFromMemory(bytes, &image.image), 0) << bytes.size() << " bytes";
    ASSERT_EQ(image.image.width, c.width);
    ASSERT_EQ(image.image.height, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) ASSERT_EQ(Px(image.image, x, y), c.argb(x, y)) << x << "," << y;
  }
}

// libtiff gives each strip into a strip buffer of RowsPerStrip rows beside the picture, from which
// its rows land top-down: a 4 x 40 picture in strips of 16 takes its 640 bytes and 256 more.
TEST(ImageReaders, TiffStripsPassThroughAStripBufferBesideThePicture) {
  const auto argb = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x); };
  const Bytes bytes = fx::Tiff(4, 40, 16, argb);
  MemStream* mem = MemStreamOpen(bytes.data(), bytes.size());
  StreamSource stream{*GetMemStreamOps(), mem};
  OwnedImage image;
  TakeTrackedAllocPeak();
  const size_t live = GetTrackedAllocTotal();
  ASSERT_EQ(ReadTiffImage(&stream, &image.image, 0), 0);
  EXPECT_EQ(TakeTrackedAllocPeak() - live, size_t{640 + 256});
  MemStreamClose(mem);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(Px(image.image, x, y), argb(x, y)) << x << "," << y;
}

// Valid files of every common TIFF kind and of the first BMP generation (12-byte header, 16-bit
// sides) load and match an independent decoder's pixels. The library's TIFF reader takes what its
// libtiff converts, strip by strip; the rest (tiles, compressions left out of that build, the BMP
// header its own reader does not take, JPEG XR) go on to the platform reader, whose header checks
// must let them through.
TEST(ImageReaders, ValidFilesOfEveryCommonKindLoadWithTheirPixels) {
  struct Case {
    const char* name;
    const uint8_t* file;
    size_t size;
    const uint8_t* rgba;
    bool ownReader;  // read without the platform reader
  };
#define KIND(name, id, picture, own) {name, imagekinds::id, sizeof(imagekinds::id), imagekinds::picture, own}
  const Case cases[] = {
      KIND("TIFF RGB", kRgbNoneTiff, kColourPictureRgba, true),
      KIND("TIFF RGB in LZW", kRgbLzwTiff, kColourPictureRgba, true),
      KIND("TIFF RGB in LZW with the difference predictor", kRgbLzwPredictorTiff, kColourPictureRgba, true),
      KIND("TIFF RGB in PackBits", kRgbPackbitsTiff, kColourPictureRgba, true),
      KIND("TIFF RGB in Deflate", kRgbDeflateTiff, kColourPictureRgba, false),
      KIND("TIFF RGB with unassociated alpha", kRgbaNoneTiff, kRgbaNoneTiffRgba, true),
      KIND("TIFF RGB of 16 bits", kRgb16Tiff, kColourPictureRgba, true),
      KIND("TIFF grey of 8 bits", kGray8Tiff, kGreyPictureRgba, true),
      KIND("TIFF grey of 16 bits", kGray16Tiff, kGreyPictureRgba, true),
      KIND("TIFF palette of 8 bits", kPalette8Tiff, kColourPictureRgba, true),
      KIND("TIFF palette of 4 bits in LZW", kPalette4LzwTiff, kPalette4LzwTiffRgba, true),
      KIND("TIFF bilevel", kBilevelTiff, kBilevelPictureRgba, true),
      KIND("TIFF bilevel in CCITT group 3", kGroup3Tiff, kBilevelPictureRgba, true),
      KIND("TIFF bilevel in CCITT group 4", kGroup4Tiff, kBilevelPictureRgba, true),
      KIND("TIFF RGB in tiles", kTiledTiff, kColourPictureRgba, false),
      KIND("TIFF RGB in separate planes", kPlanarTiff, kColourPictureRgba, true),
      KIND("TIFF CMYK", kCmykTiff, kColourPictureRgba, true),
      KIND("TIFF RGB in big-endian order", kBigEndianTiff, kColourPictureRgba, true),
      KIND("BMP first generation 24 bits", kOs224Bmp, kColourPictureRgba, false),
      KIND("BMP first generation 8 bits", kOs28Bmp, kColourPictureRgba, false),
      KIND("BMP first generation 4 bits", kOs24Bmp, kOs24BmpRgba, false),
      KIND("BMP first generation 1 bit", kOs21Bmp, kBilevelPictureRgba, false),
      KIND("JPEG XR lossless", kColourLosslessJxr, kColourPictureRgba, false),
  };
#undef KIND
  for (const bool platform : {false, true}) {
    if (platform) {
      EnsurePlatformReader();
    } else {
      TerminateBaseImageModule();
    }
    for (const Case& c : cases) {
      if (!platform && !c.ownReader) continue;
      SCOPED_TRACE(::testing::Message() << c.name << (platform ? " with" : " without") << " the platform reader");
      OwnedImage image;
      ASSERT_EQ(LoadFromMemory(Bytes(c.file, c.file + c.size), &image.image), 0);
      ASSERT_EQ(image.image.width, 8);
      ASSERT_EQ(image.image.height, 4);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
          const uint8_t* want = c.rgba + (y * 8 + x) * 4;
          // libtiff hands unassociated alpha over premultiplied.
          auto colour = [&](int k) { return c.rgba == imagekinds::kRgbaNoneTiffRgba ? (want[k] * want[3] + 127) / 255 : want[k]; };
          const uint32_t got = Px(image.image, x, y);
          const int channels[4] = {static_cast<int>(got >> 16 & 0xFF), static_cast<int>(got >> 8 & 0xFF),
                                   static_cast<int>(got & 0xFF), static_cast<int>(got >> 24)};
          for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(channels[k], k < 3 ? colour(k) : want[3], 1) << "pixel " << x << "," << y << " channel " << k;
        }
    }
  }
}

// WebP and JPEG XR files with sound headers are handed to the platform reader (whose codecs may
// or may not decode them); a damaged header is kept from it.
TEST(ImageReaders, WebpAndJpegXrOfSoundHeadersReachThePlatformReader) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool handed;
  };
  const Case cases[] = {
      {"WebP lossless", Bytes(imagekinds::kColourLosslessWebp,
                              imagekinds::kColourLosslessWebp + sizeof(imagekinds::kColourLosslessWebp)),
       true},
      {"JPEG XR lossless", Bytes(imagekinds::kColourLosslessJxr,
                                 imagekinds::kColourLosslessJxr + sizeof(imagekinds::kColourLosslessJxr)),
       true},
      {"WebP whose container runs past the end", WebpRunningPastTheEnd(), false},
      {"JPEG XR whose coded data runs past the end", JxrWithEntry(0xBCC1, 1u << 30), false},
      // A picture of any size is the platform codecs' to decode.
      {"JPEG XR of width 40000", JxrWithEntry(0xBC80, 40000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemStream* mem = MemStreamOpen(c.bytes.data(), c.bytes.size());
    StreamSource stream{*GetMemStreamOps(), mem};
    EXPECT_EQ(ImageRead::PlatformClaimsFit(&stream), c.handed);
    MemStreamClose(mem);
  }
}

// A 24-bit BMP of 2 x 2 pixels with an info header of `headerSize` bytes; `rowBytes` bytes of rows
// follow (8 make both rows whole).
Bytes BmpWithHeader(uint32_t headerSize, int rowBytes) {
  Bytes b(14 + headerSize, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLe32(b, 2, 14 + headerSize + rowBytes);
  PutLe32(b, 10, 14 + headerSize);
  PutLe32(b, 14, headerSize);
  PutLe32(b, 18, 2);
  PutLe32(b, 22, 2);
  b[26] = 1;
  b[28] = 24;
  for (int i = 0; i < rowBytes; ++i) b.push_back(static_cast<uint8_t>(i * 29));
  return b;
}

// The platform reader is kept only from files whose header the library can weigh and finds
// damaged; every other file is the platform codecs' to try.
TEST(ImageReaders, ThePlatformReaderIsGivenEveryFileButThoseWithDamagedHeaders) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool handed;
  };
  Bytes dds(128, 0);
  std::memcpy(dds.data(), "DDS ", 4);
  PutLe32(dds, 4, 124);
  const Case cases[] = {
      {"BMP of a 40-byte header", BmpWithHeader(40, 16), true},
      {"BMP of a 108-byte header", BmpWithHeader(108, 16), true},
      {"BMP of a 40-byte header upside down", [] {
         Bytes b = BmpWithHeader(40, 16);
         PutLe32(b, 22, static_cast<uint32_t>(-2));
         return b;
       }(), true},
      {"BMP of a 40-byte header whose rows run past the end", BmpWithHeader(40, 10), false},
      {"BMP of a 40-byte header of two planes", [] {
         Bytes b = BmpWithHeader(40, 16);
         b[26] = 2;
         return b;
       }(), false},
      {"BMP of a 12-byte header", [] {
         Bytes b(26, 0);
         b[0] = 'B';
         b[1] = 'M';
         PutLe32(b, 10, 26);
         PutLe32(b, 14, 12);
         b[18] = 2;
         b[20] = 2;
         b[22] = 1;
         b[24] = 24;
         b.resize(26 + 16, 7);
         return b;
       }(), true},
      // Sides above 32768 are the platform's to weigh; only what the data could fill is checked.
      {"GIF of 40000 x 2", [] {
         const uint32_t palette[4] = {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
         return fx::Gif(40000, 2, palette, std::vector<int>(80000, 1));
       }(), true},
      {"BMP of 40000 x 1", BmpWith(8, 40000, 1, 40000, 0, std::vector<uint32_t>(256)), true},
      // A kind the library's own reader does not take is the platform codecs' too.
      {"TGA of grey type 3", [] {
         fx::TgaLayout s{3, 1, 1, 8};
         s.data = {1};
         return fx::Tga(s);
       }(), true},
      // Nor is the count of pixels: 20000 x 14000 in rows of runs of 255 is a sound 2.2 MB file.
      {"RLE8 BMP of 20000 x 14000", [] {
         fx::BmpLayout s{8, 20000, 14000, 1, std::vector<uint32_t>(256)};
         for (int y = 0; y < 14000; ++y) {
           for (int x = 0; x < 20000; x += 255) s.pixels.insert(s.pixels.end(), {static_cast<uint8_t>(std::min(255, 20000 - x)), 1});
           s.pixels.insert(s.pixels.end(), {0, 0});
         }
         s.pixels.back() = 1;
         return fx::Bmp(s);
       }(), true},
      {"GIF claiming 40000 x 100 in a few dozen bytes", [] {
         const uint32_t palette[4] = {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
         Bytes b = fx::Gif(4, 2, palette, {0, 1, 2, 3, 3, 2, 1, 0});
         // The screen's and the frame's sides.
         for (size_t at : {size_t{6}, size_t{30}}) {
           b[at] = 0x40;
           b[at + 1] = 0x9C;
           b[at + 2] = 100;
           b[at + 3] = 0;
         }
         return b;
       }(), false},
      {"DDS header of no sides nor pixel format", dds, false},
      // Block formats the library's own reader does not take are the platform's.
      {"DDS of DXGI format 71 (BC1), 4 x 4", [] {
         fx::DdsLayout s{4, 4};
         s.fourCc = "DX10";
         Bytes b = fx::Dds(s);
         const uint8_t extension[20] = {71, 0, 0, 0, 3};
         b.insert(b.end(), std::begin(extension), std::end(extension));
         b.resize(b.size() + 8, 0x55);
         return b;
       }(), true},
      {"uncompressed TGA one byte short", [] {
         fx::TgaLayout s{2, 2, 2, 24};
         s.data = Bytes(11, 7);
         return fx::Tga(s);
       }(), false},
      {"bytes of no format the library knows", Bytes{'q', 'o', 'i', 'f', 0, 0, 0, 2, 0, 0, 0, 2, 4, 0}, true},
      {"RLE8 BMP of 32768 x 32768 in 1,080 bytes", FixtureBytes(hostile::kBmpRle8_32768), false},
      {"bit-field BMP of 4096 x 4096 with 8 pixel bytes", FixtureBytes(hostile::kBmpBitfields4096), false},
      {"icon whose bitmap header crashes the platform codec", FixtureBytes(hostile::kIcoPlatformCrash), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemStream* mem = MemStreamOpen(c.bytes.data(), c.bytes.size());
    StreamSource stream{*GetMemStreamOps(), mem};
    EXPECT_EQ(ImageRead::PlatformClaimsFit(&stream), c.handed);
    MemStreamClose(mem);
  }
}

// A BC6 image whose pitch is the file's own 2^31 - 1 cannot be decompressed; loading it mirrored
// leaves its blocks as they are instead of walking rows by that pitch.
TEST(ImageReaders, AMirroredLoadLeavesBlocksItCannotDecompressAlone) {
  const Bytes bytes = FixtureBytes(hostile::kDbimBc6Pitch2p31);
  OwnedImage image;
  LoadImageDefault(nullptr, bytes.data(), static_cast<int>(bytes.size()), 1, 0, 1, 0, &image.image, nullptr, nullptr);
  if (image.image.pixels) {
    EXPECT_EQ(image.image.colorFormat.kind, 6);
    const auto* blocks = static_cast<const uint8_t*>(image.image.pixels);
    EXPECT_TRUE(std::equal(blocks, blocks + 16, bytes.end() - 16));
  }
  // A BC7 image of 64 x 64 whose pitch is negative, as one more file gave it.
  fx::Out o;
  o.Text("DBIM").U32(64).U32(64).U32(0xC0000000u).U32(0).U32(0).U32(41).U32(4096).U32(0);
  o.U8(7).U8(0).U8(0).U8(0).U8(4);
  for (int i = 0; i < 4096; ++i) o.U8(static_cast<uint8_t>(i * 7));
  OwnedImage bc7;
  ASSERT_EQ(LoadImageDefault(nullptr, o.b.data(), static_cast<int>(o.b.size()), 1, 0, 1, 0, &bc7.image, nullptr, nullptr),
            0);
  EXPECT_EQ(BaseImage_MirrorX(&bc7.image), -1);
  EXPECT_EQ(static_cast<const uint8_t*>(bc7.image.pixels)[4095], static_cast<uint8_t>(4095 * 7));
}

TEST(ImageReaders, ATgaColourMapPastItsLastEntryIsCut) {
  fx::TgaLayout s{1, 1, 1, 8, 0x20, 250, 20, 24};
  s.map.assign(20 * 3, 0x77);
  s.data = {255};
  OwnedImage image;
  ASSERT_EQ(LoadFromMemory(fx::Tga(s), &image.image), 0);
  EXPECT_EQ(Px(image.image, 0, 0), 0xFF777777u);
}

}  // namespace
