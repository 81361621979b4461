// The image writers: BMP and DDS files checked byte by byte, PNG and JPEG files decoded again with
// the codec libraries and compared with the images they came from.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ImageFileSupport.h"
#include "LogCapture.h"
#include "VdImageLoad.h"
#include "VdImageWriter.h"
#include "VdWinAPI.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using imagefile::Bytes;
using imagefile::Decoded;
using imagefile::OwnedImage;
using imagefile::ReadBytes;
using imagefile::U16;
using imagefile::U32;

// Channel values with the low three bits clear, so that even 5-bit channels hold them exactly.
struct Rgb {
  int r, g, b;
};
// The mask also wraps each sum into a byte: at x = 4 red is 264, which becomes 8, and at (4, 1)
// blue is 256, which becomes 0. Neighbouring pixels still differ, so a swapped column, row or
// channel shows up in the comparison.
Rgb ExactColor(int x, int y) { return {(x * 64 + 8) & 0xF8, (y * 96 + 40) & 0xF8, ((x + y) * 48 + 16) & 0xF8}; }

// ASSERT_EQ returns from the function it stands in, so this helper has to be void. A failed
// creation ends the helper and marks the test failed, but the calling test runs on.
void MakeImage(OwnedImage& owned, int (*setFormat)(ColorFormat*), int width, int height) {
  ColorFormat format;
  setFormat(&format);
  ASSERT_EQ(BaseImage_CreateWithFormat(width, height, &format, &owned.image), 0);
}

// These two wrappers fix the alpha argument so that the palette formats fit the one-argument
// setFormat pointer used by MakeImage and the case tables.
int SetPal8WithAlpha(ColorFormat* f) { return ColorFormat_SetPal8(f, 1); }
int SetPal8NoAlpha(ColorFormat* f) { return ColorFormat_SetPal8(f, 0); }

class ImageWriter : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the folder lasts for one test. The tests
  // save and read back by the same relative names.
  imagefile::ScopedFolder folder_;
};

// Whatever the channel order or depth of the source, the file is expected to hold 24-bit pixels.
// Each case writes known colours through the pixel setter and then looks for them at computed
// offsets in the file.
TEST_F(ImageWriter, BmpOfEveryDirectColourFormatHoldsBlueGreenRedRowsBottomUp) {
  struct Case {
    const char* name;
    int (*setFormat)(ColorFormat*);
  };
  const Case cases[] = {
      {"A8R8G8B8", ColorFormat_SetArgb8}, {"X8R8G8B8", ColorFormat_SetXrgb8}, {"A8B8G8R8", ColorFormat_SetAbgr8},
      {"R8G8B8", ColorFormat_SetRgb8},    {"B8G8R8", ColorFormat_SetBgr8},    {"R5G6B5", ColorFormat_SetR5G6B5},
      {"X1R5G5B5", ColorFormat_SetX1R5G5B5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage source;
    MakeImage(source, c.setFormat, 5, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) {
        const Rgb color = ExactColor(x, y);
        BaseImage_SetPixelRgba(&source.image, x, y, color.r, color.g, color.b, 255);
      }
    ASSERT_EQ(BaseImage_SaveBmp(L"out.bmp", &source.image), 0);
    const Bytes file = ReadBytes("out.bmp");
    // Five pixels take 15 bytes, and BMP rows are padded to a multiple of four, so a row is 16
    // bytes. With the 14-byte file header and the 40-byte info header that makes 54 + 2 * 16 = 86.
    ASSERT_EQ(file.size(), 86u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file, 2), 86u);
    EXPECT_EQ(U32(file, 10), 54u);
    EXPECT_EQ(U32(file, 14), 40u);
    EXPECT_EQ(U32(file, 18), 5u);
    // The height is stored as a positive number, which in a BMP means that the bottom row comes
    // first.
    EXPECT_EQ(U32(file, 22), 2u);
    EXPECT_EQ(U16(file, 26), 1u);
    EXPECT_EQ(U16(file, 28), 24u);
    EXPECT_EQ(U32(file, 30), 0u);
    for (int fileRow = 0; fileRow < 2; ++fileRow) {
      // File row 0, at offset 54, holds image row 1, and file row 1, at offset 70, holds image row
      // 0.
      const int y = 1 - fileRow;
      const size_t row = 54 + fileRow * 16;
      for (int x = 0; x < 5; ++x) {
        const Rgb color = ExactColor(x, y);
        EXPECT_EQ(file[row + x * 3 + 0], color.b) << x << "," << y;
        EXPECT_EQ(file[row + x * 3 + 1], color.g) << x << "," << y;
        EXPECT_EQ(file[row + x * 3 + 2], color.r) << x << "," << y;
      }
      EXPECT_EQ(file[row + 15], 0) << "padding of file row " << fileRow;
    }
  }
}

TEST_F(ImageWriter, BmpOfAPaletteImageKeepsIndicesAndThePalette) {
  OwnedImage source;
  MakeImage(source, SetPal8NoAlpha, 3, 2);
  // The fourth member is set to 77 so that the check for 0 in the file proves the writer clears
  // that byte instead of copying it. The other three differ from each other for nearly every
  // index, so a changed order is noticed.
  for (int i = 0; i < 256; ++i) source.image.colorFormat.palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 77};
  const uint8_t indices[2][3] = {{1, 2, 3}, {250, 0, 128}};
  // Rows are copied one at a time because the image's pitch may be wider than the three bytes of
  // indices.
  for (int y = 0; y < 2; ++y) std::memcpy(source.Row(y), indices[y], 3);
  ASSERT_EQ(BaseImage_SaveBmp(L"pal.bmp", &source.image), 0);
  const Bytes file = ReadBytes("pal.bmp");
  // The pixels start after 54 bytes of headers and 256 palette entries of four bytes, at 1078. Two
  // rows of three indices, each padded to four bytes, add 8.
  ASSERT_EQ(file.size(), 1078u + 8u);
  EXPECT_EQ(U32(file, 2), 1086u);
  EXPECT_EQ(U32(file, 10), 1078u);
  EXPECT_EQ(U16(file, 28), 8u);
  for (int i : {0, 1, 128, 255}) {
    const size_t at = 54 + i * 4;
    EXPECT_EQ(file[at], i);
    EXPECT_EQ(file[at + 1], 255 - i);
    EXPECT_EQ(file[at + 2], i / 2);
    EXPECT_EQ(file[at + 3], 0);
  }
  const Bytes rows(file.begin() + 1078, file.end());
  // The bottom row comes first, and each row ends in one zero byte of padding.
  EXPECT_EQ(rows, (Bytes{250, 0, 128, 0, 1, 2, 3, 0}));
}

TEST_F(ImageWriter, BmpRefusesWhatItCannotWriteAndLeavesNoFile) {
  OwnedImage floats;
  ASSERT_EQ(BaseImage_CreateArgbF32(2, 2, &floats.image), 0);
  EXPECT_EQ(BaseImage_SaveBmp(L"float.bmp", &floats.image), -1);
  EXPECT_FALSE(imagefile::Exists("float.bmp"));

  OwnedImage plain;
  ASSERT_EQ(BaseImage_CreateArgb8(2, 2, &plain.image), 0);
  EXPECT_EQ(BaseImage_SaveBmp(L"missing\\folder.bmp", &plain.image), -1);
  EXPECT_FALSE(imagefile::Exists("missing"));
  // The format is one the writer accepts, so what is left to refuse is the picture without size or
  // pixels.
  BASEIMAGE empty{};
  ColorFormat_SetArgb8(&empty.colorFormat);
  EXPECT_EQ(BaseImage_SaveBmp(L"empty.bmp", &empty), -1);
  EXPECT_FALSE(imagefile::Exists("empty.bmp"));
}

TEST_F(ImageWriter, DdsOfA32BitImageDescribesItsMasksAndCopiesThePixels) {
  OwnedImage source;
  ASSERT_EQ(BaseImage_CreateArgb8(4, 4, &source.image), 0);
  // Each byte holds its own offset in the pixel data, from 0 to 63, so the loop at the end can
  // compare every file byte with its index.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) source.Row(y)[x] = static_cast<uint8_t>(y * 16 + x);
  ASSERT_EQ(BaseImage_SaveDds(L"argb.dds", &source.image, 0, 0), 0);
  const Bytes file = ReadBytes("argb.dds");
  // A DDS file starts with the four-byte magic and a 124-byte header, so the pixels begin at 128.
  // Four rows of 16 bytes follow.
  ASSERT_EQ(file.size(), 128u + 64u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "DDS ");
  EXPECT_EQ(U32(file, 4), 124u);
  EXPECT_EQ(U32(file, 8), 0x100Fu);
  EXPECT_EQ(U32(file, 12), 4u);
  EXPECT_EQ(U32(file, 16), 4u);
  EXPECT_EQ(U32(file, 20), 16u);
  EXPECT_EQ(U32(file, 28), 0u);
  EXPECT_EQ(U32(file, 76), 32u);
  // The alpha channel shows in three places: the lowest bit here, the mask at 104 and the 2 in the
  // value at 108. The X8R8G8B8 cube further down has 0x40, 0 and 0x1000 there instead.
  EXPECT_EQ(U32(file, 80), 0x41u);
  EXPECT_EQ(U32(file, 88), 32u);
  EXPECT_EQ(U32(file, 92), 0xFF0000u);
  EXPECT_EQ(U32(file, 96), 0xFF00u);
  EXPECT_EQ(U32(file, 100), 0xFFu);
  EXPECT_EQ(U32(file, 104), 0xFF000000u);
  EXPECT_EQ(U32(file, 108), 0x1002u);
  EXPECT_EQ(U32(file, 112), 0u);
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(file[128 + i], i);
}

TEST_F(ImageWriter, DdsWithAMipChainSkipsRowPaddingPadsSmallLevelsAndReadsBack) {
  // Two R8G8B8 levels: 2x2 (rows of 6 bytes in a pitch of 8) and 1x1 (3 bytes). Rows are stored
  // without the pitch's padding; a level of a chain smaller than 8 bytes is followed by zeros up
  // to 8, which the reader, reading each level's own bytes, passes over.
  OwnedImage levels[2];
  ASSERT_EQ(BaseImage_CreateRgb8(2, 2, &levels[0].image), 0);
  ASSERT_EQ(BaseImage_CreateRgb8(1, 1, &levels[1].image), 0);
  ASSERT_EQ(levels[0].image.pitch, 8);
  // Row 0 holds 1 to 6 and row 1 holds 11 to 16. The two padding bytes of each row are 0xEE, a
  // value that must not turn up in the file.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) levels[0].Row(y)[x] = static_cast<uint8_t>(x < 6 ? 10 * y + x + 1 : 0xEE);
  levels[1].Row(0)[0] = 0xA1;
  levels[1].Row(0)[1] = 0xA2;
  levels[1].Row(0)[2] = 0xA3;
  // The records are plain copies that point at the same pixels as levels, so levels has to stay
  // alive until the save is done.
  BASEIMAGE chain[2] = {levels[0].image, levels[1].image};
  ASSERT_EQ(BaseImage_SaveDds(L"chain.dds", chain, 0, 2), 0);
  const Bytes file = ReadBytes("chain.dds");
  EXPECT_EQ(U32(file, 8), 0x2100Fu);
  // The header gives the packed row of 6 bytes, not the pitch of 8 that the image has in memory.
  EXPECT_EQ(U32(file, 20), 6u);
  EXPECT_EQ(U32(file, 28), 2u);
  EXPECT_EQ(U32(file, 80), 0x40u);
  EXPECT_EQ(U32(file, 88), 24u);
  EXPECT_EQ(U32(file, 108), 0x401008u);
  const Bytes data(file.begin() + 128, file.end());
  // The first level takes 12 bytes and gets no filling. The second takes 3 and is filled with five
  // zeros to reach 8, which makes 20 bytes in all.
  EXPECT_EQ(data, (Bytes{1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 0xA1, 0xA2, 0xA3, 0, 0, 0, 0, 0}));

  OwnedImage back;
  ASSERT_EQ(LoadImageDefault(L"chain.dds", nullptr, 0, 0, 0, 0, 0, &back.image, nullptr, nullptr), 0);
  EXPECT_EQ(back.image.mipmapCount, 2);
  // The loaded image holds 12 + 3 bytes without the filling, so the second level starts at byte
  // 12, where its first value 0xA1 is expected.
  ASSERT_EQ(BaseImage_DataSize(&back.image), 15);
  EXPECT_EQ(static_cast<const uint8_t*>(back.image.pixels)[12], 0xA1);
}

TEST_F(ImageWriter, DdsOfACubeWritesSixFacesInOrder) {
  std::vector<OwnedImage> faces(6);
  std::vector<BASEIMAGE> records;
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(BaseImage_CreateXrgb8(1, 1, &faces[i].image), 0);
    // Each face is one pixel filled with its own number, 0x10 to 0x15, so the order of the faces
    // can be read from the file.
    std::memset(faces[i].Row(0), 0x10 + i, 4);
    records.push_back(faces[i].image);
  }
  ASSERT_EQ(BaseImage_SaveDds(L"cube.dds", records.data(), 1, 1), 0);
  const Bytes file = ReadBytes("cube.dds");
  // Six faces of four bytes add 24. With a single level per face nothing is filled up to 8 bytes,
  // unlike the small level of a mip chain.
  ASSERT_EQ(file.size(), 128u + 24u);
  EXPECT_EQ(U32(file, 8), 0x100Fu);
  EXPECT_EQ(U32(file, 80), 0x40u);
  EXPECT_EQ(U32(file, 104), 0u);
  EXPECT_EQ(U32(file, 108), 0x1000u);
  // This field is 0 for the plain image tested above; here it marks the file as a cube with all
  // six faces.
  EXPECT_EQ(U32(file, 112), 0xFE00u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(file[128 + i * 4], 0x10 + i);
}

// These formats are described by channel count, bits per channel and a float flag, with no channel
// masks. The writer has to turn that description into either a format code or a set of masks, or
// refuse it.
TEST_F(ImageWriter, DdsOfChannelFormsUsesFormatCodesOrRefusesThem) {
  struct Case {
    int channels, bits, isFloat;
    // These are the expected header fields at 80, 84, 88, 92 and 104. A case with a format code
    // has zero for bit count and masks, and a case with masks has zero for the code.
    uint32_t flags, fourCC, bitCount, redMask, alphaMask;
  };
  const Case written[] = {
      {4, 32, 1, 0x4, 116, 0, 0, 0},        {1, 16, 1, 0x4, 111, 0, 0, 0},
      {2, 32, 1, 0x4, 115, 0, 0, 0},        {2, 16, 0, 0x4, 34, 0, 0, 0},
      {4, 16, 0, 0x4, 36, 0, 0, 0},         {1, 8, 0, 0x40, 0, 8, 0xFF, 0},
      {4, 8, 0, 0x40, 0, 32, 0xFF0000, 0xFF000000u},
  };
  for (const Case& c : written) {
    SCOPED_TRACE(testing::Message() << c.channels << " x " << c.bits << (c.isFloat ? " float" : " int"));
    ColorFormat format;
    ColorFormat_Setup(&format, 0, 0, 0, 0, 0, c.channels, c.bits, c.isFloat);
    OwnedImage source;
    ASSERT_EQ(BaseImage_CreateWithFormat(2, 1, &format, &source.image), 0);
    ASSERT_EQ(BaseImage_SaveDds(L"form.dds", &source.image, 0, 0), 0);
    const Bytes file = ReadBytes("form.dds");
    // The image is two pixels by one, so four channels of 32 bits give 2 * 4 * 32 / 8 = 32 bytes
    // after the header. The division comes last, once the bits have been added up.
    EXPECT_EQ(file.size(), 128u + 2u * c.channels * c.bits / 8);
    EXPECT_EQ(U32(file, 80), c.flags);
    EXPECT_EQ(U32(file, 84), c.fourCC);
    EXPECT_EQ(U32(file, 88), c.bitCount);
    EXPECT_EQ(U32(file, 92), c.redMask);
    EXPECT_EQ(U32(file, 104), c.alphaMask);
    EXPECT_EQ(U32(file, 108), 0x1000u);
  }

  struct Refused {
    int channels, bits, isFloat;
    const char* message;
  };
  const Refused refused[] = {
      {3, 32, 1, "非対応のfloat型チャンネル数です"},
      {3, 16, 0, "非対応の整数型1チャンネル16ビットの型チャンネル数です"},
  };
  for (const Refused& c : refused) {
    // A new capture for each case keeps the message of one case from satisfying the check of the
    // next.
    vdtest::LogCapture log;
    ColorFormat format;
    ColorFormat_Setup(&format, 0, 0, 0, 0, 0, c.channels, c.bits, c.isFloat);
    OwnedImage source;
    // Creating the image has to succeed, which shows that it is the DDS writer that turns the
    // format down and not the image code.
    ASSERT_EQ(BaseImage_CreateWithFormat(2, 1, &format, &source.image), 0);
    EXPECT_EQ(BaseImage_SaveDds(L"refused.dds", &source.image, 0, 0), -1) << c.message;
    EXPECT_FALSE(imagefile::Exists("refused.dds")) << c.message;
    EXPECT_TRUE(log.Contains(c.message)) << c.message;
  }
}

TEST_F(ImageWriter, PngKeepsEveryPixelAndAlphaOnlyWhenTheFormatHasIt) {
  struct Case {
    const char* name;
    int (*setFormat)(ColorFormat*);
    // The colour type from the PNG header: 2 is red, green and blue, 6 is the same with alpha.
    int colorType;
  };
  const Case cases[] = {
      {"A8R8G8B8", ColorFormat_SetArgb8, 6},  {"X8R8G8B8", ColorFormat_SetXrgb8, 2},
      {"R5G6B5", ColorFormat_SetR5G6B5, 2},   {"R8G8B8", ColorFormat_SetRgb8, 2},
      {"palette with alpha", SetPal8WithAlpha, 6}, {"palette", SetPal8NoAlpha, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage source;
    MakeImage(source, c.setFormat, 7, 5);
    // One byte per pixel picks out the palette cases among these formats. Their pixels are written
    // as raw indices, while the direct formats go through the pixel setter.
    const bool palette = source.image.colorFormat.bytesPerPixel == 1;
    // The palette is filled in every case, though only the palette cases look colours up in it.
    // The casts wrap the products into a byte, so index 100 gets 300 - 256 = 44 as its first
    // value.
    for (int i = 0; i < 256; ++i)
      source.image.colorFormat.palette[i] = {uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 7), uint8_t(255 - i)};
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        if (palette) {
          // The largest index is 6 * 31 + 4 * 7 = 214, so the cast loses nothing and the 35 pixels
          // spread over the palette.
          source.Row(y)[x] = static_cast<uint8_t>(x * 31 + y * 7);
        } else {
          BaseImage_SetPixelRgba(&source.image, x, y, x * 37 + 3, y * 51 + 1, (x ^ y) * 29, 40 * x + y);
        }
      }
    ASSERT_EQ(BaseImage_SavePng(L"out.png", &source.image, 6), 0);
    EXPECT_EQ(imagefile::PngColorType(ReadBytes("out.png")), c.colorType);
    Decoded decoded;
    ASSERT_TRUE(imagefile::ReadPng("out.png", &decoded));
    ASSERT_EQ(decoded.width, 7);
    ASSERT_EQ(decoded.height, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        int r, g, b, a;
        // The expected colour is read back from the source, not taken from the formula above.
        // R5G6B5 has already rounded the values when they were set, and the PNG has to match what
        // the image really holds.
        BaseImage_GetPixelRgba(&source.image, x, y, &r, &g, &b, &a);
        const uint8_t* p = decoded.At(x, y);
        EXPECT_EQ(p[0], r) << x << "," << y;
        EXPECT_EQ(p[1], g) << x << "," << y;
        EXPECT_EQ(p[2], b) << x << "," << y;
        // For colour type 2 the file has no alpha, so there is nothing to compare the fourth value
        // with.
        if (c.colorType == 6) {
          EXPECT_EQ(p[3], a) << x << "," << y;
        }
      }
  }
}

TEST_F(ImageWriter, JpegDropsAlphaAndKeepsTheColours) {
  OwnedImage source;
  ASSERT_EQ(BaseImage_CreateArgb8(32, 16, &source.image), 0);
  // Two flat blocks, each a whole number of coding units, so the compression loses next to nothing.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      BaseImage_SetPixelRgba(&source.image, x, y, x < 16 ? 200 : 30, x < 16 ? 40 : 180, x < 16 ? 90 : 220, x * 8);
  // The alpha runs from 0 to 248 across the image. If it were blended into the colours, the flat
  // blocks would no longer match within the tolerance of 3.
  ASSERT_EQ(BaseImage_SaveJpeg(L"out.jpg", &source.image, 100, 0), 0);
  Decoded decoded;
  ASSERT_TRUE(imagefile::ReadJpeg("out.jpg", &decoded));
  ASSERT_EQ(decoded.width, 32);
  ASSERT_EQ(decoded.height, 16);
  ASSERT_EQ(decoded.channels, 3);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      int r, g, b, a;
      BaseImage_GetPixelRgba(&source.image, x, y, &r, &g, &b, &a);
      const uint8_t* p = decoded.At(x, y);
      EXPECT_NEAR(p[0], r, 3) << x << "," << y;
      EXPECT_NEAR(p[1], g, 3) << x << "," << y;
      EXPECT_NEAR(p[2], b, 3) << x << "," << y;
    }
}

TEST_F(ImageWriter, ALargeJpegIsWrittenWholeAcrossManyOutputBlocks) {
  OwnedImage source;
  ASSERT_EQ(BaseImage_CreateXrgb8(256, 256, &source.image), 0);
  // The fixed seed gives the same noise on every run. Noise hardly compresses, which is what
  // pushes the file past the size asked for below.
  uint32_t seed = 12345;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256 * 4; ++x) {
      seed = seed * 1103515245u + 12345u;
      // The byte comes from the upper half of the seed because the low bits of such a generator
      // repeat after short periods.
      source.Row(y)[x] = static_cast<uint8_t>(seed >> 16);
    }
  ASSERT_EQ(BaseImage_SaveJpeg(L"noise.jpg", &source.image, 90, 1), 0);
  const Bytes file = ReadBytes("noise.jpg");
  ASSERT_GT(file.size(), 4u * 4096u);
  // A JPEG stream opens with FF D8 and closes with FF D9. Finding the closing pair at the very end
  // shows that the last, partly filled block was written too.
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);
  EXPECT_EQ(file[file.size() - 2], 0xFF);
  EXPECT_EQ(file[file.size() - 1], 0xD9);
  Decoded decoded;
  ASSERT_TRUE(imagefile::ReadJpeg("noise.jpg", &decoded));
  EXPECT_EQ(decoded.width, 256);
  EXPECT_EQ(decoded.height, 256);
}

TEST_F(ImageWriter, CodecFailuresReturnMinusOneAndTheWritersStayUsable) {
  struct Case {
    const char* name;
    // The widths lie just past the codecs' limits: libjpeg takes at most 65500 pixels, and libpng
    // by default at most 1000000.
    int width;
    const wchar_t* path;
    bool png;
    bool leavesFile;
  };
  // A save the codec gave up midway keeps the file it opened, with what it wrote until then.
  const Case cases[] = {
      {"jpeg too wide for the codec", 65536, L"wide.jpg", false, true},
      {"png too wide for the codec", 1000001, L"wide.png", true, true},
      {"jpeg into a missing folder", 4, L"missing\\a.jpg", false, false},
      {"png into a missing folder", 4, L"missing\\a.png", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage source;
    ASSERT_EQ(BaseImage_CreateXrgb8(c.width, 1, &source.image), 0);
    BaseImage_Fill(&source.image, 1, 2, 3, 255);
    const int result = c.png ? BaseImage_SavePng(c.path, &source.image, -1)
                             : BaseImage_SaveJpeg(c.path, &source.image, 80, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetFileAttributesW(c.path) != INVALID_FILE_ATTRIBUTES, c.leavesFile);
    // Removing what a case left keeps the folder clear for the next one. For the missing folder
    // the call simply fails, and its result is not looked at.
    DeleteFileW(c.path);
  }
  // After four failures in a row, an ordinary save with each codec has to work, so no failed save
  // may leave state behind that spoils the next.
  OwnedImage small;
  ASSERT_EQ(BaseImage_CreateXrgb8(4, 4, &small.image), 0);
  BaseImage_Fill(&small.image, 10, 20, 30, 255);
  EXPECT_EQ(BaseImage_SavePng(L"after.png", &small.image, -1), 0);
  EXPECT_EQ(BaseImage_SaveJpeg(L"after.jpg", &small.image, 80, 0), 0);
  Decoded decoded;
  EXPECT_TRUE(imagefile::ReadPng("after.png", &decoded));
  EXPECT_TRUE(imagefile::ReadJpeg("after.jpg", &decoded));

  // A picture of no size is refused before any file is opened: a save over an existing picture
  // would otherwise empty it and then fail.
  BASEIMAGE empty{};
  // With a valid format set, the missing size and pixels are what the writers have to refuse.
  ColorFormat_SetXrgb8(&empty.colorFormat);
  EXPECT_EQ(BaseImage_SavePng(L"empty.png", &empty, -1), -1);
  EXPECT_FALSE(imagefile::Exists("empty.png"));
  EXPECT_EQ(BaseImage_SavePng(L"after.png", &empty, -1), -1);
  EXPECT_EQ(BaseImage_SaveJpeg(L"after.jpg", &empty, 80, 0), -1);
  EXPECT_TRUE(imagefile::ReadPng("after.png", &decoded)) << "the picture saved before is still whole";
  EXPECT_TRUE(imagefile::ReadJpeg("after.jpg", &decoded));
}

// A disk that fills up after a given number of bytes: the write that reaches the limit takes what
// still fits and fails, as the platform does on a full disk.
class FullDisk {
 public:
  // Binding comes first so that saved_ holds the real function to pass writes on to and to put
  // back later. The room is set before the hook goes in, as the hook reads it from the first call
  // on.
  explicit FullDisk(uint32_t room) {
    EnsureWinApiBound();
    saved_ = WinApi.WriteFileFunc;
    room_ = room;
    WinApi.WriteFileFunc = Write;
  }
  ~FullDisk() { WinApi.WriteFileFunc = saved_; }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  // WriteFileFunc is a plain function pointer with no place for an object, so the state is static
  // and only one FullDisk may live at a time. A second one would save this hook as the real
  // function and call itself without end.
  static BOOL WINAPI Write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    // With room for 5 bytes, a write of 54 stores 5, reports 5 and fails. From then on nothing is
    // taken, the real function is not called, and every write of at least one byte fails with 0
    // written.
    const DWORD take = size < room_ ? size : room_;
    DWORD done = 0;
    if (take > 0 && !saved_(file, data, take, &done, overlapped)) return FALSE;
    room_ -= done;
    if (written) *written = done;
    // A write that fits the remaining room exactly still succeeds; the failure comes with the next
    // byte.
    if (done == size) return TRUE;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  static inline decltype(WinApi.WriteFileFunc) saved_ = nullptr;
  static inline uint32_t room_ = 0;
};

// A disk that takes every write without storing it and counts the bytes; after the first write
// (a DDS header) it checks that each write goes on where the one before ended, from a given start.
class CountingDisk {
 public:
  // The counters are static and keep the values of the previous instance, so each construction has
  // to reset them before the hook goes in.
  explicit CountingDisk(const void* dataStart) {
    EnsureWinApiBound();
    saved_ = WinApi.WriteFileFunc;
    total_ = 0;
    writes_ = 0;
    next_ = static_cast<const uint8_t*>(dataStart);
    contiguous_ = true;
    WinApi.WriteFileFunc = Write;
  }
  ~CountingDisk() { WinApi.WriteFileFunc = saved_; }
  CountingDisk(const CountingDisk&) = delete;
  CountingDisk& operator=(const CountingDisk&) = delete;
  uint64_t total() const { return total_; }
  bool contiguous() const { return contiguous_; }

 private:
  static BOOL WINAPI Write(HANDLE, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED) {
    // The header lives in memory of its own, so the first write is only counted. From the second
    // on, the address must equal the end of the write before; the first data write is held against
    // dataStart.
    if (writes_++ > 0) {
      // Only the address is compared and the bytes are not touched, which lets a test claim far
      // more pixels than it has. One mismatch clears the flag for the rest of the instance's life.
      if (data != next_) contiguous_ = false;
      next_ = static_cast<const uint8_t*>(data) + size;
    }
    total_ += size;
    if (written) *written = size;
    return TRUE;
  }
  static inline decltype(WinApi.WriteFileFunc) saved_ = nullptr;
  static inline uint64_t total_ = 0;
  static inline int writes_ = 0;
  static inline const uint8_t* next_ = nullptr;
  static inline bool contiguous_ = true;
};

// A level of 4 GiB or more goes out whole, in order. The counting disk never reads the pixels, so
// the image only claims its size and its memory is a few bytes.
TEST_F(ImageWriter, DdsLevelsOfFourGigabytesAndMoreAreWrittenWhole) {
  struct Case {
    const char* name;
    int width, height, pitch;
    // In 32 bits the first two sizes would come out as 0 and the third as 4. A single write takes
    // a 32-bit length as well, so the writer has to split the level.
    uint64_t bytes;
  } cases[] = {
      {"rows in one run", 32768, 32768, 32768 * 4, uint64_t{1} << 32},
      {"one row of 4 GiB", 1 << 30, 1, 16, uint64_t{1} << 32},
      {"4 GiB and a pixel", 1, (1 << 30) + 1, 4, (uint64_t{1} << 32) + 4},
  };
  uint8_t pixels[16] = {};
  for (const Case& c : cases) {
    BASEIMAGE level = {};
    ColorFormat_SetArgb8(&level.colorFormat);
    level.width = c.width;
    level.height = c.height;
    level.pitch = c.pitch;
    level.pixels = pixels;
    // The disk is built anew for each case, which resets its counters, and it goes in after the
    // image is set up, so it sees the writes of the save alone.
    CountingDisk disk(pixels);
    ASSERT_EQ(BaseImage_SaveDds(L"huge.dds", &level, 0, 0), 0) << c.name;
    // The 128 bytes are the magic and the header, which the disk counts along with the pixels.
    EXPECT_EQ(disk.total(), 128 + c.bytes) << c.name;
    EXPECT_TRUE(disk.contiguous()) << c.name;
  }
}

// The codec writers leave what reached the disk, as far as the disk took it; the others remove it.
TEST_F(ImageWriter, AFullDiskFailsEveryWriter) {
  OwnedImage image;
  ASSERT_EQ(BaseImage_CreateXrgb8(64, 64, &image.image), 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) BaseImage_SetPixelRgba(&image.image, x, y, x * 4, y * 4, (x ^ y) * 4, 255);
  OwnedImage small;
  ASSERT_EQ(BaseImage_CreateXrgb8(1, 1, &small.image), 0);
  // The second level is a single pixel of four bytes and is filled with zeros up to 8, so a disk
  // that is one byte short fails within that filling.
  BASEIMAGE chain[2] = {image.image, small.image};
  struct Writer {
    const char* name;
    const wchar_t* path;
    std::function<int(const wchar_t*)> save;
    // Whether a failed save leaves the part that was written, as the codec writers do, or removes
    // its file.
    bool keepsPart;
  };
  const Writer writers[] = {
      {"bmp", L"full.bmp", [&](const wchar_t* p) { return BaseImage_SaveBmp(p, &image.image); }, false},
      {"dds", L"full.dds", [&](const wchar_t* p) { return BaseImage_SaveDds(p, &image.image, 0, 1); }, false},
      {"dds chain", L"chain.dds", [&](const wchar_t* p) { return BaseImage_SaveDds(p, chain, 0, 2); }, false},
      {"png", L"full.png", [&](const wchar_t* p) { return BaseImage_SavePng(p, &image.image, 0); }, true},
      {"jpeg", L"full.jpg", [&](const wchar_t* p) { return BaseImage_SaveJpeg(p, &image.image, 90, 0); }, true},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    // The first save runs on the real disk to learn the full size, from which the limits below are
    // worked out.
    ASSERT_EQ(w.save(w.path), 0);
    // A missing file counts as 0 bytes, so the check below stops the test before any limit is
    // derived from it.
    const DWORD whole = GetFileAttributesW(w.path) == INVALID_FILE_ATTRIBUTES ? 0 : [&] {
      WIN32_FILE_ATTRIBUTE_DATA data{};
      GetFileAttributesExW(w.path, GetFileExInfoStandard, &data);
      return data.nFileSizeLow;
    }();
    ASSERT_GT(whole, 8u);
    // The complete file has to go, or the check after a failed save could find this one instead of
    // what that save left.
    DeleteFileW(w.path);
    // The disk fills in the header, in the data, and a byte before the end.
    for (const uint32_t room : {uint32_t{0}, uint32_t{5}, static_cast<uint32_t>(whole / 2),
                                static_cast<uint32_t>(whole - 1)}) {
      SCOPED_TRACE(room);
      {
        // The inner block ends the full disk right after the save, so the real write function is
        // back before the result is examined.
        FullDisk disk(room);
        EXPECT_EQ(w.save(w.path), -1);
      }
      WIN32_FILE_ATTRIBUTE_DATA left{};
      if (w.keepsPart) {
        ASSERT_TRUE(GetFileAttributesExW(w.path, GetFileExInfoStandard, &left));
        // The size equals the room exactly: everything the disk accepted stays in the file, and
        // writes attempted after the failure add nothing. With no room at all an empty file
        // remains.
        EXPECT_EQ(left.nFileSizeLow, room);
        DeleteFileW(w.path);
      } else {
        EXPECT_FALSE(GetFileAttributesExW(w.path, GetFileExInfoStandard, &left));
      }
    }
  }
}

// A disk that refuses one write call whole (by its order among the calls) and takes every other;
// it remembers where the refused bytes would have gone.
class OneRefusedWrite {
 public:
  // The position starts at 1, as calls_ is raised before the comparison. Offset and size are
  // cleared here because they outlive the previous instance.
  explicit OneRefusedWrite(int refused) {
    EnsureWinApiBound();
    saved_ = WinApi.WriteFileFunc;
    refused_ = refused;
    calls_ = 0;
    offset_ = 0;
    size_ = 0;
    WinApi.WriteFileFunc = Write;
  }
  ~OneRefusedWrite() { WinApi.WriteFileFunc = saved_; }
  OneRefusedWrite(const OneRefusedWrite&) = delete;
  OneRefusedWrite& operator=(const OneRefusedWrite&) = delete;
  // These are static so that a test can read them after the object is gone and the real write
  // function is back in place.
  static size_t offset() { return offset_; }
  static size_t size() { return size_; }

 private:
  static BOOL WINAPI Write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    // With refused_ at 3, calls 1 and 2 add their bytes to offset_, call 3 records its size and
    // stores nothing, and later calls go through without moving offset_.
    if (++calls_ == refused_) {
      size_ = size;
      if (written) *written = 0;
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
    DWORD done = 0;
    const BOOL ok = saved_(file, data, size, &done, overlapped);
    if (calls_ < refused_) offset_ += done;
    if (written) *written = done;
    return ok;
  }
  static inline decltype(WinApi.WriteFileFunc) saved_ = nullptr;
  static inline int refused_ = 0, calls_ = 0;
  static inline size_t offset_ = 0, size_ = 0;
};

// A refused write does not stop the codec: every later byte still reaches the file, and the save
// fails.
TEST_F(ImageWriter, TheCodecWritersWriteOnPastARefusedWrite) {
  OwnedImage image;
  ASSERT_EQ(BaseImage_CreateXrgb8(160, 120, &image.image), 0);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x)
      BaseImage_SetPixelRgba(&image.image, x, y, (x * 37 + y * 11) & 0xFF, (x * y) & 0xFF, (x ^ (y * 5)) & 0xFF, 255);
  struct Case {
    const char* name;
    const wchar_t* path;
    bool png;
    int refused;
  };
  const Case cases[] = {
      {"png, its first write", L"w.png", true, 1},
      {"png, a write in the middle", L"w.png", true, 6},
      {"jpeg, its first block", L"w.jpg", false, 1},
      {"jpeg, a block in the middle", L"w.jpg", false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto save = [&] {
      return c.png ? BaseImage_SavePng(c.path, &image.image, 6) : BaseImage_SaveJpeg(c.path, &image.image, 95, 0);
    };
    // This undisturbed save is the reference. The comparison rests on both saves producing the
    // same bytes in the same sequence of writes, so that the recorded offset also holds for this
    // file.
    ASSERT_EQ(save(), 0);
    const char* narrow = c.png ? "w.png" : "w.jpg";
    const Bytes whole = ReadBytes(narrow);
    DeleteFileW(c.path);
    {
      OneRefusedWrite disk(c.refused);
      EXPECT_EQ(save(), -1);
    }
    // The size stays 0 if the save made fewer calls than the refused position, so this proves that
    // a write was really refused.
    ASSERT_GT(OneRefusedWrite::size(), 0u);
    // Bytes have to follow the refused ones, or the test could not show that the codec went on
    // writing.
    ASSERT_LT(OneRefusedWrite::offset() + OneRefusedWrite::size(), whole.size()) << "the refused write was the last";
    // The expected file is the reference with the refused piece cut out and the ends joined. With
    // offset 8 and size 4, it would be bytes 0 to 7 followed by byte 12 onwards.
    Bytes expected(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(OneRefusedWrite::offset()));
    expected.insert(expected.end(), whole.begin() + static_cast<std::ptrdiff_t>(OneRefusedWrite::offset() + OneRefusedWrite::size()),
                    whole.end());
    EXPECT_EQ(ReadBytes(narrow), expected);
    DeleteFileW(c.path);
  }
}

// libjpeg's own words for what it refused go out before the save fails.
TEST_F(ImageWriter, AJpegTheCodecRefusesEmitsTheCodecsMessage) {
  OwnedImage source;
  ASSERT_EQ(BaseImage_CreateXrgb8(70000, 1, &source.image), 0);
  BaseImage_Fill(&source.image, 1, 2, 3, 255);
  ::testing::internal::CaptureStderr();
  // The result is kept and checked once the capture has ended, so only the save itself runs while
  // stderr is held back.
  const int result = BaseImage_SaveJpeg(L"wide.jpg", &source.image, 80, 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, -1);
  EXPECT_NE(said.find("Maximum supported image dimension is 65500 pixels"), std::string::npos) << said;
}

TEST_F(ImageWriter, TheCodecWritersTakeACharPathBeforeTheWideOne) {
  OwnedImage source;
  ASSERT_EQ(BaseImage_CreateXrgb8(3, 3, &source.image), 0);
  BaseImage_Fill(&source.image, 10, 20, 30, 255);
  // Both paths are given, and the file may appear only under the first. The wide name is used when
  // no char path is there to take its place.
  ASSERT_EQ(WritePngImage("char.png", L"wide.png", &source.image, 1), 0);
  ASSERT_EQ(WriteJpegImage("char.jpg", L"wide.jpg", &source.image, 75, 0), 0);
  EXPECT_TRUE(imagefile::Exists("char.png"));
  EXPECT_TRUE(imagefile::Exists("char.jpg"));
  EXPECT_FALSE(imagefile::Exists("wide.png"));
  EXPECT_FALSE(imagefile::Exists("wide.jpg"));
}

}  // namespace
