// The Direct3D 11 and DXGI call layer: the back end reaches the platform only through these plain
// functions. The layer loads d3d11.dll and dxgi.dll by name, holds the factory, the adapter, the
// device and its immediate context, counts the live objects of every type it creates, and gives
// the calls a loading worker may need a main-thread variant.
#pragma once
#include "VdGraphicsApiObject.h"
#include <windows.h>

#include <d3d11.h>
#include <dxgi1_6.h>

namespace VaDed {

// Puts free functions in front of the Direct3D 11 and DXGI interfaces, around one shared state,
// D3D11Api. Loading the libraries comes first, then the factory, the adapter and the device;
// teardown runs the other way. Device and context wrappers take no such interface as an argument
// and so depend on that state, while swap chain, output and view wrappers work on the object
// passed in. Counted creates and counted releases meet in liveCounts and must be used in pairs. A
// main-thread variant hands its arguments to its job through a MainThreadCall, needed here just as
// a pointer.
struct MainThreadCall;

// Counted object types, in the order of the live-object dump.
enum D3D11CountedType {
  // Starts at 0 because the values index liveCounts.
  kD3D11Buffer,
  kD3D11Texture2D,
  kD3D11Texture3D,
  kD3D11ShaderResourceView,
  kD3D11RenderTargetView,
  kD3D11DepthStencilView,
  kD3D11InputLayout,
  kD3D11VertexShader,
  kD3D11PixelShader,
  kD3D11BlendState,
  kD3D11DepthStencilState,
  kD3D11RasterizerState,
  kD3D11SamplerState,
  // Must stay last: it sizes liveCounts, 13 entries for the values 0 to 12.
  kD3D11CountedTypeCount
};

constexpr int kD3D11MaxAdapters = 16;
// Each record reserves this many outputs whether used or not: 16 adapters times 32 outputs gives
// 512 descriptions in the static table.
constexpr int kD3D11MaxOutputs = 32;

// Holds descriptions by value and no interface pointers, so a record owns no references and stays
// readable after its adapter is released.
struct D3D11AdapterRecord {
  DXGI_ADAPTER_DESC description;
  // Bounds the valid part of outputs; entries from this index on carry no meaning.
  int outputCount;
  DXGI_OUTPUT_DESC outputs[kD3D11MaxOutputs];
};

// Raw COM pointers without a destructor: nothing is released by itself, and copying the struct
// adds no references.
struct D3D11ApiState {
  // Both modules must stay loaded while any interface obtained from them is alive, since its
  // methods are code inside the DLL.
  HMODULE d3d11Module;
  HMODULE dxgiModule;
  IDXGIFactory* factory;
  // Borrowed along with factory2: releasing either one would take away a reference that belongs to
  // factory, and both go stale once factory is released.
  IDXGIFactory1* factory1;  // no reference of its own
  IDXGIFactory2* factory2;  // no reference of its own
  // Windows releases without this interface leave it null even when factory is set, which is why
  // DXGIApi_HasFactory6 is a separate question.
  IDXGIFactory6* factory6;
  IDXGIAdapter* adapter;
  IDXGIAdapter1* adapter1;
  IDXGIAdapter2* adapter2;
  IDXGIAdapter3* adapter3;
  IDXGIAdapter4* adapter4;
  int adapterIndex;
  ID3D11Device* device;
  // The immediate context must not be used by two threads at once, unlike the device, whose create
  // methods are free-threaded. Work from a loading worker therefore goes through the main-thread
  // variants.
  ID3D11DeviceContext* context;
  // The enum values rise with capability, so levels can be compared with >=; 11_0 is 0xb000 and
  // 10_0 is 0xa000.
  D3D_FEATURE_LEVEL featureLevel;
  IDXGIDevice1* dxgiDevice;
  // Counts wrapper calls, not COM references. An AddRef made directly is not seen here: one
  // create, one direct AddRef and two counted releases end at -1.
  int liveCounts[kD3D11CountedTypeCount];
};

extern D3D11ApiState D3D11Api;

// The adapter table, filled once per process by the adapter listing.
extern D3D11AdapterRecord D3D11AdapterInfo[kD3D11MaxAdapters];
extern int D3D11AdapterCount;
// Kept apart from the count, so a listing that found 0 adapters can be told from one that has not
// run.
extern int D3D11AdapterInfoFilled;

// Library and lifetime.
int D3D11Api_LoadDLL();
// Comes after D3D11Api_ReleaseDevice and after the release of every object the device made.
int D3D11Api_FreeDLL();
int DXGIApi_LoadDLL(int logging);
int DXGIApi_FreeDLL(int logging);
int DXGIApi_CreateFactory(int logging);
// Also ends the use of factory1 and factory2, which live on this reference.
int DXGIApi_ReleaseFactory();
int DXGIApi_HasFactory();
int DXGIApi_HasFactory6();
int D3D11Api_CreateDevice();
int D3D11Api_ReleaseDevice();
int D3D11Api_IsDeviceCreated();
void D3D11Api_DumpLiveObjects();

// The adapter choice of the device creation: the index whose output holds the window rectangle,
// else the one whose last attached output overlaps it most, else `current`.
int D3D11Api_ChooseAdapter(const D3D11AdapterRecord* adapters, int count, const RECT& window, int current);

// Test seam: names one step or method ("CreateDevice", "CreateSwapChain", "Format:<role>",
// "Shader:<name>", ...) that then fails as if the platform had refused it. Null clears it.
void D3D11Api_SetFailForTesting(const char* name);
// The asking side of the seam: a step passes its own name, including the role or shader suffix
// where it has one.
bool D3D11Api_FailsForTesting(const char* name);

// Immediate-context wrappers. The shader setters take the platform's class-instance list, which
// the back end never fills.
void D3D11Api_Context_ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil);
void D3D11Api_Context_ClearDepthStencilView_OnMainThread(ID3D11DepthStencilView* view, UINT flags, FLOAT depth,
                                                         UINT8 stencil, int asyncThread);
// Clears the whole view, whatever viewport or scissor is set. The parameter decays to a pointer,
// so the compiler does not check that four floats are there.
void D3D11Api_Context_ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]);
// The color is passed by pointer and has to stay valid until the job has run.
void D3D11Api_Context_ClearRenderTargetView_OnMainThread(ID3D11RenderTargetView* view, const FLOAT color[4],
                                                         int asyncThread);
// Both resources need the same type, size and sample count and compatible formats. The method
// returns nothing, so a mismatch is not reported to the caller.
void D3D11Api_Context_CopyResource(ID3D11Resource* dest, ID3D11Resource* source);
// A subresource index is mip + slice * mipLevels: mip 2 of slice 1 in a 5-mip texture is 2 + 1 * 5
// = 7. A null box copies the whole source subresource; the right, bottom and back edges of a box
// are exclusive.
void D3D11Api_Context_CopySubresourceRegion(ID3D11Resource* dest, UINT destSub, UINT x, UINT y, UINT z,
                                            ID3D11Resource* source, UINT sourceSub, const D3D11_BOX* box);
void D3D11Api_Context_Draw(UINT count, UINT start);
// baseVertex is added to each index after it is read, so index 3 with base 100 fetches vertex 103.
// It is signed and may be negative.
void D3D11Api_Context_DrawIndexed(UINT count, UINT startIndex, INT baseVertex);
// The offset is in bytes, not in indices: starting at the tenth 16-bit index takes 9 * 2 = 18.
void D3D11Api_Context_IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset);
void D3D11Api_Context_IASetInputLayout(ID3D11InputLayout* layout);
void D3D11Api_Context_IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
void D3D11Api_Context_IASetVertexBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                         const UINT* offsets);
// Step through rows by the RowPitch returned in mapped, which can be larger than the row's own
// bytes. The pointer is valid until the matching unmap. A read map waits for the GPU unless the
// flags ask it not to.
HRESULT D3D11Api_Context_Map(ID3D11Resource* resource, UINT sub, D3D11_MAP type, UINT flags,
                             D3D11_MAPPED_SUBRESOURCE* mapped);
HRESULT D3D11Api_Context_Map_OnMainThread(ID3D11Resource* resource, UINT sub, D3D11_MAP type, UINT flags,
                                          D3D11_MAPPED_SUBRESOURCE* mapped, int asyncThread);
// Pairs with both map functions and needs the same resource and subresource index as the map.
void D3D11Api_Context_Unmap_OnMainThread(ID3D11Resource* resource, UINT sub, int asyncThread);
// A null state selects the default blending and a null factor means 1 in all four channels. The
// mask picks samples bit by bit; 0xffffffff keeps them all.
void D3D11Api_Context_OMSetBlendState(ID3D11BlendState* state, const FLOAT factor[4], UINT mask);
void D3D11Api_Context_OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT reference);
// Replaces the whole output binding: with a count of 1, targets in slots 1 to 7 are unbound, and a
// null depth view unbinds the depth buffer.
void D3D11Api_Context_OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                         ID3D11DepthStencilView* depth);
void D3D11Api_Context_PSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers);
void D3D11Api_Context_PSSetSamplers(UINT slot, UINT count, ID3D11SamplerState* const* samplers);
void D3D11Api_Context_PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* classInstances = nullptr,
                                  UINT classInstanceCount = 0);
// Unbind a resource as render target before setting it here; while it is still bound for output,
// the runtime puts null in the slot instead.
void D3D11Api_Context_PSSetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView* const* views);
void D3D11Api_Context_RSSetState(ID3D11RasterizerState* state);
// Viewports not covered by this call are disabled, so pass the full set each time.
void D3D11Api_Context_RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports);
// Averages a multisampled source into a single-sampled destination, whole subresources at a time.
// The format must be a typed one, which matters when the resources were created typeless.
void D3D11Api_Context_ResolveSubresource(ID3D11Resource* dest, UINT destSub, ID3D11Resource* source, UINT sourceSub,
                                         DXGI_FORMAT format);
void D3D11Api_Context_ResolveSubresource_OnMainThread(ID3D11Resource* dest, UINT destSub, ID3D11Resource* source,
                                                      UINT sourceSub, DXGI_FORMAT format, int asyncThread);
// For block-compressed formats rowPitch counts a row of 4x4 blocks: a 256-texel wide BC1 image has
// 64 blocks of 8 bytes, so 512. depthPitch matters just for 3D textures.
void D3D11Api_Context_UpdateSubresource(ID3D11Resource* resource, UINT sub, const D3D11_BOX* box, const void* data,
                                        UINT rowPitch, UINT depthPitch);
// The box and the data are pointers into the caller's memory and must outlive the job.
void D3D11Api_Context_UpdateSubresource_OnMainThread(ID3D11Resource* resource, UINT sub, const D3D11_BOX* box,
                                                     const void* data, UINT rowPitch, UINT depthPitch,
                                                     int asyncThread);
// Each shader stage has its own slots, so a buffer used by both vertex and pixel shaders has to be
// bound through both wrappers.
void D3D11Api_Context_VSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers);
void D3D11Api_Context_VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* classInstances = nullptr,
                                  UINT classInstanceCount = 0);
// A null shader switches the stage off; a geometry, hull or domain shader left bound would take
// part in later draws.
void D3D11Api_Context_GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const* classInstances = nullptr,
                                  UINT classInstanceCount = 0);
void D3D11Api_Context_HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const* classInstances = nullptr,
                                  UINT classInstanceCount = 0);
void D3D11Api_Context_DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const* classInstances = nullptr,
                                  UINT classInstanceCount = 0);
void D3D11Api_Context_CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const* classInstances = nullptr,
                                  UINT classInstanceCount = 0);

// Device wrappers; the counted ones add 1 to their type's count on S_OK.
HRESULT D3D11Api_Device_CheckFormatSupport(DXGI_FORMAT format, UINT* support);
// The chosen pair goes back through the two pointers. Use both values together: a render target
// and the depth buffer bound with it need the same count and quality.
int D3D11Api_Device_PickMultiSample(DXGI_FORMAT format, UINT* sampleCount, UINT* quality, int strict);
int D3D11Api_Device_PickMultiSample_OnMainThread(DXGI_FORMAT format, UINT* sampleCount, UINT* quality, int strict,
                                                 int asyncThread);
// The runtime hands back the existing object, with one more reference, when an equal description
// is created again. Two equal creates count 2 for one object; the releases then answer 1 and 0
// while the count goes back to 0. The other state objects behave the same way.
HRESULT D3D11Api_Device_CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** out);
// A constant buffer's size must be a multiple of 16 bytes, so 20 bytes of constants need 32. Null
// data leaves the contents undefined and is refused for immutable buffers.
HRESULT D3D11Api_Device_CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                     ID3D11Buffer** out);
HRESULT D3D11Api_Device_CreateBuffer_OnMainThread(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                                  ID3D11Buffer** out, int asyncThread);
HRESULT D3D11Api_Device_CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** out);
// A null description views mip 0 in the resource's own format; a typeless resource needs an
// explicit one.
HRESULT D3D11Api_Device_CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                               ID3D11DepthStencilView** out);
HRESULT D3D11Api_Device_CreateDepthStencilView_OnMainThread(ID3D11Resource* resource,
                                                            const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                                            ID3D11DepthStencilView** out, int asyncThread);
// The code is compiled vertex shader bytecode: the elements are checked against its input
// signature, and the layout fits other shaders with the same signature.
HRESULT D3D11Api_Device_CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* code,
                                          SIZE_T size, ID3D11InputLayout** out);
HRESULT D3D11Api_Device_CreatePixelShader(const void* code, SIZE_T size, ID3D11PixelShader** out);
HRESULT D3D11Api_Device_CreatePixelShader_OnMainThread(const void* code, SIZE_T size, ID3D11PixelShader** out,
                                                       int asyncThread);
HRESULT D3D11Api_Device_CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** out);
HRESULT D3D11Api_Device_CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                               ID3D11RenderTargetView** out);
HRESULT D3D11Api_Device_CreateRenderTargetView_OnMainThread(ID3D11Resource* resource,
                                                            const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                            ID3D11RenderTargetView** out, int asyncThread);
HRESULT D3D11Api_Device_CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** out);
// The view keeps its resource alive, so the texture's own reference may be released first.
// liveCounts then shows the texture as gone while its memory is still in use.
HRESULT D3D11Api_Device_CreateShaderResourceView(ID3D11Resource* resource,
                                                 const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                 ID3D11ShaderResourceView** out);
HRESULT D3D11Api_Device_CreateShaderResourceView_OnMainThread(ID3D11Resource* resource,
                                                              const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                              ID3D11ShaderResourceView** out, int asyncThread);
// Initial data, when given, needs one entry per subresource, mips first within each slice: 6
// slices of 5 mips take 30 entries.
HRESULT D3D11Api_Device_CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                        ID3D11Texture2D** out);
HRESULT D3D11Api_Device_CreateTexture2D_OnMainThread(const D3D11_TEXTURE2D_DESC* desc,
                                                     const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** out,
                                                     int asyncThread);
HRESULT D3D11Api_Device_CreateTexture3D_OnMainThread(const D3D11_TEXTURE3D_DESC* desc,
                                                     const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture3D** out,
                                                     int asyncThread);
HRESULT D3D11Api_Device_CreateVertexShader(const void* code, SIZE_T size, ID3D11VertexShader** out);
// Not counted.
HRESULT D3D11Api_Device_CreateGeometryShader(const void* code, SIZE_T size, ID3D11GeometryShader** out);
HRESULT D3D11Api_Device_CreateGeometryShader_OnMainThread(const void* code, SIZE_T size, ID3D11GeometryShader** out,
                                                          int asyncThread);
HRESULT D3D11Api_Device_CreateVertexShader_OnMainThread(const void* code, SIZE_T size, ID3D11VertexShader** out,
                                                        int asyncThread);

// Wrappers on objects the caller passes.
void D3D11Api_Texture2D_GetDesc(ID3D11Texture2D* texture, D3D11_TEXTURE2D_DESC* desc);
// Adds a reference the caller must give back. Use the interface's own Release for it: a counted
// release would lower liveCounts with no create to match.
void D3D11Api_View_GetResource(ID3D11View* view, ID3D11Resource** resource);
void D3D11Api_View_GetDesc(ID3D11ShaderResourceView* view, D3D11_SHADER_RESOURCE_VIEW_DESC* desc);
void D3D11Api_View_GetDesc(ID3D11RenderTargetView* view, D3D11_RENDER_TARGET_VIEW_DESC* desc);
void D3D11Api_View_GetDesc(ID3D11DepthStencilView* view, D3D11_DEPTH_STENCIL_VIEW_DESC* desc);
// Ends a listing loop with DXGI_ERROR_NOT_FOUND once the index passes the last output; each output
// received has to be released.
HRESULT DXGIApi_Adapter_EnumOutputs(IDXGIAdapter* adapter, UINT index, IDXGIOutput** output);
HRESULT DXGIApi_Adapter_GetDesc(IDXGIAdapter* adapter, DXGI_ADAPTER_DESC* desc);
HRESULT DXGIApi_Output_GetDesc(IDXGIOutput* output, DXGI_OUTPUT_DESC* desc);
HRESULT DXGIApi_Output_WaitForVBlank(IDXGIOutput* output);
// The surface comes with a reference that blocks DXGIApi_SwapChain_ResizeBuffers until it is
// released.
HRESULT DXGIApi_SwapChain_GetBuffer(IDXGISwapChain* swapChain, UINT buffer, REFIID riid, void** surface);
HRESULT DXGIApi_SwapChain_GetContainingOutput(IDXGISwapChain* swapChain, IDXGIOutput** output);
HRESULT DXGIApi_SwapChain_GetDesc(IDXGISwapChain* swapChain, DXGI_SWAP_CHAIN_DESC* desc);
// Success is wider than S_OK: an occluded window gives DXGI_STATUS_OCCLUDED, which passes
// SUCCEEDED.
HRESULT DXGIApi_SwapChain_Present(IDXGISwapChain* swapChain, UINT syncInterval, UINT flags);
// Fails while any back buffer or view on one is still referenced, including one left bound to the
// context. A count of 0 keeps the present number of buffers, and a width or height of 0 takes the
// window's client size.
HRESULT DXGIApi_SwapChain_ResizeBuffers(IDXGISwapChain* swapChain, UINT count, UINT width, UINT height,
                                        DXGI_FORMAT format, UINT flags);
// The target must be null when leaving fullscreen. A swap chain has to be windowed again before
// its final release.
HRESULT DXGIApi_SwapChain_SetFullscreenState(IDXGISwapChain* swapChain, BOOL fullscreen, IDXGIOutput* target);

// Factory wrappers.
HRESULT DXGIApi_Factory_EnumAdapters(UINT index, IDXGIAdapter** adapter);
HRESULT DXGIApi_Factory_MakeWindowAssociation(HWND window, UINT flags);
// Has no device parameter, unlike the Factory2 call, so the device must have been created first.
HRESULT DXGIApi_Factory_CreateSwapChain(DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain);
HRESULT DXGIApi_Factory2_CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc,
                                                IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain);
// The order follows the preference, so an index here need not name the same adapter as in
// DXGIApi_Factory_EnumAdapters. riid must match the interface type behind the void pointer.
HRESULT DXGIApi_Factory6_EnumAdapterByGpuPreference(UINT index, DXGI_GPU_PREFERENCE preference, REFIID riid,
                                                    void** adapter);

// Counted releases: the count drops on every call, whatever Release answers.
ULONG D3D11Api_BlendState_Release(ID3D11BlendState* object);
ULONG D3D11Api_Buffer_Release(ID3D11Buffer* object);
// The returned reference count comes from the job's result.
ULONG D3D11Api_Buffer_Release_OnMainThread(ID3D11Buffer* object, int asyncThread);
ULONG D3D11Api_DepthStencilState_Release(ID3D11DepthStencilState* object);
ULONG D3D11Api_DepthStencilView_Release(ID3D11DepthStencilView* object);
ULONG D3D11Api_DepthStencilView_Release_OnMainThread(ID3D11DepthStencilView* object, int asyncThread);
// Not counted.
ULONG D3D11Api_GeometryShader_Release(ID3D11GeometryShader* object);
ULONG D3D11Api_InputLayout_Release(ID3D11InputLayout* object);
ULONG D3D11Api_PixelShader_Release(ID3D11PixelShader* object);
ULONG D3D11Api_GeometryShader_Release_OnMainThread(ID3D11GeometryShader* object, int asyncThread);
ULONG D3D11Api_PixelShader_Release_OnMainThread(ID3D11PixelShader* object, int asyncThread);
ULONG D3D11Api_RasterizerState_Release(ID3D11RasterizerState* object);
ULONG D3D11Api_RenderTargetView_Release(ID3D11RenderTargetView* object);
ULONG D3D11Api_SamplerState_Release(ID3D11SamplerState* object);
ULONG D3D11Api_ShaderResourceView_Release(ID3D11ShaderResourceView* object);
ULONG D3D11Api_Texture2D_Release(ID3D11Texture2D* object);
ULONG D3D11Api_Texture2D_Release_OnMainThread(ID3D11Texture2D* object, int asyncThread);
ULONG D3D11Api_Texture3D_Release(ID3D11Texture3D* object);
ULONG D3D11Api_Texture3D_Release_OnMainThread(ID3D11Texture3D* object, int asyncThread);
ULONG D3D11Api_VertexShader_Release(ID3D11VertexShader* object);
ULONG D3D11Api_VertexShader_Release_OnMainThread(ID3D11VertexShader* object, int asyncThread);

// The jobs of the main-thread variants: each unpacks its variant's call and runs the plain work on
// the main thread; the result is the method's, a release's new reference count, or 0.
int D3D11Api_Context_ClearDepthStencilView_Job(MainThreadCall* call);
int D3D11Api_Context_ClearRenderTargetView_Job(MainThreadCall* call);
// An HRESULT fits the int result unchanged: a failure code has its top bit set and stays negative.
int D3D11Api_Context_Map_Job(MainThreadCall* call);
int D3D11Api_Context_Unmap_Job(MainThreadCall* call);
int D3D11Api_Context_ResolveSubresource_Job(MainThreadCall* call);
int D3D11Api_Context_UpdateSubresource_Job(MainThreadCall* call);
int D3D11Api_Device_PickMultiSample_Job(MainThreadCall* call);
int D3D11Api_Device_CreateBuffer_Job(MainThreadCall* call);
int D3D11Api_Device_CreateDepthStencilView_Job(MainThreadCall* call);
int D3D11Api_Device_CreatePixelShader_Job(MainThreadCall* call);
int D3D11Api_Device_CreateRenderTargetView_Job(MainThreadCall* call);
int D3D11Api_Device_CreateShaderResourceView_Job(MainThreadCall* call);
int D3D11Api_Device_CreateTexture2D_Job(MainThreadCall* call);
int D3D11Api_Device_CreateTexture3D_Job(MainThreadCall* call);
int D3D11Api_Device_CreateGeometryShader_Job(MainThreadCall* call);
int D3D11Api_Device_CreateVertexShader_Job(MainThreadCall* call);
int D3D11Api_Buffer_Release_Job(MainThreadCall* call);
int D3D11Api_DepthStencilView_Release_Job(MainThreadCall* call);
int D3D11Api_GeometryShader_Release_Job(MainThreadCall* call);
int D3D11Api_PixelShader_Release_Job(MainThreadCall* call);
int D3D11Api_Texture2D_Release_Job(MainThreadCall* call);
int D3D11Api_Texture3D_Release_Job(MainThreadCall* call);
int D3D11Api_VertexShader_Release_Job(MainThreadCall* call);

// Releases through a counted wrapper and clears the pointer; nothing when it is already null.
template <typename T>
void D3D11Api_ReleaseAndClear(T*& object, ULONG (*release)(T*)) {
  // Makes a repeated teardown harmless: the second call finds null and does not lower the count
  // again.
  if (object != nullptr) {
    // The release must take one argument, so the main-thread variants do not fit this parameter.
    // Its answer is dropped, and the pointer is cleared even if other references remain.
    release(object);
    // Clears the caller's own variable, which is passed by reference; other copies of the pointer
    // keep the old value.
    object = nullptr;
  }
}

}  // namespace VaDed
