// Direct3D 11 start-up, its fallback when a step fails, the adapter choice and the present.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Depth.h"
#include "VdD3D11Shader.h"
#include "library/LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::D3D11Window;

int LiveTotal() {
  int total = 0;
  for (int count : D3D11Api.liveCounts) total += count;
  return total;
}

// The start's own cases (its log, its failing steps, the adapter listing without a back end) run
// first and start it themselves; the cases after them look at what a started back end does and
// take over the one the case before kept, save those that resize its buffers, make the device
// again or release its shaders: the back end ends after them.
class D3D11Start : public D3D11Window {
 protected:
  D3D11Start() { ShareBackEnd(); }
  // For the cases that start the back end themselves, or want none: nothing may run yet.
  void NothingKept() { ASSERT_FALSE(vdtest::KeptBackEnd::KeptForThisSuite()) << "a case of its own start ran after a sharing case"; }
};

TEST_F(D3D11Start, StartsLogsItsStepsAndEndsWithNothingAlive) {
  ASSERT_NO_FATAL_FAILURE(NothingKept());
  D3D11AdapterInfoFilled = 0;  // the listing runs once per process; this test wants its lines
  vdtest::LogCapture log;
  ASSERT_EQ(Graphics_D3D11_TryStart(), 0);
  EXPECT_EQ(GraphicsState.hardware, 1);
  ASSERT_NE(D3D11Api.device, nullptr);
  EXPECT_TRUE(D3D11Api.featureLevel == D3D_FEATURE_LEVEL_11_1 || D3D11Api.featureLevel == D3D_FEATURE_LEVEL_11_0);
  EXPECT_EQ(D3D11OutputWindows[0].inUse, 1);
  EXPECT_EQ(D3D11OutputWindows[0].backBufferDescription.Width, static_cast<UINT>(kWidth));
  // The capabilities the front end reads, and the adapter's description it shows.
  EXPECT_EQ((std::vector<int>{GraphicsState.nonPow2Conditional, GraphicsState.pow2Required, GraphicsState.maxVertexIndex,
                              GraphicsState.maxPrimitiveCount, GraphicsState.bgraVertexColors}),
            (std::vector<int>{1, 0, 0xFFFF, 0x7FFFFFFF, 1}));
  EXPECT_EQ(std::wstring(GraphicsState.deviceDescriptionText),
            std::wstring(D3D11AdapterInfo[D3D11Api.adapterIndex].description.Description));
  Graphics_D3D11_Terminate();
  EXPECT_EQ(D3D11Api.device, nullptr);
  EXPECT_EQ(D3D11Api.d3d11Module, nullptr);
  EXPECT_EQ(D3D11Api.dxgiModule, nullptr);
  EXPECT_EQ(LiveTotal(), 0);
  const std::string text = log.Text();
  for (const char* line : {"d3d11.dll の読み込み.... 成功", "dxgi.dll の読み込み.... 成功", "IDXGIAdapter を列挙",
                           "ID3D11Device オブジェクトを取得します.... 成功", "使用する機能レベル:D3D_FEATURE_LEVEL_11_",
                           "最大テクスチャサイズ　幅:16384 高さ:16384", "画面のフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
                           "16bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です",
                           "アルファ付き 32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
                           "ＤＸＴ２テクスチャフォーマットは使えません",
                           "d3d11.dll の解放 1", "Direct3D11 のオブジェクト合計数 : 0"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // A second start in the same process lists no adapters again.
  log.Restart();
  ASSERT_EQ(Graphics_D3D11_TryStart(), 0);
  EXPECT_TRUE(log.Contains("ID3D11Device オブジェクトを取得します.... 成功"));
  EXPECT_FALSE(log.Contains("IDXGIAdapter を列挙"));
}

// Each failing step leaves nothing behind: no device, no library, no live object, no window slot.
TEST_F(D3D11Start, AFailingStepReleasesEverythingAndAnswersMinusOne) {
  struct Case {
    const char* fails;
    const char* logged;
  };
  const Case cases[] = {
      {"LoadD3D11", "d3d11.dll の読み込み.... 失敗"},
      {"LoadDXGI", "dxgi.dll の読み込み.... 失敗"},
      {"CreateDevice", "ID3D11Device オブジェクトを取得します.... 失敗"},
      {"CreateSwapChain", "失敗 エラーコード：0x"},
      {"DepthBuffer", "深度バッファ用 Texture2D の作成に失敗しました"},
      {"Shader:7", "固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャなし ) No.0 の作成に失敗しました"},
      // The mask shaders begin at entry 245: the reversed combine, then the blue channel's.
      {"Shader:246", "反転効果マスク処理用のピクセルシェーダーオブジェクト No.0 の作成に失敗しました"},
      {"Shader:250", "マスク処理用のピクセルシェーダーオブジェクト No.3 の作成に失敗しました"},
  };
  ASSERT_NO_FATAL_FAILURE(NothingKept());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fails);
    vdtest::LogCapture log;
    D3D11Api_SetFailForTesting(c.fails);
    GraphicsState.hardware = 0;
    EXPECT_EQ(Graphics_D3D11_TryStart(), -1);
    EXPECT_EQ(GraphicsState.hardware, 0);
    EXPECT_EQ(D3D11Api.device, nullptr);
    EXPECT_EQ(D3D11Api.context, nullptr);
    EXPECT_EQ(D3D11Api.factory, nullptr);
    EXPECT_EQ(D3D11Api.d3d11Module, nullptr);
    EXPECT_EQ(D3D11Api.dxgiModule, nullptr);
    EXPECT_EQ(D3D11OutputWindowCount, 0);
    EXPECT_EQ(LiveTotal(), 0);
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
  D3D11Api_SetFailForTesting(nullptr);
  EXPECT_EQ(Graphics_D3D11_TryStart(), 0);
}

// The adapter listing that cannot make its factory answers -1 and leaves the library it loaded for
// the end of the back end; the listing is tried again later.
TEST_F(D3D11Start, AnAdapterListingWithoutAFactoryKeepsItsLibraryLoaded) {
  ASSERT_NO_FATAL_FAILURE(NothingKept());
  ASSERT_EQ(DXGIApi_HasFactory(), 0);
  const int filled = D3D11AdapterInfoFilled;
  D3D11AdapterInfoFilled = 0;
  vdtest::LogCapture log;
  D3D11Api_SetFailForTesting("CreateFactory");
  EXPECT_EQ(Graphics_D3D11_ListAdapters(), -1);
  D3D11Api_SetFailForTesting(nullptr);
  EXPECT_EQ(D3D11AdapterInfoFilled, 0);
  EXPECT_NE(D3D11Api.dxgiModule, nullptr);
  EXPECT_FALSE(log.Contains("dxgi.dll の解放")) << log.Text();
  DXGIApi_FreeDLL(0);
  D3D11AdapterInfoFilled = filled;
}

TEST(D3D11Adapter, TheAdapterShowingTheWindowIsChosen) {
  auto output = [](LONG left, LONG top, LONG right, LONG bottom, BOOL attached = TRUE) {
    DXGI_OUTPUT_DESC desc{};
    desc.DesktopCoordinates = {left, top, right, bottom};
    desc.AttachedToDesktop = attached;
    return desc;
  };
  std::vector<D3D11AdapterRecord> adapters(3);
  adapters[0].outputCount = 1;
  adapters[0].outputs[0] = output(0, 0, 1920, 1080);
  adapters[1].outputCount = 2;
  adapters[1].outputs[0] = output(1920, 0, 3840, 1080);
  adapters[1].outputs[1] = output(3840, 0, 5760, 1080, FALSE);
  adapters[2].outputCount = 1;
  adapters[2].outputs[0] = output(-1920, 0, 0, 1080);
  struct Case {
    RECT window;
    int current;
    int expected;
  };
  const Case cases[] = {
      {{100, 100, 740, 580}, 0, 0},         // inside the first
      {{2000, 100, 2640, 580}, 0, 1},       // inside the second
      {{100, 100, 740, 580}, 2, 0},         // the held index does not show it
      {{1800, 0, 2400, 480}, 0, 1},         // straddles: the larger overlap (480 px on the second)
      {{1600, 0, 2240, 480}, 2, 0},         // straddles: the larger overlap (320 px on the first)
      {{1760, 0, 2080, 480}, 2, 0},         // equal overlaps: the earlier adapter
      {{4000, 2000, 4640, 2480}, 2, 2},     // nowhere: the index stays
      {{-100, 0, 540, 480}, 1, 0},          // 540 px on the first beats 100 on the third
  };
  for (const Case& c : cases) {
    EXPECT_EQ(D3D11Api_ChooseAdapter(adapters.data(), 3, c.window, c.current), c.expected)
        << c.window.left << "," << c.window.top;
  }
}

TEST(D3D11PresentRect, TheScreenIsScaledIntoTheWindowAndClippedToTheBackBuffer) {
  struct Case {
    int width, height;
    double rateX, rateY;
    int small, maximised, fixedLayout;
    RECT client;
    UINT backWidth, backHeight;
    RECT source, dest;
  };
  const Case cases[] = {
      {640, 480, 1.0, 1.0, 0, 0, 0, {}, 640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}},
      {640, 480, 2.0, 1.5, 0, 0, 0, {}, 1280, 720, {0, 0, 640, 480}, {0, 0, 1280, 720}},
      {640, 480, 1.0, 1.0, 1, 0, 0, {}, 640, 480, {0, 0, 320, 240}, {0, 0, 640, 480}},
      {640, 480, 1.0, 1.0, 0, 1, 0, {0, 0, 1001, 800}, 1001, 800, {0, 0, 640, 480}, {180, 160, 820, 640}},
      // a window of fixed layout keeps the picture at the top left when maximised
      {640, 480, 1.0, 1.0, 0, 1, 1, {0, 0, 1001, 800}, 1001, 800, {0, 0, 640, 480}, {0, 0, 640, 480}},
      // the back buffer is narrower than the picture: the source shrinks in proportion
      {640, 480, 2.0, 2.0, 0, 0, 0, {}, 1000, 900, {0, 0, 500, 450}, {0, 0, 1000, 900}},
  };
  for (const Case& c : cases) {
    RECT source{};
    RECT dest = Graphics_D3D11_WindowPresentRect(c.width, c.height, c.rateX, c.rateY, c.small, c.maximised,
                                                 c.fixedLayout, c.client, &source);
    Graphics_D3D11_ClipPresentRect(&source, &dest, c.backWidth, c.backHeight);
    EXPECT_TRUE(EqualRect(&source, &c.source)) << source.right << "x" << source.bottom;
    EXPECT_TRUE(EqualRect(&dest, &c.dest)) << dest.left << "," << dest.top << "-" << dest.right << "," << dest.bottom;
  }
}

// The first present makes the sub back buffer; what is drawn there reaches the back buffer.
TEST_F(D3D11Start, ThePresentCopiesTheSubBackBufferIntoTheWindow) {
  ASSERT_EQ(StartBackEnd(), 0);
  ASSERT_EQ(Graphics_D3D11_Present(), 0);
  ASSERT_NE(D3D11SubBackBufferState.texture, nullptr);
  const FLOAT color[4] = {1.0f, 0.0f, 0.5f, 1.0f};
  D3D11Api_Context_ClearRenderTargetView(D3D11SubBackBufferState.targetView, color);
  const D3D11OutputWindow& main = D3D11OutputWindows[0];
  RECT rect{0, 0, kWidth, kHeight};
  ASSERT_EQ(Graphics_D3D11_TransferRect(D3D11SubBackBufferState.resourceView, rect, main.backBufferTargetView, rect, 0),
            0);
  const std::vector<uint8_t> pixels = vdtest::ReadTexture(main.backBuffer);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[1], 0);
  EXPECT_NEAR(pixels[2], 128, 1);
  EXPECT_EQ(pixels[pixels.size() - 4], 255);
  EXPECT_EQ(Graphics_D3D11_Present(), 0);
}

// The present sends the whole device state again, the 2-D draw settings included: a blend mode the
// front end holds is in the draw state and the cache after it, though no draw asked for it.
TEST_F(D3D11Start, ThePresentSendsTheDrawSettingsAgain) {
  ASSERT_EQ(StartBackEnd(), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_InitDefaults(), 0);
  Graphics_D3D11_DrawState_Reset();
  GraphicsState.draw.blendMode = 2;
  GraphicsState.draw.blendParam = 128;
  ASSERT_EQ(Graphics_D3D11_Present(), 0);
  EXPECT_EQ(D3D11Draw.blendMode, 2);
  EXPECT_EQ(Graphics_D3D11_StateCache.blendMode, 2);
  EXPECT_EQ(Graphics_D3D11_StateCache.forceRefresh, 0);
}

// The re-apply sends the cached viewport whatever the context holds, also to a context that has
// none yet (as a device made again leaves it).
TEST_F(D3D11Start, TheReapplySendsTheCachedViewportToAContextWithout) {
  ASSERT_EQ(StartBackEnd(), 0);
  D3D11_VIEWPORT viewport{0.0f, 0.0f, static_cast<float>(kWidth - 8), static_cast<float>(kHeight - 4), 0.0f, 1.0f};
  ASSERT_EQ(Graphics_D3D11_StateCache_SetViewport(viewport), 0);
  D3D11Api.context->RSSetViewports(0, nullptr);
  Graphics_D3D11_StateCache.viewportSet = 0;
  Graphics_D3D11_StateCache_Reapply();
  UINT count = 1;
  D3D11_VIEWPORT held{};
  D3D11Api.context->RSGetViewports(&count, &held);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(held.Width, static_cast<float>(kWidth - 8));
  EXPECT_EQ(held.Height, static_cast<float>(kHeight - 4));
}

// The transfer in its full form: null rectangles stand for the whole textures, and the alpha-blend
// flag lays the source over what the destination holds.
TEST_F(D3D11Start, AWholeTransferWithAlphaBlendLaysTheSourceOverTheDestination) {
  ASSERT_EQ(StartBackEnd(), 0);
  ID3D11Device* device = D3D11Api.device;
  constexpr UINT kColumns = 4;
  auto texture = [&](const void* pixels, UINT bind, ID3D11Texture2D** out) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = kColumns;
    desc.Height = 1;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.BindFlags = bind;
    const D3D11_SUBRESOURCE_DATA data{pixels, kColumns * 4, 0};
    return device->CreateTexture2D(&desc, pixels ? &data : nullptr, out) == S_OK;
  };
  uint8_t source[kColumns][4];
  for (auto& p : source) p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 128;
  ID3D11Texture2D *sourceTexture = nullptr, *destTexture = nullptr;
  ID3D11ShaderResourceView* sourceView = nullptr;
  ID3D11RenderTargetView* destView = nullptr;
  ASSERT_TRUE(texture(source, D3D11_BIND_SHADER_RESOURCE, &sourceTexture));
  ASSERT_TRUE(texture(nullptr, D3D11_BIND_RENDER_TARGET, &destTexture));
  ASSERT_EQ(device->CreateShaderResourceView(sourceTexture, nullptr, &sourceView), S_OK);
  ASSERT_EQ(device->CreateRenderTargetView(destTexture, nullptr, &destView), S_OK);
  const FLOAT blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  D3D11Api.context->ClearRenderTargetView(destView, blue);
  ASSERT_EQ(Graphics_D3D11_TransferRect(sourceTexture, sourceView, nullptr, destTexture, destView, nullptr, 0, 1,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            0);
  const std::vector<uint8_t> got = vdtest::ReadTexture(destTexture);
  ASSERT_EQ(got.size(), static_cast<size_t>(kColumns * 4));
  for (UINT x = 0; x < kColumns; ++x) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(got[x * 4], 128, 1);
    EXPECT_EQ(got[x * 4 + 1], 0);
    EXPECT_NEAR(got[x * 4 + 2], 127, 1);
  }
  destView->Release();
  sourceView->Release();
  destTexture->Release();
  sourceTexture->Release();
}

// Releasing the shader objects unbinds them through the cache: it names none of them afterwards,
// so a shader made again at the same address is bound by the next draw.
TEST_F(D3D11Start, ReleasedShadersAreNoLongerNamedByTheCache) {
  ASSERT_EQ(StartBackEnd(), 0);
  ASSERT_NE(D3D11BaseShaders.vertex[0], nullptr);
  ASSERT_NE(D3D11BaseShaders.transferPixel, nullptr);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetVertexShader(D3D11BaseShaders.vertex[0], 1), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPixelShader(D3D11BaseShaders.transferPixel, 1), 0);
  ASSERT_EQ(Graphics_D3D11_ReleaseShaders(), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.vertexShader, nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.pixelShader, nullptr);
  ID3D11VertexShader* bound = nullptr;
  D3D11Api.context->VSGetShader(&bound, nullptr, nullptr);
  EXPECT_EQ(bound, nullptr);
  if (bound) bound->Release();
}

// A resize gives the render-target slot that held the back buffer the new one, whichever slot it was.
TEST_F(D3D11Start, AResizedBackBufferIsBoundAgainWhereTheOldOneWas) {
  ASSERT_EQ(StartBackEnd(), 0);
  vdtest::KeptBackEnd::EndAfterTheCase();  // the back buffer keeps the new size
  const D3D11OutputWindow& main = D3D11OutputWindows[D3D11MainOutputWindow];
  // The screen's depth buffer keeps its size: without it targets of any size bind.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr), 0);
  for (int slot : {0, 2}) {
    SCOPED_TRACE(slot);
    for (int i = 0; i < kD3D11RenderTargetSlots; ++i) Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, i);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(main.backBuffer, main.backBufferTargetView, slot), 0);
    const int width = kWidth + 16 + slot;
    ASSERT_EQ(Graphics_D3D11_ResizeOutputBuffers(D3D11MainOutputWindow, width, kHeight + 8), 0);
    EXPECT_EQ(main.backBufferDescription.Width, static_cast<UINT>(width));
    EXPECT_EQ(Graphics_D3D11_StateCache.renderTargets[slot], main.backBuffer);
    EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[slot], main.backBufferTargetView);
    EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetDescs[slot].Width, static_cast<UINT>(width));
  }
}

// A device made again starts without a viewport: the cache's viewport is sent to the new context
// though it equals the one the old context had.
TEST_F(D3D11Start, ADeviceMadeAgainGetsTheViewportSentAgain) {
  ASSERT_EQ(StartBackEnd(), 0);
  vdtest::KeptBackEnd::EndAfterTheCase();  // the device is another than the start made
  D3D11_VIEWPORT viewport{0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight), 0.0f, 1.0f};
  ASSERT_EQ(Graphics_D3D11_StateCache_SetViewport(viewport), 0);
  ASSERT_EQ(Graphics_D3D11_SetupDevice(), 0);
  ASSERT_NE(D3D11Api.context, nullptr);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetViewport(viewport), 0);
  UINT count = 1;
  D3D11_VIEWPORT held{};
  D3D11Api.context->RSGetViewports(&count, &held);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(held.Width, static_cast<float>(kWidth));
  EXPECT_EQ(held.Height, static_cast<float>(kHeight));
}

}  // namespace
