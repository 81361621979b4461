// Direct3D 11 start-up in its fixed order, the adapter listing, and the release of everything the
// back end made. A failing step releases all, the libraries included, so the next back end starts
// from a clean state.
#include "VdD3D11Draw2DIndexed.h"
#include "VdD3D11Device.h"
#include "VdD3D11Platform.h"

#include "VdD3D11Normal3D.h"
#include "VdD3D11ModelShader.h"

#include "VdD3D11Batch.h"
#include "VdD3D11Depth.h"
#include "VdD3D11Formats.h"
#include "VdD3D11Mask.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphics.h"
#include "VdModel.h"
#include "VdGraphicsDisplay.h"
#include "VdChar.h"
#include "VdLog.h"
#include "VdMovie.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

const char16_t* FeatureLevelName(D3D_FEATURE_LEVEL level) {
  return level == D3D_FEATURE_LEVEL_11_1 ? u"D3D_FEATURE_LEVEL_11_1" : u"D3D_FEATURE_LEVEL_11_0";
}

// The maximum texture size and the simultaneous render targets of feature level 11.
constexpr int kD3D11MaxTextureSize = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
constexpr int kD3D11RenderTargets = D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT;

void WriteCapabilities() {
  GraphicsStateRecord& g = GraphicsState;
  g.renderTargetCount = kD3D11RenderTargets;
  g.maxTextureSize = kD3D11MaxTextureSize;
  g.maxTextureWidth = kD3D11MaxTextureSize;
  g.maxTextureHeight = kD3D11MaxTextureSize;
  g.shadersAvailable = 1;
  g.blendOpSupport = 1;
  g.separateAlphaBlend = 1;
  g.squareTexturesOnly = 0;
  g.pow2Required = 0;
  g.nonPow2Conditional = 1;
  g.maxVertexIndex = 0xFFFF;
  g.maxPrimitiveCount = 0x7FFFFFFF;
  g.bgraVertexColors = 1;
  g.noHalfPixelShift = 1;
  g.settingsChanged = 1;
}

// The screen is always R8G8B8A8, which every feature-level-11 device displays; the depth and
// texture roles are probed, and a role without a format never stops the start.
void ChooseFormats() {
  Graphics_D3D11_LogScreenFormat();
  Graphics_D3D11_ChooseDepthFormats();
  Graphics_D3D11_ChooseTextureFormats();
}

}  // namespace

int Graphics_D3D11_TryStart() { return Graphics_D3D11_InitBackEnd() == -1 ? -1 : 0; }

int Graphics_D3D11_InitBackEnd() {
  if (D3D11Api_LoadDLL() < 0 || DXGIApi_LoadDLL(1) < 0 || Graphics_D3D11_SetupDevice() != 0 ||
      Graphics_D3D11_VertexBatch_CreateBuffer() != 0 ||
      Graphics_D3D11_CreateBaseShaders() != 0 ||
      Graphics_D3D11_ConstantBuffer_CreateBaseSet() != 0 ||
      Graphics_D3D11_InputLayout_CreateBase() != 0 ||
      (Graphics_D3D11_MakeMaxBrightnessVolume(), Graphics_D3D11_TransferRect_CreateObjects() != 0) ||
      Graphics_D3D11_MakeDepthBuffer() != 0) {
    Graphics_D3D11_ReleaseDeviceObjects();
    return -1;
  }
  if (!Win_IsWindowMode() && Gfx_GetFullScreenResolutionMode() != 0 && Graphics_D3D11_CreateSubBackBuffer() != 0) {
    Graphics_D3D11_ReleaseDeviceObjects();
    return -1;
  }
  GraphicsState.hardware = 1;
  return 0;
}

int Graphics_D3D11_ListAdapters() {
  if (D3D11AdapterInfoFilled) return 0;
  bool madeHere = false;
  if (!DXGIApi_HasFactory()) {
    // A library loaded for a factory that could not be made stays until the back end ends.
    if (DXGIApi_LoadDLL(1) < 0 || DXGIApi_CreateFactory(1) < 0) return -1;
    madeHere = true;
  }
  LogAddLineUtf16(u"IDXGIAdapter を列挙\n");
  D3D11AdapterCount = 0;
  for (int index = 0; index < kD3D11MaxAdapters; ++index) {
    IDXGIAdapter* adapter = nullptr;
    const HRESULT hr = DXGIApi_HasFactory6()
                           ? DXGIApi_Factory6_EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                                         __uuidof(IDXGIAdapter),
                                                                         reinterpret_cast<void**>(&adapter))
                           : DXGIApi_Factory_EnumAdapters(index, &adapter);
    if (hr < 0 || adapter == nullptr) break;
    D3D11AdapterRecord& record = D3D11AdapterInfo[index];
    record = {};
    DXGIApi_Adapter_GetDesc(adapter, &record.description);
    LogFormatWide(L"\tAdapter No.%d Desc:%s  VRAM:%dMB", index, record.description.Description,
                  static_cast<int>(record.description.DedicatedVideoMemory >> 20));
    for (int o = 0; o < kD3D11MaxOutputs; ++o) {
      IDXGIOutput* output = nullptr;
      if (DXGIApi_Adapter_EnumOutputs(adapter, o, &output) < 0 || output == nullptr) break;
      DXGI_OUTPUT_DESC& desc = record.outputs[o];
      DXGIApi_Output_GetDesc(output, &desc);
      LogFormatWide(L"\t\tOutput Device No.%d Name:%s ( %d, %d )-( %d, %d )", o, desc.DeviceName,
                    static_cast<int>(desc.DesktopCoordinates.left), static_cast<int>(desc.DesktopCoordinates.top),
                    static_cast<int>(desc.DesktopCoordinates.right), static_cast<int>(desc.DesktopCoordinates.bottom));
      GraphicsApi_ReleaseObject(output);
      record.outputCount = o + 1;
    }
    GraphicsApi_ReleaseObject(adapter);
    D3D11AdapterCount = index + 1;
  }
  if (madeHere) {
    DXGIApi_ReleaseFactory();
    DXGIApi_FreeDLL(1);
  }
  D3D11AdapterInfoFilled = 1;
  return 0;
}

int Graphics_D3D11_SetupDevice() {
  // The viewport belongs to the context about to go: the new one has none yet.
  Graphics_D3D11_StateCache.viewportSet = 0;
  D3D11Api_ReleaseDevice();
  if (DXGIApi_CreateFactory(1) < 0 || Graphics_D3D11_ListAdapters() < 0 || D3D11Api_CreateDevice() < 0 ||
      Graphics_D3D11_AttachOutputWindow(Win_GetMonitorWindow(), 1) < 0) {
    return -1;
  }
  D3D11MainOutputWindow = 0;
  if (!Win_IsWindowMode() && Gfx_GetFullScreenResolutionMode() != 0) {
    // Full screen covers the desktop of the display it is shown on.
    if (const DisplayInfo* display = Gfx_GetCurrentDisplay()) {
      const RECT& r = display->monitorRect;
      DisplayState.destRect = {r.left, r.top, r.right, r.bottom};
    }
  }
  WriteCapabilities();
  const WCHAR* description = D3D11AdapterInfo[D3D11Api.adapterIndex].description.Description;
  LogFormatWide(L"Graphics Device:%s", description);
  ConvertText(description, -1, 1200, GraphicsState.deviceDescriptionText, sizeof(GraphicsState.deviceDescriptionText),
              GetWideCodePage());
  ChooseFormats();
  LogFormatUtf16(u"使用する機能レベル:%s", FeatureLevelName(D3D11Api.featureLevel));
  LogFormatUtf16(u"同時にレンダリングできるバッファの数:%d", kD3D11RenderTargets);
  LogFormatUtf16(u"最大テクスチャサイズ　幅:%d 高さ:%d", kD3D11MaxTextureSize, kD3D11MaxTextureSize);
  // The pixel-format records are built here, on the main thread, before any loading thread can
  // ask for one first.
  Graphics_D3D11_ColorFormatOfDxgi(DXGI_FORMAT_R8G8B8A8_UNORM);
  return 0;
}

int Graphics_D3D11_AfterDeviceCreate() {
  Graphics_D3D11_StateCache_Reapply();
  // The first picture starts from the game's background colour, as every later clear does.
  Graphics_D3D11_ClearDrawTarget(nullptr);
  return 0;
}

int Graphics_D3D11_CreatePixelShaderList(const D3D11ShaderCode* list, ID3D11PixelShader** out, int count) {
  for (int i = 0; i < count; ++i) {
    if (D3D11Api_Device_CreatePixelShader(list[i].code, static_cast<SIZE_T>(list[i].size), &out[i]) != S_OK) {
      out[i] = nullptr;
      return -1;
    }
  }
  return 0;
}

int Graphics_D3D11_ReleaseDrawObjects() {
  ReleaseModelVertexBuffers();
  ReleaseAllMovieSurfaces();
  Graphics_D3D11_Texture_ReleaseCommonBuffer();
  // The mask textures go with the device; the mask memory stays with the front end.
  Graphics_D3D11_MaskReleaseTextures();
  Graphics_D3D11_TransferRect_ReleaseObjects();
  Graphics_D3D11_StateCache_ReleaseSamplerStates();
  Graphics_D3D11_StateCache_ReleaseRasterizerStates();
  Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
  Graphics_D3D11_StateCache_ReleaseBlendStates();
  Graphics_D3D11_CommonVertexBuffer_Release();
  Graphics_D3D11_CommonIndexBuffer_Release();
  Graphics_D3D11_VertexBatch_ReleaseBuffer();
  Graphics_D3D11_InputLayout_ReleaseBase();
  Graphics_D3D11_InputLayout_ReleaseModel();
  Graphics_D3D11_ReleaseShaders();
  Graphics_D3D11_ConstantBuffer_ReleaseBaseSet();
  return 0;
}

int Graphics_D3D11_ReleaseDeviceObjects() {
  Graphics_D3D11_ReleaseDrawObjects();
  if (D3D11FullscreenState && D3D11OutputWindows[D3D11MainOutputWindow].swapChain != nullptr) {
    D3D11FullscreenState = 0;
    DXGIApi_SwapChain_SetFullscreenState(D3D11OutputWindows[D3D11MainOutputWindow].swapChain, FALSE, nullptr);
  }
  Graphics_D3D11_ReleaseDepthBuffer();
  Graphics_D3D11_ReleaseSubBackBuffer();
  Graphics_D3D11_ReleaseMaxBrightnessVolume();
  for (int slot = 0; slot < kD3D11OutputWindowSlots; ++slot) Graphics_D3D11_DetachOutputWindow(nullptr, slot);
  D3D11Api_ReleaseDevice();
  DXGIApi_ReleaseFactory();
  D3D11Api_FreeDLL();
  DXGIApi_FreeDLL(1);
  D3D11Api_DumpLiveObjects();
  Graphics_D3D11_StateCache_Forget();
  return 0;
}

int Graphics_D3D11_Terminate() {
  Graphics_D3D11_ReleaseDeviceObjects();
  Graphics_D3D11_ReleaseBaseShaderPacks();
  Graphics_D3D11_ReleaseModelShaderPack();
  Graphics_D3D11_ReleaseNormal3DShaderPack();
  return 0;
}

}  // namespace VaDed
