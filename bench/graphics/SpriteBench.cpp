// Frames per second of sprite drawing on each renderer: every frame clears a 640 x 480 screen in a
// window, draws N alpha-blended 32 x 32 sprites at spread-out places and flips. The library is
// started on the software renderer (the anchor), then on Direct3D 11, then on Direct3D 9, in the
// same run, and each renderer's figure is printed on a line of its own with its ratio to the
// software renderer's. The adding rows draw sprites added on Direct3D 11 or on Direct3D 9, against
// the same sprites alpha-blended there. A renderer that does not start prints that instead. Needs a
// display.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Bench.h"
#include "RendererStart.h"
#include "RiZovuVuruz.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdSystem.h"
#include "VdWindow.h"

namespace {

using namespace VaDed;

constexpr int kWidth = 640, kHeight = 480, kSprite = 32, kFramesPerBatch = 60;

int MakeSprite() {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(kSprite, kSprite, &image) != 0) return -1;
  for (int y = 0; y < kSprite; ++y) {
    for (int x = 0; x < kSprite; ++x) {
      const int dx = x * 2 - kSprite + 1, dy = y * 2 - kSprite + 1;
      const int inside = dx * dx + dy * dy < kSprite * kSprite;
      BaseImage_SetPixelRgba(&image, x, y, 40 + x * 6, 90 + y * 5, 200 - x * 3, inside ? 255 - y * 4 : 0);
    }
  }
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  BaseImage_Release(&image);
  return graph;
}

// The best frames per second of five batches of frames with `sprites` sprites each, drawn in
// blend mode `mode`.
double FramesPerSecond(int sprites, int mode = 1) {
  const int graph = MakeSprite();
  std::vector<std::pair<int, int>> places;
  for (int i = 0; i < sprites; ++i) places.push_back({(i * 37) % (kWidth - kSprite), (i * 53) % (kHeight - kSprite)});
  const auto frame = [&] {
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_ClearDrawTarget(nullptr);
    Gfx_SetBlendMode(mode, 255);
    for (const auto& [x, y] : places) Gfx_DrawGraphAt(x, y, graph, 1);
    Gfx_SetBlendMode(0, 255);
    Gfx_Flip();
    PumpMessages();
  };
  const double best = bench::BestFramesPerSecond(kFramesPerBatch, frame);
  Gfx_DeleteGraph(graph);
  return best;
}

// addingOn: that back end draws the sprites added too (an added sprite copies the rectangle under
// it and is drawn alone), on a row of its own against its alpha-blended figure.
void RunSprites(int sprites, int addingOn = -1) {
  struct Renderer {
    const char* name;
    int kind;
  };
  const Renderer renderers[] = {{"software", kBackendSoftware}, {"d3d11", kBackendD3D11}, {"d3d9", kBackendD3D9}};
  double anchor = 0;
  for (const Renderer& r : renderers) {
    const std::string name = "sprites " + std::to_string(sprites) + " a frame on " + r.name;
    if (bench::StartRenderer(r.kind, kWidth, kHeight, "sprite bench") != r.kind) {
      std::printf("%-50s did not start\n", name.c_str());
      std::fflush(stdout);
      continue;
    }
    const double fps = FramesPerSecond(sprites);
    if (r.kind == kBackendSoftware) anchor = fps;
    std::printf("%-50s %10.1f frames/s", name.c_str(), fps);
    if (r.kind != kBackendSoftware && anchor > 0) std::printf("   software %10.1f %6.2fx", anchor, fps / anchor);
    std::printf("\n");
    if (r.kind == addingOn) {
      const double added = FramesPerSecond(sprites, 2);
      const std::string row = "adding sprites " + std::to_string(sprites) + " a frame on " + r.name;
      std::printf("%-50s %10.1f frames/s   alpha-blended %10.1f %6.2fx\n", row.c_str(), added, fps,
                  fps > 0 ? added / fps : 0.0);
    }
    std::fflush(stdout);
  }
  bench::EndLibraryHoldingGameMemory();
}

BENCHMARK_CASE("sprites 1000 a frame", 0, 0) { RunSprites(1000); }
BENCHMARK_CASE("sprites 200 a frame, adding on d3d11", 0, 0) { RunSprites(200, kBackendD3D11); }
BENCHMARK_CASE("sprites 200 a frame, adding on d3d9", 0, 0) { RunSprites(200, kBackendD3D9); }
BENCHMARK_CASE("sprites 5000 a frame", 0, 0) { RunSprites(5000); }

}  // namespace
