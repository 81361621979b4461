// Small meshes drawn at once through the common vertex and index buffers of a back end, in the
// lit scene of ModelCube.h: a VERTEX3D quad lit head-on and one whose normals take half the light,
// a VERTEX_NOTEX_3D quad and a VERTEX_3D quad in their own colours. Both back ends' cases check
// the same colours, worked out here the way the fixed-function lighting gives them.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "ModelCube.h"

namespace indexedmesh {

using namespace VaDed;
using modelcube::Near;
using modelcube::PixelAt;

// draw(kind, lit, vertices, vertex count, 16-bit indices, index count): the back end's own draw
// of one vertex kind (3 VERTEX_NOTEX_3D, 4 VERTEX_3D, 5 VERTEX3D), lit or not; 0 when drawn.
using DrawFn = std::function<int(int kind, bool lit, const void* vertices, int count, const uint16_t* indices,
                                 int indexCount)>;

struct Vertex3D {
  float position[3], normal[3];
  uint8_t diffuse[4], specular[4];  // blue, green, red, alpha
  float u0, v0, u1, v1;
};
static_assert(sizeof(Vertex3D) == 48);
struct VertexNoTex3D {
  float position[3];
  uint8_t diffuse[4];
};
static_assert(sizeof(VertexNoTex3D) == 16);
struct VertexTex3D {
  float position[3];
  uint8_t diffuse[4];
  float u, v;
};
static_assert(sizeof(VertexTex3D) == 24);

// A square from (x0, y0) to (x1, y1) in the plane z = 0, corners in the order of a strip.
inline void Corners(float x0, float y0, float x1, float y1, float (&out)[4][3]) {
  const float corners[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}};
  std::memcpy(out, corners, sizeof corners);
}

constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

inline uint32_t Rgb(double r, double g, double b) {
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return byte(r) << 16 | byte(g) << 8 | byte(b);
}

// The front end's material: colours from the vertex, a dim ambient that the light's ambient (0.33)
// lights. Answers the share of that ambient a lit face adds.
inline double UseVertexColourMaterial() {
  GraphicsDrawSettings& d = GraphicsState.draw;
  for (int i = 0; i < 4; ++i) {
    d.materialDiffuse[i] = 1.0f;
    d.materialAmbient[i] = i < 3 ? 0.2f : 0.0f;
    d.materialSpecular[i] = 0.0f;
    d.materialEmissive[i] = 0.0f;
  }
  d.materialPower = 1.0f;
  d.diffuseFromMaterial = 0;
  d.materialChanged = 1;
  GraphicsState.settingsChanged = 1;
  return 0.33 * 0.2;
}

inline void CheckIndexedMeshCases(const DrawFn& draw) {
  modelcube::SetUpScene();
  const double ambient = UseVertexColourMaterial();
  const uint8_t colour[4] = {40, 120, 200, 255};  // red 200, green 120, blue 40
  struct Lit {
    float x0, x1;
    float normal[3];
    double share;  // of the light, N . L
  };
  const Lit lit[2] = {{45, 65, {0, 0, -1}, 1.0}, {95, 115, {0.8660254f, 0, -0.5f}, 0.5}};
  for (const Lit& q : lit) {
    SCOPED_TRACE(q.share);
    float corners[4][3];
    Corners(q.x0, 40, q.x1, 55, corners);
    std::vector<Vertex3D> v(4);
    for (int i = 0; i < 4; ++i) {
      v[i] = {};
      std::memcpy(v[i].position, corners[i], 12);
      std::memcpy(v[i].normal, q.normal, 12);
      std::memcpy(v[i].diffuse, colour, 4);
    }
    ASSERT_EQ(draw(5, true, v.data(), 4, kQuadIndices, 6), 0);
    const uint32_t expected =
        Rgb(200 / 255.0 * q.share + ambient, 120 / 255.0 * q.share + ambient, 40 / 255.0 * q.share + ambient);
    const uint32_t at = PixelAt((q.x0 + q.x1) / 2, 47.5, 0);
    EXPECT_TRUE(Near(at, expected, 3)) << std::hex << at << " expected " << expected;
  }
  // The plain kinds, unlit: their vertex colour as it is.
  {
    float corners[4][3];
    Corners(45, 65, 65, 80, corners);
    std::vector<VertexNoTex3D> v(4);
    for (int i = 0; i < 4; ++i) {
      std::memcpy(v[i].position, corners[i], 12);
      std::memcpy(v[i].diffuse, colour, 4);
    }
    ASSERT_EQ(draw(3, false, v.data(), 4, kQuadIndices, 6), 0);
    const uint32_t at = PixelAt(55, 72.5, 0);
    EXPECT_TRUE(Near(at, 0xC87828u, 2)) << std::hex << at;
  }
  {
    float corners[4][3];
    Corners(95, 65, 115, 80, corners);
    const uint8_t other[4] = {220, 30, 90, 255};
    std::vector<VertexTex3D> v(4);
    for (int i = 0; i < 4; ++i) {
      std::memcpy(v[i].position, corners[i], 12);
      std::memcpy(v[i].diffuse, other, 4);
      v[i].u = v[i].v = 0.5f;
    }
    ASSERT_EQ(draw(4, false, v.data(), 4, kQuadIndices, 6), 0);
    const uint32_t at = PixelAt(105, 72.5, 0);
    EXPECT_TRUE(Near(at, 0x5A1EDCu, 2)) << std::hex << at;
  }
  // Between the quads nothing was drawn.
  EXPECT_EQ(PixelAt(80, 47.5, 0), 0u);
  EXPECT_EQ(PixelAt(80, 72.5, 0), 0u);
}

// A lit model leaves the device with its own material. The front end's next lit draw must send
// the front end's material again: a head-on quad in its vertex colour shows the front end's dim
// ambient after the model as before it, not the model's full one.
inline void CheckFrontEndMaterialAfterModel(const DrawFn& draw) {
  modelcube::SetUpScene();
  const double ambient = UseVertexColourMaterial();
  const uint8_t colour[4] = {40, 120, 200, 255};
  const uint32_t expected = Rgb(200 / 255.0 + ambient, 120 / 255.0 + ambient, 40 / 255.0 + ambient);
  auto litQuad = [&](float x0, float x1) {
    float corners[4][3];
    Corners(x0, 40, x1, 55, corners);
    std::vector<Vertex3D> v(4);
    const float normal[3] = {0, 0, -1};
    for (int i = 0; i < 4; ++i) {
      v[i] = {};
      std::memcpy(v[i].position, corners[i], 12);
      std::memcpy(v[i].normal, normal, 12);
      std::memcpy(v[i].diffuse, colour, 4);
    }
    EXPECT_EQ(draw(5, true, v.data(), 4, kQuadIndices, 6), 0);
    return PixelAt((x0 + x1) / 2, 47.5, 0);
  };
  const uint32_t before = litQuad(45, 65);
  EXPECT_TRUE(Near(before, expected, 3)) << std::hex << before << " expected " << expected;

  modelcube::CubeMesh cube(20);
  ModelTriangleList list;
  modelcube::TestModel t(modelcube::ModelPlan{{-1}, {{0}}});
  const float diffuse[4] = {0.1f, 0.9f, 0.1f, 1.0f};
  modelcube::MakeCube(t, cube, list, diffuse);
  for (float& a : t.materials[0].ambient) a = 1.0f;
  t.frames[0].localToWorld[0][3] = 80;
  t.frames[0].localToWorld[1][3] = 60;
  ASSERT_EQ(DrawModelNow(t.model), 0);
  EXPECT_NE(PixelAt(80, 60, -20), before) << "the model was drawn";

  const uint32_t after = litQuad(115, 135);
  EXPECT_TRUE(Near(after, expected, 3)) << std::hex << after << " expected " << expected;
}

}  // namespace indexedmesh
