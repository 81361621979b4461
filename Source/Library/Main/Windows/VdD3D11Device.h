// The Direct3D 11 back end's start-up, adapter listing, output windows, sub back buffer, present
// and termination.
#pragma once
#include <windows.h>

#include <cstdint>

#include "VdD3D11Api.h"
#include "VdGraphics.h"

namespace VaDed {

constexpr int kD3D11OutputWindowSlots = 256;

struct D3D11OutputWindow {
  int inUse;
  HWND window;
  int mainTarget;
  int fullScreen;
  IDXGISwapChain* swapChain;
  DXGI_SWAP_CHAIN_DESC description;
  IDXGIOutput* output;
  IDXGIOutput1* output1;
  ID3D11Texture2D* backBuffer;
  D3D11_TEXTURE2D_DESC backBufferDescription;
  ID3D11ShaderResourceView* backBufferResourceView;
  ID3D11RenderTargetView* backBufferTargetView;
};

struct D3D11SubBackBuffer {
  int width, height;
  ID3D11Texture2D* texture;
  ID3D11Texture2D* multisampleTexture;
  ID3D11RenderTargetView* targetView;
  ID3D11ShaderResourceView* resourceView;
};

extern D3D11OutputWindow D3D11OutputWindows[kD3D11OutputWindowSlots];
extern int D3D11OutputWindowCount;
extern int D3D11MainOutputWindow;
extern int D3D11FullscreenState;
extern D3D11SubBackBuffer D3D11SubBackBufferState;

// Start-up and end.
int Graphics_D3D11_TryStart();
int Graphics_D3D11_InitBackEnd();
int Graphics_D3D11_ListAdapters();
int Graphics_D3D11_SetupDevice();
int Graphics_D3D11_AfterDeviceCreate();
struct D3D11ShaderCode;
// Makes `count` pixel shaders from their code into `out`; -1 at the first the device refuses, the
// ones made before it staying in `out`.
int Graphics_D3D11_CreatePixelShaderList(const D3D11ShaderCode* list, ID3D11PixelShader** out, int count);
// The objects the back end made on the device to draw with; the device, the windows' swap chains,
// the depth buffer and the libraries stay.
int Graphics_D3D11_ReleaseDrawObjects();
int Graphics_D3D11_ReleaseDeviceObjects();
int Graphics_D3D11_Terminate();

// Output windows and swap chains.
int Graphics_D3D11_AttachOutputWindow(HWND window, int mainTarget);
int Graphics_D3D11_MakeSwapChain(int slot);
int Graphics_D3D11_BindOutputBuffers(int slot);
int Graphics_D3D11_ReleaseOutputBuffers(int slot);
int Graphics_D3D11_ResizeOutputBuffers(int slot, int width, int height);
int Graphics_D3D11_DetachOutputWindow(HWND window, int slot);
int Graphics_D3D11_SetFullscreenState(int on);

// The screen-sized target every draw lands in, and the present that scales it into the window.
int Graphics_D3D11_CreateSubBackBuffer();
int Graphics_D3D11_ReleaseSubBackBuffer();
int Graphics_D3D11_EnsureSubBackBuffer();
int Graphics_D3D11_Present();
// The destination rectangle of the present's copy in window mode (before clipping): a maximised
// window centres the picture in its recorded client area unless its layout is fixed.
RECT Graphics_D3D11_WindowPresentRect(int screenWidth, int screenHeight, double rateX, double rateY, int smallScreen,
                                      int maximised, int fixedLayout, const RECT& maximisedClient, RECT* source);
// Clips a copy to the back buffer's size, shrinking the source in proportion.
void Graphics_D3D11_ClipPresentRect(RECT* source, RECT* dest, UINT backWidth, UINT backHeight);

// Copies a rectangle of one texture into a rectangle of a render target; a scaled copy samples
// bilinear when `smooth` is 1, else nearest.
int Graphics_D3D11_TransferRect(ID3D11ShaderResourceView* source, const RECT& sourceRect,
                                ID3D11RenderTargetView* dest, const RECT& destRect, int smooth);
// The full transfer: a blend (none or alpha), a pixel shader (null: the plain copy), a second
// texture with its rectangle, four caller vertices of 84 bytes (pixel x, y, eight coordinate pairs)
// and a third texture, sampled nearest with wrap when asked. Null rectangles mean whole textures.
// Every state it sets is put back from the state cache afterwards.
struct D3D11TransferExtras {
  int alphaBlend;
  ID3D11VertexShader* vertexShader;  // null: the transfer's own
  ID3D11PixelShader* pixelShader;
  ID3D11ShaderResourceView* second;
  RECT secondRect;
  const void* callerVertices;
  ID3D11ShaderResourceView* third;
  int thirdWrap;
};
int Graphics_D3D11_TransferRectEx(ID3D11ShaderResourceView* source, const RECT* sourceRect,
                                  ID3D11RenderTargetView* dest, const RECT* destRect, int smooth,
                                  const D3D11TransferExtras& extras);
// The transfer with every input spelt out: textures with their views (a texture may be null; its
// size is read from its view), rectangles or null for whole textures, the bilinear and alpha-blend
// flags, the shaders (null: the transfer's own), the second texture with its rectangle, four
// caller vertices or null, and the third texture with its wrap flag.
int Graphics_D3D11_TransferRect(ID3D11Texture2D* sourceTexture, ID3D11ShaderResourceView* source,
                                const RECT* sourceRect, ID3D11Texture2D* destTexture,
                                ID3D11RenderTargetView* dest, const RECT* destRect, int bilinear, int alphaBlend,
                                ID3D11VertexShader* vertexShader, ID3D11PixelShader* pixelShader,
                                ID3D11Texture2D* secondTexture, ID3D11ShaderResourceView* second,
                                const RECT* secondRect, const void* callerVertices, ID3D11Texture2D* thirdTexture,
                                ID3D11ShaderResourceView* third, uint8_t thirdWrap);

// The common vertex buffer; a failed growth leaves none, and a write then fails (the draw is
// skipped).
// A dynamic, CPU-writable buffer of at least `bytes`; its size, or 0 when it cannot be made.
// The width a common buffer grows to for a request of bytes, worked in 64 bits: near 4 GiB the
// headroom would wrap a 32-bit width to a buffer far smaller than the bytes then copied into it.
uint64_t Graphics_D3D11_GrowingBufferWidth(UINT bytes);
UINT Graphics_D3D11_CreateGrowingBuffer(UINT bytes, UINT bindFlags, ID3D11Buffer** out);
ID3D11Buffer* Graphics_D3D11_CommonVertexBuffer();
int Graphics_D3D11_CommonVertexBuffer_Grow(UINT bytes);
int Graphics_D3D11_CommonVertexBuffer_Write(const void* data, UINT bytes);
int Graphics_D3D11_CommonVertexBuffer_Release();

// Clears the draw target to the background colour: all of it, or only the given rectangle.
int Graphics_D3D11_ClearDrawTarget(const PixelRect* rect);
// Clears every tile of a draw-target image; 2 when the image is no draw target.
int Graphics_D3D11_FillGraph(OrigImage* orig, int red, int green, int blue, int alpha);

// The render target the draws go to now: the sub back buffer once it exists, else the main window's
// back buffer.
ID3D11RenderTargetView* Graphics_D3D11_CurrentScreenTarget();
// The texture the screen is drawn into: the sub back buffer's multisample twin when it has one,
// else the sub back buffer; null without a sub back buffer.
ID3D11Texture2D* Graphics_D3D11_SubBackBufferDrawTexture();
// Resolves what the multisample twin drew into the sub back buffer texture, so that it can be
// read, copied or shown; nothing without a twin.
void Graphics_D3D11_ResolveSubBackBuffer();

}  // namespace VaDed
