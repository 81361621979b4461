// The Direct3D 9 device-state cache, the draw state of 2-D drawing and the vertex batch. Every
// setter compares with the last value given to the device, flushes queued vertices before a
// change that affects how they look, and sends the state at once.
#pragma once
#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "VdD3D9Blend.h"

namespace VaDed {

struct D3D9StateCacheRecord {
  D3D9BlendDesc applied;
  int cullMode;
  int depthBias;
  int drawMode;
  float textureFactor[4];
  int fillMode;
  int fogEnable;
  int fogVertexMode;
  uint32_t fogColor;
  float fogStart, fogEnd, fogDensity;
  float ambient[4];
  int highestLight;
  int lightEnable[256];
  D3DLIGHT9 lights[256];
  int lighting;
  D3DMATERIAL9 material;
  float materialExtra[4];  // the model drawing's own material parameters, beside the power
  int diffuseSource, specularSource;
  int anisotropyAll;
  int anisotropy[16];
  int magFilter[16], minFilter[16], mipFilter[16];
  RECT scissor;
  DWORD fvf;
  IDirect3DIndexBuffer9* indexBuffer;
  int vertexShaderByLibrary, pixelShaderByLibrary;
  IDirect3DPixelShader9* pixelShader;
  IDirect3DVertexDeclaration9* declaration;
  IDirect3DVertexShader9* vertexShader;
  IDirect3DVertexBuffer9* vertexBuffer;
  UINT stride;
  int shadeMode;
  IDirect3DSurface9* renderTargets[8];
  int addressU[16], addressV[16], addressW[16];
  int texTransformEnable[16];
  D3DMATRIX texTransform[16];
  int specularEnable;
  D3DVIEWPORT9 viewport;
  int zEnable, zFunc, zWriteEnable;
};
extern D3D9StateCacheRecord Graphics_D3D9_StateCache;

struct D3D9DrawStateRecord {
  int lastFlags;
  int changed;
  int alphaA, alphaB;  // texture alpha blending, alpha-test texture
  int alphaTestMode, alphaTestRef;
  int blendMode;
  int customBlend[7];
  int reselect;
  int textureChanged;
  int keepDestAlpha;
  int ignoreColor;
  int useVertexColor;
  int useVertexAlpha;
  int blendKind;
  int blendRatio;
  int blendBorder, blendRange;
  int blendWidth, blendHeight;
  float blendInvWidth, blendInvHeight;
  IDirect3DTexture9* texture;
  IDirect3DTexture9* blendTexture;
  int force;
  int userDesc;
};
extern D3D9DrawStateRecord Graphics_D3D9_DrawState;

// The 2-D vertex kinds of the batch.
struct D3D9VertexNoTex {
  float x, y, z, rhw;
  uint32_t color;
};
struct D3D9Vertex2D {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
struct D3D9VertexBlend2D {
  float x, y, z, rhw;
  uint32_t color, specular;
  float bu, bv;  // the first coordinate set samples the blend texture
  float u, v;
};

struct D3D9VertexBatchRecord {
  uint8_t* write;
  int count;
  int column;  // 0 untextured, 1 texture, 2 blend texture
  int primitive;
  uint32_t drawColor;
  int skipDraw;
};
extern D3D9VertexBatchRecord Graphics_D3D9_VertexBatch;

// Rule A setters.
int Graphics_D3D9_StateCache_SetCullMode(int mode);
int Graphics_D3D9_StateCache_SetDepthBias(int bias);
int Graphics_D3D9_StateCache_SetFillMode(int mode);
int Graphics_D3D9_StateCache_SetShadeMode(int mode);
int Graphics_D3D9_StateCache_SetZEnable(int value);
int Graphics_D3D9_StateCache_SetZWriteEnable(int value);
int Graphics_D3D9_StateCache_SetZFunc(int value);
int Graphics_D3D9_StateCache_SetSpecularEnable(int value);
int Graphics_D3D9_StateCache_SetLighting(int value);
int Graphics_D3D9_StateCache_SetAmbient(uint32_t color);
// The global ambient colour as floats: the shader registers keep them whole.
int Graphics_D3D9_StateCache_SetAmbient(const float color[4]);
int Graphics_D3D9_StateCache_SetDiffuseSource(int value);
int Graphics_D3D9_StateCache_SetSpecularSource(int value);
int Graphics_D3D9_StateCache_SetFogEnable(int value);
int Graphics_D3D9_StateCache_SetFogColor(uint32_t color);
int Graphics_D3D9_StateCache_SetFogStartEnd(float start, float end);
int Graphics_D3D9_StateCache_SetFogDensity(float density);
int Graphics_D3D9_StateCache_SetFogVertexMode(int mode);
// Samplers and stages.
int Graphics_D3D9_StateCache_SetDrawMode(int mode);
int Graphics_D3D9_StateCache_SetSamplerState(int sampler, int kind, int value);
int Graphics_D3D9_StateCache_SetMaxAnisotropy(int value, int sampler);
int Graphics_D3D9_StateCache_SetTextureAddress(int mode, int sampler);
int Graphics_D3D9_StateCache_SetTextureAddressU(int mode, int sampler);
int Graphics_D3D9_StateCache_SetTextureAddressV(int mode, int sampler);
int Graphics_D3D9_StateCache_SetTextureAddressW(int mode, int sampler);
int Graphics_D3D9_StateCache_SetTextureAddressUVW(int modeU, int modeV, int modeW, int sampler);
int Graphics_D3D9_StateCache_SetTexAddressTransform(int enable, const float* matrix, int stage);
int Graphics_D3D9_StateCache_ResetTexCoordIndex();
// Transforms, lights and material.
int Graphics_D3D9_StateCache_SetViewMatrix(const float* matrix);
int Graphics_D3D9_StateCache_SetWorldMatrix(const float* matrix);
int Graphics_D3D9_StateCache_SetProjectionMatrix(const float* matrix);
int Graphics_D3D9_StateCache_SetLightEnable(int light, int enable);
int Graphics_D3D9_StateCache_SetLightParam(int light, const D3DLIGHT9* params);
// extra: the model drawing's four material parameters (null: all 0); the shaders read the first
// three beside the power.
int Graphics_D3D9_StateCache_SetMaterial(const D3DMATERIAL9* material, const float* extra = nullptr);
// The shader constants that stand for the transforms, lights, material, colour sources and fog
// (area 0): a matrix transposed into `rows` registers from `first`; the rest from the cache.
void Graphics_D3D9_BaseConstants_Matrix(int first, const float* matrix, int rows);
// Light directions go through `directionView` when given, else through the front end's view.
// The material's registers, then the lights' colours that depend on it.
void Graphics_D3D9_BaseConstants_Material();
// Light n's block (n below 6), then the lights' colours.
void Graphics_D3D9_BaseConstants_Light(int n);
void Graphics_D3D9_BaseConstants_LightPlaces(const float* directionView);
// The ambient registers of the lights that are on (light ambient times material ambient) and the
// global ambient register c1 (global ambient times material ambient plus emissive).
void Graphics_D3D9_StateCache_UpdateLightColors();
void Graphics_D3D9_BaseConstants_Sources();
// Fog: vertex c10 (range and density), pixel c8 (colour), vertex b0-b3 (vertex mode, b3 any
// fog) and b3 alone (fog on); the whole set before a model draw.
void Graphics_D3D9_BaseConstants_FogRange();
void Graphics_D3D9_BaseConstants_FogColor();
void Graphics_D3D9_BaseConstants_FogVertexMode();
void Graphics_D3D9_BaseConstants_FogEnable();
void Graphics_D3D9_BaseConstants_Fog();
// Bindings.
int Graphics_D3D9_StateCache_SetFVF(DWORD fvf);
// Binds a vertex declaration (the cached flexible format becomes 0); the model layouts are
// chosen by normal-map flag 0..1, skin 0..2 (none, four, eight bones) and extra texture
// coordinates 0..8, -1 for a layout outside those or one the device could not make.
int Graphics_D3D9_StateCache_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
int Graphics_D3D9_StateCache_SetVertexDeclarationByKind(int normalMap, int skin, int extraTexCoords);
// Binds the object of a Shader handle of the matching kind as the caller's choice; -1 for an
// invalid handle, another kind or a shader without an object.
int Graphics_D3D9_StateCache_SetVertexShaderHandle(int handle);
int Graphics_D3D9_StateCache_SetPixelShaderHandle(int handle);
int Graphics_D3D9_StateCache_SetVertexBuffer(IDirect3DVertexBuffer9* buffer, UINT stride);
int Graphics_D3D9_StateCache_SetIndexBuffer(IDirect3DIndexBuffer9* buffer);
int Graphics_D3D9_StateCache_SetVertexShader(IDirect3DVertexShader9* shader, int byLibrary);
int Graphics_D3D9_StateCache_SetPixelShader(IDirect3DPixelShader9* shader, int byLibrary);
int Graphics_D3D9_StateCache_ClearVertexShader(int keep);
int Graphics_D3D9_StateCache_ClearPixelShader(int keep);
int Graphics_D3D9_StateCache_SetRenderTarget(IDirect3DSurface9* surface, int slot);
int Graphics_D3D9_StateCache_SetViewport(const D3DVIEWPORT9* viewport);
int Graphics_D3D9_StateCache_SetViewportRect(int x1, int y1, int x2, int y2);
int Graphics_D3D9_StateCache_SetScissorRect(const RECT* rect);
// Whole cache.
int Graphics_D3D9_StateCache_ResetBase();
int Graphics_D3D9_StateCache_Reapply();
int Graphics_D3D9_StateCache_InitDefaults();
void Graphics_D3D9_StateCache_ForgetBindings();
// Blend application.
int Graphics_D3D9_StateCache_ApplyBlendDesc(const D3D9BlendDesc* desc, int keepShader, int resolveHandles,
                                            int allowShader);
int Graphics_D3D9_StateCache_SetUserBlend(const D3D9BlendDesc* desc, int keepShader, int resolveHandles,
                                          int allowShader);

// Draw state.
int Graphics_D3D9_DrawState_SetTexture(IDirect3DTexture9* texture);
int Graphics_D3D9_DrawState_SetBlendTexture(IDirect3DTexture9* texture, int width, int height);
int Graphics_D3D9_DrawState_SetBlendGraphParam(int kind, const int* params);
int Graphics_D3D9_DrawState_SetAlphaTest(int mode, int reference);
int Graphics_D3D9_DrawState_SetBlendMode(int mode, const int* custom, int alphaB, int alphaA);
int Graphics_D3D9_DrawState_SetIgnoreTextureColor(int flag);
int Graphics_D3D9_DrawState_SetUseVertexColor(int flag);
int Graphics_D3D9_DrawState_SetUseVertexAlpha(int flag);
int Graphics_D3D9_DrawState_SetKeepDestAlpha(int flag);

// Batch and preparation.
void Graphics_D3D9_PrepareDraw(int flags);
// Runs the preparation when the settings, the draw state or the flags ask for it.
void Graphics_D3D9_PrepareDrawIfNeeded(int flags);
// Prepares a draw with the caller's shaders and shader textures: the blend mode and alpha test
// of the front end, constant areas 0 with 1 (filterArea) or with 3, and the vertex input: with
// declarationIndex 0 or 1 the caller's-shader declaration of VERTEX3D or VERTEX3DSHADER and the
// caller's vertex shader, below 0 the flexible format of VERTEX_BLENDTEX_2D (twoD) or VERTEX3D.
void Graphics_D3D9_PrepareDrawForUserShader(int flags, int declarationIndex, int twoD, int filterArea);
int Graphics_D3D9_FlushVertexBatch(int onMainThread);
// The main thread's half of a flush handed over by another thread.
int Graphics_D3D9_FlushVertexBatchJob();
// Makes room for n vertices of a primitive type; the write pointer is then valid for n vertices.
void Graphics_D3D9_VertexBatch_Reserve(int n, int primitive);
void Graphics_D3D9_VertexBatch_Commit(int n);
void Graphics_D3D9_VertexBatch_InitArrays();
void Graphics_D3D9_VertexBatch_Reset();
void Graphics_D3D9_VertexBatch_SetColumn(int column);
// The primitives that a vertex count makes in a primitive type (D3DPRIMITIVETYPE).
int Graphics_D3D9_PrimitiveCount(int type, int vertexCount);
int Graphics_D3D9_ReapplyFogEnable();

// Shaders: the constant manager starts clean at every start; the base objects are made by
// Graphics_D3D9_CreateBaseShaders (VdD3D9Shader.h).
int Graphics_D3D9_ReleaseShaders();

}  // namespace VaDed
