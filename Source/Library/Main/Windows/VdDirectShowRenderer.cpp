// The renderer base: one input pin; each sample waits for its start time on the graph clock while
// the graph runs, then goes to DoRenderSample under the render lock. The end of the stream is
// reported to the graph once the graph runs.
#include <new>

#include "VdDirectShowBase.h"

namespace VaDed {

D_CRendererInputPin::D_CRendererInputPin(D_CBaseRenderer* renderer, HRESULT* result, const wchar_t* pinName)
    : D_CBaseInputPin(L"Renderer input pin", renderer, &renderer->m_InterfaceLock, result, pinName),
      m_pRenderer(renderer) {}

HRESULT D_CRendererInputPin::CheckMediaType(const D_CMediaType* type) { return m_pRenderer->CheckMediaType(type); }

HRESULT D_CRendererInputPin::SetMediaType(const D_CMediaType* type) {
  // The renderer sees the type only after the base pin has accepted it, and its own refusal is
  // passed back to the caller.
  const HRESULT hr = D_CBaseInputPin::SetMediaType(type);
  return FAILED(hr) ? hr : m_pRenderer->SetMediaType(type);
}

HRESULT D_CRendererInputPin::BreakConnect() {
  m_pRenderer->BreakConnect();
  return D_CBaseInputPin::BreakConnect();
}

STDMETHODIMP D_CRendererInputPin::Receive(IMediaSample* sample) {
  // Only S_OK lets the sample through; any other result, success codes included, goes straight
  // back upstream without rendering.
  const HRESULT hr = D_CBaseInputPin::Receive(sample);
  return hr == S_OK ? m_pRenderer->Receive(sample) : hr;
}

STDMETHODIMP D_CRendererInputPin::EndOfStream() {
  const HRESULT hr = CheckStreaming();
  return hr == S_OK ? m_pRenderer->EndOfStream() : hr;
}

STDMETHODIMP D_CRendererInputPin::BeginFlush() {
  // The base pin goes first so that its flushing state is in place when the renderer's abort event
  // wakes a Receive that is still waiting.
  D_CBaseInputPin::BeginFlush();
  return m_pRenderer->BeginFlush();
}

STDMETHODIMP D_CRendererInputPin::EndFlush() {
  // The order is the reverse of BeginFlush: the renderer clears its abort event and end-of-stream
  // flags before the base pin leaves the flush.
  m_pRenderer->EndFlush();
  return D_CBaseInputPin::EndFlush();
}

STDMETHODIMP D_CRendererInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  m_pRenderer->NewSegment(start, rate);
  return D_CBaseInputPin::NewSegment(start, stop, rate);
}

D_CBaseRenderer::D_CBaseRenderer(REFCLSID classId, const wchar_t* name, IUnknown* outer, HRESULT*)
    : D_CBaseFilter(name, outer, &m_InterfaceLock, classId) {
  InitializeCriticalSection(&m_InterfaceLock);
  InitializeCriticalSection(&m_RendererLock);
  // Both events are manual-reset because they describe states. WaitForRenderTime tests them
  // repeatedly and must not use up the signal by waiting on it.
  m_evAbort = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_evRun = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

D_CBaseRenderer::~D_CBaseRenderer() {
  // The pin was given the address of m_InterfaceLock, so it has to go before the lock does.
  delete m_pInputPin;
  CloseHandle(m_evAbort);
  CloseHandle(m_evRun);
  DeleteCriticalSection(&m_RendererLock);
  DeleteCriticalSection(&m_InterfaceLock);
}

HRESULT D_CBaseRenderer::NonDelegatingQueryInterface(REFIID id, void** out) {
  if (id == IID_IAMFilterMiscFlags) {
    *out = static_cast<IAMFilterMiscFlags*>(this);
    AddRef();
    return S_OK;
  }
  if (id == IID_IMediaSeeking) {
    *out = static_cast<IMediaSeeking*>(this);
    AddRef();
    return S_OK;
  }
  return D_CBaseFilter::NonDelegatingQueryInterface(id, out);
}

IPin* D_CBaseRenderer::UpstreamPin() { return m_pInputPin ? m_pInputPin->GetConnected() : nullptr; }

// Looks up IMediaSeeking on the upstream pin for every call and releases it afterwards. Nothing is
// cached, so a new connection counts from the next call on. Without an upstream pin or the
// interface the answer is E_NOTIMPL.
template <typename Call>
HRESULT D_CRendererPosPassThru::Forward(Call call) {
  IPin* pin = UpstreamPin();
  IMediaSeeking* seeking = nullptr;
  if (!pin || FAILED(pin->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)))) return E_NOTIMPL;
  const HRESULT hr = call(seeking);
  seeking->Release();
  return hr;
}

STDMETHODIMP D_CRendererPosPassThru::GetCapabilities(DWORD* c) {
  return Forward([&](IMediaSeeking* s) { return s->GetCapabilities(c); });
}
STDMETHODIMP D_CRendererPosPassThru::CheckCapabilities(DWORD* c) {
  return Forward([&](IMediaSeeking* s) { return s->CheckCapabilities(c); });
}
STDMETHODIMP D_CRendererPosPassThru::IsFormatSupported(const GUID* f) {
  return Forward([&](IMediaSeeking* s) { return s->IsFormatSupported(f); });
}
STDMETHODIMP D_CRendererPosPassThru::QueryPreferredFormat(GUID* f) {
  return Forward([&](IMediaSeeking* s) { return s->QueryPreferredFormat(f); });
}
STDMETHODIMP D_CRendererPosPassThru::GetTimeFormat(GUID* f) {
  return Forward([&](IMediaSeeking* s) { return s->GetTimeFormat(f); });
}
STDMETHODIMP D_CRendererPosPassThru::IsUsingTimeFormat(const GUID* f) {
  return Forward([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(f); });
}
STDMETHODIMP D_CRendererPosPassThru::SetTimeFormat(const GUID* f) {
  return Forward([&](IMediaSeeking* s) { return s->SetTimeFormat(f); });
}
STDMETHODIMP D_CRendererPosPassThru::GetDuration(LONGLONG* d) {
  return Forward([&](IMediaSeeking* s) { return s->GetDuration(d); });
}
STDMETHODIMP D_CRendererPosPassThru::GetStopPosition(LONGLONG* p) {
  return Forward([&](IMediaSeeking* s) { return s->GetStopPosition(p); });
}
// The position comes from upstream; the presented times that Receive records are not consulted
// here.
STDMETHODIMP D_CRendererPosPassThru::GetCurrentPosition(LONGLONG* p) {
  return Forward([&](IMediaSeeking* s) { return s->GetCurrentPosition(p); });
}
STDMETHODIMP D_CRendererPosPassThru::ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG v, const GUID* sf) {
  return Forward([&](IMediaSeeking* s) { return s->ConvertTimeFormat(t, tf, v, sf); });
}
STDMETHODIMP D_CRendererPosPassThru::SetPositions(LONGLONG* c, DWORD cf, LONGLONG* p, DWORD pf) {
  return Forward([&](IMediaSeeking* s) { return s->SetPositions(c, cf, p, pf); });
}
STDMETHODIMP D_CRendererPosPassThru::GetPositions(LONGLONG* c, LONGLONG* p) {
  return Forward([&](IMediaSeeking* s) { return s->GetPositions(c, p); });
}
STDMETHODIMP D_CRendererPosPassThru::GetAvailable(LONGLONG* e, LONGLONG* l) {
  return Forward([&](IMediaSeeking* s) { return s->GetAvailable(e, l); });
}
// This only passes the rate upstream. The renderer's own m_dSegmentRate changes when a NewSegment
// call comes back down.
STDMETHODIMP D_CRendererPosPassThru::SetRate(double rate) {
  return Forward([&](IMediaSeeking* s) { return s->SetRate(rate); });
}
STDMETHODIMP D_CRendererPosPassThru::GetRate(double* rate) {
  return Forward([&](IMediaSeeking* s) { return s->GetRate(rate); });
}
STDMETHODIMP D_CRendererPosPassThru::GetPreroll(LONGLONG* p) {
  return Forward([&](IMediaSeeking* s) { return s->GetPreroll(p); });
}

// The single pin is created on the first request and kept until the destructor deletes it. Null
// comes back for any other index and when memory runs out.
D_CBasePin* D_CBaseRenderer::GetPin(int index) {
  if (index != 0) return nullptr;
  if (!m_pInputPin) {
    HRESULT hr = S_OK;
    m_pInputPin = new (std::nothrow) D_CRendererInputPin(this, &hr, L"In");
  }
  return m_pInputPin;
}

STDMETHODIMP D_CBaseRenderer::Stop() {
  // The abort event is set before any lock is taken, so a Receive waiting for its render time
  // gives up and the locks below are not held up by it.
  SetEvent(m_evAbort);
  ResetEvent(m_evRun);
  // A sample being rendered finishes before the filter stops.
  D_CAutoLock r(&m_RendererLock);
  // The render lock comes first, then the interface lock. Code that needs both has to keep this
  // order or it can deadlock with Stop.
  D_CAutoLock s(&m_InterfaceLock);
  const HRESULT hr = D_CBaseFilter::Stop();
  m_bEOS = false;
  m_bEOSDelivered = false;
  return hr;
}

STDMETHODIMP D_CBaseRenderer::Pause() {
  D_CAutoLock s(&m_InterfaceLock);
  // Only a start from the stopped state begins afresh. Pausing a running filter keeps m_bEOS,
  // because upstream will not announce the same end again.
  if (m_State == State_Stopped) {
    ResetEvent(m_evAbort);
    m_bEOS = false;
    m_bEOSDelivered = false;
  }
  // Samples that arrive from now on block in WaitForRenderTime until Run sets the event again.
  ResetEvent(m_evRun);
  return D_CBaseFilter::Pause();
}

STDMETHODIMP D_CBaseRenderer::Run(REFERENCE_TIME start) {
  D_CAutoLock s(&m_InterfaceLock);
  // Stop leaves the abort event set, so a direct run from the stopped state has to clear it, or
  // every sample would be dropped.
  if (m_State == State_Stopped) ResetEvent(m_evAbort);
  const HRESULT hr = D_CBaseFilter::Run(start);
  if (FAILED(hr)) return hr;
  // Set after the base class has run, so that a woken WaitForRenderTime finds the running state
  // and the new start time.
  SetEvent(m_evRun);
  // With no input there is nothing to wait for.
  if (m_bEOS || !m_pInputPin || !m_pInputPin->IsConnected()) SendEndOfStream();
  return hr;
}

// Reports completion once per stream. Run and EndOfStream call it under the interface lock; Stop,
// EndFlush and a pause from the stopped state clear the flag again.
void D_CBaseRenderer::SendEndOfStream() {
  if (m_bEOSDelivered) return;
  m_bEOSDelivered = true;
  NotifyEvent(EC_COMPLETE, S_OK, 0);
}

// Returns true when the sample is due and false when it must be dropped because of a stop or
// flush. It waits without the render lock, so Stop can take that lock meanwhile.
bool D_CBaseRenderer::WaitForRenderTime(IMediaSample* sample) {
  HANDLE events[2] = {m_evAbort, m_evRun};
  for (;;) {
    // With both events signalled the lowest index is reported, so the abort event at index 0 wins
    // over running.
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return false;
    IReferenceClock* clock = nullptr;
    REFERENCE_TIME base = 0;
    {
      D_CAutoLock s(&m_InterfaceLock);
      if (m_State != State_Running) continue;
      clock = m_pClock;
      // The extra reference keeps the clock alive after the lock is left, even if the graph sets
      // another clock in the meantime.
      if (clock) clock->AddRef();
      base = m_tStart;
    }
    REFERENCE_TIME start = 0, stop = 0;
    // Without a clock or a time stamp there is nothing to wait for, so the sample is rendered at
    // once.
    if (!clock || FAILED(sample->GetTime(&start, &stop))) {
      if (clock) clock->Release();
      return true;
    }
    REFERENCE_TIME now = 0;
    clock->GetTime(&now);
    clock->Release();
    // Times are in units of 100 ns. With base 5,000,000, start 400,000 and now 5,100,000, 300,000
    // units remain, or 30 ms; the wait becomes 31 ms so that rounding down does not wake it early.
    const REFERENCE_TIME left = base + start - now;
    if (left <= 0) return true;
    DWORD ms = static_cast<DWORD>(left / 10000) + 1;
    if (ms > 50) ms = 50;  // look at the state again now and then
    if (WaitForSingleObject(m_evAbort, ms) == WAIT_OBJECT_0) return false;
  }
}

HRESULT D_CBaseRenderer::Receive(IMediaSample* sample) {
  // A whole flush can begin and end during the wait, leaving IsFlushing false again. The changed
  // count still reveals that this sample belongs to the old data.
  const int flushes = m_cFlushes;
  if (!WaitForRenderTime(sample)) return S_OK;
  D_CAutoLock r(&m_RendererLock);
  // Stop or a flush may have come between the end of the wait and taking the lock, so the
  // conditions are checked again under it.
  if (m_State == State_Stopped || m_pInputPin->IsFlushing() || flushes != m_cFlushes) return S_OK;
  const HRESULT hr = DoRenderSample(sample);
  ++m_cRendered;
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT timed = sample->GetTime(&start, &stop);
  if (SUCCEEDED(timed)) {
    // Sample times are relative to the segment and scaled by its rate: a start of 1 s at rate 2.0
    // in a segment from 10 s gives 12 s.
    m_tPresentedStart = m_tSegmentStart + static_cast<REFERENCE_TIME>(start * m_dSegmentRate);
    // GetTime returns a success code other than S_OK when the sample has no stop time; the end
    // then equals the start.
    m_tPresentedEnd = timed == S_OK && stop > start
                          ? m_tSegmentStart + static_cast<REFERENCE_TIME>(stop * m_dSegmentRate)
                          : m_tPresentedStart;
  }
  return hr;
}

void D_CBaseRenderer::NewSegment(REFERENCE_TIME start, double rate) {
  D_CAutoLock r(&m_RendererLock);
  m_tSegmentStart = start;
  // A rate of zero or below counts as 1.0, so presented positions neither stand still nor run
  // backwards.
  m_dSegmentRate = rate > 0 ? rate : 1.0;
}

void D_CBaseRenderer::SetPresentedPosition(REFERENCE_TIME position) {
  D_CAutoLock r(&m_RendererLock);
  m_tPresentedStart = m_tPresentedEnd = position;
}

HRESULT D_CBaseRenderer::EndOfStream() {
  D_CAutoLock s(&m_InterfaceLock);
  m_bEOS = true;
  // While paused the end is only remembered in m_bEOS, and Run reports it later.
  if (m_State == State_Running) SendEndOfStream();
  return S_OK;
}

// Takes neither of the renderer's locks, so it can wake a waiting Receive without first waiting
// for a sample being drawn.
HRESULT D_CBaseRenderer::BeginFlush() {
  ++m_cFlushes;
  SetEvent(m_evAbort);
  return S_OK;
}

HRESULT D_CBaseRenderer::EndFlush() {
  D_CAutoLock s(&m_InterfaceLock);
  // A stopped filter keeps its abort event set; Pause or Run clears it at the next start.
  if (m_State != State_Stopped) ResetEvent(m_evAbort);
  m_bEOS = false;
  m_bEOSDelivered = false;
  return S_OK;
}

D_CBaseVideoRenderer::D_CBaseVideoRenderer(REFCLSID classId, const wchar_t* name, IUnknown* outer, HRESULT* result)
    : D_CBaseRenderer(classId, name, outer, result) {}

HRESULT D_CBaseVideoRenderer::NonDelegatingQueryInterface(REFIID id, void** out) {
  if (id == IID_IQualProp) {
    *out = static_cast<IQualProp*>(this);
    AddRef();
    return S_OK;
  }
  if (id == IID_IQualityControl) {
    *out = static_cast<IQualityControl*>(this);
    AddRef();
    return S_OK;
  }
  return D_CBaseRenderer::NonDelegatingQueryInterface(id, out);
}

namespace {
// Shared by the IQualProp getters, so that they all reject a null pointer in the same way.
HRESULT ReportValue(int* out, int value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}
}  // namespace

STDMETHODIMP D_CBaseVideoRenderer::Notify(IBaseFilter* self, Quality quality) {
  // Without a sink the quality message is accepted and dropped.
  return m_pQSink ? m_pQSink->Notify(self, quality) : S_OK;
}
STDMETHODIMP D_CBaseVideoRenderer::SetSink(IQualityControl* sink) {
  m_pQSink = sink;
  return S_OK;
}
// Of these figures only the number of frames drawn is counted, by Receive; the others are reported
// as a constant zero.
STDMETHODIMP D_CBaseVideoRenderer::get_FramesDroppedInRenderer(int* frames) { return ReportValue(frames, 0); }
STDMETHODIMP D_CBaseVideoRenderer::get_FramesDrawn(int* frames) { return ReportValue(frames, m_cRendered); }
STDMETHODIMP D_CBaseVideoRenderer::get_AvgFrameRate(int* rate) { return ReportValue(rate, 0); }
STDMETHODIMP D_CBaseVideoRenderer::get_Jitter(int* jitter) { return ReportValue(jitter, 0); }
STDMETHODIMP D_CBaseVideoRenderer::get_AvgSyncOffset(int* offset) { return ReportValue(offset, 0); }
STDMETHODIMP D_CBaseVideoRenderer::get_DevSyncOffset(int* offset) { return ReportValue(offset, 0); }

}  // namespace VaDed
