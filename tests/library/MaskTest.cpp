/*
 * Tests the mask screen, a buffer with a byte per pixel that decides where drawing reaches the
 * target, and the masks combined into it. A test makes a mask from a generated image or an image
 * file, merges it into the mask screen with Mask_DrawMask, then reads MaskState.memory or draws
 * and reads the pixels back. Mask_CreateScreen has to come before the mask screen is filled or
 * drawn to, while mask handles can be made without it. The mask screen and the draw target are
 * shared library state, so the order of calls inside a test matters.
 */
#include "GraphicsTestSupport.h"
#include "VdImageWriter.h"
#include "VdBase.h"
#include "VdColorFormat.h"
#include "VdSystem.h"
#include "VdASyncLoad.h"
#include "VdMask.h"

#include <fstream>
#include <vector>

#include "ImageFixtures.h"

namespace VD_UNITY_ID {

using namespace gfxtest;

class MaskTest : public GraphicsFixture {
 protected:
  // A mask of the screen's size whose bytes are f(x, y), from the blue channel of an image.
  int MakeMask(const std::function<uint8_t(int, int)>& f, int w = kWidth, int h = kHeight) {
    Image image(w, h);
    // Red and green get the fixed values 0xAB and 0x55, so a conversion that read the wrong
    // channel would show up in the mask bytes. f returns a uint8_t and so cannot spill into green.
    image.Fill([&](int x, int y) { return 0xFF000000u | 0x00AB5500u | f(x, y); });
    return Mask_MakeFromImage(&image.image);
  }
  uint8_t MaskByte(int x, int y) const { return MaskState.memory[y * MaskState.pitch + x]; }
  // Draws a graph of pattern pixels over the whole screen; returns what the screen held before.
  void DrawPatternGraph() {
    Image source(kWidth, kHeight);
    source.Fill(Pattern);
    const int graph = MakeGraph(source);
    ASSERT_NE(graph, -1);
    Gfx_DrawGraphAt(0, 0, graph, 0);
  }
};

TEST_F(MaskTest, DrawingPassesOnlyWhereTheMaskByteIsZero) {
  ASSERT_EQ(Mask_CreateScreen(), 0);
  struct Case {
    const char* name;
    std::function<uint8_t(int, int)> mask;
  };
  // 0x80 in the checkerboard shows that a nonzero byte other than 0xFF blocks too: pixel (1, 0)
  // keeps the background, while (0, 0) takes the pattern.
  const Case cases[] = {{"all 0xFF", [](int, int) { return uint8_t(0xFF); }},
                        {"all 0", [](int, int) { return uint8_t(0); }},
                        {"checkerboard", [](int x, int y) { return uint8_t((x + y) % 2 ? 0x80 : 0); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int mask = MakeMask(c.mask);
    ASSERT_NE(mask, -1);
    ASSERT_EQ(Mask_DrawMask(0, 0, mask, 2), 0);
    // The background goes down with the mask already in place; the all 0xFF case can pass only
    // because this fill is not masked itself.
    FillScreen([](int, int) { return 0x00123456u; });
    DrawPatternGraph();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t expected = c.mask(x, y) == 0 ? Pattern(x, y) : 0x00123456u;
        ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, expected & 0xFFFFFF) << x << "," << y;
      }
  }
  // The checkerboard of the last case is still in the mask screen and blocks (1, 0) with 0x80, so
  // the pattern can show there only if masking is really off.
  Mask_SetEnable(0);
  FillScreen([](int, int) { return 0u; });
  DrawPatternGraph();
  EXPECT_EQ(ScreenAt(1, 0) & 0xFFFFFF, Pattern(1, 0) & 0xFFFFFF) << "masking off draws everywhere";
}

TEST_F(MaskTest, AndOrAndCopyCombineAtAPositionInsideTheDrawArea) {
  ASSERT_EQ(Mask_CreateScreen(), 0);
  // Filling with 1 sets the bytes to 0xFF, the neutral start for AND (mode 0): 0xFF & 0x0F leaves
  // 0x0F. For OR (mode 1) the neutral start is 0, hence the second fill below.
  ASSERT_EQ(Mask_FillScreen(1), 0);
  const int stripes = MakeMask([](int x, int) { return uint8_t(x % 2 ? 0xF0 : 0x0F); }, 4, 4);
  EXPECT_EQ(Mask_DrawMask(2, 2, stripes, 0), 0);
  // The 4x4 mask at (2, 2) covers columns 2 to 5, so x = 6 is the first column to its right that
  // it leaves alone.
  EXPECT_EQ(MaskByte(2, 2), 0x0F);
  EXPECT_EQ(MaskByte(3, 2), 0xF0);
  EXPECT_EQ(MaskByte(6, 2), 0xFF) << "outside the mask's rectangle";
  Mask_FillScreen(0);
  EXPECT_EQ(Mask_DrawMask(2, 2, stripes, 1), 0);
  EXPECT_EQ(MaskByte(3, 3), 0xF0);
  const int zero = MakeMask([](int, int) { return uint8_t(0x00); }, 4, 4);
  // From (-2, -2) the mask reaches as far as (1, 1). The byte at (2, 2) still has the 0x0F from
  // the OR above.
  EXPECT_EQ(Mask_DrawMask(-2, -2, zero, 2), 0) << "copy at a negative position";
  EXPECT_EQ(MaskByte(1, 1), 0);
  EXPECT_EQ(MaskByte(2, 2), 0x0F) << "only the part inside the draw area is copied";
  int w = 0, h = 0;
  EXPECT_EQ(Mask_GetSize(&w, &h, stripes), 0);
  EXPECT_EQ(w * 10 + h, 44);
  EXPECT_EQ(Mask_DrawMask(0, 0, -1, 0), -1);
  EXPECT_EQ(Mask_GetSize(&w, &h, 12345), -1);
}

TEST_F(MaskTest, GrowingTheMaskScreenKeepsItsBytesAndADrawTargetGraphIsMasked) {
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Mask_FillScreen(1);
  const int target = MakeTargetGraph(kWidth * 2, kHeight);
  ASSERT_NE(target, -1);
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  EXPECT_EQ(MaskState.width, kWidth * 2);
  EXPECT_EQ(MaskByte(kWidth - 1, 0), 0xFF) << "the old bytes stay";
  EXPECT_EQ(MaskByte(kWidth, 0), 0) << "the new part lets drawing through";
  // The box covers both halves, but the old half still holds 0xFF and blocks it while the new half
  // holds 0. Pixels are read from the graph's own memory because the box did not go to the screen.
  Gfx_DrawFilledBox(0, 0, kWidth * 2, kHeight, 0xFFFFFFu);
  const MEMIMG& image = Entry(target)->memImg;
  EXPECT_EQ(ReadView(image, kWidth + 3, 3) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NE(ReadView(image, 3, 3) & 0xFFFFFF, 0xFFFFFFu);
  Gfx_SetDrawTarget(-2);
}

TEST_F(MaskTest, TheMaskScreenTakesTheScreenSizeWhateverTheDrawTarget) {
  const int small = MakeTargetGraph(8, 6);
  ASSERT_NE(small, -1);
  ASSERT_EQ(Gfx_SetDrawTarget(small), 0);
  ASSERT_EQ(Mask_CreateScreen(), 0);
  EXPECT_EQ(MaskState.width, kWidth);
  EXPECT_EQ(MaskState.height, kHeight);
  Gfx_SetDrawTarget(-2);
}

// A masked draw left open (as a model draw leaves it) is combined into the target before a clear or
// a change of the draw area; otherwise what it drew would be lost or land in the wrong area.
// A new draw target that does not grow the mask screen leaves its memory and bytes as they were.
TEST_F(MaskTest, ADrawTargetChangeThatDoesNotGrowKeepsTheMaskBytes) {
  ASSERT_EQ(Mask_CreateScreen(), 0);
  const int mask = MakeMask([](int x, int y) { return uint8_t((x + y) % 3 ? 0 : 0xFF); });
  ASSERT_EQ(Mask_DrawMask(0, 0, mask, 2), 0);
  // Comparing the pointer catches a reallocation that copies the bytes correctly, which the byte
  // checks alone would miss.
  const uint8_t* memory = MaskState.memory;
  const int small = MakeTargetGraph(8, 6), same = MakeTargetGraph(kWidth, kHeight);
  for (int target : {small, same, -2}) {
    ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
    EXPECT_EQ(MaskState.memory, memory);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) ASSERT_EQ(MaskByte(x, y), (x + y) % 3 ? 0 : 0xFF) << x << "," << y;
  }
}

TEST_F(MaskTest, AnOpenMaskEndIsFinishedBeforeAClearOrADrawAreaChange) {
  ASSERT_EQ(Mask_CreateScreen(), 0);
  struct Case {
    const char* name;
    void (*action)();
  };
  const Case cases[] = {
      {"clear of the left half", [] { const PixelRect left{0, 0, kWidth / 2, kHeight}; Gfx_ClearDrawTarget(&left); }},
      {"draw area change", [] { Gfx_SetDrawArea(0, 0, kWidth / 2, kHeight); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gfx_SetDrawArea(0, 0, kWidth, kHeight);
    Mask_FillScreen(0);
    FillScreen([](int, int) { return 0x00123456u; });
    Mask_BeginDraw(0, 0, kWidth, kHeight);
    // Setting the flag by hand leaves the masked draw open. The colour below goes to the work
    // image and reaches the screen once the pending end is carried out.
    MaskState.deferredEnd = 1;
    const uint32_t drawn = ColorFormat_MakePixel(MaskState.work.Base->Format, 0xAB, 0xCD, 0xEF, 0);
    MemImgFillColor(&MaskState.work, nullptr, drawn);
    c.action();
    EXPECT_EQ(MaskState.deferredEnd, 0);
    EXPECT_EQ(MaskState.nesting, 0);
    // The bottom right pixel lies outside both the cleared half and the new draw area. It shows
    // 0xABCDEF only if the work image was combined over the old, full area before the action took
    // effect.
    EXPECT_EQ(ScreenAt(kWidth - 1, kHeight - 1) & 0xFFFFFF, 0xABCDEFu);
  }
}

TEST_F(MaskTest, DeletedScreenAndHandlesRefuse) {
  EXPECT_EQ(Mask_SetEnable(1), -1) << "no mask screen yet";
  ASSERT_EQ(Mask_CreateScreen(), 0);
  const int mask = MakeMask([](int, int) { return uint8_t(1); }, 2, 2);
  EXPECT_EQ(Mask_DeleteAll(), 0);
  EXPECT_EQ(Mask_DrawMask(0, 0, mask, 0), -1);
  EXPECT_EQ(Mask_DeleteScreen(), 0);
  EXPECT_EQ(Mask_FillScreen(0), -1);
  EXPECT_EQ(GraphicsState.maskDrawing, 0);
}

}  // namespace

namespace VD_UNITY_ID {

using namespace gfxtest;

class MaskFileTest : public GraphicsFixture {};

TEST_F(MaskFileTest, AColourImageFileGivesItsBlueChannel) {
  Image image(5, 3);
  // The three channels follow different formulas, so a wrong channel is noticed. Blue peaks at 4 *
  // 40 + 2 = 162 and stays within a byte.
  image.Fill([](int x, int y) { return 0xFF000000u | uint32_t(200 - x) << 16 | uint32_t(7 * y) << 8 | uint32_t(x * 40 + y); });
  ASSERT_EQ(BaseImage_SaveBmp(L"mask_fixture.bmp", &image.image), 0);
  const int mask = Mask_LoadFile("mask_fixture.bmp");
  ASSERT_NE(mask, -1);
  int w = 0, h = 0;
  ASSERT_EQ(Mask_GetSize(&w, &h, mask), 0);
  EXPECT_EQ(w * 10 + h, 53);
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Mask_FillScreen(0);
  ASSERT_EQ(Mask_DrawMask(10, 20, mask, 2), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(MaskState.memory[(20 + y) * MaskState.pitch + 10 + x], x * 40 + y);
  EXPECT_EQ(Mask_LoadFile("no_such_mask.bmp"), -1);
  DeleteFileW(L"mask_fixture.bmp");
}

// Wide and float channels come down to a byte as the library's converter gives them: the high byte
// of a 16-bit channel, a float clamped to 0..1 before it is scaled.
TEST_F(MaskFileTest, WideAndFloatChannelImagesGiveTheirConvertedBlueByte) {
  struct Case {
    const char* name;
    uint32_t code;                 // DDS format number
    std::vector<uint16_t> blue;    // per pixel: the raw 16-bit blue channel
    std::vector<int> expected;
  };
  // In the integer case 0x8080 gives its high byte, 0x80 = 128. In the half-float case 0.5 * 255 =
  // 127.5 comes out as 127, so the fraction is dropped and not rounded up.
  const Case cases[] = {
      {"16-bit integer channels", 36, {0xFFFF, 0x8080, 0x0000}, {255, 128, 0}},
      {"half-float channels", 113, {0x3E00 /* 1.5 */, 0x3800 /* 0.5 */, 0xBC00 /* -1 */}, {255, 127, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imagefix::DdsLayout layout{static_cast<int>(c.blue.size()), 1};
    layout.code = c.code;
    imagefix::Out pixels;
    // Channels are written as red, green, blue, alpha. Alpha is full in both encodings: 0xFFFF as
    // an integer, 0x3C00 as the half float 1.0.
    for (uint16_t b : c.blue) pixels.U16(0).U16(0).U16(b).U16(c.code == 36 ? 0xFFFF : 0x3C00);
    layout.data = pixels.b;
    const imagefix::Bytes file = imagefix::Dds(layout);
    {
      // The inner block closes the stream, so the data is written out before the load opens the
      // file.
      std::ofstream out("mask_wide.dds", std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const int mask = Mask_LoadFile("mask_wide.dds");
    DeleteFileW(L"mask_wide.dds");
    ASSERT_NE(mask, -1);
    if (!MaskState.memory) ASSERT_EQ(Mask_CreateScreen(), 0);
    Mask_FillScreen(0);
    ASSERT_EQ(Mask_DrawMask(0, 0, mask, 2), 0);
    for (size_t x = 0; x < c.expected.size(); ++x) EXPECT_EQ(MaskState.memory[x], c.expected[x]) << x;
  }
}

class MaskAsyncTest : public AsyncGraphicsFixture {};

// An asynchronous load hands out the handle at once; using it waits for the load, and a load that
// fails leaves a handle that refuses.
TEST_F(MaskAsyncTest, AnAsynchronousLoadIsWaitedForAndAFailedOneRefuses) {
  // The destructor removes the file at the end of the test, even when an ASSERT returns early.
  // Deleting it sooner could take it away from a load still running.
  struct RemoveFile {
    ~RemoveFile() { DeleteFileW(L"mask_async.bmp"); }
  } removeFile;
  Image image(6, 2);
  image.Fill([](int x, int) { return 0xFF000000u | uint32_t(x * 10); });
  ASSERT_EQ(BaseImage_SaveBmp(L"mask_async.bmp", &image.image), 0);
  const int loaded = Mask_LoadFileW(L"mask_async.bmp", 1);
  const int missing = Mask_LoadFileW(L"no_such_async_mask.bmp", 1);
  // The global setting makes the plain Mask_LoadFile asynchronous as well; it goes back to 0 right
  // after, so it covers this one load.
  SetLoadAsync(1);
  const int throughSetting = Mask_LoadFile("mask_async.bmp");
  SetLoadAsync(0);
  ASSERT_GE(loaded, 0);
  ASSERT_GE(missing, 0) << "the handle comes before the file is looked at";
  ASSERT_GE(throughSetting, 0);
  int w = 0, h = 0;
  ASSERT_EQ(Mask_GetSize(&w, &h, loaded), 0);
  EXPECT_EQ(w * 10 + h, 62);
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Mask_FillScreen(0);
  ASSERT_EQ(Mask_DrawMask(1, 1, throughSetting, 2), 0);
  EXPECT_EQ(MaskState.memory[1 * MaskState.pitch + 1 + 5], 50);
  EXPECT_EQ(Mask_DrawMask(0, 0, missing, 2), -1);
  EXPECT_EQ(Mask_GetSize(&w, &h, missing), -1);
}

}  // namespace
