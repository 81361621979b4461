// Frames per second of Direct3D 9 in a window with the v-blank object (DirectDraw 7) bound to the
// game window against bound to no window: each frame clears a 640 x 480 screen, draws a graph and
// flips. Both starts alternate in the same run, so the machine's load falls on both alike. The
// library binds to no window; the bound figure is what binding to the game window would cost.
// Needs a display.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "Bench.h"
#include "RendererStart.h"
#include "RiZovuVuruz.h"
#include "VdD3D9Api.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdSystem.h"
#include "VdWindow.h"

namespace {

using namespace VaDed;

constexpr int kWidth = 640, kHeight = 480, kFramesPerBatch = 30;

double FramesPerSecond() {
  BASEIMAGE image{};
  if (BaseImage_CreateXrgb8(64, 64, &image) != 0) return 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) BaseImage_SetPixelRgba(&image, x, y, x * 4, y * 4, 128, 255);
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  BaseImage_Release(&image);
  int step = 0;
  const double fps = bench::BestFramesPerSecond(kFramesPerBatch, [&] {
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_ClearDrawTarget(nullptr);
    Gfx_DrawGraphAt(step % (kWidth - 64), 100, graph, 0);
    step += 5;
    Gfx_Flip();
    PumpMessages();
  });
  Gfx_DeleteGraph(graph);
  return fps;
}

// One start on Direct3D 9; with `bound`, the v-blank object is bound to the game window when it is
// made, before the device.
double Start(bool bound) {
  D3D9Api_BindVBlankObjectForTesting = bound ? 1 : 0;
  const int started = bench::StartRenderer(kBackendD3D9, kWidth, kHeight, "d3d9 v-blank bench");
  D3D9Api_BindVBlankObjectForTesting = 0;
  if (started != kBackendD3D9) return -1;
  const double fps = FramesPerSecond();
  bench::EndLibraryHoldingGameMemory();
  return fps;
}

BENCHMARK_CASE("d3d9 frames, v-blank object bound to the window or not", 0, 0) {
  double unbound = 0, bound = 0;
  for (int round = 0; round < 3; ++round) {
    const double a = Start(false), b = Start(true);
    std::printf("round %d: bound to no window %8.1f frames/s   bound to the game window %8.1f frames/s\n", round + 1, a, b);
    std::fflush(stdout);
    unbound = std::max(unbound, a);
    bound = std::max(bound, b);
  }
  std::printf("%-50s %10.1f frames/s   bound to the game window %10.1f %6.2fx\n", "d3d9 frames, v-blank object unbound",
              unbound, bound, bound > 0 ? unbound / bound : 0.0);
  std::fflush(stdout);
}

}  // namespace
