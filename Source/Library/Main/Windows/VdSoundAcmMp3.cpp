// Raw MP3 streams through the Audio Compression Manager: the ID3 tags are stepped over, the frames
// walked to count the samples and to find the first frame of the stream's highest sample rate,
// and a layer-3 wave format built from that frame is offered to the codecs.
#include <cstdio>
#include <cstring>

#include "VdMemory.h"
#include "VdSoundConvertPlatform.h"

namespace VaDed {

// Opens a raw MP3 stream for the ACM codecs. OpenMp3AcmConvert finds where the audio lies between
// the tags and runs WalkFrames twice over it: pass 0 learns the highest sample rate, pass 1 looks
// for the first frame that has it, and both read headers through ParseMp3FrameHeader. The passes
// share one WalkResult, so their order matters. The format built from the chosen frame is stored
// in the AcmConvertState before SuggestAcmOutput and FinishAcmOpen are called.
int AcmMaxFormatSize();
int SuggestAcmOutput(SoundConvertRecord* r);
int FinishAcmOpen(SoundConvertRecord* r, int64_t chunkSize);
void FreeAcmState(SoundConvertRecord* r);

namespace {

// kbit/s by [MPEG-1 or not][layer][index].
constexpr uint16_t kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
// Indexed by the version number of Mp3FrameInfo, not by the header's own version bits.
constexpr int32_t kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

struct WalkResult {
  int64_t firstFramePosition = -1;
  uint8_t firstHeader[4]{};
  Mp3FrameInfo first{};
  int64_t end = 0;
  // Found by pass 0 and read at the start of pass 1.
  int32_t highestRate = 0;
};

// One pass of the frame walk; -1 refuses the stream.
int WalkFrames(SoundConvertRecord* r, AcmConvertState* s, int64_t audioStart, int64_t limit, int pass,
               WalkResult* w) {
  ConvertSourceSeek(r, audioStart);
  // The count restarts with each pass, so the total that remains is that of pass 1.
  s->countedTotal = 0;
  w->firstFramePosition = -1;
  const int32_t wantedRate = w->highestRate;
  for (;;) {
    uint8_t h[4];
    bool synced = false;
    while (!synced) {
      // Running out of bytes ends the walk normally: the result is 0 and the totals gathered so
      // far stand.
      if (!ConvertSourceReadAll(r, h, 1)) return 0;
      if (h[0] != 0xFF) continue;
      if (!ConvertSourceReadAll(r, h + 1, 1)) return 0;
      synced = (h[1] & 0xE0) == 0xE0;
    }
    if (!ConvertSourceReadAll(r, h + 2, 2)) return 0;
    Mp3FrameInfo info;
    // A frame shorter than its own header would keep the walk in place.
    if (ParseMp3FrameHeader(h, &info) != 0 || info.frameLength < 4) return -1;
    const int64_t position = ConvertSourceTell(r);
    if (w->firstFramePosition < 0) {
      // Pass 1 steps over slower frames until the wanted rate turns up, then refuses a change of
      // rate or channels. A 22050 Hz lead-in before 44100 Hz frames is accepted; the reverse order
      // is refused.
      if (pass == 0 || info.sampleRate == wantedRate) {
        w->firstFramePosition = position - 4;
        std::memcpy(w->firstHeader, h, 4);
        w->first = info;
      }
    } else if (pass == 1 && (info.channels != w->first.channels || info.sampleRate != w->first.sampleRate)) {
      return -1;
    }
    if (pass == 0 && info.sampleRate > w->highestRate) w->highestRate = info.sampleRate;
    s->countedTotal += info.samplesPerFrame;
    // The position is already behind the four header bytes, hence the minus 4. A frame that
    // reaches the limit is still counted but ends the walk, with the end cut to the limit so that
    // a trailing tag stays out of the data size.
    const int64_t end = position + info.frameLength - 4;
    if (end < limit) {
      ConvertSourceSeek(r, info.frameLength - 4, SEEK_CUR);
      w->end = end;
      continue;
    }
    w->end = end < limit ? end : limit;
    return 0;
  }
}

}  // namespace

int ParseMp3FrameHeader(const uint8_t h[4], Mp3FrameInfo* info) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return -2;
  static constexpr int kVersions[4] = {2, -1, 1, 0};
  const int version = kVersions[(h[1] >> 3) & 3];
  const int layer = 3 - ((h[1] >> 1) & 3);
  if (version < 0 || layer > 2) return -1;
  const int bitrateIndex = h[2] >> 4;
  const int rateIndex = (h[2] >> 2) & 3;
  if (bitrateIndex == 15 || rateIndex == 3) return -1;
  info->version = static_cast<uint8_t>(version);
  info->layer = static_cast<uint8_t>(layer);
  info->bitrateIndex = static_cast<uint8_t>(bitrateIndex);
  info->sampleRateIndex = static_cast<uint8_t>(rateIndex);
  info->padding = (h[2] >> 1) & 1;
  info->channels = (h[3] >> 6) == 3 ? 1 : 2;
  // Index 0 yields a bitrate of 0, so a Layer III frame comes out 0 or 1 bytes long and WalkFrames
  // refuses it.
  info->bitrate = kBitrates[version == 0 ? 0 : 1][layer][bitrateIndex];
  info->sampleRate = kRates[version][rateIndex];
  const uint32_t bitrate = static_cast<uint32_t>(info->bitrate);
  const uint32_t rate = static_cast<uint32_t>(info->sampleRate);
  if (layer == 0) {
    info->samplesPerFrame = 384;
    info->frameLength = static_cast<int32_t>((12000u * bitrate / rate + info->padding) * 4);
  } else if (layer == 2 && version != 0) {
    // MPEG-2 and 2.5 Layer III frames hold one granule: half the samples and half the bytes.
    info->samplesPerFrame = 576;
    info->frameLength = static_cast<int32_t>(72000u * bitrate / rate + info->padding);
  } else {
    info->samplesPerFrame = 1152;
    // 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with padding.
    info->frameLength = static_cast<int32_t>(144000u * bitrate / rate + info->padding);
  }
  return 0;
}

int OpenMp3AcmConvert(SoundConvertRecord* r) {
  auto* s = DecoderState<AcmConvertState>(r);
  std::memset(s, 0, sizeof(*s));
  ConvertSourceSeek(r, 0, SEEK_END);
  const int64_t fileSize = ConvertSourceTell(r);
  ConvertSourceSeek(r, 0);

  int64_t audioStart = 0;
  uint8_t id3[10];
  if (ConvertSourceReadAll(r, id3, 3) && std::memcmp(id3, "ID3", 3) == 0 && ConvertSourceReadAll(r, id3 + 3, 7)) {
    // The tag size has seven bits per byte and leaves out the ten-byte header: bytes 0, 0, 2, 1
    // give 257, so the audio starts at 267.
    audioStart = id3[6] * 2097152LL + id3[7] * 16384 + id3[8] * 128 + id3[9] + 10;
    // A version 4 tag may end in a ten-byte footer that its size does not include either.
    if (id3[3] == 4 && (id3[5] & 0x10)) audioStart += 10;
  }
  int64_t tagSize = 0;
  // An ID3v1 tag fills the last 128 bytes; the size test keeps the seek from going before the
  // start.
  if (fileSize > 128) {
    uint8_t tag[3];
    ConvertSourceSeek(r, fileSize - 128);
    if (ConvertSourceReadAll(r, tag, 3) && std::memcmp(tag, "TAG", 3) == 0) tagSize = 128;
  }
  WalkResult w;
  for (int pass = 0; pass < 2; ++pass)
    if (WalkFrames(r, s, audioStart, fileSize - tagSize, pass, &w) < 0) return -1;
  if (w.firstFramePosition < 0) return -1;
  uint8_t h[4];
  Mp3FrameInfo info;
  ConvertSourceSeek(r, w.firstFramePosition);
  if (!ConvertSourceReadAll(r, h, 4) || ParseMp3FrameHeader(h, &info) != 0) return -1;

  const int formatSize = AcmMaxFormatSize();
  auto* f = static_cast<MPEGLAYER3WAVEFORMAT*>(TrackedAllocZeroed(static_cast<size_t>(formatSize), __FILE__, __LINE__));
  if (!f) return -1;
  f->wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  f->wfx.nChannels = info.channels;
  f->wfx.nSamplesPerSec = static_cast<DWORD>(info.sampleRate);
  f->wfx.nAvgBytesPerSec = static_cast<DWORD>(info.bitrate) * 1000 / 8;
  f->wfx.nBlockAlign = 1;
  f->wfx.wBitsPerSample = 0;
  f->wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  f->wID = MPEGLAYER3_ID_MPEG;
  f->fdwFlags = info.padding;
  f->nBlockSize = static_cast<WORD>(info.frameLength);
  f->nFramesPerBlock = 1;
  f->nCodecDelay = 700;
  s->sourceFormat = &f->wfx;

  r->dataStart = w.firstFramePosition;
  r->dataSize = w.end - w.firstFramePosition;
  if (SuggestAcmOutput(r) < 0) {
    FreeAcmState(r);
    return -1;
  }
  // The chunk is one and a third seconds of output: 176400 bytes per second give 235200.
  return FinishAcmOpen(r, static_cast<uint32_t>(r->outputFormat.nAvgBytesPerSec) * 4u / 3u);
}

}  // namespace VaDed
