// How Direct3D 9 turns the draw state into its alpha test, blending and texture stages under the
// test display: the alpha-test texture's reference of 16, a keyed graph smoothed at whole pixels
// still tested, a hard wipe's test of the blend value against its border, a caller's description
// replaced at the next draw, and the handles a caller's description names bound as textures.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Settings.h"
#include "VdD3D9ShadowMap.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdColorFormat.h"
#include "VdGraphics.h"
#include "VdHandle.h"
#include "VdShadowMap.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using gfxtest::Image;

constexpr int kW = 96, kH = 64;

class D3D9BlendDescCase : public D3D9WindowCase {
 protected:
  D3D9BlendDescCase() : D3D9WindowCase("VdD3D9Desc", kW, kH) { ShareStart(); }
  void TearDown() override {
    Gfx_SetDrawMode(0);
    Gfx_SetBlendMode(0, 255);
    D3D9Settings.shadersOffForTesting = 0;
    D3D9WindowCase::TearDown();
  }
};

DWORD State(D3DRENDERSTATETYPE state) {
  DWORD value = 0xDEADBEEF;
  D3D9Api.device->GetRenderState(state, &value);
  return value;
}

DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
  DWORD value = 0xDEADBEEF;
  D3D9Api.device->GetTextureStageState(stage, type, &value);
  return value;
}

struct AlphaTest {
  DWORD enable, function, reference, blending;
};
AlphaTest Applied() {
  FlushVertexBatch(0);
  return {State(D3DRS_ALPHATESTENABLE), State(D3DRS_ALPHAFUNC), State(D3DRS_ALPHAREF), State(D3DRS_ALPHABLENDENABLE)};
}

// A graph with an alpha channel carries the load defaults' alpha-test flag too: drawn with
// transparency and no blend mode it is tested above 16 and blended; a keyed graph (the flag
// alone) drawn at whole pixels is tested, also smoothed, and blended only off whole pixels.
TEST_F(D3D9BlendDescCase, AlphaTestTexturesTestAboveSixteenAlsoSmoothedAtWholePixels) {
  ASSERT_TRUE(Start());
  Image alpha(4, 1, true), keyed(4, 1);
  alpha.Fill([](int x, int) { return static_cast<uint32_t>(15 + x) << 24 | 0xFFFFFFu; });
  keyed.Fill([](int x, int) { return x == 1 ? 0xFF000000u : 0xFF40C080u; });
  const int withAlpha = Gfx_CreateGraphFromImage(&alpha.image, nullptr, 0, nullptr);
  const int withKey = Gfx_CreateGraphFromImage(&keyed.image, nullptr, 0, nullptr);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  ASSERT_EQ(Gfx_DrawGraphAt(0, 0, withAlpha, 1), 0);
  AlphaTest t = Applied();
  EXPECT_EQ(t.enable, 1u);
  EXPECT_EQ(t.function, static_cast<DWORD>(D3DCMP_GREATER));
  EXPECT_EQ(t.reference, 16u);
  EXPECT_EQ(t.blending, 1u);
  // Alphas 15 and 16 are left out, 17 and 18 drawn.
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  EXPECT_EQ(screen[0] & 0xFFFFFF, 0u);
  EXPECT_EQ(screen[1] & 0xFFFFFF, 0u);
  EXPECT_NE(screen[2] & 0xFFFFFF, 0u);
  EXPECT_NE(screen[3] & 0xFFFFFF, 0u);
  Gfx_SetDrawMode(1);
  ASSERT_EQ(Gfx_DrawGraphAt(10, 0, withKey, 1), 0);
  t = Applied();
  EXPECT_EQ(t.enable, 1u) << "smoothed at whole pixels, a keyed graph is tested";
  EXPECT_EQ(t.reference, 16u);
  EXPECT_EQ(t.blending, 0u);
  ASSERT_EQ(Gfx_DrawGraphAtF(20.5f, 0.0f, withKey, 1), 0);
  t = Applied();
  EXPECT_EQ(t.blending, 1u) << "smoothed between pixels, its alpha blends";
  EXPECT_EQ(t.reference, 0u);
}

// A hard wipe tests the blend value itself (added to the factor's alpha of 0) against its border,
// with no blending, whether it is drawn alpha-blended or with no blend mode at all: pixels from the
// border on show the graph, the others are left out.
TEST_F(D3D9BlendDescCase, AHardWipeShowsTheGraphFromItsBorderOnAlsoWithoutABlendMode) {
  ASSERT_TRUE(Start());
  Image picture(8, 8), blend(8, 8, true);
  picture.Fill([](int, int) { return 0xFF30A050u; });
  blend.Fill([](int x, int) { return static_cast<uint32_t>(x * 32) << 24 | 0xFFFFFFu; });
  const int graph = Gfx_CreateGraphFromImage(&picture.image, nullptr, 0, nullptr);
  const int blendGraph = Gfx_CreateGraphFromImage(&blend.image, nullptr, 0, nullptr);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  struct Case {
    int mode, border, range;
  };
  // Blend values 0, 32, ... 224 across the graph.
  constexpr Case kCases[] = {{1, 100, 0}, {0, 100, 0}, {0, 128, 1}, {0, 0, 1}, {0, 224, 0}};
  int x0 = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", border " << c.border << ", range " << c.range);
    Gfx_SetBlendMode(c.mode, 255);
    Gfx_DrawGraphWithBlendGraph(x0, 0, graph, 0, blendGraph, c.border, c.range);
    const AlphaTest t = Applied();
    EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_ADD));
    EXPECT_EQ(t.enable, 1u);
    EXPECT_EQ(t.function, static_cast<DWORD>(D3DCMP_GREATEREQUAL));
    EXPECT_EQ(t.reference, static_cast<DWORD>(c.border));
    EXPECT_EQ(t.blending, 0u);
    const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(screen[static_cast<size_t>(4) * kW + x0 + x] & 0xFFFFFF, x * 32 >= c.border ? 0x30A050u : 0u) << x;
    x0 += 10;
  }
  Gfx_SetBlendMode(0, 255);
}

// Without blend operations an untextured draw in mode 3 keeps row 3 (inverse destination colour,
// zero) and passes the diffuse colour and alpha through its own one-stage program.
TEST_F(D3D9BlendDescCase, ModeThreeWithoutBlendOperationsInvertsThroughRowThree) {
  ASSERT_TRUE(Start());
  const int saved = D3D9Backend.blendOp;
  D3D9Backend.blendOp = 0;
  D3D9Settings.shadersOffForTesting = 1;
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawFilledBox(0, 0, 8, 8, MakeColorCode(0x20, 0x60, 0xA0));
  Gfx_SetBlendMode(3, 255);
  Gfx_DrawFilledBox(0, 0, 8, 8, MakeColorCode(255, 255, 255));
  FlushVertexBatch(0);
  EXPECT_EQ(State(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_INVDESTCOLOR));
  EXPECT_EQ(State(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
  EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG2));
  EXPECT_EQ(StageState(0, D3DTSS_ALPHAARG2), static_cast<DWORD>(D3DTA_DIFFUSE));
  EXPECT_EQ(StageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG1));
  EXPECT_EQ(StageState(0, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_DIFFUSE));
  EXPECT_EQ(StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  EXPECT_EQ(screen[static_cast<size_t>(4) * kW + 4] & 0xFFFFFF, 0xDF9F5Fu) << "white over the background, inverted";
  D3D9Backend.blendOp = saved;
}

// A caller's description (the mask and model code set one) lasts until the next library draw,
// which derives everything again; where only the textures it replaced are to be put back, that is
// all that is sent, once.
TEST_F(D3D9BlendDescCase, ACallersDescriptionGivesWayToTheDrawStateAtTheNextDraw) {
  ASSERT_TRUE(Start());
  Image first(8, 8), second(8, 8);
  first.Fill([](int, int) { return 0xFF203040u; });
  second.Fill([](int, int) { return 0xFF506070u; });
  const int a = Gfx_CreateGraphFromImage(&first.image, nullptr, 0, nullptr);
  const int b = Gfx_CreateGraphFromImage(&second.image, nullptr, 0, nullptr);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  ASSERT_EQ(Gfx_DrawGraphAt(0, 0, a, 0), 0);
  FlushVertexBatch(0);
  const intptr_t own = reinterpret_cast<intptr_t>(Graphics_D3D9_DrawState.texture);
  // A description that puts the other graph's texture on stage 0.
  ASSERT_EQ(Gfx_DrawGraphAt(20, 0, b, 0), 0);
  FlushVertexBatch(0);
  D3D9BlendDesc desc = Graphics_D3D9_StateCache.applied;
  ASSERT_EQ(Gfx_DrawGraphAt(0, 0, a, 0), 0);
  FlushVertexBatch(0);
  Graphics_D3D9_StateCache_SetUserBlend(&desc, 1, 0, 0);
  EXPECT_NE(Graphics_D3D9_StateCache.applied.stages[0].texture, own);
  Graphics_D3D9_DrawState.reselect = 0;
  EXPECT_EQ(Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache.applied.stages[0].texture, own) << "the replaced texture is bound again";
  EXPECT_EQ(Graphics_D3D9_DrawState.userDesc, 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1), -1) << "nothing more to do";
  // Through a library draw: the graph shows its own pixels.
  Graphics_D3D9_StateCache_SetUserBlend(&desc, 1, 0, 0);
  ASSERT_EQ(Gfx_DrawGraphAt(40, 0, a, 0), 0);
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  EXPECT_EQ(screen[static_cast<size_t>(4) * kW + 44] & 0xFFFFFF, 0x203040u);
}

// A caller's description of handles, applied with handles resolved: a graph's stage samples the
// graph's texture, a shadow map's stage (8, as the models give it) the map's depth texture, and a
// handle of nothing leaves its stage empty.
TEST_F(D3D9BlendDescCase, ACallersHandlesBindTheTexturesTheyName) {
  ASSERT_TRUE(Start());
  Image picture(8, 8);
  picture.Fill([](int, int) { return 0xFF203040u; });
  const int graph = Gfx_CreateGraphFromImage(&picture.image, nullptr, 0, nullptr);
  ASSERT_GT(graph, 0);
  const int gone = Gfx_CreateGraphFromImage(&picture.image, nullptr, 0, nullptr);
  ASSERT_EQ(Gfx_DeleteGraph(gone), 0);
  const int flag = D3D9Backend.textureFormats[kShadowMapIntegerFormat] ? 0 : 1;
  const int map = Gfx_MakeShadowMap(32, 16, flag, flag);
  ASSERT_GT(map, 0) << "the device has no shadow-map format";
  const GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  ASSERT_NE(entry, nullptr);
  struct Stage {
    int stage;
    int handle;
    const void* texture;
  } const stages[] = {
      {0, graph, Graphics_D3D9_TileTexture(&entry->origImage->tiles[0])},
      {1, gone, nullptr},
      {8, map, Graphics_D3D9_ShadowMapTexture(map)},
  };
  D3D9BlendDesc desc = Graphics_D3D9_StateCache.applied;
  desc.stageCount = 11;
  for (D3D9StageRecord& s : desc.stages) s.texture = 0;
  for (const Stage& s : stages) desc.stages[s.stage].texture = s.handle;
  FlushVertexBatch(0);
  Graphics_D3D9_StateCache_SetUserBlend(&desc, 1, 1, 1);
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.stage);
    ASSERT_NE(s.stage == 1, s.texture != nullptr);
    IDirect3DBaseTexture9* bound = nullptr;
    D3D9Api.device->GetTexture(static_cast<DWORD>(s.stage), &bound);
    EXPECT_EQ(static_cast<const void*>(bound), s.texture);
    EXPECT_EQ(reinterpret_cast<const void*>(Graphics_D3D9_StateCache.applied.stages[s.stage].texture), s.texture);
    if (bound) bound->Release();
  }
  DeleteHandle(map);
  Gfx_DeleteGraph(graph);
}

// A derivation of more stages than the one before gives every stage of the new count the
// anisotropy set for all samplers, also the stages past the four it reached before.
TEST_F(D3D9BlendDescCase, MoreStagesTakeTheAnisotropyOfAllSamplers) {
  ASSERT_TRUE(Start());
  if (D3D9Backend.maxAnisotropy < 2) GTEST_SKIP() << "the device has no anisotropy to set";
  const int anisotropy = D3D9Backend.maxAnisotropy < 8 ? D3D9Backend.maxAnisotropy : 8;
  Image picture(8, 8);
  picture.Fill([](int, int) { return 0xFF203040u; });
  const int graph = Gfx_CreateGraphFromImage(&picture.image, nullptr, 0, nullptr);
  ASSERT_GT(graph, 0);
  IDirect3DTexture9* texture = Graphics_D3D9_TileTexture(&Gfx_FindGraphEntry(graph, 0)->origImage->tiles[0]);
  ASSERT_NE(texture, nullptr);
  FlushVertexBatch(0);
  D3D9DrawStateRecord& state = Graphics_D3D9_DrawState;
  const D3D9DrawStateRecord saved = state;
  // An untextured derivation of few stages, then the anisotropy for all samplers.
  state.texture = state.blendTexture = nullptr;
  state.blendMode = 0;
  state.reselect = 1;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1), 0);
  ASSERT_LE(Graphics_D3D9_StateCache.applied.stageCount, 4);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(anisotropy, -1), 0);
  // A cross-fade in a mode of the fourth variant: a program of more than four stages.
  state.texture = state.blendTexture = texture;
  state.blendKind = 0;
  state.blendRatio = 128;
  state.blendMode = 12;
  state.reselect = 1;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 0), 0);
  const int stages = Graphics_D3D9_StateCache.applied.stageCount;
  ASSERT_GT(stages, 4);
  for (int i = 0; i < stages; ++i) {
    DWORD value = 0;
    D3D9Api.device->GetSamplerState(static_cast<DWORD>(i), D3DSAMP_MAXANISOTROPY, &value);
    EXPECT_EQ(value, static_cast<DWORD>(anisotropy)) << "sampler " << i;
  }
  state = saved;
  state.reselect = 1;
  Gfx_DeleteGraph(graph);
}

// The stage after a program's last one is disabled and keeps the coordinate index it had; so are
// the stages between the program's and a shadow map's, which keep their arguments too.
TEST_F(D3D9BlendDescCase, StagesPastTheProgramAreDisabledAndOtherwiseLeft) {
  ASSERT_TRUE(Start());
  Image picture(8, 8);
  picture.Fill([](int, int) { return 0xFF203040u; });
  const int graph = Gfx_CreateGraphFromImage(&picture.image, nullptr, 0, nullptr);
  ASSERT_GT(graph, 0);
  IDirect3DTexture9* texture = Graphics_D3D9_TileTexture(&Gfx_FindGraphEntry(graph, 0)->origImage->tiles[0]);
  ASSERT_NE(texture, nullptr);
  FlushVertexBatch(0);
  ASSERT_EQ(Graphics_D3D9_StateCache_ResetBase(), 0);  // stages 0 to 3 read coordinates 0, 1, 1, 0
  D3D9DrawStateRecord& state = Graphics_D3D9_DrawState;
  const D3D9DrawStateRecord saved = state;
  // A texture with a blend graph of kind 2: a program of a few stages, and one disabled after them.
  state.texture = state.blendTexture = texture;
  state.blendKind = 2;
  state.blendMode = 0;
  state.reselect = 1;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 0), 0);
  const int next = Graphics_D3D9_StateCache.applied.stageCount - 1;
  ASSERT_GE(next, 2);
  ASSERT_LE(next, 3);
  const DWORD resetIndex[4] = {0, 1, 1, 0};
  EXPECT_EQ(StageState(static_cast<DWORD>(next), D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
  EXPECT_EQ(StageState(static_cast<DWORD>(next), D3DTSS_TEXCOORDINDEX), resetIndex[next]);

  const int flag = D3D9Backend.textureFormats[kShadowMapIntegerFormat] ? 0 : 1;
  const int map = Gfx_MakeShadowMap(32, 16, flag, flag);
  ASSERT_GT(map, 0) << "the device has no shadow-map format";
  ASSERT_EQ(D3D9Api.device->SetTextureStageState(5, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
  ShadowMapUse.slots[0] = map;
  ShadowMapUse.useCount = 1;
  state.reselect = 1;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache.applied.stageCount, 9);
  EXPECT_EQ(StageState(5, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
  EXPECT_EQ(StageState(5, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_TEXTURE)) << "left as it was";
  IDirect3DBaseTexture9* bound = nullptr;
  D3D9Api.device->GetTexture(8, &bound);
  EXPECT_EQ(static_cast<void*>(bound), static_cast<void*>(Graphics_D3D9_ShadowMapTexture(map)));
  if (bound) bound->Release();
  ShadowMapUse = ShadowMapUseState{};
  state = saved;
  state.reselect = 1;
  DeleteHandle(map);
  Gfx_DeleteGraph(graph);
}

}  // namespace
