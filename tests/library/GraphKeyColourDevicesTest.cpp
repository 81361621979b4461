// A graph keeps the transparent colour it was made with: an image transferred into it again later
// (as a reload does) is keyed with that colour on each Direct3D back end, whatever transparent
// colour the game set in between.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "VdColorFormat.h"
#include "VdGraphicsBackend.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 32, kH = 16;
constexpr uint32_t kMadeKey = 0xFF00FFu, kLaterKey = 0x00FF00u, kPlain = 0x3060C0u, kBack = 0x0A141Eu;

// Columns 0-3 hold the colour the graph is keyed with when made, 4-7 the one set later, 8-11 a
// plain colour.
uint32_t ImageAt(int x, int) { return x < 4 ? kMadeKey : x < 8 ? kLaterKey : kPlain; }

// The screen's pixels that differ from `expected`: the count and the first.
template <class Expected>
std::string ScreenDifferences(int width, int height, Expected expected) {
  const PixelRect all{0, 0, width, height};
  BASEIMAGE image{};
  if (Gfx_LockScreenForRead(&all, &image, -1, 0, 0, 1, 0) != 0) return "the lock failed";
  int count = 0;
  std::string first;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, static_cast<const uint8_t*>(image.pixels) + y * image.pitch + x * image.colorFormat.bytesPerPixel,
                  image.colorFormat.bytesPerPixel);
      int r = 0, g = 0, b = 0, a = 0;
      ColorFormat_SplitPixel(&image.colorFormat, v, &r, &g, &b, &a);
      const uint32_t got = static_cast<uint32_t>(r << 16 | g << 8 | b);
      if (got != expected(x, y) && count++ == 0)
        first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got);
    }
  Gfx_UnlockScreenForRead();
  return count == 0 ? "" : std::to_string(count) + " pixels, first " + first;
}

struct Backend {
  int kind;
  const char* name;
};

class GraphKeyColourDevices : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { ASSERT_TRUE(StartOrTakeOverInWindow(GetParam().kind, "VdGraphKey", kW, kH, "graph-devices")); }
  void TearDown() override { vdtest::SharedStart::Finish(true, [] { Gfx_SetUseDirect3D11(1); }); }
  WindowTestTurn turn_;
};

TEST_P(GraphKeyColourDevices, ATransferAgainKeysTheColourTheGraphWasMadeWith) {
  gfxtest::Image picture(12, kH);
  picture.Fill([](int x, int y) { return 0xFF000000u | ImageAt(x, y); });
  Gfx_SetTransparentColor(0xFF, 0x00, 0xFF);
  const int graph = Gfx_CreateGraphFromImage(&picture.image, nullptr, 0, nullptr);
  ASSERT_GE(graph, 0);
  Gfx_SetTransparentColor(0x00, 0xFF, 0x00);
  const PixelRect whole{0, 0, 12, kH};
  ASSERT_EQ(Gfx_TransferImageToGraphRect(&picture.image, nullptr, &whole, 0, 0, graph), 0);

  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_DrawRect(0, 0, kW, kH, MakeColorCode(0x0A, 0x14, 0x1E), 1);
  Gfx_DrawGraphAt(0, 0, graph, 1);
  FlushVertexBatch(0);
  EXPECT_EQ(ScreenDifferences(kW, kH,
                              [](int x, int y) {
                                if (x >= 12) return kBack;
                                const uint32_t c = ImageAt(x, y);
                                return c == kMadeKey ? kBack : c;
                              }),
            "");
}

// Direct3D 9 first: the fills' suite ends on it, and its start serves this suite's first case.
const bool kGraphSuitesJoined = vdtest::JoinSuites({"Devices/GraphFillDevices", "Devices/GraphKeyColourDevices"});
INSTANTIATE_TEST_SUITE_P(Devices, GraphKeyColourDevices,
                         ::testing::Values(Backend{kBackendD3D9, "D3D9"}, Backend{kBackendD3D11, "D3D11"}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
