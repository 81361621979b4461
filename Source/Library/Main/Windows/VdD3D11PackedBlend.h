// Adding and subtracting as the software renderer does. It adds and subtracts packed pixels with
// fixed masks (green and red keep no lowest bit of their own, a channel's carry or borrow lands in
// the next channel's lowest bit, the term is truncated), which no blend stage computes: these
// draws run a pixel shader that reads a copy of the rectangle they cover.
#pragma once
#include <cstdint>

#include "VdD3D11Api.h"

namespace VaDed {

// The pixel shader that adds (blend mode 2) or subtracts (16) this way, or null where the draw
// keeps the blend stage: another mode, or a render target the copy cannot take (multisampled, of
// several levels or layers, or not of 8-bit channels).
ID3D11PixelShader* Graphics_D3D11_PackedBlendShader(int mode, bool textured);
// The pixel shader that draws a wipe through a blend graph with the software renderer's
// arithmetic (blend mode 1, as a wipe draws, inverting, 10, multiplying the mix, 11, adding, 2,
// subtracting, 16, or multiplying, 4), by the texture's colour and alpha ignored, whether
// multiplying skips texels of alpha 0 (a colour key's, or any in a stretched draw; else it blackens
// by a texture's own alpha of 0) and whether the texture's alpha weighs every texel (a texture with
// alpha drawn without transparency, which skips none); null where the draw keeps the blend stage
// (the other modes, or a target the copy cannot take).
ID3D11PixelShader* Graphics_D3D11_WipeBlendShader(int mode, int ignoreColor, int ignoreAlpha, bool skipsClear = false,
                                                  bool wholeAlpha = false);
// Whether a shader is one of those of adding, subtracting or wiping: while one is bound the blend state writes the colour as it
// comes and blends the alpha as the mode does, and each draw copies its rectangle first.
bool Graphics_D3D11_IsPackedBlendShader(const ID3D11PixelShader* shader);
// Before a draw of `count` vertices of `stride` bytes (position first): copies the rectangle they
// cover from the render target to the destination copy and binds it on texture slot 1 (2 for a
// wipe, whose blend graph is on slot 1).
int Graphics_D3D11_PackedBlend_CopyDestination(const uint8_t* vertices, int count, int stride);
int Graphics_D3D11_PackedBlend_Release();

}  // namespace VaDed
