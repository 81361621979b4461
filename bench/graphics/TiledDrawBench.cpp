// Frames per second of a graph tiled over most of a 640 x 480 screen, as a game's frame picture
// fills its middle, on Direct3D 11 and on Direct3D 9: a 32 x 24 graph with alpha tiled at its own
// size unturned and turned by 0.3 radians, point-filtered, each tile drawn where software mode draws
// it (stretched onto whole pixels, or as software's rows on its corners cut toward zero). The anchor
// is the same draw smoothed, which the device places by its own four-corner draw, on the same
// device in the same run. Needs a display.
#include <algorithm>
#include <cstdio>
#include <string>

#include "Bench.h"
#include "RendererStart.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdSystem.h"
#include "VdWindow.h"

namespace {

using namespace VaDed;

constexpr int kWidth = 640, kHeight = 480, kGraphWidth = 32, kGraphHeight = 24, kFramesPerBatch = 30;

int MakeGraph() {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(kGraphWidth, kGraphHeight, &image) != 0) return -1;
  for (int y = 0; y < kGraphHeight; ++y)
    for (int x = 0; x < kGraphWidth; ++x)
      BaseImage_SetPixelRgba(&image, x, y, x * 8, y * 10, (x ^ y) * 8, 128 + (x + y) % 128);
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  BaseImage_Release(&image);
  return graph;
}

// The best frames per second of the batches, each frame one tiled draw in the given draw mode.
double FramesPerSecond(int graph, double angle, int drawMode) {
  const auto frame = [&] {
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_ClearDrawTarget(nullptr);
    Gfx_SetDrawMode(drawMode);
    Gfx_DrawGraphTiled(40, 30, 600, 450, 5, 3, 1.0, angle, graph, 1);
    Gfx_SetDrawMode(0);
    Gfx_Flip();
    PumpMessages();
  };
  return bench::BestFramesPerSecond(kFramesPerBatch, frame);
}

void Run(int kind, const char* renderer) {
  for (double angle : {0.0, 0.3}) {
    const std::string name = std::string("32x24 tiled over 560x420, ") + (angle == 0.0 ? "unturned" : "turned") +
                             ", on " + renderer;
    if (bench::StartRenderer(kind, kWidth, kHeight, "tiled draw bench") != kind) {
      std::printf("%-50s did not start\n", name.c_str());
      std::fflush(stdout);
      return;
    }
    const int graph = MakeGraph();
    double mine = 0, anchor = 0;
    // Batch for batch beside each other, so that the machine's load falls on both alike.
    for (int round = 0; round < 2; ++round) {
      mine = std::max(mine, FramesPerSecond(graph, angle, 0));
      anchor = std::max(anchor, FramesPerSecond(graph, angle, 1));
    }
    std::printf("%-50s %10.1f frames/s   smoothed %10.1f %6.2fx\n", name.c_str(), mine, anchor,
                anchor > 0 ? mine / anchor : 0.0);
    std::fflush(stdout);
  }
  bench::EndLibraryHoldingGameMemory();
}

BENCHMARK_CASE("a tiled draw on d3d11", 0, 0) { Run(kBackendD3D11, "d3d11"); }
BENCHMARK_CASE("a tiled draw on d3d9", 0, 0) { Run(kBackendD3D9, "d3d9"); }

}  // namespace
