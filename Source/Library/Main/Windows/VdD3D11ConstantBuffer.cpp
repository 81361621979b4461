// Constant buffers: a device buffer with a system-memory shadow that writers change and that goes
// to the device at most once per draw, when it is dirty.
#include <cstring>

#include "VdD3D11StateCache.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdThread.h"

namespace VaDed {

// An entry is null until CreateBaseSet fills it and again after ReleaseBaseSet, which is why
// WriteConstants tests it before use.
Graphics_D3D11_ConstantBufferRecord* D3D11BaseConstants[kD3D11BaseConstantBufferCount];

namespace {

Graphics_D3D11_ConstantBufferRecord* g_Head;
int g_Count;
LockRecord g_ListLock;
bool g_ListLockReady;

// Holds the list lock for a scope, so the early returns in Create leave it as surely as the last
// one does.
struct ListGuard {
  ListGuard() {
    if (!g_ListLockReady) {
      InitializeLock(&g_ListLock);
      g_ListLockReady = true;
    }
    EnterLock(&g_ListLock, __FILE__, __LINE__);
  }
  ~ListGuard() { LeaveLock(&g_ListLock); }
};

}  // namespace

Graphics_D3D11_ConstantBufferRecord* Graphics_D3D11_ConstantBuffer_Create(int size, int asyncThread) {
  ListGuard guard;
  // A negative size is refused with the others: the block below could not be reckoned from it.
  // Size 0 is left to the device, which makes no buffer of it.
  if (size < 0 || size % 16 != 0) {
    LogAddLineUtf16(u"定数バッファのサイズは１６の倍数である必要があります\n");
    return nullptr;
  }
  // Record and shadow share one block: for size 64 the 64 shadow bytes lie right behind the
  // record, and a single TrackedFree gives back both. Zeroing leaves both links null and the
  // record not dirty.
  auto* record = static_cast<Graphics_D3D11_ConstantBufferRecord*>(
      TrackedAllocZeroed(sizeof(Graphics_D3D11_ConstantBufferRecord) + static_cast<size_t>(size), "VdGraphicsD3D11", __LINE__));
  if (record == nullptr) {
    LogAddLineUtf16(u"定数バッファ情報を格納するメモリ領域の確保に失敗しました\n");
    return nullptr;
  }
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = static_cast<UINT>(size);
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  if (D3D11Api_Device_CreateBuffer_OnMainThread(&desc, nullptr, &record->buffer, asyncThread) != S_OK) {
    LogAddLineUtf16(u"定数バッファ用の ID3D11Buffer の作成に失敗しました\n");
    TrackedFree(record);
    return nullptr;
  }
  record->size = size;
  record->shadow = reinterpret_cast<uint8_t*>(record + 1);
  // New records go in at the head, so only the old head's back link needs mending.
  record->next = g_Head;
  if (g_Head != nullptr) g_Head->previous = record;
  g_Head = record;
  ++g_Count;
  return record;
}

// Takes a record that is not null. The cached slots are emptied before the release, since a later
// buffer could get the same address and would then pass for one already bound.
int Graphics_D3D11_ConstantBuffer_Delete(Graphics_D3D11_ConstantBufferRecord* record) {
  ListGuard guard;
  for (ID3D11Buffer*& slot : Graphics_D3D11_StateCache.vsConstants) {
    if (slot == record->buffer) slot = nullptr;
  }
  for (ID3D11Buffer*& slot : Graphics_D3D11_StateCache.psConstants) {
    if (slot == record->buffer) slot = nullptr;
  }
  D3D11Api_ReleaseAndClear(record->buffer, D3D11Api_Buffer_Release);
  if (record->previous != nullptr) record->previous->next = record->next;
  if (record->next != nullptr) record->next->previous = record->previous;
  if (g_Head == record) g_Head = record->next;
  --g_Count;
  TrackedFree(record);
  return 0;
}

// Sends the whole shadow, however small the change, and clears the mark so that further calls cost
// nothing until the next write. A null record counts as success.
int Graphics_D3D11_ConstantBuffer_Upload(Graphics_D3D11_ConstantBufferRecord* record) {
  if (record != nullptr && record->dirty) {
    D3D11Api_Context_UpdateSubresource(record->buffer, 0, nullptr, record->shadow, 0, 0);
    record->dirty = 0;
  }
  return 0;
}

// Binds without uploading, so changed shadows still need Upload. The range must end within the
// API's 14 slots: first 12 with count 2 passes, first 13 with count 2 is refused. A null record
// unbinds its slot.
int Graphics_D3D11_ConstantBuffer_BindPS(int first, int count, Graphics_D3D11_ConstantBufferRecord* const* records) {
  if (first < 0 || count < 0 || first + count > D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT) return -1;
  ID3D11Buffer* buffers[D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT] = {};
  for (int i = 0; i < count; ++i) buffers[i] = records[i] != nullptr ? records[i]->buffer : nullptr;
  return Graphics_D3D11_StateCache_SetPSConstantBuffers(first, count, buffers);
}

// All or nothing: one failed buffer releases those already made.
int Graphics_D3D11_ConstantBuffer_CreateBaseSet() {
  LogAddLineUtf16(u"各種シェーダー用定数バッファの作成.... ");
  for (int i = 0; i < kD3D11BaseConstantBufferCount; ++i) {
    D3D11BaseConstants[i] = Graphics_D3D11_ConstantBuffer_Create(kD3D11BaseConstantBufferSizes[i], 0);
    if (D3D11BaseConstants[i] == nullptr) {
      LogAddLineUtf16(u"失敗\n");
      Graphics_D3D11_ConstantBuffer_ReleaseBaseSet();
      return -1;
    }
  }
  LogAddLineUtf16(u"成功\n");
  return 0;
}

int Graphics_D3D11_ConstantBuffer_ReleaseBaseSet() {
  for (Graphics_D3D11_ConstantBufferRecord*& record : D3D11BaseConstants) {
    if (record != nullptr) Graphics_D3D11_ConstantBuffer_Delete(record);
    record = nullptr;
  }
  return 0;
}

// Changes only the shadow and marks it; the device sees it at the next Upload. A write that would
// pass the end is dropped whole: in a 64-byte buffer, offset 48 takes 16 bytes but not 20.
void Graphics_D3D11_WriteConstants(D3D11BaseConstantBuffer which, int offset, const void* data, int bytes) {
  Graphics_D3D11_ConstantBufferRecord* record = D3D11BaseConstants[which];
  if (record == nullptr || offset < 0 || offset + bytes > record->size) return;
  memcpy(record->shadow + offset, data, static_cast<size_t>(bytes));
  record->dirty = 1;
}

}  // namespace VaDed
