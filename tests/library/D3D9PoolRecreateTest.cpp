// After a device restore the Direct3D 9 system-memory pools make their occupied entries' objects
// again, the texture pool's before the surface pool's. The device calls are replaced by a recorder.
#include <gtest/gtest.h>

#include <string>

#include "VdD3D9Pool.h"

namespace VD_UNITY_ID {

using namespace VaDed;

struct Recorder {
  static inline std::string made;
  static inline int token = 0;
  static int Surface(D3D9SurfacePoolEntry* e) {
    made += "s" + std::to_string(e->width);
    e->object = reinterpret_cast<void*>(static_cast<intptr_t>(++token));
    return 0;
  }
  static int Texture(D3D9TexturePoolEntry* e) {
    made += "t" + std::to_string(e->width);
    e->object = reinterpret_cast<void*>(static_cast<intptr_t>(++token));
    return 0;
  }
  static void Release(void*) {}
};

const D3D9PoolObjectHooks kRecorder{Recorder::Surface, Recorder::Texture, Recorder::Release};

TEST(D3D9PoolRecreate, TexturesAreMadeAgainBeforeSurfaces) {
  Graphics_D3D9_SysMemSurfacePool = {};
  Graphics_D3D9_SysMemTexturePool = {};
  Graphics_D3D9_PoolHooksForTesting = &kRecorder;
  // One entry lent and one given back in each pool: both keep their keys across the release.
  const int s1 = Graphics_D3D9_SysMemSurfacePool_Get(32, 32, 21, 0);
  const int s2 = Graphics_D3D9_SysMemSurfacePool_Get(64, 64, 21, 0);
  const int t1 = Graphics_D3D9_SysMemTexturePool_Get(0, 128, 128, 1, 21, 0);
  const int t2 = Graphics_D3D9_SysMemTexturePool_Get(1, 256, 256, 2, 21, 0);
  ASSERT_GE(s1, 0);
  ASSERT_GE(s2, 0);
  ASSERT_GE(t1, 0);
  ASSERT_GE(t2, 0);
  Graphics_D3D9_SysMemSurfacePool_Return(s2, 0);
  Graphics_D3D9_SysMemTexturePool_Return(t2, 0);
  Graphics_D3D9_SysMemPools_ReleaseObjectsKeepKeys();
  Recorder::made.clear();
  Graphics_D3D9_SysMemPools_RecreateObjects();
  EXPECT_EQ(Recorder::made, "t128t256s32s64");
  Graphics_D3D9_PoolHooksForTesting = nullptr;
  Graphics_D3D9_SysMemSurfacePool = {};
  Graphics_D3D9_SysMemTexturePool = {};
}

}  // namespace VD_UNITY_ID
