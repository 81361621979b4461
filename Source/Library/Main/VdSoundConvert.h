// Decoder runs: a record opened over a stream that delivers PCM chunk by chunk, seeks by sample
// and reports its totals and loop area. The RIFF WAVE / RF64 decoder lives here; Ogg Vorbis and
// Ogg Opus in RoRevUVor.
#pragma once
#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <cstdio>

#include "VdFile.h"

namespace VaDed {

enum SoundConvertKind : int32_t {
  SoundConvertKind_Wave = 0,
  SoundConvertKind_OggVorbis = 1,
  SoundConvertKind_OggOpus = 2,
  SoundConvertKind_Acm = 3,
  SoundConvertKind_DirectShowMp3 = 4,
  SoundConvertKind_MediaFoundation = 5,
};

// Bits of the decoder skip mask: a set bit leaves that decoder out.
constexpr int DecoderSkip_Wave = 0x01;
constexpr int DecoderSkip_OggVorbis = 0x02;
constexpr int DecoderSkip_OggOpus = 0x04;
constexpr int DecoderSkip_AcmWave = 0x08;
constexpr int DecoderSkip_AcmMp3 = 0x10;
constexpr int DecoderSkip_DirectShowMp3 = 0x20;
constexpr int DecoderSkip_MediaFoundation = 0x40;

struct WaveConvertState {
  uint8_t* floatBuffer;  // raw IEEE float bytes of one step; null for PCM sources
  int64_t floatBufferSize;
  int64_t loopStart;  // first "smpl" loop, -1 when none
  int64_t loopEnd;
  WAVEFORMATEX sourceFormat;
};

struct SoundConvertRecord {
  int32_t initialised;
  int32_t endFlag;
  int32_t kind;
  StreamSource source;
  int64_t formatChunkPosition;
  int64_t formatChunkSize;
  int64_t dataStart;
  int64_t dataSize;
  WAVEFORMATEX outputFormat;
  alignas(8) uint8_t decoderArea[1024];
  uint8_t* chunkBuffer;
  int64_t chunkSize;
  int64_t validBytes;
  int64_t readOffset;
  int64_t outputPosition;
  int64_t loopPoint;
  int32_t oggBytesPerSample;
  int32_t alternativeVorbisReader;
};

// Seeks, tells and reads of a converter's source stream; a read answers whether all n bytes came.
inline int ConvertSourceSeek(SoundConvertRecord* r, int64_t offset, int origin = SEEK_SET) {
  return r->source.ops.seek(r->source.data, offset, origin);
}
inline int64_t ConvertSourceTell(SoundConvertRecord* r) { return r->source.ops.tell(r->source.data); }
inline bool ConvertSourceReadAll(SoundConvertRecord* r, void* buffer, size_t n) {
  return r->source.ops.read(buffer, 1, n, r->source.data) == static_cast<int64_t>(n);
}

int OpenSoundConvert(SoundConvertRecord* record, const StreamSource* source, int skipMask, int oggBytesPerSample,
                     int alternativeVorbisReader);
uint32_t ReadSoundConvert(SoundConvertRecord* record, void* destination, uint32_t count);
int SeekSoundConvert(SoundConvertRecord* record, int64_t sample);
int SetSoundConvertLoopPoint(SoundConvertRecord* record, int64_t sample);
int ReadConvertLoopArea(SoundConvertRecord* record, int64_t* loopStart, int64_t* loopEnd);
int64_t GetSoundConvertTotalBytes(SoundConvertRecord* record);
int GetSoundConvertFormat(SoundConvertRecord* record, WAVEFORMATEX* format);
int IsSoundConvertEnd(SoundConvertRecord* record);
// The block comes from TrackedAlloc; the caller frees it with TrackedFree.
int DecodeWholeSound(SoundConvertRecord* record, WAVEFORMATEX* format, void** buffer, int64_t* byteCount);
int CloseSoundConvert(SoundConvertRecord* record);

// Bytes the record's stream holds from the position to its end (the stream's place is kept). A
// header's size claim is bounded by it, so a few bytes never make a decoder ask for gigabytes.
int64_t StreamBytesAfter(SoundConvertRecord* record, int64_t position);

int InitSoundConvertPlatform();
int TermSoundConvertPlatform();

// Per-kind steps of the WAVE decoder.
int OpenWaveConvert(SoundConvertRecord* record);
int DecodeWaveChunk(SoundConvertRecord* record);
int SeekWaveConvert(SoundConvertRecord* record, int64_t sample);
int64_t GetWaveConvertTotalBytes(SoundConvertRecord* record);
int CloseWaveConvert(SoundConvertRecord* record);

// Per-kind steps of the Ogg decoders (RoRevUVorOgg.cpp).
int OpenVorbisConvert(SoundConvertRecord* record);
int DecodeVorbisChunk(SoundConvertRecord* record);
int SeekVorbisConvert(SoundConvertRecord* record, int64_t sample);
int64_t GetVorbisTotalBytes(SoundConvertRecord* record);
int ReadVorbisLoopArea(SoundConvertRecord* record, int64_t* loopStart, int64_t* loopEnd);
int CloseVorbisConvert(SoundConvertRecord* record);
int OpenOpusConvert(SoundConvertRecord* record);
int DecodeOpusChunk(SoundConvertRecord* record);
int SeekOpusConvert(SoundConvertRecord* record, int64_t sample);
int64_t GetOpusTotalBytes(SoundConvertRecord* record);
int CloseOpusConvert(SoundConvertRecord* record);

// Platform decoders (ACM, DirectShow, Media Foundation), tried in that order after the built-in
// ones; the other steps dispatch by kind (3 to 5) and give -1 (decode, seek) or 0 (total, close)
// for any other kind.
int OpenPlatformSoundConvert(SoundConvertRecord* record, int skipMask);
int DecodePlatformChunk(SoundConvertRecord* record);
int SeekPlatformConvert(SoundConvertRecord* record, int64_t sample);
int64_t GetPlatformTotalBytes(SoundConvertRecord* record);
int ClosePlatformConvert(SoundConvertRecord* record);

}  // namespace VaDed
