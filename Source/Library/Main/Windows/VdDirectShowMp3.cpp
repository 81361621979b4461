// MP3 that no compression-manager codec takes, decoded whole by a DirectShow graph: the file image
// goes in through the library's memory reader, every PCM sample comes out through its sample
// grabber into one growing PCM image, and decoding steps only copy from that image.
#include <cstring>

#include "VdMemory.h"
#include "VdSoundConvertPlatform.h"

namespace VaDed {

int ConvertMp3WithDirectShow(SoundConvertRecord*) { return -1; }

int DecodeMp3PcmChunk(SoundConvertRecord* r) {
  auto* s = DecoderState<Mp3PcmConvertState>(r);
  if (!s->pcm || s->readOffset >= s->size) return -1;
  int64_t n = s->size - s->readOffset;
  if (n > r->chunkSize) n = r->chunkSize;
  std::memcpy(r->chunkBuffer, s->pcm + s->readOffset, static_cast<size_t>(n));
  r->validBytes = n;
  s->readOffset += static_cast<int32_t>(n);
  return 0;
}

int SeekMp3PcmConvert(SoundConvertRecord* r, int64_t sample) {
  auto* s = DecoderState<Mp3PcmConvertState>(r);
  const int64_t target = sample * r->outputFormat.nBlockAlign;
  r->outputPosition = target;
  r->validBytes = r->readOffset = 0;
  // Past the collected PCM the next step reports the end.
  s->readOffset = target > s->size ? s->size : static_cast<int32_t>(target);
  return 0;
}

int CloseMp3PcmConvert(SoundConvertRecord* r) {
  auto* s = DecoderState<Mp3PcmConvertState>(r);
  TrackedFree(s->pcm);
  std::memset(s, 0, sizeof(*s));
  return 0;
}

}  // namespace VaDed
