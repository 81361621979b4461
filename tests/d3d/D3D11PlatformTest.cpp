// The front end's draw-target, read-back and copy operations on Direct3D 11, on graph records the
// test makes: a render graph as the draw screen, the read lock, image and graph copies into graphs
// and the part-of-image quad lists.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdModelD3D11.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11Draw2DIndexed.h"
#include "VdD3D11Platform.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdPixelConvert.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// A graph of 10 x 8 pixels in one 16 x 16 texture.
struct TestGraph : vdtest::D3D11TestGraph {
  void Make(bool drawable) { ASSERT_TRUE(D3D11TestGraph::Make(kW, kH, kTexture, drawable)); }
  static constexpr int kW = 10, kH = 8, kTexture = 16;
};

class D3D11Platform : public vdtest::D3D11Window {
 protected:
  D3D11Platform() { ShareBackEnd(); }
  void SetUp() override {
    D3D11Window::SetUp();
    ASSERT_EQ(StartBackEnd(), 0);
    ASSERT_TRUE(vdtest::SetUpSubBackBuffer());
    GraphicsDrawSettings& d = GraphicsState.draw;
    d.drawArea = {0, 0, kWidth, kHeight};
    d.drawAreaF[2] = kWidth;
    d.drawAreaF[3] = kHeight;
    ASSERT_EQ(Graphics_D3D11_SetDrawScreen(nullptr, nullptr), 0);
    ASSERT_EQ(Graphics_D3D11_SetDrawArea(), 0);
    GraphicsState.settingsChanged = 1;
    // (x, y) = (20 x, 30 y, 200), without alpha, with one pixel of the key colour at (3, 2).
    ASSERT_EQ(BaseImage_CreateXrgb8(TestGraph::kW, TestGraph::kH, &image_), 0);
    for (int y = 0; y < TestGraph::kH; ++y) {
      for (int x = 0; x < TestGraph::kW; ++x) BaseImage_SetPixelRgba(&image_, x, y, 20 * x, 30 * y, 200, 255);
    }
    GraphicsState.defaults.transparentColor = 0x102030;
    source_.orig.transparentColor = 0x102030;
    BaseImage_SetPixelRgba(&image_, 3, 2, 0x10, 0x20, 0x30, 255);
  }

  void TearDown() override {
    Graphics_D3D11_FlushVertexBatch(0);
    for (TestGraph* g : {&source_, &target_}) Graphics_D3D11_ReleaseOrigTexture(&g->orig);
    BaseImage_Release(&image_);
    D3D11Window::TearDown();
  }

  void FillScreen(float r, float g, float b) {
    Graphics_D3D11_FlushVertexBatch(0);
    const FLOAT color[4] = {r, g, b, 1};
    D3D11Api_Context_ClearRenderTargetView(D3D11SubBackBufferState.targetView, color);
  }

  // Bytes of a BGRA texture at (x, y).
  static const uint8_t* Texel(const std::vector<uint8_t>& texels, int width, int x, int y) {
    return &texels[(static_cast<size_t>(y) * width + x) * 4];
  }

  BASEIMAGE image_{};
  TestGraph source_, target_;
};

TEST_F(D3D11Platform, AnImageGoesIntoAGraphWithItsKeyAndRepeatedEdges) {
  source_.Make(true);  // a draw target starts cleared, so what is not written reads 0
  const PixelRect all{0, 0, TestGraph::kW, TestGraph::kH};
  ASSERT_EQ(Graphics_D3D11_BltImageToGraphEntry(&source_.entry, all, 0, 0, &image_, nullptr, 0, 1, 0, 0), 0);
  std::vector<uint8_t> texels = vdtest::ReadGraphTexture(source_.Texture());
  const int w = TestGraph::kTexture;
  const uint8_t* p = Texel(texels, w, 4, 5);
  EXPECT_EQ(p[0], 200);
  EXPECT_EQ(p[1], 150);
  EXPECT_EQ(p[2], 80);
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(Texel(texels, w, 3, 2)[3], 0) << "the key colour is transparent";
  // The column and row past the used area repeat the last ones; nothing beyond is written.
  for (int y = 0; y < TestGraph::kH; ++y) EXPECT_EQ(Texel(texels, w, 10, y)[2], 180) << y;
  for (int x = 0; x < TestGraph::kW; ++x) EXPECT_EQ(Texel(texels, w, x, 8)[1], 210) << x;
  EXPECT_EQ(Texel(texels, w, 10, 8)[2], 180);
  EXPECT_EQ(Texel(texels, w, 11, 3)[3], 0);
  EXPECT_EQ(Texel(texels, w, 3, 9)[3], 0);
  // Without the key request the key colour stays opaque; a graph cut at an offset into its image
  // writes at its own place there.
  source_.entry.useX = 2;
  source_.entry.drawTiles[0].srcX = 2;
  source_.entry.drawTiles[0].width = TestGraph::kW - 2;
  const PixelRect part{0, 0, 4, 3};
  ASSERT_EQ(Graphics_D3D11_BltImageToGraphEntry(&source_.entry, part, 0, 0, &image_, nullptr, 0, 0, 0, 0), 0);
  texels = vdtest::ReadGraphTexture(source_.Texture());
  EXPECT_EQ(Texel(texels, w, 5, 2)[3], 255);
  EXPECT_EQ(Texel(texels, w, 5, 2)[2], 0x10);
  EXPECT_EQ(Texel(texels, w, 2, 1)[2], 0);
}

// The caller's conversion mode reaches the pixel conversion: mode 1 takes each pixel's alpha from
// its red (a blend image handed over unconverted), mode 0 keeps the image's own alpha.
TEST_F(D3D11Platform, TheConversionModeTakesTheAlphaFromTheRedWhenAsked) {
  source_.Make(true);
  const PixelRect all{0, 0, TestGraph::kW, TestGraph::kH};
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(Graphics_D3D11_BltImageToGraphEntry(&source_.entry, all, 0, 0, &image_, nullptr, mode, 0, 0, 0), 0);
    const std::vector<uint8_t> texels = vdtest::ReadGraphTexture(source_.Texture());
    for (const auto [x, y] : {std::pair{4, 5}, std::pair{9, 0}, std::pair{0, 7}}) {
      const uint8_t* p = Texel(texels, TestGraph::kTexture, x, y);
      EXPECT_EQ(p[2], 20 * x);
      EXPECT_EQ(p[3], mode ? 20 * x : 255) << x << ", " << y;
    }
  }
}

// An empty source area is no transfer whatever the graph: the graph is looked at only for a
// transfer that has pixels to copy.
TEST_F(D3D11Platform, AnEmptyTransferAnswersZeroBeforeItsGraphIsLookedAt) {
  const int saved = GraphicsBackendKind;
  GraphicsBackendKind = kBackendD3D11;
  constexpr int kNoGraph = 0x7A00123;
  const PixelRect empty{2, 0, 2, 3}, all{0, 0, TestGraph::kW, TestGraph::kH};
  EXPECT_EQ(GfxBackend_BltImageToGraph(&empty, 0, 0, kNoGraph, &image_, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(GfxBackend_BltImageToGraph(&all, 0, 0, kNoGraph, &image_, nullptr, 0, 0, 0), -1);
  GraphicsBackendKind = saved;
}

TEST_F(D3D11Platform, ARenderGraphTakesTheDrawsAndTheScreenComesBack) {
  source_.Make(false);
  target_.Make(true);
  const PixelRect all{0, 0, TestGraph::kW, TestGraph::kH};
  ASSERT_EQ(Graphics_D3D11_BltImageToGraphEntry(&source_.entry, all, 0, 0, &image_, nullptr, 0, 0, 0, 0), 0);
  // The graph last drawn is bound as the draw texture: binding the target drops it.
  ASSERT_EQ(Graphics_D3D11_DrawGraphAt(0, 0, 0.0f, 0.0f, &source_.entry, nullptr, 0, 1), 0);
  ASSERT_NE(D3D11Draw.texture, nullptr);
  ASSERT_EQ(Graphics_D3D11_SetDrawScreen(&target_.entry, nullptr), 0);
  EXPECT_EQ(D3D11Draw.texture, nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[0], nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargets[0], target_.Texture());
  GraphicsState.draw.drawArea = {0, 0, TestGraph::kW, TestGraph::kH};
  ASSERT_EQ(Graphics_D3D11_SetDrawArea(), 0);
  ASSERT_EQ(Graphics_D3D11_DrawFilledRect(2, 1, 5, 3, 0x40C020), 0);
  ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(0), 0);
  const std::vector<uint8_t> texels = vdtest::ReadGraphTexture(target_.Texture());
  const uint8_t* p = Texel(texels, TestGraph::kTexture, 3, 2);
  EXPECT_EQ(p[0], 0x20);
  EXPECT_EQ(p[1], 0xC0);
  EXPECT_EQ(p[2], 0x40);
  EXPECT_EQ(Texel(texels, TestGraph::kTexture, 5, 2)[1], 0);
  // A graph that is no draw target cannot become one; the screen comes back as the sub back buffer.
  EXPECT_EQ(Graphics_D3D11_SetDrawScreen(&source_.entry, nullptr), -1);
  ASSERT_EQ(Graphics_D3D11_SetDrawScreen(nullptr, nullptr), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], D3D11SubBackBufferState.targetView);
  // An empty draw area is refused.
  GraphicsState.draw.drawArea = {4, 4, 4, 9};
  EXPECT_EQ(Graphics_D3D11_SetDrawArea(), -1);
}

TEST_F(D3D11Platform, TheReadLockShowsTheTargetAndGraphCopiesLandWhereAsked) {
  FillScreen(0.0f, 0.0f, 1.0f);
  ASSERT_EQ(Graphics_D3D11_DrawFilledRect(4, 2, 7, 4, 0xFF8000), 0);
  BASEIMAGE locked{};
  const PixelRect rect{3, 2, 8, 5};
  ASSERT_EQ(Graphics_D3D11_LockDrawTarget(&rect, &locked, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(locked.width, 5);
  EXPECT_EQ(locked.height, 3);
  // A second lock before the unlock is refused.
  BASEIMAGE again{};
  EXPECT_EQ(Graphics_D3D11_LockDrawTarget(&rect, &again, nullptr, 0, 0, 0), -1);
  auto rgb = [&](int x, int y) {
    int r = 0, g = 0, b = 0, a = 0;
    const auto* row = static_cast<const uint8_t*>(locked.pixels) + y * locked.pitch;
    ColorFormat_SplitPixel(&locked.colorFormat, LoadPixelValue(row + x * 4, 4), &r, &g, &b, &a);
    return r << 16 | g << 8 | b;
  };
  EXPECT_EQ(rgb(0, 0), 0x0000FF);
  EXPECT_EQ(rgb(1, 0), 0xFF8000);
  EXPECT_EQ(rgb(3, 1), 0xFF8000);
  EXPECT_EQ(rgb(4, 1), 0x0000FF);
  EXPECT_EQ(rgb(1, 2), 0x0000FF);
  ASSERT_EQ(Graphics_D3D11_UnlockDrawTarget(), 0);
  // The screen into a render graph, then that graph into a second place of the screen's copy.
  target_.Make(true);
  const PixelRect from{3, 2, 8, 5};
  const int calls = GraphicsState.DrawCallCount;
  ASSERT_EQ(Graphics_D3D11_BltGraphToGraph(&target_.entry, nullptr, -1, 0, 0, from, 1, 1), 0);
  EXPECT_EQ(GraphicsState.DrawCallCount, calls + 1) << "the copy's draw counts as a draw call";
  const std::vector<uint8_t> texels = vdtest::ReadGraphTexture(target_.Texture());
  const uint8_t* p = Texel(texels, TestGraph::kTexture, 2, 1);
  EXPECT_EQ(p[0], 0x00);
  EXPECT_EQ(p[1], 0x80);
  EXPECT_EQ(p[2], 0xFF);
  EXPECT_EQ(Texel(texels, TestGraph::kTexture, 1, 1)[0], 0xFF);
  EXPECT_EQ(Texel(texels, TestGraph::kTexture, 0, 0)[0] | Texel(texels, TestGraph::kTexture, 6, 1)[0], 0);
  // The copy set states of its own: the cache's target is bound again for the next draw.
  ASSERT_EQ(Graphics_D3D11_DrawFilledRect(0, 0, 1, 1, 0x00FF00), 0);
  ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(0), 0);
  const std::vector<uint8_t> screen = vdtest::ReadTexture(D3D11SubBackBufferState.texture);
  EXPECT_EQ(screen[1], 0xFF);
  // A graph is read at its place in the shared image.
  BASEIMAGE part{};
  target_.entry.useX = 2;
  const PixelRect one{0, 1, 1, 2};
  ASSERT_EQ(Graphics_D3D11_LockDrawTarget(&one, &part, &target_.entry, 0, 0, 0), 0);
  EXPECT_EQ(BaseImage_GetPixelArgb8(&part, 0, 0) & 0xFFFFFF, 0xFF8000u);
  ASSERT_EQ(Graphics_D3D11_UnlockDrawTarget(), 0);
}

// A copy with no texture to draw from, or none to draw into, answers -1 and leaves the destination
// as it was: the front end passes the result on to the game as the copy's.
TEST_F(D3D11Platform, ACopyWithoutATextureOnEitherSideAnswersMinusOne) {
  source_.Make(true);
  target_.Make(true);
  ASSERT_EQ(Graphics_D3D11_FillGraph(&source_.orig, 200, 100, 50, 255), 0);
  ASSERT_EQ(Graphics_D3D11_FillGraph(&target_.orig, 10, 20, 30, 255), 0);
  TestGraph gone;
  gone.Make(true);
  Graphics_D3D11_ReleaseOrigTexture(&gone.orig);
  const PixelRect from{0, 0, 4, 4};
  EXPECT_EQ(Graphics_D3D11_BltGraphToGraph(&target_.entry, &gone.entry, 0, 0, 0, from, 1, 1), -1)
      << "a source whose texture is gone";
  EXPECT_EQ(Graphics_D3D11_BltGraphToGraph(&gone.entry, &source_.entry, 0, 0, 0, from, 1, 1), -1)
      << "a destination whose texture is gone";
  const std::vector<uint8_t> texels = vdtest::ReadGraphTexture(target_.Texture());
  const uint8_t* p = Texel(texels, TestGraph::kTexture, 2, 2);
  EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{10, 20, 30}));
}

// A graph that is a part of its shared image is copied from its own place in that image, and into
// its own place: the copy's rectangles are the graphs', as a game gives them.
TEST_F(D3D11Platform, ACopyTakesAndPutsThePixelsAtTheGraphsPlacesInTheirImages) {
  source_.Make(true);
  target_.Make(true);
  const PixelRect all{0, 0, TestGraph::kW, TestGraph::kH};
  ASSERT_EQ(Graphics_D3D11_BltImageToGraphEntry(&source_.entry, all, 0, 0, &image_, nullptr, 0, 0, 0, 0), 0);
  source_.entry.useX = 2;
  source_.entry.useY = 1;
  target_.entry.useX = 3;
  const PixelRect from{0, 0, 3, 2};
  ASSERT_EQ(Graphics_D3D11_BltGraphToGraph(&target_.entry, &source_.entry, 0, 0, 0, from, 1, 0), 0);
  const std::vector<uint8_t> texels = vdtest::ReadGraphTexture(target_.Texture());
  // The graph's (1, 0) is the texture's (4, 0); it holds the source graph's (0, 0), the image's (2, 1).
  const uint8_t* p = Texel(texels, TestGraph::kTexture, 4, 0);
  EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{40, 30, 200}));
  p = Texel(texels, TestGraph::kTexture, 6, 1);
  EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{80, 60, 200}));
}

TEST_F(D3D11Platform, AMultisampledOrLayeredTextureIsReadOneSubresourceAtATime) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = 8;
  desc.Height = 4;
  desc.MipLevels = 2;
  desc.ArraySize = 2;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc = {1, 0};
  std::vector<uint32_t> level0(32, 0xFF0000FFu), level1(8, 0xFF00FF00u), slice1(32, 0xFFFF0000u);
  const D3D11_SUBRESOURCE_DATA data[4] = {
      {level0.data(), 32, 0}, {level1.data(), 16, 0}, {slice1.data(), 32, 0}, {level1.data(), 16, 0}};
  ID3D11Texture2D* texture = nullptr;
  ASSERT_EQ(D3D11Api.device->CreateTexture2D(&desc, data, &texture), S_OK);
  struct Case {
    int slice, level;
    int width;
    uint32_t rgb;
  };
  for (const Case& c : {Case{0, 0, 8, 0xFF0000u}, Case{0, 1, 4, 0x00FF00u}, Case{1, 0, 8, 0x0000FFu}}) {
    BASEIMAGE out{};
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(Graphics_D3D11_MapTextureForRead(texture, c.slice, c.level, nullptr, &out, &staging), 0);
    EXPECT_EQ(out.width, c.width);
    int r = 0, g = 0, b = 0, a = 0;
    ColorFormat_SplitPixel(&out.colorFormat, LoadPixelValue(static_cast<const uint8_t*>(out.pixels), 4), &r, &g, &b,
                           &a);
    EXPECT_EQ(static_cast<uint32_t>(r << 16 | g << 8 | b), c.rgb) << c.slice << "," << c.level;
    D3D11Api.context->Unmap(staging, 0);
    D3D11Api_Texture2D_Release(staging);  // counted as it was made, or the next end sees it alive
  }
  // An empty rectangle inside the level reads as an image of no pixels.
  for (const PixelRect empty : {PixelRect{5, 2, 5, 2}, PixelRect{8, 0, 8, 4}, PixelRect{0, 4, 8, 4}}) {
    SCOPED_TRACE(testing::Message() << empty.left << "," << empty.top << "," << empty.right << "," << empty.bottom);
    BASEIMAGE out{};
    out.width = out.height = -1;
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(Graphics_D3D11_MapTextureForRead(texture, 0, 0, &empty, &out, &staging), 0);
    EXPECT_EQ(out.width, empty.right - empty.left);
    EXPECT_EQ(out.height, empty.bottom - empty.top);
    ASSERT_NE(staging, nullptr);
    D3D11Api.context->Unmap(staging, 0);
    D3D11Api_Texture2D_Release(staging);
  }
  // A rectangle outside the level, or turned round, is refused.
  for (const auto& [level, rect] : {std::pair{1, PixelRect{2, 0, 6, 2}}, std::pair{0, PixelRect{5, 2, 4, 3}},
                                    std::pair{0, PixelRect{1, 3, 2, 2}}}) {
    BASEIMAGE out{};
    ID3D11Texture2D* staging = nullptr;
    EXPECT_EQ(Graphics_D3D11_MapTextureForRead(texture, 0, level, &rect, &out, &staging), -1) << rect.left;
    EXPECT_EQ(staging, nullptr);
  }
  texture->Release();
}

TEST_F(D3D11Platform, AQuadListDrawsPartsOfTheGraph) {
  source_.Make(false);
  const PixelRect all{0, 0, TestGraph::kW, TestGraph::kH};
  ASSERT_EQ(Graphics_D3D11_BltImageToGraphEntry(&source_.entry, all, 0, 0, &image_, nullptr, 0, 0, 0, 0), 0);
  FillScreen(0, 0, 0);
  // Texels (4, 2)-(7, 5) at (20, 10), and the same part mirrored at (30, 10).
  const float t = TestGraph::kTexture;
  const float u0 = 4 / t, u1 = 7 / t, v0 = 2 / t, v1 = 5 / t;
  const GfxPrimitiveQuad quads[2] = {
      {{{20, 10, u0, v0}, {23, 10, u1, v0}, {20, 13, u0, v1}, {23, 13, u1, v1}}},
      {{{33, 10, u0, v0}, {30, 10, u1, v0}, {33, 13, u0, v1}, {30, 13, u1, v1}}},
  };
  const GfxPrimitiveRecord record{2, quads, 0};
  ASSERT_EQ(Graphics_D3D11_DrawPolygonIndexed(&record, &source_.entry, nullptr), 0);
  ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(0), 0);
  const std::vector<uint8_t> screen = vdtest::ReadTexture(D3D11SubBackBufferState.texture);
  auto red = [&](int x, int y) { return screen[(static_cast<size_t>(y) * kWidth + x) * 4]; };
  auto green = [&](int x, int y) { return screen[(static_cast<size_t>(y) * kWidth + x) * 4 + 1]; };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(red(20 + i, 11), 20 * (4 + i)) << i;
    EXPECT_EQ(red(32 - i, 11), 20 * (4 + i)) << i;
    EXPECT_EQ(green(20, 10 + i), 30 * (2 + i)) << i;
  }
  EXPECT_EQ(red(23, 11) | red(19, 11) | green(20, 13), 0);
  // A graph of more than one tile has no quad list.
  source_.entry.drawTileCount = 2;
  EXPECT_EQ(Graphics_D3D11_DrawPolygonIndexed(&record, &source_.entry, nullptr), -1);
  source_.entry.drawTileCount = 1;
}

TEST_F(D3D11Platform, AnIndexedDrawGoesAroundTheBatch) {
  // A filled box sets up the one-colour draw; the indexed quad then uses the same state.
  FillScreen(0, 0, 0);
  ASSERT_EQ(Graphics_D3D11_DrawFilledRect(0, 0, 1, 1, 0xFFFFFF), 0);
  ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(0), 0);
  struct Vertex {
    float x, y, z, rhw;
    uint32_t color;
  };
  const uint32_t color = 0xFF20C040u;
  const Vertex quad[4] = {{10, 5, 0, 1, color}, {14, 5, 0, 1, color}, {10, 9, 0, 1, color}, {14, 9, 0, 1, color}};
  const uint16_t indices[6] = {0, 1, 2, 3, 2, 1};
  ASSERT_EQ(Graphics_D3D11_CommonBuffer_DrawIndexed(0, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, quad, 4, indices, 6,
                                                    DXGI_FORMAT_R16_UINT, 1),
            0);
  const std::vector<uint8_t> screen = vdtest::ReadTexture(D3D11SubBackBufferState.texture);
  auto at = [&](int x, int y) { return &screen[(static_cast<size_t>(y) * kWidth + x) * 4]; };
  EXPECT_EQ(at(12, 7)[0], 0x20);
  EXPECT_EQ(at(12, 7)[1], 0xC0);
  EXPECT_EQ(at(12, 7)[2], 0x40);
  EXPECT_EQ(at(14, 7)[1] | at(12, 9)[1], 0);
  // The same common index buffer with 32-bit indices: the format is sent with it, or the indices
  // would be read in 16-bit halves and the quad would not show.
  const Vertex quad32[4] = {{20, 5, 0, 1, color}, {24, 5, 0, 1, color}, {20, 9, 0, 1, color}, {24, 9, 0, 1, color}};
  const uint32_t indices32[6] = {0, 1, 2, 3, 2, 1};
  ASSERT_EQ(Graphics_D3D11_CommonBuffer_DrawIndexed(0, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, quad32, 4, indices32, 6,
                                                    DXGI_FORMAT_R32_UINT, 1),
            0);
  const std::vector<uint8_t> after = vdtest::ReadTexture(D3D11SubBackBufferState.texture);
  EXPECT_EQ(after[(static_cast<size_t>(7) * kWidth + 22) * 4 + 1], 0xC0);
  // A kind past the seven is refused (the 3-D kinds draw, see D3D11IndexedMeshTest).
  EXPECT_EQ(Graphics_D3D11_CommonBuffer_DrawIndexed(7, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, quad, 1, indices, 6,
                                                    DXGI_FORMAT_R16_UINT, 1),
            -1);
  // A code block the device rejects leaves its slot empty.
  const uint8_t junk[16] = {};
  const D3D11ShaderCode list[1] = {{junk, sizeof junk}};
  ID3D11VertexShader* shaders[1] = {};
  EXPECT_EQ(Graphics_D3D11_CreateVertexShaderList(list, shaders, 1), -1);
  EXPECT_EQ(shaders[0], nullptr);
}

}  // namespace
