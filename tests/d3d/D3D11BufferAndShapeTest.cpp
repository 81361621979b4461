// Buffer handles, thin outlines and the draw-target alpha flag on Direct3D 11, through the front
// end's own calls: a run written into a vertex buffer handle reaches its device buffer, refused
// runs write nothing, a deleted handle gives its buffer back; thick outlines thinner than two
// pixels and ellipses without a radius draw nothing; drawing into a graph with alpha raises the flag.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Api.h"
#include "VdGraphicsMake.h"
#include "VdHandle.h"
#include "VdShader.h"
#include "library/ModelCube.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class BufferAndShapeD3D11 : public vdtest::D3D11LibraryWindow {
 protected:
  BufferAndShapeD3D11() { ShareStart(); }
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartLibrary("VdBuffer11", modelcube::kW, modelcube::kH)); }
};

// A vertex buffer handle of `count` 8-byte elements with its device buffer, as a buffer maker would
// leave it (nothing in the player makes one).
int MakeVertexBuffer(int count) {
  const int handle = NewHandle(HandleType_VertexBuffer, 0, -1);
  auto* entry = reinterpret_cast<BufferEntry*>(FindHandleEntry(handle));
  if (entry == nullptr) return -1;
  entry->elementSize = 8;
  entry->elementCount = count;
  entry->data = nullptr;
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = static_cast<UINT>(8 * count);
  desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  ID3D11Buffer* buffer = nullptr;
  if (D3D11Api_Device_CreateBuffer(&desc, nullptr, &buffer) != S_OK) return -1;
  entry->deviceBuffer = buffer;
  return handle;
}

std::vector<uint32_t> ReadBuffer(ID3D11Buffer* buffer, int words) {
  D3D11_BUFFER_DESC desc{};
  buffer->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ID3D11Buffer* staging = nullptr;
  std::vector<uint32_t> out;
  if (D3D11Api.device->CreateBuffer(&desc, nullptr, &staging) != S_OK) return out;
  D3D11Api.context->CopyResource(staging, buffer);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (D3D11Api.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
    out.resize(static_cast<size_t>(words));
    std::memcpy(out.data(), mapped.pData, out.size() * 4);
    D3D11Api.context->Unmap(staging, 0);
  }
  staging->Release();
  return out;
}

TEST_F(BufferAndShapeD3D11, ABufferRunReachesTheDeviceAndADeletedHandleGivesItBack) {
  const int handle = MakeVertexBuffer(15);
  ASSERT_GT(handle, 0);
  auto* entry = reinterpret_cast<BufferEntry*>(FindHandleEntry(handle));
  auto* buffer = static_cast<ID3D11Buffer*>(entry->deviceBuffer);
  const int liveBuffers = D3D11Api.liveCounts[kD3D11Buffer];
  const uint32_t run[6] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666};
  EXPECT_EQ(Gfx_SetVertexBufferData(4, run, 3, handle), 0);
  // Elements 10 to 19 of 15, a negative start and an index buffer call on it are refused.
  EXPECT_EQ(Gfx_SetVertexBufferData(10, run, 10, handle), -1);
  EXPECT_EQ(Gfx_SetVertexBufferData(-1, run, 1, handle), -1);
  EXPECT_EQ(Gfx_SetIndexBufferData(0, run, 1, handle), -1);
  const std::vector<uint32_t> words = ReadBuffer(buffer, 30);
  ASSERT_EQ(words.size(), 30u);
  for (int w = 0; w < 30; ++w) {
    const uint32_t expected = w >= 8 && w < 14 ? run[w - 8] : 0u;
    EXPECT_EQ(words[w], expected) << "word " << w;
  }
  EXPECT_EQ(DeleteHandle(handle), 0);
  EXPECT_EQ(D3D11Api.liveCounts[kD3D11Buffer], liveBuffers - 1);
}

TEST_F(BufferAndShapeD3D11, ThinOutlinesAndEllipsesWithoutARadiusDrawNothing) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  const uint32_t white = MakeColorCode(255, 255, 255);
  // Thickness 1 is the one-pixel circle's; the thick bodies draw nothing for a thickness below 2,
  // and the ellipse body nothing for a radius of 0, all without a failure. The ellipse still
  // flushes what was drawn before it.
  EXPECT_EQ(Gfx_DrawCircleShape(40, 40, 10, white, 0, 1), 0);
  Gfx_ClearDrawTarget(nullptr);
  EXPECT_EQ(Gfx_DrawCircleShape(40, 40, 10, white, 0, 0), 0);
  EXPECT_EQ(GfxBackend_DrawCircleThick(40, 40, 10, white, 1), 0);
  EXPECT_EQ(GfxBackend_DrawOvalThick(40, 40, 10, 6, white, 1), 0);
  EXPECT_EQ(Graphics_D3D11_VertexBatch.count, 0);
  for (const auto [rx, ry, fill] : {std::array{0, 6, 1}, std::array{10, 0, 0}}) {
    SCOPED_TRACE(rx);
    ASSERT_EQ(GfxBackend_DrawLine(0, 0, 1, 0, white), 0);
    ASSERT_GT(Graphics_D3D11_VertexBatch.count, 0);
    EXPECT_EQ(GfxBackend_DrawOval(40, 40, rx, ry, white, fill, 0, 0), 0);
    EXPECT_EQ(Graphics_D3D11_VertexBatch.count, 0) << "the line before is drawn";
  }
  EXPECT_EQ(Gfx_DrawEllipse(40, 40, 10, 0, white, 1, 1), 0) << "the front end stops before the body";
  FlushVertexBatch(0);
  for (int y = 28; y <= 52; ++y) EXPECT_EQ(modelcube::ReadPixel(40, y), 0u) << "y " << y;
  // Negative radii draw as their size.
  auto filled = [](int rx, int ry) {
    Gfx_ClearDrawTarget(nullptr);
    EXPECT_EQ(GfxBackend_DrawOval(80, 60, rx, ry, MakeColorCode(255, 255, 255), 1, 0, 0), 0);
    FlushVertexBatch(0);
    std::vector<uint32_t> row;
    for (int x = 60; x < 100; ++x) row.push_back(modelcube::ReadPixel(x, 60));
    for (int y = 50; y < 70; ++y) row.push_back(modelcube::ReadPixel(80, y));
    return row;
  };
  const std::vector<uint32_t> positive = filled(10, 5);
  EXPECT_EQ(positive[20], 0xFFFFFFu);
  EXPECT_EQ(filled(-10, -5), positive);
}

// A graph deleted after its draw takes its texture out of the draws as well as out of the
// device's slots: a graph made after it, whose texture the device puts where the deleted one lay,
// draws its own texels instead of passing for the texture already bound.
TEST_F(BufferAndShapeD3D11, AGraphWhoseTextureLiesWhereADeletedOnesLayDrawsItsOwnTexels) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  const auto textureOf = [](int graph) -> ID3D11Texture2D* {
    const GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
    return entry && entry->origImage ? D3D11Tile(&entry->origImage->tiles[0])->texture : nullptr;
  };
  const auto drawn = [](int graph) {
    Gfx_ClearDrawTarget(nullptr);
    EXPECT_EQ(Gfx_DrawGraphAt(10, 10, graph, 0), 0);
    FlushVertexBatch(0);
    return modelcube::ReadPixel(13, 13);
  };
  const int red = modelcube::UniformGraph(0xFFFF0000u);
  ASSERT_EQ(drawn(red), 0xFF0000u);
  ID3D11Texture2D* const freed = textureOf(red);
  ASSERT_EQ(Gfx_DeleteGraph(red), 0);
  int green = -1;
  for (int attempt = 0; attempt < 64 && green < 0; ++attempt) {
    const int made = modelcube::UniformGraph(0xFF00FF00u);
    if (textureOf(made) == freed) {
      green = made;
    } else {
      Gfx_DeleteGraph(made);
    }
  }
  ASSERT_GE(green, 0) << "no new texture came where the deleted one lay";
  EXPECT_EQ(drawn(green), 0x00FF00u);
}

TEST_F(BufferAndShapeD3D11, DrawingIntoAGraphWithAlphaRaisesTheTargetFlag) {
  const int withAlpha = Gfx_MakeScreenGraph(32, 32, 1), without = Gfx_MakeScreenGraph(32, 32, 0);
  ASSERT_GT(withAlpha, 0);
  ASSERT_GT(without, 0);
  const struct {
    int target, kind;
  } cases[] = {{withAlpha, 1}, {kDrawTargetBack, 0}, {without, 0}, {withAlpha, 1}};
  for (const auto& c : cases) {
    ASSERT_EQ(Gfx_SetDrawTarget(c.target), 0);
    EXPECT_EQ(GraphicsState.draw.drawTargetKind, c.kind) << c.target;
  }
  Gfx_SetDrawTarget(kDrawTargetBack);
}

}  // namespace
