// The Direct3D 11 model shaders and input layouts. The pack is expanded on the first model draw
// and every object is made when a draw first asks for it, since most programs draw no model.
#include "VdD3D11ModelShader.h"

#include <cstring>

#include "VdD3D11Device.h"
#include "VdD3D11StateCache.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdThread.h"

namespace VaDed {

extern const char D3D11ModelShaderPackText[];

// Zeroed at start, so `expanded` is 0 and a null pointer means the object has not been made yet.
D3D11ModelShaderSet D3D11ModelShaders;

namespace {

// The first model draw and the first model set-up may come from different threads.
LockRecord g_PackLock;
// The lock itself needs setting up at run time; the one-time initialization lets a single thread
// do it while others wait.
INIT_ONCE g_PackLockOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK InitPackLockOnce(PINIT_ONCE, PVOID, PVOID*) {
  InitializeLock(&g_PackLock);
  // TRUE reports success, after which the callback isn't run again.
  return TRUE;
}

}  // namespace

int Graphics_D3D11_ExpandModelShaderPack() {
  D3D11ModelShaderSet& set = D3D11ModelShaders;
  InitOnceExecuteOnce(&g_PackLockOnce, InitPackLockOnce, nullptr, nullptr);
  EnterLock(&g_PackLock, "VdGraphicsD3D11", __LINE__);
  // Tested inside the lock, so a thread that waited finds the pack expanded and doesn't unpack it
  // twice.
  if (!set.expanded) {
    int64_t size = 0;
    void* block = Graphics_D3D11_UnpackShaderText(D3D11ModelShaderPackText, &size);
    if (block != nullptr && Graphics_D3D11_ReadSizeTable(block, size, kD3D11ModelShaderEntries, set.codes) == 0) {
      // The block is kept because the entries of `codes` were read from it; both are dropped
      // together in the release below.
      set.block = block;
      set.expanded = 1;
    } else {
      if (block != nullptr) TrackedFree(block);
      // A failed read may have filled some entries already. They are cleared, and `expanded` stays
      // 0, so the next call tries again.
      std::memset(set.codes, 0, sizeof set.codes);
    }
  }
  const int ready = set.expanded ? 1 : 0;
  LeaveLock(&g_PackLock);
  return ready;
}

// Shader objects already made are untouched, since Direct3D doesn't need the bytecode after
// creation. Entries not made yet give null until the pack is expanded again.
int Graphics_D3D11_ReleaseModelShaderPack() {
  D3D11ModelShaderSet& set = D3D11ModelShaders;
  if (set.block != nullptr) TrackedFree(set.block);
  set.block = nullptr;
  std::memset(set.codes, 0, sizeof set.codes);
  set.expanded = 0;
  return 0;
}

ID3D11VertexShader* Graphics_D3D11_ModelVertexShader(int entry) {
  D3D11ModelShaderSet& set = D3D11ModelShaders;
  if (entry < 0 || entry >= kD3D11ModelVertexShaders) return nullptr;
  const D3D11ShaderCode& code = set.codes[entry];
  // Doesn't expand the pack itself: before that, `code.code` is null and so is the result. A
  // failed creation leaves the slot null, so the next request tries again.
  if (set.vertex[entry] == nullptr && code.code != nullptr &&
      D3D11Api_Device_CreateVertexShader(code.code, static_cast<SIZE_T>(code.size), &set.vertex[entry]) != S_OK)
    set.vertex[entry] = nullptr;
  return set.vertex[entry];
}

ID3D11PixelShader* Graphics_D3D11_ModelPixelShader(int entry) {
  D3D11ModelShaderSet& set = D3D11ModelShaders;
  // `entry` counts through the whole pack, while `pixel` starts at its first pixel shader. With 96
  // lit, 4 * 24 other and 2 * 6 shadow-map vertex shaders before it, entry 204 is slot 0 and entry
  // 206 is slot 2.
  const int slot = entry - D3D11ModelPixelIndex(0);
  if (slot < 0 || slot >= kD3D11ModelPixelShaders) return nullptr;
  const D3D11ShaderCode& code = set.codes[entry];
  if (set.pixel[slot] == nullptr && code.code != nullptr) Graphics_D3D11_CreatePixelShaderList(&code, &set.pixel[slot], 1);
  return set.pixel[slot];
}

int Graphics_D3D11_ReleaseModelShaders() {
  D3D11ModelShaderSet& set = D3D11ModelShaders;
  for (ID3D11VertexShader*& s : set.vertex) {
    // The cache must forget the shader before it is released, since a later object could get the
    // same address and pass for the one still bound.
    if (s != nullptr && Graphics_D3D11_StateCache.vertexShader == s) Graphics_D3D11_StateCache.vertexShader = nullptr;
    D3D11Api_ReleaseAndClear(s, D3D11Api_VertexShader_Release);
  }
  for (ID3D11PixelShader*& s : set.pixel) {
    if (s != nullptr && Graphics_D3D11_StateCache.pixelShader == s) Graphics_D3D11_StateCache.pixelShader = nullptr;
    D3D11Api_ReleaseAndClear(s, D3D11Api_PixelShader_Release);
  }
  return 0;
}

// A slot that is enabled but has a type outside 1 to 3 counts as off. Slots 0 and 2 on give 1 + 4
// = 5; the result stays within 0 to 7, the range D3D11ModelLitIndex expects.
int Graphics_D3D11_ModelLightCombination() {
  int bits = 0;
  for (int n = 0; n < 3; ++n)
    if (Graphics_D3D11_StateCache.lightEnable[n] && Graphics_D3D11_StateCache.lights[n].type >= 1 && Graphics_D3D11_StateCache.lights[n].type <= 3)
      bits |= 1 << n;
  return bits;
}

int Graphics_D3D11_InputLayout_Model_Create(int normalMap, int skin) {
  D3D11ModelShaderSet& set = D3D11ModelShaders;
  if (normalMap < 0 || normalMap > 1 || skin < 0 || skin >= kD3D11ModelKinds) return -1;
  // A layout made earlier is kept, so repeated calls cost nothing.
  if (set.layouts[normalMap][skin] != nullptr) return 0;
  // The layout is checked against the unlit shader of the same inputs.
  const int entry = D3D11ModelUnlitIndex(skin, normalMap, 0);
  // Expansion comes first because the shader is made from the pack's code, which the layout
  // creation below needs as well.
  if (!Graphics_D3D11_ExpandModelShaderPack() || Graphics_D3D11_ModelVertexShader(entry) == nullptr) {
    LogAddLineUtf16(u"Graphics_D3D11_InputLayout_Model_Create で頂点シェーダーの作成に失敗しました\n");
    return -1;
  }
  D3D11_INPUT_ELEMENT_DESC elements[10] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"COLOR", 1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 28, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TEXCOORD", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TEXCOORD", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 48, D3D11_INPUT_PER_VERTEX_DATA, 0},
  };
  // The six common elements end at byte 48 + 16 = 64. Tangent and binormal take 12 bytes each,
  // which moves the blend data to 64 + 24 = 88.
  UINT count = 6, offset = 64;
  if (normalMap) {
    elements[count++] = {"TANGENT", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 64, D3D11_INPUT_PER_VERTEX_DATA, 0};
    elements[count++] = {"BINORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 76, D3D11_INPUT_PER_VERTEX_DATA, 0};
    offset = 88;
  }
  if (skin >= 1) {
    elements[count++] = {"BLENDINDICES", 0, DXGI_FORMAT_R8G8B8A8_UINT, 0, offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // The four index bytes come first, so the weights start 4 bytes after them: at 68 without a
    // normal map, at 92 with one.
    elements[count++] = {"BLENDWEIGHT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offset + 4, D3D11_INPUT_PER_VERTEX_DATA, 0};
  }
  if (skin == 2) {
    elements[count++] = {"BLENDINDICES", 1, DXGI_FORMAT_R8G8B8A8_UINT, 0, offset + 20, D3D11_INPUT_PER_VERTEX_DATA, 0};
    elements[count++] = {"BLENDWEIGHT", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offset + 24, D3D11_INPUT_PER_VERTEX_DATA, 0};
  }
  // The shader's bytecode carries the input signature that the elements are matched against.
  const D3D11ShaderCode& code = set.codes[entry];
  if (D3D11Api_Device_CreateInputLayout(elements, count, code.code, static_cast<SIZE_T>(code.size),
                                        &set.layouts[normalMap][skin]) != S_OK) {
    set.layouts[normalMap][skin] = nullptr;
    return -1;
  }
  return 0;
}

int Graphics_D3D11_InputLayout_ReleaseModel() {
  // Without a device nothing is released and the layouts stay, so this has to run before the
  // device pointer is cleared.
  if (D3D11Api.device == nullptr) return -1;
  for (auto& row : D3D11ModelShaders.layouts)
    for (ID3D11InputLayout*& layout : row) {
      // Cleared in the cache first, for the same reason as the shaders above.
      if (layout != nullptr && Graphics_D3D11_StateCache.inputLayout == layout) Graphics_D3D11_StateCache.inputLayout = nullptr;
      D3D11Api_ReleaseAndClear(layout, D3D11Api_InputLayout_Release);
    }
  return 0;
}

}  // namespace VaDed
