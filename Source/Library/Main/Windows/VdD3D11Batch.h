// The vertex batch of the 2-D draws: one 64 KB dynamic vertex buffer kept mapped, drawn with one
// call when the topology or the room changes and before any state changes.
#pragma once
#include <cstdint>

#include "VdD3D11Api.h"

namespace VaDed {

// Batch columns: the 2-D vertex kind the queued vertices have.
constexpr int kD3D11ColumnNoTex = 0;   // VERTEX_NOTEX_2D, 20 bytes
constexpr int kD3D11ColumnTex = 1;     // VERTEX2D, 28 bytes
constexpr int kD3D11ColumnBlend = 2;   // VERTEX_BLENDTEX_2D, 40 bytes
constexpr int kD3D11BatchBytes = 65536;

// One vertex kind of the whole system (0 to 6): its base vertex shader's name, its stride and its
// input elements, ended by an element without a semantic name.
struct D3D11VertexKind {
  const char* shaderName;
  UINT stride;
  D3D11_INPUT_ELEMENT_DESC elements[11];
};
constexpr int kD3D11VertexKindCount = 7;
extern const D3D11VertexKind VertexKindTable[kD3D11VertexKindCount];
// The number of input elements of a kind.
UINT Graphics_D3D11_VertexKindElementCount(int kind);

struct D3D11VertexBatch {
  uint8_t* mapped;
  uint8_t* write;
  ID3D11Buffer* buffer;
  int count;
  int column;
  D3D11_PRIMITIVE_TOPOLOGY topology;
  uint32_t drawColor;  // blue, green, red, alpha bytes
  int skipDraw;
};

extern D3D11VertexBatch Graphics_D3D11_VertexBatch;

int Graphics_D3D11_VertexBatch_CreateBuffer();
int Graphics_D3D11_VertexBatch_ReleaseBuffer();
// Makes room for n vertices of the current column and topology; returns where they go.
uint8_t* Graphics_D3D11_VertexBatch_Reserve(int n, D3D11_PRIMITIVE_TOPOLOGY topology);
void Graphics_D3D11_VertexBatch_Commit(int n);
int Graphics_D3D11_FlushVertexBatch(int onMainThread);
// The vertex colour of the front end's brightness and blend parameter (alpha 255 in blend mode 0).
uint32_t Graphics_D3D11_PackDrawColor();

}  // namespace VaDed
