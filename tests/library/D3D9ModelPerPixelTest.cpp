// Normal maps, specular maps and lighting per pixel on the Direct3D 9 model shaders: the front face
// of a cube, lit straight on, against a reference worked out here.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "ModelCube.h"
#include "ModelD3D9Start.h"
#include "ModelMapCases.h"
#include "ModelFixture.h"
#include "VdD3D9Backend.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdLight.h"
#include "VdModelBuffers.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "WindowTestTurn.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using modelfix::ModelPlan;
using modelfix::TestModel;
using namespace modelcube;

class ModelD3D9PerPixel : public ModelD3D9Case {
 protected:
  ModelD3D9PerPixel() : ModelD3D9Case("VdModelPp", true) { ShareStart(); }
};

TEST_F(ModelD3D9PerPixel, MapsAndPerPixelLightAgreeWithTheReference) {
  CheckMapAndPerPixelCases([] { EXPECT_NE(Graphics_D3D9_StateCache.vertexShader, nullptr) << "drawn by the model shaders"; });
}


// A cube turned so that three faces show, lit by four directional lights (the fourth past the
// slots the plain shaders light): drawn from the shared buffers by the many-light pair and from
// system memory by the fixed-function path, which lights with every light, the two agree within 3
// per channel at every sample point, for an ordinary and a gradation-toon material.
TEST_F(ModelD3D9PerPixel, FourLightsAgreeWithTheFixedFunctionPath) {
  SetUpScene();
  std::vector<int> lights;
  const double directions[4][3] = {{0.5, -0.3, 0.8}, {-0.6, 0.2, 0.7}, {0.1, 0.9, 0.4}, {0.3, 0.3, -0.9}};
  for (const auto& d : directions) lights.push_back(Gfx_CreateDirLight(d[0], d[1], d[2]));
  for (int i = 0; i < kLightMax; ++i)
    if (LightRecord* r = Lights.slots[i]; r && std::find(lights.begin(), lights.end(), r->handle) == lights.end())
      Gfx_SetLightEnableHandle(r->handle, 0);
  for (size_t i = 1; i < lights.size(); ++i) {
    LightRecord* r = Gfx_FindLight(lights[i]);
    ASSERT_NE(r, nullptr);
    for (int k = 0; k < 3; ++k) r->params.diffuse[k] = 0.25f, r->params.ambient[k] = 0.1f;
    r->dirty = 1;
  }
  Lights.lightsChanged = 1;
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  const float turn[3][4] = {{c, 0, s, 80}, {s * s, c, -s * c, 60}, {-s * c, s, c * c, 0}};
  for (const int type : {0, 1}) {
    SCOPED_TRACE(type == 0 ? "ordinary" : "gradation toon");
    uint32_t pixels[2][25];
    for (int path = 0; path < 2; ++path) {
      Gfx_ClearDrawTarget(nullptr);
      CubeMesh cube(15);
      ModelTriangleList list;
      TestModel t(ModelPlan{{-1}, {{0}}});
      const float diffuse[4] = {0.9f, 0.6f, 0.3f, 1.0f}, ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
      MakeCube(t, cube, list, diffuse);
      std::memcpy(t.frames[0].localToWorld, turn, sizeof turn);
      ModelMaterial& m = t.materials[0];
      std::copy(ambient, ambient + 4, m.ambient);
      t.materialBases[0].type = type;
      t.materialBases[0].sphereIndex = -1;
      m.diffuseGradation = -1;  // the four-step ramp
      m.diffuseGradationBlend = 2;
      m.specularGradation = -1;
      m.specularGradationBlend = 1;
      if (path == 1) ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
      ASSERT_EQ(DrawModelNow(t.model), 0);
      EXPECT_EQ(Graphics_D3D9_StateCache.vertexShader != nullptr, path == 1);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) pixels[path][y * 5 + x] = ReadPixel(68 + 6 * x, 48 + 6 * y);
      if (path == 1) EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
    }
    int lit = 0;
    for (int i = 0; i < 25; ++i) {
      lit += pixels[0][i] != 0;
      EXPECT_TRUE(Near(pixels[1][i], pixels[0][i], 3))
          << "point " << i << ": shaders " << std::hex << pixels[1][i] << ", fixed stages " << pixels[0][i];
    }
    EXPECT_GT(lit, 12) << "the cube covers the sample points";
  }
  for (int handle : lights) Gfx_DeleteLight(handle);
}

// A toon material drawn through the model shaders hands its outline colour and the reciprocal of
// its outline width to pixel registers 6 and 7 of the model's constant area, a width of 0 as
// infinities.
TEST_F(ModelD3D9PerPixel, ToonOutlineColourAndReciprocalWidthReachTheModelConstants) {
  SetUpScene();
  const float diffuse[4] = {0.9f, 0.6f, 0.3f, 1.0f}, outline[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  const float infinity = std::numeric_limits<float>::infinity();
  for (const auto& [width, reciprocal] : {std::pair{4.0f, 0.25f}, std::pair{0.0f, infinity}}) {
    SCOPED_TRACE(width);
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    t.materialBases[0].type = 1;
    ModelMaterial& m = t.materials[0];
    m.diffuseGradation = m.specularGradation = -1;
    m.outlineWidth = width;
    std::copy(outline, outline + 4, m.outlineColor);
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    EXPECT_NE(Graphics_D3D9_StateCache.pixelShader, nullptr) << "drawn by the model shaders";
    float registers[8];
    std::memcpy(registers, &Graphics_D3D9_ShaderConstantManager.values[3][2][6 * 16], sizeof registers);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(registers[i], outline[i]) << i;
      EXPECT_EQ(registers[4 + i], reciprocal) << i;
    }
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
}

}  // namespace
