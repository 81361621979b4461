// Media types, enumerators, pins and the base filter of the library's DirectShow classes.
#include "VdDirectShowBase.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace VaDed {

namespace {

// The size counts characters, not bytes, and must be at least 1. wcsncpy writes no terminator when
// the name fills the whole count, so the last place is set to 0 by hand; a size of 64 keeps at
// most 63 characters.
void CopyFilterName(wchar_t* target, size_t size, const wchar_t* name) {
  if (!name) name = L"";
  wcsncpy(target, name, size - 1);
  target[size - 1] = 0;
}

// A partial type matches when each of its set fields equals the full type's.
bool MatchesPartial(const AM_MEDIA_TYPE& full, const AM_MEDIA_TYPE* partial) {
  // No partial type, like a GUID_NULL field in one, puts no limit on the match.
  if (!partial) return true;
  if (partial->majortype != GUID_NULL && partial->majortype != full.majortype) return false;
  if (partial->subtype != GUID_NULL && partial->subtype != full.subtype) return false;
  if (partial->formattype != GUID_NULL && partial->formattype != full.formattype) return false;
  return true;
}

// A null type counts as not fully specified, which sends AgreeMediaType on to the enumerators.
bool FullySpecified(const AM_MEDIA_TYPE* t) {
  return t && t->majortype != GUID_NULL && t->subtype != GUID_NULL && t->formattype != GUID_NULL;
}

// What both enumerators share: the interface's IUnknown part, a position and the owner they hold.
template <typename Interface, const IID* kId, typename Owner>
class D_CEnumBase : public Interface {
 public:
  // The reference on the owner keeps the filter, or the pin's filter, alive as long as the
  // enumerator. The enumerator's own count starts at 0, so whoever creates one must call AddRef
  // before handing it out.
  D_CEnumBase(Owner* owner, int position) : owner_(owner), position_(position) { owner_->AddRef(); }
  virtual ~D_CEnumBase() { owner_->Release(); }
  STDMETHODIMP QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (id == IID_IUnknown || id == *kId) {
      *out = this;
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++ref_); }
  STDMETHODIMP_(ULONG) Release() override {
    // The local copy is what can still be returned once the object has deleted itself.
    const LONG n = --ref_;
    if (!n) delete this;
    return static_cast<ULONG>(n);
  }
  STDMETHODIMP Skip(ULONG count) override {
    position_ += static_cast<int>(count);
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }

 protected:
  // A copy at the same position, handed out with one reference.
  template <typename Self>
  HRESULT CloneAs(Interface** out) {
    if (!out) return E_POINTER;
    // The copy takes its own reference on the owner in the constructor, so the two enumerators can
    // be released in either order.
    auto* copy = new (std::nothrow) Self(owner_, position_);
    *out = copy;
    if (!copy) return E_OUTOFMEMORY;
    copy->AddRef();
    return S_OK;
  }

  std::atomic<LONG> ref_{0};
  Owner* owner_;
  int position_;
};

class D_CEnumPins : public D_CEnumBase<IEnumPins, &IID_IEnumPins, D_CBaseFilter> {
 public:
  using D_CEnumBase::D_CEnumBase;
  // Each pin handed out carries a reference for the caller. fetched may be null only for a count
  // of 1, where S_OK or S_FALSE already tells whether a pin came. Asking for 3 with 2 pins left
  // gives 2 and S_FALSE.
  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (!pins || (count > 1 && !fetched)) return E_POINTER;
    ULONG got = 0;
    while (got < count && position_ < owner_->GetPinCount()) {
      D_CBasePin* pin = owner_->GetPin(position_++);
      // The position has already moved on, so an empty place is passed over without counting as
      // fetched.
      if (!pin) continue;
      pins[got++] = pin;
      pin->AddRef();
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Clone(IEnumPins** out) override { return CloneAs<D_CEnumPins>(out); }
};

class D_CEnumMediaTypes : public D_CEnumBase<IEnumMediaTypes, &IID_IEnumMediaTypes, D_CBasePin> {
 public:
  using D_CEnumBase::D_CEnumBase;
  // Asks the pin for one type after another, with the position as index. The types handed out are
  // separate allocations that the caller frees with D_DeleteMediaType.
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (!types || (count > 1 && !fetched)) return E_POINTER;
    ULONG got = 0;
    while (got < count) {
      D_CMediaType t;
      // Compared with S_OK and not tested with SUCCEEDED, because the end of the list,
      // VFW_S_NO_MORE_ITEMS, is itself a success code.
      if (owner_->GetMediaType(position_, &t) != S_OK) break;
      ++position_;
      types[got] = D_CreateMediaType(t);
      if (!types[got]) break;
      ++got;
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Clone(IEnumMediaTypes** out) override { return CloneAs<D_CEnumMediaTypes>(out); }
};

}  // namespace

// --- media types ---

void D_FreeMediaType(AM_MEDIA_TYPE& t) {
  // Frees what the type owns but not the structure. The fields are cleared as they are freed, so a
  // second call does nothing, and a D_CMediaType can be reset and destroyed afterwards.
  if (t.cbFormat) CoTaskMemFree(t.pbFormat);
  t.cbFormat = 0;
  t.pbFormat = nullptr;
  if (t.pUnk) t.pUnk->Release();
  t.pUnk = nullptr;
}

// Also frees the structure, so it is for types that came from CoTaskMemAlloc, such as those of
// D_CreateMediaType, and not for a D_CMediaType or one on the stack.
void D_DeleteMediaType(AM_MEDIA_TYPE* t) {
  if (!t) return;
  D_FreeMediaType(*t);
  CoTaskMemFree(t);
}

// Makes a deep copy: an own format block and an added reference on pUnk. The target's old contents
// are overwritten without being freed, so a caller that reuses a type must free it first, as
// D_CMediaType::Set does.
HRESULT D_CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  *target = *source;
  if (source->cbFormat) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (!target->pbFormat) {
      // The structure copy brought over the source's length and pUnk, with no reference added yet.
      // Clearing both lets the failed target go through D_FreeMediaType without releasing what it
      // does not own.
      target->cbFormat = 0;
      target->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
  } else {
    // Drops the pointer copied from the source, so the two types never share a block.
    target->pbFormat = nullptr;
  }
  if (target->pUnk) target->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* D_CreateMediaType(const AM_MEDIA_TYPE& source) {
  auto* t = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!t) return nullptr;
  if (FAILED(D_CopyMediaType(t, &source))) {
    CoTaskMemFree(t);
    return nullptr;
  }
  return t;
}

// Zeroes first, and the copy constructors go through here, because Set begins by freeing the old
// contents and would otherwise free random pointers. The cast limits the memset to the
// AM_MEDIA_TYPE part.
D_CMediaType::D_CMediaType() { std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE)); }
D_CMediaType::D_CMediaType(const AM_MEDIA_TYPE& other) : D_CMediaType() { Set(other); }
D_CMediaType::D_CMediaType(const D_CMediaType& other) : D_CMediaType() { Set(other); }
D_CMediaType& D_CMediaType::operator=(const AM_MEDIA_TYPE& other) {
  // Set frees this type's format before it copies, so assigning a type to itself would read a
  // freed block.
  if (&other != this) Set(other);
  return *this;
}
D_CMediaType& D_CMediaType::operator=(const D_CMediaType& other) {
  if (&other != this) Set(other);
  return *this;
}
D_CMediaType::~D_CMediaType() { D_FreeMediaType(*this); }
HRESULT D_CMediaType::Set(const AM_MEDIA_TYPE& other) {
  D_FreeMediaType(*this);
  return D_CopyMediaType(this, &other);
}
void D_CMediaType::Reset() {
  D_FreeMediaType(*this);
  std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
}
// Compares the three GUIDs and the format bytes. The sample size, the fixed-size and compression
// flags and pUnk play no part, so types that differ only there are equal.
bool D_CMediaType::operator==(const AM_MEDIA_TYPE& o) const {
  return majortype == o.majortype && subtype == o.subtype && formattype == o.formattype && cbFormat == o.cbFormat &&
         (cbFormat == 0 || std::memcmp(pbFormat, o.pbFormat, cbFormat) == 0);
}

// Answers 0 for equal and 1 for different; it gives no order, so it can't serve for sorting.
int GuidCompare(const GUID& a, const GUID& b) {
  uint32_t x[4], y[4];
  std::memcpy(x, &a, 16);
  std::memcpy(y, &b, 16);
  return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3] ? 0 : 1;
}

// Answers the filter's first pin of the given direction, with a reference the caller must release,
// or null when there is none or the enumeration fails. A pin that is already connected is found as
// well.
IPin* FindFilterPin(IBaseFilter* filter, int direction) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return nullptr;
  IPin* pin = nullptr;
  IPin* found = nullptr;
  while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    // The match keeps the reference that Next added, while the others are released at once.
    if (SUCCEEDED(pin->QueryDirection(&d)) && static_cast<int>(d) == direction) found = pin;
    else pin->Release();
  }
  pins->Release();
  return found;
}

// --- base pin ---

D_CBasePin::D_CBasePin(const wchar_t* objectName, D_CBaseFilter* filter, CRITICAL_SECTION* lock, HRESULT*,
                       const wchar_t* pinName, PIN_DIRECTION direction)
    : D_CBaseObject(objectName), m_pFilter(filter), m_pLock(lock), m_dir(direction) {
  CopyFilterName(m_Name, 64, pinName);
}

D_CBasePin::~D_CBasePin() {
  if (m_Connected) m_Connected->Release();
}

STDMETHODIMP D_CBasePin::QueryInterface(REFIID id, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return NonDelegatingQueryInterface(id, out);
}

// Leaves out untouched for an unknown interface; QueryInterface has set it to null before calling.
HRESULT D_CBasePin::NonDelegatingQueryInterface(REFIID id, void** out) {
  if (id == IID_IUnknown || id == IID_IPin) {
    *out = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

// A pin has no count of its own. References go to the filter, so holding a pin keeps the whole
// filter alive, and the filter must keep its pins until it is destroyed.
STDMETHODIMP_(ULONG) D_CBasePin::AddRef() { return m_pFilter->AddRef(); }
STDMETHODIMP_(ULONG) D_CBasePin::Release() { return m_pFilter->Release(); }

// By default a pin offers no types of its own, which leaves AgreeMediaType with those of the other
// pin.
HRESULT D_CBasePin::GetMediaType(int, D_CMediaType*) { return VFW_S_NO_MORE_ITEMS; }
HRESULT D_CBasePin::SetMediaType(const D_CMediaType* type) { return m_mt.Set(*type); }
// Two pins of the same direction can't be joined; an output needs an input and the other way
// round.
HRESULT D_CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION d;
  if (FAILED(pin->QueryDirection(&d))) return E_FAIL;
  return d == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}
HRESULT D_CBasePin::CompleteConnect(IPin*) { return S_OK; }
HRESULT D_CBasePin::BreakConnect() { return S_OK; }

// Checks the peer and the type, records the connection, then asks the peer to accept and completes
// this side. Each failure passes through BreakConnect, since CheckConnect in a derived class may
// already have taken something, as the output pin does with the peer's IMemInputPin. The caller,
// Connect, holds the lock.
HRESULT D_CBasePin::AttemptConnection(IPin* receivePin, const D_CMediaType* type) {
  HRESULT hr = CheckConnect(receivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  if (CheckMediaType(type) != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_Connected = receivePin;
  m_Connected->AddRef();
  hr = SetMediaType(type);
  if (SUCCEEDED(hr)) hr = receivePin->ReceiveConnection(this, type);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(receivePin);
    if (SUCCEEDED(hr)) return S_OK;
    // The peer has accepted by now and holds a reference on this pin, so it must be told to let go
    // before this side is undone.
    receivePin->Disconnect();
  }
  BreakConnect();
  m_Connected->Release();
  m_Connected = nullptr;
  m_mt.Reset();
  return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// Tries each listed type that fits the partial one until a connection stands. Otherwise it answers
// the last attempt's error, or VFW_E_NO_ACCEPTABLE_TYPES when nothing fitted.
HRESULT D_CBasePin::TryMediaTypes(IPin* receivePin, const AM_MEDIA_TYPE* partial, IEnumMediaTypes* types) {
  if (!types) return VFW_E_NO_ACCEPTABLE_TYPES;
  types->Reset();
  AM_MEDIA_TYPE* t = nullptr;
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  while (types->Next(1, &t, nullptr) == S_OK) {
    // Copied so that the enumerator's type can be freed here, ahead of the two ways out of this
    // pass.
    D_CMediaType candidate(*t);
    D_DeleteMediaType(t);
    if (!MatchesPartial(candidate, partial)) continue;
    last = AttemptConnection(receivePin, &candidate);
    if (SUCCEEDED(last)) return S_OK;
  }
  return last;
}

// A fully specified type gets a single attempt with no fallback. For anything else this pin's own
// types come first and the receiver's second, so this pin's preference wins when both lists would
// do.
HRESULT D_CBasePin::AgreeMediaType(IPin* receivePin, const AM_MEDIA_TYPE* partial) {
  if (FullySpecified(partial)) {
    D_CMediaType t(*partial);
    return AttemptConnection(receivePin, &t);
  }
  HRESULT hr = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int side = 0; side < 2; ++side) {
    IEnumMediaTypes* types = nullptr;
    if (FAILED(side == 0 ? EnumMediaTypes(&types) : receivePin->EnumMediaTypes(&types))) continue;
    hr = TryMediaTypes(receivePin, partial, types);
    types->Release();
    if (SUCCEEDED(hr)) return S_OK;
  }
  return hr;
}

// The connecting side. The filter must be stopped and the pin free, and the lock is held through
// the whole negotiation, including the calls into the other pin.
STDMETHODIMP D_CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  D_CAutoLock s(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
  return AgreeMediaType(receivePin, type);
}

// The accepting side, reached from the peer's AttemptConnection. It makes the same checks but only
// answers yes or no to the one type offered; it tries no others and does not call
// ReceiveConnection back.
STDMETHODIMP D_CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  D_CAutoLock s(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  D_CMediaType t(*type);
  if (CheckMediaType(&t) != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_Connected = connector;
  m_Connected->AddRef();
  hr = SetMediaType(&t);
  if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
  // BreakConnect runs while m_Connected is still set, the same order as in Disconnect, so an
  // override may still use the peer.
  if (FAILED(hr)) {
    BreakConnect();
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.Reset();
  }
  return hr;
}

// Undoes this side only; the peer needs a Disconnect of its own. A pin that isn't connected
// answers S_FALSE, which is not a failure.
STDMETHODIMP D_CBasePin::Disconnect() {
  D_CAutoLock s(m_pLock);
  if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
  if (!m_Connected) return S_FALSE;
  BreakConnect();
  m_Connected->Release();
  m_Connected = nullptr;
  m_mt.Reset();
  return S_OK;
}

// The pointer is written before the test, so an unconnected pin gives null together with the
// error.
STDMETHODIMP D_CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = m_Connected;
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

// The caller gets a deep copy and must free its contents. Without a connection the structure is
// zeroed, so freeing it then does no harm.
STDMETHODIMP D_CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  D_CAutoLock s(m_pLock);
  if (!m_Connected) {
    std::memset(type, 0, sizeof(*type));
    return VFW_E_NOT_CONNECTED;
  }
  return D_CopyMediaType(type, &m_mt);
}

// The filter pointer in the answer carries a reference the caller must release.
STDMETHODIMP D_CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = m_pFilter;
  m_pFilter->AddRef();
  CopyFilterName(info->achName, MAX_PIN_NAME, m_Name);
  info->dir = m_dir;
  return S_OK;
}

STDMETHODIMP D_CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = m_dir;
  return S_OK;
}

// The identifier is the pin's name, the same string D_CBaseFilter::FindPin compares, so the two
// must change together. The caller frees the copy with CoTaskMemFree. A name of 2 characters takes
// (2 + 1) * 2 = 6 bytes with its terminator.
STDMETHODIMP D_CBasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  const size_t bytes = (wcslen(m_Name) + 1) * sizeof(wchar_t);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, m_Name, bytes);
  return S_OK;
}

// Every answer of CheckMediaType other than S_OK, errors included, becomes S_FALSE.
STDMETHODIMP D_CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  D_CMediaType t(*type);
  return CheckMediaType(&t) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP D_CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  *types = new (std::nothrow) D_CEnumMediaTypes(this, 0);
  if (!*types) return E_OUTOFMEMORY;
  (*types)->AddRef();
  return S_OK;
}

STDMETHODIMP D_CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP D_CBasePin::EndOfStream() { return S_OK; }
STDMETHODIMP D_CBasePin::BeginFlush() { return S_OK; }
STDMETHODIMP D_CBasePin::EndFlush() { return S_OK; }
STDMETHODIMP D_CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  m_tStart = start;
  m_tStop = stop;
  m_dRate = rate;
  return S_OK;
}

// --- output pin ---

D_CBaseOutputPin::D_CBaseOutputPin(const wchar_t* objectName, D_CBaseFilter* filter, CRITICAL_SECTION* lock,
                                   HRESULT* result, const wchar_t* pinName)
    : D_CBasePin(objectName, filter, lock, result, pinName, PINDIR_OUTPUT) {}

// Besides the direction check it fetches the peer's IMemInputPin into m_pInputPin. CompleteConnect
// and Deliver rely on it, and BreakConnect releases it, even when the attempt fails later.
HRESULT D_CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT hr = D_CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  return FAILED(hr) ? VFW_E_NO_TRANSPORT : S_OK;
}

HRESULT D_CBaseOutputPin::CompleteConnect(IPin*) { return DecideAllocator(m_pInputPin, &m_pAllocator); }

// Decommits before releasing, so that a thread waiting in GetBuffer wakes up. Both pointers are
// nulled, which makes a repeated call, as after a failed attempt, do nothing.
HRESULT D_CBaseOutputPin::BreakConnect() {
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT D_CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
  auto* a = new (std::nothrow) D_CMemAllocator();
  if (!a) return E_OUTOFMEMORY;
  a->AddRef();
  *allocator = a;
  return S_OK;
}

// Tries the input pin's allocator first and one from InitAllocator second. An allocator is taken
// only when DecideBufferSize and the input pin's NotifyAllocator both succeed. On success the
// caller owns one reference; on failure the pointer is null.
HRESULT D_CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  *allocator = nullptr;
  ALLOCATOR_PROPERTIES props{};
  pin->GetAllocatorRequirements(&props);
  // The result of GetAllocatorRequirements is ignored, since an input pin may not implement it, as
  // D_CBaseInputPin doesn't. The zeros then remain, and D_CMemAllocator::SetProperties rejects an
  // alignment of 0.
  if (props.cbAlign == 0) props.cbAlign = 1;
  HRESULT hr = pin->GetAllocator(allocator);
  if (SUCCEEDED(hr)) {
    hr = DecideBufferSize(*allocator, &props);
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
  }
  // The same pointer receives the second allocator, so the first one's reference has to go before
  // that.
  if (*allocator) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  hr = InitAllocator(allocator);
  if (SUCCEEDED(hr)) hr = DecideBufferSize(*allocator, &props);
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
  if (SUCCEEDED(hr)) return S_OK;
  if (*allocator) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  return hr;
}

// Committing is what makes GetDeliveryBuffer work; D_CBaseFilter::Pause calls this when it leaves
// the stopped state, and Stop calls Inactive.
HRESULT D_CBaseOutputPin::Active() { return m_pAllocator ? m_pAllocator->Commit() : VFW_E_NO_ALLOCATOR; }
HRESULT D_CBaseOutputPin::Inactive() { return m_pAllocator ? m_pAllocator->Decommit() : VFW_E_NO_ALLOCATOR; }

HRESULT D_CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                            DWORD flags) {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

// Samples go through the peer's IMemInputPin, while end of stream, flushes and segments go through
// its IPin.
HRESULT D_CBaseOutputPin::Deliver(IMediaSample* sample) {
  return m_pInputPin ? m_pInputPin->Receive(sample) : VFW_E_NOT_CONNECTED;
}
HRESULT D_CBaseOutputPin::DeliverEndOfStream() { return m_Connected ? m_Connected->EndOfStream() : VFW_E_NOT_CONNECTED; }
HRESULT D_CBaseOutputPin::DeliverBeginFlush() { return m_Connected ? m_Connected->BeginFlush() : VFW_E_NOT_CONNECTED; }
HRESULT D_CBaseOutputPin::DeliverEndFlush() { return m_Connected ? m_Connected->EndFlush() : VFW_E_NOT_CONNECTED; }
HRESULT D_CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return m_Connected ? m_Connected->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// --- input pin ---

D_CBaseInputPin::D_CBaseInputPin(const wchar_t* objectName, D_CBaseFilter* filter, CRITICAL_SECTION* lock,
                                 HRESULT* result, const wchar_t* pinName)
    : D_CBasePin(objectName, filter, lock, result, pinName, PINDIR_INPUT) {}

D_CBaseInputPin::~D_CBaseInputPin() {
  if (m_pAllocator) m_pAllocator->Release();
}

HRESULT D_CBaseInputPin::NonDelegatingQueryInterface(REFIID id, void** out) {
  if (id == IID_IMemInputPin) {
    *out = static_cast<IMemInputPin*>(this);
    AddRef();
    return S_OK;
  }
  return D_CBasePin::NonDelegatingQueryInterface(id, out);
}

// Makes an allocator on the first request and keeps it. The pin holds one reference and the caller
// gets another, so later calls answer the same object until NotifyAllocator or BreakConnect
// replaces or drops it.
STDMETHODIMP D_CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  D_CAutoLock s(m_pLock);
  if (!m_pAllocator) {
    auto* a = new (std::nothrow) D_CMemAllocator();
    if (!a) return E_OUTOFMEMORY;
    a->AddRef();
    m_pAllocator = a;
  }
  m_pAllocator->AddRef();
  *allocator = m_pAllocator;
  return S_OK;
}

STDMETHODIMP D_CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_POINTER;
  D_CAutoLock s(m_pLock);
  // The new one is referenced before the old one is released because they can be the same object:
  // DecideAllocator first offers back what GetAllocator gave it.
  allocator->AddRef();
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = allocator;
  m_bReadOnly = readOnly != FALSE;
  return S_OK;
}

STDMETHODIMP D_CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// Only S_OK means a sample may be taken. S_FALSE during a flush is no error, but the sample must
// be dropped, so test for S_OK and not with SUCCEEDED.
HRESULT D_CBaseInputPin::CheckStreaming() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  if (m_pFilter->IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  return S_OK;
}

// Checks the state and nothing more; the sample's data is not touched here.
STDMETHODIMP D_CBaseInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  return CheckStreaming();
}

// Stops at the first answer that isn't S_OK. If the second of three samples meets S_FALSE,
// processed is 1 and the result is S_FALSE.
STDMETHODIMP D_CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (!samples) return E_POINTER;
  HRESULT hr = S_OK;
  long done = 0;
  while (done < count) {
    hr = Receive(samples[done]);
    if (hr != S_OK) break;
    ++done;
  }
  if (processed) *processed = done;
  return hr;
}

STDMETHODIMP D_CBaseInputPin::ReceiveCanBlock() { return S_OK; }
STDMETHODIMP D_CBaseInputPin::BeginFlush() {
  m_bFlushing = true;
  return S_OK;
}
STDMETHODIMP D_CBaseInputPin::EndFlush() {
  m_bFlushing = false;
  return S_OK;
}
HRESULT D_CBaseInputPin::BreakConnect() {
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}
// Ends a flush left open and decommits the allocator. A pin without an allocator answers S_OK
// here, unlike the output pin.
HRESULT D_CBaseInputPin::Inactive() {
  m_bFlushing = false;
  return m_pAllocator ? m_pAllocator->Decommit() : S_OK;
}

// --- base filter ---

D_CBaseFilter::D_CBaseFilter(const wchar_t* name, IUnknown* outer, CRITICAL_SECTION* lock, REFCLSID classId)
    : D_CBaseObject(name), m_pOuter(outer), m_pLock(lock), m_clsid(classId) {}

D_CBaseFilter::~D_CBaseFilter() {
  if (m_pClock) m_pClock->Release();
}

STDMETHODIMP D_CBaseFilter::QueryInterface(REFIID id, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return NonDelegatingQueryInterface(id, out);
}

// The first four interfaces lie on one inheritance line, so a single pointer serves them all.
// IAMovieSetup is a separate base with its own pointer and needs its own cast.
HRESULT D_CBaseFilter::NonDelegatingQueryInterface(REFIID id, void** out) {
  if (id == IID_IUnknown || id == IID_IBaseFilter || id == IID_IMediaFilter || id == IID_IPersist) {
    *out = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  if (id == IID_IAMovieSetup) {
    *out = static_cast<IAMovieSetup*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

// This count also takes the references on the filter's pins, which pass theirs on to it.
STDMETHODIMP_(ULONG) D_CBaseFilter::AddRef() { return static_cast<ULONG>(++m_cRef); }
STDMETHODIMP_(ULONG) D_CBaseFilter::Release() {
  const LONG n = --m_cRef;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

STDMETHODIMP D_CBaseFilter::GetClassID(CLSID* classId) {
  if (!classId) return E_POINTER;
  *classId = m_clsid;
  return S_OK;
}

// All connected pins are made inactive even when one fails, and the state becomes stopped in any
// case; the answer is the first failure.
STDMETHODIMP D_CBaseFilter::Stop() {
  D_CAutoLock s(m_pLock);
  HRESULT result = S_OK;
  if (m_State != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      D_CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        const HRESULT hr = pin->Inactive();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
  }
  m_State = State_Stopped;
  return result;
}

// Pins are activated only on the way up from stopped. From running just the state changes, and
// when a pin fails to activate the state stays stopped.
STDMETHODIMP D_CBaseFilter::Pause() {
  D_CAutoLock s(m_pLock);
  if (m_State == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      D_CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        const HRESULT hr = pin->Active();
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

// A stopped filter passes through Pause first, so its pins see Active before Run. Pause takes the
// same lock again, which a critical section allows the thread that owns it.
STDMETHODIMP D_CBaseFilter::Run(REFERENCE_TIME start) {
  D_CAutoLock s(m_pLock);
  m_tStart = start;
  if (m_State == State_Stopped) {
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (m_State != State_Running) {
    for (int i = 0; i < GetPinCount(); ++i) {
      D_CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        const HRESULT hr = pin->Run(start);
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Running;
  return S_OK;
}

STDMETHODIMP D_CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_State;
  return S_OK;
}

STDMETHODIMP D_CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  D_CAutoLock s(m_pLock);
  // Referenced before the old clock is released, since both may be the same object. A null clock
  // is accepted and leaves the filter without one.
  if (clock) clock->AddRef();
  if (m_pClock) m_pClock->Release();
  m_pClock = clock;
  return S_OK;
}

// Answers S_OK with a null pointer when no clock is set, so the caller must test the pointer too.
STDMETHODIMP D_CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  D_CAutoLock s(m_pLock);
  *clock = m_pClock;
  if (m_pClock) m_pClock->AddRef();
  return S_OK;
}

STDMETHODIMP D_CBaseFilter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  *pins = new (std::nothrow) D_CEnumPins(this, 0);
  if (!*pins) return E_OUTOFMEMORY;
  (*pins)->AddRef();
  return S_OK;
}

// Compares exactly, with case, and answers the first match with a reference for the caller.
STDMETHODIMP D_CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  for (int i = 0; i < GetPinCount(); ++i) {
    D_CBasePin* p = GetPin(i);
    if (p && wcscmp(p->m_Name, id) == 0) {
      *pin = p;
      p->AddRef();
      return S_OK;
    }
  }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP D_CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  CopyFilterName(info->achName, MAX_FILTER_NAME, m_FilterName);
  info->pGraph = m_pGraph;
  // The caller releases this reference; the filter holds none of its own on the graph.
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

STDMETHODIMP D_CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  D_CAutoLock s(m_pLock);
  // Not held: the graph holds the filter, and the graph's event sink is asked for when needed.
  m_pGraph = graph;
  CopyFilterName(m_FilterName, MAX_FILTER_NAME, name);
  return S_OK;
}

STDMETHODIMP D_CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

// Passes an event to the graph's sink, asked for anew at each call and released after it. A filter
// in no graph answers E_NOTIMPL.
HRESULT D_CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  if (!m_pGraph) return E_NOTIMPL;
  IMediaEventSink* sink = nullptr;
  HRESULT hr = m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink));
  if (FAILED(hr)) return hr;
  // A completion without a sender gets this filter as its second parameter. The cast to
  // IBaseFilter comes first because the class has several bases, and the receiver must get that
  // interface's address.
  if (code == EC_COMPLETE && param2 == 0) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  hr = sink->Notify(code, param1, param2);
  sink->Release();
  return hr;
}

}  // namespace VaDed
