// The platform decoders of the decoder runs: the Audio Compression Manager (compressed WAVE and
// raw MP3), MP3 decoded whole by a DirectShow graph, and the Media Foundation source reader. Each
// keeps its state in the record's decoder area.
#pragma once
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <cstdint>

#include "VdSoundConvert.h"

struct IMFSourceReader;
struct IMFMediaType;

namespace VaDed {

struct AcmConvertState {
  WAVEFORMATEX* sourceFormat;  // the WAVE format chunk, or a layer-3 format built from the first frame
  HACMSTREAM mainStream;
  HACMSTREAM lookAheadStream;  // converts ahead up to just before the loop point
  uint8_t* sourceData;         // the whole coded data
  int32_t sourceDataSize;
  int64_t mainSourcePosition;
  int64_t countedTotal;  // MP3: samples over all frames; -1 for a WAVE source
  int64_t lookAheadSourcePosition;
  int64_t lookAheadOutput;
  uint8_t* lookAheadBuffer;  // chunk size bytes; its content is thrown away
};

struct Mp3FrameInfo {
  uint8_t layer;    // 0 Layer I, 1 Layer II, 2 Layer III
  uint8_t version;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  uint8_t bitrateIndex;
  uint8_t sampleRateIndex;
  uint8_t padding;
  uint8_t channels;
  int32_t sampleRate;
  int32_t bitrate;  // kbit/s
  int32_t frameLength;
  int32_t samplesPerFrame;
};

struct Mp3PcmConvertState {
  uint8_t* pcm;  // null after a failed growth
  int32_t capacity;
  int32_t size;
  int32_t readOffset;
};

struct D_SoundConvertMFByteStream;

struct MediaFoundationConvertState {
  IMFSourceReader* reader;
  IMFMediaType* currentType;
  IMFMediaType* partialType;
  D_SoundConvertMFByteStream* byteStream;
  int64_t duration;  // 100-ns units
  int32_t sampleBufferCapacity;
  uint8_t* sampleBuffer;
  int32_t offset;
  int32_t buffered;
};

static_assert(sizeof(AcmConvertState) <= sizeof(SoundConvertRecord::decoderArea));
static_assert(sizeof(MediaFoundationConvertState) <= sizeof(SoundConvertRecord::decoderArea));

// The PCM form every platform decoder delivers; the average rate follows from the block.
inline void SetPcmOutputFormat(WAVEFORMATEX* out, WORD channels, DWORD rate, WORD blockAlign, WORD bits) {
  out->wFormatTag = WAVE_FORMAT_PCM;
  out->cbSize = 0;
  out->nChannels = channels;
  out->nSamplesPerSec = rate;
  out->nBlockAlign = blockAlign;
  out->wBitsPerSample = bits;
  out->nAvgBytesPerSec = static_cast<DWORD>(blockAlign) * rate;
}

template <typename State>
State* DecoderState(SoundConvertRecord* record) {
  return reinterpret_cast<State*>(record->decoderArea);
}

int LoadAcmFunctions();
int UnloadAcmFunctions();

// 0; -1 for an invalid header; -2 when the sync bits are missing.
int ParseMp3FrameHeader(const uint8_t header[4], Mp3FrameInfo* info);

// False for a RIFF WAVE whose format chunk no platform codec may be given (it claims extra bytes
// it does not hold, or describes MS-ADPCM blocks that cannot be decoded); true for anything else.
// Leaves the stream wherever it read to.
bool WaveFormatFitsCodecs(SoundConvertRecord* record);
int OpenAcmConvert(SoundConvertRecord* record);
int OpenMp3AcmConvert(SoundConvertRecord* record);
int DecodeAcmChunk(SoundConvertRecord* record);
int SeekAcmConvert(SoundConvertRecord* record, int64_t sample);
int64_t GetAcmTotalBytes(SoundConvertRecord* record);
int CloseAcmConvert(SoundConvertRecord* record);

int ConvertMp3WithDirectShow(SoundConvertRecord* record);
// The grabber's callback on the graph's streaming thread: appends the sample to the PCM image.
HRESULT AppendGrabbedSample(struct IMediaSample* sample, int64_t* start, int64_t* stop, BOOL typeChanged,
                            SoundConvertRecord* record);
int DecodeMp3PcmChunk(SoundConvertRecord* record);
int SeekMp3PcmConvert(SoundConvertRecord* record, int64_t sample);
int CloseMp3PcmConvert(SoundConvertRecord* record);

int OpenMediaFoundationConvert(SoundConvertRecord* record);
int DecodeMediaFoundationChunk(SoundConvertRecord* record);
int SeekMediaFoundationConvert(SoundConvertRecord* record, int64_t sample);
int64_t GetMediaFoundationTotalBytes(SoundConvertRecord* record);
int CloseMediaFoundationConvert(SoundConvertRecord* record);
// Starts Media Foundation once per process (shared with the movie player); -1 from the attempt
// that failed, 0 from every later call.
int StartMediaFoundationOnce();
// The movie module's end: shuts Media Foundation down when it was started.
int ShutdownMediaFoundation();


}  // namespace VaDed
