// Software blits of a 640 x 480 image: every blend mode, into 16-bit and 32-bit destinations,
// plain and stretched (the stretched draws scale 640 x 480 up to 800 x 600, so they write 1.56
// times the pixels; the rate is counted in destination pixels). The "MB/s" column is megapixels
// per second.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Bench.h"
#include "VdMemImg.h"

namespace {

using namespace VaDed;

constexpr int kW = 640, kH = 480, kStretchW = 800, kStretchH = 600;

struct Scene {
  MEMIMG src{}, srcAlpha{}, srcPalette{}, dst{}, blend{};
  explicit Scene(int colorType) {
    MemImgInit(&src, kW, kH, 0, colorType, 0, 0);
    MemImgInit(&srcAlpha, kW, kH, 0, colorType, 0, 1);
    MemImgInit(&srcPalette, kW, kH, 0, colorType, 1, 0);
    MemImgInit(&dst, kStretchW, kStretchH, 0, colorType, 0, 0);
    MemImgInit(&blend, kW, kH, 0, 2, 0, 0);
    std::mt19937 rng(7);
    for (MEMIMG* m : {&src, &srcAlpha, &srcPalette, &dst, &blend}) {
      const size_t bytes = static_cast<size_t>(m->Base->Pitch) * m->Base->Height;
      for (size_t i = 0; i < bytes; ++i) m->Base->PixelBuffer[i] = static_cast<uint8_t>(rng());
    }
    // Alpha laid out like sprites: opaque and clear areas with soft edges between them.
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const int area = (x / 24 + y / 24) % 4;
        const uint8_t a = area == 0 || area == 2 ? 255 : area == 1 ? 0 : static_cast<uint8_t>(x * 11 + y);
        uint8_t* p = srcAlpha.Pixels + y * srcAlpha.Base->Pitch + x * 4;
        p[colorType == 0 ? 2 : 3] = a;
      }
    }
    uint8_t* palette = static_cast<uint8_t*>(srcPalette.Base->Palette);
    for (int i = 0; i < 1024; ++i) palette[i] = static_cast<uint8_t>(rng());
    if (colorType == 1)
      for (int i = 0; i < 256; ++i) palette[i * 4 + 3] = 0;
  }
};

Scene& SceneFor(int colorType) {
  static std::unique_ptr<Scene> scenes[2];
  if (!scenes[colorType]) scenes[colorType] = std::make_unique<Scene>(colorType);
  return *scenes[colorType];
}

struct Setup {
  Setup() {
    MemImgInitTables();
    MemImgSetBlendGraphTable(100, 60);
    const PixelRect clip{0, 0, kStretchW, kStretchH};
    MemImgSetClipRect(&clip);
  }
};

void Draw(int colorType, int mode, const char* source, bool stretched, bool white, bool key, bool blend) {
  static Setup setup;
  Scene& s = SceneFor(colorType);
  MemImgSetBlendMode(mode, 160);
  MemImgSetBrightColor(white ? 0xFFFFFF : 0xC08040);
  const MEMIMG* src = std::strcmp(source, "alpha") == 0 ? &s.srcAlpha : std::strcmp(source, "palette") == 0 ? &s.srcPalette : &s.src;
  const MEMIMG* b = blend ? &s.blend : nullptr;
  if (stretched) {
    MemImgBlitStretched(&s.dst, src, 0, 0, kStretchW, kStretchH, key, b);
  } else {
    MemImgBlit(&s.dst, src, 0, 0, key, b);
  }
  bench::Keep(s.dst.Pixels[0]);
}

struct Registrar {
  std::vector<std::string> names;
  Registrar() {
    const int modes[] = {0, 1, 2, 3, 4, 10, 11};
    const char* sources[] = {"direct", "alpha", "palette"};
    for (int colorType : {1, 0}) {
      for (bool stretched : {false, true}) {
        for (int mode : modes) {
          for (const char* source : sources) {
            Add(colorType, mode, source, stretched, true, false, false);
          }
          // The common variants of graph drawing besides the plain ones.
          Add(colorType, mode, "direct", stretched, true, true, false);
          Add(colorType, mode, "alpha", stretched, true, true, false);
          Add(colorType, mode, "alpha", stretched, false, true, false);
          Add(colorType, mode, "direct", stretched, true, false, true);
        }
      }
    }
  }
  void Add(int colorType, int mode, const char* source, bool stretched, bool white, bool key, bool blend) {
    char name[96];
    std::snprintf(name, sizeof(name), "memimg %s %s mode %d %s%s%s%s", colorType == 1 ? "32" : "16",
                  stretched ? "stretch" : "plain", mode, source, white ? "" : " bright", key ? " key" : "",
                  blend ? " blendimg" : "");
    const uint64_t pixels = stretched ? uint64_t(kStretchW) * kStretchH : uint64_t(kW) * kH;
    new bench::Register(name, 20, pixels, [=] { Draw(colorType, mode, source, stretched, white, key, blend); });
  }
};

Registrar registrar;

}  // namespace
