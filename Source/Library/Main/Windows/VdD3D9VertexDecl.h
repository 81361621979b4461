// The vertex declarations of the Direct3D 9 device: one per vertex-format index (the 2-D kinds,
// the 3-D kinds and the caller's-shader kinds) and one per model vertex layout, made with the
// device and made again after a restore.
#pragma once
#include "VdD3D9Api.h"

namespace VaDed {

constexpr int kD3D9FormatDeclarationCount = 12;
constexpr int kD3D9ModelDeclarationCount = 54;

struct D3D9VertexDeclarationSet {
  IDirect3DVertexDeclaration9* format[kD3D9FormatDeclarationCount];
  // Slot normalMap x 27 + skin x 9 + k: skin 0 none, 1 four bones, 2 eight bones; k extra
  // four-float texture coordinates.
  IDirect3DVertexDeclaration9* model[kD3D9ModelDeclarationCount];
};
extern D3D9VertexDeclarationSet D3D9VertexDeclarations;

// The element list of a format index 0..11 or of a model slot, ended by the end marker; the
// answer is the number of elements before it.
int Graphics_D3D9_FormatDeclElements(int index, D3DVERTEXELEMENT9 (&out)[16]);
int Graphics_D3D9_ModelDeclElements(int normalMap, int skin, int k, D3DVERTEXELEMENT9 (&out)[32]);

// Releases everything first; a failed creation leaves its slot empty. Both answer 0.
int Graphics_D3D9_VertexDecl_CreateAll();
int Graphics_D3D9_VertexDecl_ReleaseAll();

}  // namespace VaDed
