// Compressed WAVE data through the Audio Compression Manager. The whole coded data is read at
// open; a second ACM stream converts ahead to just short of the loop point, so that looping back
// costs at most about 10 KB of decoding instead of a run from the start.
#include <cstdio>
#include <cstring>

#include "VdMemory.h"
#include "VdSoundConvertPlatform.h"
#include "VdWinAPI.h"

namespace VaDed {

namespace {

struct AcmFunctions {
  HMODULE module;
  decltype(&::acmFormatSuggest) formatSuggest;
  decltype(&::acmStreamOpen) streamOpen;
  decltype(&::acmStreamClose) streamClose;
  decltype(&::acmMetrics) metrics;
  decltype(&::acmStreamPrepareHeader) prepareHeader;
  decltype(&::acmStreamConvert) convert;
  decltype(&::acmStreamUnprepareHeader) unprepareHeader;
  decltype(&::acmStreamSize) streamSize;
};
AcmFunctions Acm{};

constexpr DWORD kStreamOpenNonRealtime = 4;
constexpr DWORD kConvertBlockAlign = 4;
constexpr DWORD kSourceStep = 2048;
constexpr int64_t kLookAheadMargin = 10240;

uint32_t Le32Acm(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

int OpenStream(AcmConvertState* s, WAVEFORMATEX* out, HACMSTREAM* stream) {
  *stream = nullptr;
  return Acm.streamOpen(stream, nullptr, s->sourceFormat, out, nullptr, 0, 0, kStreamOpenNonRealtime) == 0 ? 0 : -1;
}

void CloseStream(HACMSTREAM* stream) {
  if (*stream) Acm.streamClose(*stream, 0);
  *stream = nullptr;
}

// The codec's own PCM form: only the tag is fixed, channels, rate and bits come from the codec.
// A suggestion with no rate or no block align would make every position meaningless: refused.
int SuggestOutput(SoundConvertRecord* r, AcmConvertState* s) {
  WAVEFORMATEX out{};
  out.wFormatTag = WAVE_FORMAT_PCM;
  if (Acm.formatSuggest(nullptr, s->sourceFormat, &out, sizeof(WAVEFORMATEX), ACM_FORMATSUGGESTF_WFORMATTAG) != 0)
    return -1;
  if (out.nSamplesPerSec == 0 || out.nBlockAlign == 0 || out.nAvgBytesPerSec == 0) return -1;
  out.cbSize = 0;
  r->outputFormat = out;
  return 0;
}

// The codecs read the extra bytes the format says it carries and divide by its block fields: a
// format chunk that claims more extra bytes than it holds, or an MS-ADPCM block with no samples,
// more samples than its bytes can code or a coefficient table past the extra bytes, is refused
// before any codec sees it.
bool FormatIsSound(const WAVEFORMATEX* f, uint32_t chunkSize) {
  if (chunkSize >= sizeof(WAVEFORMATEX) && sizeof(WAVEFORMATEX) + f->cbSize > chunkSize) return false;
  if (f->wFormatTag != WAVE_FORMAT_ADPCM) return true;
  if (f->cbSize < 4 || f->nChannels == 0) return false;
  const auto* extra = reinterpret_cast<const uint8_t*>(f + 1);
  const uint32_t samplesPerBlock = extra[0] | extra[1] << 8;
  const uint32_t coefficients = extra[2] | extra[3] << 8;
  const uint32_t header = 7u * f->nChannels;
  if (samplesPerBlock == 0 || f->nBlockAlign < header || 4 + 4 * coefficients > f->cbSize) return false;
  return samplesPerBlock <= (f->nBlockAlign - header) * 2 / f->nChannels + 2;
}

// One conversion of up to 2048 source bytes; false when the header cannot be prepared.
bool ConvertStep(HACMSTREAM stream, uint8_t* source, DWORD sourceLength, uint8_t* destination, DWORD destinationLength,
                 DWORD* sourceUsed, DWORD* destinationUsed) {
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof(ACMSTREAMHEADER);
  h.pbSrc = source;
  h.cbSrcLength = sourceLength;
  h.pbDst = destination;
  h.cbDstLength = destinationLength;
  if (Acm.prepareHeader(stream, &h, 0) != 0) return false;
  Acm.convert(stream, &h, kConvertBlockAlign);
  *sourceUsed = h.cbSrcLengthUsed;
  *destinationUsed = h.cbDstLengthUsed;
  Acm.unprepareHeader(stream, &h, 0);
  return true;
}

void FreeConverterState(AcmConvertState* s) {
  CloseStream(&s->mainStream);
  CloseStream(&s->lookAheadStream);
  TrackedFree(s->lookAheadBuffer);
  TrackedFree(s->sourceFormat);
  TrackedFree(s->sourceData);
  std::memset(s, 0, sizeof(*s));
}

// Reads the coded data, opens both streams and sizes the chunk; the record's data fields and
// output format are set.
int FinishOpen(SoundConvertRecord* r, AcmConvertState* s, int64_t chunkSize) {
  if (r->dataSize > StreamBytesAfter(r, r->dataStart)) r->dataSize = StreamBytesAfter(r, r->dataStart);
  if (r->dataSize < 0 || r->dataSize > 0x7FFFFFFF) return -1;
  s->sourceDataSize = static_cast<int32_t>(r->dataSize);
  // An empty data chunk is an empty sound: the first step finds the source used up.
  s->sourceData = static_cast<uint8_t*>(
      TrackedAlloc(s->sourceDataSize > 0 ? static_cast<size_t>(s->sourceDataSize) : 1, __FILE__, __LINE__));
  if (!s->sourceData) return -1;
  ConvertSourceSeek(r, r->dataStart);
  if (!ConvertSourceReadAll(r, s->sourceData, static_cast<size_t>(s->sourceDataSize))) return -1;
  ConvertSourceSeek(r, r->dataStart);
  s->mainSourcePosition = 0;
  if (OpenStream(s, &r->outputFormat, &s->mainStream) < 0) return -1;
  if (OpenStream(s, &r->outputFormat, &s->lookAheadStream) < 0) return -1;
  // One step converts at most 2048 source bytes, far less than this; a codec that claims a
  // larger rate does not size the buffers by it.
  constexpr int64_t kMaxStepBytes = 1 << 22;
  if (chunkSize > kMaxStepBytes) chunkSize = kMaxStepBytes - kMaxStepBytes % r->outputFormat.nBlockAlign;
  r->chunkSize = chunkSize;
  if (r->chunkSize <= 0) return -1;
  s->lookAheadBuffer = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(r->chunkSize), __FILE__, __LINE__));
  if (!s->lookAheadBuffer) return -1;
  r->kind = SoundConvertKind_Acm;
  return 0;
}

}  // namespace

int LoadAcmFunctions() {
  if (Acm.module) return 0;
  HMODULE m = LoadSystemLibrary(L"msacm32.dll");
  if (!m) return -1;
  AcmFunctions f{};
  f.module = m;
  auto bind = [m](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    return slot != nullptr;
  };
  const bool all = bind(f.formatSuggest, "acmFormatSuggest") & bind(f.streamOpen, "acmStreamOpen") &
                   bind(f.streamClose, "acmStreamClose") & bind(f.metrics, "acmMetrics") &
                   bind(f.prepareHeader, "acmStreamPrepareHeader") & bind(f.convert, "acmStreamConvert") &
                   bind(f.unprepareHeader, "acmStreamUnprepareHeader") & bind(f.streamSize, "acmStreamSize");
  if (!all) {
    FreeLibrary(m);
    return -1;
  }
  Acm = f;
  return 0;
}

int UnloadAcmFunctions() {
  if (Acm.module) FreeLibrary(Acm.module);
  Acm = AcmFunctions{};
  return 0;
}

int OpenAcmConvert(SoundConvertRecord* r) {
  auto* s = DecoderState<AcmConvertState>(r);
  std::memset(s, 0, sizeof(*s));
  s->countedTotal = -1;
  uint8_t h[8];
  if (!ConvertSourceReadAll(r, h, 8) || std::memcmp(h, "RIFF", 4) != 0) return -1;
  if (!ConvertSourceReadAll(r, h, 4) || std::memcmp(h, "WAVE", 4) != 0) return -1;
  if (!ConvertSourceReadAll(r, h, 8)) return -1;
  if (std::memcmp(h, "bext", 4) == 0) {
    ConvertSourceSeek(r, Le32Acm(h + 4), SEEK_CUR);
    if (!ConvertSourceReadAll(r, h, 8)) return -1;
  }
  if (std::memcmp(h, "fmt ", 4) != 0) return -1;
  const uint32_t formatSize = Le32Acm(h + 4);
  if (formatSize < 16) return -1;
  // A chunk of any length is read whole; one that claims more than the stream holds is damaged,
  // and its copy is not allocated.
  if (StreamBytesAfter(r, ConvertSourceTell(r)) < static_cast<int64_t>(formatSize)) return -1;
  // Room for the extra-size field even when the chunk stops before it.
  s->sourceFormat = static_cast<WAVEFORMATEX*>(
      TrackedAllocZeroed(formatSize < sizeof(WAVEFORMATEX) ? sizeof(WAVEFORMATEX) : formatSize, __FILE__, __LINE__));
  if (!s->sourceFormat) return -1;
  r->formatChunkPosition = ConvertSourceTell(r);
  r->formatChunkSize = formatSize;
  if (!ConvertSourceReadAll(r, s->sourceFormat, formatSize)) {
    FreeConverterState(s);
    return -1;
  }
  WAVEFORMATEX* f = s->sourceFormat;
  if (f->nChannels == 0 || f->nBlockAlign == 0 || !FormatIsSound(f, formatSize)) {
    FreeConverterState(s);
    return -1;
  }
  if (f->wFormatTag == WAVE_FORMAT_PCM && formatSize == 16) {
    f->wBitsPerSample = static_cast<WORD>(f->nBlockAlign / f->nChannels * 8);
    f->cbSize = 0;
  }
  ConvertSourceSeek(r, r->formatChunkPosition + formatSize + (formatSize & 1));
  for (;;) {
    if (r->source.ops.eof(r->source.data) || !ConvertSourceReadAll(r, h, 8)) {
      FreeConverterState(s);
      return -1;
    }
    if (std::memcmp(h, "data", 4) == 0) break;
    const uint32_t size = Le32Acm(h + 4);
    ConvertSourceSeek(r, static_cast<int64_t>(size) + (size & 1), SEEK_CUR);
  }
  r->dataStart = ConvertSourceTell(r);
  r->dataSize = Le32Acm(h + 4);
  if (SuggestOutput(r, s) < 0 || FinishOpen(r, s, r->outputFormat.nAvgBytesPerSec) < 0) {
    FreeConverterState(s);
    return -1;
  }
  return 0;
}

bool WaveFormatFitsCodecs(SoundConvertRecord* r) {
  uint8_t h[12];
  if (!ConvertSourceReadAll(r, h, 12) || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return true;
  while (ConvertSourceReadAll(r, h, 8)) {
    const uint32_t size = Le32Acm(h + 4);
    if (std::memcmp(h, "fmt ", 4) == 0) {
      // A chunk the stream cannot fill is damaged; its copy is not allocated.
      if (size < 16 || StreamBytesAfter(r, ConvertSourceTell(r)) < static_cast<int64_t>(size)) return false;
      // Room for the whole header even when the chunk is shorter, read as zero.
      const size_t room = size < sizeof(WAVEFORMATEX) ? sizeof(WAVEFORMATEX) : size;
      auto* format = static_cast<uint8_t*>(TrackedAllocZeroed(room, __FILE__, __LINE__));
      if (!format) return false;
      const bool fits = ConvertSourceReadAll(r, format, size) && FormatIsSound(reinterpret_cast<const WAVEFORMATEX*>(format), size);
      TrackedFree(format);
      return fits;
    }
    if (ConvertSourceSeek(r, static_cast<int64_t>(size) + (size & 1), SEEK_CUR) < 0) return true;
  }
  return true;
}

int DecodeAcmChunk(SoundConvertRecord* r) {
  auto* s = DecoderState<AcmConvertState>(r);
  DWORD used = 0, made = 0;
  if (r->loopPoint != s->lookAheadOutput) {
    if (r->loopPoint < s->lookAheadOutput) {
      CloseStream(&s->lookAheadStream);
      OpenStream(s, &r->outputFormat, &s->lookAheadStream);
      s->lookAheadSourcePosition = 0;
      s->lookAheadOutput = 0;
    }
    if (s->lookAheadStream && s->lookAheadOutput < r->loopPoint - kLookAheadMargin) {
      const int64_t left = s->sourceDataSize - s->lookAheadSourcePosition;
      DWORD length = static_cast<DWORD>(left < kSourceStep ? left : kSourceStep);
      int64_t room = r->chunkSize;
      if (s->lookAheadOutput + room > r->loopPoint) room = r->loopPoint - s->lookAheadOutput;
      if (!ConvertStep(s->lookAheadStream, s->sourceData + s->lookAheadSourcePosition, length, s->lookAheadBuffer,
                       static_cast<DWORD>(room), &used, &made))
        return -1;
      s->lookAheadSourcePosition += used;
      s->lookAheadOutput += made;
    }
  }
  if (s->mainSourcePosition == s->sourceDataSize) return -1;
  const int64_t left = s->sourceDataSize - s->mainSourcePosition;
  const DWORD length = static_cast<DWORD>(left < kSourceStep ? left : kSourceStep);
  if (!ConvertStep(s->mainStream, s->sourceData + s->mainSourcePosition, length, r->chunkBuffer,
                   static_cast<DWORD>(r->chunkSize), &used, &made))
    return -1;
  r->validBytes = made;
  s->mainSourcePosition += used;
  if (made == 0) {
    r->validBytes = 0;
    s->mainSourcePosition = s->sourceDataSize;
    return -1;
  }
  return 0;
}

int SeekAcmConvert(SoundConvertRecord* r, int64_t sample) {
  auto* s = DecoderState<AcmConvertState>(r);
  const int64_t target = sample * r->outputFormat.nBlockAlign;
  if (target < r->outputPosition) {
    if (target < s->lookAheadOutput) {
      CloseStream(&s->mainStream);
      OpenStream(s, &r->outputFormat, &s->mainStream);
      ConvertSourceSeek(r, r->dataStart);
      s->mainSourcePosition = 0;
      r->validBytes = r->readOffset = r->outputPosition = 0;
    } else {
      HACMSTREAM old = s->mainStream;
      s->mainStream = s->lookAheadStream;
      s->mainSourcePosition = s->lookAheadSourcePosition;
      r->outputPosition = s->lookAheadOutput;
      r->validBytes = r->readOffset = 0;
      s->lookAheadStream = old;
      CloseStream(&s->lookAheadStream);
      OpenStream(s, &r->outputFormat, &s->lookAheadStream);
      s->lookAheadSourcePosition = 0;
      s->lookAheadOutput = 0;
    }
  }
  if (target <= r->outputPosition + r->validBytes) {
    const int64_t d = target - r->outputPosition;
    r->readOffset += d;
    r->validBytes -= d;
    r->outputPosition = target;
    return 0;
  }
  while (r->outputPosition + r->validBytes < target) {
    r->outputPosition += r->validBytes;
    r->validBytes = r->readOffset = 0;
    if (DecodeAcmChunk(r) < 0) {
      r->endFlag = 1;
      r->validBytes = 0;
      return 0;
    }
  }
  const int64_t d = target - r->outputPosition;
  r->validBytes -= d;
  r->readOffset += d;
  r->outputPosition = target;
  return 0;
}

int64_t GetAcmTotalBytes(SoundConvertRecord* r) {
  auto* s = DecoderState<AcmConvertState>(r);
  if (s->countedTotal != -1) return static_cast<int64_t>(r->outputFormat.nBlockAlign) * s->countedTotal;
  // No coded bytes give no output; the codecs refuse to size an empty source.
  if (s->sourceDataSize == 0) return 0;
  DWORD out = 0;
  if (Acm.streamSize(s->mainStream, static_cast<DWORD>(s->sourceDataSize), &out, ACM_STREAMSIZEF_SOURCE) != 0) return -1;
  return out;
}

int CloseAcmConvert(SoundConvertRecord* r) {
  FreeConverterState(DecoderState<AcmConvertState>(r));
  return 0;
}

// Shared with the MP3 reader: the format size the codecs want and the open's second half.
int AcmMaxFormatSize() {
  DWORD size = 32;
  Acm.metrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size);
  return static_cast<int>(size < sizeof(MPEGLAYER3WAVEFORMAT) ? sizeof(MPEGLAYER3WAVEFORMAT) : size);
}

int FinishAcmOpen(SoundConvertRecord* r, int64_t chunkSize) {
  auto* s = DecoderState<AcmConvertState>(r);
  if (FinishOpen(r, s, chunkSize) < 0) {
    FreeConverterState(s);
    return -1;
  }
  return 0;
}

int SuggestAcmOutput(SoundConvertRecord* r) { return SuggestOutput(r, DecoderState<AcmConvertState>(r)); }

void FreeAcmState(SoundConvertRecord* r) { FreeConverterState(DecoderState<AcmConvertState>(r)); }

bool AcmLoaded() { return Acm.module != nullptr; }

}  // namespace VaDed
