// Direct3D 9 fails to start while a Direct3D9Refused lives, as on a system whose d3d9.dll has no
// Direct3DCreate9: the call layer loads a system library without that entry point (kernel32.dll)
// in its place. A start that tried it has unloaded it again; what is left is unloaded here, so the
// next start loads the real one.
#pragma once
#include <windows.h>

#include "VdD3D9Api.h"

struct Direct3D9Refused {
  Direct3D9Refused() {
    VaDed::D3D9Api_FreeDLL();
    VaDed::D3D9Api_LibraryForTesting = L"kernel32.dll";
  }
  ~Direct3D9Refused() {
    VaDed::D3D9Api_LibraryForTesting = nullptr;
    if (VaDed::D3D9Api.module && VaDed::D3D9Api.module == GetModuleHandleW(L"kernel32.dll")) VaDed::D3D9Api_FreeDLL();
  }
  Direct3D9Refused(const Direct3D9Refused&) = delete;
  Direct3D9Refused& operator=(const Direct3D9Refused&) = delete;
};
