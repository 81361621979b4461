// Graph textures on Direct3D 11.
#include "VdD3D11Texture.h"

#include <algorithm>
#include <vector>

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
  if (D3D11Api.device == nullptr) return -1;
  FlushVertexBatch(0);
  const int width = sourceRect.right - sourceRect.left;
  const int height = sourceRect.bottom - sourceRect.top;
  if (width <= 0 || height <= 0) return 0;
  ColorFormat dest{};
  ColorFormat_SetArgb8(&dest);
  std::vector<uint32_t> pixels;
  for (int i = 0; i < orig->tileCount; ++i) {
    const TextureTile& tile = orig->tiles[i];
    D3D11TileObjects* objects = tile.backend != nullptr ? D3D11Tile(&tile) : nullptr;
    if (objects == nullptr || objects->texture == nullptr) continue;
    // The part of the placed image that falls on this tile, in tile coordinates.
    const int left = std::max(destX, tile.x), top = std::max(destY, tile.y);
    const int right = std::min(destX + width, tile.x + tile.usedWidth);
    const int bottom = std::min(destY + height, tile.y + tile.usedHeight);
    if (right <= left || bottom <= top) continue;
    const int w = right - left, h = bottom - top;
    pixels.assign(static_cast<size_t>(w) * h, 0);
    const PixelRect from{sourceRect.left + left - destX, sourceRect.top + top - destY,
                         sourceRect.left + right - destX, sourceRect.top + bottom - destY};
    const bool withAlpha = alphaImage != nullptr && alphaImage->pixels != nullptr;
    const D3D11_BOX box{static_cast<UINT>(left - tile.x), static_cast<UINT>(top - tile.y), 0,
                        static_cast<UINT>(right - tile.x), static_cast<UINT>(bottom - tile.y), 1};
    // A cube map's faces follow one another in the image, each image height rows.
    const int faces = image->faceCount >= 6 ? Graphics_D3D11_ImageFaces(orig) : 1;
    for (int face = 0; face < faces; ++face) {
      const uint8_t* source = static_cast<const uint8_t*>(image->pixels) + face * image->height * image->pitch;
      const uint8_t* alpha =
          withAlpha ? static_cast<const uint8_t*>(alphaImage->pixels) + face * alphaImage->height * alphaImage->pitch
                    : nullptr;
      ConvertPixelRect(pixels.data(), w * 4, &dest, source, image->pitch, &image->colorFormat, alpha,
                       withAlpha ? alphaImage->pitch : 0, withAlpha ? &alphaImage->colorFormat : nullptr, 0, 0, &from,
                       0, 0, 0, withAlpha ? 1 : 0, 0);
      D3D11Api_Context_UpdateSubresource_OnMainThread(objects->texture, Graphics_D3D11_Subresource(orig, face, 0),
                                                      &box, pixels.data(), static_cast<UINT>(w * 4), 0, asyncThread);
      Graphics_D3D11_UploadLowerLevels(orig, objects->texture, face, pixels.data(), w * 4, box, asyncThread);
    }
  }
  return 0;
}

}  // namespace VaDed
