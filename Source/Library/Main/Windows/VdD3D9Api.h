// The thin call layer over Direct3D 9 and DirectDraw 7: d3d9.dll is loaded by name, the Direct3D
// object (Ex when present) and the device are held here, and each platform method the back end
// uses is one plain function that supplies the held object and returns the platform's result
// unchanged. Calls a loading thread may need have _OnMainThread variants taking its async flag.
#pragma once
#include "VdGraphicsApiObject.h"
#include <windows.h>
#include <d3d9.h>

#include <cstdint>

namespace VaDed {

// Gives the Direct3D 9 back end a flat set of functions over one shared record, D3D9Api, which
// holds the loaded module, the Direct3D object, the device and the v-blank timing. The lifetime
// functions build on each other: library first, then the Direct3D object, then the device, with
// teardown in the reverse order. The Direct3D_ and Device_ wrappers take no object argument and
// use what the record holds, so that object has to exist before the call. Surface, texture and
// buffer wrappers work on an object the caller passes in. The _OnMainThread forms take the
// caller's async flag as their last parameter.
struct D3D9ApiState {
  HMODULE module;
  // The adapter and format queries go through this pointer whether or not the Ex object exists,
  // which works because IDirect3D9Ex derives from IDirect3D9. The wrappers dereference it without
  // a null test.
  IDirect3D9* direct3d;
  IDirect3D9Ex* direct3dEx;  // the same object when made by Direct3DCreate9Ex; no reference of its own
  int exDisabled;
  // The Device_ wrappers dereference this pointer without a null test, so it must be set before
  // the first of them runs, and none may run once it has been released.
  IDirect3DDevice9* device;
  IDirect3DSwapChain9* swapChain;
  int mixedProcessing;
  DWORD vertexShaderVersion;
  IUnknown* directDraw;  // IDirectDraw7, only used for the v-blank wait
  uint64_t vblankPeriod;  // performance-counter ticks; all ones when not measured
  uint64_t lastVBlank;
};
// Wrappers read the record at the moment of the call and keep no copy, so a newly created device
// is picked up by the next call without any caller refreshing a pointer.
extern D3D9ApiState D3D9Api;

// Lifetime.
// The system library D3D9Api_LoadDLL loads: "d3d9.dll" unless a test names another, one without
// the Direct3D entry points, to see the back end refused.
extern const wchar_t* D3D9Api_LibraryForTesting;
// Has to succeed before D3D9Api_CreateDirect3D, because the functions that create the Direct3D
// object are exports of this library. Loading by name, not linking, lets the program start on a
// system where the load fails, so the caller must look at the result.
int D3D9Api_LoadDLL();
// The code behind the Direct3D object, the device and their resources lives in this module, so all
// of them must be released first. A Release call made after the unload would jump into memory that
// is no longer mapped.
int D3D9Api_FreeDLL();
int D3D9Api_CreateDirect3D();
int D3D9Api_ReleaseDirect3D();
int D3D9Api_IsDirect3DCreated();
int D3D9Api_IsDirect3DExCreated();
// Needs the Direct3D object, since a Direct3D 9 device can only be made by a method of that
// object.
int D3D9Api_CreateDevice();
int D3D9Api_ReleaseDevice();
int D3D9Api_IsDeviceCreated();
// While the program draws straight to the front screen a 32 ms window timer presents it; a
// nonzero flag (the front screen is the new target) starts that timer.
int D3D9Api_SetupPresentTimer(int flag);
// Independent of the Direct3D objects above. DirectDraw 7 is used because its interface has a
// blocking wait for the vertical blank, which the plain IDirect3DDevice9 lacks; only the Ex device
// has one.
int DDraw7Api_Create();
int DDraw7Api_Release();
void DDraw7Api_InitWaitVSync();
void DDraw7Api_WaitVSync();

// The clock, sleep and platform wait behind the v-blank pacing; replaceable by tests.
struct D3D9VBlankHooks {
  // These are plain function pointers and carry no context, so a replacement has to keep its
  // state, such as a fake current time, in static or global variables.
  uint64_t (*now)();
  // Takes milliseconds while the clock counts in ticks, so a remaining time in ticks has to be
  // brought to the same unit before it is used here.
  void (*sleep)(int milliseconds);
  int (*waitVBlank)();  // true when an object is there to wait on
  // Converts by the frequency of the clock in use, so a test that replaces now should supply a
  // matching conversion. With a clock of 10,000,000 ticks per second, 16 ms is 16 * 10,000,000 /
  // 1000 = 160,000 ticks.
  uint64_t (*msToTicks)(int64_t milliseconds);
};
// Holds a pointer to the table and not a copy, so the table a test installs must stay alive for as
// long as this points to it.
extern const D3D9VBlankHooks* D3D9Api_VBlankHooksForTesting;
// Nonzero: the v-blank object is bound to the game window, for a benchmark of what that costs.
extern int D3D9Api_BindVBlankObjectForTesting;

// Direct3D object.
HRESULT D3D9Api_Direct3D_CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                D3DFORMAT targetFormat, D3DFORMAT depthFormat);
HRESULT D3D9Api_Direct3D_CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                           D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat);
HRESULT D3D9Api_Direct3D_GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier);
HMONITOR D3D9Api_Direct3D_GetAdapterMonitor(UINT adapter);
HRESULT D3D9Api_Direct3D_GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps);
// type and quality travel as a pair because a quality level has meaning only for the sample type
// it was queried with. The render target and depth-stencil creation functions take the same pair
// in their ms and quality parameters.
int D3D9Api_Direct3D_PickMultiSample(D3DFORMAT format, D3DMULTISAMPLE_TYPE* type, DWORD* quality, int strict);
int D3D9Api_Direct3D_PickMultiSample_OnMainThread(D3DFORMAT format, D3DMULTISAMPLE_TYPE* type, DWORD* quality,
                                                  int strict, int async);

// Device.
HRESULT D3D9Api_Device_BeginScene();
HRESULT D3D9Api_Device_EndScene();
HRESULT D3D9Api_Device_Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
HRESULT D3D9Api_Device_ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color);
HRESULT D3D9Api_Device_ColorFill_OnMainThread(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color, int async);
HRESULT D3D9Api_Device_CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                         IDirect3DCubeTexture9** out, HANDLE* shared);
HRESULT D3D9Api_Device_CreateCubeTexture_OnMainThread(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                                      D3DPOOL pool, IDirect3DCubeTexture9** out, HANDLE* shared,
                                                      int async);
HRESULT D3D9Api_Device_CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                                 DWORD quality, BOOL discard, IDirect3DSurface9** out, HANDLE* shared);
HRESULT D3D9Api_Device_CreateDepthStencilSurface_OnMainThread(UINT width, UINT height, D3DFORMAT format,
                                                              D3DMULTISAMPLE_TYPE ms, DWORD quality, BOOL discard,
                                                              IDirect3DSurface9** out, HANDLE* shared, int async);
HRESULT D3D9Api_Device_CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                   IDirect3DSurface9** out, HANDLE* shared);
HRESULT D3D9Api_Device_CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** out);
HRESULT D3D9Api_Device_CreateOffscreenPlainSurface_OnMainThread(UINT width, UINT height, D3DFORMAT format,
                                                                D3DPOOL pool, IDirect3DSurface9** out,
                                                                HANDLE* shared, int async);
HRESULT D3D9Api_Device_CreatePixelShader_OnMainThread(const DWORD* code, IDirect3DPixelShader9** out, int async);
HRESULT D3D9Api_Device_CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                          DWORD quality, BOOL lockable, IDirect3DSurface9** out, HANDLE* shared);
HRESULT D3D9Api_Device_CreateRenderTarget_OnMainThread(UINT width, UINT height, D3DFORMAT format,
                                                       D3DMULTISAMPLE_TYPE ms, DWORD quality, BOOL lockable,
                                                       IDirect3DSurface9** out, HANDLE* shared, int async);
HRESULT D3D9Api_Device_CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, IDirect3DTexture9** out, HANDLE* shared);
HRESULT D3D9Api_Device_CreateTexture_OnMainThread(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                                  D3DPOOL pool, IDirect3DTexture9** out, HANDLE* shared, int async);
HRESULT D3D9Api_Device_CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out);
HRESULT D3D9Api_Device_CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** out);
HRESULT D3D9Api_Device_CreateVertexShader_OnMainThread(const DWORD* code, IDirect3DVertexShader9** out, int async);
HRESULT D3D9Api_Device_CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                           D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** out,
                                           HANDLE* shared);
// Vertex and index buffers have no plain creation function here, so code already on the main
// thread goes through these forms too.
HRESULT D3D9Api_Device_CreateVertexBuffer_OnMainThread(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                       IDirect3DVertexBuffer9** out, HANDLE* shared, int async);
HRESULT D3D9Api_Device_CreateIndexBuffer_OnMainThread(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                      IDirect3DIndexBuffer9** out, HANDLE* shared, int async);
HRESULT D3D9Api_Device_DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                            UINT startIndex, UINT count);
HRESULT D3D9Api_Device_DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride);
HRESULT D3D9Api_Device_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT count,
                                              const void* indices, D3DFORMAT indexFormat, const void* data,
                                              UINT stride);
// Hands out a counted reference, as the depth-stencil getter does, so the caller owes one Release
// for each success. A back buffer reference still held makes a later device reset fail.
HRESULT D3D9Api_Device_GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out);
HRESULT D3D9Api_Device_GetDeviceCaps(D3DCAPS9* caps);
HRESULT D3D9Api_Device_GetMaterial(D3DMATERIAL9* material);
HRESULT D3D9Api_Device_GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest);
// Reports the device state through its result: besides success, the usual answers are that the
// device is lost, or that it is ready to be reset. Callers need to tell these codes apart and not
// just test for failure.
HRESULT D3D9Api_Device_TestCooperativeLevel();
HRESULT D3D9Api_Device_LightEnable(DWORD index, BOOL enable);
HRESULT D3D9Api_Device_SetLight(DWORD index, const D3DLIGHT9* light);
HRESULT D3D9Api_Device_SetMaterial(const D3DMATERIAL9* material);
// A counted reference, or a failure when the device has no depth-stencil surface.
HRESULT D3D9Api_Device_GetDepthStencilSurface(IDirect3DSurface9** out);
HRESULT D3D9Api_Device_SetDepthStencilSurface(IDirect3DSurface9* surface);
HRESULT D3D9Api_Device_SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
HRESULT D3D9Api_Device_SetViewport(const D3DVIEWPORT9* viewport);
HRESULT D3D9Api_Device_SetScissorRect(const RECT* rect);
HRESULT D3D9Api_Device_SetDialogBoxMode(BOOL enable);
HRESULT D3D9Api_Device_SetFVF(DWORD fvf);
HRESULT D3D9Api_Device_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
HRESULT D3D9Api_Device_SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
HRESULT D3D9Api_Device_SetIndices(IDirect3DIndexBuffer9* buffer);
HRESULT D3D9Api_Device_SetPixelShader(IDirect3DPixelShader9* shader);
HRESULT D3D9Api_Device_SetPixelShaderConstantF(UINT first, const float* data, UINT count);
HRESULT D3D9Api_Device_SetPixelShaderConstantI(UINT first, const int* data, UINT count);
HRESULT D3D9Api_Device_SetPixelShaderConstantB(UINT first, const BOOL* data, UINT count);
HRESULT D3D9Api_Device_SetVertexShader(IDirect3DVertexShader9* shader);
HRESULT D3D9Api_Device_SetVertexShaderConstantF(UINT first, const float* data, UINT count);
HRESULT D3D9Api_Device_SetVertexShaderConstantI(UINT first, const int* data, UINT count);
HRESULT D3D9Api_Device_SetVertexShaderConstantB(UINT first, const BOOL* data, UINT count);
HRESULT D3D9Api_Device_SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
HRESULT D3D9Api_Device_SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
HRESULT D3D9Api_Device_SetTexture(DWORD stage, IDirect3DBaseTexture9* texture);
HRESULT D3D9Api_Device_SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
HRESULT D3D9Api_Device_SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
HRESULT D3D9Api_Device_StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                   const RECT* destRect, D3DTEXTUREFILTERTYPE filter);
// Exists only in this form, unlike UpdateTexture below, which also has a plain one.
HRESULT D3D9Api_Device_UpdateSurface_OnMainThread(IDirect3DSurface9* source, const RECT* sourceRect,
                                                  IDirect3DSurface9* dest, const POINT* destPoint, int async);
HRESULT D3D9Api_Device_UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest);
HRESULT D3D9Api_Device_UpdateTexture_OnMainThread(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest,
                                                  int async);

// Objects the caller passes.
HRESULT D3D9Api_Surface_LockRect(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
HRESULT D3D9Api_Surface_UnlockRect(IDirect3DSurface9* surface);
HRESULT D3D9Api_Surface_LockRect_OnMainThread(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect,
                                              DWORD flags, int async);
// Ends a lock taken with either of the surface lock functions. The pointer received from the lock
// is invalid from here on.
HRESULT D3D9Api_Surface_UnlockRect_OnMainThread(IDirect3DSurface9* surface, int async);
HRESULT D3D9Api_Surface_GetDesc(IDirect3DSurface9* surface, D3DSURFACE_DESC* desc);
HRESULT D3D9Api_Texture_GetSurfaceLevel(IDirect3DTexture9* texture, UINT level, IDirect3DSurface9** out);
HRESULT D3D9Api_Texture_GetSurfaceLevel_OnMainThread(IDirect3DTexture9* texture, UINT level, IDirect3DSurface9** out,
                                                     int async);
// Textures can be locked and unlocked only through the _OnMainThread forms. Main-thread code that
// wants a plain call can fetch the level with D3D9Api_Texture_GetSurfaceLevel and lock that
// surface.
HRESULT D3D9Api_Texture_LockRect_OnMainThread(IDirect3DTexture9* texture, UINT level, D3DLOCKED_RECT* locked,
                                              const RECT* rect, DWORD flags, int async);
HRESULT D3D9Api_Texture_UnlockRect_OnMainThread(IDirect3DTexture9* texture, UINT level, int async);
HRESULT D3D9Api_CubeTexture_LockRect_OnMainThread(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                                  D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags, int async);
HRESULT D3D9Api_CubeTexture_UnlockRect_OnMainThread(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                                    int async);
HRESULT D3D9Api_CubeTexture_GetCubeMapSurface_OnMainThread(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face,
                                                           UINT level, IDirect3DSurface9** out, int async);
// Vertex and index buffers; size 0 locks the whole buffer.
HRESULT D3D9Api_Buffer_Lock(IDirect3DResource9* buffer, UINT offset, UINT size, void** data, DWORD flags);
HRESULT D3D9Api_Buffer_Lock_OnMainThread(IDirect3DResource9* buffer, UINT offset, UINT size, void** data, DWORD flags,
                                         int async);
// Passing an object that is neither a vertex nor an index buffer yields D3DERR_INVALIDCALL, as it
// does for the lock functions.
HRESULT D3D9Api_Buffer_Unlock_OnMainThread(IDirect3DResource9* buffer, int async);
HRESULT D3D9Api_Buffer_Unlock(IDirect3DResource9* buffer);
// Takes IUnknown, so one function serves textures, surfaces, shaders and buffers alike. The result
// is an int and not an HRESULT, so the SUCCEEDED and FAILED macros do not apply to it.
int D3D9Api_Release_OnMainThread(IUnknown* object, int async);

}  // namespace VaDed
