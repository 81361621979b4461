// The asynchronous reader filter: one output pin that offers a byte stream to a parser through
// IAsyncReader. Requests are queued and served when the parser waits for them.
#include <new>

#include "VdDirectShowBase.h"

namespace VaDed {

D_CAsyncOutputPin::D_CAsyncOutputPin(HRESULT* result, D_CAsyncReader* reader, CRITICAL_SECTION* lock)
    : D_CBasePin(L"Async output pin", reader, lock, result, L"Output", PINDIR_OUTPUT), m_pReader(reader) {
  // The queue has a lock of its own, apart from the filter lock handed to the base pin; it guards
  // m_Requests, m_bFlushing and the resetting of m_hWork.
  InitializeCriticalSection(&m_csQueue);
  // Manual reset, because the event stands for a state: it stays signalled while requests are
  // queued or a flush is under way.
  m_hWork = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

D_CAsyncOutputPin::~D_CAsyncOutputPin() {
  CloseHandle(m_hWork);
  DeleteCriticalSection(&m_csQueue);
}

HRESULT D_CAsyncOutputPin::NonDelegatingQueryInterface(REFIID id, void** out) {
  if (id == IID_IAsyncReader) {
    *out = static_cast<IAsyncReader*>(this);
    AddRef();
    return S_OK;
  }
  return D_CBasePin::NonDelegatingQueryInterface(id, out);
}

HRESULT D_CAsyncOutputPin::CheckMediaType(const D_CMediaType* type) {
  const D_CMediaType* ours = m_pReader->LoadType();
  if (type->majortype != ours->majortype) return S_FALSE;
  // A null subtype on our side means that the format is left open, so the parser may propose any
  // subtype under the same major type.
  if (ours->subtype != MEDIASUBTYPE_NULL && type->subtype != ours->subtype) return S_FALSE;
  return S_OK;
}

HRESULT D_CAsyncOutputPin::GetMediaType(int position, D_CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(*m_pReader->LoadType());
}

STDMETHODIMP D_CAsyncOutputPin::RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props,
                                                 IMemAllocator** actual) {
  if (!props || !actual) return E_POINTER;
  ALLOCATOR_PROPERTIES request = *props;
  // The larger of the two alignments wins: a request for 1 on a stream that needs 512 becomes 512,
  // while a request for 4096 stays as it is.
  const LONG align = static_cast<LONG>(m_pReader->m_pStream->Alignment());
  if (request.cbAlign < align) request.cbAlign = align;
  if (request.cbAlign < 1) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES got{};
  if (preferred && SUCCEEDED(preferred->SetProperties(&request, &got))) {
    // The caller receives its own reference in *actual and has to release it, just as with the
    // allocator created below.
    preferred->AddRef();
    *actual = preferred;
    return S_OK;
  }
  auto* a = new (std::nothrow) D_CMemAllocator();
  if (!a) return E_OUTOFMEMORY;
  a->AddRef();
  const HRESULT hr = a->SetProperties(&request, &got);
  if (FAILED(hr)) {
    a->Release();
    return hr;
  }
  *actual = a;
  return S_OK;
}

// Sample times carry byte positions multiplied by D_UNITS. A start of 4096 * D_UNITS and a stop of
// 6144 * D_UNITS mean 2048 bytes from offset 4096.
HRESULT D_CAsyncOutputPin::ReadSample(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = sample->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;
  const LONGLONG position = start / D_UNITS;
  LONG length = static_cast<LONG>((stop - start) / D_UNITS);
  if (length > sample->GetSize()) length = sample->GetSize();
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  DWORD read = 0;
  D_CAsyncStream* stream = m_pReader->m_pStream;
  // The stream has a single read pointer, so seeking and reading must stay under one lock;
  // otherwise another reader could move the pointer in between.
  stream->Lock();
  hr = stream->SetPointer(position);
  if (hr == S_OK) hr = stream->Read(buffer, static_cast<DWORD>(length), FALSE, &read);
  stream->Unlock();
  if (FAILED(hr)) return hr;
  sample->SetActualDataLength(static_cast<LONG>(read));
  if (static_cast<LONG>(read) < length) {
    // A short read pulls the stop time back to what arrived: 500 bytes out of 2048 give a stop of
    // start + 500 * D_UNITS, and S_FALSE tells the parser.
    REFERENCE_TIME end = start + static_cast<REFERENCE_TIME>(read) * D_UNITS;
    sample->SetTime(&start, &end);
    return S_FALSE;
  }
  return S_OK;
}

STDMETHODIMP D_CAsyncOutputPin::Request(IMediaSample* sample, DWORD_PTR user) {
  if (!sample) return E_POINTER;
  D_CAutoLock s(&m_csQueue);
  if (m_bFlushing) return VFW_E_WRONG_STATE;
  m_Requests.emplace_back(sample, user);
  SetEvent(m_hWork);
  return S_OK;
}

// The read happens here, on the waiting thread. During a flush each call hands back one queued
// sample unread with VFW_E_WRONG_STATE, until the queue is empty and *sample stays null.
STDMETHODIMP D_CAsyncOutputPin::WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) {
  if (!sample || !user) return E_POINTER;
  *sample = nullptr;
  *user = 0;
  for (;;) {
    {
      D_CAutoLock s(&m_csQueue);
      if (!m_Requests.empty()) {
        auto request = m_Requests.front();
        m_Requests.pop_front();
        // During a flush the event stays set even with an empty queue, so that no waiter blocks
        // before EndFlush.
        if (m_Requests.empty() && !m_bFlushing) ResetEvent(m_hWork);
        *sample = request.first;
        *user = request.second;
        if (m_bFlushing) return VFW_E_WRONG_STATE;
        return ReadSample(request.first);
      }
      if (m_bFlushing) return VFW_E_WRONG_STATE;
    }
    if (WaitForSingleObject(m_hWork, timeout) != WAIT_OBJECT_0) return VFW_E_TIMEOUT;
  }
}

STDMETHODIMP D_CAsyncOutputPin::SyncReadAligned(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  return ReadSample(sample);
}

STDMETHODIMP D_CAsyncOutputPin::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
  if (!buffer) return E_POINTER;
  if (length < 0) return E_INVALIDARG;
  D_CAsyncStream* stream = m_pReader->m_pStream;
  DWORD read = 0;
  stream->Lock();
  HRESULT hr = stream->SetPointer(position);
  if (hr == S_OK) hr = stream->Read(buffer, static_cast<DWORD>(length), FALSE, &read);
  stream->Unlock();
  if (FAILED(hr)) return hr;
  // S_OK promises the full length; a short read, or a seek that did not return S_OK, gives
  // S_FALSE.
  return hr == S_OK && read == static_cast<DWORD>(length) ? S_OK : S_FALSE;
}

STDMETHODIMP D_CAsyncOutputPin::Length(LONGLONG* total, LONGLONG* available) {
  if (!total || !available) return E_POINTER;
  *total = m_pReader->m_pStream->Size(available);
  return S_OK;
}

STDMETHODIMP D_CAsyncOutputPin::BeginFlush() {
  D_CAutoLock s(&m_csQueue);
  m_bFlushing = true;
  SetEvent(m_hWork);
  return S_OK;
}

STDMETHODIMP D_CAsyncOutputPin::EndFlush() {
  D_CAutoLock s(&m_csQueue);
  m_bFlushing = false;
  // Requests still queued keep the event signalled, so the next WaitForNext serves them.
  if (m_Requests.empty()) ResetEvent(m_hWork);
  return S_OK;
}

D_CAsyncReader::D_CAsyncReader(const wchar_t* name, IUnknown* outer, D_CAsyncStream* stream, HRESULT* result)
    : D_CBaseFilter(name, outer, &m_csFilter, CLSID_AsyncReader),
      m_pStream(stream),
      m_OutputPin(result, this, &m_csFilter) {
  InitializeCriticalSection(&m_csFilter);
}

D_CAsyncReader::~D_CAsyncReader() { DeleteCriticalSection(&m_csFilter); }

}  // namespace VaDed
