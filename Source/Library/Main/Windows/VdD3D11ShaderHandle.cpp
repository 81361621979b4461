// The Direct3D 11 objects behind user Shader handles (vertex, pixel or geometry): made from the
// handle's code by its kind and released by it.
#include <cstdlib>
#include <cstring>

#include "VdD3D11Api.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdShader.h"

namespace VaDed {

int Graphics_D3D11_CreateShader(int handle, int kind, const void* code, int size, int freeCode, int async) {
  auto finish = [&](int result) {
    if (freeCode && code) TrackedFree(const_cast<void*>(code));
    return result;
  };
  // On a loading thread the handle is the one being loaded: it is taken as it stands.
  ShaderEntry* entry = Gfx_FindShaderEntry(handle, async);
  if (entry == nullptr || D3D11Api.device == nullptr || code == nullptr || size <= 0) return finish(-1);
  // The entry's earlier object goes first: a failed creation leaves the entry without one, and a new
  // one would otherwise leave the old one behind with no owner.
  Graphics_D3D11_ReleaseShader(entry);
  HRESULT result = E_FAIL;
  void* object = nullptr;
  const auto bytes = static_cast<SIZE_T>(size);
  // The device is single-threaded: a loading thread hands the creation to the main thread.
  if (kind == 0) {
    result = D3D11Api_Device_CreateVertexShader_OnMainThread(code, bytes, reinterpret_cast<ID3D11VertexShader**>(&object),
                                                             async);
    if (result != S_OK) LogAddLineUtf16(u"頂点シェーダーの作成に失敗しました\n");
  } else if (kind == 1) {
    result = D3D11Api_Device_CreatePixelShader_OnMainThread(code, bytes, reinterpret_cast<ID3D11PixelShader**>(&object),
                                                            async);
    if (result != S_OK) LogAddLineUtf16(u"ピクセルシェーダーの作成に失敗しました\n");
  } else if (kind == 2) {
    result = D3D11Api_Device_CreateGeometryShader_OnMainThread(
        code, bytes, reinterpret_cast<ID3D11GeometryShader**>(&object), async);
    if (result != S_OK) LogAddLineUtf16(u"ジオメトリシェーダーの作成に失敗しました\n");
  }
  if (result != S_OK) return finish(-1);
  // The entry holds a copy of the code of its own, so that the object can be made again.
  void* copy = TrackedAllocZeroed(static_cast<size_t>(size), "VdGraphicsD3D11", __LINE__);
  if (copy == nullptr) {
    LogAddLineUtf16(u"メモリの確保に失敗しました");
    // Made through the main thread, released through it too.
    if (kind == 0) {
      D3D11Api_VertexShader_Release_OnMainThread(static_cast<ID3D11VertexShader*>(object), async);
    } else if (kind == 2) {
      D3D11Api_GeometryShader_Release_OnMainThread(static_cast<ID3D11GeometryShader*>(object), async);
    } else {
      D3D11Api_PixelShader_Release_OnMainThread(static_cast<ID3D11PixelShader*>(object), async);
    }
    return finish(-1);
  }
  std::memcpy(copy, code, static_cast<size_t>(size));
  if (entry->code != nullptr) TrackedFree(entry->code);
  entry->kind = kind;
  entry->code = copy;
  entry->codeSize = size;
  entry->deviceShader = object;
  return finish(0);
}

int Graphics_D3D11_ReleaseShader(ShaderEntry* entry) {
  if (entry == nullptr || entry->deviceShader == nullptr) return 0;
  // A shader still bound leaves the cache, so one made later at the same address is bound again.
  if (entry->kind == 0) {
    if (Graphics_D3D11_StateCache.vertexShader == entry->deviceShader) Graphics_D3D11_StateCache.vertexShader = nullptr;
    D3D11Api_VertexShader_Release(static_cast<ID3D11VertexShader*>(entry->deviceShader));
  } else if (entry->kind == 2) {
    if (Graphics_D3D11_StateCache.geometryShader == entry->deviceShader) Graphics_D3D11_StateCache.geometryShader = nullptr;
    D3D11Api_GeometryShader_Release(static_cast<ID3D11GeometryShader*>(entry->deviceShader));
  } else {
    if (Graphics_D3D11_StateCache.pixelShader == entry->deviceShader) Graphics_D3D11_StateCache.pixelShader = nullptr;
    D3D11Api_PixelShader_Release(static_cast<ID3D11PixelShader*>(entry->deviceShader));
  }
  entry->deviceShader = nullptr;
  return 0;
}

namespace {
// The device object of a live Shader handle of the kind, after its pending load; null otherwise.
void* UserShaderObject(int handle, int kind) {
  const ShaderEntry* entry = Gfx_FindShaderEntry(handle, 0);
  return entry != nullptr && entry->kind == kind ? entry->deviceShader : nullptr;
}
}  // namespace

int Graphics_D3D11_StateCache_SetVertexShaderHandle(int handle) {
  void* shader = UserShaderObject(handle, 0);
  if (shader == nullptr) return -1;
  return Graphics_D3D11_StateCache_SetVertexShader(static_cast<ID3D11VertexShader*>(shader), 0);
}

int Graphics_D3D11_StateCache_SetPixelShaderHandle(int handle) {
  void* shader = UserShaderObject(handle, 1);
  if (shader == nullptr) return -1;
  return Graphics_D3D11_StateCache_SetPixelShader(static_cast<ID3D11PixelShader*>(shader), 0);
}

int Graphics_D3D11_StateCache_SetGeometryShaderHandle(int handle) {
  void* shader = UserShaderObject(handle, 2);
  if (shader == nullptr) return -1;
  return Graphics_D3D11_StateCache_SetGeometryShader(static_cast<ID3D11GeometryShader*>(shader));
}

}  // namespace VaDed
