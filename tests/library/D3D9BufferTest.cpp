// Buffers, surfaces and cube textures through the Direct3D 9 call layer: made, filled, locked
// again and released, on the main thread and from a loading thread that hands each call to the
// main thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>

#include "D3D9WindowStart.h"
#include "VdASyncLoad.h"
#include "VdD3D9Api.h"
#include "VdSystem.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D9Buffer : public D3D9WindowCase {
 protected:
  D3D9Buffer() : D3D9WindowCase("VdD3D9Buffer") { ShareStart(); }
};

constexpr UINT kBytes = 96;

// The bytes a buffer is filled with: a pattern that a stale or zeroed buffer does not hold.
void Fill(void* data, int seed) {
  auto* p = static_cast<uint8_t*>(data);
  for (UINT i = 0; i < kBytes; ++i) p[i] = static_cast<uint8_t>(seed + 7 * i);
}

struct Outcome {
  HRESULT create = E_FAIL, lock = E_FAIL, unlock = E_FAIL, relock = E_FAIL, reunlock = E_FAIL;
  bool same = false;
  bool isKind = false;
  ULONG released = 99;
};

// Makes a buffer of either kind, fills it through a lock, reads it back through a second lock of
// part of it and releases it; every call goes through the main-thread variants with `async`.
Outcome RoundTrip(bool index, int seed, int async) {
  Outcome o;
  IDirect3DResource9* buffer = nullptr;
  if (index) {
    IDirect3DIndexBuffer9* ib = nullptr;
    o.create = D3D9Api_Device_CreateIndexBuffer_OnMainThread(kBytes, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib, nullptr, async);
    buffer = ib;
  } else {
    IDirect3DVertexBuffer9* vb = nullptr;
    o.create = D3D9Api_Device_CreateVertexBuffer_OnMainThread(kBytes, 0, 0x144, D3DPOOL_SYSTEMMEM, &vb, nullptr, async);
    buffer = vb;
  }
  if (FAILED(o.create) || !buffer) return o;
  o.isKind = buffer->GetType() == (index ? D3DRTYPE_INDEXBUFFER : D3DRTYPE_VERTEXBUFFER);
  void* data = nullptr;
  o.lock = D3D9Api_Buffer_Lock_OnMainThread(buffer, 0, 0, &data, 0, async);
  if (SUCCEEDED(o.lock) && data) Fill(data, seed);
  o.unlock = D3D9Api_Buffer_Unlock_OnMainThread(buffer, async);
  void* part = nullptr;
  o.relock = D3D9Api_Buffer_Lock_OnMainThread(buffer, 16, kBytes - 16, &part, D3DLOCK_READONLY, async);
  if (SUCCEEDED(o.relock) && part) {
    uint8_t want[kBytes];
    Fill(want, seed);
    o.same = std::memcmp(part, want + 16, kBytes - 16) == 0;
  }
  o.reunlock = D3D9Api_Buffer_Unlock_OnMainThread(buffer, async);
  o.released = static_cast<ULONG>(D3D9Api_Release_OnMainThread(buffer, async));
  return o;
}

void ExpectWhole(const Outcome& o) {
  EXPECT_EQ(o.create, D3D_OK);
  EXPECT_TRUE(o.isKind);
  EXPECT_EQ(o.lock, D3D_OK);
  EXPECT_EQ(o.unlock, D3D_OK);
  EXPECT_EQ(o.relock, D3D_OK);
  EXPECT_EQ(o.reunlock, D3D_OK);
  EXPECT_TRUE(o.same);
  EXPECT_EQ(o.released, 0u);
}

TEST_F(D3D9Buffer, MadeFilledLockedAndReleasedOnTheMainThread) {
  ASSERT_TRUE(Start());
  for (bool index : {false, true}) {
    SCOPED_TRACE(index ? "index buffer" : "vertex buffer");
    ExpectWhole(RoundTrip(index, index ? 3 : 5, 0));
  }
  // The plain lock and unlock wrappers take either kind too, and refuse anything else.
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(D3D9Api_Device_CreateVertexBuffer_OnMainThread(kBytes, 0, 0, D3DPOOL_SYSTEMMEM, &vb, nullptr, 0), D3D_OK);
  void* data = nullptr;
  EXPECT_EQ(D3D9Api_Buffer_Lock(vb, 0, 0, &data, 0), D3D_OK);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(D3D9Api_Buffer_Unlock(vb), D3D_OK);
  EXPECT_EQ(D3D9Api_Buffer_Lock(nullptr, 0, 0, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3D9Api_Release_OnMainThread(vb, 0), 0);
}

struct WorkerRun {
  Outcome outcomes[2];
  std::atomic<int> done{0};
};
WorkerRun* g_Run = nullptr;

void RoundTripsOnWorker(AsyncLoadRequest*) {
  g_Run->outcomes[0] = RoundTrip(false, 11, 1);
  g_Run->outcomes[1] = RoundTrip(true, 13, 1);
  g_Run->done = 1;
}

// Queues one request whose function runs on a loading thread and serves the main-thread calls it
// hands over until it says it is done, then waits for the request to leave the queue.
void RunOnLoadingThread(void (*function)(AsyncLoadRequest*), const std::atomic<int>& done) {
  AsyncLoadRequest* request = AllocAsyncLoadRequest(0);
  ASSERT_NE(request, nullptr);
  request->function = function;
  ASSERT_EQ(QueueAsyncLoad(request), 0);
  for (int i = 0; i < 4000 && !done; ++i) {
    ServiceMainThreadCalls();
    SleepMs(1);
  }
  ASSERT_EQ(done, 1);
  for (int i = 0; i < 2000 && GetAsyncLoadRequestCount() > 0; ++i) SleepMs(1);
}

TEST_F(D3D9Buffer, ALoadingThreadHandsEveryCallToTheMainThread) {
  ASSERT_TRUE(Start());
  WorkerRun run;
  g_Run = &run;
  RunOnLoadingThread(RoundTripsOnWorker, run.done);
  if (HasFatalFailure()) return;
  g_Run = nullptr;
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k ? "index buffer" : "vertex buffer");
    ExpectWhole(run.outcomes[k]);
  }
}

// What a loading thread makes through the main-thread variants: a render target filled with one
// colour, a system-memory surface to read it into, and a cube texture written and read face by face.
struct SurfaceRun {
  HRESULT target = E_FAIL, fill = E_FAIL, readSurface = E_FAIL, cube = E_FAIL;
  HRESULT cubeLock[2] = {E_FAIL, E_FAIL}, cubeUnlock[2] = {E_FAIL, E_FAIL};
  uint32_t cubeRead = 0;
  IDirect3DSurface9* targetSurface = nullptr;
  IDirect3DSurface9* copy = nullptr;
  std::atomic<int> done{0};
};
SurfaceRun* g_Surfaces = nullptr;
constexpr D3DCOLOR kFillColor = 0xFF3366CC;
constexpr uint32_t kCubeTexel = 0x80402010;

void SurfacesOnWorker(AsyncLoadRequest*) {
  SurfaceRun& r = *g_Surfaces;
  r.target = D3D9Api_Device_CreateRenderTarget_OnMainThread(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                           &r.targetSurface, nullptr, 1);
  if (SUCCEEDED(r.target)) r.fill = D3D9Api_Device_ColorFill_OnMainThread(r.targetSurface, nullptr, kFillColor, 1);
  r.readSurface = D3D9Api_Device_CreateOffscreenPlainSurface_OnMainThread(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                                         &r.copy, nullptr, 1);
  IDirect3DCubeTexture9* cube = nullptr;
  r.cube = D3D9Api_Device_CreateCubeTexture_OnMainThread(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &cube, nullptr,
                                                         1);
  if (SUCCEEDED(r.cube)) {
    D3DLOCKED_RECT locked{};
    r.cubeLock[0] = D3D9Api_CubeTexture_LockRect_OnMainThread(cube, D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &locked, nullptr,
                                                              0, 1);
    if (SUCCEEDED(r.cubeLock[0])) *static_cast<uint32_t*>(locked.pBits) = kCubeTexel;
    r.cubeUnlock[0] = D3D9Api_CubeTexture_UnlockRect_OnMainThread(cube, D3DCUBEMAP_FACE_NEGATIVE_Y, 0, 1);
    r.cubeLock[1] = D3D9Api_CubeTexture_LockRect_OnMainThread(cube, D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &locked, nullptr,
                                                              D3DLOCK_READONLY, 1);
    if (SUCCEEDED(r.cubeLock[1])) r.cubeRead = *static_cast<const uint32_t*>(locked.pBits);
    r.cubeUnlock[1] = D3D9Api_CubeTexture_UnlockRect_OnMainThread(cube, D3DCUBEMAP_FACE_NEGATIVE_Y, 0, 1);
    D3D9Api_Release_OnMainThread(cube, 1);
  }
  r.done = 1;
}

TEST_F(D3D9Buffer, ALoadingThreadMakesFillsAndLocksSurfacesThroughTheMainThread) {
  ASSERT_TRUE(Start());
  SurfaceRun run;
  g_Surfaces = &run;
  RunOnLoadingThread(SurfacesOnWorker, run.done);
  if (HasFatalFailure()) return;
  g_Surfaces = nullptr;
  EXPECT_EQ(run.target, D3D_OK);
  EXPECT_EQ(run.fill, D3D_OK);
  EXPECT_EQ(run.readSurface, D3D_OK);
  EXPECT_EQ(run.cube, D3D_OK);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(run.cubeLock[k], D3D_OK) << k;
    EXPECT_EQ(run.cubeUnlock[k], D3D_OK) << k;
  }
  EXPECT_EQ(run.cubeRead, kCubeTexel);
  ASSERT_TRUE(run.targetSurface && run.copy);
  EXPECT_EQ(D3D9Api_Device_GetRenderTargetData(run.targetSurface, run.copy), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(D3D9Api_Surface_LockRect(run.copy, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const auto* row = static_cast<const uint8_t*>(locked.pBits) + 5 * locked.Pitch;
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(row)[6], kFillColor);
  D3D9Api_Surface_UnlockRect(run.copy);
  EXPECT_EQ(D3D9Api_Release_OnMainThread(run.copy, 0), 0);
  EXPECT_EQ(D3D9Api_Release_OnMainThread(run.targetSurface, 0), 0);
}

}  // namespace
