// Starts the library in a window on one renderer for the benchmarks that draw or make graphs.
#pragma once
#include "GameMemory.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdSystem.h"
#include "VdWindow.h"

#include <algorithm>
#include <cstdio>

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

// Starts the renderer as StartRenderer does; prints "<name> did not start" when it does not.
inline bool StartRendererOrSay(int kind, int width, int height, const char* title, const char* name) {
  if (StartRenderer(kind, width, height, title) == kind) return true;
  std::printf("%-50s did not start\n", name);
  std::fflush(stdout);
  return false;
}

// The best rates of a measured draw and of its anchor, batch for batch beside each other so that
// the machine's load falls on both alike, printed as one line with their ratio.
template <class Mine, class Anchor>
void PrintBesideAnchor(const char* name, const char* anchorName, Mine mine, Anchor anchor) {
  double best = 0, bestAnchor = 0;
  for (int round = 0; round < 2; ++round) {
    best = std::max(best, mine());
    bestAnchor = std::max(bestAnchor, anchor());
  }
  std::printf("%-50s %10.1f frames/s   %s %10.1f %6.2fx\n", name, best, anchorName, bestAnchor,
              bestAnchor > 0 ? best / bestAnchor : 0.0);
  std::fflush(stdout);
}

}  // namespace bench
