// The memory source: a byte image offered to a graph through the asynchronous reader, optionally
// made readable at a limited rate from its creation on.
#include <cstring>
#include <new>

#include "VdDirectShowFilters.h"
#include "VdWinAPI.h"

namespace VaDed {

namespace {
// Serves reads from a caller-owned byte image and can hold them back to a given rate. The clock
// here supplies both the start time taken at construction and the later readings, so Read can
// sleep until its last byte is due and Size can tell how much is due already. Position and pacing
// live in the stream; the reader adds the offered media type and must be released before the
// stream is deleted.
DWORD Milliseconds() {
  EnsureWinApiBound();
  return WinApi.timeGetTimeFunc ? WinApi.timeGetTimeFunc() : GetTickCount();
}
}  // namespace

D_CMemStream::D_CMemStream(const BYTE* data, LONGLONG size, DWORD rate)
    : m_pData(data), m_llSize(size), m_dwKBPerSec(rate), m_dwTimeStart(Milliseconds()) {
  InitializeCriticalSection(&m_Lock);
}

D_CMemStream::~D_CMemStream() { DeleteCriticalSection(&m_Lock); }

HRESULT D_CMemStream::SetPointer(LONGLONG position) {
  // The position just past the last byte is allowed, and a read there yields 0 bytes. Anything
  // outside is refused with S_FALSE, which SUCCEEDED still accepts, so callers have to compare
  // with S_OK.
  if (position < 0 || position > m_llSize) return S_FALSE;
  m_llPosition = position;
  return S_OK;
}

HRESULT D_CMemStream::Read(BYTE* buffer, DWORD count, BOOL, DWORD* read) {
  EnterCriticalSection(&m_Lock);
  const LONGLONG left = m_llSize - m_llPosition;
  if (static_cast<LONGLONG>(count) > left) count = static_cast<DWORD>(left > 0 ? left : 0);
  if (m_dwKBPerSec != 0xFFFFFFFF && m_dwKBPerSec != 0) {
    // Time at which the last requested byte is due: at 100 bytes per millisecond, reading 5000
    // bytes from position 0 is due at 50 ms, so a call at 20 ms sleeps for 30.
    const DWORD due = static_cast<DWORD>((m_llPosition + count) / m_dwKBPerSec);
    const DWORD elapsed = Milliseconds() - m_dwTimeStart;
    if (elapsed < due) Sleep(due - elapsed);
  }
  if (count) std::memcpy(buffer, m_pData + m_llPosition, count);
  m_llPosition += count;
  if (read) *read = count;
  LeaveCriticalSection(&m_Lock);
  return S_OK;
}

LONGLONG D_CMemStream::Size(LONGLONG* available) {
  if (available) {
    if (m_dwKBPerSec == 0xFFFFFFFF) {
      *available = m_llSize;
    } else {
      const LONGLONG ready = static_cast<LONGLONG>(Milliseconds() - m_dwTimeStart) * m_dwKBPerSec;
      *available = ready < m_llSize ? ready : m_llSize;
    }
  }
  return m_llSize;
}

D_CMemReader::D_CMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE* type, HRESULT* result)
    : D_CAsyncReader(L"Mem Reader", nullptr, stream, result) {
  if (type) m_mt.Set(*type);
}

D_CMemStream* CreateMemStream(const BYTE* data, LONGLONG size, DWORD rate) {
  return new (std::nothrow) D_CMemStream(data, size, rate);
}

D_CMemReader* CreateMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE* type, HRESULT* result) {
  auto* reader = new (std::nothrow) D_CMemReader(stream, type, result);
  if (!reader && result) *result = E_OUTOFMEMORY;
  return reader;
}

}  // namespace VaDed
