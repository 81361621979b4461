// Graph handles: the tiling table, life cycle with shared images and reference counts, derived
// graphs clipped to their source, loss watches, divided graphs, edge bleeding, reload sources and
// the restore, and creation on the asynchronous loader.
#include <gtest/gtest.h>

#include <vector>

#include "FileTestSupport.h"
#include "GraphicsTestSupport.h"
#include "ImageFixtures.h"
#include "LogCapture.h"
#include "VdASyncLoad.h"
#include "VdGraphicsMake.h"
#include "VdThread.h"
#include "VdMemory.h"
#include "VdSystem.h"

namespace VD_UNITY_ID {

using namespace gfxtest;

// ---- tiling ------------------------------------------------------------------------------------

struct TileCase {
  int length;
  int maxSize;
  bool pow2Required;
  bool blockCompressed;
  std::vector<int> tiles;
};

class GraphicsTileTest : public ::testing::TestWithParam<TileCase> {
 protected:
  void TearDown() override {
    GraphicsState.maxTextureSize = 0;
    GraphicsState.pow2Required = 0;
  }
};

TEST_P(GraphicsTileTest, ListsTheTileSizesOfOneDimension) {
  const TileCase& c = GetParam();
  GraphicsState.maxTextureSize = c.maxSize;
  GraphicsState.pow2Required = c.pow2Required ? 1 : 0;
  const int count = Gfx_ListTileSizes(c.length, nullptr, 1, 0, 0, c.blockCompressed ? 1 : 0);
  ASSERT_EQ(count, static_cast<int>(c.tiles.size()));
  std::vector<int> tiles(static_cast<size_t>(count));
  EXPECT_EQ(Gfx_ListTileSizes(c.length, tiles.data(), 1, 0, 0, c.blockCompressed ? 1 : 0), count);
  EXPECT_EQ(tiles, c.tiles);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GraphicsTileTest,
    ::testing::Values(TileCase{300, 2048, false, false, {300}}, TileCase{200, 2048, false, false, {200}},
                      TileCase{300, 2048, true, false, {512}}, TileCase{200, 2048, true, false, {256}},
                      TileCase{3000, 2048, false, false, {2048, 1024}},
                      TileCase{2100, 2048, false, false, {2048, 32, 16, 4}},
                      TileCase{5000, 2048, false, false, {2048, 2048, 1024}},
                      TileCase{2049, 2048, false, false, {2048, 1}}, TileCase{1100, 2048, true, false, {2048}},
                      TileCase{4096, 2048, false, false, {2048, 2048}},
                      // 2048 + 4 + 4 at the smallest block size: the two equal last tiles
                      // merge into one.
                      TileCase{2054, 2048, false, true, {2048, 8}},
                      TileCase{6, 2048, false, true, {8}}, TileCase{2, 2048, true, true, {4}},
                      // A device reporting no maximum counts as 256.
                      TileCase{300, 0, false, false, {256, 32, 8, 4}}));

// ---- life cycle --------------------------------------------------------------------------------

class GraphicsGraphTest : public GraphicsFixture {};

TEST_F(GraphicsGraphTest, DerivedGraphsShareTheImageAndAreClippedToTheirSource) {
  Image image(32, 16);
  image.Fill(Pattern);
  const int source = MakeGraph(image);
  ASSERT_GE(source, 0);
  OrigImage* shared = Entry(source)->origImage;
  EXPECT_EQ(shared->refCount, 1);

  const int part = Gfx_DeriveGraph(20, 10, 100, 100, source);
  ASSERT_GE(part, 0);
  int w = 0, h = 0;
  ASSERT_EQ(Gfx_GetGraphSize(part, &w, &h), 0);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 6);
  const int inner = Gfx_DeriveGraph(2, 1, 3, 3, part);  // a part of a part
  ASSERT_GE(inner, 0);
  EXPECT_EQ(Entry(inner)->useX, 22);
  EXPECT_EQ(Entry(inner)->useY, 11);
  EXPECT_EQ(shared->refCount, 3);
  EXPECT_EQ(ReadView(Entry(inner)->memImg, 0, 0) & 0xFFFFFF, Pattern(22, 11) & 0xFFFFFF);

  EXPECT_EQ(Gfx_DeriveGraph(32, 0, 1, 1, source), -1);
  EXPECT_EQ(Gfx_DeriveGraph(0, 16, 1, 1, source), -1);
  EXPECT_EQ(Gfx_DeriveGraph(-1, 0, 1, 1, source), -1);
  EXPECT_EQ(Gfx_GetGraphHandleCount(), 3);

  // The source goes first; its parts keep the shared pixels.
  ASSERT_EQ(Gfx_DeleteGraph(source), 0);
  EXPECT_EQ(Gfx_IsGraphValid(source), 0);
  EXPECT_EQ(shared->refCount, 2);
  FillScreen([](int, int) { return 0u; });
  ASSERT_EQ(Gfx_DrawGraphAt(0, 0, inner, 0), 0);
  EXPECT_EQ(ScreenAt(2, 2) & 0xFFFFFF, Pattern(24, 13) & 0xFFFFFF);
  ASSERT_EQ(Gfx_DeleteGraph(part), 0);
  ASSERT_EQ(Gfx_DeleteGraph(inner), 0);
  EXPECT_EQ(Gfx_GetGraphHandleCount(), 0);
}

TEST_F(GraphicsGraphTest, DeletingEverythingReturnsEveryAllocation) {
  const int before = GetTrackedAllocCount();
  {
    Image image(16, 16);
    image.Fill(Pattern);
    const int source = MakeGraph(image);
    Gfx_DeriveGraph(1, 1, 4, 4, source);
    Gfx_DeriveGraph(5, 5, 4, 4, source);
    MakeTargetGraph(8, 8);
    EXPECT_EQ(Gfx_GetGraphHandleCount(), 4);
    EXPECT_EQ(Gfx_DeleteAllGraphs(), 0);
    EXPECT_EQ(Gfx_GetGraphHandleCount(), 0);
  }
  EXPECT_EQ(GetTrackedAllocCount(), before);
}

TEST_F(GraphicsGraphTest, GraphsKeptUntilShutdownSurviveDeleteAll) {
  Image image(4, 4);
  image.Fill(Pattern);
  Gfx_SetNewGraphsDeletable(0);
  EXPECT_EQ(Gfx_GetNewGraphsDeletable(), 0);
  const int kept = MakeGraph(image);
  Gfx_SetNewGraphsDeletable(1);
  const int gone = MakeGraph(image);
  Gfx_DeleteAllGraphs();
  EXPECT_EQ(Gfx_IsGraphValid(kept), 1);
  EXPECT_EQ(Gfx_IsGraphValid(gone), 0);
}

TEST_F(GraphicsGraphTest, LossWatchAndLostFlagHearOfTheDeletion) {
  Image image(4, 4);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  int watch = 7, lost = 0;
  ASSERT_EQ(Gfx_WatchGraphLoss(graph, &watch), 0);
  EXPECT_EQ(watch, 0);
  SetHandleLostFlag(graph, &lost);
  ASSERT_EQ(Gfx_DeleteGraph(graph), 0);
  EXPECT_EQ(watch, 1);
  EXPECT_EQ(lost, -1);
  EXPECT_EQ(Gfx_DeleteGraph(graph), -1);
  EXPECT_EQ(Gfx_WatchGraphLoss(graph, &watch), -1);
  EXPECT_EQ(Gfx_SetDeleteOnDeviceReset(graph, 1), -1);
}

TEST_F(GraphicsGraphTest, DeviceResetDeletesOnlyFlaggedGraphs) {
  Image image(4, 4);
  image.Fill(Pattern);
  const int a = MakeGraph(image), b = MakeGraph(image);
  ASSERT_EQ(Gfx_SetDeleteOnDeviceReset(a, 1), 0);
  Gfx_DeleteInvalidatedGraphs();
  EXPECT_EQ(Gfx_IsGraphValid(a), 0);
  EXPECT_EQ(Gfx_IsGraphValid(b), 1);
}

// ---- divided graphs ----------------------------------------------------------------------------

TEST_F(GraphicsGraphTest, DividedGraphsShowTheirCellsAlsoMirrored) {
  Image image(12, 6);  // 4 x 2 cells of 3 x 3
  image.Fill(Pattern);
  for (int mirror : {0, 1}) {
    int handles[8];
    ASSERT_EQ(Gfx_CreateDivGraphsFromImage(&image.image, nullptr, 8, 4, 2, 3, 3, handles, mirror), 0);
    EXPECT_EQ(Gfx_GetGraphHandleCount(), 8);  // the whole-image graph is gone
    for (int i = 0; i < 8; ++i) {
      const int cx = (i % 4) * 3, cy = (i / 4) * 3;
      const MEMIMG& view = Entry(handles[i])->memImg;
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
          const int sx = mirror ? cx + 2 - x : cx + x;
          ASSERT_EQ(ReadView(view, x, y) & 0xFFFFFF, Pattern(sx, cy + y) & 0xFFFFFF)
              << "mirror " << mirror << " cell " << i << " at " << x << "," << y;
        }
      }
    }
    Gfx_DeleteAllGraphs();
  }
}

TEST_F(GraphicsGraphTest, DivisionPastTheImageFailsAndLeavesNoHandles) {
  Image image(8, 8);
  image.Fill(Pattern);
  vdtest::LogCapture log;
  int handles[4] = {1, 2, 3, 4};
  EXPECT_EQ(Gfx_CreateDivGraphsFromImage(&image.image, nullptr, 4, 2, 2, 5, 5, handles, 0), -1);
  EXPECT_EQ(Gfx_GetGraphHandleCount(), 0);
  for (int h : handles) EXPECT_EQ(h, -1);
  EXPECT_NE(log.Text().find("分割後の総サイズが分割元の画像よりも大きい"), std::string::npos);
  // More parts than the grid holds (the handle array has room for all of them).
  int five[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(Gfx_CreateDivGraphsFromImage(&image.image, nullptr, 5, 2, 2, 4, 4, five, 0), -1);
}

// ---- edge bleeding -----------------------------------------------------------------------------

TEST_F(GraphicsGraphTest, EdgeBleedingGivesKeyedNeighboursTheOpaqueColourWithAlphaZero) {
  Image image(5, 3);
  // One opaque pixel at (1, 1) and an isolated key-coloured pixel far from it at (4, 2).
  image.Fill([](int x, int y) { return x == 1 && y == 1 ? 0xFF204060u : 0xFFFF00FFu; });
  GraphLoadParams params;
  Gfx_InitGraphLoadParams(&params);
  params.edgeBleeding = 1;
  const int graph = Gfx_CreateGraphFromImageParams(&params, -1, 0, &image.image, nullptr, 0, 0, nullptr);
  ASSERT_GE(graph, 0);
  const MEMIMG& view = Entry(graph)->memImg;
  ASSERT_EQ(view.Base->UseAlpha, 1u);
  EXPECT_EQ(ReadView(view, 1, 1), 0xFF204060u);
  for (auto [x, y] : {std::pair{0, 1}, {2, 1}, {1, 0}, {1, 2}}) EXPECT_EQ(ReadView(view, x, y), 0x00204060u) << x << y;
  EXPECT_EQ(ReadView(view, 0, 0), 0x00FF00FFu);  // diagonal: not a neighbour
  EXPECT_EQ(ReadView(view, 4, 2), 0x00FF00FFu);
}

// A transparent pixel between two opaque ones takes the colour of the first in image order, and a
// pixel given a colour does not pass it on.
TEST_F(GraphicsGraphTest, EdgeBleedingGivesASharedPixelTheFirstNeighboursColour) {
  Image image(5, 2);
  // Red, key, blue, key, key on the top row; key below.
  image.Fill([](int x, int y) {
    if (y == 0 && x == 0) return 0xFFFF0000u;
    if (y == 0 && x == 2) return 0xFF0000FFu;
    return 0xFFFF00FFu;
  });
  GraphLoadParams params;
  Gfx_InitGraphLoadParams(&params);
  params.edgeBleeding = 1;
  const int graph = Gfx_CreateGraphFromImageParams(&params, -1, 0, &image.image, nullptr, 0, 0, nullptr);
  ASSERT_GE(graph, 0);
  const MEMIMG& view = Entry(graph)->memImg;
  EXPECT_EQ(ReadView(view, 1, 0), 0x00FF0000u);  // between red and blue
  EXPECT_EQ(ReadView(view, 3, 0), 0x000000FFu);
  EXPECT_EQ(ReadView(view, 4, 0), 0x00FF00FFu);  // next to a bled pixel only
  EXPECT_EQ(ReadView(view, 1, 1), 0x00FF00FFu);
  EXPECT_EQ(ReadView(view, 0, 1), 0x00FF0000u);
}

// ---- reload sources and restore ----------------------------------------------------------------

TEST_F(GraphicsGraphTest, RestoreReloadsGraphsFromTheirBaseImageSources) {
  Image image(8, 8);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  const int part = Gfx_DeriveGraph(2, 3, 4, 4, graph);
  image.Fill([](int, int) { return 0xFF000000u; });  // the source was copied, not referenced
  EXPECT_EQ(Entry(part)->reloadSource, Entry(graph)->reloadSource);
  EXPECT_EQ(Entry(graph)->reloadSource->refCount, 2);
  // Lose the pixels.
  MEMIMG& whole = Entry(graph)->origImage->memImg;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) WriteView(whole, x, y, 0);
  vdtest::LogCapture log;
  ASSERT_EQ(Gfx_RestoreGraphsFromSources(), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(ReadView(whole, x, y) & 0xFFFFFF, Pattern(x, y) & 0xFFFFFF);
  EXPECT_NE(log.Text().find("グラフィックの復帰が完了しました"), std::string::npos);
}

// ---- asynchronous creation ---------------------------------------------------------------------

class GraphicsAsyncTest : public AsyncGraphicsFixture {};

TEST_F(GraphicsAsyncTest, LookupsWaitForThePendingLoadThenDraw) {
  Image image(16, 12);
  image.Fill(Pattern);
  SetLoadAsync(1);
  std::vector<int> graphs;
  for (int i = 0; i < 20; ++i) graphs.push_back(MakeGraph(image));
  SetLoadAsync(0);
  for (int graph : graphs) {
    ASSERT_GE(graph, 0);
    int w = 0, h = 0;
    ASSERT_EQ(Gfx_GetGraphSize(graph, &w, &h), 0);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 12);
  }
  FillScreen([](int, int) { return 0u; });
  ASSERT_EQ(Gfx_DrawGraphAt(1, 2, graphs.back(), 0), 0);
  EXPECT_EQ(ScreenAt(16, 13) & 0xFFFFFF, Pattern(15, 11) & 0xFFFFFF);
}

TEST_F(GraphicsAsyncTest, FailedLoadLeavesAnInvalidHandle) {
  Image image(4, 4, true);
  image.Fill(Pattern);
  SetLoadAsync(1);
  // The image reader is not there yet, so a file image in memory cannot be read.
  const char bytes[4] = {1, 2, 3, 4};
  const int graph = Gfx_CreateGraphFromMemory(bytes, 4, nullptr, 0, 0, 0);
  SetLoadAsync(0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(Gfx_IsGraphValid(graph), 0);
  EXPECT_EQ(Gfx_GetGraphHandleCount(), 0);
}

// With asynchronous loading on, a division returns at once with every cell counting the one queued
// load; each cell waits for it when used. A division whose cells reach past the image leaves every
// cell invalid once its load has run.
TEST_F(GraphicsAsyncTest, ADivisionIsQueuedAsOneLoadThatEveryCellWaitsFor) {
  imagefix::Bytes pixels;
  for (int row = 3; row >= 0; --row)  // bottom-up, 8 x 4, 24 bits
    for (int x = 0; x < 8; ++x) {
      pixels.push_back(static_cast<uint8_t>(x * 30));
      pixels.push_back(static_cast<uint8_t>(row * 60));
      pixels.push_back(0x80);
    }
  const imagefix::Bytes sheet = imagefix::Bmp({24, 8, 4, 0, {}, pixels});
  struct Case {
    int cellWidth, cellHeight;
    bool made;
  };
  for (const Case& c : {Case{4, 2, true}, Case{8, 8, false}}) {
    int handles[4] = {-1, -1, -1, -1};
    LockRecord* lock = &HandleTables[HandleType_Graph].lock;
    EnterLock(lock, __FILE__, __LINE__);  // holds the job back until the cells are looked at
    SetLoadAsync(1);
    const int result = Gfx_CreateDivGraphsFromMemory(sheet.data(), static_cast<int>(sheet.size()), 4, 2, 2,
                                                     c.cellWidth, c.cellHeight, handles, 0, 0, nullptr, 0);
    SetLoadAsync(0);
    for (int handle : handles) EXPECT_EQ(IsHandleAsyncLoading(handle), 1) << c.cellWidth;
    LeaveLock(lock);
    ASSERT_EQ(result, 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Gfx_IsGraphValid(handles[i]), c.made ? 1 : 0) << "cell " << i << " of " << c.cellWidth;
      if (!c.made) continue;
      FillScreen([](int, int) { return 0u; });
      ASSERT_EQ(Gfx_DrawGraphAt(0, 0, handles[i], 0), 0);
      const int left = (i % 2) * 4, top = (i / 2) * 2;
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
          EXPECT_EQ(ScreenAt(x, y) & 0xFFFFFF, static_cast<uint32_t>(0x800000 | ((top + y) * 60) << 8 | (left + x) * 30))
              << "cell " << i << " at " << x << "," << y;
      EXPECT_EQ(ScreenAt(4, 0) & 0xFFFFFF, 0u);
    }
  }
  EXPECT_EQ(Gfx_GetGraphHandleCount(), 4) << "the cells of the first division, and no whole-image graph";
}

// A load queued by a relative name finds its file even when the current folder changes before the
// loader gets to it. The graph table's lock holds the job back until the folder has moved.
TEST_F(GraphicsAsyncTest, AQueuedFileLoadReadsFromTheFolderItWasAskedIn) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder =
      std::wstring(temp) + L"vdgraph_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount());
  const std::wstring elsewhere = folder + L"\\elsewhere";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
  const imagefix::Bytes bmp = imagefix::Bmp({24, 5, 3, 0, {}, imagefix::Bytes(16 * 3, 0x40)});
  HANDLE file = CreateFileW((folder + L"\\picture.bmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, bmp.data(), static_cast<DWORD>(bmp.size()), &written, nullptr);
  CloseHandle(file);
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));

  LockRecord* lock = &HandleTables[HandleType_Graph].lock;
  EnterLock(lock, __FILE__, __LINE__);
  SetLoadAsync(1);
  const int graph = Gfx_LoadGraphFileWithOptionsW(L"picture.bmp", 1, 0, 0);
  SetLoadAsync(0);
  SetCurrentDirectoryW(elsewhere.c_str());
  LeaveLock(lock);

  int w = 0, h = 0;
  EXPECT_GE(graph, 0);
  EXPECT_EQ(Gfx_GetGraphSize(graph, &w, &h), 0);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  SetCurrentDirectoryW(saved);
  file_test::RemoveTree(folder);
}

}  // namespace
