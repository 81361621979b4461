// The Cubism core library is an outside party's DLL that runs inside the player: it is looked for
// as the system's own search would (beside the executable, the system folder, the 16-bit system
// folder, the Windows folder), but never in the current folder or on the PATH, where a planted DLL
// would be loaded.
#include <windows.h>

#include <string>

#include "VdLive2D.h"

namespace VaDed {

namespace {

constexpr wchar_t kCoreName[] = L"Live2DCubismCore.dll";

// The core in one of the Windows folders; the libraries it needs come from its own folder and the
// system folder.
HMODULE LoadFromFolder(const std::wstring& folder) {
  if (folder.empty()) return nullptr;
  const std::wstring path = folder + L"\\" + kCoreName;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::wstring WindowsFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

}  // namespace

void* Live2D_LoadCoreLibrary() {
  if (HMODULE module = LoadLibraryExW(kCoreName, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32))
    return module;
  const std::wstring windows = WindowsFolder();
  if (windows.empty()) return nullptr;
  if (HMODULE module = LoadFromFolder(windows + L"\\System")) return module;
  return LoadFromFolder(windows);
}

void* Live2D_FindEntryPoint(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void Live2D_FreeCoreLibrary(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace VaDed
