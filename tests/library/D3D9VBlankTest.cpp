// The v-blank pacing of the Direct3D 9 call layer against a fake clock: the period measurement
// and the sleep budget before the platform's wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Direct3D9Refused.h"
#include "LogCapture.h"
#include "VdD3D9Api.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "WindowTestTurn.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Ticks are microseconds; blanks come at the given intervals, repeated.
struct FakeDisplay {
  static inline uint64_t now = 0;
  static inline std::vector<uint64_t> intervals;
  static inline size_t next = 0;
  static inline uint64_t nextBlank = 0;
  static inline std::vector<int> sleeps;
  static inline int waits = 0;
  static uint64_t Now() { return now; }
  static void Sleep(int ms) {
    sleeps.push_back(ms);
    now += static_cast<uint64_t>(ms) * 1000;
  }
  static int Wait() {
    ++waits;
    while (nextBlank <= now) nextBlank += intervals[next++ % intervals.size()];
    now = nextBlank;
    return 1;
  }
  static uint64_t Ticks(int64_t ms) { return static_cast<uint64_t>(ms) * 1000; }
};

const D3D9VBlankHooks kHooks{FakeDisplay::Now, FakeDisplay::Sleep, FakeDisplay::Wait, FakeDisplay::Ticks};

class D3D9VBlank : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeDisplay::now = 1000000;
    FakeDisplay::next = 0;
    FakeDisplay::nextBlank = 1000000;
    FakeDisplay::sleeps.clear();
    FakeDisplay::waits = 0;
    D3D9Api.lastVBlank = 0;
    D3D9Api.vblankPeriod = 0;
    D3D9Api_VBlankHooksForTesting = &kHooks;
  }
  void TearDown() override { D3D9Api_VBlankHooksForTesting = nullptr; }
};

TEST_F(D3D9VBlank, ASteadyDisplayGivesItsPeriodAndTheWaitSleepsUntilThreeMsBefore) {
  FakeDisplay::intervals = {16667};
  DDraw7Api_InitWaitVSync();
  EXPECT_EQ(D3D9Api.vblankPeriod, 16667u);
  // The next wait starts right after a blank: it sleeps in 1 ms steps until 13.667 ms have gone.
  FakeDisplay::sleeps.clear();
  const uint64_t blank = D3D9Api.lastVBlank;
  DDraw7Api_WaitVSync();
  int slept = 0;
  for (int ms : FakeDisplay::sleeps) slept += ms;
  EXPECT_EQ(slept, 14);
  EXPECT_EQ(FakeDisplay::sleeps.front(), 0);
  EXPECT_EQ(D3D9Api.lastVBlank - blank, 16667u);
}

TEST_F(D3D9VBlank, IntervalsThatNeverSettleLeaveThePeriodUnmeasured) {
  FakeDisplay::intervals = {10000, 16000, 22000};
  DDraw7Api_InitWaitVSync();
  EXPECT_EQ(D3D9Api.vblankPeriod, ~0ull);
  // Unmeasured, every wait sleeps at least 4 ms after the previous blank before blocking.
  FakeDisplay::sleeps.clear();
  const uint64_t blank = D3D9Api.lastVBlank;
  const int waits = FakeDisplay::waits;
  DDraw7Api_WaitVSync();
  int slept = 0;
  for (int ms : FakeDisplay::sleeps) slept += ms;
  EXPECT_EQ(slept, 4);
  EXPECT_EQ(FakeDisplay::waits, waits + 1);
  EXPECT_GT(D3D9Api.lastVBlank, blank);
}

TEST_F(D3D9VBlank, AWaitLaterThanOnePeriodBlocksAtOnceThenSleepsZero) {
  FakeDisplay::intervals = {16667};
  DDraw7Api_InitWaitVSync();
  FakeDisplay::now += 40000;
  FakeDisplay::sleeps.clear();
  DDraw7Api_WaitVSync();
  EXPECT_EQ(FakeDisplay::sleeps, std::vector<int>{0});
}

// When neither Direct3D back end starts, the software renderer still measures the v-blank and
// its present waits for one, unless v-sync is off.
TEST_F(D3D9VBlank, TheSoftwareRendererMeasuresTheBlankAndEachPresentWaitsForOne) {
  WindowTestTurn turn;
  vdtest::LogCapture log;
  FakeDisplay::intervals = {16667};
  EndLibrary();
  ASSERT_EQ(Gfx_SetNoHardware(1), 0);
  Gfx_SetUseDirect3D11(0);
  // Direct3D 9 refuses to start until the case ends.
  const Direct3D9Refused direct3D9Refused;
  Gfx_SetGraphMode(64, 48, 32, 60);
  WindowState.className[0] = 0;
  Win_SetTitle("VdSoftwareVBlank");
  ChangeWindowMode(1);
  ASSERT_EQ(InitLibrary(), 0);
  EXPECT_EQ(GraphicsBackendKind, kBackendSoftware);
  EXPECT_NE(log.Text().find("DirectDraw オブジェクトの取得を行います"), std::string::npos) << log.Text();
  EXPECT_EQ(D3D9Api.vblankPeriod, 16667u);
  int waits = FakeDisplay::waits;
  Gfx_Flip();
  EXPECT_EQ(FakeDisplay::waits, waits + 1);
  GraphicsState.noVSync = 1;  // v-sync off, which the setting takes only before the start
  waits = FakeDisplay::waits;
  Gfx_Flip();
  EXPECT_EQ(FakeDisplay::waits, waits);
  GraphicsState.noVSync = 0;
  EndLibrary();
  Gfx_SetUseDirect3D11(1);
  EXPECT_EQ(D3D9Api.directDraw, nullptr);
}

}  // namespace
