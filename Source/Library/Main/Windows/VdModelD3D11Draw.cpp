// The Direct3D 11 bodies of model begin draw, mesh draw and end draw. Every list draws through the
// model shaders from the shared (or the model's own) vertex and index buffers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "VdCamera.h"
#include "VdD3D11Draw2DIndexed.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11StateCache.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsMake.h"
#include "VdLight.h"
#include "VdModelBuffers.h"
#include "VdModelD3D11.h"
#include "VdShadowMap.h"

namespace VaDed {

namespace {

bool SelectedD3D11(int list, int wanted) { return wanted == -1 || wanted == list; }

// Double-precision transforms beside a shadow map stay in world space, where the maps' matrices
// take the points; without one the view is folded into them.
int ShadowMapInUse() {
  if (!GraphicsState.doubleMatrices) return 0;
  for (int slot : ShadowMapUse.slots)
    if (slot != 0) return 1;
  return 0;
}

void DrawIndexed(int indexCount, int startIndex, int baseVertex) {
  Graphics_D3D11_StateCache_ApplyPending();
  D3D11Api_Context_DrawIndexed(static_cast<UINT>(indexCount), static_cast<UINT>(startIndex), baseVertex);
  ++GraphicsState.DrawCallCount;
}

// The stored copies of a pack-drawn base, as many to a draw call as the list's buffers hold: each
// copy's matrices go to the bone constants copy after copy (a rigid list one matrix, at the rigid
// offset plus the frame's index; a skinned list one per bone of its list), which the copies'
// vertices name.
void DrawPacked(const ModelFrame* frame, const ModelTriangleList* list, int count, int start, int baseVertex) {
  const ModelEntry* model = frame->model;
  const ModelBaseEntry* base = model->base;
  const bool rigid = list->kind == kModelRigid;
  const int perCopy = rigid ? 1 : list->boneCount;
  if (perCopy < 1 || perCopy > kModelMaxListBones || !model->packMatrices) return;
  // The buffers hold ModelList_PackCopies copies of the list; the bone constants 54 matrices.
  const int chunk = std::min(ModelList_PackCopies(*list), kModelMaxListBones / perCopy);
  const int rigidEntry = base->rigidMatrixOffset + static_cast<int>(frame - model->frames);
  for (int first = 0; first < model->packCopyCount; first += chunk) {
    const int n = std::min(chunk, model->packCopyCount - first);
    for (int c = 0; c < n; ++c)
      for (int b = 0; b < perCopy; ++b) {
        const int entry = (first + c) * base->packMatrixCount + (rigid ? rigidEntry : list->bones[b]);
        Graphics_D3D11_WriteConstants(kD3D11SkinningConstants, 48 * (c * perCopy + b), model->packMatrices[entry],
                                      48);
      }
    DrawIndexed(n * count, start, baseVertex);
  }
}

// One triangle list in the normal pass or the outline pass.
void DrawList(ModelMesh* mesh, int index, bool outline) {
  ModelFrame* frame = mesh->frame;
  ModelEntry* model = frame->model;
  ModelTriangleList* list = &mesh->base->triangleLists[index];
  if (list->kind > kModelFreeWeights || !list->bufferRecord) return;
  const ModelBaseEntry* base = model->base;
  const int kind = list->kind == kModelRigid && base->packDraw ? int{kModelSkin4} : int{list->kind};
  if (!MV1_D3D11_ShaderSetup(mesh, kind, outline ? 1 : 0)) return;
  const ModelBufferRecord* r = list->bufferRecord;
  Graphics_D3D11_StateCache_SetIndexBuffer(static_cast<ID3D11Buffer*>(r->block.indexBuffer), DXGI_FORMAT_R16_UINT);
  const ModelListBuffers* holder = model->listBuffers ? &model->listBuffers[list - base->triangleLists] : nullptr;
  const bool own = holder && holder->vertexBuffer;
  const int baseVertex = own ? 0 : list->startVertex;
  Graphics_D3D11_StateCache_SetVertexBuffer(
      static_cast<ID3D11Buffer*>(own ? holder->vertexBuffer : r->block.vertexBuffer), static_cast<UINT>(r->stride));
  const int count = outline ? list->outlineIndexCount : list->indexCount;
  const int start = outline ? list->outlineStartIndex : list->startIndex;
  // A free-weight list of a pack-drawn base is skinned on the processor like any other.
  if (base->packDraw && list->kind != kModelFreeWeights) {
    DrawPacked(frame, list, count, start, baseVertex);
    return;
  }
  const int shadowMap = ShadowMapInUse();
  const bool doubles = GraphicsState.doubleMatrices != 0;
  if (list->kind == kModelRigid) {
    if (doubles) {
      MV1_D3D11_SetLocalWorldMatrixD(frame->localToWorldD, shadowMap);
    } else {
      MV1_D3D11_SetLocalWorldMatrix(frame->localToWorld, shadowMap);
    }
  } else if (list->kind != kModelFreeWeights) {
    MV1_D3D11_SetBoneMatrices(frame, list, shadowMap);
  } else {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics_D3D11_StateCache_SetWorldMatrix(kIdentity);
    if (MV1_D3D11_SkinVerticesSoftware(model, list, frame, holder) != 0) return;
    DrawIndexed(count, start, baseVertex);
    return;
  }
  DrawIndexed(count, start, baseVertex);
  // The view that the double-precision transforms took in is put back.
  if (doubles && !shadowMap) Graphics_D3D11_StateCache_SetViewMatrix(GraphicsState.draw.viewMatrixF);
}

}  // namespace

int ModelD3D11_BeginDraw(ModelEntry* model) {
  Gfx_FlushBatch();
  Gfx_ApplyLights();
  ModelModule.identityWorld = 0;
  Graphics_D3D11_StateCache_SetZEnable(model->zEnable);
  Graphics_D3D11_StateCache_SetZWriteEnable(model->zWriteEnable);
  Graphics_D3D11_StateCache_SetZFunc(static_cast<D3D11_COMPARISON_FUNC>(model->zFunc));
  Graphics_D3D11_StateCache_SetDepthBias(model->depthBias);
  Gfx_ReapplyFogEnable();
  for (int sampler = 0; sampler < 3; ++sampler) Graphics_D3D11_StateCache_SetMaxAnisotropy(model->maxAnisotropy, sampler);
  Graphics_D3D11_StateCache_SetFillMode(model->wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID);
  GraphicsDrawSettings& d = GraphicsState.draw;
  if (!d.cameraApplied && GraphicsState.hardware && !Gfx_IsSoftwareOnly()) Gfx_Apply3DCamera(0);
  d.worldSet = 0;
  d.cameraApplied = 0;
  // None of the three draw modes: the next 2-D draw sets filter, alpha test and shaders again.
  Graphics_D3D11_StateCache.drawMode = 3;
  D3D11Draw.alphaTestMode = -1;
  D3D11Draw.alphaTestRef = 0;
  D3D11Draw.changed = 1;
  D3D11Draw.reselect = 1;
  D3D11Draw.changed = 1;
  Graphics_D3D11_StateCache_SetMulAlphaColor(model->mulAlpha);
  return 0;
}

void ModelD3D11_DrawMesh(ModelMesh* mesh, int wanted) {
  if (!GfxBackend_IsDeviceReady()) return;
  Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  if (!MV1_D3D11_SetupMaterialState(mesh)) return;
  MV1_D3D11_SetupTextures(mesh);
  ModelMeshBase* mb = mesh->base;
  for (int i = 0; i < mb->triangleListCount; ++i) mb->triangleLists[i].skinnedThisDraw = 0;
  const ModelEntry* model = mesh->frame->model;
  if (!model->skipNormalPass)
    for (int i = 0; i < mb->triangleListCount; ++i)
      if (SelectedD3D11(i, wanted)) DrawList(mesh, i, false);

  const ModelMaterial& m = *mesh->material;
  const int type = mb->material->type;
  if (model->skipOutline[ModelModule.useUserShader ? 1 : 0] || (type != 1 && type != 2) || ShadowMapUse.drawing ||
      !(m.outlineWidth > 1e-6f || m.outlineDotWidth > 1e-6f))
    return;
  MV1_D3D11_SetupOutlineMaterialState(mesh, ModelOutlineWidth(mesh));
  // The outline is drawn in its colour over the plain white texture; a first making of the plain
  // textures that failed gets one more try before the outline goes without it.
  for (int attempt = 0; attempt < 2 && ModelModule.whiteTexture < 0; ++attempt) CreatePlainModelTextures();
  ID3D11ShaderResourceView* white = MV1_D3D11_GetGraphTextureView(ModelModule.whiteTexture);
  Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, &white);
  for (int i = 0; i < mb->triangleListCount; ++i)
    if (SelectedD3D11(i, wanted) && mb->triangleLists[i].outlineIndexCount != 0) DrawList(mesh, i, true);
}

int ModelD3D11_EndDraw() { return Graphics_D3D11_StateCache_SetWorldMatrix(GraphicsState.draw.worldMatrixF); }

}  // namespace VaDed
