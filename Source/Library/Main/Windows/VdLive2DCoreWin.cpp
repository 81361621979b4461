// The Cubism core library is an outside party's DLL that runs inside the player: it is taken only
// from the executable's own folder, by its full path, so that a DLL planted in the current folder
// or on the PATH is never loaded.
#include <windows.h>

#include <cwchar>

#include "VdLive2D.h"

namespace VaDed {

void* Live2D_LoadCoreLibrary() {
  constexpr DWORD kUnits = 32768;
  static wchar_t path[kUnits];
  const DWORD length = GetModuleFileNameW(nullptr, path, kUnits);
  if (length == 0 || length >= kUnits) return nullptr;
  wchar_t* divider = std::wcsrchr(path, L'\\');
  if (!divider) return nullptr;
  const wchar_t name[] = L"Live2DCubismCore.dll";
  if (static_cast<size_t>(divider + 1 - path) + sizeof(name) / sizeof(wchar_t) > kUnits) return nullptr;
  std::wcscpy(divider + 1, name);
  return LoadLibraryW(path);
}

void* Live2D_FindEntryPoint(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void Live2D_FreeCoreLibrary(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace VaDed
