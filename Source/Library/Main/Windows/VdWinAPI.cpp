// The Windows function table: binding and unbinding, the wide-or-narrow wrappers, and COM object
// creation on behalf of the asynchronous-loading threads.
#include "VdWinAPI.h"

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "VdASyncLoad.h"
#include "VdChar.h"
#include "VdMemory.h"
#include "VdString.h"

namespace VaDed {

// The one table that calls into the system libraries go through. The slot of a function that the
// running system does not export stays null.
WinApiTable WinApi;

// A system library from the system folder only. Systems whose loader does not know the search
// flag refuse it as an invalid parameter; they get the full path of the system folder instead.
HMODULE LoadSystemLibrary(const wchar_t* file) {
  HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    // Twice MAX_PATH holds the folder, a backslash and the file name. With a folder of 19
    // characters the backslash goes to index 19 and the name starts at 20. At the longest folder
    // accepted, 259, the name starts at 260 and ends by index 518, which leaves index 519 for the
    // zero.
    wchar_t path[MAX_PATH * 2];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    // A length of MAX_PATH or more is the size the call would have needed, so the buffer holds no
    // path to build on.
    if (length == 0 || length >= MAX_PATH) return nullptr;
    path[length] = L'\\';
    wcsncpy(path + length + 1, file, MAX_PATH - 1);
    path[MAX_PATH * 2 - 1] = L'\0';
    module = LoadLibraryW(path);
  }
  return module;
}

namespace {

// Looks a function up by name and stores its address in a slot of the slot's own pointer type. The
// bytes are copied so that no cast between unrelated function types is needed, and the size check
// guards that copy. A name that is not found stores null.
template <typename Pointer>
void BindProc(Pointer& slot, HMODULE module, const char* name) {
  FARPROC found = GetProcAddress(module, name);
  static_assert(sizeof(found) == sizeof(slot), "function pointers differ in size");
  memcpy(&slot, &found, sizeof(slot));
}

// ---- String conversion for the narrow variants -----------------------------------------------

constexpr size_t kLocalConvertBytes = 512;

// True for null as well. A number such as 32512 leaves nothing after the shift, while a pointer to
// real text has higher bits set.
inline bool IsResourceId(const wchar_t* text) { return (reinterpret_cast<ULONG_PTR>(text) >> 16) == 0; }

// A wide-code-page string in the char code page, for one narrow call. Resource numbers and atoms
// (pointer values below 0x10000) pass through unchanged.
class NarrowText {
 public:
  explicit NarrowText(const wchar_t* text, int count = -1) {
    if (text == nullptr || IsResourceId(text)) {
      text_ = reinterpret_cast<const char*>(text);
      return;
    }
    // A count of 0 or more limits the text, which then needs no terminator; a negative count
    // measures up to the zero.
    const size_t length = count >= 0 ? static_cast<size_t>(count) : wcslen(text);
    // Six bytes are allowed for each wide unit, plus 16 spare. Text of up to 82 units fits the
    // local buffer (6 * 82 + 16 = 508), and 83 units need 514 bytes and go to the heap.
    const size_t bytes = 6 * length + 16;
    char* buffer = local_;
    if (bytes > sizeof(local_)) {
      heap_ = static_cast<char*>(TrackedAlloc(bytes, __FILE__, __LINE__));
      if (heap_ == nullptr) {
        // Running out of memory is the one failure that ok() reports, so callers test it before
        // they use get().
        ok_ = false;
        return;
      }
      buffer = heap_;
    }
    buffer[0] = '\0';
    const int written = ConvertText(text, static_cast<int>(length), GetWideCodePage(), buffer,
                                    static_cast<int>(bytes), GetCharCodePage());
    // Text that cannot be converted becomes an empty string, and ok() stays true.
    if (written <= 0) buffer[0] = '\0';
    text_ = buffer;
  }
  // heap_ is null when the text fitted the local buffer or was passed through, so TrackedFree has
  // to accept null here.
  ~NarrowText() { TrackedFree(heap_); }
  // A copy would share heap_ and free it twice, and its text_ could point into the other object's
  // local buffer.
  NarrowText(const NarrowText&) = delete;
  NarrowText& operator=(const NarrowText&) = delete;

  bool ok() const { return ok_; }
  const char* get() const { return text_; }
  char* mutableText() const { return const_cast<char*>(text_); }
  // Counts char-code-page bytes, not wide units. The narrow text calls need this number, because
  // one wide unit may have become several bytes.
  int length() const { return text_ && !IsResourceId(reinterpret_cast<const wchar_t*>(text_)) ? static_cast<int>(strlen(text_)) : 0; }

 private:
  char local_[kLocalConvertBytes];
  char* heap_ = nullptr;
  const char* text_ = nullptr;
  bool ok_ = true;
};

// A char-code-page result back into a wide buffer of the given size in units.
void WidenInto(const char* text, wchar_t* dest, size_t destUnits) {
  if (dest == nullptr || destUnits == 0) return;
  dest[0] = L'\0';
  if (text == nullptr) return;
  // destUnits counts wide units while ConvertText takes bytes. A failed conversion leaves an empty
  // string and not a half-written one.
  if (ConvertText(text, -1, GetCharCodePage(), dest, static_cast<int>(destUnits * sizeof(wchar_t)), GetWideCodePage()) <= 0) {
    dest[0] = L'\0';
  }
}

// The reverse of WidenInto, with the size already in bytes. A null text gives an empty string, and
// a size of 0 writes nothing.
void NarrowInto(const wchar_t* text, char* dest, size_t destBytes) {
  if (destBytes == 0) return;
  dest[0] = '\0';
  if (text && ConvertText(text, -1, GetWideCodePage(), dest, static_cast<int>(destBytes), GetCharCodePage()) <= 0) {
    dest[0] = '\0';
  }
}

// Widens a fixed-size field of a narrow record. Such a field may be filled to its last byte
// without a zero, so the copy has one extra byte to end the text.
template <typename Char, size_t N>
void WidenArray(const Char (&source)[N], wchar_t* dest, size_t destUnits) {
  static_assert(sizeof(Char) == 1, "narrow text expected");
  char copy[N + 1];
  memcpy(copy, source, N);
  copy[N] = '\0';
  WidenInto(copy, dest, destUnits);
}

void DevModeToNarrow(const DEVMODEW& wide, DEVMODEA& narrow) {
  memset(&narrow, 0, sizeof(narrow));
  NarrowInto(reinterpret_cast<const wchar_t*>(wide.dmDeviceName), reinterpret_cast<char*>(narrow.dmDeviceName),
             sizeof(narrow.dmDeviceName));
  // The two records differ only in the width of their two name fields, so what lies between and
  // after those fields has the same layout and can be copied as a block. This first block is 38
  // bytes in both: offsets 64 to 102 in the wide record, 32 to 70 in the narrow one.
  memcpy(&narrow.dmSpecVersion, &wide.dmSpecVersion,
         offsetof(DEVMODEW, dmFormName) - offsetof(DEVMODEW, dmSpecVersion));
  NarrowInto(reinterpret_cast<const wchar_t*>(wide.dmFormName), reinterpret_cast<char*>(narrow.dmFormName),
             sizeof(narrow.dmFormName));
  memcpy(&narrow.dmLogPixels, &wide.dmLogPixels, sizeof(DEVMODEW) - offsetof(DEVMODEW, dmLogPixels));
  // The block copy brought the wide record's size along, so it is put right here. Driver data kept
  // behind the wide record is not carried over, hence an extra size of 0.
  narrow.dmSize = sizeof(DEVMODEA);
  narrow.dmDriverExtra = 0;
}

void DevModeToWide(const DEVMODEA& narrow, DEVMODEW& wide) {
  // Saved because the block copy below overwrites dmSize with the size of the narrow record.
  const WORD size = wide.dmSize;
  WidenArray(narrow.dmDeviceName, wide.dmDeviceName, CCHDEVICENAME);
  memcpy(&wide.dmSpecVersion, &narrow.dmSpecVersion,
         offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmSpecVersion));
  WidenArray(narrow.dmFormName, wide.dmFormName, CCHFORMNAME);
  memcpy(&wide.dmLogPixels, &narrow.dmLogPixels, sizeof(DEVMODEA) - offsetof(DEVMODEA, dmLogPixels));
  wide.dmSize = size;
  wide.dmDriverExtra = 0;
}

// Copied field by field, since the two name arrays have different widths in the two records. The
// sizes passed for them count wide units.
void FindDataToWide(const WIN32_FIND_DATAA& narrow, WIN32_FIND_DATAW& wide) {
  wide.dwFileAttributes = narrow.dwFileAttributes;
  wide.ftCreationTime = narrow.ftCreationTime;
  wide.ftLastAccessTime = narrow.ftLastAccessTime;
  wide.ftLastWriteTime = narrow.ftLastWriteTime;
  wide.nFileSizeHigh = narrow.nFileSizeHigh;
  wide.nFileSizeLow = narrow.nFileSizeLow;
  wide.dwReserved0 = narrow.dwReserved0;
  wide.dwReserved1 = narrow.dwReserved1;
  WidenArray(narrow.cFileName, wide.cFileName, MAX_PATH);
  WidenArray(narrow.cAlternateFileName, wide.cAlternateFileName, 14);
}

// ---- COM creation on the main thread -----------------------------------------------------------

struct ComCreateCall {
  // Must stay the first member: RunComCreate gets a pointer to it and casts that back to the whole
  // request.
  MainThreadCall call;
  CLSID classId;
  IUnknown* outer;
  DWORD context;
  IID interfaceId;
  void** object;
};

// Runs on the main thread with the request that CreateComInstanceAsync filled in. Its result
// travels back through CallOnMainThread as the HRESULT of the creation.
int RunComCreate(MainThreadCall* call) {
  auto* request = reinterpret_cast<ComCreateCall*>(call);
  if (WinApi.CoCreateInstanceFunc == nullptr) return E_NOTIMPL;
  return WinApi.CoCreateInstanceFunc(request->classId, request->outer, request->context, request->interfaceId,
                                     request->object);
}

}  // namespace

int BindWinApiTable() {
  // Binding happens once; a second call finds the flag set and leaves the table as it is until
  // UnbindWinApiTable clears it.
  if (WinApi.bound) return 0;
#define VD_BIND_FUNCTION(name) BindProc(WinApi.name##Func, module, #name);
#define VD_BIND_FUNCTION_TYPED(name, type) BindProc(WinApi.name##Func, module, #name);
#define VD_BIND_LIBRARY(ident, file, list)                      \
  if (WinApi.ident##Module == nullptr) {                         \
    WinApi.ident##Module = LoadSystemLibrary(file);              \
    if (HMODULE module = WinApi.ident##Module) {                 \
      list(VD_BIND_FUNCTION, VD_BIND_FUNCTION_TYPED)             \
    }                                                            \
  }
  // Expands to one block for each library in the list: load it if its module is still null, then
  // look up its functions by name. A library that cannot be loaded is skipped with its slots left
  // null, and the binding as a whole still succeeds.
  VD_WINAPI_LIBRARIES(VD_BIND_LIBRARY)
#undef VD_BIND_LIBRARY
#undef VD_BIND_FUNCTION_TYPED
#undef VD_BIND_FUNCTION

  // The wide variants work where the wide current-directory call writes its buffer.
  wchar_t probe[1024];
  // 0xFFFF cannot begin a directory path, so it shows whether the call wrote anything. A path on
  // drive C replaces it with 0x0043 and selects the wide variants; a missing function or one that
  // leaves the buffer alone selects the narrow ones.
  probe[0] = 0xFFFF;
  if (WinApi.GetCurrentDirectoryWFunc) WinApi.GetCurrentDirectoryWFunc(1024, probe);
  WinApi.useWide = probe[0] != 0xFFFF ? 1 : 0;
  WinApi.bound = 1;
  return 0;
}

int UnbindWinApiTable() {
  if (!WinApi.bound) return 0;
#define VD_FREE_LIBRARY(ident, file, list) \
  if (WinApi.ident##Module) FreeLibrary(WinApi.ident##Module);
  // The slots point into these libraries and are stale once they are freed, so the whole table is
  // zeroed afterwards. That also clears bound, which lets a later start bind again.
  VD_WINAPI_LIBRARIES(VD_FREE_LIBRARY)
#undef VD_FREE_LIBRARY
  memset(&WinApi, 0, sizeof(WinApi));
  return 0;
}

HRESULT CreateComInstanceAsync(REFCLSID classId, IUnknown* outer, DWORD context, REFIID interfaceId,
                               void** object, int onWorker) {
  EnsureWinApiBound();
  // Off the worker threads the object is created directly. A null slot means the function could
  // not be bound and is answered with E_NOTIMPL.
  if (!onWorker) {
    if (WinApi.CoCreateInstanceFunc == nullptr) return E_NOTIMPL;
    return WinApi.CoCreateInstanceFunc(classId, outer, context, interfaceId, object);
  }
  // The request lives on this stack and the interface pointer is written through object, so
  // CallOnMainThread must not return before the creation has run.
  ComCreateCall request{};
  request.call.function = RunComCreate;
  request.classId = classId;
  request.outer = outer;
  request.context = context;
  request.interfaceId = interfaceId;
  request.object = object;
  return static_cast<HRESULT>(CallOnMainThread(&request.call));
}

// ---- Wrappers ----------------------------------------------------------------------------------

LPWSTR CallCharLowerBuffW(LPWSTR text, DWORD length) {
  // The wrappers below share one shape: make sure the table is bound, call the wide function when
  // useWide is set, and otherwise convert the text, call the narrow function and convert its
  // results back.
  EnsureWinApiBound();
  if (WinApi.useWide) return reinterpret_cast<LPWSTR>(WinApi.CharLowerBuffWFunc(text, length));
  // The library lowers the text itself, character by character in the wide code page.
  const size_t bytes = (static_cast<size_t>(length) + 1) * sizeof(wchar_t);
  // The caller's text is given by length and may lack a terminator, while CodePageStrLwr gets no
  // length. The copy adds the zero, and only the original number of units is written back.
  auto* copy = static_cast<wchar_t*>(TrackedAlloc(bytes, __FILE__, __LINE__));
  if (copy == nullptr) return nullptr;
  memcpy(copy, text, length * sizeof(wchar_t));
  copy[length] = L'\0';
  CodePageStrLwr(GetWideCodePage(), copy);
  memcpy(text, copy, length * sizeof(wchar_t));
  TrackedFree(copy);
  return text;
}

HDC CallCreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* mode) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.CreateDCWFunc(driver, device, port, mode);
  NarrowText narrowDriver(driver), narrowDevice(device), narrowPort(port);
  if (!narrowDriver.ok() || !narrowDevice.ok() || !narrowPort.ok()) return nullptr;
  DEVMODEA narrowMode;
  // A null mode has to stay null in the narrow call, so the converted record is filled and passed
  // only when there is one.
  if (mode) DevModeToNarrow(*mode, narrowMode);
  return WinApi.CreateDCAFunc(narrowDriver.get(), narrowDevice.get(), narrowPort.get(), mode ? &narrowMode : nullptr);
}

HANDLE CallCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                       DWORD disposition, DWORD flags, HANDLE templateFile) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.CreateFileWFunc(path, access, share, security, disposition, flags, templateFile);
  NarrowText narrow(path);
  if (!narrow.ok()) return nullptr;
  return WinApi.CreateFileAFunc(narrow.get(), access, share, security, disposition, flags, templateFile);
}

HFONT CallCreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                      DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                      DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  EnsureWinApiBound();
  if (WinApi.useWide) {
    return WinApi.CreateFontWFunc(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                  charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face);
  }
  NarrowText narrow(face);
  if (!narrow.ok()) return nullptr;
  return WinApi.CreateFontAFunc(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                charSet, outPrecision, clipPrecision, quality, pitchAndFamily, narrow.get());
}

HWND CallCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                         int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  EnsureWinApiBound();
  if (WinApi.useWide) {
    return WinApi.CreateWindowExWFunc(exStyle, className, title, style, x, y, width, height, parent, menu,
                                      instance, param);
  }
  // The class may be given as an atom, which NarrowText passes on unchanged, and a null title
  // stays null. Both objects must live until the call returns, because they own the converted
  // text.
  NarrowText narrowClass(className), narrowTitle(title);
  if (!narrowClass.ok() || !narrowTitle.ok()) return nullptr;
  return WinApi.CreateWindowExAFunc(exStyle, narrowClass.get(), narrowTitle.get(), style, x, y, width, height,
                                    parent, menu, instance, param);
}

LRESULT CallDefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.DefWindowProcWFunc(window, message, wParam, lParam);
  return WinApi.DefWindowProcAFunc(window, message, wParam, lParam);
}

BOOL CallDeleteFileW(LPCWSTR path) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.DeleteFileWFunc(path);
  NarrowText narrow(path);
  if (!narrow.ok()) return FALSE;
  return WinApi.DeleteFileAFunc(narrow.get());
}

LRESULT CallDispatchMessageW(const MSG* message) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.DispatchMessageWFunc(message);
  return WinApi.DispatchMessageAFunc(message);
}

UINT CallDragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.DragQueryFileWFunc(drop, index, file, size);
  // Without a buffer only a count is wanted, so there is nothing to widen.
  if (file == nullptr) return WinApi.DragQueryFileAFunc(drop, index, nullptr, 0);
  char narrow[MAX_PATH * 6];
  const UINT result = WinApi.DragQueryFileAFunc(drop, index, narrow, sizeof(narrow));
  // Index 0xFFFFFFFF asks for the number of dropped files; no name was written to the local
  // buffer.
  if (index == 0xFFFFFFFF) return result;
  WidenInto(narrow, file, size);
  // Measured again after widening, because the narrow result counts bytes.
  return static_cast<UINT>(wcslen(file));
}

BOOL CallEnumDisplayDevicesW(LPCWSTR device, DWORD index, PDISPLAY_DEVICEW displayDevice, DWORD flags) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.EnumDisplayDevicesWFunc(device, index, displayDevice, flags);
  NarrowText narrowDevice(device);
  if (!narrowDevice.ok()) return FALSE;
  DISPLAY_DEVICEA narrow{};
  // The system reads cb to learn which record it was given, so it must be set before the call, and
  // to the size of the narrow record.
  narrow.cb = sizeof(narrow);
  const BOOL result = WinApi.EnumDisplayDevicesAFunc(narrowDevice.get(), index, &narrow, flags);
  if (result) {
    // Copied only on success, so a failed call leaves the caller's record as it was. The caller's
    // own cb is not touched.
    WidenArray(narrow.DeviceName, displayDevice->DeviceName, 32);
    WidenArray(narrow.DeviceString, displayDevice->DeviceString, 128);
    displayDevice->StateFlags = narrow.StateFlags;
    WidenArray(narrow.DeviceID, displayDevice->DeviceID, 128);
    WidenArray(narrow.DeviceKey, displayDevice->DeviceKey, 128);
  }
  return result;
}

BOOL CallEnumDisplaySettingsW(LPCWSTR device, DWORD mode, DEVMODEW* devMode) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.EnumDisplaySettingsWFunc(device, mode, devMode);
  NarrowText narrowDevice(device);
  if (!narrowDevice.ok()) return FALSE;
  DEVMODEA narrow{};
  narrow.dmSize = sizeof(narrow);
  const BOOL result = WinApi.EnumDisplaySettingsAFunc(narrowDevice.get(), mode, &narrow);
  // DevModeToWide keeps the dmSize that the caller had set in its record.
  if (result) DevModeToWide(narrow, *devMode);
  return result;
}

int CallEnumFontFamiliesExW(HDC dc, LPLOGFONTW font, FONTENUMPROCW proc, LPARAM param, DWORD flags) {
  EnsureWinApiBound();
  // The callback expects wide font records, which the narrow function would not hand it, so
  // without the wide variants no enumeration takes place and -1 comes back.
  if (!WinApi.useWide) return -1;
  return WinApi.EnumFontFamiliesExWFunc(dc, font, proc, param, flags);
}

HANDLE CallFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.FindFirstFileWFunc(pattern, data);
  NarrowText narrow(pattern);
  // The same value the system call uses for a failed search, so callers need one test only.
  if (!narrow.ok()) return INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA found{};
  HANDLE find = WinApi.FindFirstFileAFunc(narrow.get(), &found);
  // The record is converted only when a file was found; otherwise the caller's data stays as it
  // was.
  if (find != INVALID_HANDLE_VALUE) FindDataToWide(found, *data);
  return find;
}

BOOL CallFindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.FindNextFileWFunc(find, data);
  WIN32_FIND_DATAA found{};
  const BOOL result = WinApi.FindNextFileAFunc(find, &found);
  if (result) FindDataToWide(found, *data);
  return result;
}

HWND CallFindWindowW(LPCWSTR className, LPCWSTR title) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.FindWindowWFunc(className, title);
  // A null class or title stays null and so matches anything. EndLibraryCore uses this to search
  // by class alone.
  NarrowText narrowClass(className), narrowTitle(title);
  if (!narrowClass.ok() || !narrowTitle.ok()) return nullptr;
  return WinApi.FindWindowAFunc(narrowClass.get(), narrowTitle.get());
}

DWORD CallGetCharacterPlacementW(HDC dc, LPCWSTR text, int count, int maxExtent, LPGCP_RESULTSW results,
                                 DWORD flags) {
  EnsureWinApiBound();
  // There is no narrow substitute here: the result is 0, the function's own failure value, and the
  // caller's record is not touched.
  if (!WinApi.useWide) return 0;
  return WinApi.GetCharacterPlacementWFunc(dc, text, count, maxExtent, results, flags);
}

DWORD CallGetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.GetCurrentDirectoryWFunc(size, buffer);
  char narrow[1024];
  if (WinApi.GetCurrentDirectoryAFunc(sizeof(narrow), narrow) == 0) return 0;
  WidenInto(narrow, buffer, size);
  // The length is counted in wide units after conversion, without the terminator. A null buffer or
  // a size of 0 gives 0.
  return buffer && size ? static_cast<DWORD>(wcslen(buffer)) : 0;
}

DWORD CallGetGlyphOutlineW(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics, DWORD size,
                           LPVOID buffer, const MAT2* matrix) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.GetGlyphOutlineWFunc(dc, character, format, metrics, size, buffer, matrix);
  // A single character code and not a string, so it is converted by itself before the narrow call.
  const UINT narrow = ConvertOneChar(character, GetWideCodePage(), GetCharCodePage());
  return WinApi.GetGlyphOutlineAFunc(dc, narrow, format, metrics, size, buffer, matrix);
}

BOOL CallGetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.GetMenuItemInfoWFunc(menu, item, byPosition, info);
  MENUITEMINFOA narrow;
  // The two records differ only in the type their text pointer points to, so they can be copied
  // whole.
  static_assert(sizeof(narrow) == sizeof(*info), "menu item records differ");
  memcpy(&narrow, info, sizeof(narrow));
  narrow.cbSize = sizeof(narrow);
  // A text buffer is needed only when the mask asks for text and the caller gave room for it.
  const bool wantsText = (info->fMask & (MIIM_STRING | MIIM_TYPE)) && info->dwTypeData && info->cch > 0;
  char* text = nullptr;
  if (wantsText) {
    // The same allowance of six bytes per unit as in NarrowText: room for 64 units gives 64 * 6 +
    // 16 = 400 bytes.
    const size_t bytes = static_cast<size_t>(info->cch) * 6 + 16;
    text = static_cast<char*>(TrackedAlloc(bytes, __FILE__, __LINE__));
    if (text == nullptr) return FALSE;
    narrow.dwTypeData = text;
    narrow.cch = static_cast<UINT>(bytes);
  }
  const BOOL result = WinApi.GetMenuItemInfoAFunc(menu, item, byPosition, &narrow);
  if (result) {
    // Saved because the copy below overwrites them with the narrow record's values, among them a
    // pointer to the temporary text that is freed at the end.
    LPWSTR callerText = info->dwTypeData;
    const UINT callerUnits = info->cch;
    const UINT callerSize = info->cbSize;
    memcpy(info, &narrow, sizeof(narrow));
    info->cbSize = callerSize;
    info->dwTypeData = callerText;
    info->cch = callerUnits;
    if (wantsText) {
      WidenInto(text, callerText, callerUnits);
      // cch now holds the length of the text in wide units, as the narrow count was in bytes.
      info->cch = static_cast<UINT>(wcslen(callerText));
    }
  }
  // Reached after success and failure alike; text is null when no buffer was needed.
  TrackedFree(text);
  return result;
}

HMODULE CallGetModuleHandleW(LPCWSTR name) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.GetModuleHandleWFunc(name);
  // A null name, which asks for the module of the running program, passes through as null.
  NarrowText narrow(name);
  if (!narrow.ok()) return nullptr;
  return WinApi.GetModuleHandleAFunc(narrow.get());
}

BOOL CallGetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.GetMonitorInfoWFunc(monitor, info);
  MONITORINFOEXA narrow{};
  // The caller's cbSize tells which record it passed: 40 bytes for the plain one, 104 for the wide
  // one with a device name. The narrow call needs its own size, 72 for the extended record, and
  // the device name is written only if the caller has room for it.
  const bool extended = info->cbSize >= sizeof(MONITORINFOEXW);
  narrow.cbSize = extended ? sizeof(MONITORINFOEXA) : sizeof(MONITORINFO);
  const BOOL result = WinApi.GetMonitorInfoAFunc(monitor, &narrow);
  if (result) {
    info->rcMonitor = narrow.rcMonitor;
    info->rcWork = narrow.rcWork;
    info->dwFlags = narrow.dwFlags;
    if (extended) WidenArray(narrow.szDevice, reinterpret_cast<MONITORINFOEXW*>(info)->szDevice, CCHDEVICENAME);
  }
  return result;
}

UINT CallGetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR name) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.GetTempFileNameWFunc(path, prefix, unique, name);
  NarrowText narrowPath(path), narrowPrefix(prefix);
  if (!narrowPath.ok() || !narrowPrefix.ok()) return 0;
  char narrow[MAX_PATH * 6];
  const UINT result = WinApi.GetTempFileNameAFunc(narrowPath.get(), narrowPrefix.get(), unique, narrow);
  // The caller's buffer is taken to hold MAX_PATH units; the function gets no size to check this
  // by.
  if (result) WidenInto(narrow, name, MAX_PATH);
  return result;
}

DWORD CallGetTempPathW(DWORD size, LPWSTR buffer) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.GetTempPathWFunc(size, buffer);
  // MAX_PATH characters and a terminator, 260 + 1.
  char narrow[261];
  if (WinApi.GetTempPathAFunc(sizeof(narrow), narrow) == 0) return 0;
  WidenInto(narrow, buffer, size);
  return buffer && size ? static_cast<DWORD>(wcslen(buffer)) : 0;
}

BOOL CallGetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.GetTextExtentPoint32WFunc(dc, text, count, size);
  // The text is limited by count and need not end in a zero. The narrow call then gets the length
  // in bytes, which can differ from count.
  NarrowText narrow(text, count);
  if (!narrow.ok()) return FALSE;
  return WinApi.GetTextExtentPoint32AFunc(dc, narrow.get(), narrow.length(), size);
}

BOOL CallGetTextMetricsW(HDC dc, LPTEXTMETRICW metrics) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.GetTextMetricsWFunc(dc, metrics);
  // Copied by field and not as a block, because the four character fields are one byte wide here
  // and two in the wide record. Their values come back as char-code-page codes.
  TEXTMETRICA narrow{};
  const BOOL result = WinApi.GetTextMetricsAFunc(dc, &narrow);
  if (result) {
    metrics->tmHeight = narrow.tmHeight;
    metrics->tmAscent = narrow.tmAscent;
    metrics->tmDescent = narrow.tmDescent;
    metrics->tmInternalLeading = narrow.tmInternalLeading;
    metrics->tmExternalLeading = narrow.tmExternalLeading;
    metrics->tmAveCharWidth = narrow.tmAveCharWidth;
    metrics->tmMaxCharWidth = narrow.tmMaxCharWidth;
    metrics->tmWeight = narrow.tmWeight;
    metrics->tmOverhang = narrow.tmOverhang;
    metrics->tmDigitizedAspectX = narrow.tmDigitizedAspectX;
    metrics->tmDigitizedAspectY = narrow.tmDigitizedAspectY;
    metrics->tmFirstChar = narrow.tmFirstChar;
    metrics->tmLastChar = narrow.tmLastChar;
    metrics->tmDefaultChar = narrow.tmDefaultChar;
    metrics->tmBreakChar = narrow.tmBreakChar;
    metrics->tmItalic = narrow.tmItalic;
    metrics->tmUnderlined = narrow.tmUnderlined;
    metrics->tmStruckOut = narrow.tmStruckOut;
    metrics->tmPitchAndFamily = narrow.tmPitchAndFamily;
    metrics->tmCharSet = narrow.tmCharSet;
  }
  return result;
}

BOOL CallGetVersionExW(LPOSVERSIONINFOW info) {
  EnsureWinApiBound();
  if (info == nullptr) return FALSE;
  if (WinApi.useWide) return WinApi.GetVersionExWFunc(info);
  // The size set by the caller tells whether the service pack and product fields exist in its
  // record. They are written only then, since the shorter record ends at szCSDVersion.
  const bool extended = info->dwOSVersionInfoSize >= sizeof(OSVERSIONINFOEXW);
  OSVERSIONINFOEXA narrow{};
  narrow.dwOSVersionInfoSize = extended ? sizeof(OSVERSIONINFOEXA) : sizeof(OSVERSIONINFOA);
  // The extended record starts with the same fields as the plain one, so its address serves for
  // both, and the size set above tells the system which one it is.
  const BOOL result = WinApi.GetVersionExAFunc(reinterpret_cast<LPOSVERSIONINFOA>(&narrow));
  if (result) {
    info->dwMajorVersion = narrow.dwMajorVersion;
    info->dwMinorVersion = narrow.dwMinorVersion;
    info->dwBuildNumber = narrow.dwBuildNumber;
    info->dwPlatformId = narrow.dwPlatformId;
    WidenArray(narrow.szCSDVersion, info->szCSDVersion, 128);
    if (extended) {
      auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
      ex->wServicePackMajor = narrow.wServicePackMajor;
      ex->wServicePackMinor = narrow.wServicePackMinor;
      ex->wSuiteMask = narrow.wSuiteMask;
      ex->wProductType = narrow.wProductType;
      ex->wReserved = narrow.wReserved;
    }
  }
  return result;
}

LONG CallGetWindowLongW(HWND window, int index) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.GetWindowLongWFunc(window, index);
  return WinApi.GetWindowLongAFunc(window, index);
}

BOOL CallIsDialogMessageW(HWND dialog, LPMSG message) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.IsDialogMessageWFunc(dialog, message);
  return WinApi.IsDialogMessageAFunc(dialog, message);
}

HCURSOR CallLoadCursorW(HINSTANCE instance, LPCWSTR name) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.LoadCursorWFunc(instance, name);
  // Standard cursors are named by number, for example 32512 for the arrow, and such numbers pass
  // through NarrowText unconverted.
  NarrowText narrow(name);
  if (!narrow.ok()) return nullptr;
  return WinApi.LoadCursorAFunc(instance, narrow.get());
}

HICON CallLoadIconW(HINSTANCE instance, LPCWSTR name) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.LoadIconWFunc(instance, name);
  NarrowText narrow(name);
  if (!narrow.ok()) return nullptr;
  return WinApi.LoadIconAFunc(instance, narrow.get());
}

int CallMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.MessageBoxWFunc(owner, text, caption, type);
  NarrowText narrowText(text), narrowCaption(caption);
  // 0 is also what the message box function returns on failure, so it cannot be mistaken for a
  // pressed button.
  if (!narrowText.ok() || !narrowCaption.ok()) return 0;
  return WinApi.MessageBoxAFunc(owner, narrowText.get(), narrowCaption.get(), type);
}

void CallOutputDebugStringW(LPCWSTR text) {
  EnsureWinApiBound();
  if (WinApi.useWide) {
    WinApi.OutputDebugStringWFunc(text);
    return;
  }
  NarrowText narrow(text);
  // If memory runs out the text is dropped, as there is no result to report it with.
  if (narrow.ok()) WinApi.OutputDebugStringAFunc(narrow.get());
}

BOOL CallPeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove) {
  EnsureWinApiBound();
  // Taking, translating accelerators and dispatching all choose by the same useWide flag, so a
  // message is handled by one family of functions from the queue to the window.
  if (WinApi.useWide) return WinApi.PeekMessageWFunc(message, window, first, last, remove);
  return WinApi.PeekMessageAFunc(message, window, first, last, remove);
}

BOOL CallPostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.PostMessageWFunc(window, message, wParam, lParam);
  return WinApi.PostMessageAFunc(window, message, wParam, lParam);
}

LONG CallRegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD size) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.RegEnumKeyWFunc(key, index, name, size);
  char narrow[1024];
  const LONG result = WinApi.RegEnumKeyAFunc(key, index, narrow, sizeof(narrow));
  // size counts wide units, which is what WidenInto expects; the name is left alone when the call
  // fails.
  if (result == ERROR_SUCCESS) WidenInto(narrow, name, size);
  return result;
}

LONG CallRegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.RegOpenKeyExWFunc(key, subKey, options, access, result);
  NarrowText narrow(subKey);
  // Registry functions return an error code instead of setting one, so the lack of memory is
  // reported as such a code.
  if (!narrow.ok()) return ERROR_NOT_ENOUGH_MEMORY;
  return WinApi.RegOpenKeyExAFunc(key, narrow.get(), options, access, result);
}

LONG CallRegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.RegOpenKeyWFunc(key, subKey, result);
  NarrowText narrow(subKey);
  if (!narrow.ok()) return ERROR_NOT_ENOUGH_MEMORY;
  return WinApi.RegOpenKeyAFunc(key, narrow.get(), result);
}

LONG CallRegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                          LPDWORD size) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.RegQueryValueExWFunc(key, valueName, reserved, type, data, size);
  NarrowText narrow(valueName);
  if (!narrow.ok()) return ERROR_NOT_ENOUGH_MEMORY;
  return WinApi.RegQueryValueExAFunc(key, narrow.get(), reserved, type, data, size);
}

ATOM CallRegisterClassExW(const WNDCLASSEXW* windowClass) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.RegisterClassExWFunc(windowClass);
  // The menu may be named by a resource number, which passes through unchanged. Both texts must
  // outlive the registration call, because the record only points to them.
  NarrowText narrowClass(windowClass->lpszClassName), narrowMenu(windowClass->lpszMenuName);
  if (!narrowClass.ok() || !narrowMenu.ok()) return 0;
  WNDCLASSEXA narrow;
  static_assert(sizeof(narrow) == sizeof(*windowClass), "window class records differ");
  // Style, window procedure, handles and extra sizes have the same layout in both records and come
  // over in one copy. The two text pointers still point to wide text after it and are replaced
  // below.
  memcpy(&narrow, windowClass, sizeof(narrow));
  narrow.cbSize = sizeof(narrow);
  narrow.lpszClassName = narrowClass.get();
  narrow.lpszMenuName = narrowMenu.get();
  return WinApi.RegisterClassExAFunc(&narrow);
}

LRESULT CallSendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.SendMessageWFunc(window, message, wParam, lParam);
  return WinApi.SendMessageAFunc(window, message, wParam, lParam);
}

DWORD CallSetClassLongW(HWND window, int index, LONG value) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.SetClassLongWFunc(window, index, value);
  return WinApi.SetClassLongAFunc(window, index, value);
}

BOOL CallSetCurrentDirectoryW(LPCWSTR path) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.SetCurrentDirectoryWFunc(path);
  NarrowText narrow(path);
  if (!narrow.ok()) return FALSE;
  return WinApi.SetCurrentDirectoryAFunc(narrow.get());
}

LONG CallSetWindowLongW(HWND window, int index, LONG value) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.SetWindowLongWFunc(window, index, value);
  return WinApi.SetWindowLongAFunc(window, index, value);
}

BOOL CallSetWindowTextW(HWND window, LPCWSTR text) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.SetWindowTextWFunc(window, text);
  NarrowText narrow(text);
  if (!narrow.ok()) return FALSE;
  return WinApi.SetWindowTextAFunc(window, narrow.get());
}

BOOL CallSystemParametersInfoW(UINT action, UINT param, PVOID data, UINT winIni) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.SystemParametersInfoWFunc(action, param, data, winIni);
  return WinApi.SystemParametersInfoAFunc(action, param, data, winIni);
}

BOOL CallTextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.TextOutWFunc(dc, x, y, text, count);
  NarrowText narrow(text, count);
  if (!narrow.ok()) return FALSE;
  // The narrow call counts bytes, so it gets the converted length and not count.
  return WinApi.TextOutAFunc(dc, x, y, narrow.get(), narrow.length());
}

int CallTranslateAcceleratorW(HWND window, HACCEL table, LPMSG message) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.TranslateAcceleratorWFunc(window, table, message);
  return WinApi.TranslateAcceleratorAFunc(window, table, message);
}

BOOL CallUnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.UnregisterClassWFunc(className, instance);
  NarrowText narrow(className);
  if (!narrow.ok()) return FALSE;
  return WinApi.UnregisterClassAFunc(narrow.get(), instance);
}

BOOL CallVerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.VerifyVersionInfoWFunc(info, typeMask, conditionMask);
  // Here the record goes from the caller to the system, the reverse of CallGetVersionExW, so the
  // service pack text is narrowed and nothing is copied back.
  OSVERSIONINFOEXA narrow{};
  narrow.dwOSVersionInfoSize = sizeof(narrow);
  narrow.dwMajorVersion = info->dwMajorVersion;
  narrow.dwMinorVersion = info->dwMinorVersion;
  narrow.dwBuildNumber = info->dwBuildNumber;
  narrow.dwPlatformId = info->dwPlatformId;
  NarrowInto(info->szCSDVersion, narrow.szCSDVersion, sizeof(narrow.szCSDVersion));
  narrow.wServicePackMajor = info->wServicePackMajor;
  narrow.wServicePackMinor = info->wServicePackMinor;
  narrow.wSuiteMask = info->wSuiteMask;
  narrow.wProductType = info->wProductType;
  narrow.wReserved = info->wReserved;
  return WinApi.VerifyVersionInfoAFunc(&narrow, typeMask, conditionMask);
}

int CallLstrcmpW(LPCWSTR a, LPCWSTR b) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.lstrcmpWFunc(a, b);
  // The text stays wide in this and the next three functions, so the fallback needs no conversion:
  // the library's own string routines do the work in the wide code page.
  return CodePageStrCmp(GetWideCodePage(), a, b);
}

LPWSTR CallLstrcpyW(LPWSTR dest, LPCWSTR source) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.lstrcpyWFunc(dest, source);
  CodePageStrCopy(GetWideCodePage(), dest, source);
  return dest;
}

LPWSTR CallLstrcpynW(LPWSTR dest, LPCWSTR source, int length) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.lstrcpynWFunc(dest, source, length);
  // length includes the terminator: with 5, four units are left for text and dest[4] gets the
  // zero. With 0 or less there is no room even for that, and dest is not touched.
  if (length <= 0) return dest;
  CodePageStrNCopy(GetWideCodePage(), dest, source, length - 1);
  dest[length - 1] = L'\0';
  return dest;
}

int CallLstrlenW(LPCWSTR text) {
  EnsureWinApiBound();
  if (WinApi.useWide) return WinApi.lstrlenWFunc(text);
  // A null text counts as length 0, as it does in the system function.
  return text ? CodePageStrLen(GetWideCodePage(), text) : 0;
}

}  // namespace VaDed
