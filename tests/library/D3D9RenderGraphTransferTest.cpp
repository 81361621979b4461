// An image into a Direct3D 9 draw-target graph: through system-memory surfaces of the transfer's
// own, and, when no such surface can be made, through a system-memory texture and one update
// instead; either way it writes the rectangle and leaves the rest of the graph as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "VdD3D9Api.h"
#include "VdD3D9Pool.h"
#include "VdGraphicsMake.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Pool objects as the device makes them, except surfaces, of which there are none.
int NoSurface(D3D9SurfacePoolEntry*) { return -1; }
int RealTexture(D3D9TexturePoolEntry* entry) {
  IDirect3DTexture9* texture = nullptr;
  if (D3D9Api_Device_CreateTexture(entry->width, entry->height, entry->levelCount, D3DUSAGE_DYNAMIC,
                                   static_cast<D3DFORMAT>(entry->format), D3DPOOL_SYSTEMMEM, &texture,
                                   nullptr) != D3D_OK)
    return -1;
  entry->object = texture;
  return 0;
}
void ReleaseObject(void* object) { static_cast<IUnknown*>(object)->Release(); }
const D3D9PoolObjectHooks kNoSurfaces{NoSurface, RealTexture, ReleaseObject};

class D3D9RenderGraphTransfer : public D3D9WindowCase {
 protected:
  D3D9RenderGraphTransfer() { ShareStart(); }
  // Starts the device and makes the 16 x 12 draw-target graph the pattern picture goes into; pool
  // entries made before keep their objects, so the pool starts empty for the case. -1 on failure.
  int StartWithGraph() {
    if (!Start()) return -1;
    const int graph = Gfx_MakeScreenGraph(16, 12, 0);
    picture_.emplace(8, 8);
    picture_->Fill(gfxtest::Pattern);
    Graphics_D3D9_SysMemPools_Release(0);
    return graph;
  }
  void TearDown() override {
    Graphics_D3D9_PoolHooksForTesting = nullptr;
    picture_.reset();  // its pixels belong to the library, which the base class ends
    D3D9WindowCase::TearDown();
  }
  std::optional<gfxtest::Image> picture_;
};

// The pixels of the 16 x 12 graph that are not the picture's part (1, 2)-(5, 5) at (6, 7), or not
// cleared around it.
int WrongPixels(int graph) {
  const PixelRect all{0, 0, 16, 12};
  BASEIMAGE locked{};
  if (Gfx_LockScreenForRead(&all, &locked, graph, 0, 0, 1, 0) != 0) return -1;
  int wrong = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, static_cast<const uint8_t*>(locked.pixels) + y * locked.pitch + x * 4, 4);
      const bool inside = x >= 6 && x < 10 && y >= 7 && y < 10;
      const uint32_t want = inside ? gfxtest::Pattern(x - 6 + 1, y - 7 + 2) & 0xFFFFFFu : 0u;
      if ((v & 0xFFFFFFu) != want) ++wrong;
    }
  Gfx_UnlockScreenForRead();
  return wrong;
}

// The transfer makes its surfaces for itself and releases them: it leaves nothing in the pool.
TEST_F(D3D9RenderGraphTransfer, TheImageGoesThroughSurfacesOfItsOwn) {
  const int graph = StartWithGraph();
  ASSERT_GE(graph, 0);
  const PixelRect part{1, 2, 5, 5};
  EXPECT_EQ(Gfx_TransferImageToGraphRect(&picture_->image, nullptr, &part, 6, 7, graph), 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurfacePool.count, 0);
  EXPECT_EQ(WrongPixels(graph), 0);
}

TEST_F(D3D9RenderGraphTransfer, WithoutASurfaceTheImageGoesThroughATexture) {
  const int graph = StartWithGraph();
  ASSERT_GE(graph, 0);
  Graphics_D3D9_PoolHooksForTesting = &kNoSurfaces;
  const PixelRect part{1, 2, 5, 5};
  EXPECT_EQ(Gfx_TransferImageToGraphRect(&picture_->image, nullptr, &part, 6, 7, graph), 0);
  Graphics_D3D9_PoolHooksForTesting = nullptr;
  Graphics_D3D9_SysMemPools_Release(0);

  EXPECT_EQ(WrongPixels(graph), 0) << "pixels that are not the picture's inside the rectangle, or not cleared outside it";
}

}  // namespace
