// Shadow maps on Direct3D 9: the render-target texture, its surface and depth surface made for the
// record, drawing into one with its own depth, the clear, the stages 8 to 10 that sample the maps
// of the three slots, and the objects after a device restore and after the delete.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "D3D9SurfaceRead.h"
#include "D3D9WindowStart.h"
#include "LogCapture.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9ShaderUse.h"
#include "VdD3D9ShadowMap.h"
#include "VdD3D9State.h"
#include "VdGraphFilter.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdHandle.h"
#include "VdLight.h"
#include "VdShadowMap.h"
#include "VdSystem.h"
#include "WindowTestTurn.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::ReadFirstChannel16;

constexpr int kW = 96, kH = 64;
constexpr int kMapW = 32, kMapH = 16;

float HalfToFloat(uint16_t h) {
  const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  const float sign = (h & 0x8000) ? -1.0f : 1.0f;
  if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
  return sign * std::ldexp(1.0f + mantissa / 1024.0f, exponent - 15);
}

// A rectangle at depth z in a colour, tested (less or equal) and written.
void DrawAtDepth(float x1, float y1, float x2, float y2, float z, D3DCOLOR color) {
  struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR color;
  } quad[4] = {{x1, y1, z, 1, color}, {x2, y1, z, 1, color}, {x1, y2, z, 1, color}, {x2, y2, z, 1, color}};
  FlushVertexBatch(0);
  Graphics_D3D9_EnsureSceneBegun();
  Graphics_D3D9_StateCache_SetZEnable(D3DZB_TRUE);
  Graphics_D3D9_StateCache_SetZWriteEnable(TRUE);
  Graphics_D3D9_StateCache_SetZFunc(D3DCMP_LESSEQUAL);
  D3D9Api.device->SetPixelShader(nullptr);
  D3D9Api.device->SetVertexShader(nullptr);
  D3D9Api.device->SetTexture(0, nullptr);
  D3D9Api.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  D3D9Api.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  D3D9Api.device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
  Graphics_D3D9_EnsureSceneEnded();
  Graphics_D3D9_StateCache_SetZEnable(D3DZB_FALSE);
  Graphics_D3D9_StateCache_SetZWriteEnable(FALSE);
}

class D3D9ShadowMap : public D3D9WindowCase {
 protected:
  D3D9ShadowMap() : D3D9WindowCase("VdD3D9Shadow", kW, kH) {
    ShareStart();
    // The cases change the background colour and the draw target, which outlive the library's
    // end: the front end's records are put back after it.
    PutBackAfterTheEnd([] {
      GraphicsRecordsBeforeStart::PutBack();
      Gfx_SetUseDirect3D11(1);
    });
  }
  void SetUp() override {
    D3D9WindowCase::SetUp();
    // A restore makes the device again: that case has a start of its own, ended after it.
    if (std::strcmp(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                    "ARestoreMakesItsObjectsAgainAndTheDeleteReleasesThem") == 0) {
      EndKeptStart();
      vdtest::SharedStart::EndAfterTheCase();
    }
    GraphicsRecordsBeforeStart::BeforeStart();
    ASSERT_TRUE(Start());
    GraphicsRecordsBeforeStart::AfterStart();
  }
  void TearDown() override {
    ShadowMapUse = ShadowMapUseState{};
    D3D9WindowCase::TearDown();
  }
  static ShadowMapEntry* Entry(int handle) { return Gfx_FindShadowMap(handle); }
  static void Target(int handle) {
    GraphicsState.draw.slots[0] = {handle, 0, 0};
    ASSERT_EQ(GfxBackend_SetDrawScreen(handle, 0, 0, nullptr, nullptr, handle > 0 ? Entry(handle) : nullptr), 0);
  }
  static IDirect3DSurface9* BoundTarget() {
    IDirect3DSurface9* s = nullptr;
    D3D9Api.device->GetRenderTarget(0, &s);
    if (s) s->Release();
    return s;
  }
  static IDirect3DSurface9* BoundDepth() {
    IDirect3DSurface9* s = nullptr;
    D3D9Api.device->GetDepthStencilSurface(&s);
    if (s) s->Release();
    return s;
  }
};

TEST_F(D3D9ShadowMap, ItsObjectsFollowTheFormatFlagAndTheDepthKind) {
  for (int flag = 0; flag <= 1; ++flag) {
    const int depthKind = flag ? 1 : 0;
    if (D3D9Backend.textureFormats[flag ? kShadowMapFloatFormat : kShadowMapIntegerFormat] == 0) continue;
    const int handle = Gfx_MakeShadowMap(kMapW, kMapH, flag, depthKind);
    ASSERT_NE(handle, -1) << flag;
    const ShadowMapEntry* e = Entry(handle);
    EXPECT_EQ(e->colorFormatIndex, flag ? kShadowMapFloatFormat : kShadowMapIntegerFormat);
    EXPECT_FLOAT_EQ(e->depthAdjust, 0.002f);
    EXPECT_FLOAT_EQ(e->gradation, 0.0007f);
    ASSERT_TRUE(e->d3d9.texture && e->d3d9.surface && e->d3d9.depthSurface);
    D3DSURFACE_DESC color{}, depth{};
    e->d3d9.surface->GetDesc(&color);
    e->d3d9.depthSurface->GetDesc(&depth);
    EXPECT_EQ(static_cast<int>(color.Format), D3D9Backend.textureFormats[e->colorFormatIndex]);
    EXPECT_EQ(color.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    EXPECT_EQ(color.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(color.Width, static_cast<UINT>(kMapW));
    EXPECT_EQ(depth.Height, static_cast<UINT>(kMapH));
    EXPECT_EQ(static_cast<int>(depth.Format), D3D9Backend.depthFormats[depthKind]);
    EXPECT_EQ(DeleteHandle(handle), 0);
  }
  // Without a format for the colour part nothing is made.
  vdtest::LogCapture log;
  const int saved = D3D9Backend.textureFormats[kShadowMapIntegerFormat];
  D3D9Backend.textureFormats[kShadowMapIntegerFormat] = 0;
  EXPECT_EQ(Gfx_MakeShadowMap(kMapW, kMapH, 0, 0), -1);
  D3D9Backend.textureFormats[kShadowMapIntegerFormat] = saved;
  EXPECT_TRUE(log.Contains("シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした"));
}

// Bound as the target, the map draws with its own depth surface, smaller than the screen's; the
// clear starts its colour and depth over. The map stays live: the end of the library releases it
// before the device goes.
TEST_F(D3D9ShadowMap, DrawsGoIntoItWithItsOwnDepthAndTheClearStartsBothOver) {
  ASSERT_NE(D3D9Backend.textureFormats[kShadowMapFloatFormat], 0);
  const int handle = Gfx_MakeShadowMap(kMapW, kMapH, 1, 0);
  ASSERT_NE(handle, -1);
  const ShadowMapD3D9Objects o = Entry(handle)->d3d9;
  ASSERT_NO_FATAL_FAILURE(Target(handle));
  EXPECT_EQ(BoundTarget(), o.surface);
  EXPECT_EQ(BoundDepth(), o.depthSurface);
  ASSERT_EQ(GfxBackend_RebindDrawTarget(), 0);
  EXPECT_EQ(BoundDepth(), o.depthSurface);

  GraphicsState.clearColor[0] = 51;
  ASSERT_EQ(GfxBackend_ClearDrawTarget(nullptr), 0);
  std::vector<uint16_t> red = ReadFirstChannel16(o.surface);
  ASSERT_EQ(red.size(), static_cast<size_t>(kMapW * kMapH));
  EXPECT_NEAR(HalfToFloat(red[0]), 0.2f, 0.001f);

  auto at = [&](int x, int y) { return HalfToFloat(red[static_cast<size_t>(y) * kMapW + x]); };
  DrawAtDepth(4, 2, 12, 10, 0.25f, D3DCOLOR_XRGB(255, 0, 0));
  DrawAtDepth(8, 6, 20, 14, 0.75f, D3DCOLOR_XRGB(128, 0, 0));
  red = ReadFirstChannel16(o.surface);
  EXPECT_NEAR(at(5, 3), 1.0f, 0.001f);
  EXPECT_NEAR(at(10, 8), 1.0f, 0.001f) << "the nearer rectangle stays in front";
  EXPECT_NEAR(at(15, 12), 128 / 255.0f, 0.002f);
  EXPECT_NEAR(at(30, 15), 0.2f, 0.001f);

  // After the clear the farther rectangle is no longer hidden.
  ASSERT_EQ(GfxBackend_ClearDrawTarget(nullptr), 0);
  DrawAtDepth(8, 6, 20, 14, 0.75f, D3DCOLOR_XRGB(128, 0, 0));
  red = ReadFirstChannel16(o.surface);
  EXPECT_NEAR(at(10, 8), 128 / 255.0f, 0.002f);
  EXPECT_NEAR(at(5, 3), 0.2f, 0.001f);

  ASSERT_NO_FATAL_FAILURE(Target(kDrawTargetBack));
  EXPECT_NE(BoundTarget(), o.surface);
  EXPECT_EQ(BoundDepth(), D3D9Backend.zBuffer);
}

// With shadow maps in use, stages 8 to 10 sample the maps of the three slots, clamped and
// linearly; an empty or deleted slot's stage has no texture.
TEST_F(D3D9ShadowMap, StagesEightToTenSampleTheSlotsMaps) {
  const int flag = D3D9Backend.textureFormats[kShadowMapFloatFormat] != 0 ? 1 : 0;
  const int first = Gfx_MakeShadowMap(kMapW, kMapH, flag, 0);
  const int second = Gfx_MakeShadowMap(kMapW, kMapH, flag, 0);
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  ShadowMapUse.slots[0] = 0;
  ShadowMapUse.slots[1] = first;
  ShadowMapUse.slots[2] = second;
  ShadowMapUse.useCount = 2;
  auto apply = [] {
    ASSERT_EQ(GfxBackend_RefreshShadowMapUse(0, 0), 0);
    EXPECT_EQ(Graphics_D3D9_DrawState.reselect, 1);
    ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1), 0);
  };
  auto stageTexture = [](int stage) {
    IDirect3DBaseTexture9* t = nullptr;
    D3D9Api.device->GetTexture(stage, &t);
    if (t) t->Release();
    return static_cast<void*>(t);
  };
  ASSERT_NO_FATAL_FAILURE(apply());
  EXPECT_EQ(stageTexture(8), nullptr);
  EXPECT_EQ(stageTexture(9), static_cast<void*>(Entry(first)->d3d9.texture));
  EXPECT_EQ(stageTexture(10), static_cast<void*>(Entry(second)->d3d9.texture));
  EXPECT_EQ(Graphics_D3D9_StateCache.applied.stageCount, 11);
  for (int stage = 9; stage <= 10; ++stage) {
    DWORD value = 0;
    D3D9Api.device->GetSamplerState(stage, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_CLAMP)) << stage;
    D3D9Api.device->GetSamplerState(stage, D3DSAMP_ADDRESSV, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_CLAMP)) << stage;
    for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER}) {
      D3D9Api.device->GetSamplerState(stage, filter, &value);
      EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_LINEAR)) << stage << " " << filter;
    }
  }
  EXPECT_EQ(Graphics_D3D9_StateCache.drawMode, 3);

  ASSERT_EQ(DeleteHandle(second), 0);
  ASSERT_NO_FATAL_FAILURE(apply());
  EXPECT_EQ(stageTexture(9), static_cast<void*>(Entry(first)->d3d9.texture));
  EXPECT_EQ(stageTexture(10), nullptr);

  ShadowMapUse.useCount = 0;
  ASSERT_NO_FATAL_FAILURE(apply());
  EXPECT_EQ(stageTexture(9), nullptr);
  EXPECT_LT(Graphics_D3D9_StateCache.applied.stageCount, 8);
}

// A restore makes every live map's objects again on the new device; the delete then releases
// them, also while the map is the bound target.
TEST_F(D3D9ShadowMap, ARestoreMakesItsObjectsAgainAndTheDeleteReleasesThem) {
  const int flag = D3D9Backend.textureFormats[kShadowMapFloatFormat] != 0 ? 1 : 0;
  const int handle = Gfx_MakeShadowMap(kMapW, kMapH, flag, 0);
  ASSERT_NE(handle, -1);
  ASSERT_EQ(Graphics_D3D9_ReleaseHandleObjects(), 0);
  EXPECT_EQ(Entry(handle)->d3d9.texture, nullptr);
  EXPECT_EQ(Entry(handle)->d3d9.surface, nullptr);
  EXPECT_EQ(Entry(handle)->d3d9.depthSurface, nullptr);
  ASSERT_EQ(Graphics_D3D9_RestoreBackEnd(0, -1, -1, -1, -1), 0);
  const ShadowMapD3D9Objects o = Entry(handle)->d3d9;
  ASSERT_TRUE(o.texture && o.surface && o.depthSurface);
  IDirect3DDevice9* owner = nullptr;
  o.texture->GetDevice(&owner);
  EXPECT_EQ(owner, D3D9Api.device);
  if (owner) owner->Release();

  ASSERT_NO_FATAL_FAILURE(Target(handle));
  EXPECT_EQ(BoundTarget(), o.surface);
  o.texture->AddRef();
  o.depthSurface->AddRef();
  ASSERT_EQ(DeleteHandle(handle), 0);
  EXPECT_NE(BoundTarget(), o.surface);
  EXPECT_NE(BoundDepth(), o.depthSurface);
  EXPECT_EQ(o.depthSurface->Release(), 0u);
  EXPECT_EQ(o.texture->Release(), 0u);
  GraphicsState.draw.slots[0] = {kDrawTargetBack, 0, 0};
}

// The constants of the slots reach the device: per slot the map's depth values and, for the
// enabled lights, 1 where the light has the slot switched on (every slot, unless turned off) and
// 0 where not, 1 past the enabled lights; the transposed matrix, or rows that put every point
// behind an empty slot.
TEST_F(D3D9ShadowMap, TheSlotsConstantsReachTheDevice) {
  const int handle = Gfx_MakeShadowMap(kMapW, kMapH, D3D9Backend.textureFormats[kShadowMapFloatFormat] != 0, 0);
  ASSERT_NE(handle, -1);
  ShadowMapEntry* map = Entry(handle);
  for (int i = 0; i < 16; ++i) map->viewProjection[i] = static_cast<float>(i + 1);
  ShadowMapUse.slots[2] = handle;
  ShadowMapUse.useCount = 1;
  // Two enabled lights (the third factor stays 1): the default light without slot 2, and a new one
  // with every slot.
  LightRecord* first = Gfx_FindLight(GraphicsState.defaultLight);
  ASSERT_NE(first, nullptr);
  first->shadowMapSlots = 3;
  const int second = Gfx_CreateDirLight(0, 0, 1);
  ASSERT_NE(second, -1);
  Gfx_ApplyLights();
  ASSERT_EQ(Lights.highestDevice, 1);
  GfxBackend_UploadShadowMapConstants();
  float pixel[16] = {}, vertex[48] = {};
  ASSERT_EQ(D3D9Api.device->GetPixelShaderConstantF(18, pixel, 4), D3D_OK);
  ASSERT_EQ(D3D9Api.device->GetVertexShaderConstantF(44, vertex, 12), D3D_OK);
  first->shadowMapSlots = 7;
  Gfx_DeleteLight(second);
  const float expected[16] = {1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0.002f, 0.0007f, 0, 1, 1, 0};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(pixel[i], expected[i]) << "float " << i;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(vertex[r * 4 + c], c == 3 ? -1.0f : 0.0f) << "empty slot 0";
      EXPECT_FLOAT_EQ(vertex[32 + r * 4 + c], map->viewProjection[c * 4 + r]) << r << "," << c;
    }
}

// The shader-use indexes follow the lights, the fog and the shadow-map slots as the cache and
// the use refresh hand them over.
TEST_F(D3D9ShadowMap, TheShaderUseIndexesCountTheShadowMapsAndTheDrawIntoOne) {
  ASSERT_NE(GraphicsState.shadersAvailable, 0);
  struct Case {
    const char* name;
    int lightKinds[4];  // lights 0 to 3, 0 off
    int fogMode;        // 0: fog off
    int slot1;          // the handle in shadow-map slot 1
    int drawing;
    int index[4];
    int moreLights;
  } cases[] = {
      {"nothing", {0, 0, 0, 0}, 0, 0, 0, {0, 0, 0, 0}, 0},
      {"a shadow map in a slot", {0, 0, 0, 0}, 0, 5, 0, {960, 19200, 24, 80640}, 0},
      {"drawing into a shadow map while one is in a slot", {0, 0, 0, 0}, 0, 5, 1, {4800, 96000, 24, 80640}, 0},
      {"drawing into a shadow map, none in a slot", {0, 0, 0, 0}, 0, 0, 1, {3840, 76800, 0, 0}, 0},
      {"a directional light and linear fog", {3, 0, 0, 0}, 3, 0, 0, {140, 8, 3, 56}, 0},
      {"four point lights", {1, 1, 1, 1}, 0, 0, 0, {6, 6, 0, 8}, 1},
      {"a directional light with a shadow map", {3, 0, 0, 0}, 0, 5, 0, {980, 19208, 24, 80696}, 0},
  };
  for (const Case& c : cases) {
    Graphics_D3D9_StateCache_SetLighting(0);
    for (int i = 0; i < 6; ++i) Graphics_D3D9_StateCache_SetLightEnable(i, 0);
    Graphics_D3D9_StateCache_SetFogEnable(0);
    ShadowMapUse = ShadowMapUseState{};
    ShadowMapUse.slots[1] = c.slot1;
    ShadowMapUse.useCount = c.slot1 > 0 ? 1 : 0;
    ShadowMapUse.drawing = c.drawing;
    ASSERT_EQ(GfxBackend_RefreshShadowMapUse(1, 0), 0);
    for (int i = 0; i < 4; ++i) {
      if (!c.lightKinds[i]) continue;
      D3DLIGHT9 light{};
      light.Type = static_cast<D3DLIGHTTYPE>(c.lightKinds[i]);
      light.Direction = {0, 0, 1};
      light.Range = 100;
      Graphics_D3D9_StateCache_SetLightParam(i, &light);
      Graphics_D3D9_StateCache_SetLightEnable(i, 1);
    }
    if (c.lightKinds[0]) Graphics_D3D9_StateCache_SetLighting(1);
    if (c.fogMode) {
      Graphics_D3D9_StateCache_SetFogVertexMode(c.fogMode);
      Graphics_D3D9_StateCache_SetFogEnable(1);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(D3D9ShaderUse.index[i], c.index[i]) << c.name << " index " << i + 1;
    EXPECT_EQ(D3D9ShaderUse.moreLights, c.moreLights) << c.name;
  }
  Graphics_D3D9_StateCache_SetLighting(0);
  for (int i = 0; i < 6; ++i) Graphics_D3D9_StateCache_SetLightEnable(i, 0);
  Graphics_D3D9_StateCache_SetFogEnable(0);
  Graphics_D3D9_StateCache_SetFogVertexMode(0);
}

// A shadow map is a filter's source and destination: blurred in place (code 1, width 8, as a
// shadow map's set-up blurs it), a sharp edge drawn into it becomes a ramp, and the far columns
// keep about their values. A graph filter of the software frame could not read it.
TEST_F(D3D9ShadowMap, ABlurRunsOnAShadowMapInPlace) {
  ASSERT_NE(D3D9Backend.textureFormats[kShadowMapFloatFormat], 0);
  ASSERT_EQ(ShadersAvailable, 1);
  const int handle = Gfx_MakeShadowMap(kMapW, kMapH, 1, 0);
  ASSERT_NE(handle, -1);
  const ShadowMapD3D9Objects o = Entry(handle)->d3d9;
  ASSERT_NO_FATAL_FAILURE(Target(handle));
  GraphicsState.clearColor[0] = 0;
  ASSERT_EQ(GfxBackend_ClearDrawTarget(nullptr), 0);
  DrawAtDepth(kMapW / 2, 0, kMapW, kMapH, 0.5f, D3DCOLOR_XRGB(255, 0, 0));
  ASSERT_NO_FATAL_FAILURE(Target(kDrawTargetBack));
  std::vector<uint16_t> red = ReadFirstChannel16(o.surface);
  auto at = [&](int x) { return HalfToFloat(red[static_cast<size_t>(kMapH / 2) * kMapW + x]); };
  ASSERT_EQ(red.size(), static_cast<size_t>(kMapW * kMapH));
  ASSERT_EQ(at(kMapW / 2 - 1), 0.0f);
  ASSERT_EQ(at(kMapW / 2), 1.0f);

  vdtest::LogCapture log;
  ASSERT_EQ(ApplyGraphFilter(handle, 1, 8, 100), 0) << log.Text();
  red = ReadFirstChannel16(o.surface);
  EXPECT_NEAR(at(0), 0.0f, 0.02f);
  EXPECT_NEAR(at(kMapW - 1), 1.0f, 0.02f);
  EXPECT_GT(at(kMapW / 2 - 1), 0.05f) << "the dark side takes some of the edge";
  EXPECT_LT(at(kMapW / 2), 0.95f) << "the bright side gives some of it";
  for (int x = 1; x < kMapW; ++x) EXPECT_GE(at(x) + 0.002f, at(x - 1)) << "a ramp at column " << x;
  // The map is still the draw target's to choose: the run left the back screen bound.
  EXPECT_NE(BoundTarget(), o.surface);
}

}  // namespace
