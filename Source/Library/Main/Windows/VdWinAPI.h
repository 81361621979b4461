// The table of Windows functions bound by name at first use, so the program starts on systems
// that lack some of them and each caller can test whether a function is there (a missing library
// or function leaves its pointer null). System libraries are loaded from the system folder only,
// never by a bare name that the executable's folder could answer with a planted file.
//
// Each pointer is named after its function with the suffix Func: WinApi.CreateFileWFunc.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <mmsystem.h>
#include <imm.h>
#include <winnls32.h>
#include <commctrl.h>
#include <objbase.h>
#include <oleauto.h>
#include <propidl.h>
#include <shellapi.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <propvarutil.h>
#include <usp10.h>
#include <shellscalingapi.h>
#include <dwmapi.h>
#include <wininet.h>

#include <type_traits>

namespace VaDed {

// One list per library, in binding order: X(name) for a function whose declaration the platform
// headers give, XT(name, type) for one they do not.
#define VD_WINAPI_WS2_32(X, XT) \
  X(WSAGetLastError) X(WSAStartup) X(WSACleanup) X(WSAAsyncSelect) X(getaddrinfo) X(freeaddrinfo) \
  X(gethostbyaddr) X(gethostbyname) X(gethostname) X(ntohs) X(htons) X(connect) X(socket) X(send) \
  X(sendto) X(recvfrom) X(accept) X(closesocket) X(shutdown) X(listen) X(bind) X(inet_addr) \
  X(recv) X(setsockopt)

// XT goes unused in this list, yet the parameter has to stay: the library table expands each list
// with the same two arguments, whether or not it holds a typed entry. A context from ImmGetContext
// is given back through ImmReleaseContext with the same window.
#define VD_WINAPI_IMM32(X, XT) \
  X(ImmAssociateContext) X(ImmGetContext) X(ImmReleaseContext) X(ImmGetOpenStatus) \
  X(ImmGetConversionStatus) X(ImmNotifyIME) X(ImmSetOpenStatus) X(ImmGetCandidateListW) \
  X(ImmGetCandidateListCountW) X(ImmGetCompositionStringW) X(ImmSetCompositionStringW)

// Some of these work in pairs. timeEndPeriod must be given the same period as its timeBeginPeriod,
// and a wave header is prepared before waveOutWrite and unprepared once the device has finished
// with it, before its buffer is freed.
#define VD_WINAPI_WINMM(X, XT) \
  X(timeSetEvent) X(timeKillEvent) X(timeBeginPeriod) X(timeEndPeriod) X(timeGetTime) \
  X(timeGetDevCaps) X(joyGetPosEx) X(joyGetDevCapsW) X(mciSendCommandW) X(waveOutOpen) \
  X(waveOutClose) X(waveOutPrepareHeader) X(waveOutUnprepareHeader) X(waveOutWrite) \
  X(waveOutReset)

// Every line but the last ends in a backslash, which makes the list one logical line. A // comment
// placed inside would swallow all the entries after it, so notes belong above the define.
#define VD_WINAPI_KERNEL32(X, XT) \
  X(GetModuleHandleA) X(GetModuleHandleW) X(VerifyVersionInfoA) X(VerifyVersionInfoW) \
  X(VerSetConditionMask) X(CreateEventA) X(SetEvent) X(ResetEvent) X(CreateThread) \
  X(SetThreadPriority) X(GetThreadPriority) X(ExitThread) X(GetExitCodeThread) \
  X(GetCurrentThread) X(GetCurrentThreadId) X(SuspendThread) X(ResumeThread) \
  X(WaitForSingleObject) X(WaitForMultipleObjects) X(GetProcessHeap) X(HeapAlloc) X(HeapFree) \
  X(VirtualAlloc) X(VirtualFree) X(VirtualQuery) X(GlobalAlloc) X(GlobalFree) X(GlobalLock) \
  X(GlobalUnlock) X(GlobalSize) X(CreateSemaphoreA) X(ReleaseSemaphore) X(GetVersionExA) \
  X(GetVersionExW) X(GetSystemInfo) X(lstrlenA) X(lstrlenW) X(lstrcmpA) X(lstrcmpW) X(lstrcpyA) \
  X(lstrcpyW) X(lstrcpynA) X(lstrcpynW) X(GetTickCount) X(QueryPerformanceCounter) \
  X(QueryPerformanceFrequency) X(CloseHandle) X(GetTempPathA) X(GetTempPathW) X(GetTempFileNameA) \
  X(GetTempFileNameW) X(CreateFileA) X(CreateFileW) X(DeleteFileA) X(DeleteFileW) X(GetFileSize) \
  X(WriteFile) X(ReadFile) X(SetFilePointer) X(FindFirstFileA) X(FindFirstFileW) X(FindNextFileA) \
  X(FindNextFileW) X(FindClose) X(SetCurrentDirectoryA) X(SetCurrentDirectoryW) \
  X(GetCurrentDirectoryA) X(GetCurrentDirectoryW) X(Sleep) X(InitializeCriticalSection) \
  X(DeleteCriticalSection) X(EnterCriticalSection) X(LeaveCriticalSection) X(ExitProcess) \
  X(LoadResource) X(FindResourceA) X(FindResourceW) X(LockResource) X(SizeofResource) X(GetOEMCP) \
  X(OutputDebugStringA) X(OutputDebugStringW) X(GlobalMemoryStatus) X(MulDiv) X(GetLocalTime) \
  X(GetSystemPowerStatus) X(FileTimeToLocalFileTime) X(FileTimeToSystemTime) X(GetLastError) \
  X(MultiByteToWideChar)

// CoInitializeEx counts per thread: each successful call, S_FALSE included, needs one
// CoUninitialize on that same thread. Memory that COM hands out through CoTaskMemAlloc goes back
// through CoTaskMemFree, not HeapFree or GlobalFree.
#define VD_WINAPI_OLE32(X, XT) \
  X(CoCreateInstance) X(CoTaskMemAlloc) X(CoTaskMemFree) X(CoInitializeEx) \
  X(CoFreeUnusedLibraries) X(CoUninitialize) X(CLSIDFromString)

#define VD_WINAPI_OLEAUT32(X, XT) \
  X(SysAllocString) X(SysFreeString) X(VariantClear) X(VariantInit)

#define VD_WINAPI_COMCTL32(X, XT) \
  X(InitCommonControls)

// A second list for the same DLL as VD_WINAPI_OLE32. A function may stand in one list only,
// because every entry becomes a field of the same struct and a repeated name would not compile.
#define VD_WINAPI_OLE32SECOND(X, XT) \
  X(CoSetProxyBlanket) X(PropVariantClear)

// Functions with narrow and wide forms are listed with their A or W suffix. The bare name is a
// macro that follows UNICODE, so its pointer type would change with the build settings. On 32-bit
// targets the headers define SetWindowLongPtrW as SetWindowLongW; the field is still called
// SetWindowLongPtrWFunc, since token pasting uses the name as listed, while its type comes from
// the function the macro leads to.
#define VD_WINAPI_USER32(X, XT) \
  X(WINNLSEnableIME) X(UpdateLayeredWindow) X(CreateWindowExA) X(CreateWindowExW) \
  X(DestroyWindow) X(IsWindow) X(ShowWindow) X(UpdateWindow) X(BringWindowToTop) \
  X(SetForegroundWindow) X(GetWindowThreadProcessId) X(SetActiveWindow) X(GetForegroundWindow) \
  X(GetDesktopWindow) X(FindWindowA) X(FindWindowW) X(MoveWindow) X(SetWindowPos) \
  X(GetClientRect) X(AdjustWindowRectEx) X(GetWindowRect) X(SetWindowLongA) X(SetWindowLongW) \
  X(SetWindowLongPtrA) X(SetWindowLongPtrW) X(GetWindowLongA) X(GetWindowLongW) \
  X(GetWindowLongPtrA) X(GetWindowLongPtrW) X(SetWindowTextA) X(SetWindowTextW) X(ClientToScreen) \
  X(EnumDisplayDevicesA) X(EnumDisplayDevicesW) X(ShutdownBlockReasonCreate) \
  X(ShutdownBlockReasonDestroy) X(SetTimer) X(PostThreadMessageA) X(PostThreadMessageW) \
  X(PeekMessageA) X(PeekMessageW) X(GetMessageA) X(GetMessageW) X(SendMessageA) X(SendMessageW) \
  X(PostMessageA) X(PostMessageW) X(PostQuitMessage) X(DefWindowProcA) X(DefWindowProcW) \
  X(TranslateAcceleratorA) X(TranslateAcceleratorW) X(TranslateMessage) X(DispatchMessageA) \
  X(DispatchMessageW) X(MsgWaitForMultipleObjects) X(GetQueueStatus) X(RegisterWindowMessageA) \
  X(RegisterWindowMessageW) X(RegisterClassA) X(RegisterClassW) X(RegisterClassExA) \
  X(RegisterClassExW) X(UnregisterClassA) X(UnregisterClassW) X(SetClassLongA) X(SetClassLongW) \
  X(SetClassLongPtrA) X(SetClassLongPtrW) X(GetDC) X(ReleaseDC) X(BeginPaint) X(EndPaint) \
  X(MessageBoxA) X(MessageBoxW) X(GetSystemMetrics) X(ChangeDisplaySettingsA) \
  X(ChangeDisplaySettingsW) X(ShowCursor) X(SetCursorPos) X(GetCursorPos) X(SetCursor) \
  X(LoadCursorA) X(LoadCursorW) X(LoadIconA) X(LoadIconW) X(ClipCursor) X(LoadMenuA) X(LoadMenuW) \
  X(CreateMenu) X(DeleteMenu) X(DestroyMenu) X(EnableMenuItem) X(GetSubMenu) X(SetMenuItemInfoA) \
  X(SetMenuItemInfoW) X(GetMenuItemInfoA) X(GetMenuItemInfoW) X(SetMenu) X(DrawMenuBar) \
  X(GetMenuItemCount) X(InsertMenuItemA) X(InsertMenuItemW) X(SetWindowRgn) X(FillRect) \
  X(SystemParametersInfoA) X(SystemParametersInfoW) X(AttachThreadInput) X(UnhookWindowsHookEx) \
  X(GetKeyboardState) X(KillTimer) X(EnumDisplaySettingsA) X(EnumDisplaySettingsW) \
  X(EnumDisplayMonitors) X(IsDialogMessageA) X(IsDialogMessageW) X(OpenClipboard) \
  X(CloseClipboard) X(EmptyClipboard) X(SetClipboardData) X(GetClipboardData) \
  X(IsClipboardFormatAvailable) X(CreateAcceleratorTableA) X(CreateAcceleratorTableW) \
  X(DestroyAcceleratorTable) X(CopyAcceleratorTableA) X(CopyAcceleratorTableW) X(GetMonitorInfoA) \
  X(GetMonitorInfoW) X(CharLowerBuffA) X(CharLowerBuffW) X(GetRawInputDeviceList) \
  X(GetRawInputDeviceInfoA) X(CloseTouchInputHandle) X(GetTouchInputInfo) X(IsTouchWindow) \
  X(RegisterTouchWindow) X(UnregisterTouchWindow)

// An object must be selected out of its device context before DeleteObject, so callers keep the
// handle SelectObject returns and select it back. DeleteDC ends contexts made by
// CreateCompatibleDC or CreateDC; one from GetDC goes to ReleaseDC in the user32 list instead.
#define VD_WINAPI_GDI32(X, XT) \
  X(AddFontMemResourceEx) X(RemoveFontMemResourceEx) X(GetFontUnicodeRanges) X(GetDeviceCaps) \
  X(EnumFontFamiliesExA) X(EnumFontFamiliesExW) X(CreateFontA) X(CreateFontW) X(GetTextMetricsA) \
  X(GetTextMetricsW) X(GetTextExtentPoint32A) X(GetTextExtentPoint32W) X(GetCharacterPlacementA) \
  X(GetCharacterPlacementW) X(GetGlyphOutlineA) X(GetGlyphOutlineW) X(TextOutA) X(TextOutW) \
  X(SetTextColor) X(SetBkColor) X(SetBkMode) X(CreateCompatibleDC) X(CreateDCA) X(CreateDCW) \
  X(GetObjectA) X(GetObjectW) X(GetStockObject) X(SelectObject) X(DeleteObject) X(DeleteDC) \
  X(CreateSolidBrush) X(Rectangle) X(BitBlt) X(CreateDIBSection) X(StretchDIBits) \
  X(SetDIBitsToDevice) X(CreateRectRgn) X(CombineRgn) X(GetKerningPairsW)

#define VD_WINAPI_ADVAPI32(X, XT) \
  X(RegOpenKeyA) X(RegOpenKeyW) X(RegEnumKeyA) X(RegEnumKeyW) X(RegOpenKeyExA) X(RegOpenKeyExW) \
  X(RegQueryValueExA) X(RegQueryValueExW)

#define VD_WINAPI_SHELL32(X, XT) \
  X(DragQueryFileA) X(DragQueryFileW) X(DragFinish) X(DragAcceptFiles)

// RtlGetVersion is spelled out with its type because the headers included here do not declare it.
// It reports the real system version, whereas GetVersionEx may report an older one when the
// program's manifest does not name the running Windows.
#define VD_WINAPI_NTDLL(X, XT) \
  XT(RtlGetVersion, LONG(WINAPI*)(OSVERSIONINFOW*))

// MFStartup has to succeed before the other Media Foundation calls, the source readers of the next
// list included, and each success is balanced by one MFShutdown.
#define VD_WINAPI_MFPLAT(X, XT) \
  X(MFStartup) X(MFShutdown) X(MFCreateMediaType) X(MFCreateWaveFormatExFromMFMediaType) \
  X(MFCreateAttributes) X(MFCreateAsyncResult) X(MFInvokeCallback)

#define VD_WINAPI_MFREADWRITE(X, XT) \
  X(MFCreateSourceReaderFromURL) X(MFCreateSourceReaderFromByteStream)

#define VD_WINAPI_PROPSYS(X, XT) \
  X(PropVariantToInt64)

// ScriptItemize comes first: it cuts the text into runs of one script and direction, and
// ScriptShape then takes one run with the analysis made for it.
#define VD_WINAPI_USP10(X, XT) \
  X(ScriptItemize) X(ScriptShape)

#define VD_WINAPI_SHCORE(X, XT) \
  X(SetProcessDpiAwareness) X(GetProcessDpiAwareness) X(GetDpiForMonitor)

#define VD_WINAPI_DWMAPI(X, XT) \
  X(DwmEnableComposition) X(DwmGetWindowAttribute)

// The handles nest: InternetOpenA gives the session, InternetConnectA a connection in it,
// HttpOpenRequestA a request on that. The request is sent before its headers are queried or its
// body read, and each handle is closed with InternetCloseHandle.
#define VD_WINAPI_WININET(X, XT) \
  X(InternetOpenA) X(InternetCrackUrlA) X(InternetConnectA) X(HttpOpenRequestA) X(HttpSendRequestA) \
  X(HttpQueryInfoA) X(InternetReadFile) X(InternetCloseHandle)

// One row per library: L(ident, file, list). The ident becomes the module field's name and must be
// unique, which is why the second ole32 row is ole32Second although both rows name the same DLL,
// file names being case-insensitive on Windows. A new library needs its own list and a row here.
#define VD_WINAPI_LIBRARIES(L) \
  L(ws2_32, L"ws2_32.dll", VD_WINAPI_WS2_32) \
  L(imm32, L"Imm32.dll", VD_WINAPI_IMM32) \
  L(winmm, L"winmm.dll", VD_WINAPI_WINMM) \
  L(kernel32, L"kernel32.dll", VD_WINAPI_KERNEL32) \
  L(ole32, L"ole32.dll", VD_WINAPI_OLE32) \
  L(oleaut32, L"oleaut32.dll", VD_WINAPI_OLEAUT32) \
  L(comctl32, L"comctl32.dll", VD_WINAPI_COMCTL32) \
  L(ole32Second, L"Ole32.dll", VD_WINAPI_OLE32SECOND) \
  L(user32, L"User32.dll", VD_WINAPI_USER32) \
  L(gdi32, L"gdi32.dll", VD_WINAPI_GDI32) \
  L(advapi32, L"advapi32.dll", VD_WINAPI_ADVAPI32) \
  L(shell32, L"shell32.dll", VD_WINAPI_SHELL32) \
  L(ntdll, L"ntdll.dll", VD_WINAPI_NTDLL) \
  L(mfplat, L"Mfplat.dll", VD_WINAPI_MFPLAT) \
  L(mfreadwrite, L"Mfreadwrite.dll", VD_WINAPI_MFREADWRITE) \
  L(propsys, L"Propsys.dll", VD_WINAPI_PROPSYS) \
  L(usp10, L"usp10.dll", VD_WINAPI_USP10) \
  L(shcore, L"shcore.dll", VD_WINAPI_SHCORE) \
  L(dwmapi, L"dwmapi.dll", VD_WINAPI_DWMAPI) \
  L(wininet, L"wininet.dll", VD_WINAPI_WININET)

// Takes the pointer type, calling convention included, from the header's own declaration, so the
// two cannot drift apart. X(htons) becomes decltype(&::htons) htonsFunc. The operand of decltype
// is not evaluated, so naming the function here creates no link-time import.
#define VD_WINAPI_FUNCTION_FIELD(name) decltype(&::name) name##Func;
// A function pointer type cannot simply be followed by a field name, as the name belongs inside
// the parentheses. Wrapping it in type_identity_t makes it a plain type name, so
// LONG(WINAPI*)(OSVERSIONINFOW*) can stand in front of RtlGetVersionFunc.
#define VD_WINAPI_FUNCTION_FIELD_TYPED(name, type) std::type_identity_t<type> name##Func;
// Turns one library row into its module handle followed by its function pointers; the file name is
// not needed for fields. The ntdll row gives HMODULE ntdllModule and then RtlGetVersionFunc.
#define VD_WINAPI_LIBRARY_FIELDS(ident, file, list) \
  HMODULE ident##Module;                          \
  list(VD_WINAPI_FUNCTION_FIELD, VD_WINAPI_FUNCTION_FIELD_TYPED)

// The fields have no initializers, so only an object with static storage starts out zeroed. A
// local one would hold garbage in bound and in the pointers.
struct WinApiTable {
  // Zero makes the next EnsureWinApiBound bind the table. That function only reads the field, so
  // it must be nonzero after binding or every guarded call would bind again.
  int bound;
  int useWide;  // 1 when the wide (UTF-16) variants work
  VD_WINAPI_LIBRARIES(VD_WINAPI_LIBRARY_FIELDS)
};

#undef VD_WINAPI_LIBRARY_FIELDS
#undef VD_WINAPI_FUNCTION_FIELD
#undef VD_WINAPI_FUNCTION_FIELD_TYPED

// The one table the whole layer shares. A null pointer means a missing function only once the
// table is bound; before that it says nothing, so call EnsureWinApiBound before testing one.
extern WinApiTable WinApi;

int BindWinApiTable();
int UnbindWinApiTable();
// Loads a library from the system folder only; null when it is not there.
HMODULE LoadSystemLibrary(const wchar_t* file);

// The guard every function of the Windows layer starts with: binds the table at first use and
// then makes the process system-DPI-aware.
inline void EnsureWinApiBound() {
  // The DPI call sits inside the test so that it runs once per binding, and after the binding
  // because its own pointer comes from the table. On systems without shcore.dll the pointer is
  // null and the step is skipped. The result is ignored: Windows refuses the call when awareness
  // is already set, for instance by the manifest, and that earlier setting stands.
  if (!WinApi.bound) {
    BindWinApiTable();
    if (WinApi.SetProcessDpiAwarenessFunc) WinApi.SetProcessDpiAwarenessFunc(PROCESS_SYSTEM_DPI_AWARE);
  }
}

// Hands the creation to the main thread when the caller runs on an asynchronous-loading thread.
HRESULT CreateComInstanceAsync(REFCLSID classId, IUnknown* outer, DWORD context, REFIID interfaceId,
                               void** object, int onWorker);

// Wide-or-narrow wrappers: the wide function when the wide variants work; otherwise the strings
// are converted from the wide to the char code page for the narrow function, and string results
// back into the caller's buffer. Strings are in the wide code page.
LPWSTR CallCharLowerBuffW(LPWSTR text, DWORD length);
HDC CallCreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* mode);
// Failure is INVALID_HANDLE_VALUE, not null, so a plain null test would take a failed open for a
// good handle.
HANDLE CallCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                       DWORD disposition, DWORD flags, HANDLE templateFile);
HFONT CallCreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                      DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                      DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
HWND CallCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                         int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
LRESULT CallDefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CallDeleteFileW(LPCWSTR path);
LRESULT CallDispatchMessageW(const MSG* message);
UINT CallDragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size);
BOOL CallEnumDisplayDevicesW(LPCWSTR device, DWORD index, PDISPLAY_DEVICEW displayDevice, DWORD flags);
BOOL CallEnumDisplaySettingsW(LPCWSTR device, DWORD mode, DEVMODEW* devMode);
// The callback is typed for wide font records, while the narrow Windows function enumerates
// LOGFONTA ones, whose face name is 32 bytes rather than 32 UTF-16 units.
int CallEnumFontFamiliesExW(HDC dc, LPLOGFONTW font, FONTENUMPROCW proc, LPARAM param, DWORD flags);
HANDLE CallFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL CallFindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
HWND CallFindWindowW(LPCWSTR className, LPCWSTR title);
DWORD CallGetCharacterPlacementW(HDC dc, LPCWSTR text, int count, int maxExtent,
                                 LPGCP_RESULTSW results, DWORD flags);
DWORD CallGetCurrentDirectoryW(DWORD size, LPWSTR buffer);
DWORD CallGetGlyphOutlineW(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics, DWORD size,
                           LPVOID buffer, const MAT2* matrix);
BOOL CallGetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
HMODULE CallGetModuleHandleW(LPCWSTR name);
// The cbSize field tells which structure info points to: 40 bytes for MONITORINFO, 104 for
// MONITORINFOEXW with its 32-unit device name. The narrow MONITORINFOEXA takes 72, so the two
// extended forms are not interchangeable. Set cbSize before the call.
BOOL CallGetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
UINT CallGetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR name);
DWORD CallGetTempPathW(DWORD size, LPWSTR buffer);
BOOL CallGetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
BOOL CallGetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
BOOL CallGetVersionExW(LPOSVERSIONINFOW info);
// LONG has 32 bits, too few for a pointer on 64-bit Windows. Use this for styles and the like, and
// the table's GetWindowLongPtr entries for window procedures and user data.
LONG CallGetWindowLongW(HWND window, int index);
BOOL CallIsDialogMessageW(HWND dialog, LPMSG message);
HCURSOR CallLoadCursorW(HINSTANCE instance, LPCWSTR name);
HICON CallLoadIconW(HINSTANCE instance, LPCWSTR name);
int CallMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
void CallOutputDebugStringW(LPCWSTR text);
BOOL CallPeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove);
BOOL CallPostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LONG CallRegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD size);
LONG CallRegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG CallRegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
// Unlike the character counts of CallRegEnumKeyW, size is in bytes, in and out. The string abc
// with its terminator takes 8 bytes in UTF-16 but 4 in a single-byte code page.
LONG CallRegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                          LPDWORD size);
ATOM CallRegisterClassExW(const WNDCLASSEXW* windowClass);
LRESULT CallSendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD CallSetClassLongW(HWND window, int index, LONG value);
BOOL CallSetCurrentDirectoryW(LPCWSTR path);
// Returns the previous value, so zero can mean either failure or a previous value of zero.
LONG CallSetWindowLongW(HWND window, int index, LONG value);
BOOL CallSetWindowTextW(HWND window, LPCWSTR text);
BOOL CallSystemParametersInfoW(UINT action, UINT param, PVOID data, UINT winIni);
BOOL CallTextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
// A nonzero result means the message was handled as an accelerator and must not go on to
// TranslateMessage and CallDispatchMessageW as well.
int CallTranslateAcceleratorW(HWND window, HACCEL table, LPMSG message);
BOOL CallUnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL CallVerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask);
// lstrcmp compares by the user's locale, not by code unit, so its order can differ from wcscmp and
// should not be used for keys that must sort alike on every machine.
int CallLstrcmpW(LPCWSTR a, LPCWSTR b);
LPWSTR CallLstrcpyW(LPWSTR dest, LPCWSTR source);
// The length counts the terminator: copying abcdef with a length of 4 leaves abc and a zero.
LPWSTR CallLstrcpynW(LPWSTR dest, LPCWSTR source, int length);
int CallLstrlenW(LPCWSTR text);

}  // namespace VaDed
