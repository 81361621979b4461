// Sounds that only the platform's decoders read, loaded as handles: decoded whole and streamed.
#include <vector>

#include "Mp3Fixture.h"
#include "SoundHandleFixture.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::SoundHandles;
using vdtest::WaveImage;

TEST_F(SoundHandles, CompressedWaveAndMp3LoadWholeAndAsStreams) {
  InitSoundConvertPlatform();
  std::vector<uint8_t> codes(8000);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i * 7);
  const auto muLaw = WaveImage().Format(7, 1, 8000, 1, 8, true).Chunk("data", codes).Bytes();
  const auto mp3 = vdtest::ToneMp3Frames();
  for (int hold : {0, 2}) {
    SetSoundHoldMode(hold);
    const int wave = Load(muLaw);
    ASSERT_GE(wave, 0) << hold;
    EXPECT_EQ(GetSoundHandleTotalSamples(wave, 0), 8000) << hold;
    const int tone = Load(mp3);
    ASSERT_GE(tone, 0) << hold;
    const int64_t samples = GetSoundHandleTotalSamples(tone, 0);
    // A stream counts every frame; a whole decode has what the codec gave out.
    if (hold == 2) EXPECT_EQ(samples, vdtest::kToneMp3Frames * 1152);
    EXPECT_GT(samples, (vdtest::kToneMp3Frames - 3) * 1152) << hold;
    EXPECT_LE(samples, vdtest::kToneMp3Frames * 1152) << hold;
    DeleteAllSoundHandles();
  }
}

}  // namespace
