// Graphs loaded from a file or made empty on a loading thread, on each Direct3D back end: the device
// objects are made on the main thread, whose waits run the calls the loading thread hands it, and
// the graphs complete with the file's pixels or what is drawn into them; fonts and shaders made
// there likewise.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "D3D9WindowStart.h"
#include "FontTestSupport.h"
#include "GraphicsTestSupport.h"
#include "HeldLoadingWorker.h"
#include "ImageFileSupport.h"
#include "VdASyncLoad.h"
#include "VdD3D11Shader.h"
#include "VdD3D9Shader.h"
#include "VdFont.h"
#include "VdGraphicsMake.h"
#include "VdImageWriter.h"
#include "VdShader.h"
#include "VdSystem.h"
#include "VdThread.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 64, kH = 48;
constexpr int kPicW = 13, kPicH = 9;

struct Backend {
  int kind;
  const char* name;
};

// How many pixels of the pattern picture, drawn with its top-left at (left, top), the screen does
// not show; the whole picture when the screen cannot be read.
int WrongPicturePixels(int left, int top) {
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  if (screen.size() != static_cast<size_t>(kW * kH)) return kPicW * kPicH;
  int wrong = 0;
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x)
      if (screen[(y + top) * kW + x + left] != (gfxtest::Pattern(x, y) & 0xFFFFFFu)) ++wrong;
  return wrong;
}

class DeviceAsyncLoad : public ::testing::TestWithParam<Backend> {
 protected:
  void TearDown() override {
    SetLoadAsync(0);
    EndLibrary();
    Gfx_SetUseDirect3D11(1);
  }
  imagefile::ScopedFolder folder_;
  WindowTestTurn turn_;
};

TEST_P(DeviceAsyncLoad, AFileGraphLoadsOnALoadingThreadAndDrawsItsPixels) {
  ASSERT_TRUE(StartDeviceInWindow(GetParam().kind, "VdAsyncLoad", kW, kH));
  {
    gfxtest::Image image(kPicW, kPicH);
    image.Fill(gfxtest::Pattern);
    ASSERT_EQ(BaseImage_SaveBmp(L"async.bmp", &image.image), 0);
  }
  SetLoadAsync(1);
  const int graph = Gfx_LoadGraphFile("async.bmp", 0);
  SetLoadAsync(0);
  ASSERT_GE(graph, 0);
  // The loading thread hands its device work to this thread, which runs it while it waits here.
  for (int i = 0; i < 3000 && GetAsyncLoadRequestCount() > 0; ++i) {
    ServiceMainThreadCalls();
    SleepMs(5);
  }
  ASSERT_EQ(GetAsyncLoadRequestCount(), 0) << "the load did not complete";
  ASSERT_EQ(Gfx_IsGraphValid(graph), 1);
  int w = 0, h = 0;
  ASSERT_EQ(Gfx_GetGraphSize(graph, &w, &h), 0);
  EXPECT_EQ(w, kPicW);
  EXPECT_EQ(h, kPicH);

  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  ASSERT_EQ(Gfx_ClearDrawTarget(nullptr), 0);
  ASSERT_EQ(Gfx_DrawGraphAt(3, 2, graph, 0), 0);
  EXPECT_EQ(WrongPicturePixels(3, 2), 0) << "pixels that are not the file's";
}

// With asynchronous loading on, a screen graph's handle comes back at once, still loading while the
// graph table's lock is held here; its textures are made on a loading thread (on Direct3D 9 through
// this thread, while it waits), and the graph then takes what is drawn into it.
TEST_P(DeviceAsyncLoad, AScreenGraphMadeOnALoadingThreadTakesWhatIsDrawnIntoIt) {
  ASSERT_TRUE(StartDeviceInWindow(GetParam().kind, "VdAsyncMake", kW, kH));
  gfxtest::Image image(kPicW, kPicH);
  image.Fill(gfxtest::Pattern);
  const int source = Gfx_CreateGraphFromImageDefault(&image.image);
  ASSERT_GT(source, 0);
  LockRecord* lock = &HandleTables[HandleType_Graph].lock;
  EnterLock(lock, __FILE__, __LINE__);
  SetLoadAsync(1);
  const int target = Gfx_MakeScreenGraph(kPicW + 4, kPicH + 3, 0);
  SetLoadAsync(0);
  const int loading = IsHandleAsyncLoading(target);
  LeaveLock(lock);
  ASSERT_GT(target, 0);
  EXPECT_EQ(loading, 1);
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  ASSERT_EQ(Gfx_ClearDrawTarget(nullptr), 0);
  ASSERT_EQ(Gfx_DrawGraphAt(2, 1, source, 0), 0);
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  ASSERT_EQ(Gfx_ClearDrawTarget(nullptr), 0);
  ASSERT_EQ(Gfx_DrawGraphAt(3, 2, target, 0), 0);
  EXPECT_EQ(WrongPicturePixels(5, 3), 0) << "pixels that are not the picture drawn into the screen graph";
}

// The one loading worker allowed is held until this thread lets it go; a font queued behind it is
// made on the dedicated thread when this thread first uses it. Its glyph cache graph is made there
// at once, as part of the font's own request: queued behind the held worker it would keep the font,
// and so this thread, waiting until the worker gave up.
class DeviceAsyncFont : public DeviceAsyncLoad {};

TEST_F(DeviceAsyncFont, AFontMadeWhileTheWorkersAreHeldMakesItsCacheGraphWithinItsOwnRequest) {
  ASSERT_TRUE(StartDeviceInWindow(kBackendD3D9, "VdAsyncFont", kW, kH));
  HeldLoadingWorker held;
  ASSERT_TRUE(held.Held());
  FontCreateParams params;
  Font_FillCreateParams(&params);
  const int font = Font_CreateW(&params, fonttest::kFace, 16, -1, 0, 0, -1, 0, -1, 1);
  ASSERT_GT(font, 0);
  const FontRecord* record = Font_GetRecord(font);
  const LONG heldUntilMade = held.Ended();
  held.LetGo();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(heldUntilMade, 0) << "the font waited for the held worker";
  EXPECT_TRUE(record->textureCache) << "the glyph cache graph was not made";
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  ASSERT_EQ(Gfx_ClearDrawTarget(nullptr), 0);
  ASSERT_EQ(Font_DrawTextCore(4, 4, L"HIH", -1, 0xFFFFFF, font, 0, 0), 0);
  EXPECT_GT(fonttest::InkBetween(gfxtest::ReadScreenRgb(kW, kH), kW, kH, 0, kW).count, 20) << "the text left no ink";
  Font_Delete(font);
}

// With asynchronous loading on, a pixel shader's handle comes back at once and its device object
// is made by a loading thread, which hands the device call to this thread on either back end (the
// Direct3D 11 device is single-threaded): while this thread serves no calls the handle stays
// loading. A wait for it gives the shader, and code the device refuses leaves only a handle that a
// wait finds gone.
class DeviceAsyncShader : public DeviceAsyncLoad {};

TEST_P(DeviceAsyncShader, APixelShaderIsMadeThroughTheMainThreadAndARefusedOneLosesItsHandle) {
  ASSERT_TRUE(StartDeviceInWindow(GetParam().kind, "VdAsyncShader", kW, kH));
  const void* pixel = nullptr;
  const void* vertex = nullptr;
  int pixelSize = 0, vertexSize = 0;
  if (GetParam().kind == kBackendD3D9) {
    uint32_t size = 0;
    pixel = Graphics_D3D9_FindBaseShaderCode("ps_nonetex_type1_ach0.pso", &size);
    pixelSize = static_cast<int>(size);
    vertex = Graphics_D3D9_FindBaseShaderCode("Base2DVertexShader.vso", &size);
    vertexSize = static_cast<int>(size);
  } else {
    const D3D11ShaderCode& p = D3D11BaseShaders.codes[kD3D11NoTexEntry];
    const D3D11ShaderCode& v = D3D11BaseShaders.codes[0];
    pixel = p.code, pixelSize = p.size;
    vertex = v.code, vertexSize = v.size;
  }
  ASSERT_NE(pixel, nullptr);
  ASSERT_NE(vertex, nullptr);
  SetLoadAsync(1);
  const int shader = Gfx_LoadShaderFromMemory(pixel, pixelSize);
  const int refused = Gfx_LoadShaderFromMemory(vertex, vertexSize);
  SetLoadAsync(0);
  ASSERT_GT(shader, 0);
  ASSERT_GT(refused, 0) << "the creation was not queued";
  // Ample time for a loading thread that called the device itself to have finished both.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(IsHandleAsyncLoading(shader), 1) << "made without this thread";
    ASSERT_EQ(IsHandleAsyncLoading(refused), 1) << "refused without this thread";
    SleepMs(10);
  }
  ASSERT_EQ(Gfx_SetUserPixelShader(shader), 0);
  const ShaderEntry* entry = Gfx_FindShaderEntry(shader, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry->deviceShader, nullptr);
  EXPECT_EQ(Gfx_SetUserPixelShader(refused), -1);
  EXPECT_EQ(Gfx_FindShaderEntry(refused, 1), nullptr);
  EXPECT_EQ(Gfx_SetUserPixelShader(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceAsyncLoad,
                         ::testing::Values(Backend{kBackendD3D11, "D3D11"}, Backend{kBackendD3D9, "D3D9"}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Devices, DeviceAsyncShader,
                         ::testing::Values(Backend{kBackendD3D11, "D3D11"}, Backend{kBackendD3D9, "D3D9"}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
