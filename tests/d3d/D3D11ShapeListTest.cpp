// Vertex lists: the caller's triangles drawn at once, with their own colours, textured by a graph
// tile or untextured, through the front end's operation as well.
#include <gtest/gtest.h>

#include "D3D11TestSupport.h"
#include "VdD3D11Draw2DIndexed.h"
#include "VdD3D11ShapeList.h"
#include "VdD3D11StateCache.h"
#include "library/LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D11ShapeList : public vdtest::D3D11GraphFixture {
 protected:
  // The case that makes the common buffer's growth fail starts fresh.
  D3D11ShapeList() { ShareBackEnd({"ADrawTheCommonBufferCannotGrowForIsSkippedAndTheNextOneGrowsIt"}); }
  // Two triangles covering (x1, y1)-(x2, y2), texture coordinates over (0, 0)-(u, v).
  static std::vector<GfxVertex2D> Quad(float x1, float y1, float x2, float y2, float u, float v, uint8_t r,
                                       uint8_t g, uint8_t b) {
    const GfxVertex2D tl{x1, y1, 0.2f, 1, b, g, r, 255, 0, 0}, tr{x2, y1, 0.2f, 1, b, g, r, 255, u, 0};
    const GfxVertex2D bl{x1, y2, 0.2f, 1, b, g, r, 255, 0, v}, br{x2, y2, 0.2f, 1, b, g, r, 255, u, v};
    return {tl, tr, bl, br, bl, tr};
  }
};

TEST_F(D3D11ShapeList, TrianglesDrawWithTheirOwnColoursAndTheTileTheyName) {
  ASSERT_FALSE(HasFailure());
  GraphEntry* graph = Graph(4, 4, 4, 4, 4, [](int x, int y, int c[4]) {
    c[0] = 40 * x + 20;
    c[1] = 40 * y + 20;
    c[2] = 100;
    c[3] = 255;
  }, false);
  ASSERT_NE(graph, nullptr);
  Clear();
  // Untextured: the vertex colour alone.
  std::vector<GfxVertex2D> plain = Quad(2, 2, 10, 6, 0, 0, 200, 100, 50);
  ASSERT_EQ(Graphics_D3D11_DrawPolygonList2D(plain.data(), 6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, nullptr, 0, 0, 0, 0, 0),
            0);
  // Textured through the front end's operation, which counts whole triangles: the texel times the
  // vertex colour (here white, then half grey).
  std::vector<GfxVertex2D> textured = Quad(20, 20, 28, 28, 1, 1, 255, 255, 255);
  ASSERT_EQ(GfxBackend_DrawPolygon2D(textured.data(), 2, 0, graph, 0, 0, 0, 0, 0), 0);
  std::vector<GfxVertex2D> dim = Quad(30, 20, 38, 28, 1, 1, 128, 128, 128);
  ASSERT_EQ(GfxBackend_DrawPolygon2D(dim.data(), 2, 0, graph, 0, 0, 0, 0, 0), 0);
  const std::vector<uint8_t> screen = Screen();
  EXPECT_EQ(At(screen, 5, 4)[0], 200);
  EXPECT_EQ(At(screen, 5, 4)[1], 100);
  EXPECT_EQ(At(screen, 5, 4)[2], 50);
  EXPECT_EQ(At(screen, 10, 4)[0], 0);
  for (int gy = 0; gy < 4; ++gy) {
    for (int gx = 0; gx < 4; ++gx) {
      // Each texel covers 2 x 2 pixels.
      const uint8_t* p = At(screen, 20 + 2 * gx, 20 + 2 * gy);
      EXPECT_EQ(p[0], 40 * gx + 20) << gx << "," << gy;
      EXPECT_EQ(p[1], 40 * gy + 20) << gx << "," << gy;
      const uint8_t* q = At(screen, 30 + 2 * gx + 1, 20 + 2 * gy + 1);
      EXPECT_NEAR(q[0], (40 * gx + 20) * 128 / 255.0, 1.5) << gx << "," << gy;
    }
  }
  // A tile the graph does not have is refused.
  EXPECT_EQ(Graphics_D3D11_DrawPolygonList2D(textured.data(), 6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, graph, 0, 0, 0, 0, 1),
            -1);
}

// Near 4 GiB the common buffers' 16 KB of headroom would wrap a 32-bit width to a buffer of a few
// KB that the whole request is then copied into. Such a request is a growth the device cannot
// make: it fails with its line, nothing is copied or drawn, and the next request grows as usual.
TEST_F(D3D11ShapeList, ARequestNearFourGiBFailsToGrowInsteadOfWrappingToASmallBuffer) {
  ASSERT_FALSE(HasFailure());
  struct Case {
    int (*grow)(UINT);
    UINT bytes;
    const char* line;
  };
  const Case cases[] = {
      {Graphics_D3D11_CommonVertexBuffer_Grow, 0xFFFFBFF1u, "汎用描画用の頂点バッファの作成に失敗しました( サイズ 4294967296 byte )"},
      {Graphics_D3D11_CommonVertexBuffer_Grow, 0xFFFFFFFFu, "汎用描画用の頂点バッファの作成に失敗しました( サイズ 4294983680 byte )"},
      {Graphics_D3D11_CommonIndexBuffer_Grow, 0xFFFFBFF1u, "汎用描画用のインデックスバッファの作成に失敗しました( サイズ 4294967296 byte )"},
      {Graphics_D3D11_CommonIndexBuffer_Grow, 0xFFFFFFF0u, "汎用描画用のインデックスバッファの作成に失敗しました( サイズ 4294983664 byte )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Graphics_D3D11_CommonVertexBuffer_Release();
    Graphics_D3D11_CommonIndexBuffer_Release();
    vdtest::LogCapture log;
    EXPECT_EQ(c.grow(c.bytes), -1);
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer(), nullptr);
    EXPECT_EQ(c.grow(64), 0);
  }
  // Through the draw: a vertex count whose bytes sit just under 4 GiB, from a caller's array of six
  // vertices. Copying it into a wrapped buffer would read and write gigabytes out of bounds.
  Graphics_D3D11_CommonVertexBuffer_Release();
  Clear();
  const std::vector<GfxVertex2D> quad = Quad(4, 4, 12, 12, 0, 0, 0, 200, 0);
  const UINT stride = VertexKindTable[1].stride;
  const int hugeCount = static_cast<int>(0xFFFFFFF0u / stride);
  vdtest::LogCapture log;
  const int calls = GraphicsState.DrawCallCount;
  EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(1, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, quad.data(), hugeCount, 1),
            0);
  EXPECT_EQ(GraphicsState.DrawCallCount, calls);
  EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer(), nullptr);
  EXPECT_TRUE(log.Contains("汎用描画用の頂点バッファの作成に失敗しました")) << log.Text();
  EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(1, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, quad.data(), 6, 1), 0);
  EXPECT_EQ(GraphicsState.DrawCallCount, calls + 1);
  EXPECT_EQ(At(Screen(), 8, 8)[1], 200);
}

// A draw of no vertices before the common buffer exists has nothing to map and draws nothing; once
// the buffer exists it runs every step of a draw and counts one draw call.
TEST_F(D3D11ShapeList, ADrawOfNoVerticesIntoTheBufferOnceItExistsIsADrawCall) {
  ASSERT_FALSE(HasFailure());
  D3D11StateCacheRecord& C = Graphics_D3D11_StateCache;
  Graphics_D3D11_CommonVertexBuffer_Release();
  const std::vector<GfxVertex2D> quad = Quad(4, 4, 12, 12, 0, 0, 0, 200, 0);
  int calls = GraphicsState.DrawCallCount;
  EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(1, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, quad.data(), 0, 1), 0);
  EXPECT_EQ(GraphicsState.DrawCallCount, calls);
  EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer(), nullptr);
  ASSERT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(1, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, quad.data(), 6, 1), 0);
  ASSERT_NE(Graphics_D3D11_CommonVertexBuffer(), nullptr);
  Graphics_D3D11_StateCache_SetVertexShader(nullptr, 0);
  calls = GraphicsState.DrawCallCount;
  EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(0, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, nullptr, 0, 1), 0);
  EXPECT_EQ(GraphicsState.DrawCallCount, calls + 1);
  EXPECT_EQ(C.topology, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
  EXPECT_EQ(C.inputLayout, D3D11BaseInputLayouts[0]);
  EXPECT_EQ(C.vertexShader, D3D11BaseShaders.vertex[0]);
}

// Last of its suite: it starts a back end of its own and ends it, so the case after it would start
// afresh.
TEST_F(D3D11ShapeList, ADrawTheCommonBufferCannotGrowForIsSkippedAndTheNextOneGrowsIt) {
  ASSERT_FALSE(HasFailure());
  Graphics_D3D11_CommonVertexBuffer_Release();
  Clear();
  const std::vector<GfxVertex2D> quad = Quad(4, 4, 12, 12, 0, 0, 0, 200, 0);
  vdtest::LogCapture log;
  const int calls = GraphicsState.DrawCallCount;
  D3D11Api_SetFailForTesting("CommonVertexBuffer");
  EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(1, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, quad.data(), 6, 1), 0);
  D3D11Api_SetFailForTesting(nullptr);
  EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer(), nullptr);
  EXPECT_EQ(GraphicsState.DrawCallCount, calls);
  EXPECT_TRUE(log.Contains("汎用描画用の頂点バッファの作成に失敗しました( サイズ 16560 byte )")) << log.Text();
  // The same through the vertex-list draw: nothing reaches the screen while the buffer cannot grow,
  // and the next list grows it and draws.
  D3D11Api_SetFailForTesting("CommonVertexBuffer");
  EXPECT_EQ(Graphics_D3D11_DrawPolygonList2D(quad.data(), 6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, nullptr, 0, 0, 0, 0, 0),
            0);
  D3D11Api_SetFailForTesting(nullptr);
  EXPECT_EQ(At(Screen(), 8, 8)[1], 0);
  EXPECT_EQ(Graphics_D3D11_DrawPolygonList2D(quad.data(), 6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, nullptr, 0, 0, 0, 0, 0),
            0);
  EXPECT_NE(Graphics_D3D11_CommonVertexBuffer(), nullptr);
  EXPECT_EQ(GraphicsState.DrawCallCount, calls + 1);
  EXPECT_EQ(At(Screen(), 8, 8)[1], 200);
}

}  // namespace
