// The filters' vertex list on Direct3D 9: a tile-filled quad shows the whole first tile of its
// graph whatever coordinates its vertices bring, mirrored by the flip flags; a shadow map in place
// of the graph textures the list with the map's texture, and an invalid one draws untouched.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "GraphicsTestSupport.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdShadowMap.h"
#include "VdSystem.h"
#include "D3D9WindowStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 96, kH = 64, kSide = 8;

class D3D9VertexList : public D3D9WindowCase {
 protected:
  D3D9VertexList() : D3D9WindowCase("VdD3D9Vl", kW, kH) { ShareStart(); }
};

// Red rising to the right, green rising downwards.
uint32_t Ramp(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 32) << 16 | static_cast<uint32_t>(y * 32) << 8; }

int RampGraph() {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(kSide, kSide, &image) != 0) return -1;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch)[x] = Ramp(x, y);
  GraphCreateParams params{};
  Gfx_InitGraphCreateParams(&params, 32, 1, 0);
  const int graph = Gfx_MakeGraphAsync(&params, kSide, kSide, 0, 0, 0, 0, nullptr);
  const PixelRect whole{0, 0, kSide, kSide};
  if (graph >= 0) Gfx_BuildGraphFromImage(&whole, 0, 0, graph, &image, nullptr, 0, 0, 0, nullptr);
  BaseImage_Release(&image);
  return graph;
}

// A quad at (x, y) as two listed triangles, every vertex with the same stray coordinates.
std::vector<D3D9Vertex2D> Quad(float x, float y) {
  const float x1 = x - 0.5f, y1 = y - 0.5f, x2 = x1 + kSide, y2 = y1 + kSide;
  const float xs[6] = {x1, x2, x1, x2, x1, x2}, ys[6] = {y1, y1, y2, y2, y2, y1};
  std::vector<D3D9Vertex2D> quad;
  for (int i = 0; i < 6; ++i) quad.push_back({xs[i], ys[i], 0.0f, 1.0f, 0xFFFFFFFFu, 0.3f, 0.7f});
  return quad;
}

TEST_F(D3D9VertexList, ATileFilledQuadShowsTheWholeTileFlippedAsAsked) {
  ASSERT_TRUE(Start());
  const int graph = RampGraph();
  ASSERT_GE(graph, 0);
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendMode(0, 255);
  Gfx_SetDrawMode(0);
  struct Case {
    float x;
    int flipX, flipY;
  } const cases[] = {{0, 0, 0}, {20, 1, 0}, {40, 0, 1}, {60, 1, 1}};
  for (const Case& c : cases) {
    std::vector<D3D9Vertex2D> quad = Quad(c.x, 10);
    ASSERT_EQ(Graphics_D3D9_DrawVertexListForFilter(quad.data(), 6, D3DPT_TRIANGLELIST, entry, 0, 1, 0, c.flipX,
                                                    c.flipY, 0, 0),
              0);
    // The fill is written into the caller's own vertices.
    const GraphDrawVertex* corner = entry->drawTiles[0].vertices;
    const float ua = c.flipX ? corner[1].u : corner[0].u, ub = c.flipX ? corner[0].u : corner[1].u;
    const float va = c.flipY ? corner[2].v : corner[0].v, vb = c.flipY ? corner[0].v : corner[2].v;
    const float us[6] = {ua, ub, ua, ub, ua, ub}, vs[6] = {va, va, vb, vb, vb, va};
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(quad[k].u, us[k]) << "flips " << c.flipX << c.flipY << " vertex " << k;
      EXPECT_EQ(quad[k].v, vs[k]) << "flips " << c.flipX << c.flipY << " vertex " << k;
    }
  }
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  for (const Case& c : cases)
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const int sx = c.flipX ? kSide - 1 - x : x, sy = c.flipY ? kSide - 1 - y : y;
        EXPECT_EQ(screen[(10 + y) * kW + static_cast<int>(c.x) + x], Ramp(sx, sy) & 0xFFFFFF)
            << "flips " << c.flipX << c.flipY << " at " << x << "," << y;
      }
}

TEST_F(D3D9VertexList, AShadowMapTexturesTheListAndAnInvalidOneDrawsNothingWrong) {
  ASSERT_TRUE(Start());
  const int map = Gfx_MakeShadowMap(32, 32, 0, 0);
  ASSERT_GT(map, 0);
  std::vector<D3D9Vertex2D> quad = Quad(0, 0);
  ASSERT_EQ(Graphics_D3D9_DrawVertexListForFilter(quad.data(), 6, D3DPT_TRIANGLELIST, nullptr, 0, 0, 0, 0, 0, 0, map),
            0);
  EXPECT_EQ(Graphics_D3D9_DrawState.texture, Gfx_FindShadowMap(map)->d3d9.texture);
  const int drawn = GraphicsState.DrawCallCount;
  EXPECT_EQ(Graphics_D3D9_DrawVertexListForFilter(quad.data(), 6, D3DPT_TRIANGLELIST, nullptr, 0, 0, 0, 0, 0, 0,
                                                  map + 12345),
            0);
  EXPECT_EQ(GraphicsState.DrawCallCount, drawn + 1);
}

// Every list reaches the device as one draw call, also an empty one or one too short for a single
// primitive of its type; a strip of one vertex, which would ask for a negative count, does not.
TEST_F(D3D9VertexList, ListsShortOfAPrimitiveAreStillOneDrawCall) {
  ASSERT_TRUE(Start());
  std::vector<D3D9Vertex2D> quad = Quad(10.0f, 10.0f);
  struct Case {
    const char* what;
    int type, count, calls;
  } cases[] = {
      {"two vertices of a triangle list", D3DPT_TRIANGLELIST, 2, 1},
      {"one vertex of a line list", D3DPT_LINELIST, 1, 1},
      {"two vertices of a strip", D3DPT_TRIANGLESTRIP, 2, 1},
      {"six vertices of a list", D3DPT_TRIANGLELIST, 6, 1},
      {"no vertices at all", D3DPT_TRIANGLELIST, 0, 1},
      {"one vertex of a strip", D3DPT_TRIANGLESTRIP, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = GraphicsState.DrawCallCount;
    EXPECT_EQ(Graphics_D3D9_DrawVertexListForFilter(quad.data(), c.count, c.type, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(GraphicsState.DrawCallCount - before, c.calls);
  }
}

// A list asked for while the game is ending is still drawn, in the scene it opens itself.
TEST_F(D3D9VertexList, AListDrawnWhileTheGameEndsStillReachesTheScreen) {
  ASSERT_TRUE(Start());
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendMode(0, 255);
  std::vector<D3D9Vertex2D> quad = Quad(20.0f, 20.0f);
  Graphics_D3D9_EnsureSceneEnded();
  const int before = GraphicsState.DrawCallCount;
  SetEndRequest();
  const int result =
      Graphics_D3D9_DrawVertexListForFilter(quad.data(), 6, D3DPT_TRIANGLELIST, nullptr, 0, 0, 0, 0, 0, 0, 0);
  ClearEndRequest();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(GraphicsState.DrawCallCount - before, 1);
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  EXPECT_EQ(screen[(20 + kSide / 2) * kW + 20 + kSide / 2], 0xFFFFFFu);
}

}  // namespace
