// The library's DirectShow filter base classes: the plumbing every DirectShow filter needs (pins
// and their connection, allocators and media samples, filter state, transform and in-place
// filters, an asynchronous file reader, a renderer that presents samples on the graph clock).
// The library's own filters derive from them. Filters and their pins share one reference count,
// the filter's; a filter is made with no reference taken.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <control.h>
#include <amvideo.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <evcode.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <new>

namespace VaDed {

// REFERENCE_TIME counts steps of 100 nanoseconds, so this many make one second. A 40 ms frame
// lasts D_UNITS / 25 = 400,000 units.
constexpr REFERENCE_TIME D_UNITS = 10000000;

// Holds a critical section for a scope.
class D_CAutoLock {
 public:
  // Only the pointer is kept, so the section must be initialised beforehand and outlive this
  // object. A Windows critical section lets its owning thread enter again, so nested scopes on one
  // thread work, each leaving once.
  explicit D_CAutoLock(CRITICAL_SECTION* lock) : m_pLock(lock) { EnterCriticalSection(m_pLock); }
  ~D_CAutoLock() { LeaveCriticalSection(m_pLock); }
  // A copy would leave the section a second time without having entered it, so copying is ruled
  // out.
  D_CAutoLock(const D_CAutoLock&) = delete;
  D_CAutoLock& operator=(const D_CAutoLock&) = delete;

 private:
  CRITICAL_SECTION* m_pLock;
};

// Deep copies of AM_MEDIA_TYPE; the format block and the unknown are owned.
struct D_CMediaType : AM_MEDIA_TYPE {
  D_CMediaType();
  // Not explicit: passing a plain AM_MEDIA_TYPE where a const D_CMediaType& is wanted builds a
  // temporary copy. It is gone at the end of the full expression, so its address must not be kept.
  D_CMediaType(const AM_MEDIA_TYPE& other);
  // Needed beside the version for the base type, which does not count as a copy constructor. The
  // generated one would copy the pointers, and two destructors would then release the same format
  // block and unknown. The same holds for the two assignments.
  D_CMediaType(const D_CMediaType& other);
  D_CMediaType& operator=(const AM_MEDIA_TYPE& other);
  D_CMediaType& operator=(const D_CMediaType& other);
  // AM_MEDIA_TYPE has no virtual destructor, so an object made with new must be deleted as a
  // D_CMediaType, not through a pointer to its base.
  ~D_CMediaType();
  // Returns the outcome of the copy, which the constructors and assignments have no way to report;
  // use it where running out of memory has to be noticed.
  HRESULT Set(const AM_MEDIA_TYPE& other);
  void Reset();
  bool operator==(const AM_MEDIA_TYPE& other) const;
};
void D_FreeMediaType(AM_MEDIA_TYPE& type);
void D_DeleteMediaType(AM_MEDIA_TYPE* type);
// The target is a plain structure with no destructor, so after a successful copy whoever holds it
// must release the format block and the unknown.
HRESULT D_CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A whole type in task memory, as the enumerators hand out; null when memory runs out.
AM_MEDIA_TYPE* D_CreateMediaType(const AM_MEDIA_TYPE& source);

class D_CBaseObject {
 public:
  // The text is not copied. The name must stay valid as long as the object, which a string literal
  // does.
  explicit D_CBaseObject(const wchar_t* name) : m_pName(name) {}
  // Virtual, so that an object can be deleted through this base.
  virtual ~D_CBaseObject() = default;
  const wchar_t* m_pName;
};

class D_CBaseFilter;
class D_CBasePin;
class D_CMemAllocator;

// --- media samples and allocators ---

class D_CMediaSample : public IMediaSample {
 public:
  // The buffer is a slice of the allocator's memory, laid out by BuildSamples. The defaulted
  // destructor does not free it, so that memory must outlive the sample.
  D_CMediaSample(D_CMemAllocator* allocator, BYTE* buffer, LONG size);
  virtual ~D_CMediaSample() = default;
  STDMETHODIMP QueryInterface(REFIID id, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetPointer(BYTE** buffer) override;
  STDMETHODIMP_(LONG) GetSize() override;
  STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  STDMETHODIMP IsSyncPoint() override;
  STDMETHODIMP SetSyncPoint(BOOL sync) override;
  STDMETHODIMP IsPreroll() override;
  STDMETHODIMP SetPreroll(BOOL preroll) override;
  STDMETHODIMP_(LONG) GetActualDataLength() override;
  STDMETHODIMP SetActualDataLength(LONG length) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP IsDiscontinuity() override;
  STDMETHODIMP SetDiscontinuity(BOOL discontinuity) override;
  STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  void ResetProperties();

  D_CMemAllocator* m_pAllocator;
  BYTE* m_pBuffer;
  LONG m_cbBuffer;
  // Bytes of the buffer that hold data, as against its capacity in m_cbBuffer: a 4096-byte buffer
  // with 1500 bytes of audio has 1500 here.
  LONG m_lActual;
  // Starts at zero because a sample waiting in the pool is held by nobody; references count only
  // its users.
  std::atomic<LONG> m_cRef{0};
  REFERENCE_TIME m_Start = 0, m_End = 0;
  LONGLONG m_MediaStart = 0, m_MediaEnd = 0;
  // Zero is a valid time, so validity is kept apart from the values: a sample that starts at 0 has
  // m_Start 0 and m_bTimeValid true. The stop has its own flag because a sample may carry a start
  // alone.
  bool m_bTimeValid = false, m_bStopValid = false, m_bMediaTimeValid = false;
  bool m_bSync = false, m_bPreroll = false, m_bDiscontinuity = false;
  // Null in the ordinary case, when the sample has the type agreed at connection. A type here
  // marks a format change that begins with this sample.
  AM_MEDIA_TYPE* m_pMediaType = nullptr;
};

// A fixed pool. The samples are made once for the agreed properties and then go round between
// m_Free and the filters using them, so streaming needs no allocation per frame, and a slow
// consumer holds back the producer once the pool is empty.
class D_CMemAllocator : public IMemAllocator, public D_CBaseObject {
 public:
  explicit D_CMemAllocator(const wchar_t* name = L"D_CMemAllocator");
  ~D_CMemAllocator() override;
  STDMETHODIMP QueryInterface(REFIID id, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // Properties are settled while the allocator is decommitted, as existing samples are already cut
  // to the old sizes. The actual values may differ from the request, so callers must read them
  // back.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  // Can block until a sample comes back to the pool. Decommitting signals m_hFree too, so a
  // streaming thread waiting here is let go when the graph stops instead of hanging.
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;
  // By the interface's convention the sample calls this when its last reference goes, so filters
  // just release their samples and the object returns to the pool.
  STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

  // Makes the samples for the current properties; Free drops them (both under m_Lock).
  virtual HRESULT Alloc();
  // A derived allocator that overrides this must release its memory in its own destructor: once
  // ~D_CMemAllocator runs, a virtual call reaches only this version.
  virtual void Free();
  // One sample per buffer inside the memory, each after the prefix, spaced by buffer size and
  // prefix rounded up to the alignment.
  HRESULT BuildSamples(BYTE* memory);
  // With a buffer of 1000 bytes, a prefix of 4 and an alignment of 16, 1004 rounds up to 1008.
  // Sample i then has its data at i * 1008 + 4, and three buffers need 3024 bytes.
  LONG SampleStride() const;

  CRITICAL_SECTION m_Lock;
  HANDLE m_hFree;  // signalled while a sample is free or the allocator is decommitted
  std::atomic<LONG> m_cRef{0};
  ALLOCATOR_PROPERTIES m_Props{};
  bool m_bCommitted = false;
  bool m_bChanged = false;
  BYTE* m_pMemory = nullptr;
  D_CMediaSample** m_ppSamples = nullptr;
  LONG m_cSamples = 0;
  std::deque<D_CMediaSample*> m_Free;
  LONG m_cOut = 0;
};

// --- pins ---

class D_CBasePin : public IPin, public D_CBaseObject {
 public:
  // A constructor cannot return a failure, so it goes out through result. The filter and the lock
  // are stored as plain pointers and must outlive the pin.
  D_CBasePin(const wchar_t* objectName, D_CBaseFilter* filter, CRITICAL_SECTION* lock, HRESULT* result,
             const wchar_t* pinName, PIN_DIRECTION direction);
  ~D_CBasePin() override;
  STDMETHODIMP QueryInterface(REFIID id, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // The place to add interfaces: an override answers for its own and passes the others to its base
  // class. QueryInterface stays the entry point.
  virtual HRESULT NonDelegatingQueryInterface(REFIID id, void** out);
  virtual HRESULT CheckMediaType(const D_CMediaType* type) = 0;
  virtual HRESULT GetMediaType(int position, D_CMediaType* type);
  virtual HRESULT SetMediaType(const D_CMediaType* type);
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT CompleteConnect(IPin* receivePin);
  virtual HRESULT BreakConnect();
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }
  virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

  // Negotiation narrows from a type that may be partial, to the entries of an enumerator, to one
  // complete type for AttemptConnection. DirectShow reads GUID_NULL in a partial type as a
  // wildcard: MEDIATYPE_Video with a GUID_NULL subtype leaves the subtype open.
  HRESULT AgreeMediaType(IPin* receivePin, const AM_MEDIA_TYPE* partial);
  HRESULT TryMediaTypes(IPin* receivePin, const AM_MEDIA_TYPE* partial, IEnumMediaTypes* types);
  HRESULT AttemptConnection(IPin* receivePin, const D_CMediaType* type);
  bool IsConnected() const { return m_Connected != nullptr; }
  // No reference is added, so the caller must not release the result, and it is good only while
  // the connection lasts. ConnectedTo is the COM call that gives a reference.
  IPin* GetConnected() const { return m_Connected; }
  const D_CMediaType& CurrentMediaType() const { return m_mt; }

  // A plain back pointer. Pin and filter share one count, so a counted pointer here would make the
  // filter keep itself alive.
  D_CBaseFilter* m_pFilter;
  CRITICAL_SECTION* m_pLock;
  // Held in the pin itself, unlike m_pName, and limited to 63 characters and the terminator.
  wchar_t m_Name[64];
  PIN_DIRECTION m_dir;
  IPin* m_Connected = nullptr;
  D_CMediaType m_mt;
  // Until a segment is announced, it starts at 0, has no practical end and plays at normal speed.
  // Sample times count from the segment's start: after a seek to 5 s (50,000,000) the first sample
  // is stamped near 0 again.
  REFERENCE_TIME m_tStart = 0, m_tStop = MAXLONGLONG;
  double m_dRate = 1.0;
};

class D_CBaseOutputPin : public D_CBasePin {
 public:
  D_CBaseOutputPin(const wchar_t* objectName, D_CBaseFilter* filter, CRITICAL_SECTION* lock, HRESULT* result,
                   const wchar_t* pinName);
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  // End of stream and flushes travel downstream and are called on input pins, so one arriving at
  // an output pin is a caller's mistake. To send them on, use the Deliver methods below.
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
  // The derived pin sets the number and size of the buffers on the allocator. SetProperties may
  // grant less than was asked, so an override has to check the actual values before it reports
  // success.
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT InitAllocator(IMemAllocator** allocator);
  // May wait for a free buffer. The sample comes with a reference that the caller must release,
  // also after Deliver, which does not take it over.
  HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
  HRESULT Deliver(IMediaSample* sample);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // Both start as null and have meaning only for a connection: buffers come from m_pAllocator, and
  // samples go to the peer through m_pInputPin.
  IMemAllocator* m_pAllocator = nullptr;
  IMemInputPin* m_pInputPin = nullptr;
};

class D_CBaseInputPin : public D_CBasePin, public IMemInputPin {
 public:
  D_CBaseInputPin(const wchar_t* objectName, D_CBaseFilter* filter, CRITICAL_SECTION* lock, HRESULT* result,
                  const wchar_t* pinName);
  ~D_CBaseInputPin() override;
  // IPin and IMemInputPin each bring their own IUnknown. These three overrides serve both, so that
  // a reference taken through either interface lands in the same count.
  STDMETHODIMP QueryInterface(REFIID id, void** out) override { return D_CBasePin::QueryInterface(id, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return D_CBasePin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return D_CBasePin::Release(); }
  HRESULT NonDelegatingQueryInterface(REFIID id, void** out) override;
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  STDMETHODIMP ReceiveCanBlock() override;
  // Must get through while the streaming thread is blocked inside Receive, since the flush is what
  // frees that thread. It therefore cannot wait for a lock that Receive holds.
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  HRESULT BreakConnect() override;
  HRESULT Inactive() override;
  HRESULT CheckStreaming();
  bool IsFlushing() const { return m_bFlushing; }

  IMemAllocator* m_pAllocator = nullptr;
  // When set, the upstream filter still needs the contents of its samples, so they must not be
  // written to; a filter that changes data has to work on a copy.
  bool m_bReadOnly = false;
  // Set by the thread that flushes and read by the streaming thread. IsFlushing takes no lock, so
  // its answer can be out of date as soon as it is given.
  volatile bool m_bFlushing = false;
};

// --- filters ---

class D_CBaseFilter : public IBaseFilter, public IAMovieSetup, public D_CBaseObject {
 public:
  D_CBaseFilter(const wchar_t* name, IUnknown* outer, CRITICAL_SECTION* lock, REFCLSID classId);
  ~D_CBaseFilter() override;
  STDMETHODIMP QueryInterface(REFIID id, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetClassID(CLSID* classId) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD timeout, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;
  // The library's filters are made by the library, never registered with the system.
  STDMETHODIMP Register() override { return S_OK; }
  STDMETHODIMP Unregister() override { return S_OK; }

  virtual HRESULT NonDelegatingQueryInterface(REFIID id, void** out);
  virtual int GetPinCount() = 0;
  // Indices run from 0 to GetPinCount() - 1, and others give null. The result carries no added
  // reference; code that hands the pin to a COM caller must add one.
  virtual D_CBasePin* GetPin(int index) = 0;
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
  bool IsStopped() const { return m_State == State_Stopped; }
  IFilterGraph* GetFilterGraph() const { return m_pGraph; }

  std::atomic<LONG> m_cRef{0};
  IUnknown* m_pOuter;
  CRITICAL_SECTION* m_pLock;
  CLSID m_clsid;
  FILTER_STATE m_State = State_Stopped;
  // Null is a valid setting: without a clock the graph does not pace samples by their times.
  IReferenceClock* m_pClock = nullptr;
  // The clock time at which stream time is zero. With a start of 500,000,000, a sample stamped
  // 400,000 is due when the clock shows 500,400,000.
  REFERENCE_TIME m_tStart = 0;
  IFilterGraph* m_pGraph = nullptr;  // not held: the graph holds the filter
  wchar_t m_FilterName[MAX_FILTER_NAME]{};
};

class D_CTransformFilter;

class D_CTransformInputPin : public D_CBaseInputPin {
 public:
  D_CTransformInputPin(const wchar_t* objectName, D_CTransformFilter* filter, HRESULT* result, const wchar_t* pinName);
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT CheckMediaType(const D_CMediaType* type) override;
  HRESULT SetMediaType(const D_CMediaType* type) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  // The same object as m_pFilter, typed so that the pin can reach the transform hooks without a
  // cast.
  D_CTransformFilter* m_pTransformFilter;
};

class D_CTransformOutputPin : public D_CBaseOutputPin {
 public:
  D_CTransformOutputPin(const wchar_t* objectName, D_CTransformFilter* filter, HRESULT* result,
                        const wchar_t* pinName);
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT CheckMediaType(const D_CMediaType* type) override;
  HRESULT SetMediaType(const D_CMediaType* type) override;
  HRESULT GetMediaType(int position, D_CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  D_CTransformFilter* m_pTransformFilter;
};

// One input and one output joined by Transform. The pins turn to the filter for decisions about
// types, connections and buffers, so a derived filter is written mostly by overriding methods here
// and seldom needs pin classes of its own.
class D_CTransformFilter : public D_CBaseFilter {
 public:
  D_CTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID classId);
  ~D_CTransformFilter() override;
  int GetPinCount() override { return 2; }
  D_CBasePin* GetPin(int index) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // Not pure, unlike the checks below: a filter that replaces Receive can work without it, as the
  // in-place filter does.
  virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);
  virtual HRESULT CheckInputType(const D_CMediaType* type) = 0;
  virtual HRESULT CheckTransform(const D_CMediaType* in, const D_CMediaType* out) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT GetMediaType(int position, D_CMediaType* type) = 0;
  // The hooks with a PIN_DIRECTION serve both pins, and the direction tells which one is meant.
  // The defaults accept everything, so an override is needed just where a filter has something to
  // refuse or to prepare.
  virtual HRESULT SetMediaType(PIN_DIRECTION, const D_CMediaType*) { return S_OK; }
  virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  HRESULT InitializeOutputSample(IMediaSample* sample, IMediaSample** out);
  // Makes the pins that are missing (an output only beside an input) and gives pin 0 or 1.
  template <typename In, typename Out, typename Self>
  D_CBasePin* PinMadeOnDemand(Self* self, int index, const wchar_t* inName, const wchar_t* outName) {
    HRESULT hr = S_OK;
    // Self is the derived filter's type, because a derived pin class takes a pointer to that type,
    // which this would not be here. Allocation failure shows as null and is tested next.
    if (!m_pInput) m_pInput = new (std::nothrow) In(inName, self, &hr, inName);
    if (m_pInput && !m_pOutput) {
      m_pOutput = new (std::nothrow) Out(outName, self, &hr, outName);
      if (!m_pOutput) {
        // Without its output the input is taken back, so a failed call leaves neither pin and a
        // later call tries both again.
        delete m_pInput;
        m_pInput = nullptr;
      }
    }
    if (!m_pInput) return nullptr;
    // The cast gives both branches a common type, as the two pin classes do not convert to each
    // other. An index such as -1 or 2 gives null.
    return index == 0 ? static_cast<D_CBasePin*>(m_pInput) : index == 1 ? m_pOutput : nullptr;
  }

  // Base classes are constructed before this member, so a base constructor that is given its
  // address may store it but must not enter it.
  CRITICAL_SECTION m_csFilter;
  // Separate from m_csFilter, so that a long Receive on the streaming thread does not by itself
  // shut out calls that need the filter's state.
  CRITICAL_SECTION m_csReceive;
  D_CTransformInputPin* m_pInput = nullptr;
  D_CTransformOutputPin* m_pOutput = nullptr;
  bool m_bEOSDelivered = false;
};

class D_CTransInPlaceFilter;

class D_CTransInPlaceInputPin : public D_CTransformInputPin {
 public:
  D_CTransInPlaceInputPin(const wchar_t* objectName, D_CTransInPlaceFilter* filter, HRESULT* result,
                          const wchar_t* pinName);
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT CheckMediaType(const D_CMediaType* type) override;
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  // The same filter as m_pFilter and m_pTransformFilter, typed once more for the in-place methods.
  D_CTransInPlaceFilter* m_pTIPFilter;
};

class D_CTransInPlaceOutputPin : public D_CTransformOutputPin {
 public:
  D_CTransInPlaceOutputPin(const wchar_t* objectName, D_CTransInPlaceFilter* filter, HRESULT* result,
                           const wchar_t* pinName);
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT CheckMediaType(const D_CMediaType* type) override;
  D_CTransInPlaceFilter* m_pTIPFilter;
};

// Changes samples where they lie instead of filling new ones. That works only if both connections
// agree on one media type and, to avoid copying, on one allocator, which is why its pins take over
// type enumeration and the input pin the allocator calls.
class D_CTransInPlaceFilter : public D_CTransformFilter {
 public:
  D_CTransInPlaceFilter(const wchar_t* name, IUnknown* outer, REFCLSID classId, bool modifiesData);
  D_CBasePin* GetPin(int index) override;
  // Data leaves with the type it came in with, so there is no pair to compare; what the filter can
  // handle is decided in CheckInputType.
  HRESULT CheckTransform(const D_CMediaType*, const D_CMediaType*) override { return S_OK; }
  // The filter has no list of types of its own. Both in-place pins override EnumMediaTypes, so
  // nothing should ask here.
  HRESULT GetMediaType(int, D_CMediaType*) override { return E_UNEXPECTED; }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pin) override;
  HRESULT Receive(IMediaSample* sample) override;
  virtual HRESULT Transform(IMediaSample* sample) = 0;
  // Closes the two-sample path inherited from the transform filter: in-place work has one sample,
  // and derived filters implement the overload above.
  HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }
  HRESULT ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type);
  // There is no HRESULT, so failure can show only as null, which the caller must check before
  // using the sample.
  IMediaSample* Copy(IMediaSample* source);
  // With one shared allocator the incoming sample can be passed straight on. With two, the
  // downstream pin expects a buffer from its own allocator, and the data has to be copied.
  bool UsingDifferentAllocators() const;

  // False for a filter that just looks at the data; it can then accept read-only samples without
  // copying them.
  bool m_bModifiesData;
};

// --- asynchronous reader ---

class D_CAsyncStream {
 public:
  virtual ~D_CAsyncStream() = default;
  virtual HRESULT SetPointer(LONGLONG position) = 0;
  virtual HRESULT Read(BYTE* buffer, DWORD count, BOOL align, DWORD* read) = 0;
  // The total and the available length differ for a source that is still arriving. The second
  // value is optional, so an implementation must accept null.
  virtual LONGLONG Size(LONGLONG* available = nullptr) = 0;
  virtual DWORD Alignment() = 0;
  // SetPointer and Read are two calls on one shared position. Both belong inside a single Lock and
  // Unlock, or another thread could move the position between them and the read would return the
  // wrong bytes.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

class D_CAsyncReader;

class D_CAsyncOutputPin : public D_CBasePin, public IAsyncReader {
 public:
  D_CAsyncOutputPin(HRESULT* result, D_CAsyncReader* reader, CRITICAL_SECTION* lock);
  ~D_CAsyncOutputPin() override;
  STDMETHODIMP QueryInterface(REFIID id, void** out) override { return D_CBasePin::QueryInterface(id, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return D_CBasePin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return D_CBasePin::Release(); }
  HRESULT NonDelegatingQueryInterface(REFIID id, void** out) override;
  HRESULT CheckMediaType(const D_CMediaType* type) override;
  HRESULT GetMediaType(int position, D_CMediaType* type) override;
  STDMETHODIMP RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props,
                                IMemAllocator** actual) override;
  // The user value is the caller's own and comes back from WaitForNext with the sample, which lets
  // the caller match answers to requests.
  STDMETHODIMP Request(IMediaSample* sample, DWORD_PTR user) override;
  STDMETHODIMP WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) override;
  STDMETHODIMP SyncReadAligned(IMediaSample* sample) override;
  STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  // In IAsyncReader the sample's times are byte positions multiplied by D_UNITS. A read of bytes
  // 65,536 up to 131,072 has start 655,360,000,000 and stop 1,310,720,000,000, so positions must
  // be divided by D_UNITS before use.
  HRESULT ReadSample(IMediaSample* sample);

  D_CAsyncReader* m_pReader;
  CRITICAL_SECTION m_csQueue;
  HANDLE m_hWork;  // manual reset: set while requests wait or a flush runs
  // Holds plain pointers, so the references of queued samples must be managed by hand on every
  // path that adds or removes an entry.
  std::deque<std::pair<IMediaSample*, DWORD_PTR>> m_Requests;
  bool m_bFlushing = false;
};

class D_CAsyncReader : public D_CBaseFilter {
 public:
  D_CAsyncReader(const wchar_t* name, IUnknown* outer, D_CAsyncStream* stream, HRESULT* result);
  ~D_CAsyncReader() override;
  int GetPinCount() override { return 1; }
  // The pin is a member of the filter, not a separate allocation, and must never be deleted on its
  // own.
  D_CBasePin* GetPin(int index) override { return index == 0 ? &m_OutputPin : nullptr; }
  // Points into the filter and is no copy: later changes to m_mt show through it, and it ends with
  // the filter.
  const D_CMediaType* LoadType() const { return &m_mt; }

  CRITICAL_SECTION m_csFilter;
  D_CAsyncStream* m_pStream;
  D_CMediaType m_mt;
  // Declared last, so it is destroyed first, while the stream pointer and the type it reaches
  // through the filter still exist.
  D_CAsyncOutputPin m_OutputPin;
};

// --- renderer ---

class D_CBaseRenderer;

class D_CRendererInputPin : public D_CBaseInputPin {
 public:
  D_CRendererInputPin(D_CBaseRenderer* renderer, HRESULT* result, const wchar_t* pinName);
  HRESULT CheckMediaType(const D_CMediaType* type) override;
  HRESULT SetMediaType(const D_CMediaType* type) override;
  HRESULT BreakConnect() override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  D_CBaseRenderer* m_pRenderer;
};

// Seeking requests on a renderer go to the pin that feeds it: the graph seeks through its renderers.
class D_CRendererPosPassThru : public IMediaSeeking {
 public:
  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

 protected:
  virtual IPin* UpstreamPin() = 0;
  // The request comes in as a function object, so finding the upstream pin can be written once for
  // seeking methods with different parameters.
  template <typename Call>
  HRESULT Forward(Call call);
};

class D_CBaseRenderer : public D_CBaseFilter, public IAMFilterMiscFlags, public D_CRendererPosPassThru {
 public:
  D_CBaseRenderer(REFCLSID classId, const wchar_t* name, IUnknown* outer, HRESULT* result);
  ~D_CBaseRenderer() override;
  // The filter, the misc flags and the seeking interface each bring an IUnknown; these overrides
  // send all of them to the filter's one count.
  STDMETHODIMP QueryInterface(REFIID id, void** out) override { return D_CBaseFilter::QueryInterface(id, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return D_CBaseFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return D_CBaseFilter::Release(); }
  HRESULT NonDelegatingQueryInterface(REFIID id, void** out) override;
  // The graph manager counts filters with this flag as renderers and waits for each to report
  // completion, so such a filter must signal the end of its stream or playback never completes.
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
  int GetPinCount() override { return 1; }
  D_CBasePin* GetPin(int index) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;

  virtual HRESULT CheckMediaType(const D_CMediaType* type) = 0;
  virtual HRESULT SetMediaType(const D_CMediaType*) { return S_OK; }
  // Runs under m_RendererLock, so an override must not wait for another thread that needs that
  // lock.
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
  virtual HRESULT BreakConnect() { return S_OK; }
  IPin* UpstreamPin() override;
  HRESULT Receive(IMediaSample* sample);
  HRESULT EndOfStream();
  HRESULT BeginFlush();
  HRESULT EndFlush();
  void NewSegment(REFERENCE_TIME start, double rate);
  // Waits until the sample's start on the graph clock; false when the wait was given up.
  bool WaitForRenderTime(IMediaSample* sample);
  void SendEndOfStream();
  // Media times of the picture on show, taken under the render lock: the graph's own position
  // runs ahead of the picture (by its start delay, and after a seek by the time until the first
  // frame of the new segment), so whoever follows the picture asks the renderer.
  void SetPresentedPosition(REFERENCE_TIME position);
  bool StreamEnded() const { return m_bEOS; }

  CRITICAL_SECTION m_InterfaceLock;
  CRITICAL_SECTION m_RendererLock;  // held while a sample is rendered
  // Manual reset keeps it signalled for a wait that begins just after the stop or flush; an
  // auto-reset event would be used up by the first waiter.
  HANDLE m_evAbort;                 // manual reset: stop or flush gives up a wait
  HANDLE m_evRun;                   // manual reset: set while running
  D_CRendererInputPin* m_pInputPin = nullptr;
  std::atomic<bool> m_bEOS{false};  // read without the interface lock by StreamEnded
  // Apart from m_bEOS because the end of the stream can arrive while paused, whereas completion is
  // reported when running, and then once.
  bool m_bEOSDelivered = false;
  std::atomic<int> m_cRendered{0};
  // A flush gives up every sample that arrived before it, also one that already waited its time.
  std::atomic<int> m_cFlushes{0};
  // The segment the samples' times count from, kept across flushes until the next segment: under
  // the render lock.
  REFERENCE_TIME m_tSegmentStart = 0;
  // Media time is the segment start plus the sample time multiplied by the rate: with a segment
  // from 50,000,000 at rate 2.0, a sample stamped 10,000,000 shows media time 70,000,000.
  double m_dSegmentRate = 1.0;
  // Start and end of the last presented sample in media time; the end is the start when the
  // sample had no stop time. Under the render lock.
  REFERENCE_TIME m_tPresentedStart = 0, m_tPresentedEnd = 0;
};

class D_CBaseVideoRenderer : public D_CBaseRenderer, public IQualProp, public IQualityControl {
 public:
  D_CBaseVideoRenderer(REFCLSID classId, const wchar_t* name, IUnknown* outer, HRESULT* result);
  // Overridden again because IQualProp and IQualityControl add two more IUnknown bases.
  STDMETHODIMP QueryInterface(REFIID id, void** out) override { return D_CBaseFilter::QueryInterface(id, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return D_CBaseFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return D_CBaseFilter::Release(); }
  HRESULT NonDelegatingQueryInterface(REFIID id, void** out) override;
  STDMETHODIMP get_FramesDroppedInRenderer(int* frames) override;
  STDMETHODIMP get_FramesDrawn(int* frames) override;
  // IQualProp gives the rate in frames per hundred seconds, so 25 frames per second is 2500.
  STDMETHODIMP get_AvgFrameRate(int* rate) override;
  STDMETHODIMP get_Jitter(int* jitter) override;
  STDMETHODIMP get_AvgSyncOffset(int* offset) override;
  STDMETHODIMP get_DevSyncOffset(int* offset) override;
  // Quality messages end here unless a sink was set (the sink is not held, as the interface asks).
  STDMETHODIMP Notify(IBaseFilter* self, Quality quality) override;
  STDMETHODIMP SetSink(IQualityControl* sink) override;
  IQualityControl* m_pQSink = nullptr;
};

// Pin lookup by direction (0 input, 1 output): the first such pin with a reference, or null.
IPin* FindFilterPin(IBaseFilter* filter, int direction);
// 0 when the two identifiers are equal, 1 otherwise.
int GuidCompare(const GUID& a, const GUID& b);

}  // namespace VaDed
