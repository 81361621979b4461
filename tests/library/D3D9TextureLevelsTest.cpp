// What the Direct3D 9 tile transfers do with an image's pixels on the way: an image's own levels
// reach their levels, whole or in part, and the caller's conversion mode takes each converted
// pixel's alpha from its red on every path (a blend image's own levels too). A level written
// through a lent surface that will not lock is reported as a failed lock.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "GraphicsTestSupport.h"
#include "VdColorFormat.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Format.h"
#include "VdD3D9Pool.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdPixelConvert.h"
#include "D3D9TestImage.h"
#include "D3D9WindowStart.h"
#include "LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kSide = 16, kLevels = 3;

class D3D9TextureLevels : public D3D9WindowCase {
 protected:
  D3D9TextureLevels() : D3D9WindowCase("VdD3D9TxL", 96, 64) { ShareStart(); }
};

// A one-tile, 32-bit graph record with alpha of kSide texels a side.
struct LevelGraph : vdtest::D3D9TestImage {
  explicit LevelGraph(int levels) : D3D9TestImage(kSide, kSide, levels, false) {}
};

uint32_t Texel(int level, int x, int y) { return 0xFF000000u | gfxtest::Pattern(x + level * 29, y + level * 5); }

// An ARGB image with `levels` levels of its own, packed one after another.
struct OwnLevels {
  std::vector<uint8_t> data;
  BASEIMAGE image{};
  explicit OwnLevels(int levels) {
    ColorFormat_SetArgb8(&image.colorFormat);
    image.width = image.height = kSide;
    image.pitch = kSide * 4;
    image.mipmapCount = levels > 1 ? levels : 0;
    for (int l = 0, s = kSide; l < levels; ++l, s /= 2) {
      for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
          const uint32_t t = Texel(l, x, y);
          data.insert(data.end(), reinterpret_cast<const uint8_t*>(&t), reinterpret_cast<const uint8_t*>(&t) + 4);
        }
    }
    image.pixels = data.data();
  }
};

std::vector<uint32_t> ReadTwinLevel(IDirect3DTexture9* texture, int level) {
  const int side = kSide >> level;
  D3DLOCKED_RECT locked{};
  if (texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return {};
  std::vector<uint32_t> texels(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    std::memcpy(&texels[static_cast<size_t>(y) * side], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                static_cast<size_t>(side) * 4);
  texture->UnlockRect(level);
  return texels;
}

TEST_F(D3D9TextureLevels, TheConversionModeReachesEveryPath) {
  ASSERT_TRUE(Start());
  // The key colour is the colour of texel (0, 0) of level 0, which keeps it: the image has alpha
  // of its own. The red of (1, 0) is what its alpha becomes under conversion mode 1.
  const uint32_t key = Texel(0, 0, 0) & 0xFFFFFFu;
  uint32_t redAlpha = 0;
  {
    ColorFormat argb{};
    ColorFormat_SetArgb8(&argb);
    const uint32_t in = Texel(0, 1, 0);
    const PixelRect one{0, 0, 1, 1};
    ASSERT_EQ(ConvertPixelRect(&redAlpha, 4, &argb, &in, 4, &argb, nullptr, 0, nullptr, 0, 0, &one, 1, key, 0, 1, 0), 0);
  }
  ASSERT_NE(redAlpha >> 24, 0xFFu) << "the pattern's red makes another alpha";
  struct Case {
    const char* what;
    int graphLevels, imageLevels;
    RECT dest;
    int mode;
    // Texels (0, 0) and (1, 0) of level 0; 0 for (1, 0): as the image has it.
    uint32_t at00, at10;
  } cases[] = {
      {"own levels, whole texture", kLevels, kLevels, {0, 0, kSide, kSide}, 0, Texel(0, 0, 0), 0},
      {"own levels into a part", kLevels, kLevels, {0, 0, 8, 8}, 0, Texel(0, 0, 0), 0},
      {"own levels, conversion mode 1", kLevels, kLevels, {0, 0, kSide, kSide}, 1, 0, redAlpha},
      {"a chain made by halving, conversion mode 1", kLevels, 1, {0, 0, kSide, kSide}, 1, 0, redAlpha},
      {"one level, conversion mode 1", 1, 1, {0, 0, kSide, kSide}, 1, 0, redAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LevelGraph graph(c.graphLevels);
    graph.orig.transparentColor = key;
    ASSERT_EQ(Graphics_D3D9_CreateOrigTexture(&graph.orig), 0);
    OwnLevels source(c.imageLevels);
    const int pooled = Graphics_D3D9_SysMemTextureOfOrig(&graph.orig, 0, 0);
    ASSERT_GE(pooled, 0);
    auto* twin = static_cast<IDirect3DTexture9*>(Graphics_D3D9_SysMemTexturePool.entries[pooled].object);
    const ColorFormat* format = Graphics_D3D9_ColorFormatOfD3DFormat(Graphics_D3D9_OrigTextureFormat(&graph.orig));
    ASSERT_NE(format, nullptr);
    const int result =
        c.graphLevels < 2
            ? Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(&graph.orig, c.dest, c.dest, 0, twin, kSide, kSide,
                                                                  kSide, kSide, &source.image, nullptr, format, c.mode, 1)
            : Graphics_D3D9_BltBmpOrBaseImageToGraph3_AllLevels(&graph.orig, c.dest, c.dest, 0, twin, kSide, kSide,
                                                                &source.image, nullptr, format, c.mode, 1);
    ASSERT_EQ(result, 0);
    const std::vector<uint32_t> level0 = ReadTwinLevel(twin, 0);
    ASSERT_EQ(level0.size(), static_cast<size_t>(kSide) * kSide);
    if (c.at00 != 0) EXPECT_EQ(level0[0], c.at00) << std::hex << level0[0];
    EXPECT_EQ(level0[1], c.at10 != 0 ? c.at10 : Texel(0, 1, 0)) << std::hex << level0[1];
    if (c.imageLevels == kLevels && c.dest.right == kSide && c.mode == 0) {
      // Every texel of every level is the image's own.
      for (int l = 1; l < kLevels; ++l) {
        const std::vector<uint32_t> texels = ReadTwinLevel(twin, l);
        const int side = kSide >> l;
        ASSERT_EQ(texels.size(), static_cast<size_t>(side) * side);
        int wrong = 0;
        for (int i = 0; i < side * side; ++i)
          if (texels[i] != Texel(l, i % side, i / side) && wrong++ < 3)
            ADD_FAILURE() << "level " << l << " texel " << i << ": " << std::hex << texels[i];
      }
    }
    Graphics_D3D9_SysMemTexturePool_Return(pooled, 0);
  }
}

// The pool lends real system-memory surfaces, each already locked by the test, so that the
// transfer's own lock of them fails.
struct LockedSurfaces {
  static int Make(D3D9SurfacePoolEntry* e) {
    IDirect3DSurface9* surface = nullptr;
    if (D3D9Api_Device_CreateOffscreenPlainSurface(e->width, e->height, static_cast<D3DFORMAT>(e->format),
                                                   D3DPOOL_SYSTEMMEM, &surface, nullptr) != D3D_OK)
      return -1;
    D3DLOCKED_RECT locked{};
    surface->LockRect(&locked, nullptr, 0);
    e->object = surface;
    return 0;
  }
  static int NoTexture(D3D9TexturePoolEntry*) { return -1; }
  static void Release(void* object) {
    auto* surface = static_cast<IDirect3DSurface9*>(object);
    surface->UnlockRect();
    surface->Release();
  }
};
const D3D9PoolObjectHooks kLockedSurfaces{LockedSurfaces::Make, LockedSurfaces::NoTexture, LockedSurfaces::Release};

TEST_F(D3D9TextureLevels, ALentSurfaceThatWillNotLockIsAFailedLock) {
  ASSERT_TRUE(Start());
  LevelGraph graph(kLevels);
  ASSERT_EQ(Graphics_D3D9_CreateOrigTexture(&graph.orig), 0);
  OwnLevels source(1);
  const ColorFormat* format = Graphics_D3D9_ColorFormatOfD3DFormat(Graphics_D3D9_OrigTextureFormat(&graph.orig));
  ASSERT_NE(format, nullptr);
  Graphics_D3D9_SysMemPools_Release(0);
  vdtest::LogCapture log;
  Graphics_D3D9_PoolHooksForTesting = &kLockedSurfaces;
  const RECT part{0, 0, 8, 8};
  const int result = Graphics_D3D9_BltBmpOrBaseImageToGraph3_AllLevels(
      &graph.orig, part, part, 1, Graphics_D3D9_TileBaseTexture(&graph.tile), kSide, kSide, &source.image, nullptr,
      format, 0, 0);
  Graphics_D3D9_SysMemPools_Release(0);
  Graphics_D3D9_PoolHooksForTesting = nullptr;
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(log.Contains("ミップマップテクスチャのロックに失敗しました")) << log.Text();
  EXPECT_FALSE(log.Contains("ミップマップテクスチャ用のメモリサーフェスの取得に失敗しました")) << log.Text();
}

}  // namespace VD_UNITY_ID
