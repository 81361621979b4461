// The Direct3D 11 half of masking: the mask image texture (one byte per pixel, the mask memory as
// it is), the mask screen texture drawing goes into while masking is on, and the combine that
// copies the work back to the real target where the mask is 0.
#pragma once
#include "VdD3D11Api.h"

namespace VaDed {

struct D3D11MaskRecord {
  ID3D11Texture2D* screenTexture;
  ID3D11ShaderResourceView* screenView;
  ID3D11RenderTargetView* screenTargetView;
  ID3D11Texture2D* oldScreenTexture;
  ID3D11ShaderResourceView* oldScreenView;
  ID3D11RenderTargetView* oldScreenTargetView;
  ID3D11Texture2D* imageTexture;
  ID3D11ShaderResourceView* imageView;
  // The target drawing goes to when masking is off, remembered by the begin step.
  ID3D11Texture2D* realTexture;
  ID3D11ShaderResourceView* realView;
  ID3D11RenderTargetView* realTargetView;
  int width, height;
};
extern D3D11MaskRecord Graphics_D3D11_Mask;

// The formats of the two textures: the mask screen in the screen's format, the image as alpha.
constexpr DXGI_FORMAT kD3D11MaskScreenFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
constexpr DXGI_FORMAT kD3D11MaskImageFormat = DXGI_FORMAT_A8_UNORM;

int Graphics_D3D11_MaskKeepOldTextures();
int Graphics_D3D11_MaskCreateTextures(int width, int height);
int Graphics_D3D11_MaskFinishCreate(int oldWidth, int oldHeight);
int Graphics_D3D11_MaskBeginDraw(int left, int top, int right, int bottom);
int Graphics_D3D11_MaskEndDraw(int left, int top, int right, int bottom);
int Graphics_D3D11_MaskFill(int flag);
int Graphics_D3D11_MaskReleaseTextures();
int Graphics_D3D11_MaskSetEnable();
int Graphics_D3D11_MaskUpdateTexture(int left, int top, int right, int bottom);

}  // namespace VaDed
