// The yardstick of the start-up benchmark (tools/startup-time.sh): the least a Direct3D 11 program
// does before its first frame. It opens a 640 x 480 window, makes a device and a swap chain for it,
// clears and presents one frame, and then keeps its window until it is closed, so that the
// benchmark sees the frame from outside as it sees the player's.
#include <d3d11.h>
#include <windows.h>

namespace {

LRESULT CALLBACK AnchorWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, w, l);
}

HWND OpenWindow(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = AnchorWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = L"FirstFrameAnchor";
  if (!RegisterClassExW(&windowClass)) return nullptr;
  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT frame{0, 0, 640, 480};
  AdjustWindowRect(&frame, style, FALSE);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"first frame anchor", style, CW_USEDEFAULT,
                                CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                instance, nullptr);
  if (window) ShowWindow(window, SW_SHOW);
  return window;
}

void PumpWaitingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

int Run(HINSTANCE instance) {
  HWND window = OpenWindow(instance);
  if (!window) return 2;
  PumpWaitingMessages();

  DXGI_SWAP_CHAIN_DESC chain{};
  chain.BufferDesc.Width = 640;
  chain.BufferDesc.Height = 480;
  chain.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  chain.SampleDesc.Count = 1;
  chain.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  chain.BufferCount = 2;
  chain.OutputWindow = window;
  chain.Windowed = TRUE;
  chain.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
  IDXGISwapChain* swapChain = nullptr;
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  if (D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_SINGLETHREADED,
                                    levels, 2, D3D11_SDK_VERSION, &chain, &swapChain, &device, nullptr,
                                    &context) < 0)
    return 3;

  ID3D11Texture2D* backBuffer = nullptr;
  ID3D11RenderTargetView* target = nullptr;
  int status = 4;
  if (swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)) >= 0 &&
      device->CreateRenderTargetView(backBuffer, nullptr, &target) >= 0) {
    const float blue[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    context->OMSetRenderTargets(1, &target, nullptr);
    context->ClearRenderTargetView(target, blue);
    if (swapChain->Present(0, 0) >= 0) {
      status = 0;
      // The frame is presented again on each message, so a repaint shows it too.
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        swapChain->Present(0, 0);
      }
    }
  }
  if (target) target->Release();
  if (backBuffer) backBuffer->Release();
  context->Release();
  swapChain->Release();
  device->Release();
  if (IsWindow(window)) DestroyWindow(window);
  return status;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return Run(instance); }
