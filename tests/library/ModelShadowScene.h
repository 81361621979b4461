// The scene of the shadow-map model cases both Direct3D back ends run: a light's view and
// orthographic projection, and a shadow map made the draw target with them.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "ModelCube.h"
#include "ModelFixture.h"
#include "VdHandle.h"
#include "VdLight.h"
#include "VdModelBuffers.h"
#include "VdShadowMap.h"

namespace modelcube {

// A view looking along `forward` (of length 1, never along y) from `eye`, rows as the front end
// keeps them (a point times the matrix).
inline void LookAlong(const double eye[3], const double forward[3], double out[16]) {
  const double up[3] = {0, 1, 0};
  double right[3] = {up[1] * forward[2] - up[2] * forward[1], up[2] * forward[0] - up[0] * forward[2],
                     up[0] * forward[1] - up[1] * forward[0]};
  const double length = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
  for (double& v : right) v /= length;
  const double top[3] = {forward[1] * right[2] - forward[2] * right[1], forward[2] * right[0] - forward[0] * right[2],
                         forward[0] * right[1] - forward[1] * right[0]};
  const double* axes[3] = {right, top, forward};
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) out[r * 4 + c] = axes[c][r];
    out[12 + c] = -(axes[c][0] * eye[0] + axes[c][1] * eye[1] + axes[c][2] * eye[2]);
    out[c * 4 + 3] = 0;
  }
  out[15] = 1;
}

// An orthographic projection of a square `size` wide, depth 0 at the eye and 1 at `depth`.
inline void Ortho(double size, double depth, double out[16]) {
  std::memset(out, 0, sizeof(double) * 16);
  out[0] = out[5] = 2 / size;
  out[10] = 1 / depth;
  out[15] = 1;
}

inline void Multiply(const double a[16], const double b[16], double out[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = sum;
    }
}

// The map as the draw target, cleared to the far end, with the light's view and projection;
// `bind` lets a back end bind the map's own target before the clear.
inline void DrawIntoMap(int handle, const double view[16], const double projection[16],
                        const std::function<void(VaDed::ShadowMapEntry*)>& bind = {}) {
  using namespace VaDed;
  ShadowMapEntry* map = Gfx_FindShadowMap(handle);
  ASSERT_NE(map, nullptr);
  GraphicsState.draw.slots[0] = {handle, 0, 0};
  ASSERT_EQ(GfxBackend_SetDrawScreen(handle, 0, 0, nullptr, nullptr, map), 0);
  GraphicsDrawSettings& d = GraphicsState.draw;
  d.drawArea = {0, 0, map->width, map->height};
  d.drawAreaF[0] = d.drawAreaF[1] = 0;
  d.drawAreaF[2] = static_cast<float>(map->width);
  d.drawAreaF[3] = static_cast<float>(map->height);
  if (bind) bind(map);
  for (int& c : GraphicsState.clearColor) c = 255;
  ASSERT_EQ(GfxBackend_ClearDrawTarget(nullptr), 0);
  for (int& c : GraphicsState.clearColor) c = 0;
  Gfx_SetViewMatrix(view);
  Gfx_SetProjectionMatrix(projection);
  double viewProjection[16];
  Multiply(view, projection, viewProjection);
  for (int i = 0; i < 16; ++i) map->viewProjection[i] = static_cast<float>(viewProjection[i]);
}


// A plane facing the camera at z = 0, lit at 0.8 by a light shining along (0.6, 0, 0.8), and a
// cube of half size 10 at (60, 60, -40) between them, whose shadow falls about (90, 60, 0). The
// cube drawn into a map seen along the light, the map in a slot whose light uses it leaves the
// plane's lit colour outside the shadow and only its emissive colour inside; a light that does not
// use the map, or no map, leaves the plane lit everywhere. With four lights on (the fourth dark)
// the plane is drawn by the many-light pair from the start and is shaded the same. With drawPlane
// the plane is the caller's own draw of that face (given the plane's diffuse and emissive colours)
// instead of the model's.
using PlaneDraw = std::function<int(const float diffuse[4], const float emissive[4])>;
inline void CheckPlaneShadowCases(const std::function<void(VaDed::ShadowMapEntry*)>& bind,
                                  const std::function<void()>& drawnByShaders, const PlaneDraw& drawPlane = {}) {
  using namespace VaDed;
  using modelfix::ModelPlan;
  using modelfix::TestModel;
  SetUpScene();
  const int light = Gfx_CreateDirLight(0.6, 0, 0.8);
  for (int i = 0; i < kLightMax; ++i)
    if (LightRecord* r = Lights.slots[i]; r && r->handle != light) Gfx_SetLightEnableHandle(r->handle, 0);
  const float* ld = Gfx_FindLight(light)->params.diffuse;
  const int handle = Gfx_MakeShadowMap(128, 128, 0, 0);
  ASSERT_NE(handle, -1);

  const float diffuse[4] = {0.9f, 0.7f, 0.5f, 1.0f}, emissive[4] = {0.15f, 0.1f, 0.05f, 0};
  CubeMesh caster(10), ground(70);
  ModelTriangleList casterList, groundList;
  TestModel cube(ModelPlan{{-1}, {{0}}}), plane(ModelPlan{{-1}, {{0}}});
  MakeCube(cube, caster, casterList, diffuse);
  MakeCube(plane, ground, groundList, diffuse);
  groundList.indexCount = 6;  // the face toward the camera alone
  for (TestModel* t : {&cube, &plane}) std::memcpy(t->materials[0].emissive, emissive, sizeof emissive);
  const float at[2][3] = {{60, 60, -40}, {80, 60, 70}};
  for (int i = 0; i < 2; ++i)
    for (int r = 0; r < 3; ++r) (i == 0 ? cube : plane).frames[0].localToWorld[r][3] = at[i][r];
  ASSERT_EQ(ModelBackend_SetupBaseBuffers(cube.baseHandle, 1, 0), 0);
  ASSERT_EQ(ModelBackend_SetupBaseBuffers(plane.baseHandle, 1, 0), 0);

  const double toLight[3] = {0.6, 0, 0.8};
  const double eye[3] = {80 - 150 * toLight[0], 60, -20 - 150 * toLight[2]};
  double view[16], projection[16];
  LookAlong(eye, toLight, view);
  Ortho(160, 300, projection);
  ASSERT_NO_FATAL_FAILURE(DrawIntoMap(handle, view, projection, bind));
  ShadowMapUse.drawing = 1;
  ASSERT_EQ(DrawModelNow(cube.model), 0);
  ShadowMapUse.drawing = 0;
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  const double cameraEye[3] = {80, 60, -200}, cameraTarget[3] = {80, 60, 0}, up[3] = {0, 1, 0};
  Gfx_SetCameraLookAt(cameraEye, cameraTarget, up);

  // A fourth light, dark, that only brings the many-light pair in.
  std::vector<int> dark;
  for (int i = 0; i < 3; ++i) {
    dark.push_back(Gfx_CreateDirLight(0, 0, 1));
    LightRecord* r = Gfx_FindLight(dark.back());
    ASSERT_NE(r, nullptr);
    for (int c = 0; c < 4; ++c) r->params.diffuse[c] = r->params.specular[c] = r->params.ambient[c] = 0;
    r->dirty = 1;
  }
  uint32_t glow = 0;
  for (int c = 0; c < 3; ++c) glow = glow << 8 | static_cast<uint32_t>(emissive[c] * 255 + 0.5f);
  const uint32_t lit = Plus(Lit(diffuse, ld, 0.8f), glow);
  struct Case {
    const char* name;
    int slot;  // -1: no map
    int lightMask;
    bool moreLights;
    bool shadowed;
  };
  const Case cases[] = {
      {"the map in slot 0", 0, 1, false, true},
      {"the map in slot 2", 2, 4, false, true},
      {"the map in slot 1, four lights", 1, 2, true, true},
      {"a light that does not use the map", 0, 0, false, false},
      {"a light that uses another slot", 0, 2, false, false},
      {"no map", -1, 0, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ShadowMapUse = ShadowMapUseState{};
    if (k.slot >= 0) {
      ShadowMapUse.slots[k.slot] = handle;
      ShadowMapUse.useCount = 1;
    }
    Gfx_FindLight(light)->shadowMapSlots = k.lightMask;
    for (int d : dark) Gfx_SetLightEnableHandle(d, k.moreLights ? 1 : 0);
    Gfx_ApplyLights();
    GfxBackend_RefreshShadowMapUse(1, 0);
    GfxBackend_UploadShadowMapConstants();
    GfxBackend_UploadLightConstants();
    Gfx_ClearDrawTarget(nullptr);
    ASSERT_EQ(drawPlane ? drawPlane(diffuse, emissive) : DrawModelNow(plane.model), 0);
    drawnByShaders();
    ASSERT_EQ(DrawModelNow(cube.model), 0);
    const uint32_t inside = PixelAt(90, 60, 0), outside = PixelAt(125, 60, 0), above = PixelAt(90, 100, 0);
    EXPECT_TRUE(Near(outside, lit, 3)) << std::hex << outside << " expected " << lit;
    EXPECT_TRUE(Near(above, lit, 3)) << std::hex << above << " expected " << lit;
    const uint32_t expected = k.shadowed ? glow : lit;
    EXPECT_TRUE(Near(inside, expected, 3)) << std::hex << inside << " expected " << expected;
  }
  ShadowMapUse = ShadowMapUseState{};
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(cube.baseHandle), 0);
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(plane.baseHandle), 0);
  for (int d : dark) Gfx_DeleteLight(d);
  Gfx_DeleteLight(light);
  EXPECT_EQ(DeleteHandle(handle), 0);
}

}  // namespace modelcube
