// How close the output comes to running dry: a looping stream played through the output keeps its
// ring filled ahead of the mixer, followed round the ring from look to look.
#include <gtest/gtest.h>

#include <windows.h>

#include "VdSound.h"
#include "VdSoundStream.h"
#include "SoundHandleFixture.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::SoundHandles;
using vdtest::WaveImage;

// A ring's write end and the mixer's read point, followed round the ring from look to look: the
// bytes written and read since the first look, whose difference is the lead.
struct RingLead {
  int64_t written = 0;
  int64_t mixed = 0;
  uint32_t write = 0;
  uint32_t mix = 0;

  void Start(uint32_t w, uint32_t m) {
    written = w >= m ? w - m : 0;
    mixed = 0;
    write = w;
    mix = m;
  }
  // Below zero the mixer read past what was written. Each offset only moves forward round the
  // ring, by less than a whole ring between looks.
  int64_t Advance(uint32_t w, uint32_t m, uint32_t ringSize) {
    written += (w + ringSize - write) % ringSize;
    mixed += (m + ringSize - mix) % ringSize;
    write = w;
    mix = m;
    return written - mixed;
  }
};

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
  RingLead lead;
  lead.Start(36000, 0);
  for (const Pass& p : passes) EXPECT_EQ(lead.Advance(p.write, p.mix, ring), p.lead) << p.write << " " << p.mix;
}

// A stream of a second's ring whose loop is shorter than the ring, so that its refills wrap the
// ring and jump back in the data every pass or two, is filled ahead of the mixer whenever it is
// looked at.
TEST_F(SoundHandles, ALoopingStreamStaysAheadOfTheMixer) {
  if (!SoundOutput.SoftwareMixing) GTEST_SKIP() << "the output mixes on the platform";
  SetSoundHoldMode(2);
  const auto image = WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(std::vector<int16_t>(44100 * 2, 300)).Smpl(4410, 30870).Bytes();
  const int handle = Load(image);
  ASSERT_GE(handle, 0);
  SoundHandleRecord* h = Record(handle);
  ASSERT_EQ(h->Kind, 1);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  const uint32_t ringSize = static_cast<uint32_t>(h->RingSize);
  const uint32_t align = h->Format.nBlockAlign;
  RingLead lead;
  bool started = false;
  int looks = 0;
  int64_t least = INT64_MAX;
  // A lap and a half of the ring.
  for (int waited = 0; waited < 1500; waited += 2, Sleep(2)) {
    SoundTableLock lock;
    if (h->WriteOffset == -800) continue;
    const uint32_t write = static_cast<uint32_t>(h->WriteOffset);
    const uint32_t mix = static_cast<uint32_t>(h->Buffers[0].MixPos) * align;
    if (!started) {
      lead.Start(write, mix);
      started = true;
      continue;
    }
    const int64_t ahead = lead.Advance(write, mix, ringSize);
    if (ahead < least) least = ahead;
    ++looks;
  }
  StopSoundHandle(handle, nullptr);
  ASSERT_GT(looks, 0);
  EXPECT_GT(least, 0) << "the mixer read past the ring's written data";
}

}  // namespace
