// The rectangle transfer: a rectangle of one texture drawn as a textured quad into a rectangle of a
// render target, with its own blend, sampler, rasterizer and depth states and shaders. Also the
// copies into graphs that go through it or through the image converter.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VdGraphicsBackend.h"
#include "VdD3D11Device.h"
#include "VdD3D11Platform.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdD3D11TextureKinds.h"
#include "VdD3D11Shader.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "VdLog.h"
#include "VdModel.h"
#include "VdModelD3D11.h"
#include "VdPixelConvert.h"

namespace VaDed {

namespace {

// Draws a rectangle of one texture onto a render target as a four-vertex strip, with pipeline
// objects that have to be created before the first transfer. The shorter entry points only pack
// their arguments; the work is done in one function that flushes queued drawing, turns pixel
// rectangles into clip-space and texture coordinates, fills the common vertex buffer and draws.
// The state cache is not told of these temporary bindings, so the rebinding after the draw is what
// keeps its record true. Copies between graphs choose a source view and a target view for that
// transfer, or go through a locked image when a single draw cannot do the job.
struct TransferObjects {
  ID3D11BlendState* plain;
  ID3D11BlendState* alphaBlend;
  ID3D11SamplerState* point;
  ID3D11SamplerState* bilinear;
  ID3D11SamplerState* pointWrap;
  ID3D11RasterizerState* rasterizer;
  ID3D11DepthStencilState* depth;
};
TransferObjects g_Transfer;

// Position in clip space, then the coordinates in the source and in the second texture. The six
// floats make a stride of 24 bytes and have to agree with D3D11TransferInputLayout, which is bound
// whenever this vertex is used.
struct TransferVertex {
  float x, y, u0, v0, u1, v1;
};

}  // namespace

// Returns -1 at the first object that cannot be made and keeps those made before it. The samplers,
// the rasterizer state and the depth state each have their own null check, so calling again does
// not create them twice.
int Graphics_D3D11_TransferRect_CreateObjects() {
  LogAddLineUtf16(u"画像の単純転送処理の初期化... ");
  // The log line opened above has no line break yet; it is ended either by this message or by the
  // success text at the bottom.
  auto fail = [](const char16_t* message) {
    LogAddLineUtf16(message);
    return -1;
  };
  if (g_Transfer.plain == nullptr) {
    D3D11_BLEND_DESC blend{};
    for (D3D11_RENDER_TARGET_BLEND_DESC& target : blend.RenderTarget) {
      // ONE and ZERO with ADD replace the target pixel outright, alpha included: result = source *
      // 1 + target * 0.
      target = {TRUE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO,
                D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    }
    if (D3D11Api_Device_CreateBlendState(&blend, &g_Transfer.plain) != S_OK) {
      return fail(u"単純転送用の ID3D11BlendState の作成に失敗しました\n");
    }
    // Independent blending is left off by the zeroed description, so entry 0 governs. Alpha is
    // blended by the same factors as colour: source alpha 0.5 over target alpha 1.0 leaves 0.5 *
    // 0.5 + 1.0 * 0.5 = 0.75.
    blend.RenderTarget[0] = {TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD,
                             D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD,
                             D3D11_COLOR_WRITE_ENABLE_ALL};
    if (D3D11Api_Device_CreateBlendState(&blend, &g_Transfer.alphaBlend) != S_OK) {
      return fail(u"単純アルファブレンド転送用の ID3D11BlendState の作成に失敗しました\n");
    }
  }
  D3D11_SAMPLER_DESC sampler{};
  sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  sampler.MaxAnisotropy = 16;
  sampler.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
  // The full float range leaves the mip level unclamped.
  sampler.MinLOD = -FLT_MAX;
  sampler.MaxLOD = FLT_MAX;
  struct SamplerStep {
    ID3D11SamplerState** slot;
    D3D11_FILTER filter;
    D3D11_TEXTURE_ADDRESS_MODE address;
    const char16_t* message;
  };
  // One row for each sampler: where it is stored, how it filters, how it treats coordinates
  // outside 0 to 1, and what to log on failure.
  const SamplerStep samplers[] = {
      {&g_Transfer.point, D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP,
       u"最近点サンプリング単純転送用の ID3D11SamplerState の作成に失敗しました\n"},
      {&g_Transfer.bilinear, D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP,
       u"バイリニア補間単純転送用の ID3D11SamplerState の作成に失敗しました\n"},
      {&g_Transfer.pointWrap, D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP,
       u"最近点サンプリング及びWRAP単純転送用の ID3D11SamplerState の作成に失敗しました\n"},
  };
  for (const SamplerStep& step : samplers) {
    if (*step.slot != nullptr) continue;
    // The description is shared by all rows, so both the filter and the address modes must be set
    // again in each round, or a row would inherit those of the one before.
    sampler.Filter = step.filter;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = step.address;
    if (D3D11Api_Device_CreateSamplerState(&sampler, step.slot) != S_OK) return fail(step.message);
  }
  if (g_Transfer.rasterizer == nullptr) {
    D3D11_RASTERIZER_DESC rasterizer{};
    rasterizer.FillMode = D3D11_FILL_SOLID;
    // With FrontCounterClockwise left at zero, clockwise triangles are the front ones. The quad's
    // corner order depends on this, and a destination rectangle with just one axis reversed is
    // culled and draws nothing.
    rasterizer.CullMode = D3D11_CULL_BACK;
    rasterizer.DepthClipEnable = TRUE;
    if (D3D11Api_Device_CreateRasterizerState(&rasterizer, &g_Transfer.rasterizer) != S_OK) {
      return fail(u"単純転送用の ID3D11RasterizerState の作成に失敗しました\n");
    }
  }
  if (g_Transfer.depth == nullptr) {
    D3D11_DEPTH_STENCIL_DESC depth{};
    // DepthEnable and StencilEnable stay zero, so neither test runs; the remaining fields only
    // have to hold valid values for creation to succeed.
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    depth.DepthFunc = D3D11_COMPARISON_ALWAYS;
    depth.StencilReadMask = depth.StencilWriteMask = 0xFF;
    depth.FrontFace = depth.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                        D3D11_COMPARISON_ALWAYS};
    if (D3D11Api_Device_CreateDepthStencilState(&depth, &g_Transfer.depth) != S_OK) {
      return fail(u"単純転送用の ID3D11DepthStencilState の作成に失敗しました\n");
    }
  }
  LogAddLineUtf16(u"成功\n");
  return 0;
}

// CreateObjects decides by null pointers what to make, so it relies on these slots being cleared
// along with the release.
int Graphics_D3D11_TransferRect_ReleaseObjects() {
  D3D11Api_ReleaseAndClear(g_Transfer.plain, D3D11Api_BlendState_Release);
  D3D11Api_ReleaseAndClear(g_Transfer.alphaBlend, D3D11Api_BlendState_Release);
  D3D11Api_ReleaseAndClear(g_Transfer.point, D3D11Api_SamplerState_Release);
  D3D11Api_ReleaseAndClear(g_Transfer.bilinear, D3D11Api_SamplerState_Release);
  D3D11Api_ReleaseAndClear(g_Transfer.pointWrap, D3D11Api_SamplerState_Release);
  D3D11Api_ReleaseAndClear(g_Transfer.rasterizer, D3D11Api_RasterizerState_Release);
  D3D11Api_ReleaseAndClear(g_Transfer.depth, D3D11Api_DepthStencilState_Release);
  return 0;
}

namespace {

// Reads the size and format of the texture behind a view. The view must not be null and must
// belong to a 2D texture, because the cast below is not checked.
D3D11_TEXTURE2D_DESC ViewTextureDesc(ID3D11View* view) {
  ID3D11Resource* resource = nullptr;
  D3D11Api_View_GetResource(view, &resource);
  D3D11_TEXTURE2D_DESC desc{};
  D3D11Api_Texture2D_GetDesc(static_cast<ID3D11Texture2D*>(resource), &desc);
  // GetResource added a reference to the resource, which has to be given back here or the texture
  // would never be freed.
  GraphicsApi_ReleaseObject(resource);
  return desc;
}

// The caller's vertex: pixel position, three fields not read, eight coordinate pairs.
struct CallerVertex {
  // In pixels of the render target, with y growing downwards.
  float x, y;
  uint8_t unread[12];
  float coords[16];
};
// 8 bytes of position, 12 skipped and 64 of coordinates. The records arrive as an untyped pointer,
// so a change in this layout would shift every field read from the second vertex on.
static_assert(sizeof(CallerVertex) == 84, "the caller's vertex record is 84 bytes");

// The eight-pair vertex as it is sent to the device: 18 floats, 72 bytes, to be kept in step with
// D3D11Transfer8InputLayout.
struct TransferVertex8 {
  float x, y;
  float coords[16];
};

}  // namespace

// Takes both rectangles by reference, so unlike the pointer forms it has no whole-texture case.
int Graphics_D3D11_TransferRect(ID3D11ShaderResourceView* source, const RECT& sourceRect,
                                ID3D11RenderTargetView* dest, const RECT& destRect, int smooth) {
  return Graphics_D3D11_TransferRectEx(source, &sourceRect, dest, &destRect, smooth, D3D11TransferExtras{});
}

// The unnamed texture arguments are ignored, since sizes are read from the views themselves. A
// null rectangle stands for the whole texture, for the second texture as well.
int Graphics_D3D11_TransferRect(ID3D11Texture2D*, ID3D11ShaderResourceView* source, const RECT* sourceRect,
                                ID3D11Texture2D*, ID3D11RenderTargetView* dest, const RECT* destRect, int bilinear,
                                int alphaBlend, ID3D11VertexShader* vertexShader, ID3D11PixelShader* pixelShader,
                                ID3D11Texture2D*, ID3D11ShaderResourceView* second, const RECT* secondRect,
                                const void* callerVertices, ID3D11Texture2D*, ID3D11ShaderResourceView* third,
                                uint8_t thirdWrap) {
  D3D11TransferExtras extras{};
  extras.alphaBlend = alphaBlend;
  extras.vertexShader = vertexShader;
  extras.pixelShader = pixelShader;
  extras.second = second;
  // The description can be asked only of a view that exists. Without a second view its rectangle
  // is never used, as the corners then get 0 for the second coordinates.
  if (second != nullptr) {
    const D3D11_TEXTURE2D_DESC secondDesc = ViewTextureDesc(second);
    extras.secondRect = secondRect ? *secondRect
                                   : RECT{0, 0, static_cast<LONG>(secondDesc.Width), static_cast<LONG>(secondDesc.Height)};
  }
  extras.callerVertices = callerVertices;
  extras.third = third;
  extras.thirdWrap = thirdWrap;
  return Graphics_D3D11_TransferRectEx(source, sourceRect, dest, destRect, bilinear, extras);
}

// Returns -1 when a view or the device is missing or the vertices cannot be written. These exits
// all come before the first binding call, so a failed transfer leaves the pipeline bindings for
// drawing as they were, though the queued drawing has been flushed.
int Graphics_D3D11_TransferRectEx(ID3D11ShaderResourceView* source, const RECT* sourceRectIn,
                                  ID3D11RenderTargetView* dest, const RECT* destRectIn, int smooth,
                                  const D3D11TransferExtras& extras) {
  if (source == nullptr || dest == nullptr || D3D11Api.device == nullptr) return -1;
  // Drawing still queued has to reach the device first. Otherwise it would land on top of this
  // transfer, or be missing from the source being read.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  const D3D11_TEXTURE2D_DESC sourceDesc = ViewTextureDesc(source), destDesc = ViewTextureDesc(dest);
  const float w = static_cast<float>(destDesc.Width), h = static_cast<float>(destDesc.Height);
  const float sw = static_cast<float>(sourceDesc.Width), sh = static_cast<float>(sourceDesc.Height);
  const RECT sourceRect = sourceRectIn ? *sourceRectIn : RECT{0, 0, static_cast<LONG>(sourceDesc.Width),
                                                              static_cast<LONG>(sourceDesc.Height)};
  const RECT destRect = destRectIn ? *destRectIn : RECT{0, 0, static_cast<LONG>(destDesc.Width),
                                                        static_cast<LONG>(destDesc.Height)};
  float tw = 1.0f, th = 1.0f;
  if (extras.second != nullptr) {
    const D3D11_TEXTURE2D_DESC secondDesc = ViewTextureDesc(extras.second);
    tw = static_cast<float>(secondDesc.Width);
    th = static_cast<float>(secondDesc.Height);
  }
  const RECT& r2 = extras.secondRect;
  // Set by whichever branch fills the buffer; it must match the input layout chosen further down
  // by the same test on callerVertices.
  UINT stride = 0;
  if (extras.callerVertices != nullptr) {
    const auto* in = static_cast<const CallerVertex*>(extras.callerVertices);
    TransferVertex8 quad[4];
    for (int i = 0; i < 4; ++i) {
      // Maps 0..w to -1..1: on a target 640 wide, x = 320 becomes 0 and x = 640 becomes 1. The
      // next line turns the axis over, because clip space grows upwards: y = 0 becomes 1 and y = h
      // becomes -1.
      quad[i].x = in[i].x / w * 2.0f - 1.0f;
      quad[i].y = 1.0f - in[i].y / h * 2.0f;
      memcpy(quad[i].coords, in[i].coords, sizeof quad[i].coords);
    }
    if (Graphics_D3D11_CommonVertexBuffer_Write(quad, sizeof quad) != 0) return -1;
    stride = sizeof(TransferVertex8);
  } else {
    // Builds one corner from pixel values. Dividing by the float sizes gives texture coordinates
    // from 0 to 1, so u = 64 in a texture 256 wide is 0.25. No half-pixel shift is needed, since
    // Direct3D 11 places pixel edges on whole numbers.
    auto corner = [&](LONG x, LONG y, LONG u, LONG v, LONG u2, LONG v2) {
      return TransferVertex{2.0f * x / w - 1.0f, 1.0f - 2.0f * y / h, u / sw, v / sh,
                            extras.second ? u2 / tw : 0.0f, extras.second ? v2 / th : 0.0f};
    };
    // Strip order: top left, top right, bottom left, bottom right. This makes the first triangle
    // clockwise, as the culling needs. Reversing the source rectangle mirrors the picture without
    // changing the winding.
    const TransferVertex quad[4] = {
        corner(destRect.left, destRect.top, sourceRect.left, sourceRect.top, r2.left, r2.top),
        corner(destRect.right, destRect.top, sourceRect.right, sourceRect.top, r2.right, r2.top),
        corner(destRect.left, destRect.bottom, sourceRect.left, sourceRect.bottom, r2.left, r2.bottom),
        corner(destRect.right, destRect.bottom, sourceRect.right, sourceRect.bottom, r2.right, r2.bottom),
    };
    if (Graphics_D3D11_CommonVertexBuffer_Write(quad, sizeof quad) != 0) return -1;
    stride = sizeof(TransferVertex);
  }
  // Bound before the source view, because Direct3D 11 refuses a shader view of a texture that is
  // still bound for output, and the source may have been the target until now.
  D3D11Api_Context_OMSetRenderTargets(1, &dest, nullptr);
  ID3D11ShaderResourceView* views[3] = {source, extras.second, extras.third};
  // A third view makes the count 3 even with no second one, leaving a null in slot 1. The same
  // count limits the samplers and the later restoring.
  const UINT viewCount = extras.third != nullptr ? 3 : extras.second != nullptr ? 2 : 1;
  D3D11Api_Context_PSSetShaderResources(0, viewCount, views);
  // The viewport spans the whole target and not the destination rectangle, since the positions
  // were computed against the full width and height.
  const D3D11_VIEWPORT viewport{0.0f, 0.0f, w, h, 0.0f, 1.0f};
  D3D11Api_Context_RSSetViewports(1, &viewport);
  ID3D11SamplerState* sampler = smooth ? g_Transfer.bilinear : g_Transfer.point;
  // Only slot 2 can wrap, and its wrapping sampler uses nearest-point filtering whatever the
  // smooth argument says.
  ID3D11SamplerState* samplers[3] = {sampler, sampler, extras.thirdWrap ? g_Transfer.pointWrap : sampler};
  D3D11Api_Context_PSSetSamplers(0, viewCount, samplers);
  D3D11Api_Context_RSSetState(g_Transfer.rasterizer);
  D3D11Api_Context_OMSetDepthStencilState(g_Transfer.depth, 0);
  // Neither transfer blend state uses the blend factor. Passing the cached one keeps the device's
  // value equal to the cache's record.
  const FLOAT* factor = Graphics_D3D11_StateCache.blendFactor;
  D3D11Api_Context_OMSetBlendState(extras.alphaBlend ? g_Transfer.alphaBlend : g_Transfer.plain, factor, 0xFFFFFFFF);
  D3D11Api_Context_IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  const bool eight = extras.callerVertices != nullptr;
  D3D11Api_Context_IASetInputLayout(eight ? D3D11Transfer8InputLayout : D3D11TransferInputLayout);
  D3D11Api_Context_PSSetShader(extras.pixelShader ? extras.pixelShader : D3D11BaseShaders.transferPixel);
  // A shader given by the caller wins over the built-in ones. A caller's vertex shader must accept
  // the layout bound above, which depends only on whether caller vertices were passed.
  D3D11Api_Context_VSSetShader(extras.vertexShader ? extras.vertexShader
                               : eight            ? D3D11BaseShaders.transferVertex8
                                                  : D3D11BaseShaders.transferVertex);
  const UINT offset = 0;
  // Fetched only after the write, which may have replaced the buffer with a larger one.
  ID3D11Buffer* buffer = Graphics_D3D11_CommonVertexBuffer();
  D3D11Api_Context_IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  D3D11Api_Context_Draw(4, 0);
  ++GraphicsState.DrawCallCount;
  // Everything the transfer set goes back to what the cache holds, so the next draw needs no
  // extra setting.
  const D3D11StateCacheRecord& c = Graphics_D3D11_StateCache;
  // Growing the common buffer clears the cache's entry if that buffer was the recorded one, so a
  // released buffer is not bound again here. With no entry, the transfer's buffer simply stays
  // bound.
  if (c.vertexBuffer != nullptr) D3D11Api_Context_IASetVertexBuffers(0, 1, &c.vertexBuffer, &c.vertexStride, &offset);
  D3D11Api_Context_VSSetShader(c.vertexShader);
  D3D11Api_Context_PSSetShader(c.pixelShader);
  D3D11Api_Context_IASetInputLayout(c.inputLayout);
  D3D11Api_Context_IASetPrimitiveTopology(c.topology);
  D3D11Api_Context_OMSetBlendState(c.boundBlend, factor, 0xFFFFFFFF);
  D3D11Api_Context_OMSetDepthStencilState(c.boundDepth, 0);
  D3D11Api_Context_RSSetState(c.boundRasterizer);
  // Only the slots the transfer used are put back; higher slots were not touched.
  D3D11Api_Context_PSSetSamplers(0, viewCount, c.boundSampler);
  D3D11Api_Context_PSSetShaderResources(0, viewCount, c.psResources);
  Graphics_D3D11_StateCache_ApplyRenderTargets();
  if (c.viewportSet) D3D11Api_Context_RSSetViewports(1, &c.viewport);
  return 0;
}

// Copies a rectangle at its own size to destX, destY inside the destination graph. A null source
// means the screen. The destination must have its origImage, which is read without a test.
int Graphics_D3D11_BltGraphToGraph(GraphEntry* dest, GraphEntry* source, int sourceHandle, int surface, int mip,
                                   const PixelRect& sourceRect, int destX, int destY) {
  if (D3D11Api.device == nullptr) return -1;
  // Needed here as well as in the transfer, because the sub back buffer may be resolved below and
  // must contain the queued drawing by then.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  const int w = sourceRect.right - sourceRect.left, h = sourceRect.bottom - sourceRect.top;
  OrigImage* destOrig = dest->origImage;
  const bool severalTextures =
      destOrig->tileCount > 1 || (source != nullptr && source->origImage != nullptr && source->origImage->tileCount > 1);
  if (!destOrig->format.drawable || severalTextures) {
    // No one render target to draw into, or no one texture to draw from: the pixels come back
    // through a read lock, which reads every texture the rectangle crosses.
    BASEIMAGE locked{};
    if (Gfx_LockScreenForRead(&sourceRect, &locked, source != nullptr ? sourceHandle : -1, surface, mip, 0, 0) < 0)
      return -1;
    // The image is addressed from its own corner, so the rectangle to build from starts at 0, 0
    // whatever sourceRect was.
    const PixelRect all{0, 0, locked.width, locked.height};
    const int result =
        Gfx_BuildGraphFromImage(&all, destX, destY, dest->header.handle, &locked, nullptr, 0, 0, 0, nullptr);
    // The build reads the locked pixels, so the unlock waits until it is done, and it happens on
    // failure too.
    Gfx_UnlockScreenForRead();
    return result < 0 ? -1 : 0;
  }
  ID3D11ShaderResourceView* from = nullptr;
  RECT fromRect{sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
  if (source != nullptr) {
    const OrigImage* orig = source->origImage;
    if (orig != nullptr && orig->tileCount > 0 && orig->tiles[0].backend != nullptr)
      from = D3D11Tile(&orig->tiles[0])->resourceView;
    // A graph may be a part of a larger texture, starting at useX, useY. With useX = 32, a
    // rectangle from 0 to 10 reads texels 32 to 42.
    fromRect = {fromRect.left + source->useX, fromRect.top + source->useY, fromRect.right + source->useX,
                fromRect.bottom + source->useY};
  } else if (D3D11SubBackBufferState.resourceView != nullptr) {
    // Resolved first, so that the view read next shows what has been drawn so far.
    Graphics_D3D11_ResolveSubBackBuffer();
    from = D3D11SubBackBufferState.resourceView;
  } else {
    from = D3D11OutputWindows[D3D11MainOutputWindow].backBufferResourceView;
  }
  const Graphics_D3D11_TextureRecord* to = destOrig->tileCount > 0 && destOrig->tiles[0].backend != nullptr
                                   ? D3D11Tile(&destOrig->tiles[0])
                                   : nullptr;
  // Also catches a source graph without a texture and a destination that cannot be drawn into, for
  // which no view was found above.
  if (from == nullptr || to == nullptr || to->texture == nullptr || to->targetView == nullptr) return -1;
  // The width and height come from the source rectangle, so nothing is scaled and the point
  // sampler chosen by the final 0 takes one texel for each pixel. With useX = 8, destX = 10 and w
  // = 20 the columns 18 to 38 are filled.
  const RECT toRect{dest->useX + destX, dest->useY + destY, dest->useX + destX + w, dest->useY + destY + h};
  Graphics_D3D11_TransferRect(from, fromRect, to->targetView, toRect, 0);
  // A multisampled graph is drawn into its multisample texture: what it shows is its texture,
  // which would otherwise miss the copy until the graph next leaves a draw-target slot.
  Graphics_D3D11_ResolveGraph(dest);
  return 0;
}

}  // namespace VaDed
