// Software blits of a 640 x 480 image: every blend mode, into 16-bit and 32-bit destinations,
// plain and stretched (the stretched draws scale 640 x 480 up to 800 x 600, so they write 1.56
// times the pixels; the rate is counted in destination pixels). The "MB/s" column is megapixels
// per second. Beside the blits that have a counterpart in pixman, pixman's figure for the same
// operation and size: OVER of an alpha source for blend mode 1, ADD through a solid mask of the
// parameter for the additive mode (plain ADD for its full-weight rows), its nearest-neighbour
// scaled composite for the stretched blits.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Bench.h"
#include "VdMemImg.h"

#if defined(VD_BENCH_HAS_PIXMAN)
#include <pixman.h>
#endif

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

// Blits draw at parameter 160 unless they are the full-weight rows.
constexpr int kWeight = 160;

void Draw(int colorType, int mode, const char* source, bool stretched, bool white, bool key, bool blend, bool full) {
  static Setup setup;
  Scene& s = SceneFor(colorType);
  MemImgSetBlendMode(mode, full ? 255 : kWeight);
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

#if defined(VD_BENCH_HAS_PIXMAN)
// The same images in pixman's formats: a8r8g8b8 with the sprite-like alpha, an opaque x8r8g8b8
// or r5g6b5 source, and destinations of both depths.
struct PixmanScene {
  std::vector<uint32_t> alpha8888, direct8888, dst8888;
  std::vector<uint32_t> direct565, dst565;  // two r5g6b5 pixels a word
  pixman_image_t *srcAlpha, *srcDirect32, *srcDirect16, *dst32, *dst16;
  pixman_image_t* weight;  // a solid mask of the blits' parameter, for the weighted add
  PixmanScene()
      : alpha8888(kW * kH), direct8888(kW * kH), dst8888(kStretchW * kStretchH), direct565(kW * kH / 2),
        dst565(kStretchW * kStretchH / 2) {
    std::mt19937 rng(11);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const int area = (x / 24 + y / 24) % 4;
        const uint32_t a = area == 0 || area == 2 ? 255 : area == 1 ? 0 : (x * 11 + y) & 255;
        uint32_t premultiplied = a << 24;
        for (int shift = 0; shift < 24; shift += 8) premultiplied |= (rng() % (a + 1)) << shift;
        alpha8888[y * kW + x] = premultiplied;
        direct8888[y * kW + x] = rng();
      }
    }
    for (uint32_t& p : dst8888) p = rng();
    for (uint32_t& p : direct565) p = rng();
    for (uint32_t& p : dst565) p = rng();
    srcAlpha = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, alpha8888.data(), kW * 4);
    srcDirect32 = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, direct8888.data(), kW * 4);
    srcDirect16 = pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH, direct565.data(), kW * 2);
    dst32 = pixman_image_create_bits(PIXMAN_x8r8g8b8, kStretchW, kStretchH, dst8888.data(), kStretchW * 4);
    dst16 = pixman_image_create_bits(PIXMAN_r5g6b5, kStretchW, kStretchH, dst565.data(), kStretchW * 2);
    const uint16_t level = static_cast<uint16_t>(kWeight * 257);
    const pixman_color_t grey{level, level, level, level};
    weight = pixman_image_create_solid_fill(&grey);
  }
};

PixmanScene& Pixman() {
  static PixmanScene scene;
  return scene;
}

// One composite of a whole source, scaled to the stretched size when asked.
void PixmanDraw(pixman_op_t op, pixman_image_t* src, pixman_image_t* mask, pixman_image_t* dst, bool stretched) {
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  if (stretched) {
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kW) / kStretchW),
                                pixman_double_to_fixed(double(kH) / kStretchH));
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  pixman_image_set_transform(src, &t);
  const int w = stretched ? kStretchW : kW, h = stretched ? kStretchH : kH;
  pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, w, h);
  bench::Keep(*pixman_image_get_data(dst));
}

// The pixman operation that does a blit's work, and its anchor's name; none for blits pixman has
// no counterpart of.
// A colour key has no counterpart (an alpha source's key only skips what OVER leaves alone).
// The additive mode at parameter 160 adds the source scaled by 160/255: ADD through a solid mask
// of that level; at full weight plain ADD.
std::string PixmanAnchor(int colorType, int mode, const char* source, bool stretched, bool white, bool key, bool blend,
                         bool full) {
  const bool alpha = std::strcmp(source, "alpha") == 0, direct = std::strcmp(source, "direct") == 0;
  if (!white || blend || (key && !alpha)) return {};
  pixman_op_t op;
  pixman_image_t* src;
  pixman_image_t* mask = nullptr;
  const char* opName;
  const char* srcName;
  if (mode == 1 && alpha) {
    op = PIXMAN_OP_OVER, opName = "OVER", src = Pixman().srcAlpha, srcName = "8888";
  } else if (mode == 2 && direct) {
    op = PIXMAN_OP_ADD, opName = full ? "ADD" : "ADD IN 160";
    if (!full) mask = Pixman().weight;
    src = colorType == 1 ? Pixman().srcDirect32 : Pixman().srcDirect16, srcName = colorType == 1 ? "8888" : "0565";
  } else if (mode == 0 && direct && stretched) {
    op = PIXMAN_OP_SRC, opName = "SRC";
    src = colorType == 1 ? Pixman().srcDirect32 : Pixman().srcDirect16, srcName = colorType == 1 ? "8888" : "0565";
  } else {
    return {};
  }
  pixman_image_t* dst = colorType == 1 ? Pixman().dst32 : Pixman().dst16;
  char name[64];
  std::snprintf(name, sizeof(name), "pixman %s %s>%s%s", opName, srcName, colorType == 1 ? "x888" : "0565",
                stretched ? " nearest" : "");
  if (!bench::Anchors().count(name)) {
    const uint64_t pixels = stretched ? uint64_t(kStretchW) * kStretchH : uint64_t(kW) * kH;
    bench::RegisterAnchor(name, 20, pixels, [=] { PixmanDraw(op, src, mask, dst, stretched); });
  }
  return name;
}
#else
std::string PixmanAnchor(int, int, const char*, bool, bool, bool, bool, bool) { return {}; }
#endif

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
        // The alpha blend and the additive mode at full weight, which are plain OVER and ADD.
        Add(colorType, 1, "alpha", stretched, true, false, false, true);
        Add(colorType, 2, "direct", stretched, true, false, false, true);
      }
    }
  }
  void Add(int colorType, int mode, const char* source, bool stretched, bool white, bool key, bool blend,
           bool full = false) {
    char name[96];
    std::snprintf(name, sizeof(name), "memimg %s %s mode %d %s%s%s%s%s", colorType == 1 ? "32" : "16",
                  stretched ? "stretch" : "plain", mode, source, white ? "" : " bright", key ? " key" : "",
                  blend ? " blendimg" : "", full ? " full" : "");
    const uint64_t pixels = stretched ? uint64_t(kStretchW) * kStretchH : uint64_t(kW) * kH;
    new bench::Register(name, 20, pixels, [=] { Draw(colorType, mode, source, stretched, white, key, blend, full); },
                        PixmanAnchor(colorType, mode, source, stretched, white, key, blend, full));
  }
};

Registrar registrar;

}  // namespace
