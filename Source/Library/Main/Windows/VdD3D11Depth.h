// The screen's depth buffer on Direct3D 11 with its place in the device-state cache, and the
// volume texture that maps any colour to its full-brightness colour for toon shading.
#pragma once
#include "VdGraphicsMaxBrightness.h"
#include <cstdint>

#include "VdD3D11Api.h"

namespace VaDed {

// Depth formats of a depth kind (0 = 16, 1 = 24, 2 = 32 bits): the texture, a resource view of it
// and the depth-stencil view.
struct D3D11DepthFormats {
  DXGI_FORMAT texture, resourceView, depthView;
};
D3D11DepthFormats Graphics_D3D11_DepthFormatsOfKind(int kind);
// Chooses (and logs) the formats of the three kinds for the device just made.
void Graphics_D3D11_ChooseDepthFormats();

struct D3D11ScreenDepthBuffer {
  ID3D11Texture2D* texture;
  ID3D11DepthStencilView* view;
  int width, height;
  int bitDepth;
};
extern D3D11ScreenDepthBuffer D3D11ScreenDepth;

struct D3D11MaxBrightnessVolumeRecord {
  ID3D11Texture3D* texture;
  ID3D11ShaderResourceView* view;
};
extern D3D11MaxBrightnessVolumeRecord Graphics_D3D11_MaxBrightnessVolume;

// (Re)makes the screen-sized depth buffer, binds it and clears it to 1.0.
int Graphics_D3D11_MakeDepthBuffer();
int Graphics_D3D11_ReleaseDepthBuffer();
// The cache's depth-stencil target: compared as a pair, then the targets bound again with it.
int Graphics_D3D11_StateCache_SetDepthStencil(ID3D11Texture2D* texture, ID3D11DepthStencilView* view);
// Binds the depth buffer that goes with the current draw target (the given view when there is
// one): a shadow map's own; beside a target graph, the record's depth graph when it has the graph's
// size, else the graph's own, else the screen's when the graph has its size, else none; beside a
// screen, the depth graph of the target's size, else the screen's.
int Graphics_D3D11_BindDrawTargetDepth(ID3D11DepthStencilView* overrideView);
// The screen's depth buffer when the bound target has its size, else none: the device binds a
// depth buffer only beside targets of its own size.
int Graphics_D3D11_BindScreenDepthWhereItFits();
struct GraphEntry;
// The same for a target graph given (null for a screen) and the mip level drawn into.
int Graphics_D3D11_BindTargetGraphDepth(const GraphEntry* target, int level);

int Graphics_D3D11_MakeMaxBrightnessVolume();
int Graphics_D3D11_ReleaseMaxBrightnessVolume();

}  // namespace VaDed
