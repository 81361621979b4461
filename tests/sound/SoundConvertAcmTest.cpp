// Compressed WAVE and raw MP3 through the platform's compression manager: the codecs' output is
// checked against the tests' own decoders of the same bytes, the MP3 frame walk against tags and
// damaged streams.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ConvertRun.h"
#include "Mp3Fixture.h"
#include "VdSoundConvertPlatform.h"
#include "WaveFixture.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::ConvertRun;
using vdtest::WaveImage;

// Every decoder but the two of the compression manager is left out.
constexpr int kAcmOnly = DecoderSkip_Wave | DecoderSkip_OggVorbis | DecoderSkip_OggOpus | DecoderSkip_DirectShowMp3 |
                         DecoderSkip_MediaFoundation;

class SoundConvertAcm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitSoundConvertPlatform(); }
};

uint32_t NextRandom(uint32_t& x) {
  x = x * 1664525u + 1013904223u;
  return x >> 8;
}

int16_t MuLawSample(uint8_t byte) {
  const uint8_t u = static_cast<uint8_t>(~byte);
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndex[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Mono IMA ADPCM blocks: a header (first sample, step index) then two samples a byte, low nibble first.
std::vector<int16_t> DecodeImaMono(const std::vector<uint8_t>& data, int blockAlign) {
  std::vector<int16_t> out;
  for (size_t b = 0; b + blockAlign <= data.size(); b += blockAlign) {
    int sample = static_cast<int16_t>(data[b] | data[b + 1] << 8);
    int index = data[b + 2];
    out.push_back(static_cast<int16_t>(sample));
    for (int i = 4; i < blockAlign; ++i) {
      for (int nibble : {data[b + i] & 0x0F, data[b + i] >> 4}) {
        const int step = kImaSteps[index];
        int diff = step >> 3;
        if (nibble & 4) diff += step;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 1) diff += step >> 2;
        sample += (nibble & 8) ? -diff : diff;
        sample = sample < -32768 ? -32768 : sample > 32767 ? 32767 : sample;
        index += kImaIndex[nibble & 7];
        index = index < 0 ? 0 : index > 88 ? 88 : index;
        out.push_back(static_cast<int16_t>(sample));
      }
    }
  }
  return out;
}

std::vector<uint8_t> MuLawWave(const std::vector<uint8_t>& codes, const char* before = nullptr) {
  WaveImage w;
  if (before) w.Chunk(before, std::vector<uint8_t>(6, 0));
  return w.Format(7, 1, 8000, 1, 8, true).Chunk("data", codes).Bytes();
}

TEST_F(SoundConvertAcm, MuLawWaveDecodesToTheTableValues) {
  std::vector<uint8_t> codes(8000 + 37);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  for (const char* before : {static_cast<const char*>(nullptr), "bext"}) {
    ConvertRun run(MuLawWave(codes, before), kAcmOnly);
    ASSERT_EQ(run.opened, 0) << (before ? before : "no chunk before the format");
    EXPECT_EQ(run.record.kind, SoundConvertKind_Acm);
    EXPECT_EQ(run.record.outputFormat.wBitsPerSample, 16);
    EXPECT_EQ(run.record.outputFormat.nSamplesPerSec, 8000u);
    std::vector<int16_t> expected;
    for (uint8_t c : codes) expected.push_back(MuLawSample(c));
    EXPECT_EQ(run.Whole<int16_t>(), expected);
  }
}

// A format chunk padded far past its header reaches the codecs like any other, however long, as
// long as the file holds it.
TEST_F(SoundConvertAcm, LongFormatChunkStillReachesTheCodecs) {
  std::vector<uint8_t> codes(800);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i * 13);
  std::vector<int16_t> expected;
  for (uint8_t c : codes) expected.push_back(MuLawSample(c));
  for (const size_t size : {size_t{5000}, size_t{0x100000 + 2}, size_t{3 << 20}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> format;
    WaveImage::Append16(format, 7);
    WaveImage::Append16(format, 1);
    WaveImage::Append32(format, 8000);
    WaveImage::Append32(format, 8000);
    WaveImage::Append16(format, 1);
    WaveImage::Append16(format, 8);
    WaveImage::Append16(format, 0);
    format.resize(size, 0);
    ConvertRun run(WaveImage().Chunk("fmt ", format).Chunk("data", codes).Bytes(), DecoderSkip_Wave);
    ASSERT_EQ(run.opened, 0);
    EXPECT_EQ(run.record.kind, SoundConvertKind_Acm);
    EXPECT_EQ(run.record.formatChunkSize, static_cast<int64_t>(size));
    EXPECT_EQ(run.Whole<int16_t>(), expected);
  }
  // A chunk that claims more than the file holds is damaged, whatever codec might read it.
  std::vector<uint8_t> cut(18, 0);
  cut[0] = 7, cut[2] = 1, cut[4] = 0x40, cut[5] = 0x1F, cut[8] = 0x40, cut[9] = 0x1F, cut[12] = 1, cut[14] = 8;
  ConvertRun damaged(WaveImage().Chunk("fmt ", cut, 0xFFFFFFF0).Bytes(), kAcmOnly);
  EXPECT_EQ(damaged.opened, -1);
}

TEST_F(SoundConvertAcm, FormatChunkAfterAnotherChunkIsRefused) {
  std::vector<uint8_t> codes(100, 0x55);
  ConvertRun run(MuLawWave(codes, "LIST"), kAcmOnly);
  EXPECT_EQ(run.opened, -1);
}

// A mono 22.05 kHz IMA-ADPCM WAVE over the given blocks.
std::vector<uint8_t> ImaWave(int blockAlign, int samplesPerBlock, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> format;
  WaveImage::Append16(format, 0x11);
  WaveImage::Append16(format, 1);
  WaveImage::Append32(format, 22050);
  WaveImage::Append32(format, static_cast<uint32_t>(22050 * blockAlign / samplesPerBlock));
  WaveImage::Append16(format, static_cast<uint16_t>(blockAlign));
  WaveImage::Append16(format, 4);
  WaveImage::Append16(format, 2);
  WaveImage::Append16(format, static_cast<uint16_t>(samplesPerBlock));
  return WaveImage().Chunk("fmt ", format).Chunk("data", data).Bytes();
}

TEST_F(SoundConvertAcm, ImaAdpcmWaveDecodesExactlyAndSeeks) {
  constexpr int kBlockAlign = 256, kSamplesPerBlock = 505, kBlocks = 12;
  std::vector<uint8_t> data(kBlockAlign * kBlocks);
  uint32_t seed = 11;
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(NextRandom(seed));
  for (int b = 0; b < kBlocks; ++b) {
    data[b * kBlockAlign + 2] = static_cast<uint8_t>(NextRandom(seed) % 89);
    data[b * kBlockAlign + 3] = 0;
  }
  ConvertRun run(ImaWave(kBlockAlign, kSamplesPerBlock, data), kAcmOnly);
  ASSERT_EQ(run.opened, 0);
  const auto expected = DecodeImaMono(data, kBlockAlign);
  ASSERT_EQ(expected.size(), size_t{kSamplesPerBlock * kBlocks});
  EXPECT_EQ(run.Whole<int16_t>(), expected);

  // Seeks forward into a later block and back before it land on the same samples.
  for (int64_t sample : {3000, 17, 4999, 0}) {
    ASSERT_EQ(SeekSoundConvert(&run.record, sample), 0);
    int16_t got[8];
    ASSERT_EQ(ReadSoundConvert(&run.record, got, sizeof(got)), sizeof(got)) << sample;
    EXPECT_EQ(std::vector<int16_t>(got, got + 8),
              std::vector<int16_t>(expected.begin() + sample, expected.begin() + sample + 8))
        << sample;
  }
}

// An empty data chunk is an empty sound, not a file the codecs cannot read.
TEST_F(SoundConvertAcm, ImaAdpcmWaveWithAnEmptyDataChunkIsAnEmptySound) {
  ConvertRun run(ImaWave(256, 505, {}), kAcmOnly);
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(run.record.kind, SoundConvertKind_Acm);
  EXPECT_EQ(GetSoundConvertTotalBytes(&run.record), 0);
  uint8_t got[16];
  EXPECT_EQ(ReadSoundConvert(&run.record, got, sizeof(got)), 0);
  EXPECT_EQ(IsSoundConvertEnd(&run.record), 1);
}

TEST_F(SoundConvertAcm, LookAheadStreamServesTheSeekBackToTheLoopPoint) {
  std::vector<uint8_t> codes(16000);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i * 13 + (i >> 5));
  ConvertRun run(MuLawWave(codes), kAcmOnly);
  ASSERT_EQ(run.opened, 0);
  SetSoundConvertLoopPoint(&run.record, 12000);
  std::vector<int16_t> sink(16000);
  ASSERT_EQ(ReadSoundConvert(&run.record, sink.data(), 32000), 32000u);
  const auto* state = DecoderState<AcmConvertState>(&run.record);
  // The look-ahead stops 10240 bytes short of the loop point and no further.
  EXPECT_GE(state->lookAheadOutput, 24000 - 10240 - 2048 * 2);
  EXPECT_LE(state->lookAheadOutput, 24000);
  const int64_t before = state->lookAheadOutput;
  ASSERT_EQ(SeekSoundConvert(&run.record, 12000), 0);
  // The streams were swapped: the look-ahead started over and has only the steps of the short
  // decode from its old place to the loop point behind it.
  EXPECT_LT(state->lookAheadOutput, before);
  int16_t got[4];
  ASSERT_EQ(ReadSoundConvert(&run.record, got, sizeof(got)), sizeof(got));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], MuLawSample(codes[12000 + i]));
  // A seek below the look-ahead output starts the main stream over from the data start.
  ASSERT_EQ(SeekSoundConvert(&run.record, 5), 0);
  ASSERT_EQ(ReadSoundConvert(&run.record, got, sizeof(got)), sizeof(got));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], MuLawSample(codes[5 + i]));
}

std::vector<uint8_t> Id3v2(uint8_t major, uint8_t flags, std::vector<uint8_t> size, size_t body) {
  std::vector<uint8_t> tag = {'I', 'D', '3', major, 0, flags};
  tag.insert(tag.end(), size.begin(), size.end());
  tag.resize(tag.size() + body, 0);
  return tag;
}

// A tag whose last size byte has its top bit set: taken whole, the size is 0x81, so the tag runs
// to byte 139 and the frame header inside it (a stereo frame among mono ones) is tag data.
std::vector<uint8_t> Id3v2WithHighSizeByte() {
  std::vector<uint8_t> tag = Id3v2(3, 0, {0, 0, 0, 0x81}, 0x81);
  const uint8_t stereoHeader[4] = {0xFF, 0xFB, 0x90, 0x44};
  std::memcpy(&tag[11], stereoHeader, 4);
  return tag;
}

TEST_F(SoundConvertAcm, Mp3WithTagsGivesEveryFramesSamples) {
  const auto frames = vdtest::ToneMp3Frames();
  std::vector<uint8_t> v1 = {'T', 'A', 'G'};
  v1.resize(128, 0xFF);  // sync-like bytes that must not be taken for a frame
  struct Case {
    const char* name;
    std::vector<uint8_t> before, after;
  } cases[] = {
      {"no tags", {}, {}},
      {"ID3v2.3", Id3v2(3, 0, {0, 0, 2, 1}, 257), {}},
      {"ID3v2.4 with footer", Id3v2(4, 0x10, {0, 0, 2, 1}, 267), {}},
      {"a size byte with its top bit set", Id3v2WithHighSizeByte(), {}},
      {"ID3v1 at the end", {}, v1},
      {"both tags", Id3v2(3, 0, {0, 0, 0, 20}, 20), v1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = c.before;
    file.insert(file.end(), frames.begin(), frames.end());
    file.insert(file.end(), c.after.begin(), c.after.end());
    ConvertRun run(file, kAcmOnly);
    ASSERT_EQ(run.opened, 0) << c.name;
    EXPECT_EQ(run.record.kind, SoundConvertKind_Acm) << c.name;
    EXPECT_EQ(run.record.dataStart, static_cast<int64_t>(c.before.size())) << c.name;
    EXPECT_EQ(run.record.dataSize, static_cast<int64_t>(frames.size())) << c.name;
    EXPECT_EQ(run.record.outputFormat.nChannels, 1) << c.name;
    EXPECT_EQ(run.record.outputFormat.nSamplesPerSec, 44100u) << c.name;
    const int64_t total = int64_t{vdtest::kToneMp3Frames} * 1152 * run.record.outputFormat.nBlockAlign;
    EXPECT_EQ(GetSoundConvertTotalBytes(&run.record), total) << c.name;
    const auto pcm = run.Whole<int16_t>();
    EXPECT_GT(pcm.size(), size_t{44100 / 4}) << c.name;
    EXPECT_LE(static_cast<int64_t>(pcm.size()) * 2, total) << c.name;
    int peak = 0;
    for (int16_t s : pcm) peak = std::max(peak, std::abs(int{s}));
    EXPECT_GT(peak, 6000) << c.name;  // the tone, not silence
  }
}

TEST_F(SoundConvertAcm, DamagedMp3IsRefused) {
  const auto frames = vdtest::ToneMp3Frames();
  auto withTail = [&](std::vector<uint8_t> tail) {
    std::vector<uint8_t> f = frames;
    f.insert(f.end(), tail.begin(), tail.end());
    return f;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"a stereo frame after mono ones", withTail({0xFF, 0xFB, 0x10, 0x00, 0, 0, 0, 0})},
      {"a free-format frame", withTail({0xFF, 0xFB, 0x00, 0xC4, 0, 0, 0, 0})},
      {"a bad header", withTail({0xFF, 0xFB, 0xF0, 0xC4, 0, 0, 0, 0})},
      {"no frame at all", std::vector<uint8_t>(300, 0x11)},
  };
  for (const Case& c : cases) {
    ConvertRun run(c.file, kAcmOnly);
    EXPECT_EQ(run.opened, -1) << c.name;
  }
}

TEST(Mp3FrameHeader, FieldsFollowTheStandardTables) {
  struct Case {
    uint8_t h[4];
    int result, layer, version, rate, bitrate, length, samples, channels;
  } cases[] = {
      {{0xFF, 0xFB, 0x90, 0x44}, 0, 2, 0, 44100, 128, 417, 1152, 2},
      {{0xFF, 0xFB, 0x92, 0xC4}, 0, 2, 0, 44100, 128, 418, 1152, 1},
      {{0xFF, 0xFD, 0x14, 0x00}, 0, 1, 0, 48000, 32, 96, 1152, 2},
      {{0xFF, 0xFF, 0x10, 0x00}, 0, 0, 0, 44100, 32, 32, 384, 2},
      {{0xFF, 0xF3, 0x40, 0xC0}, 0, 2, 1, 22050, 32, 104, 576, 1},  // one granule per MPEG-2 frame
      {{0xFF, 0xE3, 0x44, 0xC0}, 0, 2, 2, 12000, 32, 192, 576, 1},
      {{0xFF, 0xFB, 0xF0, 0x00}, -1},  // bitrate index 15
      {{0xFF, 0xFB, 0x9C, 0x00}, -1},  // rate index 3
      {{0xFF, 0xEB, 0x90, 0x00}, -1},  // version bits 01
      {{0xFF, 0xF9, 0x90, 0x00}, -1},  // layer bits 00
      {{0xFE, 0xFB, 0x90, 0x00}, -2},
      {{0xFF, 0xDB, 0x90, 0x00}, -2},
  };
  for (const Case& c : cases) {
    Mp3FrameInfo info{};
    ASSERT_EQ(ParseMp3FrameHeader(c.h, &info), c.result) << std::hex << int{c.h[1]} << int{c.h[2]};
    if (c.result != 0) continue;
    EXPECT_EQ(info.layer, c.layer);
    EXPECT_EQ(info.version, c.version);
    EXPECT_EQ(info.sampleRate, c.rate);
    EXPECT_EQ(info.bitrate, c.bitrate);
    EXPECT_EQ(info.frameLength, c.length) << std::hex << int{c.h[1]} << int{c.h[2]};
    EXPECT_EQ(info.samplesPerFrame, c.samples);
    EXPECT_EQ(info.channels, c.channels);
  }
}

}  // namespace
