// The rotated blit and the filled rectangle: a 640 x 480 source turned 0.3 rad at scale 1 into an
// 800 x 700 target (mode 0, mode 1 from an alpha source, mode 2), and full-screen fills in modes
// 0 and 1, in 32-bit and 16-bit targets. The "MB/s" column is megapixels per second of covered
// target pixels (a turn at scale 1 covers the source's 307,200 pixels, give or take its edge).
// The anchors beside them: memcpy of one 640 x 480 32-bit frame, the memory's limit, and where
// pixman is built (tools/setup.sh), its nearest-filter affine composite of the same turn (SRC for
// mode 0, OVER from the alpha source for mode 1) over the turn's bounding box, pixman_fill and a
// solid OVER composite for the fills, counted in the same pixels.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Bench.h"
#ifdef VD_BENCH_HAS_PIXMAN
#include <pixman.h>

#include <cmath>
#endif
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

#ifdef VD_BENCH_HAS_PIXMAN
pixman_image_t* Wrap(const MEMIMG& m, pixman_format_code_t format) {
  return pixman_image_create_bits(format, m.Width, m.Height, reinterpret_cast<uint32_t*>(m.Pixels), m.Base->Pitch);
}

// The same turn as the rotated blit: target pixel (x, y) shows source
// (c x + s y + tx, -s x + c y + ty) about the target's centre.
void PixmanRotate(int colorType, bool over) {
  Scene& s = SceneFor(colorType);
  const pixman_format_code_t dstFormat = colorType == 1 ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5;
  const pixman_format_code_t srcFormat = over ? PIXMAN_a8r8g8b8 : dstFormat;
  // The 16-bit alpha store is not pixman's layout; the 32-bit alpha source stands in for it.
  const MEMIMG& srcView = over ? SceneFor(1).srcAlpha : s.src;
  static pixman_image_t* images[2][2][2] = {};
  pixman_image_t*& src = images[colorType][over ? 1 : 0][0];
  pixman_image_t*& dst = images[colorType][over ? 1 : 0][1];
  const double a = 0.3, c = std::cos(a), sn = std::sin(a);
  const double cx = kTargetW / 2.0, cy = kTargetH / 2.0;
  if (!src) {
    src = Wrap(srcView, srcFormat);
    dst = Wrap(s.dst, dstFormat);
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(c);
    t.matrix[0][1] = pixman_double_to_fixed(sn);
    t.matrix[0][2] = pixman_double_to_fixed(kW / 2.0 - c * cx - sn * cy);
    t.matrix[1][0] = pixman_double_to_fixed(-sn);
    t.matrix[1][1] = pixman_double_to_fixed(c);
    t.matrix[1][2] = pixman_double_to_fixed(kH / 2.0 + sn * cx - c * cy);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  const int hw = static_cast<int>(std::ceil(kW / 2.0 * c + kH / 2.0 * sn));
  const int hh = static_cast<int>(std::ceil(kW / 2.0 * sn + kH / 2.0 * c));
  const int x0 = static_cast<int>(cx) - hw, y0 = static_cast<int>(cy) - hh;
  pixman_image_composite32(over ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, src, nullptr, dst, x0, y0, 0, 0, x0, y0, 2 * hw,
                           2 * hh);
  bench::Keep(s.dst.Pixels[0]);
}

void PixmanFill(int colorType, bool over) {
  Scene& s = SceneFor(colorType);
  if (!over) {
    pixman_fill(reinterpret_cast<uint32_t*>(s.screen.Pixels), s.screen.Base->Pitch / 4, colorType == 1 ? 32 : 16, 0,
                0, kW, kH, colorType == 1 ? 0x00C08040u : 0x8410u);
  } else {
    static pixman_image_t* images[2][2] = {};
    if (!images[colorType][0]) {
      const pixman_color_t color{0xC0C0, 0x8080, 0x4040, 0xA0A0};
      images[colorType][0] = pixman_image_create_solid_fill(&color);
      images[colorType][1] = Wrap(s.screen, colorType == 1 ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5);
    }
    pixman_image_composite32(PIXMAN_OP_OVER, images[colorType][0], nullptr, images[colorType][1], 0, 0, 0, 0, 0, 0, kW,
                             kH);
  }
  bench::Keep(s.screen.Pixels[0]);
}
#endif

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
#ifdef VD_BENCH_HAS_PIXMAN
        if (t.mode < 2) {
          std::snprintf(name, sizeof(name), "rotate %s 0.3 rad anchor: pixman %s", depth, t.mode == 0 ? "SRC" : "OVER");
          new bench::Register(name, 20, kPixels, [=] { PixmanRotate(colorType, t.mode == 1); });
        }
#endif
      }
      for (int mode : {0, 1}) {
        std::snprintf(name, sizeof(name), "rotate suite: fill %s full screen mode %d", depth, mode);
        new bench::Register(name, 50, kPixels, [=] { Fill(colorType, mode); });
#ifdef VD_BENCH_HAS_PIXMAN
        std::snprintf(name, sizeof(name), "rotate suite: fill %s anchor: pixman %s", depth,
                      mode == 0 ? "pixman_fill" : "solid OVER");
        new bench::Register(name, 50, kPixels, [=] { PixmanFill(colorType, mode == 1); });
#endif
      }
    }
  }
};

Registrar registrar;

}  // namespace
