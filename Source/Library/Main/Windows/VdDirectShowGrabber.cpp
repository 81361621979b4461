// The sample grabber: an in-place filter that accepts the type it was told to and hands every
// sample passing through to a callback, with the sample's times in the stream's own time.
#include <cstring>
#include <new>

#include "VdDirectShowFilters.h"

namespace VaDed {

// Passes media samples through unchanged in place and shows each to an optional callback on the
// way. The accepted type is set first and checked when pins connect; during streaming Receive
// sorts out samples that are not media data, and Transform adds the segment start to the times and
// calls back under the filter's lock. If a delivery buffer was set before connecting, the input
// pin offers a private allocator and insists on it, so the data arrives in the caller's memory.
// The pin carries the buffer and its properties, which the allocator reads through its back
// pointer.
const IID IID_D_IGrabberSample = {0x6B652FFF, 0x11FE, 0x4FCE, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};
const CLSID CLSID_D_SampleGrabber = {0x2FA4F053, 0x6D60, 0x4CB0, {0x95, 0x03, 0x8E, 0x89, 0x23, 0x4F, 0x3F, 0x73}};

// --- allocator over the caller's delivery buffer ---

D_CSampleGrabberAllocator::D_CSampleGrabberAllocator(D_CSampleGrabberInPin* parent)
    : D_CMemAllocator(L"SampleGrabberAllocator"), m_pPin(parent) {}

// Drops the sample objects but leaves the delivery buffer alone, as that belongs to the caller.
D_CSampleGrabberAllocator::~D_CSampleGrabberAllocator() { D_CSampleGrabberAllocator::Free(); }

STDMETHODIMP D_CSampleGrabberAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  const ALLOCATOR_PROPERTIES& delivery = m_pPin->m_allocprops;
  ALLOCATOR_PROPERTIES got{};
  // The base checks the request first, with its answer going to a local, so actual stays untouched
  // on failure.
  HRESULT hr = D_CMemAllocator::SetProperties(request, &got);
  if (FAILED(hr)) return hr;
  if (request->cbAlign != delivery.cbAlign) return VFW_E_BADALIGN;
  // A request may ask for less than the delivery buffer offers, but not for more, and the prefix
  // must match exactly. With one buffer of 65536 bytes, a request for 4096 passes and one for
  // 70000 fails.
  if (request->cbPrefix != delivery.cbPrefix || request->cBuffers > delivery.cBuffers ||
      request->cbBuffer > delivery.cbBuffer)
    return E_FAIL;
  EnterCriticalSection(&m_Lock);
  // The full delivery properties replace what the base stored from the request, so the samples
  // span the whole buffer: the accepted request for 4096 is answered with 65536.
  m_Props = delivery;
  LeaveCriticalSection(&m_Lock);
  *actual = delivery;
  return S_OK;
}

HRESULT D_CSampleGrabberAllocator::Alloc() {
  if (m_Props.cBuffers < 1 || m_Props.cbBuffer < 1 || m_Props.cbAlign < 1) return VFW_E_SIZENOTSET;
  // A repeated call keeps the existing samples unless m_bChanged says the properties have changed
  // since.
  if (m_ppSamples && !m_bChanged) return S_OK;
  // Has to come before the buffer is fetched, because Free also clears m_pBuffer.
  Free();
  m_pBuffer = m_pPin->m_pBuffer;
  if (!m_pBuffer) return E_OUTOFMEMORY;
  const HRESULT hr = BuildSamples(m_pBuffer);
  // BuildSamples may have made part of the list before failing; Free returns the allocator to its
  // empty state.
  if (FAILED(hr)) Free();
  return hr;
}

void D_CSampleGrabberAllocator::Free() {
  for (LONG i = 0; i < m_cSamples; ++i) delete m_ppSamples[i];
  delete[] m_ppSamples;
  m_ppSamples = nullptr;
  m_cSamples = 0;
  // The free list refers to the samples just deleted, so it must be emptied with them.
  m_Free.clear();
  m_pBuffer = nullptr;
}

// --- input pin ---

D_CSampleGrabberInPin::D_CSampleGrabberInPin(D_CSampleGrabber* filter, HRESULT* result)
    : D_CTransInPlaceInputPin(L"SampleGrabberInputPin", filter, result, L"Input"), m_pGrabber(filter) {}

D_CSampleGrabberInPin::~D_CSampleGrabberInPin() {
  if (m_pPrivateAllocator) m_pPrivateAllocator->Release();
}

HRESULT D_CSampleGrabberInPin::SetMediaType(const D_CMediaType* type) {
  // Makes the next callback report a type change; Transform clears the flag afterwards.
  m_bMediaTypeChanged = true;
  return D_CTransInPlaceInputPin::SetMediaType(type);
}

// Offers a single, partial type: position 0 carries just the accepted major type, and position 1
// already ends the list. Subtype and format are left for CheckInputType to judge.
HRESULT D_CSampleGrabberInPin::GetMediaType(int position, D_CMediaType* type) {
  if (!type) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  type->Reset();
  D_CAutoLock s(&m_pGrabber->m_Lock);
  type->majortype = m_pGrabber->m_mtAccept.majortype;
  return S_OK;
}

STDMETHODIMP D_CSampleGrabberInPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  D_CTransformOutputPin* out = m_pGrabber->m_pOutput;
  // The same sample goes in and out, so once the output is connected the only useful types are
  // those the downstream pin lists.
  if (out && out->IsConnected()) return out->GetConnected()->EnumMediaTypes(types);
  return D_CBasePin::EnumMediaTypes(types);
}

STDMETHODIMP D_CSampleGrabberInPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  if (m_pPrivateAllocator) {
    m_pPrivateAllocator->AddRef();
    *allocator = m_pPrivateAllocator;
    return S_OK;
  }
  return D_CTransInPlaceInputPin::GetAllocator(allocator);
}

STDMETHODIMP D_CSampleGrabberInPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (m_pPrivateAllocator) {
    // Another allocator's samples would lie outside the caller's buffer, so the connection is
    // refused instead of falling back. A null allocator also ends here with E_FAIL when a private
    // one exists.
    if (allocator != m_pPrivateAllocator) return E_FAIL;
    if (readOnly && m_pGrabber->m_bModifiesData) return E_FAIL;
  }
  if (!allocator) return E_POINTER;
  return D_CTransInPlaceInputPin::NotifyAllocator(allocator, readOnly);
}

STDMETHODIMP D_CSampleGrabberInPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  if (m_pPrivateAllocator) {
    *props = m_allocprops;
    return S_OK;
  }
  return D_CTransInPlaceInputPin::GetAllocatorRequirements(props);
}

HRESULT D_CSampleGrabberInPin::SetDeliveryBuffer(ALLOCATOR_PROPERTIES props, BYTE* buffer) {
  if (props.cBuffers != 1) return E_INVALIDARG;
  if (!buffer) return E_POINTER;
  m_allocprops = props;
  m_pBuffer = buffer;
  // A second call replaces the first buffer. The old allocator loses the pin's reference here but
  // lives on while someone else still holds one.
  if (m_pPrivateAllocator) m_pPrivateAllocator->Release();
  m_pPrivateAllocator = new (std::nothrow) D_CSampleGrabberAllocator(this);
  if (!m_pPrivateAllocator) return E_OUTOFMEMORY;
  // The new allocator starts without a reference; this one is given back by the pin's destructor
  // or by the next SetDeliveryBuffer.
  m_pPrivateAllocator->AddRef();
  return S_OK;
}

// --- filter ---

D_CSampleGrabber::D_CSampleGrabber(IUnknown* outer, HRESULT* result)
    : D_CTransInPlaceFilter(L"SampleGrabber", outer, CLSID_D_SampleGrabber, false) {
  InitializeCriticalSection(&m_Lock);
  // The pin is made here with the grabber's own class because Transform and
  // SetSampleDeliveryBuffer cast m_pInput to it without a check.
  m_pInput = new (std::nothrow) D_CSampleGrabberInPin(this, result);
  if (!m_pInput && result) *result = E_OUTOFMEMORY;
}

D_CSampleGrabber::~D_CSampleGrabber() { DeleteCriticalSection(&m_Lock); }

HRESULT D_CSampleGrabber::NonDelegatingQueryInterface(REFIID id, void** out) {
  if (id == IID_D_IGrabberSample) {
    *out = static_cast<D_IGrabberSample*>(this);
    AddRef();
    return S_OK;
  }
  return D_CTransInPlaceFilter::NonDelegatingQueryInterface(id, out);
}

D_CBasePin* D_CSampleGrabber::GetPin(int index) { return D_CTransInPlaceFilter::GetPin(index); }

HRESULT D_CSampleGrabber::CheckInputType(const D_CMediaType* type) {
  if (!type) return E_POINTER;
  D_CAutoLock s(&m_Lock);
  const HRESULT kRefused = VFW_E_INVALID_MEDIA_TYPE;
  // An unset major type accepts everything, even if a subtype is set. With audio and PCM set and
  // no format type, PCM audio passes in whatever format block, while video or compressed audio is
  // refused.
  if (m_mtAccept.majortype == GUID_NULL) return S_OK;
  if (m_mtAccept.majortype != type->majortype) return kRefused;
  if (m_mtAccept.subtype != GUID_NULL && m_mtAccept.subtype != type->subtype) return kRefused;
  if (m_mtAccept.formattype != GUID_NULL && m_mtAccept.formattype != type->formattype) return kRefused;
  return S_OK;
}

HRESULT D_CSampleGrabber::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  IMediaSample2* extended = nullptr;
  if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&extended)))) {
    AM_SAMPLE2_PROPERTIES props{};
    const HRESULT hr = extended->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
    extended->Release();
    // Samples of another stream id carry control data, not media. They go straight downstream, or
    // are dropped with S_OK if nothing is connected, and the callback does not see them.
    if (SUCCEEDED(hr) && props.dwStreamId != AM_STREAM_MEDIA)
      return m_pOutput && m_pOutput->IsConnected() ? m_pOutput->Deliver(sample) : S_OK;
  }
  if (!m_pInput || !m_pOutput) return E_UNEXPECTED;
  return D_CTransInPlaceFilter::Receive(sample);
}

HRESULT D_CSampleGrabber::Transform(IMediaSample* sample) {
  D_CAutoLock s(&m_Lock);
  if (!m_callback) return S_OK;
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);
  // Sample times count from the start of the segment. In units of 100 ns, a segment starting at
  // 10000000 and a sample at 5000000 give the callback 15000000.
  start += m_pInput->m_tStart;
  stop += m_pInput->m_tStart;
  auto* pin = static_cast<D_CSampleGrabberInPin*>(m_pInput);
  const HRESULT hr = m_callback(sample, &start, &stop, pin->m_bMediaTypeChanged, m_user);
  pin->m_bMediaTypeChanged = false;
  return hr;
}

STDMETHODIMP D_CSampleGrabber::SetAcceptType(const AM_MEDIA_TYPE* type) {
  D_CAutoLock s(&m_Lock);
  if (type) return m_mtAccept.Set(*type);
  m_mtAccept.Reset();
  return S_OK;
}

STDMETHODIMP D_CSampleGrabber::GetConnectedType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (!m_pInput || !m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
  return m_pInput->ConnectionMediaType(type);
}

// Function and user pointer change together under the lock, so Transform cannot pair a new
// callback with an old user pointer. A null callback turns the grabber into a plain pass-through.
STDMETHODIMP D_CSampleGrabber::SetSampleCallback(D_SampleCallback callback, void* user) {
  D_CAutoLock s(&m_Lock);
  m_callback = callback;
  m_user = user;
  return S_OK;
}

STDMETHODIMP D_CSampleGrabber::SetSampleDeliveryBuffer(ALLOCATOR_PROPERTIES props, BYTE* buffer) {
  if (!m_pInput || !m_pOutput) return E_POINTER;
  // The allocator is agreed on while pins connect, so a buffer set later would not be used by an
  // existing connection.
  if (m_pInput->IsConnected() || m_pOutput->IsConnected()) return E_INVALIDARG;
  return static_cast<D_CSampleGrabberInPin*>(m_pInput)->SetDeliveryBuffer(props, buffer);
}

D_CSampleGrabber* CreateSampleGrabber(IUnknown* outer, HRESULT* result) {
  HRESULT hr = S_OK;
  auto* grabber = new (std::nothrow) D_CSampleGrabber(outer, &hr);
  if (grabber && !grabber->m_pInput) {
    delete grabber;
    grabber = nullptr;
  }
  if (result) *result = grabber ? S_OK : E_OUTOFMEMORY;
  return grabber;
}

}  // namespace VaDed
