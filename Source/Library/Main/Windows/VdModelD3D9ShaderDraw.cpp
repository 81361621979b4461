// The model-shader half of the Direct3D 9 mesh draw: a triangle list drawn from the shared buffers
// through the model shaders, its world or bone matrices in the vertex constants from c94.
#include <algorithm>
#include <cstring>

#include "VdD3D9Api.h"
#include "VdD3D9ModelShader.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdModelBuffers.h"
#include "VdModelD3D9.h"
#include "VdModelMath.h"
#include "VdShader.h"
#include "VdShadowMap.h"

namespace VaDed {

namespace {

constexpr int kFirstMatrixRegister = 94;
constexpr int kMatrixRegisters = 256 - kFirstMatrixRegister;

void SetMatrices(const float* rows, int matrices) {
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 0, 0, kFirstMatrixRegister, rows,
                                   3 * matrices, 1);
}

// The device works near the camera: with double-precision matrices each matrix is premultiplied
// by the view on the processor. Beside a shadow map they stay in world space, where the maps'
// matrices take the points.
bool ViewInMatrices() {
  if (!GraphicsState.doubleMatrices) return false;
  for (int slot : ShadowMapUse.slots)
    if (slot != 0) return false;
  return true;
}

void ToRows(const double (&m)[3][4], float* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = static_cast<float>(m[r][c]);
}

void WithView(const double* matrix, float* out) {
  const double* v = GraphicsState.draw.viewMatrix;
  double view[3][4], world[3][4], product[3][4];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) view[r][c] = v[c * 4 + r], world[r][c] = matrix[r * 4 + c];
  MatrixMultiplyTransposed3x4D(product, world, view);
  ToRows(product, out);
}

// Matrices of a list into `out` (12 floats each): the frame's for a rigid list, else its bones'.
int ListMatrices(const ModelFrame* frame, const ModelTriangleList* list, float* out) {
  const bool view = ViewInMatrices();
  const int count = list->kind == kModelRigid ? 1 : list->boneCount;
  for (int i = 0; i < count; ++i) {
    float* at = out + 12 * i;
    // With double-precision matrices the double ones place the model, in world space beside a
    // shadow map.
    const bool doubles = GraphicsState.doubleMatrices != 0;
    if (list->kind == kModelRigid) {
      if (view) WithView(&frame->localToWorldD[0][0], at);
      else if (doubles) ToRows(frame->localToWorldD, at);
      else std::memcpy(at, frame->localToWorld, 48);
    } else if (doubles && frame->boneMatricesD) {
      const double* m = frame->boneMatricesD[list->bones[i]];
      if (view) WithView(m, at);
      else
        for (int e = 0; e < 12; ++e) at[e] = static_cast<float>(m[e]);
    } else {
      std::memcpy(at, frame->boneMatrices[list->bones[i]], 48);
    }
  }
  return count;
}

void Draw(int baseVertex, int vertices, int start, int primitives) {
  D3D9Api_Device_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, 0, static_cast<UINT>(vertices),
                                      static_cast<UINT>(start), static_cast<UINT>(primitives));
  ++GraphicsState.DrawCallCount;
}

}  // namespace

bool ModelD3D9_DrawListWithShaders(ModelMesh* mesh, ModelTriangleList* list, const int numbers[4], bool outline,
                                   const std::function<void()>& stages) {
  ModelFrame* frame = mesh->frame;
  ModelEntry* model = frame->model;
  const ModelBaseEntry* base = model->base;
  ModelBufferRecord* r = list->bufferRecord;
  if (!r || !r->block.vertexBuffer || !r->block.indexBuffer || list->kind > kModelSkin8) return false;
  const int kind = list->kind == kModelSkin8 ? 2 : list->kind == kModelSkin4 || base->packDraw ? 1 : 0;
  const int perCopy = list->kind == kModelRigid ? 1 : list->boneCount;
  if (perCopy < 1 || perCopy * 3 > kMatrixRegisters) return false;
  int va = numbers[0], vc = numbers[2], vb = numbers[1], vd = numbers[3];
  if (outline) vc = vb = vd = 0;
  va += 320 * kind;
  vc += 8 * kind;
  // The user's own shaders stand in for the model's: a number whose shader the user supplies
  // selects none, while the declaration still follows the list's layout.
  int selectVa = va, selectVb = vb;
  if (ModelModule.useUserShader) {
    if (UserShaders.userVertexShader > 0) {
      if (Graphics_D3D9_StateCache_SetVertexShaderHandle(UserShaders.userVertexShader) < 0) return false;
      selectVa = -1;
    }
    if (UserShaders.userPixelShader > 0) {
      if (Graphics_D3D9_StateCache_SetPixelShaderHandle(UserShaders.userPixelShader) < 0) return false;
      selectVb = -1;
    }
  }
  if (!Graphics_D3D9_SelectModelShaders(selectVa, vc, selectVb, vd)) return false;
  if (Graphics_D3D9_StateCache_SetVertexDeclarationByKind(va / 160 % 2, va / 320 % 3, outline ? 1 : 2) != 0)
    return false;
  stages();
  const ModelListBuffers* holder =
      model->listBuffers ? &model->listBuffers[list - base->triangleLists] : nullptr;
  const bool own = holder && holder->vertexBuffer;
  const int baseVertex = own ? 0 : list->startVertex;
  Graphics_D3D9_StateCache_SetVertexBuffer(
      static_cast<IDirect3DVertexBuffer9*>(own ? holder->vertexBuffer : r->block.vertexBuffer),
      static_cast<UINT>(r->stride));
  Graphics_D3D9_StateCache_SetIndexBuffer(static_cast<IDirect3DIndexBuffer9*>(r->block.indexBuffer));
  const int count = outline ? list->outlineIndexCount : list->indexCount;
  const int start = outline ? list->outlineStartIndex : list->startIndex;
  float rows[12 * kModelMaxListBones];
  if (base->packDraw) {
    if (!model->packMatrices) return true;
    const int chunk = std::min(ModelList_PackCopies(*list), kMatrixRegisters / (3 * perCopy));
    const int rigidEntry = base->rigidMatrixOffset + static_cast<int>(frame - model->frames);
    for (int first = 0; first < model->packCopyCount; first += chunk) {
      const int n = std::min(chunk, model->packCopyCount - first);
      for (int c = 0; c < n; ++c)
        for (int b = 0; b < perCopy; ++b) {
          const int entry = (first + c) * base->packMatrixCount + (list->kind == kModelRigid ? rigidEntry : list->bones[b]);
          std::memcpy(rows + 12 * (c * perCopy + b), model->packMatrices[entry], 48);
        }
      SetMatrices(rows, n * perCopy);
      Draw(baseVertex, n * list->vertexCount, start, n * (count / 3));
    }
    return true;
  }
  const bool view = ViewInMatrices();
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  SetMatrices(rows, ListMatrices(frame, list, rows));
  if (view) Graphics_D3D9_StateCache_SetViewMatrix(kIdentity);
  Draw(baseVertex, list->vertexCount, start, count / 3);
  if (view) Graphics_D3D9_StateCache_SetViewMatrix(GraphicsState.draw.viewMatrixF);
  return true;
}

}  // namespace VaDed
