// The WAVE writer: a transform that stamps each sample with its byte range in the file and, when
// streaming stops, writes the RIFF header in front of the data through the downstream IStream.
#include <cstring>
#include <new>
#include <vector>

#include "VdDirectShowFilters.h"

namespace VaDed {

const CLSID CLSID_D_WavDest = {0x3C78B8E2, 0x6C4D, 0x11D1, {0xAD, 0xE2, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}};

D_CWavDestOutputPin::D_CWavDestOutputPin(D_CTransformFilter* filter, HRESULT* result)
    : D_CTransformOutputPin(L"WavDest output pin", filter, result, L"Out") {}

// S_FALSE is a success code, so a caller has to compare the answer with S_OK. The accepted pair is
// the one GetMediaType offers.
HRESULT D_CWavDestOutputPin::CheckMediaType(const D_CMediaType* type) {
  return type->majortype == MEDIATYPE_Stream && type->subtype == MEDIASUBTYPE_WAVE ? S_OK : S_FALSE;
}

STDMETHODIMP D_CWavDestOutputPin::EnumMediaTypes(IEnumMediaTypes** types) { return D_CBasePin::EnumMediaTypes(types); }

D_CWavDestFilter::D_CWavDestFilter(IUnknown* outer, HRESULT* result)
    : D_CTransformFilter(L"WavDest", outer, CLSID_D_WavDest) {
  // Both pins get the same result variable as the filter, so a failure in either one reaches
  // CreateWavDestFilter.
  m_pInput = new (std::nothrow) D_CTransformInputPin(L"WavDest input pin", this, result, L"In");
  m_pOutput = new (std::nothrow) D_CWavDestOutputPin(this, result);
  if ((!m_pInput || !m_pOutput) && result) *result = E_OUTOFMEMORY;
}

// The sample times set here are byte offsets in the output file, not clock times. With an 18-byte
// format the header takes 46 bytes, so a first sample of 1000 bytes is stamped 46 to 1046 and the
// next one starts at 1046.
HRESULT D_CWavDestFilter::Transform(IMediaSample* in, IMediaSample* out) {
  BYTE *from = nullptr, *to = nullptr;
  in->GetPointer(&from);
  out->GetPointer(&to);
  const LONG length = in->GetActualDataLength();
  if (length > out->GetSize()) return E_FAIL;
  std::memcpy(to, from, static_cast<size_t>(length));
  out->SetActualDataLength(length);
  AM_MEDIA_TYPE* type = nullptr;
  if (in->GetMediaType(&type) == S_OK) {
    out->SetMediaType(type);
    // GetMediaType hands out an allocated type that the caller owns, so it has to be freed here.
    D_DeleteMediaType(type);
  }
  LONGLONG mediaStart, mediaStop;
  if (in->GetMediaTime(&mediaStart, &mediaStop) == S_OK) out->SetMediaTime(&mediaStart, &mediaStop);
  const uint64_t start = static_cast<uint64_t>(m_cbHeader) + m_cbWavData;
  const uint64_t stop = start + static_cast<uint64_t>(length);
  // RIFF sizes are 32-bit fields. Refusing the sample before the count moves keeps the sums in
  // StopStreaming from wrapping.
  if (stop > 0xFFFFFFFFull) return E_FAIL;
  REFERENCE_TIME s = static_cast<REFERENCE_TIME>(start), e = static_cast<REFERENCE_TIME>(stop);
  out->SetTime(&s, &e);
  m_cbWavData += static_cast<ULONG>(length);
  return S_OK;
}

HRESULT D_CWavDestFilter::CheckInputType(const D_CMediaType* type) {
  return type->formattype == FORMAT_WaveFormatEx ? S_OK : S_FALSE;
}

HRESULT D_CWavDestFilter::CheckTransform(const D_CMediaType* in, const D_CMediaType*) {
  const HRESULT hr = CheckInputType(in);
  return FAILED(hr) ? hr : S_OK;
}

// Transform copies each sample one to one, so a single buffer as large as the upstream allocator's
// is enough. The size is raised to 1 when upstream reports none.
HRESULT D_CWavDestFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  if (!allocator || !props) return E_POINTER;
  ALLOCATOR_PROPERTIES input{};
  if (m_pInput->m_pAllocator) m_pInput->m_pAllocator->GetProperties(&input);
  ALLOCATOR_PROPERTIES request{1, input.cbBuffer > 0 ? input.cbBuffer : 1, 1, 0}, actual{};
  const HRESULT hr = allocator->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties can succeed and still grant less than was asked, so the granted values are
  // compared as well.
  return actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
}

HRESULT D_CWavDestFilter::GetMediaType(int position, D_CMediaType* type) {
  if (position != 0) return VFW_S_NO_MORE_ITEMS;
  type->Reset();
  type->majortype = MEDIATYPE_Stream;
  type->subtype = MEDIASUBTYPE_WAVE;
  return S_OK;
}

HRESULT D_CWavDestFilter::StartStreaming() {
  m_cbWavData = 0;
  // RIFF and WAVE take 12 bytes, the fmt and data chunk headers 8 each, together 28. StopStreaming
  // must build a header of exactly this length, since the data already lies behind it.
  m_cbHeader = m_pInput->CurrentMediaType().cbFormat + 28;
  return S_OK;
}

HRESULT D_CWavDestFilter::StopStreaming() {
  IPin* peer = m_pOutput ? m_pOutput->GetConnected() : nullptr;
  if (!peer) return E_FAIL;
  IStream* stream = nullptr;
  HRESULT hr = peer->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
  if (FAILED(hr)) return hr;
  const D_CMediaType& format = m_pInput->CurrentMediaType();
  const ULONG f = format.cbFormat;
  std::vector<BYTE> header(f + 28);
  auto put32 = [&](size_t at, uint32_t x) { std::memcpy(&header[at], &x, 4); };
  std::memcpy(&header[0], "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: an 18-byte format and 1000 data bytes give
  // 1038.
  put32(4, f + 28 + m_cbWavData - 8);
  std::memcpy(&header[8], "WAVE", 4);
  std::memcpy(&header[12], "fmt ", 4);
  put32(16, f);
  if (f) std::memcpy(&header[20], format.pbFormat, f);
  std::memcpy(&header[20 + f], "data", 4);
  put32(24 + f, m_cbWavData);
  LARGE_INTEGER zero{};
  // The header goes into the gap that Transform left at the start by offsetting every sample by
  // m_cbHeader.
  hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(hr)) hr = stream->Write(header.data(), static_cast<ULONG>(header.size()), nullptr);
  stream->Release();
  return hr;
}

HRESULT D_CWavDestFilter::Receive(IMediaSample* sample) {
  const ULONG before = m_cbWavData;
  const HRESULT hr = D_CTransformFilter::Receive(sample);
  // Transform has already counted the sample when delivery fails, so the count is put back and the
  // next sample takes over the same byte range.
  if (hr != S_OK) m_cbWavData = before;
  return hr;
}

D_CWavDestFilter* CreateWavDestFilter(IUnknown* outer, HRESULT* result) {
  HRESULT hr = S_OK;
  auto* filter = new (std::nothrow) D_CWavDestFilter(outer, &hr);
  if (filter && FAILED(hr)) {
    delete filter;
    filter = nullptr;
  }
  if (result) *result = filter ? S_OK : E_OUTOFMEMORY;
  return filter;
}

namespace {
// The factory template needs a function that returns the base class; a pointer to
// CreateWavDestFilter would not convert.
D_CBaseFilter* NewWavDestFilter(IUnknown* outer, HRESULT* result) { return CreateWavDestFilter(outer, result); }
}  // namespace

const D_CFactoryTemplate g_WavDestFactoryTemplate = {L"WAV Dest", &CLSID_D_WavDest, NewWavDestFilter};

}  // namespace VaDed
