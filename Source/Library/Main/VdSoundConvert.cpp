/*
 * Runs one decoder over a stream and hands out its PCM in pieces of whatever size the caller asks
 * for. Opening offers the stream to one decoder after another until one accepts it, and the later
 * steps are dispatched by record->kind. A decode step refills chunkBuffer and validBytes; reading
 * drains them through readOffset and counts the bytes handed out in outputPosition, which seeking
 * compares with its target. Closing releases the chunk buffer and the decoder's own state; the
 * stream's close is left to the caller.
 */
#include "VdSoundConvert.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "VdMemory.h"

namespace VaDed {

namespace {

int DecodeChunk(SoundConvertRecord* r) {
  switch (r->kind) {
    case SoundConvertKind_Wave: return DecodeWaveChunk(r);
    case SoundConvertKind_OggVorbis: return DecodeVorbisChunk(r);
    case SoundConvertKind_OggOpus: return DecodeOpusChunk(r);
    default: return DecodePlatformChunk(r);
  }
}

void CloseDecoder(SoundConvertRecord* r) {
  switch (r->kind) {
    case SoundConvertKind_Wave: CloseWaveConvert(r); break;
    case SoundConvertKind_OggVorbis: CloseVorbisConvert(r); break;
    case SoundConvertKind_OggOpus: CloseOpusConvert(r); break;
    default: ClosePlatformConvert(r); break;
  }
}

}  // namespace

// Measured by seeking to the end and back. With 1000 bytes in the stream, position 44 gives 956,
// and a position past the end gives 0 rather than a negative count.
int64_t StreamBytesAfter(SoundConvertRecord* record, int64_t position) {
  const int64_t here = record->source.ops.tell(record->source.data);
  if (record->source.ops.seek(record->source.data, 0, SEEK_END) < 0) return 0;
  const int64_t end = record->source.ops.tell(record->source.data);
  ConvertSourceSeek(record, here);
  return end > position ? end - position : 0;
}

// The source is copied into the record, but what its data pointer refers to must outlive the run.
// A skipMask of 0x03 leaves out WAVE and Ogg Vorbis, so Ogg Opus is tried first.
int OpenSoundConvert(SoundConvertRecord* record, const StreamSource* source, int skipMask, int oggBytesPerSample,
                     int alternativeVorbisReader) {
  record->oggBytesPerSample = oggBytesPerSample;
  record->alternativeVorbisReader = alternativeVorbisReader;
  record->source = *source;
  record->loopPoint = 0;
  ConvertSourceSeek(record, 0);

  int opened = -1;
  if (!(skipMask & DecoderSkip_Wave)) {
    opened = OpenWaveConvert(record);
    // A refused attempt has already consumed bytes, at least the 12-byte file header here, so the
    // next decoder has to start from 0 again.
    if (opened < 0) ConvertSourceSeek(record, 0);
  }
  if (opened < 0 && !(skipMask & DecoderSkip_OggVorbis)) {
    opened = OpenVorbisConvert(record);
    if (opened < 0) ConvertSourceSeek(record, 0);
  }
  if (opened < 0 && !(skipMask & DecoderSkip_OggOpus)) {
    opened = OpenOpusConvert(record);
    if (opened < 0) ConvertSourceSeek(record, 0);
  }
  if (opened < 0) opened = OpenPlatformSoundConvert(record, skipMask);
  if (opened < 0) return -1;

  record->initialised = 0;
  record->endFlag = 0;
  record->chunkBuffer = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(record->chunkSize), __FILE__, __LINE__));
  if (!record->chunkBuffer) {
    // The decoder may already hold memory, such as the WAVE float buffer, and CloseSoundConvert
    // would refuse this record because initialised is still 0.
    CloseDecoder(record);
    return -1;
  }
  record->validBytes = 0;
  record->readOffset = 0;
  record->outputPosition = 0;
  record->initialised = 1;
  return 0;
}

// Gives fewer than count bytes only when decoding ends. With chunks of 176400 bytes, a request for
// 200000 takes one whole chunk and 23600 bytes of the next, and the 152800 left over wait at
// readOffset for the following call.
uint32_t ReadSoundConvert(SoundConvertRecord* record, void* destination, uint32_t count) {
  if (!record->initialised || record->endFlag || count == 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t delivered = 0;
  for (;;) {
    if (record->validBytes == 0) {
      record->readOffset = 0;
      if (DecodeChunk(record) < 0) {
        // The end of the data and a decoding error look the same here: what was gathered is still
        // returned, and later reads give 0 until a seek clears the flag.
        record->endFlag = 1;
        return delivered;
      }
      continue;
    }
    uint32_t n = static_cast<uint32_t>(record->validBytes);
    if (n > count) n = count;
    std::memcpy(out + delivered, record->chunkBuffer + record->readOffset, n);
    record->validBytes -= n;
    record->readOffset += n;
    record->outputPosition += n;
    delivered += n;
    count -= n;
    if (count == 0) return delivered;
  }
}

int SeekSoundConvert(SoundConvertRecord* record, int64_t sample) {
  const int64_t target = sample * record->outputFormat.nBlockAlign;
  const int64_t distance = target - record->outputPosition;
  // A target within 15 bytes of the current output position counts as reached, and nothing is
  // changed, endFlag included. With 4-byte frames a move of 3 frames (12 bytes) is skipped and one
  // of 4 frames (16 bytes) is carried out.
  if (distance >= -15 && distance <= 15) return 0;
  int result = -1;
  switch (record->kind) {
    case SoundConvertKind_Wave: result = SeekWaveConvert(record, sample); break;
    case SoundConvertKind_OggVorbis: result = SeekVorbisConvert(record, sample); break;
    case SoundConvertKind_OggOpus: result = SeekOpusConvert(record, sample); break;
    default: result = SeekPlatformConvert(record, sample); break;
  }
  record->endFlag = 0;
  return result;
}

int SetSoundConvertLoopPoint(SoundConvertRecord* record, int64_t sample) {
  record->loopPoint = sample * record->outputFormat.nBlockAlign;
  return 0;
}

int ReadConvertLoopArea(SoundConvertRecord* record, int64_t* loopStart, int64_t* loopEnd) {
  if (loopStart) *loopStart = -1;
  if (loopEnd) *loopEnd = -1;
  int64_t start = -1, end = -1;
  if (record->kind == SoundConvertKind_Wave) {
    const auto* state = reinterpret_cast<const WaveConvertState*>(record->decoderArea);
    start = state->loopStart;
    end = state->loopEnd;
  } else if (record->kind == SoundConvertKind_OggVorbis) {
    if (ReadVorbisLoopArea(record, &start, &end) < 0) return -1;
  } else {
    return -1;
  }
  // Half an area counts as none. Both outputs were set to -1 at the start, so a caller that
  // ignores the result still sees that there is no loop.
  if (start < 0 || end < 0) return -1;
  if (loopStart) *loopStart = start;
  if (loopEnd) *loopEnd = end;
  return 0;
}

int64_t GetSoundConvertTotalBytes(SoundConvertRecord* record) {
  switch (record->kind) {
    case SoundConvertKind_Wave: return GetWaveConvertTotalBytes(record);
    case SoundConvertKind_OggVorbis: return GetVorbisTotalBytes(record);
    case SoundConvertKind_OggOpus: return GetOpusTotalBytes(record);
    case SoundConvertKind_Acm:
    case SoundConvertKind_DirectShowMp3:
    case SoundConvertKind_MediaFoundation: return GetPlatformTotalBytes(record);
    default: return -1;
  }
}

int GetSoundConvertFormat(SoundConvertRecord* record, WAVEFORMATEX* format) {
  *format = record->outputFormat;
  return 0;
}

int IsSoundConvertEnd(SoundConvertRecord* record) { return record->endFlag; }

int DecodeWholeSound(SoundConvertRecord* record, WAVEFORMATEX* format, void** buffer, int64_t* byteCount) {
  const int64_t total = GetSoundConvertTotalBytes(record);
  // A whole the address space cannot hold (a 32-bit build) is refused as a failed allocation.
  if (total < 0 || static_cast<uint64_t>(total) > SIZE_MAX) return -1;
  // An empty sound still gets a block of one byte, so success always hands over a block to free.
  auto* block = static_cast<uint8_t*>(TrackedAlloc(total > 0 ? static_cast<size_t>(total) : 1, __FILE__, __LINE__));
  if (!block) return -1;
  SeekSoundConvert(record, 0);
  int64_t got = 0;
  const auto* state = reinterpret_cast<const WaveConvertState*>(record->decoderArea);
  if (record->kind == SoundConvertKind_Wave && state->sourceFormat.wFormatTag == WAVE_FORMAT_PCM) {
    // The stream stands at the data start already. A truncated data chunk delivers what is there,
    // in whole frames; the rest of the block is never reported.
    ConvertSourceSeek(record, record->dataStart);
    // Source and output format agree for integer PCM, so the bytes go straight into the block
    // without passing through chunkBuffer.
    got = record->source.ops.read(block, 1, static_cast<size_t>(total), record->source.data);
    if (got < 0) got = 0;
    got -= got % record->outputFormat.nBlockAlign;
    // The run stands where the read left the stream, so a later seek to the start is not taken
    // for a seek to where it already is.
    record->validBytes = 0;
    record->readOffset = 0;
    record->outputPosition = got;
  } else {
    // The run hands out at most 2^32-1 bytes a call: a larger whole comes in such pieces.
    while (got < total) {
      const auto piece = static_cast<uint32_t>(std::min<int64_t>(total - got, 0xFFFFFFFF));
      const uint32_t delivered = ReadSoundConvert(record, block + got, piece);
      got += delivered;
      // A short piece means the run has ended. Without this stop, a total larger than what the
      // decoder delivers would loop forever on reads of 0 bytes.
      if (delivered < piece) break;
    }
  }
  *format = record->outputFormat;
  *buffer = block;
  *byteCount = got;
  return 0;
}

int CloseSoundConvert(SoundConvertRecord* record) {
  // A second close stops here, so the buffer and the decoder are not released twice.
  if (!record->initialised) return -1;
  TrackedFree(record->chunkBuffer);
  record->chunkBuffer = nullptr;
  CloseDecoder(record);
  record->initialised = 0;
  return 0;
}

}  // namespace VaDed
