// A window of the test's own as the library's main window, in window mode, for the Direct3D 11
// back end to attach its swap chain to; the back end is ended and the window state put back after.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include "VdGraphicsBackend.h"
#include "VdD3D11Device.h"
#include "VdGraphics.h"
#include "VdWindow.h"
#include "WindowTestTurn.h"

namespace vdtest {

class D3D11Window : public ::testing::Test {
 protected:
  // A shown window takes the activation other test processes' windows wait for.
  WindowTestTurn turn_;
  void SetUp() override {
    savedWindow_ = VaDed::WindowState;
    savedGraphics_ = VaDed::GraphicsState;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VdD3D11Test";
    RegisterClassW(&wc);
    window_ = CreateWindowW(L"VdD3D11Test", L"d3d11 test", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                            nullptr, wc.hInstance, nullptr);
    VaDed::WindowState.mainWindow = window_;
    VaDed::WindowState.windowMode = 1;
    VaDed::GraphicsState.screenWidth = kWidth;
    VaDed::GraphicsState.screenHeight = kHeight;
    VaDed::GraphicsState.colorBits = 32;
    VaDed::GraphicsState.noVSync = 1;
    VaDed::D3D11Api_SetFailForTesting(nullptr);
    savedKind_ = VaDed::GraphicsBackendKind;
    VaDed::GraphicsBackendKind = VaDed::kBackendD3D11;
  }
  void TearDown() override {
    VaDed::Graphics_D3D11_Terminate();
    VaDed::GraphicsBackendKind = savedKind_;
    VaDed::D3D11Api_SetFailForTesting(nullptr);
    DestroyWindow(window_);
    VaDed::WindowState = savedWindow_;
    VaDed::GraphicsState = savedGraphics_;
  }

  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;
  HWND window_ = nullptr;
  int savedKind_ = 0;
  VaDed::WindowModuleState savedWindow_;
  VaDed::GraphicsStateRecord savedGraphics_;
};

// A width x 1 RGBA render target and its view, for draws read back pixel by pixel.
inline bool MakeRowTarget(int width, ID3D11Texture2D** texture, ID3D11RenderTargetView** view) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(width);
  desc.Height = 1;
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.BindFlags = D3D11_BIND_RENDER_TARGET;
  return VaDed::D3D11Api.device->CreateTexture2D(&desc, nullptr, texture) == S_OK &&
         VaDed::D3D11Api.device->CreateRenderTargetView(*texture, nullptr, view) == S_OK;
}

// Reads one texture back through a staging copy, as bytes in the texture's own order.
inline std::vector<uint8_t> ReadTexture(ID3D11Texture2D* texture, UINT* width = nullptr, UINT* height = nullptr) {
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  ID3D11Texture2D* staging = nullptr;
  std::vector<uint8_t> pixels;
  if (VaDed::D3D11Api.device->CreateTexture2D(&desc, nullptr, &staging) != S_OK) return pixels;
  VaDed::D3D11Api.context->CopyResource(staging, texture);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (VaDed::D3D11Api.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
    pixels.resize(static_cast<size_t>(desc.Width) * desc.Height * 4);
    for (UINT y = 0; y < desc.Height; ++y) {
      memcpy(&pixels[static_cast<size_t>(y) * desc.Width * 4], static_cast<uint8_t*>(mapped.pData) + y * mapped.RowPitch,
             desc.Width * 4);
    }
    VaDed::D3D11Api.context->Unmap(staging, 0);
  }
  staging->Release();
  if (width) *width = desc.Width;
  if (height) *height = desc.Height;
  return pixels;
}

}  // namespace vdtest
