// A window of the test's own as the library's main window, in window mode, for the Direct3D 11
// back end to attach its swap chain to; the back end is ended and the window state put back after.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "VdGraphicsBackend.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Device.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "VdPixelConvert.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "SharedStart.h"
#include "D3D11KeptBackEnd.h"
#include "WindowTestTurn.h"

namespace vdtest {

// A fixture whose cases leave the back end as a fresh start would, up to what the kept back end's
// reset gives back, calls ShareBackEnd() and starts the back end through StartBackEnd(): its cases
// then take over the window and the back end the case before kept (D3D11KeptBackEnd.h).
class D3D11Window : public ::testing::Test {
 protected:
  // A shown window takes the activation other test processes' windows wait for.
  WindowTestTurn turn_;
  void SetUp() override {
    window_ = KeptBackEnd::KeptWindowForThisCase();
    if (window_ == nullptr) {
      KeptBackEnd::Saved saved;
      saved.window = VaDed::WindowState;
      saved.graphics = VaDed::GraphicsState;
      saved.backendKind = VaDed::GraphicsBackendKind;
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"VdD3D11Test";
      RegisterClassW(&wc);
      window_ = CreateWindowW(L"VdD3D11Test", L"d3d11 test", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                              nullptr, wc.hInstance, nullptr);
      KeptBackEnd::Opened(window_, saved);
    } else {
      // The records as a fresh window would find them, whatever the case before set.
      VaDed::WindowState = KeptBackEnd::SavedRecords().window;
      VaDed::GraphicsState = KeptBackEnd::SavedRecords().graphics;
    }
    VaDed::WindowState.mainWindow = window_;
    VaDed::WindowState.windowMode = 1;
    VaDed::GraphicsState.screenWidth = kWidth;
    VaDed::GraphicsState.screenHeight = kHeight;
    VaDed::GraphicsState.colorBits = 32;
    VaDed::GraphicsState.noVSync = 1;
    VaDed::D3D11Api_SetFailForTesting(nullptr);
    VaDed::GraphicsBackendKind = VaDed::kBackendD3D11;
  }
  void TearDown() override {
    if (KeptBackEnd::Finish(shareBackEnd_)) KeptBackEnd::PutBack(window_, KeptBackEnd::SavedRecords());
  }

  // The back end for the case: 0 when it runs.
  int StartBackEnd() {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const bool fresh = std::any_of(freshCases_.begin(), freshCases_.end(),
                                   [name](const char* f) { return std::strcmp(f, name) == 0; });
    KeptBackEnd::StartFreshNext(fresh);
    return KeptBackEnd::Start();
  }
  // The fixture's cases share a back end, save those named in `fresh`: they test what only a fresh
  // back end shows, and end it after them.
  void ShareBackEnd(std::initializer_list<const char*> fresh = {}) {
    shareBackEnd_ = true;
    freshCases_.assign(fresh.begin(), fresh.end());
  }

  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;
  HWND window_ = nullptr;

 private:
  bool shareBackEnd_ = false;
  std::vector<const char*> freshCases_;
};

// A width x 1 RGBA render target and its view, for draws read back pixel by pixel.
inline bool MakeRowTarget(int width, ID3D11Texture2D** texture, ID3D11RenderTargetView** view) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(width);
  desc.Height = 1;
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.BindFlags = D3D11_BIND_RENDER_TARGET;
  return VaDed::D3D11Api.device->CreateTexture2D(&desc, nullptr, texture) == S_OK &&
         VaDed::D3D11Api.device->CreateRenderTargetView(*texture, nullptr, view) == S_OK;
}

// A subresource's bytes as the texture holds them, read back through a staging copy: `rows` rows
// of `rowBytes` (block rows for a block-compressed texture).
inline std::vector<uint8_t> ReadSubresourceRows(ID3D11Texture2D* texture, UINT index, UINT rows, UINT rowBytes) {
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  ID3D11Texture2D* staging = nullptr;
  std::vector<uint8_t> bytes;
  if (VaDed::D3D11Api.device->CreateTexture2D(&desc, nullptr, &staging) != S_OK) return bytes;
  VaDed::D3D11Api.context->CopyResource(staging, texture);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (VaDed::D3D11Api.context->Map(staging, index, D3D11_MAP_READ, 0, &mapped) == S_OK) {
    for (UINT y = 0; y < rows; ++y) {
      const auto* row = static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch;
      bytes.insert(bytes.end(), row, row + rowBytes);
    }
    VaDed::D3D11Api.context->Unmap(staging, index);
  }
  staging->Release();
  return bytes;
}

// Reads one subresource of a four-byte texture (of `width` x `height` texels) back, as bytes in
// the texture's own order.
inline std::vector<uint8_t> ReadSubresource(ID3D11Texture2D* texture, UINT index, UINT width, UINT height) {
  return ReadSubresourceRows(texture, index, height, width * 4);
}

// The same for a graph's texture of 8-bit channels, as blue, green, red, alpha bytes (the order of
// the images' 32-bit pixels) whichever order the format of its kind holds them in.
inline std::vector<uint8_t> ReadGraphSubresource(ID3D11Texture2D* texture, UINT index, UINT width, UINT height) {
  std::vector<uint8_t> bytes = ReadSubresource(texture, index, width, height);
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  if (desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM) {
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 2]);
  }
  return bytes;
}

// Reads the top level of a texture back.
inline std::vector<uint8_t> ReadTexture(ID3D11Texture2D* texture, UINT* width = nullptr, UINT* height = nullptr) {
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  if (width) *width = desc.Width;
  if (height) *height = desc.Height;
  return ReadSubresource(texture, 0, desc.Width, desc.Height);
}
inline std::vector<uint8_t> ReadGraphTexture(ID3D11Texture2D* texture, UINT* width = nullptr, UINT* height = nullptr) {
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  if (width) *width = desc.Width;
  if (height) *height = desc.Height;
  return ReadGraphSubresource(texture, 0, desc.Width, desc.Height);
}

// The software renderer's screen as red, green, blue bytes per pixel.
inline std::vector<uint8_t> ReadSoftwareScreen(int width, int height) {
  using namespace VaDed;
  std::vector<uint8_t> pixels;
  const PixelRect all{0, 0, width, height};
  BASEIMAGE image{};
  if (Gfx_LockScreenForRead(&all, &image, -1, 0, 0, 1, 0) != 0) return pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * image.colorFormat.bytesPerPixel,
                  image.colorFormat.bytesPerPixel);
      int r = 0, g = 0, b = 0, a = 0;
      ColorFormat_SplitPixel(&image.colorFormat, v, &r, &g, &b, &a);
      pixels.insert(pixels.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
    }
  }
  Gfx_UnlockScreenForRead();
  return pixels;
}

// A graph record of the test's own: one image cut into tiles of `tileW` x `tileH` (each in a texture
// of `texture` x `texture`), its textures made and filled on the running device.
struct TestGraph {
  VaDed::BASEIMAGE image{};
  VaDed::OrigImage orig{};
  std::vector<VaDed::TextureTile> tiles;
  std::vector<VaDed::TextureTileBackend> blocks;
  VaDed::GraphEntry entry{};

  // Pixel (x, y) of the image is `pixel(x, y)` as red, green, blue, alpha.
  bool Make(int width, int height, int tileW, int tileH, int texture,
            const std::function<void(int x, int y, int rgba[4])>& pixel, bool alphaChannel = true) {
    using namespace VaDed;
    if (BaseImage_CreateArgb8(width, height, &image) != 0) return false;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        int c[4];
        pixel(x, y, c);
        BaseImage_SetPixelRgba(&image, x, y, c[0], c[1], c[2], c[3]);
      }
    }
    const int columns = (width + tileW - 1) / tileW, rows = (height + tileH - 1) / tileH;
    if (columns * rows > kGraphInlineDrawTiles) return false;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const int x = c * tileW, y = r * tileH;
        tiles.push_back({nullptr, x, y, std::min(tileW, width - x), std::min(tileH, height - y), texture, texture});
      }
    }
    blocks.assign(tiles.size(), {});
    orig.format.inTextures = 1;
    orig.format.alphaChannel = alphaChannel ? 1 : 0;
    orig.width = width;
    orig.height = height;
    orig.tileCount = static_cast<int>(tiles.size());
    orig.tiles = tiles.data();
    orig.backendBlocks = blocks.data();
    if (Graphics_D3D11_CreateOrigTexture(&orig, 0) != 0) return false;
    const PixelRect all{0, 0, width, height};
    if (Graphics_D3D11_BltImageToOrigImage(&orig, all, 0, 0, &image, nullptr, 0) != 0) return false;
    entry.origImage = &orig;
    entry.width = width;
    entry.height = height;
    entry.widthF = static_cast<float>(width);
    entry.heightF = static_cast<float>(height);
    entry.drawTileCount = orig.tileCount;
    for (int i = 0; i < orig.tileCount; ++i) {
      const TextureTile& t = tiles[i];
      GraphDrawTile& d = entry.drawTiles[i];
      const float x0 = static_cast<float>(t.x), y0 = static_cast<float>(t.y);
      const float x1 = x0 + t.usedWidth, y1 = y0 + t.usedHeight;
      const float u = static_cast<float>(t.usedWidth) / texture, v = static_cast<float>(t.usedHeight) / texture;
      d.vertices[0] = {x0, y0, 0, 0};
      d.vertices[1] = {x1, y0, u, 0};
      d.vertices[2] = {x0, y1, 0, v};
      d.vertices[3] = {x1, y1, u, v};
      d.destX = t.x;
      d.destY = t.y;
      d.width = t.usedWidth;
      d.height = t.usedHeight;
      d.tile = &tiles[i];
    }
    return true;
  }

  ~TestGraph() {
    VaDed::Graphics_D3D11_ReleaseOrigTexture(&orig);
    VaDed::BaseImage_Release(&image);
  }
};

// A started device drawing into its sub back buffer, with plain draw settings: full brightness,
// no blending, no alpha test, the whole screen as the draw area.
class D3D11GraphFixture : public D3D11Window {
 protected:
  void SetUp() override {
    using namespace VaDed;
    D3D11Window::SetUp();
    ASSERT_EQ(StartBackEnd(), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_InitDefaults(), 0);
    Graphics_D3D11_DrawState_Reset();
    ASSERT_EQ(Graphics_D3D11_CreateSubBackBuffer(), 0);
    GraphicsDrawSettings& d = GraphicsState.draw;
    d = {};
    d.brightRed = d.brightGreen = d.brightBlue = 255;
    d.blendParam = 255;
    d.alphaTestMode = -1;
    d.drawDepth2D = 0.2f;
    SetArea({0, 0, kWidth, kHeight});
    GraphicsState.settingsChanged = 1;
  }

  void TearDown() override {
    VaDed::Graphics_D3D11_FlushVertexBatch(0);
    graphs_.clear();
    D3D11Window::TearDown();
  }

  // A graph that lives until the end of the test.
  VaDed::GraphEntry* Graph(int width, int height, int tileW, int tileH, int texture,
                           const std::function<void(int x, int y, int rgba[4])>& pixel, bool alphaChannel = true) {
    graphs_.push_back(std::make_unique<TestGraph>());
    if (!graphs_.back()->Make(width, height, tileW, tileH, texture, pixel, alphaChannel)) return nullptr;
    return &graphs_.back()->entry;
  }

  void SetArea(const VaDed::PixelRect& area) {
    using namespace VaDed;
    GraphicsDrawSettings& d = GraphicsState.draw;
    d.drawArea = area;
    d.drawAreaF[0] = static_cast<float>(area.left);
    d.drawAreaF[1] = static_cast<float>(area.top);
    d.drawAreaF[2] = static_cast<float>(area.right);
    d.drawAreaF[3] = static_cast<float>(area.bottom);
    const D3D11SubBackBuffer& sub = D3D11SubBackBufferState;
    Graphics_D3D11_SetDrawTarget(Graphics_D3D11_SubBackBufferDrawTexture(), sub.targetView, {0, 0, kWidth, kHeight});
    GraphicsState.settingsChanged = 1;
  }

  std::vector<uint8_t> Screen() {
    VaDed::Graphics_D3D11_FlushVertexBatch(0);
    VaDed::Graphics_D3D11_ResolveSubBackBuffer();
    return ReadTexture(VaDed::D3D11SubBackBufferState.texture);
  }

  void Clear() {
    VaDed::Graphics_D3D11_FlushVertexBatch(0);
    const FLOAT black[4] = {0, 0, 0, 0};
    VaDed::D3D11Api_Context_ClearRenderTargetView(VaDed::D3D11SubBackBufferState.targetView, black);
  }

  static const uint8_t* At(const std::vector<uint8_t>& screen, int x, int y) { return &screen[(y * kWidth + x) * 4]; }

  std::vector<std::unique_ptr<TestGraph>> graphs_;
};

// On a running back end: its defaults and a sub back buffer to draw into, and the front end's draw
// settings at white brightness, no blending and no alpha test; true when all of it worked.
inline bool SetUpSubBackBuffer() {
  if (VaDed::Graphics_D3D11_StateCache_InitDefaults() != 0) return false;
  VaDed::Graphics_D3D11_DrawState_Reset();
  if (VaDed::Graphics_D3D11_CreateSubBackBuffer() != 0) return false;
  VaDed::GraphicsDrawSettings& d = VaDed::GraphicsState.draw;
  d = {};
  d.brightRed = d.brightGreen = d.brightBlue = 255;
  d.blendParam = 255;
  d.alphaTestMode = -1;
  return true;
}

// Starts the back end and sets it up as above.
inline bool StartOnSubBackBuffer() { return VaDed::Graphics_D3D11_TryStart() == 0 && SetUpSubBackBuffer(); }

// A graph record of width x height pixels in one texture x texture tile, with its device objects
// (cleared to 0 when it is a draw target).
struct D3D11TestGraph {
  VaDed::OrigImage orig{};
  VaDed::TextureTile tile{};
  VaDed::TextureTileBackend block{};
  VaDed::GraphEntry entry{};

  bool Make(int width, int height, int texture, bool drawable) {
    orig.format.inTextures = 1;
    orig.format.alphaChannel = 1;
    orig.format.drawable = drawable ? 1 : 0;
    orig.width = width;
    orig.height = height;
    tile = {nullptr, 0, 0, width, height, texture, texture};
    orig.tileCount = 1;
    orig.tiles = &tile;
    orig.backendBlocks = &block;
    entry.origImage = &orig;
    entry.width = width;
    entry.height = height;
    entry.widthF = static_cast<float>(width);
    entry.heightF = static_cast<float>(height);
    entry.drawTileCount = 1;
    VaDed::GraphDrawTile& t = entry.drawTiles[0];
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float u = w / texture, v = h / texture;
    t.vertices[0] = {0, 0, 0, 0};
    t.vertices[1] = {w, 0, u, 0};
    t.vertices[2] = {0, h, 0, v};
    t.vertices[3] = {w, h, u, v};
    t.width = width;
    t.height = height;
    t.tile = &tile;
    return VaDed::Graphics_D3D11_CreateOrigTexture(&orig, 0) == 0;
  }
  ID3D11Texture2D* Texture() const { return VaDed::D3D11Tile(&tile)->texture; }
};

// The whole library started on Direct3D 11 in a window named after the case. The library's start
// and end change the front end's records and leave the end request set (which skips every batched
// draw), while the other cases of this program set the back end up by hand: they get it all back.
// A fixture whose cases leave the library as they found it, up to what a fresh start resets, calls
// ShareStart(): its cases then take over the start the case before kept (SharedStart.h), and the
// window and graphics records are put back when the library ends.
class D3D11LibraryWindow : public ::testing::Test {
 protected:
  void StartLibrary(const char* titlePrefix, int width, int height) {
    using namespace VaDed;
    const StartSettings settings{kBackendD3D11, width, height, "d3d11"};
    const std::string title = std::string(titlePrefix) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (SharedStart::TakeOver(settings, title.c_str())) return;
    Saved& saved = SavedRecords();
    saved.window = WindowState;
    saved.graphics = GraphicsState;
    saved.set = true;
    EndLibrary();
    Gfx_SetUseDirect3D11(1);
    ASSERT_EQ(Gfx_SetNoHardware(1), 0);  // 1: hardware drawing
    Gfx_SetGraphMode(width, height, 32, 60);
    WindowState.className[0] = 0;
    Win_SetTitle(title.c_str());
    ChangeWindowMode(1);
    ASSERT_EQ(InitLibrary(), 0);
    ASSERT_EQ(GraphicsBackendKind, kBackendD3D11);
    SharedStart::Started(settings);
  }
  void TearDown() override {
    SharedStart::Finish(shareStart_, [] {
      VaDed::ClearEndRequest();
      Saved& saved = SavedRecords();
      if (saved.set) {
        VaDed::WindowState = saved.window;
        VaDed::GraphicsState = saved.graphics;
        saved.set = false;
      }
    });
  }
  void ShareStart() { shareStart_ = true; }

 private:
  struct Saved {
    VaDed::WindowModuleState window;
    VaDed::GraphicsStateRecord graphics;
    bool set = false;
  };
  static Saved& SavedRecords() {
    static Saved saved;
    return saved;
  }
  WindowTestTurn turn_;
  bool shareStart_ = false;
};

// Depth testing as a game asks for it: the front end's first depth settings, which every draw's
// preparation applies (a state set straight in the cache is undone by the next draw).
inline void UseDepthTest(bool on) {
  int* depth = VaDed::GraphicsState.draw.depthSettings[0];
  depth[0] = on ? 1 : 0;
  depth[1] = on ? 1 : 0;
  depth[2] = on ? D3D11_COMPARISON_LESS : 4;
  depth[3] = 0;
  VaDed::GraphicsState.settingsChanged = 1;
}

}  // namespace vdtest
