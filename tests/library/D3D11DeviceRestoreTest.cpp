// A device restore on Direct3D 11, as the window's activation or a device-loss check asks for one:
// the device stays, graphs keep their handles and get their pixels back from their sources (or
// through the game's restore callback), graphs flagged for it are deleted, and the draw area the
// game set holds on.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdD3D11Api.h"
#include "VdD3D11Texture.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using gfxtest::Image;

constexpr int kW = 64, kH = 48;
constexpr uint32_t kSource = 0x3080C0u, kFilled = 0x102030u;

int RestoreCalls = 0;
void CountRestore() { ++RestoreCalls; }

class D3D11DeviceRestore : public ::testing::Test {
 protected:
  void TearDown() override {
    Gfx_SetRestoreCallback(nullptr);
    EndLibrary();
    Gfx_SetUseDirect3D11(1);
  }
  WindowTestTurn turn_;
};

TEST_F(D3D11DeviceRestore, GraphsComeBackFromTheirSourcesAndFlaggedOnesGo) {
  struct Case {
    bool callback;
    const char* name;
  };
  const Case cases[] = {{false, "the built-in reload"}, {true, "the game's restore callback"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(StartDeviceInWindow(kBackendD3D11, "VdD3D11Restore", kW, kH)) << c.name;
    Image image(8, 8);
    image.Fill([](int, int) { return 0xFF000000u | kSource; });
    const int kept = Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr);
    const int flagged = Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr);
    ASSERT_GT(kept, 0) << c.name;
    ASSERT_GT(flagged, 0) << c.name;
    ASSERT_EQ(Gfx_SetDeleteOnDeviceReset(flagged, 1), 0) << c.name;
    // Pixels the source does not have: only a reload from the source brings the source's back.
    ASSERT_EQ(Gfx_FillGraph(kept, 0x10, 0x20, 0x30, 255), 0) << c.name;
    RestoreCalls = 0;
    Gfx_SetRestoreCallback(c.callback ? CountRestore : nullptr);
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_SetDrawArea(4, 4, 40, 40);

    EXPECT_EQ(Gfx_RestoreGraphicsDevice(), 0) << c.name;
    EXPECT_EQ(GraphicsBackendKind, kBackendD3D11) << c.name;
    EXPECT_EQ(RestoreCalls, c.callback ? 1 : 0) << c.name;
    int w = 0, h = 0;
    EXPECT_EQ(Gfx_GetGraphSize(flagged, &w, &h), -1) << c.name << ": the flagged graph is still there";
    ASSERT_EQ(Gfx_GetGraphSize(kept, &w, &h), 0) << c.name;
    const PixelRect& area = GraphicsState.draw.drawArea;
    EXPECT_EQ(area.left, 4) << c.name;
    EXPECT_EQ(area.top, 4) << c.name;
    EXPECT_EQ(area.right, 40) << c.name;
    EXPECT_EQ(area.bottom, 40) << c.name;

    Gfx_SetDrawArea(0, 0, kW, kH);
    Gfx_ClearDrawTarget(nullptr);
    EXPECT_EQ(Gfx_DrawGraphAt(10, 10, kept, 0), 0) << c.name;
    const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
    ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH)) << c.name;
    // The callback here reloads nothing, so the graph keeps the fill.
    EXPECT_EQ(screen[static_cast<size_t>(13) * kW + 13], c.callback ? kFilled : kSource) << c.name;
    Gfx_SetRestoreCallback(nullptr);
  }
}


// A picture written into part of a graph comes back from the restore where it was written, and the
// rest of the graph keeps what it had: the restore reads only the rows and columns the picture has.
TEST_F(D3D11DeviceRestore, APictureWrittenAwayFromTheCornerComesBackInPlace) {
  ASSERT_TRUE(StartDeviceInWindow(kBackendD3D11, "VdD3D11Restore", kW, kH));
  Image whole(8, 6);
  whole.Fill([](int, int) { return 0xFF707070u; });
  const int graph = Gfx_CreateGraphFromImage(&whole.image, nullptr, 0, nullptr);
  ASSERT_GT(graph, 0);
  Image part(5, 4);
  part.Fill(gfxtest::Pattern);
  ASSERT_EQ(Gfx_TransferImageToGraph(nullptr, nullptr, nullptr, &part.image, nullptr, 2, 1, graph), 0);
  // Pixels neither picture has, written into the texture directly: only the restore brings the
  // written part back.
  ID3D11Texture2D* texture = D3D11Tile(&Gfx_FindGraphEntry(graph, 0)->origImage->tiles[0])->texture;
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  const bool bgra = desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM || desc.Format == DXGI_FORMAT_B8G8R8X8_UNORM;
  const uint32_t fill = bgra ? 0xFF000000u | kFilled : 0xFF000000u | (kFilled & 0xFF) << 16 | (kFilled & 0xFF00) | kFilled >> 16;
  const std::vector<uint32_t> filled(static_cast<size_t>(desc.Width) * desc.Height, fill);
  D3D11Api.context->UpdateSubresource(texture, 0, nullptr, filled.data(), desc.Width * 4, 0);
  EXPECT_EQ(Gfx_RestoreGraphsFromSources(), 0);

  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_SetDrawArea(0, 0, kW, kH);
  Gfx_ClearDrawTarget(nullptr);
  ASSERT_EQ(Gfx_DrawGraphAt(10, 10, graph, 0), 0);
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool written = x >= 2 && x < 7 && y >= 1 && y < 5;
      const uint32_t expected = written ? part.At(x - 2, y - 1) & 0xFFFFFFu : kFilled;
      EXPECT_EQ(screen[static_cast<size_t>(10 + y) * kW + 10 + x], expected) << x << ", " << y;
    }
  }
}

// A fill that the device cannot do on the graph's texture goes in as a transferred image; it is no
// picture the restore can read again, so the graph keeps the place of the picture its source holds:
// after a whole fill, and after a fill of a part, the restore puts that picture back where it was
// written, over the filled pixels.
TEST_F(D3D11DeviceRestore, AFilledGraphsPictureComesBackWhereItWasWritten) {
  constexpr uint32_t kFill = 0x405060u;
  struct Case {
    const char* name;
    PixelRect filled;  // the part filled; the whole graph for Gfx_FillGraph
  };
  const Case cases[] = {{"a whole fill", {0, 0, 8, 6}}, {"a fill of a part", {1, 2, 4, 6}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(StartDeviceInWindow(kBackendD3D11, "VdD3D11Restore", kW, kH)) << c.name;
    Image whole(8, 6);
    whole.Fill([](int, int) { return 0xFF000000u | kSource; });
    const int graph = Gfx_CreateGraphFromImage(&whole.image, nullptr, 0, nullptr);
    ASSERT_GT(graph, 0) << c.name;
    Image part(5, 4);
    part.Fill(gfxtest::Pattern);
    ASSERT_EQ(Gfx_TransferImageToGraph(nullptr, nullptr, nullptr, &part.image, nullptr, 2, 1, graph), 0) << c.name;
    const PixelRect& r = c.filled;
    const bool wholeFill = r.left == 0 && r.top == 0 && r.right == 8 && r.bottom == 6;
    const int filled = wholeFill ? Gfx_FillGraph(graph, 0x40, 0x50, 0x60, 255)
                                 : Gfx_FillGraphRect(graph, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                                     0x40, 0x50, 0x60, 255);
    ASSERT_EQ(filled, 0) << c.name;
    EXPECT_EQ(Gfx_RestoreGraphsFromSources(), 0) << c.name;

    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_SetDrawArea(0, 0, kW, kH);
    Gfx_ClearDrawTarget(nullptr);
    ASSERT_EQ(Gfx_DrawGraphAt(10, 10, graph, 0), 0) << c.name;
    const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
    ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH)) << c.name;
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool written = x >= 2 && x < 7 && y >= 1 && y < 5;
        const bool inFill = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        // Outside the picture the restore reads nothing: what the fill left, or the first image.
        const uint32_t expected = written ? part.At(x - 2, y - 1) & 0xFFFFFFu : inFill ? kFill : kSource;
        EXPECT_EQ(screen[static_cast<size_t>(10 + y) * kW + 10 + x], expected) << c.name << " at " << x << ", " << y;
      }
    }
  }
}

}  // namespace
