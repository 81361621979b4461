// Shadow maps on Direct3D 11: the textures and views made for the record, drawing into one as the
// target with its own depth, clearing it, and its release, which leaves no object alive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Depth.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Platform.h"
#include "VdD3D11ShadowMap.h"
#include "VdGraphFilter.h"
#include "VdHandle.h"
#include "VdShadowMap.h"
#include "library/LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 64, kH = 48;
constexpr int kMapW = 32, kMapH = 16;

// The 16-bit texels of a one-channel (or depth) texture, the first channel of each.
std::vector<uint16_t> ReadFirstChannel16(ID3D11Texture2D* texture) {
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  const UINT texelBytes = desc.Format == DXGI_FORMAT_R16G16_UNORM || desc.Format == DXGI_FORMAT_R16G16_FLOAT ? 4
                          : desc.Format == DXGI_FORMAT_R16G16B16A16_UNORM || desc.Format == DXGI_FORMAT_R16G16B16A16_FLOAT
                              ? 8
                              : 2;
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  std::vector<uint16_t> out;
  ID3D11Texture2D* staging = nullptr;
  if (D3D11Api.device->CreateTexture2D(&desc, nullptr, &staging) != S_OK) return out;
  D3D11Api.context->CopyResource(staging, texture);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (D3D11Api.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
    for (UINT y = 0; y < desc.Height; ++y) {
      for (UINT x = 0; x < desc.Width; ++x) {
        uint16_t v = 0;
        std::memcpy(&v, static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch + x * texelBytes, 2);
        out.push_back(v);
      }
    }
    D3D11Api.context->Unmap(staging, 0);
  }
  staging->Release();
  return out;
}

class D3D11ShadowMap : public vdtest::D3D11LibraryWindow {
 protected:
  D3D11ShadowMap() { ShareStart(); }
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartLibrary("VdD3D11Shadow", kW, kH)); }
  void TearDown() override {
    D3D11Api_SetFailForTesting(nullptr);
    ShadowMapUse = ShadowMapUseState{};
    D3D11LibraryWindow::TearDown();
  }
  static ShadowMapEntry* Entry(int handle) { return Gfx_FindShadowMap(handle); }

  // The map as the draw target, the whole of it as the draw area.
  static void Target(int handle) {
    GraphicsState.draw.slots[0] = {handle, 0, 0};
    ASSERT_EQ(GfxBackend_SetDrawScreen(handle, 0, 0, nullptr, nullptr, Entry(handle)), 0);
    GraphicsDrawSettings& d = GraphicsState.draw;
    d.drawArea = {0, 0, kMapW, kMapH};
    d.drawAreaF[0] = d.drawAreaF[1] = 0;
    d.drawAreaF[2] = kMapW;
    d.drawAreaF[3] = kMapH;
    ASSERT_EQ(Graphics_D3D11_SetDrawTarget(Entry(handle)->d3d11.texture, Entry(handle)->d3d11.targetView,
                                           {0, 0, kMapW, kMapH}),
              0);
  }
};

TEST_F(D3D11ShadowMap, ItsTexturesFollowTheFormatFlagAndTheDepthKind) {
  struct Case {
    int formatFlag, depthKind;
    int colorIndex;
    DXGI_FORMAT color;
  } cases[] = {
      {0, 0, kShadowMapIntegerFormat, DXGI_FORMAT_R16_UNORM},
      {1, 2, kShadowMapFloatFormat, DXGI_FORMAT_R16_FLOAT},
      {1, 1, kShadowMapFloatFormat, DXGI_FORMAT_R16_FLOAT},
  };
  for (const Case& c : cases) {
    const int handle = Gfx_MakeShadowMap(kMapW, kMapH, c.formatFlag, c.depthKind);
    ASSERT_NE(handle, -1);
    const ShadowMapEntry* e = Entry(handle);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->colorFormatIndex, c.colorIndex);
    EXPECT_FLOAT_EQ(e->depthAdjust, 0.002f);
    EXPECT_FLOAT_EQ(e->gradation, 0.0007f);
    const ShadowMapD3D11Objects& o = e->d3d11;
    ASSERT_TRUE(o.texture && o.view && o.targetView && o.depthTexture && o.depthView) << c.formatFlag;
    D3D11_TEXTURE2D_DESC color{}, depth{};
    o.texture->GetDesc(&color);
    o.depthTexture->GetDesc(&depth);
    EXPECT_EQ(color.Format, c.color);
    EXPECT_EQ(color.BindFlags, static_cast<UINT>(D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE));
    EXPECT_EQ(color.Width, static_cast<UINT>(kMapW));
    EXPECT_EQ(color.Height, static_cast<UINT>(kMapH));
    EXPECT_EQ(depth.Format, Graphics_D3D11_DepthFormatsOfKind(c.depthKind).texture);
    EXPECT_EQ(depth.BindFlags, static_cast<UINT>(D3D11_BIND_DEPTH_STENCIL));
    D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
    o.depthView->GetDesc(&dsv);
    EXPECT_EQ(dsv.Format, Graphics_D3D11_DepthFormatsOfKind(c.depthKind).depthView);
    EXPECT_EQ(DeleteHandle(handle), 0);
  }
}

// Bound as the target, the map takes the draws with its own depth texture; the clear starts
// colour and depth over, and a depth-tested box leaves its depth where it was drawn.
TEST_F(D3D11ShadowMap, DrawsGoIntoItWithItsOwnDepthAndTheClearStartsBothOver) {
  const int handle = Gfx_MakeShadowMap(kMapW, kMapH, 0, 0);
  ASSERT_NE(handle, -1);
  const ShadowMapD3D11Objects& o = Entry(handle)->d3d11;
  ASSERT_NO_FATAL_FAILURE(Target(handle));
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargets[0], o.texture);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], o.targetView);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, o.depthView);
  // Binding the depth again (as a draw-target refresh does) keeps the map's own.
  ASSERT_EQ(GfxBackend_RebindDrawTarget(), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], o.targetView);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, o.depthView);

  GraphicsState.clearColor[0] = 51;  // 0.2 of the channel
  ASSERT_EQ(GfxBackend_ClearDrawTarget(nullptr), 0);
  std::vector<uint16_t> color = ReadFirstChannel16(o.texture);
  std::vector<uint16_t> depth = ReadFirstChannel16(o.depthTexture);
  ASSERT_EQ(color.size(), static_cast<size_t>(kMapW * kMapH));
  ASSERT_EQ(depth.size(), static_cast<size_t>(kMapW * kMapH));
  EXPECT_EQ(color[0], 13107);
  EXPECT_EQ(color[kMapW * kMapH - 1], 13107);
  EXPECT_EQ(depth[0], 65535);

  vdtest::UseDepthTest(true);
  GraphicsState.draw.drawDepth2D = 0.25f;
  ASSERT_EQ(Graphics_D3D11_DrawFilledRect(4, 2, 12, 10, 0xFF0000), 0);
  Graphics_D3D11_FlushVertexBatch(0);
  // Farther away: hidden where the first box is.
  GraphicsState.draw.drawDepth2D = 0.75f;
  ASSERT_EQ(Graphics_D3D11_DrawFilledRect(8, 6, 20, 14, 0x800000), 0);
  Graphics_D3D11_FlushVertexBatch(0);
  vdtest::UseDepthTest(false);
  color = ReadFirstChannel16(o.texture);
  depth = ReadFirstChannel16(o.depthTexture);
  auto at = [](const std::vector<uint16_t>& v, int x, int y) { return static_cast<int>(v[y * kMapW + x]); };
  EXPECT_NEAR(at(depth, 5, 3), 16384, 2);
  EXPECT_EQ(at(color, 5, 3), 65535);
  EXPECT_NEAR(at(depth, 10, 8), 16384, 2) << "the nearer box stays in front";
  EXPECT_EQ(at(color, 10, 8), 65535);
  EXPECT_NEAR(at(depth, 15, 12), 49151, 2);
  EXPECT_NEAR(at(color, 15, 12), 0x80 * 257, 1);
  EXPECT_EQ(at(depth, 30, 15), 65535);
  EXPECT_EQ(at(color, 30, 15), 13107);

  ASSERT_EQ(GfxBackend_ClearDrawTarget(nullptr), 0);
  depth = ReadFirstChannel16(o.depthTexture);
  EXPECT_EQ(at(depth, 5, 3), 65535) << "the clear covers the map's depth too";
  // Back to the screen: its own depth buffer comes back with it.
  GraphicsState.draw.slots[0] = {kDrawTargetBack, 0, 0};
  ASSERT_EQ(GfxBackend_SetDrawScreen(kDrawTargetBack, 0, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_NE(Graphics_D3D11_StateCache.renderTargets[0], o.texture);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, D3D11ScreenDepth.view);
}

// Deleting the handle releases all five objects, also while the map is the bound target and
// sampled by a pixel-shader slot.
TEST_F(D3D11ShadowMap, ItsDeleteLeavesNoObjectAlive) {
  const int handle = Gfx_MakeShadowMap(kMapW, kMapH, 1, 0);
  ASSERT_NE(handle, -1);
  ShadowMapD3D11Objects o = Entry(handle)->d3d11;
  ASSERT_NO_FATAL_FAILURE(Target(handle));
  ID3D11ShaderResourceView* view = o.view;
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(9, 1, &view), 0);
  IUnknown* objects[] = {o.texture, o.view, o.targetView, o.depthTexture, o.depthView};
  for (IUnknown* object : objects) object->AddRef();
  ASSERT_EQ(DeleteHandle(handle), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[9], nullptr);
  D3D11Api.context->Flush();
  // The views go first: each holds its texture.
  const char* names[] = {"resource view", "target view", "depth view", "texture", "depth texture"};
  IUnknown* order[] = {o.view, o.targetView, o.depthView, o.texture, o.depthTexture};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(order[i]->Release(), 0u) << names[i];
  GraphicsState.draw.slots[0] = {kDrawTargetBack, 0, 0};
  EXPECT_EQ(GfxBackend_SetDrawScreen(kDrawTargetBack, 0, 0, nullptr, nullptr, nullptr), 0);
}

// With shadow maps in use, the draw preparation gives each valid slot's map to pixel-shader
// resource 8 + slot, clamped and linear; the constants carry the slot's matrix and depth values.
TEST_F(D3D11ShadowMap, TheSlotsMapsReachTheShadersResourcesAndConstants) {
  const int first = Gfx_MakeShadowMap(kMapW, kMapH, 1, 0);
  const int second = Gfx_MakeShadowMap(kMapW, kMapH, 0, 0);
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  ShadowMapEntry* map = Entry(first);
  for (int i = 0; i < 16; ++i) map->viewProjection[i] = static_cast<float>(i + 1);
  map->depthAdjust = 0.5f;
  ShadowMapUse.slots[1] = first;
  ShadowMapUse.slots[2] = second;
  ShadowMapUse.useCount = 2;
  D3D11Draw.reselect = 0;
  ASSERT_EQ(GfxBackend_RefreshShadowMapUse(1, 0), 0);
  EXPECT_EQ(D3D11Draw.reselect, 1);
  EXPECT_EQ(D3D11Draw.changed, 1);
  // The draw's resources go out in one run from slot 0 to the last map: a view left in a slot
  // below the maps' is unbound with them.
  ID3D11ShaderResourceView* left = Entry(second)->d3d11.view;
  Graphics_D3D11_StateCache_SetPSShaderResources(3, 1, &left);
  ASSERT_EQ(Graphics_D3D11_Select2DShaders(), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[3], nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[8], nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[9], map->d3d11.view);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[10], Entry(second)->d3d11.view);
  for (int sampler = 9; sampler <= 10; ++sampler) {
    const D3D11_SAMPLER_DESC& d = Graphics_D3D11_StateCache.samplerDesc[sampler];
    EXPECT_EQ(d.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP) << sampler;
    EXPECT_EQ(d.AddressV, D3D11_TEXTURE_ADDRESS_CLAMP) << sampler;
    EXPECT_EQ(d.AddressW, D3D11_TEXTURE_ADDRESS_CLAMP) << sampler;
    EXPECT_EQ(d.Filter, D3D11_FILTER_MIN_MAG_MIP_LINEAR) << sampler;
  }
  // A deleted map leaves its slot empty, and the shaders are chosen again without it.
  D3D11Draw.reselect = 0;
  ASSERT_EQ(DeleteHandle(second), 0);
  EXPECT_EQ(ShadowMapUse.slots[2], 0);
  EXPECT_EQ(ShadowMapUse.slots[1], first);
  EXPECT_EQ(ShadowMapUse.useCount, 1);
  EXPECT_EQ(D3D11Draw.reselect, 1);
  ASSERT_EQ(Graphics_D3D11_Select2DShaders(), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[10], nullptr);

  GfxBackend_UploadShadowMapConstants();
  GfxBackend_UploadLightConstants();
  const float* vertex = reinterpret_cast<const float*>(D3D11BaseConstants[kD3D11VertexExtraConstants]->shadow);
  const float* pixel = reinterpret_cast<const float*>(D3D11BaseConstants[kD3D11PixelShadowConstants]->shadow);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_FLOAT_EQ(vertex[16 + row * 4 + column], map->viewProjection[column * 4 + row]) << row << "," << column;
      EXPECT_FLOAT_EQ(vertex[32 + row * 4 + column], column == 3 ? -1.0f : 0.0f) << "the deleted map's slot";
    }
  }
  EXPECT_FLOAT_EQ(pixel[8], 0.5f);
  EXPECT_FLOAT_EQ(pixel[9], 0.0007f);
  EXPECT_FLOAT_EQ(pixel[16], 1.0f) << "the deleted map's slot";
  EXPECT_FLOAT_EQ(pixel[17], 0.0f);
}

// Each step that fails logs its line and answers -1, keeping what was made before it; a later
// call makes only what is missing, a view of a kept texture included.
TEST_F(D3D11ShadowMap, AFailedStepLogsItsLineAndKeepsWhatWasMade) {
  struct Case {
    const char* fail;
    const char* line;
    bool depthMade, textureMade;
  } cases[] = {
      {"ShadowMapFormat", "シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした", false,
       false},
      {"ShadowMapDepth", "シャドウマップ用深度バッファテクスチャの作成に失敗しました", false, false},
      {"ShadowMapDepthView", "シャドウマップ用深度ステンシルビューの作成に失敗しました", true, false},
      {"ShadowMapTexture", "シャドウマップ用テクスチャの作成に失敗しました", true, false},
      {"ShadowMapTargetView", "シャドウマップ用レンダーターゲットビューの作成に失敗しました  Format:54  SizeX:32  SizeY:16 ",
       true, true},
      {"ShadowMapResourceView",
       "シャドウマップ用シェーダーリソースビューの作成に失敗しました  Format:54  SizeX:32  SizeY:16 ", true, true},
  };
  for (const Case& c : cases) {
    vdtest::LogCapture log;
    D3D11Api_SetFailForTesting(c.fail);
    EXPECT_EQ(Gfx_MakeShadowMap(kMapW, kMapH, 1, 0), -1) << c.fail;
    const int handle = NewHandle(HandleType_ShadowMap, 0, -1);
    ASSERT_NE(handle, -1);
    ShadowMapEntry* e = Entry(handle);
    e->width = kMapW;
    e->height = kMapH;
    e->formatFlag = 1;
    EXPECT_EQ(Graphics_D3D11_CreateShadowMapTextures(e, 0), -1) << c.fail;
    EXPECT_TRUE(log.Contains(c.line)) << c.fail;
    EXPECT_EQ(e->d3d11.depthTexture != nullptr, c.depthMade) << c.fail;
    EXPECT_EQ(e->d3d11.texture != nullptr, c.textureMade) << c.fail;
    ID3D11Texture2D* keptDepth = e->d3d11.depthTexture;
    D3D11Api_SetFailForTesting(nullptr);
    EXPECT_EQ(Graphics_D3D11_CreateShadowMapTextures(e, 0), 0) << c.fail;
    if (c.depthMade) EXPECT_EQ(e->d3d11.depthTexture, keptDepth) << c.fail;
    EXPECT_TRUE(e->d3d11.view && e->d3d11.targetView && e->d3d11.depthView) << c.fail;
    EXPECT_EQ(DeleteHandle(handle), 0);
  }
}

// A shadow map is a filter's source and destination: blurred in place (code 1, width 8, as a
// shadow map's set-up blurs it), a sharp edge in it becomes a ramp and the far columns keep their
// values. A graph filter of the software frame could not read it.
TEST_F(D3D11ShadowMap, ABlurRunsOnAShadowMapInPlace) {
  ASSERT_EQ(ShadersAvailable, 1);
  const int handle = Gfx_MakeShadowMap(kMapW, kMapH, 1, 0);
  ASSERT_NE(handle, -1);
  ID3D11Texture2D* texture = Entry(handle)->d3d11.texture;
  // Half floats: 0 on the left half, 1 on the right.
  std::vector<uint16_t> texels(static_cast<size_t>(kMapW) * kMapH);
  for (int y = 0; y < kMapH; ++y)
    for (int x = 0; x < kMapW; ++x) texels[static_cast<size_t>(y) * kMapW + x] = x < kMapW / 2 ? 0 : 0x3C00;
  D3D11Api.context->UpdateSubresource(texture, 0, nullptr, texels.data(), kMapW * 2, 0);
  auto at = [](const std::vector<uint16_t>& v, int x) {
    const uint16_t h = v[static_cast<size_t>(kMapH / 2) * kMapW + x];
    const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    return exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                         : std::ldexp(1.0f + mantissa / 1024.0f, exponent - 15);
  };
  ASSERT_EQ(at(ReadFirstChannel16(texture), kMapW / 2), 1.0f);

  vdtest::LogCapture log;
  ASSERT_EQ(ApplyGraphFilter(handle, 1, 8, 100), 0) << log.Text();
  const std::vector<uint16_t> red = ReadFirstChannel16(texture);
  ASSERT_EQ(red.size(), static_cast<size_t>(kMapW * kMapH));
  EXPECT_NEAR(at(red, 0), 0.0f, 0.02f);
  EXPECT_NEAR(at(red, kMapW - 1), 1.0f, 0.02f);
  EXPECT_GT(at(red, kMapW / 2 - 1), 0.05f) << "the dark side takes some of the edge";
  EXPECT_LT(at(red, kMapW / 2), 0.95f) << "the bright side gives some of it";
  for (int x = 1; x < kMapW; ++x) EXPECT_GE(at(red, x) + 0.002f, at(red, x - 1)) << "a ramp at column " << x;
}

}  // namespace
