// The Direct3D 11 half of the model back end: material, texture and shader set-up of a mesh, the
// transform constants of its triangle lists, and the bodies of the model platform operations.
#pragma once
#include "VdD3D11Api.h"
#include "VdModel.h"

namespace VaDed {

// False when the mesh is invisible; nothing is changed then.
bool MV1_D3D11_SetupMaterialState(ModelMesh* mesh);
void MV1_D3D11_SetupOutlineMaterialState(ModelMesh* mesh, float width);
void MV1_D3D11_SetupTextures(ModelMesh* mesh);
// 1 when the shaders and the input layout of the variant are set; 0 when the variant has no
// shader or a shader cannot be made.
int MV1_D3D11_ShaderSetup(ModelMesh* mesh, int kind, int outline);
void MV1_D3D11_SetLocalWorldMatrix(const float (*matrix)[4], int shadowMap);
// Without a shadow map the view is taken into the matrix in double precision and the view rows
// become identity until the caller puts the front end's view back.
void MV1_D3D11_SetLocalWorldMatrixD(const double (*matrix)[4], int shadowMap);
// In double precision (the front end's matrices are doubles) the bones are taken from the frame's
// double table the same way as MV1_D3D11_SetLocalWorldMatrixD takes its matrix.
void MV1_D3D11_SetBoneMatrices(const ModelFrame* frame, const ModelTriangleList* list, int shadowMap);
// Skins a free-weight list on the processor into its system copy and uploads it, once per mesh
// draw; -1 when the system copy cannot be made.
int MV1_D3D11_SkinVerticesSoftware(ModelEntry* model, ModelTriangleList* list, const ModelFrame* frame,
                                   const ModelListBuffers* holder);

ID3D11ShaderResourceView* MV1_D3D11_GetGraphTextureView(int graph);
ID3D11ShaderResourceView* MV1_D3D11_GetWhiteTextureView();
ID3D11ShaderResourceView* MV1_D3D11_GetModelTextureView(const ModelTexture& texture);

int ModelD3D11_BeginDraw(ModelEntry* model);
void ModelD3D11_DrawMesh(ModelMesh* mesh, int list);
int ModelD3D11_EndDraw();
int ModelD3D11_SetupModelBuffers(ModelEntry* model, int async);
int ModelD3D11_RefreshShapeVertices(ModelEntry* model);

}  // namespace VaDed
