// Masking on Direct3D 11 in the running library: the mask textures, the combine of the mask work
// screen into the target through the mask, the combine shaders by channel, and nothing left alive
// at the end.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Depth.h"
#include "VdD3D11Mask.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsMake.h"
#include "VdMask.h"
#include "VdMemory.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "library/GraphicsTestSupport.h"
#include "library/LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using gfxtest::Image;

constexpr int kW = 96, kH = 64;

// The pixels of a target (the screen for -1; a graph's face and level) as 0xRRGGBB, row by row.
std::vector<uint32_t> ReadTarget(int target, int width, int height, int face = 0, int level = 0) {
  std::vector<uint32_t> pixels;
  const PixelRect all{0, 0, width, height};
  BASEIMAGE image{};
  if (Gfx_LockScreenForRead(&all, &image, target, face, level, 1, 0) != 0) return pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * image.colorFormat.bytesPerPixel,
                  image.colorFormat.bytesPerPixel);
      int r = 0, g = 0, b = 0, a = 0;
      ColorFormat_SplitPixel(&image.colorFormat, v, &r, &g, &b, &a);
      pixels.push_back(static_cast<uint32_t>(r << 16 | g << 8 | b));
    }
  }
  Gfx_UnlockScreenForRead();
  return pixels;
}

// Where the pixels differ from what is expected: the count and the first place.
std::string Mismatches(const std::vector<uint32_t>& got, int width, int height,
                       const std::function<uint32_t(int, int)>& expected) {
  if (got.size() != static_cast<size_t>(width) * height) return "nothing read";
  int wrong = 0;
  std::ostringstream first;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t g = got[static_cast<size_t>(y) * width + x], e = expected(x, y);
      if (g != e && wrong++ == 0) first << " first at " << x << "," << y << std::hex << ": 0x" << g << " for 0x" << e;
    }
  }
  return wrong == 0 ? std::string() : std::to_string(wrong) + " wrong," + first.str();
}

bool Checker(int x, int y) { return (x / 3 + y / 2) % 2 != 0; }

constexpr uint32_t kPlain = 0x203040u;

// Draws `plain` unmasked and `pattern` through the mask over a grown target: where the
// differences lie from the checker mask kept in the top-left part and open elsewhere.
constexpr int kBigW = 128, kBigH = 80;
std::string MaskedOverGrownTarget(int target, int plain, int pattern) {
  Mask_SetEnable(0);
  Gfx_DrawGraphAt(0, 0, plain, 0);
  Mask_SetEnable(1);
  Gfx_DrawGraphAt(0, 0, pattern, 0);
  FlushVertexBatch(0);
  Mask_SetEnable(0);
  return Mismatches(ReadTarget(target, kBigW, kBigH), kBigW, kBigH, [](int x, int y) {
    const bool shut = x < kW && y < kH && Checker(x, y);
    return shut ? kPlain : gfxtest::Pattern(x, y) & 0xFFFFFFu;
  });
}

int LiveTotal() {
  int total = 0;
  for (int count : D3D11Api.liveCounts) total += count;
  return total;
}

class D3D11Masks : public vdtest::D3D11LibraryWindow {
 protected:
  D3D11Masks() { ShareStart(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLibrary("VdD3D11Mask", kW, kH));
    // The screen moves into the sub back buffer at the first present: one present now, so a
    // repaint the window asks for later cannot move it while a case draws.
    Gfx_Flip();
    Gfx_SetDrawTarget(kDrawTargetBack);
  }
  void TearDown() override {
    D3D11Api_SetFailForTesting(nullptr);
    D3D11LibraryWindow::TearDown();
  }

  // A mask handle whose byte is 0xFF where `shut` says so, else 0.
  static int MakeMask(int width, int height, const std::function<bool(int, int)>& shut) {
    Image image(width, height);
    image.Fill([&](int x, int y) { return 0xFF000000u | (shut(x, y) ? 0xFFu : 0u); });
    return Mask_MakeFromImage(&image.image);
  }
  static int MakeGraph(int width, int height, const std::function<uint32_t(int, int)>& pixel) {
    Image image(width, height);
    image.Fill(pixel);
    return Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr);
  }
};

// A draw while masking is on reaches the target only where the mask byte is 0; a mask filled open
// lets every pixel through and a mask filled shut keeps every pixel.
TEST_F(D3D11Masks, ADrawReachesOnlyPixelsWhoseMaskIsZero) {
  ASSERT_EQ(Mask_CreateScreen(), 0);
  // The textures have the mask screen's own size, powers of two or not.
  EXPECT_EQ(Graphics_D3D11_Mask.width, kW);
  EXPECT_EQ(Graphics_D3D11_Mask.height, kH);
  ASSERT_NE(Graphics_D3D11_Mask.screenTargetView, nullptr);
  ASSERT_NE(Graphics_D3D11_Mask.imageView, nullptr);
  const int mask = MakeMask(kW, kH, Checker);
  ASSERT_GT(mask, 0);
  ASSERT_EQ(Mask_DrawMask(0, 0, mask, 2), 0);
  const int plain = MakeGraph(kW, kH, [](int, int) { return 0xFF000000u | kPlain; });
  const int pattern = MakeGraph(kW, kH, gfxtest::Pattern);
  const auto patternRgb = [](int x, int y) { return gfxtest::Pattern(x, y) & 0xFFFFFFu; };
  Mask_SetEnable(0);
  Gfx_DrawGraphAt(0, 0, plain, 0);
  Mask_SetEnable(1);
  // The draw runs the mask begin and end steps itself.
  Gfx_DrawGraphAt(0, 0, pattern, 0);
  FlushVertexBatch(0);
  Mask_SetEnable(0);
  const std::vector<uint32_t> screen = ReadTarget(-1, kW, kH);
  EXPECT_EQ(Mismatches(screen, kW, kH, [&](int x, int y) { return Checker(x, y) ? kPlain : patternRgb(x, y); }), "");

  // Filled shut: neither a graph nor a box changes anything.
  Mask_FillScreen(1);
  Mask_SetEnable(1);
  Gfx_DrawGraphAt(0, 0, plain, 0);
  Gfx_DrawRect(10, 10, 50, 40, MakeColorCode(0, 255, 0), 1);
  FlushVertexBatch(0);
  Mask_SetEnable(0);
  EXPECT_EQ(Mismatches(ReadTarget(-1, kW, kH), kW, kH, [&](int x, int y) { return screen[y * kW + x]; }), "");

  // Filled open: the draw lands as without masking.
  Mask_FillScreen(0);
  Mask_SetEnable(1);
  Gfx_DrawGraphAt(0, 0, plain, 0);
  FlushVertexBatch(0);
  Mask_SetEnable(0);
  EXPECT_EQ(Mismatches(ReadTarget(-1, kW, kH), kW, kH, [](int, int) { return kPlain; }), "");
}

// Slot 0 bound to the second level of a draw-able graph: masked drawing lands in that level, and an
// additive draw starts from that level's own pixels; the first level keeps its colour.
TEST_F(D3D11Masks, MaskedDrawingLandsInTheLevelSlotZeroNames) {
  ASSERT_EQ(Mask_CreateScreen(), 0);
  const int mask = MakeMask(kW, kH, Checker);
  ASSERT_EQ(Mask_DrawMask(0, 0, mask, 2), 0);
  GraphCreateParams params{};
  ASSERT_EQ(Gfx_FillCreateParamsFromDefaults(&params), 0);
  params.drawable = 1;
  params.mipCount = 2;
  const int levels = Gfx_MakeGraphAsync(&params, kW * 2, kH * 2, 0, 0, 0, 0, nullptr);
  TrackedFree(params.divHandles);
  ASSERT_GT(levels, 0);
  constexpr uint32_t kGreen = 0x00FF00u, kDark = 0x101010u;
  const int plain = MakeGraph(kW, kH, [](int, int) { return 0xFF000000u | kDark; });
  const int pattern = MakeGraph(kW, kH, gfxtest::Pattern);

  Mask_SetEnable(0);
  ASSERT_EQ(Gfx_SetDrawTarget(levels), 0);
  Gfx_DrawRect(0, 0, kW * 2, kH * 2, MakeColorCode(0, 255, 0), 1);
  ASSERT_EQ(Gfx_SetRenderTargetSlot(0, levels, 0, 1), 0);
  Gfx_DrawGraphAt(0, 0, plain, 0);
  Mask_SetEnable(1);
  Gfx_SetBlendMode(2, 255);
  Gfx_DrawGraphAt(0, 0, pattern, 0);
  Gfx_SetBlendMode(0, 255);
  FlushVertexBatch(0);
  Mask_SetEnable(0);
  const auto added = [](int x, int y) {
    const uint32_t p = gfxtest::Pattern(x, y);
    uint32_t sum = 0;
    for (int shift = 0; shift <= 16; shift += 8)
      sum |= std::min<uint32_t>(255, ((p >> shift) & 0xFF) + ((kDark >> shift) & 0xFF)) << shift;
    return sum;
  };
  EXPECT_EQ(Mismatches(ReadTarget(levels, kW, kH, 0, 1), kW, kH,
                       [&](int x, int y) { return Checker(x, y) ? kDark : added(x, y); }),
            "");
  EXPECT_EQ(Mismatches(ReadTarget(levels, kW * 2, kH * 2), kW * 2, kH * 2, [](int, int) { return kGreen; }), "");
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
}

// Growing the mask screen keeps the old mask bytes in its top-left part and lets drawing through in
// the new part; a render-target slot that held the old mask screen holds the new one.
TEST_F(D3D11Masks, TheMaskScreenGrowsKeepingItsMask) {
  ASSERT_EQ(Mask_CreateScreen(), 0);
  const int mask = MakeMask(kW, kH, Checker);
  ASSERT_EQ(Mask_DrawMask(0, 0, mask, 2), 0);
  Mask_SetEnable(1);
  ASSERT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], Graphics_D3D11_Mask.screenTargetView);
  ASSERT_EQ(Mask_CreateSurfaces(1, kBigW, kBigH), 0);
  EXPECT_EQ(Graphics_D3D11_Mask.width, kBigW);
  EXPECT_EQ(Graphics_D3D11_Mask.height, kBigH);
  EXPECT_EQ(Graphics_D3D11_Mask.oldScreenTexture, nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], Graphics_D3D11_Mask.screenTargetView);

  const int target = Gfx_MakeScreenGraph(kBigW, kBigH, 0);
  ASSERT_GT(target, 0);
  const int plain = MakeGraph(kBigW, kBigH, [](int, int) { return 0xFF000000u | kPlain; });
  const int pattern = MakeGraph(kBigW, kBigH, gfxtest::Pattern);
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  EXPECT_EQ(MaskedOverGrownTarget(target, plain, pattern), "");
}

// The draw screen bound while drawing goes through the mask is the mask screen, whose end step
// carries the drawing into the target. Beside it goes the screen's depth buffer, of the mask
// screen's size, not the target graph's own one of another size, with which the device would draw
// nothing.
TEST_F(D3D11Masks, TheDrawScreenIsTheMaskScreenWhileDrawingGoesThroughTheMask) {
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Mask_SetEnable(1);
  ASSERT_EQ(Graphics_D3D11_Mask.width, kW);
  GraphCreateParams params{};
  ASSERT_EQ(Gfx_FillCreateParamsFromDefaults(&params), 0);
  params.drawable = 1;
  params.drawableValue = 24;
  const int target = Gfx_MakeGraphAsync(&params, kW / 2, kH / 2, 0, 0, 0, 0, nullptr);
  TrackedFree(params.divHandles);
  ASSERT_GT(target, 0);
  GraphEntry* entry = Gfx_FindGraphEntry(target, 0);
  const Graphics_D3D11_TextureRecord* objects = D3D11Tile(&entry->origImage->tiles[0]);
  ASSERT_NE(objects->depthView, nullptr) << "the target graph has no depth buffer of its own";
  // As the front end records a new draw target before it binds it.
  GraphicsState.draw.slots[0] = {target, 0, 0};
  ASSERT_EQ(GfxBackend_SetDrawScreen(target, 0, 0, entry, nullptr, nullptr), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], Graphics_D3D11_Mask.screenTargetView);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, D3D11ScreenDepth.view) << "the graph's depth is of another size";
  // A graph of the mask screen's size keeps its own depth buffer under the mask screen.
  {
    GraphCreateParams full{};
    ASSERT_EQ(Gfx_FillCreateParamsFromDefaults(&full), 0);
    full.drawable = 1;
    full.drawableValue = 24;
    const int same = Gfx_MakeGraphAsync(&full, kW, kH, 0, 0, 0, 0, nullptr);
    TrackedFree(full.divHandles);
    ASSERT_GT(same, 0);
    GraphEntry* sameEntry = Gfx_FindGraphEntry(same, 0);
    const Graphics_D3D11_TextureRecord* sameObjects = D3D11Tile(&sameEntry->origImage->tiles[0]);
    ASSERT_NE(sameObjects->depthView, nullptr);
    GraphicsState.draw.slots[0] = {same, 0, 0};
    ASSERT_EQ(GfxBackend_SetDrawScreen(same, 0, 0, sameEntry, nullptr, nullptr), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], Graphics_D3D11_Mask.screenTargetView);
    EXPECT_EQ(Graphics_D3D11_StateCache.depthView, sameObjects->depthView);
    GraphicsState.draw.slots[0] = {target, 0, 0};
    ASSERT_EQ(GfxBackend_SetDrawScreen(target, 0, 0, entry, nullptr, nullptr), 0);
    Gfx_DeleteGraph(same);
  }
  // Through the front end, which switches masked drawing off around the binding, the graph itself.
  Mask_SetEnable(0);
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], objects->targetView);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, objects->depthView);
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
}

// A growth whose mask screen texture cannot be made (a larger draw target set while the device
// refuses it) keeps the mask at its old size with its bytes and lets go of the textures it had set
// aside; the next growth to that target succeeds and masks with the old bytes.
TEST_F(D3D11Masks, AGrowthWhoseTexturesFailKeepsTheOldMask) {
  ASSERT_EQ(Mask_CreateScreen(), 0);
  const int mask = MakeMask(kW, kH, Checker);
  ASSERT_EQ(Mask_DrawMask(0, 0, mask, 2), 0);
  const int target = Gfx_MakeScreenGraph(kBigW, kBigH, 0);
  ASSERT_GT(target, 0);
  const int plain = MakeGraph(kBigW, kBigH, [](int, int) { return 0xFF000000u | kPlain; });
  const int pattern = MakeGraph(kBigW, kBigH, gfxtest::Pattern);
  {
    vdtest::LogCapture log;
    D3D11Api_SetFailForTesting("Mask:ScreenTexture");
    Gfx_SetDrawTarget(target);
    D3D11Api_SetFailForTesting(nullptr);
    EXPECT_TRUE(log.Contains("マスク用スクリーンテクスチャの作成に失敗しました")) << log.Text();
  }
  EXPECT_EQ(MaskState.width, kW);
  EXPECT_EQ(MaskState.height, kH);
  ASSERT_NE(MaskState.memory, nullptr);
  int lost = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) lost += MaskState.memory[y * MaskState.pitch + x] != (Checker(x, y) ? 0xFF : 0);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(Graphics_D3D11_Mask.oldScreenTexture, nullptr);

  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  EXPECT_EQ(Graphics_D3D11_Mask.width, kBigW);
  EXPECT_EQ(MaskedOverGrownTarget(target, plain, pattern), "");
}

// Each of the ten combine shaders passes the work pixel exactly where its mask value (the channel
// it reads, inverted when reversed) is 0.
TEST_F(D3D11Masks, EachCombineShaderPassesWhereItsChannelIsZero) {
  constexpr int kColumns = 8;
  // Red, green, blue, alpha of each mask column.
  const uint8_t maskPixels[kColumns][4] = {{0, 0, 0, 0},       {255, 255, 255, 255}, {0, 255, 255, 255},
                                           {255, 0, 255, 255}, {255, 255, 0, 255},   {255, 255, 255, 0},
                                           {128, 128, 128, 128}, {255, 0, 0, 0}};
  struct Case {
    int index;
    const char* passes;  // X where the work pixel lands
  };
  const Case cases[] = {
      {D3D11MaskShaderIndex(0), "X....X.X"},          {D3D11MaskShaderIndex(1), ".XXXX..."},
      {D3D11MaskGraphShaderIndex(0, 0), "X....X.X"},  {D3D11MaskGraphShaderIndex(1, 0), "X.X....."},
      {D3D11MaskGraphShaderIndex(2, 0), "X..X...X"},  {D3D11MaskGraphShaderIndex(3, 0), "X...X..X"},
      {D3D11MaskGraphShaderIndex(0, 1), ".XXXX..."},  {D3D11MaskGraphShaderIndex(1, 1), ".X.XXX.X"},
      {D3D11MaskGraphShaderIndex(2, 1), ".XX.XX.."},  {D3D11MaskGraphShaderIndex(3, 1), ".XXX.X.."},
  };
  ID3D11Device* device = D3D11Api.device;
  auto texture = [&](const void* pixels, UINT bind, ID3D11Texture2D** out) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = kColumns;
    desc.Height = 1;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.BindFlags = bind;
    const D3D11_SUBRESOURCE_DATA data{pixels, kColumns * 4, 0};
    return device->CreateTexture2D(&desc, pixels ? &data : nullptr, out) == S_OK;
  };
  uint8_t work[kColumns][4];
  for (auto& p : work) p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 255;
  ID3D11Texture2D *workTexture = nullptr, *maskTexture = nullptr, *destTexture = nullptr;
  ID3D11ShaderResourceView *workView = nullptr, *maskView = nullptr;
  ID3D11RenderTargetView* destView = nullptr;
  ASSERT_TRUE(texture(work, D3D11_BIND_SHADER_RESOURCE, &workTexture));
  ASSERT_TRUE(texture(maskPixels, D3D11_BIND_SHADER_RESOURCE, &maskTexture));
  ASSERT_TRUE(texture(nullptr, D3D11_BIND_RENDER_TARGET, &destTexture));
  ASSERT_EQ(device->CreateShaderResourceView(workTexture, nullptr, &workView), S_OK);
  ASSERT_EQ(device->CreateShaderResourceView(maskTexture, nullptr, &maskView), S_OK);
  ASSERT_EQ(device->CreateRenderTargetView(destTexture, nullptr, &destView), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ASSERT_NE(D3D11BaseShaders.mask[c.index], nullptr);
    const FLOAT black[4] = {0, 0, 0, 0};
    D3D11Api.context->ClearRenderTargetView(destView, black);
    D3D11TransferExtras extras{};
    extras.pixelShader = D3D11BaseShaders.mask[c.index];
    extras.second = maskView;
    extras.secondRect = {0, 0, kColumns, 1};
    ASSERT_EQ(Graphics_D3D11_TransferRectEx(workView, nullptr, destView, nullptr, 0, extras), 0);
    const std::vector<uint8_t> got = vdtest::ReadTexture(destTexture);
    ASSERT_EQ(got.size(), static_cast<size_t>(kColumns * 4));
    std::string passes;
    for (int x = 0; x < kColumns; ++x) passes += got[x * 4] == 200 && got[x * 4 + 1] == 100 ? 'X' : '.';
    EXPECT_EQ(passes, c.passes);
  }
  destView->Release();
  maskView->Release();
  workView->Release();
  destTexture->Release();
  maskTexture->Release();
  workTexture->Release();
}

// When a texture cannot be made, the creation logs why and masking has no effect: drawing goes
// straight to the target.
TEST_F(D3D11Masks, AMissingTextureLeavesDrawingUnmasked) {
  struct Case {
    const char* fails;
    const char* logged;
  };
  const Case cases[] = {
      {"Format:MaskScreen", "マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした"},
      {"Format:MaskImage", "マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした"},
      {"Mask:ImageTexture", "マスクイメージ用テクスチャの作成に失敗しました"},
      {"Mask:ScreenTexture", "マスク用スクリーンテクスチャの作成に失敗しました"},
  };
  const int plain = MakeGraph(kW, kH, [](int, int) { return 0xFF000000u | kPlain; });
  const int pattern = MakeGraph(kW, kH, gfxtest::Pattern);
  const int live = LiveTotal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fails);
    vdtest::LogCapture log;
    D3D11Api_SetFailForTesting(c.fails);
    Mask_CreateScreen();
    D3D11Api_SetFailForTesting(nullptr);
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    Mask_FillScreen(1);
    Mask_SetEnable(0);
    Gfx_DrawGraphAt(0, 0, plain, 0);
    Mask_SetEnable(1);
    Gfx_DrawGraphAt(0, 0, pattern, 0);
    FlushVertexBatch(0);
    Mask_SetEnable(0);
    EXPECT_EQ(Mismatches(ReadTarget(-1, kW, kH), kW, kH, [](int x, int y) { return gfxtest::Pattern(x, y) & 0xFFFFFFu; }),
              "");
    Mask_DeleteScreen();
    EXPECT_EQ(LiveTotal(), live);
  }
}

// The mask textures go with the device: a library ended with masking on leaves no object alive.
TEST_F(D3D11Masks, EndingWithMaskingOnLeavesNothingAlive) {
  vdtest::LogCapture log;
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Mask_SetEnable(1);
  Gfx_DrawRect(0, 0, 10, 10, MakeColorCode(255, 0, 0), 1);
  FlushVertexBatch(0);
  EndLibrary();
  EXPECT_EQ(LiveTotal(), 0);
  EXPECT_TRUE(log.Contains("Direct3D11 のオブジェクト合計数 : 0")) << log.Text();
  EXPECT_EQ(Graphics_D3D11_Mask.screenTexture, nullptr);
  EXPECT_EQ(Graphics_D3D11_Mask.imageTexture, nullptr);
}

}  // namespace
