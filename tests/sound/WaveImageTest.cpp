// The in-memory WAVE file a decoded sound is wrapped in: its layout, and which sizes it takes. Its
// two size fields are 32 bits wide, so any sound up to about 4 GiB is asked of the heap; only sizes
// those fields cannot hold are refused before anything is allocated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../library/LogCapture.h"
#include "SoundHandleFixture.h"
#include "VdMemory.h"
#include "VdSound.h"
#include "VdSoundStream.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::WaveImage;

const char kNoRoom[] = "仮WAVEファイルイメージ用のメモリ確保に失敗しました";

TEST(WaveImageMaking, TheFormatAndTheSoundFollowTheirChunkHeaders) {
  const uint8_t format[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
  const uint8_t pcm[6] = {1, 2, 3, 4, 5, 6};
  void* block = nullptr;
  int64_t size = 0;
  ASSERT_EQ(MakeWaveImage(&block, &size, format, sizeof format, pcm, sizeof pcm), 0);
  std::vector<uint8_t> want = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0};
  want.insert(want.end(), format, format + sizeof format);
  want.insert(want.end(), {'d', 'a', 't', 'a', 6, 0, 0, 0});
  want.insert(want.end(), pcm, pcm + sizeof pcm);
  ASSERT_EQ(size, static_cast<int64_t>(want.size()));
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size), want);
  TrackedFree(block);
}

// The sizes near the top: those the 32-bit fields hold are asked of the heap, which cannot give a
// block this large, so the make fails as a failed allocation does (its log line); those the fields
// cannot hold fail before any allocation, silently. Nothing is left allocated either way.
TEST(WaveImageMaking, SizesUpToTheFieldsReachTheHeapAndLargerOnesAreRefused) {
  // Each case asks for a block of 4 GiB less 64 KiB or more; a heap that gave one would have the
  // make copy gigabytes from the small sound below.
  if (void* probe = TrackedAlloc(0xFFFF0000u, __FILE__, __LINE__)) {
    TrackedFree(probe);
    GTEST_SKIP() << "the heap gives blocks of 4 GiB here";
  }
  struct Case {
    const char* name;
    int64_t pcmSize;
    bool asked;
  };
  constexpr int64_t kFieldsFull = 0xFFFFFFFFll - 18 - 20;  // RIFF size 0xFFFFFFFF exactly
  const Case cases[] = {
      {"RIFF size 0xFFFFFFFF", kFieldsFull, true},
      {"4 GiB less 64 KiB of sound", 0xFFFF0000ll, true},
      {"RIFF size 2^32", kFieldsFull + 1, false},
      {"a sound of 2^40 bytes", 1ll << 40, false},
      {"a negative size", -1, false},
  };
  const uint8_t format[18] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 0, 0};
  const uint8_t pcm[16] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vdtest::LogCapture log;
    const int allocations = GetTrackedAllocCount();
    void* block = nullptr;
    int64_t size = -5;
    EXPECT_EQ(MakeWaveImage(&block, &size, format, sizeof format, pcm, c.pcmSize), -1);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, -5);
    EXPECT_EQ(GetTrackedAllocCount(), allocations);
    EXPECT_EQ(log.Contains(kNoRoom), c.asked);
  }
}

// A stream source decoded whole is kept as such an image; a data chunk that claims far more than the
// file holds gives an image of what it holds.
class WaveImageSources : public vdtest::SoundHandles {};

TEST_F(WaveImageSources, ADecodedSourceHoldsWhatItsFileHolds) {
  const std::vector<uint8_t> file =
      WaveImage().Format(1, 2, 44100, 4, 16).Chunk("data", std::vector<uint8_t>(4000, 0x11), 0xF0000000).Bytes();
  const int handle = NewSoundHandle(0, 0, 0);
  ASSERT_GE(handle, 0);
  SoundLoadParams params{};
  InitSoundLoadParams(&params);
  const size_t before = GetTrackedAllocTotal();
  ASSERT_EQ(AddStreamSourceFromImage(&params, file.data(), static_cast<int64_t>(file.size()), 0, handle, 0, -1, 0), 0);
  EXPECT_LT(GetTrackedAllocTotal() - before, size_t{4} << 20);
  EXPECT_EQ(GetSoundHandleTotalSamples(handle, 0), 1000);
  const SoundHandleRecord* h = Record(handle);
  ASSERT_NE(h->Sources[0].Image, nullptr);
  EXPECT_EQ(h->Sources[0].ImageSize, 18 + 4000 + 28);
  EXPECT_EQ(DeleteSoundHandle(handle), 0);
}

}  // namespace VD_UNITY_ID
