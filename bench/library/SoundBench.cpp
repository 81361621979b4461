// The software mixer in real-time voices per core: 32 and 128 looping 16-bit stereo voices at
// the output rate (unscaled) and at 44.1 kHz resampled to 48 kHz with volume and pan, into float
// blocks of 10 ms; beside a plain per-sample loop (a format switch and double gains per sample)
// and a memcpy of the same bytes. And sound decoding: 60 s of Ogg Vorbis and Ogg Opus through
// DecodeWholeSound against the codec library's own read loop.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <vector>

#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include "../../tests/sound/OggFixture.h"
#include "Bench.h"
#include "VdMemory.h"
#include "VdSound.h"
#include "VdSoundConvert.h"

namespace {

using namespace VaDed;
using Clock = std::chrono::steady_clock;

constexpr int kBlock = 480;
constexpr int kOutputRate = 48000;

double Seconds(const std::function<void()>& body, int rounds) {
  body();
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) body();
  return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

struct Voices {
  std::vector<SoundBufferRecord> buffers;
  std::vector<int> plainPositions;  // the plain loop's own play positions
  Voices(int count, int rate, bool scaled)
      : buffers(static_cast<size_t>(count)), plainPositions(static_cast<size_t>(count), 0) {
    const int frames = rate;  // one second, looping
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, static_cast<DWORD>(rate), static_cast<DWORD>(rate * 4), 4, 16, 0};
    for (int v = 0; v < count; ++v) {
      SoundBufferRecord* b = &buffers[static_cast<size_t>(v)];
      CreateBuffer(b, static_cast<uint32_t>(frames * 4), &f, nullptr, 1, 0, 0);
      auto* s = reinterpret_cast<int16_t*>(b->Data->samples);
      for (int i = 0; i < frames * 2; ++i) s[i] = static_cast<int16_t>(std::sin(i * 0.01 + v) * 3000);
      if (scaled) {
        SetBufferVolumes(b, -600);
        SetBufferPan(b, v % 2 ? 1200 : -1200);
      }
      PlayBuffer(b, 1);
    }
  }
  ~Voices() {
    for (auto& b : buffers) DestroyBuffer(&b);
  }
};

// What a mixer without generated kernels does: every sample through a switch on the format and
// double gains, each voice read on from where the last block left it, as the mixer reads.
void PlainLoop(Voices& voices, float* out, int frames) {
  std::vector<double> sum(static_cast<size_t>(frames) * 2, 0.0);
  for (size_t v = 0; v < voices.buffers.size(); ++v) {
    const SoundBufferRecord& b = voices.buffers[v];
    int& pos = voices.plainPositions[v];
    const double gl = b.Gain, gr = b.Gain;
    for (int i = 0; i < frames; ++i) {
      const uint8_t* p = b.Data->samples + static_cast<size_t>(pos) * b.Format.nBlockAlign;
      double l = 0, r = 0;
      switch (b.Format.wBitsPerSample) {
        case 16: l = reinterpret_cast<const int16_t*>(p)[0]; r = reinterpret_cast<const int16_t*>(p)[1]; break;
        case 8: l = (p[0] - 128) * 256.0; r = (p[1] - 128) * 256.0; break;
        default: l = static_cast<int16_t>(p[1] | p[2] << 8); r = static_cast<int16_t>(p[4] | p[5] << 8); break;
      }
      sum[i * 2] += l * gl;
      sum[i * 2 + 1] += r * gr;
      if (++pos >= b.Length) pos = 0;
    }
  }
  for (int i = 0; i < frames * 2; ++i) out[i] = static_cast<float>(sum[i] / 32768.0);
}

// The two sides take turns, each turn timing a number of calls, and each side keeps its fastest
// turn, so a busy machine slows both alike instead of whichever ran while it was busy.
void BestOfTurns(const std::function<void()>& ours, const std::function<void()>& theirs, int turns, int calls,
                 double* oursSeconds, double* theirsSeconds) {
  ours();
  theirs();
  *oursSeconds = *theirsSeconds = 1e30;
  for (int i = 0; i < turns; ++i) {
    *oursSeconds = std::min(*oursSeconds, Seconds(ours, calls));
    *theirsSeconds = std::min(*theirsSeconds, Seconds(theirs, calls));
  }
}

void Report(const char* name, int voices, double secondsPerBlock) {
  const double blockSeconds = static_cast<double>(kBlock) / kOutputRate;
  std::printf("%-52s %10.1f real-time voices per core\n", name, voices * blockSeconds / secondsPerBlock);
}

BENCHMARK_CASE("mixer: voices per core", 1, 0) {
  InitializeLock(&Mixer.lock);
  LinkListReset(&Mixer.mixList);
  for (int c = 0; c < 256; ++c) SoundModule.Byte8To16Table[c] = static_cast<int16_t>(c * 257 - 32768);
  SoundOutput.SoftwareMixing = 1;
  SoundOutput.Mix = MixFormat{2, kOutputRate, 8, 32, 32, 1};
  SetupMixBuffer(1, kBlock);
  Mixer.LimiterRamp = kOutputRate / 2;
  std::vector<float> out(kBlock * 2);
  std::vector<int16_t> out16(kBlock * 2);
  auto mix = [&] { MixPlayingSounds(out.data(), out.data() + 1, 8, kBlock); };
  for (int count : {32, 128}) {
    char name[96];
    {
      Voices v(count, kOutputRate, false);
      // The unscaled path adds integer samples; it serves integer outputs.
      SoundOutput.Mix = MixFormat{2, kOutputRate, 4, 16, 16, 0};
      SetupMixBuffer(0, kBlock);
      std::snprintf(name, sizeof name, "mixer %d voices, unscaled, 16-bit output", count);
      double unscaled = 0, plain = 0;
      BestOfTurns([&] { MixPlayingSounds(out16.data(), out16.data() + 1, 4, kBlock); },
                  [&] { PlainLoop(v, out.data(), kBlock); }, 10, 200, &unscaled, &plain);
      Report(name, count, unscaled);
      SoundOutput.Mix = MixFormat{2, kOutputRate, 8, 32, 32, 1};
      SetupMixBuffer(1, kBlock);
      std::snprintf(name, sizeof name, "mixer %d voices, full volume, float output", count);
      Report(name, count, Seconds(mix, 2000));
      std::snprintf(name, sizeof name, "plain per-sample loop %d voices", count);
      Report(name, count, plain);
      std::vector<uint8_t> from(static_cast<size_t>(count) * kBlock * 4, 1), to(from.size());
      std::snprintf(name, sizeof name, "memcpy of the same bytes, %d voices", count);
      Report(name, count, Seconds([&] { std::memcpy(to.data(), from.data(), from.size()); bench::Keep(to[5]); }, 2000));
      std::printf("%-52s %10.2f x the plain loop\n", "  unscaled mixer", plain / unscaled);
      for (auto& b : v.buffers) StopBuffer(&b, 0);
    }
    {
      Voices v(count, 44100, true);
      std::snprintf(name, sizeof name, "mixer %d voices, volume, pan, 44.1 -> 48 kHz", count);
      Report(name, count, Seconds(mix, 1000));
      for (auto& b : v.buffers) StopBuffer(&b, 0);
    }
  }
  FreeMixBuffer();
  SoundOutput.SoftwareMixing = 0;
  DeleteLock(&Mixer.lock);
}

std::function<void()> DecodeWhole(const std::vector<uint8_t>& file, int64_t* bytes) {
  return [&file, bytes] {
    MemStream* stream = MemStreamOpen(file.data(), file.size());
    const StreamSource source{*GetMemStreamOps(), stream};
    SoundConvertRecord record{};
    WAVEFORMATEX f;
    void* pcm = nullptr;
    OpenSoundConvert(&record, &source, 0, 2, 0);
    DecodeWholeSound(&record, &f, &pcm, bytes);
    TrackedFree(pcm);
    CloseSoundConvert(&record);
    MemStreamClose(stream);
  };
}

BENCHMARK_CASE("sounddecode: 60 s of Vorbis and Opus", 1, 0) {
  const auto vorbis = vdtest::MakeVorbis(44100 * 60, 2, 44100, {});
  const auto opus = vdtest::MakeOpus(48000 * 60, 2, 48000);
  int64_t bytes = 0;
  double ours = 0, plain = 0;
  BestOfTurns(DecodeWhole(vorbis, &bytes), [&] { bench::Keep(vdtest::PlainVorbisDecode(vorbis).size()); }, 9, 1,
              &ours, &plain);
  std::printf("%-52s %10.1f MB/s of PCM (%.2f of the plain read loop)\n", "DecodeWholeSound, Vorbis",
              bytes / ours / 1e6, plain / ours);
  BestOfTurns(
      DecodeWhole(opus, &bytes),
      [&] {
        OggOpusFile* of = op_open_memory(opus.data(), opus.size(), nullptr);
        std::vector<opus_int16> pcm(static_cast<size_t>(op_pcm_total(of, -1)) * 2);
        size_t at = 0;
        for (int got; (got = op_read(of, pcm.data() + at, 2048, nullptr)) > 0;) at += static_cast<size_t>(got) * 2;
        op_free(of);
      },
      9, 1, &ours, &plain);
  std::printf("%-52s %10.1f MB/s of PCM (%.2f of the plain read loop)\n", "DecodeWholeSound, Opus",
              bytes / ours / 1e6, plain / ours);
}

}  // namespace
