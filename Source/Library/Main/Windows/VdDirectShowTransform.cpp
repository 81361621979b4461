// Transform filters (one input, one output) and in-place transforms, which pass the very sample
// they received downstream whenever both pins share one allocator.
#include <cstring>
#include <new>

#include "VdDirectShowBase.h"

namespace VaDed {

// --- transform input pin ---

D_CTransformInputPin::D_CTransformInputPin(const wchar_t* objectName, D_CTransformFilter* filter, HRESULT* result,
                                           const wchar_t* pinName)
    : D_CBaseInputPin(objectName, filter, &filter->m_csFilter, result, pinName), m_pTransformFilter(filter) {}

// The filter can refuse the peer before the base pin makes its own checks.
HRESULT D_CTransformInputPin::CheckConnect(IPin* pin) {
  const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
  return FAILED(hr) ? hr : D_CBaseInputPin::CheckConnect(pin);
}
HRESULT D_CTransformInputPin::BreakConnect() {
  // The filter hears of the break first, before the base pin's own handling of it.
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return D_CBaseInputPin::BreakConnect();
}
HRESULT D_CTransformInputPin::CompleteConnect(IPin* receivePin) {
  const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin);
  return FAILED(hr) ? hr : D_CBaseInputPin::CompleteConnect(receivePin);
}
HRESULT D_CTransformInputPin::CheckMediaType(const D_CMediaType* type) {
  HRESULT hr = m_pTransformFilter->CheckInputType(type);
  // S_FALSE is a refusal too, although it is a success code, so the test is against S_OK and not
  // FAILED.
  if (hr != S_OK) return hr;
  D_CTransformOutputPin* out = m_pTransformFilter->m_pOutput;
  // Once the output is connected its type is fixed, so a new input type must also be convertible
  // to that one.
  if (out && out->IsConnected()) return m_pTransformFilter->CheckTransform(type, &out->CurrentMediaType());
  return S_OK;
}
HRESULT D_CTransformInputPin::SetMediaType(const D_CMediaType* type) {
  HRESULT hr = D_CBaseInputPin::SetMediaType(type);
  return FAILED(hr) ? hr : m_pTransformFilter->SetMediaType(PINDIR_INPUT, type);
}
STDMETHODIMP D_CTransformInputPin::Receive(IMediaSample* sample) {
  // m_csReceive lets one sample through at a time and keeps Receive apart from EndOfStream, from
  // StartStreaming and from the last part of Stop.
  D_CAutoLock s(&m_pTransformFilter->m_csReceive);
  const HRESULT hr = D_CBaseInputPin::Receive(sample);
  return hr == S_OK ? m_pTransformFilter->Receive(sample) : hr;
}
STDMETHODIMP D_CTransformInputPin::EndOfStream() {
  // The same lock as in Receive makes the end of the stream wait until the sample before it has
  // been dealt with.
  D_CAutoLock s(&m_pTransformFilter->m_csReceive);
  const HRESULT hr = CheckStreaming();
  return hr == S_OK ? m_pTransformFilter->EndOfStream() : hr;
}
STDMETHODIMP D_CTransformInputPin::BeginFlush() {
  // This takes the filter lock and not m_csReceive: a Receive blocked downstream holds the latter,
  // and the flush is what sets it free.
  D_CAutoLock s(&m_pTransformFilter->m_csFilter);
  D_CBaseInputPin::BeginFlush();
  return m_pTransformFilter->BeginFlush();
}
STDMETHODIMP D_CTransformInputPin::EndFlush() {
  D_CAutoLock s(&m_pTransformFilter->m_csFilter);
  D_CBaseInputPin::EndFlush();
  return m_pTransformFilter->EndFlush();
}
STDMETHODIMP D_CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  D_CBasePin::NewSegment(start, stop, rate);
  return m_pTransformFilter->NewSegment(start, stop, rate);
}

// --- transform output pin ---

D_CTransformOutputPin::D_CTransformOutputPin(const wchar_t* objectName, D_CTransformFilter* filter, HRESULT* result,
                                             const wchar_t* pinName)
    : D_CBaseOutputPin(objectName, filter, &filter->m_csFilter, result, pinName), m_pTransformFilter(filter) {}

HRESULT D_CTransformOutputPin::CheckConnect(IPin* pin) {
  // The output types depend on the input type, so the output cannot connect before the input has
  // done so.
  if (!m_pTransformFilter->m_pInput || !m_pTransformFilter->m_pInput->IsConnected()) return E_UNEXPECTED;
  const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
  return FAILED(hr) ? hr : D_CBaseOutputPin::CheckConnect(pin);
}
HRESULT D_CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return D_CBaseOutputPin::BreakConnect();
}
HRESULT D_CTransformOutputPin::CompleteConnect(IPin* receivePin) {
  // Here the base pin goes first, unlike on the input pin. The in-place filter's step may ask the
  // graph to reconnect the input, and that needs an output connection that is already settled.
  HRESULT hr = D_CBaseOutputPin::CompleteConnect(receivePin);
  return FAILED(hr) ? hr : m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin);
}
HRESULT D_CTransformOutputPin::CheckMediaType(const D_CMediaType* type) {
  D_CTransformInputPin* in = m_pTransformFilter->m_pInput;
  if (!in || !in->IsConnected()) return E_INVALIDARG;
  // The input's current type is the source and the proposed type the target, the same argument
  // order as in the input pin's check.
  return m_pTransformFilter->CheckTransform(&in->CurrentMediaType(), type);
}
HRESULT D_CTransformOutputPin::SetMediaType(const D_CMediaType* type) {
  HRESULT hr = D_CBaseOutputPin::SetMediaType(type);
  return FAILED(hr) ? hr : m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, type);
}
HRESULT D_CTransformOutputPin::GetMediaType(int position, D_CMediaType* type) {
  D_CTransformInputPin* in = m_pTransformFilter->m_pInput;
  if (!in || !in->IsConnected()) return E_UNEXPECTED;
  return m_pTransformFilter->GetMediaType(position, type);
}
HRESULT D_CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  return m_pTransformFilter->DecideBufferSize(allocator, props);
}

// --- transform filter ---

D_CTransformFilter::D_CTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID classId)
    : D_CBaseFilter(name, outer, &m_csFilter, classId) {
  InitializeCriticalSection(&m_csFilter);
  InitializeCriticalSection(&m_csReceive);
}

D_CTransformFilter::~D_CTransformFilter() {
  // Both pins were given the address of m_csFilter, so they are deleted before the locks.
  delete m_pInput;
  delete m_pOutput;
  DeleteCriticalSection(&m_csReceive);
  DeleteCriticalSection(&m_csFilter);
}

D_CBasePin* D_CTransformFilter::GetPin(int index) {
  return PinMadeOnDemand<D_CTransformInputPin, D_CTransformOutputPin>(this, index, L"XForm In", L"XForm Out");
}

STDMETHODIMP D_CTransformFilter::Stop() {
  D_CAutoLock s(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  // Pause does not call StartStreaming unless both pins are connected, so there is no streaming to
  // stop here; only the state and the end-of-stream flag are reset.
  if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
    return S_OK;
  }
  // Closing the input first stops new samples from coming in. The receive lock then waits for the
  // one in progress, and only after that are the output and the streaming shut down.
  m_pInput->Inactive();
  D_CAutoLock r(&m_csReceive);
  m_pOutput->Inactive();
  const HRESULT hr = StopStreaming();
  // If StopStreaming fails, the state is left unchanged and the error goes to the caller.
  if (SUCCEEDED(hr)) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
  }
  return hr;
}

STDMETHODIMP D_CTransformFilter::Pause() {
  D_CAutoLock s(&m_csFilter);
  HRESULT hr = S_OK;
  if (m_State == State_Paused) return S_OK;
  if (!m_pInput || !m_pInput->IsConnected()) {
    // Nothing will ever arrive: tell downstream at once.
    if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
      m_pOutput->DeliverEndOfStream();
      // The flag prevents a second end of stream on a later pause; Stop clears it.
      m_bEOSDelivered = true;
    }
    m_State = State_Paused;
    return S_OK;
  }
  // With the output open no sample can be delivered, so the state changes without StartStreaming,
  // which matches the early branch in Stop.
  if (!m_pOutput->IsConnected()) {
    m_State = State_Paused;
    return S_OK;
  }
  // StartStreaming runs only when leaving the stopped state, and under the receive lock, so no
  // sample is processed before it has finished. A pause from running goes straight to the base
  // class.
  if (m_State == State_Stopped) {
    D_CAutoLock r(&m_csReceive);
    hr = StartStreaming();
  }
  if (SUCCEEDED(hr)) hr = D_CBaseFilter::Pause();
  return hr;
}

// Receive calls this two-sample form, so a filter with separate output buffers has to override it.
// The in-place filter's own Receive uses the one-sample form instead.
HRESULT D_CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

// Fetches an empty output sample and gives it the times and flags of the input sample, but not its
// data. On success the caller owns the reference in *out.
HRESULT D_CTransformFilter::InitializeOutputSample(IMediaSample* sample, IMediaSample** out) {
  *out = nullptr;
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  // An untimed input passes null for both times, and the output sample is not stamped either.
  HRESULT hr = m_pOutput->GetDeliveryBuffer(out, timed ? &start : nullptr, timed ? &stop : nullptr, 0);
  if (FAILED(hr)) return hr;
  if (timed) (*out)->SetTime(&start, &stop);
  (*out)->SetSyncPoint(sample->IsSyncPoint() == S_OK);
  (*out)->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
  (*out)->SetPreroll(sample->IsPreroll() == S_OK);
  LONGLONG mediaStart, mediaStop;
  // Media times are optional, so they are copied only when the input has them.
  if (sample->GetMediaTime(&mediaStart, &mediaStop) == S_OK) (*out)->SetMediaTime(&mediaStart, &mediaStop);
  return S_OK;
}

HRESULT D_CTransformFilter::Receive(IMediaSample* sample) {
  IMediaSample* out = nullptr;
  HRESULT hr = InitializeOutputSample(sample, &out);
  if (FAILED(hr)) return hr;
  // S_OK delivers the output and S_FALSE drops it while upstream still sees S_OK; other codes go
  // back unchanged. The output reference is released in each case.
  hr = Transform(sample, out);
  if (hr == S_OK) hr = m_pOutput->Deliver(out);
  else if (hr == S_FALSE) hr = S_OK;  // dropped on purpose
  out->Release();
  return hr;
}

HRESULT D_CTransformFilter::EndOfStream() {
  if (!m_pOutput) return S_OK;
  // Recorded so that Pause does not send the end a second time.
  m_bEOSDelivered = true;
  return m_pOutput->DeliverEndOfStream();
}
HRESULT D_CTransformFilter::BeginFlush() { return m_pOutput ? m_pOutput->DeliverBeginFlush() : S_OK; }
HRESULT D_CTransformFilter::EndFlush() { return m_pOutput ? m_pOutput->DeliverEndFlush() : S_OK; }
HRESULT D_CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return m_pOutput && m_pOutput->IsConnected() ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}

// --- in-place ---

D_CTransInPlaceInputPin::D_CTransInPlaceInputPin(const wchar_t* objectName, D_CTransInPlaceFilter* filter,
                                                 HRESULT* result, const wchar_t* pinName)
    : D_CTransformInputPin(objectName, filter, result, pinName), m_pTIPFilter(filter) {}

STDMETHODIMP D_CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  D_CTransformOutputPin* out = m_pTIPFilter->m_pOutput;
  // The same sample travels through both pins, so the input offers the types of the downstream
  // peer once there is one.
  if (out && out->IsConnected()) return out->GetConnected()->EnumMediaTypes(types);
  return D_CTransformInputPin::EnumMediaTypes(types);
}

HRESULT D_CTransInPlaceInputPin::CheckMediaType(const D_CMediaType* type) {
  const HRESULT hr = m_pTIPFilter->CheckInputType(type);
  if (hr != S_OK) return hr;
  D_CTransformOutputPin* out = m_pTIPFilter->m_pOutput;
  // Instead of CheckTransform, the downstream pin itself is asked, because it will receive exactly
  // this type.
  if (out && out->IsConnected()) return out->GetConnected()->QueryAccept(type);
  return S_OK;
}

STDMETHODIMP D_CTransInPlaceInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  D_CAutoLock s(m_pLock);
  D_CTransformOutputPin* out = m_pTIPFilter->m_pOutput;
  // Offering upstream the downstream allocator is what lets both connections share buffers and
  // spares the copy in Receive.
  if (out && out->IsConnected() && out->m_pInputPin) {
    HRESULT hr = out->m_pInputPin->GetAllocator(allocator);
    if (SUCCEEDED(hr)) {
      // If downstream returns the allocator already held here, the reference in *allocator keeps
      // it alive through this Release. The AddRef below gives the output pin a reference of its
      // own.
      if (out->m_pAllocator) out->m_pAllocator->Release();
      out->m_pAllocator = *allocator;
      out->m_pAllocator->AddRef();
    }
    return hr;
  }
  return D_CTransformInputPin::GetAllocator(allocator);
}

STDMETHODIMP D_CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_POINTER;
  D_CAutoLock s(m_pLock);
  D_CTransformOutputPin* out = m_pTIPFilter->m_pOutput;
  if (out && out->IsConnected() && out->m_pInputPin) {
    // Read-only buffers must not be changed in place. The output then keeps its own allocator, and
    // Receive sees two different allocators and copies each sample.
    if (readOnly && m_pTIPFilter->m_bModifiesData) {
      // The downstream allocator must offer what upstream asked for.
      if (!out->m_pAllocator) return E_FAIL;
      ALLOCATOR_PROPERTIES theirs{}, ours{};
      allocator->GetProperties(&theirs);
      out->m_pAllocator->GetProperties(&ours);
      // Every upstream sample has to fit into a downstream buffer: with 1000-byte buffers upstream
      // and 800-byte ones downstream the connection is refused.
      if (ours.cBuffers < theirs.cBuffers || ours.cbBuffer < theirs.cbBuffer || ours.cbAlign < theirs.cbAlign)
        return E_FAIL;
    } else {
      // Otherwise the upstream allocator is passed on downstream, and the output pin takes it over
      // only if the peer agrees.
      const HRESULT hr = out->m_pInputPin->NotifyAllocator(allocator, readOnly);
      if (FAILED(hr)) return hr;
      // AddRef comes before Release because the old and the new allocator can be the same object.
      // The input pin takes a separate reference below.
      allocator->AddRef();
      if (out->m_pAllocator) out->m_pAllocator->Release();
      out->m_pAllocator = allocator;
    }
  }
  allocator->AddRef();
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = allocator;
  m_bReadOnly = readOnly != FALSE;
  return S_OK;
}

STDMETHODIMP D_CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
  D_CTransformOutputPin* out = m_pTIPFilter->m_pOutput;
  // The buffers end up at the downstream pin, so its requirements are the ones that count.
  if (out && out->IsConnected() && out->m_pInputPin) return out->m_pInputPin->GetAllocatorRequirements(props);
  return E_NOTIMPL;
}

D_CTransInPlaceOutputPin::D_CTransInPlaceOutputPin(const wchar_t* objectName, D_CTransInPlaceFilter* filter,
                                                   HRESULT* result, const wchar_t* pinName)
    : D_CTransformOutputPin(objectName, filter, result, pinName), m_pTIPFilter(filter) {}

STDMETHODIMP D_CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  D_CTransformInputPin* in = m_pTIPFilter->m_pInput;
  // The output has no types of its own; it lists those of the upstream peer and therefore needs a
  // connected input.
  if (!in || !in->IsConnected()) return VFW_E_NOT_CONNECTED;
  return in->GetConnected()->EnumMediaTypes(types);
}

HRESULT D_CTransInPlaceOutputPin::CheckMediaType(const D_CMediaType* type) {
  HRESULT hr = m_pTIPFilter->CheckInputType(type);
  if (hr != S_OK) return hr;
  D_CTransformInputPin* in = m_pTIPFilter->m_pInput;
  // The upstream peer must be able to produce the type, since no conversion takes place in
  // between.
  if (in && in->IsConnected()) return in->GetConnected()->QueryAccept(type);
  return S_OK;
}

D_CTransInPlaceFilter::D_CTransInPlaceFilter(const wchar_t* name, IUnknown* outer, REFCLSID classId,
                                             bool modifiesData)
    : D_CTransformFilter(name, outer, classId), m_bModifiesData(modifiesData) {}

D_CBasePin* D_CTransInPlaceFilter::GetPin(int index) {
  return PinMadeOnDemand<D_CTransInPlaceInputPin, D_CTransInPlaceOutputPin>(this, index, L"Input", L"Output");
}

HRESULT D_CTransInPlaceFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  ALLOCATOR_PROPERTIES request{};
  // The output buffers copy the properties of the input allocator, so that a copied sample fits.
  // Without one, a single one-byte buffer serves as a minimum request.
  if (m_pInput->IsConnected() && m_pInput->m_pAllocator) {
    m_pInput->m_pAllocator->GetProperties(&request);
  } else {
    request.cBuffers = 1;
    request.cbBuffer = 1;
    request.cbAlign = props && props->cbAlign > 0 ? props->cbAlign : 1;
  }
  // An allocator that has not been set up yet can report zeros, so each value is raised to at
  // least 1.
  if (request.cBuffers < 1) request.cBuffers = 1;
  if (request.cbBuffer < 1) request.cbBuffer = 1;
  if (request.cbAlign < 1) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  const HRESULT hr = allocator->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant less: 2 buffers where 4 were requested count as a
  // failure.
  return actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
}

// ReconnectEx can propose a type to the new connection. Plain Reconnect cannot, so with an older
// graph the type argument has no effect.
HRESULT D_CTransInPlaceFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type) {
  if (!m_pGraph) return VFW_E_NOT_IN_GRAPH;
  IFilterGraph2* graph2 = nullptr;
  if (SUCCEEDED(m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2)))) {
    const HRESULT hr = graph2->ReconnectEx(pin, type);
    graph2->Release();
    return hr;
  }
  return m_pGraph->Reconnect(pin);
}

HRESULT D_CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION direction, IPin*) {
  if (!m_pGraph) return VFW_E_NOT_IN_GRAPH;
  // The input takes the output's type again even when it already has it: the reconnection is
  // what makes the upstream filter settle on it.
  if (direction == PINDIR_OUTPUT) {
    // Connecting the output reconnects the input with the output's type. When the input then
    // completes, the types match and the branch below does nothing, which ends the chain.
    if (m_pInput->IsConnected()) return ReconnectPin(m_pInput, &m_pOutput->CurrentMediaType());
    return S_OK;
  }
  // An input that was connected anew with another type pulls the output along; equal types need no
  // reconnection.
  if (m_pOutput && m_pOutput->IsConnected() && !(m_pOutput->CurrentMediaType() == m_pInput->CurrentMediaType()))
    return ReconnectPin(m_pOutput, &m_pInput->CurrentMediaType());
  return S_OK;
}

bool D_CTransInPlaceFilter::UsingDifferentAllocators() const {
  // Compares the allocator objects, not their properties: two equal but separate allocators still
  // mean copying.
  return m_pInput->m_pAllocator != m_pOutput->m_pAllocator;
}

// Returns a new sample that the caller must release, or null if no buffer could be had or the data
// does not fit.
IMediaSample* D_CTransInPlaceFilter::Copy(IMediaSample* source) {
  IMediaSample* out = nullptr;
  if (FAILED(InitializeOutputSample(source, &out))) return nullptr;
  BYTE *from = nullptr, *to = nullptr;
  source->GetPointer(&from);
  out->GetPointer(&to);
  // The length of the valid data counts, not the size of the source buffer.
  const LONG length = source->GetActualDataLength();
  if (length > out->GetSize()) {
    out->Release();
    return nullptr;
  }
  std::memcpy(to, from, static_cast<size_t>(length));
  out->SetActualDataLength(length);
  AM_MEDIA_TYPE* type = nullptr;
  // S_OK means that a type change is attached to the sample. It has to travel with the copy, and
  // the structure returned by GetMediaType is the caller's to free.
  if (source->GetMediaType(&type) == S_OK) {
    out->SetMediaType(type);
    D_DeleteMediaType(type);
  }
  return out;
}

HRESULT D_CTransInPlaceFilter::Receive(IMediaSample* sample) {
  IMediaSample* copy = nullptr;
  // With a shared allocator the received sample itself is changed and passed on. Otherwise the
  // work is done on a copy, and the original stays untouched.
  if (UsingDifferentAllocators()) {
    copy = Copy(sample);
    if (!copy) return E_UNEXPECTED;
    sample = copy;
  }
  // A sample the transform declines (S_FALSE) is not delivered, and upstream hears the S_FALSE.
  HRESULT hr = Transform(sample);
  if (hr == S_OK) hr = m_pOutput->Deliver(sample);
  // Only the copy's reference belongs to this method; the received sample is still upstream's.
  if (copy) copy->Release();
  return hr;
}

}  // namespace VaDed
