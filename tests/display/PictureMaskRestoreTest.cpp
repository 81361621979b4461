// A picture drawn through the mask screen on Direct3D 9, before and after the device is lost and
// restored (as Alt+Tab in full screen does): the device takes the mask screen's pixels with it, and
// the restore, which reloads the pictures' images as the game's restore does, draws the mask again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PictureTestSupport.h"
#include "Source/Library/Main/VdGraphicsBackend.h"
#include "Source/Library/Main/VdMask.h"
#include "game/display/GraphicCache.h"
#include "library/D3D9WindowStart.h"
#include "library/GraphicsTestSupport.h"

namespace pictest {
namespace VD_UNITY_ID {

constexpr uint32_t kGreen = 0x00C800u;
constexpr int kReadW = 48, kReadH = 40;

class PictureMaskRestore : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    VaDed::Gfx_EndSoftwareForTesting();
    ASSERT_TRUE(StartDeviceInWindow(VaDed::kBackendD3D9, "VdPictureMask", kScreenW, kScreenH));
    device_ = true;
    SetMaskScreenFunctions({});
    MaskGraphicCache = MaskGraphicCacheRecord();
  }
  void TearDown() override {
    if (device_) {
      VaDed::Gfx_SetRestoreCallback(nullptr);
      PictureList_Clear(LivePictures, true);
      ThePictureImageCache = PictureImageCache();
      MaskGraphicCache = MaskGraphicCacheRecord();
      VaDed::EndLibrary();
      VaDed::Gfx_SetUseDirect3D11(1);
    }
    PictureTest::TearDown();
  }

  static std::vector<uint32_t> Frame() {
    VaDed::Mask_SetEnable(0);
    EXPECT_EQ(VaDed::Gfx_SetDrawTarget(VaDed::kDrawTargetBack), 0);
    EXPECT_EQ(VaDed::Gfx_ClearDrawTarget(nullptr), 0);
    DrawPictureRange(0);
    return gfxtest::ReadScreenRgb(kReadW, kReadH);
  }

  bool device_ = false;
  WindowTestTurn turn_;
};

TEST_F(PictureMaskRestore, TheMaskScreenIsDrawnAgainAfterALostDevice) {
  Image("p.bmp", 40, 30, [](int, int) { return kGreen; });
  // The mask shuts its left 10 columns (a mask byte is the image's blue channel).
  Image("m.bmp", 20, 30, [](int x, int) { return x < 10 ? 0x0000FFu : 0u; });
  ShowFile(1, "p.bmp", {});
  PictureEffectCommand(1, 1, 1001, 0, 0, 0, 0);  // picture 1 draws through the mask
  MaskGraphicCache_Load(0, 0, 1, 0, "m.bmp");
  ASSERT_TRUE(errors.empty());
  VaDed::Gfx_SetRestoreCallback([] { ReloadPictureImages(0); });

  auto expected = [](int x, int y) { return x < 40 && y < 30 && x >= 10 ? kGreen : 0u; };
  auto wrong = [&expected](const std::vector<uint32_t>& screen, std::string& first) {
    int count = 0;
    for (int y = 0; y < kReadH; ++y)
      for (int x = 0; x < kReadW; ++x) {
        const uint32_t got = screen[static_cast<size_t>(y) * kReadW + x];
        if (got == expected(x, y)) continue;
        if (count++ == 0) first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got);
      }
    return count;
  };
  std::string first;
  const std::vector<uint32_t> before = Frame();
  ASSERT_EQ(before.size(), static_cast<size_t>(kReadW * kReadH));
  ASSERT_EQ(wrong(before, first), 0) << "before the loss, " << first;

  ASSERT_EQ(VaDed::Gfx_RestoreGraphicsDevice(), 0);
  const std::vector<uint32_t> after = Frame();
  EXPECT_EQ(wrong(after, first), 0) << "after the restore, " << first;
  EXPECT_EQ(MaskGraphicCache.maskScreenActive, 1);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace pictest
