// The draw-area matrix: clip space of the whole target onto clip space of the draw area, as kept by
// the draw-area setter, and the projection the back ends send through it.
#include <gtest/gtest.h>

#include <cstring>

#include "GraphicsTestSupport.h"
#include "VdGraphicsBackend.h"

namespace VD_UNITY_ID {

using namespace gfxtest;

// Clip position of a target pixel edge, carried through `m` (row vector, w = 1).
void Carry(const float m[16], double clipX, double clipY, double* outX, double* outY) {
  const double x = clipX * m[0] + clipY * m[4] + m[12], y = clipX * m[1] + clipY * m[5] + m[13];
  const double w = clipX * m[3] + clipY * m[7] + m[15];
  *outX = x / w;
  *outY = y / w;
}

TEST(GraphicsDrawAreaMatrixTest, AreaCornersOfTheTargetLandOnTheClipCorners) {
  struct Case {
    PixelRect area;
    int width, height;
  };
  const Case cases[] = {
      {{0, 0, 160, 120}, 160, 120}, {{80, 0, 160, 120}, 160, 120}, {{10, 20, 50, 110}, 160, 120},
      {{0, 30, 640, 31}, 640, 480}, {{639, 0, 640, 480}, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.area.left << "," << c.area.top << "," << c.area.right << ","
                                    << c.area.bottom << " of " << c.width << "x" << c.height);
    float m[16];
    Gfx_MakeDrawAreaMatrix(c.area, c.width, c.height, m);
    // A target pixel edge x is at clip 2x / width - 1, y at 1 - 2y / height.
    auto clipX = [&](double x) { return 2.0 * x / c.width - 1.0; };
    auto clipY = [&](double y) { return 1.0 - 2.0 * y / c.height; };
    const struct {
      double x, y, wantX, wantY;
    } corners[] = {{static_cast<double>(c.area.left), static_cast<double>(c.area.top), -1, 1},
                   {static_cast<double>(c.area.right), static_cast<double>(c.area.top), 1, 1},
                   {static_cast<double>(c.area.left), static_cast<double>(c.area.bottom), -1, -1},
                   {static_cast<double>(c.area.right), static_cast<double>(c.area.bottom), 1, -1}};
    for (const auto& k : corners) {
      double x = 0, y = 0;
      Carry(m, clipX(k.x), clipY(k.y), &x, &y);
      EXPECT_NEAR(x, k.wantX, 1e-5) << k.x << "," << k.y;
      EXPECT_NEAR(y, k.wantY, 1e-5) << k.x << "," << k.y;
    }
    // Depth and w pass unchanged, whatever w a perspective projection left.
    EXPECT_EQ(m[10], 1.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[7], 0.0f);
    EXPECT_EQ(m[14], 0.0f);
  }
  float whole[16], identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Gfx_MakeDrawAreaMatrix({0, 0, 160, 120}, 160, 120, whole);
  EXPECT_EQ(std::memcmp(whole, identity, sizeof whole), 0);
}

class GraphicsDrawAreaStateTest : public GraphicsFixture {};

TEST_F(GraphicsDrawAreaStateTest, SetterKeepsTheMatrixOfTheClippedAreaAndAnEmptyAreaKeepsTheLast) {
  float want[16];
  ASSERT_EQ(Gfx_SetDrawArea(-8, 4, 32, 100), 0);
  Gfx_MakeDrawAreaMatrix({0, 4, 32, kHeight}, kWidth, kHeight, want);
  EXPECT_EQ(std::memcmp(GraphicsState.draw.drawAreaMatrix, want, sizeof want), 0);
  ASSERT_EQ(Gfx_SetDrawArea(5, 5, 5, 30), 0);
  EXPECT_EQ(std::memcmp(GraphicsState.draw.drawAreaMatrix, want, sizeof want), 0);
  // A new target takes its whole area: the identity again.
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  Gfx_MakeDrawAreaMatrix({0, 0, kWidth, kHeight}, kWidth, kHeight, want);
  EXPECT_EQ(std::memcmp(GraphicsState.draw.drawAreaMatrix, want, sizeof want), 0);
  EXPECT_EQ(want[0], 1.0f);
  EXPECT_EQ(want[12], 0.0f);
}

TEST_F(GraphicsDrawAreaStateTest, ProjectionSentIsTheOneHandedDownTimesTheAreaMatrix) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  ASSERT_EQ(Gfx_SetDrawArea(kWidth / 2, 0, kWidth, kHeight), 0);
  // A projection with every element distinct, so that a product in the wrong order shows.
  float handed[16], camera[16];
  for (int i = 0; i < 16; ++i) handed[i] = static_cast<float>(i + 1), camera[i] = static_cast<float>(2 * i - 7);
  std::memcpy(d.projectionMatrixF, camera, sizeof camera);
  for (int direct : {0, 1}) {
    SCOPED_TRACE(direct ? "handed down" : "camera projection");
    d.projectionDirectSet = direct;
    std::memcpy(d.projectionDirect, handed, sizeof handed);
    const float* p = direct ? handed : camera;
    float out[16];
    Gfx_DrawAreaProjection(out);
    const float* a = d.drawAreaMatrix;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        float want = 0;
        for (int k = 0; k < 4; ++k) want += p[r * 4 + k] * a[k * 4 + c];
        EXPECT_FLOAT_EQ(out[r * 4 + c], want) << r << "," << c;
      }
  }
}

TEST_F(GraphicsDrawAreaStateTest, BackEndsKeepTheProjectionHandedDownAndSoftwareKeepsNothing) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  float handed[16];
  for (int i = 0; i < 16; ++i) handed[i] = static_cast<float>(i) * 0.5f;
  const int kind = GraphicsBackendKind;
  GraphicsBackendKind = kBackendSoftware;
  EXPECT_EQ(GfxBackend_SetProjectionMatrix(handed), 0);
  EXPECT_EQ(d.projectionDirectSet, 0);
  for (int backEnd : {kBackendD3D9, kBackendD3D11}) {
    SCOPED_TRACE(backEnd);
    d.projectionDirectSet = 0;
    std::memset(d.projectionDirect, 0, sizeof d.projectionDirect);
    GraphicsBackendKind = backEnd;
    GfxBackend_SetProjectionMatrix(handed);  // no device: only the record is looked at
    EXPECT_EQ(d.projectionDirectSet, 1);
    EXPECT_EQ(std::memcmp(d.projectionDirect, handed, sizeof handed), 0);
  }
  GraphicsBackendKind = kind;
}

}  // namespace
