// The library's byte stream over a decoder run's stream, for Media Foundation source readers.
// Asynchronous reads are served by a worker thread of the stream's own.
#pragma once
#include <windows.h>
#include <mfidl.h>

#include <atomic>
#include <cstdint>

#include "VdFile.h"
#include "VdThread.h"

namespace VaDed {

using D_IMFByteStream = IMFByteStream;

struct D_SoundConvertMFByteStream : D_IMFByteStream {
  std::atomic<LONG> refCount;
  int32_t readPending;
  IMFAsyncResult* asyncResult;
  BYTE* pendingBuffer;
  ULONG pendingLength;
  ULONG bytesRead;
  StreamSource* source;  // not owned
  int64_t size;
  IMFAttributes* attributes;
  LockRecord lock;
  HANDLE worker;
  HANDLE wake;
  volatile LONG stop;
  volatile LONG workerEnded;

  STDMETHODIMP QueryInterface(REFIID id, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  STDMETHODIMP GetLength(QWORD* length) override;
  STDMETHODIMP SetLength(QWORD) override;
  STDMETHODIMP GetCurrentPosition(QWORD* position) override;
  STDMETHODIMP SetCurrentPosition(QWORD position) override;
  STDMETHODIMP IsEndOfStream(BOOL* end) override;
  STDMETHODIMP Read(BYTE* buffer, ULONG count, ULONG* read) override;
  STDMETHODIMP BeginRead(BYTE* buffer, ULONG count, IMFAsyncCallback* callback, IUnknown* state) override;
  STDMETHODIMP EndRead(IMFAsyncResult* result, ULONG* read) override;
  STDMETHODIMP Write(const BYTE*, ULONG, ULONG*) override;
  STDMETHODIMP BeginWrite(const BYTE*, ULONG, IMFAsyncCallback*, IUnknown*) override;
  STDMETHODIMP EndWrite(IMFAsyncResult*, ULONG*) override;
  STDMETHODIMP Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD flags, QWORD* position) override;
  STDMETHODIMP Flush() override;
  STDMETHODIMP Close() override;
  virtual ~D_SoundConvertMFByteStream();
};

// A new stream with one reference, or null.
D_SoundConvertMFByteStream* CreateSoundConvertMFByteStream(StreamSource* source, int64_t size);
HRESULT StartByteStreamWorker(D_SoundConvertMFByteStream* stream);

}  // namespace VaDed
