// Window modes, styles and size: switching between window mode and full screen, the style table,
// placing and sizing the window from the screen size and the extend rate, sizing by the user with
// the aspect ratio kept, maximising, the mapping of screen points into the back buffer, the mouse
// cursor, the title and the icon.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdBase.h"
#include "VdChar.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "VdLog.h"
#include "VdMask.h"
#include "VdMemory.h"
#include "VdSystemWin.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

// Setters store a wish in WindowState, and Win_ApplyWindowStyle or Win_UpdateWindowSize then
// carries it out on the real window, so a wish made before the window exists is only kept. The
// first rebuilds style, frame and position from the mode; the second fits the outer rectangle to
// base size times extend rate and also ends every size message. Dragging a border works the other
// way round and writes the extend rate from the proposed rectangle. clientRectOnScreen is the
// shared link: placing, moving and sizing refresh it, and the mouse mapping and cursor rules read
// it. The helpers here use the WinApi table without binding it, so their callers bind it first.
struct StyleRow {
  DWORD style;
  DWORD exStyle;
  int showCommand;
};

constexpr DWORD kCaptionMenuMin = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The index is the style mode. The length is repeated as a bound in StyleRowOf and
// Win_SetStyleMode, so a new row means changing all three. Row 8 alone starts maximised, by both
// its style bit and its show command.
constexpr StyleRow kStyleTable[12] = {
    {kCaptionMenuMin, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_SYSMENU, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_SYSMENU, 0, SW_SHOW},
    {kCaptionMenuMin, WS_EX_TOOLWINDOW, SW_SHOW},
    {WS_SYSMENU, WS_EX_TOOLWINDOW, SW_SHOW},
    {WS_CAPTION | WS_SYSMENU, WS_EX_WINDOWEDGE, SW_SHOW},
    {kCaptionMenuMin, WS_EX_WINDOWEDGE, SW_SHOW},
    {kCaptionMenuMin | WS_MAXIMIZEBOX, WS_EX_WINDOWEDGE, SW_SHOW},
    {kCaptionMenuMin | WS_MAXIMIZEBOX | WS_MAXIMIZE, WS_EX_WINDOWEDGE, SW_SHOWMAXIMIZED},
    {kCaptionMenuMin, WS_EX_WINDOWEDGE, SW_SHOW},
    {kCaptionMenuMin | WS_MAXIMIZEBOX, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_CAPTION, WS_EX_WINDOWEDGE, SW_SHOW},
};

// A mode outside 0 to 11 reads row 0, so -1 or 12 cannot index past the table.
const StyleRow& StyleRowOf(int mode) { return kStyleTable[(mode >= 0 && mode < 12) ? mode : 0]; }

// With windowMode at 0 or 1, exactly one of these two tests holds. The setters restyle the window
// only under the first; under the second they merely store their value.
bool ShownOnDesktopMode() { return WindowState.windowMode == 1 || Gfx_GetFullScreenResolutionMode() == 0; }
bool ScaledFullScreen() { return WindowState.windowMode == 0 && Gfx_GetFullScreenResolutionMode() != 0; }

double StoredRate(double rate) { return rate > 0 ? rate : 1.0; }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// GetClientRect gives client coordinates starting at 0,0, so both corners are converted to screen
// coordinates. Right and bottom stay exclusive. The main window must exist.
void RefreshModeClientRect() {
  WindowModuleState& s = WindowState;
  RECT client;
  WinApi.GetClientRectFunc(s.mainWindow, &client);
  POINT topLeft{client.left, client.top}, bottomRight{client.right, client.bottom};
  WinApi.ClientToScreenFunc(s.mainWindow, &topLeft);
  WinApi.ClientToScreenFunc(s.mainWindow, &bottomRight);
  s.clientRectOnScreen = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// Desktop origin and size of the current display, from the display table or the system metrics.
void DisplayArea(int* left, int* top, int* width, int* height) {
  *left = *top = 0;
  *width = *height = 0;
  // The display entry can have an origin other than 0,0, negative for a monitor left of the
  // primary one. The fallback describes the primary monitor, whose origin is 0,0.
  const DisplayInfo* display = Gfx_GetCurrentDisplay();
  if (display) {
    *left = display->monitorRect.left;
    *top = display->monitorRect.top;
    *width = display->desktopWidth;
    *height = display->desktopHeight;
  } else {
    *width = WinApi.GetSystemMetricsFunc(SM_CXSCREEN);
    *height = WinApi.GetSystemMetricsFunc(SM_CYSCREEN);
  }
}

bool NearlyEqual(double a, double b) { return std::fabs(a - b) < 1e-7; }

// ShowCursor changes a counter by one and returns the new value; the cursor is displayed while it
// is 0 or more. At least one call is made, so from -2 it takes two calls, and from 0 the counter
// still rises to 1.
void ShowCursorUntilVisible() {
  while (WinApi.ShowCursorFunc(TRUE) < 0) {
  }
}
// The counter must fall below 0, however often it was raised: from 2 this takes three calls,
// giving 1, 0 and -1.
void HideCursorUntilHidden() {
  while (WinApi.ShowCursorFunc(FALSE) >= 0) {
  }
}

}  // namespace

// WS_POPUP is added to each row because an overlapped window would get a title bar even from the
// rows without WS_CAPTION.
DWORD Win_WindowedStyle(int mode) { return WS_POPUP | StyleRowOf(mode).style; }
DWORD Win_WindowedExStyle(int mode) { return StyleRowOf(mode).exStyle; }
int Win_StyleShowCommand(int mode) { return StyleRowOf(mode).showCommand; }

// Stores the flag first, since the restyling and the base size both read it, then restyles the
// window and lets the graphics side change the screen mode, whose result is returned. Without a
// window only the flags change.
int ChangeWindowMode(int windowMode) {
  LogAddLineUtf16(u"ChangeWindowMode実行 \n");
  WindowModuleState& s = WindowState;
  if (windowMode == s.windowMode) return 0;
  s.visible = 1;
  Win_StoreWindowMode(windowMode);
  if (!s.mainWindow) return 0;
  // While this is set, Win_ApplyWindowStyle works out the outer size from the client size.
  // Otherwise, coming from full screen at rate 1.0, it would keep the old full-screen outer size.
  s.modeChangeInProgress = 1;
  Win_ApplyWindowStyle(1);
  const int result = Gfx_ChangeScreenMode(-1, -1, -1, 1, -1, 0);
  s.modeChangeInProgress = 0;
  return result;
}

// Only records the mode; the window is left as it is until a style or size pass. Pass 0 or 1,
// because other code compares with exactly these values.
int Win_StoreWindowMode(int flag) {
  WindowState.windowMode = flag;
  LogAddLineUtf16(flag ? u"ウインドウモードフラグが立てられました\n" : u"ウインドウモードフラグが倒されました\n");
  return 0;
}

int Win_SetStyleMode(int mode) {
  // The cast turns a negative mode into a huge number, so one comparison rejects both ends of the
  // range.
  if (static_cast<unsigned>(mode) > 11) return -1;
  EnsureWinApiBound();
  WindowModuleState& s = WindowState;
  s.styleMode = mode;
  if (ShownOnDesktopMode()) Win_ApplyWindowStyle(1);
  if (s.mainWindow) {
    // Windows keeps frame data cached after a style change; SWP_FRAMECHANGED makes it compute the
    // frame again, while the other flags leave place, size and order alone.
    WinApi.SetWindowPosFunc(s.mainWindow, nullptr, 0, 0, 0, 0,
                            SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    WinApi.UpdateWindowFunc(s.mainWindow);
  }
  return 0;
}

// Rebuilds the window for the current mode. In window mode a non-zero recentre centres it in the
// space beside the taskbar, and zero keeps its top left corner; a requested position overrides
// both. Does nothing before the window exists.
int Win_ApplyWindowStyle(int recentre) {
  EnsureWinApiBound();
  WindowModuleState& s = WindowState;
  HWND window = s.mainWindow;
  if (!window) return 0;
  RECT windowRect{}, clientRect{};
  // Both rectangles are taken before the styles change, because free sizing and the kept outer
  // size below rely on the old measurements.
  WinApi.GetWindowRectFunc(window, &windowRect);
  WinApi.GetClientRectFunc(window, &clientRect);
  int baseWidth = 0, baseHeight = 0;
  Win_GetBaseClientSize(&baseWidth, &baseHeight);

  if (s.windowMode == 1) {
    LogAddLineUtf16(u"ウインドウスタイルをウインドウモード用に変更します... ");
    const DWORD exStyle = Win_WindowedExStyle(s.styleMode);
    DWORD style = Win_WindowedStyle(s.styleMode);
    // Setting GWL_STYLE replaces all bits, so a shown window must be given WS_VISIBLE again. While
    // visible is 0 the window stays hidden until the first size pass.
    if (s.visible == 1) style |= WS_VISIBLE;
    if (s.resizable == 1) style |= WS_THICKFRAME;
    CallSetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(exStyle));
    CallSetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style));

    // Without a display entry the query writes nothing, and these 96 defaults remain.
    int dpiX = 96, dpiY = 96;
    Win_GetDisplayDpi(&dpiX, &dpiY, -1);
    const double rateX = StoredRate(s.extendRateX), rateY = StoredRate(s.extendRateY);
    // True when the picture is unscaled or scaled exactly by the display's DPI, such as 1.5 at 144
    // DPI. Only then may the present outer size be kept.
    const bool keepFrame = (NearlyEqual(rateX, 1.0) && NearlyEqual(rateY, 1.0)) ||
                           (dpiX != 96 && dpiY != 96 && NearlyEqual(rateX, dpiX / 96.0) &&
                            NearlyEqual(rateY, dpiY / 96.0));

    int clientWidth, clientHeight;
    // Free sizing keeps the client area the user chose. Otherwise it follows base size times rate,
    // cut to whole pixels: 640x480 at 1.5 gives 960x720.
    if (s.sizeFree) {
      clientWidth = Width(clientRect);
      clientHeight = Height(clientRect);
    } else {
      clientWidth = static_cast<int>(baseWidth * rateX);
      clientHeight = static_cast<int>(baseHeight * rateY);
    }
    int displayX, displayY, displayWidth, displayHeight;
    DisplayArea(&displayX, &displayY, &displayWidth, &displayHeight);

    RECT adjusted{0, 0, clientWidth, clientHeight};
    WinApi.AdjustWindowRectExFunc(&adjusted, style, FALSE, exStyle);
    // The adjusted rectangle grows outwards from 0,0, so left and top are negative. For a client
    // width of 960, a result from -8 to 968 means 8 pixels of frame on each side.
    s.frameLeft = -adjusted.left;
    s.frameTop = -adjusted.top;
    s.frameRight = adjusted.right - clientWidth;
    s.frameBottom = adjusted.bottom - clientHeight;

    int width, height;
    const bool keptOuterSize = !(s.inExtendChange || s.modeChangeInProgress || !keepFrame);
    if (!keptOuterSize) {
      width = Width(adjusted);
      height = Height(adjusted);
    } else {
      width = Width(windowRect);
      height = Height(windowRect);
      // What the outer size exceeds the previous size by is carried over to the new one: outer
      // 656, previous 640 and new client 800 give 800 + 656 - 640 = 816.
      if (GraphicsState.screenModeChanging) {
        width = clientWidth + Width(windowRect) - GraphicsState.previousWidth;
        height = clientHeight + Height(windowRect) - GraphicsState.previousHeight;
      }
    }

    int x, y;
    if (recentre == 0) {
      x = windowRect.left;
      y = windowRect.top;
    } else {
      // The taskbar's edge is told from its rectangle: spanning the width at the top, spanning it
      // at the bottom, then standing at the left or right. Its thickness is taken off before
      // centring. With a 1920x1080 display, a bar 40 high at the bottom and a 656x519 window, x is
      // 632 and y is (1080 - 40 - 519) / 2 = 260.
      RECT bar{};
      HWND taskbar = CallFindWindowW(L"Shell_TrayWnd", nullptr);
      if (taskbar) WinApi.GetWindowRectFunc(taskbar, &bar);
      const int barWidth = Width(bar), barHeight = Height(bar);
      if (!taskbar) {
        x = displayX + (displayWidth - width) / 2;
        y = displayY + (displayHeight - height) / 2;
      } else if (bar.left <= 0 && bar.top <= 0 && bar.right >= displayWidth) {
        x = displayX + (displayWidth - width) / 2;
        y = displayY + barHeight + (displayHeight - barHeight - height) / 2;
      } else if (bar.left <= 0 && bar.top > 0 && bar.right >= displayWidth && bar.bottom >= displayHeight) {
        x = displayX + (displayWidth - width) / 2;
        y = displayY + (displayHeight - barHeight - height) / 2;
      } else if (bar.left <= 0 && bar.top <= 0 && bar.right < displayWidth && bar.bottom >= displayHeight) {
        x = displayX + barWidth + (displayWidth - barWidth - width) / 2;
        y = displayY + (displayHeight - height) / 2;
      } else if (bar.left > 0 && bar.top <= 0 && bar.right >= displayWidth && bar.bottom >= displayHeight) {
        x = displayX + (displayWidth - barWidth - width) / 2;
        y = displayY + (displayHeight - height) / 2;
      } else if (keptOuterSize) {
        x = windowRect.left;
        y = windowRect.top;
      } else {
        x = adjusted.left;
        y = adjusted.top;
      }
    }
    if (s.positionRequested) {
      x = s.requestedX;
      y = s.requestedY;
    }
    // The first call takes the window out of the topmost group that full screen put it in; the
    // second raises it to the top of the ordinary windows.
    WinApi.SetWindowPosFunc(window, HWND_NOTOPMOST, x, y, width, height, 0);
    WinApi.SetWindowPosFunc(window, HWND_TOP, x, y, width, height, 0);
    RefreshModeClientRect();
    // Keeps the client area's top left corner on the display when the window is too large. A 2000
    // wide window centred on 1920 starts at -40; with an 8 pixel frame its client starts at -32,
    // so x moves by 32 to -8. A requested position is left as asked.
    if (!s.positionRequested) {
      bool moved = false;
      if (s.clientRectOnScreen.left < displayX) {
        x += displayX - s.clientRectOnScreen.left;
        moved = true;
      }
      if (s.clientRectOnScreen.top < displayY) {
        y += displayY - s.clientRectOnScreen.top;
        moved = true;
      }
      if (moved) {
        WinApi.SetWindowPosFunc(window, HWND_TOP, x, y, width, height, 0);
        RefreshModeClientRect();
      }
    }
    Win_SetMouseCursorVisible(s.cursorVisible);
  } else {
    LogAddLineUtf16(u"ウインドウスタイルをフルスクリーンモード用に変更します... ");
    CallSetWindowLongW(window, GWL_EXSTYLE, WS_EX_TOPMOST);
    CallSetWindowLongW(window, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    int left, top, width, height;
    DisplayArea(&left, &top, &width, &height);
    s.clientRectOnScreen = {left, top, left + width, top + height};
    const int mode = Gfx_GetFullScreenResolutionMode();
    // In modes 2 and 3 the recorded client area ends at the base size, like the size given to
    // SetWindowPos below; otherwise it spans the whole display.
    if (mode == 2 || mode == 3) {
      s.clientRectOnScreen.right = left + baseWidth;
      s.clientRectOnScreen.bottom = top + baseHeight;
    }
    // The plain WS_POPUP style set above has dropped WS_VISIBLE, so the window has to be shown
    // again.
    WinApi.ShowWindowFunc(window, SW_SHOW);
    WinApi.UpdateWindowFunc(window);
    WinApi.SetWindowPosFunc(window, HWND_TOPMOST, s.clientRectOnScreen.left, s.clientRectOnScreen.top, baseWidth,
                            baseHeight, SWP_NOREDRAW);
    Win_SetMouseCursorVisible(0);
  }
  LogAddLineUtf16(u"完了\n");
  WinApi.SetActiveWindowFunc(window);
  if (WinApi.DragAcceptFilesFunc) WinApi.DragAcceptFilesFunc(window, FALSE);
  // Posted rather than sent, so it is handled from the message queue after this change is
  // complete.
  CallPostMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0);
  return 0;
}

// Only a keepAspect of exactly 1 keeps the aspect; any other value frees the size. Unchanged
// settings return early, so the window is not recentred for nothing.
int Win_SetResizable(int thickFrame, int keepAspect) {
  WindowModuleState& s = WindowState;
  const int sizeFree = keepAspect != 1 ? 1 : 0;
  if (s.resizable == thickFrame && s.sizeFree == sizeFree) return 0;
  s.resizable = thickFrame;
  s.sizeFree = sizeFree;
  if (ShownOnDesktopMode()) Win_ApplyWindowStyle(1);
  return 0;
}

// A y of 0 or less takes the value of x, so (1.5, 0) scales both directions by 1.5. An x of 0 or
// less is stored as 1.0.
int Win_SetExtendRate(double x, double y) {
  WindowModuleState& s = WindowState;
  if (y <= 0) y = x;
  if (x == s.extendRateX && y == s.extendRateY) return 0;
  s.extendRateSet = 1;
  s.extendRateX = x > 0 ? x : 1.0;
  s.extendRateY = y > 0 ? y : 1.0;
  if (ShownOnDesktopMode()) {
    // Forces a new outer size. Without it, going from 2.0 back to 1.0 would count as a rate that
    // may keep the present, doubled size.
    s.inExtendChange = 1;
    Win_ApplyWindowStyle(1);
    s.inExtendChange = 0;
  }
  return 0;
}

// Fits the screen into the client area recorded when the window was maximised, using the smaller
// of the two ratios so that nothing is cut off. For a 1920x1017 client and a 640x480 screen the
// rate is 1016 / 480, about 2.117; the picture is 1354 wide and offsetX is (1920 - 1354) / 2 =
// 283. Outputs may be null and stay unwritten when 0 is returned.
int Win_GetMaximisedPlacement(double* rate, int* offsetX, int* offsetY) {
  const WindowModuleState& s = WindowState;
  if (!s.maximised || s.sizeFree) return 0;
  int screenWidth = 0, screenHeight = 0;
  Gfx_GetScreenSize(&screenWidth, &screenHeight);
  if (screenWidth <= 0 || screenHeight <= 0) return 0;
  const int clientWidth = Width(s.maximisedClient), clientHeight = Height(s.maximisedClient);
  const double uniform = std::fmin((clientWidth - 1) / static_cast<double>(screenWidth),
                                   (clientHeight - 1) / static_cast<double>(screenHeight));
  if (rate) *rate = uniform;
  if (offsetX) *offsetX = (clientWidth - static_cast<int>(screenWidth * uniform)) / 2;
  if (offsetY) *offsetY = (clientHeight - static_cast<int>(screenHeight * uniform)) / 2;
  return 1;
}

// Gives the rate in effect, not merely the stored one: 1.0 in scaled full screen, the fitted rate
// while maximised with the aspect kept, else the stored pair. The return value is the horizontal
// rate. Unset rates are written back as 1.0, so this call can change the state.
long double Win_GetExtendRate(double* x, double* y) {
  WindowModuleState& s = WindowState;
  if (s.extendRateX <= 0) s.extendRateX = 1.0;
  if (s.extendRateY <= 0) s.extendRateY = 1.0;
  if (ScaledFullScreen()) {
    if (x) *x = 1.0;
    if (y) *y = 1.0;
    return 1.0L;
  }
  double uniform;
  if (Win_GetMaximisedPlacement(&uniform, nullptr, nullptr)) {
    if (x) *x = uniform;
    if (y) *y = uniform;
    return uniform;
  }
  if (x) *x = s.extendRateX;
  if (y) *y = s.extendRateY;
  return s.extendRateX;
}

// The request outlives a size pass that cannot run: without a window the client rectangle query
// fails there, and in scaled full screen the pass returns at once. A later pass or restyling then
// uses it.
int Win_SetPosition(int x, int y) {
  WindowModuleState& s = WindowState;
  s.positionRequested = 1;
  s.requestedX = x;
  s.requestedY = y;
  Win_UpdateWindowSize();
  return 0;
}

// Moves the window so that its client area has the target size, keeping the top left corner unless
// a position is requested or the window is maximised.
int Win_UpdateWindowSize() {
  EnsureWinApiBound();
  WindowModuleState& s = WindowState;
  if (ScaledFullScreen()) return 0;
  int targetWidth, targetHeight;
  if (s.windowMode == 0) {
    const DisplayInfo* display = Gfx_GetCurrentDisplay();
    if (display) {
      targetWidth = display->width;
      targetHeight = display->height;
    } else {
      targetWidth = WinApi.GetSystemMetricsFunc(SM_CXSCREEN);
      targetHeight = WinApi.GetSystemMetricsFunc(SM_CYSCREEN);
    }
  } else {
    int baseWidth = 0, baseHeight = 0;
    Win_GetBaseClientSize(&baseWidth, &baseHeight);
    targetWidth = static_cast<int>(baseWidth * StoredRate(s.extendRateX));
    targetHeight = static_cast<int>(baseHeight * StoredRate(s.extendRateY));
  }
  RECT windowRect{}, clientRect{};
  WinApi.GetWindowRectFunc(s.mainWindow, &windowRect);
  if (!WinApi.GetClientRectFunc(s.mainWindow, &clientRect)) return 0;
  // Only the extent is refreshed; the origin stays as the last move or restyling recorded it.
  s.clientRectOnScreen.right = s.clientRectOnScreen.left + Width(clientRect);
  s.clientRectOnScreen.bottom = s.clientRectOnScreen.top + Height(clientRect);
  // Measured from the real window, so whatever lies outside the client area is counted: outer 656
  // and client 640 give 16.
  const int frameWidth = Width(windowRect) - Width(clientRect);
  const int frameHeight = Height(windowRect) - Height(clientRect);
  // With free sizing the target is only an upper limit, so a client area 500 wide stays at 500
  // although the base width is 640.
  if (s.sizeFree) {
    if (Width(clientRect) < targetWidth) targetWidth = Width(clientRect);
    if (Height(clientRect) < targetHeight) targetHeight = Height(clientRect);
  }
  RECT placed{windowRect.left, windowRect.top, windowRect.left + frameWidth + targetWidth,
              windowRect.top + frameHeight + targetHeight};
  if (s.positionRequested) {
    OffsetRect(&placed, s.requestedX - placed.left, s.requestedY - placed.top);
    // Kept through the start and a screen-mode change, whose size passes run again later: the
    // first size pass outside them drops it.
    if (!System.initialising && !GraphicsState.screenModeChanging) s.positionRequested = 0;
  } else if (s.maximised) {
    placed = s.maximisedWindow;
    // Remembered so that the next maximising can measure how far the stored rectangle has shifted
    // from this placement.
    s.lastMaximisedPlacement = placed;
  }
  WinApi.MoveWindowFunc(s.mainWindow, placed.left, placed.top, Width(placed), Height(placed), TRUE);
  // The first size pass also reveals the window: the restyling adds WS_VISIBLE once this flag is
  // set.
  if (s.visible == 0) {
    s.visible = 1;
    Win_ApplyWindowStyle(1);
  }
  return 0;
}

// Tracks the minimised and maximised states and records the maximised rectangles before the size
// pass, which places a maximised window by them.
int Win_OnSizeMessage(WPARAM wParam) {
  EnsureWinApiBound();
  WindowModuleState& s = WindowState;
  WinApi.GetWindowRectFunc(s.mainWindow, &s.windowRect);
  const int wasMaximised = s.maximised, wasMinimised = s.minimised;
  // Holds only for a window that already counted as maximised; a fresh change to maximised needs
  // the rectangles below first and sets the flag afterwards.
  s.maximised = (wParam == SIZE_MAXIMIZED && wasMaximised) ? 1 : 0;
  s.minimised = wParam == SIZE_MINIMIZED ? 1 : 0;
  if (wParam == SIZE_MAXIMIZED && !wasMaximised) {
    // A window coming back from minimised keeps the rectangles recorded earlier.
    if (!wasMinimised) {
      const RECT keptClient = s.maximisedClient, keptWindow = s.maximisedWindow;
      WinApi.GetClientRectFunc(s.mainWindow, &s.maximisedClient);
      WinApi.GetWindowRectFunc(s.mainWindow, &s.maximisedWindow);
      OffsetRect(&s.maximisedWindow, keptWindow.left - s.lastMaximisedPlacement.left,
                 keptWindow.top - s.lastMaximisedPlacement.top);
      const int same = (s.maximisedWindow.left == keptWindow.left) + (s.maximisedWindow.top == keptWindow.top) +
                       (s.maximisedWindow.right == keptWindow.right) +
                       (s.maximisedWindow.bottom == keptWindow.bottom);
      // When at least three edges agree with the earlier rectangle, the earlier pair is kept. So
      // 0,0,1920,1040 against a kept 0,0,1920,1041 changes nothing, and the window does not creep
      // between maximisings.
      if (same >= 3) {
        s.maximisedClient = keptClient;
        s.maximisedWindow = keptWindow;
      }
    }
    s.maximised = 1;
  }
  return Win_UpdateWindowSize();
}

// Rewrites the proposed outer rectangle in place during a drag. One client side leads, the other
// is derived from the screen's aspect, and the resulting rate is stored for the later size pass.
int Win_OnSizing(WPARAM edge, RECT* proposed) {
  EnsureWinApiBound();
  WindowModuleState& s = WindowState;
  RECT windowRect{}, clientRect{};
  WinApi.GetWindowRectFunc(s.mainWindow, &windowRect);
  WinApi.GetClientRectFunc(s.mainWindow, &clientRect);
  const int frameWidth = Width(windowRect) - Width(clientRect);
  const int frameHeight = Height(windowRect) - Height(clientRect);
  int displayX, displayY, maxWidth, maxHeight;
  DisplayArea(&displayX, &displayY, &maxWidth, &maxHeight);
  int screenWidth = 0, screenHeight = 0;
  Gfx_GetScreenSize(&screenWidth, &screenHeight);
  if (screenWidth <= 0 || screenHeight <= 0) return 0;

  // The outer size is limited to the display first and then reduced by the frame, so x and y are
  // client sizes from here on.
  int x = std::min(maxWidth, static_cast<int>(proposed->right - proposed->left)) - frameWidth;
  int y = std::min(maxHeight, static_cast<int>(proposed->bottom - proposed->top)) - frameHeight;
  if (edge >= WMSZ_LEFT && edge <= 9) {
    bool heightDriven;
    if (edge == WMSZ_TOP || edge == WMSZ_BOTTOM || edge == 9) {
      heightDriven = true;
    } else if (edge == WMSZ_LEFT || edge == WMSZ_RIGHT) {
      heightDriven = false;
    } else {
      // At a corner the side with the larger scale leads. For a 640x480 screen, 960x600 means 1.5
      // against 1.25, so the width leads and the height becomes 720.
      heightDriven = !(static_cast<double>(x) / screenWidth > static_cast<double>(y) / screenHeight);
    }
    if (heightDriven) {
      int clientHeight = std::min(y, maxHeight - frameHeight);
      s.extendRateX = s.extendRateY = static_cast<double>(clientHeight) / screenHeight;
      x = clientHeight * screenWidth / screenHeight;
      y = clientHeight;
    } else {
      int clientWidth = std::min(x, maxWidth - frameWidth);
      s.extendRateX = s.extendRateY = static_cast<double>(clientWidth) / screenWidth;
      y = clientWidth * screenHeight / screenWidth;
      x = clientWidth;
    }
  }
  // The shorter side never goes below 16 and the longer one follows the aspect: a 640x480 screen
  // stops at 21x16, and the rate is recomputed to match.
  if (x < 16 || y < 16) {
    if (screenHeight < screenWidth) {
      y = 16;
      x = screenWidth * 16 / screenHeight;
    } else {
      x = 16;
      y = screenHeight * 16 / screenWidth;
    }
    s.extendRateX = s.extendRateY = static_cast<double>(x) / screenWidth;
  }
  // The edge opposite the dragged one stays fixed. A pull on a single side also has to move a
  // second edge, since the aspect changes both sizes: the bottom for left and right, the right for
  // top and bottom.
  switch (edge) {
    case WMSZ_LEFT:
    case WMSZ_BOTTOMLEFT:
      proposed->left = proposed->right - x - frameWidth;
      proposed->bottom = proposed->top + y + frameHeight;
      break;
    case WMSZ_RIGHT:
    case WMSZ_BOTTOM:
    case WMSZ_BOTTOMRIGHT:
      proposed->right = proposed->left + x + frameWidth;
      proposed->bottom = proposed->top + y + frameHeight;
      break;
    case WMSZ_TOPLEFT:
      proposed->left = proposed->right - x - frameWidth;
      proposed->top = proposed->bottom - y - frameHeight;
      break;
    case WMSZ_TOP:
    case WMSZ_TOPRIGHT:
    case 9:
      proposed->top = proposed->bottom - y - frameHeight;
      proposed->right = proposed->left + x + frameWidth;
      break;
  }
  return 0;
}

// WM_MOVE carries the client origin as two signed 16-bit values. The casts to short keep negative
// places, so 0xFFF8 reads as -8 and not 65528. The size is unchanged by a move.
int Win_OnMove(LPARAM lParam) {
  WindowModuleState& s = WindowState;
  const int width = Width(s.clientRectOnScreen), height = Height(s.clientRectOnScreen);
  s.clientRectOnScreen.left = static_cast<short>(LOWORD(lParam));
  s.clientRectOnScreen.top = static_cast<short>(HIWORD(lParam));
  s.clientRectOnScreen.right = s.clientRectOnScreen.left + width;
  s.clientRectOnScreen.bottom = s.clientRectOnScreen.top + height;
  // Drawing to the front screen goes to the window's place on the desktop: the mask screen is
  // switched off and on again so that it follows the window.
  if (Gfx_GetDrawTarget() == kDrawTargetFront) {
    const int requested = Mask_GetEnable();
    Mask_SetEnable(0);
    Mask_SetEnable(requested);
  }
  return 0;
}

// In window mode the client origin and any centring offset are removed before dividing by the
// rate: client at 100,50, rate 2 and point 300,250 give 100,100. Results are not limited to the
// buffer, and the cut towards zero maps a point just left of the picture to 0, so test with
// Win_IsCursorInClient where that matters.
int Win_ScreenToBuffer(int screenX, int screenY, int* outX, int* outY) {
  const WindowModuleState& s = WindowState;
  if (s.windowMode == 1) {
    double rateX = 1.0, rateY = 1.0;
    Win_GetExtendRate(&rateX, &rateY);
    int x = screenX - s.clientRectOnScreen.left;
    int y = screenY - s.clientRectOnScreen.top;
    int offsetX, offsetY;
    if (Win_GetMaximisedPlacement(nullptr, &offsetX, &offsetY)) {
      x -= offsetX;
      y -= offsetY;
    }
    if (outX) *outX = static_cast<int>(x / rateX);
    if (outY) *outY = static_cast<int>(y / rateY);
    return 0;
  }
  int x = screenX, y = screenY;
  // A non-zero result means no mapping was made, and the screen point is passed on as it came.
  if (Gfx_ClientToScreenPoint(screenX - s.clientRectOnScreen.left, screenY - s.clientRectOnScreen.top, &x, &y) != 0) {
    x = screenX;
    y = screenY;
  }
  if (outX) *outX = x;
  if (outY) *outY = y;
  return 0;
}

int Win_GetCursorPosInBuffer(int* outX, int* outY) {
  EnsureWinApiBound();
  POINT point{};
  WinApi.GetCursorPosFunc(&point);
  return Win_ScreenToBuffer(point.x, point.y, outX, outY);
}

int Win_IsCursorInClient() {
  EnsureWinApiBound();
  POINT point{};
  WinApi.GetCursorPosFunc(&point);
  const RECT& r = WindowState.clientRectOnScreen;
  // Right and bottom are exclusive: with a rectangle from 100 to 740, x = 739 is inside and 740 is
  // not.
  return (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) ? 1 : 0;
}

// Pass -1 to apply the stored wish again without changing it; this also skips the early return,
// which otherwise keeps repeated calls from moving the cursor counter.
int Win_SetMouseCursorVisible(int flag) {
  EnsureWinApiBound();
  WindowModuleState& s = WindowState;
  if (flag != -1) s.cursorVisible = flag;
  const int show = s.cursorVisible == 1 ? 1 : 0;
  if (flag != -1 && show == s.cursorShown) return 0;
  // A cursor outside the picture in window mode stays displayed although cursorShown becomes 0;
  // Win_ApplyCursorRule then hides it once it is over the client area.
  if (!show && (ScaledFullScreen() || Win_IsCursorInClient())) {
    HideCursorUntilHidden();
  } else {
    ShowCursorUntilVisible();
  }
  if (s.mainWindow) CallPostMessageW(s.mainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(s.mainWindow), 0);
  s.cursorShown = show;
  return 0;
}

int Win_IsCursorVisible() { return WindowState.cursorVisible; }

// A hidden cursor disappears only over the game's picture.
int Win_ApplyCursorRule() {
  EnsureWinApiBound();
  const WindowModuleState& s = WindowState;
  if (s.cursorShown == 1 || (s.windowMode == 1 && !Win_IsCursorInClient())) {
    ShowCursorUntilVisible();
  } else {
    // Removes the current cursor image at once, while the counter keeps it from being displayed.
    WinApi.SetCursorFunc(nullptr);
    HideCursorUntilHidden();
  }
  return 0;
}

// Acts only in scaled full screen. With hardware rendering the cursor wish is applied again only
// while the mouse is below buffer row 60, so 61 acts and 60 does not.
int Win_RefreshFullScreenCursor() {
  if (ShownOnDesktopMode()) return 0;
  int mouseY = 0;
  Win_GetCursorPosInBuffer(nullptr, &mouseY);
  if (Gfx_IsHardwareRendering()) {
    if (mouseY > 60) Win_SetMouseCursorVisible(-1);
  } else {
    Gfx_SetGdiCompatible(Gfx_GetGdiCompatible());
    Win_SetMouseCursorVisible(-1);
  }
  return 0;
}

// The id is stored even without a window. Zero loads a predefined system icon, which needs a null
// instance. The icon belongs to the window class, not to this one window.
int Win_SetIconId(int id) {
  WindowModuleState& s = WindowState;
  s.iconId = id;
  if (s.mainWindow) {
    HICON icon = id != 0 ? CallLoadIconW(s.instance, MAKEINTRESOURCEW(id & 0xFFFF))
                         : CallLoadIconW(nullptr, MAKEINTRESOURCEW(0x7F00));
#ifdef _WIN64
    // Icon handles are pointer sized, so a 64-bit build needs the Ptr form to store one whole.
    SetClassLongPtrW(s.mainWindow, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
#else
    CallSetClassLongW(s.mainWindow, GCL_HICON, static_cast<LONG>(reinterpret_cast<LONG_PTR>(icon)));
#endif
  }
  return 0;
}

int Win_SetTitle(const char* text) {
  if (!text) return -1;
  constexpr int kStackUnits = 496;
  const int length = static_cast<int>(std::strlen(text));
  wchar_t stackBuffer[(kStackUnits * 2 + 32) / sizeof(wchar_t)];
  wchar_t* buffer = stackBuffer;
  int bytes = sizeof(stackBuffer);
  // Up to 496 bytes of text use the 1024 byte stack buffer. Longer text gets two bytes per input
  // byte plus 32, so 600 needs 1232.
  if (length > kStackUnits) {
    bytes = length * 2 + 32;
    buffer = static_cast<wchar_t*>(TrackedAlloc(bytes, __FILE__, __LINE__));
    if (!buffer) return -1;
  }
  ConvertText(text, -1, GetCharCodePage(), buffer, bytes, GetWideCodePage());
  Win_SetTitleW(buffer);
  // Can be freed here because Win_SetTitleW keeps its own copy in the window state.
  if (buffer != stackBuffer) TrackedFree(buffer);
  return 0;
}

// The copy and titleSet are kept whether or not a window exists, so a title may be given before
// creation.
int Win_SetTitleW(const wchar_t* text) {
  if (!text) return -1;
  EnsureWinApiBound();
  WindowModuleState& s = WindowState;
  WideStrCopyBounded(s.title, sizeof(s.title), text);
  s.titleSet = 1;
  if (s.mainWindow) CallSetWindowTextW(s.mainWindow, s.title);
  return 0;
}

// Gives the client size before the extend rate is applied. In window mode smallScreenEmulation
// holds it at 640x480 whatever the screen size. The return value is the height.
int Win_GetBaseClientSize(int* width, int* height) {
  int w = 640, h = 480;
  if (WindowState.windowMode == 1) {
    if (!GraphicsState.smallScreenEmulation) Gfx_GetScreenSize(&w, &h);
  } else {
    Gfx_GetFullScreenModeSize(&w, &h);
  }
  if (width) *width = w;
  if (height) *height = h;
  return h;
}

int Win_GetDesktopInfo(int* width, int* height, int* colorBits, int* refreshRate, int* left, int* top,
                       int* desktopWidth, int* desktopHeight, int* dpiX, int* dpiY) {
  EnsureWinApiBound();
  const DisplayInfo* display = Gfx_GetCurrentDisplay();
  if (display) {
    if (width) *width = display->width;
    if (height) *height = display->height;
    if (colorBits) *colorBits = display->colorBits;
    if (refreshRate) *refreshRate = display->refreshRate;
    if (left) *left = display->monitorRect.left;
    if (top) *top = display->monitorRect.top;
    if (desktopWidth) *desktopWidth = display->desktopWidth;
    if (desktopHeight) *desktopHeight = display->desktopHeight;
    if (dpiX) *dpiX = display->dpiX;
    if (dpiY) *dpiY = display->dpiY;
    return 0;
  }
  // This fallback leaves left, top, desktopWidth and desktopHeight unwritten, so callers that ask
  // for them should set defaults first.
  if (width) *width = WinApi.GetSystemMetricsFunc(SM_CXSCREEN);
  if (height) *height = WinApi.GetSystemMetricsFunc(SM_CYSCREEN);
  HDC dc = WinApi.GetDCFunc(nullptr);
  // Colour depth is bits per pixel times planes, for example 32 * 1 = 32.
  if (colorBits) *colorBits = WinApi.GetDeviceCapsFunc(dc, BITSPIXEL) * WinApi.GetDeviceCapsFunc(dc, PLANES);
  if (refreshRate) *refreshRate = WinApi.GetDeviceCapsFunc(dc, VREFRESH);
  if (dpiX) *dpiX = WinApi.GetDeviceCapsFunc(dc, LOGPIXELSX);
  if (dpiY) *dpiY = WinApi.GetDeviceCapsFunc(dc, LOGPIXELSY);
  WinApi.ReleaseDCFunc(nullptr, dc);
  return 0;
}

// A negative index means the current display. On failure the outputs stay untouched, which lets
// Win_ApplyWindowStyle preset 96 and ignore the result.
int Win_GetDisplayDpi(int* x, int* y, int displayIndex) {
  const DisplayInfo* display =
      displayIndex < 0 ? Gfx_GetCurrentDisplay() : Gfx_GetDisplay(displayIndex);
  if (!display) return -1;
  if (x) *x = display->dpiX;
  if (y) *y = display->dpiY;
  return 0;
}

}  // namespace VaDed
