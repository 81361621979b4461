// A graph held in several textures on each Direct3D back end, read, saved and copied as a game
// does it: a read lock of a rectangle inside one texture other than the first or across several,
// a save of such a rectangle to a file, and copies from it into a draw-target graph and into a
// plain graph, each of which is itself held in several textures. Every pixel is the picture's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "ImageFileSupport.h"
#include "VdD3D11Api.h"
#include "VdGraphicsMake.h"
#include "VdGraphicsSave.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 21, kH = 15;
// Textures at most 8 texels a side: 3 across and 2 down, the last of each narrower.
constexpr int kLimit = 8;

uint32_t PictureAt(int x, int y) {
  return static_cast<uint32_t>((x * 101 + y * 29) & 255) << 16 | static_cast<uint32_t>((x * 13 + y * 71) & 255) << 8 |
         static_cast<uint32_t>(x * 11 + y);
}

// Makes a graph under the small texture limit, so that it is held in several textures.
template <class Make>
int UnderTextureLimit(Make make) {
  int& limit = GraphicsState.defaults.maxTextureSize;
  const int saved = limit;
  limit = kLimit;
  const int graph = make();
  limit = saved;
  return graph;
}

int MakePictureGraph() {
  return UnderTextureLimit([] {
    gfxtest::Image picture(kW, kH);
    picture.Fill([](int x, int y) { return 0xFF000000u | PictureAt(x, y); });
    return Gfx_CreateGraphFromImage(&picture.image, nullptr, 0, nullptr);
  });
}

// The pixels of a locked rectangle of the graph that differ from the picture's at (left + x, top + y).
std::string LockedDifferences(int graph, const PixelRect& rect, int left, int top) {
  BASEIMAGE locked{};
  if (Gfx_LockScreenForRead(&rect, &locked, graph, 0, 0, 1, 0) != 0) return "the lock failed";
  std::string first;
  int count = 0;
  if (locked.width != rect.right - rect.left || locked.height != rect.bottom - rect.top) first = "its size";
  for (int y = 0; y < locked.height; ++y)
    for (int x = 0; x < locked.width; ++x) {
      uint32_t v = 0;
      std::memcpy(&v,
                  static_cast<const uint8_t*>(locked.pixels) + y * locked.pitch + x * locked.colorFormat.bytesPerPixel,
                  locked.colorFormat.bytesPerPixel);
      int r = 0, g = 0, b = 0, a = 0;
      ColorFormat_SplitPixel(&locked.colorFormat, v, &r, &g, &b, &a);
      const uint32_t got = static_cast<uint32_t>(r << 16 | g << 8 | b);
      if (got == PictureAt(left + x, top + y)) continue;
      if (count++ == 0) {
        char text[80];
        std::snprintf(text, sizeof text, "at %d,%d: %06x for %06x", left + x, top + y, got, PictureAt(left + x, top + y));
        first = text;
      }
    }
  Gfx_UnlockScreenForRead();
  return count == 0 && first.empty() ? "" : std::to_string(count) + " pixels, first " + first;
}

template <int Kind>
struct On {
  static constexpr int kind = Kind;
};
struct BackendName {
  template <class Device>
  static std::string GetName(int) {
    return Device::kind == kBackendD3D11 ? "D3D11" : "D3D9";
  }
};

// One suite a back end, so that its cases run one after another and take over the start the case
// before kept (SharedStart.h).
template <class Device>
class TiledGraphTransferDevices : public ::testing::Test {
 protected:
  explicit TiledGraphTransferDevices(bool shareStart = true) : shareStart_(shareStart) {}
  void SetUp() override {
    const vdtest::StartSettings settings{Device::kind, 64, 48, "tiled-transfer"};
    const std::string title = std::string("VdTiledTransfer") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (vdtest::SharedStart::TakeOver(settings, title.c_str())) return;
    ASSERT_TRUE(StartDeviceInWindow(Device::kind, "VdTiledTransfer", 64, 48));
    vdtest::SharedStart::Started(settings);
  }
  void TearDown() override {
    D3D11Api_SetFailForTesting(nullptr);
    vdtest::SharedStart::Finish(shareStart_, [] { Gfx_SetUseDirect3D11(1); });
  }
  imagefile::ScopedFolder folder_;
  WindowTestTurn turn_;
  const bool shareStart_;
};

using Devices = ::testing::Types<On<kBackendD3D11>, On<kBackendD3D9>>;
TYPED_TEST_SUITE(TiledGraphTransferDevices, Devices, BackendName);

TYPED_TEST(TiledGraphTransferDevices, ReadLocksAndSavesReachEveryTexture) {
  const int graph = MakePictureGraph();
  ASSERT_GE(graph, 0);
  ASSERT_GE(gfxtest::Entry(graph)->origImage->tileCount, 4) << "the graph is not held in several textures";
  EXPECT_EQ(LockedDifferences(graph, {9, 1, 14, 6}, 9, 1), "") << "inside the second texture";
  EXPECT_EQ(LockedDifferences(graph, {17, 9, 21, 15}, 17, 9), "") << "inside the last texture";
  EXPECT_EQ(LockedDifferences(graph, {3, 2, 19, 13}, 3, 2), "") << "across six textures";
  EXPECT_EQ(LockedDifferences(graph, {0, 0, kW, kH}, 0, 0), "") << "the whole graph";

  ASSERT_EQ(Gfx_SaveGraphRect(graph, 3, 2, 19, 13, "part.png", 2, 80, 1, -1), 0);
  imagefile::Decoded file;
  ASSERT_TRUE(imagefile::ReadPng("part.png", &file));
  ASSERT_EQ(file.width, 16);
  ASSERT_EQ(file.height, 11);
  int wrong = 0;
  for (int y = 0; y < file.height; ++y)
    for (int x = 0; x < file.width; ++x) {
      const uint8_t* p = file.At(x, y);
      if (static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]) != PictureAt(x + 3, y + 2)) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "saved pixels that are not the picture's";
}

TYPED_TEST(TiledGraphTransferDevices, CopiesReachEveryTextureOfBothGraphs) {
  const int source = MakePictureGraph();
  ASSERT_GE(source, 0);
  const int target = UnderTextureLimit([] { return Gfx_MakeScreenGraph(kW, kH, 0); });
  const int plain = UnderTextureLimit([] { return Gfx_MakeGraph(kW, kH, 0); });
  ASSERT_GE(target, 0);
  ASSERT_GE(plain, 0);
  for (int dest : {target, plain}) {
    const char* kind = dest == target ? "the draw-target graph" : "the plain graph";
    ASSERT_GE(gfxtest::Entry(dest)->origImage->tileCount, 4) << kind << " is not held in several textures";
    ASSERT_EQ(Gfx_BlitGraphToGraph(source, 0, 0, 0, 0, kW, kH, 0, 0, dest), 0) << kind;
    EXPECT_EQ(LockedDifferences(dest, {0, 0, kW, kH}, 0, 0), "") << kind << ", the whole graph copied";
    // A part from inside the source's second texture to a place across the destination's textures.
    ASSERT_EQ(Gfx_BlitGraphToGraph(source, 0, 0, 9, 1, 14, 6, 5, 6, dest), 0) << kind;
    EXPECT_EQ(LockedDifferences(dest, {5, 6, 10, 11}, 9, 1), "") << kind << ", a part moved";
  }
}

// Images into graphs that share one image: a write into a cell stays inside the cell, as software
// mode clips it, and a whole sheet written through a cell that is not the sheet's first (the
// right-to-left division's first cell lies on the right) lands at the sheet's own place.
TYPED_TEST(TiledGraphTransferDevices, ImagesIntoCellsKeepToTheCellOrTheWholeSheet) {
  gfxtest::Image sheet(16, 8);
  sheet.Fill([](int x, int y) { return 0xFF000000u | PictureAt(x, y); });
  const int parent = Gfx_CreateGraphFromImage(&sheet.image, nullptr, 0, nullptr);
  ASSERT_GE(parent, 0);
  const int cell = Gfx_DeriveGraph(0, 0, 8, 8, parent);
  ASSERT_GE(cell, 0);
  gfxtest::Image white(16, 8);
  white.Fill([](int, int) { return 0xFFFFFFFFu; });
  const PixelRect wide{0, 0, 16, 8};
  ASSERT_EQ(Gfx_TransferImageToGraphRect(&white.image, nullptr, &wide, 0, 0, cell), 0);
  EXPECT_EQ(LockedDifferences(parent, {8, 0, 16, 8}, 8, 0), "") << "the neighbour of the cell written";

  int handles[2] = {-1, -1};
  ASSERT_EQ(Gfx_CreateDivGraphsFromImage(&white.image, nullptr, 2, 2, 1, 8, 8, handles, 1), 0);
  ASSERT_EQ(Gfx_TransferImageToDivGraphs(&sheet.image, nullptr, 2, 2, 1, 8, 8, 8, 8, handles, 1, 1, nullptr), 0);
  EXPECT_EQ(LockedDifferences(handles[0], {0, 0, 8, 8}, 8, 0), "") << "the first cell, on the right of the sheet";
  EXPECT_EQ(LockedDifferences(handles[1], {0, 0, 8, 8}, 0, 0), "") << "the second cell, on the left";
}

// On Direct3D 11 a copy into a graph that is no draw target writes the read pixels into its
// textures; a write the device refuses answers -1, as every other failed copy does. The failure
// the case sets up ends with its start.
class D3D11TiledCopyFailure : public TiledGraphTransferDevices<On<kBackendD3D11>> {
 protected:
  D3D11TiledCopyFailure() : TiledGraphTransferDevices(false) {}
};

TEST_F(D3D11TiledCopyFailure, ACopyWhoseWriteFailsAnswersMinusOne) {
  const int source = MakePictureGraph();
  const int plain = Gfx_MakeGraph(kW, kH, 0);
  ASSERT_GE(source, 0);
  ASSERT_GE(plain, 0);
  ASSERT_EQ(Gfx_BlitGraphToGraph(source, 0, 0, 0, 0, kW, kH, 0, 0, plain), 0);
  D3D11Api_SetFailForTesting("ImageTransfer");
  EXPECT_EQ(Gfx_BlitGraphToGraph(source, 0, 0, 0, 0, kW, kH, 0, 0, plain), -1);
}

}  // namespace
