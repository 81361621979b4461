// Toon lighting on the processor: colours and gradation coordinates written into a list's
// system-memory vertices from the Direct3D 9 back end's lights and material, without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdModelBuffers.h"
#include "VdModelD3D9.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// One vertex at the origin facing -z, lit by the cache's lights; the cache is put back afterwards.
class ToonLighting : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = new D3D9StateCacheRecord(Graphics_D3D9_StateCache);
    savedView_.assign(GraphicsState.draw.viewMatrixF, GraphicsState.draw.viewMatrixF + 16);
    D3D9StateCacheRecord& c = Graphics_D3D9_StateCache;
    std::memset(c.lightEnable, 0, sizeof c.lightEnable);
    c.highestLight = 0;
    c.material = {};
    c.material.Diffuse = {0.8f, 0.4f, 0.2f, 1.0f};
    c.material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    c.material.Power = 1.0f;
    std::memset(c.ambient, 0, sizeof c.ambient);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    identity[14] = 10;  // the eye is 10 in front of the vertex
    std::memcpy(GraphicsState.draw.viewMatrixF, identity, sizeof identity);
    material_.sphereIndex = -1;
    meshBase_.material = &material_;
    meshBase_.vertexStride = 28;
    meshVertex_.assign(28, 0);
    meshBase_.vertices = meshVertex_.data();
    list_.meshBase = &meshBase_;
    list_.vertexCount = 1;
    list_.vertexRecords = &record_;
  }
  void TearDown() override {
    Graphics_D3D9_StateCache = *saved_;
    delete saved_;
    std::memcpy(GraphicsState.draw.viewMatrixF, savedView_.data(), 16 * sizeof(float));
  }

  void AddLight(int index, D3DLIGHTTYPE type, D3DVECTOR direction, float diffuse, float specular, float ambient) {
    D3DLIGHT9 l{};
    l.Type = type;
    l.Direction = direction;
    l.Diffuse = {diffuse, diffuse, diffuse, 1};
    l.Specular = {specular, specular, specular, 1};
    l.Ambient = {ambient, ambient, ambient, 1};
    l.Attenuation0 = 1;
    l.Range = 1000;
    Graphics_D3D9_StateCache.lights[index] = l;
    Graphics_D3D9_StateCache.lightEnable[index] = 1;
    if (index > Graphics_D3D9_StateCache.highestLight) Graphics_D3D9_StateCache.highestLight = index;
  }

  // Lights the vertex into a buffer of `stride` bytes followed by guard bytes.
  std::vector<uint8_t> Light(int type, int stride, D3DVECTOR normal = {0, 0, -1}) {
    material_.type = type;
    std::vector<uint8_t> bytes(stride + 32, 0xEE);
    const float vertex[6] = {0, 0, 0, normal.x, normal.y, normal.z};
    std::memcpy(bytes.data(), vertex, sizeof vertex);
    list_.softwareStride = static_cast<uint16_t>(stride);
    list_.d3d9TransformedVertices = bytes.data();
    MV1_D3D9_LightVerticesSoftware(&list_, 0, nullptr);
    list_.d3d9TransformedVertices = nullptr;
    return bytes;
  }

  static float FloatAt(const std::vector<uint8_t>& b, int at) {
    float f;
    std::memcpy(&f, b.data() + at, 4);
    return f;
  }

  D3D9StateCacheRecord* saved_ = nullptr;
  std::vector<float> savedView_;
  ModelMaterialBase material_{};
  ModelMeshBase meshBase_{};
  std::vector<uint8_t> meshVertex_;
  int record_ = 0;
  ModelTriangleList list_{};
};

TEST_F(ToonLighting, SpecularByteOfTheSphereTypeSaturates) {
  // Straight at the vertex, with a specular twice the full value: 255 x 2 would wrap the byte.
  AddLight(0, D3DLIGHT_DIRECTIONAL, {0, 0, 1}, 1.0f, 2.0f, 0.0f);
  const std::vector<uint8_t> b = Light(2, 96);
  EXPECT_EQ(b[28], 255);
  EXPECT_EQ(b[29], 255);
  EXPECT_EQ(b[30], 255);
  EXPECT_EQ(FloatAt(b, 48), 1.0f) << "gradation: facing the light";
  // Diffuse bytes: the material's times the light's diffuse, below 255.
  EXPECT_EQ(b[26], 204);
  EXPECT_EQ(b[25], 102);
}

TEST_F(ToonLighting, VertexFacingAwayFromEveryLight) {
  AddLight(0, D3DLIGHT_DIRECTIONAL, {0, 0, -1}, 1.0f, 0.0f, 0.25f);
  AddLight(3, D3DLIGHT_DIRECTIONAL, {0, 0, -1}, 1.0f, 0.0f, 0.5f);
  Graphics_D3D9_StateCache.material.Ambient = {1, 1, 1, 1};
  Graphics_D3D9_StateCache.ambient[1] = 0.125f;  // the global ambient's green
  const std::vector<uint8_t> type2 = Light(2, 96);
  EXPECT_EQ(FloatAt(type2, 48), 0.0f);
  const std::vector<uint8_t> type1 = Light(1, 96);
  EXPECT_FLOAT_EQ(FloatAt(type1, 48), 0.875f) << "global ambient plus the lights' ambient terms";
  // Black has no hue: its maximum brightness is white, so the colour is the material's.
  EXPECT_EQ(type1[26], 204);
  EXPECT_EQ(type1[25], 102);
  EXPECT_EQ(type1[24], 51);
}

TEST_F(ToonLighting, SpotLightInsideEqualConesAndNoRoomForSetTwo) {
  // A spot light right in front of the vertex, its two cones equal: the vertex inside is fully lit.
  AddLight(0, D3DLIGHT_SPOT, {0, 0, 1}, 1.0f, 0.0f, 0.0f);
  Graphics_D3D9_StateCache.lights[0].Position = {0, 0, -5};
  Graphics_D3D9_StateCache.lights[0].Theta = Graphics_D3D9_StateCache.lights[0].Phi = 0.5f;
  // Without texture sets the vertex has 64 bytes: set 2 does not fit and must not be written.
  const std::vector<uint8_t> b = Light(1, 64);
  EXPECT_TRUE(std::isfinite(FloatAt(b, 48)));
  EXPECT_FLOAT_EQ(FloatAt(b, 48), 1.0f);
  for (int i = 64; i < 96; ++i) EXPECT_EQ(b[i], 0xEE) << i;
}

// The global ambient term is the device's: the global ambient times the material's ambient plus
// the material's emissive colour, so an emissive material with no light and no ambient still shows.
TEST_F(ToonLighting, TheMaterialsEmissiveColourCountsWithTheGlobalAmbient) {
  Graphics_D3D9_StateCache.material.Diffuse = {1, 1, 1, 1};
  Graphics_D3D9_StateCache.material.Emissive = {0.5f, 0.5f, 0.5f, 0};
  const std::vector<uint8_t> type2 = Light(2, 96);
  EXPECT_EQ(type2[24], 127);
  EXPECT_EQ(type2[25], 127);
  EXPECT_EQ(type2[26], 127);
  const std::vector<uint8_t> type1 = Light(1, 96);
  EXPECT_FLOAT_EQ(FloatAt(type1, 48), 0.5f) << "the largest channel of the global ambient term";
}

// The highlight is the normal's cosine with the half vector to the material's power: a negative
// cosine to a whole power has a value (positive for an even one), to a fractional power none.
TEST_F(ToonLighting, ANegativeCosineLightsOnlyToAnEvenWholePower) {
  // The normal faces away from the eye; a light from the side: the half vector's cosine is -0.707.
  AddLight(0, D3DLIGHT_DIRECTIONAL, {1, 0, 0}, 0.0f, 1.0f, 0.0f);
  struct Case {
    float power;
    int byte;
  };
  const Case cases[] = {{2.0f, 127}, {3.0f, 0}, {2.5f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.power);
    Graphics_D3D9_StateCache.material.Power = c.power;
    const std::vector<uint8_t> b = Light(2, 96, {0, 0, 1});
    EXPECT_EQ(b[28], c.byte);
  }
}

// The sphere coordinates come from the normal as the view takes it: a view that scales by 2 gives
// a normal of length 2.
TEST_F(ToonLighting, TheSphereCoordinatesTakeTheNormalAsTheViewScalesIt) {
  material_.sphereIndex = 0;
  float view[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 10, 1};
  std::memcpy(GraphicsState.draw.viewMatrixF, view, sizeof view);
  const std::vector<uint8_t> b = Light(2, 96, {0.6f, 0, -0.8f});
  EXPECT_FLOAT_EQ(FloatAt(b, 64), 1.1f);
  EXPECT_FLOAT_EQ(FloatAt(b, 68), 0.5f);
}

}  // namespace
