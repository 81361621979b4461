// The device-state cache, its state objects and the vertex batch: every blend mode blends as the
// fixed-function blender computes it, objects are made once per description, and the constant
// buffers hold their values at the agreed offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11Platform.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdGraphicsBlendTable.h"
#include "VdGraphicsDrawSettingsExtra.h"
#include "VdModelD3D11.h"
#include "VdSystem.h"
#include "library/LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D11State : public vdtest::D3D11Window {
 protected:
  static constexpr int kPixels = 4;

  // The cases that make a step fail start fresh.
  D3D11State() {
    ShareBackEnd({"ARefusedStateObjectIsTriedAgainAtTheNextChange", "ABatchThatCannotBeMappedOffersNoPlaceUntilMappedAgain"});
  }
  void SetUp() override {
    D3D11Window::SetUp();
    ASSERT_EQ(StartBackEnd(), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_InitDefaults(), 0);
    ASSERT_TRUE(vdtest::MakeRowTarget(kPixels, &target_, &view_));
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target_, view_, 0), 0);
    Graphics_D3D11_StateCache_SetViewport({0, 0, kPixels, 1, 0, 1});
    const float toClip[16] = {2.0f / kPixels, 0, 0, 0, 0, -2.0f, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    Graphics_D3D11_StateCache_SetViewportMatrix(toClip);
  }

  void TearDown() override {
    Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);
    if (view_) view_->Release();
    if (target_) target_->Release();
    D3D11Window::TearDown();
  }

  // Clears the target to `dest` and draws an untextured quad of `color` over it through the batch.
  std::vector<uint8_t> DrawOver(const uint8_t dest[4], const uint8_t color[4]) {
    const FLOAT clear[4] = {dest[0] / 255.0f, dest[1] / 255.0f, dest[2] / 255.0f, dest[3] / 255.0f};
    Graphics_D3D11_FlushVertexBatch(0);
    D3D11Api_Context_ClearRenderTargetView(view_, clear);
    Graphics_D3D11_VertexBatch.column = kD3D11ColumnNoTex;
    struct Vertex {
      float x, y, z, rhw;
      uint32_t color;
    };
    const uint32_t packed = uint32_t{color[3]} << 24 | uint32_t{color[0]} << 16 | uint32_t{color[1]} << 8 | color[2];
    auto v = [&](float x, float y) { return Vertex{x, y, 0.2f, 1.0f, packed}; };
    const Vertex quad[6] = {v(0, 0), v(kPixels, 0), v(0, 1), v(kPixels, 1), v(0, 1), v(kPixels, 0)};
    uint8_t* at = Graphics_D3D11_VertexBatch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    memcpy(at, quad, sizeof quad);
    Graphics_D3D11_VertexBatch_Commit(6);
    Graphics_D3D11_FlushVertexBatch(0);
    return vdtest::ReadTexture(target_);
  }

  void UseMode(int mode, const int custom[7] = nullptr) {
    static const int none[7] = {};
    const GraphicsBlendRow row = Graphics_BlendRowFor(mode, custom);
    Graphics_D3D11_StateCache_SetBlendMode(mode, custom ? custom : none, 0);
    Graphics_D3D11_StateCache_SetPixelShader(D3D11BaseShaders.noTex[D3D11NoTexShaderIndex(row.variant, 0)], 1);
  }

  ID3D11Texture2D* target_ = nullptr;
  ID3D11RenderTargetView* view_ = nullptr;
};

// The blender on 0-1 values with the numbering shared by both platforms.
float Factor(int factor, const float s[4], const float d[4], int channel) {
  switch (factor) {
    case 1: return 0;
    case 2: return 1;
    case 3: return s[channel];
    case 4: return 1 - s[channel];
    case 5: return s[3];
    case 6: return 1 - s[3];
    case 7: return d[3];
    case 8: return 1 - d[3];
    case 9: return d[channel];
    case 10: return 1 - d[channel];
    case 11: return channel == 3 ? 1.0f : std::min(s[3], 1 - d[3]);
  }
  return 0;
}

float Combine(int op, float a, float b) {
  switch (op) {
    case 2: return a - b;
    case 3: return b - a;
    case 4: return std::min(a, b);
    case 5: return std::max(a, b);
  }
  return a + b;
}

void Blend(const GraphicsBlendRow& row, const float s[4], const float d[4], float out[4]) {
  for (int c = 0; c < 4; ++c) {
    if (!row.enable) {
      out[c] = s[c];
      continue;
    }
    const bool alpha = c == 3;
    const float sf = Factor(alpha ? row.sourceAlpha : row.source, s, d, c);
    const float df = Factor(alpha ? row.destAlpha : row.dest, s, d, c);
    const int op = alpha ? row.opAlpha : row.op;
    const float value = op == 4 || op == 5 ? Combine(op, s[c], d[c]) : Combine(op, s[c] * sf, d[c] * df);
    out[c] = std::clamp(value, 0.0f, 1.0f);
  }
}

// The untextured stage program's colour for a variant, before blending.
void ShaderColour(int variant, const uint8_t color[4], float out[4]) {
  float D[4];
  for (int i = 0; i < 4; ++i) D[i] = color[i] / 255.0f;
  for (int i = 0; i < 3; ++i) {
    float x = (variant == 2 || variant == 5) ? 1 - D[i] : D[i];
    if (variant == 3 || variant == 6) x = std::min(4 * x, 1.0f);
    if (variant == 1) x = 1 + (x - 1) * D[3];
    if (variant >= 4) x *= D[3];
    out[i] = x;
  }
  out[3] = D[3];
}

TEST_F(D3D11State, EveryBlendModeBlendsAsTheBlenderComputes) {
  ASSERT_FALSE(HasFailure());
  const uint8_t dest[4] = {100, 150, 200, 128};
  const int custom[][7] = {{1, 4, 5, 0, 1, 0, 0}, {1, 1, 1, 2, 1, 1, 4}, {1, 11, 0, 3, 0, 1, 1}};
  struct Case {
    int mode;
    int param;
    const int* custom;
  };
  std::vector<Case> cases;
  for (int mode = 0; mode < kBlendModeCustom; ++mode) {
    for (int param : {0, 96, 255}) cases.push_back({mode, param, nullptr});
  }
  for (const auto& c : custom) cases.push_back({kBlendModeCustom, 160, c});
  for (const Case& c : cases) {
    const uint8_t color[4] = {200, 100, 50, static_cast<uint8_t>(c.param)};
    UseMode(c.mode, c.custom);
    const std::vector<uint8_t> got = DrawOver(dest, color);
    ASSERT_EQ(got.size(), static_cast<size_t>(kPixels * 4));
    const GraphicsBlendRow row = Graphics_BlendRowFor(c.mode, c.custom);
    float s[4], d[4], expected[4];
    ShaderColour(row.variant, color, s);
    for (int i = 0; i < 4; ++i) d[i] = dest[i] / 255.0f;
    Blend(row, s, d, expected);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(got[i], expected[i] * 255.0f, 1.5) << "mode " << c.mode << " param " << c.param << " channel " << i;
    }
  }
}

// Factor codes outside their ranges mean no blending; colour factors in alpha slots read alpha.
TEST(D3D11BlendTable, CustomCodesAndAlphaSlots) {
  const int bad[7] = {1, 11, 0, 0, 1, 0, 0};
  const GraphicsBlendRow none = Graphics_BlendRowFor(kBlendModeCustom, bad);
  EXPECT_EQ(none.enable, 0);
  const int badOp[7] = {1, 4, 5, 5, 1, 0, 0};
  EXPECT_EQ(Graphics_BlendRowFor(kBlendModeCustom, badOp).enable, 0);
  const GraphicsBlendRow row31 = Graphics_BlendRowFor(31, nullptr);
  EXPECT_EQ(row31.source, 2);
  EXPECT_EQ(row31.dest, 4);
  EXPECT_EQ(row31.sourceAlpha, 6);
  EXPECT_EQ(row31.destAlpha, 6);
  const int colourInAlpha[7] = {1, 4, 5, 0, 2, 7, 0};  // alpha source SRC_COLOR, destination DEST_COLOR
  const GraphicsBlendRow custom = Graphics_BlendRowFor(kBlendModeCustom, colourInAlpha);
  EXPECT_EQ(custom.source, 5);
  EXPECT_EQ(custom.sourceAlpha, 5);
  EXPECT_EQ(custom.destAlpha, 8);
  EXPECT_EQ(Graphics_BlendRowFor(-3, nullptr).enable, 0);
}

TEST_F(D3D11State, StateObjectsAreMadeOncePerDescription) {
  ASSERT_FALSE(HasFailure());
  const uint8_t dest[4] = {0, 0, 0, 0}, color[4] = {255, 255, 255, 128};
  UseMode(1);
  DrawOver(dest, color);
  const int blends = D3D11Api.liveCounts[kD3D11BlendState];
  UseMode(2);
  DrawOver(dest, color);
  UseMode(1);
  DrawOver(dest, color);
  EXPECT_EQ(D3D11Api.liveCounts[kD3D11BlendState], blends + 1);
  // keep-destination-alpha uses a slot of its own whose alpha keeps the destination
  static const int none[7] = {};
  Graphics_D3D11_StateCache_SetBlendMode(1, none, 1);
  const uint8_t half[4] = {10, 20, 30, 77};
  const std::vector<uint8_t> kept = DrawOver(half, color);
  EXPECT_EQ(kept[3], 77);
  EXPECT_NE(Graphics_D3D11_StateCache.sharedBlend[3], nullptr);
  // an anisotropy outside the shared classes gets a private sampler, released at the next build
  const int samplers = D3D11Api.liveCounts[kD3D11SamplerState];
  Graphics_D3D11_StateCache_SetMaxAnisotropy(4, 5);
  DrawOver(dest, color);
  EXPECT_EQ(Graphics_D3D11_StateCache.samplerPrivate[5], 1);
  EXPECT_EQ(D3D11Api.liveCounts[kD3D11SamplerState], samplers + 1);
  Graphics_D3D11_StateCache_SetMaxAnisotropy(16, 5);
  DrawOver(dest, color);
  EXPECT_EQ(Graphics_D3D11_StateCache.samplerPrivate[5], 0);
}

// A target of another size than slot 0's is kept but not bound until the sizes agree: no
// failure, no log line, and the device keeps what it had.
TEST_F(D3D11State, RenderTargetsOfDifferentSizesWaitToBeBoundTogether) {
  ASSERT_FALSE(HasFailure());
  vdtest::LogCapture log;
  ID3D11Texture2D* wide = nullptr;
  ID3D11RenderTargetView* wideView = nullptr;
  ASSERT_TRUE(vdtest::MakeRowTarget(kPixels * 2, &wide, &wideView));
  EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(wide, wideView, 1), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[1], wideView);
  ID3D11RenderTargetView* bound[2] = {};
  D3D11Api.context->OMGetRenderTargets(2, bound, nullptr);
  EXPECT_EQ(bound[1], nullptr) << "not bound beside a target of another size";
  for (ID3D11RenderTargetView* view : bound)
    if (view) view->Release();
  EXPECT_FALSE(log.Contains("サイズが異なるレンダーターゲットは同時に使用できません"));
  EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 1), 0);
  wideView->Release();
  wide->Release();
}

// A depth buffer of another size than the bound target is no failure either: it is stored, not
// bound, and goes to the device with the first target of its size.
TEST_F(D3D11State, ADepthBufferOfAnotherSizeWaitsForATargetOfItsSize) {
  ASSERT_FALSE(HasFailure());
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = kPixels * 2;
  desc.Height = 1;
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
  desc.SampleDesc = {1, 0};
  desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  ID3D11Texture2D* depth = nullptr;
  ID3D11DepthStencilView* depthView = nullptr;
  ASSERT_EQ(D3D11Api.device->CreateTexture2D(&desc, nullptr, &depth), S_OK);
  ASSERT_EQ(D3D11Api.device->CreateDepthStencilView(depth, nullptr, &depthView), S_OK);
  ID3D11Texture2D* wide = nullptr;
  ID3D11RenderTargetView* wideView = nullptr;
  ASSERT_TRUE(vdtest::MakeRowTarget(kPixels * 2, &wide, &wideView));
  auto boundDepth = [] {
    ID3D11DepthStencilView* held = nullptr;
    D3D11Api.context->OMGetRenderTargets(0, nullptr, &held);
    if (held) held->Release();
    return held;
  };
  EXPECT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(depth, depthView), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, depthView);
  EXPECT_NE(boundDepth(), depthView) << "not bound beside a target of another size";
  EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(wide, wideView, 0), 0);
  EXPECT_EQ(boundDepth(), depthView) << "bound with the target of its size";
  EXPECT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target_, view_, 0), 0);
  depthView->Release();
  depth->Release();
  wideView->Release();
  wide->Release();
}

TEST(D3D11StateSlots, SharedSlotsComeFromTheDescriptionsValues) {
  D3D11_DEPTH_STENCIL_DESC depth{TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS_EQUAL, FALSE, 0xFF, 0xFF,
                                 {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                  D3D11_COMPARISON_ALWAYS},
                                 {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                  D3D11_COMPARISON_ALWAYS}};
  EXPECT_EQ(Graphics_D3D11_DepthStencilSlot(depth), 31);
  depth.StencilEnable = TRUE;
  EXPECT_EQ(Graphics_D3D11_DepthStencilSlot(depth), -1);
  D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
  EXPECT_EQ(Graphics_D3D11_RasterizerSlot(raster), 3 * 16 + 3 * 4 + 2);
  raster.DepthBias = 1;
  EXPECT_EQ(Graphics_D3D11_RasterizerSlot(raster), -1);
  D3D11_SAMPLER_DESC sampler{D3D11_FILTER_ANISOTROPIC, D3D11_TEXTURE_ADDRESS_MIRROR_ONCE,
                             D3D11_TEXTURE_ADDRESS_MIRROR_ONCE, D3D11_TEXTURE_ADDRESS_MIRROR_ONCE, 0, 16,
                             D3D11_COMPARISON_ALWAYS, {0, 0, 0, 0}, -D3D11_FLOAT32_MAX, D3D11_FLOAT32_MAX};
  EXPECT_EQ(Graphics_D3D11_SamplerSlot(sampler), 8 * 648 + 5 * 108 + 5 * 18 + 5 * 3 + 2);
  sampler.Filter = static_cast<D3D11_FILTER>(0xd5);
  EXPECT_EQ(Graphics_D3D11_SamplerSlot(sampler), kD3D11SamplerObjectSlots - 1);
  sampler.MaxAnisotropy = 4;
  EXPECT_EQ(Graphics_D3D11_SamplerSlot(sampler), -1);
}

TEST_F(D3D11State, ConstantBuffersHoldTheirValuesAtTheirOffsets) {
  ASSERT_FALSE(HasFailure());
  vdtest::LogCapture log;
  EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Create(100, 0), nullptr);
  EXPECT_TRUE(log.Contains("定数バッファのサイズは１６の倍数である必要があります"));
  ASSERT_EQ(Graphics_D3D11_StateCache_SetFogColor(0xFF8000), 0);
  const float* fog = reinterpret_cast<const float*>(D3D11BaseConstants[kD3D11CommonConstants]->shadow + 752);
  EXPECT_FLOAT_EQ(fog[0], 1.0f);
  EXPECT_NEAR(fog[1], 0.50196f, 1e-5);
  EXPECT_FLOAT_EQ(fog[2], 0.0f);
  EXPECT_FLOAT_EQ(fog[3], 1.0f);
  Graphics_D3D11_StateCache_SetAlphaTestRef(51);
  Graphics_D3D11_StateCache_SetAlphaTestMode(7);
  const uint8_t* pixel = D3D11BaseConstants[kD3D11PixelBaseConstants]->shadow;
  EXPECT_FLOAT_EQ(*reinterpret_cast<const float*>(pixel + 20), 0.2f);
  EXPECT_EQ(*reinterpret_cast<const int32_t*>(pixel + 32), 7);
  EXPECT_EQ(D3D11BaseConstants[kD3D11PixelBaseConstants]->dirty, 1);
  Graphics_D3D11_StateCache_ApplyPending();
  EXPECT_EQ(D3D11BaseConstants[kD3D11PixelBaseConstants]->dirty, 0);
}

// A quad batch never holds more vertices than fit: six-vertex quads of the textured kind flush at
// 2334, and with the end request set the vertices are dropped.
// A constant buffer's size must be a multiple of 16 the device accepts: 0 is such a multiple and
// is refused by the device, the others before anything is made.
TEST_F(D3D11State, AConstantBufferOfNoSizeIsRefusedByTheDevice) {
  ASSERT_FALSE(HasFailure());
  struct Case {
    int size;
    const char* line;
  };
  const Case cases[] = {
      {0, "定数バッファ用の ID3D11Buffer の作成に失敗しました"},
      {8, "定数バッファのサイズは１６の倍数である必要があります"},
      {-16, "定数バッファのサイズは１６の倍数である必要があります"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    vdtest::LogCapture log;
    EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Create(c.size, 0), nullptr);
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
  }
}

TEST_F(D3D11State, TheBatchFlushesBeforeItOverflows) {
  ASSERT_FALSE(HasFailure());
  Graphics_D3D11_FlushVertexBatch(0);
  Graphics_D3D11_VertexBatch.column = kD3D11ColumnTex;
  int largest = 0;
  for (int quad = 0; quad < 400; ++quad) {
    Graphics_D3D11_VertexBatch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    Graphics_D3D11_VertexBatch_Commit(6);
    largest = std::max(largest, Graphics_D3D11_VertexBatch.count);
  }
  EXPECT_EQ(largest, 2334);
  Graphics_D3D11_VertexBatch.count = 0;
  Graphics_D3D11_FlushVertexBatch(0);
  EXPECT_EQ(Graphics_D3D11_VertexBatch.write, Graphics_D3D11_VertexBatch.mapped);
}

// A setter whose value changes how the next draw is prepared marks the draw state, so the next
// draw prepares again; one whose value the shaders read only, or a light's parameters, leaves it.
TEST_F(D3D11State, SettersThatChangeTheDrawsPreparationMarkTheDrawState) {
  ASSERT_FALSE(HasFailure());
  struct Case {
    const char* name;
    int (*set)();
    int changed;
  };
  const Case cases[] = {
      {"fog on", [] { return Graphics_D3D11_StateCache_SetFogEnable(1); }, 1},
      {"fog mode", [] { return Graphics_D3D11_StateCache_SetFogMode(2); }, 1},
      {"ambient", [] {
         const float ambient[4] = {0.25f, 0.5f, 0.75f, 1.0f};
         return Graphics_D3D11_StateCache_SetAmbient(ambient);
       }, 1},
      {"the same fog mode again", [] { return Graphics_D3D11_StateCache_SetFogMode(2); }, 0},
      {"fog colour", [] { return Graphics_D3D11_StateCache_SetFogColor(0x123456u); }, 1},
      {"fog colour black", [] { return Graphics_D3D11_StateCache_SetFogColor(0); }, 1},
      // The colour is compared as given: a top byte the shaders never see is still a change.
      {"fog colour black with a top byte", [] { return Graphics_D3D11_StateCache_SetFogColor(0xFF000000u); }, 1},
      {"the same fog colour again", [] { return Graphics_D3D11_StateCache_SetFogColor(0xFF000000u); }, 0},
      {"alpha test reference", [] { return Graphics_D3D11_StateCache_SetAlphaTestRef(77); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3D11Draw.changed = 0;
    EXPECT_EQ(c.set(), 0);
    EXPECT_EQ(D3D11Draw.changed, c.changed);
  }
}

// The draw state's setters record a value once: a change marks the shaders for choosing again (and
// the settings that decide the blend state mark the draw state too), the same value again changes
// nothing; the flags the pixel shaders read land in the pixel base constants.
TEST_F(D3D11State, DrawStateSettersRecordOnceAndWriteWhatTheShadersRead) {
  ASSERT_FALSE(HasFailure());
  static const int custom[7] = {1, 2, 3, 1, 2, 3, 1};
  struct Case {
    const char* name;
    int (*set)();
    int changed, reselect;
    int offset;                   // of the pixel base constants' bytes the setter writes, or -1
    std::vector<uint8_t> bytes;
  };
  const auto floats = [](float a, float b, float c) {
    std::vector<uint8_t> out(12);
    const float v[3] = {a, b, c};
    memcpy(out.data(), v, sizeof v);
    return out;
  };
  const auto floats4 = [](float a, float b, float c, float d) {
    std::vector<uint8_t> out(16);
    const float v[4] = {a, b, c, d};
    memcpy(out.data(), v, sizeof v);
    return out;
  };
  const Case cases[] = {
      {"alpha test", [] { return Graphics_D3D11_DrawState_SetAlphaTest(7, 51); }, 1, 1, -1, {}},
      {"the same alpha test", [] { return Graphics_D3D11_DrawState_SetAlphaTest(7, 51); }, 0, 0, -1, {}},
      {"blend mode", [] { return Graphics_D3D11_DrawState_SetBlendMode(32, custom, 0, 1); }, 1, 1, -1, {}},
      {"the same blend mode", [] { return Graphics_D3D11_DrawState_SetBlendMode(32, custom, 0, 1); }, 0, 0, -1, {}},
      {"keep destination alpha", [] { return Graphics_D3D11_DrawState_SetKeepDestAlpha(1); }, 1, 1, -1, {}},
      {"ignore colour", [] { return Graphics_D3D11_DrawState_SetIgnoreTextureColor(1); }, 0, 1, 48, floats(1, 1, 1)},
      {"ignore colour again", [] { return Graphics_D3D11_DrawState_SetIgnoreTextureColor(1); }, 0, 0, 48,
       floats(1, 1, 1)},
      {"ignore colour off", [] { return Graphics_D3D11_DrawState_SetIgnoreTextureColor(0); }, 0, 1, 48,
       floats(0, 0, 0)},
      // The alpha flag is its own float after the colour's, written as given, texture or not.
      {"ignore alpha", [] { return Graphics_D3D11_DrawState_SetIgnoreTextureAlpha(1); }, 0, 1, 48,
       floats4(0, 0, 0, 1)},
      {"ignore alpha off", [] { return Graphics_D3D11_DrawState_SetIgnoreTextureAlpha(0); }, 0, 1, 48,
       floats4(0, 0, 0, 0)},
      {"shader integer flag", [] { return Graphics_D3D11_DrawState_SetPSIntFlag(1); }, 0, 1, 36, {1, 0, 0, 0}},
      {"shader integer flag off", [] { return Graphics_D3D11_DrawState_SetPSIntFlag(0); }, 0, 1, 36, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3D11Draw.changed = 0;
    D3D11Draw.reselect = 0;
    EXPECT_EQ(c.set(), 0);
    EXPECT_EQ(D3D11Draw.changed, c.changed);
    EXPECT_EQ(D3D11Draw.reselect, c.reselect);
    if (c.offset < 0) continue;
    const uint8_t* at = D3D11BaseConstants[kD3D11PixelBaseConstants]->shadow + c.offset;
    EXPECT_EQ(std::vector<uint8_t>(at, at + c.bytes.size()), c.bytes);
  }
  EXPECT_EQ(D3D11Draw.alphaTestMode, 7);
  EXPECT_EQ(D3D11Draw.alphaTestRef, 51);
  EXPECT_EQ(D3D11Draw.blendMode, 32);
  EXPECT_TRUE(std::equal(std::begin(custom), std::end(custom), D3D11Draw.blendCustom));
  EXPECT_EQ(D3D11Draw.textureAlphaBlend, 1);
  EXPECT_EQ(D3D11Draw.alphaTestTexture, 0);
}

// The 2-D shader choice leaves its alpha test in the cache, on or off and whether it compares other
// than greater, for the 3-D shader choice that follows.
TEST_F(D3D11State, TheShaderChoiceLeavesItsAlphaTestInTheCache) {
  ASSERT_FALSE(HasFailure());
  struct Case {
    int mode, reference;
    int inUse, general;
  };
  const Case cases[] = {{7, 100, 1, 1}, {-1, 0, 0, 0}, {5, 10, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(Graphics_D3D11_DrawState_SetAlphaTest(c.mode, c.reference), 0);
    ASSERT_EQ(Graphics_D3D11_Select2DShaders(), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.alphaTestInUse, c.inUse);
    EXPECT_EQ(Graphics_D3D11_StateCache.alphaTestGeneral, c.general);
  }
}

// Records bound to pixel-shader constant slots reach the cache as their buffers; a range past the
// fourteen slots is refused.
TEST_F(D3D11State, ConstantBufferRecordsBindToPixelShaderSlots) {
  ASSERT_FALSE(HasFailure());
  Graphics_D3D11_ConstantBufferRecord* records[2] = {Graphics_D3D11_ConstantBuffer_Create(16, 0),
                                                      Graphics_D3D11_ConstantBuffer_Create(32, 0)};
  ASSERT_NE(records[0], nullptr);
  ASSERT_NE(records[1], nullptr);
  EXPECT_EQ(Graphics_D3D11_ConstantBuffer_BindPS(12, 2, records), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.psConstants[12], records[0]->buffer);
  EXPECT_EQ(Graphics_D3D11_StateCache.psConstants[13], records[1]->buffer);
  EXPECT_EQ(Graphics_D3D11_ConstantBuffer_BindPS(13, 2, records), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache.psConstants[13], records[1]->buffer);
  for (Graphics_D3D11_ConstantBufferRecord* record : records) Graphics_D3D11_ConstantBuffer_Delete(record);
  EXPECT_EQ(Graphics_D3D11_StateCache.psConstants[12], nullptr);
}

// Highlights follow the draw's request unless the front end's specular-off setting is on.
TEST_F(D3D11State, SpecularOffKeepsHighlightsOffWhateverTheDrawAsks) {
  ASSERT_FALSE(HasFailure());
  struct Case {
    int flags, specularOff, enabled;
  };
  const Case cases[] = {{0x400, 0, 1}, {0x400, 1, 0}, {0, 0, 0}, {0x400, 0, 1}};
  const int kept = GraphicsDrawExtra.specularOff;
  for (const Case& c : cases) {
    GraphicsDrawExtra.specularOff = c.specularOff;
    Graphics_D3D11_PrepareDraw(c.flags);
    EXPECT_EQ(Graphics_D3D11_StateCache.specularEnable, c.enabled) << std::hex << c.flags << " off " << c.specularOff;
  }
  GraphicsDrawExtra.specularOff = kept;
}

// Each batch drawn is one draw call; a batch without vertices or dropped after the end request is
// none, and the buffer is mapped again from its start either way.
TEST_F(D3D11State, EachDrawnBatchCountsOneDrawCall) {
  ASSERT_FALSE(HasFailure());
  Graphics_D3D11_FlushVertexBatch(0);
  Graphics_D3D11_VertexBatch.column = kD3D11ColumnNoTex;
  struct Case {
    const char* name;
    int vertices;
    bool endRequest;
    int calls;
  };
  const Case cases[] = {{"six vertices", 6, false, 1}, {"nothing queued", 0, false, 0}, {"after the end request", 6, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.vertices > 0) {
      Graphics_D3D11_VertexBatch_Reserve(c.vertices, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
      Graphics_D3D11_VertexBatch_Commit(c.vertices);
    }
    if (c.endRequest) SetEndRequest();
    const int before = GraphicsState.DrawCallCount;
    EXPECT_EQ(Graphics_D3D11_FlushVertexBatch(0), 0);
    ClearEndRequest();
    EXPECT_EQ(GraphicsState.DrawCallCount - before, c.calls);
    EXPECT_EQ(Graphics_D3D11_VertexBatch.count, 0);
    EXPECT_NE(Graphics_D3D11_VertexBatch.mapped, nullptr);
    EXPECT_EQ(Graphics_D3D11_VertexBatch.write, Graphics_D3D11_VertexBatch.mapped);
  }
}

// The common vertex buffer grows into a new buffer, which the cache must not take for the old one
// it had bound.
TEST_F(D3D11State, AGrownCommonVertexBufferIsForgottenByTheCache) {
  ASSERT_FALSE(HasFailure());
  const uint8_t bytes[64] = {};
  ASSERT_EQ(Graphics_D3D11_CommonVertexBuffer_Write(bytes, sizeof bytes), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetVertexBuffer(Graphics_D3D11_CommonVertexBuffer(), 20), 0);
  ASSERT_EQ(Graphics_D3D11_CommonVertexBuffer_Grow(64 * 1024), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.vertexBuffer, nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.vertexStride, 0u);
}

// The samplers start anisotropic up to 16 with point filtering; a per-sampler change makes the
// values for all unknown, so that the next change for all sets every sampler again.
TEST_F(D3D11State, SamplerDefaultsAndChangesForAllOrOne) {
  ASSERT_FALSE(HasFailure());
  const D3D11StateCacheRecord& c = Graphics_D3D11_StateCache;
  EXPECT_EQ(c.drawMode, 0);
  EXPECT_EQ(c.maxAnisotropyAll, 16);
  for (const D3D11_SAMPLER_DESC& desc : c.samplerDesc) {
    EXPECT_EQ(desc.MaxAnisotropy, 16u);
    EXPECT_EQ(desc.Filter, D3D11_FILTER_MIN_MAG_MIP_POINT);
  }
  ASSERT_EQ(Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER_MIN_MAG_MIP_LINEAR, 3), 0);
  EXPECT_EQ(c.drawMode, -1);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDrawMode(0), 0);
  EXPECT_EQ(c.samplerDesc[3].Filter, D3D11_FILTER_MIN_MAG_MIP_POINT);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetDrawMode(5), -1);
  EXPECT_EQ(c.drawMode, 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetMaxAnisotropy(0, -1), 0);
  EXPECT_EQ(c.maxAnisotropyAll, 1);
  EXPECT_EQ(c.samplerDesc[15].MaxAnisotropy, 1u);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetMaxAnisotropy(40, 2), 0);
  EXPECT_EQ(c.samplerDesc[2].MaxAnisotropy, 16u);
  EXPECT_EQ(c.samplerDesc[1].MaxAnisotropy, 1u);
  EXPECT_EQ(c.maxAnisotropyAll, -1);
}

// A target view of a smaller level sets the viewport to that level's size; level 0 leaves it.
TEST_F(D3D11State, ATargetLevelBoundInSlotZeroSetsTheViewportToItsSize) {
  ASSERT_FALSE(HasFailure());
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = desc.Height = 256;
  desc.MipLevels = 3;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.BindFlags = D3D11_BIND_RENDER_TARGET;
  ID3D11Texture2D* texture = nullptr;
  ASSERT_EQ(D3D11Api.device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
  struct Case {
    UINT level;
    float width, height;
  };
  for (const Case& c : {Case{2, 64, 64}, Case{0, 64, 64}, Case{1, 128, 128}}) {
    SCOPED_TRACE(c.level);
    D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
    viewDesc.Format = desc.Format;
    viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D.MipSlice = c.level;
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(D3D11Api.device->CreateRenderTargetView(texture, &viewDesc, &view), S_OK);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.viewport.Width, c.width);
    EXPECT_EQ(Graphics_D3D11_StateCache.viewport.Height, c.height);
    Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);
    view->Release();
  }
  texture->Release();
}

// A view can stand in any of the pixel shader's 128 slots: the cache keeps it, the device gets it,
// and a new draw target or releasing the view takes it out again; a run beyond the last slot is
// refused.
TEST_F(D3D11State, ShaderResourceViewsReachEveryPixelShaderSlot) {
  ASSERT_FALSE(HasFailure());
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = desc.Height = 1;
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  ID3D11Texture2D* texture = nullptr;
  ASSERT_EQ(D3D11Api.device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
  ID3D11ShaderResourceView* view = nullptr;
  ASSERT_EQ(D3D11Api_Device_CreateShaderResourceView(texture, nullptr, &view), S_OK);
  const auto bound = [](UINT slot) {
    ID3D11ShaderResourceView* got = nullptr;
    D3D11Api.context->PSGetShaderResources(slot, 1, &got);
    if (got != nullptr) got->Release();
    return got;
  };
  for (int slot : {20, 127}) {
    SCOPED_TRACE(slot);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(slot, 1, &view), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.psResources[slot], view);
    EXPECT_EQ(bound(slot), view);
  }
  // A graph or the screen becoming the draw target unbinds every slot.
  ASSERT_EQ(Graphics_D3D11_SetDrawScreen(nullptr, nullptr, nullptr), 0);
  for (int slot : {20, 127}) {
    EXPECT_EQ(Graphics_D3D11_StateCache.psResources[slot], nullptr);
    EXPECT_EQ(bound(slot), nullptr);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(slot, 1, &view), 0);
  }
  ID3D11ShaderResourceView* const pair[2] = {view, view};
  EXPECT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(127, 2, pair), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(-1, 1, pair), -1);
  Graphics_D3D11_ReleaseShaderResourceView(view);
  EXPECT_EQ(view, nullptr);
  for (int slot : {20, 127}) {
    EXPECT_EQ(Graphics_D3D11_StateCache.psResources[slot], nullptr);
    EXPECT_EQ(bound(slot), nullptr);
  }
  texture->Release();
}

// The defaults blend by the table's first mode and set the viewport over the whole screen.
TEST_F(D3D11State, DefaultsBlendByTheFirstModeOverTheWholeScreen) {
  ASSERT_FALSE(HasFailure());
  Graphics_D3D11_StateCache_SetViewport({0, 0, kPixels, 1, 0, 1});
  ASSERT_EQ(Graphics_D3D11_StateCache_InitDefaults(), 0);
  const D3D11StateCacheRecord& c = Graphics_D3D11_StateCache;
  EXPECT_EQ(c.blendMode, 0);
  EXPECT_EQ(c.viewport.TopLeftX, 0.0f);
  EXPECT_EQ(c.viewport.TopLeftY, 0.0f);
  EXPECT_EQ(c.viewport.Width, static_cast<float>(GraphicsState.screenWidth));
  EXPECT_EQ(c.viewport.Height, static_cast<float>(GraphicsState.screenHeight));
  EXPECT_EQ(c.viewport.MaxDepth, 1.0f);
  D3D11_VIEWPORT sent{};
  UINT count = 1;
  D3D11Api.context->RSGetViewports(&count, &sent);
  EXPECT_EQ(sent.Width, static_cast<float>(GraphicsState.screenWidth));
  EXPECT_EQ(sent.Height, static_cast<float>(GraphicsState.screenHeight));
}

// The draw colour packs the front end's own brightness and blend parameter: alpha is the parameter
// only where a blend mode is set.
TEST_F(D3D11State, TheDrawColourPacksTheFrontEndsBrightnessAndBlendParameter) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  const GraphicsDrawSettings kept = d;
  struct Case {
    int red, green, blue, mode, param;
    uint32_t packed;
  };
  for (const Case& c : {Case{255, 128, 0, 0, 77, 0xFFFF8000u}, Case{10, 20, 30, 1, 128, 0x800A141Eu},
                        Case{255, 255, 255, 2, 0, 0x00FFFFFFu}}) {
    d.brightRed = c.red;
    d.brightGreen = c.green;
    d.brightBlue = c.blue;
    d.blendMode = c.mode;
    d.blendParam = c.param;
    EXPECT_EQ(Graphics_D3D11_PackDrawColor(), c.packed) << c.red << "," << c.green << "," << c.blue;
  }
  d = kept;
}

// The cases that end the back end or start a fresh one run last: the case after each would start
// afresh.

// Defaults set again while objects are bound (a second settings start) leave every state object,
// shared or private, with the cache, so that the end still releases them all.
TEST_F(D3D11State, DefaultsSetAgainLeaveNoStateObjectBehindAtTheEnd) {
  ASSERT_FALSE(HasFailure());
  const uint8_t dest[4] = {0, 0, 0, 0}, color[4] = {255, 255, 255, 255};
  UseMode(1);
  Graphics_D3D11_StateCache_SetMaxAnisotropy(4, 5);
  DrawOver(dest, color);
  ASSERT_EQ(Graphics_D3D11_StateCache.samplerPrivate[5], 1);
  ASSERT_EQ(Graphics_D3D11_StateCache_InitDefaults(), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.samplerPrivate[5], 0);
  DrawOver(dest, color);
  Graphics_D3D11_Terminate();
  for (size_t kind = 0; kind < std::size(D3D11Api.liveCounts); ++kind) {
    EXPECT_EQ(D3D11Api.liveCounts[kind], 0) << "object kind " << kind;
  }
}

// A blend object the device refuses is logged and nothing is bound through the cache; the group
// stays clean, so the draws after it build nothing until the blend mode changes again.
TEST_F(D3D11State, ARefusedStateObjectIsTriedAgainAtTheNextChange) {
  ASSERT_FALSE(HasFailure());
  vdtest::LogCapture log;
  const uint8_t dest[4] = {0, 0, 0, 0}, color[4] = {255, 255, 255, 255};
  D3D11Api_SetFailForTesting("CreateBlendState");
  UseMode(23);
  DrawOver(dest, color);
  EXPECT_TRUE(log.Contains("ID3D11BlendState の作成に失敗しました　箇所２"));
  EXPECT_EQ(Graphics_D3D11_StateCache.boundBlend, nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.blendDirty, 0);
  D3D11Api_SetFailForTesting(nullptr);
  DrawOver(dest, color);
  EXPECT_EQ(Graphics_D3D11_StateCache.sharedBlend[46], nullptr);  // not tried at the next draw
  UseMode(1);
  UseMode(23);
  const std::vector<uint8_t> got = DrawOver(dest, color);
  EXPECT_NE(Graphics_D3D11_StateCache.sharedBlend[46], nullptr);
  EXPECT_EQ(got[0], 0);  // mode 23 writes zero
}

// A batch buffer that cannot be mapped again after its draw leaves no place to write: the next
// vertices find none rather than the memory of the last mapping, and the next flush maps it anew.
TEST_F(D3D11State, ABatchThatCannotBeMappedOffersNoPlaceUntilMappedAgain) {
  ASSERT_FALSE(HasFailure());
  Graphics_D3D11_VertexBatch.column = kD3D11ColumnNoTex;
  ASSERT_NE(Graphics_D3D11_VertexBatch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  Graphics_D3D11_VertexBatch_Commit(6);
  D3D11Api_SetFailForTesting("MapBatch");
  EXPECT_EQ(Graphics_D3D11_FlushVertexBatch(0), 0);
  D3D11Api_SetFailForTesting(nullptr);
  EXPECT_EQ(Graphics_D3D11_VertexBatch.mapped, nullptr);
  EXPECT_EQ(Graphics_D3D11_VertexBatch.write, nullptr);
  EXPECT_EQ(Graphics_D3D11_VertexBatch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  EXPECT_EQ(Graphics_D3D11_FlushVertexBatch(0), 0);
  EXPECT_NE(Graphics_D3D11_VertexBatch.mapped, nullptr);
  EXPECT_EQ(Graphics_D3D11_VertexBatch.write, Graphics_D3D11_VertexBatch.mapped);
}

// A back end kept for the next case of its suite is handed over as a fresh start leaves one,
// whatever the case before left on it: the same objects alive, nothing bound, the same records.
class D3D11KeptBackEnd : public vdtest::D3D11Window {
 protected:
  D3D11KeptBackEnd() { ShareBackEnd(); }
  void SetUp() override {
    D3D11Window::SetUp();
    ASSERT_EQ(StartBackEnd(), 0);
  }

  // What a case finds on the back end it starts with.
  struct Found {
    std::vector<int> live;
    ULONG deviceReferences = 0;
    int boundTargets = 0, boundDepth = 0;
    UINT viewports = 0;
    bool cacheNamesObjects = false;
    int hardware = 0, shadersAvailable = 0, maxTextureSize = 0, renderTargetCount = 0;
    int blendMode = 0, viewportSet = 0;
    bool subBackBuffer = false, baseShaders = false;
    bool operator==(const Found&) const = default;
  };
  static Found Look() {
    Found f;
    f.live.assign(std::begin(D3D11Api.liveCounts), std::end(D3D11Api.liveCounts));
    D3D11Api.device->AddRef();
    f.deviceReferences = D3D11Api.device->Release();
    ID3D11RenderTargetView* views[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    ID3D11DepthStencilView* depth = nullptr;
    D3D11Api.context->OMGetRenderTargets(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, views, &depth);
    for (ID3D11RenderTargetView* view : views) {
      if (view) {
        ++f.boundTargets;
        view->Release();
      }
    }
    if (depth) {
      f.boundDepth = 1;
      depth->Release();
    }
    D3D11Api.context->RSGetViewports(&f.viewports, nullptr);
    const D3D11StateCacheRecord& c = Graphics_D3D11_StateCache;
    f.cacheNamesObjects = c.boundBlend || c.boundDepth || c.boundRasterizer || c.vertexShader || c.pixelShader ||
                          c.inputLayout || c.vertexBuffer || c.renderTargets[0] || c.depthView;
    f.hardware = GraphicsState.hardware;
    f.shadersAvailable = GraphicsState.shadersAvailable;
    f.maxTextureSize = GraphicsState.maxTextureSize;
    f.renderTargetCount = GraphicsState.renderTargetCount;
    f.blendMode = c.blendMode;
    f.viewportSet = c.viewportSet;
    f.subBackBuffer = D3D11SubBackBufferState.texture != nullptr;
    f.baseShaders = D3D11BaseShaders.noTex[0] != nullptr;
    return f;
  }
  static int& TakeoversBefore() {
    static int count = -1;
    return count;
  }
};

// Leaves state objects, a grown buffer, a sub back buffer, a bound target of its own and a
// changed record behind, as a case may.
TEST_F(D3D11KeptBackEnd, ACaseLeavesObjectsBindingsAndRecordsBehind) {
  TakeoversBefore() = vdtest::KeptBackEnd::Takeovers();
  const int before = std::accumulate(std::begin(D3D11Api.liveCounts), std::end(D3D11Api.liveCounts), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_InitDefaults(), 0);
  ASSERT_EQ(Graphics_D3D11_CreateSubBackBuffer(), 0);
  static const int none[7] = {};
  Graphics_D3D11_StateCache_SetBlendMode(2, none, 0);
  Graphics_D3D11_StateCache_SetMaxAnisotropy(4, 5);
  Graphics_D3D11_StateCache_ApplyPending();
  const uint8_t bytes[64] = {};
  ASSERT_EQ(Graphics_D3D11_CommonVertexBuffer_Write(bytes, sizeof bytes), 0);
  ID3D11Texture2D* target = nullptr;
  ID3D11RenderTargetView* view = nullptr;
  ASSERT_TRUE(vdtest::MakeRowTarget(4, &target, &view));
  ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target, view, 0), 0);
  Graphics_D3D11_StateCache_SetViewport({0, 0, 4, 1, 0, 1});
  // The case lets go of its own target while the device still holds it bound.
  view->Release();
  target->Release();
  GraphicsState.maxTextureSize = 1;
  GraphicsState.shadersAvailable = 0;
  EXPECT_GT(std::accumulate(std::begin(D3D11Api.liveCounts), std::end(D3D11Api.liveCounts), 0), before);
}

// The back end this case took over is what a fresh start in the same window gives.
TEST_F(D3D11KeptBackEnd, TheNextCaseFindsWhatAFreshStartGives) {
  if (vdtest::SharedStart::Enabled() && TakeoversBefore() >= 0) {
    EXPECT_EQ(vdtest::KeptBackEnd::Takeovers(), TakeoversBefore() + 1) << "the case before kept its back end";
  }
  const Found taken = Look();
  Graphics_D3D11_Terminate();
  ASSERT_EQ(Graphics_D3D11_TryStart(), 0);
  const Found fresh = Look();
  EXPECT_TRUE(taken == fresh);
  EXPECT_EQ(taken.live, fresh.live);
  EXPECT_EQ(taken.deviceReferences, fresh.deviceReferences);
  EXPECT_EQ(taken.boundTargets, fresh.boundTargets);
  EXPECT_EQ(taken.viewports, fresh.viewports);
  EXPECT_EQ(taken.cacheNamesObjects, fresh.cacheNamesObjects);
  EXPECT_EQ(taken.maxTextureSize, fresh.maxTextureSize);
  EXPECT_EQ(taken.shadersAvailable, fresh.shadersAvailable);
  EXPECT_EQ(taken.subBackBuffer, fresh.subBackBuffer);
}

}  // namespace
