/*
 * Serves a StreamSource to Media Foundation as a read-only, seekable byte stream, with plain reads
 * on the caller's thread and asynchronous ones on a worker thread. BeginRead records one request
 * and signals the worker, which reads the source and invokes the callback; EndRead then hands over
 * the byte count and frees the slot. In between, readPending, changed under the lock, makes Read,
 * Seek and a second BeginRead fail. StartByteStreamWorker must follow creation before asynchronous
 * reads can be served.
 */
#include "VdSoundMfByteStream.h"

#include <cstdio>
#include <new>

#include "VdWinAPI.h"

namespace VaDed {

namespace {

struct Held {
  explicit Held(LockRecord* l) : lock(l) { EnterLock(lock, __FILE__, __LINE__); }
  ~Held() { LeaveLock(lock); }
  LockRecord* lock;
};

int64_t TellStream(StreamSource* s) { return s->ops.tell(s->data); }

// The thread holds no reference on the stream; it may use b because Close, which the destructor
// also runs, waits for workerEnded.
DWORD WINAPI ByteStreamWorker(void* param) {
  auto* b = static_cast<D_SoundConvertMFByteStream*>(param);
  for (;;) {
    DWORD wait;
    do {
      // The timeout lets the thread notice stop, which Close sets without signalling the event; a
      // timeout with stop clear just waits again.
      wait = WaitForSingleObject(b->wake, 16);
    } while (wait == WAIT_TIMEOUT && !b->stop);
    EnterLock(&b->lock, __FILE__, __LINE__);
    // Waking without a pending read ends the thread for good, so BeginRead has to set readPending
    // before it signals.
    if (wait != WAIT_OBJECT_0 || b->stop || !b->readPending) {
      LeaveLock(&b->lock);
      // This is the last access to b: once Close sees the flag, the stream and its lock may be
      // destroyed, so the lock is left first.
      InterlockedExchange(&b->workerEnded, 1);
      return 0;
    }
    LeaveLock(&b->lock);
    // The read runs outside the lock so that a slow source does not block the other methods;
    // BeginRead cannot replace the pending fields until EndRead.
    const int64_t got = b->source->ops.read(b->pendingBuffer, 1, b->pendingLength, b->source->data);
    // A negative result counts as 0 bytes; cast directly, -1 would become 4294967295.
    b->bytesRead = got > 0 ? static_cast<ULONG>(got) : 0;
    WinApi.MFInvokeCallbackFunc(b->asyncResult);
  }
}

}  // namespace

STDMETHODIMP D_SoundConvertMFByteStream::QueryInterface(REFIID id, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (id == IID_IMFByteStream) {
    AddRef();
    *out = static_cast<IMFByteStream*>(this);
    return S_OK;
  }
  if (id == IID_IMFAttributes && attributes) {
    attributes->AddRef();
    *out = attributes;
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) D_SoundConvertMFByteStream::AddRef() { return static_cast<ULONG>(++refCount); }

STDMETHODIMP_(ULONG) D_SoundConvertMFByteStream::Release() {
  const LONG n = --refCount;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

STDMETHODIMP D_SoundConvertMFByteStream::GetCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  *capabilities = MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE;
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::GetLength(QWORD* length) {
  if (!length) return E_POINTER;
  *length = static_cast<QWORD>(size);
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::SetLength(QWORD) { return E_NOTIMPL; }

STDMETHODIMP D_SoundConvertMFByteStream::GetCurrentPosition(QWORD* position) {
  if (!position) return E_POINTER;
  Held h(&lock);
  *position = static_cast<QWORD>(TellStream(source));
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::SetCurrentPosition(QWORD position) {
  return Seek(msoBegin, static_cast<LONGLONG>(position), 0, nullptr);
}

STDMETHODIMP D_SoundConvertMFByteStream::IsEndOfStream(BOOL* end) {
  if (!end) return E_POINTER;
  Held h(&lock);
  *end = TellStream(source) >= size;
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::Read(BYTE* buffer, ULONG count, ULONG* read) {
  Held h(&lock);
  if (readPending) return E_FAIL;
  const int64_t got = source->ops.read(buffer, 1, count, source->data);
  if (read) *read = got > 0 ? static_cast<ULONG>(got) : 0;
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::BeginRead(BYTE* buffer, ULONG count, IMFAsyncCallback* callback,
                                                    IUnknown* state) {
  Held h(&lock);
  if (readPending) return E_FAIL;
  IMFAsyncResult* result = nullptr;
  const HRESULT hr = WinApi.MFCreateAsyncResultFunc(nullptr, callback, state, &result);
  if (FAILED(hr)) return hr;
  // The request is recorded only once the result object exists, so a failure above leaves the slot
  // free.
  asyncResult = result;
  pendingBuffer = buffer;
  pendingLength = count;
  bytesRead = 0;
  readPending = 1;
  SetEvent(wake);
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::EndRead(IMFAsyncResult* result, ULONG* read) {
  Held h(&lock);
  if (!readPending || result != asyncResult) return E_FAIL;
  if (read) *read = bytesRead;
  // Drops the reference that MFCreateAsyncResult gave to BeginRead.
  asyncResult->Release();
  asyncResult = nullptr;
  readPending = 0;
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::Write(const BYTE*, ULONG, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP D_SoundConvertMFByteStream::BeginWrite(const BYTE*, ULONG, IMFAsyncCallback*, IUnknown*) {
  return E_NOTIMPL;
}
STDMETHODIMP D_SoundConvertMFByteStream::EndWrite(IMFAsyncResult*, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP D_SoundConvertMFByteStream::Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD,
                                               QWORD* position) {
  Held h(&lock);
  if (origin != msoBegin && origin != msoCurrent) return E_INVALIDARG;
  // The worker reads from the stream's position: moving it now would misplace that read, and
  // answering success for a seek that did not happen would misplace the caller's next one.
  if (readPending) return E_FAIL;
  if (source->ops.seek(source->data, offset, origin == msoCurrent ? SEEK_CUR : SEEK_SET) != 0) return E_FAIL;
  if (position) *position = static_cast<QWORD>(TellStream(source));
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::Flush() { return E_NOTIMPL; }

// A second call finds worker null and does nothing, so the destructor can run this after an
// explicit Close.
STDMETHODIMP D_SoundConvertMFByteStream::Close() {
  if (worker) {
    EnterLock(&lock, __FILE__, __LINE__);
    InterlockedExchange(&stop, 1);
    LeaveLock(&lock);
    while (!workerEnded) Sleep(2);
    CloseHandle(worker);
    CloseHandle(wake);
    worker = nullptr;
    wake = nullptr;
  }
  return S_OK;
}

D_SoundConvertMFByteStream::~D_SoundConvertMFByteStream() {
  Close();
  if (attributes) attributes->Release();
  if (asyncResult) asyncResult->Release();
  DeleteLock(&lock);
}

D_SoundConvertMFByteStream* CreateSoundConvertMFByteStream(StreamSource* source, int64_t size) {
  auto* b = new (std::nothrow) D_SoundConvertMFByteStream();
  if (!b) return nullptr;
  b->refCount = 1;
  b->readPending = 0;
  b->asyncResult = nullptr;
  b->pendingBuffer = nullptr;
  b->pendingLength = 0;
  b->bytesRead = 0;
  b->source = source;
  b->size = size;
  b->attributes = nullptr;
  b->worker = nullptr;
  b->wake = nullptr;
  b->stop = 0;
  b->workerEnded = 0;
  InitializeLock(&b->lock);
  // The fields and the lock must be set before this point, because the Release on failure runs the
  // destructor, which reads them.
  if (FAILED(WinApi.MFCreateAttributesFunc(&b->attributes, 0))) {
    b->Release();
    return nullptr;
  }
  return b;
}

HRESULT StartByteStreamWorker(D_SoundConvertMFByteStream* b) {
  // An auto-reset event, initially unsignalled: each BeginRead lets the worker through once.
  b->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!b->wake) return E_FAIL;
  b->worker = CreateThread(nullptr, 0, ByteStreamWorker, b, 0, nullptr);
  if (!b->worker) {
    // Close frees the event only when there is a worker, so it has to be closed here.
    CloseHandle(b->wake);
    b->wake = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace VaDed
