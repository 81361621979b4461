// Graph textures on Direct3D 11.
#include "VdD3D11Texture.h"

#include <algorithm>
#include <vector>

#include "VdD3D11Depth.h"
#include "VdD3D11Device.h"
#include "VdD3D11Formats.h"
#include "VdD3D11Platform.h"
#include "VdD3D11StateCache.h"
#include "VdGraphicsBackend.h"
#include "VdD3D11TextureKinds.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdPixelConvert.h"

namespace VaDed {

namespace {

// The samples the screen is drawn with, as the swap chain wrote them back; at least one.
UINT ScreenSampleCount() {
  // A count of 0 or less also means one sample here, so CreateOrigTexture can compare the result
  // directly with an image's own sample count.
  return GraphicsState.screenSampleCount > 1 ? static_cast<UINT>(GraphicsState.screenSampleCount) : 1;
}

// Releases the views, then the array that held them, and nulls the caller's pointer, so a second
// call returns at once. The count must be the one the array was allocated with, or views would
// leak or memory past the end would be read.
template <typename View>
void ReleaseViewArray(View**& views, int count, ULONG (*release)(View*)) {
  if (views == nullptr) return;
  for (int i = 0; i < count; ++i) D3D11Api_ReleaseAndClear(views[i], release);
  TrackedFree(views);
  views = nullptr;
}

// Both arrays are sized from the image, so the image that made them releases them.
void ReleaseTileDepth(const OrigImage* image, Graphics_D3D11_TextureRecord* objects) {
  ReleaseViewArray(objects->depthViews, Graphics_D3D11_ImageLevels(image), D3D11Api_DepthStencilView_Release);
  // This is a second pointer to depthViews[0] without a reference of its own, so it is cleared and
  // not released.
  objects->depthView = nullptr;
  Graphics_D3D11_ReleaseShaderResourceView(objects->depthResourceView);
  D3D11Api_ReleaseAndClear(objects->depthTexture, D3D11Api_Texture2D_Release);
}

// The zeroed memory matters: a null entry means that no view has been made there.
// MakeTileTargetViews uses this to find the missing ones, and the lookup functions hand the null
// on. The result is null when the allocation fails.
template <typename View>
View** AllocViewArray(int count) {
  return static_cast<View**>(TrackedAllocZeroed(sizeof(View*) * static_cast<size_t>(count), __FILE__, __LINE__));
}

// A draw target's own depth texture, a depth-stencil view of every level and, where the format
// allows it, a resource view; -1 (logged) when the texture or a view is refused.
int MakeTileDepth(const OrigImage* image, const TextureTile& tile, Graphics_D3D11_TextureRecord* objects, DXGI_SAMPLE_DESC samples,
                  int asyncThread) {
  // Starts from empty fields, so none of the assignments below overwrites an object that is still
  // held.
  ReleaseTileDepth(image, objects);
  // One depth kind gives three formats: for the texture, for the depth-stencil view and for
  // reading in a shader.
  const D3D11DepthFormats formats = Graphics_D3D11_DepthFormatsOfKind(image->drawableDepthKind);
  // The device keeps no mip chain for multisample textures.
  const int levels = samples.Count > 1 ? 1 : Graphics_D3D11_ImageLevels(image);
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(tile.textureWidth);
  desc.Height = static_cast<UINT>(tile.textureHeight);
  desc.MipLevels = static_cast<UINT>(levels);
  // One slice even for a cube map: its faces share a depth buffer, which is why
  // Graphics_D3D11_TileDepthView takes a level but no face.
  desc.ArraySize = 1;
  desc.Format = formats.texture;
  // The samples must equal those of the colour texture, since the device does not accept a render
  // target and a depth buffer with different sample counts together.
  desc.SampleDesc = samples;
  desc.Usage = D3D11_USAGE_DEFAULT;
  // A 16-bit depth texture is made for depth only; the others can be read as well, when the
  // device lets them.
  desc.BindFlags = D3D11_BIND_DEPTH_STENCIL | (formats.texture == DXGI_FORMAT_D16_UNORM ? 0 : D3D11_BIND_SHADER_RESOURCE);
  if (D3D11Api_Device_CreateTexture2D_OnMainThread(&desc, nullptr, &objects->depthTexture, asyncThread) != S_OK) {
    objects->depthTexture = nullptr;
    // Second try without the shader-resource flag: a depth buffer that cannot be read is still
    // good for drawing.
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    if (D3D11Api_Device_CreateTexture2D_OnMainThread(&desc, nullptr, &objects->depthTexture, asyncThread) != S_OK) {
      objects->depthTexture = nullptr;
      LogAddLineUtf16(u"書き込み専用マルチサンプル深度テクスチャの作成に失敗しました\n");
      return -1;
    }
  }
  // Sized by the image's levels, not by the levels made, because ReleaseTileDepth counts the same
  // way. A multisampled image with 4 levels gets 4 entries, of which only the first is filled.
  objects->depthViews = AllocViewArray<ID3D11DepthStencilView>(Graphics_D3D11_ImageLevels(image));
  if (objects->depthViews == nullptr) {
    LogAddLineUtf16(u"深度バッファ用深度ステンシルビューのアドレスを保存するためのメモリの確保に失敗しました\n");
    return -1;
  }
  for (int level = 0; level < levels; ++level) {
    D3D11_DEPTH_STENCIL_VIEW_DESC view{};
    view.Format = formats.depthView;
    view.ViewDimension = samples.Count > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
    // Has an effect only for the plain view. A multisample view has no level to choose, and the
    // loop runs just once for it.
    view.Texture2D.MipSlice = static_cast<UINT>(level);
    if (D3D11Api_Device_CreateDepthStencilView_OnMainThread(objects->depthTexture, &view, &objects->depthViews[level],
                                                            asyncThread) != S_OK) {
      objects->depthViews[level] = nullptr;
      LogAddLineUtf16(u"深度バッファ用深度ステンシルビューの作成に失敗しました\n");
      return -1;
    }
  }
  objects->depthView = objects->depthViews[0];
  if (formats.texture != DXGI_FORMAT_D16_UNORM) {
    D3D11_SHADER_RESOURCE_VIEW_DESC resource{};
    resource.Format = formats.resourceView;
    resource.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    resource.Texture2D = {0, static_cast<UINT>(Graphics_D3D11_ImageLevels(image))};
    // Without a resource view the depth buffer still works as one: a multisampled one or one made
    // for depth alone has none.
    if (D3D11Api_Device_CreateShaderResourceView_OnMainThread(objects->depthTexture, &resource,
                                                              &objects->depthResourceView, asyncThread) != S_OK) {
      objects->depthResourceView = nullptr;
    }
  }
  return 0;
}

// A render-target view of every face and level that has none yet. Levels above 0 of a multisampled
// target are drawn straight into the texture: the device keeps no mip chain for multisample
// textures.
int MakeTileTargetViews(const OrigImage* image, const TextureTile& tile, Graphics_D3D11_TextureRecord* objects, DXGI_FORMAT format,
                        int asyncThread) {
  const int faces = Graphics_D3D11_ImageFaces(image), levels = Graphics_D3D11_ImageLevels(image);
  // An array from an earlier call is kept, and the loop below fills only its gaps.
  if (objects->targetViews == nullptr) {
    objects->targetViews = AllocViewArray<ID3D11RenderTargetView>(faces * levels);
    if (objects->targetViews == nullptr) {
      LogAddLineUtf16(u"テクスチャ用レンダーターゲットビューのアドレスを保存するためのメモリの確保に失敗しました\n");
      return -1;
    }
  }
  for (int face = 0; face < faces; ++face) {
    for (int level = 0; level < levels; ++level) {
      // Faces are the outer index and levels the inner one: with 6 faces and 3 levels, face 2 at
      // level 1 is entry 7. Graphics_D3D11_TileTargetView reads with the same formula, so both
      // must change together.
      ID3D11RenderTargetView*& slot = objects->targetViews[face * levels + level];
      if (slot != nullptr) continue;
      D3D11_RENDER_TARGET_VIEW_DESC view{};
      view.Format = format;
      ID3D11Texture2D* drawn = objects->texture;
      // A face of a cube map is one slice of a texture array, so its view names the level, the
      // first slice and a count of 1. This case can come first because CreateOrigTexture gives
      // cube maps no multisample texture.
      if (image->format.cubeMap) {
        view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
        view.Texture2DArray = {static_cast<UINT>(level), static_cast<UINT>(face), 1};
      } else if (objects->multisampleTexture != nullptr && level == 0) {
        view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
        drawn = objects->multisampleTexture;
      } else {
        view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        view.Texture2D.MipSlice = static_cast<UINT>(level);
      }
      if (D3D11Api_Device_CreateRenderTargetView_OnMainThread(drawn, &view, &slot, asyncThread) != S_OK) {
        slot = nullptr;
        LogFormatUtf16(u"テクスチャ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                       static_cast<int>(format), tile.textureWidth, tile.textureHeight);
        return -1;
      }
    }
  }
  // Shorthand for face 0 at level 0. The array keeps the reference.
  objects->targetView = objects->targetViews[0];
  return 0;
}

}  // namespace

// Creating and resolving a graph both take their format from here, so a resolve names the format
// its textures were made with.
DXGI_FORMAT Graphics_D3D11_ImageFormat(const OrigImage* image) {
  return Graphics_D3D11_GraphFormatOfKind(image->textureColorFormat);
}

// Returns null for a tile without target views and for a face or level out of range, so callers
// can pass requested values unchecked and test the result. The view stays owned by the tile, and
// no reference is added for the caller.
ID3D11RenderTargetView* Graphics_D3D11_TileTargetView(const OrigImage* image, const TextureTile* tile, int face,
                                                      int level) {
  if (tile == nullptr || tile->backend == nullptr) return nullptr;
  const Graphics_D3D11_TextureRecord* objects = D3D11Tile(tile);
  const int levels = Graphics_D3D11_ImageLevels(image);
  if (objects->targetViews == nullptr || face < 0 || face >= Graphics_D3D11_ImageFaces(image) || level < 0 ||
      level >= levels) {
    return nullptr;
  }
  return objects->targetViews[face * levels + level];
}

// Null can also come back for a level within range: a multisampled depth buffer has a view of
// level 0 only.
ID3D11DepthStencilView* Graphics_D3D11_TileDepthView(const OrigImage* image, const TextureTile* tile, int level) {
  if (tile == nullptr || tile->backend == nullptr) return nullptr;
  const Graphics_D3D11_TextureRecord* objects = D3D11Tile(tile);
  if (objects->depthViews == nullptr || level < 0 || level >= Graphics_D3D11_ImageLevels(image)) return nullptr;
  return objects->depthViews[level];
}

namespace {

// The view is made on the plain texture, never on the multisample one, so draws sample the
// resolved picture. A view that already exists is kept.
int MakeTileResourceView(const OrigImage* image, const TextureTile& tile, Graphics_D3D11_TextureRecord* objects,
                         DXGI_FORMAT format, int asyncThread) {
  D3D11_SHADER_RESOURCE_VIEW_DESC resource;
  Graphics_D3D11_TileResourceViewDesc(image, format, &resource);
  if (objects->resourceView == nullptr &&
      D3D11Api_Device_CreateShaderResourceView_OnMainThread(objects->texture, &resource, &objects->resourceView,
                                                            asyncThread) != S_OK) {
    objects->resourceView = nullptr;
    LogFormatUtf16(u"テクスチャ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                   static_cast<int>(format), tile.textureWidth, tile.textureHeight);
    return -1;
  }
  return 0;
}

}  // namespace

// Builds each tile in a fixed order: multisample texture, plain texture, target views, depth
// buffer, resource view, then the clears. The views need their textures first. Textures and views
// already there are kept, so another call adds what is missing. A failure returns -1 without
// undoing anything; Graphics_D3D11_ReleaseOrigTexture gives up what was made. An image not kept in
// textures returns 0 with nothing done.
int Graphics_D3D11_CreateOrigTexture(OrigImage* image, int asyncThread) {
  if (D3D11Api.device == nullptr) return -1;
  if (!image->format.inTextures) return 0;
  const DXGI_FORMAT format = Graphics_D3D11_ImageFormat(image);
  auto* outside = static_cast<ID3D11Texture2D*>(image->outsideTexture);
  // An unknown format matters only when a texture has to be made. One from outside already exists,
  // so it goes on.
  if (format == DXGI_FORMAT_UNKNOWN && outside == nullptr) {
    LogAddLineUtf16(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  // Samples for an image that asks for them, lowered to what the device has for the format.
  DXGI_SAMPLE_DESC samples{1, 0};
  // Cube maps and outside textures stay at one sample, so the code below makes no multisample
  // texture for them.
  if (outside == nullptr && image->multisampleCount > 0 && !image->format.cubeMap) {
    samples = {image->multisampleCount, image->multisampleQuality};
    D3D11Api_Device_PickMultiSample(format, &samples.Count, &samples.Quality, 0);
  }
  for (int i = 0; i < image->tileCount; ++i) {
    TextureTile& tile = image->tiles[i];
    // The record lives in the image's own block array, one per tile. The release function passes
    // over tiles that have not been given one.
    if (tile.backend == nullptr) tile.backend = &image->backendBlocks[i];
    Graphics_D3D11_TextureRecord* objects = D3D11Tile(&tile);
    // A texture from outside is shown as it is: it only gets the view the draws sample it through.
    if (outside != nullptr) {
      // Borrowed without taking a reference; the release function must therefore drop this pointer
      // and not release it.
      objects->texture = outside;
      if (MakeTileResourceView(image, tile, objects, format, asyncThread) < 0) return -1;
      continue;
    }
    D3D11_TEXTURE2D_DESC desc;
    Graphics_D3D11_TileTextureDesc(image, tile, format, &desc);
    // The multisample texture copies the plain one's description apart from level count and
    // samples, because a resolve needs matching sizes and formats.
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
    if (image->format.drawable && MakeTileTargetViews(image, tile, objects, format, asyncThread) < 0) return -1;
    // An image has a depth buffer of its own when it asks for one, or when its samples differ from
    // the screen's, whose depth buffer the device would not take with it.
    const UINT screenSamples = ScreenSampleCount();
    // With the screen at 4 samples and the image at 1, or the other way round, the image needs its
    // own depth buffer. With both at 1 it gets one only when drawableDepthFlag asks for it.
    const bool ownDepth = image->drawableDepthFlag || (screenSamples == 1 && samples.Count >= 2) ||
                          (screenSamples >= 2 && samples.Count == 1);
    if (!ownDepth) {
      // Drops a depth buffer left from an earlier call, for instance one made while the screen had
      // another sample count.
      ReleaseTileDepth(image, objects);
    } else if (objects->depthTexture == nullptr && MakeTileDepth(image, tile, objects, samples, asyncThread) < 0) {
      return -1;
    }
    if (MakeTileResourceView(image, tile, objects, format, asyncThread) < 0) return -1;
    if (image->format.drawable) {
      // A texture made without initial data has undefined contents, so every face and level is
      // cleared to transparent black. The clear does not ask whether the texture is new: calling
      // this again on a drawable image wipes its picture.
      const FLOAT clear[4] = {0, 0, 0, 0};
      const int views = Graphics_D3D11_ImageFaces(image) * Graphics_D3D11_ImageLevels(image);
      for (int v = 0; v < views; ++v) {
        D3D11Api_Context_ClearRenderTargetView_OnMainThread(objects->targetViews[v], clear, asyncThread);
      }
      // The texture starts as cleared as the multisample texture it is read in place of.
      if (objects->multisampleTexture != nullptr) {
        D3D11Api_Context_ResolveSubresource_OnMainThread(objects->texture, 0, objects->multisampleTexture, 0, format,
                                                         asyncThread);
      }
      // The array is null when the image has no depth buffer of its own, and the loop then does
      // not run at all.
      for (int level = 0; objects->depthViews != nullptr && level < Graphics_D3D11_ImageLevels(image); ++level) {
        // Levels above 0 of a multisampled depth buffer have no view to clear.
        if (objects->depthViews[level] == nullptr) continue;
        // Depth goes to 1.0, the far end of the range. Only the depth flag is passed, so stencil
        // bits are left alone.
        D3D11Api_Context_ClearDepthStencilView_OnMainThread(objects->depthViews[level], D3D11_CLEAR_DEPTH, 1.0f, 0,
                                                            asyncThread);
      }
    }
  }
  return 0;
}

int Graphics_D3D11_ReleaseOrigTexture(OrigImage* image) {
  // The render-target slots remember images by address. Forgetting this one first keeps a later
  // image at the same address from being taken for it.
  Graphics_D3D11_ForgetSlotImage(image);
  for (int i = 0; i < image->tileCount; ++i) {
    if (image->tiles[i].backend == nullptr) continue;
    Graphics_D3D11_TextureRecord* objects = D3D11Tile(&image->tiles[i]);
    // Takes the depth buffer out of the state cache before its view is released. The null test
    // comes first because an image without its own depth buffer would otherwise match a cache with
    // nothing bound.
    if (Graphics_D3D11_StateCache.depthView != nullptr && Graphics_D3D11_StateCache.depthView == objects->depthView) {
      Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
    }
    // The count must be faces times levels, as in MakeTileTargetViews, so the image's format and
    // levels must not change between creating and releasing.
    ReleaseViewArray(objects->targetViews, Graphics_D3D11_ImageFaces(image) * Graphics_D3D11_ImageLevels(image),
                     D3D11Api_RenderTargetView_Release);
    objects->targetView = nullptr;
    Graphics_D3D11_ReleaseShaderResourceView(objects->resourceView);
    D3D11Api_ReleaseAndClear(objects->multisampleTexture, D3D11Api_Texture2D_Release);
    // A texture from outside stays its maker's.
    if (image->outsideTexture != nullptr) objects->texture = nullptr;
    D3D11Api_ReleaseAndClear(objects->texture, D3D11Api_Texture2D_Release);
    ReleaseTileDepth(image, objects);
  }
  return 0;
}

// Copies the multisample picture into the texture that shaders read. A tile without both textures
// has nothing to resolve and returns 0, so callers need not check first. The multisample texture
// has a single level, so its subresource is 0.
int Graphics_D3D11_ResolveTileTexture(const TextureTile* tile, UINT subresource, DXGI_FORMAT format) {
  if (tile == nullptr || tile->backend == nullptr) return 0;
  const Graphics_D3D11_TextureRecord* objects = D3D11Tile(tile);
  if (objects->multisampleTexture == nullptr || objects->texture == nullptr) return 0;
  // Vertices still waiting in the batch are drawn first; otherwise they would be missing from the
  // resolved picture.
  FlushVertexBatch(0);
  D3D11Api_Context_ResolveSubresource(objects->texture, subresource, objects->multisampleTexture, subresource, format);
  return 0;
}

// Resolves level 0 of the first tile, the one a graph is drawn into as a target. The draw-target
// code calls it when a graph stops being the target. No graph, image or tile counts as success.
int Graphics_D3D11_ResolveGraph(const GraphEntry* entry) {
  if (D3D11Api.device == nullptr || entry == nullptr || entry->origImage == nullptr) return 0;
  const OrigImage* orig = entry->origImage;
  if (orig->tileCount < 1) return 0;
  return Graphics_D3D11_ResolveTileTexture(&orig->tiles[0], 0, Graphics_D3D11_ImageFormat(orig));
}

int Graphics_D3D11_BltImageToOrigImage(OrigImage* orig, const PixelRect& sourceRect, int destX, int destY,
                                       const BASEIMAGE* image, const BASEIMAGE* alphaImage, int asyncThread) {
  return Graphics_D3D11_BltImageToTiles(orig, sourceRect, destX, destY, image, alphaImage, 0, asyncThread);
}

}  // namespace VaDed
