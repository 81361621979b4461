// A test program for the shard runner's own check: one case crashes the process, one hangs when
// asked to, the others pass or fail plainly.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

TEST(Probe, PassesBeforeTheCrash) {}
TEST(Probe, CrashesTheProcess) {
  if (!std::getenv("VD_PROBE_NO_CRASH")) *static_cast<volatile int*>(nullptr) = 1;
}
TEST(Probe, PassesAfterTheCrash) {}
TEST(Probe, FailsPlainly) { EXPECT_EQ(1, 2); }
TEST(Probe, HangsWhenAsked) {
  if (!std::getenv("VD_PROBE_HANG")) return;
  // The check's limit is only worth reading once the case has begun: the mark says it has.
  if (const char* mark = std::getenv("VD_PROBE_HANG_MARK")) {
    if (std::FILE* f = std::fopen(mark, "w")) std::fclose(f);
  }
  Sleep(600000);
}
