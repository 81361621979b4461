// Pitch change and resampling: a sound loaded with its pitch changed or its length stretched is
// worked over in float SoftSound waves and loaded back into its sound handle as float PCM.
#include <algorithm>
#include <cstring>

#include "VdBase.h"
#include "VdMemory.h"
#include "VdSoftSound.h"
#include "VdSystem.h"

namespace VaDed {

namespace {

constexpr int kPitchFormatFloat = 3;

// Windowed sinc over up to 129 source frames around each output frame's source position; the
// weights come from the sound module's sine table in integer arithmetic.
void ResampleFloat(const SoftSoundRecord& a, SoftSoundRecord& b) {
  const int channels = a.Format.nChannels;
  const int64_t ns = a.SampleCount, nd = b.SampleCount;
  const float* in = static_cast<const float*>(a.Data);
  float* out = static_cast<float*>(b.Data);
  const int16_t* sine = SoundModule.SineTable;
  int64_t i = 0, q = 0;
  for (int64_t k = 0; k < nd; ++k) {
    const int64_t first = std::clamp<int64_t>(i - 64 + (q != 0 ? 1 : 0), 0, ns - 1);
    const int64_t last = std::clamp<int64_t>(i + 64, 0, ns - 1);
    q += ns;
    i += q / nd;
    q %= nd;
    int64_t x = (i - first) * 128 + (q * 128) / nd;
    float* o = out + k * channels;
    for (int64_t u = first; u <= last; ++u, x -= 128) {
      const int32_t x32 = static_cast<int32_t>(x);
      const int32_t s = x32 * 402 == 0 ? 16384 : sine[(x32 * 256) & 0xFFFF] * 16384 / (x32 * 402);
      const int32_t c = sine[static_cast<uint32_t>((x * 65536) / 32896 + 16384) & 0xFFFF];
      const int32_t w = ((c * 8192 / 16384) + 8192) * s / 16384;
      const float weight = static_cast<float>(w);
      for (int ch = 0; ch < channels; ++ch) o[ch] += weight * in[u * channels + ch] * (1.0f / 16384.0f);
    }
  }
}

// A float wave with the source's channels and rate, or one like a template wave.
int NewFloatWave(int channels, int rate, int64_t length, int templateHandle) {
  return CreateSoftSound(0, channels, 32, rate, length, 1, templateHandle, GetLoadAsync());
}

int64_t ScaledLength(int64_t length, float rate) {
  return DoubleToInt64(static_cast<double>(static_cast<float>(length) * rate));
}

}  // namespace

int ResampleSoftSound(int source, int destination) {
  SoftSoundRecord *a = nullptr, *b = nullptr;
  if (!FindWavePairToResize(source, destination, &a, &b)) return -1;
  const WAVEFORMATEX &fa = a->Format, &fb = b->Format;
  if (fa.wFormatTag == 1) {
    const int fa2 = MakeSoftSound(fa.nChannels, 32, static_cast<int>(fa.nSamplesPerSec), a->SampleCount, 1);
    if (fa2 < 0) return -1;
    const int fb2 = MakeSoftSound(fa.nChannels, 32, static_cast<int>(fa.nSamplesPerSec), b->SampleCount, 1);
    if (fb2 < 0) {
      DeleteSoftSoundData(fa2);
      return -1;
    }
    ConvertSoftSoundToFloat(source, fa2);
    ResampleSoftSound(fa2, fb2);
    ConvertSoftSoundFromFloat(fb2, destination);
    DeleteSoftSoundData(fa2);
    DeleteSoftSoundData(fb2);
    return 0;
  }
  if (fa.wFormatTag != kPitchFormatFloat) return 0;
  std::memset(b->Data, 0, static_cast<size_t>(b->SampleCount * fb.nBlockAlign));
  if ((fa.nChannels == 1 || fa.nChannels == 2) && a->SampleCount > 0) ResampleFloat(*a, *b);
  return 0;
}

int ApplyPitchAndStretch(int target, const SoundLoadParams* params, int source, int bufferCount, int onWorker) {
  // The source's own pending load runs now even on a worker: every step below reads its samples.
  SoftSoundRecord* s = FindSoftSound(source, 0);
  int channels = 0, rate = 0;
  if (!s || s->IsPlayer) return -1;
  channels = s->Format.nChannels;
  rate = static_cast<int>(s->Format.nSamplesPerSec);
  const int64_t length = s->SampleCount;
  int f = NewFloatWave(channels, rate, length, -1);
  if (f < 0) return -1;
  int g = -1, h = -1;
  const auto release = [&](int result) {
    for (int wave : {f, g, h})
      if (wave >= 0) DeleteSoftSoundData(wave);
    return result;
  };
  if (s->Format.wFormatTag == kPitchFormatFloat) {
    CopySoftSoundData(source, f);
  } else {
    ConvertSoftSoundToFloat(source, f);
  }
  if (params->PitchEnabled) {
    float r = params->PitchRate;
    if (r > 2.0f) {
      g = NewFloatWave(0, 0, DoubleToInt64(static_cast<double>(length) * 2.0), f);
      if (g < 0) return release(-2);
      do {
        TimeStretchSoftSound(f, g);
        ResampleSoftSound(g, f);
        r *= 0.5f;
      } while (r > 2.0f);
      DeleteSoftSoundData(g);
      g = -1;
    }
    g = NewFloatWave(0, 0, ScaledLength(length, r), f);
    if (g < 0) return release(-3);
    TimeStretchSoftSound(f, g);
    ResampleSoftSound(g, f);
  }
  int result = f;
  if (params->StretchEnabled) {
    if (g >= 0) {
      DeleteSoftSoundData(g);
      g = -1;
    }
    h = NewFloatWave(0, 0, ScaledLength(length, params->StretchRate), f);
    if (h < 0) return release(-4);
    TimeStretchSoftSound(f, h);
    result = h;
  }
  // The result wave may still be queued for set-up; imaging it before that would load silence
  // of no length, so its load runs now wherever this runs.
  SoftSoundRecord* r = FindSoftSound(result, 0);
  if (!r) return release(-5);
  void* image = nullptr;
  int64_t imageSize = 0;
  if (MakeWaveImage(&image, &imageSize, &r->Format, sizeof(WAVEFORMATEX), r->Data,
                    static_cast<int64_t>(static_cast<uint32_t>(r->SampleCount)) * r->Format.nBlockAlign) < 0)
    return release(-6);
  SoundLoadParams copy = *params;
  copy.HoldMode = 0;
  copy.PitchEnabled = 0;
  copy.PitchRate = 1.0f;
  copy.StretchEnabled = 0;
  copy.StretchRate = 1.0f;
  const int loaded = StartLoadSoundFromImage(&copy, 0, target, image, imageSize, bufferCount, -1, 0, onWorker);
  TrackedFree(image);
  return release(loaded < 0 ? -7 : 0);
}

}  // namespace VaDed
