// The Direct3D 9 bodies of the model draw: begin draw, and one mesh in its normal and outline
// passes. A list with shared buffers is drawn through the model shaders; the others, and those
// whose shaders do not exist, take the fixed-function path, from system-memory vertices
// transformed on the processor.
#include <cmath>
#include <cstring>

#include "VdCamera.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9ModelShader.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsInternal.h"
#include "VdGraphicsMake.h"
#include "VdLight.h"
#include "VdMask.h"
#include "VdModelBuffers.h"
#include "VdModelD3D9.h"
#include "VdModelMath.h"
#include "VdShadowMap.h"

namespace VaDed {

namespace {

// Rows of a stored 3 x 4 are the columns of the row-vector 4 x 4.
template <typename T>
void ToRowVector4x4(const T m[3][4], float* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i * 4 + j] = j < 3 ? static_cast<float>(m[j][i]) : (i == 3 ? 1.0f : 0.0f);
}

// With double-precision matrices the frame's double matrix is the one that places it; its float
// copy is not kept current.
void ComputeFrameWorld(ModelFrame* frame) {
  if (GraphicsState.doubleMatrices) {
    ToRowVector4x4(frame->localToWorldD, frame->worldF);
    frame->worldFValid = 0;
    return;
  }
  if (frame->worldFValid) return;
  ToRowVector4x4(frame->localToWorld, frame->worldF);
  frame->worldFValid = 1;
}

// The world matrices a rigid list is drawn with on the fixed-function path: the frame's, or for a
// pack-drawn base one per stored copy (none when the model stores none), as the shaders place them.
int RigidWorlds(ModelFrame* frame, int copy, float* out) {
  const ModelEntry* model = frame->model;
  const ModelBaseEntry* base = model->base;
  if (!base->packDraw) {
    if (copy > 0) return 0;
    ComputeFrameWorld(frame);
    std::memcpy(out, frame->worldF, sizeof frame->worldF);
    return 1;
  }
  if (!model->packMatrices || copy >= model->packCopyCount) return 0;
  const int entry = copy * base->packMatrixCount + base->rigidMatrixOffset + static_cast<int>(frame - model->frames);
  ToRowVector4x4(model->packMatrices[entry], out);
  return 1;
}

void SetIdentityWorld() {
  if (ModelModule.identityWorld) return;
  ModelModule.identityWorld = 1;
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Gfx_SetWorldMatrixDirect(kIdentity);
}

void Transform(const float m[3][4], const float* p, float* out, bool translate) {
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + (translate ? m[r][3] : 0.0f);
}

// Positions and normals of a skinned list into its system-memory copy.
void SkinOnProcessor(const ModelFrame* frame, ModelTriangleList* list, const void* source) {
  auto* out = static_cast<uint8_t*>(list->d3d9TransformedVertices);
  for (int i = 0; i < list->vertexCount; ++i, out += list->softwareStride) {
    int matrices[8];
    float weights[8];
    int count = 0;
    const float* position;
    const float* normal;
    // With double-precision matrices the frame's table holds doubles, summed as doubles.
    const bool doubles = GraphicsState.doubleMatrices != 0;
    float m[3][4];
    double md[3][4];
    if (list->kind == kModelFreeWeights) {
      const ModelFreeWeightVertex* v = ModelList_FreeWeightVertex(*list, source, i);
      if (doubles ? !ModelBlendFreeWeights(frame->boneMatricesD, *v, list->maxWeights, md)
                  : !ModelBlendFreeWeights(frame->boneMatrices, *v, list->maxWeights, m))
        continue;
      position = v->position;
      normal = v->normal;
    } else {
      const bool four = list->kind == kModelSkin4;
      const auto* s4 = static_cast<const ModelSkin4Vertex*>(source) + i;
      const auto* s8 = static_cast<const ModelSkin8Vertex*>(source) + i;
      count = four ? 4 : 8;
      const uint8_t* bones = four ? s4->bones : s8->bones;
      const float* w = four ? s4->weights : s8->weights;
      float rest = 1.0f;
      for (int k = 0; k < count; ++k) {
        matrices[k] = list->bones[bones[k]];
        weights[k] = k < count - 1 ? w[k] : rest;
        if (k < count - 1) rest -= w[k];
      }
      position = four ? s4->position : s8->position;
      const ModelMeshVertex* mv = ModelList_MeshVertex(*list, i);
      normal = four ? s4->normal : list->meshBase->normals[mv->normal].normal;
      if (doubles) ModelBlendBones(frame->boneMatricesD, matrices, weights, count, md);
      else ModelBlendBones(frame->boneMatrices, matrices, weights, count, m);
    }
    if (doubles)
      for (int e = 0; e < 12; ++e) m[e / 4][e % 4] = static_cast<float>(md[e / 4][e % 4]);
    Transform(m, position, reinterpret_cast<float*>(out), true);
    Transform(m, normal, reinterpret_cast<float*>(out + 12), false);
  }
}

template <typename T>
bool ColumnsNotUnit(const T* rows, int rowStride) {
  for (int c = 0; c < 3; ++c) {
    T sq = 0;
    for (int r = 0; r < 3; ++r) sq += rows[r * rowStride + c] * rows[r * rowStride + c];
    if (sq < T(0.999) || sq > T(1.001)) return true;
  }
  return false;
}

template <typename T>
bool BonesScale(const T* const* table, const ModelTriangleList* list, int frameMatrices) {
  if (!table) return false;
  if (list->kind == kModelFreeWeights) {
    for (int i = 0; i < frameMatrices; ++i)
      if (table[i] && ColumnsNotUnit(table[i], 4)) return true;
    return false;
  }
  for (int i = 0; i < list->boneCount; ++i)
    if (ColumnsNotUnit(table[list->bones[i]], 4)) return true;
  return false;
}

// Whether the bone matrices a skinned list reads change the length of normals: with
// double-precision matrices a frame may carry only the double table.
bool BonesScale(const ModelFrame* frame, const ModelTriangleList* list, int frameMatrices) {
  return GraphicsState.doubleMatrices ? BonesScale(frame->boneMatricesD, list, frameMatrices)
                                      : BonesScale(frame->boneMatrices, list, frameMatrices);
}

void CountDraw() { ++GraphicsState.DrawCallCount; }

void DrawFromSystemMemory(ModelTriangleList* list, DWORD fvf, const void* vertices, int stride, const uint16_t* indices,
                          int indexCount) {
  Graphics_D3D9_StateCache_ClearVertexShader(0);
  Graphics_D3D9_StateCache_ClearPixelShader(0);
  Graphics_D3D9_StateCache_SetFVF(fvf);
  D3D9Api_Device_DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(list->vertexCount),
                                        static_cast<UINT>(indexCount / 3), indices, D3DFMT_INDEX16, vertices,
                                        static_cast<UINT>(stride));
  // A draw from system memory leaves no stream or index buffer bound.
  Graphics_D3D9_StateCache.vertexBuffer = nullptr;
  Graphics_D3D9_StateCache.indexBuffer = nullptr;
  Graphics_D3D9_StateCache.stride = 0;
  CountDraw();
}

enum StageState { kStagesNone, kStagesShaders, kStagesFixed };

// The model's shaped copy of a list's base vertex data, when its mesh has shapes and the copy exists.
const void* ShapedCopy(const ModelEntry* model, const ModelTriangleList* list) {
  if (!list->meshBase->hasShapes || !model->listBuffers) return nullptr;
  return model->listBuffers[list - model->base->triangleLists].shapedCopy;
}

bool SelectedD3D9(int list, int wanted) { return wanted == -1 || wanted == list; }

}  // namespace

bool ModelD3D9_WorldRenormalises(const float* world) { return ColumnsNotUnit(world, 4); }

bool ModelD3D9_FixedStageTransforms = false;

int ModelD3D9_BeginDraw(ModelEntry* model) {
  ModelD3D9_FixedStageTransforms = false;
  Graphics_D3D9_ShaderConstant_SelectAreas(&Graphics_D3D9_ShaderConstantManager,
                                           ModelModule.useUserShader && GraphicsState.shadersAvailable ? 13 : 5);
  if (GfxInternal::MaskingActive() && !MaskState.deferredEnd) {
    const PixelRect& a = GraphicsState.draw.drawArea;
    Mask_BeginDraw(a.left, a.top, a.right, a.bottom);
    MaskState.deferredEnd = 1;
  }
  Gfx_FlushBatch();
  Gfx_ApplyLights();
  ModelModule.identityWorld = 0;
  Graphics_D3D9_EnsureSceneBegun();
  Graphics_D3D9_StateCache_SetZEnable(model->zEnable);
  Graphics_D3D9_StateCache_SetZWriteEnable(model->zWriteEnable);
  Graphics_D3D9_StateCache_SetZFunc(model->zFunc);
  Graphics_D3D9_StateCache_SetDepthBias(model->depthBias);
  Graphics_D3D9_StateCache_SetShadeMode(D3DSHADE_GOURAUD);
  Gfx_ReapplyFogEnable();
  Graphics_D3D9_BaseConstants_Fog();
  for (int sampler = 0; sampler < 3; ++sampler) Graphics_D3D9_StateCache_SetMaxAnisotropy(model->maxAnisotropy, sampler);
  Graphics_D3D9_StateCache_SetFillMode(model->wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
  GraphicsDrawSettings& d = GraphicsState.draw;
  if (!d.cameraApplied && GraphicsState.hardware && !Gfx_IsSoftwareOnly()) Gfx_Apply3DCamera(0);
  d.worldSet = 0;
  d.cameraApplied = 0;
  // None of the three draw modes: the next ordinary draw sets its filter and alpha test again.
  Graphics_D3D9_StateCache.drawMode = 3;
  Graphics_D3D9_DrawState.alphaTestMode = -1;
  Graphics_D3D9_DrawState.alphaTestRef = 0;
  Graphics_D3D9_DrawState.changed = 1;
  const float constants[4] = {model->mulAlpha ? 1.0f : 0.0f, d.addColorF[0], d.addColorF[1], d.addColorF[2]};
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 3, 0, 22, constants, 1, 1);
  return 0;
}

void ModelD3D9_DrawMesh(ModelMesh* mesh, int wanted) {
  if (!GfxBackend_IsDeviceReady()) return;
  int va = 0, vb = 0, vc = 0, vd = 0;
  Graphics_D3D9_ModelShaderBaseNumbers(&va, &vb, &vc, &vd);
  D3D9BlendDesc desc{};
  int specular = 0;
  if (!MV1_D3D9_SetupMaterialState(&va, &vb, &vc, &vd, &desc, mesh, &specular)) return;
  ModelFrame* frame = mesh->frame;
  ModelEntry* model = frame->model;
  ModelMeshBase* mb = mesh->base;
  const int sets = mb->uvSetCount;
  const DWORD fvf = ModelD3D9_SoftwareVertexFormat(sets + 2);
  const int type = mb->material->type;
  const bool toon = type == 1 || type == 2;

  // The additive colour the material set reaches the model pixel shaders with the flag of the draw.
  const float addColour[4] = {model->mulAlpha ? 1.0f : 0.0f, GraphicsState.draw.addColorF[0],
                              GraphicsState.draw.addColorF[1], GraphicsState.draw.addColorF[2]};
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 3, 0, 22, addColour, 1, 1);
  const int numbers[4] = {va, vb, vc, vd};
  StageState stages = kStagesNone;
  auto shaderStages = [&] {
    if (stages == kStagesShaders) return;
    MV1_D3D9_SetupTextureStages(&desc, mesh, 1, specular);
    stages = kStagesShaders;
  };
  auto fixedStages = [&] {
    if (stages != kStagesFixed) {
      MV1_D3D9_SetupTextureStages(&desc, mesh, 0, specular);
      stages = kStagesFixed;
    }
    Graphics_D3D9_StateCache_ClearVertexShader(0);
    Graphics_D3D9_StateCache_ClearPixelShader(0);
  };
  if (!model->skipNormalPass) {
    for (int i = 0; i < mb->triangleListCount; ++i) {
      if (!SelectedD3D9(i, wanted)) continue;
      ModelTriangleList* list = &mb->triangleLists[i];
      if (list->kind > kModelFreeWeights) continue;
      if (list->kind != kModelFreeWeights && ModelD3D9_DrawListWithShaders(mesh, list, numbers, false, shaderStages))
        continue;
      if (list->kind == kModelRigid) {
        // A rigid list holds positions and normals only, also in a pack-drawn base: it is drawn
        // by its world matrices, never skinned.
        bool arrayMade = false;
        float world[16];
        for (int copy = 0; RigidWorlds(frame, copy, world); ++copy) {
          Gfx_SetWorldMatrixDirect(world);
          ModelModule.identityWorld = 0;
          if (!arrayMade) {
            fixedStages();
            if (!MV1_D3D9_SetupSoftwareVertices(list)) break;
            if (const auto* shaped = static_cast<const ModelRigidVertex*>(ShapedCopy(model, list))) {
              auto* out = static_cast<uint8_t*>(list->d3d9TransformedVertices);
              for (int v = 0; v < list->vertexCount; ++v)
                std::memcpy(out + v * list->softwareStride, shaped[v].position, 12);
            }
            arrayMade = true;
          }
          if (toon) MV1_D3D9_LightVerticesSoftware(list, ModelD3D9_WorldRenormalises(world), world);
          DrawFromSystemMemory(list, fvf, list->d3d9TransformedVertices, list->softwareStride, list->indices,
                               list->indexCount);
        }
        continue;
      }
      fixedStages();
      SetIdentityWorld();
      if (!MV1_D3D9_SetupSoftwareVertices(list)) continue;
      const void* shaped = ShapedCopy(model, list);
      SkinOnProcessor(frame, list, shaped ? shaped : list->vertices);
      if (toon) MV1_D3D9_LightVerticesSoftware(list, BonesScale(frame, list, model->frameMatrixCount), nullptr);
      DrawFromSystemMemory(list, fvf, list->d3d9TransformedVertices, list->softwareStride, list->indices,
                           list->indexCount);
    }
  }

  const ModelMaterial& m = *mesh->material;
  const int skip = model->skipOutline[ModelModule.useUserShader ? 1 : 0];
  if (skip || (type != 1 && type != 2) || ShadowMapUse.drawing ||
      !(m.outlineWidth > 1e-6f || m.outlineDotWidth > 1e-6f)) {
    return;
  }
  const float width = ModelOutlineWidth(mesh);
  MV1_D3D9_SetupOutlineMaterialState(&desc, mesh, width);
  const int fog = Graphics_D3D9_StateCache.fogEnable ? Graphics_D3D9_StateCache.fogVertexMode : 0;
  const int outlineNumbers[4] = {(192 + fog) * 40, 0, 0, 0};
  bool plain = false;
  bool plainShaders = false;
  auto plainShaderStages = [&] {
    if (plainShaders) return;
    MV1_D3D9_SetupPlainTextureStages(&desc, mesh, 1);
    plainShaders = true;
    plain = false;
  };
  for (int i = 0; i < mb->triangleListCount; ++i) {
    if (!SelectedD3D9(i, wanted)) continue;
    ModelTriangleList* list = &mb->triangleLists[i];
    if (list->kind > kModelFreeWeights || list->outlineIndexCount == 0) continue;
    if (list->kind != kModelFreeWeights &&
        ModelD3D9_DrawListWithShaders(mesh, list, outlineNumbers, true, plainShaderStages))
      continue;
    const bool rigid = list->kind == kModelRigid;
    float world[16];
    if (rigid) {
      if (!RigidWorlds(frame, 0, world)) continue;
    } else {
      SetIdentityWorld();
    }
    if (!plain) {
      MV1_D3D9_SetupPlainTextureStages(&desc, mesh, 0);
      plain = true;
      plainShaders = false;
    }
    if (!MV1_D3D9_SetupSoftwareVertices(list) || !MV1_D3D9_SetupOutlinePositions(list)) continue;
    const void* shaped = ShapedCopy(model, list);
    if (!rigid) SkinOnProcessor(frame, list, shaped ? shaped : list->vertices);
    auto* block = static_cast<uint8_t*>(list->d3d9OutlineVertices);
    auto* out = block + ((16 - reinterpret_cast<uintptr_t>(block) % 16) % 16);
    auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int>(v * 255.0f)) & 0xFF; };
    const uint32_t colour = 0xFF000000u | byte(m.outlineColor[0]) << 16 | byte(m.outlineColor[1]) << 8 |
                            byte(m.outlineColor[2]);
    const auto* soft = static_cast<const uint8_t*>(list->d3d9TransformedVertices);
    for (int v = 0; v < list->vertexCount; ++v) {
      const auto* p = reinterpret_cast<const float*>(soft + static_cast<size_t>(v) * list->softwareStride);
      float* o = reinterpret_cast<float*>(out + v * 16);
      for (int k = 0; k < 3; ++k) o[k] = p[k] + p[3 + k] * width;
      std::memcpy(o + 3, &colour, 4);
    }
    if (!rigid) {
      DrawFromSystemMemory(list, D3DFVF_XYZ | D3DFVF_DIFFUSE, out, 16, list->outlineIndices, list->outlineIndexCount);
      continue;
    }
    for (int copy = 0; RigidWorlds(frame, copy, world); ++copy) {
      Gfx_SetWorldMatrixDirect(world);
      ModelModule.identityWorld = 0;
      DrawFromSystemMemory(list, D3DFVF_XYZ | D3DFVF_DIFFUSE, out, 16, list->outlineIndices, list->outlineIndexCount);
    }
  }
  Graphics_D3D9_StateCache_SetLighting(Lights.lightingOff == 0);
}

// The front end's 3-D draws take the device's world transform (and its copy in the vertex
// constants, which the model shaders fill with their own matrices) as the front end's world, and
// transform no texture coordinates: neither the frames' matrices nor their texture transforms
// may stay behind, nor come back at the next camera set-up.
int ModelD3D9_EndDraw() {
  // Only a draw whose fixed stages took a frame's texture transform has one to take back; after
  // the model shaders, a transform the game set on the stages stays as it was.
  if (ModelD3D9_FixedStageTransforms) {
    for (int stage = 0; stage < 4; ++stage) Gfx_SetTexCoordTransform(0, nullptr, stage);
    ModelD3D9_FixedStageTransforms = false;
  }
  return Graphics_D3D9_StateCache_SetWorldMatrix(GraphicsState.draw.worldMatrixF);
}

}  // namespace VaDed
