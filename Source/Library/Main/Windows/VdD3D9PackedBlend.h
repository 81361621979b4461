// Adding and subtracting as the software renderer does, on Direct3D 9. It adds and subtracts
// packed pixels with fixed masks (green and red keep no lowest bit of their own, a channel's carry
// or borrow lands in the next channel's lowest bit, the term is truncated), which no blend stage
// computes: these draws run a pixel shader that reads a copy of the rectangle they cover.
#pragma once
#include <windows.h>
#include <d3d9.h>

namespace VaDed {

// The copy is read on this stage (a wipe's on the next, after the blend texture and the graph's);
// its shader constant holds one over the copy's width and height.
constexpr int kD3D9PackedCopyStage = 1;
constexpr int kD3D9WipeCopyStage = 2;
constexpr int kD3D9PackedCopyConstant = 24;

// The pixel shader that adds (blend mode 2) or subtracts (16) this way, or null where the draw
// keeps the blend stage: another mode, a device without the shaders or without the copy, or a
// render target the copy cannot take (multisampled, or not of 8-bit channels).
IDirect3DPixelShader9* Graphics_D3D9_PackedBlendShader(int mode, int textured, int ignoreColor,
                                                       int ignoreTextureAlpha);
// The wipe's pixel shader that mixes on the copy in its blend mode (0, 1, 2, 3, 4, 10 or 11), or
// null where the wipe keeps the blend stage, as above.
IDirect3DPixelShader9* Graphics_D3D9_WipeBlendShader(int mode, int ignoreColor, int ignoreTextureAlpha);
// Whether a shader is one of those: while one is bound each draw copies its rectangle first and
// goes to the device alone.
bool Graphics_D3D9_IsPackedBlendShader(const IDirect3DPixelShader9* shader);
bool Graphics_D3D9_PackedBlendBound();
// Before a draw of `count` pretransformed vertices of `stride` bytes (position first): copies the
// rectangle they cover from the render target to the destination copy and binds the copy. The
// scene is open again afterwards if it was before.
int Graphics_D3D9_PackedBlend_CopyDestination(const void* vertices, int count, int stride);
void Graphics_D3D9_PackedBlend_Release();

}  // namespace VaDed
