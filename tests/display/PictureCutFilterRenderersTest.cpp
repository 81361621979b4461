// A picture shown cut out of its image and then filtered, on every renderer: the event command's
// filter works on the picture's own copy of its image, from which the draw takes the cut, so the
// screen shows the cut part of the image, filtered, at the picture's size. The levels effect gives
// the same pixels on each.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PictureTestSupport.h"
#include "Source/Library/Main/VdGraphicsBackend.h"
#include "library/D3D9WindowStart.h"
#include "library/GraphicsTestSupport.h"
#include "library/LevelFixture.h"

namespace pictest {
namespace VD_UNITY_ID {

struct Renderer {
  int kind;  // a back-end kind, or -1 for software mode
  const char* name;
};

constexpr int kImageW = 40, kImageH = 30;
// Read back: the cut's 30 x 20 at the top-left corner and a margin beyond it.
constexpr int kReadW = 36, kReadH = 24;

// Every column and row its own colour, never the key colour.
uint32_t ImagePixel(int x, int y) {
  return static_cast<uint32_t>(x * 6 + 1) << 16 | static_cast<uint32_t>(y * 8 + 2) << 8 | 0x40u;
}

// The cases of one renderer make one suite (Software/..., D3D11/..., D3D9/...): a device's cases
// take over the start the case before kept, reset to what a fresh start gives (SharedStart.h).
class PictureCutFilterRenderers : public PictureTest, public ::testing::WithParamInterface<Renderer> {
 protected:
  void SetUp() override {
    const int kind = GetParam().kind;
    const vdtest::StartSettings settings{kind, kScreenW, kScreenH, "picture"};
    if (kind >= 0 && vdtest::SharedStart::Kept()) {
      const std::string title =
          std::string("VdPictureCut") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
      softwareScreen = !vdtest::SharedStart::TakeOver(settings, title.c_str());
      device_ = !softwareScreen;
    }
    PictureTest::SetUp();
    if (kind >= 0 && !device_) {
      VaDed::Gfx_EndSoftwareForTesting();
      ASSERT_TRUE(StartDeviceInWindow(kind, "VdPictureCut", kScreenW, kScreenH));
      vdtest::SharedStart::Started(settings);
      device_ = true;
    }
  }
  void TearDown() override {
    if (device_) {
      PictureList_Clear(LivePictures, true);
      ThePictureImageCache = PictureImageCache();
      // Kept, the device stays the screen until the next case or the suite's end.
      softwareScreen = vdtest::SharedStart::Finish(true, [] {
        VaDed::Gfx_SetUseDirect3D11(1);
        VaDed::Gfx_EndSoftwareForTesting();
      });
    }
    PictureTest::TearDown();
  }
  bool device_ = false;
  WindowTestTurn turn_;
};

TEST_P(PictureCutFilterRenderers, TheCutPartOfTheImageShowsFiltered) {
  Image("a.bmp", kImageW, kImageH, ImagePixel);
  const Picture& shown = ShowFile(1, "<CUT/X10-50/Y0-20>a.bmp", {});
  ASSERT_EQ(shown.width, 30);
  ASSERT_EQ(shown.height, 20);
  // Effect 24 inverts the picture's colours.
  PictureEffectCommand(1, 1, 24, 0, 0, 0, 0);
  ASSERT_NE(FindPicture(1)->filteredGraph, -1);
  EXPECT_EQ(FindPicture(1)->width, 30) << "the picture keeps the cut's size";
  EXPECT_EQ(FindPicture(1)->height, 20);
  ASSERT_EQ(VaDed::Gfx_SetDrawTarget(VaDed::kDrawTargetBack), 0);
  ASSERT_EQ(VaDed::Gfx_ClearDrawTarget(nullptr), 0);
  DrawPictureRange(0);
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kReadW, kReadH);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kReadW * kReadH));
  int wrong = 0;
  std::string first;
  for (int y = 0; y < kReadH; ++y)
    for (int x = 0; x < kReadW; ++x) {
      const bool inside = x < 30 && y < 20;
      const uint32_t want = inside ? ~ImagePixel(x + 10, y) & 0xFFFFFFu : 0u;
      const uint32_t got = screen[static_cast<size_t>(y) * kReadW + x];
      if (got == want) continue;
      if (wrong++ == 0)
        first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) + " for " +
                std::to_string(want);
    }
  EXPECT_EQ(wrong, 0) << first;
}

// The levels effect shows the software kernel's integer levels on every renderer, here where the
// input high's reciprocal turns back into a little less than itself (0 to 121) and with an output range.
TEST_P(PictureCutFilterRenderers, TheLevelsEffectShowsTheKernelsLevels) {
  using vdtest::LevelFixture;
  Image("l.bmp", LevelFixture::kWidth, 1, [](int x, int) { return LevelFixture::Source(x) & 0xFFFFFFu; });
  const vdtest::LevelArguments cases[2] = {{0, 121, 100, 0, 255}, {20, 230, 100, 10, 240}};
  // Picture 1 + i on row 2 i; effect 26 takes the input low and high, the output low and, in the
  // frame count, the output high.
  for (int i = 0; i < 2; ++i) {
    Show show;
    show.y = 2 * i;
    ShowFile(1 + i, "l.bmp", show);
    const vdtest::LevelArguments& a = cases[i];
    PictureEffectCommand(1 + i, 1 + i, 26, a.low, a.high, a.outLow, a.outHigh);
  }
  ASSERT_EQ(VaDed::Gfx_SetDrawTarget(VaDed::kDrawTargetBack), 0);
  ASSERT_EQ(VaDed::Gfx_ClearDrawTarget(nullptr), 0);
  DrawPictureRange(0);
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(LevelFixture::kWidth, 3);
  ASSERT_EQ(screen.size(), static_cast<size_t>(3 * LevelFixture::kWidth));
  for (int i = 0; i < 2; ++i)
    for (int x = 0; x < LevelFixture::kWidth; ++x)
      EXPECT_EQ(screen[2 * i * LevelFixture::kWidth + x], LevelFixture::Levelled(cases[i], x) & 0xFFFFFFu)
          << "case " << i << " at " << x;
}

std::string RendererName(const ::testing::TestParamInfo<Renderer>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Software, PictureCutFilterRenderers, ::testing::Values(Renderer{-1, "Software"}), RendererName);
INSTANTIATE_TEST_SUITE_P(D3D11, PictureCutFilterRenderers, ::testing::Values(Renderer{VaDed::kBackendD3D11, "D3D11"}),
                         RendererName);
INSTANTIATE_TEST_SUITE_P(D3D9, PictureCutFilterRenderers, ::testing::Values(Renderer{VaDed::kBackendD3D9, "D3D9"}),
                         RendererName);

}  // namespace
}  // namespace pictest
