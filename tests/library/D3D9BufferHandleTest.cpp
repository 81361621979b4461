// Vertex and index buffer handles on Direct3D 9, through the front end's calls: a run written into
// a handle reaches its device buffer; after a device restore the buffers of vertex kinds 0 and 1
// and every index buffer exist again holding the handle's elements, in the index size the kind
// names; a deleted handle gives its buffer back. Nothing in the player makes a buffer handle, so
// the case makes them as a buffer maker would leave them.
#include <gtest/gtest.h>
#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "D3D9WindowStart.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdGraphicsStart.h"
#include "VdHandle.h"
#include "VdShader.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D9BufferHandles : public D3D9WindowCase {
 protected:
  D3D9BufferHandles() : D3D9WindowCase("VdD3D9BufHandle") {}
};

// A buffer handle whose kept elements live in `kept`, with its device buffer made as the restore
// makes it.
int MakeBuffer(int type, int kind, int elementSize, std::vector<uint8_t>& kept) {
  const int handle = NewHandle(type, 0, -1);
  auto* entry = reinterpret_cast<BufferEntry*>(FindHandleEntry(handle));
  if (!entry) return -1;
  entry->elementSize = elementSize;
  entry->elementCount = static_cast<int>(kept.size()) / elementSize;
  entry->kind = kind;
  entry->data = kept.data();
  const UINT bytes = static_cast<UINT>(kept.size());
  HRESULT hr;
  if (type == HandleType_VertexBuffer) {
    IDirect3DVertexBuffer9* object = nullptr;
    hr = D3D9Api_Device_CreateVertexBuffer_OnMainThread(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &object, nullptr, 0);
    entry->deviceBuffer = object;
  } else {
    IDirect3DIndexBuffer9* object = nullptr;
    hr = D3D9Api_Device_CreateIndexBuffer_OnMainThread(bytes, D3DUSAGE_WRITEONLY,
                                                       kind == 1 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                                       &object, nullptr, 0);
    entry->deviceBuffer = object;
  }
  return hr == D3D_OK ? handle : -1;
}

BufferEntry* Entry(int handle) { return reinterpret_cast<BufferEntry*>(FindHandleEntry(handle)); }

// What the device buffer holds.
template <typename Buffer>
std::vector<uint8_t> Read(void* buffer, size_t bytes) {
  std::vector<uint8_t> out;
  auto* object = static_cast<Buffer*>(buffer);
  void* bits = nullptr;
  if (!object || object->Lock(0, static_cast<UINT>(bytes), &bits, D3DLOCK_READONLY) != D3D_OK) return out;
  out.assign(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + bytes);
  object->Unlock();
  return out;
}

std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed) {
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}

TEST_F(D3D9BufferHandles, RunsReachTheDeviceAndARestoreMakesTheBuffersAgainWithTheirElements) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(D3D9Backend.vertexShader20 || D3D9Backend.pixelShader20) << "the restore makes buffers with shaders only";
  struct Case {
    const char* what;
    int type, kind, elementSize;
    bool madeAgain;
    std::vector<uint8_t> kept;
    int handle = -1;
  };
  Case cases[] = {
      {"vertices of kind 0", HandleType_VertexBuffer, 0, 48, true, std::vector<uint8_t>(48 * 4)},
      {"vertices of kind 1", HandleType_VertexBuffer, 1, 16, true, std::vector<uint8_t>(16 * 6)},
      {"vertices of kind 2", HandleType_VertexBuffer, 2, 16, false, std::vector<uint8_t>(16 * 6)},
      {"16-bit indices", HandleType_IndexBuffer, 0, 2, true, std::vector<uint8_t>(2 * 12)},
      {"32-bit indices", HandleType_IndexBuffer, 1, 4, true, std::vector<uint8_t>(4 * 6)},
  };
  uint8_t seed = 1;
  for (Case& c : cases) {
    c.handle = MakeBuffer(c.type, c.kind, c.elementSize, c.kept);
    ASSERT_GT(c.handle, 0) << c.what;
    // The whole buffer, then a run of two elements from the second on.
    const std::vector<uint8_t> whole = Pattern(c.kept.size(), seed++);
    const std::vector<uint8_t> run = Pattern(2 * static_cast<size_t>(c.elementSize), 200);
    const int count = static_cast<int>(c.kept.size()) / c.elementSize;
    auto set = c.type == HandleType_VertexBuffer ? Gfx_SetVertexBufferData : Gfx_SetIndexBufferData;
    ASSERT_EQ(set(0, whole.data(), count, c.handle), 0) << c.what;
    ASSERT_EQ(set(1, run.data(), 2, c.handle), 0) << c.what;
    std::vector<uint8_t> expected = whole;
    std::memcpy(expected.data() + c.elementSize, run.data(), run.size());
    EXPECT_EQ(c.kept, expected) << c.what << ": the handle keeps the elements";
    const std::vector<uint8_t> device =
        c.type == HandleType_VertexBuffer ? Read<IDirect3DVertexBuffer9>(Entry(c.handle)->deviceBuffer, c.kept.size())
                                          : Read<IDirect3DIndexBuffer9>(Entry(c.handle)->deviceBuffer, c.kept.size());
    EXPECT_EQ(device, expected) << c.what << ": the run reaches the device buffer";
  }

  // Windowed Wine never reports a lost device: the front end's device-lost handling runs directly.
  ASSERT_EQ(Gfx_RestoreGraphicsDevice(), 0);
  for (Case& c : cases) {
    BufferEntry* entry = Entry(c.handle);
    ASSERT_NE(entry, nullptr) << c.what << ": the handle outlives the restore";
    if (!c.madeAgain) {
      EXPECT_EQ(entry->deviceBuffer, nullptr) << c.what << " are not made again";
      continue;
    }
    ASSERT_NE(entry->deviceBuffer, nullptr) << c.what << " are made again";
    if (c.type == HandleType_VertexBuffer) {
      EXPECT_EQ(Read<IDirect3DVertexBuffer9>(entry->deviceBuffer, c.kept.size()), c.kept) << c.what;
    } else {
      D3DINDEXBUFFER_DESC desc{};
      static_cast<IDirect3DIndexBuffer9*>(entry->deviceBuffer)->GetDesc(&desc);
      EXPECT_EQ(desc.Format, c.kind == 1 ? D3DFMT_INDEX32 : D3DFMT_INDEX16) << c.what;
      EXPECT_EQ(Read<IDirect3DIndexBuffer9>(entry->deviceBuffer, c.kept.size()), c.kept) << c.what;
    }
  }

  // A deleted handle lets go of its buffer: the reference taken here is then the last.
  auto* object = static_cast<IUnknown*>(Entry(cases[1].handle)->deviceBuffer);
  object->AddRef();
  ASSERT_EQ(DeleteHandle(cases[1].handle), 0);
  EXPECT_EQ(object->Release(), 0u);
}

}  // namespace
