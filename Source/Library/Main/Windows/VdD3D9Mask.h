// The Direct3D 9 half of masking: the mask image texture (the mask bytes as alpha), the mask
// screen texture drawing goes into while masking is on, and the combine that copies the work back
// to the real target where the mask is 0.
#pragma once
#include <windows.h>
#include <d3d9.h>

namespace VaDed {

struct D3D9MaskRecord {
  IDirect3DTexture9* imageTexture;
  IDirect3DTexture9* screenTexture;
  IDirect3DSurface9* screenSurface;
  IDirect3DTexture9* oldImageTexture;
  IDirect3DTexture9* oldScreenTexture;
  IDirect3DSurface9* oldScreenSurface;
  int textureWidth, textureHeight;  // powers of two
  int imageFormat;                  // D3DFORMAT of the image texture
  IDirect3DSurface9* realTarget;    // remembered by the begin step
  IDirect3DSurface9* rememberedScreen;
};
extern D3D9MaskRecord Graphics_D3D9_Mask;

// The target drawing through the mask lands in, and the bindings of the mask screen or of that
// target to slot 0 with the depth surface that goes with each.
IDirect3DSurface9* Graphics_D3D9_MaskRealTarget();
void Graphics_D3D9_MaskBindScreen();
void Graphics_D3D9_MaskBindRealTarget(IDirect3DSurface9* target);
// The depth surface drawing into the mask screen tests against: the screen's.
IDirect3DSurface9* Graphics_D3D9_MaskScreenDepth();
int Graphics_D3D9_MaskKeepOldTextures();
int Graphics_D3D9_MaskCreateTextures(int width, int height);
int Graphics_D3D9_MaskFinishCreate(int oldWidth, int oldHeight);
int Graphics_D3D9_MaskBeginDraw(int left, int top, int right, int bottom);
int Graphics_D3D9_MaskEndDraw(int left, int top, int right, int bottom);
int Graphics_D3D9_MaskFill(int flag);
int Graphics_D3D9_MaskReleaseTextures();
int Graphics_D3D9_MaskSetEnable();
int Graphics_D3D9_MaskUpdateTexture(int left, int top, int right, int bottom);

}  // namespace VaDed
