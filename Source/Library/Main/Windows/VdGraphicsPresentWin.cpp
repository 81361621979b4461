// Flip and present: the back end presents with Direct3D; the software renderer hands its screen
// image to GDI, unscaled or stretched into the window or the full-screen display rectangle.
#include "VdD3D11Backend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Ops.h"
#include "VdD3D9Present.h"
#include "VdGraphicsBackend.h"
#include "VdGraphics.h"
#include "VdMask.h"
#include "VdMemImg.h"
#include "VdScreenLog.h"
#include "VdGraphicsStart.h"
#include "VdSystem.h"
#include "VdSystemWin.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

constexpr UINT_PTR kFrontScreenTimer = 0x7FFF;
constexpr UINT kFrontScreenTimerMs = 32;

// Set while the on-screen log draws into the screen: a flip asked for from inside that drawing
// would draw the log again without end.
int ScreenLogDrawing = 0;

// The bitmap header GDI reads the screen image with; rows run top-down.
struct ScreenBitmapInfo {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};

bool DescribeScreenImage(const MEMIMG& image, ScreenBitmapInfo* info) {
  const MemImgBase* base = image.Base;
  if (!base || !base->Format || base->Format->bytesPerPixel == 0) return false;
  const ColorFormat& format = *base->Format;
  *info = {};
  info->header.biSize = sizeof(BITMAPINFOHEADER);
  info->header.biWidth = base->Pitch / format.bytesPerPixel;
  info->header.biHeight = -image.Height;
  info->header.biPlanes = 1;
  info->header.biBitCount = static_cast<WORD>(format.bitsPerPixel != 0 ? format.bitsPerPixel : format.bytesPerPixel * 8);
  info->header.biCompression = BI_BITFIELDS;
  info->masks[0] = format.redMask;
  info->masks[1] = format.greenMask;
  info->masks[2] = format.blueMask;
  return true;
}

void StretchPresent(HDC dc, int x, int y, int width, int height, const MEMIMG& image, const ScreenBitmapInfo& info) {
  WinApi.StretchDIBitsFunc(dc, x, y, width, height, 0, 0, image.Width, image.Height, image.Pixels,
                           reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
}

void CopyUnscaled(HDC dc, const MEMIMG& image, const ScreenBitmapInfo& info) {
  WinApi.SetDIBitsToDeviceFunc(dc, 0, 0, image.Width, image.Height, 0, 0, 0, image.Height, image.Pixels,
                               reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
}

int SoftwarePresent() {
  GraphicsStateRecord& g = GraphicsState;
  const MEMIMG& image = g.screenImage;
  const bool desktopShown = Win_IsWindowMode() == 1 || Gfx_GetFullScreenResolutionMode() == 0;
  int destWidth = g.screenWidth, destHeight = g.screenHeight;
  if (desktopShown) {
    double rateX = 1.0, rateY = 1.0;
    Win_GetExtendRate(&rateX, &rateY);
    destWidth = static_cast<int>(g.screenWidth * rateX);
    destHeight = static_cast<int>(g.screenHeight * rateY);
  }
  if (!MemImgIsValid(&g.screenImage) || !MemImgIsValid(&g.auxImage)) return 0;
  if (!g.noVSync) DDraw7Api_WaitVSync();
  ScreenBitmapInfo info;
  if (!DescribeScreenImage(image, &info)) return 0;
  HWND window = Win_GetMonitorWindow();
  HDC dc = window ? WinApi.GetDCFunc(window) : nullptr;
  if (!dc) return 0;
  if (desktopShown && g.smallScreenEmulation) {
    StretchPresent(dc, 0, 0, 640, 480, image, info);
  } else if (Win_IsWindowMode() == 0) {
    if (DisplayState.blackoutCounter > 0) {
      --DisplayState.blackoutCounter;
      Win_SetPosition(0, 0);
      HGDIOBJ previous = WinApi.SelectObjectFunc(dc, WinApi.GetStockObjectFunc(BLACK_BRUSH));
      WinApi.RectangleFunc(dc, 0, 0, DisplayState.target.width, DisplayState.target.height);
      WinApi.SelectObjectFunc(dc, previous);
    }
    if (g.fullScreenResolutionModeInUse == 2) {
      CopyUnscaled(dc, image, info);
    } else {
      Gfx_GetTargetDisplaySize();
      const PixelRect& r = DisplayState.destRect;
      StretchPresent(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, image, info);
    }
  } else if (destWidth == g.screenWidth && destHeight == g.screenHeight) {
    CopyUnscaled(dc, image, info);
  } else {
    RECT client{};
    WinApi.GetClientRectFunc(window, &client);
    StretchPresent(dc, (client.right - client.left - destWidth) / 2, (client.bottom - client.top - destHeight) / 2,
            destWidth, destHeight, image, info);
  }
  WinApi.ReleaseDCFunc(window, dc);
  return 0;
}

// The log is drawn over the whole screen, unblended and at full brightness; the caller's settings
// come back through their setters afterwards, so the device state follows them again.
void DrawScreenLogOverScreen() {
  GraphicsStateRecord& g = GraphicsState;
  GraphicsDrawSettings& d = g.draw;
  const PixelRect area = d.drawArea;
  const int blendMode = d.blendMode, blendParam = d.blendParam;
  const int red = d.brightRed, green = d.brightGreen, blue = d.brightBlue;
  Gfx_SetDrawArea(0, 0, g.screenWidth, g.screenHeight);
  Gfx_SetBlendMode(0, 0);
  if (red != 255 || green != 255 || blue != 255) {
    // The kept values go white too: otherwise the setter would take the restore below for no change
    // and leave the device drawing white.
    d.brightRed = d.brightGreen = d.brightBlue = 255;
    if (g.hardware) {
      GfxBackend_UpdateDrawColor(255);
    } else {
      MemImgSetBrightColor(0xFFFFFFu);
    }
  }
  ScreenLogDrawing = 1;
  DrawScreenLog();
  ScreenLogDrawing = 0;
  Gfx_SetDrawArea(area.left, area.top, area.right, area.bottom);
  Gfx_SetBlendMode(blendMode, blendParam);
  Gfx_SetDrawBrightness(red, green, blue);
}

}  // namespace

int Gfx_FlipBase() {
  EnsureWinApiBound();
  if (GraphicsState.hardware) return GfxBackend_Present();
  return SoftwarePresent();
}

int Gfx_FlipCommon() {
  GraphicsStateRecord& g = GraphicsState;
  g.flipInProgress = 1;
  if (ScreenLogDrawing) {
    g.flipInProgress = 0;
    return 0;
  }
  if (!System.started || GetEndRequest()) {
    g.flipInProgress = 0;
    return -1;
  }
  if (MaskState.memory) Mask_CompleteDeferredEnd();
  if (IsScreenLogOn()) DrawScreenLogOverScreen();
  const int result = Gfx_FlipBase();
  g.flipInProgress = 0;
  return result;
}

int Gfx_Flip() { return Gfx_FlipCommon(); }

int Gfx_PresentFrame() {
  if (GraphicsState.hardware) GfxBackend_EnsureSubBackBuffer(0);
  return Gfx_FlipCommon();
}

void CALLBACK Gfx_FlipTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  EnsureWinApiBound();
  HWND window = Win_GetMainWindow();
  WinApi.KillTimerFunc(window, kFrontScreenTimer);
  const RenderTargetSlot& slot = GraphicsState.draw.slots[0];
  if (slot.target == kDrawTargetFront && slot.surface == 0) {
    if (Win_IsActive()) Gfx_PresentFrame();
    WinApi.SetTimerFunc(window, kFrontScreenTimer, kFrontScreenTimerMs, Gfx_FlipTimerProc);
  }
}

}  // namespace VaDed
