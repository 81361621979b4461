// The library's own DirectShow filters for sound conversion: a memory source that offers a byte
// image to a graph, a sample grabber that hands every media sample to a callback, and a WAVE
// writer.
#pragma once
#include "VdDirectShowBase.h"

namespace VaDed {

// --- memory source ---

class D_CMemStream : public D_CAsyncStream {
 public:
  // The stream keeps the pointer and makes no copy, so data has to stay valid for as long as the
  // stream is read. Construction also fixes the moment from which a limited rate is reckoned.
  D_CMemStream(const BYTE* data, LONGLONG size, DWORD rate);
  ~D_CMemStream() override;
  HRESULT SetPointer(LONGLONG position) override;
  // Copies from the current position and moves it on. A request beyond the end is shortened and
  // still returns S_OK, so a caller learns of the end from the count in read, not from the result;
  // align is ignored.
  HRESULT Read(BYTE* buffer, DWORD count, BOOL align, DWORD* read) override;
  LONGLONG Size(LONGLONG* available = nullptr) override;
  DWORD Alignment() override { return 1; }
  // Read enters the same critical section. A thread that already holds it through Lock can still
  // call Read, because critical sections are recursive.
  void Lock() override { EnterCriticalSection(&m_Lock); }
  void Unlock() override { LeaveCriticalSection(&m_Lock); }

  CRITICAL_SECTION m_Lock;
  const BYTE* m_pData;  // not owned
  LONGLONG m_llSize;
  LONGLONG m_llPosition = 0;
  DWORD m_dwKBPerSec;  // bytes per millisecond readable since the start; 0xFFFFFFFF: no limit
  // Clock value in milliseconds at construction. Elapsed time is an unsigned 32-bit difference, so
  // one wrap of the clock does no harm: from 0xFFFFFFF0 to 0x10 gives 32.
  DWORD m_dwTimeStart;
};

class D_CMemReader : public D_CAsyncReader {
 public:
  D_CMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE* type, HRESULT* result);
};

D_CMemStream* CreateMemStream(const BYTE* data, LONGLONG size, DWORD rate);
// The caller keeps ownership of stream and deletes it only after the reader's last release, since
// the reader goes on reading through it.
D_CMemReader* CreateMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE* type, HRESULT* result);

// --- sample grabber ---

typedef HRESULT (*D_SampleCallback)(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                    BOOL typeChanged, void* user);

// {6B652FFF-11FE-4FCE-92AD-0266B5D7C78F}
extern const IID IID_D_IGrabberSample;
// {2FA4F053-6D60-4CB0-9503-8E89234F3F73}
extern const CLSID CLSID_D_SampleGrabber;

struct D_IGrabberSample : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetAcceptType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectedType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSampleCallback(D_SampleCallback callback, void* user) = 0;
  // Must be called while both pins are unconnected, and props must name exactly one buffer. The
  // memory stays the caller's and has to outlive the samples built over it.
  virtual HRESULT STDMETHODCALLTYPE SetSampleDeliveryBuffer(ALLOCATOR_PROPERTIES props, BYTE* buffer) = 0;
};

class D_CSampleGrabberInPin;

// Builds its samples over the caller's delivery buffer instead of memory of its own, so whatever
// fills a sample upstream writes straight into that buffer.
class D_CSampleGrabberAllocator : public D_CMemAllocator {
 public:
  explicit D_CSampleGrabberAllocator(D_CSampleGrabberInPin* parent);
  ~D_CSampleGrabberAllocator() override;
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT Alloc() override;
  void Free() override;
  // Borrowed from the pin in Alloc and merely forgotten in Free; this class does not delete it.
  BYTE* m_pBuffer = nullptr;
  // Plain back pointer without a reference. The pin holds a reference to the allocator, so a
  // counted pointer in return would form a cycle.
  D_CSampleGrabberInPin* m_pPin;
};

class D_CSampleGrabber;

class D_CSampleGrabberInPin : public D_CTransInPlaceInputPin {
 public:
  D_CSampleGrabberInPin(D_CSampleGrabber* filter, HRESULT* result);
  ~D_CSampleGrabberInPin() override;
  HRESULT SetMediaType(const D_CMediaType* type) override;
  HRESULT GetMediaType(int position, D_CMediaType* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  HRESULT SetDeliveryBuffer(ALLOCATOR_PROPERTIES props, BYTE* buffer);

  D_CSampleGrabber* m_pGrabber;
  // Null until SetDeliveryBuffer succeeds. Once set, it switches GetAllocator, NotifyAllocator and
  // GetAllocatorRequirements from the base behaviour to the caller's buffer. The pin owns one
  // reference.
  D_CSampleGrabberAllocator* m_pPrivateAllocator = nullptr;
  ALLOCATOR_PROPERTIES m_allocprops{};
  BYTE* m_pBuffer = nullptr;
  // Set by SetMediaType and cleared after the next callback, so one type change is reported with
  // one sample.
  bool m_bMediaTypeChanged = false;
};

class D_CSampleGrabber : public D_CTransInPlaceFilter, public D_IGrabberSample {
 public:
  D_CSampleGrabber(IUnknown* outer, HRESULT* result);
  ~D_CSampleGrabber() override;
  // Both bases descend from IUnknown. These three overrides send calls through either base to the
  // same D_CBaseFilter methods, so there is one reference count whichever interface is held.
  STDMETHODIMP QueryInterface(REFIID id, void** out) override { return D_CBaseFilter::QueryInterface(id, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return D_CBaseFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return D_CBaseFilter::Release(); }
  HRESULT NonDelegatingQueryInterface(REFIID id, void** out) override;
  D_CBasePin* GetPin(int index) override;
  HRESULT CheckInputType(const D_CMediaType* type) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT Transform(IMediaSample* sample) override;
  using D_CTransInPlaceFilter::Transform;

  STDMETHODIMP SetAcceptType(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetConnectedType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP SetSampleCallback(D_SampleCallback callback, void* user) override;
  STDMETHODIMP SetSampleDeliveryBuffer(ALLOCATOR_PROPERTIES props, BYTE* buffer) override;

  // GUID_NULL in the major type, subtype or format type means that this field is not compared.
  D_CMediaType m_mtAccept;
  D_SampleCallback m_callback = nullptr;
  // Guards the accepted type and the callback pair. Transform holds it during the callback, so
  // SetSampleCallback on another thread returns only after a running callback has finished.
  CRITICAL_SECTION m_Lock;
  void* m_user = nullptr;
};

D_CSampleGrabber* CreateSampleGrabber(IUnknown* outer, HRESULT* result);

// --- WAVE writer ---

// {3C78B8E2-6C4D-11D1-ADE2-0000F8754B99}
extern const CLSID CLSID_D_WavDest;

class D_CWavDestOutputPin : public D_CTransformOutputPin {
 public:
  D_CWavDestOutputPin(D_CTransformFilter* filter, HRESULT* result);
  HRESULT CheckMediaType(const D_CMediaType* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
};

class D_CWavDestFilter : public D_CTransformFilter {
 public:
  D_CWavDestFilter(IUnknown* outer, HRESULT* result);
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
  HRESULT CheckInputType(const D_CMediaType* type) override;
  HRESULT CheckTransform(const D_CMediaType* in, const D_CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  HRESULT GetMediaType(int position, D_CMediaType* type) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* sample) override;

  ULONG m_cbWavData = 0;
  ULONG m_cbHeader = 0;
};

D_CWavDestFilter* CreateWavDestFilter(IUnknown* outer, HRESULT* result);

// A filter's entry in a class factory's table: the name it is registered under, its class id and
// the function that makes one (without a reference, as the creation functions above).
struct D_CFactoryTemplate {
  const wchar_t* m_Name;
  const CLSID* m_ClsID;
  D_CBaseFilter* (*m_lpfnNew)(IUnknown* outer, HRESULT* result);
};

// The WAVE writer is reachable only through this record.
extern const D_CFactoryTemplate g_WavDestFactoryTemplate;

}  // namespace VaDed
