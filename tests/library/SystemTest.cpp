#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "VdChar.h"
#include "VdSystem.h"
#include "VdSystemWin.h"
#include "VdWindow.h"

namespace {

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
  VaDed::GetMicrosecondCount();  // the performance counter's rate is known first, as after a start
  VaDed::UseMillisecondTimerForCounts();
  EXPECT_EQ(VaDed::MillisecondsToPerfCount(20), 20u);
  const double fromCount = static_cast<double>(VaDed::PerfCountToMicroseconds(VaDed::GetPerfCount()));
  EXPECT_NEAR(fromCount, static_cast<double>(VaDed::GetMicrosecondCount()), 50000.0);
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

namespace {
TEST(SystemClock, WideProductsDivideExactly) {
  // 2^64 + 2^63 over 3 = 2^63; and a product whose quotient is a full 64-bit value.
  EXPECT_EQ(VaDed::ScaleCount(0xC000000000000000ull, 2, 3), 0x8000000000000000ull);
  EXPECT_EQ(VaDed::ScaleCount(0xFFFFFFFFFFFFFFFFull, 1000000, 1000000), 0xFFFFFFFFFFFFFFFFull);
}
}  // namespace

namespace {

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
        VaDed::SetWideCodePage(VaDed::kCodePageUtf16Be);
        VaDed::ErrorExitUtf16(u"fatal \u30ED\u30B0 end");
      },
      ::testing::ExitedWithCode(-1), "");
  const std::string text = log.Text();
  EXPECT_NE(text.find("fatal \xE3\x83\xAD\xE3\x82\xB0 end"), std::string::npos) << text;
}

}  // namespace
