// The software mixer: every playing buffer of the mix list, read at its own rate and format, with
// its gains, summed into the accumulation buffer, limited, and written in the output's format.
// The inner loops are generated from one template per path and picked from a table; the common
// 16-bit stereo paths add eight samples at a time with SSE2.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "VdLog.h"
#include "VdMemory.h"
#include "VdSound.h"

namespace VaDed {

MixerState Mixer;

namespace {

enum { kMixDepth8 = 0, kMixDepth16 = 1, kMixDepth24 = 2, kMixDepth32 = 3, kMixDepthCount = 4 };

// Every depth above 16 bits is heard through its upper two bytes, the way the output writes its
// 16-bit sums into 24- and 32-bit containers; only 8-bit samples are unsigned.
template <int Depth>
inline int ReadSample(const uint8_t* p) {
  if constexpr (Depth == kMixDepth16) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else if constexpr (Depth == kMixDepth24) {
    return static_cast<int16_t>(p[1] | (p[2] << 8));
  } else if constexpr (Depth == kMixDepth32) {
    return static_cast<int16_t>(p[2] | (p[3] << 8));
  } else {
    return SoundModule.Byte8To16Table[p[0]];
  }
}

struct Voice {
  const uint8_t* data;
  int length;
  int align;
  int second;  // byte offset of the sample fed to the right side
};

template <int Depth>
inline void ReadFrame(const Voice& v, int pos, int& left, int& right) {
  const uint8_t* p = v.data + static_cast<size_t>(pos) * v.align;
  left = ReadSample<Depth>(p);
  right = ReadSample<Depth>(p + v.second);
}

template <bool Float, bool Scaled>
inline void Accumulate(void* accum, int frame, double left, double right, float gl, float gr) {
  if constexpr (Float) {
    auto* a = static_cast<float*>(accum) + frame * 2;
    a[0] += static_cast<float>(left) * gl;
    a[1] += static_cast<float>(right) * gr;
  } else {
    auto* a = static_cast<int32_t*>(accum) + frame * 2;
    if constexpr (Scaled) {
      a[0] += static_cast<int32_t>(left * gl);
      a[1] += static_cast<int32_t>(right * gr);
    } else {
      a[0] += static_cast<int32_t>(left);
      a[1] += static_cast<int32_t>(right);
    }
  }
}

// Adds frames of 16-bit stereo into the accumulation buffer from its frame `at`: integers as they
// are, or floats times the left and right gains (the same products and sums, in the same order,
// as one frame at a time). Gives the number of frames done; the caller adds the rest.
template <bool Float>
int AddStereo16(const int16_t* s, void* accum, int at, int frames, float gl, float gr) {
  int k = 0;
#if defined(__SSE2__)
  const int samples = frames * 2;
  if constexpr (Float) {
    float* a = static_cast<float*>(accum) + at * 2;
    const __m128 g = _mm_setr_ps(gl, gr, gl, gr);
    for (; k + 8 <= samples; k += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
      const __m128 lo = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
      const __m128 hi = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
      _mm_storeu_ps(a + k, _mm_add_ps(_mm_loadu_ps(a + k), _mm_mul_ps(lo, g)));
      _mm_storeu_ps(a + k + 4, _mm_add_ps(_mm_loadu_ps(a + k + 4), _mm_mul_ps(hi, g)));
    }
  } else {
    auto* a = reinterpret_cast<__m128i*>(static_cast<int32_t*>(accum) + at * 2);
    for (; k + 8 <= samples; k += 8, a += 2) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
      const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
      const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
      _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), lo));
      _mm_storeu_si128(a + 1, _mm_add_epi32(_mm_loadu_si128(a + 1), hi));
    }
  }
  k /= 2;
#else
  (void)s, (void)accum, (void)at, (void)frames, (void)gl, (void)gr;
#endif
  return k;
}

// Whether any sample of the block lies beyond the range the limiter keeps.
template <typename T>
bool AnyBeyond(const T* a, int count, T top, T bottom) {
  int j = 0;
  bool beyond = false;
#if defined(__SSE2__)
  if constexpr (std::is_same_v<T, float>) {
    const __m128 t = _mm_set1_ps(top), b = _mm_set1_ps(bottom);
    __m128 m = _mm_setzero_ps();
    for (; j + 4 <= count; j += 4) {
      const __m128 x = _mm_loadu_ps(a + j);
      m = _mm_or_ps(m, _mm_or_ps(_mm_cmpgt_ps(x, t), _mm_cmplt_ps(x, b)));
    }
    beyond = _mm_movemask_ps(m) != 0;
  } else {
    const __m128i t = _mm_set1_epi32(top), b = _mm_set1_epi32(bottom);
    __m128i m = _mm_setzero_si128();
    for (; j + 4 <= count; j += 4) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
      m = _mm_or_si128(m, _mm_or_si128(_mm_cmpgt_epi32(x, t), _mm_cmplt_epi32(x, b)));
    }
    beyond = _mm_movemask_epi8(m) != 0;
  }
#endif
  for (; j < count; ++j) beyond |= a[j] > top || a[j] < bottom;
  return beyond;
}

// Ends a buffer that ran past its last frame without looping.
void EndBuffer(SoundBufferRecord* b) {
  b->PlayPos = b->MixPos = b->Length;
  b->Playing = 0;
  b->InMixList = 0;
  LinkListUnlink(&b->MixNode);
}

// A resampled buffer ends on a whole frame: no fraction is left over its end.
void EndResampledBuffer(SoundBufferRecord* b) {
  EndBuffer(b);
  b->ResamplePos = b->MixPos;
}

// Runs of frames up to the buffer's end, so the inner loop carries no wrap test.
template <int Depth, bool Stereo, bool Float, bool Scaled>
void MixDirect(SoundBufferRecord* b, const Voice& v, void* accum, int start, int frames, float gl, float gr) {
  int pos = b->MixPos;
  const int second = Stereo ? v.second : 0;
  for (int i = start; i < frames;) {
    if (pos >= v.length) {
      if (!b->Loop || v.length == 0) return EndBuffer(b);
      pos = 0;
    }
    const int n = std::min(frames - i, v.length - pos);
    const uint8_t* p = v.data + static_cast<size_t>(pos) * v.align;
    int k = 0;
    if constexpr (Depth == kMixDepth16 && Stereo && (Float || !Scaled)) {
      // Two channels of 16 bits: the frames are one run of samples.
      if (v.align == 4) k = AddStereo16<Float>(reinterpret_cast<const int16_t*>(p), accum, i, n, gl, gr);
    }
    p += static_cast<size_t>(k) * v.align;
    if constexpr (!Float && !Scaled) {
      int32_t* a = static_cast<int32_t*>(accum) + i * 2;
      for (; k < n; ++k, p += v.align) {
        a[k * 2] += ReadSample<Depth>(p);
        a[k * 2 + 1] += ReadSample<Depth>(p + second);
      }
    } else {
      for (; k < n; ++k, p += v.align)
        Accumulate<Float, Scaled>(accum, i + k, ReadSample<Depth>(p), ReadSample<Depth>(p + second), gl, gr);
    }
    i += n;
    pos += n;
  }
  if (pos >= v.length && !b->Loop) return EndBuffer(b);
  if (pos >= v.length) pos = 0;
  b->PlayPos = b->MixPos = pos;
}

// Up to eight voices of 16-bit stereo added as they are (integer sums, no gain): each pass over the
// accumulation buffer takes every voice of the batch at once, so the sums are loaded and stored
// once for the batch instead of once per voice, and two voices' samples are interleaved and summed
// in one multiply-add by ones, which also widens them. Integer sums do not depend on the order in
// which the voices are added.
constexpr int kBatchVoices = 8;

template <int Count>
void AddStereo16Batch(const int16_t* const* s, int32_t* a, int frames) {
  int k = 0;
  const int samples = frames * 2;
#if defined(__SSE2__)
  const __m128i ones = _mm_set1_epi16(1);
  for (; k + 8 <= samples; k += 8) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k + 4));
    for (int v = 0; v < Count; v += 2) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s[v] + k));
      const __m128i y = v + 1 < Count ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(s[v + 1] + k))
                                      : _mm_setzero_si128();
      lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(x, y), ones));
      hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(x, y), ones));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k + 4), hi);
  }
#endif
  for (; k < samples; ++k) {
    int32_t sum = a[k];
    for (int v = 0; v < Count; ++v) sum += s[v][k];
    a[k] = sum;
  }
}

// The batch's voices from their mix positions through the block, each wrapping at its end when it
// loops and ending there when it does not, as the one-voice path does.
void MixStereo16Batch(SoundBufferRecord** batch, int count, int32_t* accum, int frames) {
  int pos[kBatchVoices];
  for (int v = 0; v < count; ++v) pos[v] = batch[v]->MixPos;
  int i = 0;
  while (i < frames && count > 0) {
    for (int v = 0; v < count;) {
      SoundBufferRecord* b = batch[v];
      if (pos[v] >= b->Length) {
        if (!b->Loop || b->Length == 0) {
          EndBuffer(b);
          batch[v] = batch[count - 1];
          pos[v] = pos[count - 1];
          --count;
          continue;
        }
        pos[v] = 0;
      }
      ++v;
    }
    if (count == 0) break;
    int n = frames - i;
    const int16_t* from[kBatchVoices];
    for (int v = 0; v < count; ++v) {
      n = std::min(n, batch[v]->Length - pos[v]);
      from[v] = reinterpret_cast<const int16_t*>(batch[v]->Data->samples) + static_cast<size_t>(pos[v]) * 2;
    }
    int32_t* a = accum + static_cast<size_t>(i) * 2;
    switch (count) {
      case 1: AddStereo16Batch<1>(from, a, n); break;
      case 2: AddStereo16Batch<2>(from, a, n); break;
      case 3: AddStereo16Batch<3>(from, a, n); break;
      case 4: AddStereo16Batch<4>(from, a, n); break;
      case 5: AddStereo16Batch<5>(from, a, n); break;
      case 6: AddStereo16Batch<6>(from, a, n); break;
      case 7: AddStereo16Batch<7>(from, a, n); break;
      default: AddStereo16Batch<8>(from, a, n); break;
    }
    i += n;
    for (int v = 0; v < count; ++v) pos[v] += n;
  }
  for (int v = 0; v < count; ++v) {
    SoundBufferRecord* b = batch[v];
    if (pos[v] >= b->Length && !b->Loop) {
      EndBuffer(b);
      continue;
    }
    if (pos[v] >= b->Length) pos[v] = 0;
    b->PlayPos = b->MixPos = pos[v];
  }
}

template <int Depth, bool Float, bool Scaled>
void MixResample(SoundBufferRecord* b, const Voice& v, void* accum, int start, int frames, float gl, float gr) {
  const double rate = b->Format.nSamplesPerSec;
  const double ratio = rate / SoundOutput.Mix.sampleRate;
  const double step = b->Frequency <= 0 ? ratio : ratio * (b->Frequency / rate);
  int pos = b->MixPos;
  if (pos >= v.length) {
    if (!b->Loop || v.length == 0) return EndResampledBuffer(b);
    pos = 0;
  }
  double f = b->ResamplePos - b->MixPos;
  auto next = [&](int p, int& l, int& r) {
    if (p + 1 < v.length) ReadFrame<Depth>(v, p + 1, l, r);
    else if (b->Loop) ReadFrame<Depth>(v, 0, l, r);
    else l = r = 0;
  };
  const float left = Scaled || Float ? gl : 1.0f, right = Scaled || Float ? gr : 1.0f;
  int cl, cr, nl, nr;
  ReadFrame<Depth>(v, pos, cl, cr);
  next(pos, nl, nr);
#if defined(__SSE2__)
  // Both channels in one register: the same differences, products, conversions and sums as one
  // channel at a time.
  __m128d c = _mm_setr_pd(cl, cr), n = _mm_setr_pd(nl, nr);
  const __m128 g = _mm_setr_ps(left, right, 0.0f, 0.0f);
  const __m128d gd = _mm_setr_pd(left, right);
  auto add = [&](int i) {
    const __m128d value = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(n, c), _mm_set1_pd(f)), c);
    if constexpr (Float) {
      auto* a = reinterpret_cast<double*>(static_cast<float*>(accum) + i * 2);
      const __m128 sum = _mm_add_ps(_mm_castpd_ps(_mm_load_sd(a)), _mm_mul_ps(_mm_cvtpd_ps(value), g));
      _mm_store_sd(a, _mm_castps_pd(sum));
    } else {
      auto* a = reinterpret_cast<__m128i*>(static_cast<int32_t*>(accum) + i * 2);
      _mm_storel_epi64(a, _mm_add_epi32(_mm_loadl_epi64(a), _mm_cvttpd_epi32(_mm_mul_pd(value, gd))));
    }
  };
  auto shift = [&] {
    c = n;
    next(pos, nl, nr);
    n = _mm_setr_pd(nl, nr);
  };
#else
  auto add = [&](int i) { Accumulate<Float, true>(accum, i, (nl - cl) * f + cl, (nr - cr) * f + cr, left, right); };
  auto shift = [&] {
    cl = nl;
    cr = nr;
    next(pos, nl, nr);
  };
#endif
  for (int i = start; i < frames; ++i) {
    add(i);
    f += step;
    while (f >= 1.0) {
      f -= 1.0;
      if (++pos >= v.length) {
        if (!b->Loop) return EndResampledBuffer(b);
        pos = 0;
      }
      shift();
    }
  }
  b->PlayPos = b->MixPos = pos;
  b->ResamplePos = pos + f;
}

using Kernel = void (*)(SoundBufferRecord*, const Voice&, void*, int, int, float, float);

template <size_t I>
constexpr Kernel KernelAt() {
  constexpr int depth = I % kMixDepthCount;
  constexpr bool isFloat = (I / kMixDepthCount) % 2;
  constexpr bool scaled = (I / (kMixDepthCount * 2)) % 2;
  constexpr bool resample = (I / (kMixDepthCount * 4)) % 2;
  constexpr bool stereo = (I / (kMixDepthCount * 8)) % 2;
  if constexpr (resample) return &MixResample<depth, isFloat, scaled>;
  else return &MixDirect<depth, stereo, isFloat, scaled>;
}

template <size_t... I>
constexpr std::array<Kernel, sizeof...(I)> MakeKernelTable(std::index_sequence<I...>) {
  return {KernelAt<I>()...};
}

constexpr auto kKernels = MakeKernelTable(std::make_index_sequence<kMixDepthCount * 16>());

int DepthIndex(int bits) {
  return bits == 16 ? kMixDepth16 : bits == 24 ? kMixDepth24 : bits == 32 ? kMixDepth32 : kMixDepth8;
}

template <typename T>
void Limit(T* accum, int frames, double hi, double lo) {
  if (!Mixer.LimiterActive) {
    // Most blocks never come near full scale: one plain scan decides that nothing changes.
    if (!AnyBeyond(accum, frames * 2, static_cast<T>(hi), static_cast<T>(lo))) return;
  }
  for (int i = 0; i < frames; ++i) {
    const double left = accum[i * 2], right = accum[i * 2 + 1];
    double g = Mixer.LimiterActive
                   ? (1.0 - Mixer.LimiterGain) * Mixer.LimiterCount / Mixer.LimiterRamp + Mixer.LimiterGain
                   : 1.0;
    // An integer sum is tested as the truncated value it would be written as.
    auto scaled = [](double sum, double gain) {
      return std::is_integral_v<T> ? std::trunc(sum * gain) : sum * gain;
    };
    bool fired = false;
    if (scaled(left, g) > hi || scaled(left, g) < lo) {
      Mixer.LimiterGain = static_cast<float>((left > 0 ? hi : lo) / left);
      g = Mixer.LimiterGain;
      fired = true;
    }
    if (scaled(right, g) > hi || scaled(right, g) < lo) {
      Mixer.LimiterGain = static_cast<float>((right > 0 ? hi : lo) / right);
      g = Mixer.LimiterGain;
      fired = true;
    }
    if (fired) {
      Mixer.LimiterActive = 1;
      Mixer.LimiterCount = 0;
    }
    if (!fired && !Mixer.LimiterActive) continue;
    accum[i * 2] = static_cast<T>(left * g);
    accum[i * 2 + 1] = static_cast<T>(right * g);
    if (++Mixer.LimiterCount >= Mixer.LimiterRamp) {
      Mixer.LimiterActive = 0;
      Mixer.LimiterCount = 0;
    }
  }
}

// Rounding in the limiter can leave a sum a hair beyond the range; clamping keeps the low 16
// bits from wrapping into a full-scale click.
inline int32_t Clamp16(int32_t v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

void WriteOutput(uint8_t* left, uint8_t* right, int step, int frames) {
  const MixFormat& f = SoundOutput.Mix;
  const bool mono = f.channels == 1;
  const int sampleBytes = f.containerBits / 8;
  // Channels past the first two are not written: they keep what the platform delivered.
  const bool wideFrame = right == left + sampleBytes && f.channels > 2;
  if (Mixer.FloatAccumulate) {
    const auto* a = static_cast<const float*>(Mixer.Accum);
    if (!mono && !wideFrame && right == left + 4 && step == 8) {
      std::memcpy(left, a, static_cast<size_t>(frames) * 8);
      return;
    }
    for (int i = 0; i < frames; ++i, left += step, right += step) {
      if (mono) {
        const float m = (a[i * 2] + a[i * 2 + 1]) * 0.5f;
        std::memcpy(left, &m, 4);
        continue;
      }
      std::memcpy(left, &a[i * 2], 4);
      std::memcpy(right, &a[i * 2 + 1], 4);
    }
    return;
  }
  const auto* a = static_cast<const int32_t*>(Mixer.Accum);
  if (f.containerBits == 16 && !mono && !wideFrame && right == left + 2 && step == 4) {
    auto* out = reinterpret_cast<int16_t*>(left);
    int j = 0;
#if defined(__SSE2__)
    // The saturating pack is the same clamp to 16 bits.
    for (; j + 8 <= frames * 2; j += 8) {
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(lo, hi));
    }
#endif
    for (; j < frames * 2; ++j) out[j] = static_cast<int16_t>(Clamp16(a[j]));
    return;
  }
  for (int i = 0; i < frames; ++i, left += step, right += step) {
    const int32_t l = Clamp16(a[i * 2]), r = Clamp16(a[i * 2 + 1]);
    auto put = [&](uint8_t* out, int32_t v) {
      if (f.containerBits == 16) {
        const int16_t s = static_cast<int16_t>(v);
        std::memcpy(out, &s, 2);
      } else if (f.containerBits == 8) {
        // A device's mix format is whatever the platform reports; 8-bit samples are unsigned.
        out[0] = static_cast<uint8_t>((v >> 8) + 128);
      } else if (f.containerBits == 24) {
        out[0] = 0;
        out[1] = static_cast<uint8_t>(v);
        out[2] = static_cast<uint8_t>(v >> 8);
      } else if (f.containerBits != 32) {
        // A container this writer has no form for stays silent, within its own bytes.
        std::memset(out, 0, static_cast<size_t>(sampleBytes));
      } else if (f.validBits == 24) {
        const uint32_t s = static_cast<uint32_t>(static_cast<uint16_t>(v)) << 8;
        std::memcpy(out, &s, 4);
      } else {
        const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
        std::memcpy(out, &s, 4);
      }
    };
    if (mono) {
      put(left, (l + r) >> 1);
      continue;
    }
    put(left, l);
    put(right, r);
  }
}

}  // namespace

int SetupMixBuffer(int floatAccumulate, int frames) {
  Mixer.FloatAccumulate = floatAccumulate;
  Mixer.AccumCapacity = frames;
  TrackedFree(Mixer.Accum);
  Mixer.Accum = TrackedAllocZeroed(static_cast<size_t>(frames) * 8, __FILE__, __LINE__);
  if (!Mixer.Accum) {
    Mixer.AccumCapacity = 0;
    LogFormatUtf16(u"自前ミキシング処理用のメモリの確保に失敗しました\n");
    return -1;
  }
  return 0;
}

void FreeMixBuffer() {
  TrackedFree(Mixer.Accum);
  Mixer.Accum = nullptr;
  Mixer.AccumCapacity = 0;
}

int MixPlayingSounds(void* left, void* right, int step, int frames) {
  if (!SoundOutput.SoftwareMixing) return -1;
  EnterLock(&Mixer.lock, __FILE__, __LINE__);
  if (frames > Mixer.AccumCapacity) {
    void* grown = TrackedAllocZeroed(static_cast<size_t>(frames) * 8, __FILE__, __LINE__);
    if (grown) {
      TrackedFree(Mixer.Accum);
      Mixer.Accum = grown;
      Mixer.AccumCapacity = frames;
    }
  }
  // Without a buffer big enough the block is written silent instead of mixed.
  const bool silent = frames > Mixer.AccumCapacity || !Mixer.Accum;
  if (!silent) {
    std::memset(Mixer.Accum, 0, static_cast<size_t>(Mixer.AccumCapacity) * 8);
    const bool floatOut = Mixer.FloatAccumulate != 0;
    SoundBufferRecord* batch[kBatchVoices];
    int batched = 0;
    LinkNode* node = Mixer.mixList.first.next;
    while (node && node != &Mixer.mixList.last) {
      LinkNode* following = node->next;  // the buffer may leave the list while it is mixed
      auto* b = static_cast<SoundBufferRecord*>(node->data);
      int start = 0;
      while (b->StartDelay > 0 && start < frames) {
        --b->StartDelay;
        ++start;
      }
      float gl = b->Gain, gr = b->Gain;
      bool scaled = b->Gain != 1.0f;
      if (b->PanValue > 0) gl *= 1.0f - b->PanValue;
      else if (b->PanValue < 0) gr *= 1.0f + b->PanValue;
      if (b->PanValue != 0) scaled = true;
      if (floatOut) {
        gl *= 0x1p-15f;
        gr *= 0x1p-15f;
        scaled = true;
      }
      if (!b->Resampling && static_cast<int>(b->Format.nSamplesPerSec) != SoundOutput.Mix.sampleRate) {
        b->Resampling = 1;
        b->ResamplePos = b->MixPos;
      }
      if (start == 0 && !scaled && !b->Resampling && b->Format.wBitsPerSample == 16 && b->Format.nChannels == 2 &&
          b->Format.nBlockAlign == 4) {
        batch[batched++] = b;
        if (batched == kBatchVoices) {
          MixStereo16Batch(batch, batched, static_cast<int32_t*>(Mixer.Accum), frames);
          batched = 0;
        }
        node = following;
        continue;
      }
      const Voice v{b->Data->samples, b->Length, b->Format.nBlockAlign,
                    b->Format.nChannels >= 2 ? b->Format.wBitsPerSample / 8 : 0};
      const size_t index = DepthIndex(b->Format.wBitsPerSample) + (floatOut ? kMixDepthCount : 0) +
                           (scaled ? kMixDepthCount * 2 : 0) + (b->Resampling ? kMixDepthCount * 4 : 0) +
                           (b->Format.nChannels >= 2 ? kMixDepthCount * 8 : 0);
      kKernels[index](b, v, Mixer.Accum, start, frames, gl, gr);
      node = following;
    }
    if (batched) MixStereo16Batch(batch, batched, static_cast<int32_t*>(Mixer.Accum), frames);
    if (floatOut) Limit(static_cast<float*>(Mixer.Accum), frames, 1.0, -1.0);
    else Limit(static_cast<int32_t*>(Mixer.Accum), frames, 32767.0, -32768.0);
    WriteOutput(static_cast<uint8_t*>(left), static_cast<uint8_t*>(right), step, frames);
  } else {
    // The same samples the mixed block would have written: the left one alone on a mono output,
    // each side through its own pointer when the channels are separate buffers.
    const MixFormat& f = SoundOutput.Mix;
    const int sampleBytes = f.containerBits / 8;
    auto* l = static_cast<uint8_t*>(left);
    auto* r = static_cast<uint8_t*>(right);
    const int silence = !f.isFloat && f.containerBits == 8 ? 0x80 : 0;
    for (int i = 0; i < frames; ++i, l += step, r += step) {
      std::memset(l, silence, static_cast<size_t>(sampleBytes));
      if (f.channels == 1) continue;
      std::memset(r, silence, static_cast<size_t>(sampleBytes));
    }
  }
  Mixer.MixedFrames += static_cast<uint64_t>(frames);
  LeaveLock(&Mixer.lock);
  return 0;
}

}  // namespace VaDed
