// The figures of how close the output came to running dry: a ring's lead followed round the ring
// from pass to pass, and a looping stream played through the output keeping ahead of its mixer.
#include <gtest/gtest.h>

#include <windows.h>

#include "VdSound.h"
#include "VdSoundTrace.h"
#include "SoundHandleFixture.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::SoundHandles;
using vdtest::WaveImage;

TEST(RingLeadTest, FollowsBothOffsetsRoundTheRing) {
  constexpr uint32_t ring = 48000;
  struct Pass {
    uint32_t write, mix;
    int64_t lead;
  };
  // A first fill of 36000 bytes, then passes in which the mixer reads and the refill writes,
  // both across the ring's end, and last a mixer that has read past the written data.
  const Pass passes[] = {
      {36000, 6000, 30000},   // read only
      {42000, 12000, 30000},  // as much written as read
      {6000, 40000, 14000},   // the write end wrapped
      {6000, 2000, 4000},     // the mixer wrapped too
      {12000, 11000, 1000},   //
      {12000, 14000, -2000},  // under-run: the mixer passed the write end
  };
  RingLead lead{};
  StartRingLead(&lead, 36000, 0);
  for (const Pass& p : passes) EXPECT_EQ(AdvanceRingLead(&lead, p.write, p.mix, ring), p.lead) << p.write << " " << p.mix;

  ResetSoundTrace();
  NoteStreamLead(48000, 192000);
  NoteStreamLead(-1920, 192000);
  NoteStreamLead(96000, 192000);
  EXPECT_EQ(SoundTrace.streamPasses, 3);
  EXPECT_EQ(SoundTrace.streamUnderRuns, 1);
  EXPECT_DOUBLE_EQ(SoundTrace.leastStreamLeadMs, -10.0);
}

// A stream of a second's ring whose loop is shorter than the ring, so that its refills wrap the
// ring and jump back in the data every pass or two, is filled ahead of the mixer at every refill.
TEST_F(SoundHandles, ALoopingStreamStaysAheadOfTheMixer) {
  if (!SoundOutput.SoftwareMixing) GTEST_SKIP() << "the output mixes on the platform";
  SetSoundHoldMode(2);
  const auto image = WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(std::vector<int16_t>(44100 * 2, 300)).Smpl(4410, 30870).Bytes();
  const int handle = Load(image);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(Record(handle)->Kind, 1);
  ResetSoundTrace();
  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  // A lap and a half of the ring, at a refill each 10 ms.
  for (int waited = 0; waited < 4000 && SoundTrace.streamPasses < 150; waited += 10) Sleep(10);
  StopSoundHandle(handle, nullptr);
  ASSERT_GT(SoundTrace.streamPasses, 0);
  EXPECT_EQ(SoundTrace.streamUnderRuns, 0);
  EXPECT_GT(SoundTrace.leastStreamLeadMs, 0.0);
}

}  // namespace
