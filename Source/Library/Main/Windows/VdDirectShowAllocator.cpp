// Media samples and the memory allocator of the library's DirectShow classes.
#include <cstring>
#include <new>

#include "VdDirectShowBase.h"

namespace VaDed {

// --- media sample ---

D_CMediaSample::D_CMediaSample(D_CMemAllocator* allocator, BYTE* buffer, LONG size)
    : m_pAllocator(allocator), m_pBuffer(buffer), m_cbBuffer(size), m_lActual(size) {}

STDMETHODIMP D_CMediaSample::QueryInterface(REFIID id, void** out) {
  if (!out) return E_POINTER;
  if (id == IID_IUnknown || id == IID_IMediaSample) {
    *out = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) D_CMediaSample::AddRef() { return static_cast<ULONG>(++m_cRef); }

// The last reference hands the sample back to its allocator, which keeps it for reuse.
STDMETHODIMP_(ULONG) D_CMediaSample::Release() {
  // The count is kept in a local because ReleaseBuffer may free the allocator's samples, this one
  // included, so no member may be read after it.
  const LONG n = --m_cRef;
  if (n == 0) m_pAllocator->ReleaseBuffer(this);
  return static_cast<ULONG>(n);
}

// Readies a used sample for its next holder: flags cleared, length back to the full buffer,
// attached media type freed. GetBuffer calls it before handing a sample out, and Free calls it so
// that the type is not lost with the sample.
void D_CMediaSample::ResetProperties() {
  m_bTimeValid = m_bStopValid = m_bMediaTimeValid = false;
  m_bSync = m_bPreroll = m_bDiscontinuity = false;
  m_lActual = m_cbBuffer;
  if (m_pMediaType) D_DeleteMediaType(m_pMediaType);
  m_pMediaType = nullptr;
}

STDMETHODIMP D_CMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = m_pBuffer;
  return S_OK;
}
STDMETHODIMP_(LONG) D_CMediaSample::GetSize() { return m_cbBuffer; }
// Needs a start time to be set. With a start of 100 and no stop the answer is 100 and 101 with
// VFW_S_NO_STOP_TIME, which is a success code but not S_OK.
STDMETHODIMP D_CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!start || !stop) return E_POINTER;
  if (!m_bTimeValid) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = m_Start;
  if (m_bStopValid) {
    *stop = m_End;
    return S_OK;
  }
  *stop = m_Start + 1;
  return VFW_S_NO_STOP_TIME;
}
// A stop counts only together with a start; a null start makes both times unset.
STDMETHODIMP D_CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  m_bTimeValid = start != nullptr;
  m_bStopValid = start && stop;
  if (start) m_Start = *start;
  if (stop) m_End = *stop;
  return S_OK;
}
STDMETHODIMP D_CMediaSample::IsSyncPoint() { return m_bSync ? S_OK : S_FALSE; }
STDMETHODIMP D_CMediaSample::SetSyncPoint(BOOL sync) {
  m_bSync = sync != FALSE;
  return S_OK;
}
STDMETHODIMP D_CMediaSample::IsPreroll() { return m_bPreroll ? S_OK : S_FALSE; }
STDMETHODIMP D_CMediaSample::SetPreroll(BOOL preroll) {
  m_bPreroll = preroll != FALSE;
  return S_OK;
}
STDMETHODIMP_(LONG) D_CMediaSample::GetActualDataLength() { return m_lActual; }
STDMETHODIMP D_CMediaSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = length;
  return S_OK;
}
// Hands out a copy the caller must free, or null with S_FALSE when no type is attached.
STDMETHODIMP D_CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  if (!m_pMediaType) return S_FALSE;
  *type = D_CreateMediaType(*m_pMediaType);
  return *type ? S_OK : E_OUTOFMEMORY;
}
STDMETHODIMP D_CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
  if (m_pMediaType) D_DeleteMediaType(m_pMediaType);
  m_pMediaType = nullptr;
  if (!type) return S_OK;
  m_pMediaType = D_CreateMediaType(*type);
  return m_pMediaType ? S_OK : E_OUTOFMEMORY;
}
STDMETHODIMP D_CMediaSample::IsDiscontinuity() { return m_bDiscontinuity ? S_OK : S_FALSE; }
STDMETHODIMP D_CMediaSample::SetDiscontinuity(BOOL discontinuity) {
  m_bDiscontinuity = discontinuity != FALSE;
  return S_OK;
}
STDMETHODIMP D_CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
  if (!start || !stop) return E_POINTER;
  if (!m_bMediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
  *start = m_MediaStart;
  *stop = m_MediaEnd;
  return S_OK;
}
// Media times are all or nothing: one null pointer makes the pair unset.
STDMETHODIMP D_CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
  m_bMediaTimeValid = start && stop;
  if (m_bMediaTimeValid) {
    m_MediaStart = *start;
    m_MediaEnd = *stop;
  }
  return S_OK;
}

// --- allocator ---

D_CMemAllocator::D_CMemAllocator(const wchar_t* name) : D_CBaseObject(name) {
  InitializeCriticalSection(&m_Lock);
  // Manual reset: the event stays set while free samples remain, so GetBuffer has to reset it when
  // it takes the last one.
  m_hFree = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// Each sample that is out holds a reference on the allocator, so when Release gets here they have
// all come back.
D_CMemAllocator::~D_CMemAllocator() {
  D_CMemAllocator::Free();
  if (m_hFree) CloseHandle(m_hFree);
  DeleteCriticalSection(&m_Lock);
}

STDMETHODIMP D_CMemAllocator::QueryInterface(REFIID id, void** out) {
  if (!out) return E_POINTER;
  if (id == IID_IUnknown || id == IID_IMemAllocator) {
    *out = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) D_CMemAllocator::AddRef() { return static_cast<ULONG>(++m_cRef); }
STDMETHODIMP_(ULONG) D_CMemAllocator::Release() {
  const LONG n = --m_cRef;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

STDMETHODIMP D_CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  EnterCriticalSection(&m_Lock);
  HRESULT hr = S_OK;
  // Sizes can change only while decommitted and with all samples back, since those still out point
  // into the present block. The alignment must be a power of two: x & (x - 1) is 0 for 16 but 8
  // for 12.
  if (m_bCommitted) hr = VFW_E_ALREADY_COMMITTED;
  else if (m_cOut) hr = VFW_E_BUFFERS_OUTSTANDING;
  else if (request->cbAlign <= 0 || (request->cbAlign & (request->cbAlign - 1))) hr = VFW_E_BADALIGN;
  if (SUCCEEDED(hr)) {
    ALLOCATOR_PROPERTIES p = *request;
    if (p.cBuffers < 1) p.cBuffers = 1;
    if (p.cbBuffer < 1) p.cbBuffer = 1;
    if (p.cbPrefix < 0) p.cbPrefix = 0;
    // Stays set until BuildSamples succeeds, so a change followed by an equal request is not
    // forgotten.
    m_bChanged = m_bChanged || std::memcmp(&p, &m_Props, sizeof(p)) != 0;
    m_Props = p;
    *actual = p;
  }
  LeaveCriticalSection(&m_Lock);
  return hr;
}

STDMETHODIMP D_CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  EnterCriticalSection(&m_Lock);
  *props = m_Props;
  LeaveCriticalSection(&m_Lock);
  return S_OK;
}

// Rounds prefix plus buffer up to the alignment. With cbBuffer 1000, cbPrefix 4 and cbAlign 16,
// 1019 / 16 is 63, and 63 * 16 gives 1008.
LONG D_CMemAllocator::SampleStride() const {
  const LONG align = m_Props.cbAlign;
  return (m_Props.cbBuffer + m_Props.cbPrefix + align - 1) / align * align;
}

HRESULT D_CMemAllocator::BuildSamples(BYTE* memory) {
  m_ppSamples = new (std::nothrow) D_CMediaSample*[m_Props.cBuffers]();
  if (!m_ppSamples) return E_OUTOFMEMORY;
  const LONG stride = SampleStride();
  for (LONG i = 0; i < m_Props.cBuffers; ++i) {
    m_ppSamples[i] = new (std::nothrow) D_CMediaSample(this, memory + stride * i + m_Props.cbPrefix, m_Props.cbBuffer);
    if (!m_ppSamples[i]) return E_OUTOFMEMORY;
    // Counted one by one so that Free, which Alloc calls on failure, deletes just the samples
    // already made.
    m_cSamples = i + 1;
    m_Free.push_back(m_ppSamples[i]);
  }
  m_bChanged = false;
  return S_OK;
}

HRESULT D_CMemAllocator::Alloc() {
  if (m_Props.cBuffers <= 0 || m_Props.cbBuffer <= 0 || m_Props.cbAlign <= 0) return VFW_E_SIZENOTSET;
  if (m_pMemory && !m_bChanged) return S_OK;
  Free();
  m_pMemory = static_cast<BYTE*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(SampleStride()) * m_Props.cBuffers,
                                              MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  const HRESULT hr = m_pMemory ? BuildSamples(m_pMemory) : E_OUTOFMEMORY;
  if (FAILED(hr)) Free();
  return hr;
}

void D_CMemAllocator::Free() {
  for (LONG i = 0; i < m_cSamples; ++i) {
    if (m_ppSamples[i]) m_ppSamples[i]->ResetProperties();
    delete m_ppSamples[i];
  }
  delete[] m_ppSamples;
  m_ppSamples = nullptr;
  m_cSamples = 0;
  m_Free.clear();
  if (m_pMemory) VirtualFree(m_pMemory, 0, MEM_RELEASE);
  m_pMemory = nullptr;
}

STDMETHODIMP D_CMemAllocator::Commit() {
  EnterCriticalSection(&m_Lock);
  HRESULT hr = S_OK;
  if (!m_bCommitted) {
    // Samples still out from before keep their memory until they come back.
    hr = m_cOut ? S_OK : Alloc();
    if (SUCCEEDED(hr)) {
      m_bCommitted = true;
      ResetEvent(m_hFree);
      if (!m_Free.empty()) SetEvent(m_hFree);
    }
  }
  LeaveCriticalSection(&m_Lock);
  return hr;
}

STDMETHODIMP D_CMemAllocator::Decommit() {
  EnterCriticalSection(&m_Lock);
  if (m_bCommitted) {
    m_bCommitted = false;
    // With samples still out the memory stays, and the ReleaseBuffer that brings in the last one
    // frees it.
    if (m_cOut == 0) Free();
    SetEvent(m_hFree);  // wakes every GetBuffer that waits
  }
  LeaveCriticalSection(&m_Lock);
  return S_OK;
}

// Takes the oldest free sample or waits for one. The wait is outside the lock, since ReleaseBuffer
// and Decommit need the lock to set the event. After waking, the loop checks everything again,
// because another thread may have taken the sample or the allocator may have been decommitted.
STDMETHODIMP D_CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  for (;;) {
    EnterCriticalSection(&m_Lock);
    if (!m_bCommitted) {
      LeaveCriticalSection(&m_Lock);
      return VFW_E_NOT_COMMITTED;
    }
    if (!m_Free.empty()) {
      D_CMediaSample* s = m_Free.front();
      m_Free.pop_front();
      if (m_Free.empty()) ResetEvent(m_hFree);
      ++m_cOut;
      // Paired with the Release in ReleaseBuffer; it keeps the allocator alive while the sample is
      // out.
      AddRef();
      s->ResetProperties();
      // Set rather than added to: a free sample's count is 0, and the caller gets the one
      // reference.
      s->m_cRef = 1;
      *sample = s;
      LeaveCriticalSection(&m_Lock);
      return S_OK;
    }
    LeaveCriticalSection(&m_Lock);
    if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
    WaitForSingleObject(m_hFree, INFINITE);
  }
}

STDMETHODIMP D_CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  EnterCriticalSection(&m_Lock);
  m_Free.push_back(static_cast<D_CMediaSample*>(sample));
  --m_cOut;
  SetEvent(m_hFree);
  if (!m_bCommitted && m_cOut == 0) Free();
  LeaveCriticalSection(&m_Lock);
  // Comes after the lock is left because it may drop the last reference, and the destructor
  // deletes the critical section.
  Release();
  return S_OK;
}

}  // namespace VaDed
