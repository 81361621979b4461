// Ogg Vorbis through vorbisfile and Ogg Opus through opusfile, both reading the decoder run's
// stream through callbacks. The stream belongs to the run's owner, so the close callbacks leave
// it open.
#include <cstring>
#include <new>

#include "RoRevUVor.h"
#include "VdMemory.h"
#include "VdSoundConvert.h"

namespace VaDed {

namespace {

size_t OggReadCallback(void* buffer, size_t size, size_t count, void* data) {
  if (!data) return static_cast<size_t>(-1);
  auto* s = static_cast<StreamSource*>(data);
  const int64_t got = s->ops.read(buffer, size, count, s->data);
  return got < 0 ? 0 : static_cast<size_t>(got);
}
int OggSeekCallback(void* data, ogg_int64_t offset, int origin) {
  if (!data) return -1;
  auto* s = static_cast<StreamSource*>(data);
  return s->ops.seek(s->data, offset, origin);
}
long OggTellCallback(void* data) {
  if (!data) return -1;
  auto* s = static_cast<StreamSource*>(data);
  return static_cast<long>(s->ops.tell(s->data));
}
int OggCloseCallback(void*) { return 0; }

int OpusReadCallback(void* data, unsigned char* buffer, int bytes) {
  if (!data) return -1;
  auto* s = static_cast<StreamSource*>(data);
  const int64_t got = s->ops.read(buffer, 1, static_cast<size_t>(bytes), s->data);
  return got < 0 ? -1 : static_cast<int>(got);
}
opus_int64 OpusTellCallback(void* data) {
  if (!data) return -1;
  auto* s = static_cast<StreamSource*>(data);
  return s->ops.tell(s->data);
}

VorbisConvertState*& VorbisOf(SoundConvertRecord* r) { return *reinterpret_cast<VorbisConvertState**>(r->decoderArea); }
OpusConvertState*& OpusOf(SoundConvertRecord* r) { return *reinterpret_cast<OpusConvertState**>(r->decoderArea); }

void SetPcmFormat(SoundConvertRecord* r, int channels, int rate, int bytesPerSample) {
  WAVEFORMATEX& f = r->outputFormat;
  std::memset(&f, 0, sizeof f);
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = static_cast<DWORD>(rate);
  f.wBitsPerSample = static_cast<WORD>(bytesPerSample * 8);
  f.nBlockAlign = static_cast<WORD>(channels * bytesPerSample);
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
}

// Holes in the data are skipped a bounded number of times per step; a run of them means the
// stream is damaged beyond use and the decode ends.
constexpr int kMaxHolesPerStep = 64;

// The movies' reader (the alternative reader flag) opens in two steps: the first only tests the
// headers, which is all a movie file without a Vorbis stream costs.
bool OpenVorbisFile(SoundConvertRecord* r, OggVorbis_File* file) {
  const ov_callbacks callbacks{OggReadCallback, OggSeekCallback, OggCloseCallback, OggTellCallback};
  if (!r->alternativeVorbisReader) return ov_open_callbacks(&r->source, file, nullptr, 0, callbacks) == 0;
  if (ov_test_callbacks(&r->source, file, nullptr, 0, callbacks) != 0) return false;
  if (ov_test_open(file) == 0) return true;
  ov_clear(file);
  return false;
}

// Both seeks leave the decoder's output empty at the asked sample, whatever the library made of it.
int RestartOutputAt(SoundConvertRecord* r, int64_t sample) {
  r->validBytes = 0;
  r->readOffset = 0;
  r->outputPosition = sample * r->outputFormat.nBlockAlign;
  return 0;
}

// Frees a decoder state, letting its library go first when the state holds an open stream.
template <typename State, typename CloseLibrary>
void CloseOggState(State*& state, CloseLibrary closeLibrary) {
  if (state && state->opened) closeLibrary(state);
  TrackedFree(state);
  state = nullptr;
}

}  // namespace

int OpenVorbisConvert(SoundConvertRecord* r) {
  auto* state = static_cast<VorbisConvertState*>(TrackedAllocZeroed(sizeof(VorbisConvertState), __FILE__, __LINE__));
  if (!state) return -1;
  if (!OpenVorbisFile(r, &state->file)) {
    TrackedFree(state);
    return -1;
  }
  state->opened = 1;
  const vorbis_info* info = ov_info(&state->file, -1);
  const vorbis_comment* comment = ov_comment(&state->file, -1);
  const int64_t total = ov_pcm_total(&state->file, -1);
  if (!info || info->channels <= 0 || info->rate <= 0 || total < 0) {
    ov_clear(&state->file);
    TrackedFree(state);
    return -1;
  }
  state->loopStart = state->loopEnd = -1;
  if (comment && comment->comments > 0)
    ParseVorbisLoopTags(comment->user_comments, comment->comment_lengths, comment->comments, total,
                        &state->loopStart, &state->loopEnd);
  state->wordSize = r->oggBytesPerSample == 1 ? 1 : 2;
  SetPcmFormat(r, info->channels, static_cast<int>(info->rate), state->wordSize);
  VorbisOf(r) = state;
  r->chunkSize = 4096;
  r->kind = SoundConvertKind_OggVorbis;
  r->dataSize = GetVorbisTotalBytes(r);
  return 0;
}

int OpenOpusConvert(SoundConvertRecord* r) {
  auto* state = static_cast<OpusConvertState*>(TrackedAllocZeroed(sizeof(OpusConvertState), __FILE__, __LINE__));
  if (!state) return -1;
  const OpusFileCallbacks callbacks{OpusReadCallback, OggSeekCallback, OpusTellCallback, OggCloseCallback};
  state->file = op_open_callbacks(&r->source, &callbacks, nullptr, 0, nullptr);
  const OpusHead* head = state->file ? op_head(state->file, -1) : nullptr;
  if (!head || head->channel_count <= 0 || op_pcm_total(state->file, -1) < 0) {
    if (state->file) op_free(state->file);
    TrackedFree(state);
    return -1;
  }
  state->opened = 1;
  SetPcmFormat(r, head->channel_count, 48000, 2);
  state->bytesPerFrame = r->outputFormat.nBlockAlign;
  OpusOf(r) = state;
  r->chunkSize = 4096;
  r->kind = SoundConvertKind_OggOpus;
  r->dataSize = GetOpusTotalBytes(r);
  return 0;
}

int DecodeVorbisChunk(SoundConvertRecord* r) {
  VorbisConvertState* state = VorbisOf(r);
  for (int holes = 0; holes < kMaxHolesPerStep; ++holes) {
    int section = 0;
    const long got = ov_read(&state->file, reinterpret_cast<char*>(r->chunkBuffer), static_cast<int>(r->chunkSize), 0,
                             state->wordSize, state->wordSize != 1, &section);
    if (got > 0) {
      r->validBytes = got;
      return 0;
    }
    // A hole is a skip in the data: read on. Anything else negative is a damaged stream.
    if (got != OV_HOLE) return -1;
  }
  return -1;
}

int DecodeOpusChunk(SoundConvertRecord* r) {
  OpusConvertState* state = OpusOf(r);
  const int got = op_read(state->file, reinterpret_cast<opus_int16*>(r->chunkBuffer),
                          static_cast<int>(r->chunkSize / state->bytesPerFrame), nullptr);
  if (got <= 0) return -1;
  r->validBytes = static_cast<int64_t>(got) * state->bytesPerFrame;
  return 0;
}

int SeekVorbisConvert(SoundConvertRecord* r, int64_t sample) {
  ov_pcm_seek(&VorbisOf(r)->file, sample);
  return RestartOutputAt(r, sample);
}

int SeekOpusConvert(SoundConvertRecord* r, int64_t sample) {
  op_pcm_seek(OpusOf(r)->file, sample);
  return RestartOutputAt(r, sample);
}

int64_t GetVorbisTotalBytes(SoundConvertRecord* r) {
  VorbisConvertState* state = VorbisOf(r);
  return ov_pcm_total(&state->file, -1) * state->wordSize * r->outputFormat.nChannels;
}

int64_t GetOpusTotalBytes(SoundConvertRecord* r) {
  OpusConvertState* state = OpusOf(r);
  return op_pcm_total(state->file, -1) * state->bytesPerFrame;
}

int ReadVorbisLoopArea(SoundConvertRecord* r, int64_t* loopStart, int64_t* loopEnd) {
  const VorbisConvertState* state = VorbisOf(r);
  if (state->loopStart < 0 || state->loopEnd < 0) return -1;
  *loopStart = state->loopStart;
  *loopEnd = state->loopEnd;
  return 0;
}

int CloseVorbisConvert(SoundConvertRecord* r) {
  CloseOggState(VorbisOf(r), [](VorbisConvertState* s) { ov_clear(&s->file); });
  return 0;
}

int CloseOpusConvert(SoundConvertRecord* r) {
  CloseOggState(OpusOf(r), [](OpusConvertState* s) { op_free(s->file); });
  return 0;
}

}  // namespace VaDed
