// The Direct3D 11 texture-format table: one DXGI format for every texture-format kind of the
// graphics front end, chosen from the device's format support when the device is set up.
#pragma once
#include <functional>

#include "VdD3D11Api.h"

namespace VaDed {

constexpr int kD3D11TextureFormatCount = 51;

// The formats chosen for the current device; 0 where the device has none for a kind.
extern DXGI_FORMAT D3D11TextureFormats[kD3D11TextureFormatCount];

// Answers the support bits of a format the way CheckFormatSupport does (false: the call failed).
using D3D11FormatProbe = std::function<bool(DXGI_FORMAT format, UINT* support)>;

// Fills `table` from what `probe` reports, logging every choice; `screenBits` is the screen's
// colour depth, which the mask colour buffer follows.
void Graphics_D3D11_BuildTextureFormatTable(const D3D11FormatProbe& probe, int screenBits,
                                            DXGI_FORMAT table[kD3D11TextureFormatCount]);
// The same into D3D11TextureFormats for the device just made.
void Graphics_D3D11_ChooseTextureFormats();
// The log lines of the screen's format and of the depth format chosen for 16, 24 or 32 bits.
void Graphics_D3D11_LogScreenFormat();
void Graphics_D3D11_LogDepthFormat(int bits, const char* name);

// The format a graph texture of `kind` is made in: the table's entry for the kind (0: none).
DXGI_FORMAT Graphics_D3D11_GraphFormatOfKind(int kind);

// The block-compressed format that holds images of an image kind as they are (1 DXT1, 3 DXT3,
// 5 DXT5, 6 BC7, 7 BC7 sRGB); 0 for every other kind.
DXGI_FORMAT Graphics_D3D11_BlockFormatOfImageKind(int kind);

}  // namespace VaDed
