// Lending, giving back and releasing the pooled system-memory surfaces and textures. The lookup
// is the same for both pools; only the key and the object differ.
#include "VdD3D9Pool.h"

#include "VdASyncLoad.h"
#include "VdD3D9Api.h"
#include "VdD3D9Settings.h"
#include "VdMemory.h"
#include "VdLog.h"
#include "VdSystem.h"

namespace VaDed {

// Keeps two fixed tables of system-memory objects, one for surfaces and one for textures, and
// lends them out by slot index. A Get builds a key and lends a matching unlent entry or makes a
// new one; a Return only marks the slot unlent, so the object stays for the next request of the
// same key. A nonzero async packs the request into a record for CallOnMainThread, whose job enters
// the same function again with async 0. The release functions empty slots, while the last pair
// drops and remakes the objects behind slots that stay occupied.
D3D9SurfacePool Graphics_D3D9_SysMemSurfacePool;
D3D9TexturePool Graphics_D3D9_SysMemTexturePool;
// When set, the hooks replace both creation and release, so they must not be switched while a pool
// holds objects: an object made one way would be released the other way.
const D3D9PoolObjectHooks* Graphics_D3D9_PoolHooksForTesting = nullptr;

namespace {

// Set by the first failure and not cleared here, so the listing of the whole pool is logged once
// rather than with every failure.
int SurfaceFailureLogged = 0;
int TextureFailureLogged = 0;

void ReleasePooledObject(void* object) {
  if (!object) return;
  if (Graphics_D3D9_PoolHooksForTesting) {
    Graphics_D3D9_PoolHooksForTesting->release(object);
  } else {
    GraphicsApi_ReleaseObject(static_cast<IUnknown*>(object));
  }
}

bool SameKey(const D3D9SurfacePoolEntry& e, const D3D9SurfacePoolEntry& key) {
  return e.width == key.width && e.height == key.height && e.format == key.format;
}
bool SameKey(const D3D9TexturePoolEntry& e, const D3D9TexturePoolEntry& key) {
  return e.cube == key.cube && e.width == key.width && e.height == key.height && e.levelCount == key.levelCount &&
         e.format == key.format;
}

// The overloads let the Lend template pick the right creation function from the entry type.
int CreateObject(D3D9SurfacePoolEntry* e) { return Graphics_D3D9_SysMemSurfacePool_CreateEntry(e); }
int CreateObject(D3D9TexturePoolEntry* e) { return Graphics_D3D9_SysMemTexturePool_CreateEntry(e); }

// With both flags false even lent entries go. Either flag spares lent ones, and idleOnly also
// spares those given back less than kD3D9PoolIdleMs ago; `now` matters only then. lastGiveBack is
// meaningful for every unlent entry, because an entry starts out lent and becomes unlent only
// through a give-back.
template <typename Pool>
void ReleaseEntries(Pool& pool, bool notLentOnly, bool idleOnly, int now) {
  for (int i = 0; i < kD3D9PoolSize; ++i) {
    auto& e = pool.entries[i];
    if (!e.occupied) continue;
    if ((notLentOnly || idleOnly) && e.lent) continue;
    if (idleOnly && now - e.lastGiveBack < kD3D9PoolIdleMs) continue;
    ReleasePooledObject(e.object);
    e = {};
    --pool.count;
  }
}

// Scan for a reusable entry, else make one (evicting the least-used idle entry of a full pool).
template <typename Pool, typename Entry>
int Lend(Pool& pool, const Entry& key) {
  int firstFree = -1;
  int lentOfKey = 0;
  int seen = 0;
  int lastOccupied = -1;
  // The scan ends once every occupied slot has been seen, so count must match the number of
  // occupied flags exactly; a count too low would hide reusable entries.
  for (int i = 0; i < kD3D9PoolSize && seen < pool.count; ++i) {
    Entry& e = pool.entries[i];
    if (!e.occupied) {
      if (firstFree < 0) firstFree = i;
      continue;
    }
    ++seen;
    lastOccupied = i;
    if (!SameKey(e, key)) continue;
    if (!e.lent) {
      // An entry whose object could not be made again after a restore has nothing to lend: one
      // more try, else it is passed over.
      if (!e.object && CreateObject(&e) != 0) continue;
      e.lent = 1;
      ++e.useCount;
      return i;
    }
    // A key already lent kD3D9PoolMaxLentPerKey times is refused, even if the pool has empty
    // slots, so callers must be ready for -1.
    if (++lentOfKey >= kD3D9PoolMaxLentPerKey) return -1;
  }
  int slot = firstFree;
  if (pool.count >= kD3D9PoolSize) {
    int victim = -1;
    for (int i = 0; i < kD3D9PoolSize; ++i) {
      const Entry& e = pool.entries[i];
      if (e.lent) continue;
      // The <= makes the later slot win a tie: with use counts 3, 1, 1 in slots 0 to 2 the victim
      // is slot 2. When everything is lent there is no victim and the request fails.
      if (victim < 0 || e.useCount <= pool.entries[victim].useCount) victim = i;
    }
    if (victim < 0) return -1;
    ReleasePooledObject(pool.entries[victim].object);
    pool.entries[victim] = {};
    --pool.count;
    slot = victim;
  } else if (slot < 0) {
    // No gap was met, so the occupied slots run from 0 without a break and the next one is empty.
    // With slots 0 and 1 occupied the scan stops after slot 1 and this gives 2; an empty pool
    // gives 0. It stays in range because count is below kD3D9PoolSize here.
    slot = lastOccupied + 1;
  }
  Entry& e = pool.entries[slot];
  e = key;
  e.useCount = 1;
  // On failure every unlent entry of this pool is released to free memory and creation is tried
  // once more. This slot is not marked occupied yet, so the release passes over it and the index
  // stays usable.
  if (CreateObject(&e) != 0) {
    ReleaseEntries(pool, true, false, 0);
    e = key;
    e.useCount = 1;
    if (CreateObject(&e) != 0) {
      e = {};
      return -1;
    }
  }
  // Marked and counted only after the object exists, so a failed request leaves no half-made entry
  // behind.
  e.occupied = 1;
  e.lent = 1;
  ++pool.count;
  return slot;
}

// An index out of range, an empty slot or a second give-back is ignored, so the -1 of a failed Get
// may be passed in. The object and its useCount are kept for later lending and eviction.
template <typename Pool>
int GiveBackPooled(Pool& pool, int index) {
  if (index < 0 || index >= kD3D9PoolSize) return 0;
  auto& e = pool.entries[index];
  if (!e.occupied || !e.lent) return 0;
  e.lent = 0;
  e.lastGiveBack = GetMillisecondCount();
  return 0;
}

// The arguments follow one fixed order: error code, width, height, format, allocation count, total
// bytes, total kilobytes. A format string passed here must have its placeholders in that order.
void LogFailureLine(const char16_t* format, HRESULT code, int width, int height, int formatValue) {
  const int total = static_cast<int>(GetTrackedAllocTotal());
  LogFormatUtf16(format, static_cast<unsigned>(code), width, height, formatValue, GetTrackedAllocCount(), total,
                 total / 1024);
}

}  // namespace

namespace {

// A lending handed to the main thread by a loading thread: the key asked for.
struct D3D9PoolGetJob {
  // Must stay the first member: the job receives a pointer to it and casts that back to the whole
  // record.
  MainThreadCall base;
  int cube, width, height, levelCount, format;
};

}  // namespace

// Passes async 0, so the job does the lending itself instead of posting another one.
int Graphics_D3D9_SysMemSurfacePool_GetJob(MainThreadCall* job) {
  const auto* asked = reinterpret_cast<D3D9PoolGetJob*>(job);
  return Graphics_D3D9_SysMemSurfacePool_Get(asked->width, asked->height, asked->format, 0);
}
int Graphics_D3D9_SysMemTexturePool_GetJob(MainThreadCall* job) {
  const auto* asked = reinterpret_cast<D3D9PoolGetJob*>(job);
  return Graphics_D3D9_SysMemTexturePool_Get(asked->cube, asked->width, asked->height, asked->levelCount,
                                             asked->format, 0);
}

int Graphics_D3D9_SysMemSurfacePool_Get(int width, int height, int format, int async) {
  if (async) {
    D3D9PoolGetJob record{};
    record.base.function = Graphics_D3D9_SysMemSurfacePool_GetJob;
    record.width = width;
    record.height = height;
    record.format = format;
    // The record lives on this stack frame, so the job has to be finished when the call returns;
    // its result is the slot index or -1.
    return CallOnMainThread(&record.base);
  }
  D3D9SurfacePoolEntry key{};
  key.width = static_cast<int16_t>(width);
  key.height = static_cast<int16_t>(height);
  key.format = format;
  return Lend(Graphics_D3D9_SysMemSurfacePool, key);
}

int Graphics_D3D9_SysMemTexturePool_Get(int cube, int width, int height, int levelCount, int format, int async) {
  if (async) {
    D3D9PoolGetJob record{};
    record.base.function = Graphics_D3D9_SysMemTexturePool_GetJob;
    record.cube = cube;
    record.width = width;
    record.height = height;
    record.levelCount = levelCount;
    record.format = format;
    return CallOnMainThread(&record.base);
  }
  D3D9TexturePoolEntry key{};
  key.cube = static_cast<uint8_t>(cube);
  key.width = static_cast<int16_t>(width);
  key.height = static_cast<int16_t>(height);
  key.levelCount = static_cast<uint8_t>(levelCount);
  key.format = format;
  return Lend(Graphics_D3D9_SysMemTexturePool, key);
}

namespace {

// A give-back handed to the main thread by a loading thread.
struct D3D9PoolReturnJob {
  // First for the same reason as in the lending record.
  MainThreadCall base;
  int index;
};

int PostReturnJob(MainThreadFunction job, int index) {
  D3D9PoolReturnJob record{};
  record.base.function = job;
  record.index = index;
  return CallOnMainThread(&record.base);
}

}  // namespace

int Graphics_D3D9_SysMemSurfacePool_ReturnJob(MainThreadCall* job) {
  return Graphics_D3D9_SysMemSurfacePool_Return(reinterpret_cast<D3D9PoolReturnJob*>(job)->index, 0);
}
int Graphics_D3D9_SysMemTexturePool_ReturnJob(MainThreadCall* job) {
  return Graphics_D3D9_SysMemTexturePool_Return(reinterpret_cast<D3D9PoolReturnJob*>(job)->index, 0);
}

int Graphics_D3D9_SysMemSurfacePool_Return(int index, int async) {
  if (async) return PostReturnJob(Graphics_D3D9_SysMemSurfacePool_ReturnJob, index);
  return GiveBackPooled(Graphics_D3D9_SysMemSurfacePool, index);
}
int Graphics_D3D9_SysMemTexturePool_Return(int index, int async) {
  if (async) return PostReturnJob(Graphics_D3D9_SysMemTexturePool_ReturnJob, index);
  return GiveBackPooled(Graphics_D3D9_SysMemTexturePool, index);
}

// A nonzero argument spares lent entries, whatever their age; the idle time is not applied here.
// Zero releases lent entries as well, after which their borrowers' indices point at empty slots.
int Graphics_D3D9_SysMemSurfacePool_Release(int idleOnly) {
  ReleaseEntries(Graphics_D3D9_SysMemSurfacePool, idleOnly != 0, false, 0);
  return 0;
}
int Graphics_D3D9_SysMemTexturePool_Release(int idleOnly) {
  ReleaseEntries(Graphics_D3D9_SysMemTexturePool, idleOnly != 0, false, 0);
  return 0;
}

void Graphics_D3D9_SysMemPools_Release(int notLentOnly) {
  Graphics_D3D9_SysMemSurfacePool_Release(notLentOnly);
  Graphics_D3D9_SysMemTexturePool_Release(notLentOnly);
}

// `now` has to come from the same millisecond clock as GetMillisecondCount, which stamps the
// give-backs.
void Graphics_D3D9_SysMemPools_ReleaseIdle(int now) {
  ReleaseEntries(Graphics_D3D9_SysMemSurfacePool, false, true, now);
  ReleaseEntries(Graphics_D3D9_SysMemTexturePool, false, true, now);
}

// Lent entries lose their objects too, but keep their slot, key and lent flag, so a borrower's
// index stays valid while any object pointer it saved does not.
void Graphics_D3D9_SysMemPools_ReleaseObjectsKeepKeys() {
  for (auto& e : Graphics_D3D9_SysMemSurfacePool.entries) {
    ReleasePooledObject(e.object);
    e.object = nullptr;
  }
  for (auto& e : Graphics_D3D9_SysMemTexturePool.entries) {
    ReleasePooledObject(e.object);
    e.object = nullptr;
  }
}

// Refills only occupied slots left without an object. A failure here is not reported to the
// caller: the entry stays with a null object, and Lend tries again when its key is next asked for.
void Graphics_D3D9_SysMemPools_RecreateObjects() {
  for (auto& e : Graphics_D3D9_SysMemTexturePool.entries) {
    if (e.occupied && !e.object) Graphics_D3D9_SysMemTexturePool_CreateEntry(&e);
  }
  for (auto& e : Graphics_D3D9_SysMemSurfacePool.entries) {
    if (e.occupied && !e.object) Graphics_D3D9_SysMemSurfacePool_CreateEntry(&e);
  }
}

// Fills in only the object and returns 0, or -1 with the entry unchanged; marking the slot and
// counting it are left to Lend.
int Graphics_D3D9_SysMemSurfacePool_CreateEntry(D3D9SurfacePoolEntry* entry) {
  if (Graphics_D3D9_PoolHooksForTesting) return Graphics_D3D9_PoolHooksForTesting->createSurface(entry);
  IDirect3DSurface9* surface = nullptr;
  const HRESULT hr = D3D9Api_Device_CreateOffscreenPlainSurface(
      entry->width, entry->height, static_cast<D3DFORMAT>(entry->format), D3DPOOL_SYSTEMMEM, &surface, nullptr);
  if (hr == D3D_OK) {
    entry->object = surface;
    return 0;
  }
  static const char16_t kLine[] =
      u"メモリサーフェスの作成に失敗しました PosNo.%d  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d "
      u"総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)";
  const int total = static_cast<int>(GetTrackedAllocTotal());
  // The line starts with a position number, which LogFailureLine does not supply, so the arguments
  // are written out here.
  LogFormatUtf16(kLine, 1, static_cast<unsigned>(hr), entry->width, entry->height, entry->format,
                 GetTrackedAllocCount(), total, total / 1024);
  if (!SurfaceFailureLogged) {
    SurfaceFailureLogged = 1;
    LogFormatUtf16(kLine, 2, static_cast<unsigned>(hr), entry->width, entry->height, entry->format,
                   GetTrackedAllocCount(), total, total / 1024);
    LogFormatUtf16(u"非管理テクスチャへのデータ転送用システムメモリ配置サーフェスの数：%d",
                   Graphics_D3D9_SysMemSurfacePool.count);
    for (int i = 0; i < kD3D9PoolSize; ++i) {
      const auto& e = Graphics_D3D9_SysMemSurfacePool.entries[i];
      if (!e.occupied) continue;
      LogFormatUtf16(u"No%d. UseFlag:%d UseCount:%d SizeX:%d SizeY:%d Format:%d", i, e.lent, e.useCount, e.width,
                     e.height, e.format);
    }
  }
  return -1;
}

// Same contract as the surface version, with the object's type chosen by the cube flag.
int Graphics_D3D9_SysMemTexturePool_CreateEntry(D3D9TexturePoolEntry* entry) {
  if (Graphics_D3D9_PoolHooksForTesting) return Graphics_D3D9_PoolHooksForTesting->createTexture(entry);
  HRESULT hr;
  if (entry->cube) {
    IDirect3DCubeTexture9* cube = nullptr;
    // A cube's faces are square, so width alone gives the edge; height still takes part in the key
    // comparison.
    hr = D3D9Api_Device_CreateCubeTexture(entry->width, entry->levelCount, D3DUSAGE_DYNAMIC,
                                          static_cast<D3DFORMAT>(entry->format), D3DPOOL_SYSTEMMEM, &cube, nullptr);
    if (hr == D3D_OK) {
      entry->object = cube;
      return 0;
    }
    LogFailureLine(u"メモリキューブマップテクスチャの作成に失敗しました  エラーコード:0x%08x SizeX:%d SizeY:%d "
                   u"Format:%d 総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)",
                   hr, entry->width, entry->height, entry->format);
    return -1;
  }
  IDirect3DTexture9* texture = nullptr;
  hr = D3D9Api_Device_CreateTexture(entry->width, entry->height, entry->levelCount, D3DUSAGE_DYNAMIC,
                                    static_cast<D3DFORMAT>(entry->format), D3DPOOL_SYSTEMMEM, &texture, nullptr);
  if (hr == D3D_OK) {
    entry->object = texture;
    return 0;
  }
  static const char16_t kLine[] =
      u"メモリテクスチャの作成に失敗しました  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d 総メモリ確保数:%d "
      u"総確保メモリサイズ:%dByte(%dKByte)";
  LogFailureLine(kLine, hr, entry->width, entry->height, entry->format);
  // Lists the pool as it stood at the first failure. An entry Lend is just making is not in the
  // list, since it is not marked occupied yet.
  if (!TextureFailureLogged) {
    TextureFailureLogged = 1;
    LogFailureLine(kLine, hr, entry->width, entry->height, entry->format);
    LogFormatUtf16(u"非管理テクスチャへのデータ転送用システムメモリ配置テクスチャの数：%d",
                   Graphics_D3D9_SysMemTexturePool.count);
    for (int i = 0; i < kD3D9PoolSize; ++i) {
      const auto& e = Graphics_D3D9_SysMemTexturePool.entries[i];
      if (!e.occupied) continue;
      LogFormatUtf16(u"No%d. UseFlag:%d UseCount:%d CubeMap:%d SizeX:%d SizeY:%d MipMapCount:%d Format:%d", i, e.lent,
                     e.useCount, e.cube, e.width, e.height, e.levelCount, e.format);
    }
  }
  return -1;
}

}  // namespace VaDed
