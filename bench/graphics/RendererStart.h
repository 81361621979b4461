// Starts the library in a window on one renderer for the benchmarks that draw or make graphs.
#pragma once
#include "GameMemory.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdSystem.h"
#include "VdWindow.h"

namespace bench {

// The back-end kind that started, or -1.
inline int StartRenderer(int kind, int width, int height, const char* title) {
  using namespace VaDed;
  bench::EndLibraryHoldingGameMemory();
  Gfx_SetNoHardware(kind == kBackendSoftware ? 0 : 1);
  Gfx_SetUseDirect3D11(kind == kBackendD3D11 ? 1 : 0);
  Gfx_SetGraphMode(width, height, 32, 60);
  Gfx_SetWaitVSync(0);
  Win_SetTitle(title);
  ChangeWindowMode(1);
  if (InitLibrary() != 0) return -1;
  return GraphicsBackendKind;
}

}  // namespace bench
