// Direct3D 11 model materials: colours, blending and culling of one mesh and of its outline pass,
// its texture views and samplers, and the transform constants of its triangle lists.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "VdD3D11Depth.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11ShadowMap.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsDrawSettingsExtra.h"
#include "VdModelD3D11.h"
#include "VdModelD3D9.h"
#include "VdModelMath.h"
#include "VdShader.h"
#include "VdShadowMap.h"

namespace VaDed {

namespace {

constexpr int kViewSlots = 16;
constexpr int kMeshViewCount = 11;
// Direct3D 11 filter codes by a texture's filter mode.
constexpr D3D11_FILTER kD3D11FilterTable[3] = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                          D3D11_FILTER_ANISOTROPIC};

int BlendModeOf(const ModelMesh* mesh) { return mesh->blendMode != -1 ? mesh->blendMode : mesh->material->blendMode; }
int BlendParamOf(const ModelMesh* mesh) {
  return mesh->blendParam != -1 ? mesh->blendParam : mesh->material->blendParam;
}

// Factor colour, additive colour and blend: shared by the normal and the outline pass.
void SetFactorAddAndBlend(const ModelMesh* mesh) {
  const float factor[4] = {1, 1, 1, static_cast<float>(BlendParamOf(mesh)) * mesh->effective.opacity / 255.0f};
  Graphics_D3D11_StateCache_SetFactorColor(factor);
  const ModelMaterial& m = *mesh->material;
  Gfx_SetDrawAddColor(m.addColor[0], m.addColor[1], m.addColor[2]);
  // Into a shadow map a point's depth replaces what is there: nothing is blended.
  const int mode = ModelModule.specialDrawMode == 1 || ShadowMapUse.drawing ? 0 : BlendModeOf(mesh);
  const bool premultiplied = mesh->frame->model->premultiplied != 0;
  // The setting as the front end holds it now: the 2-D draw's copy is brought up to date only by
  // the next 2-D draw.
  const int keep = GraphicsDrawExtra.keepDestAlpha;
  int code = -1, keepAlpha = keep;
  switch (mode) {
    case 0:
    case 4:
    case 10:
    case 11:
    case 14:
      code = mode;
      keepAlpha = ModelModule.specialDrawMode != 1 && keep ? 1 : 0;
      break;
    case 1:
      code = premultiplied ? 17 : 1;
      break;
    case 2:
      code = premultiplied ? 18 : 2;
      break;
    case 3:
      code = 16;
      break;
    default:
      return;
  }
  static const int kPlain[7] = {0, 1, 0, 0, 1, 0, 0};
  Graphics_D3D11_StateCache_SetBlendMode(code, kPlain, keepAlpha);
}

void SetSampler(int slot, int u, int v, int w, D3D11_FILTER filter) {
  Graphics_D3D11_StateCache_SetTextureAddressUVW(static_cast<D3D11_TEXTURE_ADDRESS_MODE>(u),
                                                 static_cast<D3D11_TEXTURE_ADDRESS_MODE>(v),
                                                 static_cast<D3D11_TEXTURE_ADDRESS_MODE>(w), slot);
  Graphics_D3D11_StateCache_SetSamplerFilter(filter, slot);
}

// The view of a model texture entry with its addressing and filter on the slot.
ID3D11ShaderResourceView* EntryView(const ModelTexture& t, int slot) {
  SetSampler(slot, t.addressU, t.addressV, D3D11_TEXTURE_ADDRESS_CLAMP,
             kD3D11FilterTable[t.filter >= 0 && t.filter <= 2 ? t.filter : 0]);
  return MV1_D3D11_GetModelTextureView(t);
}

// A default ramp (-1 the four steps, -2 the grey ramp) on a gradation slot. The ramps are read
// clamped: at a coordinate of 1 a wrapping sampler would reach back to the ramp's dark end.
ID3D11ShaderResourceView* DefaultRampView(int kind, int slot) {
  SetSampler(slot, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
             D3D11_FILTER_MIN_MAG_MIP_LINEAR);
  return MV1_D3D11_GetGraphTextureView(GetDefaultRampTexture(kind));
}

const ModelTexture& MeshTexture(const ModelMesh* mesh, int index) { return mesh->frame->model->textures[index]; }

void WriteRows(D3D11BaseConstantBuffer which, int offset, const float (*m)[4]) {
  Graphics_D3D11_WriteConstants(which, offset, m, sizeof(float) * 12);
}

// A double 3 x 4 matrix into the constants: as it is beside a shadow map, else followed by the
// front end's view (its transposed first three columns) so that the device works near the camera
// in single precision.
void WriteRowsD(D3D11BaseConstantBuffer which, int offset, const double (*m)[4], int shadowMap) {
  double product[3][4];
  if (!shadowMap) {
    const double* v = GraphicsState.draw.viewMatrix;
    double view[3][4];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) view[r][c] = v[c * 4 + r];
    m = MatrixMultiplyTransposed3x4D(product, m, view);
  }
  float rows[3][4];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) rows[r][c] = static_cast<float>(m[r][c]);
  WriteRows(which, offset, rows);
}

// Identity in the view rows alone: the lights keep their places in the camera's space, where the
// premultiplied transforms put the vertices.
void IdentityViewRows() {
  static const float kRows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  WriteRows(kD3D11VertexBaseConstants, kD3D11ViewRowsOffset, kRows);
}

// The user's shader textures over the mesh's own views, with the front end's addressing of each
// slot and the filter of its draw mode; answers the view count to bind.
int UserShaderTextures(ID3D11ShaderResourceView* views[kViewSlots]) {
  int count = kMeshViewCount;
  const GraphicsDrawSettings& draw = GraphicsState.draw;
  const D3D11_FILTER filter = kD3D11FilterTable[draw.drawMode >= 0 && draw.drawMode <= 2 ? draw.drawMode : 0];
  for (int slot = 0; slot < kViewSlots; ++slot) {
    const int handle = UserShaders.textures[slot];
    if (handle == 0) continue;
    // A user shader may sample a shadow map as well as a graph: the map's depth view.
    ID3D11ShaderResourceView* view = MV1_D3D11_GetGraphTextureView(handle);
    if (view == nullptr) {
      const ShadowMapEntry* map = Gfx_FindShadowMap(handle);
      view = map ? map->d3d11.view : nullptr;
    }
    if (view == nullptr) continue;
    views[slot] = view;
    SetSampler(slot, draw.textureAddressU[slot], draw.textureAddressV[slot], draw.textureAddressW[slot], filter);
    count = std::max(count, slot + 1);
  }
  return count;
}

}  // namespace

ID3D11ShaderResourceView* MV1_D3D11_GetGraphTextureView(int graph) {
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (!entry || !entry->origImage || entry->origImage->tileCount < 1) return nullptr;
  return D3D11Tile(&entry->origImage->tiles[0])->resourceView;
}

ID3D11ShaderResourceView* MV1_D3D11_GetWhiteTextureView() {
  if (ModelModule.whiteTexture < 0) CreatePlainModelTextures();
  return MV1_D3D11_GetGraphTextureView(ModelModule.whiteTexture);
}

ID3D11ShaderResourceView* MV1_D3D11_GetModelTextureView(const ModelTexture& texture) {
  return MV1_D3D11_GetGraphTextureView(ModelTexture_ResolveGraph(texture));
}

bool MV1_D3D11_SetupMaterialState(ModelMesh* mesh) {
  float c[16];
  if (!ModelMesh_MaterialColours(mesh, c)) return false;
  const ModelMaterial& m = *mesh->material;
  Graphics_D3D11_StateCache_SetAmbient(m.ambientLight);
  D3D11MaterialRecord material{};
  std::memcpy(&material, c, sizeof c);
  material.power = m.power;
  D3D11Draw.changed = 1;
  // The device now holds this material: the front end sends its own again at its next lit draw.
  GraphicsState.draw.materialChanged = 1;
  Graphics_D3D11_StateCache_SetMaterial(material);
  // A shadow map keeps the faces nearest the light, back faces as much as front ones.
  Graphics_D3D11_StateCache_SetCullMode(ShadowMapUse.drawing ? 0 : mesh->base->cullMode);
  SetFactorAddAndBlend(mesh);
  const int specular = mesh->base->useVertexSpecular || c[8] > 1e-5f || c[9] > 1e-5f || c[10] > 1e-5f ? 1 : 0;
  Graphics_D3D11_StateCache_SetSpecularEnable(specular);
  Graphics_D3D11_StateCache_SetDiffuseSource(mesh->base->useVertexDiffuse ? 1 : 0);
  Graphics_D3D11_StateCache_SetSpecularSource(mesh->base->useVertexSpecular ? 1 : 0);
  return true;
}

void MV1_D3D11_SetupOutlineMaterialState(ModelMesh* mesh, float width) {
  const ModelMaterial& m = *mesh->material;
  D3D11MaterialRecord material{};
  std::memcpy(material.diffuse, m.outlineColor, sizeof(float) * 3);
  material.diffuse[3] = 1.0f;
  D3D11Draw.changed = 1;
  // The device now holds this material: the front end sends its own again at its next lit draw.
  GraphicsState.draw.materialChanged = 1;
  Graphics_D3D11_StateCache_SetMaterial(material);
  Graphics_D3D11_StateCache_SetModelVertexParam(width);
  Graphics_D3D11_StateCache_SetCullMode(2);
  SetFactorAddAndBlend(mesh);
  Graphics_D3D11_StateCache_SetSpecularEnable(0);
}

void MV1_D3D11_SetupTextures(ModelMesh* mesh) {
  ID3D11ShaderResourceView* views[kViewSlots] = {};
  const ModelMaterial& m = *mesh->material;
  const ModelFrame& frame = *mesh->frame;
  const ModelTexture* first = m.diffuseLayerCount > 0 ? &MeshTexture(mesh, m.firstLayerTexture) : nullptr;
  const bool scaled = first && (std::abs(first->scaleU - 1.0f) > 1e-4f || std::abs(first->scaleV - 1.0f) > 1e-4f);
  // The front end sends its own transform again at its next draw once the mesh's has replaced it.
  GraphicsDrawSettings& draw = GraphicsState.draw;
  if (!frame.textureTransformSet && !scaled) {
    Graphics_D3D11_StateCache_SetTexAddressTransform(0, nullptr);
    if (draw.texAddressTransformUse) draw.texAddressTransformApplied = 0;
  } else {
    draw.texAddressTransformApplied = 0;
    float transform[16];
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(transform, frame.textureTransformSet ? frame.textureTransform : kIdentity, sizeof transform);
    if (scaled) {
      transform[0] *= first->scaleU;
      transform[5] *= first->scaleV;
    }
    Graphics_D3D11_StateCache_SetTexAddressTransform(1, transform);
  }
  views[0] = first ? EntryView(*first, 0) : MV1_D3D11_GetWhiteTextureView();
  const ModelMaterialBase& mb = *mesh->base->material;
  if (mb.normalMapCount > 0) views[1] = EntryView(MeshTexture(mesh, mb.firstNormalMap), 1);
  views[2] = m.specularMapCount > 0 ? EntryView(MeshTexture(mesh, m.firstSpecularMap), 2) : MV1_D3D11_GetWhiteTextureView();
  const int type = mb.type;
  if (type == 1 || type == 2) {
    if (m.diffuseGradation >= 0) {
      views[3] = EntryView(MeshTexture(mesh, m.diffuseGradation), 3);
    } else {
      views[3] = type == 1 ? DefaultRampView(m.diffuseGradation, 3) : MV1_D3D11_GetWhiteTextureView();
    }
    views[4] = m.specularGradation >= 0 ? EntryView(MeshTexture(mesh, m.specularGradation), 4)
                                        : DefaultRampView(m.specularGradation, 4);
    if (m.sphereMap >= 0) {
      const ModelTexture& t = MeshTexture(mesh, m.sphereMap);
      SetSampler(5, t.addressU, t.addressV, D3D11_TEXTURE_ADDRESS_CLAMP,
                 kD3D11FilterTable[t.filter >= 0 && t.filter <= 2 ? t.filter : 0]);
      views[5] = MV1_D3D11_GetGraphTextureView(ModelTexture_ResolveSphereGraph(t, m.sphereMode));
    }
    SetSampler(6, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
               D3D11_FILTER_MIN_MAG_MIP_LINEAR);
    views[6] = Graphics_D3D11_MaxBrightnessVolume.view;
  }
  if (m.diffuseLayerCount > 1) views[7] = EntryView(MeshTexture(mesh, m.secondLayerTexture), 7);
  for (int k = 0; k < kShadowMapSlots; ++k) {
    if (ShadowMapUse.slots[k] <= 0) continue;
    const ShadowMapEntry* map = Gfx_FindShadowMap(ShadowMapUse.slots[k]);
    views[kD3D11ShadowMapFirstResource + k] = map ? map->d3d11.view : nullptr;
    SetSampler(kD3D11ShadowMapFirstResource + k, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
               D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_FILTER_MIN_MAG_MIP_LINEAR);
  }
  const int count = ModelModule.useUserShader ? UserShaderTextures(views) : kMeshViewCount;
  Graphics_D3D11_StateCache_SetPSShaderResources(0, count, views);
}

void MV1_D3D11_SetLocalWorldMatrix(const float (*matrix)[4], int) {
  WriteRows(kD3D11VertexBaseConstants, kD3D11WorldRowsOffset, matrix);
}

void MV1_D3D11_SetLocalWorldMatrixD(const double (*matrix)[4], int shadowMap) {
  WriteRowsD(kD3D11VertexBaseConstants, kD3D11WorldRowsOffset, matrix, shadowMap);
  if (!shadowMap) IdentityViewRows();
}

void MV1_D3D11_SetBoneMatrices(const ModelFrame* frame, const ModelTriangleList* list, int shadowMap) {
  const int count = std::min(list->boneCount, kModelMaxListBones);
  if (GraphicsState.doubleMatrices) {
    for (int i = 0; i < count; ++i)
      WriteRowsD(kD3D11SkinningConstants, 48 * i,
                 reinterpret_cast<const double(*)[4]>(frame->boneMatricesD[list->bones[i]]), shadowMap);
    if (!shadowMap) IdentityViewRows();
    return;
  }
  for (int i = 0; i < count; ++i)
    WriteRows(kD3D11SkinningConstants, 48 * i, reinterpret_cast<const float(*)[4]>(frame->boneMatrices[list->bones[i]]));
}

}  // namespace VaDed
