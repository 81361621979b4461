// The main window with the library started in window mode on the software renderer.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "VdGraphicsBackend.h"
#include "RiZovuVuruz.h"
#include "Direct3D9Refused.h"
#include "LogCapture.h"
#include "VdASyncLoad.h"
#include "VdChar.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "VdInput.h"
#include "VdInputString.h"
#include "VdInputWin.h"
#include "VdMask.h"
#include "VdSound.h"
#include "VdSystem.h"
#include "VdSystemWin.h"
#include "VdWinAPI.h"
#include "VdWindow.h"
#include "WindowTestTurn.h"
#include "sound/WaveFixture.h"

namespace VD_UNITY_ID {

using VaDed::WindowState;

// Settings survive the library's start and end, so every test starts from the same ones.
void ResetWindowSettings() {
  WindowState.windowMode = 0;
  WindowState.styleMode = 0;
  WindowState.title[0] = 0;
  WindowState.titleSet = 0;
  WindowState.className[0] = 0;
  WindowState.visible = 0;
  WindowState.resizable = 0;
  WindowState.sizeFree = 0;
  WindowState.extendRateX = WindowState.extendRateY = 1.0;
  WindowState.extendRateSet = 0;
  WindowState.positionRequested = 0;
  WindowState.userProcHook = nullptr;
  WindowState.runWhenInactive = 1;
  // The tests after these run without a window, as a fresh process does: a window these tests
  // destroyed must not make them refuse to create fonts or end their waits at once.
  WindowState.windowDestroyed = 0;
  WindowState.windowClosed = 0;
}

RECT ClientOnScreen(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  OffsetRect(&client, origin.x, origin.y);
  return client;
}

class LibraryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSettings();
    VaDed::Gfx_SetGraphMode(640, 480, 32, 60);
    VaDed::Gfx_SetNoHardware(0);
    // The cases that allow hardware drawing are about the choices after Direct3D 11.
    VaDed::Gfx_SetUseDirect3D11(0);
  }
  void TearDown() override {
    VaDed::EndLibrary();
    VaDed::Gfx_SetUseDirect3D11(1);
    ResetWindowSettings();
    // The destroyed window leaves its quit message behind; the next start must not see it.
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    VaDed::ClearEndRequest();
  }
  // Starts in window mode with the given style mode.
  void Start(int styleMode = 0) {
    VaDed::ChangeWindowMode(1);
    VaDed::Win_SetStyleMode(styleMode);
    ASSERT_EQ(VaDed::InitLibrary(), 0);
    window_ = VaDed::Win_GetMainWindow();
    ASSERT_NE(window_, nullptr);
    VaDed::PumpMessages();
  }
  SIZE ClientSize() {
    RECT r;
    GetClientRect(window_, &r);
    return {r.right - r.left, r.bottom - r.top};
  }

  WindowTestTurn turn_;
  vdtest::LogCapture log_;
  HWND window_ = nullptr;
};

TEST_F(LibraryWindow, ClientAreaIsTheScreenSizeCentredOnTheDisplay) {
  Start(0);
  SIZE size = ClientSize();
  EXPECT_EQ(size.cx, 640);
  EXPECT_EQ(size.cy, 480);
  // The client origin sits where the centred outer rectangle of the style would start.
  RECT outer{0, 0, 640, 480};
  AdjustWindowRectEx(&outer, VaDed::Win_WindowedStyle(0), FALSE, VaDed::Win_WindowedExStyle(0));
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  const RECT client = ClientOnScreen(window_);
  EXPECT_EQ(client.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(client.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
  const LONG style = GetWindowLongW(window_, GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_POPUP | WS_VISIBLE),
            WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
}

TEST_F(LibraryWindow, WithoutATitleTheClassIsTheFixedNameAndTheTitleVaDed) {
  Start();
  wchar_t text[64];
  GetClassNameW(window_, text, 64);
  EXPECT_STREQ(text, L"D123987X");
  GetWindowTextW(window_, text, 64);
  EXPECT_STREQ(text, L"VaDed");
}

TEST_F(LibraryWindow, ATitleSetBeforeStartNamesTheClassToo) {
  const int codePage = VaDed::GetCharCodePage();
  VaDed::SetCharCodePage(VaDed::kCodePageUtf8);
  VaDed::Win_SetTitle("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 window");  // UTF-8 test text
  VaDed::SetCharCodePage(codePage);
  Start();
  wchar_t text[64];
  GetClassNameW(window_, text, 64);
  EXPECT_STREQ(text, L"\u30C6\u30B9\u30C8 window");
  GetWindowTextW(window_, text, 64);
  EXPECT_STREQ(text, L"\u30C6\u30B9\u30C8 window");
}

TEST_F(LibraryWindow, ASecondCopyOfTheSameGameRefusesToStart) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VdRunningCopy";
  RegisterClassW(&windowClass);
  HWND running = CreateWindowW(L"VdRunningCopy", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               windowClass.hInstance, nullptr);
  ASSERT_NE(running, nullptr);
  VaDed::Win_SetTitle("VdRunningCopy");
  VaDed::ChangeWindowMode(1);
  EXPECT_EQ(VaDed::InitLibrary(), -1);
  EXPECT_EQ(VaDed::GetLastErrorCode(), VaDed::kErrorDoubleStart);
  EXPECT_EQ(VaDed::Win_GetMainWindow(), nullptr);
  // Nothing the refused start set up is left behind for the next start.
  EXPECT_EQ(VaDed::SetupAsyncLoad(GetCurrentThreadId()), 0);
  VaDed::TermAsyncLoad();
  EXPECT_NE(log_.Text().find("\xE4\xBA\x8C\xE9\x87\x8D\xE8\xB5\xB7\xE5\x8B\x95\xE3\x81\x95\xE3\x82\x8C\xE3\x81\xA6"),
            std::string::npos);  // the double-start line
  DestroyWindow(running);
  UnregisterClassW(L"VdRunningCopy", windowClass.hInstance);
  VaDed::ClearEndRequest();
}

TEST_F(LibraryWindow, TheScreenSaverSettingComesBackAsItWas) {
  // Wine reloads the system parameters when the process becomes DPI aware, which the library's
  // first call does; that must not happen between the test's own setting and the start.
  VaDed::EnsureWinApiBound();
  BOOL original = FALSE;
  SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &original, 0);
  for (BOOL before : {FALSE, TRUE}) {
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, before, nullptr, 0);
    Start();
    BOOL during = TRUE;
    SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &during, 0);
    EXPECT_FALSE(during);
    VaDed::EndLibrary();
    BOOL after = !before;
    SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &after, 0);
    EXPECT_EQ(after, before);
  }
  SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, original, nullptr, 0);
}

LRESULT CALLBACK KeepOpenHook(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    VaDed::Win_SetHookHandled(1);
    return 5;
  }
  return 0;
}

TEST_F(LibraryWindow, MessagesAnsweredByTheWindowProcedure) {
  Start();
  EXPECT_EQ(SendMessageW(window_, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
  EXPECT_EQ(SendMessageW(window_, WM_SYSCOMMAND, SC_MONITORPOWER, 2), 1);
  EXPECT_EQ(SendMessageW(window_, WM_SYSCHAR, 'x', 0), 0);

  WindowState.wheelAccumulator = 0;
  SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(WindowState.wheelAccumulator, 240);
  SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(WindowState.wheelAccumulator, -120);

  VaDed::Win_SetUserWindowProcHook(KeepOpenHook);
  EXPECT_EQ(SendMessageW(window_, WM_CLOSE, 0, 0), 5);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_EQ(VaDed::Win_GetCloseState(0), 0);
  VaDed::Win_SetUserWindowProcHook(nullptr);
}

TEST_F(LibraryWindow, ClosingTheWindowEndsTheMessageProcessing) {
  Start();
  SendMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(VaDed::Win_GetCloseState(0), 1);
  EXPECT_EQ(VaDed::Win_GetCloseState(1), 1) << "reading the close state does not reset it";
  EXPECT_EQ(VaDed::PumpMessages(), -1);
  EXPECT_EQ(VaDed::PumpMessages(), -1);
}

// A quit message taken by the pump ends the message processing before the window's close has run;
// the library end still takes the window and its class down.
TEST_F(LibraryWindow, TheEndDestroysAWindowThatAQuitMessageLeftStanding) {
  Start();
  const std::wstring className = WindowState.className;
  PostQuitMessage(0);
  EXPECT_EQ(VaDed::PumpMessages(), -1);
  ASSERT_TRUE(IsWindow(window_));
  VaDed::EndLibrary();
  EXPECT_FALSE(IsWindow(window_));
  // The class goes too, or the next start could not register it.
  WNDCLASSEXW info{sizeof(info)};
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), className.c_str(), &info));
}

TEST_F(LibraryWindow, AModalLoopMakesTheWindowInactiveUntilItEnds) {
  Start();
  ASSERT_EQ(WindowState.active, 1);
  SendMessageW(window_, WM_ENTERSIZEMOVE, 0, 0);
  EXPECT_EQ(WindowState.pseudoInactive, 1);
  EXPECT_EQ(WindowState.active, 0);
  SendMessageW(window_, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_EQ(WindowState.pseudoInactive, 0);
  EXPECT_EQ(WindowState.active, 1);
}

int ActiveSeenByLaterMessage = -1;
LRESULT CALLBACK RecordActiveHook(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_APP + 7) ActiveSeenByLaterMessage = WindowState.active;
  return 0;
}

TEST_F(LibraryWindow, AnActivationDuringTheDispatchLoopIsAppliedAfterIt) {
  Start();
  ASSERT_EQ(WindowState.active, 1);
  VaDed::Win_SetUserWindowProcHook(RecordActiveHook);
  PostMessageW(window_, WM_ACTIVATE, WA_INACTIVE, 0);
  PostMessageW(window_, WM_APP + 7, 0, 0);
  ActiveSeenByLaterMessage = -1;
  VaDed::PumpMessages();
  EXPECT_EQ(ActiveSeenByLaterMessage, 1);
  EXPECT_EQ(WindowState.active, 0);
  PostMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
  VaDed::PumpMessages();
  EXPECT_EQ(WindowState.active, 1);
  VaDed::Win_SetUserWindowProcHook(nullptr);
}

// A worker's call that the main thread runs in the pump's services deactivates the window: the
// activation waits in the queue for the next pump, as every activation during a pump does.
struct DeactivateCall {
  VaDed::MainThreadCall call;
  HWND window;
  int activeRightAfter;
};
DeactivateCall* PendingDeactivation = nullptr;
std::atomic<int> DeactivationRan{0};

int RunDeactivation(VaDed::MainThreadCall* call) {
  auto* record = reinterpret_cast<DeactivateCall*>(call);
  SendMessageW(record->window, WM_ACTIVATE, WA_INACTIVE, 0);
  record->activeRightAfter = WindowState.active;
  return 0;
}

void DeactivateThroughMainThread(VaDed::AsyncLoadRequest*) {
  VaDed::CallOnMainThread(&PendingDeactivation->call);
  DeactivationRan = 1;
}

TEST_F(LibraryWindow, AnActivationDuringThePumpsServicesWaitsForTheNextPump) {
  Start();
  ASSERT_EQ(WindowState.active, 1);
  DeactivateCall record{};
  record.call.function = RunDeactivation;
  record.window = window_;
  record.activeRightAfter = -1;
  PendingDeactivation = &record;
  DeactivationRan = 0;
  VaDed::AsyncLoadRequest* request = VaDed::AllocAsyncLoadRequest(0);
  ASSERT_NE(request, nullptr);
  request->function = DeactivateThroughMainThread;
  ASSERT_EQ(VaDed::QueueAsyncLoad(request), 0);
  for (int i = 0; i < 20000 && record.activeRightAfter == -1; ++i) {
    VaDed::PumpMessages();
    if (record.activeRightAfter == -1) Sleep(1);
  }
  ASSERT_EQ(record.activeRightAfter, 1) << "queued while the pump ran";
  EXPECT_EQ(WindowState.active, 1);
  VaDed::PumpMessages();
  EXPECT_EQ(WindowState.active, 0);
  for (int i = 0; i < 20000 && !DeactivationRan; ++i) Sleep(1);
  PostMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
  VaDed::PumpMessages();
  EXPECT_EQ(WindowState.active, 1);
}

// File access starts with the window, after the log file is open and COM is started.
TEST_F(LibraryWindow, FileAccessStartsWithTheWindow) {
  Start();
  const std::string text = log_.Text();
  const size_t com = text.find("ＣＯＭの初期化... ");
  const size_t files = text.find("ファイルアクセス処理の初期化...");
  ASSERT_NE(com, std::string::npos);
  ASSERT_NE(files, std::string::npos);
  EXPECT_GT(files, com);
  EXPECT_EQ(text.find("ファイルアクセス処理の初期化...", files + 1), std::string::npos);
}

TEST_F(LibraryWindow, TheTitleKeeps512CharactersAndTheIconIdIsTakenAsGiven) {
  Start();
  const std::wstring longTitle(600, L'a');
  ASSERT_EQ(VaDed::Win_SetTitleW(longTitle.c_str()), 0);
  wchar_t shown[1024] = {};
  EXPECT_EQ(GetWindowTextW(window_, shown, 1024), 512);
  EXPECT_EQ(std::wstring(shown), longTitle.substr(0, 512));

  struct Case {
    int id;
    bool icon;
  };
  // Only 0 stands for the system's application icon; an id whose low half is 0 names resource 0,
  // which the program does not have.
  const Case cases[] = {{0, true}, {0x10000, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(VaDed::Win_SetIconId(c.id), 0);
    EXPECT_EQ(GetClassLongPtrW(window_, GCLP_HICON) != 0, c.icon) << std::hex << c.id;
  }
  VaDed::WindowState.iconId = 0;
}

// The window class takes its icon from the program's own resources: the icon id set before the
// start, else the resource 0x7F00.
struct IconAsked {
  HINSTANCE instance;
  ULONG_PTR name;
};
std::vector<IconAsked> IconsAsked;
decltype(VaDed::WinApi.LoadIconWFunc) RealLoadIcon = nullptr;
HICON WINAPI RecordLoadIcon(HINSTANCE instance, LPCWSTR name) {
  IconsAsked.push_back({instance, reinterpret_cast<ULONG_PTR>(name)});
  return RealLoadIcon(instance, name);
}

TEST_F(LibraryWindow, TheClassIconComesFromTheProgramsResources) {
  VaDed::EnsureWinApiBound();
  RealLoadIcon = VaDed::WinApi.LoadIconWFunc;
  for (int id : {0, 100}) {
    IconsAsked.clear();
    VaDed::WindowState.iconId = id;
    VaDed::WinApi.LoadIconWFunc = RecordLoadIcon;
    Start();
    VaDed::WinApi.LoadIconWFunc = RealLoadIcon;
    ASSERT_FALSE(IconsAsked.empty()) << id;
    EXPECT_EQ(IconsAsked.front().instance, GetModuleHandleW(nullptr)) << id;
    EXPECT_EQ(IconsAsked.front().name, static_cast<ULONG_PTR>(id ? id : 0x7F00)) << id;
    VaDed::EndLibrary();
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    VaDed::ClearEndRequest();
  }
  VaDed::WindowState.iconId = 0;
}

TEST_F(LibraryWindow, StyleModesOutsideTheTableAreRefused) {
  Start(7);
  const LONG style = GetWindowLongW(window_, GWL_STYLE);
  EXPECT_EQ(VaDed::Win_SetStyleMode(12), -1);
  EXPECT_EQ(WindowState.styleMode, 7);
  EXPECT_EQ(GetWindowLongW(window_, GWL_STYLE), style);
  EXPECT_TRUE(style & WS_MAXIMIZEBOX);
}

TEST_F(LibraryWindow, ChangingToTheCurrentModeTouchesNothing) {
  Start();
  RECT before;
  GetWindowRect(window_, &before);
  EXPECT_EQ(VaDed::ChangeWindowMode(1), 0);
  RECT after;
  GetWindowRect(window_, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(LibraryWindow, TheExtendRateScalesTheClientArea) {
  Start();
  VaDed::Win_SetExtendRate(1.5, -1.0);
  SIZE size = ClientSize();
  EXPECT_EQ(size.cx, 960);
  EXPECT_EQ(size.cy, 720);
  double x = 0, y = 0;
  EXPECT_DOUBLE_EQ(static_cast<double>(VaDed::Win_GetExtendRate(&x, &y)), 1.5);
  EXPECT_DOUBLE_EQ(y, 1.5);
  // A screen point maps back through the rate into the back buffer.
  const RECT client = ClientOnScreen(window_);
  int bx = 0, by = 0;
  VaDed::Win_ScreenToBuffer(client.left + 300, client.top + 150, &bx, &by);
  EXPECT_EQ(bx, 200);
  EXPECT_EQ(by, 100);
}

// A window moved while the game draws to the front screen takes the mask screen along: masking is
// switched off and on again (which finishes a pending masked draw) and keeps its setting. Drawing
// to the back screen, a move leaves the mask alone.
TEST_F(LibraryWindow, AMoveSwitchesTheMaskAgainOnlyWhileDrawingToTheFrontScreen) {
  Start();
  ASSERT_EQ(VaDed::Mask_CreateScreen(), 0);
  VaDed::MaskStateRecord& mask = VaDed::MaskState;
  struct Case {
    int target, enabled;
    bool switched;
  };
  for (const Case& c : {Case{VaDed::kDrawTargetFront, 1, true}, Case{VaDed::kDrawTargetFront, 0, true},
                        Case{VaDed::kDrawTargetBack, 1, false}}) {
    SCOPED_TRACE(c.target * 10 + c.enabled);
    ASSERT_EQ(VaDed::Gfx_SetDrawTarget(c.target), 0);
    ASSERT_EQ(VaDed::Mask_SetEnable(c.enabled), 0);
    mask.deferredEnd = 1;
    RECT client = ClientOnScreen(window_);
    SendMessageW(window_, WM_MOVE, 0, MAKELPARAM(client.left + 3, client.top + 2));
    EXPECT_EQ(mask.deferredEnd, c.switched ? 0 : 1) << "a pending masked draw is finished by the switch";
    EXPECT_EQ(mask.requested, c.enabled);
    EXPECT_EQ(mask.active, c.enabled);
    EXPECT_EQ(WindowState.clientRectOnScreen.left, client.left + 3);
    EXPECT_EQ(WindowState.clientRectOnScreen.top, client.top + 2);
    mask.deferredEnd = 0;
  }
  VaDed::Mask_DeleteScreen();
}

// A position asked for while the library starts (here by the window hook, on a message that the
// start's own message pass dispatches) holds through the start and through the first size pass
// after it, which drops it.
int PositionsAskedDuringStart = 0;
LRESULT CALLBACK AskPositionDuringStartHook(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_SETCURSOR && VaDed::System.initialising && PositionsAskedDuringStart == 0) {
    ++PositionsAskedDuringStart;
    VaDed::Win_SetPosition(40, 30);
  }
  return 0;
}

TEST_F(LibraryWindow, APositionAskedForDuringTheStartHoldsUntilTheNextSizePassAfterIt) {
  PositionsAskedDuringStart = 0;
  VaDed::ChangeWindowMode(1);
  VaDed::Win_SetUserWindowProcHook(AskPositionDuringStartHook);
  ASSERT_EQ(VaDed::InitLibrary(), 0);
  window_ = VaDed::Win_GetMainWindow();
  VaDed::Win_SetUserWindowProcHook(nullptr);
  ASSERT_EQ(PositionsAskedDuringStart, 1) << "the hook asked for a position during the start";
  RECT rect;
  GetWindowRect(window_, &rect);
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(WindowState.positionRequested, 1) << "kept through the start";

  // The next change of size still places the window at the request, which it then drops.
  VaDed::Win_SetExtendRate(1.25, -1.0);
  GetWindowRect(window_, &rect);
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 30);
  const RECT client = ClientOnScreen(window_);
  EXPECT_EQ(client.right - client.left, 800);
  EXPECT_EQ(WindowState.positionRequested, 0) << "dropped by the size pass after the start";
}

// Deactivation stops the sounds unless the program runs in the background; activation brings
// back what it stopped.
TEST_F(LibraryWindow, DeactivationSuspendsSoundsOnlyWhenTheProgramDoesNotRunInTheBackground) {
  Start();
  std::vector<int16_t> pcm(44100 * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i % 200 * 100 - 10000);
  const std::vector<uint8_t> wave = vdtest::WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(pcm).Bytes();
  const int sound = VaDed::LoadSoundHandleFromImage(wave.data(), static_cast<int64_t>(wave.size()), 1, -1);
  ASSERT_NE(sound, -1) << "the sound output did not open";
  ASSERT_EQ(VaDed::PlaySoundHandle(sound, 3, 1), 0);  // looping
  auto* record = reinterpret_cast<VaDed::SoundHandleRecord*>(VaDed::FindHandleEntry(sound));
  ASSERT_NE(record, nullptr);
  for (int runInBackground : {1, 0}) {
    SCOPED_TRACE(runInBackground);
    VaDed::Win_SetRunWhenInactive(runInBackground);
    SendMessageW(window_, WM_ACTIVATE, WA_INACTIVE, 0);
    ASSERT_EQ(WindowState.active, 0);
    EXPECT_EQ(record->Suspended[0], runInBackground ? 0 : 1);
    SendMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_EQ(WindowState.active, 1);
    EXPECT_EQ(record->Suspended[0], 0);
    EXPECT_EQ(VaDed::IsSoundHandlePlaying(sound), 1);
  }
  VaDed::DeleteSoundHandle(sound);
}

// Touch queries, like every input query, wait while the window is inactive: here until the
// activation already in the window's queue has come through.
TEST_F(LibraryWindow, ATouchQueryWaitsWhileTheWindowIsInactive) {
  Start();
  VaDed::Win_SetRunWhenInactive(0);
  SendMessageW(window_, WM_ACTIVATE, WA_INACTIVE, 0);
  ASSERT_EQ(WindowState.active, 0);
  PostMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
  VaDed::Input_GetTouchCount();
  EXPECT_EQ(WindowState.active, 1);
  SendMessageW(window_, WM_ACTIVATE, WA_INACTIVE, 0);
  PostMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
  VaDed::Input_GetTouchPoint(0, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(WindowState.active, 1);
}

// With the keyboard read through DirectInput but no DirectInput mouse, the mouse buttons come from
// the system key state and follow it.
BYTE SystemKeys[256];
BOOL WINAPI ReportSystemKeys(PBYTE keys) {
  std::memcpy(keys, SystemKeys, sizeof SystemKeys);
  return TRUE;
}

TEST_F(LibraryWindow, WithoutADirectInputMouseTheButtonsComeFromTheSystemKeyState) {
  VaDed::Input_SetUseDirectInput(1);
  Start();
  VaDed::Input_InitSystem();
  ASSERT_NE(VaDed::Input.keyboard, nullptr) << "no DirectInput keyboard to read";
  if (VaDed::Input.mouse) {
    VaDed::Input.mouse->Unacquire();
    VaDed::Input.mouse->Release();
    VaDed::Input.mouse = nullptr;
  }
  const auto real = VaDed::WinApi.GetKeyboardStateFunc;
  VaDed::WinApi.GetKeyboardStateFunc = ReportSystemKeys;
  struct Step {
    BYTE left, right, middle;
    int buttons;
  };
  for (const Step& step : {Step{0x80, 0, 0x80, 5}, Step{0, 0x80, 0, 2}, Step{0, 0, 0, 0}}) {
    std::memset(SystemKeys, 0, sizeof SystemKeys);
    SystemKeys[VK_LBUTTON] = step.left;
    SystemKeys[VK_RBUTTON] = step.right;
    SystemKeys[VK_MBUTTON] = step.middle;
    VaDed::Input.keyboardReadOnce = 0;
    EXPECT_EQ(VaDed::Input_GetMouseButtons(), step.buttons);
  }
  VaDed::WinApi.GetKeyboardStateFunc = real;
  VaDed::Input_TermSystem();
  VaDed::Input_SetUseDirectInput(0);
}

// A touch message with more inputs than a sample holds keeps the first points that are down, up
// to the sample's 16, instead of writing past its end; lifted fingers are left out.
BOOL WINAPI TwentyTouchInputs(HTOUCHINPUT, UINT count, PTOUCHINPUT inputs, int size) {
  if (size != static_cast<int>(sizeof(TOUCHINPUT))) return FALSE;
  for (UINT i = 0; i < count; ++i) {
    inputs[i] = TOUCHINPUT{};
    inputs[i].dwID = 100 + i;
    inputs[i].dwFlags = i == 1 ? TOUCHEVENTF_UP : TOUCHEVENTF_MOVE;
    inputs[i].dwTime = 7;
  }
  return TRUE;
}
BOOL WINAPI NoTouchHandleToClose(HTOUCHINPUT) { return TRUE; }

TEST_F(LibraryWindow, ATouchWithMoreInputsThanASampleHoldsKeepsTheFirstSixteen) {
  Start();
  const auto savedInfo = VaDed::WinApi.GetTouchInputInfoFunc;
  const auto savedClose = VaDed::WinApi.CloseTouchInputHandleFunc;
  VaDed::WinApi.GetTouchInputInfoFunc = TwentyTouchInputs;
  VaDed::WinApi.CloseTouchInputHandleFunc = NoTouchHandleToClose;
  SendMessageW(window_, WM_TOUCH, 20, 1);
  VaDed::WinApi.GetTouchInputInfoFunc = savedInfo;
  VaDed::WinApi.CloseTouchInputHandleFunc = savedClose;
  ASSERT_EQ(VaDed::Input_GetTouchCount(), VaDed::kMaxTouchPoints);
  int id = 0;
  for (int index : {0, 1, 15}) {
    ASSERT_EQ(VaDed::Input_GetTouchPoint(index, nullptr, nullptr, &id, nullptr, nullptr), 0);
    EXPECT_EQ(id, index == 0 ? 100 : 101 + index) << index;
  }
  EXPECT_EQ(VaDed::Input_GetTouchPoint(16, nullptr, nullptr, &id, nullptr, nullptr), -1);
}

// COM is started before the window and must still be ended after it: the window's start clears
// its state but keeps that it started COM.
TEST_F(LibraryWindow, TheEndEndsTheComStartedBeforeTheWindow) {
  Start();
  EXPECT_EQ(WindowState.comInitialised, 1);
  VaDed::EndLibrary();
  EXPECT_EQ(WindowState.comInitialised, 0);
  EXPECT_TRUE(log_.Contains("ＣＯＭを終了... 完了"));
}

// A socket notice while the network module is not running is logged and answered with 0.
TEST_F(LibraryWindow, ASocketNoticeWithoutTheNetworkModuleIsLogged) {
  Start();
  constexpr LPARAM kSocketRead = 1;
  EXPECT_EQ(SendMessageW(window_, WM_USER + 261, 5, kSocketRead), 0);
  EXPECT_TRUE(log_.Contains("通信エラー No.1"));
}

struct SizingCase {
  WPARAM edge;
  int proposedClientWidth, proposedClientHeight;
  int clientWidth, clientHeight;
};

class WindowSizing : public LibraryWindow, public ::testing::WithParamInterface<SizingCase> {};

TEST_P(WindowSizing, KeepsTheAspectOfTheScreen) {
  const SizingCase& c = GetParam();
  VaDed::Win_SetResizable(1, 1);
  Start(7);
  RECT window, client;
  GetWindowRect(window_, &window);
  GetClientRect(window_, &client);
  const int frameWidth = (window.right - window.left) - client.right;
  const int frameHeight = (window.bottom - window.top) - client.bottom;
  RECT proposed{100, 100, 100 + c.proposedClientWidth + frameWidth, 100 + c.proposedClientHeight + frameHeight};
  SendMessageW(window_, WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&proposed));
  EXPECT_EQ(proposed.right - proposed.left - frameWidth, c.clientWidth);
  EXPECT_EQ(proposed.bottom - proposed.top - frameHeight, c.clientHeight);
  // The edge opposite the dragged one stays where it was.
  if (c.edge == WMSZ_LEFT || c.edge == WMSZ_TOPLEFT) {
    EXPECT_EQ(proposed.right, 100 + c.proposedClientWidth + frameWidth);
  } else {
    EXPECT_EQ(proposed.left, 100);
  }
  EXPECT_DOUBLE_EQ(WindowState.extendRateX, static_cast<double>(c.clientWidth) / 640);
  EXPECT_DOUBLE_EQ(WindowState.extendRateY, WindowState.extendRateX);
}

INSTANTIATE_TEST_SUITE_P(Edges, WindowSizing,
                         ::testing::Values(SizingCase{WMSZ_RIGHT, 1000, 300, 1000, 750},
                                           SizingCase{WMSZ_LEFT, 800, 100, 800, 600},
                                           SizingCase{WMSZ_BOTTOM, 100, 600, 800, 600},
                                           SizingCase{WMSZ_BOTTOMRIGHT, 700, 600, 800, 600},
                                           SizingCase{WMSZ_TOPLEFT, 900, 300, 900, 675},
                                           SizingCase{WMSZ_RIGHT, 10, 480, 21, 16}));

TEST_F(LibraryWindow, FullScreenCoversTheDisplayAndWindowModeComesBack) {
  Start();
  ASSERT_EQ(VaDed::ChangeWindowMode(0), 0);
  RECT rect;
  GetWindowRect(window_, &rect);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(rect.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)) & (WS_POPUP | WS_CAPTION), WS_POPUP);
  EXPECT_EQ(VaDed::GraphicsState.started, 1) << "the graphics system came back after the mode change";
  ASSERT_EQ(VaDed::ChangeWindowMode(1), 0);
  SIZE size = ClientSize();
  EXPECT_EQ(size.cx, 640);
  EXPECT_EQ(size.cy, 480);
}

TEST_F(LibraryWindow, GraphicsStartsOnTheSoftwareRendererWhenNoDirect3DStarts) {
  VaDed::Gfx_SetNoHardware(1);
  {
    const Direct3D9Refused direct3D9Refused;
    Start();
  }
  EXPECT_EQ(VaDed::GraphicsBackendKind, VaDed::kBackendSoftware);
  EXPECT_EQ(VaDed::GraphicsState.hardware, 0);
  EXPECT_EQ(VaDed::Gfx_InitGraphicsSystem(), 0);
  EXPECT_EQ(VaDed::Gfx_SetNoHardware(1), -1);
  EXPECT_EQ(VaDed::Gfx_SetUseDirect3D11(1), -1);
  EXPECT_EQ(VaDed::Gfx_SetGraphicsApiType(1), -1);
}

TEST_F(LibraryWindow, GraphicsStartsOnDirect3D9WhenDirect3D11DoesNotStart) {
  VaDed::Gfx_SetNoHardware(1);
  Start();
  EXPECT_EQ(VaDed::GraphicsBackendKind, VaDed::kBackendD3D9);
  EXPECT_EQ(VaDed::GraphicsState.hardware, 1);
  EXPECT_EQ(VaDed::Gfx_InitGraphicsSystem(), 0);
  EXPECT_EQ(VaDed::Gfx_SetNoHardware(1), -1);
}

// Under Wine a Direct3D 9 present repaints the window: a present made for each WM_PAINT brought the
// next one at once and the message pump never returned, so the game stayed black in its start-up.
TEST_F(LibraryWindow, Direct3D9RepaintsLetTheMessagePumpReturn) {
  VaDed::Gfx_SetNoHardware(1);
  Start();
  ASSERT_EQ(VaDed::GraphicsBackendKind, VaDed::kBackendD3D9);
  for (int round = 0; round < 5; ++round) {
    InvalidateRect(window_, nullptr, FALSE);
    const DWORD start = GetTickCount();
    EXPECT_EQ(VaDed::PumpMessages(), 0);
    // The fault never returned; the bound only has to outlast a pump on a heavily loaded machine.
    EXPECT_LT(GetTickCount() - start, 15000u) << "round " << round;
    Sleep(80);
  }
}

}  // namespace

namespace VD_UNITY_ID {

// Run by tests/e2e/window.sh, which screenshots the window from the X server and compares it with
// the frame written here: with VD_SCREENSHOT_DIR set, the library draws a known frame for each
// extend rate VD_SCREENSHOT_RATE lists ("1 2"), writes what it drew as "shot<rate>/expected.ppm"
// and "shot<rate>/ready", and keeps the window up until "shot<rate>/done" appears. One process
// serves every rate: a program's start under Wine costs seconds on a loaded machine.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteScreenImage(const std::string& path) {
  const VaDed::MEMIMG& screen = VaDed::GraphicsState.screenImage;
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fprintf(file, "P6\n%d %d\n255\n", screen.Width, screen.Height);
  for (int y = 0; y < screen.Height; ++y) {
    for (int x = 0; x < screen.Width; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, screen.Pixels + y * screen.Base->Pitch + x * 4, 4);
      int red, green, blue, alpha;
      VaDed::ColorFormat_SplitPixel(screen.Base->Format, pixel, &red, &green, &blue, &alpha);
      const unsigned char rgb[3] = {static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                                    static_cast<unsigned char>(blue)};
      fwrite(rgb, 1, 3, file);
    }
  }
  fclose(file);
}

void HoldDrawnFrame(const std::string& dir, const std::string& rate) {
  ResetWindowSettings();
  // A doubled 640 x 480 screen would not fit the virtual display, and a window partly off the
  // display cannot be captured whole.
  if (atof(rate.c_str()) > 1.0) {
    VaDed::Gfx_SetGraphMode(320, 240, 32, 60);
  } else {
    VaDed::Gfx_SetGraphMode(640, 480, 32, 60);
  }
  VaDed::Win_SetTitle("VdScreenshot");
  // The frame is compared exactly: the software renderer draws it.
  VaDed::Gfx_SetNoHardware(0);
  VaDed::ChangeWindowMode(1);
  VaDed::Win_SetExtendRate(atof(rate.c_str()), -1.0);
  ASSERT_EQ(VaDed::InitLibrary(), 0);
  VaDed::Gfx_SetDrawTarget(VaDed::kDrawTargetBack);

  VaDed::GraphicsState.clearColor[0] = 20;
  VaDed::GraphicsState.clearColor[1] = 40;
  VaDed::GraphicsState.clearColor[2] = 60;
  VaDed::Gfx_ClearDrawTarget(nullptr);
  VaDed::GraphicsState.clearColor[0] = 200;
  VaDed::GraphicsState.clearColor[1] = 30;
  VaDed::GraphicsState.clearColor[2] = 90;
  const VaDed::PixelRect band{10, 10, 200, 100};
  VaDed::Gfx_ClearDrawTarget(&band);
  VaDed::BASEIMAGE pattern{};
  ASSERT_EQ(VaDed::BaseImage_CreateXrgb8(64, 48, &pattern), 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pattern.pixels) + y * pattern.pitch)[x] =
          0xFF000000u | ((x * 37 + y * 11 + 5) & 0xFF) << 16 | ((x * 13 + y * 71 + 90) & 0xFF) << 8 |
          ((x * 101 + y * 3 + 200) & 0xFF);
  const int graph = VaDed::Gfx_CreateGraphFromImage(&pattern, nullptr, 0, nullptr);
  VaDed::BaseImage_Release(&pattern);
  ASSERT_GT(graph, 0);
  VaDed::Gfx_DrawGraphAt(150, 120, graph, 0);
  VaDed::Gfx_DrawGraphAt(290, 220, graph, 0);
  VaDed::Gfx_DrawGraphAt(600, 450, graph, 0);
  ASSERT_EQ(VaDed::Gfx_Flip(), 0);

  WriteScreenImage(dir + "/expected.ppm");
  fclose(fopen((dir + "/ready").c_str(), "wb"));
  for (int i = 0; i < 6000 && !FileExists(dir + "/done"); ++i) {
    VaDed::PumpMessages();
    Sleep(10);
  }
  VaDed::EndLibrary();
  ResetWindowSettings();
}

TEST(WindowScreenshot, HoldsADrawnFrameForTheXServerScreenshot) {
  const char* folder = getenv("VD_SCREENSHOT_DIR");
  if (!folder) GTEST_SKIP() << "run by tests/e2e/window.sh";
  const char* rates = getenv("VD_SCREENSHOT_RATE");
  std::istringstream list(rates ? rates : "1");
  for (std::string rate; list >> rate;) {
    HoldDrawnFrame(std::string(folder) + "/shot" + rate, rate);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
