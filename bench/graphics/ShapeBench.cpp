// Frames per second of one-colour shapes on each device: every frame clears a 640 x 480 screen in
// a window, draws 200 circles of radius 16 at spread-out places, filled or as one-pixel outlines,
// and flips. A circle is drawn at once from its own vertices, after the batch, while boxes wait in
// the batch: the anchor is the same frame with 200 filled 33 x 33 boxes, the circles' bounds, on
// the same device in the same run. Needs a display.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Bench.h"
#include "RendererStart.h"
#include "VdColorFormat.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdSystem.h"
#include "VdWindow.h"

namespace {

using namespace VaDed;

constexpr int kWidth = 640, kHeight = 480, kRadius = 16, kShapes = 200, kFramesPerBatch = 60;

enum class Shape { kFilledCircle, kCircleOutline, kBox };

double FramesPerSecond(Shape shape) {
  std::vector<std::pair<int, int>> places;
  for (int i = 0; i < kShapes; ++i) {
    places.push_back({kRadius + (i * 37) % (kWidth - 2 * kRadius), kRadius + (i * 53) % (kHeight - 2 * kRadius)});
  }
  const uint32_t colour = MakeColorCode(240, 120, 30);
  const auto frame = [&] {
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_ClearDrawTarget(nullptr);
    Gfx_SetBlendMode(1, 200);
    for (const auto& [x, y] : places) {
      if (shape == Shape::kBox) {
        Gfx_DrawRect(x - kRadius, y - kRadius, x + kRadius + 1, y + kRadius + 1, colour, 1);
      } else {
        Gfx_DrawCircleShape(x, y, kRadius, colour, shape == Shape::kFilledCircle ? 1 : 0, 1);
      }
    }
    Gfx_SetBlendMode(0, 255);
    Gfx_Flip();
    PumpMessages();
  };
  return bench::BestFramesPerSecond(kFramesPerBatch, frame);
}

void Run(int kind, const char* renderer) {
  const std::string filled = std::string("filled circles 200 a frame on ") + renderer;
  const std::string outline = std::string("circle outlines 200 a frame on ") + renderer;
  if (!bench::StartRendererOrSay(kind, kWidth, kHeight, "shape bench", filled.c_str())) return;
  bench::PrintBesideAnchor(
      filled.c_str(), "boxes", [] { return FramesPerSecond(Shape::kFilledCircle); },
      [] { return FramesPerSecond(Shape::kBox); });
  bench::PrintBesideAnchor(
      outline.c_str(), "boxes", [] { return FramesPerSecond(Shape::kCircleOutline); },
      [] { return FramesPerSecond(Shape::kBox); });
  bench::EndLibraryHoldingGameMemory();
}

BENCHMARK_CASE("circles 200 a frame on d3d11", 0, 0) { Run(kBackendD3D11, "d3d11"); }
BENCHMARK_CASE("circles 200 a frame on d3d9", 0, 0) { Run(kBackendD3D9, "d3d9"); }

}  // namespace
