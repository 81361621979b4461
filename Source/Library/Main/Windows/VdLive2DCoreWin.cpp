// The Cubism core library is an outside party's DLL that runs inside the player: it is looked for
// beside the executable and then in the system folder, as the system's own search would, but never
// in the current folder or on the PATH, where a planted DLL would be loaded.
#include <windows.h>

#include "VdLive2D.h"

namespace VaDed {

void* Live2D_LoadCoreLibrary() {
  return LoadLibraryExW(L"Live2DCubismCore.dll", nullptr,
                        LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* Live2D_FindEntryPoint(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void Live2D_FreeCoreLibrary(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace VaDed
