// The software mixer, mixing into the test's own buffer: exact pass-through, the limiter, buffer
// ends and loops, resampling, pan, 8-, 24- and 32-bit samples and the float and multi-channel
// outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "VdHeap.h"
#include "VdMemory.h"
#include "VdSound.h"

namespace VD_UNITY_ID {

using namespace VaDed;

struct MixerFixture : ::testing::Test {
  void SetUp() override {
    InitializeLock(&Mixer.lock);
    LinkListReset(&Mixer.mixList);
    for (int c = 0; c < 256; ++c) SoundModule.Byte8To16Table[c] = static_cast<int16_t>(c * 257 - 32768);
    SoundOutput.SoftwareMixing = 1;
    Output(2, 44100, 16, 0);
    Mixer.LimiterActive = 0;
    Mixer.LimiterCount = 0;
    Mixer.LimiterRamp = 22050;
    Mixer.MixedFrames = 0;
  }
  void TearDown() override {
    for (auto& b : buffers_)
      if (b.Valid) DestroyBuffer(&b);
    FreeMixBuffer();
    SoundOutput.SoftwareMixing = 0;
    DeleteLock(&Mixer.lock);
  }
  void Output(int channels, int rate, int bits, int isFloat) {
    SoundOutput.Mix = MixFormat{channels, rate, channels * bits / 8, bits, bits, isFloat};
    SetupMixBuffer(isFloat, 64);
  }
  // A playing buffer over the given 16-bit frames (channels interleaved).
  SoundBufferRecord* Voice(const std::vector<int16_t>& samples, int channels, int rate, int loop) {
    WAVEFORMATEX f{WAVE_FORMAT_PCM, static_cast<WORD>(channels), static_cast<DWORD>(rate),
                   static_cast<DWORD>(rate * channels * 2), static_cast<WORD>(channels * 2), 16, 0};
    return VoiceBytes(samples.data(), samples.size() * 2, f, loop);
  }
  SoundBufferRecord* VoiceBytes(const void* data, size_t bytes, const WAVEFORMATEX& f, int loop) {
    buffers_.emplace_back();
    SoundBufferRecord* b = &buffers_.back();
    *b = SoundBufferRecord{};
    EXPECT_EQ(CreateBuffer(b, static_cast<uint32_t>(bytes), &f, nullptr, 1, 0, 0), 0);
    std::memcpy(b->Data->samples, data, bytes);
    EXPECT_EQ(PlayBuffer(b, loop), 0);
    return b;
  }
  std::vector<int16_t> Mix16(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * SoundOutput.Mix.channels, 0x5555);
    EXPECT_EQ(MixPlayingSounds(out.data(), out.data() + 1, SoundOutput.Mix.blockAlign, frames), 0);
    return out;
  }
  std::vector<SoundBufferRecord> buffers_ = [] {
    std::vector<SoundBufferRecord> v;
    v.reserve(8);  // records are linked into the mix list by address
    return v;
  }();
};

std::vector<int16_t> Ramp(int frames, int channels) {
  std::vector<int16_t> v;
  for (int i = 0; i < frames * channels; ++i) v.push_back(static_cast<int16_t>(i * 97 - 20000));
  return v;
}

TEST_F(MixerFixture, FullVolumeCentreAtTheOutputRateIsCopiedSampleForSample) {
  const auto in = Ramp(40, 2);
  Voice(in, 2, 44100, 0);
  const auto out = Mix16(40);
  EXPECT_EQ(out, in);
}

TEST_F(MixerFixture, ClippingSumIsLimitedToFullScaleAndRecoversOverHalfASecond) {
  std::vector<int16_t> loud(2 * 64, 32767);
  Voice(loud, 2, 44100, 1);
  Voice(loud, 2, 44100, 1);
  Mixer.LimiterRamp = 4;
  const auto out = Mix16(8);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], 32767);
  EXPECT_EQ(Mixer.LimiterActive, 1);
  // Each following frame starts from the gain on its way back to 1 and clips again at once.
  for (int i = 1; i < 8; ++i) EXPECT_EQ(out[i * 2], 32767) << i;
  EXPECT_NEAR(Mixer.LimiterGain, 0.5f, 1e-6);
}

TEST_F(MixerFixture, LimiterTestsTheSumAsItWouldBeWritten) {
  // While the gain glides back, a sum of 32768 at a gain of 0.99999 is written as 32767, which
  // fits: the limiter does not fire again and its gain is left as it was.
  std::vector<int16_t> half(2 * 4, 16384);
  Voice(half, 2, 44100, 0);
  Voice(half, 2, 44100, 0);
  Mixer.LimiterActive = 1;
  Mixer.LimiterGain = 0.99999f;
  Mixer.LimiterCount = 0;
  Mixer.LimiterRamp = 1000;
  const auto out = Mix16(1);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(Mixer.LimiterGain, 0.99999f);
  EXPECT_EQ(Mixer.LimiterCount, 1);
}

TEST_F(MixerFixture, LimiterGainGlidesBackToOneAfterAPeak) {
  std::vector<int16_t> samples(2 * 16, 1000);
  samples[0] = samples[1] = 32767;
  std::vector<int16_t> peak(2 * 16, 0);
  peak[0] = peak[1] = 32767;
  Voice(samples, 2, 44100, 0);
  Voice(peak, 2, 44100, 0);
  Mixer.LimiterRamp = 4;
  const auto out = Mix16(6);
  EXPECT_EQ(out[0], 32767);  // 65534 scaled by exactly 0.5
  // g = 0.5 + 0.5 x count / 4 on the frames after the peak, then unit gain.
  EXPECT_EQ(out[2], 625);
  EXPECT_EQ(out[4], 750);
  EXPECT_EQ(out[6], 875);
  EXPECT_EQ(out[8], 1000);
  EXPECT_EQ(out[10], 1000);
  EXPECT_EQ(Mixer.LimiterActive, 0);
}

TEST_F(MixerFixture, BufferEndingInsideTheBlockStopsAtItsLength) {
  std::vector<int16_t> in(2 * 10, 1234);
  SoundBufferRecord* b = Voice(in, 2, 44100, 0);
  const auto out = Mix16(16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i * 2], i < 10 ? 1234 : 0) << i;
  EXPECT_EQ(b->Playing, 0);
  EXPECT_EQ(b->InMixList, 0);
  EXPECT_EQ(b->PlayPos, 10);
  EXPECT_EQ(Mixer.mixList.first.next, &Mixer.mixList.last);
  EXPECT_EQ(Mixer.MixedFrames, 16u);
}

TEST_F(MixerFixture, LoopingBufferWrapsToItsStart) {
  const auto in = Ramp(100, 2);
  SoundBufferRecord* b = Voice(in, 2, 44100, 1);
  SetupMixBuffer(0, 250);
  const auto out = Mix16(250);
  EXPECT_EQ(b->MixPos, 50);
  EXPECT_EQ(b->Playing, 1);
  EXPECT_EQ(out[2 * 100], in[0]);
  EXPECT_EQ(out[2 * 249 + 1], in[2 * 49 + 1]);
}

TEST_F(MixerFixture, HalfRateBufferInterpolatesHalfwayAndAFrequencyAtTheOutputRateStepsWhole) {
  const std::vector<int16_t> in = {0, 0, 1000, -1000, 2000, -2000, 3000, -3000, 4000, -4000};
  SoundBufferRecord* b = Voice(in, 2, 22050, 0);
  auto out = Mix16(4);
  const std::vector<int16_t> halfway = {0, 0, 500, -500, 1000, -1000, 1500, -1500};
  EXPECT_EQ(out, halfway);
  EXPECT_EQ(b->MixPos, 2);
  ASSERT_EQ(SetBufferFrequency(b, 44100), 0);
  out = Mix16(2);
  EXPECT_EQ(out[0], 2000);
  EXPECT_EQ(out[2], 3000);
}

// A resampled buffer that runs off its end stands on its last frame with no fraction: given its
// own rate again, it stops resampling.
TEST_F(MixerFixture, ResampledBufferEndsWithoutAFraction) {
  const std::vector<int16_t> in = {0, 0, 1000, -1000, 2000, -2000, 3000, -3000, 4000, -4000};
  SoundBufferRecord* b = Voice(in, 2, 22050, 0);
  Mix16(16);
  EXPECT_EQ(b->Playing, 0);
  EXPECT_EQ(b->MixPos, 5);
  EXPECT_EQ(b->ResamplePos, 5.0);
  ASSERT_EQ(SetBufferFrequency(b, 22050), 0);
  EXPECT_EQ(b->Resampling, 0);
}

TEST_F(MixerFixture, PanAndEightBitSamples) {
  struct Case {
    const char* name;
    int pan;
    uint8_t sample;
    int left, right;
  } cases[] = {
      {"mono panned fully right", 10000, 0xFF, 0, 32767},
      {"mono panned fully left", -10000, 0xFF, 32767, 0},
      {"8-bit midpoint", 0, 0x80, 128, 128},
      {"8-bit zero", 0, 0x00, -32768, -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 44100, 44100, 1, 8, 0};
    const uint8_t data[4] = {c.sample, c.sample, c.sample, c.sample};
    SoundBufferRecord* b = VoiceBytes(data, sizeof data, f, 0);
    SetBufferPan(b, c.pan);
    const auto out = Mix16(2);
    EXPECT_EQ(out[0], c.left);
    EXPECT_EQ(out[1], c.right);
    StopBuffer(b, 0);
  }
}

// A sound of 24- or 32-bit samples sounds as its 16-bit twin (the same upper two bytes, whatever
// the lower ones hold) on every path: integer and float output, at full volume and scaled, at the
// output rate and resampled, mono and stereo.
TEST_F(MixerFixture, DeeperSamplesSoundAsTheirSixteenBitTwin) {
  struct Case {
    const char* name;
    int isFloat, volumeDb, rate, channels;
  } paths[] = {
      {"integer output, full volume", 0, 0, 44100, 2},
      {"integer output, scaled", 0, -600, 44100, 2},
      {"float output", 1, 0, 44100, 2},
      {"integer output, resampled", 0, 0, 22050, 2},
      {"float output, resampled", 1, -600, 32000, 2},
      {"mono, integer output", 0, 0, 44100, 1},
      {"mono, float output, resampled", 1, 0, 22050, 1},
  };
  constexpr int kFrames = 48, kSourceFrames = 40;
  for (const int bits : {24, 32}) {
    for (const Case& c : paths) {
      SCOPED_TRACE(testing::Message() << bits << "-bit, " << c.name);
      Output(2, 44100, c.isFloat ? 32 : 16, c.isFloat);
      const auto twin = Ramp(kSourceFrames, c.channels);
      const int bytes = bits / 8;
      std::vector<uint8_t> deep;
      for (size_t i = 0; i < twin.size(); ++i) {
        for (int k = 0; k < bytes - 2; ++k) deep.push_back(static_cast<uint8_t>(0xA5 ^ (i * 31 + k * 7)));
        deep.push_back(static_cast<uint8_t>(twin[i] & 0xFF));
        deep.push_back(static_cast<uint8_t>((twin[i] >> 8) & 0xFF));
      }
      const WAVEFORMATEX f{WAVE_FORMAT_PCM, static_cast<WORD>(c.channels), static_cast<DWORD>(c.rate),
                           static_cast<DWORD>(c.rate * c.channels * bytes), static_cast<WORD>(c.channels * bytes),
                           static_cast<WORD>(bits), 0};
      auto mix = [&](SoundBufferRecord* b) {
        SetBufferVolumes(b, c.volumeDb);
        std::vector<uint8_t> out(kFrames * 2 * (c.isFloat ? 4 : 2));
        const int sample = c.isFloat ? 4 : 2;
        EXPECT_EQ(MixPlayingSounds(out.data(), out.data() + sample, 2 * sample, kFrames), 0);
        StopBuffer(b, 0);
        return out;
      };
      const auto expected = mix(Voice(twin, c.channels, c.rate, 1));
      const auto got = mix(VoiceBytes(deep.data(), deep.size(), f, 1));
      EXPECT_EQ(got, expected);
      // The twin is heard at all: a path that mixed nothing would pass the comparison too.
      EXPECT_NE(expected, std::vector<uint8_t>(expected.size(), 0));
      for (auto& b : buffers_)
        if (b.Valid) DestroyBuffer(&b);
      buffers_.clear();  // keeps its room: the next records take the same addresses
    }
  }
}

TEST_F(MixerFixture, FloatOutputScalesByTwoToTheMinusFifteenAndLeavesExtraChannels) {
  Output(4, 44100, 32, 1);
  const std::vector<int16_t> in = {16384, -32768, 1, -1};
  Voice(in, 2, 44100, 0);
  std::vector<float> out(4 * 3, 9.0f);
  ASSERT_EQ(MixPlayingSounds(out.data(), out.data() + 1, 16, 3), 0);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], -1.0f);
  EXPECT_EQ(out[4], 1.0f / 32768);
  EXPECT_EQ(out[5], -1.0f / 32768);
  // Channels past the first two keep what the device buffer held.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(out[frame * 4 + 2], 9.0f);
    EXPECT_EQ(out[frame * 4 + 3], 9.0f);
  }
}

TEST_F(MixerFixture, VolumeAndPanBecomeGains) {
  struct Case {
    int volumeDb, pan;
    float gain, panValue;
  } cases[] = {
      {0, 0, 1.0f, 0.0f},
      {-10000, 0, 0.0f, 0.0f},
      {2000, 0, 10.0f, 0.0f},  // above full volume is not clamped in software
      {-600, 600, 0.50118723f, 0.49881277f},
      {0, -20000, 1.0f, -1.0f},
  };
  std::vector<int16_t> in(4, 0);
  SoundBufferRecord* b = Voice(in, 2, 44100, 0);
  for (const Case& c : cases) {
    SetBufferVolumes(b, c.volumeDb);
    SetBufferPan(b, c.pan);
    EXPECT_NEAR(b->Gain, c.gain, 1e-5) << c.volumeDb;
    EXPECT_NEAR(b->PanValue, c.panValue, 1e-5) << c.pan;
  }
  EXPECT_EQ(b->Pan, -10000);
  EXPECT_EQ(SetBufferVolume(b, 8, 0), -1);
}

// Two looping 16-bit stereo voices whose lengths are no multiple of the eight samples the wide
// paths take at once, wrapping inside the block: every frame equals the sum taken one frame at a
// time, with each voice's left and right gain on its own side.
TEST_F(MixerFixture, WidePathsEqualTheFrameByFrameSumAcrossWrapsAndRemainders) {
  struct Case {
    const char* name;
    int isFloat, volumeDb, pan;
  } cases[] = {
      {"integer output, full volume", 0, 0, 0},
      {"float output, full volume", 1, 0, 0},
      {"float output, volume and pan", 1, -600, 2500},
  };
  constexpr int kFrames = 61;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Output(2, 44100, c.isFloat ? 32 : 16, c.isFloat);
    std::vector<int16_t> first(37 * 2), second(13 * 2);
    for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<int16_t>(i * 389 % 12000 - 6000);
    for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<int16_t>(5000 - i * 701 % 11000);
    SoundBufferRecord* voices[2] = {Voice(first, 2, 44100, 1), Voice(second, 2, 44100, 1)};
    for (SoundBufferRecord* b : voices) {
      SetBufferVolumes(b, c.volumeDb);
      SetBufferPan(b, c.pan);
    }
    // Voices are mixed newest first.
    const std::vector<int16_t>* data[2] = {&second, &first};
    std::vector<float> sumFloat(kFrames * 2, 0.0f);
    std::vector<int32_t> sumInt(kFrames * 2, 0);
    for (int v = 0; v < 2; ++v) {
      const SoundBufferRecord* b = voices[1 - v];
      float gl = b->Gain, gr = b->Gain;
      if (b->PanValue > 0) gl *= 1.0f - b->PanValue;
      if (b->PanValue < 0) gr *= 1.0f + b->PanValue;
      const int length = static_cast<int>(data[v]->size() / 2);
      for (int i = 0; i < kFrames; ++i) {
        const int16_t* frame = data[v]->data() + (i % length) * 2;
        sumFloat[i * 2] += static_cast<float>(frame[0]) * (gl * 0x1p-15f);
        sumFloat[i * 2 + 1] += static_cast<float>(frame[1]) * (gr * 0x1p-15f);
        sumInt[i * 2] += frame[0];
        sumInt[i * 2 + 1] += frame[1];
      }
    }
    if (c.isFloat) {
      std::vector<float> out(kFrames * 2);
      ASSERT_EQ(MixPlayingSounds(out.data(), out.data() + 1, 8, kFrames), 0);
      for (int j = 0; j < kFrames * 2; ++j) ASSERT_EQ(out[j], sumFloat[j]) << "sample " << j;
    } else {
      const auto out = Mix16(kFrames);
      for (int j = 0; j < kFrames * 2; ++j)
        ASSERT_EQ(out[j], std::clamp(sumInt[j], -32768, 32767)) << "sample " << j;
    }
    EXPECT_EQ(voices[0]->MixPos, kFrames % 37);
    EXPECT_EQ(voices[1]->MixPos, kFrames % 13);
    for (SoundBufferRecord* b : voices) DestroyBuffer(b);
  }
}

// More plain 16-bit stereo voices than one pass adds together, beside voices that take other paths
// (mono, a start delay), with lengths that wrap inside the block and voices that end in it: every
// frame of two blocks equals the sum taken voice by voice, and each voice stands where it should.
TEST_F(MixerFixture, ManyPlainVoicesSumAsEachAloneAcrossBlocks) {
  buffers_.reserve(16);
  struct Shape {
    int length, channels, loop, delay;
  };
  const Shape shapes[] = {{37, 2, 1, 0}, {13, 2, 1, 0}, {5, 2, 1, 0},  {64, 2, 1, 0}, {20, 2, 0, 0}, {45, 2, 0, 0},
                        {9, 2, 1, 0},  {71, 2, 1, 0}, {3, 2, 1, 0},  {30, 1, 1, 0}, {17, 2, 1, 3}, {1, 2, 1, 0}};
  constexpr int kCount = sizeof shapes / sizeof shapes[0];
  std::vector<std::vector<int16_t>> data;
  SoundBufferRecord* voices[kCount];
  for (int v = 0; v < kCount; ++v) {
    const Shape& sp = shapes[v];
    std::vector<int16_t> d(static_cast<size_t>(sp.length) * sp.channels);
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<int16_t>((i * 389 + v * 977) % 4000 - 2000);
    data.push_back(d);
    voices[v] = Voice(d, sp.channels, 44100, sp.loop);
    voices[v]->StartDelay = sp.delay;
  }
  int done = 0;
  for (const int frames : {61, 40}) {
    SCOPED_TRACE(frames);
    std::vector<int32_t> sum(static_cast<size_t>(frames) * 2, 0);
    for (int v = 0; v < kCount; ++v) {
      const Shape& sp = shapes[v];
      for (int i = 0; i < frames; ++i) {
        const int at = done + i - sp.delay;
        if (at < 0 || (!sp.loop && at >= sp.length)) continue;
        const int16_t* frame = data[v].data() + static_cast<size_t>(at % sp.length) * sp.channels;
        sum[i * 2] += frame[0];
        sum[i * 2 + 1] += frame[sp.channels - 1];
      }
    }
    const auto out = Mix16(frames);
    for (int j = 0; j < frames * 2; ++j) ASSERT_EQ(out[j], sum[j]) << "sample " << j;
    done += frames;
    for (int v = 0; v < kCount; ++v) {
      const Shape& sp = shapes[v];
      if (!sp.loop && done >= sp.length) {
        EXPECT_EQ(voices[v]->Playing, 0) << v;
        EXPECT_EQ(voices[v]->PlayPos, sp.length) << v;
        EXPECT_EQ(voices[v]->InMixList, 0) << v;
      } else {
        EXPECT_EQ(voices[v]->MixPos, (done - sp.delay) % sp.length) << v;
      }
    }
  }
}

TEST_F(MixerFixture, ResampledFloatFramesTakeEachSidesGain) {
  Output(2, 44100, 32, 1);
  const std::vector<int16_t> in = {0, 0, 1000, -1000, 2000, -2000, 3000, -3000, 4000, -4000};
  SoundBufferRecord* b = Voice(in, 2, 22050, 0);
  SetBufferVolumes(b, -600);
  SetBufferPan(b, 2500);
  const float gl = b->Gain * (1.0f - b->PanValue) * 0x1p-15f, gr = b->Gain * 0x1p-15f;
  std::vector<float> out(8 * 2);
  ASSERT_EQ(MixPlayingSounds(out.data(), out.data() + 1, 8, 8), 0);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(out[k * 2], static_cast<float>(k * 500.0) * gl) << k;
    EXPECT_EQ(out[k * 2 + 1], static_cast<float>(k * -500.0) * gr) << k;
  }
}

// A block that finds no accumulation buffer (its growth failed) is written silent: exactly the
// samples a mixed block writes, on a mono output, on separate channel buffers and past two channels.
TEST_F(MixerFixture, BlockWithoutAMixBufferIsWrittenSilentInPlace) {
  struct Case {
    int channels;
    bool separate;  // each channel in its own buffer, stepped by the sample size
  } cases[] = {{1, false}, {2, false}, {2, true}, {3, false}};
  constexpr int kFrames = 5, kGuard = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << (c.separate ? " separate" : ""));
    Output(c.channels, 44100, 16, 0);
    Voice(Ramp(16, 2), 2, 44100, 0);
    FreeMixBuffer();
    Mixer.AccumCapacity = 1 << 20;  // as left by a failed growth: room claimed, no buffer
    std::vector<int16_t> left(kFrames * (c.separate ? 1 : c.channels) + kGuard, 0x5555);
    std::vector<int16_t> right(kFrames + kGuard, 0x5555);
    int16_t* r = c.separate ? right.data() : left.data() + 1;
    const int step = c.separate ? 2 : c.channels * 2;
    ASSERT_EQ(MixPlayingSounds(left.data(), r, step, kFrames), 0);
    const size_t written = left.size() - kGuard;
    for (size_t i = 0; i < left.size(); ++i) {
      // Channels past the first two keep what the buffer held.
      const bool silenced = i < written && (c.separate || i % c.channels < 2);
      EXPECT_EQ(left[i], silenced ? 0 : 0x5555) << i;
    }
    for (size_t i = 0; i < right.size(); ++i) EXPECT_EQ(right[i], c.separate && i < kFrames ? 0 : 0x5555) << i;
    EXPECT_EQ(Mixer.MixedFrames, static_cast<uint64_t>(kFrames));
    Mixer.MixedFrames = 0;
    Mixer.Accum = nullptr;
    Mixer.AccumCapacity = 0;
    for (auto& b : buffers_)
      if (b.Valid) DestroyBuffer(&b);
    buffers_.clear();
  }
}

// A sample block is one tracked allocation of its size and 32 bytes (three times its size and 64
// with the second area), both areas aligned to 16 bytes and wholly inside it.
TEST(SampleBlocks, TakeOneAllocationOfTheirSizeAndItsMargin) {
  for (const uint32_t size : {1000u, 1u, 4096u}) {
    for (const int second : {0, 1}) {
      SCOPED_TRACE(testing::Message() << size << (second ? " with second area" : ""));
      const size_t before = GetTrackedAllocTotal();
      void* plain = TrackedAlloc(second ? size_t{size} * 3 + 64 : size_t{size} + 32, __FILE__, __LINE__);
      const size_t plainTotal = GetTrackedAllocTotal() - before;
      TrackedFree(plain);
      SampleBlock* block = AllocSampleBlock(size, second);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(GetTrackedAllocTotal() - before, plainTotal);
      const auto start = reinterpret_cast<uintptr_t>(block);
      const uintptr_t end = start + GetAllocSize(block);
      const auto samples = reinterpret_cast<uintptr_t>(block->samples);
      EXPECT_EQ(samples % 16, 0u);
      EXPECT_GE(samples, start + sizeof(SampleBlock));
      EXPECT_LE(samples + size, end);
      if (second) {
        const auto area = reinterpret_cast<uintptr_t>(block->second);
        EXPECT_EQ(area % 16, 0u);
        EXPECT_GE(area, samples + size);
        EXPECT_LE(area + size_t{size} * 2, end);
      } else {
        EXPECT_EQ(block->second, nullptr);
      }
      ReleaseSampleBlock(block);
      EXPECT_EQ(GetTrackedAllocTotal(), before);
    }
  }
}

// An 8-bit device format takes one unsigned byte a sample, mixed or silent, and nothing past it.
TEST_F(MixerFixture, EightBitOutputWritesOneUnsignedByteASample) {
  constexpr int kFrames = 6, kGuard = 4;
  for (const int channels : {1, 2, 3}) {
    SCOPED_TRACE(channels);
    Output(channels, 44100, 8, 0);
    const auto in = Ramp(kFrames, 2);
    Voice(in, 2, 44100, 0);
    std::vector<uint8_t> out(kFrames * channels + kGuard, 0x55);
    ASSERT_EQ(MixPlayingSounds(out.data(), out.data() + 1, channels, kFrames), 0);
    for (int i = 0; i < kFrames; ++i) {
      const int l = in[i * 2], r = in[i * 2 + 1];
      if (channels == 1) {
        EXPECT_EQ(out[i], static_cast<uint8_t>((((l + r) >> 1) >> 8) + 128)) << i;
        continue;
      }
      EXPECT_EQ(out[i * channels], static_cast<uint8_t>((l >> 8) + 128)) << i;
      EXPECT_EQ(out[i * channels + 1], static_cast<uint8_t>((r >> 8) + 128)) << i;
      if (channels == 3) EXPECT_EQ(out[i * channels + 2], 0x55) << i;
    }
    for (int i = kFrames * channels; i < kFrames * channels + kGuard; ++i) EXPECT_EQ(out[i], 0x55) << i;

    // The block a failed growth leaves is written as 8-bit silence, within the same bytes.
    FreeMixBuffer();
    Mixer.AccumCapacity = 1 << 20;
    std::fill(out.begin(), out.end(), 0x55);
    ASSERT_EQ(MixPlayingSounds(out.data(), out.data() + 1, channels, kFrames), 0);
    for (size_t i = 0; i < out.size(); ++i) {
      const bool written = i < size_t{kFrames} * channels && i % channels < 2;
      EXPECT_EQ(out[i], written ? 0x80 : 0x55) << i;
    }
    Mixer.Accum = nullptr;
    Mixer.AccumCapacity = 0;
    for (auto& b : buffers_)
      if (b.Valid) DestroyBuffer(&b);
    buffers_.clear();
  }
}

TEST_F(MixerFixture, MixingIsRefusedWithoutSoftwareOutput) {
  SoundOutput.SoftwareMixing = 0;
  int16_t out[4] = {7, 7, 7, 7};
  EXPECT_EQ(MixPlayingSounds(out, out + 1, 4, 2), -1);
  EXPECT_EQ(out[0], 7);
}

TEST_F(MixerFixture, LockWrapsAroundTheEndOfTheBuffer) {
  std::vector<int16_t> in(4000, 0);
  SoundBufferRecord* b = Voice(in, 2, 44100, 0);
  void *first, *second;
  uint32_t firstSize, secondSize;
  const struct {
    uint32_t offset, size, firstSize, secondSize;
  } cases[] = {
      {6000, 4000, 2000, 2000},
      {6000, 4002, 2000, 2000},  // across the end only whole frames
      {6000, 1998, 1998, 0},
      {6001, 2000, 1999, 1},     // never past the block's end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.size);
    ASSERT_EQ(LockBuffer(b, c.offset, c.size, &first, &firstSize, &second, &secondSize), 0);
    EXPECT_EQ(static_cast<uint8_t*>(first) - b->Data->samples, c.offset);
    EXPECT_EQ(firstSize, c.firstSize);
    EXPECT_EQ(second, c.secondSize ? b->Data->samples : nullptr);
    EXPECT_EQ(secondSize, c.secondSize);
  }
  EXPECT_EQ(SetBufferPosition(b, 8000), -1);
  EXPECT_EQ(SetBufferPosition(b, 7996), 0);
}

}  // namespace
