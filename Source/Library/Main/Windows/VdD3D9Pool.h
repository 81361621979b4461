// Pools of system-memory surfaces and textures through which the Direct3D 9 back end moves pixels
// to and from textures and render targets it cannot lock. An object is lent for one transfer and
// given back; idle objects are released after a while.
#pragma once
#include <cstdint>

#include "VdASyncLoad.h"

namespace VaDed {

constexpr int kD3D9PoolSize = 2048;
constexpr int kD3D9PoolMaxLentPerKey = 16;
constexpr int kD3D9PoolIdleMs = 2000;

struct D3D9SurfacePoolEntry {
  uint8_t occupied;
  uint8_t lent;
  int16_t width, height;
  int32_t format;
  int32_t useCount;
  int32_t lastGiveBack;
  void* object;  // IDirect3DSurface9 in D3DPOOL_SYSTEMMEM
};

struct D3D9TexturePoolEntry {
  uint8_t occupied;
  uint8_t lent;
  uint8_t cube;
  uint8_t levelCount;
  int16_t width, height;
  int32_t format;
  int32_t useCount;
  int32_t lastGiveBack;
  void* object;  // IDirect3DTexture9 or IDirect3DCubeTexture9 in D3DPOOL_SYSTEMMEM
};

struct D3D9SurfacePool {
  D3D9SurfacePoolEntry entries[kD3D9PoolSize];
  int count;
};
struct D3D9TexturePool {
  D3D9TexturePoolEntry entries[kD3D9PoolSize];
  int count;
};

extern D3D9SurfacePool Graphics_D3D9_SysMemSurfacePool;
extern D3D9TexturePool Graphics_D3D9_SysMemTexturePool;

// Lending: the index of a lent entry, or -1. With async set the lookup runs on the main thread.
int Graphics_D3D9_SysMemSurfacePool_Get(int width, int height, int format, int async);
int Graphics_D3D9_SysMemTexturePool_Get(int cube, int width, int height, int levelCount, int format, int async);
int Graphics_D3D9_SysMemSurfacePool_CreateEntry(D3D9SurfacePoolEntry* entry);
int Graphics_D3D9_SysMemTexturePool_CreateEntry(D3D9TexturePoolEntry* entry);

// Giving back: the entry stays occupied and idle from now on.
int Graphics_D3D9_SysMemSurfacePool_Return(int index, int async);
int Graphics_D3D9_SysMemTexturePool_Return(int index, int async);
// The main thread's half of a lending or a give-back asked for by a loading thread.
int Graphics_D3D9_SysMemSurfacePool_GetJob(MainThreadCall* job);
int Graphics_D3D9_SysMemTexturePool_GetJob(MainThreadCall* job);
int Graphics_D3D9_SysMemSurfacePool_ReturnJob(MainThreadCall* job);
int Graphics_D3D9_SysMemTexturePool_ReturnJob(MainThreadCall* job);

// Releasing: every entry (notLentOnly 0) or only those not lent; the idle release drops entries
// not lent and given back at least 2000 ms before now (its caller keeps it to the main thread). The object release keeps every key.
void Graphics_D3D9_SysMemPools_Release(int notLentOnly);
int Graphics_D3D9_SysMemSurfacePool_Release(int idleOnly);
int Graphics_D3D9_SysMemTexturePool_Release(int idleOnly);
void Graphics_D3D9_SysMemPools_ReleaseIdle(int now);
void Graphics_D3D9_SysMemPools_ReleaseObjectsKeepKeys();
// Makes the objects of occupied entries again after the device came back.
void Graphics_D3D9_SysMemPools_RecreateObjects();

// Test seam: replaces the device calls that make and release pooled objects.
struct D3D9PoolObjectHooks {
  int (*createSurface)(D3D9SurfacePoolEntry* entry);
  int (*createTexture)(D3D9TexturePoolEntry* entry);
  void (*release)(void* object);
};
extern const D3D9PoolObjectHooks* Graphics_D3D9_PoolHooksForTesting;

}  // namespace VaDed
