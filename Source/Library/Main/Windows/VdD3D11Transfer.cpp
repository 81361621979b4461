// The rectangle transfer: one texture's rectangle into a render target's rectangle.
#include "VdD3D11Device.h"

namespace VaDed {

int Graphics_D3D11_TransferRect(ID3D11ShaderResourceView* source, const RECT& sourceRect,
                                ID3D11RenderTargetView* dest, const RECT& destRect, int smooth) {
  if (source == nullptr || dest == nullptr) return -1;
  const LONG width = sourceRect.right - sourceRect.left;
  const LONG height = sourceRect.bottom - sourceRect.top;
  if (width <= 0 || height <= 0 || destRect.right <= destRect.left || destRect.bottom <= destRect.top) return 0;
  if (destRect.right - destRect.left != width || destRect.bottom - destRect.top != height) return -1;
  ID3D11Resource* from = nullptr;
  ID3D11Resource* to = nullptr;
  D3D11Api_View_GetResource(source, &from);
  D3D11Api_View_GetResource(dest, &to);
  const D3D11_BOX box{static_cast<UINT>(sourceRect.left), static_cast<UINT>(sourceRect.top), 0,
                      static_cast<UINT>(sourceRect.right), static_cast<UINT>(sourceRect.bottom), 1};
  if (from != nullptr && to != nullptr) {
    D3D11Api_Context_CopySubresourceRegion(to, 0, destRect.left, destRect.top, 0, from, 0, &box);
  }
  GraphicsApi_ReleaseObject(from);
  GraphicsApi_ReleaseObject(to);
  return 0;
}

}  // namespace VaDed
