// The Direct3D 9 half of the model back end: per-mesh material and texture-stage set-up, the
// system-memory vertex copies drawn by the fixed-function pipeline, and the draw bodies.
#pragma once
#include <functional>

#include "VdD3D9Blend.h"
#include "VdModel.h"

namespace VaDed {

// The four model shader variant numbers are adjusted in place; false when the mesh is invisible.
bool MV1_D3D9_SetupMaterialState(int* va, int* vb, int* vc, int* vd, D3D9BlendDesc* desc, ModelMesh* mesh,
                                 int* specular);
void MV1_D3D9_SetupTextureStages(D3D9BlendDesc* desc, ModelMesh* mesh, int shaders, int specular);
void MV1_D3D9_SetupPlainTextureStages(D3D9BlendDesc* desc, ModelMesh* mesh, int shaders);
void MV1_D3D9_SetupOutlineMaterialState(D3D9BlendDesc* desc, ModelMesh* mesh, float width);

bool MV1_D3D9_SetupSoftwareVertices(ModelTriangleList* list);
bool MV1_D3D9_SetupOutlinePositions(ModelTriangleList* list);
// Lights the list's system-memory vertices for the toon stages; `transform` (a row-vector 4 x 4,
// or none) takes them to world space.
void MV1_D3D9_LightVerticesSoftware(ModelTriangleList* list, int renormalise, const float* transform);
// The renormalise flag of the toon lighting of a rigid list drawn by a row-vector world matrix:
// whether a column of its upper 3 x 3 has a squared length below 0.999 or above 1.001.
bool ModelD3D9_WorldRenormalises(const float* world);

// A mesh's material colours scaled by its inherited colour scale, in the device material's order
// (diffuse, ambient, specular, emissive); false when the diffuse alpha leaves the mesh invisible.
// Both back ends light a mesh from these.
bool ModelMesh_MaterialColours(const ModelMesh* mesh, float c[16]);

// The graph a model texture entry stands for, and the same for a sphere map.
int ModelTexture_ResolveGraph(const ModelTexture& texture);
int ModelTexture_ResolveSphereGraph(const ModelTexture& texture, int sphereMode);

// Whether a mesh of the model being drawn has given the fixed stages its frame's texture
// transform, which the end of the draw then switches off again.
extern bool ModelD3D9_FixedStageTransforms;

int ModelD3D9_BeginDraw(ModelEntry* model);
int ModelD3D9_SetupModelBuffers(ModelEntry* model, int async);
int ModelD3D9_RefreshShapeVertices(ModelEntry* model);
void ModelD3D9_DrawMesh(ModelMesh* mesh, int list);
// Puts back the front end's world transform the frames' matrices replaced.
int ModelD3D9_EndDraw();
// Draws a list from the shared buffers through the model shaders of the variant numbers (VA, VB,
// VC, VD; the outline pass takes VA as its outline number), calling `stages` to set up the
// texture stages once the shaders are bound; false when the list is to take the fixed-function
// path (no buffers, a user shader that does not bind, no shader of these numbers). With the
// use-user-shader flag the user's shaders that are set are bound in place of the model's.
bool ModelD3D9_DrawListWithShaders(ModelMesh* mesh, ModelTriangleList* list, const int numbers[4], bool outline,
                                   const std::function<void()>& stages);

}  // namespace VaDed
