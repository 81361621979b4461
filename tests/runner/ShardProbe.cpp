// A test program for the shard runner's own check: one case crashes the process, one hangs when
// asked to, the others pass or fail plainly.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

TEST(Probe, PassesBeforeTheCrash) {}
TEST(Probe, CrashesTheProcess) {
  if (!std::getenv("VD_PROBE_NO_CRASH")) *static_cast<volatile int*>(nullptr) = 1;
}
TEST(Probe, PassesAfterTheCrash) {}
TEST(Probe, FailsPlainly) { EXPECT_EQ(1, 2); }
TEST(Probe, HangsWhenAsked) {
  if (std::getenv("VD_PROBE_HANG")) Sleep(600000);
}
