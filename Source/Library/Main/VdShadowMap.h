// Shadow maps: a depth picture of the scene seen from a light, drawn into like a screen and read
// by the 3-D shaders through the three shadow-map slots. The record is the front end's; the
// device objects in it belong to whichever Direct3D back end runs.
#pragma once
#include "VdHandle.h"

struct ID3D11Texture2D;
struct ID3D11ShaderResourceView;
struct ID3D11RenderTargetView;
struct ID3D11DepthStencilView;
struct IDirect3DTexture9;
struct IDirect3DSurface9;

namespace VaDed {

constexpr int kShadowMapSlots = 3;
// Texture-format indexes of the colour part: 16-bit integer, or 16-bit float with the format flag.
constexpr int kShadowMapIntegerFormat = 42;
constexpr int kShadowMapFloatFormat = 43;

struct ShadowMapD3D11Objects {
  ID3D11Texture2D* texture;
  ID3D11ShaderResourceView* view;
  ID3D11RenderTargetView* targetView;
  ID3D11Texture2D* depthTexture;
  ID3D11DepthStencilView* depthView;
};

struct ShadowMapD3D9Objects {
  IDirect3DTexture9* texture;
  IDirect3DSurface9* surface;  // level 0 of the texture
  IDirect3DSurface9* depthSurface;
};

struct ShadowMapEntry {
  HandleEntryHeader header;
  int width, height;
  int formatFlag;        // 1: the colour part holds floats
  int colorFormatIndex;  // kShadowMapIntegerFormat or kShadowMapFloatFormat, set by the back end
  int depthFormatIndex;  // depth kind: 0, 1, 2 for 16, 24, 32 bits
  float viewProjection[16];  // row order
  float depthAdjust, gradation;
  union {
    ShadowMapD3D11Objects d3d11;
    ShadowMapD3D9Objects d3d9;
  };
};

// What the front end tells the back ends about shadow maps: the handles of the three slots (0 or
// less: empty), how many slots are in use, and whether the draws go into a shadow map.
struct ShadowMapUseState {
  int slots[kShadowMapSlots];
  int useCount;
  int drawing;
};
extern ShadowMapUseState ShadowMapUse;

// The shadow map of a live handle, after its pending load; null for any other handle.
ShadowMapEntry* Gfx_FindShadowMap(int handle);
// The shadow map slot 0 of the draw target holds, or null.
ShadowMapEntry* Gfx_DrawTargetShadowMap();
// The shadow map of use slot s when its handle is valid, else null.
ShadowMapEntry* Gfx_ShadowMapOfSlot(int slot);

// The five shader factors of use slot s: the two depth values of its map (1.0 and 0 for an empty
// slot), then per light 0 to 2 whether that light uses the slot. Each of the first min(enabled, 3)
// lights of a used slot counts only when its bit s is set in `lightSlotMasks` (none: no light).
void Gfx_ShadowSlotFactors(bool used, float depthAdjust, float gradation, int slot, const int* lightSlotMasks,
                           int enabledLights, float out[5]);

// The front end offers no call that makes a shadow map; the library's own code makes one here:
// a handle with its record, and the running back end's device objects. -1 when the device has
// none to give (the handle is gone again then).
int Gfx_MakeShadowMap(int width, int height, int formatFlag, int depthKind);

}  // namespace VaDed
