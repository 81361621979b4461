// Rebuilding the Direct3D 9 device in place: the back end restarts whole, and a graph made before
// draws the same pixels on the new device.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "VdD3D9Api.h"
#include "VdGraphicsBackend.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using gfxtest::Image;

// Draws one small graph to the back buffer, keeps the screen's pixels, rebuilds the device and
// draws the same graph handle again without reloading its image. The two pictures must be equal.
// The window has this size, and it is also the row length used to index the pixels.
constexpr int kW = 96, kH = 64;

class D3D9RecreateDevice : public D3D9WindowCase {
 protected:
  D3D9RecreateDevice() : D3D9WindowCase("VdD3D9Recreate", kW, kH) {}
};

TEST_F(D3D9RecreateDevice, AGraphDrawsTheSamePixelsOnTheRebuiltDevice) {
  ASSERT_TRUE(Start());
  Image image(8, 8);
  image.Fill([](int x, int y) { return 0xFF000000u | (x < 4 ? 0xFF2000u : 0x0040FFu) | (y < 4 ? 0x80u : 0u); });
  const int graph = Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr);
  ASSERT_GT(graph, 0);
  auto frame = [&] {
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_ClearDrawTarget(nullptr);
    EXPECT_EQ(Gfx_DrawGraphAt(20, 10, graph, 0), 0);
    return gfxtest::ReadScreenRgb(kW, kH);
  };
  const std::vector<uint32_t> before = frame();
  ASSERT_EQ(before.size(), static_cast<size_t>(kW) * kH);
  // Screen (20, 10) is image pixel (0, 0), 0xFF2000 | 0x80; (27, 17) is pixel (7, 7), plain
  // 0x0040FF.
  EXPECT_EQ(before[static_cast<size_t>(10) * kW + 20], 0xFF2080u);
  EXPECT_EQ(before[static_cast<size_t>(17) * kW + 27], 0x0040FFu);

  ASSERT_EQ(GfxBackend_RecreateDevice(), 0);
  EXPECT_NE(D3D9Api.device, nullptr);
  EXPECT_EQ(GraphicsState.hardware, 1);
  EXPECT_EQ(frame(), before);
}

}  // namespace
