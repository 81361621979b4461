// The library's own DirectShow filters outside a graph: the memory source, the sample grabber's
// type checks and delivery buffer, and the WAVE writer's stamps and header.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>

#include "VdDirectShowFilters.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// The test walks one 100-byte image twice, first through the stream object itself and then through
// the reader filter's IAsyncReader, so both paths are held to the same end of data.
TEST(DirectShowMemSource, ReadsStopAtTheImageEnd) {
  std::vector<uint8_t> image(100);
  // Each byte holds its own offset, so a value read back tells where it came from: the first byte
  // read at position 90 must be 90.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
  D_CMemStream* stream = CreateMemStream(image.data(), 100, 0xFFFFFFFF);
  ASSERT_NE(stream, nullptr);
  // Position 100, just past the last byte, is a valid place to stand; 101 and -1 lie outside the
  // image and are turned down with S_FALSE, which is still a success code, so callers must compare
  // with S_OK.
  EXPECT_EQ(stream->SetPointer(100), S_OK);
  EXPECT_EQ(stream->SetPointer(101), S_FALSE);
  EXPECT_EQ(stream->SetPointer(-1), S_FALSE);
  ASSERT_EQ(stream->SetPointer(90), S_OK);
  uint8_t buffer[32];
  DWORD read = 0;
  // From position 90 there are 100 - 90 = 10 bytes left. The request for 32 is cut to 10 and still
  // answers S_OK, so the count is the only sign of a short read.
  EXPECT_EQ(stream->Read(buffer, 32, FALSE, &read), S_OK);
  EXPECT_EQ(read, 10u);
  EXPECT_EQ(buffer[0], 90);
  LONGLONG available = 0;
  EXPECT_EQ(stream->Size(&available), 100);
  EXPECT_EQ(available, 100);

  // The reader filter offers the stream through IAsyncReader on its one output pin.
  D_CMediaType type;
  type.majortype = MEDIATYPE_Stream;
  type.subtype = MEDIASUBTYPE_MPEG1Audio;
  HRESULT hr = E_FAIL;
  D_CMemReader* reader = CreateMemReader(stream, &type, &hr);
  ASSERT_NE(reader, nullptr);
  // The reader arrives with a count of zero, so this takes its first reference. The final Release
  // can then return 0 only if the interface queried below has been given back.
  reader->AddRef();
  IAsyncReader* async = nullptr;
  ASSERT_EQ(reader->GetPin(0)->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&async)), S_OK);
  EXPECT_EQ(async->SyncRead(10, 5, buffer), S_OK);
  EXPECT_EQ(buffer[4], 14);
  // SyncRead takes an absolute position and has no way to report a count, so a read of bytes 98 to
  // 102 that crosses the end at 100 answers S_FALSE where Read above answered S_OK.
  EXPECT_EQ(async->SyncRead(98, 5, buffer), S_FALSE);
  LONGLONG total = 0;
  EXPECT_EQ(async->Length(&total, &available), S_OK);
  EXPECT_EQ(total, 100);
  async->Release();
  EXPECT_EQ(reader->GetPin(1), nullptr);
  EXPECT_EQ(reader->Release(), 0u);
  // The stream belongs to the test, not to the reader, and goes last because the reader draws on
  // it while it lives.
  delete stream;
}

TEST(DirectShowGrabber, AcceptsWhatItWasToldTo) {
  D_CSampleGrabber* grabber = CreateSampleGrabber(nullptr, nullptr);
  ASSERT_NE(grabber, nullptr);
  grabber->AddRef();
  // The other three types are copies of this one with a single field changed (format type, subtype
  // or major type), so each check below turns on that one field.
  D_CMediaType pcm;
  pcm.majortype = MEDIATYPE_Audio;
  pcm.subtype = MEDIASUBTYPE_PCM;
  pcm.formattype = FORMAT_WaveFormatEx;
  D_CMediaType otherFormat = pcm;
  otherFormat.formattype = FORMAT_None;
  D_CMediaType mp3 = pcm;
  mp3.subtype = MEDIASUBTYPE_MPEG1AudioPayload;
  D_CMediaType video = pcm;
  video.majortype = MEDIATYPE_Video;
  // Nothing set: anything goes.
  for (const D_CMediaType* t : {&pcm, &mp3, &video}) EXPECT_EQ(grabber->CheckInputType(t), S_OK);
  D_CMediaType accept;
  accept.majortype = MEDIATYPE_Audio;
  accept.subtype = MEDIASUBTYPE_PCM;
  ASSERT_EQ(grabber->SetAcceptType(&accept), S_OK);
  EXPECT_EQ(grabber->CheckInputType(&pcm), S_OK);
  EXPECT_EQ(grabber->CheckInputType(&otherFormat), S_OK);  // the format type is left open
  EXPECT_EQ(grabber->CheckInputType(&mp3), VFW_E_INVALID_MEDIA_TYPE);
  EXPECT_EQ(grabber->CheckInputType(&video), VFW_E_INVALID_MEDIA_TYPE);
  EXPECT_EQ(grabber->CheckInputType(nullptr), E_POINTER);
  // A null type lifts the restriction again, so the video type refused a moment ago passes.
  ASSERT_EQ(grabber->SetAcceptType(nullptr), S_OK);
  EXPECT_EQ(grabber->CheckInputType(&video), S_OK);

  // The query adds a reference to the grabber, which has to be released before the last count
  // check can reach 0.
  D_IGrabberSample* sampler = nullptr;
  ASSERT_EQ(grabber->QueryInterface(IID_D_IGrabberSample, reinterpret_cast<void**>(&sampler)), S_OK);
  AM_MEDIA_TYPE connected{};
  EXPECT_EQ(sampler->GetConnectedType(&connected), VFW_E_NOT_CONNECTED);
  ASSERT_NE(grabber->GetPin(1), nullptr);
  EXPECT_EQ(grabber->GetPin(2), nullptr);
  uint8_t buffer[64];
  // Both layouts come to 64 bytes (2 x 32 and 1 x 64), so the first is refused for its buffer
  // count and not for its total size.
  ALLOCATOR_PROPERTIES two{2, 32, 1, 0}, one{1, 64, 1, 0};
  EXPECT_EQ(sampler->SetSampleDeliveryBuffer(two, buffer), E_INVALIDARG);
  EXPECT_EQ(sampler->SetSampleDeliveryBuffer(one, nullptr), E_POINTER);
  EXPECT_EQ(sampler->SetSampleDeliveryBuffer(one, buffer), S_OK);
  // The private allocator hands out samples inside the caller's buffer.
  IMemAllocator* allocator = nullptr;
  // The cast goes down to the concrete pin class first because the base pin and IMemInputPin are
  // separate bases of it; there is no direct static_cast between them.
  ASSERT_EQ(static_cast<IMemInputPin*>(static_cast<D_CSampleGrabberInPin*>(grabber->GetPin(0)))->GetAllocator(&allocator),
            S_OK);
  ALLOCATOR_PROPERTIES got{};
  EXPECT_EQ(allocator->SetProperties(&one, &got), S_OK);
  // One byte more than the 64 the caller supplied. The refusal leaves the allocator usable, as the
  // Commit and GetBuffer that follow show.
  ALLOCATOR_PROPERTIES tooBig{1, 65, 1, 0};
  EXPECT_EQ(allocator->SetProperties(&tooBig, &got), E_FAIL);
  ASSERT_EQ(allocator->Commit(), S_OK);
  IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  BYTE* p = nullptr;
  sample->GetPointer(&p);
  // With no prefix and an alignment of 1, the single sample starts exactly at the caller's first
  // byte.
  EXPECT_EQ(p, buffer);
  sample->Release();
  allocator->Decommit();
  allocator->Release();
  sampler->Release();
  EXPECT_EQ(grabber->Release(), 0u);
}

// The downstream end of the WAVE writer: a pin that is only a memory IStream.
struct StreamPin : IPin {
  IStream* stream = nullptr;
  // TRUE ties the memory block to the stream, so the destructor's Release frees both.
  StreamPin() { CreateStreamOnHGlobal(nullptr, TRUE, &stream); }
  ~StreamPin() { stream->Release(); }
  STDMETHODIMP QueryInterface(REFIID id, void** out) override {
    // The reference handed out counts on the stream and not on this pin, and the caller must
    // release it; the pin keeps its own until it is destroyed.
    if (id == IID_IStream) return stream->QueryInterface(id, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The pin lives on the test's stack, so counting is a fixed answer that never reaches zero and
  // nothing tries to delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
  STDMETHODIMP ConnectedTo(IPin**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryDirection(PIN_DIRECTION*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
};

// A graph that only counts the reconnections asked of it.
struct ReconnectingGraph : IFilterGraph {
  // Plain pointers in call order, with no references taken; they are good for comparing while the
  // grabber lives.
  std::vector<IPin*> reconnected;
  STDMETHODIMP QueryInterface(REFIID id, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Reconnect(IPin* pin) override {
    reconnected.push_back(pin);
    return S_OK;
  }
  STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
};

// The downstream input of the grabber's output: it counts what it receives.
struct CountingInput : IMemInputPin {
  int received = 0;
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetAllocator(IMemAllocator**) override { return E_NOTIMPL; }
  STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  // The sample is not kept, so the test's own Release is enough to send it back to its allocator.
  STDMETHODIMP Receive(IMediaSample*) override {
    ++received;
    return S_OK;
  }
  STDMETHODIMP ReceiveMultiple(IMediaSample**, long, long*) override { return E_NOTIMPL; }
  STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }
};

// Set before each Receive; the callback ignores its context argument and reads its answer here.
HRESULT g_CallbackResult = S_OK;
HRESULT AnswerWithTheSetResult(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*, BOOL, void*) { return g_CallbackResult; }

// Both pins of a grabber in a graph, connected with the same type: connecting the output has the
// input reconnected all the same, connecting the input leaves the output alone; a sample goes on
// downstream only when the callback takes it, and upstream hears the callback's answer.
TEST(DirectShowGrabber, ReconnectsItsInputAndPassesOnTheCallbacksAnswer) {
  D_CSampleGrabber* grabber = CreateSampleGrabber(nullptr, nullptr);
  ASSERT_NE(grabber, nullptr);
  grabber->AddRef();
  // Transform filters of the DirectShow kind make their pins on the first GetPin call, so this
  // comes before the pin members are read.
  ASSERT_NE(grabber->GetPin(1), nullptr);
  D_CTransformInputPin* in = grabber->m_pInput;
  D_CTransformOutputPin* out = grabber->m_pOutput;
  ReconnectingGraph graph;
  CountingInput downstream;
  // Reconnecting the input is a request to the graph, so before JoinFilterGraph the call can only
  // fail.
  EXPECT_EQ(grabber->CompleteConnect(PINDIR_OUTPUT, nullptr), VFW_E_NOT_IN_GRAPH);
  grabber->JoinFilterGraph(&graph, L"graph");
  uint8_t buffer[64];
  ALLOCATOR_PROPERTIES one{1, 64, 1, 0};
  ASSERT_EQ(grabber->SetSampleDeliveryBuffer(one, buffer), S_OK);
  StreamPin upstream;
  D_CMediaType pcm;
  pcm.majortype = MEDIATYPE_Audio;
  pcm.subtype = MEDIASUBTYPE_PCM;
  in->m_mt = pcm;
  out->m_mt = pcm;
  // Connections are made by filling in the fields, with no negotiation. The upstream object serves
  // merely as a peer that is not null, while samples leave through m_pInputPin.
  in->m_Connected = &upstream;
  out->m_Connected = &upstream;
  out->m_pInputPin = &downstream;
  EXPECT_EQ(grabber->CompleteConnect(PINDIR_OUTPUT, nullptr), S_OK);
  EXPECT_EQ(graph.reconnected, std::vector<IPin*>{in}) << "the input is reconnected with the same type";
  EXPECT_EQ(grabber->CompleteConnect(PINDIR_INPUT, nullptr), S_OK);
  EXPECT_EQ(graph.reconnected.size(), 1u) << "an output of the same type stays";

  IMemAllocator* allocator = nullptr;
  ASSERT_EQ(static_cast<IMemInputPin*>(in)->GetAllocator(&allocator), S_OK);
  ALLOCATOR_PROPERTIES got{};
  ASSERT_EQ(allocator->SetProperties(&one, &got), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  // With the same allocator on both pins the sample is passed on in place. Differing allocators
  // would make the grabber copy it into a buffer of the output's allocator.
  out->m_pAllocator = in->m_pAllocator;
  ASSERT_EQ(grabber->SetSampleCallback(AnswerWithTheSetResult, nullptr), S_OK);
  struct Case {
    HRESULT answer, result;
    int delivered;
  };
  // S_FALSE is the telling case: it counts as success for SUCCEEDED, yet the sample must not go
  // downstream and the answer must come back unchanged.
  const Case cases[] = {{S_OK, S_OK, 1}, {S_FALSE, S_FALSE, 0}, {E_FAIL, E_FAIL, 0}};
  for (const Case& c : cases) {
    g_CallbackResult = c.answer;
    downstream.received = 0;
    IMediaSample* sample = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(grabber->Receive(sample), c.result) << std::hex << c.answer;
    EXPECT_EQ(downstream.received, c.delivered) << std::hex << c.answer;
    // The allocator has a single buffer, so without this Release the next round's GetBuffer would
    // wait forever.
    sample->Release();
  }
  // These fields were set without taking references, so they are cleared by hand before the
  // grabber and its pins are destroyed; the pins must not release what they never held.
  in->m_Connected = out->m_Connected = nullptr;
  out->m_pInputPin = nullptr;
  out->m_pAllocator = nullptr;
  allocator->Decommit();
  allocator->Release();
  EXPECT_EQ(grabber->Release(), 0u);
}

int g_Callbacks = 0;
HRESULT CountCallback(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*, BOOL, void*) {
  ++g_Callbacks;
  return S_OK;
}

// With nothing behind its output the grabber has no buffer to copy a sample of another allocator
// into: the sample is refused unseen.
TEST(DirectShowGrabber, SampleWithItsOutputUnconnectedIsRefusedUnseen) {
  D_CSampleGrabber* grabber = CreateSampleGrabber(nullptr, nullptr);
  ASSERT_NE(grabber, nullptr);
  grabber->AddRef();
  ASSERT_NE(grabber->GetPin(1), nullptr);
  D_CTransformInputPin* in = grabber->m_pInput;
  uint8_t buffer[64];
  ALLOCATOR_PROPERTIES one{1, 64, 1, 0};
  ASSERT_EQ(grabber->SetSampleDeliveryBuffer(one, buffer), S_OK);
  IMemAllocator* allocator = nullptr;
  ASSERT_EQ(static_cast<IMemInputPin*>(in)->GetAllocator(&allocator), S_OK);
  ALLOCATOR_PROPERTIES got{};
  ASSERT_EQ(allocator->SetProperties(&one, &got), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  // The pin will own a reference through m_pAllocator, separate from the local one released at the
  // end of the test.
  allocator->AddRef();
  in->m_pAllocator = allocator;  // as the upstream pin's NotifyAllocator leaves it
  ASSERT_EQ(grabber->SetSampleCallback(CountCallback, nullptr), S_OK);
  g_Callbacks = 0;
  IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  // The input now has an allocator and the output has none, so they differ and a copy would be
  // needed. The failure comes before the callback, which the count of 0 confirms.
  EXPECT_EQ(grabber->Receive(sample), E_UNEXPECTED);
  EXPECT_EQ(g_Callbacks, 0);
  sample->Release();
  allocator->Decommit();
  allocator->Release();
  EXPECT_EQ(grabber->Release(), 0u);
}

// Two samples pass through Transform, then StopStreaming writes a header whose sizes must match
// the bytes counted on the way.
TEST(DirectShowWavDest, StampsByteRangesAndWritesTheHeader) {
  D_CWavDestFilter* writer = CreateWavDestFilter(nullptr, nullptr);
  ASSERT_NE(writer, nullptr);
  writer->AddRef();
  // The fields agree with each other: 2 channels of 16 bits make 4-byte blocks, and 22050 x 4 =
  // 88200 bytes a second.
  WAVEFORMATEX wave{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  D_CMediaType input;
  input.majortype = MEDIATYPE_Audio;
  input.subtype = MEDIASUBTYPE_PCM;
  input.formattype = FORMAT_WaveFormatEx;
  input.cbFormat = sizeof(wave);
  // A media type frees its format block with CoTaskMemFree, so the block has to come from the COM
  // allocator and cannot point at the local variable.
  input.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(wave)));
  std::memcpy(input.pbFormat, &wave, sizeof(wave));
  EXPECT_EQ(writer->CheckInputType(&input), S_OK);
  D_CMediaType stream;
  stream.majortype = MEDIATYPE_Stream;
  stream.subtype = MEDIASUBTYPE_WAVE;
  EXPECT_EQ(writer->m_pOutput->CheckMediaType(&stream), S_OK);
  EXPECT_EQ(writer->m_pOutput->CheckMediaType(&input), S_FALSE);
  writer->m_pInput->m_mt = input;
  ASSERT_EQ(writer->StartStreaming(), S_OK);

  auto* allocator = new D_CMemAllocator();
  allocator->AddRef();
  // Two buffers, because the loop holds an input and an output sample at once; with one, the
  // second GetBuffer would wait forever.
  ALLOCATOR_PROPERTIES props{2, 64, 1, 0}, got{};
  allocator->SetProperties(&props, &got);
  allocator->Commit();
  REFERENCE_TIME start = 0, stop = 0;
  for (LONG length : {40, 24}) {
    IMediaSample *in = nullptr, *out = nullptr;
    allocator->GetBuffer(&in, nullptr, nullptr, 0);
    allocator->GetBuffer(&out, nullptr, nullptr, 0);
    in->SetActualDataLength(length);
    ASSERT_EQ(writer->Transform(in, out), S_OK);
    // The stamps are byte positions in the finished file, not times: the first sample covers 46 to
    // 86 and the second 86 to 110.
    ASSERT_EQ(out->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(stop - start, length);
    in->Release();
    out->Release();
  }
  // The header takes 46 bytes: 12 for RIFF, its size and WAVE, 8 for the format chunk's heading,
  // 18 for the format and 8 for the data chunk's heading.
  EXPECT_EQ(start, 18 + 28 + 40);  // after the header and the first sample

  StreamPin pin;
  // Attached just for StopStreaming, which reaches the stream through the connected pin, and
  // detached again because the pin is a local object.
  writer->m_pOutput->m_Connected = &pin;
  ASSERT_EQ(writer->StopStreaming(), S_OK);
  writer->m_pOutput->m_Connected = nullptr;
  HGLOBAL memory = nullptr;
  // The handle still belongs to the stream, so it is unlocked afterwards but not freed here.
  GetHGlobalFromStream(pin.stream, &memory);
  const auto* header = static_cast<const uint8_t*>(GlobalLock(memory));
  EXPECT_EQ(0, std::memcmp(header, "RIFF", 4));
  uint32_t value = 0;
  std::memcpy(&value, header + 4, 4);
  // The RIFF size leaves out its own first 8 bytes: 110 - 8 = 102. The 64 comes from the bytes
  // counted in Transform, as no sample data was written to this stream.
  EXPECT_EQ(value, 18u + 28 + 64 - 8);
  EXPECT_EQ(0, std::memcmp(header + 8, "WAVEfmt ", 8));
  std::memcpy(&value, header + 16, 4);
  EXPECT_EQ(value, 18u);
  EXPECT_EQ(0, std::memcmp(header + 20, &wave, 18));
  EXPECT_EQ(0, std::memcmp(header + 38, "data", 4));
  std::memcpy(&value, header + 42, 4);
  EXPECT_EQ(value, 64u);
  GlobalUnlock(memory);
  allocator->Decommit();
  allocator->Release();
  EXPECT_EQ(writer->Release(), 0u);
}

TEST(DirectShowWavDest, FactoryRecordMakesTheWriter) {
  EXPECT_STREQ(g_WavDestFactoryTemplate.m_Name, L"WAV Dest");
  ASSERT_NE(g_WavDestFactoryTemplate.m_ClsID, nullptr);
  EXPECT_TRUE(IsEqualCLSID(*g_WavDestFactoryTemplate.m_ClsID, CLSID_D_WavDest));
  HRESULT hr = E_FAIL;
  // As with the direct creation functions, the filter arrives with a count of zero and needs the
  // AddRef below.
  D_CBaseFilter* filter = g_WavDestFactoryTemplate.m_lpfnNew(nullptr, &hr);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(hr, S_OK);
  filter->AddRef();
  CLSID id{};
  ASSERT_EQ(filter->GetClassID(&id), S_OK);
  EXPECT_TRUE(IsEqualCLSID(id, CLSID_D_WavDest));
  const struct {
    int index;
    const wchar_t* name;
    PIN_DIRECTION direction;
  } pins[] = {{0, L"In", PINDIR_INPUT}, {1, L"Out", PINDIR_OUTPUT}};
  for (const auto& expected : pins) {
    SCOPED_TRACE(expected.index);
    D_CBasePin* pin = filter->GetPin(expected.index);
    ASSERT_NE(pin, nullptr);
    PIN_INFO info{};
    ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, expected.name);
    EXPECT_EQ(info.dir, expected.direction);
    // QueryPinInfo hands out a reference to the filter; if it were kept, the last Release would
    // not return 0. The pin from GetPin carries no such reference.
    if (info.pFilter) info.pFilter->Release();
  }
  EXPECT_EQ(filter->GetPin(2), nullptr);
  EXPECT_EQ(filter->Release(), 0u);
}

}  // namespace
