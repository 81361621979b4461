// The Direct3D 9 system-memory pools: lending by key, the limit per key, eviction of the
// least-used idle entry, the idle release and the retry after a failed creation. The device
// calls are replaced by counters.
#include <gtest/gtest.h>

#include <vector>

#include "VdD3D9Pool.h"

namespace VD_UNITY_ID {

using namespace VaDed;

struct FakeObjects {
  static inline int created = 0;
  static inline std::vector<void*> released;
  static inline int failNext = 0;
  static inline int token = 0;
  static int CreateSurface(D3D9SurfacePoolEntry* e) {
    if (failNext > 0) {
      --failNext;
      return -1;
    }
    ++created;
    e->object = reinterpret_cast<void*>(static_cast<intptr_t>(++token));
    return 0;
  }
  static int CreateTexture(D3D9TexturePoolEntry* e) {
    ++created;
    e->object = reinterpret_cast<void*>(static_cast<intptr_t>(++token));
    return 0;
  }
  static void Release(void* object) { released.push_back(object); }
};

const D3D9PoolObjectHooks kHooks{FakeObjects::CreateSurface, FakeObjects::CreateTexture, FakeObjects::Release};

class D3D9Pools : public ::testing::Test {
 protected:
  void SetUp() override {
    Graphics_D3D9_SysMemSurfacePool = {};
    Graphics_D3D9_SysMemTexturePool = {};
    FakeObjects::created = 0;
    FakeObjects::released.clear();
    FakeObjects::failNext = 0;
    Graphics_D3D9_PoolHooksForTesting = &kHooks;
  }
  void TearDown() override {
    Graphics_D3D9_PoolHooksForTesting = nullptr;
    Graphics_D3D9_SysMemSurfacePool = {};
    Graphics_D3D9_SysMemTexturePool = {};
  }
  static D3D9SurfacePoolEntry& Surface(int i) { return Graphics_D3D9_SysMemSurfacePool.entries[i]; }
};

TEST_F(D3D9Pools, AGivenBackObjectIsLentAgainForTheSameKeyOnly) {
  const int a = Graphics_D3D9_SysMemSurfacePool_Get(256, 256, 21, 0);
  ASSERT_GE(a, 0);
  Graphics_D3D9_SysMemSurfacePool_Return(a, 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurfacePool_Get(256, 256, 21, 0), a);
  EXPECT_EQ(Surface(a).useCount, 2);
  // Another format is another key, even at the same size.
  const int b = Graphics_D3D9_SysMemSurfacePool_Get(256, 256, 22, 0);
  EXPECT_NE(b, a);
  EXPECT_EQ(FakeObjects::created, 2);
  // The texture pool keys on the cube flag and the level count as well.
  const int t1 = Graphics_D3D9_SysMemTexturePool_Get(0, 64, 64, 1, 21, 0);
  Graphics_D3D9_SysMemTexturePool_Return(t1, 0);
  EXPECT_NE(Graphics_D3D9_SysMemTexturePool_Get(0, 64, 64, 2, 21, 0), t1);
  EXPECT_NE(Graphics_D3D9_SysMemTexturePool_Get(1, 64, 64, 1, 21, 0), t1);
  EXPECT_EQ(Graphics_D3D9_SysMemTexturePool_Get(0, 64, 64, 1, 21, 0), t1);
}

TEST_F(D3D9Pools, TheSeventeenthLoanOfOneKeyIsRefusedUntilOneComesBack) {
  std::vector<int> lent;
  for (int i = 0; i < 16; ++i) lent.push_back(Graphics_D3D9_SysMemSurfacePool_Get(256, 256, 21, 0));
  for (int index : lent) EXPECT_GE(index, 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurfacePool_Get(256, 256, 21, 0), -1);
  // Other keys are not limited by it.
  EXPECT_GE(Graphics_D3D9_SysMemSurfacePool_Get(128, 128, 21, 0), 0);
  Graphics_D3D9_SysMemSurfacePool_Return(lent[5], 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurfacePool_Get(256, 256, 21, 0), lent[5]);
}

TEST_F(D3D9Pools, AFullPoolEvictsTheIdleEntryWithTheLowestUseCount) {
  auto& pool = Graphics_D3D9_SysMemSurfacePool;
  for (int i = 0; i < kD3D9PoolSize; ++i) {
    auto& e = pool.entries[i];
    e.occupied = 1;
    e.lent = 1;
    e.width = static_cast<int16_t>(1 + i % 1000);
    e.height = static_cast<int16_t>(1 + i / 1000);
    e.format = 21;
    e.useCount = 5;
    e.object = reinterpret_cast<void*>(static_cast<intptr_t>(100000 + i));
  }
  pool.count = kD3D9PoolSize;
  EXPECT_EQ(Graphics_D3D9_SysMemSurfacePool_Get(300, 300, 21, 0), -1) << "every entry is lent";
  Surface(10).lent = 0;
  Surface(10).useCount = 3;
  Surface(700).lent = 0;
  Surface(700).useCount = 1;
  const int index = Graphics_D3D9_SysMemSurfacePool_Get(300, 300, 21, 0);
  EXPECT_EQ(index, 700);
  ASSERT_EQ(FakeObjects::released.size(), 1u);
  EXPECT_EQ(FakeObjects::released[0], reinterpret_cast<void*>(static_cast<intptr_t>(100700)));
  EXPECT_EQ(pool.count, kD3D9PoolSize);
  EXPECT_EQ(Surface(700).width, 300);
  EXPECT_EQ(Surface(700).useCount, 1);
}

TEST_F(D3D9Pools, TheIdleReleaseDropsEntriesGivenBackAtLeastTwoSecondsAgo) {
  const int a = Graphics_D3D9_SysMemSurfacePool_Get(16, 16, 21, 0);
  const int b = Graphics_D3D9_SysMemSurfacePool_Get(32, 32, 21, 0);
  const int c = Graphics_D3D9_SysMemSurfacePool_Get(64, 64, 21, 0);
  Surface(a).lent = 0;
  Surface(a).lastGiveBack = 10000;
  Surface(b).lent = 0;
  Surface(b).lastGiveBack = 10001;
  // c stays lent however old.
  Surface(c).lastGiveBack = 0;
  Graphics_D3D9_SysMemPools_ReleaseIdle(12000);
  EXPECT_FALSE(Surface(a).occupied) << "given back 2000 ms ago";
  EXPECT_TRUE(Surface(b).occupied) << "given back 1999 ms ago";
  EXPECT_TRUE(Surface(c).occupied);
  EXPECT_EQ(Graphics_D3D9_SysMemSurfacePool.count, 2);
  Graphics_D3D9_SysMemPools_Release(0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurfacePool.count, 0);
  EXPECT_EQ(FakeObjects::released.size(), 3u);
}

TEST_F(D3D9Pools, AFailedCreationFreesTheIdleObjectsAndTriesOnceMore) {
  const int idle = Graphics_D3D9_SysMemSurfacePool_Get(16, 16, 21, 0);
  const int lent = Graphics_D3D9_SysMemSurfacePool_Get(32, 32, 21, 0);
  Graphics_D3D9_SysMemSurfacePool_Return(idle, 0);
  FakeObjects::failNext = 1;
  const int index = Graphics_D3D9_SysMemSurfacePool_Get(64, 64, 21, 0);
  EXPECT_GE(index, 0);
  EXPECT_FALSE(Surface(idle).occupied && Surface(idle).width == 16) << "the idle entry was released";
  EXPECT_TRUE(Surface(lent).occupied);
  FakeObjects::failNext = 2;
  EXPECT_EQ(Graphics_D3D9_SysMemSurfacePool_Get(128, 128, 21, 0), -1);
}

TEST_F(D3D9Pools, ADeviceLossReleasesTheObjectsButKeepsTheKeys) {
  const int a = Graphics_D3D9_SysMemSurfacePool_Get(16, 16, 21, 0);
  Graphics_D3D9_SysMemPools_ReleaseObjectsKeepKeys();
  EXPECT_TRUE(Surface(a).occupied);
  EXPECT_TRUE(Surface(a).lent) << "the loan outlives the device";
  EXPECT_EQ(Surface(a).useCount, 1);
  EXPECT_EQ(Surface(a).object, nullptr);
  Graphics_D3D9_SysMemPools_RecreateObjects();
  EXPECT_NE(Surface(a).object, nullptr);
  Graphics_D3D9_SysMemSurfacePool_Return(a, 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurfacePool_Get(16, 16, 21, 0), a);
}

TEST_F(D3D9Pools, GivingBackAnEntryThatIsNotLentChangesNothing) {
  const int a = Graphics_D3D9_SysMemSurfacePool_Get(16, 16, 21, 0);
  Graphics_D3D9_SysMemSurfacePool_Return(a, 0);
  Surface(a).lastGiveBack = 1234;
  Graphics_D3D9_SysMemSurfacePool_Return(a, 0);
  EXPECT_EQ(Surface(a).lastGiveBack, 1234);
  // A lent entry survives the release of idle entries; the full release frees it too.
  Graphics_D3D9_SysMemSurfacePool_Get(16, 16, 21, 0);
  Graphics_D3D9_SysMemPools_Release(1);
  EXPECT_TRUE(Surface(a).occupied);
  Graphics_D3D9_SysMemPools_Release(0);
  EXPECT_FALSE(Surface(a).occupied);
}

// Each pool releases only its own entries, and its count falls by those it freed.
TEST_F(D3D9Pools, APoolReleaseLeavesTheOtherPoolAlone) {
  const int lent = Graphics_D3D9_SysMemSurfacePool_Get(16, 16, 21, 0);
  const int idle = Graphics_D3D9_SysMemSurfacePool_Get(32, 32, 21, 0);
  Graphics_D3D9_SysMemSurfacePool_Return(idle, 0);
  const int texture = Graphics_D3D9_SysMemTexturePool_Get(0, 16, 16, 1, 21, 0);
  ASSERT_GE(texture, 0);
  Graphics_D3D9_SysMemTexturePool_Return(texture, 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurfacePool_Release(1), 0);
  EXPECT_TRUE(Surface(lent).occupied);
  EXPECT_FALSE(Surface(idle).occupied);
  EXPECT_EQ(Graphics_D3D9_SysMemSurfacePool.count, 1);
  EXPECT_TRUE(Graphics_D3D9_SysMemTexturePool.entries[texture].occupied);
  EXPECT_EQ(Graphics_D3D9_SysMemTexturePool_Release(0), 0);
  EXPECT_FALSE(Graphics_D3D9_SysMemTexturePool.entries[texture].occupied);
  EXPECT_EQ(Graphics_D3D9_SysMemTexturePool.count, 0);
  EXPECT_TRUE(Surface(lent).occupied);
}


// After a restore an entry keeps its key while its object could not be made again: it is never
// lent empty, and it is lent again once its object can be made.
TEST_F(D3D9Pools, AnEntryWithoutItsObjectAfterARestoreIsNotLentEmpty) {
  const int a = Graphics_D3D9_SysMemSurfacePool_Get(64, 32, 21, 0);
  ASSERT_GE(a, 0);
  Graphics_D3D9_SysMemSurfacePool_Return(a, 0);
  Graphics_D3D9_SysMemPools_ReleaseObjectsKeepKeys();
  ASSERT_EQ(Surface(a).object, nullptr);
  ASSERT_EQ(Surface(a).occupied, 1);
  FakeObjects::failNext = 1;
  Graphics_D3D9_SysMemPools_RecreateObjects();
  ASSERT_EQ(Surface(a).object, nullptr);
  // The device still cannot make it: the loan comes from an entry with an object, or not at all.
  FakeObjects::failNext = 1;
  const int b = Graphics_D3D9_SysMemSurfacePool_Get(64, 32, 21, 0);
  if (b >= 0) EXPECT_NE(Surface(b).object, nullptr);
  EXPECT_EQ(Surface(a).lent, 0);
  // Once it can be made, the same entry is lent with its object.
  for (int i = 0; i < kD3D9PoolSize; ++i) {
    if (i != a && Surface(i).occupied) Graphics_D3D9_SysMemSurfacePool_Return(i, 0);
  }
  const int c = Graphics_D3D9_SysMemSurfacePool_Get(64, 32, 21, 0);
  ASSERT_GE(c, 0);
  EXPECT_NE(Surface(c).object, nullptr);
}

}  // namespace
