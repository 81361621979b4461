// Frames per second of a large graph held in several textures, drawn turned and zoomed, flipped,
// and on four corners, over a 640 x 480 screen on Direct3D 11 and on Direct3D 9: a 1024 x 768 graph in
// textures of at most 256 texels a side (twelve), each drawn as software mode's rows cut where
// their reads pass from one texture to the next. The anchor is the same graph in one texture drawn
// the same way on the same device in the same run. Needs a display.
#include <chrono>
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

constexpr int kWidth = 640, kHeight = 480, kGraphWidth = 1024, kGraphHeight = 768, kFramesPerBatch = 30;

int MakeGraph(int textureLimit) {
  BASEIMAGE image{};
  if (BaseImage_CreateXrgb8(kGraphWidth, kGraphHeight, &image) != 0) return -1;
  for (int y = 0; y < kGraphHeight; ++y)
    for (int x = 0; x < kGraphWidth; ++x) BaseImage_SetPixelRgba(&image, x, y, x & 255, y & 255, (x ^ y) & 255, 255);
  int& limit = GraphicsState.defaults.maxTextureSize;
  const int saved = limit;
  limit = textureLimit;
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  limit = saved;
  BaseImage_Release(&image);
  return graph;
}

enum class Way { Turned, Flipped, FourCorners };

// The best frames per second of the batches, each frame one draw of the graph turned by 30
// degrees and zoomed 1.5 about the screen's centre, mirrored or not, or on four corners that make
// a general quadrangle over most of the screen.
double FramesPerSecond(int graph, Way way) {
  const auto frame = [&] {
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_ClearDrawTarget(nullptr);
    if (way == Way::FourCorners) {
      Gfx_DrawGraphQuad(90, 30, 600, 70, 620, 460, 30, 420, graph, 0);
    } else {
      Gfx_DrawGraphRotatedF(kWidth / 2.0f, kHeight / 2.0f, 1.5, 0.5236, graph, 0, way == Way::Flipped ? 1 : 0, 0);
    }
    Gfx_Flip();
    PumpMessages();
  };
  return bench::BestFramesPerSecond(kFramesPerBatch, frame);
}

void Run(int kind, const char* renderer) {
  for (Way way : {Way::Turned, Way::Flipped, Way::FourCorners}) {
    const char* how = way == Way::Turned ? "turned" : way == Way::Flipped ? "flipped" : "on four corners";
    const std::string name = std::string("1024x768 in 12 textures, ") + how + " on " + renderer;
    if (!bench::StartRendererOrSay(kind, kWidth, kHeight, "several textures bench", name.c_str())) return;
    const int several = MakeGraph(256), one = MakeGraph(0);
    bench::PrintBesideAnchor(
        name.c_str(), "in one texture", [&] { return FramesPerSecond(several, way); },
        [&] { return FramesPerSecond(one, way); });
  }
  bench::EndLibraryHoldingGameMemory();
}

BENCHMARK_CASE("a graph in several textures on d3d11", 0, 0) { Run(kBackendD3D11, "d3d11"); }
BENCHMARK_CASE("a graph in several textures on d3d9", 0, 0) { Run(kBackendD3D9, "d3d9"); }

}  // namespace
