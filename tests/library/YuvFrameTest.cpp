// The six YUV frame converters and their six plane splitters, on frames built here in each layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <functional>
#include <vector>

#include "RiZovuVuruz.h"
#include "VdYuvFrame.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using Bytes = std::vector<uint8_t>;

using LumaAt = std::function<uint8_t(int, int)>;

// Ties a frame builder to the two functions under test, so each test is one loop over kLayouts.
// make has to write the byte order its converters read, and one U and one V fill the whole frame.
struct Layout {
  const char* name;
  int (*toXrgb)(const void*, int, int, BASEIMAGE*);
  int (*toPlanes)(const void*, int, int, void*, void*);
  Bytes (*make)(int w, int h, const LumaAt& y, uint8_t u, uint8_t v);
  bool rowPairs;  // chroma shared by two rows: an odd last row is left alone
};

// Luma comes row by row without padding; the chroma bytes after it start as zero for the caller to
// fill. An 8x4 NV12 frame gets 32 luma bytes plus 2 rows of 8, 48 in all.
Bytes Planar(int w, int h, const LumaAt& y, int chromaRows, int chromaBytes) {
  Bytes f;
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) f.push_back(y(x, r));
  f.resize(f.size() + static_cast<size_t>(chromaRows) * chromaBytes);
  return f;
}

// Works on its own copy of the frame. Pairs run on across row ends, and a lone last byte stays
// zero: NV11 at 7x3 has 9 chroma bytes, so 4 pairs are written.
Bytes Interleaved(Bytes f, size_t from, uint8_t first, uint8_t second) {
  for (size_t i = from; i + 1 < f.size(); i += 2) {
    f[i] = first;
    f[i + 1] = second;
  }
  return f;
}

// The template numbers are byte offsets inside the four bytes that two pixels share: Packed<1, 0,
// 3, 2> stores U, Y0, V, Y1. At an odd width the last column of each row stays zero.
template <int Y0, int U, int Y1, int V>
Bytes Packed(int w, int h, const LumaAt& y, uint8_t u, uint8_t v) {
  Bytes f(static_cast<size_t>(w) * h * 2);
  for (int r = 0; r < h; ++r)
    for (int k = 0; k < w / 2; ++k) {
      // Two bytes a pixel: at width 8, row 1, k 1 this is (8 + 2) * 2 = byte 20.
      uint8_t* p = f.data() + (static_cast<size_t>(r) * w + 2 * k) * 2;
      p[Y0] = y(2 * k, r);
      p[Y1] = y(2 * k + 1, r);
      p[U] = u;
      p[V] = v;
    }
  return f;
}

const Layout kLayouts[] = {
    {"NV11", Yuv_Nv11ToXrgb, Yuv_Nv11ToPlanes,
     [](int w, int h, const LumaAt& y, uint8_t u, uint8_t v) {
       // One U, V pair serves four pixels of a single row, hence w / 2 chroma bytes for each of
       // the h rows.
       return Interleaved(Planar(w, h, y, h, w / 2), static_cast<size_t>(w) * h, u, v);
     },
     false},
    {"NV12", Yuv_Nv12ToXrgb, Yuv_Nv12ToPlanes,
     [](int w, int h, const LumaAt& y, uint8_t u, uint8_t v) {
       // One U, V pair serves a block of 2x2 pixels, hence half the rows at full width.
       return Interleaved(Planar(w, h, y, h / 2, w), static_cast<size_t>(w) * h, u, v);
     },
     true},
    {"YV12", Yuv_Yv12ToXrgb, Yuv_Yv12ToPlanes,
     [](int w, int h, const LumaAt& y, uint8_t u, uint8_t v) {
       // Two separate quarter-size planes, V before U: at 8x4 V starts at byte 32 and U at byte
       // 40.
       Bytes f = Planar(w, h, y, 2 * (h / 2), w / 2);
       const size_t plane = static_cast<size_t>(w / 2) * (h / 2), at = static_cast<size_t>(w) * h;
       for (size_t i = 0; i < plane; ++i) {
         f[at + i] = v;
         f[at + plane + i] = u;
       }
       return f;
     },
     true},
    {"UYVY", Yuv_UyvyToXrgb, Yuv_UyvyToPlanes, Packed<1, 0, 3, 2>, false},
    {"YUY2", Yuv_Yuy2ToXrgb, Yuv_Yuy2ToPlanes, Packed<0, 1, 2, 3>, false},
    {"YVYU", Yuv_YvyuToXrgb, Yuv_YvyuToPlanes, Packed<0, 3, 2, 1>, false},
};

// Owns its image and prefills it with a value whose top byte is not 0xFF, so a pixel the converter
// skipped can't pass for a converted one.
struct Dest {
  BASEIMAGE image{};
  Dest(int w, int h) {
    BaseImage_CreateXrgb8(w, h, &image);
    std::fill_n(static_cast<uint32_t*>(image.pixels), image.pitch / 4 * h, 0xDEADBEEFu);
  }
  ~Dest() { BaseImage_Release(&image); }
  uint32_t At(int x, int y) const {
    // Rows are stepped in bytes by the pitch, which may be wider than w pixels; only then is x
    // counted in pixels.
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(image.pixels) + y * image.pitch)[x];
  }
};

TEST(YuvFrames, LumaLandsOnItsOwnPixelWithNeutralChroma) {
  const int w = 8, h = 4;
  // Runs from 16 to 240 without wrapping and gives each pixel a different value, so a swapped or
  // shifted pixel shows.
  const LumaAt luma = [](int x, int y) { return static_cast<uint8_t>(16 + x * 29 + y * 7); };
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const Bytes frame = l.make(w, h, luma, 128, 128);
    Dest dest(w, h);
    ASSERT_EQ(l.toXrgb(frame.data(), w, h, &dest.image), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(dest.At(x, y), 0xFF000000u | 0x010101u * luma(x, y)) << x << "," << y;
  }
}

struct ColourCase {
  uint8_t y, u, v;
  uint32_t xrgb;
};

// Y 16 must stay 0x10 and not turn black, which rules out a stretch from the limited video range.
TEST(YuvFrames, ChromaTermsClampAndKeepFullRange) {
  const ColourCase cases[] = {
      {255, 128, 128, 0xFFFFFFFFu}, {0, 128, 128, 0xFF000000u}, {16, 128, 128, 0xFF101010u},
      {128, 128, 255, 0xFFFF2580u},  // red clamped from 306, green 37, blue 128
      {128, 255, 128, 0xFF8054FFu},  // blue clamped; U alone moves only green and blue
  };
  for (const Layout& l : kLayouts) {
    for (const ColourCase& c : cases) {
      SCOPED_TRACE(std::string(l.name) + " Y " + std::to_string(c.y) + " U " + std::to_string(c.u) + " V " +
                   std::to_string(c.v));
      // 4x2 is the smallest frame with a whole chroma group in every layout: NV11 needs four
      // columns, NV12 and YV12 two rows.
      const Bytes frame = l.make(4, 2, [&](int, int) { return c.y; }, c.u, c.v);
      Dest dest(4, 2);
      l.toXrgb(frame.data(), 4, 2, &dest.image);
      EXPECT_EQ(dest.At(3, 1), c.xrgb);
    }
  }
}

TEST(YuvFrames, OddEdgesStayUnconverted) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const int w = 7, h = 3;
    const Bytes frame = l.make(w, h, [](int, int) { return uint8_t{200}; }, 128, 128);
    Dest dest(w, h);
    l.toXrgb(frame.data(), w, h, &dest.image);
    // Width 7 rounds down to whole groups: 4 for NV11, whose group is four pixels wide, and 6 for
    // the pairs of the others.
    const int converted = l.toXrgb == Yuv_Nv11ToXrgb ? 4 : 6;
    EXPECT_EQ(dest.At(converted - 1, 0), 0xFFC8C8C8u);
    EXPECT_EQ(dest.At(converted, 0), 0xDEADBEEFu) << "the columns past the last whole chroma group";
    EXPECT_EQ(dest.At(0, h - 1), l.rowPairs ? 0xDEADBEEFu : 0xFFC8C8C8u);
  }
}

TEST(YuvFrames, PlanesHoldLumaAndUBeforeV) {
  const int w = 8, h = 4;
  const LumaAt luma = [](int x, int y) { return static_cast<uint8_t>(x + 16 * y); };
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const Bytes frame = l.make(w, h, luma, 10, 20);
    // The 0xEE fill differs from the expected luma and chroma, so an unwritten byte fails the
    // checks.
    Bytes yPlane(static_cast<size_t>(w) * h, 0xEE), uvPlane(static_cast<size_t>(w) * h, 0xEE);
    ASSERT_EQ(l.toPlanes(frame.data(), w, h, yPlane.data(), uvPlane.data()), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(yPlane[y * w + x], luma(x, y)) << x << "," << y;
    // U and V differ, so a converter that kept the V-first order of YV12 or YVYU would fail here.
    // Byte 3 is the V of the second pair.
    EXPECT_EQ(uvPlane[0], 10);
    EXPECT_EQ(uvPlane[1], 20);
    EXPECT_EQ(uvPlane[3], 20);
  }
}

}  // namespace
