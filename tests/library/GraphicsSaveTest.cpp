// Saving the software screen and graphs as image files: what lands in the file is what the screen
// or graph holds, and rectangles outside them write nothing.
#include <gtest/gtest.h>

#include "GraphicsTestSupport.h"
#include "ImageFileSupport.h"
#include "VdGraphicsSave.h"
#include "VdGraphicsStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using imagefile::Decoded;

// The screen is painted anew before each test, and the checks read it back through ScreenAt, so a
// saved file is compared with what the screen holds, not with the formula that painted it.
class GraphicsSave : public gfxtest::GraphicsFixture {
 protected:
  // The mask keeps the low 24 bits, the part the file comparisons look at.
  void SetUp() override {
    GraphicsFixture::SetUp();
    FillScreen([](int x, int y) { return gfxtest::Pattern(x, y) & 0xFFFFFF; });
  }
  // Every pixel of the decoded file against the screen rectangle starting at (left, top).
  void ExpectScreen(const Decoded& decoded, int left, int top) {
    // The loop bounds come from the decoded file, so callers must check its width and height
    // first; a decoded size of 0 by 0 would pass without one comparison. A failed ASSERT here
    // leaves this helper, not the test that called it.
    for (int y = 0; y < decoded.height; ++y)
      for (int x = 0; x < decoded.width; ++x) {
        // A screen pixel holds red in bits 16 to 23, while the decoded bytes run red, green, blue:
        // 0x123456 must decode to 0x12, 0x34, 0x56.
        const uint32_t pixel = ScreenAt(left + x, top + y);
        const uint8_t* p = decoded.At(x, y);
        ASSERT_EQ(p[0], (pixel >> 16) & 0xFF) << x << "," << y;
        ASSERT_EQ(p[1], (pixel >> 8) & 0xFF) << x << "," << y;
        ASSERT_EQ(p[2], pixel & 0xFF) << x << "," << y;
      }
  }

  imagefile::ScopedFolder folder_;
};

TEST_F(GraphicsSave, TheWholeScreenSavesAsAPngOfItsPixels) {
  ASSERT_EQ(Gfx_SaveScreenRect(0, 0, kWidth, kHeight, "screen.png", 2, 80, 0, -1), 0);
  Decoded decoded;
  ASSERT_TRUE(imagefile::ReadPng("screen.png", &decoded));
  ASSERT_EQ(decoded.width, kWidth);
  ASSERT_EQ(decoded.height, kHeight);
  EXPECT_EQ(decoded.channels, 3);
  ExpectScreen(decoded, 0, 0);
}

TEST_F(GraphicsSave, APartOfTheScreenSavesAsABmpOfThatPart) {
  ASSERT_EQ(Gfx_SaveScreenRectW(10, 5, 13, 7, L"part.bmp", 0, 0, 0, 0), 0);
  const imagefile::Bytes file = imagefile::ReadBytes("part.bmp");
  // Right and bottom are exclusive, so the part is 13 - 10 = 3 wide and 7 - 5 = 2 high. A row of 3
  // * 3 = 9 bytes is padded to 12, which after the 54 header bytes makes 78.
  ASSERT_EQ(file.size(), 54u + 2 * 12);
  EXPECT_EQ(imagefile::U32(file, 18), 3u);
  EXPECT_EQ(imagefile::U32(file, 22), 2u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t pixel = ScreenAt(10 + x, 5 + y);
      // The BMP stores its bottom row first, hence 1 - y, and each pixel as blue, green, red.
      // Pixel (2, 0) lies at 54 + 12 + 6 = 72.
      const size_t at = 54 + (1 - y) * 12 + x * 3;
      EXPECT_EQ(file[at], pixel & 0xFF);
      EXPECT_EQ(file[at + 1], (pixel >> 8) & 0xFF);
      EXPECT_EQ(file[at + 2], (pixel >> 16) & 0xFF);
    }
}

TEST_F(GraphicsSave, TheJpegScreenSaveWritesAJpegOfTheRectangle) {
  ASSERT_EQ(Gfx_SaveScreenToFileA(0, 0, 16, 8, "screen.jpg", 95, 1), 0);
  Decoded decoded;
  ASSERT_TRUE(imagefile::ReadJpeg("screen.jpg", &decoded));
  // JPEG is lossy, so the size is compared and the pixels are not.
  EXPECT_EQ(decoded.width, 16);
  EXPECT_EQ(decoded.height, 8);
}

TEST_F(GraphicsSave, AFileTheWriterCannotCreateIsAFailure) {
  const int graph = MakeTargetGraph(8, 6);
  ASSERT_GT(graph, 0);
  for (int type = 0; type <= 3; ++type) {
    EXPECT_EQ(Gfx_SaveScreenRect(0, 0, 4, 4, "no-such-folder/screen.img", type, 80, 1, -1), -1) << type;
    EXPECT_EQ(Gfx_SaveGraphRect(graph, 0, 0, 4, 4, "no-such-folder/graph.img", type, 80, 1, -1), -1) << type;
  }
  EXPECT_EQ(Gfx_SaveScreenToFileA(0, 0, 4, 4, "no-such-folder/screen.jpg", 95, 1), -1);
}

TEST_F(GraphicsSave, RectanglesOutsideTheScreenOrGraphWriteNothing) {
  const int graph = MakeTargetGraph(8, 6);
  ASSERT_GT(graph, 0);
  struct Rect {
    int left, top, right, bottom;
  };
  // In turn: one column too wide, zero width, a negative left, one row too high, and bottom above
  // top. A save refuses such edges; it neither clips nor swaps them as Gfx_SetDrawArea does.
  const Rect screenRects[] = {{0, 0, kWidth + 1, kHeight}, {5, 0, 5, 10}, {-1, 0, 4, 4}, {0, 0, 4, kHeight + 1},
                              {0, 7, 4, 3}};
  for (Rect r : screenRects) {
    EXPECT_EQ(Gfx_SaveScreenRect(r.left, r.top, r.right, r.bottom, "bad.png", 2, 80, 0, -1), -1) << r.left << ","
                                                                                                    << r.right;
  }
  const Rect graphRects[] = {{0, 0, 9, 6}, {0, 0, 8, 7}, {-1, 0, 8, 6}, {4, 0, 4, 6}};
  for (Rect r : graphRects) {
    EXPECT_EQ(Gfx_SaveScreenToFileB(graph, r.left, r.top, r.right, r.bottom, "bad.png", -1), -1) << r.right;
  }
  EXPECT_EQ(Gfx_SaveScreenToFileB(-1, 0, 0, 8, 6, "bad.png", -1), -1);
  Gfx_DeleteGraph(graph);
  // The handle keeps its old number after the delete, and no graph is made in between that could
  // take it over.
  EXPECT_EQ(Gfx_SaveScreenToFileB(graph, 0, 0, 8, 6, "bad.png", -1), -1);
  // One look is enough, since the refused calls share this file name.
  EXPECT_FALSE(imagefile::Exists("bad.png"));
}

TEST_F(GraphicsSave, AScreenshotCopiedIntoAGraphSavesAsThePng) {
  // The screenshot key's sequence: a screen-sized draw-target graph, the screen copied in, saved.
  const int graph = MakeTargetGraph(kWidth, kHeight);
  ASSERT_GT(graph, 0);
  ASSERT_EQ(Gfx_CopyScreenToGraph(0, 0, kWidth, kHeight, graph), 0);
  ASSERT_EQ(Gfx_SaveScreenToFileB(graph, 0, 0, kWidth, kHeight, "ScreenShot_2026_1211_03_05_09.png", -1), 0);
  // The graph goes before the file is read, so the save must have finished the file by the time it
  // returned.
  Gfx_DeleteGraph(graph);
  Decoded decoded;
  ASSERT_TRUE(imagefile::ReadPng("ScreenShot_2026_1211_03_05_09.png", &decoded));
  ASSERT_EQ(decoded.width, kWidth);
  ASSERT_EQ(decoded.height, kHeight);
  ExpectScreen(decoded, 0, 0);
}

TEST_F(GraphicsSave, APartOfAGraphSavesByTypeAndUnknownTypesWriteNothing) {
  gfxtest::Image image(8, 6);
  image.Fill(gfxtest::Pattern);
  const int graph = MakeGraph(image);
  ASSERT_GT(graph, 0);
  ASSERT_EQ(Gfx_SaveGraphRect(graph, 2, 1, 6, 5, "part.dds", 3, 80, 1, -1), 0);
  const imagefile::Bytes file = imagefile::ReadBytes("part.dds");
  // A DDS file starts with 128 bytes of magic and header; 4 * 4 pixels of 4 bytes bring it to 192.
  ASSERT_EQ(file.size(), 128u + 4 * 4 * 4);
  // The DDS header gives the height at offset 12, ahead of the width at 16.
  EXPECT_EQ(imagefile::U32(file, 12), 4u);
  EXPECT_EQ(imagefile::U32(file, 16), 4u);
  // Rows run from the top without padding: pixel (1, 2) is at 128 + (2 * 4 + 1) * 4 = 164. The top
  // byte is masked off, so alpha is not compared.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(imagefile::U32(file, 128 + (y * 4 + x) * 4) & 0xFFFFFF, image.At(2 + x, 1 + y) & 0xFFFFFF);

  // An unknown type answers 0 although no file appears, so callers cannot take 0 as proof of a
  // file.
  EXPECT_EQ(Gfx_SaveGraphRectW(graph, 0, 0, 8, 6, L"unknown.img", 7, 80, 1, -1), 0);
  EXPECT_FALSE(imagefile::Exists("unknown.img"));
}

}  // namespace
