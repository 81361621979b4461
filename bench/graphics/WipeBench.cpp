// Frames per second of a screen transition, as the game draws one: a 640 x 480 graph wiped over
// the screen through a blend graph of the same size, blended at full parameter with the game's
// border range, its threshold moving every frame, on Direct3D 11 and on Direct3D 9. The anchor is
// the same frame with the graph drawn plainly over the screen in its place, on the same device in
// the same run. Needs a display.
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

constexpr int kWidth = 640, kHeight = 480, kFramesPerBatch = 30, kBorderRange = 64;

int MakeGraph(int seed, bool asBlendGraph) {
  BASEIMAGE image{};
  if (BaseImage_CreateXrgb8(kWidth, kHeight, &image) != 0) return -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      BaseImage_SetPixelRgba(&image, x, y, (x + seed) & 255, (y * 3 + seed) & 255, (x ^ y) & 255, 255);
  int& blendImage = GraphicsState.defaults.blendImage;
  blendImage = asBlendGraph ? 1 : 0;
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  blendImage = 0;
  BaseImage_Release(&image);
  return graph;
}

// The best frames per second of the batches, each frame the still screen drawn and the new one
// over it, wiped at the frame's threshold or plainly.
double FramesPerSecond(int still, int next, int blend, bool wipe) {
  int step = 0;
  const auto frame = [&] {
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_SetBlendMode(0, 255);
    Gfx_DrawGraphAt(0, 0, still, 0);
    Gfx_SetBlendMode(1, 255);
    if (wipe) {
      Gfx_DrawGraphWithBlendGraph(0, 0, next, 0, blend, step, kBorderRange);
    } else {
      Gfx_DrawGraphAt(0, 0, next, 0);
    }
    Gfx_SetBlendMode(0, 255);
    step = (step + 7) % 256;
    Gfx_Flip();
    PumpMessages();
  };
  return bench::BestFramesPerSecond(kFramesPerBatch, frame);
}

void Run(int kind, const char* renderer) {
  const std::string name = std::string("full-screen wipe on ") + renderer;
  if (!bench::StartRendererOrSay(kind, kWidth, kHeight, "wipe bench", name.c_str())) return;
  const int still = MakeGraph(0, false), next = MakeGraph(90, false), blend = MakeGraph(40, true);
  bench::PrintBesideAnchor(
      name.c_str(), "drawn plainly", [&] { return FramesPerSecond(still, next, blend, true); },
      [&] { return FramesPerSecond(still, next, blend, false); });
  bench::EndLibraryHoldingGameMemory();
}

BENCHMARK_CASE("a full-screen wipe on d3d11", 0, 0) { Run(kBackendD3D11, "d3d11"); }
BENCHMARK_CASE("a full-screen wipe on d3d9", 0, 0) { Run(kBackendD3D9, "d3d9"); }

}  // namespace
