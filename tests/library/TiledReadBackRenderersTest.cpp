// A graph held in several textures read back for the filters, on each Direct3D back end: every
// texture is read at its own place (the whole graph, a rectangle across texture edges, and a graph
// cut from it), each pixel as the picture holds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "RendererComparison.h"
#include "VdGraphFilter.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kWidth = 21, kHeight = 15;
// Textures at most 8 texels a side: 3 across and 2 down, the last of each narrower.
constexpr int kTextureLimit = 8;

uint32_t PictureAt(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(Spread(x, y, 101, 29)) << 16 |
         static_cast<uint32_t>(Spread(x, y, 13, 71)) << 8 | static_cast<uint32_t>(x * 11 + y);
}

int MakeTiledGraph() {
  BASEIMAGE picture{};
  BaseImage_CreateXrgb8(kWidth, kHeight, &picture);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = PictureAt(x, y);
      BaseImage_SetPixelRgba(&picture, x, y, (c >> 16) & 255, (c >> 8) & 255, c & 255, 255);
    }
  int& limit = GraphicsState.defaults.maxTextureSize;
  const int saved = limit;
  limit = kTextureLimit;
  const int graph = Gfx_CreateGraphFromImage(&picture, nullptr, 0, nullptr);
  limit = saved;
  BaseImage_Release(&picture);
  return graph;
}

// The read pixels that differ from the picture's at (left + x, top + y): the count and the first.
std::string Differences(int graph, const PixelRect* rect, int left, int top, int width, int height) {
  BASEIMAGE image{};
  if (ReadGraphToBaseImage(graph, &image, rect) != 0) return "the read failed";
  std::string first;
  int count = 0;
  if (image.width != width || image.height != height) first = "size " + std::to_string(image.width) + "x" +
                                                                  std::to_string(image.height);
  for (int y = 0; y < image.height && y < height; ++y)
    for (int x = 0; x < image.width && x < width; ++x) {
      const uint32_t got = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch)[x];
      const uint32_t want = PictureAt(left + x, top + y);
      if ((got | 0xFF000000u) == want) continue;
      if (count++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "at %d,%d: %08x for %08x", left + x, top + y, got, want);
        first = text;
      }
    }
  BaseImage_Release(&image);
  return count == 0 && first.empty() ? "" : std::to_string(count) + " pixels, first " + first;
}

class TiledReadBackRenderers : public RendererComparison {
 protected:
  void ReadOn(int backend) {
    ASSERT_TRUE(StartDeviceInWindow(backend, "VdTiledReadBack", 64, 48));
    const int graph = MakeTiledGraph();
    ASSERT_GE(graph, 0);
    const GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
    ASSERT_TRUE(entry && entry->drawTileCount >= 4) << "the graph is not held in several textures";
    EXPECT_EQ(Differences(graph, nullptr, 0, 0, kWidth, kHeight), "") << "the whole graph";
    const PixelRect across{3, 2, 19, 13};
    EXPECT_EQ(Differences(graph, &across, 3, 2, 16, 11), "") << "a rectangle across the texture edges";
    const int cut = Gfx_DeriveGraph(5, 3, 12, 9, graph);
    ASSERT_GE(cut, 0);
    EXPECT_EQ(Differences(cut, nullptr, 5, 3, 12, 9), "") << "a graph cut from it";
  }
};

TEST_F(TiledReadBackRenderers, Direct3D11ReadsEachTextureAtItsPlace) { ReadOn(kBackendD3D11); }

TEST_F(TiledReadBackRenderers, Direct3D9ReadsEachTextureAtItsPlace) { ReadOn(kBackendD3D9); }

}  // namespace
