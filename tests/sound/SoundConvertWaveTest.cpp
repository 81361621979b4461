// The WAVE decoder run: formats, float conversion, loops from "smpl" chunks, seeking, and the
// refusal of damaged and hostile headers.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "VdMemory.h"
#include "VdSoundConvert.h"
#include "ConvertRun.h"
#include "LargeWaveStream.h"
#include "WaveFixture.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::WaveImage;

// Whole is fixed to 16-bit samples here, so sizes taken from it count samples, whereas
// GetSoundConvertTotalBytes and ReadSoundConvert count bytes. The samples can be compared directly
// with the vector the image was built from.
struct DecoderRun : vdtest::ConvertRun {
  using ConvertRun::ConvertRun;
  std::vector<int16_t> Whole() { return ConvertRun::Whole<int16_t>(); }
};

// A rising ramp: -100, -97, -94 and so on. At the short lengths used here no value repeats, so
// output that starts at the wrong sample does not compare equal.
std::vector<int16_t> Samples(int count) {
  std::vector<int16_t> v;
  for (int i = 0; i < count; ++i) v.push_back(static_cast<int16_t>(i * 3 - 100));
  return v;
}

TEST(SoundConvertWave, PcmDecodesAsItStandsWithItsFormat) {
  const auto pcm = Samples(64);
  DecoderRun run(WaveImage().Format(1, 2, 22050, 4, 16).Pcm16(pcm).Bytes());
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(run.record.kind, SoundConvertKind_Wave);
  EXPECT_EQ(run.record.outputFormat.nSamplesPerSec, 22050u);
  EXPECT_EQ(run.record.outputFormat.wBitsPerSample, 16);
  // 64 values are 32 stereo frames of 4 bytes.
  EXPECT_EQ(GetSoundConvertTotalBytes(&run.record), 128);
  EXPECT_EQ(run.Whole(), pcm);
}

// A PCM format is copied as it stands: padded frames and uncommon depths open with their own format.
TEST(SoundConvertWave, PcmFormatsOpenAsTheyStand) {
  struct Case {
    const char* what;
    uint16_t channels, blockAlign, bits;
  } cases[] = {{"16-bit stereo in 6-byte frames", 2, 6, 16}, {"12-bit stereo in 4-byte frames", 2, 4, 12},
               {"20-bit mono in 3-byte frames", 1, 3, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecoderRun run(WaveImage().Format(1, c.channels, 8000, c.blockAlign, c.bits, true).Pcm16(Samples(12)).Bytes());
    ASSERT_EQ(run.opened, 0);
    EXPECT_EQ(run.record.outputFormat.nBlockAlign, c.blockAlign);
    EXPECT_EQ(run.record.outputFormat.wBitsPerSample, c.bits);
    // The 12 samples give 24 data bytes, which 6, 4 and 3 divide without remainder, so the
    // expected total is 24 in each case.
    EXPECT_EQ(GetSoundConvertTotalBytes(&run.record), 24 - 24 % c.blockAlign);
  }
}

TEST(SoundConvertWave, SixteenByteFormatTakesBitsFromTheBlockAlign) {
  DecoderRun run(WaveImage().Format(1, 2, 8000, 4, 99).Pcm16(Samples(8)).Bytes());
  ASSERT_EQ(run.opened, 0);
  // The written depth of 99 is ignored: 4 bytes per frame over 2 channels give 2 bytes or 16 bits
  // per sample.
  EXPECT_EQ(run.record.outputFormat.wBitsPerSample, 16);
  // A 16-byte format chunk ends before the cbSize field, so the record has to show 0 there.
  EXPECT_EQ(run.record.outputFormat.cbSize, 0);
}

TEST(SoundConvertWave, FloatBecomesSixteenBitTruncatedAndClamped) {
  // The scale is 32768. 1.0 would become 32768 and is clamped to 32767, while -1.0 fits exactly.
  // 0.00002 gives about 0.66, which truncates to 0 where rounding would give 1. 1e30 is far
  // outside the integer range and has to be clamped as well.
  const std::vector<float> in = {1.0f, -1.0f, 1.5f, -7.0f, 0.5f, -0.25f, 0.00002f, 1e30f};
  DecoderRun run(WaveImage().Format(3, 2, 44100, 8, 32).Floats(in).Bytes());
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(run.record.outputFormat.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(run.record.outputFormat.nBlockAlign, 4);
  // Eight floats are four stereo frames; each shrinks from 8 bytes to 4, so the total counts
  // converted bytes and not the 32 in the file.
  EXPECT_EQ(GetSoundConvertTotalBytes(&run.record), 16);
  const std::vector<int16_t> expected = {32767, -32768, 32767, -32768, 16384, -8192, 0, 32767};
  EXPECT_EQ(run.Whole(), expected);
}

TEST(SoundConvertWave, DataSizeIsRoundedDownToWholeFrames) {
  // 23 bytes hold five frames of 4 and three bytes over; the remainder must not count towards the
  // total.
  std::vector<uint8_t> data(4 * 5 + 3, 1);
  DecoderRun run(WaveImage().Format(1, 2, 8000, 4, 16).Chunk("data", data).Bytes());
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(GetSoundConvertTotalBytes(&run.record), 20);
}

TEST(SoundConvertWave, LoopComesFromTheFirstSmplLoopBeforeOrAfterTheData) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    // The expected return value: 0 with a loop, -1 without. A "smpl" chunk has a 36-byte head and
    // 24 bytes per loop, so 59 bytes fall one short of the first loop. Such a file still opens and
    // merely has no loop.
    int result;
    int64_t start, end;
  } cases[] = {
      {"after the data", WaveImage().Format(1, 1, 8000, 2, 16).Pcm16(Samples(10)).Smpl(2, 7).Bytes(), 0, 2, 7},
      {"before the data", WaveImage().Format(1, 1, 8000, 2, 16).Smpl(3, 9).Pcm16(Samples(10)).Bytes(), 0, 3, 9},
      // Sampler data after the loop records makes the chunk as long as it likes.
      {"with several KiB of sampler data", WaveImage().Format(1, 1, 8000, 2, 16).Pcm16(Samples(10)).Smpl(2, 7, 5000).Bytes(),
       0, 2, 7},
      {"with several MiB of sampler data before the data",
       WaveImage().Format(1, 1, 8000, 2, 16).Smpl(4, 8, 3 << 20).Pcm16(Samples(10)).Bytes(), 0, 4, 8},
      {"too short for a loop", WaveImage().Format(1, 1, 8000, 2, 16).Pcm16(Samples(10)).Smpl(2, 7, 59).Bytes(), -1,
       -1, -1},
      {"none", WaveImage().Format(1, 1, 8000, 2, 16).Pcm16(Samples(10)).Bytes(), -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoderRun run(c.image);
    ASSERT_EQ(run.opened, 0);
    // No case expects 5, so the checks below also prove that a failed search writes -1 to both
    // values.
    int64_t start = 5, end = 5;
    EXPECT_EQ(ReadConvertLoopArea(&run.record, &start, &end), c.result);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(run.Whole().size(), 10u);  // the stream is back at the data after the search
  }
}

TEST(SoundConvertWave, Rf64TakesTheDataSizeFromDs64) {
  const auto pcm = Samples(12);
  // A "ds64" body starts with the 64-bit RIFF size, followed at offset 8 by the 64-bit data size.
  // Only the latter is filled in here; the other fields stay 0 and the file still has to open.
  std::vector<uint8_t> ds64(28, 0);
  const uint64_t dataSize = pcm.size() * 2;
  std::memcpy(&ds64[8], &dataSize, 8);
  std::vector<uint8_t> data(pcm.size() * 2);
  std::memcpy(data.data(), pcm.data(), data.size());
  // 0xFFFFFFFF is the size written in the "data" header, not the length of its body; it sends the
  // reader to "ds64" for the real 24 bytes.
  DecoderRun run(WaveImage("RF64").Chunk("ds64", ds64).Format(1, 1, 8000, 2, 16).Chunk("data", data, 0xFFFFFFFF).Bytes());
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(GetSoundConvertTotalBytes(&run.record), 24);
  EXPECT_EQ(run.Whole(), pcm);
}

// A format chunk of any length is read whole; its first bytes give the format.
TEST(SoundConvertWave, FormatChunkOfSeveralKiBOpens) {
  // The fields are set byte by byte in little-endian order: tag 1 at 0, two channels at 2, rate
  // 0x1F40 = 8000 at 4, frame size 4 at 12 and depth 16 at 14. The average byte rate at 8 stays 0,
  // which does not stop the file from opening.
  std::vector<uint8_t> bigFormat(5000, 0);
  bigFormat[0] = 1;
  bigFormat[2] = 2;
  bigFormat[4] = 0x40;
  bigFormat[5] = 0x1F;
  bigFormat[12] = 4;
  bigFormat[14] = 16;
  const auto pcm = Samples(8);
  DecoderRun run(WaveImage().Chunk("fmt ", bigFormat).Pcm16(pcm).Bytes(), vdtest::kBuiltInDecodersOnly);
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(run.record.formatChunkSize, 5000);
  EXPECT_EQ(run.record.outputFormat.nChannels, 2);
  EXPECT_EQ(run.record.outputFormat.nSamplesPerSec, 8000u);
  EXPECT_EQ(run.Whole(), pcm);
}

// The format is looked for by the chunk sizes as written: an RF64 "data" chunk in front of it,
// whose 32-bit size stands for "see ds64", hides the format.
TEST(SoundConvertWave, Rf64DataInFrontOfTheFormatHidesIt) {
  const auto pcm = Samples(12);
  std::vector<uint8_t> ds64(28, 0);
  const uint64_t dataSize = pcm.size() * 2;
  std::memcpy(&ds64[8], &dataSize, 8);
  std::vector<uint8_t> data(pcm.size() * 2);
  std::memcpy(data.data(), pcm.data(), data.size());
  // The chunks are those of the RF64 test that opens, with "data" and the format exchanged, so the
  // order alone causes the refusal. Stepping over the written 0xFFFFFFFF bytes leads far past the
  // end of the file.
  DecoderRun run(WaveImage("RF64").Chunk("ds64", ds64).Chunk("data", data, 0xFFFFFFFF).Format(1, 1, 8000, 2, 16).Bytes(),
                 vdtest::kBuiltInDecodersOnly);
  EXPECT_EQ(run.opened, -1);
}

TEST(SoundConvertWave, DamagedAndHostileHeadersAreRefused) {
  // Each image has one defect that must stop the opening itself. In the short-frame case two
  // 16-bit channels need 4 bytes but the frame has 2. The size 0xFFFFFFFE would wrap to a small
  // step if the 8-byte chunk header were added in 32 bits. The overlong "smpl" chunk refuses the
  // file, unlike one that is merely too short for a loop.
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
  } cases[] = {
      {"no channels", WaveImage().Format(1, 0, 8000, 4, 16).Pcm16(Samples(8)).Bytes()},
      {"no block align", WaveImage().Format(1, 2, 8000, 0, 16, true).Pcm16(Samples(8)).Bytes()},
      {"frame shorter than its samples", WaveImage().Format(1, 2, 8000, 2, 16, true).Pcm16(Samples(8)).Bytes()},
      {"no rate", WaveImage().Format(1, 2, 0, 4, 16).Pcm16(Samples(8)).Bytes()},
      {"format chunk longer than the file", WaveImage().Chunk("fmt ", std::vector<uint8_t>(16, 1), 5000).Bytes()},
      {"chunk size near 4 GiB before the format",
       WaveImage().Chunk("junk", {1, 2, 3, 4}, 0xFFFFFFFE).Format(1, 1, 8000, 2, 16).Pcm16(Samples(8)).Bytes()},
      {"no data chunk", WaveImage().Format(1, 1, 8000, 2, 16).Bytes()},
      // Its loop record is there, but the chunk cannot be read whole.
      {"sampler chunk longer than the file",
       WaveImage().Format(1, 1, 8000, 2, 16).Pcm16(Samples(8)).Chunk("smpl", std::vector<uint8_t>(60, 0), 0x7FFFFFF0).Bytes()},
      {"extensible format", WaveImage().Format(0xFFFE, 2, 8000, 4, 16, true).Pcm16(Samples(8)).Bytes()},
      {"float of 64 bits", WaveImage().Format(3, 1, 8000, 8, 64).Pcm16(Samples(8)).Bytes()},
      {"not WAVE", std::vector<uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}},
      {"header cut short", std::vector<uint8_t>{'R', 'I', 'F', 'F', 4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoderRun run(c.image, vdtest::kBuiltInDecodersOnly);
    EXPECT_EQ(run.opened, -1);
  }
}

TEST(SoundConvertWave, TruncatedDataDeliversOnlyTheBytesThatAreThere) {
  const auto pcm = Samples(20);
  std::vector<uint8_t> data(pcm.size() * 2);
  std::memcpy(data.data(), pcm.data(), data.size());
  data.push_back(0x7F);  // half a frame at the end
  // The chunk claims a whole second; the file ends after twenty and a half samples.
  DecoderRun run(WaveImage().Format(1, 1, 8000, 2, 16).Chunk("data", data, 16000).Bytes());
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(run.Whole(), pcm);
  // Whole has used up the data, so the run goes back to the start before the direct read.
  ASSERT_EQ(SeekSoundConvert(&run.record, 0), 0);
  // The fill value 0x1111 is 4369, which the ramp does not reach here, so a sample still holding
  // it was not written.
  std::vector<int16_t> read(100, 0x1111);
  // Of the 200 bytes asked for, 20 whole samples or 40 bytes arrive; the half frame is neither
  // counted nor, as read[20] shows, stored.
  EXPECT_EQ(ReadSoundConvert(&run.record, read.data(), 200), 40u);
  EXPECT_EQ(IsSoundConvertEnd(&run.record), 1);
  EXPECT_EQ(read[20], 0x1111);
}

TEST(SoundConvertWave, SeekReachesTheDecoderOnlySixteenBytesAwayAndClearsTheEnd) {
  const auto pcm = Samples(40);
  DecoderRun run(WaveImage().Format(1, 1, 8000, 2, 16).Pcm16(pcm).Bytes());
  ASSERT_EQ(run.opened, 0);
  std::vector<int16_t> all(40);
  EXPECT_EQ(ReadSoundConvert(&run.record, all.data(), 80), 80u);
  int16_t one = 0;
  // The first read took exactly the 80 bytes there are. This one asks for more, and the end flag
  // is checked after it.
  EXPECT_EQ(ReadSoundConvert(&run.record, &one, 2), 0u);
  EXPECT_EQ(IsSoundConvertEnd(&run.record), 1);
  EXPECT_EQ(ReadSoundConvert(&run.record, &one, 2), 0u);
  // 15 bytes away from the current position the decoder is left alone.
  run.record.outputPosition = 2 * 30 + 15;
  // Sample 30 is byte 60 and the position was set to 75 by hand. At a distance of 15 the decoder
  // is not moved, which shows in the end flag staying up.
  EXPECT_EQ(SeekSoundConvert(&run.record, 30), 0);
  EXPECT_EQ(IsSoundConvertEnd(&run.record), 1);
  // At 76 the distance is 16, which is enough for a real seek: the flag falls and the next read
  // gives sample 30, which is -10.
  run.record.outputPosition = 2 * 30 + 16;
  EXPECT_EQ(SeekSoundConvert(&run.record, 30), 0);
  EXPECT_EQ(IsSoundConvertEnd(&run.record), 0);
  EXPECT_EQ(ReadSoundConvert(&run.record, &one, 2), 2u);
  EXPECT_EQ(one, pcm[30]);
  EXPECT_EQ(CloseSoundConvert(&run.record), 0);
  // A second close of the same record is answered with -1.
  EXPECT_EQ(CloseSoundConvert(&run.record), -1);
  // The record was closed by hand, so the run is marked as not open.
  run.opened = -1;
}

// A PCM whole past what 31 bits count is decoded as it stands: a stream of a 44-byte header and
// 2 GiB + 4 bytes of frames gives every byte.
TEST(SoundConvertWave, AWholePastTwoGiBIsDecoded) {
  // 2147483652 bytes, one 4-byte frame more than 2 to the power of 31, so the count does not fit a
  // signed 32-bit integer.
  constexpr int64_t kData = (int64_t{1} << 31) + 4;
  // A trial allocation of the full size: a machine without that much memory skips the test instead
  // of failing it. It is freed at once to leave the room for the decoder's own block.
  void* room = TrackedAlloc(static_cast<size_t>(kData), __FILE__, __LINE__);
  if (!room) GTEST_SKIP() << "2 GiB could not be allocated here";
  TrackedFree(room);
  vdtest::LargeWaveStream source(kData);
  // 12 bytes of RIFF head, 24 of format chunk and 8 of data chunk header.
  ASSERT_EQ(source.HeaderSize(), 44u);
  StreamSource input = source.Source();
  SoundConvertRecord record{};
  ASSERT_EQ(OpenSoundConvert(&record, &input, vdtest::kBuiltInDecodersOnly, 2, 0), 0);
  WAVEFORMATEX format{};
  void* pcm = nullptr;
  int64_t bytes = 0;
  // The block was had just before: a refusal now is the decoder's own.
  EXPECT_EQ(DecodeWholeSound(&record, &format, &pcm, &bytes), 0);
  CloseSoundConvert(&record);
  EXPECT_EQ(bytes, kData);
  EXPECT_EQ(format.nBlockAlign, 4);
  // The decoded block belongs to the caller and outlives the closing of the record, so it is freed
  // separately.
  TrackedFree(pcm);
}

}  // namespace
