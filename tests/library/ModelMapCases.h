// The front face of a lit cube with a normal map, a specular map and lights past the third,
// against a reference worked out here: one table both Direct3D back ends run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "ModelCube.h"

namespace modelcube {

using Vec = std::array<float, 3>;

inline Vec Normalised(Vec v) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / l, v[1] / l, v[2] / l};
}
inline float Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float ChannelShare(uint32_t c, int i) { return static_cast<float>((c >> (16 - 8 * i)) & 0xFF) / 255.0f; }

// Where the front end's view matrix (row vectors, rotation and translation) puts the eye.
inline Vec Eye() {
  const double* v = GraphicsState.draw.viewMatrix;
  Vec eye{};
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) eye[j] -= static_cast<float>(v[12 + k] * v[j * 4 + k]);
  return eye;
}

// The highlight factor at a point of the front face (normal n) seen from the eye, the light
// shining along +z.
inline float Highlight(const Vec& n, const Vec& point, float power) {
  const Vec eye = Eye(), toLight = {0, 0, -1};
  const Vec toEye = Normalised({eye[0] - point[0], eye[1] - point[1], eye[2] - point[2]});
  const Vec half = Normalised({toLight[0] + toEye[0], toLight[1] + toEye[1], toLight[2] + toEye[2]});
  return Dot(n, toLight) > 0 ? std::pow(std::max(Dot(n, half), 0.0f), power) : 0.0f;
}


// The front face of a white-textured cube at (80, 60) with a diffuse and a specular material, lit
// by one white light along +z (and, for the many-light pair, three more: directional ones of a
// diffuse colour and no highlight, the last one perhaps a point light in front of the face), with
// an optional normal map and specular map of one texel colour each. The reference lights the face
// at its middle: per pixel there, or, drawn by the plain shaders, from its corners, whose light
// every point of the face shares since the eye looks straight at the middle.
inline void CheckMapAndPerPixelCases(const std::function<void()>& drawnByShaders) {
  const float* light = SetUpScene();
  ASSERT_EQ(light[0], 1.0f);
  const float diffuse[4] = {0.5f, 0.4f, 0.3f, 1.0f}, specular[4] = {0.4f, 0.4f, 0.4f, 1.0f};
  // A normal tilted towards the tangent, (0.6, 0, 0.8), as a texel.
  constexpr uint32_t kTilted = 0xCC80E6, kSpecularMap = 0xFF8040;
  struct Case {
    const char* name;
    float extra;         // diffuse of three more directional lights (past the third slot: the
                         // many-light pair); below 0 none
    bool point;          // the last of them a white point light 45 in front of the face
    uint32_t normalMap;  // 0: none
    uint32_t specularMap;
    float power;         // 0: no highlight
    bool perPixel;       // the light the reference expects
  };
  const Case cases[] = {
      {"a normal map turns the light of a flat face", -1, false, kTilted, 0, 0, true},
      {"a normal map among many lights", 0, false, kTilted, 0, 0, true},
      {"per pixel the highlight peaks between the vertices", 0, false, 0, 0, 300, true},
      {"per vertex the corners' highlight spreads over the face", -1, false, 0, 0, 300, false},
      {"the specular map scales the highlight per pixel", 0, false, 0, kSpecularMap, 300, true},
      {"the specular map scales the highlight per vertex", -1, false, 0, kSpecularMap, 300, false},
      {"a specular map without a highlight does nothing", -1, false, 0, kSpecularMap, 0, false},
      {"the fourth light counts", 0.2f, false, 0, 0, 0, true},
      {"a point light past the third, weakened by its distance", 0, true, kTilted, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> extra;
    constexpr float kAttenuation1 = 0.01f, kPointDistance = 45;
    if (c.extra >= 0)
      for (int i = 0; i < 3; ++i) {
        const bool point = c.point && i == 2;
        const int handle = Gfx_CreateDirLight(0, 0, 1);
        LightRecord* r = Gfx_FindLight(handle);
        ASSERT_NE(r, nullptr);
        for (int k = 0; k < 4; ++k) {
          r->params.diffuse[k] = k == 3 ? 1.0f : point ? 1.0f : c.extra;
          r->params.specular[k] = r->params.ambient[k] = 0;
        }
        if (point) {
          r->params.type = 1;
          const float at[3] = {80, 60, -15 - kPointDistance};
          std::copy(at, at + 3, r->params.position);
          r->params.attenuation0 = 1;
          r->params.attenuation1 = kAttenuation1;
        }
        r->dirty = 1;
        Lights.lightsChanged = 1;
        extra.push_back(handle);
      }
    // Reference: texel-decoded normal in the face's frame (tangent +x, binormal +y, normal -z).
    Vec n = {0, 0, -1};
    if (c.normalMap) {
      const float t[3] = {ChannelShare(c.normalMap, 0) * 2 - 1, ChannelShare(c.normalMap, 1) * 2 - 1,
                          ChannelShare(c.normalMap, 2) * 2 - 1};
      n = Normalised({t[0], t[1], -t[2]});
    }
    // Every light reaches the middle of the face along -z.
    float lambert = std::max(Dot(n, {0, 0, -1}), 0.0f);
    if (c.extra >= 0)
      lambert *= 1 + (c.point ? 2 * c.extra + 1 / (1 + kAttenuation1 * kPointDistance) : 3 * c.extra);
    const float shine = c.power <= 0          ? 0.0f
                        : c.perPixel           ? Highlight(n, {80, 60, -15}, c.power)
                                               : Highlight(n, {65, 45, -15}, c.power);
    uint32_t expected = 0;
    for (int i = 0; i < 3; ++i) {
      const float scale = c.specularMap ? ChannelShare(c.specularMap, i) : 1.0f;
      const float v = std::min(1.0f, diffuse[i] * lambert) + std::min(1.0f, specular[i] * shine) * scale;
      expected = expected << 8 | static_cast<uint32_t>(std::min(1.0f, v) * 255 + 0.5f);
    }

    std::vector<ModelTextureBase> bases(2);
    bases[0].graph = UniformGraph(0xFF000000u | c.normalMap);
    bases[1].graph = UniformGraph(0xFF000000u | c.specularMap);
    std::vector<ModelTexture> textures(2);
    for (int i = 0; i < 2; ++i) {
      ASSERT_GE(bases[i].graph, 0);
      textures[i].base = &bases[i];
      textures[i].addressU = textures[i].addressV = 3;
      textures[i].scaleU = textures[i].scaleV = 1;
      textures[i].filter = 1;
    }
    Gfx_ClearDrawTarget(nullptr);
    CubeMesh cube(15);
    for (auto& record : cube.normals) {
      record.tangent[0] = 1;
      record.binormal[1] = 1;
    }
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    t.base->textureCount = 2;
    t.base->textures = bases.data();
    t.model->textures = textures.data();
    ModelMaterial& m = t.materials[0];
    if (c.power > 0) std::copy(specular, specular + 4, m.specular), m.power = c.power;
    if (c.normalMap) t.materialBases[0].normalMapCount = 1, t.materialBases[0].firstNormalMap = 0;
    if (c.specularMap) m.specularMapCount = 1, m.firstSpecularMap = 1;
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    drawnByShaders();
    const uint32_t at = PixelAt(80, 60, -15);
    EXPECT_TRUE(Near(at, expected, 3)) << std::hex << at << " expected " << expected;
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
    for (int handle : extra) Gfx_DeleteLight(handle);
  }
}

}  // namespace modelcube
