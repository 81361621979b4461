// Direct3D 9 graph textures under the test display: mip chains, cube faces and block-compressed
// images written into a tile's system-memory twin and read back level by level, images moved
// into device textures whole and in part, and the sub back buffer drawn scaled as a quad.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "VdColorFormat.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Format.h"
#include "VdD3D9Ops.h"
#include "VdD3D9Pool.h"
#include "VdD3D9Present.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsDisplay.h"
#include "VdGraphicsStart.h"
#include "VdMemory.h"
#include "VdMemoryPeak.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "D3D9TestImage.h"
#include "D3D9WindowStart.h"
#include "WindowTestTurn.h"
#include "MipChainPattern.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 96, kH = 64;

class D3D9Texture : public D3D9WindowCase {
 protected:
  D3D9Texture() : D3D9WindowCase("VdD3D9Tx", kW, kH) { ShareStart(); }
};

using TestImage = vdtest::D3D9TestImage;

// A colour for each 4 x 4 block of a face; halving keeps it exact down to one texel a block.
uint32_t BlockColour(int face, int bx, int by) {
  return 0xFF000000u | static_cast<uint32_t>((bx * 60 + face * 20) & 0xFF) << 16 |
         static_cast<uint32_t>((by * 50 + 30) & 0xFF) << 8 | static_cast<uint32_t>((bx * 17 + by * 40 + face * 35) & 0xFF);
}

// Pixels of a face's own level when the image brings its levels: unlike anything halving makes.
uint32_t OwnLevelColour(int face, int level, int x, int y) {
  return 0xFF000000u | gfxtest::Pattern(x + level * 31, y + face * 7);
}

// An ARGB image of `faces` faces of `levels` levels each, laid out face after face.
struct LevelImage {
  std::vector<uint8_t> data;
  BASEIMAGE image{};
  LevelImage(int side, int levels, int faces, bool ownLevels) {
    ColorFormat_SetArgb8(&image.colorFormat);
    image.width = image.height = side;
    image.pitch = side * 4;
    image.mipmapCount = levels > 1 ? levels : 0;
    image.faceCount = faces == 6 ? 6 : 0;
    size_t faceBytes = 0;
    for (int l = 0, s = side; l < levels; ++l, s = s > 1 ? s / 2 : 1) faceBytes += static_cast<size_t>(s) * s * 4;
    data.assign(faceBytes * faces, 0);
    image.pixels = data.data();
    for (int f = 0; f < faces; ++f) {
      auto* at = reinterpret_cast<uint32_t*>(data.data() + faceBytes * f);
      for (int l = 0, s = side; l < levels; ++l, s = s > 1 ? s / 2 : 1) {
        for (int y = 0; y < s; ++y)
          for (int x = 0; x < s; ++x) *at++ = ownLevels ? OwnLevelColour(f, l, x, y) : BlockColour(f, x / 4, y / 4);
      }
    }
  }
};

// The texels of one face and level of a system-memory texture, row by row.
std::vector<uint32_t> ReadLevel(IDirect3DBaseTexture9* texture, bool cube, int face, int level, int side) {
  D3DLOCKED_RECT locked{};
  HRESULT hr;
  if (cube) {
    hr = static_cast<IDirect3DCubeTexture9*>(texture)->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &locked,
                                                                 nullptr, D3DLOCK_READONLY);
  } else {
    hr = static_cast<IDirect3DTexture9*>(texture)->LockRect(level, &locked, nullptr, D3DLOCK_READONLY);
  }
  if (hr != D3D_OK) return {};
  std::vector<uint32_t> texels(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    std::memcpy(&texels[static_cast<size_t>(y) * side], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                static_cast<size_t>(side) * 4);
  if (cube) static_cast<IDirect3DCubeTexture9*>(texture)->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level);
  else static_cast<IDirect3DTexture9*>(texture)->UnlockRect(level);
  return texels;
}

// Every level and face of a tile reaches its system-memory twin as the image says: a chain made
// by halving when the image has one level, the image's own levels when it has them.
TEST_F(D3D9Texture, LevelsAndFacesReachTheSystemMemoryTwin) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* what;
    int levels;
    bool cube;
    int imageLevels;
  } cases[] = {
      {"one level", 1, false, 1},
      {"a chain made by halving", 3, false, 1},
      {"the image's own levels", 3, false, 3},
      {"six faces", 1, true, 1},
      {"six faces, each with a chain", 3, true, 1},
      {"six faces with their own levels", 2, true, 2},
  };
  constexpr int kSide = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage graph(kSide, kSide, c.levels, c.cube);
    ASSERT_EQ(Graphics_D3D9_CreateOrigTexture(&graph.orig), 0);
    const int faces = c.cube ? 6 : 1;
    LevelImage source(kSide, c.imageLevels, faces, c.imageLevels > 1);
    const int pooled = Graphics_D3D9_SysMemTextureOfOrig(&graph.orig, 0, 0);
    ASSERT_GE(pooled, 0);
    const D3D9TexturePoolEntry& entry = Graphics_D3D9_SysMemTexturePool.entries[pooled];
    EXPECT_EQ(entry.cube, c.cube ? 1 : 0);
    EXPECT_EQ(entry.levelCount, c.levels);
    EXPECT_EQ(entry.width, kSide);
    auto* twin = static_cast<IDirect3DBaseTexture9*>(entry.object);
    const RECT all{0, 0, kSide, kSide};
    const ColorFormat* format = Graphics_D3D9_ColorFormatOfD3DFormat(Graphics_D3D9_OrigTextureFormat(&graph.orig));
    ASSERT_NE(format, nullptr);
    const int result =
        c.levels < 2 ? Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(&graph.orig, all, all, 0, twin, kSide, kSide,
                                                                          kSide, kSide, &source.image, nullptr, format, 0, 0)
                     : Graphics_D3D9_BltBmpOrBaseImageToGraph3_AllLevels(&graph.orig, all, all, 0, twin, kSide, kSide,
                                                                        &source.image, nullptr, format, 0, 0);
    ASSERT_EQ(result, 0);
    for (int f = 0; f < faces; ++f) {
      for (int l = 0; l < c.levels; ++l) {
        const int side = kSide >> l;
        const std::vector<uint32_t> texels = ReadLevel(twin, c.cube, f, l, side);
        ASSERT_EQ(texels.size(), static_cast<size_t>(side) * side) << "face " << f << " level " << l;
        const int block = 4 >> l;
        int wrong = 0;
        for (int y = 0; y < side; ++y)
          for (int x = 0; x < side; ++x) {
            const uint32_t expected =
                c.imageLevels > 1 ? OwnLevelColour(f, l, x, y) : BlockColour(f, x / block, y / block);
            if (texels[static_cast<size_t>(y) * side + x] != expected && wrong++ < 3)
              ADD_FAILURE() << "face " << f << " level " << l << " at " << x << "," << y << ": " << std::hex
                            << texels[static_cast<size_t>(y) * side + x] << " not " << expected;
          }
      }
    }
    Graphics_D3D9_SysMemTexturePool_Return(pooled, 0);
  }
}

// A chain halved from a 2048 x 2048 image would take two whole work areas of 16 MiB: it goes in
// band by band within a bounded work area (the tracked peak), and every texel of every level is the
// two-by-two mean of the level above.
TEST_F(D3D9Texture, LargeChainsAreHalvedThroughABoundedWorkArea) {
  ASSERT_TRUE(Start());
  constexpr int kSide = 2048, kLevels = 12;
  TestImage graph(kSide, kSide, kLevels, false);
  ASSERT_EQ(Graphics_D3D9_CreateOrigTexture(&graph.orig), 0);
  LevelImage source(kSide, 1, 1, false);
  std::vector<uint32_t> level(static_cast<size_t>(kSide) * kSide);
  auto* pixels = reinterpret_cast<uint32_t*>(source.data.data());
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      pixels[static_cast<size_t>(y) * kSide + x] = level[static_cast<size_t>(y) * kSide + x] = vdtest::MipPatternTexel(x, y);
    }
  }
  const int pooled = Graphics_D3D9_SysMemTextureOfOrig(&graph.orig, 0, 0);
  ASSERT_GE(pooled, 0);
  auto* twin = static_cast<IDirect3DBaseTexture9*>(Graphics_D3D9_SysMemTexturePool.entries[pooled].object);
  const RECT all{0, 0, kSide, kSide};
  const ColorFormat* format = Graphics_D3D9_ColorFormatOfD3DFormat(Graphics_D3D9_OrigTextureFormat(&graph.orig));
  ASSERT_NE(format, nullptr);
  TakeTrackedAllocPeak();
  const size_t live = GetTrackedAllocTotal();
  ASSERT_EQ(Graphics_D3D9_BltBmpOrBaseImageToGraph3_AllLevels(&graph.orig, all, all, 0, twin, kSide, kSide,
                                                             &source.image, nullptr, format, 0, 0),
            0);
  EXPECT_LE(TakeTrackedAllocPeak() - live, size_t{16} << 20);
  int wrong = 0;
  for (int l = 0, side = kSide; l < kLevels && wrong < 5; ++l, side /= 2) {
    if (l > 0) level = vdtest::HalvedLevel(level, side);
    const std::vector<uint32_t> texels = ReadLevel(twin, false, 0, l, side);
    ASSERT_EQ(texels.size(), level.size()) << "level " << l;
    for (size_t i = 0; i < texels.size() && wrong < 5; ++i) {
      if (texels[i] != level[i]) {
        ADD_FAILURE() << "level " << l << " texel " << i % side << ", " << i / side << ": " << std::hex << texels[i]
                      << " for " << level[i];
        ++wrong;
      }
    }
  }
  Graphics_D3D9_SysMemTexturePool_Return(pooled, 0);
}

// A tile whose image covers only part of its texture repeats the last written column and row once
// more, so that filtering at the graph's edge reads the graph's own pixels.
TEST_F(D3D9Texture, APartlyUsedTextureRepeatsItsLastColumnAndRow) {
  ASSERT_TRUE(Start());
  TestImage graph(16, 10, 1, false);
  graph.tile.usedHeight = 12;
  ASSERT_EQ(Graphics_D3D9_CreateOrigTexture(&graph.orig), 0);
  gfxtest::Image source(10, 12, true);
  source.Fill([](int x, int y) { return 0xFF000000u | gfxtest::Pattern(x, y); });
  const int pooled = Graphics_D3D9_SysMemTextureOfOrig(&graph.orig, 0, 0);
  ASSERT_GE(pooled, 0);
  auto* twin = static_cast<IDirect3DBaseTexture9*>(Graphics_D3D9_SysMemTexturePool.entries[pooled].object);
  const RECT used{0, 0, 10, 12};
  const ColorFormat* format = Graphics_D3D9_ColorFormatOfD3DFormat(Graphics_D3D9_OrigTextureFormat(&graph.orig));
  ASSERT_EQ(Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(&graph.orig, used, used, 0, twin, 16, 16, 10, 12,
                                                                &source.image, nullptr, format, 0, 0),
            0);
  const std::vector<uint32_t> texels = ReadLevel(twin, false, 0, 0, 16);
  ASSERT_EQ(texels.size(), 256u);
  auto at = [&](int x, int y) { return texels[static_cast<size_t>(y) * 16 + x]; };
  for (int y = 0; y < 12; ++y) {
    EXPECT_EQ(at(9, y), 0xFF000000u | gfxtest::Pattern(9, y)) << y;
    EXPECT_EQ(at(10, y), at(9, y)) << "the column after the used width, row " << y;
  }
  for (int x = 0; x <= 10; ++x) EXPECT_EQ(at(x, 12), at(x, 11)) << "the row below the used height, column " << x;
  Graphics_D3D9_SysMemTexturePool_Return(pooled, 0);
}

// Which images are decoded before they reach a texture: a block kind goes in unchanged only into
// a texture of its own block code; the two BC7 kinds and every block kind of a memory image are
// always decoded; plain images never.
TEST_F(D3D9Texture, BlockKindsAreDecodedUnlessTheTextureHasTheirCode) {
  TestImage graph(16, 16, 1, false);
  graph.orig.textureColorFormat = 12;
  const int saved = D3D9Backend.textureFormats[12];
  struct Case {
    int kind;
    int textureFormat;  // 0: a memory image
    int decoded;
  } cases[] = {
      {1, D3DFMT_DXT1, 0}, {1, D3DFMT_A8R8G8B8, 1}, {2, D3DFMT_DXT2, 0}, {2, D3DFMT_DXT3, 1},
      {4, D3DFMT_DXT4, 0}, {5, D3DFMT_DXT5, 0},     {6, D3DFMT_DXT5, 1}, {7, D3DFMT_A8R8G8B8, 1},
      {0, D3DFMT_DXT1, 0}, {3, 0, 1},               {0, 0, 0},
  };
  for (const Case& c : cases) {
    graph.orig.format.inTextures = c.textureFormat != 0 ? 1 : 0;
    D3D9Backend.textureFormats[12] = c.textureFormat;
    int decoded = -1, alphaDecoded = -1;
    EXPECT_EQ(Graphics_D3D9_CheckImageTextureFormat(&graph.orig, c.kind, &decoded, c.kind, &alphaDecoded), 0);
    EXPECT_EQ(decoded, c.decoded) << "kind " << c.kind << " into format " << c.textureFormat;
    EXPECT_EQ(alphaDecoded, c.decoded) << "alpha kind " << c.kind << " into format " << c.textureFormat;
    Graphics_D3D9_CheckImageTextureFormat(&graph.orig, c.kind, &decoded, -1, &alphaDecoded);
    EXPECT_EQ(alphaDecoded, 0) << "no alpha image";
  }
  D3D9Backend.textureFormats[12] = saved;
}

// Graph pixels drawn 1:1 at (x, y) compared with the image they came from.
void ExpectDrawn(const std::vector<uint32_t>& screen, int x0, int y0, int w, int h,
                 const std::function<uint32_t(int, int)>& expected, const char* what) {
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t got = screen[static_cast<size_t>(y0 + y) * kW + x0 + x];
      if (got != (expected(x, y) & 0xFFFFFFu) && wrong++ < 3)
        ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << got << " not "
                      << (expected(x, y) & 0xFFFFFFu);
    }
}

// An image made into a graph reaches the device texture whole, a later part of one lands only
// where it was put, and a graph with a mip chain draws its top level at 1:1.
TEST_F(D3D9Texture, ImagesReachTheDeviceTexturesWholeAndInPart) {
  ASSERT_TRUE(Start());
  gfxtest::Image base(24, 20);
  base.Fill([](int x, int y) { return 0xFF000000u | gfxtest::Pattern(x, y); });
  const int graph = Gfx_CreateGraphFromImage(&base.image, nullptr, 0, nullptr);
  ASSERT_GT(graph, 0);
  gfxtest::Image part(8, 6);
  part.Fill([](int x, int y) { return 0xFF000000u | gfxtest::Pattern(x + 100, y + 50); });
  const PixelRect partRect{0, 0, 8, 6};
  ASSERT_EQ(Gfx_BuildGraphFromImage(&partRect, 5, 7, graph, &part.image, nullptr, 0, 0, 0, nullptr), 0);
  LevelImage chain(16, 1, 1, false);
  chain.image.mipmapCount = 0;
  const int mipCount = GraphicsState.defaults.mipCount;
  GraphicsState.defaults.mipCount = 3;
  const int mipped = Gfx_CreateGraphFromImage(&chain.image, nullptr, 0, nullptr);
  GraphicsState.defaults.mipCount = mipCount;
  ASSERT_GT(mipped, 0);
  EXPECT_EQ(Gfx_FindGraphEntry(mipped, 0)->origImage->format.mipCount, 3);

  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawGraphAt(4, 4, graph, 0);
  Gfx_DrawGraphAt(40, 4, mipped, 0);
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  ExpectDrawn(screen, 4, 4, 24, 20,
              [](int x, int y) {
                const bool inPart = x >= 5 && x < 13 && y >= 7 && y < 13;
                return inPart ? gfxtest::Pattern(x - 5 + 100, y - 7 + 50) : gfxtest::Pattern(x, y);
              },
              "the graph with a part written later");
  ExpectDrawn(screen, 40, 4, 16, 16, [](int x, int y) { return BlockColour(0, x / 4, y / 4); }, "the mipped graph");
}

// Block-compressed data goes into a texture of its code unchanged and draws as its blocks say.
TEST_F(D3D9Texture, BlockCompressedImagesDrawTheirBlocks) {
  ASSERT_TRUE(Start());
  if (D3D9Backend.textureFormats[12] != static_cast<int>(D3DFMT_DXT1)) GTEST_SKIP() << "no DXT1 textures here";
  // Four blocks of one colour each: red, green, blue and white in 5:6:5.
  const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  const uint32_t rgb[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const int graph = gfxtest::FourBlockDxt1Graph(colours);
  ASSERT_GT(graph, 0);
  const OrigImage* orig = Gfx_FindGraphEntry(graph, 0)->origImage;
  EXPECT_EQ(Graphics_D3D9_OrigTextureFormat(orig), static_cast<int>(D3DFMT_DXT1));
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawGraphAt(10, 10, graph, 0);
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  ExpectDrawn(screen, 10, 10, 8, 8, [&](int x, int y) { return rgb[(y / 4) * 2 + x / 4]; }, "the DXT1 graph");
}

// The back buffer's pixels, row by row as 0xRRGGBB.
std::vector<uint32_t> ReadBackBuffer() {
  D3DSURFACE_DESC desc{};
  D3D9Backend.backBuffer->GetDesc(&desc);
  IDirect3DSurface9* copy = nullptr;
  if (D3D9Api.device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                  nullptr) != D3D_OK)
    return {};
  std::vector<uint32_t> pixels;
  D3DLOCKED_RECT locked{};
  if (D3D9Api.device->GetRenderTargetData(D3D9Backend.backBuffer, copy) == D3D_OK &&
      copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    pixels.resize(static_cast<size_t>(desc.Width) * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x)
        pixels[y * desc.Width + x] =
            reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] & 0xFFFFFFu;
    copy->UnlockRect();
  }
  copy->Release();
  return pixels;
}

// The sub back buffer drawn as a quad scales a rectangle into the destination with the nearest
// texel, touches nothing outside it, and leaves the draw target and viewport as they were.
TEST_F(D3D9Texture, TheSubBackBufferIsDrawnScaledAsAQuad) {
  ASSERT_TRUE(Start());
  Gfx_SetDrawTarget(kDrawTargetBack);
  ASSERT_EQ(Graphics_D3D9_SetupSubBackBuffer(), 0);
  ASSERT_NE(D3D9Backend.subBackBufferTexture, nullptr);
  Gfx_ClearDrawTarget(nullptr);
  // Blocks of 4 x 4 in the rectangle copied: (4, 2) to (28, 18).
  auto colour = [](int x, int y) { return BlockColour(1, x / 4, y / 4) & 0xFFFFFFu; };
  for (int by = 0; by < 4; ++by)
    for (int bx = 0; bx < 6; ++bx)
      Gfx_DrawRect(4 + bx * 4, 2 + by * 4, 8 + bx * 4, 6 + by * 4, MakeColorCode((colour(bx * 4, by * 4) >> 16) & 0xFF,
                                                                                 (colour(bx * 4, by * 4) >> 8) & 0xFF,
                                                                                 colour(bx * 4, by * 4) & 0xFF),
                   1);
  FlushVertexBatch(0);
  Graphics_D3D9_EnsureSceneEnded();
  D3D9Api_Device_ColorFill(D3D9Backend.backBuffer, nullptr, D3DCOLOR_XRGB(9, 8, 7));
  IDirect3DSurface9* target = Graphics_D3D9_StateCache.renderTargets[0];
  const D3DVIEWPORT9 viewport = Graphics_D3D9_StateCache.viewport;
  // Filtered draws before: the copy's nearest texel must not stay behind.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(1), 0);
  ASSERT_NE(Graphics_D3D9_StateCache.magFilter[0], static_cast<int>(D3DTEXF_POINT));

  const int mode = GraphicsState.fullScreenResolutionModeInUse;
  const int scaling = GraphicsState.fullScreenScaling[0];
  // A mode whose destination the display size does not recompute: the one set here is used.
  GraphicsState.fullScreenResolutionModeInUse = 2;
  GraphicsState.fullScreenScaling[0] = 1;
  DisplayState.destRect = {30, 6, 30 + 48, 6 + 32};
  const RECT rect{4, 2, 28, 18};
  const int result = D3D9Api_Device_CopySubBackBuffer(&rect);
  GraphicsState.fullScreenResolutionModeInUse = mode;
  GraphicsState.fullScreenScaling[0] = scaling;
  ASSERT_EQ(result, 0);

  EXPECT_EQ(Graphics_D3D9_StateCache.renderTargets[0], target);
  DWORD magFilter = 0, minFilter = 0;
  D3D9Api.device->GetSamplerState(0, D3DSAMP_MAGFILTER, &magFilter);
  D3D9Api.device->GetSamplerState(0, D3DSAMP_MINFILTER, &minFilter);
  EXPECT_EQ(static_cast<int>(magFilter), Graphics_D3D9_StateCache.magFilter[0]);
  EXPECT_EQ(static_cast<int>(minFilter), Graphics_D3D9_StateCache.minFilter[0]);
  EXPECT_EQ(Graphics_D3D9_StateCache.viewport.Width, viewport.Width);
  EXPECT_EQ(Graphics_D3D9_StateCache.viewport.Height, viewport.Height);
  const std::vector<uint32_t> back = ReadBackBuffer();
  ASSERT_EQ(back.size(), static_cast<size_t>(kW * kH));
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= 30 && x < 78 && y >= 6 && y < 38;
      const uint32_t expected = inside ? colour((x - 30) / 2, (y - 6) / 2) : 0x090807u;
      const uint32_t got = back[static_cast<size_t>(y) * kW + x];
      if (got != expected && wrong++ < 4)
        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " not " << expected;
    }
}

// The texels of a render-target surface, row by row as 0xAARRGGBB.
std::vector<uint32_t> ReadTargetSurface(IDirect3DSurface9* surface, int side) {
  IDirect3DSurface9* copy = nullptr;
  if (!surface || D3D9Api.device->CreateOffscreenPlainSurface(side, side, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                              nullptr) != D3D_OK)
    return {};
  std::vector<uint32_t> texels;
  D3DLOCKED_RECT locked{};
  if (D3D9Api.device->GetRenderTargetData(surface, copy) == D3D_OK &&
      copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    texels.resize(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y)
      std::memcpy(&texels[static_cast<size_t>(y) * side], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                  static_cast<size_t>(side) * 4);
    copy->UnlockRect();
  }
  copy->Release();
  return texels;
}

// A six-face image makes a cube graph: each face of a cube draw target takes its own face of the
// image, and a cube graph made from the image has a cube texture with a surface for every face.
TEST_F(D3D9Texture, ACubeGraphTakesEachFaceOfItsImage) {
  ASSERT_TRUE(Start());
  constexpr int kSide = 16;
  LevelImage faces(kSide, 1, 6, true);
  GraphCreateParams params;
  Gfx_InitGraphCreateParams(&params, 32, 1, 0);
  params.drawable = 1;
  params.cubeMap = 1;
  params.singleTexture = 1;
  const int target = Gfx_MakeGraphAsync(&params, kSide, kSide, 0, 0, 0, 0, nullptr);
  ASSERT_GT(target, 0);
  const PixelRect all{0, 0, kSide, kSide};
  ASSERT_EQ(Gfx_BuildGraphFromImage(&all, 0, 0, target, &faces.image, nullptr, 0, 0, 0, nullptr), 0);
  const TextureTile* tile = &Gfx_FindGraphEntry(target, 0)->origImage->tiles[0];
  ASSERT_NE(Graphics_D3D9_TileBaseTexture(tile), nullptr);
  EXPECT_EQ(Graphics_D3D9_TileBaseTexture(tile)->GetType(), D3DRTYPE_CUBETEXTURE);
  for (int f = 0; f < 6; ++f) {
    const std::vector<uint32_t> texels = ReadTargetSurface(Graphics_D3D9_TileFaceSurface(tile, f), kSide);
    ASSERT_EQ(texels.size(), static_cast<size_t>(kSide * kSide)) << "face " << f;
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (texels[static_cast<size_t>(y) * kSide + x] != OwnLevelColour(f, 0, x, y) && wrong++ < 3)
          ADD_FAILURE() << "face " << f << " at " << x << "," << y;
  }
  const int graph = Gfx_CreateGraphFromImage(&faces.image, nullptr, 0, nullptr);
  ASSERT_GT(graph, 0);
  const OrigImage* orig = Gfx_FindGraphEntry(graph, 0)->origImage;
  EXPECT_EQ(orig->format.cubeMap, 1);
  for (int t = 0; t < orig->tileCount; ++t) {
    ASSERT_NE(Graphics_D3D9_TileBaseTexture(&orig->tiles[t]), nullptr);
    EXPECT_EQ(Graphics_D3D9_TileBaseTexture(&orig->tiles[t])->GetType(), D3DRTYPE_CUBETEXTURE);
    for (int f = 0; f < 6; ++f) EXPECT_NE(Graphics_D3D9_TileFaceSurface(&orig->tiles[t], f), nullptr) << f;
  }
}

// A sample count of 1 asks for the non-maskable multisample type: the graph gets a surface of that
// type and, the screen having none, a depth surface of its own.
TEST_F(D3D9Texture, ASampleCountOfOneIsTheNonMaskableType) {
  ASSERT_TRUE(Start());
  GraphCreateParams params;
  Gfx_InitGraphCreateParams(&params, 32, 0, 0);
  params.drawable = 1;
  const int graph = Gfx_MakeGraphAsync(&params, 32, 32, 0, 0, 0, 0, nullptr);
  ASSERT_GT(graph, 0);
  OrigImage* orig = Gfx_FindGraphEntry(graph, 0)->origImage;
  Graphics_D3D9_ReleaseOrigTexture(orig);
  orig->multisampleCount = 1;
  orig->multisampleQuality = 0;
  ASSERT_EQ(Graphics_D3D9_CreateOrigTexture(orig), 0);
  D3DMULTISAMPLE_TYPE type = D3DMULTISAMPLE_NONMASKABLE;
  DWORD quality = 0;
  D3D9Api_Direct3D_PickMultiSample(static_cast<D3DFORMAT>(Graphics_D3D9_OrigTextureFormat(orig)), &type, &quality, 0);
  if (type == D3DMULTISAMPLE_NONE) GTEST_SKIP() << "the device has no non-maskable samples for the format";
  IDirect3DSurface9* samples = Graphics_D3D9_TileMultisampleSurface(&orig->tiles[0]);
  ASSERT_NE(samples, nullptr);
  D3DSURFACE_DESC desc{};
  samples->GetDesc(&desc);
  EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_NONMASKABLE);
  EXPECT_NE(Graphics_D3D9_TileDepthSurface(&orig->tiles[0]), nullptr);
  Gfx_DeleteGraph(graph);
}

// The draw-target record's depth graph serves a target it covers, in place of the screen's depth
// surface; without it the screen's serves again.
TEST_F(D3D9Texture, TheDepthGraphServesATargetItCovers) {
  ASSERT_TRUE(Start());
  GraphCreateParams params;
  Gfx_InitGraphCreateParams(&params, 32, 0, 0);
  params.drawable = 1;
  const int depthGraph = Gfx_MakeGraphAsync(&params, 64, 64, 0, 0, 0, 0, nullptr);
  const int target = Gfx_MakeGraphAsync(&params, 32, 32, 0, 0, 0, 0, nullptr);
  ASSERT_GT(depthGraph, 0);
  ASSERT_GT(target, 0);
  OrigImage* orig = Gfx_FindGraphEntry(depthGraph, 0)->origImage;
  Graphics_D3D9_ReleaseOrigTexture(orig);
  orig->drawableDepthFlag = 1;
  ASSERT_EQ(Graphics_D3D9_CreateOrigTexture(orig), 0);
  IDirect3DSurface9* depth = Graphics_D3D9_TileDepthSurface(&orig->tiles[0]);
  ASSERT_NE(depth, nullptr);
  const auto bound = [] {
    IDirect3DSurface9* surface = nullptr;
    D3D9Api.device->GetDepthStencilSurface(&surface);
    if (surface) surface->Release();
    return surface;
  };
  GraphicsState.draw.depthGraph = depthGraph;
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  EXPECT_EQ(bound(), depth);
  GraphicsState.draw.depthGraph = 0;
  Gfx_SetDrawTarget(kDrawTargetBack);
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  EXPECT_EQ(bound(), D3D9Backend.zBuffer);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_DeleteGraph(target);
  Gfx_DeleteGraph(depthGraph);
}

// A draw target that asks for samples draws into a multisample surface with a depth surface of the
// same samples; reading it sees the drawing, and once another target is bound its texture shows it
// too. Where the device has no samples for the format, the graph draws into its texture directly.
TEST_F(D3D9Texture, AMultisampledTargetIsResolvedIntoItsTextureWhenUnbound) {
  ASSERT_TRUE(Start());
  GraphCreateParams params;
  Gfx_InitGraphCreateParams(&params, 32, 0, 0);
  params.drawable = 1;
  const int graph = Gfx_MakeGraphAsync(&params, 32, 32, 0, 0, 0, 0, nullptr);
  ASSERT_GT(graph, 0);
  OrigImage* orig = Gfx_FindGraphEntry(graph, 0)->origImage;
  Graphics_D3D9_ReleaseOrigTexture(orig);
  orig->multisampleCount = 4;
  ASSERT_EQ(Graphics_D3D9_CreateOrigTexture(orig), 0);
  D3DMULTISAMPLE_TYPE type = static_cast<D3DMULTISAMPLE_TYPE>(4);
  DWORD quality = 0;
  D3D9Api_Direct3D_PickMultiSample(static_cast<D3DFORMAT>(Graphics_D3D9_OrigTextureFormat(orig)), &type, &quality, 0);
  IDirect3DSurface9* samples = Graphics_D3D9_TileMultisampleSurface(&orig->tiles[0]);
  if (type == D3DMULTISAMPLE_NONE) {
    EXPECT_EQ(samples, nullptr) << "no samples for the format: none are made";
  } else {
    ASSERT_NE(samples, nullptr);
    D3DSURFACE_DESC desc{};
    samples->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, type);
    IDirect3DSurface9* depth = Graphics_D3D9_TileDepthSurface(&orig->tiles[0]);
    ASSERT_NE(depth, nullptr) << "the screen's depth has no samples: the graph needs its own";
    depth->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, type);
  }

  ASSERT_EQ(Gfx_SetDrawTarget(graph), 0);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawRect(4, 4, 20, 20, MakeColorCode(255, 0, 0), 1);
  EXPECT_EQ(Gfx_ReadPixel(10, 10) & 0xFFFFFF, 0xFF0000) << "read while bound";
  const PixelRect area{8, 8, 12, 12};
  BASEIMAGE locked{};
  ASSERT_EQ(Gfx_LockScreenForRead(&area, &locked, graph, 0, 0, 1, 0), 0);
  int r = 0, g = 0, b = 0, a = 0;
  uint32_t texel = 0;
  std::memcpy(&texel, locked.pixels, locked.colorFormat.bytesPerPixel);
  ColorFormat_SplitPixel(&locked.colorFormat, texel, &r, &g, &b, &a);
  Gfx_UnlockScreenForRead();
  EXPECT_EQ(r << 16 | g << 8 | b, 0xFF0000) << "locked while bound";

  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawGraphAt(40, 10, graph, 0);
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  EXPECT_EQ(screen[static_cast<size_t>(20) * kW + 50], 0xFF0000u) << "the texture shows the drawing";
  EXPECT_EQ(screen[static_cast<size_t>(35) * kW + 65], 0x000000u) << "outside the drawing";
}

}  // namespace
