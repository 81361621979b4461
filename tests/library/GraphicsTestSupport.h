// A software screen without a window, base images filled with known pixels, graphs made from them,
// and pixel access to the screen and to graphs.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "RiZovuVuruz.h"
#include "VdGraphics.h"
#include "VdASyncLoad.h"
#include "VdGraphicsStart.h"
#include "VdMask.h"
#include "VdMemImg.h"
#include "VdSystem.h"

namespace gfxtest {

using namespace VaDed;

// A base image that frees its pixels.
struct Image {
  BASEIMAGE image{};
  Image(int w, int h, bool alpha = false) {
    EXPECT_EQ(alpha ? BaseImage_CreateArgb8(w, h, &image) : BaseImage_CreateXrgb8(w, h, &image), 0);
  }
  ~Image() { BaseImage_Release(&image); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  uint32_t& At(int x, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch)[x];
  }
  // Fills every pixel with f(x, y) as 0xAARRGGBB.
  Image& Fill(const std::function<uint32_t(int, int)>& f) {
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) At(x, y) = f(x, y);
    return *this;
  }
};

// A pixel pattern that differs in every channel and position, never the key colour.
inline uint32_t Pattern(int x, int y) {
  return 0xFF000000u | (static_cast<uint32_t>((x * 37 + y * 11 + 5) & 0xFF) << 16) |
         (static_cast<uint32_t>((x * 13 + y * 71 + 90) & 0xFF) << 8) | static_cast<uint32_t>((x * 101 + y * 3 + 200) & 0xFF);
}

inline uint32_t ReadView(const MEMIMG& view, int x, int y) {
  const int bytes = view.Base->Format->bytesPerPixel;
  uint32_t v = 0;
  std::memcpy(&v, view.Pixels + y * view.Base->Pitch + x * bytes, static_cast<size_t>(bytes));
  return v;
}
inline void WriteView(MEMIMG& view, int x, int y, uint32_t v) {
  const int bytes = view.Base->Format->bytesPerPixel;
  std::memcpy(view.Pixels + y * view.Base->Pitch + x * bytes, &v, static_cast<size_t>(bytes));
}

inline GraphEntry* Entry(int graph) { return Gfx_FindGraphEntry(graph, 0); }

// The graphics front end started on a software screen of the given depth.
class GraphicsFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;
  virtual int Bits() const { return 32; }
  void SetUp() override { ASSERT_EQ(Gfx_StartSoftwareForTesting(kWidth, kHeight, Bits()), 0); }
  void TearDown() override { Gfx_EndSoftwareForTesting(); }

  MEMIMG& Screen() { return GraphicsState.screenImage; }
  uint32_t ScreenAt(int x, int y) { return ReadView(Screen(), x, y); }
  void FillScreen(const std::function<uint32_t(int, int)>& f) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) WriteView(Screen(), x, y, f(x, y));
  }
  int MakeGraph(Image& image) { return Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr); }
  // An empty graph that can be a draw target, in the screen's depth.
  int MakeTargetGraph(int w, int h) {
    GraphCreateParams params;
    Gfx_InitGraphCreateParams(&params, Bits(), 0, 0);
    params.drawable = 1;
    return Gfx_MakeGraphAsync(&params, w, h, 0, 0, 0, 0, nullptr);
  }
};

// The same with the asynchronous loader's workers running; what a case left loading is waited for
// and deleted before they stop.
class AsyncGraphicsFixture : public GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_EQ(SetupAsyncLoad(GetCurrentThreadId()), 0);
    ASSERT_EQ(StartAsyncLoadWorkers(4), 0);
  }
  void TearDown() override {
    SetLoadAsync(0);
    for (int i = 0; i < 2000 && GetAsyncLoadRequestCount() > 0; ++i) SleepMs(2);
    Gfx_DeleteAllGraphs();
    Mask_DeleteAll();
    StopAsyncLoadWorkers();
    TermAsyncLoad();
    GraphicsFixture::TearDown();
  }
};

// The screen's pixels (as 0xRRGGBB, row by row) read through the front end's screen read lock,
// whatever renderer draws it; empty when the lock is refused.
inline std::vector<uint32_t> ReadScreenRgb(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
  const PixelRect all{0, 0, width, height};
  BASEIMAGE image{};
  if (Gfx_LockScreenForRead(&all, &image, -1, 0, 0, 1, 0) != 0) return {};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * image.colorFormat.bytesPerPixel,
                  image.colorFormat.bytesPerPixel);
      int r = 0, g = 0, b = 0, a = 0;
      ColorFormat_SplitPixel(&image.colorFormat, v, &r, &g, &b, &a);
      pixels[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
  Gfx_UnlockScreenForRead();
  return pixels;
}

// A graph made from an 8 x 8 DXT1 image of four blocks, each of one 5:6:5 colour (top left, top
// right, bottom left, bottom right); -1 when the front end refuses it.
inline int FourBlockDxt1Graph(const uint16_t (&colours)[4]) {
  std::vector<uint8_t> blocks(4 * 8, 0);
  for (int i = 0; i < 4; ++i) {
    std::memcpy(&blocks[i * 8], &colours[i], 2);
    std::memcpy(&blocks[i * 8 + 2], &colours[i], 2);
  }
  VaDed::BASEIMAGE image{};
  image.colorFormat.kind = 1;
  image.colorFormat.bitsPerPixel = 4;
  image.width = image.height = 8;
  image.pixels = blocks.data();
  return VaDed::Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
}

}  // namespace gfxtest
