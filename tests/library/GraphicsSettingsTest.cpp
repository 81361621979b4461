// Draw settings: clamping and the no-change rule, the draw area, the reset to the defaults, the
// snapshot pair, the screen mode before the start, and the small shared routines and queries.
#include <gtest/gtest.h>

#include <cmath>

#include "VdGraphicsBackend.h"
#include "VdD3D11Api.h"
#include "VdD3D11StateCache.h"
#include "VdFont.h"
#include "GraphicsTestSupport.h"
#include "VdBase.h"
#include "LogCapture.h"
#include "VdSystemWin.h"
#include "VdWindow.h"

namespace VD_UNITY_ID {

using namespace gfxtest;

// Many settings live twice, in GraphicsState.draw and in the software renderer's MemImgDrawState.
// The tests read both directly, because a setter that updates one and not the other would leave
// drawing out of step with the queries.
class GraphicsSettingsTest : public GraphicsFixture {};

TEST_F(GraphicsSettingsTest, SettersClampAndReachTheSoftwareDrawState) {
  ASSERT_EQ(Gfx_SetBlendMode(1, 300), 0);
  int mode = 0, param = 0;
  Gfx_GetBlendMode(&mode, &param);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(param, 255);
  EXPECT_EQ(MemImgDrawState.BlendMode, 1);
  EXPECT_EQ(MemImgDrawState.BlendParam, 255);

  ASSERT_EQ(Gfx_SetDrawBrightness(-5, 128, 999), 0);
  EXPECT_EQ(GraphicsState.draw.brightRed, 0);
  EXPECT_EQ(GraphicsState.draw.brightGreen, 128);
  EXPECT_EQ(GraphicsState.draw.brightBlue, 255);
  // The clamped 0, 128 and 255 are packed with red highest and blue lowest, giving 0x0080FF.
  EXPECT_EQ(MemImgDrawState.BrightColor, 0x0080FFu);

  // A repeated call changes nothing, not even the settings-changed flag.
  GraphicsState.settingsChanged = 0;
  // The repeats pass the values as they were stored after clamping, 255 and 0, 128, 255, not the
  // 300, -5 and 999 of the first calls.
  EXPECT_EQ(Gfx_SetBlendMode(1, 255), 0);
  EXPECT_EQ(Gfx_SetDrawBrightness(0, 128, 255), 0);
  EXPECT_EQ(GraphicsState.settingsChanged, 0);

  ASSERT_EQ(Gfx_SetAlphaTest(2, -3), 0);
  EXPECT_EQ(GraphicsState.draw.alphaTestRef, 0);

  Gfx_SetDrawAddColor(300, -2, 7);  // stored as given
  int r, g, b;
  Gfx_GetDrawAddColor(&r, &g, &b);
  EXPECT_EQ(r, 300);
  EXPECT_EQ(g, -2);
  EXPECT_EQ(b, 7);
}

TEST_F(GraphicsSettingsTest, TextureAddressForAllOrOneSamplerAndNoneBeyond) {
  // Sampler -1 means the whole set of samplers.
  ASSERT_EQ(Gfx_SetTextureAddressUV(1, 2, -1), 0);
  for (int i = 0; i < kSamplerCount; ++i) {
    EXPECT_EQ(GraphicsState.draw.textureAddressU[i], 1);
    EXPECT_EQ(GraphicsState.draw.textureAddressV[i], 2);
  }
  // Sampler 16 is one past the last. The call still answers 0, so the unchanged value in sampler
  // 15 is what shows that it did nothing.
  ASSERT_EQ(Gfx_SetTextureAddressUV(4, 4, 16), 0);
  EXPECT_EQ(GraphicsState.draw.textureAddressU[15], 1);
  ASSERT_EQ(Gfx_SetTextureAddressUV(4, 5, 15), 0);
  EXPECT_EQ(GraphicsState.draw.textureAddressV[15], 5);
  // The neighbour keeps the 2 from the first call, so a single index writes a single sampler.
  EXPECT_EQ(GraphicsState.draw.textureAddressV[14], 2);
}

TEST_F(GraphicsSettingsTest, DrawAreaIsOrderedClippedAndMayBeEmpty) {
  struct Case {
    PixelRect in, out;
    int empty;
  };
  // The first rectangle has its corners swapped into order and the second is cut to the screen.
  // The third lies to the right of the screen, so both its side edges land on kWidth and leave no
  // width; the fourth has no width from the start. These results need kWidth and kHeight to lie
  // between 40 and 100.
  const Case cases[] = {
      {{40, 40, 20, 20}, {20, 20, 40, 40}, 0},
      {{-10, -10, 100, 100}, {0, 0, kWidth, kHeight}, 0},
      {{100, 10, 200, 20}, {kWidth, 10, kWidth, 20}, 1},
      {{5, 5, 5, 30}, {5, 5, 5, 30}, 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Gfx_SetDrawArea(c.in.left, c.in.top, c.in.right, c.in.bottom), 0);
    PixelRect area;
    Gfx_GetDrawArea(&area);
    EXPECT_EQ(area.left, c.out.left);
    EXPECT_EQ(area.top, c.out.top);
    EXPECT_EQ(area.right, c.out.right);
    EXPECT_EQ(area.bottom, c.out.bottom);
    // An empty area is accepted with 0, so this flag, not the return value, tells that there is
    // nothing to draw into.
    EXPECT_EQ(GraphicsState.draw.drawAreaEmpty, c.empty);
    // The software clip follows at once, before anything is drawn.
    EXPECT_EQ(MemImgDrawState.ClipRect.right, c.out.right);
  }
}

TEST_F(GraphicsSettingsTest, ResetPutsEveryDrawSettingBack) {
  Gfx_SetBlendMode(2, 100);
  Gfx_SetDrawBrightness(10, 20, 30);
  Gfx_SetDrawArea(1, 2, 3, 4);
  Gfx_SetDrawMode(1);
  Gfx_SetTextureAddressUV(1, 1, -1);
  const int target = MakeTargetGraph(10, 10);
  // Drawing now goes to a 10 by 10 graph, so the reset has to bring back the target as well as an
  // area of the full screen size.
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  ASSERT_EQ(Gfx_ResetDrawSettings(), 0);
  const GraphicsDrawSettings& d = GraphicsState.draw;
  EXPECT_EQ(d.blendMode, 0);
  EXPECT_EQ(d.blendParam, 0);
  // A brightness is at most 255, so the sum can reach 3 * 255 only when each of the three is 255.
  EXPECT_EQ(d.brightRed + d.brightGreen + d.brightBlue, 3 * 255);
  EXPECT_EQ(MemImgDrawState.BrightColor & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(MemImgDrawState.BlendMode, 0);
  EXPECT_EQ(d.drawMode, 0);
  // Sampler 7 stands for the set that the call with -1 changed to 1.
  EXPECT_EQ(d.textureAddressU[7], 3);
  EXPECT_EQ(d.blendGraph, -1);
  EXPECT_EQ(d.alphaTestMode, -1);
  EXPECT_EQ(d.drawPrepValue, 3);
  EXPECT_EQ(d.fogMode, 3);
  EXPECT_EQ(d.fogColor, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(d.fogEnd, 1500.0f);
  EXPECT_EQ(Gfx_GetDrawTarget(), kDrawTargetFront);
  // The software renderer draws through this pointer, so it must leave the graph's image and point
  // at the screen's again.
  EXPECT_EQ(GraphicsState.softDrawImage, &GraphicsState.screenImage);
  EXPECT_EQ(d.drawArea.left, 0);
  EXPECT_EQ(d.drawArea.right, kWidth);
  EXPECT_EQ(d.drawArea.bottom, kHeight);
  EXPECT_EQ(d.drawAreaEmpty, 0);
}

TEST_F(GraphicsSettingsTest, SnapshotRestoresBlendDrawModeTargetAndArea) {
  const int target = MakeTargetGraph(20, 20);
  Gfx_SetDrawTarget(target);
  Gfx_SetBlendMode(1, 99);
  Gfx_SetDrawMode(1);
  // The rectangle lies inside the 20 by 20 graph, so it is saved without being clipped.
  Gfx_SetDrawArea(2, 3, 12, 13);
  DrawSettingsSnapshot snapshot;
  ASSERT_EQ(Gfx_SaveDrawSettings(&snapshot), 0);
  // The target, blend and draw mode are changed here and the area has no setter call of its own,
  // yet it must read as it was saved once the target is back.
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_SetBlendMode(4, 0);
  Gfx_SetDrawMode(0);
  ASSERT_EQ(Gfx_RestoreDrawSettings(&snapshot), 0);
  EXPECT_EQ(Gfx_GetDrawTarget(), target);
  EXPECT_EQ(GraphicsState.draw.blendMode, 1);
  EXPECT_EQ(GraphicsState.draw.blendParam, 99);
  EXPECT_EQ(GraphicsState.draw.drawMode, 1);
  PixelRect area;
  Gfx_GetDrawArea(&area);
  EXPECT_EQ(area.left, 2);
  EXPECT_EQ(area.bottom, 13);
}

// The v-sync flag comes back from a snapshot before the start, or afterwards when the snapshot was
// taken with a device; the software-only request only before the start.
TEST_F(GraphicsSettingsTest, SnapshotGivesBackVSyncAndTheSoftwareRequestOnlyWhenAllowed) {
  struct Case {
    int started, hardware, takesVSync, takesRequest;
  };
  // A snapshot with hardware 1 asks for no software-only run, so the second case gives the request
  // back as 0 even though it is allowed. In the last case v-sync returns but the request does not.
  const Case cases[] = {{0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 0, 0}, {1, 1, 1, 0}};
  const int wasStarted = System.started;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "started " << c.started << " hardware " << c.hardware);
    DrawSettingsSnapshot snapshot;
    ASSERT_EQ(Gfx_SaveDrawSettings(&snapshot), 0);
    // The fields are set by hand so that both hardware values can be tried on the software
    // renderer. The two v-sync fields are opposites: waitVSync 0 comes back as noVSync 1.
    snapshot.hardware = c.hardware;
    snapshot.waitVSync = 0;
    GraphicsState.noVSync = 0;
    GraphicsState.softwareOnlyRequest = 0;
    // The flag is false to the real state just for the restore and is put right before the checks,
    // so the next save and the fixture's end see the true value.
    System.started = c.started;
    Gfx_RestoreDrawSettings(&snapshot);
    System.started = wasStarted;
    EXPECT_EQ(GraphicsState.noVSync, c.takesVSync);
    EXPECT_EQ(GraphicsState.softwareOnlyRequest, c.takesRequest && !c.hardware ? 1 : 0);
  }
  // These globals outlive the test and would carry over into later ones.
  GraphicsState.noVSync = 0;
  GraphicsState.softwareOnlyRequest = 0;
}

TEST_F(GraphicsSettingsTest, DrawTargetChangeSetsUpTheDefaultCamera) {
  const int target = MakeTargetGraph(640, 480);
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  const GraphicsDrawSettings& d = GraphicsState.draw;
  // The camera looks at the middle of the target from where a 60 degree view just spans its
  // height: 240 / tan(30 degrees) = 415.692. The near plane is a tenth of that distance, 41.5692,
  // and the far plane lies 20000 beyond it, at 20415.692.
  EXPECT_DOUBLE_EQ(d.cameraPosition[0], 320.0);
  EXPECT_DOUBLE_EQ(d.cameraPosition[1], 240.0);
  EXPECT_NEAR(d.cameraPosition[2], -415.692, 1e-3);
  EXPECT_NEAR(d.nearZ, 41.5692, 1e-4);
  EXPECT_NEAR(d.farZ, 20415.692, 1e-3);
  EXPECT_DOUBLE_EQ(d.fieldOfView, 1.0471975803375244);
}

// The software renderer has no render-target slots: slot 0 too is refused and the target stays.
TEST_F(GraphicsSettingsTest, TheSoftwareRendererRefusesEveryRenderTargetSlot) {
  const int target = MakeTargetGraph(32, 32);
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  for (int slot : {0, 1}) {
    EXPECT_EQ(Gfx_SetRenderTargetSlot(slot, target, 0, 0), -1) << slot;
    // Slot 0 is read after both refusals, as a refused slot 1 must not disturb it either.
    EXPECT_EQ(GraphicsState.draw.slots[0].target, kDrawTargetBack) << slot;
  }
}

TEST_F(GraphicsSettingsTest, TransparentColourAndDefaultsAreStoredAsTheirSettersSay) {
  int r, g, b;
  ASSERT_EQ(Gfx_GetTransparentColor(&r, &g, &b), 0);
  EXPECT_EQ((r << 16) | (g << 8) | b, 0xFF00FF);
  // A component keeps its low 8 bits: 0x112 becomes 0x12, where a brightness would be clamped to
  // 255.
  Gfx_SetTransparentColor(0x112, 0x34, 0x56);
  Gfx_GetTransparentColor(&r, &g, &b);
  EXPECT_EQ(r, 0x12);
  EXPECT_EQ(g, 0x34);
  Gfx_SetLoadDefaultA(0);
  Gfx_SetLoadDefaultC(1);
  // Both defaults are stored inverted, so switching one off stores a 1 and switching one on stores
  // a 0.
  EXPECT_EQ(GraphicsState.defaults.noSeparateAlpha, 1);
  EXPECT_EQ(GraphicsState.defaults.noColorKeying, 0);
  GraphCreateParams params;
  Gfx_FillCreateParamsFromDefaults(&params);
  EXPECT_EQ(params.transparentColor, 0x123456u);
  EXPECT_EQ(params.noSeparateAlpha, 1);
  EXPECT_EQ(params.alphaTest, 1);
}

TEST_F(GraphicsSettingsTest, QueriesOfTheRunningScreen) {
  int w = 0, h = 0;
  ASSERT_EQ(Gfx_GetGraphSize(kDrawTargetBack, &w, &h), 0);
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  EXPECT_EQ(Gfx_GetGraphSize(99, &w, &h), -1);
  // Column kWidth is the first one past the right edge, as columns count from 0.
  EXPECT_EQ(Gfx_ReadPixel(kWidth, 0), -1);
  EXPECT_EQ(Gfx_ReadPixel(0, -1), -1);
  EXPECT_EQ(Gfx_QueryShaderModel(), 0);
  EXPECT_EQ(Gfx_GetColorBitDepth(), 32);
}

// ---- before the start ------------------------------------------------------------------------

class GraphicsNotStartedTest : public ::testing::Test {
 protected:
  // This runs even when an ASSERT ends a test early, so the clean-up does not hang on a test
  // reaching its last line.
  void TearDown() override { Gfx_EndSoftwareForTesting(); }
};

TEST_F(GraphicsNotStartedTest, ScreenModeIsCheckedAndStoredBeforeTheStart) {
  int w = 0, h = 0;
  // Before the start the screen size and depth answer with the default mode, 640 by 480 at 16
  // bits, while Gfx_GetScreenState further down reads the fields of a draw screen that does not
  // exist yet.
  Gfx_GetScreenSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(Gfx_GetColorBitDepth(), 16);
  // The draw screen's own fields, as stored: nothing yet.
  int bits = -1;
  // The outputs start at -1 so that the zeros expected below must have been written by the call.
  w = h = -1;
  ASSERT_EQ(Gfx_GetScreenState(&w, &h, &bits), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(bits, 0);
  ASSERT_EQ(Gfx_GetGraphSize(kDrawTargetBack, &w, &h), 0);
  EXPECT_EQ(w, 0);  // the draw screen itself has no size yet

  // A depth of 24 and a width of 0 are refused, but the depth of 0 in the next accepted call is
  // allowed and reads back as 16.
  EXPECT_EQ(Gfx_SetGraphMode(800, 600, 24, 0), -1);
  EXPECT_EQ(Gfx_SetGraphMode(0, 480, 16, 0), -1);
  ASSERT_EQ(Gfx_SetGraphMode(800, 600, 0, 60), 0);
  Gfx_GetScreenSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(Gfx_GetColorBitDepth(), 16);
  // Small-screen emulation answers a fixed 320 by 240, not half of 800 by 600, and it outlasts the
  // later change to 1024 by 768.
  ASSERT_EQ(Gfx_SetSmallScreenEmulation(1), 0);
  Gfx_GetScreenSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  ASSERT_EQ(Gfx_SetGraphMode(1024, 768, 32, 0), 0);
  Gfx_GetScreenSize(&w, &h);
  EXPECT_EQ(w, 320);

  EXPECT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), -1);
  EXPECT_EQ(Gfx_DrawGraphAt(0, 0, 1, 0), -1);
  // Its answer is that of deleting the shadow maps, whose handle type is not there yet either.
  EXPECT_EQ(Gfx_DeleteAllGraphs(), -1);
  // The answer before the start is 1 unless software has been requested, so it does not mean that
  // a device exists.
  EXPECT_EQ(Gfx_IsHardwareRendering(), 1);
  GraphicsState.softwareOnlyRequest = 1;
  EXPECT_EQ(Gfx_IsHardwareRendering(), 0);
}

// In full screen the new mode goes to a screen-mode change at once, which before the start stores
// nothing more and only logs its beginning.
TEST_F(GraphicsNotStartedTest, AFullScreenResolutionModeBeforeTheStartRunsTheScreenModeChange) {
  // The capture has to be in place before the call whose message it is to catch.
  vdtest::LogCapture log;
  const int kept = GraphicsState.fullScreenResolutionModeRequested;
  ASSERT_EQ(Win_IsWindowMode(), 0);
  // Mode 1 or 2 is picked to differ from the stored one, so the call is a real change whatever
  // value it finds.
  EXPECT_EQ(Gfx_SetFullScreenResolutionMode(kept == 2 ? 1 : 2), 0);
  EXPECT_NE(log.Text().find("画面モード変更処理を開始します"), std::string::npos);
  // The flag must be down again once the call returns, although the change could not go through.
  EXPECT_EQ(GraphicsState.screenModeChanging, 0);
  Gfx_SetFullScreenResolutionMode(kept);
}

// The end of the graphics system always ends the font module, also when the graphics system never
// started, so that no font handle outlives it.
TEST_F(GraphicsNotStartedTest, TheEndWithoutAStartStillEndsTheFonts) {
  // The font module is started by itself, which registers its handle type without the graphics
  // system.
  ASSERT_EQ(Font_InitModule(), 0);
  EXPECT_EQ(Gfx_ShutdownGraphicsSystem(), 0);
  EXPECT_EQ(FontModule.initialised, 0);
  EXPECT_EQ(HandleTables[HandleType_Font].registered, 0);
}

// ---- back-end layer ----------------------------------------------------------------------------

TEST(GraphicsBackendTest, SoftwareKindAnswersZeroAndDirect3DBranchesFailCleanly) {
  // The back-end kind is a global, so the test switches it by hand and ends by setting software
  // again. The checks are EXPECTs, which carry on after a failure and so reach that last line.
  GraphicsBackendKind = kBackendSoftware;
  EXPECT_EQ(GfxBackend_DrawFilledBox(0, 0, 1, 1, 0), 0);
  // With the software kind a null graph is no error, because the answer comes before the graph is
  // needed.
  EXPECT_EQ(GfxBackend_FillGraph(nullptr, 1, 2, 3, 4), 0);
  EXPECT_EQ(GfxBackend_IsDeviceReady(), 0);
  EXPECT_EQ(GfxBackend_AfterSetDrawScreen(kDrawTargetBack), 0);
  // The kind is looked at before the graph: no graph is looked for at all.
  const PixelRect source{0, 0, 1, 1};
  EXPECT_EQ(GfxBackend_BltImageToGraph(&source, 0, 0, -1, nullptr, nullptr, 0, 1, 0), 0);
  GraphicsBackendKind = kBackendD3D11;
  // Without a device, drawing answers -1, while the settings and release calls below answer 0.
  EXPECT_EQ(GfxBackend_DrawGraph(0, 0, 0, 0, nullptr, nullptr, 0, 1), -1);
  // Here 0 means no, not success.
  EXPECT_EQ(GfxBackend_CanBeDrawTarget(-2, nullptr), 0);
  EXPECT_EQ(GfxBackend_SetMaxAnisotropy(4), 0);
  EXPECT_EQ(GfxBackend_ReleaseTempResources(), 0);
  GraphicsBackendKind = kBackendD3D9;
  EXPECT_EQ(GfxBackend_ReleaseShaderConstBuffer(nullptr), -1);
  EXPECT_EQ(GfxBackend_SetDialogBoxMode(1), 0);
  GraphicsBackendKind = kBackendSoftware;
}

// The Direct3D 11 settings start writes its default state descriptions also before a device
// exists; only sending them waits for one.
TEST(GraphicsBackendTest, Direct3D11DefaultsAreWrittenWithoutADevice) {
  ASSERT_EQ(D3D11Api.device, nullptr);
  // The descriptions are cleared first, so values left by an earlier test cannot satisfy the
  // checks. Sampler 3 is the one sampler looked at.
  Graphics_D3D11_StateCache.samplerDesc[3] = {};
  Graphics_D3D11_StateCache.rasterizerDesc = {};
  Graphics_D3D11_StateCache.depthDesc = {};
  // The draw settings are shared state, so they are copied before the settings start and put back
  // after it, ahead of the checks.
  const GraphicsDrawSettings kept = GraphicsState.draw;
  GraphicsBackendKind = kBackendD3D11;
  GfxBackend_InitSettings();
  GraphicsBackendKind = kBackendSoftware;
  GraphicsState.draw = kept;
  const D3D11_SAMPLER_DESC& sampler = Graphics_D3D11_StateCache.samplerDesc[3];
  // Clamp has the value 3 in Direct3D 11, the same number that a reset stores as the texture
  // address.
  EXPECT_EQ(sampler.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
  EXPECT_EQ(sampler.Filter, D3D11_FILTER_MIN_MAG_MIP_POINT);
  EXPECT_EQ(sampler.MaxAnisotropy, 16u);
  EXPECT_EQ(Graphics_D3D11_StateCache.rasterizerDesc.FillMode, D3D11_FILL_SOLID);
  EXPECT_EQ(Graphics_D3D11_StateCache.rasterizerDesc.CullMode, D3D11_CULL_NONE);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthDesc.DepthFunc, D3D11_COMPARISON_LESS_EQUAL);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthDesc.StencilReadMask, 0xFF);
}

// Direct3D 11 runs only at feature level 11_0 or 11_1, so it answers shader model 5.0 whatever
// level the call layer last recorded.
TEST(GraphicsBackendTest, Direct3D11AnswersShaderModelFive) {
  struct Case {
    D3D_FEATURE_LEVEL level;
    int model;
  };
  // Level 0 stands for nothing recorded yet. Level 10_0 would mean shader model 4.0 if the
  // recorded level were consulted. The answer is the model times 100, so 5.0 is 500.
  const Case cases[] = {
      {static_cast<D3D_FEATURE_LEVEL>(0), 500}, {D3D_FEATURE_LEVEL_10_0, 500}, {D3D_FEATURE_LEVEL_11_0, 500},
      {D3D_FEATURE_LEVEL_11_1, 500},
  };
  // The recorded level is global and is put back after the loop.
  const D3D_FEATURE_LEVEL kept = D3D11Api.featureLevel;
  GraphicsBackendKind = kBackendD3D11;
  for (const Case& c : cases) {
    D3D11Api.featureLevel = c.level;
    EXPECT_EQ(GfxBackend_QueryShaderModel(), c.model) << std::hex << c.level;
  }
  D3D11Api.featureLevel = kept;
  GraphicsBackendKind = kBackendSoftware;
}

// ---- utility routines and the colour-format table --------------------------------------------------

TEST(GraphicsUtilityTest, IntersectRectClampsEachEdgeIntoTheClip) {
  const PixelRect clip{0, 0, 640, 480};
  // Right and bottom lie before left and top. The edges are not swapped: right and bottom are
  // raised from 10 to 50, which leaves an empty rectangle at (50, 50).
  PixelRect a{50, 50, 10, 10};
  Gfx_IntersectRect(&a, &clip);
  EXPECT_EQ(a.left, 50);
  EXPECT_EQ(a.right, 50);
  EXPECT_EQ(a.bottom, 50);
  PixelRect b{-20, -20, 700, 500};
  Gfx_IntersectRect(&b, &clip);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.right, 640);
  EXPECT_EQ(b.bottom, 480);
}

TEST(GraphicsUtilityTest, WorkBuffersGrowOnlyAndRefuseABadIndex) {
  EXPECT_EQ(Gfx_GrowWorkBuffer(3, 100), -1);
  ASSERT_EQ(Gfx_GrowWorkBuffer(1, 100), 0);
  void* first = Gfx_GetWorkBuffer(1);
  ASSERT_NE(first, nullptr);
  // A smaller request must leave the buffer where it is, so a pointer fetched earlier stays good.
  // The test promises nothing of the kind for a larger request.
  ASSERT_EQ(Gfx_GrowWorkBuffer(1, 50), 0);
  EXPECT_EQ(Gfx_GetWorkBuffer(1), first);
  Gfx_FreeWorkBuffers();
  // After the free a buffer reads as null, so it has to be grown again before use.
  EXPECT_EQ(Gfx_GetWorkBuffer(1), nullptr);
}

TEST(GraphicsUtilityTest, TableSineAndCosine) {
  // The table must be filled before the first look-up, and no fixture here does it.
  InitSineTable();
  // The start values are the opposite of the right answers, so the look-up has to write both.
  float s = 1, c = 0;
  Gfx_TableSinCos(0.0f, &s, &c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
  // Minus a quarter turn checks that negative angles are brought into the table's range.
  Gfx_TableSinCos(-1.5707964f, &s, &c);
  EXPECT_NEAR(s, -1.0f, 1e-6);
  // The angle 10.5 is more than a full turn and must wrap: 10.5 - 6.2832 = 4.2168.
  Gfx_TableSinCos(10.5f, &s, &c);
  EXPECT_NEAR(s, std::sin(10.5f), 1e-6);
  EXPECT_NEAR(c, std::cos(10.5f), 1e-6);
  EXPECT_EQ(Gfx_WideStrLen(u""), 0);
  EXPECT_EQ(Gfx_WideStrLen(u"abc"), 3);
}

TEST(GraphicsUtilityTest, TextureFormatIndexFollowsTheRules) {
  struct Case {
    TextureFormatDesc desc;
    int index;
  };
  // The trailing arguments default to 0, so the short rows describe formats without a channel
  // layout, float flag or special kind.
  auto desc = [](int bits, int alpha, int test, int drawable, int channels = 0, int channelBits = 0, int isFloat = 0,
                 int kind = 0) {
    TextureFormatDesc d{};
    d.colorBits = static_cast<uint8_t>(bits);
    d.alphaChannel = static_cast<uint8_t>(alpha);
    d.alphaTest = static_cast<uint8_t>(test);
    d.drawable = static_cast<uint8_t>(drawable);
    d.channelCount = static_cast<uint8_t>(channels);
    d.channelBits = static_cast<uint8_t>(channelBits);
    d.isFloat = static_cast<uint8_t>(isFloat);
    d.formatKind = static_cast<uint8_t>(kind);
    return d;
  };
  // Each row pairs a description with its table index, and single fields move the result. At 32
  // bits, plain gives 7, an alpha channel 9, and a drawable format with alpha 37. A kind or a
  // channel layout outweighs the colour depth: kind 1 gives 12, one 8-bit channel 27, and one
  // 32-bit float channel 30.
  const Case cases[] = {
      {desc(16, 0, 0, 0), 6},          {desc(32, 0, 0, 0), 7},          {desc(16, 1, 0, 0), 8},
      {desc(32, 1, 0, 0), 9},          {desc(16, 0, 1, 0), 10},         {desc(32, 0, 0, 0, 0, 0, 0, 1), 12},
      {desc(32, 0, 0, 0, 0, 0, 0, 11), 22}, {desc(16, 0, 0, 1), 35},    {desc(32, 0, 0, 1), 36},
      {desc(32, 1, 0, 1), 37},         {desc(32, 0, 0, 0, 1, 8), 27},   {desc(32, 0, 0, 0, 1, 32, 1), 30},
      {desc(32, 0, 0, 1, 2, 16), 46},  {desc(32, 0, 0, 0, 2, 0), 32},   {desc(8, 1, 0, 0), 3},
      {desc(4, 0, 1, 0), 4},           {desc(32, 0, 0, 0, 0, 16), 24},
  };
  for (const Case& c : cases) EXPECT_EQ(Gfx_TextureFormatIndex(&c.desc), c.index);
  // An index outside the table gives null, so a caller must check before reading masks.
  EXPECT_EQ(Gfx_GetTextureColorFormatByIndex(49), nullptr);
  // Index 10 is the result for 16 bits with alpha test above. Its masks show five bits of red
  // under a single alpha bit.
  const ColorFormat* f = Gfx_GetTextureColorFormatByIndex(10);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->redMask, 0x7C00u);
  EXPECT_EQ(f->alphaMask, 0x8000u);
  // Here alpha fills the whole top byte, in contrast to the single bit of the format before.
  EXPECT_EQ(Gfx_GetTextureColorFormat(1, 0, 1, 0)->alphaMask, 0xFF000000u);
}

}  // namespace
