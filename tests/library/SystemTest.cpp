#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "VdChar.h"
#include "VdGraphics.h"
#include "VdGraphicsDisplay.h"
#include "VdSystem.h"
#include "VdSystemWin.h"
#include "VdWindow.h"

namespace VD_UNITY_ID {

// Readings on both sides of the counter's wrap from 2^31 - 1 to 0, and steps that cross it.
struct WrapCase {
  int now, since, elapsed;
};
constexpr WrapCase kWrapCases[] = {
    {100, 40, 60},                      // no wrap
    {0x10, 0x7FFFFFF0, 0x20},           // wrapped between the readings
    {0, 0x7FFFFFFF, 1},                 // the last reading before the wrap
    {0x7FFFFFFF, 0, 0x7FFFFFFF},        // the longest span the counter can tell
    {5, 5, 0},
    {-1, 0x7FFFFFFE, 1},                // a reading from an unmasked source still counts modulo 2^31
    {0x40000000, -0x40000000, 0},       // a difference that overflows int when taken plainly
};
constexpr bool WrapCasesHold() {
  for (const WrapCase& c : kWrapCases) {
    if (VaDed::MillisecondCountSince(c.now, c.since) != c.elapsed) return false;
    if (VaDed::MillisecondCountAfter(c.since, c.elapsed) != (c.now & 0x7FFFFFFF)) return false;
  }
  return VaDed::MillisecondCountAfter(0x7FFFFFFF, 0x7FFFFFFF) == 0x7FFFFFFE &&
         VaDed::MillisecondCountAfter(3, -5) == 0x7FFFFFFE;
}
// Constant evaluation refuses signed overflow, so this also proves there is none.
static_assert(WrapCasesHold());

TEST(SystemClock, DifferencesAndStepsAreTakenModuloTheCountersRange) {
  for (const WrapCase& c : kWrapCases) {
    EXPECT_EQ(VaDed::MillisecondCountSince(c.now, c.since), c.elapsed) << c.now << " since " << c.since;
    EXPECT_EQ(VaDed::MillisecondCountAfter(c.since, c.elapsed), c.now & 0x7FFFFFFF) << c.since << " + " << c.elapsed;
  }
}

TEST(SystemClock, CounterScalingUses128BitsOnlyWhenNeeded) {
  using VaDed::ScaleCount;
  EXPECT_EQ(ScaleCount(3, 1000000, 10000000), 0u);
  EXPECT_EQ(ScaleCount(10000000, 1000000, 10000000), 1000000u);
  // A count near the top of 64 bits times a million overflows 64 bits but not the quotient.
  const uint64_t big = 0xFFFFFFFFFFFFull * 1000;
  EXPECT_EQ(ScaleCount(big, 1000000, 1000000000), big / 1000);
  EXPECT_EQ(ScaleCount(5, 7, 0), 0u);
}

TEST(SystemClock, MillisecondCountIsNeverNegativeAndWaitsLastLongEnough) {
  // A window an earlier test closed would end the wait at once.
  VaDed::WindowState.windowClosed = 0;
  int before = VaDed::GetMillisecondCount();
  uint64_t us = VaDed::GetMicrosecondCount();
  VaDed::WaitMilliseconds(20);
  EXPECT_GE(VaDed::GetMillisecondCount(), before);
  EXPECT_GE(VaDed::GetMicrosecondCount() - us, 19000u);
}

// When the start-up check picks the multimedia timer, the counts are milliseconds: a wait of 20 ms
// is 20 counts, and a count converts to the microseconds the clock reads.
TEST(SystemClock, CountsFromTheMillisecondTimerConvertAsMilliseconds) {
  const VaDed::SystemState saved = VaDed::System;
  // The performance counter's rate is known first, as after a start.
  VaDed::System.perfFrequency = 10000000;
  VaDed::System.perfCounterAvailable = 1;
  VaDed::UseMillisecondTimerForCounts();
  EXPECT_EQ(VaDed::MillisecondsToPerfCount(20), 20u);
  const double fromCount = static_cast<double>(VaDed::PerfCountToMicroseconds(VaDed::GetPerfCount()));
  EXPECT_NEAR(fromCount, static_cast<double>(VaDed::GetMicrosecondCount()), 50000.0);
  VaDed::System = saved;
}

// Before the start has read the performance counter's rate, the microsecond clock is the
// multimedia timer times 1,000, reading the clock does not fetch the rate, and a timed wait still
// lasts its milliseconds.
TEST(SystemClock, BeforeTheStartCountsAreMultimediaTimerMilliseconds) {
  const VaDed::SystemState saved = VaDed::System;
  VaDed::System = VaDed::SystemState{};
  VaDed::WindowState.windowClosed = 0;
  const int before = VaDed::GetMillisecondCount();
  const uint64_t us = VaDed::GetMicrosecondCount();
  const int after = VaDed::GetMillisecondCount();
  EXPECT_EQ(us % 1000, 0u) << us;
  EXPECT_GE(us / 1000 & 0x7FFFFFFF, static_cast<uint64_t>(before));
  EXPECT_LE(us / 1000 & 0x7FFFFFFF, static_cast<uint64_t>(after));
  EXPECT_EQ(VaDed::System.perfFrequency, 0u);
  EXPECT_EQ(VaDed::System.perfCounterAvailable, 0);
  EXPECT_EQ(VaDed::MillisecondsToPerfCount(20), 20u);
  EXPECT_EQ(VaDed::PerfCountToMicroseconds(3), 3000u);

  const int waitStart = VaDed::GetMillisecondCount();
  VaDed::WaitMilliseconds(20);
  EXPECT_GE(VaDed::MillisecondCountSince(VaDed::GetMillisecondCount(), waitStart), 20);
  VaDed::System = saved;
}

TEST(SystemState, LibraryEntryPointsAreHarmlessWhenNotStarted) {
  EXPECT_EQ(VaDed::EndLibrary(), 0);
  VaDed::SetEndRequest();
  EXPECT_EQ(VaDed::GetEndRequest(), 1);
  VaDed::ClearEndRequest();
  EXPECT_EQ(VaDed::GetEndRequest(), 0);
  VaDed::SetLoadAsync(5);
  EXPECT_EQ(VaDed::GetLoadAsync(), 1);
  VaDed::SetLoadAsync(0);
  VaDed::StoreLastError(7, L"bad");
  EXPECT_EQ(VaDed::GetLastErrorCode(), 7);
  EXPECT_STREQ(VaDed::GetLastErrorText(), L"bad");
  VaDed::StoreLastError(0, nullptr);
  EXPECT_STREQ(VaDed::GetLastErrorText(), L"");
}

}  // namespace

namespace VD_UNITY_ID {
TEST(SystemClock, WideProductsDivideExactly) {
  // 2^64 + 2^63 over 3 = 2^63; and a product whose quotient is a full 64-bit value.
  EXPECT_EQ(VaDed::ScaleCount(0xC000000000000000ull, 2, 3), 0x8000000000000000ull);
  EXPECT_EQ(VaDed::ScaleCount(0xFFFFFFFFFFFFFFFFull, 1000000, 1000000), 0xFFFFFFFFFFFFFFFFull);
}
}  // namespace

namespace VD_UNITY_ID {

// The fatal exits run in a child process; what they log is read back from the log file.
TEST(SystemErrorExit, FormattedMessageIsLoggedCutToItsBufferAndTheProcessEndsWithMinusOne) {
  struct Case {
    const char* name;
    std::u16string argument;
    std::string logged;
  };
  const Case cases[] = {
      {"short", u"disk", "fatal disk 7"},
      {"long", std::u16string(2000, u'x'), "fatal " + std::string(1023 - 6, 'x')},
  };
  for (const Case& c : cases) {
    vdtest::LogCapture log;
    EXPECT_EXIT(VaDed::ErrorExitFormat(u"fatal %s %d", c.argument.c_str(), 7), ::testing::ExitedWithCode(-1), "")
        << c.name;
    const std::string text = log.Text();
    EXPECT_NE(text.find(":" + c.logged + "\r\n"), std::string::npos) << c.name << "\n" << text;
  }
}

// With a wide code page other than UTF-16LE the message must be converted before it is logged, or
// the log would show its bytes read the wrong way round.
TEST(SystemErrorExit, Utf16MessageIsConvertedToTheWideCodePage) {
  vdtest::LogCapture log;
  EXPECT_EXIT(
      {
        VaDed::SetCharCodePage(VaDed::kCodePageUtf8);  // else the default code pages replace the wide one
        // The log takes its folder while the wide code page is still the one paths are given in.
        VaDed::LogAddLineUtf16(u"start\n");
        VaDed::SetWideCodePage(VaDed::kCodePageUtf16Be);
        VaDed::ErrorExitUtf16(u"fatal \u30ED\u30B0 end");
      },
      ::testing::ExitedWithCode(-1), "");
  const std::string text = log.Text();
  EXPECT_NE(text.find("fatal \xE3\x83\xAD\xE3\x82\xB0 end"), std::string::npos) << text;
}

}  // namespace

namespace VD_UNITY_ID {

// The start's display-mode check, on a display table of the test's own: what it logs, and the
// one retry of a 640 x 480 16-bit full-screen setting that no mode serves.
TEST(SystemStart, FullScreenSettingIsCheckedAgainstTheDisplayModes) {
  using namespace VaDed;
  struct Case {
    const char* name;
    int width, height, bits;
    std::vector<DisplayModeEntry> modes;
    int softwareOnly;
    int windowMode;
    std::vector<std::string> lines;  // the log lines, in order
    int bitsAfter;
  };
  const std::string set16 = "設定されている画面設定 640x480 16bit color";
  const std::string set32 = "設定されている画面設定 640x480 32bit color";
  const std::string none = "対応している画面モードなし";
  const Case cases[] = {
      {"16-bit mode present", 640, 480, 16, {{640, 480, 16, 60}, {640, 480, 32, 60}}, 0, 0, {set16}, 16},
      {"only 32-bit modes: the setting moves to 32 bits", 640, 480, 16, {{640, 480, 32, 60}}, 0, 0,
       {set16, none, set32}, 32},
      {"software only: 32-bit modes accepted instead", 640, 480, 16, {{640, 480, 32, 60}}, 1, 0,
       {set16, none, set16}, 16},
      {"no mode at all: one retry, then the start goes on", 640, 480, 16, {}, 0, 0, {set16, none, set32, none}, 32},
      {"another size: no retry", 800, 600, 16, {{800, 600, 32, 60}}, 0, 0,
       {"設定されている画面設定 800x600 16bit color", none}, 16},
      {"window mode: no check", 640, 480, 16, {}, 0, 1, {}, 16},
  };
  const DisplayStateRecord savedDisplays = DisplayState;
  const GraphicsStateRecord savedGraphics = GraphicsState;
  const int savedWindowMode = WindowState.windowMode;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DisplayModeEntry> modes = c.modes;
    DisplayInfo display{};
    display.primary = 1;
    display.modeCount = static_cast<int>(modes.size());
    display.modes = modes.data();
    DisplayState.table = &display;
    DisplayState.count = 1;
    DisplayState.primaryIndex = 0;
    GraphicsState.displayChosen = 0;
    GraphicsState.fullScreenResolutionModeInUse = 1;
    GraphicsState.softwareOnlyRequest = c.softwareOnly;
    WindowState.windowMode = c.windowMode;
    ASSERT_EQ(Gfx_SetGraphMode(c.width, c.height, c.bits, 60), 0);
    std::string text;
    {
      vdtest::LogCapture log;
      CheckFullScreenDisplayMode();
      text = log.Text();
    }
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find("\r\n", at);
      std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end + 2;
      const size_t colon = line.find(':');
      if (colon != std::string::npos) line = line.substr(colon + 1);
      if (!line.empty()) lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(Gfx_GetColorBitDepth(), c.bitsAfter);
  }
  DisplayState = savedDisplays;
  GraphicsState = savedGraphics;
  WindowState.windowMode = savedWindowMode;
}

}  // namespace
