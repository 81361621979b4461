// Time stretch: a wave made longer or shorter without changing its pitch, by cutting out or
// repeating short stretches where the signal is most like itself a lag later, each splice a
// linear cross-fade. One loop per direction and sample type, generated from one template.
#include <algorithm>
#include <cstring>

#include "VdSoftSound.h"

namespace VaDed {

namespace {

// The three sample types: the correlation term, the cross-fade and the silence value.
struct Unsigned8 {
  using Sample = uint8_t;
  using Score = int32_t;
  static Score Term(int a, int b) { return (a - 128) * (b - 128) / 128; }
  static Sample Fade(int a, int b, int64_t j, int64_t length) {
    return static_cast<Sample>(((length - j) * a + j * b) / length);
  }
  static constexpr Sample kSilence = 128;
};

struct Signed16 {
  using Sample = int16_t;
  using Score = int32_t;
  static Score Term(int a, int b) { return a * b / 32768; }
  static Sample Fade(int a, int b, int64_t j, int64_t length) {
    return static_cast<Sample>(((length - j) * a + j * b) / length);
  }
  static constexpr Sample kSilence = 0;
};

struct Float32 {
  using Sample = float;
  using Score = float;
  static Score Term(float a, float b) { return a * b; }
  static Sample Fade(float a, float b, int64_t j, int64_t length) {
    return (static_cast<float>(length - j) * a + static_cast<float>(j) * b) / static_cast<float>(length);
  }
  static constexpr Sample kSilence = 0.0f;
};

// One channel of the source and the destination, with or without range tests.
template <class Type, bool Bounded>
struct StretchLane {
  using Sample = typename Type::Sample;
  const Sample* x;
  Sample* y;
  int stride;
  int64_t ns, nd;
  Sample In(int64_t i) const {
    if constexpr (Bounded) {
      if (i >= ns) return Type::kSilence;
    }
    return x[i * stride];
  }
  void Out(int64_t i, Sample v) const {
    if constexpr (Bounded) {
      if (i >= nd) return;
    }
    y[i * stride] = v;
  }
};

struct Lags {
  int64_t window, minLag, maxLag, margin, ratio512;
};

struct PassState {
  int64_t in = 0, out = 0, length = 0;
};

template <class Type, bool Bounded>
int64_t ChooseLag(const StretchLane<Type, Bounded>& ch, const Lags& l, int64_t in) {
  int64_t chosen = l.minLag;
  typename Type::Score best = 0;
  for (int64_t lag = l.minLag; lag <= l.maxLag; ++lag) {
    typename Type::Score score = 0;
    for (int64_t k = 0; k < l.window; ++k) score += Type::Term(ch.In(in + k), ch.In(in + lag + k));
    if (score > best) {
      best = score;
      chosen = lag;
    }
  }
  return chosen;
}

template <class Type, bool Bounded>
void ShortenStep(const StretchLane<Type, Bounded>& ch, const Lags& l, PassState& st) {
  const int64_t lag = ChooseLag(ch, l, st.in);
  for (int64_t j = 0; j < lag; ++j) ch.Out(st.out + j, Type::Fade(ch.In(st.in + j), ch.In(st.in + lag + j), j, lag));
  // A source less than 1/512 longer than the destination would divide by zero: it copies as for
  // the smallest step of the ratio instead.
  const int64_t excess = std::max<int64_t>(l.ratio512 - 512, 1);
  int64_t n = ((lag << 18) / excess + 256) / 512;
  if (st.out + lag < ch.nd && st.in + 2 * lag < ch.ns) {
    int64_t c = n - lag;
    if (st.in + 2 * lag + c > ch.ns) c = ch.ns - st.in - 2 * lag, n = c + lag;
    if (st.out + lag + c > ch.nd) c = ch.nd - st.out - lag, n = c + lag;
    for (int64_t j = 0; j < c; ++j) ch.Out(st.out + lag + j, ch.In(st.in + 2 * lag + j));
    st.length = n;
  } else {
    n = st.length;
  }
  st.in += lag + n;
  st.out += n;
}

template <class Type, bool Bounded>
void LengthenStep(const StretchLane<Type, Bounded>& ch, const Lags& l, PassState& st) {
  const int64_t lag = ChooseLag(ch, l, st.in);
  for (int64_t j = 0; j < lag; ++j) {
    ch.Out(st.out + j, ch.In(st.in + j));
    ch.Out(st.out + lag + j, Type::Fade(ch.In(st.in + lag + j), ch.In(st.in + j), j, lag));
  }
  int64_t z = (((l.ratio512 * lag) << 9) / (512 - l.ratio512) + 256) / 512;
  if (st.out + 2 * lag < ch.nd && st.in + lag < ch.ns) {
    int64_t c = z - lag;
    if (st.in + z > ch.ns) z = ch.ns - st.in, c = z - lag;
    if (st.out + 2 * lag + c > ch.nd) c = ch.nd - st.out - 2 * lag, z = c + lag;
    for (int64_t j = 0; j < c; ++j) ch.Out(st.out + 2 * lag + j, ch.In(st.in + lag + j));
    st.length = z;
  } else {
    z = st.length;
  }
  st.in += z;
  st.out += lag + z;
}

template <class Type, bool Bounded>
void StepStretch(const StretchLane<Type, Bounded>& ch, const Lags& l, PassState& st) {
  if (ch.ns > ch.nd) {
    ShortenStep(ch, l, st);
  } else {
    LengthenStep(ch, l, st);
  }
}

template <class Type>
void StretchChannel(const SoftSoundRecord& a, SoftSoundRecord& b, int channel, const Lags& l) {
  using Sample = typename Type::Sample;
  const int stride = a.Format.nChannels;
  const StretchLane<Type, false> fast{static_cast<const Sample*>(a.Data) + channel, static_cast<Sample*>(b.Data) + channel,
                                  stride, a.SampleCount, b.SampleCount};
  const StretchLane<Type, true> bounded{fast.x, fast.y, stride, fast.ns, fast.nd};
  PassState st;
  // With 40 ms of room on both sides no access leaves either wave.
  if (l.margin < fast.ns) {
    while (st.out + l.margin < fast.nd) {
      StepStretch(fast, l, st);
      if (!(st.in + l.margin < fast.ns)) break;
    }
  }
  if (st.out < fast.nd) {
    while (st.in < fast.ns) {
      StepStretch(bounded, l, st);
      if (st.out >= fast.nd) break;
    }
  }
  for (int64_t i = st.out; i < fast.nd; ++i) fast.Out(i, Type::kSilence);
}

template <class Type>
void StretchSound(const SoftSoundRecord& a, SoftSoundRecord& b, const Lags& l) {
  for (int channel = 0; channel < a.Format.nChannels; ++channel) StretchChannel<Type>(a, b, channel, l);
}

}  // namespace

int TimeStretchSoftSound(int source, int destination) {
  SoftSoundRecord *a = nullptr, *b = nullptr;
  if (!FindWavePairToResize(source, destination, &a, &b)) return -1;
  const WAVEFORMATEX& fa = a->Format;
  if (fa.nChannels > 2 || (fa.wFormatTag != 1 && fa.wFormatTag != 3)) return 0;
  if (fa.wFormatTag == 1 && fa.wBitsPerSample != 8 && fa.wBitsPerSample != 16) return 0;
  const double rate = static_cast<double>(fa.nSamplesPerSec);
  Lags l;
  l.window = static_cast<int64_t>(rate * 0.01);
  // Below 200 samples a second the shortest lag would be 0 and no step would advance.
  l.minLag = std::max<int64_t>(static_cast<int64_t>(rate * 0.005), 1);
  l.maxLag = std::max(static_cast<int64_t>(rate * 0.02), l.minLag);
  l.margin = 2 * l.maxLag;
  if (b->SampleCount == 0) return 0;
  l.ratio512 = static_cast<int64_t>(static_cast<double>(a->SampleCount) / static_cast<double>(b->SampleCount) * 512.0);
  if (fa.wFormatTag == 3) {
    StretchSound<Float32>(*a, *b, l);
  } else if (fa.wBitsPerSample == 8) {
    StretchSound<Unsigned8>(*a, *b, l);
  } else {
    StretchSound<Signed16>(*a, *b, l);
  }
  return 0;
}

}  // namespace VaDed
