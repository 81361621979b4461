// The immediate indexed draw of the Direct3D 11 back end and vertex shaders from code lists.
#pragma once
#include "VdD3D11Api.h"
#include "VdD3D11Shader.h"

namespace VaDed {

// VERTEX_NOTEX_2D, VERTEX2D, VERTEX_BLENDTEX_2D, VERTEX_NOTEX_3D, VERTEX_3D, VERTEX3D, VERTEX3DSHADER.
constexpr int kD3D11VertexKinds = 7;
constexpr int kD3D11Vertex3DKind = 5;  // VERTEX3D

int Graphics_D3D11_CommonIndexBuffer_Grow(UINT bytes);
// The index buffer binding, sent only when it changes; a buffer about to be released is forgotten
// first, so a new buffer at the same address is bound again.
int Graphics_D3D11_StateCache_SetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format);
void Graphics_D3D11_StateCache_ForgetIndexBuffer(ID3D11Buffer* buffer);
int Graphics_D3D11_CommonIndexBuffer_Release();
// Draws the vertices of one kind through the common vertex and index buffers at once, one draw
// call. An index format other than R32_UINT and R16_UINT copies no index bytes. With
// useVertexShader a VERTEX3D draw takes the standard 3-D shaders (-1 when they cannot be set up),
// any other kind its plain vertex shader. -1 also when a buffer cannot be filled. A draw of no
// indices is a draw call once both buffers exist; before, and for indices without vertex bytes or
// in a format of neither size, nothing is drawn and the answer is 0.
int Graphics_D3D11_CommonBuffer_DrawIndexed(int kind, D3D11_PRIMITIVE_TOPOLOGY topology, const void* vertices,
                                            int vertexCount, const void* indices, int indexCount,
                                            DXGI_FORMAT indexFormat, int useVertexShader);
// Makes one vertex shader per entry; the first rejected entry stops with -1 and leaves its slot empty.
int Graphics_D3D11_CreateVertexShaderList(const D3D11ShaderCode* list, ID3D11VertexShader** out, int count);

}  // namespace VaDed
