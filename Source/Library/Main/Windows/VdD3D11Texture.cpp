// Graph textures on Direct3D 11.
#include "VdD3D11Texture.h"

#include <algorithm>
#include <vector>

#include "VdD3D11Platform.h"
#include "VdGraphicsBackend.h"
#include "VdD3D11TextureKinds.h"
#include "VdLog.h"
#include "VdPixelConvert.h"

namespace VaDed {

int Graphics_D3D11_CreateOrigTexture(OrigImage* image, int asyncThread) {
  if (D3D11Api.device == nullptr) return -1;
  if (!image->format.inTextures) return 0;
  for (int i = 0; i < image->tileCount; ++i) {
    TextureTile& tile = image->tiles[i];
    if (tile.backend == nullptr) tile.backend = &image->backendBlocks[i];
    D3D11TileObjects* objects = D3D11Tile(&tile);
    if (objects->texture == nullptr) {
      D3D11_TEXTURE2D_DESC desc;
      Graphics_D3D11_TileTextureDesc(image, tile, kD3D11GraphFormat, &desc);
      if (D3D11Api_Device_CreateTexture2D_OnMainThread(&desc, nullptr, &objects->texture, asyncThread) != S_OK) {
        objects->texture = nullptr;
        LogAddLineUtf16(u"テクスチャの作成に失敗しました\n");
        return -1;
      }
    }
    if (image->format.drawable && objects->targetView == nullptr) {
      D3D11_RENDER_TARGET_VIEW_DESC view;
      Graphics_D3D11_TileTargetViewDesc(image, kD3D11GraphFormat, &view);
      if (D3D11Api_Device_CreateRenderTargetView_OnMainThread(objects->texture, &view, &objects->targetView,
                                                              asyncThread) != S_OK) {
        objects->targetView = nullptr;
        LogFormatUtf16(u"テクスチャ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                       static_cast<int>(kD3D11GraphFormat), tile.textureWidth, tile.textureHeight);
        return -1;
      }
      const FLOAT clear[4] = {0, 0, 0, 0};
      D3D11Api_Context_ClearRenderTargetView_OnMainThread(objects->targetView, clear, asyncThread);
    }
    D3D11_SHADER_RESOURCE_VIEW_DESC resource;
    Graphics_D3D11_TileResourceViewDesc(image, kD3D11GraphFormat, &resource);
    if (objects->resourceView == nullptr &&
        D3D11Api_Device_CreateShaderResourceView_OnMainThread(objects->texture, &resource, &objects->resourceView,
                                                              asyncThread) != S_OK) {
      objects->resourceView = nullptr;
      LogFormatUtf16(u"テクスチャ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                     static_cast<int>(kD3D11GraphFormat), tile.textureWidth, tile.textureHeight);
      return -1;
    }
  }
  return 0;
}

int Graphics_D3D11_ReleaseOrigTexture(OrigImage* image) {
  for (int i = 0; i < image->tileCount; ++i) {
    if (image->tiles[i].backend == nullptr) continue;
    D3D11TileObjects* objects = D3D11Tile(&image->tiles[i]);
    D3D11Api_ReleaseAndClear(objects->targetView, D3D11Api_RenderTargetView_Release);
    D3D11Api_ReleaseAndClear(objects->resourceView, D3D11Api_ShaderResourceView_Release);
    D3D11Api_ReleaseAndClear(objects->texture, D3D11Api_Texture2D_Release);
  }
  return 0;
}

int Graphics_D3D11_BltImageToOrigImage(OrigImage* orig, const PixelRect& sourceRect, int destX, int destY,
                                       const BASEIMAGE* image, const BASEIMAGE* alphaImage, int asyncThread) {
  return Graphics_D3D11_BltImageToTiles(orig, sourceRect, destX, destY, image, alphaImage, 0, asyncThread);
}

}  // namespace VaDed
