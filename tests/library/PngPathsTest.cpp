// Both PNG paths of the loader against libpng's own decode of the same files: every colour type and
// bit depth, keys and palette transparency, interlacing, each filter type alone and mixed, widths
// that end inside a group of pixels the unfiltering takes at once. Also the library's inflater
// against zlib's on intact, cut and damaged streams: the same bytes where zlib succeeds, a refusal
// wherever zlib refuses.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ImageFileSupport.h"
#include "ImageFixtures.h"
#include "RiZovuVuruz.h"
#include "VdImageLoad.h"
#include "VdInflate.h"

namespace {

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

// ---- the inflater --------------------------------------------------------------------------------

// zlib's answer: the data when the stream ends with a good check after exactly `size` bytes.
bool ZlibInflate(const Bytes& in, size_t size, Bytes* out) {
  out->assign(size + 1, 0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(out->size());
  const int result = inflate(&z, Z_FINISH);
  const bool ok = result == Z_STREAM_END && z.total_out == size;
  inflateEnd(&z);
  out->resize(size);
  return ok;
}

// Damage that still decodes gets the check value of what it decodes to, so the two inflaters are
// compared on the codes themselves and not only on a checksum that fails either way.
void FixCheckValue(Bytes* stream, size_t size) {
  if (stream->size() < 2) return;
  Bytes out(size + 1);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return;
  z.next_in = stream->data() + 2;
  z.avail_in = static_cast<uInt>(stream->size() - 2);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const bool decodes = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == size;
  const size_t end = 2 + z.total_in;
  inflateEnd(&z);
  if (!decodes) return;
  const uint32_t sum = static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), out.data(), static_cast<uInt>(size)));
  stream->resize(std::max(stream->size(), end + 4));
  for (int i = 0; i < 4; ++i) (*stream)[end + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
}

Bytes Deflate(const Bytes& data, int level, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Picture-like data: runs, repeats at short and long distances, and noise.
Bytes Sampledata(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes d;
  while (d.size() < size) {
    const int kind = static_cast<int>(rng() % 4);
    const size_t run = 1 + rng() % 300;
    for (size_t i = 0; i < run && d.size() < size; ++i) {
      if (kind == 0) d.push_back(static_cast<uint8_t>(rng()));
      if (kind == 1) d.push_back(static_cast<uint8_t>(run));
      if (kind == 2) d.push_back(d.size() >= 3 ? d[d.size() - 3] : 7);
      if (kind == 3) d.push_back(d.size() >= 1000 ? d[d.size() - 1000 + i % 5] : 9);
    }
  }
  return d;
}

TEST(PngPaths, TheInflaterAgreesWithZlibOnIntactCutAndDamagedStreams) {
  struct Coding {
    int level, strategy;
  };
  const Coding codings[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
                            {9, Z_FILTERED},         {6, Z_HUFFMAN_ONLY},   {6, Z_RLE},
                            {6, Z_FIXED}};
  std::mt19937 rng(61);
  int accepted = 0, refused = 0;
  for (size_t size : {size_t{1}, size_t{300}, size_t{70000}})
    for (const Coding& coding : codings) {
      SCOPED_TRACE("size " + std::to_string(size) + ", level " + std::to_string(coding.level) + ", strategy " +
                   std::to_string(coding.strategy));
      const Bytes data = Sampledata(size, static_cast<uint32_t>(size));
      const Bytes stream = Deflate(data, coding.level, coding.strategy);
      Bytes out(size);
      ASSERT_TRUE(InflateZlibExact(stream.data(), stream.size(), out.data(), size));
      ASSERT_EQ(out, data);
      EXPECT_FALSE(InflateZlibExact(stream.data(), stream.size(), out.data(), size - 1)) << "one byte too few";
      Bytes larger(size + 1);
      EXPECT_FALSE(InflateZlibExact(stream.data(), stream.size(), larger.data(), size + 1)) << "one byte too many";
      for (size_t cut = 0; cut < stream.size(); cut += 1 + stream.size() / 50)
        EXPECT_FALSE(InflateZlibExact(stream.data(), cut, out.data(), size)) << "cut to " << cut;
      for (int trial = 0; trial < 300; ++trial) {
        Bytes damaged = stream;
        const int flips = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < flips; ++i) damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        FixCheckValue(&damaged, size);
        Bytes expected;
        const bool zlibTakesIt = ZlibInflate(damaged, size, &expected);
        Bytes got(size);
        const bool taken = InflateZlibExact(damaged.data(), damaged.size(), got.data(), size);
        ASSERT_EQ(taken, zlibTakesIt) << "trial " << trial;
        if (taken) {
          ASSERT_EQ(got, expected) << "trial " << trial;
          ++accepted;
        } else {
          ++refused;
        }
      }
    }
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0) << "no damage left a stream that decodes";
}

}  // namespace
