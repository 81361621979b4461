// The Direct3D 11 device-state cache: the last value given to the device for every state the
// back end uses. Blend, depth, rasterizer and sampler settings are kept as descriptions and turned
// into state objects just before a draw; shader parameters live in the constant buffers.
#pragma once
#include <cstdint>

#include "VdD3D11Api.h"

namespace VaDed {

// ---- constant buffers ----------------------------------------------------------------------------

struct Graphics_D3D11_ConstantBufferRecord {
  int size;
  ID3D11Buffer* buffer;
  uint8_t* shadow;
  int dirty;
  Graphics_D3D11_ConstantBufferRecord* next;
  Graphics_D3D11_ConstantBufferRecord* previous;
};

enum D3D11BaseConstantBuffer {
  kD3D11CommonConstants,       // 768 bytes: lights, material, fog
  kD3D11VertexBaseConstants,   // 256: transforms and vertex flags
  kD3D11VertexExtraConstants,  // 288: shadow-map matrices, texture-address transform
  kD3D11SkinningConstants,     // 2592
  kD3D11PixelBaseConstants,    // 80: factor colour, alpha test, draw-state flags, additive colour
  kD3D11PixelShadowConstants,  // 96
  kD3D11FilterConstants,       // 1280
  kD3D11BaseConstantBufferCount
};
constexpr int kD3D11BaseConstantBufferSizes[kD3D11BaseConstantBufferCount] = {768, 256, 288, 2592, 80, 96, 1280};

// Byte offsets the shaders read.
constexpr int kD3D11LightBlockSize = 112;      // common: one block per light from offset 0
constexpr int kD3D11MaterialDiffuseOffset = 672;   // common: float4
constexpr int kD3D11MaterialSpecularOffset = 688;  // common: float4
constexpr int kD3D11GlobalAmbientOffset = 704;     // common: float4 ambient x material ambient + emissive
constexpr int kD3D11MaterialPowerOffset = 720;     // common: float, then the three extra parameters
constexpr int kD3D11FogColorOffset = 752;      // common: float3 colour, then 1.0
constexpr int kD3D11FogParamsOffset = 736;     // common: end / (end - start), -1 / (end - start), density, e
constexpr int kD3D11ViewportMatrixOffset = 0;  // vertex base: 4 rows
constexpr int kD3D11FactorColorOffset = 0;     // pixel base: float4
constexpr int kD3D11MulAlphaOffset = 16;       // pixel base: float
constexpr int kD3D11AlphaRefOffset = 20;       // pixel base: float reference / 255
constexpr int kD3D11AlphaModeOffset = 32;      // pixel base: int32 comparison
constexpr int kD3D11AddColorOffset = 64;       // pixel base: float4
constexpr int kD3D11ProjectionOffset = 64;     // vertex base: 4 rows
constexpr int kD3D11ViewRowsOffset = 128;      // vertex base: 3 rows
constexpr int kD3D11WorldRowsOffset = 176;     // vertex base: 3 rows
constexpr int kD3D11ModelParamOffset = 224;    // vertex base: float4
constexpr int kD3D11DiffuseSourceOffset = 240; // vertex base: float, then specular source, specular on
constexpr int kD3D11TexTransformOffset = 192;  // vertex extra: 2 rows
constexpr int kD3D11LightCount = 6;

extern Graphics_D3D11_ConstantBufferRecord* D3D11BaseConstants[kD3D11BaseConstantBufferCount];

Graphics_D3D11_ConstantBufferRecord* Graphics_D3D11_ConstantBuffer_Create(int size, int asyncThread);
int Graphics_D3D11_ConstantBuffer_Delete(Graphics_D3D11_ConstantBufferRecord* record);
int Graphics_D3D11_ConstantBuffer_Upload(Graphics_D3D11_ConstantBufferRecord* record);
// Binds the records' buffers to pixel-shader constant slots first to first + count - 1; -1 past
// the fourteen slots.
int Graphics_D3D11_ConstantBuffer_BindPS(int first, int count, Graphics_D3D11_ConstantBufferRecord* const* records);
int Graphics_D3D11_ConstantBuffer_CreateBaseSet();
int Graphics_D3D11_ConstantBuffer_ReleaseBaseSet();
// Writes bytes into a base buffer's shadow and marks it dirty.
void Graphics_D3D11_WriteConstants(D3D11BaseConstantBuffer which, int offset, const void* data, int bytes);
// Writes the first `rows` columns of a matrix given in row order as rows (the transpose).
void Graphics_D3D11_WriteColumnsAsRows(D3D11BaseConstantBuffer which, int offset, const float matrix[16], int rows);

// ---- the cache -----------------------------------------------------------------------------------

constexpr int kD3D11SamplerSlots = 16;
constexpr int kD3D11BlendSlots = 66;
constexpr int kD3D11DepthSlots = 36;
constexpr int kD3D11RasterizerSlots = 64;
constexpr int kD3D11SamplerObjectSlots = 11664;
constexpr int kD3D11RenderTargetSlots = 8;
constexpr int kD3D11PSResourceSlots = 128;

// A light as the platform's fixed pipeline describes it.
struct D3D11LightRecord {
  int type;  // 1 point, 2 spot, 3 directional
  float diffuse[4], specular[4], ambient[4];
  float position[3], direction[3];
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
static_assert(sizeof(D3D11LightRecord) == 104, "the light record has the platform's layout");

// Diffuse, ambient, specular, emissive (r, g, b, a each), power.
struct D3D11MaterialRecord {
  float diffuse[4], ambient[4], specular[4], emissive[4];
  float power;
};

struct D3D11StateCacheRecord {
  int forceRefresh;
  // Fog, lights and material; the shaders read them through the common constants.
  int fogEnable;
  uint32_t fogColor;  // 0x00RRGGBB as given
  int fogMode;  // 0 none, 1 exponential, 2 squared exponential, 3 linear
  float fogStart, fogEnd, fogDensity;
  float ambient[4];
  int highestLight;
  int lightEnable[kD3D11LightCount];
  D3D11LightRecord lights[kD3D11LightCount];
  int lighting;
  // Lights ordinary model materials per pixel also with three lights or fewer.
  int perPixelLighting;
  int specularEnable;
  D3D11MaterialRecord material;
  float materialExtra[4];
  int diffuseSource, specularSource;
  int texTransformEnable;
  float texTransform[16];
  float modelVertexParam;
  // Blend: mode -1 is the default description (no blending).
  int blendMode;
  int blendCustom[7];
  int keepDestAlpha;
  int blendDirty;
  ID3D11BlendState* boundBlend;
  // The blend factor every blend state is bound with; no state the library makes reads it.
  FLOAT blendFactor[4];
  int blendPrivate;
  ID3D11BlendState* sharedBlend[kD3D11BlendSlots];
  // Depth-stencil.
  D3D11_DEPTH_STENCIL_DESC depthDesc;
  int depthDirty;
  ID3D11DepthStencilState* boundDepth;
  int depthPrivate;
  ID3D11DepthStencilState* sharedDepth[kD3D11DepthSlots];
  // Rasterizer.
  D3D11_RASTERIZER_DESC rasterizerDesc;
  int rasterizerDirty;
  ID3D11RasterizerState* boundRasterizer;
  int rasterizerPrivate;
  ID3D11RasterizerState* sharedRasterizer[kD3D11RasterizerSlots];
  // Samplers.
  D3D11_SAMPLER_DESC samplerDesc[kD3D11SamplerSlots];
  int samplerDirty[kD3D11SamplerSlots];
  int samplersDirty;
  ID3D11SamplerState* boundSampler[kD3D11SamplerSlots];
  int samplerPrivate[kD3D11SamplerSlots];
  int drawMode;
  int maxAnisotropyAll;
  // Values the shaders read.
  int alphaTestMode, alphaTestRef;
  // The last 2-D shader choice's alpha test: whether it is on, and whether it compares other than
  // greater (the 3-D shaders are chosen by it too).
  int alphaTestInUse, alphaTestGeneral;
  // Bindings.
  D3D11_PRIMITIVE_TOPOLOGY topology;
  ID3D11InputLayout* inputLayout;
  ID3D11Buffer* vertexBuffer;
  UINT vertexStride;
  ID3D11VertexShader* vertexShader;
  int vertexShaderByLibrary;
  ID3D11GeometryShader* geometryShader;
  ID3D11PixelShader* pixelShader;
  int pixelShaderByLibrary;
  ID3D11Buffer* indexBuffer;
  DXGI_FORMAT indexFormat;
  ID3D11ShaderResourceView* psResources[kD3D11PSResourceSlots];
  ID3D11Buffer* vsConstants[14];
  ID3D11Buffer* psConstants[14];
  ID3D11Texture2D* renderTargets[kD3D11RenderTargetSlots];
  D3D11_TEXTURE2D_DESC renderTargetDescs[kD3D11RenderTargetSlots];
  ID3D11RenderTargetView* renderTargetViews[kD3D11RenderTargetSlots];
  ID3D11Texture2D* depthTexture;
  D3D11_TEXTURE2D_DESC depthTextureDesc;
  ID3D11DepthStencilView* depthView;
  D3D11_VIEWPORT viewport;
  int viewportSet;
};

extern D3D11StateCacheRecord Graphics_D3D11_StateCache;
// The sampler objects shared by the 16 sampler slots, one per description shape. They outlive the
// cache's values: forgetting the cache does not release them; the device's end does.
extern ID3D11SamplerState* D3D11SharedSamplers[kD3D11SamplerObjectSlots];

// Rule A setters (compare, flush, store, mark dirty).
int Graphics_D3D11_StateCache_SetBlendMode(int mode, const int custom[7], int keepDestAlpha);
int Graphics_D3D11_StateCache_SetCullMode(int mode);
int Graphics_D3D11_StateCache_SetFillMode(D3D11_FILL_MODE mode);
int Graphics_D3D11_StateCache_SetZEnable(int enable);
int Graphics_D3D11_StateCache_SetZWriteEnable(int enable);
int Graphics_D3D11_StateCache_SetZFunc(D3D11_COMPARISON_FUNC func);
int Graphics_D3D11_StateCache_SetDrawMode(int mode);
int Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER filter, int sampler);
int Graphics_D3D11_StateCache_SetMaxAnisotropy(int anisotropy, int sampler);
int Graphics_D3D11_StateCache_SetTextureAddress(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler);
// One axis; sampler -1 for all, -1 for a sampler beyond 15.
int Graphics_D3D11_StateCache_SetTextureAddressU(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler);
int Graphics_D3D11_StateCache_SetTextureAddressV(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler);
int Graphics_D3D11_StateCache_SetTextureAddressW(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler);
// U, V and W in turn; -1 as soon as one fails.
int Graphics_D3D11_StateCache_SetTextureAddressUVW(D3D11_TEXTURE_ADDRESS_MODE u, D3D11_TEXTURE_ADDRESS_MODE v,
                                                   D3D11_TEXTURE_ADDRESS_MODE w, int sampler);
int Graphics_D3D11_StateCache_SetFogColor(uint32_t color);
// Rule B: the pixel constants of the alpha test and the factor colour.
int Graphics_D3D11_StateCache_SetAlphaTestMode(int mode);
int Graphics_D3D11_StateCache_SetAlphaTestRef(int ref);
int Graphics_D3D11_StateCache_SetFactorColor(const float color[4]);
int Graphics_D3D11_StateCache_SetDepthBias(int bias);
// Rule D: written without comparing.
int Graphics_D3D11_StateCache_SetViewportMatrix(const float matrix[16]);
int Graphics_D3D11_StateCache_SetProjectionMatrix(const float matrix[16]);
// Also moves the six lights into the new view space.
int Graphics_D3D11_StateCache_SetViewMatrix(const float matrix[16]);
int Graphics_D3D11_StateCache_SetWorldMatrix(const float matrix[16]);
int Graphics_D3D11_StateCache_UploadTexAddressTransform();

// Fog, lights and material (rule A; the constants of the common buffer follow).
int Graphics_D3D11_StateCache_SetFogEnable(int enable);
int Graphics_D3D11_StateCache_SetFogMode(int mode);
int Graphics_D3D11_StateCache_SetFogStartEnd(float start, float end);
int Graphics_D3D11_StateCache_SetFogDensity(float density);
int Graphics_D3D11_StateCache_SetAmbient(const float color[4]);
int Graphics_D3D11_StateCache_SetLighting(int enable);
// Light 0..5; -1 beyond.
int Graphics_D3D11_StateCache_SetLightEnable(int light, int enable);
int Graphics_D3D11_StateCache_SetLightParam(int light, const D3D11LightRecord& record);
// `extra` is the model drawing's four extra material parameters (null: zeros).
int Graphics_D3D11_StateCache_SetMaterial(const D3D11MaterialRecord& material, const float* extra = nullptr);
int Graphics_D3D11_StateCache_SetSpecularEnable(int enable);
int Graphics_D3D11_StateCache_SetDiffuseSource(int fromVertex);
int Graphics_D3D11_StateCache_SetSpecularSource(int fromVertex);
// Rule B.
int Graphics_D3D11_StateCache_SetMulAlphaColor(int enable);
int Graphics_D3D11_StateCache_SetModelVertexParam(float value);
int Graphics_D3D11_StateCache_SetTexAddressTransform(int enable, const float* matrix);
// The derived constants: light ambient colours and the global ambient, and the fog factors.
void Graphics_D3D11_StateCache_UpdateLightColors();
int Graphics_D3D11_StateCache_UpdateFogConstants();
// The defaults of the 3-D settings, through the setters (force must be set by the caller), and
// their part of the re-apply.
void Graphics_D3D11_StateCache_Init3DDefaults();
void Graphics_D3D11_StateCache_Reapply3D();
// Rule C bindings (no flush).
int Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
int Graphics_D3D11_StateCache_SetInputLayout(ID3D11InputLayout* layout);
int Graphics_D3D11_StateCache_SetVertexBuffer(ID3D11Buffer* buffer, UINT stride);
int Graphics_D3D11_StateCache_SetVertexShader(ID3D11VertexShader* shader, int byLibrary);
int Graphics_D3D11_StateCache_SetPixelShader(ID3D11PixelShader* shader, int byLibrary);
int Graphics_D3D11_StateCache_SetGeometryShader(ID3D11GeometryShader* shader);
// Unbinds a bound geometry shader (always while forced).
int Graphics_D3D11_StateCache_ClearGeometryShader();
// Unbinds the vertex shader and the input layout; with keepLibrary a shader the library chose
// stays (unless forced).
int Graphics_D3D11_StateCache_ClearVertexShader(int keepLibrary);
int Graphics_D3D11_StateCache_SetPSShaderResources(int first, int count, ID3D11ShaderResourceView* const* views);
// Releases a shader-resource view and clears it. A view the cache still names is unbound first:
// the cache re-binds every named view at each present, and a released one there would reach the
// device (and a later view at the same address would count as already bound).
void Graphics_D3D11_ReleaseShaderResourceView(ID3D11ShaderResourceView*& view);
int Graphics_D3D11_StateCache_SetVSConstantBuffers(int first, int count, ID3D11Buffer* const* buffers);
int Graphics_D3D11_StateCache_SetPSConstantBuffers(int first, int count, ID3D11Buffer* const* buffers);
int Graphics_D3D11_StateCache_SetViewport(const D3D11_VIEWPORT& viewport);
// The viewport from (x1, y1) to (x2, y2), depth 0 to 1.
int Graphics_D3D11_StateCache_SetViewportRect(float x1, float y1, float x2, float y2);
int Graphics_D3D11_StateCache_SetRenderTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view, int slot);
// Binds the eight cached targets; -1 (logged, nothing bound) when their sizes differ.
int Graphics_D3D11_StateCache_ApplyRenderTargets();

// Whole cache.
int Graphics_D3D11_StateCache_InitDefaults();
int Graphics_D3D11_StateCache_ResetBase();
int Graphics_D3D11_StateCache_Reapply();
int Graphics_D3D11_StateCache_ApplyPending();
// The builders of the state objects; each 0 or -1 (logged).
int Graphics_D3D11_StateCache_BuildBlendState();
int Graphics_D3D11_StateCache_BuildDepthStencilState();
int Graphics_D3D11_StateCache_BuildRasterizerState();
int Graphics_D3D11_StateCache_BuildSamplerStates();
int Graphics_D3D11_StateCache_ReleaseBlendStates();
int Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
int Graphics_D3D11_StateCache_ReleaseRasterizerStates();
int Graphics_D3D11_StateCache_ReleaseSamplerStates();
// Forgets every cached binding and value (after the device is gone).
void Graphics_D3D11_StateCache_Forget();

// The slot of a shared state object, or -1 when the description has no common shape.
int Graphics_D3D11_DepthStencilSlot(const D3D11_DEPTH_STENCIL_DESC& desc);
int Graphics_D3D11_RasterizerSlot(const D3D11_RASTERIZER_DESC& desc);
int Graphics_D3D11_SamplerSlot(const D3D11_SAMPLER_DESC& desc);

}  // namespace VaDed
