// The platform decoders' share of the decoder runs: the order in which they are tried and the
// dispatch of their steps by kind.
#include <cstdio>

#include "VdSoundConvertPlatform.h"

namespace VaDed {

// Chooses a platform decoder for a stream and routes later work to it. OpenPlatformSoundConvert
// tries the decoders in a fixed order, rewinding after each failure, and the decode, seek, size
// and close calls then switch on the record's kind.
bool AcmLoaded();

namespace {
// Gates the two ACM decoders alone; DirectShow and Media Foundation are tried without it.
int PlatformStarted = 0;

// A failed attempt may leave the stream anywhere, and the next decoder must see it from the first
// byte.
void Rewind(SoundConvertRecord* r) { r->source.ops.seek(r->source.data, 0, SEEK_SET); }
}  // namespace

int InitSoundConvertPlatform() {
  if (PlatformStarted) return -1;
  // The flag stays 0 when loading fails, so the call can be repeated.
  if (LoadAcmFunctions() < 0) return -1;
  PlatformStarted = 1;
  return 0;
}

int TermSoundConvertPlatform() {
  if (!PlatformStarted) return -1;
  UnloadAcmFunctions();
  PlatformStarted = 0;
  return 0;
}

// Returns 0 from the first decoder that accepts the stream, or -1 with the stream rewound. Bits in
// skipMask leave single decoders out.
int OpenPlatformSoundConvert(SoundConvertRecord* record, int skipMask) {
  // The platform's codecs crash on some damaged WAVE formats: none of them is given one.
  const bool fits = WaveFormatFitsCodecs(record);
  Rewind(record);
  if (!fits) return -1;
  if (PlatformStarted && AcmLoaded()) {
    if (!(skipMask & DecoderSkip_AcmWave)) {
      if (OpenAcmConvert(record) == 0) return 0;
      Rewind(record);
    }
    if (!(skipMask & DecoderSkip_AcmMp3)) {
      if (OpenMp3AcmConvert(record) == 0) return 0;
      Rewind(record);
    }
  }
  if (!(skipMask & DecoderSkip_DirectShowMp3)) {
    if (ConvertMp3WithDirectShow(record) == 0) return 0;
    Rewind(record);
  }
  if (skipMask & DecoderSkip_MediaFoundation) return -1;
  if (OpenMediaFoundationConvert(record) == 0) return 0;
  Rewind(record);
  return -1;
}

int DecodePlatformChunk(SoundConvertRecord* record) {
  switch (record->kind) {
    case SoundConvertKind_Acm: return DecodeAcmChunk(record);
    case SoundConvertKind_DirectShowMp3: return DecodeMp3PcmChunk(record);
    case SoundConvertKind_MediaFoundation: return DecodeMediaFoundationChunk(record);
    default: return -1;
  }
}

int SeekPlatformConvert(SoundConvertRecord* record, int64_t sample) {
  switch (record->kind) {
    case SoundConvertKind_Acm: return SeekAcmConvert(record, sample);
    case SoundConvertKind_DirectShowMp3: return SeekMp3PcmConvert(record, sample);
    case SoundConvertKind_MediaFoundation: return SeekMediaFoundationConvert(record, sample);
    default: return -1;
  }
}

int64_t GetPlatformTotalBytes(SoundConvertRecord* record) {
  switch (record->kind) {
    case SoundConvertKind_Acm: return GetAcmTotalBytes(record);
    // The MP3 was decoded whole at opening, so its size is simply what the PCM image holds.
    case SoundConvertKind_DirectShowMp3: return DecoderState<Mp3PcmConvertState>(record)->size;
    case SoundConvertKind_MediaFoundation: return GetMediaFoundationTotalBytes(record);
    default: return 0;
  }
}

int ClosePlatformConvert(SoundConvertRecord* record) {
  switch (record->kind) {
    case SoundConvertKind_Acm: return CloseAcmConvert(record);
    case SoundConvertKind_DirectShowMp3: return CloseMp3PcmConvert(record);
    case SoundConvertKind_MediaFoundation: return CloseMediaFoundationConvert(record);
    // An unknown kind has nothing to close, so this counts as success, whereas decoding or seeking
    // it fails.
    default: return 0;
  }
}

}  // namespace VaDed
