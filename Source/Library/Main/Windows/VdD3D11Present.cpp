// Swap chains of the output windows, the sub back buffer every draw lands in, and the present that
// copies it, scaled, onto the main window's back buffer. Nothing here resets a device in place.
#include "VdD3D11Device.h"

#include <algorithm>

#include "VdGraphicsBackend.h"
#include "VdD3D11Platform.h"
#include "VdD3D11StateCache.h"
#include "VdGraphics.h"
#include "VdGraphicsDisplay.h"
#include "VdLog.h"
#include "VdModel.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

// Keeps a fixed table of output windows, each with its swap chain and back-buffer views, and
// carries each finished frame to the main one. Attaching makes the chain first and the views
// second; a resize replaces only the buffers and views. Once the sub back buffer exists it is the
// screen's render target, and presenting flushes queued draws, fits the back buffer to the client
// area, resolves, copies with scaling, presents and sends the device state again. The functions
// share the window table, the main index and the state cache, which must let go of a target view
// before that view is released.
D3D11OutputWindow D3D11OutputWindows[kD3D11OutputWindowSlots];
// Must equal the number of slots marked inUse: attaching stops its search once it has seen this
// many.
int D3D11OutputWindowCount;
int D3D11MainOutputWindow;
// Whether the main window's chain was last put into full screen; a request for the state it
// already has does nothing.
int D3D11FullscreenState;
D3D11SubBackBuffer D3D11SubBackBufferState;

namespace {

constexpr DXGI_FORMAT kScreenFormat = DXGI_FORMAT_R8G8B8A8_UNORM;

// Binds render target 0 through the cache even when the cache thinks it holds it already.
void BindScreenTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view) {
  const int force = Graphics_D3D11_StateCache.forceRefresh;
  Graphics_D3D11_StateCache.forceRefresh = 1;
  Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0);
  // The former value is put back, so that a call made during a forced refresh does not end that
  // refresh.
  Graphics_D3D11_StateCache.forceRefresh = force;
}

// Takes a view out of the cache's render-target slots before it is released.
void UnbindTarget(ID3D11RenderTargetView* view) {
  if (view == nullptr || D3D11Api.device == nullptr) return;
  for (int slot = 0; slot < kD3D11RenderTargetSlots; ++slot) {
    // There is no break, because the same view may sit in more than one slot.
    if (Graphics_D3D11_StateCache.renderTargetViews[slot] == view) Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
  }
}

// Copes with a slot that is only partly built. It leaves inUse and the window count alone; those
// are up to the caller.
void ReleaseSlotObjects(D3D11OutputWindow& slot) {
  // The index comes from the slot's address, so the reference must be to an element of
  // D3D11OutputWindows, not to a copy.
  Graphics_D3D11_ReleaseOutputBuffers(static_cast<int>(&slot - D3D11OutputWindows));
  if (slot.output1 != nullptr) GraphicsApi_ReleaseObject(slot.output1);
  if (slot.output != nullptr) GraphicsApi_ReleaseObject(slot.output);
  if (slot.swapChain != nullptr) GraphicsApi_ReleaseObject(slot.swapChain);
  slot.output1 = nullptr;
  slot.output = nullptr;
  slot.swapChain = nullptr;
}

RECT ClientRect(HWND window) {
  // Zeroed first, so a failed call reads as a client area of size 0.
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

}  // namespace

// With multisampling, draws land in the multisampled texture and the plain one is filled only by a
// resolve. The pointer stays owned by the sub back buffer.
ID3D11Texture2D* Graphics_D3D11_SubBackBufferDrawTexture() {
  const D3D11SubBackBuffer& sub = D3D11SubBackBufferState;
  return sub.multisampleTexture != nullptr ? sub.multisampleTexture : sub.texture;
}

void Graphics_D3D11_ResolveSubBackBuffer() {
  const D3D11SubBackBuffer& sub = D3D11SubBackBufferState;
  // Without a multisampled twin the draws went straight into the plain texture, and there is
  // nothing to resolve.
  if (sub.multisampleTexture == nullptr || sub.texture == nullptr) return;
  D3D11Api_Context_ResolveSubresource(sub.texture, 0, sub.multisampleTexture, 0, kScreenFormat);
}

// Until the sub back buffer has been made, the screen is the main window's own back buffer. The
// result is null when neither view exists.
ID3D11RenderTargetView* Graphics_D3D11_CurrentScreenTarget() {
  if (D3D11SubBackBufferState.targetView != nullptr) return D3D11SubBackBufferState.targetView;
  return D3D11OutputWindows[D3D11MainOutputWindow].backBufferTargetView;
}

// Returns the window's slot index, or -1 when the table is full or a step fails. A window already
// attached gets its existing slot back, and mainTarget is then ignored.
int Graphics_D3D11_AttachOutputWindow(HWND window, int mainTarget) {
  EnsureWinApiBound();
  int seen = 0;
  int freeSlot = -1;
  for (int i = 0; i < kD3D11OutputWindowSlots && seen < D3D11OutputWindowCount; ++i) {
    if (D3D11OutputWindows[i].inUse) {
      ++seen;
      if (D3D11OutputWindows[i].description.OutputWindow == window) return i;
    } else {
      freeSlot = i;
    }
  }
  if (D3D11OutputWindowCount >= kD3D11OutputWindowSlots) return -1;
  // The search above may stop before it meets a free slot: with two windows in slots 0 and 1 it
  // ends after slot 1, and this loop finds slot 2.
  if (freeSlot < 0) {
    for (int i = 0; i < kD3D11OutputWindowSlots; ++i) {
      if (!D3D11OutputWindows[i].inUse) {
        freeSlot = i;
        break;
      }
    }
  }
  D3D11OutputWindow& slot = D3D11OutputWindows[freeSlot];
  slot = {};
  slot.window = window;
  slot.mainTarget = mainTarget;
  // The slot is marked and counted only once both steps succeed, so a failure has no count to take
  // back.
  if (Graphics_D3D11_MakeSwapChain(freeSlot) == 0 && Graphics_D3D11_BindOutputBuffers(freeSlot) == 0) {
    slot.inUse = 1;
    ++D3D11OutputWindowCount;
    return freeSlot;
  }
  ReleaseSlotObjects(slot);
  return -1;
}

// Makes the chain and finds its output, but takes no buffers; BindOutputBuffers has to follow. On
// failure the slot's objects are released and -1 is returned.
int Graphics_D3D11_MakeSwapChain(int index) {
  D3D11OutputWindow& slot = D3D11OutputWindows[index];
  const GraphicsStateRecord& g = GraphicsState;
  UINT width = 0, height = 0;
  BOOL windowed = TRUE;
  // Only the main window can start in true full screen, and only with a resolution mode other than
  // 0. With mode 0 it gets a windowed chain of the screen's size from the next branch.
  if (slot.mainTarget && !Win_IsWindowMode() && Gfx_GetFullScreenResolutionMode() != 0) {
    Gfx_BuildDisplayModeList();
    width = DisplayState.target.width;
    height = DisplayState.target.height;
    windowed = FALSE;
    slot.fullScreen = 1;
    D3D11FullscreenState = 1;
    LogFormatUtf16(u"[フルスクリーンモード %dx%d]", width, height);
  } else if (slot.mainTarget) {
    width = g.screenWidth;
    height = g.screenHeight;
    slot.fullScreen = 0;
    D3D11FullscreenState = 0;
    const RECT client = ClientRect(slot.window);
    LogFormatUtf16(u"[ウインドウモード %dx%d ( %d, %d )-( %d, %d )]", width, height, static_cast<int>(client.left),
                   static_cast<int>(client.top), static_cast<int>(client.right), static_cast<int>(client.bottom));
  } else {
    const RECT client = ClientRect(slot.window);
    RECT frame{};
    GetWindowRect(slot.window, &frame);
    // A secondary window's chain takes the size of its client area; the frame rectangle serves the
    // log alone.
    width = client.right - client.left;
    height = client.bottom - client.top;
    LogFormatUtf16(u"[ウインドウモード %dx%d ( %d, %d )-( %d, %d ) Not Main Target]", width, height,
                   static_cast<int>(frame.left), static_cast<int>(frame.top), static_cast<int>(frame.right),
                   static_cast<int>(frame.bottom));
  }
  // The samples asked for, lowered to what the device has for the screen format and written back.
  DXGI_SAMPLE_DESC samples{1, 0};
  if (g.screenSampleCount > 1) {
    samples = {static_cast<UINT>(g.screenSampleCount), static_cast<UINT>(g.screenSampleQuality)};
    D3D11Api_Device_PickMultiSample(kScreenFormat, &samples.Count, &samples.Quality, 0);
  }
  // CreateSubBackBuffer reads these values later, so it starts from a count the device has already
  // accepted.
  GraphicsState.screenSampleCount = static_cast<int>(samples.Count);
  GraphicsState.screenSampleQuality = static_cast<int>(samples.Quality);
  // A refresh rate of 0 means none was given, and 60 Hz is asked for.
  const UINT refresh = g.refreshRate != 0 ? static_cast<UINT>(g.refreshRate) : 60;
  HRESULT hr = E_FAIL;
  // A test can have the creation refused: the chain stays null, hr stays E_FAIL, and the ordinary
  // failure path below runs.
  const bool refused = D3D11Api_FailsForTesting("CreateSwapChain");
  // The newer factory takes the window as an argument and the full-screen settings in a structure
  // of their own; the older one has everything in a single description.
  if (D3D11Api.factory2 != nullptr) {
    LogAddLineUtf16(u"IDXGISwapChain2 を作成します.... ");
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = width;
    desc.Height = height;
    desc.Format = kScreenFormat;
    desc.SampleDesc = samples;
    desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_STRETCH;
    // This swap effect allows a multisampled back buffer, which the flip-model effects refuse.
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreen{};
    fullscreen.RefreshRate = {refresh, 1};
    fullscreen.Windowed = windowed;
    IDXGISwapChain1* chain = nullptr;
    if (!refused) {
      hr = DXGIApi_Factory2_CreateSwapChainForHwnd(D3D11Api.device, slot.window, &desc, &fullscreen, nullptr, &chain);
    }
    slot.swapChain = chain;
  } else {
    LogAddLineUtf16(u"IDXGISwapChain を作成します.... ");
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = width;
    desc.BufferDesc.Height = height;
    desc.BufferDesc.Format = kScreenFormat;
    desc.BufferDesc.RefreshRate = {refresh, 1};
    desc.SampleDesc = samples;
    desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = slot.window;
    desc.Windowed = windowed;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    if (!refused) hr = DXGIApi_Factory_CreateSwapChain(&desc, &slot.swapChain);
  }
  // The pointer decides, not hr, so a success code other than S_OK still counts as a chain made.
  if (slot.swapChain == nullptr) {
    LogFormatUtf16(u"失敗 エラーコード：0x%08x", static_cast<unsigned>(hr));
    ReleaseSlotObjects(slot);
    return -1;
  }
  // Keeps DXGI from watching the window and answering Alt+Enter itself, which would change the
  // full-screen state without D3D11FullscreenState knowing.
  DXGIApi_Factory_MakeWindowAssociation(slot.window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
  LogAddLineUtf16(u"成功\n");
  LogFormatUtf16(D3D11Api.factory2 != nullptr ? u"IDXGIFactory2->CreateSwapChainForHwnd の戻り値：0x%08x"
                                              : u"IDXGIFactory->CreateSwapChain の戻り値：0x%08x",
                 static_cast<unsigned>(hr));
  // The OutputWindow read back here is what attaching and detaching compare with a window handle.
  DXGIApi_SwapChain_GetDesc(slot.swapChain, &slot.description);
  LogAddLineUtf16(u"IDXGIOutput を取得します.... ");
  hr = DXGIApi_SwapChain_GetContainingOutput(slot.swapChain, &slot.output);
  // An output is required, because switching to full screen names it as the target.
  if (hr < 0 || slot.output == nullptr) {
    LogFormatUtf16(u"失敗 エラーコード：0x%08x", static_cast<unsigned>(hr));
    ReleaseSlotObjects(slot);
    return -1;
  }
  // The result is not tested: without the interface output1 is null, and the release skips it.
  slot.output->QueryInterface(__uuidof(IDXGIOutput1), reinterpret_cast<void**>(&slot.output1));
  LogAddLineUtf16(u"成功\n");
  return 0;
}

// Needs the slot's swap chain. On failure, whatever was obtained stays in the slot until
// ReleaseOutputBuffers takes it away.
int Graphics_D3D11_BindOutputBuffers(int index) {
  D3D11OutputWindow& slot = D3D11OutputWindows[index];
  if (DXGIApi_SwapChain_GetBuffer(slot.swapChain, 0, __uuidof(ID3D11Texture2D),
                                  reinterpret_cast<void**>(&slot.backBuffer)) != S_OK) {
    LogAddLineUtf16(u"スワップチェインのバッファの ID3D11Texture2D の取得に失敗しました\n");
    return -1;
  }
  D3D11Api_Texture2D_GetDesc(slot.backBuffer, &slot.backBufferDescription);
  // Possible because the chain was made with shader-input usage; CreateSubBackBuffer reads the old
  // picture through this view.
  if (D3D11Api_Device_CreateShaderResourceView(slot.backBuffer, nullptr, &slot.backBufferResourceView) != S_OK) {
    LogAddLineUtf16(u"スワップチェインのバッファの ID3D11ShaderResourceView の作成に失敗しました\n");
    return -1;
  }
  if (D3D11Api_Device_CreateRenderTargetView(slot.backBuffer, nullptr, &slot.backBufferTargetView) != S_OK) {
    LogAddLineUtf16(u"スワップチェインのバッファの ID3D11RenderTargetView の作成に失敗しました\n");
    return -1;
  }
  return 0;
}

// Leaves the swap chain in place, so that a resize can take new buffers from it.
int Graphics_D3D11_ReleaseOutputBuffers(int index) {
  if (index < 0 || index >= kD3D11OutputWindowSlots) return -1;
  D3D11OutputWindow& slot = D3D11OutputWindows[index];
  // The cache must drop the view first, or it would go on holding a released pointer.
  UnbindTarget(slot.backBufferTargetView);
  Graphics_D3D11_ReleaseShaderResourceView(slot.backBufferResourceView);
  D3D11Api_ReleaseAndClear(slot.backBufferTargetView, D3D11Api_RenderTargetView_Release);
  D3D11Api_ReleaseAndClear(slot.backBuffer, D3D11Api_Texture2D_Release);
  return 0;
}

// ResizeBuffers fails while anything still refers to the old buffers, so the target is unbound and
// the views and texture are released before the call, then taken anew after it.
int Graphics_D3D11_ResizeOutputBuffers(int index, int width, int height) {
  // A side of 0 is refused before anything is released, so the present buffers remain.
  if (width == 0 || height == 0 || index < 0 || index >= kD3D11OutputWindowSlots) return -1;
  D3D11OutputWindow& slot = D3D11OutputWindows[index];
  // The render-target slot that holds the back buffer gets the new one.
  int boundSlot = -1;
  for (int i = 0; i < kD3D11RenderTargetSlots && slot.backBuffer != nullptr; ++i) {
    if (Graphics_D3D11_StateCache.renderTargets[i] == slot.backBuffer) {
      boundSlot = i;
      break;
    }
  }
  // This goes by texture and not by view, and remembers the slot so that the new buffer can take
  // the same place.
  if (boundSlot >= 0) Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, boundSlot);
  Graphics_D3D11_ReleaseOutputBuffers(index);
  if (DXGIApi_SwapChain_ResizeBuffers(slot.swapChain, 2, width, height, kScreenFormat, 0) < 0 ||
      Graphics_D3D11_BindOutputBuffers(index) != 0) {
    LogAddLineUtf16(u"バックバッファのサイズ変更に失敗しました\n");
    return -1;
  }
  if (boundSlot >= 0) Graphics_D3D11_StateCache_SetRenderTarget(slot.backBuffer, slot.backBufferTargetView, boundSlot);
  return 0;
}

// A window handle takes precedence and the index is then ignored; with a null handle the index
// must name a slot in use. Returns -1 when nothing matches.
int Graphics_D3D11_DetachOutputWindow(HWND window, int index) {
  if (window != nullptr) {
    index = -1;
    for (int i = 0; i < kD3D11OutputWindowSlots; ++i) {
      if (D3D11OutputWindows[i].inUse && D3D11OutputWindows[i].description.OutputWindow == window) {
        index = i;
        break;
      }
    }
    if (index < 0) return -1;
  } else if (index < 0 || index >= kD3D11OutputWindowSlots || !D3D11OutputWindows[index].inUse) {
    return -1;
  }
  D3D11OutputWindow& slot = D3D11OutputWindows[index];
  ReleaseSlotObjects(slot);
  // Clearing the slot also clears inUse, which keeps the marks in step with the count lowered
  // next.
  slot = {};
  --D3D11OutputWindowCount;
  return 0;
}

int Graphics_D3D11_SetFullscreenState(int on) {
  D3D11OutputWindow& slot = D3D11OutputWindows[D3D11MainOutputWindow];
  if (slot.swapChain == nullptr || (on != 0) == (D3D11FullscreenState != 0)) return 0;
  // DXGI accepts a target output only when going to full screen; on the way back it must be null.
  DXGIApi_SwapChain_SetFullscreenState(slot.swapChain, on ? TRUE : FALSE, on ? slot.output : nullptr);
  D3D11FullscreenState = on != 0;
  return 0;
}

// Makes the screen-sized texture that draws land in and binds it as the screen target. Does
// nothing when it exists already, so callers can ask for it at any time.
int Graphics_D3D11_CreateSubBackBuffer() {
  D3D11SubBackBuffer& sub = D3D11SubBackBufferState;
  if (sub.texture != nullptr) return 0;
  if (D3D11Api.device == nullptr) return -1;
  // Queued draws belong to the target bound so far; they must reach the back buffer before its
  // picture is carried over below.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  sub.width = GraphicsState.screenWidth;
  sub.height = GraphicsState.screenHeight;
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = sub.width;
  desc.Height = sub.height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = kScreenFormat;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
  auto fail = [&](const char16_t* format) {
    LogFormatUtf16(format, static_cast<int>(kScreenFormat), sub.width, sub.height);
    return -1;
  };
  // The twin is what gets drawn into. The plain texture is still needed, because its single-sample
  // view is what the copy to the window reads.
  if (GraphicsState.screenSampleCount > 1 && sub.multisampleTexture == nullptr) {
    D3D11_TEXTURE2D_DESC twin = desc;
    twin.SampleDesc = {static_cast<UINT>(GraphicsState.screenSampleCount),
                       static_cast<UINT>(GraphicsState.screenSampleQuality)};
    // Picked again for this texture, on the local description only; the shared settings are left
    // as they are.
    D3D11Api_Device_PickMultiSample(kScreenFormat, &twin.SampleDesc.Count, &twin.SampleDesc.Quality, 0);
    if (D3D11Api_Device_CreateTexture2D(&twin, nullptr, &sub.multisampleTexture) != S_OK) {
      sub.multisampleTexture = nullptr;
      return fail(u"サブバックバッファマルチサンプリング用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n");
    }
  }
  if (D3D11Api_Device_CreateTexture2D(&desc, nullptr, &sub.texture) != S_OK) {
    return fail(u"サブバックバッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n");
  }
  D3D11_RENDER_TARGET_VIEW_DESC targetDesc{};
  targetDesc.Format = kScreenFormat;
  targetDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
  // The view's dimension has to match the texture it is made on, or the creation fails.
  if (sub.multisampleTexture != nullptr) targetDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
  if (D3D11Api_Device_CreateRenderTargetView(Graphics_D3D11_SubBackBufferDrawTexture(), &targetDesc,
                                             &sub.targetView) != S_OK) {
    return fail(u"サブバックバッファ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n");
  }
  D3D11_SHADER_RESOURCE_VIEW_DESC resourceDesc{};
  resourceDesc.Format = kScreenFormat;
  resourceDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  resourceDesc.Texture2D.MipLevels = 1;
  if (D3D11Api_Device_CreateShaderResourceView(sub.texture, &resourceDesc, &sub.resourceView) != S_OK) {
    return fail(u"サブバックバッファ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n");
  }
  // What was drawn into the back buffer before carries over, then the back buffer starts black.
  D3D11OutputWindow& main = D3D11OutputWindows[D3D11MainOutputWindow];
  if (main.backBuffer != nullptr) {
    // The part both surfaces have in common, so neither is read or written beyond its edge.
    const int w = std::min(sub.width, static_cast<int>(main.backBufferDescription.Width));
    const int h = std::min(sub.height, static_cast<int>(main.backBufferDescription.Height));
    const RECT part{0, 0, w, h};
    if (main.backBufferDescription.SampleDesc.Count > 1) {
      // A multisampled back buffer is read only through a resolve, which needs equal sizes.
      if (w == sub.width && h == sub.height && static_cast<UINT>(w) == main.backBufferDescription.Width &&
          static_cast<UINT>(h) == main.backBufferDescription.Height) {
        D3D11Api_Context_ResolveSubresource(sub.texture, 0, main.backBuffer, 0, kScreenFormat);
        // The resolve reached only the plain texture. The picture must go into the twin as well,
        // since drawing continues there and the next resolve overwrites the plain one.
        if (sub.multisampleTexture != nullptr) {
          Graphics_D3D11_TransferRect(sub.resourceView, part, sub.targetView, part, 0);
        }
      }
    } else if (main.backBufferResourceView != nullptr && w > 0 && h > 0) {
      Graphics_D3D11_TransferRect(main.backBufferResourceView, part, sub.targetView, part, 0);
    }
    const FLOAT black[4] = {0, 0, 0, 0};
    D3D11Api_Context_ClearRenderTargetView(main.backBufferTargetView, black);
  }
  // From here on screen draws land in the sub back buffer. The bind is forced, so the device gets
  // it whatever the cache believes.
  BindScreenTarget(Graphics_D3D11_SubBackBufferDrawTexture(), sub.targetView);
  return 0;
}

// The view is unbound before its release, as with the output buffers. With the textures gone, the
// next CreateSubBackBuffer builds them at the screen size then set.
int Graphics_D3D11_ReleaseSubBackBuffer() {
  D3D11SubBackBuffer& sub = D3D11SubBackBufferState;
  UnbindTarget(sub.targetView);
  Graphics_D3D11_ReleaseShaderResourceView(sub.resourceView);
  D3D11Api_ReleaseAndClear(sub.targetView, D3D11Api_RenderTargetView_Release);
  D3D11Api_ReleaseAndClear(sub.multisampleTexture, D3D11Api_Texture2D_Release);
  D3D11Api_ReleaseAndClear(sub.texture, D3D11Api_Texture2D_Release);
  return 0;
}

int Graphics_D3D11_EnsureSubBackBuffer() {
  // In window mode, or in full screen with mode 0, the buffer is left to the first present or
  // resize.
  if (!Win_IsWindowMode() && Gfx_GetFullScreenResolutionMode() != 0) Graphics_D3D11_CreateSubBackBuffer();
  return 0;
}

// Works out where the picture goes in the window and which part of the screen it shows. 640x480 at
// a rate of 1.5 becomes 960x720; centred in a maximised client area of 1920x1080 it starts at
// (480, 180).
RECT Graphics_D3D11_WindowPresentRect(int screenWidth, int screenHeight, double rateX, double rateY, int smallScreen,
                                      int maximised, int fixedLayout, const RECT& maximisedClient, RECT* source) {
  *source = {0, 0, screenWidth, screenHeight};
  if (smallScreen) {
    *source = {0, 0, 320, 240};
    // Small-screen emulation shows the top left 320x240 at twice its size, times the window's
    // rate, and is not centred.
    return {0, 0, static_cast<LONG>(640 * rateX), static_cast<LONG>(480 * rateY)};
  }
  const LONG w = static_cast<LONG>(screenWidth * rateX);
  const LONG h = static_cast<LONG>(screenHeight * rateY);
  LONG x = 0, y = 0;
  if (maximised && !fixedLayout) {
    x = (maximisedClient.right - w - maximisedClient.left) / 2;
    y = (maximisedClient.bottom - h - maximisedClient.top) / 2;
  }
  return {x, y, x + w, y + h};
}

// Cuts what sticks out on the right and at the bottom, and shortens the source in the same
// proportion so that the scale stays. With dest right 800, a back buffer 640 wide and source right
// 640, 160 * 640 / 800 = 128 comes off and source right is 512.
void Graphics_D3D11_ClipPresentRect(RECT* source, RECT* dest, UINT backWidth, UINT backHeight) {
  if (dest->right > static_cast<LONG>(backWidth)) {
    // The division cannot be by zero: this branch runs only when dest->right is greater than the
    // back buffer's width.
    source->right -= static_cast<LONG>(static_cast<unsigned>(dest->right - backWidth) *
                                       static_cast<unsigned>(source->right) / static_cast<unsigned>(dest->right));
    dest->right = backWidth;
  }
  if (dest->bottom > static_cast<LONG>(backHeight)) {
    source->bottom -= static_cast<LONG>(static_cast<unsigned>(dest->bottom - backHeight) *
                                        static_cast<unsigned>(source->bottom) / static_cast<unsigned>(dest->bottom));
    dest->bottom = backHeight;
  }
}

// Returns -1 without a device or when the swap chain reports an error, and 0 otherwise, also when
// there is no window to show the frame in.
int Graphics_D3D11_Present() {
  EnsureWinApiBound();
  if (D3D11Api.device == nullptr) return -1;
  const GraphicsStateRecord& g = GraphicsState;
  // Full screen with mode 2 can draw straight into the back buffer, so no sub back buffer is
  // forced here.
  if (Win_IsWindowMode() || Gfx_GetFullScreenResolutionMode() != 2) Graphics_D3D11_CreateSubBackBuffer();
  // Draws still queued belong to this frame and would be missing from the copy below.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  D3D11OutputWindow& main = D3D11OutputWindows[D3D11MainOutputWindow];
  if (main.window == nullptr || !IsWindow(main.window)) return 0;
  const RECT client = ClientRect(main.window);
  const int clientWidth = client.right - client.left;
  const int clientHeight = client.bottom - client.top;
  // A client area of size 0, as a minimised window has, leaves the back buffer as it is.
  if (clientWidth != 0 && clientHeight != 0 &&
      (static_cast<UINT>(clientWidth) != main.backBufferDescription.Width ||
       static_cast<UINT>(clientHeight) != main.backBufferDescription.Height)) {
    // Made before the resize, which throws away the back buffer: creating it saves what was drawn
    // there directly.
    Graphics_D3D11_CreateSubBackBuffer();
    Graphics_D3D11_ResizeOutputBuffers(D3D11MainOutputWindow, clientWidth, clientHeight);
  }
  const D3D11SubBackBuffer& sub = D3D11SubBackBufferState;
  // Without a sub back buffer the frame is in the back buffer already and goes straight to the
  // swap chain.
  if (sub.texture != nullptr && main.backBufferTargetView != nullptr) {
    RECT source{0, 0, g.screenWidth, g.screenHeight};
    RECT dest{};
    if (Win_IsWindowMode()) {
      double rateX = 1.0, rateY = 1.0;
      Win_GetExtendRate(&rateX, &rateY);
      dest = Graphics_D3D11_WindowPresentRect(g.screenWidth, g.screenHeight, rateX, rateY, g.smallScreenEmulation,
                                              WindowState.maximised, WindowState.fixedLayout,
                                              WindowState.maximisedClient, &source);
    } else {
      switch (Gfx_GetFullScreenResolutionMode()) {
        case 2:
          dest = {0, 0, g.screenWidth, g.screenHeight};
          break;
        case 0:
        case 1:
        case 3:
          Gfx_GetTargetDisplaySize();
          dest = {DisplayState.destRect.left, DisplayState.destRect.top, DisplayState.destRect.right,
                  DisplayState.destRect.bottom};
          break;
        default:
          break;
      }
    }
    Graphics_D3D11_ClipPresentRect(&source, &dest, main.backBufferDescription.Width,
                                   main.backBufferDescription.Height);
    // With unequal sizes the picture may leave borders, so the back buffer is first filled with
    // the background colour, whose 0 to 255 channels become 0 to 1.
    if (main.backBufferDescription.Width != static_cast<UINT>(sub.width) ||
        main.backBufferDescription.Height != static_cast<UINT>(sub.height)) {
      const FLOAT background[4] = {g.clearColor[0] / 255.0f, g.clearColor[1] / 255.0f, g.clearColor[2] / 255.0f,
                                   g.clearColor[3] / 255.0f};
      D3D11Api_Context_ClearRenderTargetView_OnMainThread(main.backBufferTargetView, background, 0);
    }
    // Must come right before the copy, which reads the plain texture through resourceView;
    // otherwise multisampled draws of this frame would not show.
    Graphics_D3D11_ResolveSubBackBuffer();
    Graphics_D3D11_TransferRect(sub.resourceView, source, main.backBufferTargetView, dest,
                                g.fullScreenScaling[0] == 0 ? 1 : 0);
  }
  if (main.swapChain != nullptr) {
    // An interval of 1 waits for the vertical blank and 0 presents at once. Only negative results
    // count as errors, so the status for a covered window passes.
    if (DXGIApi_SwapChain_Present(main.swapChain, g.noVSync ? 0 : 1, 0) < 0) return -1;
    // A minimised window shows nothing to pace the frames: the wait for the blank does, as the
    // window module last saw the window.
    if (Win_GetRunWhenInactive() && !g.noVSync && WindowState.minimised && main.output != nullptr) {
      DXGIApi_Output_WaitForVBlank(main.output);
    }
  }
  // Every frame starts from a fully re-bound device.
  Graphics_D3D11_ReapplyDeviceState();
  return 0;
}

}  // namespace VaDed
