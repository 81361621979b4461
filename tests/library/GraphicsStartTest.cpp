// Displays and display modes, clears, fills and copies, the screen read lock and the start-up
// settings of the graphics system.
#include <gtest/gtest.h>

#include <vector>

#include "GraphicsTestSupport.h"
#include "VdGraphicsDisplay.h"
#include "VdD3D9Api.h"
#include "VdGraphicsStart.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "VdWinAPI.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// A made-up display table in place of the machine's, with the screen values the choice reads.
class DisplayTable : public ::testing::Test {
 protected:
  // Puts a single 1920x1080 display owned by the fixture in place of the collected table, under a
  // 640x480 screen in 32 bits. The old records are copied whole first, so a table collected
  // earlier keeps its pointer and comes back in TearDown.
  void SetUp() override {
    savedDisplays_ = DisplayState;
    savedGraphics_ = GraphicsState;
    DisplayState = {};
    display_.primary = 1;
    display_.monitorRect = {0, 0, 1920, 1080};
    display_.width = display_.desktopWidth = 1920;
    display_.height = display_.desktopHeight = 1080;
    display_.colorBits = 32;
    display_.refreshRate = 60;
    DisplayState.table = &display_;
    DisplayState.count = 1;
    GraphicsState.screenWidth = 640;
    GraphicsState.screenHeight = 480;
    GraphicsState.colorBits = 32;
    GraphicsState.refreshRate = 0;
    GraphicsState.displayChosen = 0;
  }
  // Restoring the records also drops the pointers to display_ and modes_, which die with the
  // fixture; left in place, they would dangle for the next test.
  void TearDown() override {
    DisplayState = savedDisplays_;
    GraphicsState = savedGraphics_;
  }
  // modes_ owns the entries and display_ only borrows them, so pointer and count are set anew
  // after each move. An empty list leaves a count of 0.
  void SetModes(std::vector<DisplayModeEntry> modes) {
    modes_ = std::move(modes);
    display_.modes = modes_.data();
    display_.modeCount = static_cast<int>(modes_.size());
  }
  // Builds the choice from the table and screen values as they stand, so SetModes and any change
  // of display size must come first. The tests read the result from DisplayState.target and
  // fullScreenResolutionModeInUse.
  void Choose(int mode) {
    GraphicsState.fullScreenResolutionModeRequested = mode;
    Gfx_BuildDisplayModeList();
  }

  DisplayStateRecord savedDisplays_;
  GraphicsStateRecord savedGraphics_;
  DisplayInfo display_{};
  std::vector<DisplayModeEntry> modes_;
};

TEST_F(DisplayTable, TheScreenIsFittedIntoTheDesktopInProportion) {
  Choose(0);
  Gfx_GetTargetDisplaySize();
  // The smaller of 1920/640 = 3 and 1080/480 = 2.25 sets the scale. The image is then 1440x1080,
  // and the 480 columns left over are split into margins of 240.
  const PixelRect& r = DisplayState.destRect;
  EXPECT_EQ(r.left, 240);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 1680);
  EXPECT_EQ(r.bottom, 1080);
  int x = 0, y = 0;
  // Undoes margin and scale: (960 - 240) / 2.25 = 320 and 540 / 2.25 = 240. The call after it goes
  // the other way and must land on the same point.
  ASSERT_EQ(Gfx_ClientToScreenPoint(960, 540, &x, &y), 0);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  ASSERT_EQ(Gfx_ScreenToClientPoint(320, 240, &x, &y), 0);
  EXPECT_EQ(x, 960);
  EXPECT_EQ(y, 540);
}

TEST_F(DisplayTable, WholeMultipleModesPickTheSmallestFactor) {
  // For a 640x480 screen these are factor 3, factor 2 in two depths, and 800x600, which is 1.25
  // times and so no whole multiple. Factor 2 wins, in the screen's own depth of 32 bits.
  SetModes({{1920, 1440, 32, 60}, {1280, 960, 32, 60}, {1280, 960, 16, 60}, {800, 600, 32, 60}});
  Choose(2);
  EXPECT_EQ(DisplayState.target.width, 1280);
  EXPECT_EQ(DisplayState.target.height, 960);
  EXPECT_EQ(DisplayState.target.colorBits, 32);
  EXPECT_EQ(GraphicsState.fullScreenResolutionModeInUse, 3);
  SetModes({{1280, 960, 32, 60}, {640, 480, 32, 75}});
  Choose(2);
  EXPECT_EQ(DisplayState.target.width, 640);
  EXPECT_EQ(GraphicsState.fullScreenResolutionModeInUse, 2) << "factor 1 is shown unscaled";
}

TEST_F(DisplayTable, ADisplaySmallerThanTheScreenTakesItsLargestMode) {
  display_.width = display_.desktopWidth = 600;
  display_.height = display_.desktopHeight = 400;
  // The largest size comes in 16 and 32 bits here, so the depth decides between the two.
  SetModes({{600, 400, 32, 60}, {1024, 768, 16, 60}, {1024, 768, 32, 60}, {800, 600, 32, 60}});
  Choose(1);
  EXPECT_EQ(DisplayState.target.width, 1024);
  EXPECT_EQ(DisplayState.target.colorBits, 32) << "the screen's depth wins when its mode is as large as any";
  // Size goes before depth: 1600x1200 exists only in 16 bits, yet it beats the smaller 32-bit
  // mode.
  SetModes({{1024, 768, 16, 60}, {800, 600, 32, 60}, {1600, 1200, 16, 60}});
  Choose(3);
  EXPECT_EQ(DisplayState.target.width, 1600);
  EXPECT_EQ(DisplayState.target.colorBits, 16);
  // With no modes to choose from, the target is marked with -1 instead of keeping the previous
  // choice.
  SetModes({});
  Choose(3);
  EXPECT_EQ(DisplayState.target.width, -1);
  EXPECT_EQ(DisplayState.target.colorBits, -1);
}

TEST_F(DisplayTable, OnlyTwentyFourBitModesCannotBeSwitchedTo) {
  SetModes({{1280, 1024, 24, 60}});
  Choose(3);
  GraphicsState.fullScreenResolutionModeRequested = 3;
  EXPECT_EQ(ChangeDisplayMode(), -1);
  EXPECT_EQ(GetLastErrorCode(), 0x1020003);
  // The refused switch must leave the counter at the 0 that SetUp gave it.
  EXPECT_EQ(DisplayState.blackoutCounter, 0);
}

TEST_F(DisplayTable, ModeQueriesReadTheTable) {
  SetModes({{800, 600, 32, 60}, {1024, 768, 32, 60}});
  EXPECT_EQ(Gfx_GetDisplayCount(), 1);
  EXPECT_EQ(Gfx_GetDisplayModeCount(0), 2);
  EXPECT_EQ(Gfx_GetDisplayModeCount(1), -1);
  DisplayModeEntry entry;
  // The mode index comes before the display index: this is mode 1 of display 0. A display index of
  // -1 still gives a pointer that can be read, to an entry whose width is -1.
  EXPECT_EQ(Gfx_GetDisplayModeEntry(&entry, 1, 0)->width, 1024);
  EXPECT_EQ(Gfx_GetDisplayModeEntry(&entry, 0, -1)->width, -1);
  EXPECT_EQ(Gfx_SetUseDisplay(1), -1);
  EXPECT_EQ(Gfx_SetUseDisplay(0), 0);
  EXPECT_EQ(GraphicsState.displayChosen, 1);
}

TEST(DisplayCollection, TheMachineHasAPrimaryDisplayWithModes) {
  ASSERT_EQ(CollectDisplayInfo(), 0);
  ASSERT_GE(DisplayState.count, 1);
  const DisplayInfo& primary = DisplayState.table[DisplayState.primaryIndex];
  EXPECT_EQ(primary.primary, 1);
  EXPECT_EQ(primary.width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(primary.height, GetSystemMetrics(SM_CYSCREEN));
  for (int i = 0; i < primary.modeCount; ++i) {
    EXPECT_GE(primary.modes[i].colorBits, 16);
    // Compares each pair once: two modes may share size and depth, but not the refresh rate as
    // well.
    for (int k = i + 1; k < primary.modeCount; ++k) {
      const DisplayModeEntry &a = primary.modes[i], &b = primary.modes[k];
      EXPECT_FALSE(a.width == b.width && a.height == b.height && a.colorBits == b.colorBits &&
                   a.refreshRate == b.refreshRate);
    }
  }
  Gfx_ReleaseDisplayInfo();
  EXPECT_EQ(DisplayState.table, nullptr);
}

TEST(DisplayCollection, WithoutAMainWindowTheRefreshRateIsUnknown) {
  ASSERT_EQ(WindowState.mainWindow, nullptr);
  // A null window gives the context of the whole screen. Its rate serves only the failure message,
  // to show what an answer taken from that context would have been.
  HDC screen = GetDC(nullptr);
  const int screenRate = GetDeviceCaps(screen, VREFRESH);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(Gfx_GetRefreshRate(), -1) << "the whole screen's context answers " << screenRate;
}

// Two modes for every display, and a heap that gives only the first block asked for (the display
// table) while the failure is on.
BOOL WINAPI TwoModes(LPCWSTR, DWORD index, DEVMODEW* mode) {
  // Callers count up from 0 until FALSE, so the list is 640x480 and 1280x960. The special indices
  // for current and registry settings are huge as unsigned numbers and get FALSE too.
  if (index > 1) return FALSE;
  mode->dmPelsWidth = 640 * (index + 1);
  mode->dmPelsHeight = 480 * (index + 1);
  mode->dmBitsPerPel = 32;
  mode->dmDisplayFrequency = 60;
  return TRUE;
}
// Allocations still let through. It goes on falling below zero once used up, and those calls are
// refused as well.
int heapBlocksLeft = 0;
// The stub forwards to this pointer, so it must be set before the stub is installed.
decltype(WinApi.HeapAllocFunc) realHeapAlloc = nullptr;
LPVOID WINAPI LimitedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
  if (heapBlocksLeft-- <= 0) return nullptr;
  return realHeapAlloc(heap, flags, size);
}

TEST(DisplayCollection, AModeListWithoutMemoryFailsTheCollection) {
  EnsureWinApiBound();
  const auto savedModes = WinApi.EnumDisplaySettingsWFunc;
  realHeapAlloc = WinApi.HeapAllocFunc;
  WinApi.EnumDisplaySettingsWFunc = TwoModes;
  WinApi.HeapAllocFunc = LimitedHeapAlloc;
  // The table gets its memory and the mode list does not. The larger allowance further down lets
  // the second collection through, which also shows that a failed one does not block the next.
  heapBlocksLeft = 1;
  const int failed = CollectDisplayInfo();
  heapBlocksLeft = 1 << 20;
  const int collected = CollectDisplayInfo();
  // Read before the release below, which clears the table pointer. The results are kept in locals
  // and checked only after the real functions are back, so a failed check cannot leave the stubs
  // in place.
  const int modes = DisplayState.table ? DisplayState.table[DisplayState.primaryIndex].modeCount : -1;
  WinApi.HeapAllocFunc = realHeapAlloc;
  WinApi.EnumDisplaySettingsWFunc = savedModes;
  Gfx_ReleaseDisplayInfo();
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(collected, 0);
  EXPECT_EQ(modes, 2);
}

// A monitor that comes between the counting and the filling finds no entry in the table made for
// the count: the table holds what it was made for, and the collection goes on with it.
int monitorPasses = 0;
// The first pass reports one monitor and later passes three. Each report carries the real
// primary's handle, so that queries about it find an existing monitor. A callback that answers
// FALSE ends the pass, as with the system's own function.
BOOL WINAPI MonitorsComingDuringTheCollection(HDC dc, LPCRECT, MONITORENUMPROC proc, LPARAM data) {
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  const int monitors = monitorPasses++ == 0 ? 1 : 3;
  for (int i = 0; i < monitors; ++i) {
    RECT r{};
    if (!proc(primary, dc, &r, data)) break;
  }
  return TRUE;
}

TEST(DisplayCollection, AMonitorAddedAfterTheCountIsLeftOut) {
  EnsureWinApiBound();
  const auto saved = WinApi.EnumDisplayMonitorsFunc;
  WinApi.EnumDisplayMonitorsFunc = MonitorsComingDuringTheCollection;
  monitorPasses = 0;
  const int collected = CollectDisplayInfo();
  WinApi.EnumDisplayMonitorsFunc = saved;
  EXPECT_EQ(collected, 0);
  // One pass counts and one fills; a third would mean that the collection started over when the
  // numbers differed.
  EXPECT_EQ(monitorPasses, 2);
  EXPECT_EQ(DisplayState.count, 1);
  ASSERT_NE(DisplayState.table, nullptr);
  EXPECT_EQ(DisplayState.table[0].primary, 1);
  EXPECT_EQ(DisplayState.table[0].width, GetSystemMetrics(SM_CXSCREEN));
  Gfx_ReleaseDisplayInfo();
}

class ScreenOperations : public gfxtest::GraphicsFixture {};

TEST_F(ScreenOperations, AClearWithANegativeCornerClearsTheWholeTarget) {
  FillScreen([](int, int) { return 0x00123456u; });
  GraphicsState.clearColor[0] = 10;
  GraphicsState.clearColor[1] = 20;
  GraphicsState.clearColor[2] = 30;
  // The rectangle is not clipped to 10x10: a left edge of -1 makes the clear cover every pixel.
  // The colour 10, 20, 30 reads back as 0x0A141E.
  const PixelRect rect{-1, 0, 10, 10};
  EXPECT_EQ(Gfx_ClearDrawTarget(&rect), 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, 0x0A141Eu) << x << "," << y;
  FillScreen([](int, int) { return 0x00123456u; });
  // Right and bottom are exclusive, so this covers columns 2 to 4 of row 3 alone; (5, 3) and (2,
  // 4) keep the ground.
  const PixelRect part{2, 3, 5, 4};
  Gfx_ClearDrawTarget(&part);
  EXPECT_EQ(ScreenAt(2, 3) & 0xFFFFFF, 0x0A141Eu);
  EXPECT_EQ(ScreenAt(4, 3) & 0xFFFFFF, 0x0A141Eu);
  EXPECT_EQ(ScreenAt(5, 3), 0x00123456u);
  EXPECT_EQ(ScreenAt(2, 4), 0x00123456u);
}

TEST_F(ScreenOperations, FillsAndCopiesRefuseRectanglesOutsideTheirGraphs) {
  gfxtest::Image image(8, 6);
  image.Fill(gfxtest::Pattern);
  const int graph = MakeGraph(image);
  ASSERT_GT(graph, 0);
  const int other = MakeGraph(image);
  EXPECT_EQ(Gfx_FillGraphRect(graph, 0, 0, 9, 6, 1, 2, 3, 255), -1);
  EXPECT_EQ(Gfx_FillGraphRect(graph, -1, 0, 2, 2, 1, 2, 3, 255), -1);
  EXPECT_EQ(Gfx_FillGraph(-1, 1, 2, 3, 4), -1);
  // Refused in turn: a source of no width, a source reaching column 9 of a graph 8 wide, and a 4
  // wide copy placed at x 5, which would end at 9.
  EXPECT_EQ(Gfx_BlitGraphToGraph(graph, 0, 0, 2, 0, 2, 4, 0, 0, other), -1);
  EXPECT_EQ(Gfx_BlitGraphToGraph(graph, 0, 0, 0, 0, 9, 4, 0, 0, other), -1);
  EXPECT_EQ(Gfx_BlitGraphToGraph(graph, 0, 0, 0, 0, 4, 4, 5, 0, other), -1);
  // The area lies on the screen and would fit in the graph, but it is 8x5 against the graph's 8x6.
  EXPECT_EQ(Gfx_CopyScreenToGraph(0, 0, 8, 5, other), -1);
}

TEST_F(ScreenOperations, ACopyFromTheScreenLandsInTheGraph) {
  gfxtest::Image image(8, 6);
  image.Fill([](int, int) { return 0xFF000000u; });
  const int graph = MakeGraph(image);
  ASSERT_GT(graph, 0);
  FillScreen([](int x, int y) { return gfxtest::Pattern(x, y) & 0xFFFFFF; });
  ASSERT_EQ(Gfx_CopyScreenToGraph(10, 20, 18, 26, graph), 0);
  const MEMIMG& view = gfxtest::Entry(graph)->memImg;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(gfxtest::ReadView(view, x, y) & 0xFFFFFF, ScreenAt(10 + x, 20 + y) & 0xFFFFFF);
}

TEST_F(ScreenOperations, TheLockPointsIntoTheScreenImage) {
  PixelRect rect{10, 20, 30, 40};
  BASEIMAGE locked{};
  ASSERT_EQ(Gfx_LockScreenForRead(&rect, &locked, -1, -1, -1, 0, 0), 0);
  EXPECT_EQ(Gfx_IsScreenLocked(), 1);
  const MEMIMG& screen = Screen();
  // The lock hands out the screen's own memory, not a copy: the address is that of pixel (10, 20)
  // at 4 bytes a pixel, and the pitch is the whole screen's, not that of the 20 wide area.
  EXPECT_EQ(locked.pixels, screen.Pixels + 10 * 4 + 20 * screen.Base->Pitch);
  EXPECT_EQ(locked.pitch, screen.Base->Pitch);
  EXPECT_EQ(locked.width, 20);
  EXPECT_EQ(locked.height, 20);
  EXPECT_EQ(locked.colorFormat.redMask, screen.Base->Format->redMask);
  EXPECT_EQ(Gfx_UnlockScreenForRead(), 0);
  EXPECT_EQ(Gfx_IsScreenLocked(), 0);
  // Unlocking a screen that is not locked is no error.
  EXPECT_EQ(Gfx_UnlockScreenForRead(), 0);

  // One column too wide, no width, a negative top, and one row too tall: each is refused rather
  // than cut to the screen.
  for (PixelRect bad : {PixelRect{0, 0, kWidth + 1, kHeight}, PixelRect{5, 0, 5, 10}, PixelRect{0, -1, 4, 4},
                        PixelRect{0, 0, 4, kHeight + 1}}) {
    EXPECT_EQ(Gfx_LockScreenForRead(&bad, &locked, -1, -1, -1, 0, 0), -1);
  }
  // Right and bottom may equal the screen's size, and the refusals before this do not stop a later
  // lock.
  rect = {0, 0, kWidth, kHeight};
  EXPECT_EQ(Gfx_LockScreenForRead(&rect, &locked, -1, -1, -1, 0, 0), 0);
  Gfx_UnlockScreenForRead();
}

TEST_F(ScreenOperations, TheScreenReadsIntoABaseImage) {
  FillScreen([](int x, int y) { return gfxtest::Pattern(x, y) & 0xFFFFFF; });
  gfxtest::Image image(10, 10);
  image.Fill([](int, int) { return 0u; });
  // Reads columns 4 to 7 and rows 5 to 7 to (2, 1), so screen pixel (7, 7) lands at (5, 3), while
  // (1, 1), just left of the copy, stays 0.
  ASSERT_EQ(Gfx_ReadScreenToImage(4, 5, 8, 8, &image.image, 2, 1), 0);
  EXPECT_EQ(image.At(2, 1) & 0xFFFFFF, ScreenAt(4, 5) & 0xFFFFFF);
  EXPECT_EQ(image.At(5, 3) & 0xFFFFFF, ScreenAt(7, 7) & 0xFFFFFF);
  EXPECT_EQ(image.At(1, 1), 0u);
  // 7 + 4 columns would pass the image's width of 10; the next call asks for an area of no width.
  EXPECT_EQ(Gfx_ReadScreenToImage(4, 5, 8, 8, &image.image, 7, 0), -1);
  EXPECT_EQ(Gfx_ReadScreenToImage(4, 5, 4, 8, &image.image, 0, 0), -1);
}

TEST_F(ScreenOperations, TheWhiteGraphIsMadeAgainAfterItWasDeleted) {
  const int white = Gfx_GetWhiteGraph();
  ASSERT_GT(white, 0);
  EXPECT_EQ(Gfx_GetWhiteGraph(), white);
  int width = 0, height = 0;
  Gfx_GetGraphSize(white, &width, &height);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 8);
  Gfx_DeleteGraph(white);
  // Deleting the graph must also reset the kept handle, or the next call would hand out a graph
  // that is gone.
  EXPECT_EQ(GraphicsState.whiteGraph, -1);
  const int again = Gfx_GetWhiteGraph();
  EXPECT_GT(again, 0);
  EXPECT_TRUE(Gfx_IsGraphValid(again));
}

TEST(PixelFormatTemplates, FiveKindsEachBuiltOnce) {
  EXPECT_EQ(Gfx_GetPixelFormatTemplate(5), nullptr);
  EXPECT_EQ(Gfx_GetPixelFormatTemplate(-1), nullptr);
  const ColorFormat* first = Gfx_GetPixelFormatTemplate(1);
  // The same pointer comes back, so the template is kept and not built anew for each call.
  EXPECT_EQ(Gfx_GetPixelFormatTemplate(1), first);
  EXPECT_EQ(first->bitsPerPixel, 16);
  // Green holds bits 6 to 10 and blue bits 1 to 5, five bits each, with bit 0 outside both.
  EXPECT_EQ(first->greenMask, 0x07C0u);
  EXPECT_EQ(first->blueMask, 0x003Eu);
  // Kinds 3 and 4 differ in where red lies: the lowest byte against the third.
  EXPECT_EQ(Gfx_GetPixelFormatTemplate(3)->redMask, 0xFFu);
  EXPECT_EQ(Gfx_GetPixelFormatTemplate(4)->redMask, 0xFF0000u);
}

TEST(GraphicsSettings, ApiTypesAboveThreeAreRefused) {
  // These settings are global to the process, so they are saved here and put back for the tests
  // that follow.
  const int software = GraphicsState.softwareOnlyRequest;
  const int noD3D11 = GraphicsNoDirect3D11;
  EXPECT_EQ(Gfx_SetGraphicsApiType(4), -1);
  const int exDisabled = D3D9Api.exDisabled;
  EXPECT_EQ(Gfx_SetGraphicsApiType(1), 0);
  EXPECT_EQ(GraphicsState.softwareOnlyRequest, 0);
  EXPECT_EQ(GraphicsNoDirect3D11, 1);
  EXPECT_EQ(D3D9Api.exDisabled, 1) << "plain Direct3D 9: the extended device is not tried";
  EXPECT_EQ(Gfx_SetGraphicsApiType(2), 0);
  EXPECT_EQ(D3D9Api.exDisabled, 0) << "Direct3D 9Ex allowed";
  D3D9Api.exDisabled = exDisabled;
  EXPECT_EQ(Gfx_SetGraphicsApiType(3), 0);
  // Type 3 clears the flag that type 1 set, so Direct3D 11 may be tried again.
  EXPECT_EQ(GraphicsNoDirect3D11, 0);
  EXPECT_EQ(Gfx_SetGraphicsApiType(0), 0);
  EXPECT_EQ(GraphicsState.softwareOnlyRequest, 1);
  GraphicsState.softwareOnlyRequest = software;
  GraphicsNoDirect3D11 = noD3D11;
}

}  // namespace
