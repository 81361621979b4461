// The Direct3D 9 model shaders: the base variant numbers a model draw starts from, and the
// selection that decodes a draw's numbers into the shaders of the base archive, made on first use.
#pragma once

namespace VaDed {

// The four base numbers VA, VB, VC, VD from the lighting, fog and shadow-map state.
void Graphics_D3D9_ModelShaderBaseNumbers(int* va, int* vb, int* vc, int* vd);
// Binds the model vertex shader of `vertex` and the pixel shader of `pixel` (each skipped when
// below 0, leaving the user's shader bound), or the many-light pair of `litVertex` and `litPixel`
// when more than three lights are on or the plain pair does not exist; 0 when shaders are not in
// use or no shader of these numbers exists.
int Graphics_D3D9_SetupModelShaders(int vertex, int litVertex, int pixel, int litPixel);
int Graphics_D3D9_SelectModelShaders(int va, int vc, int vb, int vd);
int Graphics_D3D9_ReleaseModelShaders();

// The names of the archive files a variant number stands for, and the number's entry in the model
// shader tables (one place over the vertex tables, one over the pixel tables); false for a number
// no shader of this back end draws (shadow maps and normal maps lit per vertex, the special
// material types, specular maps of lit toon materials).
bool Graphics_D3D9_ModelVertexShaderName(int vertex, char* name, int size, int* index);
bool Graphics_D3D9_ModelPixelShaderName(int pixel, char* name, int size, int* index);
// The same for the many-light pair, lit per pixel (no shadow maps, no specular maps of toon
// materials).
bool Graphics_D3D9_ModelLitVertexShaderName(int litVertex, char* name, int size, int* index);
bool Graphics_D3D9_ModelLitPixelShaderName(int litPixel, char* name, int size, int* index);

}  // namespace VaDed
