// The method wrappers of the Direct3D 9 call layer: each supplies the held object (or takes the
// caller's), calls the platform method and returns its result unchanged.
#include "VdD3D9Api.h"
#include "VdD3D9Settings.h"

namespace VaDed {

// Forwards calls to the Direct3D object, the device or a resource the caller passes, handing
// arguments and results through as they are. VD_D3D9_DEV reads the held device afresh at each use
// and is undefined again at the end. The _OnMainThread forms wrap the same call in a lambda and
// give it to D3D9Api_RunOnMainThread along with the async flag, so the thread choice is made in
// one place. Vertex and index buffers are the exception to plain forwarding: OnBuffer first finds
// out which interface the object has. Null tests exist only there, so elsewhere a valid object is
// a precondition.
#define VD_D3D9_DEV D3D9Api.device

// Tells whether a colour and a depth format work together. It does not replace
// D3D9Api_Direct3D_CheckDeviceFormat, which tells whether a single format can be used at all.
HRESULT D3D9Api_Direct3D_CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                D3DFORMAT targetFormat, D3DFORMAT depthFormat) {
  return D3D9Api.direct3d->CheckDepthStencilMatch(adapter, type, adapterFormat, targetFormat, depthFormat);
}
// A format the adapter lacks comes back as D3DERR_NOTAVAILABLE, which is an ordinary answer and
// not a fault. Success can also be a nonzero code, D3DOK_NOAUTOGEN, so callers should test with
// SUCCEEDED and not compare against zero.
HRESULT D3D9Api_Direct3D_CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                           D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  return D3D9Api.direct3d->CheckDeviceFormat(adapter, type, adapterFormat, usage, resourceType, checkFormat);
}
HRESULT D3D9Api_Direct3D_GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) {
  return D3D9Api.direct3d->GetAdapterIdentifier(adapter, flags, identifier);
}
HMONITOR D3D9Api_Direct3D_GetAdapterMonitor(UINT adapter) { return D3D9Api.direct3d->GetAdapterMonitor(adapter); }
// Needs only the Direct3D object, so it can be asked before a device exists.
// D3D9Api_Device_GetDeviceCaps gives the answer for the device actually created.
HRESULT D3D9Api_Direct3D_GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  return D3D9Api.direct3d->GetDeviceCaps(adapter, type, caps);
}

// Draw calls belong between this and D3D9Api_Device_EndScene. The calls must alternate: a second
// begin without an end fails with D3DERR_INVALIDCALL.
HRESULT D3D9Api_Device_BeginScene() { return VD_D3D9_DEV->BeginScene(); }
HRESULT D3D9Api_Device_EndScene() { return VD_D3D9_DEV->EndScene(); }
// With count 0 and null rects the whole viewport is cleared, not the whole target, so the viewport
// has to be set first. Asking for depth or stencil in flags fails when no depth-stencil surface is
// bound.
HRESULT D3D9Api_Device_Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  return VD_D3D9_DEV->Clear(count, rects, flags, color, z, stencil);
}
// A null rect fills the whole surface. Unlike Clear, this names its surface directly and pays no
// attention to the bound target or the viewport.
HRESULT D3D9Api_Device_ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  return VD_D3D9_DEV->ColorFill(surface, rect, color);
}
// Shows the pattern of the _OnMainThread forms. The lambda captures by reference, so it uses the
// parameters in this stack frame and must have finished before the function returns; queuing it
// for later would leave it reading dead variables. Its HRESULT becomes the result of this
// function, so a failure on the main thread still reaches the calling thread.
HRESULT D3D9Api_Device_ColorFill_OnMainThread(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color, int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return D3D9Api_Device_ColorFill(surface, rect, color); });
}
HRESULT D3D9Api_Device_CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                         IDirect3DCubeTexture9** out, HANDLE* shared) {
  return VD_D3D9_DEV->CreateCubeTexture(edge, levels, usage, format, pool, out, shared);
}
// out is captured as the caller's own pointer, so the new texture is written straight into the
// caller's variable from inside the lambda. That variable must stay alive and untouched by others
// until the call returns.
HRESULT D3D9Api_Device_CreateCubeTexture_OnMainThread(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                                      D3DPOOL pool, IDirect3DCubeTexture9** out, HANDLE* shared,
                                                      int async) {
  return D3D9Api_RunOnMainThread(
      async, [&] { return D3D9Api_Device_CreateCubeTexture(edge, levels, usage, format, pool, out, shared); });
}
// The sample type and quality must equal those of the render target it is used with, or drawing
// with the two together is invalid. discard allows the contents to be lost when another depth
// surface is bound.
HRESULT D3D9Api_Device_CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                                 DWORD quality, BOOL discard, IDirect3DSurface9** out,
                                                 HANDLE* shared) {
  return VD_D3D9_DEV->CreateDepthStencilSurface(width, height, format, ms, quality, discard, out, shared);
}
HRESULT D3D9Api_Device_CreateDepthStencilSurface_OnMainThread(UINT width, UINT height, D3DFORMAT format,
                                                              D3DMULTISAMPLE_TYPE ms, DWORD quality, BOOL discard,
                                                              IDirect3DSurface9** out, HANDLE* shared, int async) {
  return D3D9Api_RunOnMainThread(async, [&] {
    return D3D9Api_Device_CreateDepthStencilSurface(width, height, format, ms, quality, discard, out, shared);
  });
}
// The pool decides what the surface is good for: one in D3DPOOL_SYSTEMMEM can receive
// D3D9Api_Device_GetRenderTargetData, while one in D3DPOOL_DEFAULT can be the target of a colour
// fill.
HRESULT D3D9Api_Device_CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                   IDirect3DSurface9** out, HANDLE* shared) {
  return VD_D3D9_DEV->CreateOffscreenPlainSurface(width, height, format, pool, out, shared);
}
HRESULT D3D9Api_Device_CreateOffscreenPlainSurface_OnMainThread(UINT width, UINT height, D3DFORMAT format,
                                                                D3DPOOL pool, IDirect3DSurface9** out,
                                                                HANDLE* shared, int async) {
  return D3D9Api_RunOnMainThread(
      async, [&] { return D3D9Api_Device_CreateOffscreenPlainSurface(width, height, format, pool, out, shared); });
}
// No length is passed: the runtime reads the code up to its end token, so a truncated block would
// be read past its end.
HRESULT D3D9Api_Device_CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** out) {
  return VD_D3D9_DEV->CreatePixelShader(code, out);
}
HRESULT D3D9Api_Device_CreatePixelShader_OnMainThread(const DWORD* code, IDirect3DPixelShader9** out, int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return D3D9Api_Device_CreatePixelShader(code, out); });
}
// The BOOL after quality means lockable here but discard in
// D3D9Api_Device_CreateDepthStencilSurface, and the parameter types are otherwise the same.
// Swapping the two functions therefore compiles without complaint.
HRESULT D3D9Api_Device_CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                          DWORD quality, BOOL lockable, IDirect3DSurface9** out, HANDLE* shared) {
  return VD_D3D9_DEV->CreateRenderTarget(width, height, format, ms, quality, lockable, out, shared);
}
HRESULT D3D9Api_Device_CreateRenderTarget_OnMainThread(UINT width, UINT height, D3DFORMAT format,
                                                       D3DMULTISAMPLE_TYPE ms, DWORD quality, BOOL lockable,
                                                       IDirect3DSurface9** out, HANDLE* shared, int async) {
  return D3D9Api_RunOnMainThread(async, [&] {
    return D3D9Api_Device_CreateRenderTarget(width, height, format, ms, quality, lockable, out, shared);
  });
}
// levels 0 asks for the full mip chain. A 512 by 256 texture then gets 10 levels, as the larger
// side halves from 512 down to 1 and the smaller one stays at 1 once it gets there.
HRESULT D3D9Api_Device_CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, IDirect3DTexture9** out, HANDLE* shared) {
  return VD_D3D9_DEV->CreateTexture(width, height, levels, usage, format, pool, out, shared);
}
HRESULT D3D9Api_Device_CreateTexture_OnMainThread(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                                  D3DPOOL pool, IDirect3DTexture9** out, HANDLE* shared, int async) {
  return D3D9Api_RunOnMainThread(
      async, [&] { return D3D9Api_Device_CreateTexture(width, height, levels, usage, format, pool, out, shared); });
}
// The array carries no count and must end with the D3DDECL_END element, or the runtime reads
// beyond it.
HRESULT D3D9Api_Device_CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) {
  return VD_D3D9_DEV->CreateVertexDeclaration(elements, out);
}
HRESULT D3D9Api_Device_CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** out) {
  return VD_D3D9_DEV->CreateVertexShader(code, out);
}
HRESULT D3D9Api_Device_CreateVertexShader_OnMainThread(const DWORD* code, IDirect3DVertexShader9** out, int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return D3D9Api_Device_CreateVertexShader(code, out); });
}
// Depth halves along with width and height at each level. A 64 by 64 by 16 volume has 7 levels,
// with depths 16, 8, 4, 2, 1, 1, 1.
HRESULT D3D9Api_Device_CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                           D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** out,
                                           HANDLE* shared) {
  return VD_D3D9_DEV->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, out, shared);
}
// Calls the device directly because there is no plain function to forward to. The held device is
// read when the lambda runs, not when this function is entered.
HRESULT D3D9Api_Device_CreateVertexBuffer_OnMainThread(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                       IDirect3DVertexBuffer9** out, HANDLE* shared, int async) {
  return D3D9Api_RunOnMainThread(
      async, [&] { return VD_D3D9_DEV->CreateVertexBuffer(length, usage, fvf, pool, out, shared); });
}
HRESULT D3D9Api_Device_CreateIndexBuffer_OnMainThread(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                      IDirect3DIndexBuffer9** out, HANDLE* shared, int async) {
  return D3D9Api_RunOnMainThread(
      async, [&] { return VD_D3D9_DEV->CreateIndexBuffer(length, usage, format, pool, out, shared); });
}
// count is a number of primitives, not indices: 2 triangles in a list use 6 indices from
// startIndex on. baseVertex is added to each index, so index 5 with baseVertex 100 fetches vertex
// 105, and minIndex is counted from baseVertex as well.
HRESULT D3D9Api_Device_DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                            UINT startIndex, UINT count) {
  return VD_D3D9_DEV->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, count);
}
// Reads vertices from the caller's memory, which may be reused once the call returns. Two
// triangles in a list with stride 20 read 2 * 3 * 20 = 120 bytes. Direct3D leaves stream 0 unset
// afterwards, so a later draw from a vertex buffer needs D3D9Api_Device_SetStreamSource again.
HRESULT D3D9Api_Device_DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
  return VD_D3D9_DEV->DrawPrimitiveUP(type, count, data, stride);
}
// indexFormat must match the width of the entries in indices, 16 or 32 bits, since the untyped
// pointer cannot reveal it. Both stream 0 and the index buffer are unset afterwards, so any cached
// idea of the bound buffers is stale.
HRESULT D3D9Api_Device_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT count,
                                              const void* indices, D3DFORMAT indexFormat, const void* data,
                                              UINT stride) {
  return VD_D3D9_DEV->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, count, indices, indexFormat, data, stride);
}
HRESULT D3D9Api_Device_GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) {
  return VD_D3D9_DEV->GetBackBuffer(chain, index, type, out);
}
HRESULT D3D9Api_Device_GetDeviceCaps(D3DCAPS9* caps) { return VD_D3D9_DEV->GetDeviceCaps(caps); }
HRESULT D3D9Api_Device_GetMaterial(D3DMATERIAL9* material) { return VD_D3D9_DEV->GetMaterial(material); }
// dest must be a system-memory surface with the size and format of target, and target must not be
// multisampled. Reading the result has to wait for the graphics processor, so frequent use costs
// frame time.
HRESULT D3D9Api_Device_GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest) {
  return VD_D3D9_DEV->GetRenderTargetData(target, dest);
}
HRESULT D3D9Api_Device_TestCooperativeLevel() { return VD_D3D9_DEV->TestCooperativeLevel(); }
HRESULT D3D9Api_Device_LightEnable(DWORD index, BOOL enable) { return VD_D3D9_DEV->LightEnable(index, enable); }
HRESULT D3D9Api_Device_SetLight(DWORD index, const D3DLIGHT9* light) { return VD_D3D9_DEV->SetLight(index, light); }
HRESULT D3D9Api_Device_SetMaterial(const D3DMATERIAL9* material) { return VD_D3D9_DEV->SetMaterial(material); }
HRESULT D3D9Api_Device_GetDepthStencilSurface(IDirect3DSurface9** out) { return VD_D3D9_DEV->GetDepthStencilSurface(out); }
// Null unbinds the depth-stencil surface, which turns depth and stencil work off until another is
// set.
HRESULT D3D9Api_Device_SetDepthStencilSurface(IDirect3DSurface9* surface) {
  return VD_D3D9_DEV->SetDepthStencilSurface(surface);
}
// Setting target 0 also resets the viewport and the scissor rectangle to the full new target, so
// D3D9Api_Device_SetViewport and D3D9Api_Device_SetScissorRect have to come after this call. Null
// is allowed for the higher indices to unbind them, but not for index 0.
HRESULT D3D9Api_Device_SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  return VD_D3D9_DEV->SetRenderTarget(index, surface);
}
HRESULT D3D9Api_Device_SetViewport(const D3DVIEWPORT9* viewport) { return VD_D3D9_DEV->SetViewport(viewport); }
// Takes effect only while the D3DRS_SCISSORTESTENABLE render state is on.
HRESULT D3D9Api_Device_SetScissorRect(const RECT* rect) { return VD_D3D9_DEV->SetScissorRect(rect); }
HRESULT D3D9Api_Device_SetDialogBoxMode(BOOL enable) { return VD_D3D9_DEV->SetDialogBoxMode(enable); }
// Replaces the current vertex declaration, just as D3D9Api_Device_SetVertexDeclaration replaces
// the FVF. The last of the two calls wins, so code that caches one must drop it when the other is
// used.
HRESULT D3D9Api_Device_SetFVF(DWORD fvf) { return VD_D3D9_DEV->SetFVF(fvf); }
HRESULT D3D9Api_Device_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  return VD_D3D9_DEV->SetVertexDeclaration(declaration);
}
// offset and stride are in bytes. The stride has to agree with the layout given by the current
// declaration or FVF, which the compiler cannot check.
HRESULT D3D9Api_Device_SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  return VD_D3D9_DEV->SetStreamSource(stream, buffer, offset, stride);
}
HRESULT D3D9Api_Device_SetIndices(IDirect3DIndexBuffer9* buffer) { return VD_D3D9_DEV->SetIndices(buffer); }
HRESULT D3D9Api_Device_SetPixelShader(IDirect3DPixelShader9* shader) { return VD_D3D9_DEV->SetPixelShader(shader); }
// first and count are in registers of four floats, not in floats: first 2 with count 3 reads 12
// floats and fills registers 2 to 4. The integer form below counts the same way.
HRESULT D3D9Api_Device_SetPixelShaderConstantF(UINT first, const float* data, UINT count) {
  return VD_D3D9_DEV->SetPixelShaderConstantF(first, data, count);
}
HRESULT D3D9Api_Device_SetPixelShaderConstantI(UINT first, const int* data, UINT count) {
  return VD_D3D9_DEV->SetPixelShaderConstantI(first, data, count);
}
// A boolean register holds a single value, so count 3 reads 3 BOOLs here, where the float and
// integer forms would read 12 values. BOOL is four bytes wide, so an array of C++ bool cannot be
// passed.
HRESULT D3D9Api_Device_SetPixelShaderConstantB(UINT first, const BOOL* data, UINT count) {
  return VD_D3D9_DEV->SetPixelShaderConstantB(first, data, count);
}
HRESULT D3D9Api_Device_SetVertexShader(IDirect3DVertexShader9* shader) { return VD_D3D9_DEV->SetVertexShader(shader); }
HRESULT D3D9Api_Device_SetVertexShaderConstantF(UINT first, const float* data, UINT count) {
  return VD_D3D9_DEV->SetVertexShaderConstantF(first, data, count);
}
HRESULT D3D9Api_Device_SetVertexShaderConstantI(UINT first, const int* data, UINT count) {
  return VD_D3D9_DEV->SetVertexShaderConstantI(first, data, count);
}
// Counts one BOOL per register, as in the pixel shader form.
HRESULT D3D9Api_Device_SetVertexShaderConstantB(UINT first, const BOOL* data, UINT count) {
  return VD_D3D9_DEV->SetVertexShaderConstantB(first, data, count);
}
HRESULT D3D9Api_Device_SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  return VD_D3D9_DEV->SetRenderState(state, value);
}
HRESULT D3D9Api_Device_SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  return VD_D3D9_DEV->SetSamplerState(sampler, type, value);
}
// The device holds its own reference to a bound texture, so one released by its owner stays alive
// until the stage gets another texture or null.
HRESULT D3D9Api_Device_SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  return VD_D3D9_DEV->SetTexture(stage, texture);
}
HRESULT D3D9Api_Device_SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  return VD_D3D9_DEV->SetTextureStageState(stage, type, value);
}
HRESULT D3D9Api_Device_SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  return VD_D3D9_DEV->SetTransform(state, matrix);
}
// Null rectangles mean the whole surface. The filter matters only when the two rectangles differ
// in size.
HRESULT D3D9Api_Device_StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                   const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
  return VD_D3D9_DEV->StretchRect(source, sourceRect, dest, destRect, filter);
}
// Copies from system memory to a surface in the default pool, and the two formats must match. No
// scaling is possible, which is why the destination is a point and not a rectangle.
HRESULT D3D9Api_Device_UpdateSurface_OnMainThread(IDirect3DSurface9* source, const RECT* sourceRect,
                                                  IDirect3DSurface9* dest, const POINT* destPoint, int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return VD_D3D9_DEV->UpdateSurface(source, sourceRect, dest, destPoint); });
}
// Copies the parts of the source marked dirty, not necessarily all of it. Source writes made under
// a lock with D3DLOCK_NO_DIRTY_UPDATE are therefore not carried over by themselves.
HRESULT D3D9Api_Device_UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) {
  return VD_D3D9_DEV->UpdateTexture(source, dest);
}
HRESULT D3D9Api_Device_UpdateTexture_OnMainThread(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest,
                                                  int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return D3D9Api_Device_UpdateTexture(source, dest); });
}

// On success locked holds a pointer and a pitch. Step from row to row by the pitch and not by
// width times pixel size, as rows may be padded: 100 pixels of 4 bytes fill 400 bytes, but the
// pitch can be larger.
HRESULT D3D9Api_Surface_LockRect(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  return surface->LockRect(locked, rect, flags);
}
HRESULT D3D9Api_Surface_UnlockRect(IDirect3DSurface9* surface) { return surface->UnlockRect(); }
// locked is filled from inside the lambda, but the pixels can then be written by the calling
// thread; only the lock and unlock calls themselves go through the main-thread helper.
HRESULT D3D9Api_Surface_LockRect_OnMainThread(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect,
                                              DWORD flags, int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return surface->LockRect(locked, rect, flags); });
}
HRESULT D3D9Api_Surface_UnlockRect_OnMainThread(IDirect3DSurface9* surface, int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return surface->UnlockRect(); });
}
HRESULT D3D9Api_Surface_GetDesc(IDirect3DSurface9* surface, D3DSURFACE_DESC* desc) { return surface->GetDesc(desc); }
// The surface is a counted reference to part of the texture, not a copy. The caller must release
// it, and until then it keeps the texture alive.
HRESULT D3D9Api_Texture_GetSurfaceLevel(IDirect3DTexture9* texture, UINT level, IDirect3DSurface9** out) {
  return texture->GetSurfaceLevel(level, out);
}
HRESULT D3D9Api_Texture_GetSurfaceLevel_OnMainThread(IDirect3DTexture9* texture, UINT level, IDirect3DSurface9** out,
                                                     int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return texture->GetSurfaceLevel(level, out); });
}
HRESULT D3D9Api_Texture_LockRect_OnMainThread(IDirect3DTexture9* texture, UINT level, D3DLOCKED_RECT* locked,
                                              const RECT* rect, DWORD flags, int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return texture->LockRect(level, locked, rect, flags); });
}
// The face comes before the level, in this wrapper and in the platform method. Each face and level
// pair is locked separately, so a cube with 6 faces and 9 levels takes 54 locks to fill
// completely.
HRESULT D3D9Api_CubeTexture_LockRect_OnMainThread(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                                  D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags, int async) {
  return D3D9Api_RunOnMainThread(
      async, [&] { return texture->LockRect(face, level, locked, rect, flags); });
}
// face and level must be the ones given to the matching lock.
HRESULT D3D9Api_CubeTexture_UnlockRect_OnMainThread(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                                    int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return texture->UnlockRect(face, level); });
}
HRESULT D3D9Api_Texture_UnlockRect_OnMainThread(IDirect3DTexture9* texture, UINT level, int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return texture->UnlockRect(level); });
}
// As with a texture level, success gives the caller a counted reference to release.
HRESULT D3D9Api_CubeTexture_GetCubeMapSurface_OnMainThread(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face,
                                                           UINT level, IDirect3DSurface9** out, int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return texture->GetCubeMapSurface(face, level, out); });
}
namespace {

// A buffer is either kind; the resource type tells which interface to call.
template <typename F>
HRESULT OnBuffer(IDirect3DResource9* buffer, F&& call) {
  // Tested before GetType, which would be called through the null pointer. The code returned is
  // the platform's own for a bad call, so callers need no separate case for it.
  if (!buffer) return D3DERR_INVALIDCALL;
  // Lock and Unlock are not part of IDirect3DResource9, so the pointer has to become the exact
  // interface first. static_cast is valid because the resource type has just been checked and both
  // buffer interfaces derive from IDirect3DResource9.
  if (buffer->GetType() == D3DRTYPE_VERTEXBUFFER) return call(static_cast<IDirect3DVertexBuffer9*>(buffer));
  if (buffer->GetType() == D3DRTYPE_INDEXBUFFER) return call(static_cast<IDirect3DIndexBuffer9*>(buffer));
  // Reached for textures, surfaces and other resources that are not buffers; call is not run for
  // them.
  return D3DERR_INVALIDCALL;
}

}  // namespace

// The parameter is auto* because OnBuffer calls the lambda with either of two unrelated buffer
// interfaces, and the body is compiled once for each. With size 0 the platform also expects offset
// 0. data is left as it was when OnBuffer refuses the object, so check the result before using it.
HRESULT D3D9Api_Buffer_Lock(IDirect3DResource9* buffer, UINT offset, UINT size, void** data, DWORD flags) {
  return OnBuffer(buffer, [&](auto* b) { return b->Lock(offset, size, data, flags); });
}
// Goes through the plain function, so the null and type checks run inside the lambda as well and
// give the same results as a direct call.
HRESULT D3D9Api_Buffer_Lock_OnMainThread(IDirect3DResource9* buffer, UINT offset, UINT size, void** data, DWORD flags,
                                         int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return D3D9Api_Buffer_Lock(buffer, offset, size, data, flags); });
}
// Captures nothing, since Unlock takes no arguments. One call is owed for each successful lock,
// and the buffer should be unlocked before it is drawn from.
HRESULT D3D9Api_Buffer_Unlock(IDirect3DResource9* buffer) {
  return OnBuffer(buffer, [](auto* b) { return b->Unlock(); });
}
HRESULT D3D9Api_Buffer_Unlock_OnMainThread(IDirect3DResource9* buffer, int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return D3D9Api_Buffer_Unlock(buffer); });
}
// Passes on whatever GraphicsApi_ReleaseObject returns. Dropping the last reference destroys the
// object, which can involve the device, so the release is routed in the same way as creation.
// object is a copy of the caller's pointer, so the caller's own variable is not cleared and must
// not be used after its reference is gone.
int D3D9Api_Release_OnMainThread(IUnknown* object, int async) {
  return D3D9Api_RunOnMainThread(async, [&] { return GraphicsApi_ReleaseObject(object); });
}

#undef VD_D3D9_DEV

}  // namespace VaDed
