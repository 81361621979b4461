// Graphs loaded from picture files on the software renderer: what the load costs in memory beside
// the picture the reader makes, and that the graph holds that picture's indices, palette and key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "GraphicsTestSupport.h"
#include "ImageFixtures.h"
#include "KeptFixture.h"
#include "LogCapture.h"
#include "VdImageLoad.h"
#include "VdMemory.h"
#include "VdMemoryPeak.h"

namespace VD_UNITY_ID {

using namespace gfxtest;
using imagefile::Bytes;
namespace fx = imagefix;

std::vector<uint32_t> GreyTable() {
  std::vector<uint32_t> table(256);
  for (uint32_t i = 0; i < 256; ++i) table[i] = i * 0x010101u;
  return table;
}

// A run-length BMP that names a large picture and ends at its first code, padded to the size the
// reader's claim check lets through: the picture stays index 0 throughout.
Bytes EndedRunLengthBmp(int width, int height, size_t dataBytes) {
  Bytes data = {0, 1};
  data.resize(dataBytes, 0);
  return fx::Bmp({8, width, height, 1, GreyTable(), data});
}

int LoadGraph(const Bytes& file) {
  return Gfx_CreateGraphFromMemory(file.data(), static_cast<int>(file.size()), nullptr, 0, 0, 0);
}

class GraphicsPictureLoadTest : public GraphicsFixture {};

// The graph's store holds a copy of the picture in a block of its own, tracked under the memory
// images' name; the reader's block goes once it is copied. At its most the load takes the picture
// twice and a fixed allowance, and all of it is given back with the graph.
TEST_F(GraphicsPictureLoadTest, ALargePaletteGraphCopiesThePictureIntoAStoreOfItsOwn) {
  constexpr int kW = 16384, kH = 8192;
  constexpr size_t kPicture = size_t{kW} * kH;
  constexpr size_t kAllowance = size_t{64} << 20;
  const Bytes file = EndedRunLengthBmp(kW, kH, 16384);
  ASSERT_LT(file.size(), size_t{64} << 10);

  TakeTrackedAllocPeak();
  const size_t live = GetTrackedAllocTotal();
  const int graph = LoadGraph(file);
  const size_t taken = TakeTrackedAllocPeak() - live;
  ASSERT_GE(graph, 0);
  EXPECT_LE(taken, 2 * kPicture + kAllowance);
  EXPECT_LE(GetTrackedAllocTotal() - live, kPicture + kAllowance);

  const MEMIMG& view = Entry(graph)->memImg;
  ASSERT_EQ(view.Width, kW);
  ASSERT_EQ(view.Height, kH);
  {
    vdtest::LogCapture log;
    DumpTrackedAllocs();
    EXPECT_TRUE(vdtest::DumpHasBlock(log.Text(), "VdMemImg", static_cast<size_t>(view.Base->Pitch) * kH));
  }
  EXPECT_EQ(view.Base->UsePalette, 1u);
  EXPECT_EQ(view.Base->PaletteCount, 1);
  for (int y = 0; y < kH; ++y) {
    const uint8_t* row = view.Pixels + static_cast<ptrdiff_t>(y) * view.Base->Pitch;
    ASSERT_TRUE(std::all_of(row, row + kW, [](uint8_t v) { return v == 0; })) << "row " << y;
  }
  ASSERT_EQ(Gfx_DeleteGraph(graph), 0);
  EXPECT_EQ(GetTrackedAllocTotal(), live);
}

// A valid PNG of 33 KB: 16384 x 16384 pixels of one bit with a grey key, a picture of 1 GiB of
// A8R8G8B8 that the keyed load makes transparent wherever the key is. The load takes the picture
// and the store's copy of it, no more.
TEST_F(GraphicsPictureLoadTest, AKeyedPictureWithAlphaTakesThePictureAndItsCopy) {
  const Bytes file = vdtest::ReadKeptFixture("library/hostile/img-png--grey1-keyed-16384x16384.png");
  ASSERT_EQ(file.size(), 32711u);
  constexpr size_t kPicture = size_t{16384} * 16384 * 4;
  constexpr size_t kAllowance = size_t{64} << 20;
  TakeTrackedAllocPeak();
  const size_t live = GetTrackedAllocTotal();
  const int graph = LoadGraph(file);
  const size_t taken = TakeTrackedAllocPeak() - live;
  ASSERT_GE(graph, 0);
  EXPECT_LE(taken, 2 * kPicture + kAllowance) << "bytes taken";
  const MEMIMG& view = Entry(graph)->memImg;
  ASSERT_EQ(view.Width, 16384);
  ASSERT_EQ(view.Height, 16384);
  EXPECT_EQ(view.Base->UseAlpha, 1u);
  // Every sample is the key: the picture is transparent black throughout.
  for (int y = 0; y < view.Height; y += 4095) {
    const auto* row = reinterpret_cast<const uint32_t*>(view.Pixels + static_cast<ptrdiff_t>(y) * view.Base->Pitch);
    ASSERT_TRUE(std::all_of(row, row + view.Width, [](uint32_t v) { return v == 0; })) << "row " << y;
  }
  ASSERT_EQ(Gfx_DeleteGraph(graph), 0);
  EXPECT_EQ(GetTrackedAllocTotal(), live);
}

// Loaded from a file, a graph is what the same picture gives when handed over as an image (which
// the graph copies): rows whose width fills the store's pitch and rows that do not, run-length
// and plain, with and without the key colour among the indices.
struct PictureCase {
  const char* name;
  int width, height;
  uint32_t compression;
  Bytes pixels;
};

Bytes PlainRows(int width, int height) {
  const int stride = (width + 3) / 4 * 4;
  Bytes b(static_cast<size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>((x * 7 + y * 29) & 0xFF);
  return b;
}

const PictureCase kPictureCases[] = {
    // Runs, a literal, a delta jump over unwritten pixels and an early end.
    {"run-length, 32 wide", 32, 6, 1, {4, 9, 0, 3, 200, 17, 250, 0, 0, 2, 3, 2, 8, 3, 0, 0, 32, 1, 0, 1}},
    {"run-length, 20 wide", 20, 5, 1, {20, 5, 0, 0, 0, 2, 2, 1, 6, 255, 0, 1}},
    {"plain, 48 wide", 48, 7, 0, PlainRows(48, 7)},
    {"plain, 13 wide", 13, 4, 0, PlainRows(13, 4)},
};

TEST_F(GraphicsPictureLoadTest, FileGraphsHoldWhatTheirPictureGivesAsAnImage) {
  for (const PictureCase& c : kPictureCases) {
    SCOPED_TRACE(c.name);
    const Bytes file = fx::Bmp({8, c.width, c.height, c.compression, GreyTable(), c.pixels});
    BASEIMAGE picture{};
    ASSERT_EQ(LoadImageDefault(nullptr, file.data(), static_cast<int>(file.size()), 1, 0, 0, 0, &picture, nullptr,
                               nullptr),
              0);
    const int copied = Gfx_CreateGraphFromImages(&picture, nullptr, 0, nullptr);
    const int loaded = LoadGraph(file);
    BaseImage_Release(&picture);
    ASSERT_GE(copied, 0);
    ASSERT_GE(loaded, 0);

    const MEMIMG& want = Entry(copied)->memImg;
    const MEMIMG& got = Entry(loaded)->memImg;
    ASSERT_EQ(got.Width, c.width);
    ASSERT_EQ(got.Height, c.height);
    const MemImgBase& w = *want.Base;
    const MemImgBase& g = *got.Base;
    EXPECT_EQ(g.UsePalette, 1u);
    EXPECT_EQ(g.ColorType, w.ColorType);
    EXPECT_EQ(g.Format, w.Format);
    EXPECT_EQ(g.PaletteCount, w.PaletteCount);
    EXPECT_EQ(g.TransColor, w.TransColor);
    EXPECT_EQ(g.UseTransColor, w.UseTransColor);
    EXPECT_EQ(std::memcmp(g.Palette, w.Palette, 1024), 0);
    for (int y = 0; y < c.height; ++y)
      EXPECT_EQ(std::memcmp(got.Pixels + y * g.Pitch, want.Pixels + y * w.Pitch, static_cast<size_t>(c.width)), 0)
          << "row " << y;
    Gfx_DeleteGraph(copied);
    Gfx_DeleteGraph(loaded);
  }
}

}  // namespace
