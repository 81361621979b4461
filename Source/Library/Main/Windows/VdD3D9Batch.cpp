// The Direct3D 9 vertex batch drawn from system memory with DrawPrimitiveUP, the scene bracket,
// the draw state of 2-D drawing and the draw preparation that brings the device in line with
// the front end's settings before a draw.
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9Settings.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsDrawSettingsExtra.h"
#include "VdGraphicsTextureAlpha.h"
#include "VdLight.h"
#include "VdModel.h"
#include "VdSystem.h"

namespace VaDed {

// Queues 2-D vertices in three static arrays, one per vertex layout, and draws them in one call
// when a setting, the primitive type or the free room forces it. A caller picks the layout with
// SetColumn, makes room with Reserve, writes through the shared write pointer and counts the
// vertices with Commit. The setters below draw what is queued before they change the shared draw
// state, so settings must be prepared before Reserve: a flush moves the write pointer back to the
// start of the array. PrepareDraw compares the front end's settings with the state cache and sends
// the differences.
D3D9DrawStateRecord Graphics_D3D9_DrawState;
D3D9VertexBatchRecord Graphics_D3D9_VertexBatch;

namespace {

alignas(16) uint8_t ArrayNoTex[64512];
alignas(16) uint8_t Array2D[65536];
alignas(16) uint8_t ArrayBlend[65536];

// Vertices per array, indexed by column like the tables below. Capacity times stride must fit the
// array: 3225 * 20 = 64500 of 64512 bytes, 2340 * 28 = 65520 of 65536, and 1638 * 40 = 65520 of
// 65536.
constexpr int kCapacity[3] = {3225, 2340, 1638};
constexpr int kStride[3] = {20, 28, 40};
// The vertex format index of each column: VERTEX_NOTEX_2D, VERTEX2D, VERTEX_BLENDTEX_2D.
constexpr int kFormatIndex[3] = {1, 2, 3};
uint8_t* const kArrays[3] = {ArrayNoTex, Array2D, ArrayBlend};

bool HasDeviceBatch() { return D3D9Api.device != nullptr; }

// What the queued vertices and a model whose draw was put off were asked for with must not change
// under them.
void FlushBatchAndPendingModel() {
  // The setters call this before they store a new value, because the queued vertices carry no
  // settings of their own and would otherwise be drawn with the new ones.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
}

void DrawColumn(int column);

void DrawBatch() {
  if (Graphics_D3D9_VertexBatch.count == 0) return;
  const int column = Graphics_D3D9_VertexBatch.column;
  // Once the end has been requested the queued vertices are dropped undrawn, but the batch is
  // still rewound below so that it cannot overrun its array.
  if (!GetEndRequest()) {
    Graphics_D3D9_EnsureSceneBegun();
    // A wipe at its end keeps its vertices off the device, also those of an overflowing batch.
    if (!Graphics_D3D9_VertexBatch.skipDraw) DrawColumn(column);
  }
  // The rewind comes after the draw, since DrawColumn reads the count. Column and primitive type
  // stay as they are, so the next vertices can follow without another SetColumn.
  Graphics_D3D9_VertexBatch.count = 0;
  Graphics_D3D9_VertexBatch.write = kArrays[column];
}

void DrawColumn(int column) {
  Graphics_D3D9_SetVertexProcessing(kFormatIndex[column]);
  const int primitives = Graphics_D3D9_PrimitiveCount(Graphics_D3D9_VertexBatch.primitive, Graphics_D3D9_VertexBatch.count);
  // A strip of one vertex would ask for -1 primitives, which the device reads as four billion.
  if (primitives >= 0) {
    // DrawPrimitiveUP reads straight from system memory, always from the start of the column's
    // array, so a batch has to begin there.
    D3D9Api_Device_DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(Graphics_D3D9_VertexBatch.primitive), primitives, kArrays[column],
                                   kStride[column]);
    ++GraphicsState.DrawCallCount;
  }
}

}  // namespace

// Turns a vertex count into the primitive count Direct3D expects. Lists drop an incomplete last
// primitive, so 7 vertices of a triangle list give 7 / 3 = 2. Strips and fans may give a negative
// result for too few vertices, such as 1 - 2 = -1, which the caller must check. An unknown type
// gives 0.
int Graphics_D3D9_PrimitiveCount(int type, int vertexCount) {
  switch (type) {
    case D3DPT_POINTLIST:
      return vertexCount;
    case D3DPT_LINELIST:
      return vertexCount / 2;
    case D3DPT_LINESTRIP:
      return vertexCount - 1;
    case D3DPT_TRIANGLELIST:
      return vertexCount / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return vertexCount - 2;
    default:
      return 0;
  }
}

void Graphics_D3D9_EnsureSceneBegun() {
  if (!HasDeviceBatch() || D3D9Backend.sceneOpen) return;
  D3D9Api_Device_BeginScene();
  D3D9Backend.sceneOpen = 1;
  // No ordinary flag set equals -1, so the first draw of a new scene goes through the full
  // preparation even when no setting has changed.
  Graphics_D3D9_DrawState.lastFlags = -1;
}

void Graphics_D3D9_EnsureSceneEnded() {
  if (!HasDeviceBatch() || !D3D9Backend.sceneOpen) return;
  D3D9Api_Device_EndScene();
  D3D9Backend.sceneOpen = 0;
}

// The form without arguments that the main-thread call needs. It passes 0, so the flush is done on
// the spot instead of being handed over again.
int Graphics_D3D9_FlushVertexBatchJob() { return Graphics_D3D9_FlushVertexBatch(0); }

// With a non-zero argument the flush is handed to the main thread and that call's result is
// returned. Without a device it returns -1 and leaves the queue as it is.
int Graphics_D3D9_FlushVertexBatch(int onMainThread) {
  if (onMainThread) return D3D9Api_RunOnMainThread(1, &Graphics_D3D9_FlushVertexBatchJob);
  if (!HasDeviceBatch()) return -1;
  DrawBatch();
  return 0;
}

// Fills in the fields that hold the same value for the whole array. A flush only rewinds the count
// and the write pointer and never clears the arrays, so these values last until something writes
// over them. An rhw of 1 marks positions already in screen space, which the device does not
// transform.
void Graphics_D3D9_VertexBatch_InitArrays() {
  for (int i = 0; i < kCapacity[0]; ++i) {
    auto* v = reinterpret_cast<D3D9VertexNoTex*>(ArrayNoTex) + i;
    v->z = 0.0f;
    v->rhw = 1.0f;
  }
  for (int i = 0; i < kCapacity[1]; ++i) {
    auto* v = reinterpret_cast<D3D9Vertex2D*>(Array2D) + i;
    v->z = 0.0f;
    v->rhw = 1.0f;
  }
  for (int i = 0; i < kCapacity[2]; ++i) {
    auto* v = reinterpret_cast<D3D9VertexBlend2D*>(ArrayBlend) + i;
    v->z = 0.0f;
    v->rhw = 1.0f;
    v->specular = 0xFFFFFFFF;
  }
  Graphics_D3D9_VertexBatch.column = 1;
  Graphics_D3D9_VertexBatch.write = Array2D;
}

// Queued vertices are discarded here, not drawn. The column is kept, and the primitive type goes
// back to points.
void Graphics_D3D9_VertexBatch_Reset() {
  Graphics_D3D9_VertexBatch.count = 0;
  Graphics_D3D9_VertexBatch.write = kArrays[Graphics_D3D9_VertexBatch.column];
  Graphics_D3D9_VertexBatch.primitive = D3DPT_POINTLIST;
  // One point primes the batch; the first flush draws it.
  auto* v = reinterpret_cast<float*>(Graphics_D3D9_VertexBatch.write);
  // Only the first three floats are written; the rest of this vertex keeps whatever the array
  // held.
  v[0] = v[1] = v[2] = 0.0f;
  Graphics_D3D9_VertexBatch.count = 1;
  Graphics_D3D9_VertexBatch.write += kStride[Graphics_D3D9_VertexBatch.column];
}

void Graphics_D3D9_VertexBatch_SetColumn(int column) {
  if (Graphics_D3D9_VertexBatch.column == column) return;
  // The old column must be drawn before the switch, because DrawBatch takes the array, stride and
  // vertex format from the column field.
  if (Graphics_D3D9_VertexBatch.count) DrawBatch();
  Graphics_D3D9_VertexBatch.column = column;
  Graphics_D3D9_VertexBatch.write = kArrays[column];
  Graphics_D3D9_VertexBatch.count = 0;
}

// Must come before the vertices are written, since a flush changes the write pointer. The test is
// >=, so the last slot stays unused: in column 1, 2334 queued and 6 more make 2340, which already
// flushes. The size of n itself is not checked, so a single request must fit the column's
// capacity.
void Graphics_D3D9_VertexBatch_Reserve(int n, int primitive) {
  if (Graphics_D3D9_VertexBatch.primitive != primitive || Graphics_D3D9_VertexBatch.count + n >= kCapacity[Graphics_D3D9_VertexBatch.column]) {
    DrawBatch();
    Graphics_D3D9_VertexBatch.primitive = primitive;
  }
}

// Counts n vertices already written at the write pointer. The pointer moves in bytes, so 6
// vertices of column 1 advance it by 6 * 28 = 168.
void Graphics_D3D9_VertexBatch_Commit(int n) {
  Graphics_D3D9_VertexBatch.count += n;
  Graphics_D3D9_VertexBatch.write += n * kStride[Graphics_D3D9_VertexBatch.column];
}

int Graphics_D3D9_DrawState_SetTexture(IDirect3DTexture9* texture) {
  if (!HasDeviceBatch()) return -1;
  if (Graphics_D3D9_DrawState.texture == texture && !Graphics_D3D9_DrawState.force) return 0;
  if (!Graphics_D3D9_DrawState.force) FlushBatchAndPendingModel();
  // Swapping one texture for another needs no new choice of blend program; only going from none to
  // some, or back, does. The textureChanged mark below still makes the next preparation apply the
  // blend description.
  if ((Graphics_D3D9_DrawState.texture == nullptr) != (texture == nullptr)) Graphics_D3D9_DrawState.reselect = 1;
  Graphics_D3D9_DrawState.texture = texture;
  Graphics_D3D9_DrawState.textureChanged = 1;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

int Graphics_D3D9_DrawState_SetBlendTexture(IDirect3DTexture9* texture, int width, int height) {
  if (!HasDeviceBatch()) return -1;
  if (Graphics_D3D9_DrawState.blendTexture == texture && !Graphics_D3D9_DrawState.force) return 0;
  if (!Graphics_D3D9_DrawState.force) FlushBatchAndPendingModel();
  if ((Graphics_D3D9_DrawState.blendTexture == nullptr) != (texture == nullptr)) Graphics_D3D9_DrawState.reselect = 1;
  Graphics_D3D9_DrawState.blendTexture = texture;
  Graphics_D3D9_DrawState.blendWidth = width;
  Graphics_D3D9_DrawState.blendHeight = height;
  // A width of 256 gives 0.00390625. A size of 0, as when the blend texture is removed, gives 0
  // instead of dividing by zero.
  Graphics_D3D9_DrawState.blendInvWidth = width ? 1.0f / static_cast<float>(width) : 0.0f;
  Graphics_D3D9_DrawState.blendInvHeight = height ? 1.0f / static_cast<float>(height) : 0.0f;
  Graphics_D3D9_DrawState.textureChanged = 1;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

int Graphics_D3D9_DrawState_SetBlendGraphParam(int kind, const int* params) {
  if (!HasDeviceBatch()) return -1;
  D3D9DrawStateRecord& S = Graphics_D3D9_DrawState;
  // A null params counts as zeros. Otherwise one int is read for any kind and a second only for
  // kind 1, so the caller's array must be that long.
  const int first = params ? params[0] : 0, second = params && kind == 1 ? params[1] : 0;
  if (!S.force && kind >= 0 && kind <= 2) {
    // Only the parameters that the kind uses are compared: the ratio for kind 0, border and range
    // for kind 1, none for kind 2. A kind outside 0 to 2 skips both this comparison and the flush,
    // and is stored each time.
    const bool same = S.blendKind == kind && (kind != 0 || S.blendRatio == first) &&
                      (kind != 1 || (S.blendBorder == first && S.blendRange == second));
    if (same) return 0;
  }
  if (!S.force && kind >= 0 && kind <= 2) FlushBatchAndPendingModel();
  S.blendKind = kind;
  if (kind == 0) S.blendRatio = first;
  if (kind == 1) {
    S.blendBorder = first;
    S.blendRange = second;
  }
  Graphics_D3D9_DrawState.reselect = 1;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

int Graphics_D3D9_DrawState_SetAlphaTest(int mode, int reference) {
  if (!HasDeviceBatch()) return -1;
  if (Graphics_D3D9_DrawState.alphaTestMode == mode && Graphics_D3D9_DrawState.alphaTestRef == reference && !Graphics_D3D9_DrawState.force) return 0;
  FlushBatchAndPendingModel();
  Graphics_D3D9_DrawState.alphaTestMode = mode;
  Graphics_D3D9_DrawState.alphaTestRef = reference;
  Graphics_D3D9_DrawState.reselect = 1;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

// The alphaB argument comes before alphaA, so calls have to keep that order. A null custom leaves
// the stored custom factors alone and out of the comparison; otherwise it must point to as many
// bytes as customBlend holds.
int Graphics_D3D9_DrawState_SetBlendMode(int mode, const int* custom, int alphaB, int alphaA) {
  if (!HasDeviceBatch()) return -1;
  const bool same = Graphics_D3D9_DrawState.blendMode == mode && Graphics_D3D9_DrawState.alphaA == alphaA && Graphics_D3D9_DrawState.alphaB == alphaB &&
                    (!custom || std::memcmp(Graphics_D3D9_DrawState.customBlend, custom, sizeof(Graphics_D3D9_DrawState.customBlend)) == 0);
  if (same && !Graphics_D3D9_DrawState.force) return 0;
  FlushBatchAndPendingModel();
  Graphics_D3D9_DrawState.blendMode = mode;
  if (custom) std::memcpy(Graphics_D3D9_DrawState.customBlend, custom, sizeof(Graphics_D3D9_DrawState.customBlend));
  Graphics_D3D9_DrawState.alphaA = alphaA;
  Graphics_D3D9_DrawState.alphaB = alphaB;
  Graphics_D3D9_DrawState.reselect = 1;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

namespace {
// The shared body of the four on/off setters below. The field is a reference into the draw state,
// so it still holds the old value while the queue is flushed.
int SetFlag(int& field, int value) {
  if (!HasDeviceBatch()) return -1;
  if (field == value && !Graphics_D3D9_DrawState.force) return 0;
  FlushBatchAndPendingModel();
  field = value;
  Graphics_D3D9_DrawState.reselect = 1;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}
}  // namespace

int Graphics_D3D9_DrawState_SetIgnoreTextureColor(int flag) { return SetFlag(Graphics_D3D9_DrawState.ignoreColor, flag); }
int Graphics_D3D9_DrawState_SetUseVertexColor(int flag) { return SetFlag(Graphics_D3D9_DrawState.useVertexColor, flag); }
int Graphics_D3D9_DrawState_SetUseVertexAlpha(int flag) { return SetFlag(Graphics_D3D9_DrawState.useVertexAlpha, flag); }
int Graphics_D3D9_DrawState_SetKeepDestAlpha(int flag) { return SetFlag(Graphics_D3D9_DrawState.keepDestAlpha, flag); }

// Draws that repeat the same flags with no setting touched in between skip the whole preparation.
void Graphics_D3D9_PrepareDrawIfNeeded(int flags) {
  if (GraphicsState.settingsChanged || Graphics_D3D9_DrawState.changed || Graphics_D3D9_DrawState.lastFlags != flags) Graphics_D3D9_PrepareDraw(flags);
}

namespace {

// The setters compare themselves, but under force they send whatever they are given: the
// preparation sends only what differs from the cache.
template <typename T>
void SetIfDifferent(const T& cached, T wanted, int (*setter)(T)) {
  if (cached != wanted) setter(wanted);
}

// Depth test, write and function from one of the front end's depth settings, then its bias.
void ApplyDepth(const int* depth) {
  // The four ints of a depth setting are, in order, test, write, function and bias.
  const D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  SetIfDifferent(C.zEnable, depth[0], Graphics_D3D9_StateCache_SetZEnable);
  SetIfDifferent(C.zWriteEnable, depth[1], Graphics_D3D9_StateCache_SetZWriteEnable);
  SetIfDifferent(C.zFunc, depth[2], Graphics_D3D9_StateCache_SetZFunc);
  SetIfDifferent(C.depthBias, depth[3], Graphics_D3D9_StateCache_SetDepthBias);
}

D3DMATERIAL9 FrontEndMaterial() {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  auto color = [](const float* c) { return D3DCOLORVALUE{c[0], c[1], c[2], c[3]}; };
  return {color(d.materialDiffuse), color(d.materialAmbient), color(d.materialSpecular), color(d.materialEmissive),
          d.materialPower};
}

}  // namespace

void Graphics_D3D9_PrepareDraw(int flags) {
  D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  GraphicsStateRecord& g = GraphicsState;
  // Both marks are cleared before the work, not after it: a setter called below raises changed
  // again when it alters something, and clearing at the end would lose that.
  Graphics_D3D9_DrawState.changed = 0;
  g.settingsChanged = 0;
  if (!(flags & 0x2000)) {
    Graphics_D3D9_StateCache_ClearVertexShader(1);
    // A pixel shader the library set itself stays, because the blend step further down decides
    // about it. Another one is removed, and under force the shader is cleared in either case.
    if (HasDeviceBatch() && ((!C.pixelShaderByLibrary && C.pixelShader) || Graphics_D3D9_DrawState.force)) {
      D3D9Api_Device_SetPixelShader(nullptr);
      C.pixelShader = nullptr;
      C.pixelShaderByLibrary = 0;
      Graphics_D3D9_DrawState.changed = 1;
    }
  }
  if (HasDeviceBatch()) {
    // DrawPrimitiveUP leaves the device without a stream 0 source, so the cached buffers may no
    // longer be bound. Forgetting them keeps a later comparison from matching a stale pointer.
    C.indexBuffer = nullptr;
    C.vertexBuffer = nullptr;
    C.stride = 0;
  }
  if ((flags & 0x200) && !Lights.lightingOff) {
    if (Lights.lightsChanged) {
      Gfx_ApplyLights();
    } else if (!C.lighting) {
      Graphics_D3D9_StateCache_SetLighting(1);
    }
    // The material is sent only for lit draws. If it changes during unlit ones, the mark stays
    // raised until the next lit draw picks it up.
    if (g.draw.materialChanged) {
      g.draw.materialChanged = 0;
      const D3DMATERIAL9 material = FrontEndMaterial();
      Graphics_D3D9_StateCache_SetMaterial(&material);
      SetIfDifferent(C.diffuseSource, g.draw.diffuseFromMaterial == 0 ? 1 : 0,
                     Graphics_D3D9_StateCache_SetDiffuseSource);
      SetIfDifferent(C.specularSource, g.draw.specularFromMaterial == 0 ? 1 : 0,
                     Graphics_D3D9_StateCache_SetSpecularSource);
    }
  } else if (C.lighting) {
    Graphics_D3D9_StateCache_SetLighting(0);
  }
  const int specular = (flags & 0x400) && !GraphicsDrawExtra.specularOff ? 1 : 0;
  SetIfDifferent(C.specularEnable, specular, Graphics_D3D9_StateCache_SetSpecularEnable);
  const int* depth = g.draw.depthSettings[(flags & 0x800) ? 1 : 0];
  if (depth[0] != 0) {
    ApplyDepth(depth);
  } else {
    // The first settings switch writing off with the test; the second leave writing alone.
    SetIfDifferent(C.zEnable, 0, Graphics_D3D9_StateCache_SetZEnable);
    if (!(flags & 0x800)) SetIfDifferent(C.zWriteEnable, 0, Graphics_D3D9_StateCache_SetZWriteEnable);
  }
  SetIfDifferent(C.fillMode, g.draw.fillMode, Graphics_D3D9_StateCache_SetFillMode);
  // Without flag 0x80 fog is switched off on the device only; the front end's own setting is kept.
  SetIfDifferent(C.fogEnable, (flags & 0x80) ? g.draw.fogEnable : 0, Graphics_D3D9_StateCache_SetFogEnable);
  if (!(flags & 0x100)) {
    const TextureAlphaUse alpha = Gfx_TextureAlphaUse(flags, g.draw.blendMode, g.draw.drawMode);
    const bool white = g.draw.brightRed == 255 && g.draw.brightGreen == 255 && g.draw.brightBlue == 255;
    // Vertex colour can be ignored only if the caller did not ask for it, the brightness is 255 in
    // all three channels and no text is being drawn. A red brightness of 128 is enough to turn it
    // on.
    const int useColor = !(flags & 0x20) && white && !GraphicsDrawExtra.textDrawing ? 0 : 1;
    const int useAlpha = (flags & 0x40) || g.draw.blendMode != 0 ? 1 : 0;
    Graphics_D3D9_DrawState_SetUseVertexColor(useColor);
    Graphics_D3D9_DrawState_SetUseVertexAlpha(useAlpha);
    Graphics_D3D9_DrawState_SetIgnoreTextureColor(GraphicsDrawExtra.ignoreColor);
    Graphics_D3D9_DrawState_SetKeepDestAlpha(GraphicsDrawExtra.keepDestAlpha);
    // The test value goes to alphaB and the blend value to alphaA, following the setter's argument
    // order.
    Graphics_D3D9_DrawState_SetBlendMode(g.draw.blendMode, GraphicsDrawExtra.customBlend, alpha.test, alpha.blend);
    Graphics_D3D9_DrawState_SetAlphaTest(g.draw.alphaTestMode, g.draw.alphaTestRef);
  }
  // A draw with the second depth settings and specular on is kept off the library's shaders: flags
  // 0xC00 give 0 unless specular is switched off, while 0x800 alone gives 1.
  const int allowShader = (flags & 0x800) && specular ? 0 : 1;
  // Has to follow the setters above, since they raise reselect. The second branch covers a draw
  // whose settings are unchanged but whose shader use differs from the last one, for example after
  // the shader was cleared above.
  if (!(flags & 0x100) && (Graphics_D3D9_DrawState.reselect || Graphics_D3D9_DrawState.textureChanged)) {
    Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, allowShader);
  } else if (g.shadersAvailable && !D3D9Settings.shadersOffForTesting && C.pixelShaderByLibrary != allowShader) {
    Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, allowShader);
  }
  Graphics_D3D9_StateCache_SetShadeMode((flags & 0x8) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
  Graphics_D3D9_StateCache_SetDrawMode(g.draw.drawMode);
  Graphics_D3D9_StateCache_SetMaxAnisotropy(g.draw.maxAnisotropy, -1);
  if (flags & 0x4000) {
    SetIfDifferent(C.cullMode, g.draw.cullMode, Graphics_D3D9_StateCache_SetCullMode);
  } else if (C.cullMode != 0 && HasDeviceBatch()) {
    // This path goes straight to the device, so it has to flush the queue, update the cache and
    // raise the mark itself. A cached 0 stands for no culling.
    if (!Graphics_D3D9_DrawState.force) FlushBatchAndPendingModel();
    D3D9Api_Device_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    C.cullMode = 0;
    Graphics_D3D9_DrawState.changed = 1;
  }
  if (!g.draw.texAddressTransformApplied) {
    Graphics_D3D9_StateCache_SetTexAddressTransform(g.draw.texAddressTransformUse, g.draw.texAddressTransform, -1);
    g.draw.texAddressTransformApplied = 1;
    Graphics_D3D9_DrawState.changed = 1;
  }
  if (flags & 0x1000) {
    for (int i = 0; i < 8; ++i) Graphics_D3D9_StateCache_SetTextureAddressU(g.draw.textureAddressU[i], i);
    for (int i = 0; i < 8; ++i) Graphics_D3D9_StateCache_SetTextureAddressV(g.draw.textureAddressV[i], i);
  } else {
    // Without flag 0x1000 the first four stages are set to clamp, and stages 4 to 7 keep their
    // last addressing.
    for (int i = 0; i < 4; ++i) {
      if (C.addressU[i] != D3DTADDRESS_CLAMP || C.addressV[i] != D3DTADDRESS_CLAMP)
        Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS_CLAMP, i);
    }
  }
  Graphics_D3D9_DrawState.lastFlags = flags;
}

// Brings the device back to the front end's fog setting after a draw without flag 0x80 has
// switched fog off.
int Graphics_D3D9_ReapplyFogEnable() {
  if (GraphicsState.draw.fogEnable != Graphics_D3D9_StateCache.fogEnable)
    Graphics_D3D9_StateCache_SetFogEnable(GraphicsState.draw.fogEnable);
  return 0;
}

}  // namespace VaDed
