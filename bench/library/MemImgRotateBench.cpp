// The rotated blit and the filled rectangle: a 640 x 480 source turned 0.3 rad at scale 1 into an
// 800 x 700 target (mode 0, mode 1 from an alpha source, mode 2), and full-screen fills in modes
// 0 and 1, in 32-bit and 16-bit targets. The "MB/s" column is megapixels per second of covered
// target pixels (a turn at scale 1 covers the source's 307,200 pixels, give or take its edge).
// The anchor beside them is memcpy of one 640 x 480 32-bit frame, the memory's limit.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Bench.h"
#include "VdMemImg.h"
#include "VdMemImgRotate.h"
#include "VdMemImgShape.h"

namespace {

using namespace VaDed;

constexpr int kW = 640, kH = 480, kTargetW = 800, kTargetH = 700;

struct Scene {
  MEMIMG src{}, srcAlpha{}, dst{}, screen{};
  explicit Scene(int colorType) {
    MemImgInit(&src, kW, kH, 0, colorType, 0, 0);
    MemImgInit(&srcAlpha, kW, kH, 0, colorType, 0, 1);
    MemImgInit(&dst, kTargetW, kTargetH, 0, colorType, 0, 0);
    MemImgInit(&screen, kW, kH, 0, colorType, 0, 0);
    std::mt19937 rng(7);
    for (MEMIMG* m : {&src, &srcAlpha, &dst, &screen}) {
      const size_t bytes = static_cast<size_t>(m->Base->Pitch) * m->Base->Height;
      for (size_t i = 0; i < bytes; ++i) m->Base->PixelBuffer[i] = static_cast<uint8_t>(rng());
    }
  }
};

Scene& SceneFor(int colorType) {
  static std::unique_ptr<Scene> scenes[2];
  if (!scenes[colorType]) scenes[colorType] = std::make_unique<Scene>(colorType);
  return *scenes[colorType];
}

void Prepare(int mode) {
  static const bool tables = [] { return MemImgInitTables() == 0; }();
  (void)tables;
  const PixelRect clip{0, 0, kTargetW, kTargetH};
  MemImgSetClipRect(&clip);
  MemImgSetBlendMode(mode, 160);
  MemImgSetBrightColor(0xFFFFFF);
}

void Rotate(int colorType, int mode, bool alpha) {
  Prepare(mode);
  Scene& s = SceneFor(colorType);
  MemImgBlitRotated(&s.dst, alpha ? &s.srcAlpha : &s.src, kTargetW / 2, kTargetH / 2, 0.3f, 1.0f, 1.0f, 0, 0, 0, nullptr);
  bench::Keep(s.dst.Pixels[0]);
}

void Fill(int colorType, int mode) {
  Prepare(mode);
  Scene& s = SceneFor(colorType);
  MemImgFillRect(&s.screen, nullptr, colorType == 1 ? 0x00C08040u : 0x8410u);
  bench::Keep(s.screen.Pixels[0]);
}

std::vector<uint32_t> FrameFrom(kW* kH), FrameTo(kW* kH);

struct Registrar {
  Registrar() {
    constexpr uint64_t kPixels = uint64_t{kW} * kH;
    new bench::Register("rotate anchor: memcpy of a 32-bit frame", 50, kPixels, [] {
      std::memcpy(FrameTo.data(), FrameFrom.data(), FrameFrom.size() * 4);
      bench::Keep(FrameTo[0]);
    });
    for (int colorType : {1, 0}) {
      const char* depth = colorType == 1 ? "32" : "16";
      char name[96];
      const struct {
        int mode;
        bool alpha;
        const char* what;
      } turns[] = {{0, false, "mode 0"}, {1, true, "mode 1 alpha source"}, {2, false, "mode 2"}};
      for (const auto& t : turns) {
        std::snprintf(name, sizeof(name), "rotate %s 0.3 rad %s", depth, t.what);
        new bench::Register(name, 20, kPixels, [=] { Rotate(colorType, t.mode, t.alpha); });
      }
      for (int mode : {0, 1}) {
        std::snprintf(name, sizeof(name), "rotate suite: fill %s full screen mode %d", depth, mode);
        new bench::Register(name, 50, kPixels, [=] { Fill(colorType, mode); });
      }
    }
  }
};

Registrar registrar;

}  // namespace
