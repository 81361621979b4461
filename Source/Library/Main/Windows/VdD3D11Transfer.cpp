// The rectangle transfer: a rectangle of one texture drawn as a textured quad into a rectangle of a
// render target, with its own blend, sampler, rasterizer and depth states and shaders.
#include <cfloat>

#include "VdGraphicsBackend.h"
#include "VdD3D11Device.h"
#include "VdD3D11Shader.h"
#include "VdGraphics.h"
#include "VdLog.h"

namespace VaDed {

namespace {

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

struct TransferVertex {
  float x, y, u0, v0, u1, v1;
};

}  // namespace

int Graphics_D3D11_TransferRect_CreateObjects() {
  LogAddLineUtf16(u"画像の単純転送処理の初期化... ");
  auto fail = [](const char16_t* message) {
    LogAddLineUtf16(message);
    return -1;
  };
  if (g_Transfer.plain == nullptr) {
    D3D11_BLEND_DESC blend{};
    for (D3D11_RENDER_TARGET_BLEND_DESC& target : blend.RenderTarget) {
      target = {TRUE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO,
                D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    }
    if (D3D11Api_Device_CreateBlendState(&blend, &g_Transfer.plain) != S_OK) {
      return fail(u"単純転送用の ID3D11BlendState の作成に失敗しました\n");
    }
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
  sampler.MinLOD = -FLT_MAX;
  sampler.MaxLOD = FLT_MAX;
  struct SamplerStep {
    ID3D11SamplerState** slot;
    D3D11_FILTER filter;
    D3D11_TEXTURE_ADDRESS_MODE address;
    const char16_t* message;
  };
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
    sampler.Filter = step.filter;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = step.address;
    if (D3D11Api_Device_CreateSamplerState(&sampler, step.slot) != S_OK) return fail(step.message);
  }
  if (g_Transfer.rasterizer == nullptr) {
    D3D11_RASTERIZER_DESC rasterizer{};
    rasterizer.FillMode = D3D11_FILL_SOLID;
    rasterizer.CullMode = D3D11_CULL_BACK;
    rasterizer.DepthClipEnable = TRUE;
    if (D3D11Api_Device_CreateRasterizerState(&rasterizer, &g_Transfer.rasterizer) != S_OK) {
      return fail(u"単純転送用の ID3D11RasterizerState の作成に失敗しました\n");
    }
  }
  if (g_Transfer.depth == nullptr) {
    D3D11_DEPTH_STENCIL_DESC depth{};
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

int Graphics_D3D11_TransferRect(ID3D11ShaderResourceView* source, const RECT& sourceRect,
                                ID3D11RenderTargetView* dest, const RECT& destRect, int smooth) {
  if (source == nullptr || dest == nullptr || D3D11Api.device == nullptr) return -1;
  FlushVertexBatch(0);
  ID3D11Resource* from = nullptr;
  ID3D11Resource* to = nullptr;
  D3D11Api_View_GetResource(source, &from);
  D3D11Api_View_GetResource(dest, &to);
  D3D11_TEXTURE2D_DESC sourceDesc{}, destDesc{};
  D3D11Api_Texture2D_GetDesc(static_cast<ID3D11Texture2D*>(from), &sourceDesc);
  D3D11Api_Texture2D_GetDesc(static_cast<ID3D11Texture2D*>(to), &destDesc);
  GraphicsApi_ReleaseObject(from);
  GraphicsApi_ReleaseObject(to);
  const float w = static_cast<float>(destDesc.Width), h = static_cast<float>(destDesc.Height);
  const float sw = static_cast<float>(sourceDesc.Width), sh = static_cast<float>(sourceDesc.Height);
  auto corner = [&](LONG x, LONG y, LONG u, LONG v) {
    return TransferVertex{2.0f * x / w - 1.0f, 1.0f - 2.0f * y / h, u / sw, v / sh, 0.0f, 0.0f};
  };
  const TransferVertex quad[4] = {
      corner(destRect.left, destRect.top, sourceRect.left, sourceRect.top),
      corner(destRect.right, destRect.top, sourceRect.right, sourceRect.top),
      corner(destRect.left, destRect.bottom, sourceRect.left, sourceRect.bottom),
      corner(destRect.right, destRect.bottom, sourceRect.right, sourceRect.bottom),
  };
  if (Graphics_D3D11_CommonVertexBuffer_Write(quad, sizeof quad) != 0) return -1;
  D3D11Api_Context_OMSetRenderTargets(1, &dest, nullptr);
  D3D11Api_Context_PSSetShaderResources(0, 1, &source);
  const D3D11_VIEWPORT viewport{0.0f, 0.0f, w, h, 0.0f, 1.0f};
  D3D11Api_Context_RSSetViewports(1, &viewport);
  ID3D11SamplerState* sampler = smooth ? g_Transfer.bilinear : g_Transfer.point;
  D3D11Api_Context_PSSetSamplers(0, 1, &sampler);
  D3D11Api_Context_RSSetState(g_Transfer.rasterizer);
  D3D11Api_Context_OMSetDepthStencilState(g_Transfer.depth, 0);
  const FLOAT factor[4] = {0, 0, 0, 0};
  D3D11Api_Context_OMSetBlendState(g_Transfer.plain, factor, 0xFFFFFFFF);
  D3D11Api_Context_IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  D3D11Api_Context_IASetInputLayout(D3D11TransferInputLayout);
  D3D11Api_Context_PSSetShader(D3D11BaseShaders.transferPixel);
  D3D11Api_Context_VSSetShader(D3D11BaseShaders.transferVertex);
  const UINT stride = sizeof(TransferVertex), offset = 0;
  ID3D11Buffer* buffer = Graphics_D3D11_CommonVertexBuffer();
  D3D11Api_Context_IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  D3D11Api_Context_Draw(4, 0);
  // Nothing else may sample what is drawn into next.
  ID3D11ShaderResourceView* none = nullptr;
  D3D11Api_Context_PSSetShaderResources(0, 1, &none);
  return 0;
}

}  // namespace VaDed
