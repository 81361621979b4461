// Ogg Vorbis and Ogg Opus decoder runs over files made by the encoders: the output against the
// codec library's own read loop, the loop tags, totals, seeking and damaged streams.
#include <gtest/gtest.h>

#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <vector>

#include "ConvertRun.h"
#include "OggFixture.h"
#include "RoRevUVor.h"
#include "VdMemory.h"
#include "VdSoundConvert.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Takes over the constructors of ConvertRun, so a test opens a file by constructing the run,
// checks opened for 0 and then works on record. Whole is fixed to bytes here, so its result can be
// held against the byte output of the codec's own read loop.
struct OggRun : vdtest::ConvertRun {
  using ConvertRun::ConvertRun;
  // The base has to be named: this member hides the base template of the same name, so an
  // unqualified call would find this one.
  std::vector<uint8_t> Whole() { return ConvertRun::Whole<uint8_t>(); }
};

using vdtest::PlainVorbisDecode;

TEST(SoundConvertOgg, VorbisEqualsThePlainReadLoopOfTheSameFile) {
  const auto file = vdtest::MakeVorbis(30000, 2, 44100, {});
  ASSERT_FALSE(file.empty());
  OggRun run(file);
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(run.record.kind, SoundConvertKind_OggVorbis);
  EXPECT_EQ(run.record.outputFormat.nSamplesPerSec, 44100u);
  EXPECT_EQ(run.record.outputFormat.nBlockAlign, 4);
  // 30000 samples per channel at 4 bytes a frame make 120000 bytes, and the total is known before
  // anything is decoded.
  EXPECT_EQ(GetSoundConvertTotalBytes(&run.record), 30000 * 4);
  const auto decoded = run.Whole();
  EXPECT_EQ(decoded.size(), 30000u * 4);
  EXPECT_TRUE(decoded == PlainVorbisDecode(file));
  int64_t start, end;
  EXPECT_EQ(ReadConvertLoopArea(&run.record, &start, &end), -1);
}

TEST(SoundConvertOgg, VorbisSeekLandsOnTheSampleOfAPlainDecode) {
  const auto file = vdtest::MakeVorbis(20000, 1, 22050, {});
  const auto plain = PlainVorbisDecode(file);
  OggRun run(file);
  ASSERT_EQ(run.opened, 0);
  // The seek takes a sample number while plain holds bytes: in 16-bit mono, sample 12345 starts at
  // byte 24690.
  ASSERT_EQ(SeekSoundConvert(&run.record, 12345), 0);
  int16_t got[64];
  ASSERT_EQ(ReadSoundConvert(&run.record, got, sizeof got), sizeof got);
  EXPECT_EQ(std::memcmp(got, plain.data() + 12345 * 2, sizeof got), 0);
  // A seek the codec refuses (past the end) is not reported: the run stands at the place asked
  // for with its end flag cleared, and the decoder, left where it was, delivers on from there.
  std::vector<uint8_t> rest(100000);
  // After the seek and 64 samples, 20000 - 12345 - 64 = 7591 samples or 15182 bytes are left.
  // Asking for 100000 runs the decoder dry and raises the end flag that the next seek has to
  // clear.
  ReadSoundConvert(&run.record, rest.data(), static_cast<uint32_t>(rest.size()));
  ASSERT_EQ(IsSoundConvertEnd(&run.record), 1);
  EXPECT_EQ(SeekSoundConvert(&run.record, 50000), 0);
  // The position counts bytes and is not cut to the length: it becomes 100000 although the whole
  // output has 40000.
  EXPECT_EQ(run.record.outputPosition, 50000 * 2);
  EXPECT_EQ(IsSoundConvertEnd(&run.record), 0);
  // The decoder still stands at its end, so this read gives nothing and raises the flag again.
  EXPECT_EQ(ReadSoundConvert(&run.record, got, sizeof got), 0u);
  EXPECT_EQ(IsSoundConvertEnd(&run.record), 1);
}

TEST(SoundConvertOgg, VorbisLoopTagsOfTheFile) {
  OggRun run(vdtest::MakeVorbis(8000, 1, 22050, {"TITLE=x", "LOOPSTART=1000", "LOOPLENGTH=500"}));
  ASSERT_EQ(run.opened, 0);
  int64_t start = 0, end = 0;
  ASSERT_EQ(ReadConvertLoopArea(&run.record, &start, &end), 0);
  EXPECT_EQ(start, 1000);
  EXPECT_EQ(end, 1500);
}

TEST(SoundConvertOgg, LoopTagRules) {
  struct Case {
    const char* name;
    std::vector<std::string> tags;
    // Expected results in samples; -1 in both means no loop. A start without a length takes its
    // end from the total of 8000 passed to the parser.
    int64_t start, end;
  } cases[] = {
      {"start and length", {"LOOPSTART=1000", "LOOPLENGTH=500"}, 1000, 1500},
      {"start alone runs to the end", {"LOOPSTART=1000"}, 1000, 8000},
      {"length alone starts at 0", {"LOOPLENGTH=500"}, 0, 500},
      {"length 0 alone is no loop", {"LOOPLENGTH=0"}, -1, -1},
      {"lower-case name is not a tag", {"loopstart=10", "LoopLength=5"}, -1, -1},
      {"the later tag wins", {"LOOPSTART=1", "LOOPSTART=7", "LOOPLENGTH=3"}, 7, 10},
      {"spaces and sign", {"LOOPSTART= +20", "LOOPLENGTH=  4"}, 20, 24},
      {"every white space before the number", {"LOOPSTART=\v\f1000", "LOOPLENGTH=\t\n\r 500"}, 1000, 1500},
      {"huge numbers saturate", {"LOOPSTART=99999999999999999999999", "LOOPLENGTH=99999999999999999999"},
       INT64_MAX, INT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char*> comments;
    // The pointers borrow the strings of c.tags, which outlive the call; the cast is there because
    // the parser takes an array of plain char pointers.
    for (const std::string& t : c.tags) comments.push_back(const_cast<char*>(t.c_str()));
    int64_t start = 0, end = 0;
    ParseVorbisLoopTags(comments.data(), nullptr, static_cast<int>(comments.size()), 8000, &start, &end);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

TEST(SoundConvertOgg, OpusIsDeliveredAt48kHzWithTheStreamsTotal) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const auto file = vdtest::MakeOpus(24000, channels, 44100);
    ASSERT_FALSE(file.empty());
    OggRun run(file);
    ASSERT_EQ(run.opened, 0);
    EXPECT_EQ(run.record.kind, SoundConvertKind_OggOpus);
    EXPECT_EQ(run.record.outputFormat.nSamplesPerSec, 48000u);
    EXPECT_EQ(run.record.outputFormat.nBlockAlign, channels * 2);
    OggOpusFile* plain = op_open_memory(file.data(), file.size(), nullptr);
    ASSERT_NE(plain, nullptr);
    // Link -1 asks for the whole stream. The count is per channel at 48 kHz, hence the factor
    // channels x 2 for bytes below.
    const int64_t total = op_pcm_total(plain, -1);
    op_free(plain);
    EXPECT_EQ(total, 24000);
    EXPECT_EQ(GetSoundConvertTotalBytes(&run.record), total * channels * 2);
    EXPECT_EQ(run.Whole().size(), static_cast<size_t>(total * channels * 2));
    // One step decodes into a 4096-byte chunk with room for 4096 / (channels x 2) values in all,
    // so a stereo step yields at most 512 samples of each channel.
    EXPECT_EQ(run.record.chunkSize, 4096);
    ASSERT_EQ(SeekSoundConvert(&run.record, 0), 0);
    int16_t first[2];
    ASSERT_EQ(ReadSoundConvert(&run.record, first, sizeof first), sizeof first);
    // The 4 bytes just read plus those still waiting are what one step decoded: at most 4096 bytes
    // in mono and 2048 in stereo.
    EXPECT_LE(run.record.validBytes + static_cast<int64_t>(sizeof first), 4096 / channels);
  }
}

TEST(SoundConvertOgg, DamagedStreamsFailOrEndWithoutReadingPastTheirData) {
  const auto file = vdtest::MakeVorbis(40000, 2, 44100, {});
  // Sixty bytes end before the Vorbis headers are complete, so opening has to fail.
  OggRun cut(std::vector<uint8_t>(file.begin(), file.begin() + 60), vdtest::kBuiltInDecodersOnly);
  EXPECT_EQ(cut.opened, -1);
  auto damaged = file;
  for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 400; ++i) damaged[i] ^= 0x5A;
  OggRun run(damaged, vdtest::kBuiltInDecodersOnly);
  // Either outcome of opening is accepted. If it opens, the buffer is larger than the 160000 bytes
  // of the intact sound, so one read has to reach the end.
  if (run.opened == 0) {
    std::vector<uint8_t> out(400000);
    const uint32_t got = ReadSoundConvert(&run.record, out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_LE(got, 40000u * 4);
    EXPECT_EQ(IsSoundConvertEnd(&run.record), 1);
  }
  // 0x4F is the letter O, so the data keeps starting the "OggS" page mark without completing it.
  OggRun noise(std::vector<uint8_t>(5000, 0x4F), vdtest::kBuiltInDecodersOnly);
  EXPECT_EQ(noise.opened, -1);
}

}  // namespace
