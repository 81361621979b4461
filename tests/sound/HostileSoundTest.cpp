// Damaged and crafted sound files loaded the way the game loads its sounds (the whole file image,
// held as PCM for sound effects and as a stream for music): each is refused or played within
// memory in proportion to the file, and none reaches a platform codec that would crash on it.
#include <cstring>
#include <string>
#include <vector>

#include "KeptFixture.h"
#include "SoundHandleFixture.h"
#include "VdMemory.h"
#include "VdSoundConvert.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::WaveImage;

// The library's start loads the compression manager's functions; so does the suite.
class HostileSounds : public vdtest::SoundHandles {
 protected:
  static void SetUpTestSuite() {
    SoundHandles::SetUpTestSuite();
    InitSoundConvertPlatform();
  }
};

// A few bytes of 16-bit stereo PCM whose data chunk claims almost 2 GiB.
std::vector<uint8_t> ClaimingWave() {
  return WaveImage().Format(1, 2, 44100, 4, 16).Chunk("data", std::vector<uint8_t>(16, 0x11), 0x7FFFFFF0).Bytes();
}

// The same file with its channel count (at byte 22, in the format chunk) cleared.
std::vector<uint8_t> NoChannels(std::vector<uint8_t> wave) {
  if (wave.size() > 23) wave[22] = wave[23] = 0;
  return wave;
}

struct HostileCase {
  const char* name;
  std::vector<uint8_t> image;
  bool loads;
  int64_t frames = -1;  // when not -1, the frames the handle holds
};

TEST_F(HostileSounds, EachIsRefusedOrHeldInProportionToItsSize) {
  auto kept = [](const char* name) { return vdtest::ReadKeptFixture(std::string("sound/hostile/") + name); };
  const HostileCase cases[] = {
      // MS-ADPCM blocks of no samples divide by zero inside the platform codec.
      {"MS-ADPCM with 0 samples per block", kept("sound--msadpcm-spb0-consistent.wav"), false},
      {"MS-ADPCM whose extra bytes run past its format", kept("sound--msadpcm-cbsize2861-ncoef256.wav"), false},
      {"fuzzed MS-ADPCM", kept("sound--msadpcm-divzero-fuzzed.wav"), false},
      {"MS-ADPCM with more samples than its blocks code", kept("sound--msadpcm-spb1012-consistent.wav"), false},
      {"MS-ADPCM with 7 samples per block", kept("sound--msadpcm-spb7-consistent.wav"), true},
      {"MS-ADPCM with no channels", NoChannels(kept("sound--msadpcm-spb7-consistent.wav")), false},
      // 4000 bytes of stereo 16-bit PCM whatever the byte rate says.
      {"PCM whose byte rate is 0xF0000000", kept("sound--wav-pcm-byterate-0xF0000000.wav"), true, 1000},
      {"PCM whose data chunk claims 2 GiB", ClaimingWave(), true, 4},
  };
  for (const HostileCase& c : cases) {
    ASSERT_FALSE(c.image.empty()) << c.name << ": the fixture is missing";
    for (int holdMode : {0, 2}) {
      SCOPED_TRACE(std::string(c.name) + (holdMode ? ", streamed" : ", whole"));
      SetSoundHoldMode(holdMode);
      const size_t before = GetTrackedAllocTotal();
      const int handle = Load(c.image);
      ASSERT_EQ(handle >= 0, c.loads);
      if (handle < 0) continue;
      // The stream's image, a ring of one second of the real rate and one decoder step stay far
      // below this; a header's claim would be gigabytes.
      EXPECT_LT(GetTrackedAllocTotal() - before, size_t{4} << 20);
      if (c.frames >= 0) EXPECT_EQ(GetSoundHandleTotalSamples(handle, 0), c.frames);
      SoundHandleRecord* h = Record(handle);
      if (h->Kind == 1) EXPECT_EQ(h->RingSize, static_cast<int32_t>(h->Format.nSamplesPerSec * h->Format.nBlockAlign));
      EXPECT_EQ(PlaySoundHandle(handle, 1, 1), 0);
      StopSoundHandle(handle, nullptr);
      DeleteSoundHandle(handle);
    }
  }
}

// A rate whose second of samples does not fit a buffer (2^30 Hz of 16-bit stereo is 4 GiB a
// second, 0 in 32 bits) gives a stream no ring to play through: the stream is refused, where a
// ring of no frames would have the mixer read past its samples.
TEST_F(HostileSounds, AStreamWhoseRingCannotBeHeldIsRefused) {
  const auto image = WaveImage().Format(1, 2, 0x40000000, 4, 16).Pcm16(std::vector<int16_t>(64, 100)).Bytes();
  SetSoundHoldMode(2);
  const int before = HandleTables[HandleType_Sound].liveCount;
  const size_t allocated = GetTrackedAllocTotal();
  EXPECT_EQ(Load(image), -1);
  EXPECT_EQ(HandleTables[HandleType_Sound].liveCount, before);
  EXPECT_EQ(GetTrackedAllocTotal(), allocated);
}

}  // namespace
