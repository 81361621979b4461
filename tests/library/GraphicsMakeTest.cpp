// Making empty graphs and screen graphs, loading graphs from image files (also blend graphs and
// mirrored loads), reloading a graph's pixels in place, and empty graphs made on a loading thread,
// on the software renderer.
#include <gtest/gtest.h>

#include <string>

#include "GraphicsTestSupport.h"
#include "ImageFileSupport.h"
#include "VdGraphicsMake.h"
#include "VdImageWriter.h"
#include "VdThread.h"

namespace VD_UNITY_ID {

using namespace gfxtest;

// Checks graph creation and loading by reading pixels back and comparing them with colours
// computed from each pixel's coordinates. The loading tests first write their own BMP files, then
// load, mirror, reload or divide them. Failure cases compare the handle count before and after the
// call, so a handle left behind shows up as well as a wrong return value. The queued test holds
// the graph table's lock while it records a handle's pending state, then releases it and lets a
// lookup wait for the job.
class GraphicsMake : public GraphicsFixture {
 protected:
  // The defaults are global state that single tests change. Clearing them here also covers a test
  // that an ASSERT ended early; otherwise the next test would make its graphs with them.
  void TearDown() override {
    GraphicsState.defaults.alphaChannel = 0;
    GraphicsState.defaults.blendImage = 0;
    GraphicsFixture::TearDown();
  }
  uint32_t GraphAt(int graph, int x, int y) { return ReadView(Entry(graph)->memImg, x, y); }

  // A member, not a local: gtest builds a new fixture object for each test, so the folder outlasts
  // the test body and TearDown.
  imagefile::ScopedFolder folder_;
};

// ---- empty graphs ------------------------------------------------------------------------------

struct MakeCase {
  const char* name;
  bool screenGraph;
  // The flag is passed on as the third argument. For a screen graph, 1 asks for alpha, which
  // software mode refuses; for a plain graph it changes nothing these tests check.
  int width, height, flag;
  // When false, a direct call returns -1. A queued call still returns a positive handle, which
  // turns invalid once the job has failed.
  bool made;
};

TEST_F(GraphicsMake, EmptyGraphsHaveTheirSizeAndOnlyScreenGraphsAreDrawTargets) {
  // A default that asks every new graph for alpha must not give a screen graph one in software
  // mode, nor make it fail.
  GraphicsState.defaults.alphaChannel = 1;
  const MakeCase cases[] = {
      {"plain", false, 10, 7, 0, true},          {"plain, flag without effect", false, 3, 5, 1, true},
      {"screen", true, kWidth, kHeight, 0, true}, {"screen, odd size", true, 13, 1, 0, true},
      {"screen with alpha in software mode", true, 16, 16, 1, false},
      {"plain, empty", false, 0, 4, 0, false},    {"screen, negative", true, 4, -1, 0, false},
  };
  for (const MakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case; a case that makes a graph deletes it at the end, so none carries
    // over.
    const int before = Gfx_GetGraphHandleCount();
    const int graph =
        c.screenGraph ? Gfx_MakeScreenGraph(c.width, c.height, c.flag) : Gfx_MakeGraph(c.width, c.height, c.flag);
    if (!c.made) {
      EXPECT_EQ(graph, -1);
      EXPECT_EQ(Gfx_GetGraphHandleCount(), before) << "a refused graph leaves no handle behind";
      continue;
    }
    ASSERT_GT(graph, 0);
    int w = 0, h = 0;
    ASSERT_EQ(Gfx_GetGraphSize(graph, &w, &h), 0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(Gfx_SetDrawTarget(graph), c.screenGraph ? 0 : -1);
    if (c.screenGraph) {
      EXPECT_EQ(Entry(graph)->origImage->format.alphaChannel, 0);
    }
    // Drawing goes back to the back screen first, so the graph deleted next is not the current
    // target.
    Gfx_SetDrawTarget(kDrawTargetBack);
    EXPECT_EQ(Gfx_DeleteGraph(graph), 0);
  }
}

TEST_F(GraphicsMake, AScreenGraphTakesWhatIsDrawnIntoIt) {
  Image image(6, 4);
  image.Fill(Pattern);
  const int source = MakeGraph(image);
  const int target = Gfx_MakeScreenGraph(8, 8, 0);
  ASSERT_GT(target, 0);
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  ASSERT_EQ(Gfx_DrawGraphAt(2, 3, source, 0), 0);
  Gfx_SetDrawTarget(kDrawTargetBack);
  // The 6 x 4 source drawn at (2, 3) fills columns 2 to 7 and rows 3 to 6 of the 8 x 8 target, so
  // it ends exactly at the right edge and nothing is clipped.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(GraphAt(target, x + 2, y + 3) & 0xFFFFFF, Pattern(x, y) & 0xFFFFFF);
  EXPECT_EQ(Gfx_FlushBatch(), 0);
}

// ---- loading and reloading ---------------------------------------------------------------------

// Writes a BMP file of w x h pixels made by f, as the library's own writer makes it.
void WriteBmp(const wchar_t* name, int w, int h, uint32_t (*f)(int, int)) {
  Image image(w, h);
  image.Fill(f);
  // A failed ASSERT leaves only this helper; the calling test runs on and then fails at its load.
  ASSERT_EQ(BaseImage_SaveBmp(name, &image.image), 0);
}

// Flips all 24 colour bits and keeps alpha opaque, so no pixel can match both patterns: colour
// 0x102030 becomes 0xFFEFDFCF.
uint32_t Inverted(int x, int y) { return 0xFF000000u | (~Pattern(x, y) & 0xFFFFFFu); }

TEST_F(GraphicsMake, LoadingAMissingFileFailsWithoutLeavingAHandle) {
  const int before = Gfx_GetGraphHandleCount();
  EXPECT_EQ(Gfx_LoadGraphFile("missing.bmp", 0), -1);
  EXPECT_EQ(Gfx_LoadGraphFileWithOptionsW(L"missing.bmp", 1, 1, 0), -1);
  EXPECT_EQ(Gfx_LoadGraphFileWithOptions(nullptr, 1, 0, 0), -1);
  EXPECT_EQ(Gfx_GetGraphHandleCount(), before);
}

TEST_F(GraphicsMake, ALoadedBmpHoldsTheFilePixelsMirroredOnRequest) {
  WriteBmp(L"pattern.bmp", 9, 5, Pattern);
  struct Case {
    const char* name;
    int (*load)();
    bool mirrored;
  };
  const Case cases[] = {
      {"flag 0", [] { return Gfx_LoadGraphFile("pattern.bmp", 0); }, false},
      {"flag 1", [] { return Gfx_LoadGraphFile("pattern.bmp", 1); }, false},
      {"wide name", [] { return Gfx_LoadGraphFileWithOptionsW(L"pattern.bmp", 1, 0, 0); }, false},
      {"mirror option", [] { return Gfx_LoadGraphFileWithOptions("pattern.bmp", 1, 1, 0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int graph = c.load();
    ASSERT_GT(graph, 0);
    int w = 0, h = 0;
    Gfx_GetGraphSize(graph, &w, &h);
    ASSERT_EQ(w, 9);
    ASSERT_EQ(h, 5);
    // With width 9, a mirrored load must show file column 8 at x = 0, while column 4 stays in
    // place. The mask leaves alpha out of the comparison.
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(GraphAt(graph, x, y) & 0xFFFFFF, Pattern(c.mirrored ? 8 - x : x, y) & 0xFFFFFF) << x << "," << y;
    Gfx_DeleteGraph(graph);
  }
}

TEST_F(GraphicsMake, ABlendGraphLoadPutsTheBlendDefaultBackAlsoWhenItFails) {
  // The largest level is 3 * 60 + 3 = 183, which fits a byte, so the multiplication copies it into
  // all three channels without a carry.
  WriteBmp(L"gray.bmp", 4, 4, [](int x, int y) { return 0xFF000000u | 0x010101u * static_cast<uint32_t>(x * 60 + y); });
  // Both starting values are needed: a load that simply reset the default to 0 would pass with 0
  // and fail with 1.
  for (int previous : {0, 1}) {
    for (const char* name : {"gray.bmp", "missing.bmp"}) {
      SCOPED_TRACE(std::string(name) + " after " + std::to_string(previous));
      GraphicsState.defaults.blendImage = previous;
      const int graph = Gfx_LoadBlendGraph(name);
      EXPECT_EQ(GraphicsState.defaults.blendImage, previous);
      const bool loads = std::string(name) == "gray.bmp";
      if (!loads) {
        EXPECT_EQ(graph, -1);
        continue;
      }
      ASSERT_GT(graph, 0);
      EXPECT_EQ(Entry(graph)->memImg.Base->ColorType, 2u) << "made as a blend graph";
      Gfx_DeleteGraph(graph);
    }
  }
}

TEST_F(GraphicsMake, AReloadKeepsTheHandleAndSizeAndRefusesAnotherSize) {
  const int before = Gfx_GetGraphHandleCount();
  EXPECT_EQ(Gfx_ReloadGraphFile("pattern.bmp", 12345, 0), -1) << "no graph to reload";
  EXPECT_EQ(Gfx_GetGraphHandleCount(), before) << "a reload never makes a new graph";

  WriteBmp(L"pattern.bmp", 6, 4, Pattern);
  WriteBmp(L"inverted.bmp", 6, 4, Inverted);
  WriteBmp(L"larger.bmp", 7, 4, Inverted);
  const int graph = Gfx_LoadGraphFile("pattern.bmp", 0);
  ASSERT_GT(graph, 0);
  const int count = Gfx_GetGraphHandleCount();

  EXPECT_EQ(Gfx_ReloadGraphFile("larger.bmp", graph, 0), -1);
  EXPECT_EQ(GraphAt(graph, 1, 1) & 0xFFFFFF, Pattern(1, 1) & 0xFFFFFF) << "a refused reload changes nothing";

  struct Case {
    const char* name;
    int (*reload)(int graph);
    uint32_t (*pixels)(int, int);
    bool mirrored;
  };
  // The cases run in this order on one graph, and each loads the file the previous state did not
  // come from, so a reload that leaves the old pixels in place is noticed.
  const Case cases[] = {
      {"char name", [](int g) { return Gfx_ReloadGraphFile("inverted.bmp", g, 0); }, Inverted, false},
      {"wide name, mirrored", [](int g) { return Gfx_ReloadGraphFileW(L"pattern.bmp", g, 1); }, Pattern, true},
      {"from memory", [](int g) {
         const imagefile::Bytes bytes = imagefile::ReadBytes("inverted.bmp");
         return Gfx_RecreateGraphFromMemory(bytes.data(), static_cast<int>(bytes.size()), g, nullptr, 0, 0, 0);
       }, Inverted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.reload(graph), 0);
    EXPECT_EQ(Gfx_GetGraphHandleCount(), count);
    int w = 0, h = 0;
    ASSERT_EQ(Gfx_GetGraphSize(graph, &w, &h), 0);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        ASSERT_EQ(GraphAt(graph, x, y) & 0xFFFFFF, c.pixels(c.mirrored ? 5 - x : x, y) & 0xFFFFFF) << x << "," << y;
  }
}

TEST_F(GraphicsMake, GraphsComeFromBitmapsAndDividedFromMemory) {
  // A bottom-up 24-bit bitmap of 4 x 3: GDI turns it top-down.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD spare[4];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = 4;
  // A positive height means the rows are stored bottom-up.
  info.header.biHeight = 3;
  info.header.biPlanes = 1;
  info.header.biBitCount = 24;
  // Bitmap rows must be a multiple of 4 bytes long; 4 pixels of 3 bytes make 12, so no padding is
  // needed.
  uint8_t bits[3 * 12] = {};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t p = Pattern(x, y);
      // Image row 0 goes to the last stored row: (0, 0) lands at byte 24 and (3, 0) at byte 33.
      // The three bytes are written blue, green, red.
      uint8_t* at = bits + (2 - y) * 12 + x * 3;
      at[0] = static_cast<uint8_t>(p);
      at[1] = static_cast<uint8_t>(p >> 8);
      at[2] = static_cast<uint8_t>(p >> 16);
    }
  for (int mirror : {0, 1}) {
    SCOPED_TRACE(mirror);
    GraphLoadRequest request{};
    ASSERT_EQ(Gfx_InitGraphLoadParams(&request.params), 0);
    // No existing handle is named, so the request makes a new graph instead of reloading one.
    request.graph = -1;
    request.bitmapInfo = reinterpret_cast<const BITMAPINFO*>(&info);
    request.bitmapBits = bits;
    request.mirror = mirror;
    const int graph = Gfx_LoadGraphRequest(&request, 0);
    ASSERT_GT(graph, 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        ASSERT_EQ(GraphAt(graph, x, y) & 0xFFFFFF, Pattern(mirror ? 3 - x : x, y) & 0xFFFFFF) << x << "," << y;
    Gfx_DeleteGraph(graph);
  }

  WriteBmp(L"sheet.bmp", 6, 4, Pattern);
  const imagefile::Bytes sheet = imagefile::ReadBytes("sheet.bmp");
  int handles[6] = {};
  // Six cells, 3 across and 2 down, each 2 x 2, cover the 6 x 4 sheet exactly.
  ASSERT_EQ(Gfx_CreateDivGraphsFromMemory(sheet.data(), static_cast<int>(sheet.size()), 6, 3, 2, 2, 2, handles, 0, 0,
                                          nullptr, 0),
            0);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Cell 4 is column 1 of row 1, so it starts at (2, 2) and its pixel (1, 1) must be sheet pixel
    // (3, 3).
    const int cellX = (i % 3) * 2, cellY = (i / 3) * 2;
    EXPECT_EQ(GraphAt(handles[i], 1, 1) & 0xFFFFFF, Pattern(cellX + 1, cellY + 1) & 0xFFFFFF);
    Gfx_DeleteGraph(handles[i]);
  }
}

// ---- queued making -----------------------------------------------------------------------------

// With asynchronous loading on, an empty graph's handle comes back at once and counts a pending
// load while a loading thread makes it; the graph table's lock, held here, keeps the job from
// running before the handle has been looked at. A lookup then waits for it; a size whose memory
// image is refused (over 2 GB of pixels) leaves a handle that a lookup finds gone.
class GraphicsMakeQueued : public AsyncGraphicsFixture {};

TEST_F(GraphicsMakeQueued, TheHandleComesAtOnceAndALookupWaitsForTheGraphOrFindsItGone) {
  // The refused size has 800,000,000 pixels, which is 2.4 GB even at three bytes each.
  const MakeCase cases[] = {
      {"plain", false, 10, 7, 0, true},
      {"screen", true, 12, 9, 0, true},
      {"refused size", false, 40000, 20000, 0, false},
  };
  Image image(6, 4);
  image.Fill(Pattern);
  // Made before asynchronous loading is switched on, so it is ready to draw in every case.
  const int source = MakeGraph(image);
  ASSERT_GT(source, 0);
  for (const MakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = Gfx_GetGraphHandleCount();
    LockRecord* lock = &HandleTables[HandleType_Graph].lock;
    EnterLock(lock, __FILE__, __LINE__);
    SetLoadAsync(1);
    const int graph =
        c.screenGraph ? Gfx_MakeScreenGraph(c.width, c.height, c.flag) : Gfx_MakeGraph(c.width, c.height, c.flag);
    SetLoadAsync(0);
    // The pending state is stored in locals and checked only after LeaveLock. An ASSERT that
    // returned with the lock still held would keep the loading thread blocked.
    const int loading = IsHandleAsyncLoading(graph);
    const bool unmade = Gfx_FindGraphEntry(graph, 1) && !Gfx_FindGraphEntry(graph, 1)->origImage;
    const int count = Gfx_GetGraphHandleCount();
    LeaveLock(lock);
    ASSERT_GT(graph, 0);
    EXPECT_EQ(loading, 1);
    EXPECT_TRUE(unmade) << "the graph was made before its handle came back";
    EXPECT_EQ(count, before + 1);
    if (!c.made) {
      // This lookup has to come before the count: it waits for the job, and only a finished,
      // failed job has given its handle back.
      EXPECT_EQ(Gfx_IsGraphValid(graph), 0);
      EXPECT_EQ(Gfx_GetGraphHandleCount(), before) << "a making that failed keeps its handle";
      continue;
    }
    int w = 0, h = 0;
    // The size lookup waits for the job, which is why the handle must no longer count as loading a
    // few lines below.
    ASSERT_EQ(Gfx_GetGraphSize(graph, &w, &h), 0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(IsHandleAsyncLoading(graph), 0);
    if (c.screenGraph) {
      ASSERT_EQ(Gfx_SetDrawTarget(graph), 0);
      ASSERT_EQ(Gfx_DrawGraphAt(2, 3, source, 0), 0);
      Gfx_SetDrawTarget(kDrawTargetBack);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
          ASSERT_EQ(ReadView(Entry(graph)->memImg, x + 2, y + 3) & 0xFFFFFF, Pattern(x, y) & 0xFFFFFF);
    }
    EXPECT_EQ(Gfx_DeleteGraph(graph), 0);
  }
}

}  // namespace
