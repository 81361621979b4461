// A picture's whole load into a graph on Direct3D 11: Gfx_CreateGraphFromMemory of the 1024 x 1024
// RGBA PNG (reader list, decode, texture), beside the anchor: libpng's own decode of the same file
// and one copy of its pixels into a graph. Needs a display.
#include <chrono>
#include <cstdio>
#include <vector>

#include "Bench.h"
#include "PictureSamples.h"
#include "RendererStart.h"
#include "RiZovuVuruz.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdSystem.h"

namespace {

using namespace VaDed;
using Clock = std::chrono::steady_clock;

constexpr int kRoundsPerBatch = 10;

void LoadThroughTheLibrary() {
  const bench::Bytes& file = bench::Png(bench::PngKind::kRgba);
  const int graph = Gfx_CreateGraphFromMemory(file.data(), static_cast<int>(file.size()), nullptr, 0, 1, 0);
  bench::Keep(graph);
  Gfx_DeleteGraph(graph);
}

void LibpngAndOneCopy() {
  BASEIMAGE image{};
  BaseImage_CreateArgb8(bench::kSide, bench::kSide, &image);
  bench::Keep(bench::LibpngDecode(bench::PngKind::kRgba, static_cast<uint8_t*>(image.pixels)));
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 1, nullptr);
  bench::Keep(graph);
  Gfx_DeleteGraph(graph);
  BaseImage_Release(&image);
}

double BestSeconds(void (*load)(), double best) {
  const auto start = Clock::now();
  for (int i = 0; i < kRoundsPerBatch; ++i) load();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / kRoundsPerBatch;
  return seconds < best ? seconds : best;
}

BENCHMARK_CASE("graph from PNG memory 1024x1024 on d3d11", 0, 0) {
  const char* name = "graph from PNG memory 1024x1024 on d3d11";
  if (bench::StartRenderer(kBackendD3D11, 640, 480, "graph load bench") != kBackendD3D11) {
    std::printf("%-50s did not start\n", name);
    std::fflush(stdout);
    return;
  }
  LoadThroughTheLibrary();  // warm-up
  LibpngAndOneCopy();
  double mine = 1e300, theirs = 1e300;
  for (int batch = 0; batch < bench::kBatches; ++batch) {
    mine = BestSeconds(LoadThroughTheLibrary, mine);
    theirs = BestSeconds(LibpngAndOneCopy, theirs);
  }
  const double bytes = 4.0 * bench::kSide * bench::kSide;
  std::printf("%-50s %10.3f ms/round %10.1f MB/s   libpng and one copy into a graph %10.1f %6.2fx\n", name,
              mine * 1e3, bytes / mine / 1e6, bytes / theirs / 1e6, theirs / mine);
  std::fflush(stdout);
  bench::EndLibraryHoldingGameMemory();
}

}  // namespace
