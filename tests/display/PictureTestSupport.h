// A software screen, a private data folder with image files written by the test, and the
// pictures' globals reset around every case.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdMemImg.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/BasicGameData.h"
#include "game/data/DataReports.h"
#include "game/display/GraphicCache.h"
#include "game/display/Picture.h"
#include "game/display/PictureEnvironment.h"
#include "game/display/PictureImage.h"
#include "game/map/MapObject.h"
#include "game/shell/ShellGlobals.h"

namespace pictest {

// The software screen opens at this size and the ScreenWidth and ScreenHeight globals are set to
// match it.
constexpr int kScreenW = 640, kScreenH = 480;

// Writes a 24-bit BMP whose pixel (x, y) is f(x, y) as 0xRRGGBB.
inline void WriteBmp(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& f) {
  // BMP rows are padded to a multiple of four bytes: a width of 10 gives 30 bytes of pixels and a
  // row of 32.
  const int rowBytes = (w * 3 + 3) & ~3;
  const uint32_t size = 54 + static_cast<uint32_t>(rowBytes * h);
  std::vector<uint8_t> b(size, 0);
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  // The 54 bytes before the pixels are the 14-byte file header and the 40-byte info header. Fields
  // not written here stay zero from the vector's fill, which for the compression field means plain
  // pixels.
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1, b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = f(x, y);
      // A positive height means the rows are stored bottom up, so y = 0 goes into the last row of
      // the file.
      const size_t at = 54 + static_cast<size_t>((h - 1 - y) * rowBytes + x * 3);
      b[at] = static_cast<uint8_t>(c), b[at + 1] = static_cast<uint8_t>(c >> 8), b[at + 2] = static_cast<uint8_t>(c >> 16);
    }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A fatal assertion returns from this function only; the calling test is marked as failed but
  // runs on.
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(b.data(), 1, b.size(), file);
  std::fclose(file);
}

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (softwareScreen) ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(kScreenW, kScreenH, 32), 0);
    saved = {FrameDivisor, ScreenScale, ScreenWidth, ScreenHeight, TestPlayMode};
    savedFolder = DataFolderPath;
    savedVersion = GameBasicData.numbers[NumberVersion];
    // At divider 1 one call of UpdateAllPictures counts as one frame; a case that needs another
    // divider sets it after this.
    FrameDivisor = 1, ScreenScale = 1, ScreenWidth = kScreenW, ScreenHeight = kScreenH, TestPlayMode = 0;
    folder = (std::filesystem::current_path() / ("pictures-" + std::string(
                 ::testing::UnitTest::GetInstance()->current_test_info()->name()))).string();
    std::filesystem::create_directories(folder);
    DataFolderPath = folder + "/";
    GameBasicData.numbers[NumberVersion] = 306;
    savedLanguage = InterfaceLanguage;
    InterfaceLanguage = 0;
    // The callback holds this fixture's address, so TearDown has to take it out before the fixture
    // is destroyed.
    SetDataErrorWindow([this](const std::string& a, const std::string& b, const std::string& c) {
      errors.push_back({a, b, c});
    });
    PictureList_Clear(LivePictures, true);
    ThePictureImageCache = PictureImageCache();
    ThePictureEnvironment = PictureEnvironment();
    MaskGraphicCache = MaskGraphicCacheRecord();
    TheMapObject.scrollX = TheMapObject.scrollY = 0;
    TheMapObject.loopX = TheMapObject.loopY = 0;
  }
  void TearDown() override {
    // Pictures and caches go while the software screen still runs, because the graph handles they
    // hold belong to it.
    PictureList_Clear(LivePictures, true);
    ThePictureImageCache = PictureImageCache();
    MaskGraphicCache = MaskGraphicCacheRecord();
    SetDataErrorWindow(nullptr);
    if (softwareScreen) VaDed::Gfx_EndSoftwareForTesting();
    // The indexes follow the order in which SetUp filled saved; change both together.
    FrameDivisor = saved[0], ScreenScale = saved[1], ScreenWidth = saved[2], ScreenHeight = saved[3];
    TestPlayMode = saved[4];
    DataFolderPath = savedFolder;
    GameBasicData.numbers[NumberVersion] = savedVersion;
    InterfaceLanguage = savedLanguage;
    // With an error code given, a folder that cannot be removed does not throw out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // A pixel of the software screen as 0xRRGGBB.
  static uint32_t At(int x, int y) {
    // Reads four bytes per pixel, which fits the 32-bit screen SetUp starts, and drops the top
    // byte. Nothing checks the range, so x and y must lie on the screen.
    const VaDed::MEMIMG& view = VaDed::GraphicsState.screenImage;
    uint32_t v = 0;
    std::memcpy(&v, view.Pixels + y * view.Base->Pitch + x * 4, 4);
    return v & 0xFFFFFF;
  }

  void Image(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& f) {
    WriteBmp(folder + "/" + name, w, h, f);
  }

  // A new picture numbered number, inserted at its place.
  static Picture& Add(int32_t number) {
    // A number already in the list gives back that picture with its state, so a second show
    // continues from the first.
    Picture* p = FindPicture(number);
    if (p) return *p;
    // The insertion shifts the records behind it and may move them all, so references taken
    // earlier must be looked up again.
    Picture& added = PictureList_InsertAt(LivePictures, PictureList_Find(number), number);
    PictureList_Reindex(LivePictures);
    return added;
  }

  // A normal show with the values a show usually carries: opacity 255, zoom 100, no turn, no
  // colour, anchor top-left.
  struct Show {
    // Designated initializers must follow this declaration order, so moving a field breaks callers
    // that name several.
    int32_t divX = 1, divY = 1, x = 0, y = 0, pattern = 1, opacity = 255, placement = 0, frames = 0;
    int32_t zoomX = 100, zoomY = 100, angle = 0, anchor = 0, colour = PictureNeutralColour, delay = 0, relative = 0;
  };
  static Picture& ShowFile(int32_t number, const std::string& name, const Show& s) {
    Picture& p = Add(number);
    SetupPicture(p, s.divX, s.divY, s.x, s.y, s.pattern, s.opacity, s.placement, s.frames, s.zoomX, s.zoomY, s.angle,
                 s.anchor, s.colour, s.delay, s.relative, 0, name);
    return *FindPicture(number);
  }
  static Picture& ShowShape(int32_t number, const std::string& keyword, const Show& s) {
    Picture& p = Add(number);
    // The number before the text is 4 for a shape keyword, where ShowFile passes 0.
    SetupPicture(p, s.divX, s.divY, s.x, s.y, s.pattern, s.opacity, s.placement, s.frames, s.zoomX, s.zoomY, s.angle,
                 s.anchor, s.colour, s.delay, s.relative, 4, keyword);
    return *FindPicture(number);
  }

  static void Updates(int count) {
    for (int i = 0; i < count; ++i) UpdateAllPictures();
  }

  // False where a device the case before kept runs the screen (a fixture sharing its start): the
  // case then neither starts the software screen nor ends it.
  bool softwareScreen = true;
  std::string folder, savedFolder;
  std::vector<int> saved;
  int16_t savedVersion = 0;
  int savedLanguage = 0;
  // One entry per report, holding its three texts; cases clear it between steps to count only new
  // reports.
  std::vector<std::vector<std::string>> errors;
};

}  // namespace pictest
