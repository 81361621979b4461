// Sounds that only the platform decodes: a Media Foundation source reader asked for PCM, fed by
// the library's own byte stream over the decoder run's stream.
#include "VdWinAPI.h"

#include <cstdio>
#include <cstring>

#include "VdBase.h"
#include "VdMemory.h"
#include "VdSoundConvertPlatform.h"
#include "VdSoundMfByteStream.h"
#include "VdWinAPI.h"

namespace VaDed {

// Shared with the platform movie player, which starts and ends Media Foundation through the same calls.
int MediaFoundationStarted = 0;

namespace {

constexpr DWORD kFirstAudio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
int MediaFoundationTried = 0;

template <typename T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

int64_t MeasureStream(SoundConvertRecord* r, bool keepPosition) {
  const int64_t here = keepPosition ? r->source.ops.tell(r->source.data) : 0;
  r->source.ops.seek(r->source.data, 0, SEEK_END);
  const int64_t size = r->source.ops.tell(r->source.data);
  r->source.ops.seek(r->source.data, here, SEEK_SET);
  return size;
}

bool FunctionsPresent() {
  EnsureWinApiBound();
  return WinApi.MFStartupFunc && WinApi.MFCreateMediaTypeFunc && WinApi.MFCreateWaveFormatExFromMFMediaTypeFunc &&
         WinApi.MFCreateAttributesFunc && WinApi.MFCreateAsyncResultFunc && WinApi.MFInvokeCallbackFunc &&
         WinApi.MFCreateSourceReaderFromByteStreamFunc && WinApi.CoTaskMemFreeFunc;
}

HRESULT SetReaderPosition(IMFSourceReader* reader, int64_t time) {
  PROPVARIANT v;
  PropVariantInit(&v);
  v.vt = VT_I8;
  v.hVal.QuadPart = time;
  return reader->SetCurrentPosition(GUID_NULL, v);
}

// Byte stream, reader, requested and current types; the wave format is handed out when asked for.
HRESULT BuildReader(SoundConvertRecord* r, MediaFoundationConvertState* s, int64_t size, WAVEFORMATEX** format) {
  s->byteStream = CreateSoundConvertMFByteStream(&r->source, size);
  if (!s->byteStream) return E_OUTOFMEMORY;
  HRESULT hr = StartByteStreamWorker(s->byteStream);
  if (SUCCEEDED(hr)) hr = WinApi.MFCreateSourceReaderFromByteStreamFunc(s->byteStream, nullptr, &s->reader);
  if (SUCCEEDED(hr)) hr = WinApi.MFCreateMediaTypeFunc(&s->partialType);
  if (SUCCEEDED(hr)) hr = s->partialType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  if (SUCCEEDED(hr)) hr = s->partialType->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  if (SUCCEEDED(hr)) hr = s->reader->SetCurrentMediaType(kFirstAudio, nullptr, s->partialType);
  if (SUCCEEDED(hr)) hr = s->reader->GetCurrentMediaType(kFirstAudio, &s->currentType);
  if (SUCCEEDED(hr)) hr = s->reader->SetStreamSelection(kFirstAudio, TRUE);
  WAVEFORMATEX* wave = nullptr;
  UINT32 waveSize = 0;
  if (SUCCEEDED(hr))
    hr = WinApi.MFCreateWaveFormatExFromMFMediaTypeFunc(s->currentType, &wave, &waveSize,
                                                        MFWaveFormatExConvertFlag_Normal);
  if (SUCCEEDED(hr) && format) *format = wave;
  else if (wave) WinApi.CoTaskMemFreeFunc(wave);
  return hr;
}

void ReleaseReader(MediaFoundationConvertState* s) {
  ReleaseAndClear(s->reader);
  ReleaseAndClear(s->currentType);
  ReleaseAndClear(s->partialType);
  if (s->byteStream) {
    s->byteStream->Close();
    s->byteStream->Release();
    s->byteStream = nullptr;
  }
}

}  // namespace

// Only the attempt that fails reports it: a start is not tried again, and a later open goes on
// as if Media Foundation had started, its own calls failing where the platform is not ready.
int StartMediaFoundationOnce() {
  if (MediaFoundationTried) return 0;
  MediaFoundationTried = 1;
  EnsureWinApiBound();
  if (WinApi.MFStartupFunc && SUCCEEDED(WinApi.MFStartupFunc(0x20070, MFSTARTUP_FULL))) MediaFoundationStarted = 1;
  return MediaFoundationStarted ? 0 : -1;
}

// A start that was tried is ended even when it failed: the platform then answers the end with an
// error of its own and nothing else changes.
int ShutdownMediaFoundation() {
  if (MediaFoundationTried && WinApi.MFShutdownFunc) WinApi.MFShutdownFunc();
  MediaFoundationStarted = 0;
  MediaFoundationTried = 0;
  return 0;
}

int OpenMediaFoundationConvert(SoundConvertRecord* r) {
  if (!FunctionsPresent()) return -1;
  const int64_t size = MeasureStream(r, true);
  auto* s = DecoderState<MediaFoundationConvertState>(r);
  std::memset(s, 0, sizeof(*s));
  if (StartMediaFoundationOnce() < 0) return -1;

  WAVEFORMATEX* wave = nullptr;
  IMFSample* sample = nullptr;
  HRESULT hr = BuildReader(r, s, size, &wave);
  if (SUCCEEDED(hr)) {
    DWORD stream = 0, flags = 0;
    LONGLONG time = 0;
    hr = s->reader->ReadSample(kFirstAudio, 0, &stream, &flags, &time, &sample);
    if (SUCCEEDED(hr) && (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED)) {
      ReleaseAndClear(s->currentType);
      WinApi.CoTaskMemFreeFunc(wave);
      wave = nullptr;
      UINT32 waveSize = 0;
      hr = s->reader->GetCurrentMediaType(kFirstAudio, &s->currentType);
      if (SUCCEEDED(hr))
        hr = WinApi.MFCreateWaveFormatExFromMFMediaTypeFunc(s->currentType, &wave, &waveSize,
                                                            MFWaveFormatExConvertFlag_Normal);
    }
  }
  if (SUCCEEDED(hr)) hr = SetReaderPosition(s->reader, 0);
  if (SUCCEEDED(hr)) {
    PROPVARIANT v;
    PropVariantInit(&v);
    hr = s->reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION, &v);
    if (SUCCEEDED(hr)) s->duration = static_cast<int64_t>(v.uhVal.QuadPart);
  }
  // Formats with no channels or sub-byte samples would give a block align of 0.
  if (SUCCEEDED(hr) && (wave->nChannels == 0 || wave->wBitsPerSample < 8 || wave->nSamplesPerSec == 0)) hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    s->sampleBufferCapacity = 4096;
    s->sampleBuffer = static_cast<uint8_t*>(TrackedAlloc(4096, __FILE__, __LINE__));
    if (!s->sampleBuffer) hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    ReleaseReader(s);
    TrackedFree(s->sampleBuffer);
    s->sampleBuffer = nullptr;
    if (wave) WinApi.CoTaskMemFreeFunc(wave);
    if (sample) sample->Release();
    return -1;
  }
  WAVEFORMATEX& out = r->outputFormat;
  SetPcmOutputFormat(&out, wave->nChannels, wave->nSamplesPerSec,
                     static_cast<WORD>(wave->wBitsPerSample / 8 * wave->nChannels), wave->wBitsPerSample);
  r->chunkSize = (4096 + out.nBlockAlign - 1) / out.nBlockAlign * out.nBlockAlign;
  r->dataSize = GetMediaFoundationTotalBytes(r);
  r->kind = SoundConvertKind_MediaFoundation;
  WinApi.CoTaskMemFreeFunc(wave);
  if (sample) sample->Release();
  return 0;
}

int64_t GetMediaFoundationTotalBytes(SoundConvertRecord* r) {
  const auto* s = DecoderState<MediaFoundationConvertState>(r);
  // The duration is cut to 100 ns, a little short of the last frame's end: counted in whole
  // frames, to the nearest, so that a whole decode never ends inside a frame.
  const int64_t align = r->outputFormat.nBlockAlign;
  if (s->duration <= 0) return 0;
  const uint64_t tenths = static_cast<uint64_t>(MulDivU64(r->outputFormat.nSamplesPerSec, static_cast<uint64_t>(s->duration), 1000000));
  return static_cast<int64_t>((tenths + 5) / 10) * align;
}

int DecodeMediaFoundationChunk(SoundConvertRecord* r) {
  auto* s = DecoderState<MediaFoundationConvertState>(r);
  const WAVEFORMATEX& f = r->outputFormat;
  if (s->offset == s->buffered) {
    IMFSample* sample = nullptr;
    for (;;) {
      if (sample) sample->Release();
      sample = nullptr;
      DWORD stream = 0, flags = 0;
      LONGLONG time = 0;
      // Each read may make its reader again once: a sample skipped after a remade reader is
      // followed by a read of its own.
      HRESULT hr = s->reader->ReadSample(kFirstAudio, 0, &stream, &flags, &time, &sample);
      if (FAILED(hr)) {
        // A reader that failed once is rebuilt over a fresh byte stream and put back in place.
        ReleaseReader(s);
        const int64_t size = MeasureStream(r, false);
        if (FAILED(BuildReader(r, s, size, nullptr))) return -1;
        const int64_t at = (r->outputPosition + r->validBytes) / f.nBlockAlign;
        // A reader that cannot be put back would start the sound over from its beginning.
        if (FAILED(SetReaderPosition(s->reader, MulDivU64(static_cast<uint64_t>(at), 10000000, f.nSamplesPerSec))))
          return -1;
        hr = s->reader->ReadSample(kFirstAudio, 0, &stream, &flags, &time, &sample);
        if (FAILED(hr)) return -1;
      }
      if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) continue;
      if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) || !sample) {
        if (sample) sample->Release();
        return -1;
      }
      const int64_t at = time >= 0 ? MulDivU64(static_cast<uint64_t>(time), f.nAvgBytesPerSec, 10000000)
                                   : -MulDivU64(static_cast<uint64_t>(-time), f.nAvgBytesPerSec, 10000000);
      if (at < r->outputPosition) continue;
      IMFMediaBuffer* buffer = nullptr;
      BYTE* data = nullptr;
      DWORD length = 0;
      if (FAILED(sample->ConvertToContiguousBuffer(&buffer)) || FAILED(buffer->Lock(&data, nullptr, &length)) ||
          length == 0) {
        if (data) buffer->Unlock();
        if (buffer) buffer->Release();
        sample->Release();
        return -1;
      }
      if (static_cast<DWORD>(s->sampleBufferCapacity) < length) {
        auto* bigger = static_cast<uint8_t*>(TrackedAlloc(length + 4096, __FILE__, __LINE__));
        if (!bigger) {
          buffer->Unlock();
          buffer->Release();
          sample->Release();
          return -1;
        }
        TrackedFree(s->sampleBuffer);
        s->sampleBuffer = bigger;
        s->sampleBufferCapacity = static_cast<int32_t>(length + 4096);
      }
      std::memcpy(s->sampleBuffer, data, length);
      s->buffered = static_cast<int32_t>(length);
      s->offset = 0;
      const HRESULT unlocked = buffer->Unlock();
      buffer->Release();
      sample->Release();
      if (FAILED(unlocked)) return -1;
      break;
    }
  }
  // Whole blocks, but never past the bytes the sample holds.
  int64_t n = s->buffered - s->offset;
  if (n > r->chunkSize) n = r->chunkSize;
  n = (n + f.nBlockAlign - 1) / f.nBlockAlign * f.nBlockAlign;
  if (n > s->buffered - s->offset) n = s->buffered - s->offset;
  std::memcpy(r->chunkBuffer, s->sampleBuffer + s->offset, static_cast<size_t>(n));
  s->offset += static_cast<int32_t>(n);
  r->validBytes = n;
  return 0;
}

int SeekMediaFoundationConvert(SoundConvertRecord* r, int64_t sample) {
  auto* s = DecoderState<MediaFoundationConvertState>(r);
  const WAVEFORMATEX& f = r->outputFormat;
  SetReaderPosition(s->reader, static_cast<int64_t>(static_cast<uint64_t>(sample) * 10000000ULL / f.nSamplesPerSec));
  s->buffered = s->offset = 0;
  r->validBytes = r->readOffset = 0;
  r->outputPosition = sample * f.nBlockAlign;
  return 0;
}

int CloseMediaFoundationConvert(SoundConvertRecord* r) {
  auto* s = DecoderState<MediaFoundationConvertState>(r);
  ReleaseReader(s);
  TrackedFree(s->sampleBuffer);
  s->sampleBuffer = nullptr;
  return 0;
}

}  // namespace VaDed
