// MP3 decoded whole by a DirectShow graph through the library's memory reader and sample grabber.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "../library/LogCapture.h"
#include "ConvertRun.h"
#include "Mp3Fixture.h"
#include "VdDirectShowBase.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdSoundConvertPlatform.h"
#include "VdWinAPI.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::ConvertRun;

// The compression-manager decoders and Media Foundation are left out, so only the graph is tried.
constexpr int kDirectShowOnly = DecoderSkip_Wave | DecoderSkip_OggVorbis | DecoderSkip_OggOpus | DecoderSkip_AcmWave |
                                DecoderSkip_AcmMp3 | DecoderSkip_MediaFoundation;

TEST(SoundConvertDirectShow, Mp3DecodesWholeThroughTheGraph) {
  std::vector<uint8_t> file = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  file.resize(30, 0);
  const auto frames = vdtest::ToneMp3Frames();
  file.insert(file.end(), frames.begin(), frames.end());
  ConvertRun run(file, kDirectShowOnly);
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(run.record.kind, SoundConvertKind_DirectShowMp3);
  EXPECT_EQ(run.record.outputFormat.nSamplesPerSec, 44100u);
  EXPECT_EQ(run.record.outputFormat.nChannels, 1);
  EXPECT_EQ(run.record.outputFormat.wBitsPerSample, 16);
  const int64_t total = GetSoundConvertTotalBytes(&run.record);
  // The decoder may hold back its delay, never more than the frames hold.
  EXPECT_LE(total, int64_t{vdtest::kToneMp3Frames} * 1152 * 2);
  EXPECT_GE(total, int64_t{vdtest::kToneMp3Frames - 2} * 1152 * 2);
  const auto pcm = run.Whole<int16_t>();
  EXPECT_EQ(static_cast<int64_t>(pcm.size()) * 2, total);
  int peak = 0;
  for (int16_t s : pcm) peak = std::max(peak, std::abs(int{s}));
  EXPECT_GT(peak, 6000);

  // A seek past the collected PCM ends the next read.
  ASSERT_EQ(SeekSoundConvert(&run.record, total), 0);
  int16_t sample;
  EXPECT_EQ(ReadSoundConvert(&run.record, &sample, 2), 0u);
  EXPECT_EQ(IsSoundConvertEnd(&run.record), 1);
  ASSERT_EQ(SeekSoundConvert(&run.record, 100), 0);
  ASSERT_EQ(ReadSoundConvert(&run.record, &sample, 2), 2u);
  EXPECT_EQ(sample, pcm[100]);
}

TEST(SoundConvertDirectShow, NotMp3FailsCleanly) {
  vdtest::LogCapture log;
  {
    ConvertRun run(std::vector<uint8_t>(4000, 0x21), kDirectShowOnly);
    EXPECT_EQ(run.opened, -1);
  }
  // The failure's message ends in neither a line feed nor anything else: the next line goes on
  // right after it.
  LogAddLineWide(L"after\n");
  const std::string text = log.Text();
  const size_t after = text.find("after");
  ASSERT_NE(after, std::string::npos);
  ASSERT_GE(after, 9u);
  const std::string tail = text.substr(after - 9, 9);
  EXPECT_TRUE(tail == "ました" || tail == "です。") << text;
}

// Failures before the graph runs still say why in the log: an empty source reaches the graph, which
// cannot build a chain for it; a missing object-creation function fails at the null renderer.
TEST(SoundConvertDirectShow, EarlyFailuresWriteTheirLine) {
  struct Case {
    std::vector<uint8_t> file;
    bool withoutCreation;
    const char* line;
  };
  std::vector<uint8_t> mp3 = vdtest::ToneMp3Frames();
  const Case cases[] = {
      {{}, false, "グラフの構築に失敗しました"},
      {mp3, true, "MP3変換用 NullRender の作成に失敗しました"},
  };
  for (const Case& c : cases) {
    vdtest::LogCapture log;
    EnsureWinApiBound();
    const auto creation = WinApi.CoCreateInstanceFunc;
    if (c.withoutCreation) WinApi.CoCreateInstanceFunc = nullptr;
    int opened;
    {
      ConvertRun run(c.file, kDirectShowOnly);
      opened = run.opened;
    }
    WinApi.CoCreateInstanceFunc = creation;
    EXPECT_EQ(opened, -1) << c.line;
    EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
  }
}

}  // namespace

namespace VD_UNITY_ID {

// With nothing left out, the compression manager comes first for MP3 and compressed WAVE alike.
TEST(SoundConvertPlatformOrder, CompressionManagerIsTriedBeforeTheGraph) {
  VaDed::InitSoundConvertPlatform();
  ConvertRun mp3(vdtest::ToneMp3Frames());
  ASSERT_EQ(mp3.opened, 0);
  EXPECT_EQ(mp3.record.kind, SoundConvertKind_Acm);
  std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0,
                               7, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 0, 0,
                               'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
  ConvertRun muLaw(wave);
  ASSERT_EQ(muLaw.opened, 0);
  EXPECT_EQ(muLaw.record.kind, SoundConvertKind_Acm);
  EXPECT_EQ(GetSoundConvertTotalBytes(&muLaw.record), 8);
}

}  // namespace

namespace VD_UNITY_ID {

// The grabber's callback collects PCM into an image that grows in 1 MiB steps when a sample does
// not fit; a run whose image is gone drops what comes.
TEST(SoundConvertDirectShow, GrabbedSamplesGrowThePcmImage) {
  SoundConvertRecord record{};
  auto* state = DecoderState<Mp3PcmConvertState>(&record);
  state->capacity = 16;
  state->pcm = static_cast<uint8_t*>(TrackedAlloc(16, __FILE__, __LINE__));
  auto* allocator = new D_CMemAllocator();
  allocator->AddRef();
  ALLOCATOR_PROPERTIES want{1, 100, 1, 0}, got{};
  allocator->SetProperties(&want, &got);
  allocator->Commit();
  IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  for (int i = 0; i < 100; ++i) data[i] = static_cast<BYTE>(i);
  for (LONG length : {10, 60}) {
    sample->SetActualDataLength(length);
    EXPECT_EQ(AppendGrabbedSample(sample, nullptr, nullptr, FALSE, &record), S_OK);
  }
  EXPECT_EQ(state->size, 70);
  EXPECT_EQ(state->capacity, 16 + 1048576);
  EXPECT_EQ(state->pcm[9], 9);
  EXPECT_EQ(state->pcm[10], 0);
  EXPECT_EQ(state->pcm[69], 59);
  TrackedFree(state->pcm);
  state->pcm = nullptr;
  EXPECT_EQ(AppendGrabbedSample(sample, nullptr, nullptr, FALSE, &record), S_OK);
  EXPECT_EQ(state->size, 70);
  sample->Release();
  allocator->Decommit();
  allocator->Release();
}

}  // namespace
