// The Direct3D 9 state cache as the device sees it: the fog constants it keeps for the library's
// and a game's shaders, read back after each fog setting the way a game changes fog between
// draws; the buffers it binds and forgets; and what the device set-up reports to the front end.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "D3D9WindowStart.h"
#include "library/LogCapture.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D9StateCacheDevice : public D3D9WindowCase {
 protected:
  D3D9StateCacheDevice() : D3D9WindowCase("VdD3D9StateCache") { ShareStart(); }
};

struct FogStep {
  const char* what;
  std::function<void()> set;
  // -1: the register is not checked at this step.
  float c10[4];     // vertex c10: end / (end - start), -1 / (end - start), density, e
  float c8[4];      // pixel c8: fog colour, 1
  int b[4];         // vertex b0-b3: linear, exp, exp2 vertex mode; fog
  bool shadersOnly = false;  // the vertex-mode flags are kept only for the library's own shaders
};

constexpr float kSkip = -1.0f;

TEST_F(D3D9StateCacheDevice, EachFogSettingReachesItsShaderConstantsAtOnce) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* device = D3D9Api.device;
  ASSERT_NE(device, nullptr);
  const bool shaders = GraphicsState.shadersAvailable != 0;
  const float e = 2.7182817f;
  const FogStep steps[] = {
      {"fog on", [] { Gfx_SetFogEnable(1); }, {kSkip}, {kSkip}, {-1, -1, -1, 1}},
      {"colour", [] { GfxBackend_SetFogColor(0x00FF8000); }, {kSkip}, {1.0f, 128.0f / 255.0f, 0.0f, 1.0f}, {-1, -1, -1, -1}},
      {"range", [] { GfxBackend_SetFogRange(10.0f, 110.0f); }, {1.1f, -0.01f, kSkip, e}, {kSkip}, {-1, -1, -1, -1}},
      {"density", [] { Graphics_D3D9_StateCache_SetFogDensity(0.25f); }, {1.1f, -0.01f, 0.25f, e}, {kSkip},
       {-1, -1, -1, -1}},
      // The vertex mode writes all four flags, the last one as "some fog"; fog on writes it again.
      {"exp2", [] { GfxBackend_SetFogMode(D3DFOG_EXP2); }, {kSkip}, {kSkip}, {0, 0, 1, 1}, true},
      {"linear", [] { GfxBackend_SetFogMode(D3DFOG_LINEAR); }, {kSkip}, {kSkip}, {1, 0, 0, 1}, true},
      {"fog off", [] { Gfx_SetFogEnable(0); }, {kSkip}, {kSkip}, {-1, -1, -1, 0}},
  };
  for (const FogStep& s : steps) {
    SCOPED_TRACE(s.what);
    s.set();
    float c10[4] = {}, c8[4] = {};
    BOOL b[4] = {};
    ASSERT_EQ(device->GetVertexShaderConstantF(10, c10, 1), D3D_OK);
    ASSERT_EQ(device->GetPixelShaderConstantF(8, c8, 1), D3D_OK);
    ASSERT_EQ(device->GetVertexShaderConstantB(0, b, 4), D3D_OK);
    for (int i = 0; i < 4; ++i) {
      if (s.c10[0] != kSkip && s.c10[i] != kSkip) EXPECT_NEAR(c10[i], s.c10[i], 1e-6f) << "c10[" << i << "]";
      if (s.c8[0] != kSkip) EXPECT_NEAR(c8[i], s.c8[i], 1e-6f) << "c8[" << i << "]";
      if (s.b[i] >= 0 && (shaders || !s.shadersOnly)) EXPECT_EQ(b[i] != 0, s.b[i] != 0) << "b" << i;
    }
  }
}

// Null forgets a binding without touching the device: the buffer before stays bound there until
// another one is bound, and binding it again after the null reaches the device once more. Left
// bound and released by its owner, it does not stand in the way of a device restore.
TEST_F(D3D9StateCacheDevice, ANullBufferLeavesTheOneBeforeOnTheDevice) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* device = D3D9Api.device;
  IDirect3DVertexBuffer9* vertices[2] = {};
  IDirect3DIndexBuffer9* indices = nullptr;
  for (IDirect3DVertexBuffer9*& v : vertices)
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &v, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr), D3D_OK);
  auto bound = [](IDirect3DDevice9* on) {
    IDirect3DVertexBuffer9* v = nullptr;
    IDirect3DIndexBuffer9* i = nullptr;
    UINT offset = 0, stride = 0;
    on->GetStreamSource(0, &v, &offset, &stride);
    on->GetIndices(&i);
    if (v) v->Release();
    if (i) i->Release();
    return std::make_pair(static_cast<void*>(v), static_cast<void*>(i));
  };
  ASSERT_EQ(Graphics_D3D9_StateCache_SetVertexBuffer(vertices[0], 16), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetIndexBuffer(indices), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetIndexBuffer(nullptr), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache.vertexBuffer, nullptr);
  EXPECT_EQ(Graphics_D3D9_StateCache.indexBuffer, nullptr);
  EXPECT_EQ(bound(device), std::make_pair(static_cast<void*>(vertices[0]), static_cast<void*>(indices)));

  // The device is given the other buffer, then the first again: the cache had forgotten it.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetVertexBuffer(vertices[1], 16), 0);
  EXPECT_EQ(bound(device).first, vertices[1]);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetVertexBuffer(vertices[0], 16), 0);
  EXPECT_EQ(bound(device).first, vertices[0]);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0), 0);

  // Its owners let go while the device still holds it; the restore makes a device with nothing bound.
  for (IDirect3DVertexBuffer9* v : vertices) v->Release();
  indices->Release();
  vdtest::SharedStart::EndAfterTheCase();
  ASSERT_EQ(Gfx_RestoreGraphicsDevice(), 0);
  ASSERT_NE(D3D9Api.device, nullptr);
  EXPECT_EQ(bound(D3D9Api.device), std::make_pair(static_cast<void*>(nullptr), static_cast<void*>(nullptr)));
  IDirect3DVertexBuffer9* fresh = nullptr;
  ASSERT_EQ(D3D9Api.device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &fresh, nullptr), D3D_OK);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetVertexBuffer(fresh, 16), 0);
  EXPECT_EQ(bound(D3D9Api.device).first, fresh);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0), 0);
  fresh->Release();
}

// The lights' ambient registers, which the library's and a game's shaders read: a light that is
// on holds its ambient times the material's, one that is off its own ambient as given; c1 follows
// the global ambient, the material's ambient and its emissive colour.
TEST_F(D3D9StateCacheDevice, AmbientRegistersHoldTheProductOfTheLightsThatAreOn) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* device = D3D9Api.device;
  if (!GraphicsState.shadersAvailable) GTEST_SKIP() << "the device draws without shaders";
  D3DMATERIAL9 material{};
  material.Ambient = {0.5f, 0.25f, 1.0f, 1.0f};
  material.Emissive = {0.125f, 0.0f, 0.0f, 0.0f};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(&material), 0);
  D3DLIGHT9 first{};
  first.Type = D3DLIGHT_DIRECTIONAL;
  first.Direction = {0.0f, 0.0f, 1.0f};
  first.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  D3DLIGHT9 second = first;
  second.Ambient = {0.75f, 0.5f, 0.25f, 1.0f};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(1, 0), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightParam(0, &first), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(0, 1), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightParam(1, &second), 0);

  struct Case {
    const char* what;
    std::function<void()> set;
    int light;
    float ambient[4];
  };
  const Case cases[] = {
      {"light 0 on", [] {}, 0, {0.25f, 0.125f, 0.5f, 1.0f}},
      {"light 1 off", [] {}, 1, {0.75f, 0.5f, 0.25f, 1.0f}},
      {"light 1 switched on", [] { Graphics_D3D9_StateCache_SetLightEnable(1, 1); }, 1, {0.375f, 0.125f, 0.25f, 1.0f}},
      {"material ambient halved",
       [&] {
         D3DMATERIAL9 half = material;
         half.Ambient = {0.25f, 0.125f, 0.5f, 1.0f};
         Graphics_D3D9_StateCache_SetMaterial(&half);
       },
       0, {0.125f, 0.0625f, 0.25f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    float vertex[4] = {}, pixel[4] = {}, perPixel[4] = {};
    ASSERT_EQ(device->GetVertexShaderConstantF(18 + 7 * c.light, vertex, 1), D3D_OK);
    ASSERT_EQ(device->GetPixelShaderConstantF(11 + 3 * c.light, pixel, 1), D3D_OK);
    ASSERT_EQ(device->GetPixelShaderConstantF(36 + 7 * c.light, perPixel, 1), D3D_OK);
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(vertex[k], c.ambient[k]) << "vertex c" << 18 + 7 * c.light << "[" << k << "]";
      EXPECT_FLOAT_EQ(pixel[k], c.ambient[k]) << "pixel c" << 11 + 3 * c.light << "[" << k << "]";
      EXPECT_FLOAT_EQ(perPixel[k], c.ambient[k]) << "pixel c" << 36 + 7 * c.light << "[" << k << "]";
    }
  }

  // Global ambient 0x80FF4000 with the halved material: (1 x 0.25 + 0.125, 0.25 x 0.125, 0, 0.5 x 1).
  ASSERT_EQ(Graphics_D3D9_StateCache_SetAmbient(0x80FF4000u), 0);
  const float global[4] = {0.375f, 64.0f / 255.0f * 0.125f, 0.0f, 128.0f / 255.0f};
  float vertex[4] = {}, pixel[4] = {};
  ASSERT_EQ(device->GetVertexShaderConstantF(1, vertex, 1), D3D_OK);
  ASSERT_EQ(device->GetPixelShaderConstantF(1, pixel, 1), D3D_OK);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(vertex[k], global[k], 1e-6f) << "vertex c1[" << k << "]";
    EXPECT_NEAR(pixel[k], global[k], 1e-6f) << "pixel c1[" << k << "]";
  }
}

// A new view moves the lights' places only: a light switched off keeps the ambient product it had
// while it was on, and the view's own registers and the light's place follow the view.
TEST_F(D3D9StateCacheDevice, AViewChangeMovesTheLightsAndLeavesTheirColours) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* device = D3D9Api.device;
  if (!GraphicsState.shadersAvailable) GTEST_SKIP() << "the device draws without shaders";
  D3DMATERIAL9 material{};
  material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(&material), 0);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Position = {1.0f, 2.0f, 3.0f};
  light.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  light.Range = 100.0f;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightParam(0, &light), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(0, 1), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(0, 0), 0);
  // A view that moves everything 10 along x; positions go through the front end's view.
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  std::memcpy(GraphicsState.draw.viewMatrixF, view, sizeof view);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewMatrix(view), 0);
  float ambient[4] = {}, place[4] = {}, column[4] = {};
  ASSERT_EQ(device->GetVertexShaderConstantF(18, ambient, 1), D3D_OK);
  ASSERT_EQ(device->GetVertexShaderConstantF(14, place, 1), D3D_OK);
  ASSERT_EQ(device->GetVertexShaderConstantF(6, column, 1), D3D_OK);
  EXPECT_FLOAT_EQ(ambient[0], 0.25f) << "the product written while the light was on";
  EXPECT_FLOAT_EQ(place[0], 11.0f);
  EXPECT_FLOAT_EQ(place[1], 2.0f);
  EXPECT_FLOAT_EQ(place[3], 1.0f);
  EXPECT_FLOAT_EQ(column[3], 10.0f) << "vertex c6 holds the view's first column";
}

// A material change recomputes the colours of the lights that are on, and a light's parameters
// write that light's block only: a light switched off keeps the ambient product it had.
TEST_F(D3D9StateCacheDevice, AMaterialOrAnotherLightLeavesALightThatIsOffAsItWas) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* device = D3D9Api.device;
  if (!GraphicsState.shadersAvailable) GTEST_SKIP() << "the device draws without shaders";
  D3DMATERIAL9 material{};
  material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(&material), 0);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  light.Range = 100.0f;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightParam(0, &light), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(0, 1), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(0, 0), 0);
  float ambient[4] = {};
  material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(&material), 0);
  ASSERT_EQ(device->GetVertexShaderConstantF(18, ambient, 1), D3D_OK);
  EXPECT_FLOAT_EQ(ambient[0], 0.25f) << "after a material change";
  light.Ambient = {0.75f, 0.75f, 0.75f, 1.0f};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightParam(1, &light), 0);
  ASSERT_EQ(device->GetVertexShaderConstantF(18, ambient, 1), D3D_OK);
  EXPECT_FLOAT_EQ(ambient[0], 0.25f) << "after another light's parameters";
  ASSERT_EQ(device->GetVertexShaderConstantF(25, ambient, 1), D3D_OK);
  EXPECT_FLOAT_EQ(ambient[0], 0.75f) << "that light's own block, its ambient as given while it is off";
}

// The model drawing's material parameters reach vertex c13 and pixel c4 beside the power, and a
// change of them alone is a change of material.
TEST_F(D3D9StateCacheDevice, TheMaterialsExtraParametersStandBesideThePower) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* device = D3D9Api.device;
  D3DMATERIAL9 material{};
  material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  material.Power = 8.0f;
  const float first[4] = {0.5f, 0.25f, 0.125f, 0.75f};
  const float second[4] = {0.0f, 1.0f, 2.0f, 0.75f};
  for (const float* extra : {first, second}) {
    ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(&material, extra), 0);
    float vertex[4] = {}, pixel[4] = {};
    ASSERT_EQ(device->GetVertexShaderConstantF(13, vertex, 1), D3D_OK);
    ASSERT_EQ(device->GetPixelShaderConstantF(4, pixel, 1), D3D_OK);
    const float expected[4] = {8.0f, extra[0], extra[1], extra[2]};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(vertex[k], expected[k]) << "vertex c13[" << k << "]";
      EXPECT_EQ(pixel[k], expected[k]) << "pixel c4[" << k << "]";
    }
  }
}

// A forced re-send of the anisotropy of all samplers or of a stage's coordinate transform sends
// only what the cache does not already hold: a value put on the device behind the cache's back
// stays there.
TEST_F(D3D9StateCacheDevice, AForcedSettingSendsOnlyWhatTheCacheDoesNotHold) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* device = D3D9Api.device;
  if (D3D9Backend.maxAnisotropy < 4) GTEST_SKIP() << "the device has no anisotropy of 4";
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(4, -1), 0);
  ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 2), D3D_OK);
  const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTexAddressTransform(1, matrix, 1), 0);
  ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2), D3D_OK);
  Graphics_D3D9_DrawState.force = 1;
  Graphics_D3D9_StateCache_SetMaxAnisotropy(4, -1);
  Graphics_D3D9_StateCache_SetTexAddressTransform(1, matrix, 1);
  Graphics_D3D9_DrawState.force = 0;
  DWORD anisotropy = 0, flags = 0;
  ASSERT_EQ(device->GetSamplerState(0, D3DSAMP_MAXANISOTROPY, &anisotropy), D3D_OK);
  ASSERT_EQ(device->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags), D3D_OK);
  EXPECT_EQ(anisotropy, 2u);
  EXPECT_EQ(flags, static_cast<DWORD>(D3DTTFF_COUNT2));
}

// A game's draw mode reaches the samplers when it is set, before anything is drawn with it.
TEST_F(D3D9StateCacheDevice, TheDrawModeReachesTheSamplersAtOnce) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* device = D3D9Api.device;
  struct Case {
    int mode;
    DWORD mag, min;
  };
  const Case cases[] = {
      {1, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
      {0, D3DTEXF_POINT, D3DTEXF_POINT},
      {2, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Gfx_SetDrawMode(c.mode);
    DWORD mag = 0, min = 0;
    ASSERT_EQ(device->GetSamplerState(0, D3DSAMP_MAGFILTER, &mag), D3D_OK);
    ASSERT_EQ(device->GetSamplerState(0, D3DSAMP_MINFILTER, &min), D3D_OK);
    EXPECT_EQ(mag, c.mag);
    EXPECT_EQ(min, c.min);
  }
}

// A material is compared by its values: one that differs only by a negative zero is the one the
// device already has and is not sent again.
TEST_F(D3D9StateCacheDevice, AMaterialEqualInValueIsNotSentAgain) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* device = D3D9Api.device;
  D3DMATERIAL9 material{};
  material.Diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
  material.Power = 4.0f;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(&material), 0);
  D3DMATERIAL9 negativeZero = material;
  negativeZero.Ambient.r = -0.0f;
  negativeZero.Emissive.b = -0.0f;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(&negativeZero), 0);
  D3DMATERIAL9 held{};
  ASSERT_EQ(device->GetMaterial(&held), D3D_OK);
  EXPECT_FALSE(std::signbit(held.Ambient.r));
  EXPECT_FALSE(std::signbit(held.Emissive.b));
  // A change of value is sent.
  D3DMATERIAL9 brighter = material;
  brighter.Ambient.r = 0.25f;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(&brighter), 0);
  ASSERT_EQ(device->GetMaterial(&held), D3D_OK);
  EXPECT_EQ(held.Ambient.r, 0.25f);
}

// A light's kind reaches vertex b5 + 3n and b6 + 3n also while shaders are not in use: the device
// copy of the registers, sent again after a reset, keeps it for when they are.
TEST_F(D3D9StateCacheDevice, ALightsKindIsKeptWithoutShaders) {
  ASSERT_TRUE(Start());
  const int shaders = GraphicsState.shadersAvailable;
  GraphicsState.shadersAvailable = 0;
  const D3DLIGHTTYPE types[] = {D3DLIGHT_SPOT, D3DLIGHT_POINT, D3DLIGHT_DIRECTIONAL};
  std::vector<std::string> wrong;
  for (const D3DLIGHTTYPE type : types) {
    D3DLIGHT9 light{};
    light.Type = type;
    light.Direction = {0.0f, 0.0f, 1.0f};
    light.Range = 10.0f;
    light.Phi = 1.0f;
    light.Theta = 0.5f;
    Graphics_D3D9_StateCache_SetLightParam(2, &light);
    const int size = D3D9ConstRegisterSize(2);
    const uint8_t* bools = Graphics_D3D9_ShaderConstantManager.values[2][0];
    int pointOrSpot = 0, spot = 0;
    std::memcpy(&pointOrSpot, bools + (5 + 3 * 2) * size, sizeof pointOrSpot);
    std::memcpy(&spot, bools + (6 + 3 * 2) * size, sizeof spot);
    const int wantPointOrSpot = type != D3DLIGHT_DIRECTIONAL, wantSpot = type == D3DLIGHT_SPOT;
    if (pointOrSpot != wantPointOrSpot || spot != wantSpot)
      wrong.push_back("type " + std::to_string(static_cast<int>(type)) + ": b11 " + std::to_string(pointOrSpot) + ", b12 " +
                      std::to_string(spot));
  }
  GraphicsState.shadersAvailable = shaders;
  EXPECT_EQ(wrong.size(), 0u) << (wrong.empty() ? std::string() : wrong.front());
}

class D3D9Caps : public D3D9WindowCase {
 protected:
  D3D9Caps() : D3D9WindowCase("VdD3D9Caps") {}
};

// The device tells the front end that vertex colours are in blue, green, red, alpha byte order,
// and its log names the colour formats in the order of their roles.
TEST_F(D3D9Caps, TheDeviceReportsItsVertexColourOrderAndLogsTheColourRolesInOrder) {
  GraphicsState.bgraVertexColors = 0;
  vdtest::LogCapture log;
  ASSERT_TRUE(Start());
  EXPECT_EQ(GraphicsState.bgraVertexColors, 1);
  // The first line of each role; a line that also names a longer role (alpha, alpha test, draw
  // target) is not the shorter role's.
  struct RoleLine {
    const char* text;
    bool plain;  // neither with alpha nor for alpha test or draw targets
  };
  const RoleLine roles[] = {{"16bit カラーフォーマットは", true},
                            {"32bit カラーフォーマットは", true},
                            {"アルファ付き 16bit カラーフォーマットは", false},
                            {"アルファ付き 32bit カラーフォーマットは", false},
                            {"アルファテスト用 16bit カラーフォーマットは", false}};
  std::vector<std::string> lines;
  const std::string text = log.Text();
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    from = end == std::string::npos ? text.size() : end + 1;
  }
  int previous = -1;
  for (const RoleLine& role : roles) {
    int line = -1;
    for (size_t i = 0; i < lines.size() && line < 0; ++i) {
      const std::string& l = lines[i];
      const bool longer = l.find("描画用") != std::string::npos ||
                          (role.plain && l.find("アルファ") != std::string::npos);
      if (l.find(role.text) != std::string::npos && !longer) line = static_cast<int>(i);
    }
    ASSERT_GE(line, 0) << role.text << "\n" << text;
    EXPECT_GT(line, previous) << role.text << "\n" << text;
    previous = line;
  }
}

// A target change keeps the scene open: only a viewport that changes with a slot-0 target of
// another size ends it, so that the next draw begins a new one.
TEST_F(D3D9StateCacheDevice, ATargetChangeEndsTheSceneOnlyThroughTheViewport) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* device = D3D9Api.device;
  D3DSURFACE_DESC back{};
  ASSERT_NE(D3D9Backend.backBuffer, nullptr);
  ASSERT_EQ(D3D9Backend.backBuffer->GetDesc(&back), D3D_OK);
  IDirect3DSurface9* sameSize = nullptr;
  IDirect3DSurface9* small = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(back.Width, back.Height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                       &sameSize, nullptr),
            D3D_OK);
  ASSERT_EQ(device->CreateRenderTarget(16, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &small, nullptr), D3D_OK);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(D3D9Backend.backBuffer, 0), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewportRect(0, 0, static_cast<int>(back.Width), static_cast<int>(back.Height)), 0);
  struct Case {
    const char* what;
    IDirect3DSurface9* surface;
    int slot;
    int sceneOpen;
  } const cases[] = {
      {"slot 0, a target of the same size", sameSize, 0, 1},
      {"slot 1", small, 1, 1},
      {"slot 1 emptied", nullptr, 1, 1},
      {"slot 0, a smaller target", small, 0, 0},
      {"slot 0, the back buffer again", D3D9Backend.backBuffer, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Graphics_D3D9_EnsureSceneBegun();
    ASSERT_EQ(D3D9Backend.sceneOpen, 1);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(c.surface, c.slot), 0);
    EXPECT_EQ(D3D9Backend.sceneOpen, c.sceneOpen);
    IDirect3DSurface9* bound = nullptr;
    device->GetRenderTarget(static_cast<DWORD>(c.slot), &bound);
    EXPECT_EQ(bound, c.surface);
    if (bound) bound->Release();
  }
  sameSize->Release();
  small->Release();
}

}  // namespace
