// Graph textures on Direct3D 11.
#include "VdD3D11Texture.h"

#include <algorithm>
#include <vector>

#include "VdD3D11Depth.h"
#include "VdD3D11Device.h"
#include "VdD3D11Platform.h"
#include "VdD3D11StateCache.h"
#include "VdGraphicsBackend.h"
#include "VdD3D11TextureKinds.h"
#include "VdLog.h"
#include "VdPixelConvert.h"

namespace VaDed {

namespace {

// The samples the screen is drawn with, as the swap chain wrote them back; at least one.
UINT ScreenSampleCount() {
  return GraphicsState.screenSampleCount > 1 ? static_cast<UINT>(GraphicsState.screenSampleCount) : 1;
}

void ReleaseTileDepth(D3D11TileObjects* objects) {
  D3D11Api_ReleaseAndClear(objects->depthView, D3D11Api_DepthStencilView_Release);
  D3D11Api_ReleaseAndClear(objects->depthResourceView, D3D11Api_ShaderResourceView_Release);
  D3D11Api_ReleaseAndClear(objects->depthTexture, D3D11Api_Texture2D_Release);
}

// A draw target's own depth texture, its depth-stencil view and, where the format allows it, a
// resource view; -1 (logged) when the texture or the view is refused.
int MakeTileDepth(const OrigImage* image, const TextureTile& tile, D3D11TileObjects* objects, DXGI_SAMPLE_DESC samples,
                  int asyncThread) {
  ReleaseTileDepth(objects);
  const D3D11DepthFormats formats = Graphics_D3D11_DepthFormatsOfKind(image->drawableDepthKind);
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(tile.textureWidth);
  desc.Height = static_cast<UINT>(tile.textureHeight);
  desc.MipLevels = samples.Count > 1 ? 1 : static_cast<UINT>(Graphics_D3D11_ImageLevels(image));
  desc.ArraySize = 1;
  desc.Format = formats.texture;
  desc.SampleDesc = samples;
  desc.Usage = D3D11_USAGE_DEFAULT;
  // A 16-bit depth texture is made for depth only; the others can be read as well, when the
  // device lets them.
  desc.BindFlags = D3D11_BIND_DEPTH_STENCIL | (formats.texture == DXGI_FORMAT_D16_UNORM ? 0 : D3D11_BIND_SHADER_RESOURCE);
  if (D3D11Api_Device_CreateTexture2D_OnMainThread(&desc, nullptr, &objects->depthTexture, asyncThread) != S_OK) {
    objects->depthTexture = nullptr;
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    if (D3D11Api_Device_CreateTexture2D_OnMainThread(&desc, nullptr, &objects->depthTexture, asyncThread) != S_OK) {
      objects->depthTexture = nullptr;
      LogAddLineUtf16(u"書き込み専用マルチサンプル深度テクスチャの作成に失敗しました\n");
      return -1;
    }
  }
  D3D11_DEPTH_STENCIL_VIEW_DESC view{};
  view.Format = formats.depthView;
  view.ViewDimension = samples.Count > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
  if (D3D11Api_Device_CreateDepthStencilView_OnMainThread(objects->depthTexture, &view, &objects->depthView,
                                                          asyncThread) != S_OK) {
    objects->depthView = nullptr;
    LogAddLineUtf16(u"深度バッファ用深度ステンシルビューの作成に失敗しました\n");
    return -1;
  }
  if ((desc.BindFlags & D3D11_BIND_SHADER_RESOURCE) != 0) {
    D3D11_SHADER_RESOURCE_VIEW_DESC resource{};
    resource.Format = formats.resourceView;
    if (samples.Count > 1) {
      resource.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
    } else {
      resource.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
      resource.Texture2D = {0, desc.MipLevels};
    }
    // Without a resource view the depth buffer still works as one.
    if (D3D11Api_Device_CreateShaderResourceView_OnMainThread(objects->depthTexture, &resource,
                                                              &objects->depthResourceView, asyncThread) != S_OK) {
      objects->depthResourceView = nullptr;
    }
  }
  return 0;
}

}  // namespace

int Graphics_D3D11_CreateOrigTexture(OrigImage* image, int asyncThread) {
  if (D3D11Api.device == nullptr) return -1;
  if (!image->format.inTextures) return 0;
  // Samples for a draw target that asks for them, lowered to what the device has for the format.
  DXGI_SAMPLE_DESC samples{1, 0};
  if (image->format.drawable && image->multisampleCount > 1 && !image->format.cubeMap) {
    samples = {image->multisampleCount, image->multisampleQuality};
    D3D11Api_Device_PickMultiSample(kD3D11GraphFormat, &samples.Count, &samples.Quality, 0);
  }
  for (int i = 0; i < image->tileCount; ++i) {
    TextureTile& tile = image->tiles[i];
    if (tile.backend == nullptr) tile.backend = &image->backendBlocks[i];
    D3D11TileObjects* objects = D3D11Tile(&tile);
    D3D11_TEXTURE2D_DESC desc;
    Graphics_D3D11_TileTextureDesc(image, tile, kD3D11GraphFormat, &desc);
    if (samples.Count > 1 && objects->multisampleTexture == nullptr) {
      D3D11_TEXTURE2D_DESC twin = desc;
      twin.MipLevels = 1;  // the device has no mip chain for multisample textures
      twin.SampleDesc = samples;
      if (D3D11Api_Device_CreateTexture2D_OnMainThread(&twin, nullptr, &objects->multisampleTexture, asyncThread) !=
          S_OK) {
        objects->multisampleTexture = nullptr;
        LogAddLineUtf16(u"マルチサンプルテクスチャの作成に失敗しました\n");
        return -1;
      }
    }
    if (objects->texture == nullptr) {
      if (D3D11Api_Device_CreateTexture2D_OnMainThread(&desc, nullptr, &objects->texture, asyncThread) != S_OK) {
        objects->texture = nullptr;
        LogAddLineUtf16(u"テクスチャの作成に失敗しました\n");
        return -1;
      }
    }
    if (image->format.drawable && objects->targetView == nullptr) {
      D3D11_RENDER_TARGET_VIEW_DESC view;
      Graphics_D3D11_TileTargetViewDesc(image, kD3D11GraphFormat, &view);
      ID3D11Texture2D* drawn = objects->texture;
      if (objects->multisampleTexture != nullptr) {
        view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
        drawn = objects->multisampleTexture;
      }
      if (D3D11Api_Device_CreateRenderTargetView_OnMainThread(drawn, &view, &objects->targetView, asyncThread) !=
          S_OK) {
        objects->targetView = nullptr;
        LogFormatUtf16(u"テクスチャ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                       static_cast<int>(kD3D11GraphFormat), tile.textureWidth, tile.textureHeight);
        return -1;
      }
    }
    // A draw target draws with a depth buffer of its own when it asks for one, or when its samples
    // differ from the screen's, whose depth buffer the device would not take with it.
    const UINT screenSamples = ScreenSampleCount();
    const bool ownDepth = image->format.drawable &&
                          (image->drawableDepthFlag || (screenSamples == 1 && samples.Count >= 2) ||
                           (screenSamples >= 2 && samples.Count == 1));
    if (!ownDepth) {
      ReleaseTileDepth(objects);
    } else if (objects->depthTexture == nullptr && MakeTileDepth(image, tile, objects, samples, asyncThread) < 0) {
      return -1;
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
    if (image->format.drawable) {
      const FLOAT clear[4] = {0, 0, 0, 0};
      D3D11Api_Context_ClearRenderTargetView_OnMainThread(objects->targetView, clear, asyncThread);
      // The texture starts as cleared as the multisample texture it is read in place of.
      if (objects->multisampleTexture != nullptr) {
        D3D11Api_Context_ResolveSubresource_OnMainThread(objects->texture, 0, objects->multisampleTexture, 0,
                                                         kD3D11GraphFormat, asyncThread);
      }
      if (objects->depthView != nullptr) {
        D3D11Api_Context_ClearDepthStencilView_OnMainThread(objects->depthView, D3D11_CLEAR_DEPTH, 1.0f, 0,
                                                            asyncThread);
      }
    }
  }
  return 0;
}

int Graphics_D3D11_ReleaseOrigTexture(OrigImage* image) {
  for (int i = 0; i < image->tileCount; ++i) {
    if (image->tiles[i].backend == nullptr) continue;
    D3D11TileObjects* objects = D3D11Tile(&image->tiles[i]);
    if (D3D11StateCache.depthView != nullptr && D3D11StateCache.depthView == objects->depthView) {
      Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
    }
    D3D11Api_ReleaseAndClear(objects->targetView, D3D11Api_RenderTargetView_Release);
    D3D11Api_ReleaseAndClear(objects->resourceView, D3D11Api_ShaderResourceView_Release);
    D3D11Api_ReleaseAndClear(objects->multisampleTexture, D3D11Api_Texture2D_Release);
    D3D11Api_ReleaseAndClear(objects->texture, D3D11Api_Texture2D_Release);
    ReleaseTileDepth(objects);
  }
  return 0;
}

int Graphics_D3D11_ResolveTileTexture(const TextureTile* tile, UINT subresource, DXGI_FORMAT format) {
  if (tile == nullptr || tile->backend == nullptr) return 0;
  const D3D11TileObjects* objects = D3D11Tile(tile);
  if (objects->multisampleTexture == nullptr || objects->texture == nullptr) return 0;
  FlushVertexBatch(0);
  D3D11Api_Context_ResolveSubresource(objects->texture, subresource, objects->multisampleTexture, subresource, format);
  return 0;
}

int Graphics_D3D11_ResolveGraph(const GraphEntry* entry) {
  if (D3D11Api.device == nullptr || entry == nullptr || entry->origImage == nullptr) return 0;
  const OrigImage* orig = entry->origImage;
  if (orig->tileCount < 1) return 0;
  return Graphics_D3D11_ResolveTileTexture(&orig->tiles[0], 0, kD3D11GraphFormat);
}

int Graphics_D3D11_BltImageToOrigImage(OrigImage* orig, const PixelRect& sourceRect, int destX, int destY,
                                       const BASEIMAGE* image, const BASEIMAGE* alphaImage, int asyncThread) {
  return Graphics_D3D11_BltImageToTiles(orig, sourceRect, destX, destY, image, alphaImage, 0, asyncThread);
}

}  // namespace VaDed
