// Model begin and end draw on Direct3D 11: the states a model's settings give, the invalidation of
// the 2-D draw state, and no masked draw.
#include <gtest/gtest.h>

#include <cstring>

#include "D3D11TestSupport.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11StateCache.h"
#include "VdMask.h"
#include "VdModel.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D11Model : public vdtest::D3D11GraphFixture {
 protected:
  D3D11Model() { ShareBackEnd(); }
};

TEST_F(D3D11Model, BeginDrawTakesTheModelsSettings) {
  ModelEntry model{};
  model.zEnable = 1;
  model.zWriteEnable = 1;
  model.zFunc = D3D11_COMPARISON_LESS_EQUAL;
  model.depthBias = 7;
  model.maxAnisotropy = 1;
  model.mulAlpha = 1;
  for (const int wire : {1, 0}) {
    model.wireframe = static_cast<uint8_t>(wire);
    EXPECT_EQ(ModelBackend_BeginDraw(&model), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.rasterizerDesc.FillMode, wire ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID);
  }
  EXPECT_EQ(Graphics_D3D11_StateCache.rasterizerDesc.DepthBias, 7);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthDesc.DepthEnable, TRUE);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthDesc.DepthFunc, D3D11_COMPARISON_LESS_EQUAL);
  EXPECT_EQ(Graphics_D3D11_StateCache.drawMode, 3);
  EXPECT_EQ(D3D11Draw.alphaTestMode, -1);
  EXPECT_EQ(D3D11Draw.reselect, 1);
  float mul = 0;
  std::memcpy(&mul, D3D11BaseConstants[kD3D11PixelBaseConstants]->shadow + kD3D11MulAlphaOffset, 4);
  EXPECT_EQ(mul, 1.0f);
  // Masking is on, yet Direct3D 11 never begins a masked draw here.
  GraphicsState.maskScreenInUse = 1;
  GraphicsState.maskDrawing = 1;
  const int nesting = MaskState.nesting;
  ModelBackend_BeginDraw(&model);
  EXPECT_EQ(MaskState.nesting, nesting);
  EXPECT_EQ(MaskState.deferredEnd, 0);
  GraphicsState.maskScreenInUse = 0;
  GraphicsState.maskDrawing = 0;
}

TEST_F(D3D11Model, EndDrawPutsTheFrontEndsWorldMatrixBack) {
  float world[16] = {};
  for (int i = 0; i < 16; ++i) world[i] = static_cast<float>(i + 1);
  std::memcpy(GraphicsState.draw.worldMatrixF, world, sizeof world);
  EXPECT_EQ(ModelBackend_EndDraw(), 0);
  float rows[12];
  std::memcpy(rows, D3D11BaseConstants[kD3D11VertexBaseConstants]->shadow + kD3D11WorldRowsOffset, sizeof rows);
  // Row r is column r of the row-vector matrix: x' = m00 x + m10 y + m20 z + m30.
  const float expected[12] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rows[i], expected[i]) << i;
}

}  // namespace
