// The RIFF WAVE and RF64 decoder: integer PCM as it stands, IEEE float turned into 16-bit PCM.
#include <cstdio>
#include <cstring>

#include "VdMemory.h"
#include "VdSoundConvert.h"

namespace VaDed {

namespace {

// One decoder step never holds more than this, whatever byte rate the header claims.
constexpr int64_t kMaxStepBytes = 1 << 22;

WaveConvertState* State(SoundConvertRecord* r) { return reinterpret_cast<WaveConvertState*>(r->decoderArea); }

int64_t ReadWaveBytes(SoundConvertRecord* r, void* out, int64_t n) {
  return r->source.ops.read(out, 1, static_cast<size_t>(n), r->source.data);
}

uint32_t Le32Wave(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint64_t Le64(const uint8_t* p) { return Le32Wave(p) | (static_cast<uint64_t>(Le32Wave(p + 4)) << 32); }

// Skips chunks until the wanted id; leaves the stream after its 8-byte header and gives its size.
// An RF64 file's "data" chunk is skipped by its 64-bit size. Sizes are taken in 64 bits, so a size
// near 4 GiB moves past the end instead of wrapping back into the file.
bool FindChunk(SoundConvertRecord* r, const char* id, uint64_t* size, int64_t limit, uint64_t rf64DataSize) {
  while (!r->source.ops.eof(r->source.data)) {
    if (limit >= 0 && ConvertSourceTell(r) >= limit) return false;
    uint8_t header[8];
    if (ReadWaveBytes(r, header, 8) != 8) return false;
    uint64_t chunkSize = Le32Wave(header + 4);
    if (std::memcmp(header, id, 4) == 0) {
      *size = chunkSize;
      return true;
    }
    if (rf64DataSize != UINT64_MAX && std::memcmp(header, "data", 4) == 0) chunkSize = rf64DataSize;
    const int64_t next = ConvertSourceTell(r) + static_cast<int64_t>((chunkSize + 1) & ~uint64_t{1});
    if (next < 0 || ConvertSourceSeek(r, next) < 0) return false;
    if (ConvertSourceTell(r) != next) return false;  // the chunk runs past the end of the stream
  }
  return false;
}

int FailWave(SoundConvertRecord* r) {
  WaveConvertState* state = State(r);
  TrackedFree(state->floatBuffer);
  state->floatBuffer = nullptr;
  return -1;
}

}  // namespace

int OpenWaveConvert(SoundConvertRecord* r) {
  WaveConvertState* state = State(r);
  std::memset(r->decoderArea, 0, sizeof r->decoderArea);
  state->loopStart = state->loopEnd = -1;

  uint8_t header[12];
  if (ReadWaveBytes(r, header, 12) != 12) return -1;
  const bool rf64 = std::memcmp(header, "RF64", 4) == 0;
  if (!rf64 && std::memcmp(header, "RIFF", 4) != 0) return -1;
  if (std::memcmp(header + 8, "WAVE", 4) != 0) return -1;
  const int64_t p0 = ConvertSourceTell(r);

  uint64_t rf64DataSize = UINT64_MAX;
  uint64_t chunkSize = 0;
  if (rf64) {
    if (!FindChunk(r, "ds64", &chunkSize, -1, UINT64_MAX)) return -1;
    uint8_t ds64[28];
    if (ReadWaveBytes(r, ds64, 28) != 28) return -1;
    rf64DataSize = Le64(ds64 + 8);
  }

  // Only the sampler scans step over an RF64 "data" chunk by its 64-bit size; the format is
  // looked for by the chunk sizes as they stand.
  if (!FindChunk(r, "fmt ", &chunkSize, -1, UINT64_MAX)) return -1;
  if (chunkSize < 16) return -1;
  const int64_t fmtPosition = ConvertSourceTell(r);
  // A chunk that claims more than the stream holds cannot be read whole: refused before its
  // copy is allocated.
  if (StreamBytesAfter(r, fmtPosition) < static_cast<int64_t>(chunkSize)) return -1;
  r->formatChunkPosition = static_cast<int32_t>(fmtPosition);
  r->formatChunkSize = static_cast<int64_t>(chunkSize);
  auto* fmt = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(chunkSize), __FILE__, __LINE__));
  if (!fmt) return -1;
  if (ReadWaveBytes(r, fmt, static_cast<int64_t>(chunkSize)) != static_cast<int64_t>(chunkSize)) {
    TrackedFree(fmt);
    return -1;
  }
  if (chunkSize & 1) ConvertSourceSeek(r, ConvertSourceTell(r) + 1);
  WAVEFORMATEX source{};
  std::memcpy(&source, fmt, chunkSize < 18 ? chunkSize : 18);
  std::memcpy(&state->sourceFormat, fmt, chunkSize < 18 ? chunkSize : 18);
  TrackedFree(fmt);
  std::memset(&r->outputFormat, 0, sizeof r->outputFormat);

  // Everything below divides by the channel count, the block align or the rate.
  if (source.nChannels == 0 || source.nBlockAlign == 0 || source.nSamplesPerSec == 0) return -1;
  WAVEFORMATEX& out = r->outputFormat;
  if (source.wFormatTag == WAVE_FORMAT_PCM) {
    out = source;
    if (chunkSize == 16) {
      out.wBitsPerSample = static_cast<WORD>(source.nBlockAlign / source.nChannels * 8);
      out.cbSize = 0;
    }
    // The format is taken as it stands; only a frame too short for the samples the mixer reads
    // from it (two bytes a channel at 16 bits, three at 24, four at 32, one at any other depth)
    // is refused, as those reads would run past the data.
    const int bits = out.wBitsPerSample;
    const int sampleBytes = bits == 16 || bits == 24 || bits == 32 ? bits / 8 : 1;
    if (source.nBlockAlign < source.nChannels * sampleBytes) return -1;
  } else if (source.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    if (source.wBitsPerSample != 32 || source.nBlockAlign != source.nChannels * 4) return -1;
    out.wFormatTag = WAVE_FORMAT_PCM;
    out.nChannels = source.nChannels;
    out.nSamplesPerSec = source.nSamplesPerSec;
    out.wBitsPerSample = 16;
    out.nBlockAlign = static_cast<WORD>(source.nChannels * 2);
    out.nAvgBytesPerSec = out.nBlockAlign * source.nSamplesPerSec;
    // One second of source frames, from the rate and the frame size rather than the header's
    // byte rate, which nothing checks.
    int64_t size = static_cast<int64_t>(source.nSamplesPerSec) * source.nBlockAlign;
    if (size > kMaxStepBytes) size = kMaxStepBytes - kMaxStepBytes % source.nBlockAlign;
    state->floatBuffer = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(size), __FILE__, __LINE__));
    if (!state->floatBuffer) return -1;
    state->floatBufferSize = size;
  } else {
    return -1;
  }

  if (!FindChunk(r, "data", &chunkSize, -1, UINT64_MAX)) return FailWave(r);
  r->dataStart = ConvertSourceTell(r);
  const uint64_t rawData = rf64 ? rf64DataSize : chunkSize;
  if (rawData > static_cast<uint64_t>(INT64_MAX / 2)) return FailWave(r);
  // A chunk that claims more than the file holds is read as far as the file goes.
  const int64_t present = StreamBytesAfter(r, r->dataStart);
  const int64_t held = static_cast<uint64_t>(present) < rawData ? present : static_cast<int64_t>(rawData);
  r->dataSize = held - held % source.nBlockAlign;
  int64_t step = static_cast<int64_t>(out.nSamplesPerSec) * out.nBlockAlign;
  if (step > kMaxStepBytes) step = kMaxStepBytes - kMaxStepBytes % out.nBlockAlign;
  r->chunkSize = step;

  // The loop: first after the data, then between the header and the data.
  const int64_t p1 = r->dataStart;
  bool found = false;
  const int64_t afterData = p1 + static_cast<int64_t>((rawData + 1) & ~uint64_t{1});
  if (ConvertSourceSeek(r, afterData) == 0 && ConvertSourceTell(r) == afterData)
    found = FindChunk(r, "smpl", &chunkSize, -1, rf64DataSize);
  if (!found) {
    ConvertSourceSeek(r, p0);
    found = FindChunk(r, "smpl", &chunkSize, p1, rf64DataSize);
  }
  // The sampler chunk is read whole; one that claims more than the stream holds is damaged, and
  // its copy is not allocated.
  if (found) {
    const int64_t bodyPosition = ConvertSourceTell(r);
    if (StreamBytesAfter(r, bodyPosition) < static_cast<int64_t>(chunkSize)) return FailWave(r);
    auto* smpl = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(chunkSize), __FILE__, __LINE__));
    if (!smpl) return FailWave(r);
    if (ReadWaveBytes(r, smpl, static_cast<int64_t>(chunkSize)) != static_cast<int64_t>(chunkSize)) {
      TrackedFree(smpl);
      return FailWave(r);
    }
    if (chunkSize >= 60) {
      state->loopStart = Le32Wave(smpl + 44);
      state->loopEnd = Le32Wave(smpl + 48);
    }
    TrackedFree(smpl);
  }

  ConvertSourceSeek(r, r->dataStart);
  r->kind = SoundConvertKind_Wave;
  return 0;
}

int DecodeWaveChunk(SoundConvertRecord* r) {
  WaveConvertState* state = State(r);
  const int64_t remaining = r->dataSize - (ConvertSourceTell(r) - r->dataStart);
  if (remaining <= 0) return -1;
  const int sourceAlign = state->sourceFormat.nBlockAlign;
  if (!state->floatBuffer) {
    const int64_t n = remaining < r->chunkSize ? remaining : r->chunkSize;
    int64_t got = ReadWaveBytes(r, r->chunkBuffer, n);
    // A truncated data chunk delivers the frames that are there and then ends.
    if (got <= 0) return -1;
    got -= got % sourceAlign;
    if (got == 0) return -1;
    r->validBytes = got;
    return 0;
  }
  const int64_t n = remaining < state->floatBufferSize ? remaining : state->floatBufferSize;
  int64_t got = ReadWaveBytes(r, state->floatBuffer, n);
  if (got <= 0) return -1;
  const int64_t frames = got / sourceAlign;
  if (frames == 0) return -1;
  const int channels = state->sourceFormat.nChannels;
  auto* out = reinterpret_cast<int16_t*>(r->chunkBuffer);
  for (int64_t i = 0; i < frames * channels; ++i) {
    float f;
    std::memcpy(&f, state->floatBuffer + i * 4, 4);
    const double scaled = static_cast<double>(f) * 32768.0;
    // Compared before the conversion, so huge values and NaN never reach an undefined cast.
    int32_t v;
    if (scaled >= 32767.0) v = 32767;
    else if (scaled <= -32768.0) v = -32768;
    else if (scaled == scaled) v = static_cast<int32_t>(scaled);
    else v = 0;
    out[i] = static_cast<int16_t>(v);
  }
  r->validBytes = frames * r->outputFormat.nBlockAlign;
  return 0;
}

int SeekWaveConvert(SoundConvertRecord* r, int64_t sample) {
  ConvertSourceSeek(r, r->dataStart + sample * State(r)->sourceFormat.nBlockAlign);
  r->outputPosition = sample * r->outputFormat.nBlockAlign;
  r->validBytes = 0;
  r->readOffset = 0;
  return 0;
}

int64_t GetWaveConvertTotalBytes(SoundConvertRecord* r) {
  const WaveConvertState* state = State(r);
  if (state->sourceFormat.wFormatTag == WAVE_FORMAT_PCM) return r->dataSize;
  if (state->sourceFormat.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
    return r->dataSize / (state->sourceFormat.wBitsPerSample / r->outputFormat.wBitsPerSample);
  return -1;
}

int CloseWaveConvert(SoundConvertRecord* r) {
  WaveConvertState* state = State(r);
  TrackedFree(state->floatBuffer);
  state->floatBuffer = nullptr;
  return 0;
}

}  // namespace VaDed
