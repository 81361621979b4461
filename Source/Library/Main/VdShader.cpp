/*
 * Creates shaders under handles, has the back end build their device objects at once or through a
 * queued request, and records which shaders and textures are in use. UserShaders holds those
 * choices as handle numbers, so the terminate routines clear the numbers that name a handle being
 * destroyed. Lookups share one finder, which also serves shadow maps and the vertex and index
 * buffers filled here. The handle types have to be registered before a shader can be created.
 */
#include "VdShader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdASyncLoad.h"
#include "VdGraphics.h"
#include "VdGraphicsInternal.h"
#include "VdMemory.h"
#include "VdSystem.h"
#include "VdShadowMap.h"

namespace VaDed {

ShaderSettings UserShaders{};

namespace {

constexpr int kShaderMax = 4096, kConstantBufferMax = 0x8000, kShadowMapMax = 8192;

// The entry of a live handle of the type, after its pending load; null otherwise, also when the
// load failed.
HandleEntryHeader* FindLive(int handle, int type, int noWait) {
  return GfxInternal::FindLoadedEntry(handle, type, noWait != 0);
}

// The kind is not set here; Gfx_CreateShaderHandle fills it in once the handle exists.
int ShaderEntryInit(HandleEntryHeader* header) {
  auto* entry = reinterpret_cast<ShaderEntry*>(header);
  entry->code = nullptr;
  entry->codeSize = 0;
  return 0;
}

int ShaderEntryTerminate(HandleEntryHeader* header) {
  auto* entry = reinterpret_cast<ShaderEntry*>(header);
  // The selections hold only the number, so one naming this shader goes back to 0, meaning none;
  // left alone, it would name a destroyed shader.
  if (UserShaders.userPixelShader == header->handle) UserShaders.userPixelShader = 0;
  if (UserShaders.userVertexShader == header->handle) UserShaders.userVertexShader = 0;
  if (UserShaders.userGeometryShader == header->handle) UserShaders.userGeometryShader = 0;
  // The entry owns its code block, and the pointer is cleared so the back end's release does not
  // see freed memory.
  if (entry->code) TrackedFree(entry->code);
  entry->code = nullptr;
  GfxBackend_ReleaseShader(entry);
  return 0;
}

int ConstantBufferInit(HandleEntryHeader*) { return 0; }
int ConstantBufferTerminate(HandleEntryHeader* header) { return GfxBackend_ReleaseShaderConstBuffer(header); }

int ShadowMapInit(HandleEntryHeader* header) {
  auto* entry = reinterpret_cast<ShadowMapEntry*>(header);
  entry->depthAdjust = 0.002f;
  entry->gradation = 0.0007f;
  return 0;
}
int ShadowMapTerminate(HandleEntryHeader* header) {
  // The same map may be set in several of the 16 slots, so the loop goes on after a match.
  for (int slot = 0; slot < 16; ++slot)
    if (UserShaders.textures[slot] == header->handle) UserShaders.textures[slot] = 0;
  // A use slot naming the map is emptied, and the shaders stop expecting it.
  for (int slot = 0; slot < kShadowMapSlots; ++slot) {
    if (ShadowMapUse.slots[slot] != header->handle) continue;
    ShadowMapUse.slots[slot] = 0;
    if (ShadowMapUse.useCount > 0) --ShadowMapUse.useCount;
    GfxBackend_RefreshShadowMapUse(slot, 0);
    GfxBackend_UploadLightConstants();
  }
  return GfxBackend_ReleaseShadowMap(header);
}

// The device object of a shader whose creation was queued, made on a loading thread; a shader the
// device refuses loses its handle, so that a wait for it finds none.
void RunCreateShaderRequest(AsyncLoadRequest* request) {
  WaitHandleAsyncQueueing(HandleType_Shader);
  // Parameters carry no names, so they are read in the exact order QueueShaderCreation writes
  // them: handle, kind, code block, option. A change to one side needs the same change on the
  // other.
  int offset = 0;
  const unsigned char* p = request->parameters;
  const int handle = AsyncParamGetInt(p, &offset);
  const int kind = AsyncParamGetInt(p, &offset);
  int size = 0;
  const void* code = AsyncParamGetBlock(p, &offset, &size);
  const int option = AsyncParamGetInt(p, &offset);
  const int result = GfxBackend_CreateShader(handle, kind, code, size, option, nullptr);
  // The result is stored before the load is ended, so it is already in place when the handle stops
  // counting as loading. Deletion on failure comes last, because both earlier steps still use the
  // handle.
  if (HandleEntryHeader* entry = FindHandleEntry(handle)) entry->asyncLoadResult = result;
  EndHandleAsyncLoad(handle);
  if (result < 0) DeleteHandle(handle);
}

// The handle with its creation queued, or -1 with the handle deleted when the queue refuses it.
int QueueShaderCreation(int handle, int kind, const void* code, int size, int option) {
  // The parameters are put twice: this pass has no destination and only adds up the bytes, the
  // second fills the request allocated from that total. Both passes must list the same values in
  // the same order, or the request has the wrong size.
  int bytes = 0;
  AsyncParamPutInt(nullptr, &bytes, handle);
  AsyncParamPutInt(nullptr, &bytes, kind);
  AsyncParamPutBlock(nullptr, &bytes, code, size);
  AsyncParamPutInt(nullptr, &bytes, option);
  AsyncLoadRequest* request = AllocAsyncLoadRequest(bytes);
  if (!request) {
    DeleteHandle(handle);
    return -1;
  }
  request->function = RunCreateShaderRequest;
  int offset = 0;
  unsigned char* p = request->parameters;
  AsyncParamPutInt(p, &offset, handle);
  AsyncParamPutInt(p, &offset, kind);
  AsyncParamPutBlock(p, &offset, code, size);
  AsyncParamPutInt(p, &offset, option);
  return QueueHandleAsyncLoad(HandleType_Shader, handle, request);
}

// Serves only for its sizeof, which gives each registered shader entry 64 bytes beyond
// ShaderEntry.
struct ShaderEntrySize {
  ShaderEntry entry;
  uint8_t backEnd[64];  // the back end's shader object lives after the fixed part
};

}  // namespace

int Gfx_RegisterShaderHandleTypes() {
  RegisterHandleType(HandleType_Shader, static_cast<int>(sizeof(ShaderEntrySize)), kShaderMax, ShaderEntryInit,
                     ShaderEntryTerminate, nullptr, L"Shader");
  RegisterHandleType(HandleType_ShaderConstantBuffer, static_cast<int>(sizeof(HandleEntryHeader) + 64),
                     kConstantBufferMax, ConstantBufferInit, ConstantBufferTerminate, nullptr, L"ShaderConstantBuffer");
  RegisterHandleType(HandleType_ShadowMap, static_cast<int>(sizeof(ShadowMapEntry)), kShadowMapMax,
                     ShadowMapInit, ShadowMapTerminate, nullptr, L"ShadowMap");
  return 0;
}

int Gfx_UnregisterShaderHandleTypes() {
  UnregisterHandleType(HandleType_ShadowMap);
  UnregisterHandleType(HandleType_Shader);
  UnregisterHandleType(HandleType_ShaderConstantBuffer);
  // Reset after the types are unregistered, since the terminate routines read and change both of
  // these states.
  UserShaders = ShaderSettings{};
  ShadowMapUse = ShadowMapUseState{};
  return 0;
}

// Returns the handle or -1, and a handle that gets no shader is deleted on the way out. Nothing is
// allocated until graphics are started in hardware mode, the device is ready and a shader model is
// reported.
int Gfx_CreateShaderHandle(int kind, const void* code, int size, int option, int asyncFlag, void* asyncContext) {
  if (!GraphicsState.started || !GraphicsState.hardware || !GfxBackend_IsDeviceReady()) return -1;
  if (GfxBackend_QueryShaderModel() <= 0) return -1;
  const int handle = NewHandle(HandleType_Shader, 0, -1);
  if (handle == -1) return -1;
  auto* entry = reinterpret_cast<ShaderEntry*>(FindHandleEntry(handle));
  // Set before either path is taken, because the queued request passes the kind to the back end
  // without storing it, and SetUserShader compares this field.
  entry->kind = kind;
  // Inside an outer asynchronous request (its context given) the shader is made at once, as part
  // of that request.
  if (asyncFlag && asyncContext == nullptr) return QueueShaderCreation(handle, kind, code, size, option);
  if (GfxBackend_CreateShader(handle, kind, code, size, option, asyncContext) < 0) {
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}

// The kind is always 1, the one Gfx_SetUserPixelShader accepts, so a shader loaded here is refused
// as a vertex shader. With asynchronous loading on, a returned handle means only that creation was
// queued; the device may still refuse the code.
int Gfx_LoadShaderFromMemory(const void* code, int size) {
  return Gfx_CreateShaderHandle(1, code, size, 0, GetLoadAsync(), nullptr);
}

ShaderEntry* Gfx_FindShaderEntry(int handle, int noWait) {
  return reinterpret_cast<ShaderEntry*>(FindLive(handle, HandleType_Shader, noWait));
}

namespace {
// Zero or a negative handle clears the selection. A handle that is not a live shader, or is of the
// other kind (1 pixel, 0 vertex), gives -1 and leaves the earlier selection in place. The lookup
// waits for a pending load, so selecting a freshly queued shader can block.
int SetUserShader(int handle, int kind, int& store) {
  if (handle <= 0) {
    store = 0;
    return 0;
  }
  const ShaderEntry* entry = Gfx_FindShaderEntry(handle, 0);
  if (!entry || entry->kind != kind) return -1;
  store = handle;
  return 0;
}
}  // namespace

int Gfx_SetUserPixelShader(int handle) { return SetUserShader(handle, 1, UserShaders.userPixelShader); }
int Gfx_SetUserVertexShader(int handle) { return SetUserShader(handle, 0, UserShaders.userVertexShader); }

// Only -1 empties a slot; any other handle must be a live graph or shadow map, otherwise the slot
// keeps what it had.
int Gfx_SetShaderTexture(int slot, int handle) {
  if (slot < 0 || slot > 15) return -1;
  if (handle == -1) {
    UserShaders.textures[slot] = 0;
    return 0;
  }
  if (!FindLive(handle, HandleType_Graph, 0) && !FindLive(handle, HandleType_ShadowMap, 0)) return -1;
  UserShaders.textures[slot] = handle;
  return 0;
}

namespace {
// Nothing in the player makes a vertex or index buffer; a live one takes the run into its system
// copy and the back end's buffer.
int SetBufferData(int type, int start, const void* data, int count, int handle,
                  int (*upload)(void*, int, const void*, int)) {
  auto* entry = reinterpret_cast<BufferEntry*>(FindLive(handle, type, 0));
  if (!entry || start < 0 || count < 0 || !data) return -1;
  // Added in 64 bits, because a start near the int limit plus the count would overflow and could
  // pass the test. With 100 elements, start 90 takes 10 but not 11.
  if (static_cast<int64_t>(start) + count > entry->elementCount) return -1;
  const size_t size = static_cast<size_t>(entry->elementSize);
  // Start and count are in elements, so both are scaled by the element size. The system copy is
  // optional and is written before the upload, so it keeps the new data even when the upload
  // fails.
  if (entry->data && count > 0)
    std::memcpy(static_cast<uint8_t*>(entry->data) + size * static_cast<size_t>(start), data, size * count);
  return upload(entry, start, data, count) < 0 ? -1 : 0;
}
}  // namespace

int Gfx_SetVertexBufferData(int start, const void* data, int count, int handle) {
  return SetBufferData(HandleType_VertexBuffer, start, data, count, handle, GfxBackend_SetVertexBufferData);
}

int Gfx_SetIndexBufferData(int start, const void* data, int count, int handle) {
  return SetBufferData(HandleType_IndexBuffer, start, data, count, handle, GfxBackend_SetIndexBufferData);
}

HandleEntryHeader* Gfx_FindShadowMapEntry(int handle, int noWait) { return FindLive(handle, HandleType_ShadowMap, noWait); }

int Gfx_SetShadowMapLightDirection(int handle, const float*, int) {
  return Gfx_FindShadowMapEntry(handle, 0) ? 0 : -1;
}

}  // namespace VaDed
