// Draw-target graphs beyond one plain texture: the depth formats of the three depth kinds, a
// graph's own depth buffer, and a multisampled graph whose drawing reaches its texture when the
// target moves on, when it is read and when it is filled.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Depth.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11Platform.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdMemory.h"
#include "library/LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kSide = 16;  // the graphs' size, unlike the screen's

// Live textures and views (state objects made by the draws stay until the end of the device).
int LiveResources() {
  int total = 0;
  for (int kind : {kD3D11Texture2D, kD3D11ShaderResourceView, kD3D11RenderTargetView, kD3D11DepthStencilView}) {
    total += D3D11Api.liveCounts[kind];
  }
  return total;
}

using D3D11DepthKinds = vdtest::D3D11Window;

// Each deeper kind takes its own format when the device has it, else the kind below's; the log
// names what each kind got.
TEST_F(D3D11DepthKinds, EachKindTakesItsFormatOrTheOneBelow) {
  struct Case {
    const char* refused;
    DXGI_FORMAT depth24, depth32;
    const char* line24;
    const char* line32;
  };
  const Case cases[] = {
      {nullptr, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D32_FLOAT, "24bit Zバッファフォーマットは DXGI_FORMAT_D24_UNORM_S8_UINT です",
       "32bit Zバッファフォーマットは DXGI_FORMAT_D32_FLOAT です"},
      {"Format:Depth24", DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D32_FLOAT, "24bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です",
       "32bit Zバッファフォーマットは DXGI_FORMAT_D32_FLOAT です"},
      {"Format:Depth32", DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT,
       "24bit Zバッファフォーマットは DXGI_FORMAT_D24_UNORM_S8_UINT です",
       "32bit Zバッファフォーマットは DXGI_FORMAT_D24_UNORM_S8_UINT です"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused ? c.refused : "nothing refused");
    vdtest::LogCapture log;
    D3D11Api_SetFailForTesting(c.refused);
    ASSERT_EQ(Graphics_D3D11_TryStart(), 0);
    D3D11Api_SetFailForTesting(nullptr);
    EXPECT_TRUE(log.Contains("16bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です"));
    EXPECT_TRUE(log.Contains(c.line24)) << log.Text();
    EXPECT_TRUE(log.Contains(c.line32)) << log.Text();
    EXPECT_EQ(Graphics_D3D11_DepthFormatsOfKind(0).depthView, DXGI_FORMAT_D16_UNORM);
    EXPECT_EQ(Graphics_D3D11_DepthFormatsOfKind(1).depthView, c.depth24);
    EXPECT_EQ(Graphics_D3D11_DepthFormatsOfKind(2).depthView, c.depth32);
    Graphics_D3D11_Terminate();
  }
}

class D3D11TargetGraph : public vdtest::D3D11Window {
 protected:
  D3D11TargetGraph() { ShareBackEnd(); }
  void SetUp() override {
    D3D11Window::SetUp();
    ASSERT_EQ(StartBackEnd(), 0);
    ASSERT_TRUE(vdtest::SetUpSubBackBuffer());
    GraphicsState.draw.drawDepth2D = 0.2f;
    ASSERT_EQ(Graphics_D3D11_SetDrawScreen(nullptr, nullptr), 0);
    liveAtStart_ = LiveResources();
  }

  void TearDown() override {
    Graphics_D3D11_FlushVertexBatch(0);
    vdtest::UseDepthTest(false);
    D3D11Window::TearDown();
  }

  // Makes the draw target with the depth request and samples the case asks for.
  bool Make(vdtest::D3D11TestGraph& graph, int depthKind, int samples) {
    graph.orig.drawableDepthFlag = depthKind >= 0 ? 1 : 0;
    graph.orig.drawableDepthKind = depthKind >= 0 ? depthKind : 0;
    graph.orig.multisampleCount = static_cast<uint8_t>(samples);
    return graph.Make(kSide, kSide, kSide, true);
  }

  // Makes the graph the draw screen over its whole size.
  void Target(vdtest::D3D11TestGraph& graph) {
    ASSERT_EQ(Graphics_D3D11_SetDrawScreen(&graph.entry, nullptr), 0);
    GraphicsState.draw.drawArea = {0, 0, kSide, kSide};
    ASSERT_EQ(Graphics_D3D11_SetDrawArea(), 0);
    GraphicsState.settingsChanged = 1;
  }

  // A red box at depth 0.2, then a blue one at 0.6 over part of it, depth-tested.
  void DrawNearThenFar() {
    vdtest::UseDepthTest(true);
    GraphicsState.draw.drawDepth2D = 0.2f;
    ASSERT_EQ(Graphics_D3D11_DrawFilledRect(2, 2, 10, 10, 0xFF0000), 0);
    Graphics_D3D11_FlushVertexBatch(0);
    GraphicsState.draw.drawDepth2D = 0.6f;
    ASSERT_EQ(Graphics_D3D11_DrawFilledRect(6, 6, 14, 14, 0x0000FF), 0);
    Graphics_D3D11_FlushVertexBatch(0);
  }

  // Red, green and blue of a texel of a BGRA texture read back.
  static std::vector<int> Rgb(const std::vector<uint8_t>& texels, int x, int y) {
    const uint8_t* p = &texels[(static_cast<size_t>(y) * kSide + x) * 4];
    return {p[2], p[1], p[0]};
  }

  int liveAtStart_ = 0;
};

// A graph that asks for a depth buffer of a kind gets one of that kind's format, draws with it as
// the draw screen, and gives everything back when released; a graph that asks for none and is
// not the screen's size draws without depth.
TEST_F(D3D11TargetGraph, AGraphWithItsOwnDepthBufferKeepsWhatIsNearerInFront) {
  ASSERT_FALSE(HasFailure());
  for (int kind = 0; kind <= 2; ++kind) {
    SCOPED_TRACE(kind);
    vdtest::D3D11TestGraph graph;
    ASSERT_TRUE(Make(graph, kind, 0));
    const Graphics_D3D11_TextureRecord* objects = D3D11Tile(&graph.tile);
    ASSERT_NE(objects->depthTexture, nullptr);
    ASSERT_NE(objects->depthView, nullptr);
    D3D11_TEXTURE2D_DESC desc{};
    objects->depthTexture->GetDesc(&desc);
    EXPECT_EQ(desc.Format, Graphics_D3D11_DepthFormatsOfKind(kind).texture);
    EXPECT_EQ(desc.Width, static_cast<UINT>(kSide));
    // Only the deeper kinds can be read back as a texture.
    EXPECT_EQ(objects->depthResourceView != nullptr, kind > 0);
    Target(graph);
    EXPECT_EQ(Graphics_D3D11_StateCache.depthView, objects->depthView);
    DrawNearThenFar();
    const std::vector<uint8_t> texels = vdtest::ReadGraphTexture(graph.Texture());
    EXPECT_EQ(Rgb(texels, 8, 8), (std::vector<int>{255, 0, 0})) << "the nearer box stays in front";
    EXPECT_EQ(Rgb(texels, 12, 12), (std::vector<int>{0, 0, 255}));
    ASSERT_EQ(Graphics_D3D11_SetDrawScreen(nullptr, &graph.entry), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.depthView, D3D11ScreenDepth.view);
    Graphics_D3D11_ReleaseOrigTexture(&graph.orig);
    EXPECT_EQ(LiveResources(), liveAtStart_);
  }
  vdtest::D3D11TestGraph plain;
  ASSERT_TRUE(Make(plain, -1, 0));
  EXPECT_EQ(D3D11Tile(&plain.tile)->depthTexture, nullptr);
  Target(plain);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, nullptr);
  ASSERT_EQ(Graphics_D3D11_SetDrawScreen(nullptr, &plain.entry), 0);
  Graphics_D3D11_ReleaseOrigTexture(&plain.orig);
}

// A multisampled graph draws into its multisample texture with a depth buffer of the same samples
// (the screen's has one sample); its texture shows the drawing once the target moves on, a read
// lock shows it while the graph is still the target, and a fill reaches it at once.
TEST_F(D3D11TargetGraph, AMultisampledGraphReachesItsTextureWhenTheTargetMovesOnOrItIsRead) {
  ASSERT_FALSE(HasFailure());
  vdtest::D3D11TestGraph graph;
  ASSERT_TRUE(Make(graph, -1, 4));
  const Graphics_D3D11_TextureRecord* objects = D3D11Tile(&graph.tile);
  ASSERT_NE(objects->multisampleTexture, nullptr);
  D3D11_TEXTURE2D_DESC desc{};
  objects->multisampleTexture->GetDesc(&desc);
  EXPECT_GT(desc.SampleDesc.Count, 1u);
  ASSERT_NE(objects->depthTexture, nullptr) << "the screen's depth buffer has other samples";
  D3D11_TEXTURE2D_DESC depth{};
  objects->depthTexture->GetDesc(&depth);
  EXPECT_EQ(depth.SampleDesc.Count, desc.SampleDesc.Count);

  Target(graph);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, objects->depthView);
  DrawNearThenFar();
  EXPECT_EQ(Rgb(vdtest::ReadGraphTexture(graph.Texture()), 8, 8), (std::vector<int>{0, 0, 0}))
      << "the drawing is in the multisample texture until it is resolved";
  ASSERT_EQ(Graphics_D3D11_SetDrawScreen(nullptr, &graph.entry), 0);
  std::vector<uint8_t> texels = vdtest::ReadGraphTexture(graph.Texture());
  EXPECT_EQ(Rgb(texels, 8, 8), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(Rgb(texels, 12, 12), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(Rgb(texels, 1, 1), (std::vector<int>{0, 0, 0}));

  // Drawn again while it stays the target, then read through the read lock.
  Target(graph);
  vdtest::UseDepthTest(false);
  ASSERT_EQ(Graphics_D3D11_DrawFilledRect(0, 0, 2, 2, 0x00FF00), 0);
  BASEIMAGE locked{};
  const PixelRect corner{0, 0, 2, 2};
  ASSERT_EQ(Graphics_D3D11_LockDrawTarget(&corner, &locked, &graph.entry, 0, 0, 0), 0);
  const uint8_t* p = static_cast<const uint8_t*>(locked.pixels);
  EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{0, 255, 0}));
  Graphics_D3D11_UnlockDrawTarget();
  ASSERT_EQ(Graphics_D3D11_SetDrawScreen(nullptr, &graph.entry), 0);

  ASSERT_EQ(Graphics_D3D11_FillGraph(&graph.orig, 10, 20, 30, 255), 0);
  EXPECT_EQ(Rgb(vdtest::ReadGraphTexture(graph.Texture()), 8, 8), (std::vector<int>{10, 20, 30}));

  Graphics_D3D11_ReleaseOrigTexture(&graph.orig);
  EXPECT_EQ(objects->multisampleTexture, nullptr);
  EXPECT_EQ(LiveResources(), liveAtStart_);
}

// Samples and a depth buffer of its own follow what the image asks for, whether or not it is drawn
// into: a plain graph asking for samples gets a multisample texture and, its samples differing
// from the screen's, a depth buffer; one asking for its own depth buffer gets one. A depth buffer's
// resource view is asked for as a plain two-dimensional one, multisampled or not (a device that
// refuses it for a multisampled texture leaves the graph without one).
TEST_F(D3D11TargetGraph, SamplesAndOwnDepthFollowTheImagesRequestWhateverItIsFor) {
  ASSERT_FALSE(HasFailure());
  const struct {
    const char* name;
    bool drawable;
    int depthKind;
    int samples;
    bool multisampled, ownDepth;
  } cases[] = {
      {"plain, four samples", false, -1, 4, true, true},
      {"plain, own depth", false, 1, 0, false, true},
      {"plain, nothing asked", false, -1, 0, false, false},
      {"target, four samples, 24-bit depth", true, 1, 4, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vdtest::D3D11TestGraph graph;
    graph.orig.drawableDepthFlag = c.depthKind >= 0 ? 1 : 0;
    graph.orig.drawableDepthKind = c.depthKind >= 0 ? c.depthKind : 0;
    graph.orig.multisampleCount = static_cast<uint8_t>(c.samples);
    ASSERT_TRUE(graph.Make(kSide, kSide, kSide, c.drawable));
    const Graphics_D3D11_TextureRecord* objects = D3D11Tile(&graph.tile);
    EXPECT_EQ(objects->multisampleTexture != nullptr, c.multisampled);
    EXPECT_EQ(objects->depthTexture != nullptr, c.ownDepth);
    EXPECT_EQ(objects->targetView != nullptr, c.drawable);
    if (c.multisampled && objects->depthResourceView != nullptr) {
      D3D11_SHADER_RESOURCE_VIEW_DESC view{};
      objects->depthResourceView->GetDesc(&view);
      EXPECT_EQ(view.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2D);
    }
    Graphics_D3D11_ReleaseOrigTexture(&graph.orig);
    EXPECT_EQ(LiveResources(), liveAtStart_);
  }
}

// A rectangle copied into a multisampled graph shows in the graph's texture at once, without the
// graph ever being the draw screen.
TEST_F(D3D11TargetGraph, ACopyIntoAMultisampledGraphShowsAtOnce) {
  ASSERT_FALSE(HasFailure());
  vdtest::D3D11TestGraph source, dest;
  ASSERT_TRUE(Make(source, -1, 0));
  ASSERT_TRUE(Make(dest, -1, 4));
  ASSERT_NE(D3D11Tile(&dest.tile)->multisampleTexture, nullptr);
  ASSERT_EQ(Graphics_D3D11_FillGraph(&source.orig, 10, 20, 30, 255), 0);
  const PixelRect from{0, 0, 4, 4};
  ASSERT_EQ(Graphics_D3D11_BltGraphToGraph(&dest.entry, &source.entry, 0, 0, 0, from, 2, 2), 0);
  const std::vector<uint8_t> texels = vdtest::ReadGraphTexture(dest.Texture());
  EXPECT_EQ(Rgb(texels, 3, 3), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(Rgb(texels, 8, 8), (std::vector<int>{0, 0, 0}));
}

// The depth graph of the draw-target record in the running library: its depth buffer serves a
// target graph or a screen of exactly its size. One of another size is passed over, a larger one
// too: the device binds no depth buffer of another size than the target, and the draws would land
// in the target bound before. A new draw target in slot 0 takes the depth buffer that goes with it.
class D3D11DrawTargetDepth : public vdtest::D3D11LibraryWindow {
 protected:
  D3D11DrawTargetDepth() { ShareStart(); }
  static constexpr int kScreenW = 64, kScreenH = 48;
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartLibrary("VdD3D11TargetDepth", kScreenW, kScreenH)); }
  void TearDown() override {
    GraphicsState.draw.depthGraph = 0;
    D3D11LibraryWindow::TearDown();
  }
  // A draw-target graph, with a 24-bit depth buffer of its own when asked.
  static int MakeTarget(int width, int height, bool ownDepth) {
    GraphCreateParams params{};
    if (Gfx_FillCreateParamsFromDefaults(&params) != 0) return -1;
    params.drawable = 1;
    params.drawableValue = ownDepth ? 24 : 0;
    const int graph = Gfx_MakeGraphAsync(&params, width, height, 0, 0, 0, 0, nullptr);
    TrackedFree(params.divHandles);
    return graph;
  }
  static ID3D11DepthStencilView* OwnDepth(int graph) {
    return D3D11Tile(&Gfx_FindGraphEntry(graph, 0)->origImage->tiles[0])->depthView;
  }
};

TEST_F(D3D11DrawTargetDepth, TheRecordsDepthGraphServesTargetsUpToItsSize) {
  const int target = MakeTarget(40, 30, false);
  const int same = MakeTarget(40, 30, true);
  const int large = MakeTarget(kScreenW, kScreenH, true);
  const int small = MakeTarget(20, 30, true);
  ASSERT_GT(target, 0);
  ASSERT_GT(same, 0);
  ASSERT_GT(large, 0);
  ASSERT_GT(small, 0);
  ASSERT_NE(OwnDepth(same), nullptr);
  ASSERT_NE(OwnDepth(large), nullptr);
  const struct {
    const char* name;
    int depthGraph, drawTarget;
    ID3D11DepthStencilView* bound;
  } cases[] = {
      {"no depth graph, a target of another size than the screen", 0, target, nullptr},
      {"a depth graph of the target's size", same, target, OwnDepth(same)},
      {"a depth graph larger than the target", large, target, nullptr},
      {"a depth graph narrower than the target", small, target, nullptr},
      {"a depth graph of the screen's size, the screen", large, kDrawTargetBack, OwnDepth(large)},
      {"a depth graph of another size, the screen", small, kDrawTargetBack, D3D11ScreenDepth.view},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GraphicsState.draw.depthGraph = c.depthGraph;
    ASSERT_EQ(Gfx_SetDrawTarget(c.drawTarget), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.depthView, c.bound);
    EXPECT_EQ(Graphics_D3D11_StateCache_ApplyRenderTargets(), 0) << "the device takes the pair";
    ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  }
  // A depth graph recorded while the target stays: the rebinding of slot 0 takes it.
  GraphicsState.draw.depthGraph = 0;
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, nullptr);
  GraphicsState.draw.depthGraph = same;
  ASSERT_EQ(GfxBackend_RebindDrawTarget(), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, OwnDepth(same));
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0],
            D3D11Tile(&Gfx_FindGraphEntry(target, 0)->origImage->tiles[0])->targetView);
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
}

// A multisampled graph drawn as the draw screen shows its drawing once render-target slot 0 is given
// another target: the slot's binding resolves the graph the draw screen put there, also after a
// binding the slot refused (the graph stays in the slot and is drawn on).
// Binding a render-target slot unbinds from the shader's resource slots only the views of the
// graph it binds: another texture (a shadow map's, say) stays where it is read.
TEST_F(D3D11DrawTargetDepth, ASlotBindingUnbindsOnlyTheViewsOfItsOwnGraph) {
  const int first = MakeTarget(kScreenW, kScreenH, false);
  const int second = MakeTarget(kScreenW, kScreenH, false);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  ID3D11ShaderResourceView* other = D3D11Tile(&Gfx_FindGraphEntry(first, 0)->origImage->tiles[0])->resourceView;
  ID3D11ShaderResourceView* own = D3D11Tile(&Gfx_FindGraphEntry(second, 0)->origImage->tiles[0])->resourceView;
  ASSERT_NE(other, nullptr);
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(8, 1, &other), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(5, 1, &own), 0);
  ASSERT_EQ(Gfx_SetRenderTargetSlot(1, second, 0, 0), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[8], other);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[5], nullptr);
  ASSERT_EQ(Gfx_SetRenderTargetSlot(1, -1, 0, 0), 0);
  Gfx_DeleteGraph(second);
  Gfx_DeleteGraph(first);
}

// A new draw target chooses the shaders again only when it takes a texture away (or changes the
// target's alpha kind): with no texture set, a target of the same kind leaves the choice standing.
TEST_F(D3D11DrawTargetDepth, ANewTargetChoosesTheShadersAgainOnlyWhenATextureGoes) {
  const int target = MakeTarget(40, 30, false);
  ASSERT_GT(target, 0);
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  FlushVertexBatch(0);
  ASSERT_EQ(D3D11Draw.texture, nullptr);
  const int kind = GraphicsState.draw.drawTargetKind;
  D3D11Draw.reselect = 0;
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  ASSERT_EQ(GraphicsState.draw.drawTargetKind, kind) << "the case wants a target of the screen's kind";
  EXPECT_EQ(D3D11Draw.reselect, 0);
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  Gfx_DeleteGraph(target);
}

TEST_F(D3D11DrawTargetDepth, BindingSlotZeroAnewResolvesTheDrawScreensGraph) {
  const int drawn = MakeTarget(kSide, kSide, false);
  ASSERT_GT(drawn, 0);
  // No operation of the library asks for samples: the graph's textures are made again with four.
  OrigImage* orig = Gfx_FindGraphEntry(drawn, 0)->origImage;
  ASSERT_EQ(Graphics_D3D11_ReleaseOrigTexture(orig), 0);
  orig->multisampleCount = 4;
  ASSERT_EQ(Graphics_D3D11_CreateOrigTexture(orig, 0), 0);
  ASSERT_NE(D3D11Tile(&orig->tiles[0])->multisampleTexture, nullptr);
  // Its second level takes slot 0 without going through the draw screen.
  GraphCreateParams params{};
  ASSERT_EQ(Gfx_FillCreateParamsFromDefaults(&params), 0);
  params.drawable = 1;
  params.mipCount = 2;
  const int levels = Gfx_MakeGraphAsync(&params, kSide, kSide, 0, 0, 0, 0, nullptr);
  TrackedFree(params.divHandles);
  ASSERT_GT(levels, 0);

  params.drawable = 0;
  params.mipCount = 0;
  const int plain = Gfx_MakeGraphAsync(&params, kSide, kSide, 0, 0, 0, 0, nullptr);
  TrackedFree(params.divHandles);
  ASSERT_GT(plain, 0);

  const int kept[4] = {GraphicsState.clearColor[0], GraphicsState.clearColor[1], GraphicsState.clearColor[2],
                       GraphicsState.clearColor[3]};
  const auto clearTo = [](int red, int green) {
    GraphicsState.clearColor[0] = red;
    GraphicsState.clearColor[1] = green;
    GraphicsState.clearColor[2] = 0;
    GraphicsState.clearColor[3] = 255;
    return Gfx_ClearDrawTargetAll();
  };
  const auto shown = [orig] {
    const std::vector<uint8_t> texels = vdtest::ReadGraphTexture(D3D11Tile(&orig->tiles[0])->texture);
    return std::vector<int>{texels[2], texels[1], texels[0]};
  };
  ASSERT_EQ(Gfx_SetDrawTarget(drawn), 0);
  ASSERT_EQ(clearTo(255, 0), 0);
  EXPECT_EQ(shown(), (std::vector<int>{0, 0, 0})) << "the clear is in the multisample texture until it is resolved";
  EXPECT_EQ(GfxBackend_SetRenderTarget(0, plain, 0, 1), -1) << "a graph that is no draw target";
  EXPECT_EQ(shown(), (std::vector<int>{255, 0, 0}));
  ASSERT_EQ(clearTo(0, 255), 0);
  ASSERT_EQ(Gfx_SetRenderTargetSlot(0, levels, 0, 1), 0);
  EXPECT_EQ(shown(), (std::vector<int>{0, 255, 0}));
  for (int i = 0; i < 4; ++i) GraphicsState.clearColor[i] = kept[i];
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
}

// A graph the device refuses for slot 0 leaves the record naming the bound target, with its size:
// a clear afterwards reaches the bound target.
TEST_F(D3D11DrawTargetDepth, ARefusedSlotBindingLeavesTheRecordOnTheBoundTarget) {
  const int drawn = MakeTarget(kSide, kSide, false);
  GraphCreateParams params{};
  ASSERT_EQ(Gfx_FillCreateParamsFromDefaults(&params), 0);
  params.drawable = 0;
  const int plain = Gfx_MakeGraphAsync(&params, kSide * 2, kSide * 2, 0, 0, 0, 0, nullptr);
  TrackedFree(params.divHandles);
  ASSERT_GT(drawn, 0);
  ASSERT_GT(plain, 0);
  ASSERT_EQ(Gfx_SetDrawTarget(drawn), 0);
  const int slotOne = GraphicsState.draw.slots[1].target;
  EXPECT_EQ(Gfx_SetRenderTargetSlot(0, plain, 0, 1), -1);
  EXPECT_EQ(GraphicsState.draw.slots[0].target, drawn);
  EXPECT_EQ(GraphicsState.draw.slots[0].mip, 0);
  EXPECT_EQ(GraphicsState.draw.targetWidth, kSide);
  EXPECT_EQ(GraphicsState.draw.targetHeight, kSide);
  EXPECT_EQ(Gfx_SetRenderTargetSlot(1, plain, 0, 0), -1);
  EXPECT_EQ(GraphicsState.draw.slots[1].target, slotOne);

  const int kept[4] = {GraphicsState.clearColor[0], GraphicsState.clearColor[1], GraphicsState.clearColor[2],
                       GraphicsState.clearColor[3]};
  GraphicsState.clearColor[0] = 0;
  GraphicsState.clearColor[1] = 255;
  GraphicsState.clearColor[2] = 0;
  GraphicsState.clearColor[3] = 255;
  EXPECT_EQ(Gfx_ClearDrawTarget(nullptr), 0);
  for (int i = 0; i < 4; ++i) GraphicsState.clearColor[i] = kept[i];
  FlushVertexBatch(0);
  const OrigImage* orig = Gfx_FindGraphEntry(drawn, 0)->origImage;
  const std::vector<uint8_t> texels = vdtest::ReadGraphTexture(D3D11Tile(&orig->tiles[0])->texture);
  ASSERT_GE(texels.size(), 4u);
  EXPECT_EQ((std::vector<int>{texels[0], texels[1], texels[2]}), (std::vector<int>{0, 255, 0}));
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
}

// Slot 0 bound to a graph's level other than the first takes the whole level as its draw area and
// sets up the level's camera, whatever area was set before (an empty one included); a binding the
// device refuses leaves the area as it was.
TEST_F(D3D11DrawTargetDepth, BindingSlotZeroToALevelDrawsOverTheWholeLevel) {
  GraphCreateParams params{};
  ASSERT_EQ(Gfx_FillCreateParamsFromDefaults(&params), 0);
  params.drawable = 1;
  params.mipCount = 2;
  const int levels = Gfx_MakeGraphAsync(&params, kSide, kSide, 0, 0, 0, 0, nullptr);
  params.drawable = 0;
  params.mipCount = 0;
  const int plain = Gfx_MakeGraphAsync(&params, kSide, kSide, 0, 0, 0, 0, nullptr);
  TrackedFree(params.divHandles);
  ASSERT_GT(levels, 0);
  ASSERT_GT(plain, 0);
  struct Case {
    const char* name;
    int graph;
    PixelRect before;
    int answer;
    PixelRect after;
  };
  const int half = kSide / 2;
  const Case cases[] = {
      {"an area inside the level", levels, {1, 2, 3, 5}, 0, {0, 0, half, half}},
      {"an empty area", levels, {4, 4, 4, 9}, 0, {0, 0, half, half}},
      {"a refused graph", plain, {1, 2, 3, 5}, -1, {1, 2, 3, 5}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0) << c.name;
    ASSERT_EQ(Gfx_SetDrawArea(c.before.left, c.before.top, c.before.right, c.before.bottom), 0) << c.name;
    EXPECT_EQ(Gfx_SetRenderTargetSlot(0, c.graph, 0, 1), c.answer) << c.name;
    PixelRect area{};
    ASSERT_EQ(Gfx_GetDrawArea(&area), 0);
    EXPECT_EQ((std::vector<int>{area.left, area.top, area.right, area.bottom}),
              (std::vector<int>{c.after.left, c.after.top, c.after.right, c.after.bottom}))
        << c.name;
    const bool empty = c.after.left == c.after.right || c.after.top == c.after.bottom;
    EXPECT_EQ(GraphicsState.draw.drawAreaEmpty, empty ? 1 : 0) << c.name;
    if (c.answer == 0) {
      // The camera of an 8 x 8 target: d = 4 / tan 30 degrees, near d / 10.
      EXPECT_NEAR(GraphicsState.draw.nearZ, (half / 2) / 0.57735026 * 0.1, 1e-6) << c.name;
    }
  }
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
}

// What a slot drew into is forgotten with the graph: a graph made later under the same handle, its
// texture written directly, is not overwritten by a resolve when the slot is bound anew.
TEST_F(D3D11DrawTargetDepth, ADeletedGraphsHandleMadeAgainIsNotResolvedForIt) {
  GraphCreateParams params{};
  ASSERT_EQ(Gfx_FillCreateParamsFromDefaults(&params), 0);
  params.drawable = 1;
  params.mipCount = 2;
  const int levels = Gfx_MakeGraphAsync(&params, kSide, kSide, 0, 0, 0, 0, nullptr);
  params.drawable = 0;
  params.mipCount = 0;
  const int plain = Gfx_MakeGraphAsync(&params, kSide, kSide, 0, 0, 0, 0, nullptr);
  TrackedFree(params.divHandles);
  ASSERT_GT(levels, 0);
  ASSERT_GT(plain, 0);
  const auto multisampled = [](int graph) {
    OrigImage* orig = Gfx_FindGraphEntry(graph, 0)->origImage;
    Graphics_D3D11_ReleaseOrigTexture(orig);
    orig->multisampleCount = 4;
    return Graphics_D3D11_CreateOrigTexture(orig, 0) == 0 && D3D11Tile(&orig->tiles[0])->multisampleTexture != nullptr;
  };
  const int drawn = MakeTarget(kSide, kSide, false);
  ASSERT_TRUE(multisampled(drawn));
  ASSERT_EQ(Gfx_SetDrawTarget(drawn), 0);
  // Refused by the device: the slot and the library's record keep the graph.
  EXPECT_EQ(Gfx_SetRenderTargetSlot(0, plain, 0, 1), -1);
  ASSERT_EQ(Gfx_DeleteGraph(drawn), 0);
  int again = -1;
  for (int i = 0; i < 1024 && again != drawn; ++i) {
    if (again > 0) Gfx_DeleteGraph(again);
    again = MakeTarget(kSide, kSide, false);
    ASSERT_GT(again, 0);
  }
  ASSERT_EQ(again, drawn) << "the handle comes back";
  ASSERT_TRUE(multisampled(again));
  ID3D11Texture2D* texture = D3D11Tile(&Gfx_FindGraphEntry(again, 0)->origImage->tiles[0])->texture;
  const std::vector<uint32_t> green(kSide * kSide, 0xFF00FF00u);  // green whichever way red and blue lie
  D3D11Api.context->UpdateSubresource(texture, 0, nullptr, green.data(), kSide * 4, 0);
  ASSERT_EQ(Gfx_SetRenderTargetSlot(0, levels, 0, 1), 0);
  const std::vector<uint8_t> texels = vdtest::ReadGraphTexture(texture);
  EXPECT_EQ((std::vector<int>{texels[0], texels[1], texels[2]}), (std::vector<int>{0, 255, 0}));
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
}


// The blend-image flag of a transfer makes the texture's alpha the image's red: given for an
// ordinary graph, and, for a blend graph, on every face of a cube.
using D3D11BlendImageTransfer = D3D11DrawTargetDepth;

TEST_F(D3D11BlendImageTransfer, TheTexturesAlphaIsTheRedOfABlendImageOnEveryFace) {
  // An ordinary graph with alpha, written with the flag given.
  BASEIMAGE opaque{};
  ASSERT_EQ(BaseImage_CreateArgb8(4, 4, &opaque), 0);
  ASSERT_EQ(BaseImage_Fill(&opaque, 0x40, 0x90, 0xC0, 255), 0);
  const int plain = Gfx_CreateGraphFromImage(&opaque, nullptr, 0, nullptr);
  ASSERT_GT(plain, 0);
  const PixelRect whole{0, 0, 4, 4};
  ASSERT_EQ(Gfx_BuildGraphFromImage(&whole, 0, 0, plain, &opaque, nullptr, 1, 0, 0, nullptr), 0);
  const OrigImage* orig = Gfx_FindGraphEntry(plain, 0)->origImage;
  std::vector<uint8_t> texels = vdtest::ReadGraphTexture(D3D11Tile(&orig->tiles[0])->texture);
  ASSERT_GE(texels.size(), 4u);
  EXPECT_EQ(texels[3], 0x40) << "alpha from red";
  BaseImage_Release(&opaque);

  // A cube blend graph, each face opaque with its own red.
  constexpr int kSideCube = 16;
  BASEIMAGE cube{};
  ASSERT_EQ(BaseImage_CreateArgb8(kSideCube, kSideCube * 6, &cube), 0);
  cube.height = kSideCube;
  cube.faceCount = 6;
  for (int face = 0; face < 6; ++face) {
    for (int y = 0; y < kSideCube; ++y) {
      for (int x = 0; x < kSideCube; ++x) {
        const uint32_t argb = 0xFF000000u | static_cast<uint32_t>(0x80 + face * 8) << 16 | 0x2030u;
        std::memcpy(static_cast<uint8_t*>(cube.pixels) + (face * kSideCube + y) * cube.pitch + x * 4, &argb, 4);
      }
    }
  }
  const int kept = GraphicsState.defaults.blendImage;
  GraphicsState.defaults.blendImage = 1;
  const int blend = Gfx_CreateGraphFromImage(&cube, nullptr, 0, nullptr);
  GraphicsState.defaults.blendImage = kept;
  ASSERT_GT(blend, 0);
  const OrigImage* cubeImage = Gfx_FindGraphEntry(blend, 0)->origImage;
  ASSERT_EQ(cubeImage->format.cubeMap, 1);
  ID3D11Texture2D* texture = D3D11Tile(&cubeImage->tiles[0])->texture;
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  for (UINT face = 0; face < 6; ++face) {
    texels = vdtest::ReadGraphSubresource(texture, face * desc.MipLevels, kSideCube, kSideCube);
    ASSERT_GE(texels.size(), 4u);
    EXPECT_EQ(texels[3], 0x80 + static_cast<int>(face) * 8) << "face " << face;
  }
  cube.height = kSideCube * 6;
  BaseImage_Release(&cube);
}

}  // namespace
