// The standard 3-D shader pack of Direct3D 11: expanded at the first standard 3-D draw, its
// objects made one at a time as draws ask for them, and the choice of a draw's pair.
#include "VdD3D11Normal3D.h"

#include <cstring>

#include "VdD3D11Draw2D.h"
#include "VdD3D11StateCache.h"
#include "VdGraphics.h"
#include "VdGraphicsBlendTable.h"
#include "VdGraphicsLightCombination.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdShadowMap.h"
#include "VdThread.h"

namespace VaDed {

// Turns lighting, fog, shadow-map, alpha-test and blend state into one vertex and one pixel entry
// of a single numbered table, and binds that pair for a 3-D draw. Set-up first has the pack
// expanded into g_Set, then reads the state cache, works out the two entry numbers and asks
// MakeObject for each shader, which is created only while its slot is null. The code table must
// therefore be filled before an object can be made. Expanded code and made objects are released by
// separate functions.
extern const char D3D11Normal3DShaderPackText[];

namespace {

struct Normal3DSet {
  // Read without the lock as a quick test, so it is set only after codes and block are complete.
  volatile LONG expanded;
  void* block;
  D3D11ShaderCode codes[kD3D11Normal3DEntries];
  void* objects[kD3D11Normal3DEntries];  // ID3D11VertexShader or ID3D11PixelShader by entry
};

Normal3DSet g_Set;
LockRecord g_Lock;
// The lock itself needs initialising at run time; the first thread to expand the pack does it, and
// others wait for it.
INIT_ONCE g_LockOnce = INIT_ONCE_STATIC_INIT;
// Both entries stay -1 until a set-up gets as far as choosing.
D3D11Normal3DChoice g_LastChoice{-1, -1};

BOOL CALLBACK InitLockOnce(PINIT_ONCE, PVOID, PVOID*) {
  InitializeLock(&g_Lock);
  return TRUE;
}

// Vertex shaders lie in two runs of the table: entries 0 to 7, and 2360 to 2525 (2 shadow, 4
// unlit, 160 lit). The objects are stored as void*, so the release relies on this test for their
// type.
bool IsVertexEntry(int entry) {
  return entry < kD3D11Normal3DPerPixelVertex ||
         (entry >= D3D11Normal3DShadowVertexEntry() && entry < D3D11Normal3DShadowPixelEntry(0));
}

// T must fit the entry's group, because the cast back from void* checks nothing. A failed creation
// leaves the slot null, so the next draw that wants the entry tries again.
template <class T>
T* MakeObject(int entry, HRESULT (*create)(const void*, SIZE_T, T**)) {
  if (g_Set.objects[entry] == nullptr) {
    const D3D11ShaderCode& code = g_Set.codes[entry];
    T* object = nullptr;
    if (code.code == nullptr || create(code.code, static_cast<SIZE_T>(code.size), &object) != S_OK) return nullptr;
    g_Set.objects[entry] = object;
  }
  return static_cast<T*>(g_Set.objects[entry]);
}

}  // namespace

int Graphics_D3D11_ExpandNormal3DShaderPack() {
  if (g_Set.expanded) return 1;
  InitOnceExecuteOnce(&g_LockOnce, InitLockOnce, nullptr, nullptr);
  EnterLock(&g_Lock, "VdGraphicsD3D11", __LINE__);
  // Tested again under the lock, since another thread may have finished the expansion while this
  // one waited.
  if (!g_Set.expanded) {
    int64_t size = 0;
    void* block = Graphics_D3D11_UnpackShaderText(D3D11Normal3DShaderPackText, &size);
    if (block != nullptr && Graphics_D3D11_ReadSizeTable(block, size, kD3D11Normal3DEntries, g_Set.codes) == 0) {
      g_Set.block = block;
      InterlockedExchange(&g_Set.expanded, 1);
    } else {
      if (block != nullptr) TrackedFree(block);
      // A failed read may have filled part of the table; clearing it keeps MakeObject from using
      // pointers into the freed block.
      std::memset(g_Set.codes, 0, sizeof g_Set.codes);
    }
  }
  const int ready = g_Set.expanded ? 1 : 0;
  LeaveLock(&g_Lock);
  return ready;
}

// Takes no lock, so no expansion or set-up may run at the same time. Objects already made stay in
// their slots.
int Graphics_D3D11_ReleaseNormal3DShaderPack() {
  if (g_Set.block != nullptr) TrackedFree(g_Set.block);
  g_Set.block = nullptr;
  std::memset(g_Set.codes, 0, sizeof g_Set.codes);
  g_Set.expanded = 0;
  return 0;
}

int Graphics_D3D11_ReleaseNormal3DShaders() {
  for (int entry = 0; entry < kD3D11Normal3DEntries; ++entry) {
    void*& object = g_Set.objects[entry];
    if (object == nullptr) continue;
    if (IsVertexEntry(entry)) {
      // The cache forgets the shader before its release; otherwise a later shader at the same
      // address would pass for the one already bound.
      if (Graphics_D3D11_StateCache.vertexShader == object) Graphics_D3D11_StateCache.vertexShader = nullptr;
      D3D11Api_VertexShader_Release(static_cast<ID3D11VertexShader*>(object));
    } else {
      if (Graphics_D3D11_StateCache.pixelShader == object) Graphics_D3D11_StateCache.pixelShader = nullptr;
      D3D11Api_PixelShader_Release(static_cast<ID3D11PixelShader*>(object));
    }
    object = nullptr;
  }
  return 0;
}

int Graphics_D3D11_Shader_Normal3DDraw_Setup() {
  if (!Graphics_D3D11_ExpandNormal3DShaderPack()) return 0;
  const D3D11StateCacheRecord& C = Graphics_D3D11_StateCache;
  // A texture's alpha counts only where transparency asks for it or depth decides what shows.
  const int ignoreAlpha =
      !D3D11Draw.textureAlphaBlend && !D3D11Draw.alphaTestTexture && !C.depthDesc.DepthEnable ? 1 : 0;
  if (ignoreAlpha != D3D11Draw.ignoreTextureAlpha) Graphics_D3D11_DrawState_SetIgnoreTextureAlpha(ignoreAlpha);
  Graphics_D3D11_DrawState_WriteTexelConstants();

  int mode = C.blendMode;
  if (mode == 0) {
    // A later match wins: an alpha-blended texture turns 14 into 1.
    if (GraphicsState.draw.drawTargetKind != 0) mode = 14;
    if (D3D11Draw.texture != nullptr && D3D11Draw.textureAlphaBlend == 1) mode = 1;
  } else if (mode == 3) {
    mode = 16;
  }
  const int v = Graphics_BlendRowFor(mode, C.blendCustom).variant;
  // The alpha test as the last 2-D shader choice set it (a border wipe's greater-or-equal too).
  const int t = C.alphaTestGeneral;
  // Fog that is off or of an unknown mode becomes 0, which keeps f within the four columns of the
  // table.
  const int f = C.fogEnable && C.fogMode >= 0 && C.fogMode <= 3 ? C.fogMode : 0;
  const int s = ShadowMapUse.useCount != 0 ? 1 : 0;

  int vertexEntry, pixelEntry;
  if (ShadowMapUse.drawing) {
    vertexEntry = D3D11Normal3DShadowVertexEntry();
    pixelEntry = D3D11Normal3DShadowPixelEntry(t);
  } else if (!C.lighting) {
    vertexEntry = D3D11Normal3DUnlitVertexEntry(f);
    pixelEntry = D3D11Normal3DUnlitPixelEntry(t, v);
  } else {
    int kinds[6];
    int enabled = 0;
    for (int n = 0; n < 6; ++n) {
      // A light that is off or of a type outside 1 to 3 counts as 0, no light.
      kinds[n] = C.lightEnable[n] && C.lights[n].type >= 1 && C.lights[n].type <= 3 ? C.lights[n].type : 0;
      enabled += kinds[n] != 0 ? 1 : 0;
    }
    const int l6 = Graphics_LightCombinationL6(kinds), l3 = Graphics_LightCombinationL3(kinds);
    const int c3 = Graphics_LightCombinationC3(kinds);
    vertexEntry = D3D11Normal3DLitVertexEntry(l3 < 0 ? 0 : l3, f, s);
    // With t 1, v 2, c3 3 and s 1 this is 2542 + 1 + 2 * (2 + 7 * 13) = 2729.
    pixelEntry = D3D11Normal3DLitPixelEntry(t, v, c3 < 0 ? 0 : c3, s);
    // The per-pixel pair is taken from four lights up and only when the pack has code for both
    // halves; otherwise the lit pair chosen above stays.
    if (l6 >= 0 && enabled >= 4) {
      const int ppVertex = D3D11Normal3DPerPixelVertexEntry(f, s), ppPixel = D3D11Normal3DPerPixelPixelEntry(t, v, l6, s);
      if (g_Set.codes[ppVertex].code != nullptr && g_Set.codes[ppPixel].code != nullptr) {
        vertexEntry = ppVertex;
        pixelEntry = ppPixel;
      }
    }
  }
  // Recorded before the objects are made, so a set-up that fails below still shows what it wanted.
  g_LastChoice = {vertexEntry, pixelEntry};
  ID3D11VertexShader* vs = MakeObject(vertexEntry, D3D11Api_Device_CreateVertexShader);
  if (vs == nullptr) {
    LogAddLineUtf16(u"Graphics_D3D11_Shader_Normal3DDraw_Setup で頂点シェーダーの作成に失敗しました\n");
    return 0;
  }
  Graphics_D3D11_StateCache_SetVertexShader(vs, 1);
  Graphics_D3D11_StateCache_ClearGeometryShader();
  ID3D11PixelShader* ps = MakeObject(pixelEntry, D3D11Api_Device_CreatePixelShader);
  if (ps == nullptr) {
    LogAddLineUtf16(u"Graphics_D3D11_Shader_Normal3DDraw_Setup でピクセルシェーダーの作成に失敗しました\n");
    return 0;
  }
  // Recorded as not the 2-D choice, so that the next 2-D preparation chooses its pixel shader
  // again instead of keeping this one, whose inputs no 2-D vertex shader gives.
  Graphics_D3D11_StateCache_SetPixelShader(ps, 0);
  return 1;
}

D3D11Normal3DChoice Graphics_D3D11_Normal3DChoiceForTesting() { return g_LastChoice; }

}  // namespace VaDed
