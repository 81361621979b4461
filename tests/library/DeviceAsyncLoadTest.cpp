// A graph loaded from a file on a loading thread, on each Direct3D back end: the device objects are
// made on the main thread, whose waits run the calls the loading thread hands it, and the load
// completes with the file's pixels on the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "ImageFileSupport.h"
#include "VdASyncLoad.h"
#include "VdGraphicsMake.h"
#include "VdImageWriter.h"
#include "VdSystem.h"

namespace {

using namespace VaDed;

constexpr int kW = 64, kH = 48;
constexpr int kPicW = 13, kPicH = 9;

struct Backend {
  int kind;
  const char* name;
};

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
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  int wrong = 0;
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x)
      if (screen[(y + 2) * kW + x + 3] != (gfxtest::Pattern(x, y) & 0xFFFFFFu)) ++wrong;
  EXPECT_EQ(wrong, 0) << "pixels that are not the file's";
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceAsyncLoad,
                         ::testing::Values(Backend{kBackendD3D11, "D3D11"}, Backend{kBackendD3D9, "D3D9"}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
