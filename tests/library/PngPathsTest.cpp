// Both PNG paths of the loader against libpng's own decode of the same files: every colour type and
// bit depth, keys and palette transparency, interlacing, each filter type alone and mixed, widths
// that end inside a group of pixels the unfiltering takes at once.
#include <windows.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ImageFileSupport.h"
#include "ImageFixtures.h"
#include "KeptFixture.h"
#include "LogCapture.h"
#include "RiZovuVuruz.h"
#include "VdImageLoad.h"
#include "VdMemory.h"
#include "VdMemoryPeak.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using imagefile::Bytes;
using imagefile::OwnedImage;

struct PngKind {
  int colorType, depth;
  bool trns, interlaced;
  int width, height;
};

// A sample of `depth` bits for pixel (x, y), channel k: varied enough to exercise every filter.
// Keyed 16-bit files repeat the high byte in the low one, so the key matches the same pixels
// whether it is compared on both bytes (libpng) or on the high byte the player keeps.
uint16_t Sample(const PngKind& kind, int x, int y, int k) {
  const uint32_t v = static_cast<uint32_t>(x * 37 + y * 101 + k * 59 + (x * y) % 7 * 13 + (x / 3 + y / 2) % 2 * 90);
  if (kind.depth < 8) return static_cast<uint16_t>((x + y * 3 + k) % (1 << kind.depth));
  if (kind.depth == 8) return static_cast<uint16_t>(v & 0xFF);
  if (kind.trns) return static_cast<uint16_t>((v & 0xFF) * 257);
  return static_cast<uint16_t>(v * 2654435761u >> 16);
}

int Channels(int colorType) { return colorType == 0 || colorType == 3 ? 1 : colorType == 4 ? 2 : colorType == 2 ? 3 : 4; }

Bytes WritePng(const PngKind& kind, int filters) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  imagefix::WritePngInto(png, out);
  png_set_IHDR(png, info, kind.width, kind.height, kind.depth, kind.colorType,
               kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_color palette[256];
  uint8_t alphas[256];
  for (int i = 0; i < 256; ++i) {
    palette[i] = {static_cast<png_byte>(i * 3), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 11)};
    alphas[i] = static_cast<uint8_t>(i * 29);
  }
  const int entries = 1 << (kind.depth < 8 ? kind.depth : 8);
  if (kind.colorType == 3) png_set_PLTE(png, info, palette, entries);
  png_color_16 key{};
  key.gray = Sample(kind, 1, 0, 0);
  key.red = Sample(kind, 2, 1, 0);
  key.green = Sample(kind, 2, 1, 1);
  key.blue = Sample(kind, 2, 1, 2);
  // A palette's transparency list shorter than the palette: the rest stays opaque.
  if (kind.trns) png_set_tRNS(png, info, alphas, kind.colorType == 3 ? entries / 2 + 1 : 0, &key);
  png_write_info(png, info);
  const int channels = Channels(kind.colorType);
  const size_t rowBytes = (static_cast<size_t>(kind.width) * channels * kind.depth + 7) / 8;
  std::vector<Bytes> rows(kind.height, Bytes(rowBytes));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < kind.height; ++y) {
    for (int x = 0; x < kind.width; ++x)
      for (int k = 0; k < channels; ++k) {
        const uint16_t v = Sample(kind, x, y, k);
        const int index = x * channels + k;
        if (kind.depth == 16) {
          rows[y][2 * index] = static_cast<uint8_t>(v >> 8);
          rows[y][2 * index + 1] = static_cast<uint8_t>(v);
        } else if (kind.depth == 8) {
          rows[y][index] = static_cast<uint8_t>(v);
        } else {
          const int bit = index * kind.depth;
          rows[y][bit / 8] |= static_cast<uint8_t>(v << (8 - kind.depth - bit % 8));
        }
      }
    pointers.push_back(rows[y].data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// libpng's decode to 8-bit RGBA: palettes and keys expanded to alpha, 16-bit samples cut to their
// high bytes, grey spread to three channels, an opaque alpha added where the file has none.
std::vector<uint32_t> LibpngArgb(const Bytes& file, int* width, int* height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  struct Reader {
    const Bytes* file;
    size_t at;
  } reader{&file, 0};
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, png_size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    std::memcpy(data, r->file->data() + r->at, length);
    r->at += length;
  });
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *width = static_cast<int>(png_get_image_width(png, info));
  *height = static_cast<int>(png_get_image_height(png, info));
  std::vector<uint8_t> rgba(static_cast<size_t>(*width) * *height * 4);
  std::vector<png_bytep> rows;
  for (int y = 0; y < *height; ++y) rows.push_back(rgba.data() + static_cast<size_t>(y) * *width * 4);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::vector<uint32_t> argb(rgba.size() / 4);
  for (size_t i = 0; i < argb.size(); ++i)
    argb[i] = static_cast<uint32_t>(rgba[4 * i + 3]) << 24 | rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
  return argb;
}

// A format without alpha reads as opaque (a palette without transparency keeps alpha 0 in its
// entries, which drawing ignores).
uint32_t PixelArgb(BASEIMAGE& image, int x, int y) {
  int r = 0, g = 0, b = 0, a = 255;
  BaseImage_GetPixelRgba(&image, x, y, &r, &g, &b, &a);
  if (image.colorFormat.alphaBits == 0) a = 255;
  return static_cast<uint32_t>(a) << 24 | r << 16 | g << 8 | b;
}

using Reader = int (*)(StreamSource*, BASEIMAGE*, int);

int ReadWith(Reader reader, const Bytes& file, BASEIMAGE* image) {
  MemStream* mem = MemStreamOpen(file.data(), file.size());
  StreamSource stream{*GetMemStreamOps(), mem};
  const int result = reader(&stream, image, 0);
  MemStreamClose(mem);
  return result;
}

void ExpectSamePixels(BASEIMAGE& image, const std::vector<uint32_t>& expected, int width, int height) {
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  int mismatches = 0;
  for (int y = 0; y < height && mismatches < 5; ++y)
    for (int x = 0; x < width && mismatches < 5; ++x) {
      const uint32_t want = expected[static_cast<size_t>(y) * width + x], got = PixelArgb(image, x, y);
      if (got != want) {
        ++mismatches;
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", libpng gives " << want;
      }
    }
}

const PngKind kKinds[] = {
    {0, 1, false, false, 37, 9},  {0, 2, false, false, 13, 7},  {0, 4, false, false, 33, 6},
    {0, 8, false, false, 35, 8},  {0, 16, false, false, 19, 5}, {0, 1, true, false, 21, 4},
    {0, 4, true, false, 9, 5},    {0, 8, true, false, 31, 6},   {0, 16, true, false, 7, 6},
    {2, 8, false, false, 37, 7},  {2, 16, false, false, 17, 5}, {2, 8, true, false, 23, 6},
    {2, 16, true, false, 11, 4},  {3, 1, false, false, 29, 5},  {3, 2, true, false, 15, 5},
    {3, 4, true, false, 27, 4},   {3, 8, false, false, 41, 6},  {3, 8, true, false, 33, 7},
    {4, 8, false, false, 21, 6},  {4, 16, false, false, 9, 5}, {6, 8, false, false, 1, 5},
    {6, 8, false, false, 3, 4},   {6, 8, false, false, 39, 9},  {6, 16, false, false, 13, 6},
    {6, 8, false, true, 19, 11},  {3, 4, true, true, 10, 9},    {0, 2, false, true, 9, 9},
    {2, 16, true, true, 7, 13},
};
const int kFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                        PNG_ALL_FILTERS};

TEST(PngPaths, BothReadersGiveLibpngsPixelsForEveryKindAndFilter) {
  for (const PngKind& kind : kKinds)
    for (int filters : kFilters) {
      SCOPED_TRACE("colour type " + std::to_string(kind.colorType) + ", " + std::to_string(kind.depth) + " bits" +
                   (kind.trns ? ", tRNS" : "") + (kind.interlaced ? ", interlaced" : "") + ", " +
                   std::to_string(kind.width) + "x" + std::to_string(kind.height) + ", filters " +
                   std::to_string(filters));
      const Bytes file = WritePng(kind, filters);
      int width = 0, height = 0;
      const std::vector<uint32_t> expected = LibpngArgb(file, &width, &height);
      {
        SCOPED_TRACE("the in-memory decoder");
        OwnedImage image;
        // Interlaced data is left to libpng.
        ASSERT_EQ(ReadWith(ReadPngImageInMemory, file, &image.image), kind.interlaced ? -1 : 0);
        if (!kind.interlaced) ExpectSamePixels(image.image, expected, width, height);
      }
      {
        SCOPED_TRACE("the libpng reader");
        OwnedImage image;
        ASSERT_EQ(ReadWith(ReadPngImageLib, file, &image.image), 0);
        ExpectSamePixels(image.image, expected, width, height);
      }
      {
        SCOPED_TRACE("the loader");
        OwnedImage image;
        ASSERT_EQ(LoadImageDefault(nullptr, file.data(), static_cast<int>(file.size()), 1, 0, 0, 0, &image.image,
                                   nullptr, nullptr),
                  0);
        ExpectSamePixels(image.image, expected, width, height);
      }
    }
}

// ---- rows of one sample a pixel, filtered here ---------------------------------------------------

// The predictor as the format defines it, written plainly.
int PlainPredictor(int filter, int a, int b, int c) {
  if (filter == 1) return a;
  if (filter == 2) return b;
  if (filter == 3) return (a + b) / 2;
  if (filter != 4) return 0;
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Packed rows (without filter bytes) filtered row by row with filterOf(y), byte distance `distance`.
Bytes FilterRows(const std::vector<Bytes>& rows, int distance, int (*filterOf)(int)) {
  Bytes filtered;
  for (size_t y = 0; y < rows.size(); ++y) {
    const int filter = filterOf(static_cast<int>(y));
    filtered.push_back(static_cast<uint8_t>(filter));
    for (size_t i = 0; i < rows[y].size(); ++i) {
      const int a = i >= static_cast<size_t>(distance) ? rows[y][i - distance] : 0;
      const int b = y > 0 ? rows[y - 1][i] : 0;
      const int c = y > 0 && i >= static_cast<size_t>(distance) ? rows[y - 1][i - distance] : 0;
      filtered.push_back(static_cast<uint8_t>(rows[y][i] - PlainPredictor(filter, a, b, c)));
    }
  }
  return filtered;
}

// Grey and palette rows of every depth and widths around the groups of pixels and rows the
// unfiltering takes at once, each filter alone and the five mixed from row to row (so rows of a
// group differ), the samples partly noise and partly the extremes where predictors tie and sums
// wrap. Both readers must give back the samples the rows were made from: grey scaled to 8 bits
// (16-bit samples by their high byte), palette indices as they are.
TEST(PngPaths, OneSampleRowsOfEveryFilterDepthAndWidthComeBackAsWritten) {
  struct Pattern {
    const char* name;
    int (*filterOf)(int);
  };
  const Pattern patterns[] = {{"None", [](int) { return 0; }},          {"Sub", [](int) { return 1; }},
                              {"Up", [](int) { return 2; }},            {"Avg", [](int) { return 3; }},
                              {"Paeth", [](int) { return 4; }},         {"mixed", [](int y) { return y * 3 % 5; }},
                              {"Paeth among others", [](int y) { return y % 7 == 3 ? 4 : y % 3; }}};
  struct Kind {
    int colorType, depth;
  };
  const Kind kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {3, 8}};
  constexpr int kHeight = 27;  // groups of sixteen and eight rows, and some left over
  static const uint8_t kExtremes[] = {0, 1, 127, 128, 254, 255};
  std::mt19937 rng(61);
  for (const Kind& kind : kinds)
    for (int width : {1, 2, 15, 16, 17, 33})
      for (const Pattern& pattern : patterns) {
        SCOPED_TRACE("colour type " + std::to_string(kind.colorType) + ", " + std::to_string(kind.depth) +
                     " bits, width " + std::to_string(width) + ", filters " + pattern.name);
        const int maxSample = (1 << std::min(kind.depth, 8)) - 1;
        std::vector<Bytes> rows;
        Bytes expected;
        for (int y = 0; y < kHeight; ++y) {
          Bytes row((static_cast<size_t>(width) * kind.depth + 7) / 8);
          for (int x = 0; x < width; ++x) {
            const int sample = (y % 4 == 1 ? kExtremes[rng() % 6] : rng() % 256) & maxSample;
            if (kind.depth == 16) {
              row[2 * x] = static_cast<uint8_t>(sample);
              row[2 * x + 1] = static_cast<uint8_t>(rng());
            } else {
              const int bit = x * kind.depth;
              row[bit / 8] |= static_cast<uint8_t>(sample << (8 - kind.depth - bit % 8));
            }
            expected.push_back(static_cast<uint8_t>(kind.colorType == 3 ? sample : sample * 255 / maxSample));
          }
          rows.push_back(row);
        }
        imagefix::PngLayout layout{width, kHeight, kind.depth, kind.colorType,
                                 FilterRows(rows, kind.depth == 16 ? 2 : 1, pattern.filterOf), {}, {}};
        if (kind.colorType == 3) layout.plte.assign(256 * 3, 0x40);
        const Bytes file = imagefix::Png(layout);
        for (Reader reader : {Reader(ReadPngImageInMemory), Reader(ReadPngImageLib)}) {
          SCOPED_TRACE(reader == ReadPngImageLib ? "the libpng reader" : "the in-memory decoder");
          OwnedImage image;
          ASSERT_EQ(ReadWith(reader, file, &image.image), 0);
          ASSERT_EQ(image.image.colorFormat.bytesPerPixel, 1);
          Bytes got;
          for (int y = 0; y < kHeight; ++y) got.insert(got.end(), image.Row(y), image.Row(y) + width);
          for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "pixel " << i % width << "," << i / width;
        }
      }
}


// Damaged files found by fuzzing: a row whose filter type is 5 and a transparency chunk whose CRC
// fails. The in-memory decoder checks no CRC: it reads the first (the row's bytes as they stand)
// and keys the second by its chunk as it stands (grey 1 of the 1-bit picture transparent), where
// libpng drops the key.
TEST(PngPaths, DamagedRowsAndKeysAreTakenAsTheyStand) {
  const Bytes filter5 = vdtest::ReadKeptFixture("library/hostile/png-diff--filter5-grey8.png");
  const Bytes badKey = vdtest::ReadKeptFixture("library/hostile/png-diff--trns-bad-crc-grey1.png");
  ASSERT_EQ(filter5.size(), 101u);
  ASSERT_EQ(badKey.size(), 94u);
  const auto load = [](const Bytes& file, BASEIMAGE* image) {
    return LoadImageDefault(nullptr, file.data(), static_cast<int>(file.size()), 1, 0, 0, 0, image, nullptr, nullptr);
  };
  {
    OwnedImage image;
    EXPECT_EQ(ReadWith(ReadPngImageInMemory, filter5, &image.image), 0);
    OwnedImage loaded;
    EXPECT_EQ(load(filter5, &loaded.image), 0);
  }
  OwnedImage keyed;
  ASSERT_EQ(ReadWith(ReadPngImageInMemory, badKey, &keyed.image), 0);
  EXPECT_EQ(keyed.image.colorFormat.alphaBits, 8);
  OwnedImage loaded;
  ASSERT_EQ(load(badKey, &loaded.image), 0);
  int width = 0, height = 0;
  std::vector<uint32_t> expected = LibpngArgb(badKey, &width, &height);
  for (uint32_t& v : expected)
    if ((v & 0xFFFFFFu) == 0xFFFFFFu) v &= 0xFFFFFFu;
  ExpectSamePixels(keyed.image, expected, width, height);
  ExpectSamePixels(loaded.image, expected, width, height);
}

// The decoder's picture is a block of exactly pitch x height bytes under the decoder's own name,
// whatever it inflated on the way: a 5 x 1 RGB picture holds 15 bytes.
TEST(PngPaths, ThePictureIsABlockOfItsOwnSize) {
  Bytes row(16, 0x42);
  row[0] = 0;  // no filter
  const Bytes file = imagefix::Png({5, 1, 8, 2, row});
  OwnedImage image;
  ASSERT_EQ(ReadWith(ReadPngImageInMemory, file, &image.image), 0);
  EXPECT_EQ(image.image.pitch, 15);
  vdtest::LogCapture log;
  DumpTrackedAllocs();
  EXPECT_TRUE(vdtest::DumpHasBlock(log.Text(), "RoRevUVor", 15)) << log.Text();
}

// While it decodes, the decoder holds the picture and the inflated rows and no other block, whatever
// filter its rows name (Up, Average and Paeth on the first row have no row above them): a 5 x 2 RGB
// picture takes 30 + 32 bytes at its most, a 16 x 8 grey one 128 + 136. Both come out as libpng
// reads them.
TEST(PngPaths, DecodingHoldsThePictureAndTheInflatedRowsAlone) {
  struct Case {
    int width, height, colorType, channels;
  };
  for (const Case& c : {Case{5, 2, 2, 3}, Case{16, 8, 0, 1}})
    for (int filter = 0; filter <= 4; ++filter) {
      SCOPED_TRACE(::testing::Message() << "colour type " << c.colorType << ", filter " << filter);
      const int rowBytes = c.width * c.channels;
      Bytes rows;
      for (int y = 0; y < c.height; ++y) {
        rows.push_back(static_cast<uint8_t>(filter));
        for (int i = 0; i < rowBytes; ++i) rows.push_back(static_cast<uint8_t>(i * 29 + y * 71 + 200));
      }
      const Bytes file = imagefix::Png({c.width, c.height, 8, c.colorType, rows});
      int width = 0, height = 0;
      const std::vector<uint32_t> expected = LibpngArgb(file, &width, &height);
      OwnedImage image;
      TakeTrackedAllocPeak();
      const size_t live = GetTrackedAllocTotal();
      ASSERT_EQ(ReadWith(ReadPngImageInMemory, file, &image.image), 0);
      // The memory stream's record is the only other block the read takes.
      const size_t picture = static_cast<size_t>(rowBytes) * c.height, inflated = size_t{1 + rowBytes} * c.height;
      EXPECT_EQ(TakeTrackedAllocPeak() - live, sizeof(MemStream) + picture + inflated);
      ExpectSamePixels(image.image, expected, width, height);
    }
}

// libpng decodes into a block of its own, copied into the picture's block; a layout of 4 bytes a
// pixel is then converted into a new block, the old one freed after. A 100 x 1 grey picture with
// alpha: its 200 bytes and the 400 of the conversion are live together, and nothing else.
TEST(PngPaths, TheLibpngReaderConvertsIntoANewBlock) {
  Bytes rows{0};
  for (int x = 0; x < 100; ++x) {
    rows.push_back(static_cast<uint8_t>(x * 3));
    rows.push_back(static_cast<uint8_t>(255 - x));
  }
  const Bytes file = imagefix::Png({100, 1, 8, 4, rows});
  int width = 0, height = 0;
  const std::vector<uint32_t> expected = LibpngArgb(file, &width, &height);
  OwnedImage image;
  TakeTrackedAllocPeak();
  const size_t live = GetTrackedAllocTotal();
  ASSERT_EQ(ReadWith(ReadPngImageLib, file, &image.image), 0);
  EXPECT_EQ(TakeTrackedAllocPeak() - live, sizeof(MemStream) + 200 + 400);
  EXPECT_EQ(image.image.pitch, 400);
  ExpectSamePixels(image.image, expected, width, height);
}

// Only the first 13 bytes of a header chunk are read: a 14-byte IHDR (its CRC made to match, as
// no CRC is checked anyway) decodes as the 13-byte one does.
TEST(PngPaths, AHeaderChunkLongerThan13BytesIsReadFromItsFirst13) {
  const Bytes plain = imagefix::Png({2, 2, 8, 0, Bytes{0, 10, 20, 0, 30, 40}});
  Bytes longer(plain.begin(), plain.begin() + 8);
  longer.insert(longer.end(), {0, 0, 0, 14});
  longer.insert(longer.end(), plain.begin() + 12, plain.begin() + 12 + 4 + 13);
  longer.push_back(0x77);
  longer.insert(longer.end(), {0, 0, 0, 0});  // a CRC nobody reads
  longer.insert(longer.end(), plain.begin() + 8 + 25, plain.end());
  OwnedImage a, b;
  ASSERT_EQ(ReadWith(ReadPngImageInMemory, plain, &a.image), 0);
  ASSERT_EQ(ReadWith(ReadPngImageInMemory, longer, &b.image), 0);
  ASSERT_EQ(b.image.width, 2);
  ASSERT_EQ(b.image.height, 2);
  EXPECT_EQ(std::memcmp(a.image.pixels, b.image.pixels, 4), 0);
}

// Rows whose filter byte names no filter (5 and 255) among Up rows: their bytes are the picture as
// they stand, and the Up row below adds to them. Grey of 2 and 8 bits, RGB and RGBA, over enough
// rows for the groups of rows unfiltered at once.
TEST(PngPaths, RowsOfAnUnknownFilterAreTakenAsTheyStand) {
  struct Kind {
    const char* name;
    int colorType, depth, channels;
  };
  const Kind kinds[] = {{"grey 2", 0, 2, 1}, {"grey 8", 0, 8, 1}, {"RGB 8", 2, 8, 3}, {"RGBA 8", 6, 8, 4}};
  constexpr int kWidth = 7, kHeight = 37;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const int rowBytes = (kWidth * kind.channels * kind.depth + 7) / 8;
    // The reconstructed bytes of each row, then the file's rows with their filter bytes.
    std::vector<Bytes> plain(kHeight, Bytes(rowBytes));
    Bytes filtered;
    for (int y = 0; y < kHeight; ++y) {
      const int filter = y % 2 == 0 ? 2 : y % 4 == 1 ? 5 : 255;
      filtered.push_back(static_cast<uint8_t>(filter));
      for (int i = 0; i < rowBytes; ++i) {
        const uint8_t stored = static_cast<uint8_t>(i * 41 + y * 23 + (i * y) % 5 * 50);
        filtered.push_back(stored);
        plain[y][i] = filter == 2 ? static_cast<uint8_t>(stored + (y > 0 ? plain[y - 1][i] : 0)) : stored;
      }
    }
    const Bytes file = imagefix::Png({kWidth, kHeight, kind.depth, kind.colorType, filtered});
    OwnedImage image;
    ASSERT_EQ(ReadWith(ReadPngImageInMemory, file, &image.image), 0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int k = 0; k < kind.channels; ++k) {
          int want;
          if (kind.depth == 2) {
            want = (plain[y][x / 4] >> (6 - x % 4 * 2) & 3) * 85;
          } else {
            want = plain[y][x * kind.channels + k];
          }
          // Colour comes out as blue, green, red (alpha).
          const int at = kind.channels >= 3 && k < 3 ? 2 - k : k;
          const int got = image.image.pixels == nullptr
                              ? -1
                              : static_cast<const uint8_t*>(image.image.pixels)[y * image.image.pitch +
                                                                                x * image.image.colorFormat.bytesPerPixel + at];
          ASSERT_EQ(got, want) << "pixel " << x << "," << y << " channel " << k;
        }
  }
}

// A picture of 40,000 pixels a side is an ordinary PNG: both readers take it whole.
TEST(PngPaths, PicturesOfSidesAbove32768AreRead) {
  struct Case {
    int width, height;
  };
  for (const Case& c : {Case{40000, 1}, Case{1, 40000}, Case{33000, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    Bytes rows;
    for (int y = 0; y < c.height; ++y) {
      rows.push_back(0);
      for (int x = 0; x < c.width; ++x) rows.push_back(static_cast<uint8_t>(x * 7 + y * 13));
    }
    const Bytes file = imagefix::Png({c.width, c.height, 8, 0, rows});
    for (Reader reader : {ReadPngImageInMemory, ReadPngImageLib}) {
      OwnedImage image;
      ASSERT_EQ(ReadWith(reader, file, &image.image), 0);
      ASSERT_EQ(image.image.width, c.width);
      ASSERT_EQ(image.image.height, c.height);
      const auto* pixels = static_cast<const uint8_t*>(image.image.pixels);
      const int bytes = image.image.colorFormat.bytesPerPixel;
      const int x = c.width - 1, y = c.height - 1;
      EXPECT_EQ(pixels[y * image.image.pitch + x * bytes], static_cast<uint8_t>(x * 7 + y * 13));
    }
  }
}

// Nor has its pixel count a limit of its own: 20,000 x 20,000 blank rows deflate to 49 KB, every row
// of them present, and both readers give the picture's size.
TEST(PngPaths, PicturesOfMoreThan16384SquaredPixelsAreTaken) {
  const int side = 20000;
  const Bytes file = imagefix::Png({side, side, 1, 0, Bytes(static_cast<size_t>(side) * (1 + side / 8), 0)});
  for (Reader reader : {ReadPngImageInMemory, ReadPngImageLib}) {
    MemStream* mem = MemStreamOpen(file.data(), file.size());
    StreamSource stream{*GetMemStreamOps(), mem};
    OwnedImage image;
    EXPECT_EQ(reader(&stream, &image.image, 1), 0);
    EXPECT_EQ(image.image.width, side);
    EXPECT_EQ(image.image.height, side);
    MemStreamClose(mem);
  }
}

// An interlaced 8-bit grey PNG whose every pixel holds 30 x its Adam7 pass, deflated a row at a
// time so the raw rows never exist at once.
Bytes InterlacedPassPng(int width, int height, int colorType) {
  static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  const int channels = colorType == 4 ? 2 : 1;
  z_stream z{};
  deflateInit(&z, 1);
  Bytes compressed, out(1 << 16), row;
  auto pump = [&](const Bytes& in, int flush) {
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      compressed.insert(compressed.end(), out.begin(), out.end() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in != 0));
  };
  for (int p = 0; p < 7; ++p) {
    const int passWidth = width > kPass[p][0] ? (width - kPass[p][0] + kPass[p][2] - 1) / kPass[p][2] : 0;
    const int passHeight = height > kPass[p][1] ? (height - kPass[p][1] + kPass[p][3] - 1) / kPass[p][3] : 0;
    if (passWidth == 0) continue;
    row.assign(1 + static_cast<size_t>(passWidth) * channels, 0);
    for (int x = 0; x < passWidth; ++x) {
      row[1 + x * channels] = static_cast<uint8_t>(30 * (p + 1));
      if (channels == 2) row[2 + x * channels] = 255;
    }
    for (int y = 0; y < passHeight; ++y) pump(row, Z_NO_FLUSH);
  }
  pump({}, Z_FINISH);
  deflateEnd(&z);
  imagefix::Out o;
  o.Raw({137, 80, 78, 71, 13, 10, 26, 10});
  imagefix::Out ihdr;
  ihdr.Be32(width).Be32(height).U8(8).U8(static_cast<uint32_t>(colorType)).U8(0).U8(0).U8(1);
  imagefix::Chunk(o, "IHDR", ihdr.b);
  imagefix::Chunk(o, "IDAT", compressed);
  imagefix::Chunk(o, "IEND", {});
  return o.b;
}

// libpng's reader bounds a picture by the layout it keeps: grey stays a byte a pixel, so 40000 x
// 15000 (600 MB) loads although 4 bytes a pixel would not fit an image's 32-bit size; grey with
// alpha is widened to 4 bytes a pixel, and that picture is refused before its rows are read (its
// data is only as long as the rows could inflate from).
TEST(PngPaths, TheLibpngReaderBoundsAPictureByTheLayoutItKeeps) {
  {
    // The load holds about 1.2 GB at its peak: where the machine cannot give that, the reader's
    // refusal is its own allocation failure and there is nothing to see.
    void* room = VirtualAlloc(nullptr, size_t{1300} << 20, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!room) GTEST_SKIP() << "1.3 GB cannot be had here";
    VirtualFree(room, 0, MEM_RELEASE);
    const Bytes grey = InterlacedPassPng(40000, 15000, 0);
    OwnedImage image;
    ASSERT_EQ(LoadImageDefault(nullptr, grey.data(), static_cast<int>(grey.size()), 1, 0, 0, 0, &image.image, nullptr,
                               nullptr),
              0);
    ASSERT_EQ(image.image.width, 40000);
    ASSERT_EQ(image.image.height, 15000);
    ASSERT_EQ(image.image.colorFormat.bytesPerPixel, 1);
    ASSERT_EQ(image.image.pitch, 40000);
    // A pixel of each pass, then the far corner (pass 7).
    const int at[8][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}, {39999, 14999}};
    for (int i = 0; i < 8; ++i) {
      const uint8_t* row = static_cast<const uint8_t*>(image.image.pixels) + int64_t{image.image.pitch} * at[i][1];
      EXPECT_EQ(row[at[i][0]], 30 * (i < 7 ? i + 1 : 7)) << at[i][0] << "," << at[i][1];
    }
  }
  imagefix::Out o;
  o.Raw({137, 80, 78, 71, 13, 10, 26, 10});
  imagefix::Out ihdr;
  ihdr.Be32(40000).Be32(15000).U8(8).U8(4).U8(0).U8(0).U8(1);
  imagefix::Chunk(o, "IHDR", ihdr.b);
  imagefix::Chunk(o, "IDAT", Bytes(1300000, 0x55));
  imagefix::Chunk(o, "IEND", {});
  OwnedImage image;
  EXPECT_EQ(ReadWith(ReadPngImageLib, o.b, &image.image), -1);
}


}  // namespace
