// Run-length BMPs that leave most of a large picture unwritten, loaded into a graph through
// Gfx_CreateGraphFromMemory on the software renderer, Direct3D 11 and Direct3D 9: the 17 KB file of
// 16384 x 16384 whose first code ends it, and a 1 KB RLE4 file of 32520 x 522 (the hostile fixtures'
// headers). Each is timed beside the anchor, one clear of a block of its 8-bit picture's size, in
// the same run, as is the load with the graph's first draw and a read of the screen after it (which
// waits for the device's work), and the tracked memory's peak during the load is printed. The
// first draw has an anchor of its own on the same device: a new draw-target graph of the picture's
// size, cleared once as it is made, drawn once and the screen read, so that it pays what a device
// charges for the first write of a texture that size (seconds for a gigabyte under a software
// device) and nothing of the file. Needs a display.
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "Bench.h"
#include "RendererStart.h"
#include "RunLengthBmp.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsMake.h"
#include "VdMemory.h"
#include "VdMemoryPeak.h"
#include "VdSystem.h"

namespace {

using namespace VaDed;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

double BestSeconds(const std::function<void()>& work, int rounds) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

void Row(const char* renderer, const char* name, const Bytes& file, int width, int height, int rounds) {
  const uint64_t pictureBytes = uint64_t(width) * uint64_t(height);
  size_t peak = 0;
  const double load = BestSeconds(
      [&] {
        TakeTrackedAllocPeak();
        const size_t live = GetTrackedAllocTotal();
        const int graph = Gfx_CreateGraphFromMemory(file.data(), static_cast<int>(file.size()), nullptr, 0, 1, 0);
        peak = std::max(peak, TakeTrackedAllocPeak() - live);
        bench::Keep(graph);
        Gfx_DeleteGraph(graph);
      },
      rounds);
  // A device may still be writing the texture when the load returns: drawing the graph once and
  // reading a pixel of the screen waits for it, as a game's first frame with the picture would.
  const double drawn = BestSeconds(
      [&] {
        const int graph = Gfx_CreateGraphFromMemory(file.data(), static_cast<int>(file.size()), nullptr, 0, 1, 0);
        Gfx_DrawGraphStretched(0, 0, 64, 64, graph, 0);
        bench::Keep(Gfx_ReadPixel(32, 32));
        Gfx_DeleteGraph(graph);
      },
      rounds);
  const double clear = BestSeconds(
      [&] {
        void* pixels = TrackedAllocZeroed(pictureBytes, "HostileGraphBench", __LINE__);
        bench::Keep(pixels);
        TrackedFree(pixels);
      },
      rounds);
  // Software mode has no device write to anchor: its graph is the picture's own memory.
  const bool device = GraphicsBackendKind != kBackendSoftware;
  const double made = !device ? 0 : BestSeconds(
      [&] {
        const int graph = Gfx_MakeScreenGraph(width, height, 0);
        Gfx_DrawGraphStretched(0, 0, 64, 64, graph, 0);
        bench::Keep(Gfx_ReadPixel(32, 32));
        Gfx_DeleteGraph(graph);
      },
      rounds);
  char deviceAnchor[128] = "";
  if (device)
    std::snprintf(deviceAnchor, sizeof deviceAnchor, "   new graph of its size cleared and drawn once %8.1f ms, beyond it %8.1f ms",
                  made * 1e3, (drawn - made) * 1e3);
  std::printf("graph from %-34s on %-8s %9.1f ms   one clear of its picture %8.1f ms   beyond it %8.1f ms   "
              "drawn once %8.1f ms, beyond %8.1f ms%s   tracked peak %5zu MiB (picture %llu MiB)\n",
              name, renderer, load * 1e3, clear * 1e3, (load - clear) * 1e3, drawn * 1e3, (drawn - clear) * 1e3,
              deviceAnchor, peak >> 20, static_cast<unsigned long long>(pictureBytes >> 20));
  std::fflush(stdout);
}

BENCHMARK_CASE("graph from hostile run-length BMPs", 0, 0) {
  const Bytes big = bench::EndedRunLengthBmp(16384, 16384, 8, 16384);
  const Bytes wide = bench::EndedRunLengthBmp(32520, 522, 4, 1100);
  for (int kind : {kBackendSoftware, kBackendD3D11, kBackendD3D9}) {
    const char* renderer = kind == kBackendSoftware ? "software" : kind == kBackendD3D11 ? "d3d11" : "d3d9";
    if (bench::StartRenderer(kind, 640, 480, "hostile graph bench") != kind) {
      std::printf("graph from hostile run-length BMPs on %s: did not start\n", renderer);
      continue;
    }
    Row(renderer, "RLE8 BMP 16384x16384 of 17 KB", big, 16384, 16384, 2);
    Row(renderer, "RLE4 BMP 32520x522 of 1 KB", wide, 32520, 522, 3);
    bench::EndLibraryHoldingGameMemory();
  }
}

}  // namespace
