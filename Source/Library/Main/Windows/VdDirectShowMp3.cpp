// MP3 that no compression-manager codec takes, decoded whole by a DirectShow graph: the file image
// goes in through the library's memory reader, every PCM sample comes out through its sample
// grabber into one growing PCM image, and decoding steps only copy from that image.

#include <cstring>

#include "VdDirectShowFilters.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdSoundConvertPlatform.h"
#include "VdSystemWin.h"
#include "VdWinAPI.h"

namespace VaDed {

namespace {

// Turns a whole compressed file into PCM before playback of it begins. ConvertMp3WithDirectShow
// loads the file, lets a graph build the decoding chain around a PCM-only grabber, swaps the
// renderer for the null one and runs to completion. Meanwhile AppendGrabbedSample collects the
// output in the state held by the record. Afterwards the graph is gone, and decoding and seeking
// work on that buffer alone until CloseMp3PcmConvert frees it.
constexpr int32_t kGrowStep = 1048576;
// The platform's null renderer (its header is not among the toolchain's).
const CLSID CLSID_NullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// Everything the conversion makes; the destructor releases what is left.
struct Mp3Graph {
  uint8_t* file = nullptr;
  D_CMemStream* stream = nullptr;
  D_CMemReader* reader = nullptr;
  IBaseFilter* nullRenderer = nullptr;
  IGraphBuilder* graph = nullptr;
  D_CSampleGrabber* grabber = nullptr;
  IMediaFilter* mediaFilter = nullptr;
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;
  ~Mp3Graph() {
    // Stopping comes first, so that no sample is still under way while the filters are released.
    if (control) control->Stop();
    if (events) events->Release();
    if (control) control->Release();
    if (mediaFilter) mediaFilter->Release();
    // The graph goes first: it holds the filters it was given.
    if (graph) graph->Release();
    if (grabber) grabber->Release();
    if (nullRenderer) nullRenderer->Release();
    if (reader) reader->Release();
    // The reader reads through the stream and the stream from the file image, so they go in the
    // order reader, stream, file.
    delete stream;
    TrackedFree(file);
  }
};

// Common exit for failures after the file has been read: logs, frees any PCM and clears the state,
// so later steps find no data. A running graph must be stopped and its callback removed before
// this, or a sample could still be written to the freed buffer.
int FailMp3(SoundConvertRecord* r, const wchar_t* message) {
  auto* s = DecoderState<Mp3PcmConvertState>(r);
  // The message is written as it stands, without a line end of its own.
  LogAddLineWide(message);
  TrackedFree(s->pcm);
  std::memset(s, 0, sizeof(*s));
  return -1;
}

// The renderer the graph chose: a filter with no output pin and a connected input pin (whichever
// of its input pins that is).
IBaseFilter* FindChosenRenderer(IGraphBuilder* graph, IPin** upstream, IPin** input) {
  // On success the caller owns three references: the returned filter, its input pin and the
  // upstream pin. The null renderer may already be in the graph, but its unconnected input keeps
  // it from being found.
  IEnumFilters* filters = nullptr;
  if (FAILED(graph->EnumFilters(&filters))) return nullptr;
  IBaseFilter* filter = nullptr;
  IBaseFilter* found = nullptr;
  while (!found && filters->Next(1, &filter, nullptr) == S_OK) {
    IPin* out = FindFilterPin(filter, PINDIR_OUTPUT);
    IEnumPins* pins = nullptr;
    if (!out && SUCCEEDED(filter->EnumPins(&pins)) && pins) {
      IPin* pin = nullptr;
      while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        IPin* peer = nullptr;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT &&
            SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
          found = filter;
          *upstream = peer;
          *input = pin;
        } else {
          pin->Release();
        }
      }
      pins->Release();
    }
    // The reference from Next is dropped for filters that do not match and kept for the one that
    // is returned.
    if (!found) filter->Release();
    if (out) out->Release();
  }
  filters->Release();
  return found;
}

HRESULT AppendGrabbedSampleCallback(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                    BOOL typeChanged, void* user) {
  return AppendGrabbedSample(sample, start, stop, typeChanged, static_cast<SoundConvertRecord*>(user));
}

}  // namespace

HRESULT AppendGrabbedSample(IMediaSample* sample, REFERENCE_TIME*, REFERENCE_TIME*, BOOL, SoundConvertRecord* r) {
  auto* s = DecoderState<Mp3PcmConvertState>(r);
  // A missing buffer means an earlier enlargement failed. Later samples are ignored, and the
  // converter notices the null pointer after the run.
  if (!s->pcm) return S_OK;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const LONG length = sample->GetActualDataLength();
  if (length <= 0 || !data) return S_OK;
  // The sum is made in 64 bits so that it cannot overflow. With a capacity of 1000000, a size of
  // 999000 and 4608 new bytes, 1003608 is needed and one step raises the capacity to 2048576.
  if (static_cast<int64_t>(s->size) + length > s->capacity) {
    int64_t capacity = s->capacity;
    while (static_cast<int64_t>(s->size) + length > capacity) capacity += kGrowStep;
    // Sizes and offsets are kept in 32 bits, so a capacity above 0x7FFFFFFF counts as a failed
    // allocation.
    auto* bigger = capacity <= 0x7FFFFFFF ? static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(capacity), __FILE__, __LINE__))
                                           : nullptr;
    if (!bigger) {
      TrackedFree(s->pcm);
      s->pcm = nullptr;
      // The failure is signalled by the null buffer alone; S_OK lets the graph run to its normal
      // end.
      return S_OK;
    }
    std::memcpy(bigger, s->pcm, static_cast<size_t>(s->size));
    TrackedFree(s->pcm);
    s->pcm = bigger;
    s->capacity = static_cast<int32_t>(capacity);
  }
  std::memcpy(s->pcm + s->size, data, static_cast<size_t>(length));
  s->size += length;
  return S_OK;
}

int ConvertMp3WithDirectShow(SoundConvertRecord* r) {
  // A sound decoder binds the table only; the process's DPI awareness is the window side's choice.
  if (!WinApi.bound) BindWinApiTable();
  auto* s = DecoderState<Mp3PcmConvertState>(r);
  std::memset(s, 0, sizeof(*s));
  Mp3Graph g;
  r->source.ops.seek(r->source.data, 0, SEEK_END);
  const int64_t fileSize = r->source.ops.tell(r->source.data);
  r->source.ops.seek(r->source.data, 0, SEEK_SET);
  // The first PCM buffer is ten times the file size and has to fit 32 bits: the largest file
  // allowed, 214748364 bytes, gives 2147483640.
  if (fileSize < 0 || fileSize > 0x7FFFFFFF / 10) return -1;
  g.file = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(fileSize), __FILE__, __LINE__));
  if (!g.file) return -1;
  if (r->source.ops.read(g.file, 1, static_cast<size_t>(fileSize), r->source.data) != fileSize) return -1;

  // The rate 0xFFFFFFFF switches pacing off, so the graph can read as fast as it decodes.
  g.stream = CreateMemStream(g.file, fileSize, 0xFFFFFFFF);
  if (!g.stream) return FailMp3(r, L"MP3変換用 D_CMemStream の作成に失敗しました");
  D_CMediaType offered;
  offered.majortype = MEDIATYPE_Stream;
  offered.subtype = MEDIASUBTYPE_MPEG1Audio;
  HRESULT hr = S_OK;
  g.reader = CreateMemReader(g.stream, &offered, &hr);
  if (!g.reader || FAILED(hr)) return FailMp3(r, L"MP3変換用 D_CMemReader の作成に失敗しました");
  // Created objects start without a reference; this one is matched by the Release in ~Mp3Graph.
  g.reader->AddRef();
  if (!WinApi.CoCreateInstanceFunc) return FailMp3(r, L"MP3変換用 NullRender の作成に失敗しました");
  hr = WinApi.CoCreateInstanceFunc(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&g.nullRenderer));
  if (FAILED(hr)) {
    // The first attempt fails on a thread where COM has not been initialised, so COM is started
    // here and the creation tried once more.
    if (WinApi.CoInitializeExFunc) WinApi.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED);
    hr = WinApi.CoCreateInstanceFunc(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&g.nullRenderer));
  }
  if (FAILED(hr)) return FailMp3(r, L"MP3変換用 NullRender の作成に失敗しました");
  hr = WinApi.CoCreateInstanceFunc(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&g.graph));
  if (FAILED(hr)) return FailMp3(r, L"MP3変換用 IGraphBuilder の作成に失敗しました");
  g.grabber = CreateSampleGrabber(nullptr, &hr);
  if (!g.grabber) return FailMp3(r, L"MP3変換用 D_CSampleGrabber の作成に失敗しました");
  g.grabber->AddRef();
  D_CMediaType accepted;
  accepted.majortype = MEDIATYPE_Audio;
  // Accepting PCM only forces the grabber to sit behind the decoder; it cannot be connected to the
  // compressed stream.
  accepted.subtype = MEDIASUBTYPE_PCM;
  if (FAILED(g.grabber->SetAcceptType(&accepted)))
    return FailMp3(r, L"サンプルグラバフィルタのメディアタイプの設定に失敗しました");
  // Has to precede Render, which tries the filters already in the graph while it builds the chain
  // and so can place the grabber in it.
  if (FAILED(g.graph->AddFilter(g.grabber, L"SampleGrabber")))
    return FailMp3(r, L"サンプルグラバフィルタのグラフへの追加に失敗しました");
  if (FAILED(g.graph->AddFilter(g.reader, L"MemFile")))
    return FailMp3(r, L"メモリファイルフィルタのグラフへの追加に失敗しました");
  if (FAILED(g.graph->Render(g.reader->GetPin(0)))) return FailMp3(r, L"グラフの構築に失敗しました");
  // Added only after Render, so the chain is first completed with a renderer of the graph's own
  // choice, which is then exchanged below.
  if (FAILED(g.graph->AddFilter(g.nullRenderer, L"File Renderer")))
    return FailMp3(r, L"ヌルレンダラーフィルタのグラフへの追加に失敗しました");

  IPin *upstream = nullptr, *rendererInput = nullptr;
  IBaseFilter* chosen = FindChosenRenderer(g.graph, &upstream, &rendererInput);
  bool swapped = false;
  if (chosen) {
    IPin* nullInput = FindFilterPin(g.nullRenderer, PINDIR_INPUT);
    // Disconnect breaks just the side of the pin it is given, so both ends need a call before
    // upstream can be connected again.
    g.graph->Disconnect(upstream);
    g.graph->Disconnect(rendererInput);
    swapped = nullInput && SUCCEEDED(g.graph->Connect(upstream, nullInput));
    if (nullInput) nullInput->Release();
    upstream->Release();
    rendererInput->Release();
    chosen->Release();
  }
  if (!swapped) return FailMp3(r, L"既存レンダラーをNullレンダラーと交換する処理が失敗しました");

  D_CMediaType connected;
  // Fails when Render built a chain without the grabber, for example because the stream has no
  // audio.
  if (FAILED(g.grabber->GetConnectedType(&connected)))
    return FailMp3(r, L"音声が含まれていないか、オーディオフォーマットの取得に失敗しました。");
  // WAVEFORMAT is the 14-byte head of WAVEFORMATEX and ends with nBlockAlign, so the fields read
  // below are covered even by the short form.
  if (GuidCompare(connected.formattype, FORMAT_WaveFormatEx) != 0 || connected.cbFormat < sizeof(WAVEFORMAT))
    return FailMp3(r, L"サポート外のストリームフォーマットです。");
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(connected.pbFormat);
  // A format with no channels or no block align would divide by zero below and in every seek.
  if (wave->wFormatTag != WAVE_FORMAT_PCM || wave->nChannels == 0 || wave->nBlockAlign == 0)
    return FailMp3(r, L"サポート外のオーディオフォーマットです。");
  WAVEFORMATEX& out = r->outputFormat;
  // Bits per sample lie beyond that 14-byte head and are therefore derived: a block align of 4
  // with 2 channels gives 4 * 8 / 2 = 16.
  SetPcmOutputFormat(&out, wave->nChannels, wave->nSamplesPerSec, wave->nBlockAlign,
                     static_cast<WORD>(wave->nBlockAlign * 8 / wave->nChannels));

  if (FAILED(g.grabber->SetSampleCallback(AppendGrabbedSampleCallback, r)))
    return FailMp3(r, L"コールバック関数を設定できません");
  // A first guess at the decoded size; AppendGrabbedSample enlarges the buffer if it falls short.
  // It must exist before Run, since samples are ignored without it.
  s->capacity = static_cast<int32_t>(fileSize * 10);
  s->size = 0;
  s->pcm = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(s->capacity), __FILE__, __LINE__));
  if (!s->pcm) return FailMp3(r, L"PCMデータを格納するメモリ領域の確保に失敗しました");
  if (FAILED(g.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&g.mediaFilter))))
    return FailMp3(r, L"IMediaFilter の取得に失敗しました");
  // Without a clock the renderer does not wait for each sample's time, so the file is decoded as
  // fast as possible instead of at playing speed.
  g.mediaFilter->SetSyncSource(nullptr);
  if (FAILED(g.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&g.control))))
    return FailMp3(r, L"IMediaControl の取得に失敗しました");
  if (FAILED(g.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&g.events))))
    return FailMp3(r, L"IMediaEvent の取得に失敗しました");

  g.control->Run();
  for (;;) {
    // Messages are pumped between waits of at most 100 ms, so the thread stays responsive during a
    // long conversion. A negative result means the program is ending.
    if (PumpMessagesCore() < 0) {
      g.control->Stop();
      g.grabber->SetSampleCallback(nullptr, nullptr);
      return FailMp3(r, L"MP3変換の途中でソフトが終了しました");
    }
    long code = 0;
    // A wait that times out does not return S_OK, so the loop simply goes round again.
    if (g.events->WaitForCompletion(100, &code) == S_OK) {
      // Every way the graph can stop short of its end ends the wait, not only the plain error.
      if (code == EC_ERRORABORT || code == EC_USERABORT || code == EC_ERRORABORTEX) {
        g.control->Stop();
        g.grabber->SetSampleCallback(nullptr, nullptr);
        return FailMp3(r, L"MP3変換の途中でエラーが発生しました");
      }
      if (code == EC_COMPLETE) break;
    }
  }
  g.control->Stop();
  g.grabber->SetSampleCallback(nullptr, nullptr);
  // Catches an enlargement that failed during the run, which the callback could not report itself.
  if (!s->pcm) return FailMp3(r, L"PCMデータを格納するメモリ領域の再確保に失敗しました");
  r->kind = SoundConvertKind_DirectShowMp3;
  // One step delivers one second of sound, for example 176400 bytes at 44100 Hz with a block align
  // of 4.
  r->chunkSize = out.nAvgBytesPerSec;
  return 0;
}

int DecodeMp3PcmChunk(SoundConvertRecord* r) {
  auto* s = DecoderState<Mp3PcmConvertState>(r);
  // Returns -1 at the end of the data as well as without a buffer. With 400000 bytes and chunks of
  // 176400, the steps give 176400, 176400 and 47200, then -1.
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
  // Samples are counted per block, all channels together: sample 1000 at a block align of 4 is
  // byte 4000. The product is 64-bit and is limited to the collected size before it is narrowed.
  const int64_t target = sample * r->outputFormat.nBlockAlign;
  r->outputPosition = target;
  // Discards what is left of the last chunk, which belongs to the old position.
  r->validBytes = r->readOffset = 0;
  // Past the collected PCM the next step reports the end.
  s->readOffset = target > s->size ? s->size : static_cast<int32_t>(target);
  return 0;
}

int CloseMp3PcmConvert(SoundConvertRecord* r) {
  auto* s = DecoderState<Mp3PcmConvertState>(r);
  TrackedFree(s->pcm);
  // Clearing the state leaves a null buffer, so a decoding step after closing returns -1 instead
  // of reading freed memory.
  std::memset(s, 0, sizeof(*s));
  return 0;
}

}  // namespace VaDed
