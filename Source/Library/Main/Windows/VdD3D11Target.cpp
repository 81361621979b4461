// Draw targets on Direct3D 11: the screen or a render graph bound as the draw screen, the further
// render-target slots, the draw area and the flag that tells the shaders the target keeps alpha.
#include "VdD3D11Depth.h"
#include "VdD3D11Platform.h"

#include "VdD3D11Device.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11Mask.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphicsInternal.h"
#include "VdModel.h"
#include "VdShadowMap.h"

namespace VaDed {

namespace {

// A graph that becomes a target can no longer be read as the draw texture: the texture binding is
// dropped and every pixel-shader resource unbound before the target is set.
void DropDrawTextureD3D11() {
  Graphics_D3D11_DrawState_DropTexture();
  ID3D11ShaderResourceView* const none[kD3D11PSResourceSlots] = {};
  Graphics_D3D11_StateCache_SetPSShaderResources(0, kD3D11PSResourceSlots, none);
}

// A texture bound as a render target cannot be read at the same time: the device would unbind its
// views from the shader's resource slots behind the cache's back. They are unbound here instead.
void UnbindResourcesOf(ID3D11Texture2D* texture) {
  if (texture == nullptr) return;
  ID3D11ShaderResourceView* const none = nullptr;
  for (int i = 0; i < kD3D11PSResourceSlots; ++i) {
    ID3D11ShaderResourceView* view = Graphics_D3D11_StateCache.psResources[i];
    if (view == nullptr) continue;
    ID3D11Resource* resource = nullptr;
    view->GetResource(&resource);
    const bool same = resource == texture;
    if (resource != nullptr) resource->Release();
    if (same) Graphics_D3D11_StateCache_SetPSShaderResources(i, 1, &none);
  }
}

// The render-target objects of a graph's first tile, or none when the graph is no draw target.
const Graphics_D3D11_TextureRecord* TargetObjects(const GraphEntry* entry) {
  if (entry == nullptr || entry->origImage == nullptr || !entry->origImage->format.drawable) return nullptr;
  const OrigImage* orig = entry->origImage;
  if (orig->tileCount < 1 || orig->tiles[0].backend == nullptr) return nullptr;
  const Graphics_D3D11_TextureRecord* objects = D3D11Tile(&orig->tiles[0]);
  return objects->texture != nullptr && objects->targetView != nullptr ? objects : nullptr;
}

// The graph each render-target slot was given (-1 for none) and the image it drew into: a handle
// can come back for another graph once its own is deleted, an image's textures only go once.
int g_SlotGraphs[kD3D11RenderTargetSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
const OrigImage* g_SlotImages[kD3D11RenderTargetSlots] = {};

void RecordSlotGraph(int slot, const GraphEntry* entry) {
  g_SlotGraphs[slot] = entry != nullptr ? entry->header.handle : -1;
  g_SlotImages[slot] = entry != nullptr ? entry->origImage : nullptr;
}


}  // namespace

int Graphics_D3D11_SetDrawScreen(GraphEntry* target, GraphEntry* previous, const ShadowMapEntry* shadowMap) {
  if (D3D11Api.device == nullptr) return -1;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  // The shaders are chosen again when the texture goes (and, through the target's alpha kind, when
  // the kind changes).
  DropDrawTextureD3D11();
  // What a multisampled graph drew becomes its texture once it stops being the target.
  Graphics_D3D11_ResolveGraph(previous);
  ID3D11Texture2D* texture = nullptr;
  ID3D11RenderTargetView* view = nullptr;
  const GraphEntry* depthFor = nullptr;
  int level = 0;
  const GraphEntry* slotGraph = nullptr;
  if (GfxInternal::MaskingActive() && Graphics_D3D11_Mask.screenTargetView != nullptr) {
    // Drawing through a mask goes to the mask screen; the mask's end step carries it into the target,
    // whose depth buffer serves where it fits the mask screen.
    texture = Graphics_D3D11_Mask.screenTexture;
    view = Graphics_D3D11_Mask.screenTargetView;
    if (TargetObjects(target) != nullptr) depthFor = target;
  } else if (shadowMap != nullptr) {
    // Its depth texture comes with it: the depth binding below finds it in slot 0.
    texture = shadowMap->d3d11.texture;
    view = shadowMap->d3d11.targetView;
    if (texture == nullptr || view == nullptr) return -1;
  } else if (const Graphics_D3D11_TextureRecord* objects = TargetObjects(target)) {
    // The face and level slot 0 names, when it names this graph.
    const RenderTargetSlot& slot0 = GraphicsState.draw.slots[0];
    const bool named = slot0.target == target->header.handle;
    const OrigImage* orig = target->origImage;
    texture = objects->texture;
    level = named ? slot0.mip : 0;
    view = Graphics_D3D11_TileTargetView(orig, &orig->tiles[0], named ? slot0.surface : 0, level);
    depthFor = target;
    slotGraph = target;
    if (view == nullptr) return -1;
  } else if (target != nullptr) {
    return -1;
  } else if (D3D11SubBackBufferState.texture != nullptr) {
    texture = Graphics_D3D11_SubBackBufferDrawTexture();
    view = D3D11SubBackBufferState.targetView;
  } else {
    const D3D11OutputWindow& main = D3D11OutputWindows[D3D11MainOutputWindow];
    texture = main.backBuffer;
    view = main.backBufferTargetView;
  }
  // A target of another size than the depth buffer still bound is stored but not bound yet: the
  // depth buffer that goes with it comes next and binds both.
  Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0);
  // Slot 0 now holds this graph (or a screen): binding that slot anew resolves what it drew.
  RecordSlotGraph(0, slotGraph);
  return Graphics_D3D11_BindTargetGraphDepth(depthFor, level);
}

int Graphics_D3D11_SetRenderTargetSlot(int slot, int handle, int face, int mip) {
  if (D3D11Api.device == nullptr || !GraphicsState.shadersAvailable) return -1;
  if (slot < 0 || slot >= kD3D11RenderTargetSlots) return -1;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  Graphics_D3D11_DrawState_DropTexture();
  // The front end has already written the new handle into its record: the graph the slot held
  // is remembered here.
  // A binding refused below leaves the slot, and so this record, as they were.
  const int held = g_SlotGraphs[slot];
  if (held != -1 && Gfx_IsGraphValid(held)) {
    const GraphEntry* entry = Gfx_FindGraphEntry(held, 0);
    if (entry != nullptr && entry->origImage == g_SlotImages[slot]) Graphics_D3D11_ResolveGraph(entry);
  }
  if (Gfx_IsGraphValid(handle)) {
    const GraphEntry* entry = Gfx_FindGraphEntry(handle, 0);
    const Graphics_D3D11_TextureRecord* objects = TargetObjects(entry);
    ID3D11RenderTargetView* view =
        objects != nullptr ? Graphics_D3D11_TileTargetView(entry->origImage, &entry->origImage->tiles[0], face, mip)
                           : nullptr;
    if (view == nullptr) return -1;
    UnbindResourcesOf(objects->texture);
    Graphics_D3D11_StateCache_SetRenderTarget(objects->texture, view, slot);
    RecordSlotGraph(slot, entry);
    if (slot == 0) Gfx_RebindDrawTarget();
    return 0;
  }
  GraphicsState.draw.slots[slot] = {0, 0, 0};
  Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
  RecordSlotGraph(slot, nullptr);
  return 0;
}

void Graphics_D3D11_ForgetSlotImage(const OrigImage* image) {
  for (int slot = 0; slot < kD3D11RenderTargetSlots; ++slot) {
    if (g_SlotImages[slot] == image) RecordSlotGraph(slot, nullptr);
  }
}

// Slot 0 has a new target: the depth buffer that goes with it.
int Graphics_D3D11_RebindDrawTarget() { return Graphics_D3D11_BindDrawTargetDepth(nullptr); }

int Graphics_D3D11_SetProjectionMatrix() {
  float projection[16];
  Gfx_DrawAreaProjection(projection);
  return Graphics_D3D11_StateCache_SetProjectionMatrix(projection);
}

// The viewport and the 2-D viewport matrix take the area; the 3-D projection goes through the
// area's matrix, so a model is cut at the area's edges rather than squeezed into it.
int Graphics_D3D11_SetDrawArea() {
  if (D3D11Api.device == nullptr) return -1;
  if (Graphics_D3D11_SetAreaTransform(GraphicsState.draw.drawArea) < 0) return -1;
  Graphics_D3D11_SetProjectionMatrix();
  GraphicsState.draw.drawAreaRefreshed = 1;
  return 0;
}

int Graphics_D3D11_RefreshDrawTargetKind() {
  const int kind = Gfx_DrawTargetHasAlpha();
  if (kind != GraphicsState.draw.drawTargetKind) {
    GraphicsState.draw.drawTargetKind = kind;
    D3D11Draw.reselect = 1;
    GraphicsState.settingsChanged = 1;
  }
  return 0;
}

}  // namespace VaDed
