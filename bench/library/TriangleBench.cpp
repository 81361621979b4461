// Software triangles: textured and flat quads (two triangles each) of 4 x 4, 16 x 16 and 64 x 64
// pixels and a slightly turned quad over the whole 640 x 480 screen, in blend modes 0 and 1, into
// 32-bit and 16-bit targets. Each line gives triangles and megapixels a second and the ratio to
// its yardstick, measured in the same run: pixman's triangle compositing with a solid source (SRC
// for mode 0, OVER at half alpha for mode 1) for flat quads, pixman's nearest-filter affine
// composite of the same turned quad for full-screen textured ones, and a frame's memcpy as the
// memory's limit. Without pixman the memcpy yardstick is the only one.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Bench.h"
#include "VdMemImg.h"
#include "VdMemImgTriangle.h"

#ifdef VD_BENCH_HAS_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace VaDed;

constexpr int kW = 640, kH = 480, kSource = 64;
// The full-screen quad: a parallelogram turned by about 1.5 degrees.
constexpr MemImgQuadPoint kTurned[4] = {{16, 0}, {640, 16}, {0, 464}, {624, 480}};
constexpr double kTurnedPixels = 624.0 * 464.0 + 16.0 * 16.0;

// Seconds a call of body takes, over at least a fifth of a second of calls.
double TimePerCall(const std::function<void()>& body) {
  body();
  int calls = 1;
  for (;;) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds >= 0.2) return seconds / calls;
    calls *= 2;
  }
}

struct Images {
  MEMIMG dst{}, small{}, full{};
  explicit Images(int colorType) {
    MemImgInit(&dst, kW, kH, 0, colorType, 0, 0);
    MemImgInit(&small, kSource, kSource, 0, colorType, 0, 0);
    MemImgInit(&full, kW, kH, 0, colorType, 0, 0);
    std::mt19937 rng(11);
    for (MEMIMG* m : {&dst, &small, &full}) {
      const size_t bytes = static_cast<size_t>(m->Base->Pitch) * m->Base->Height;
      for (size_t i = 0; i < bytes; ++i) m->Base->PixelBuffer[i] = static_cast<uint8_t>(rng());
    }
  }
  ~Images() {
    for (MEMIMG* m : {&dst, &small, &full}) MemImgRelease(m);
  }
};

// Top-left corners of the small quads of one round, spread over the screen.
std::vector<MemImgQuadPoint> Positions(int size) {
  std::vector<MemImgQuadPoint> out;
  const int count = size == 4 ? 4096 : size == 16 ? 1024 : 128;
  std::mt19937 rng(5);
  for (int i = 0; i < count; ++i)
    out.push_back({static_cast<int>(rng() % (kW - size)), static_cast<int>(rng() % (kH - size))});
  return out;
}

void Report(const std::string& name, double triangles, double pixels, double seconds, const char* anchorName,
            double anchorPixelsPerSecond) {
  const double mpx = pixels / seconds / 1e6;
  std::printf("%-44s %8.3f Mtri/s %9.1f Mpx/s", name.c_str(), triangles / seconds / 1e6, mpx);
  if (anchorPixelsPerSecond > 0)
    std::printf("   %5.2fx %s", mpx / (anchorPixelsPerSecond / 1e6), anchorName);
  std::printf("\n");
}

#ifdef VD_BENCH_HAS_PIXMAN
pixman_format_code_t PixmanFormat(int colorType) { return colorType == 0 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8; }

pixman_image_t* Wrap(MEMIMG& m, int colorType) {
  return pixman_image_create_bits(PixmanFormat(colorType), m.Width, m.Height, reinterpret_cast<uint32_t*>(m.Pixels),
                                  m.Base->Pitch);
}

pixman_point_fixed_t Fixed(int x, int y) { return {pixman_int_to_fixed(x), pixman_int_to_fixed(y)}; }

// Pixman's pixels a second for the same small quads as two solid triangles each. Each quad gets
// an image of its own box made beforehand: SRC is unbounded, and on the whole frame pixman would
// build and composite a frame-sized mask for every quad.
double PixmanFlat(Images& images, int colorType, int mode, int size) {
  const pixman_color_t color = mode == 0 ? pixman_color_t{0x4000, 0x8000, 0xC000, 0xFFFF}
                                         : pixman_color_t{0x2000, 0x4000, 0x6000, 0x8080};
  pixman_image_t* solid = pixman_image_create_solid_fill(&color);
  const pixman_op_t op = mode == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
  const std::vector<MemImgQuadPoint> at = Positions(size);
  const int bytes = colorType == 0 ? 2 : 4;
  std::vector<pixman_image_t*> boxes;
  for (const MemImgQuadPoint& p : at)
    boxes.push_back(pixman_image_create_bits(
        PixmanFormat(colorType), size + 1, size + 1,
        reinterpret_cast<uint32_t*>(images.dst.Pixels + p.y * images.dst.Base->Pitch + p.x * bytes),
        images.dst.Base->Pitch));
  const pixman_triangle_t tris[2] = {{Fixed(0, 0), Fixed(size, 0), Fixed(0, size)},
                                     {Fixed(size, 0), Fixed(0, size), Fixed(size, size)}};
  const double seconds = TimePerCall([&] {
    for (pixman_image_t* box : boxes) pixman_composite_triangles(op, solid, box, PIXMAN_a8, 0, 0, 0, 0, 2, tris);
  });
  for (pixman_image_t* box : boxes) pixman_image_unref(box);
  pixman_image_unref(solid);
  return static_cast<double>(at.size()) * size * size / seconds;
}

double PixmanFlatScreen(Images& images, int colorType, int mode) {
  pixman_image_t* dst = Wrap(images.dst, colorType);
  const pixman_color_t color = mode == 0 ? pixman_color_t{0x4000, 0x8000, 0xC000, 0xFFFF}
                                         : pixman_color_t{0x2000, 0x4000, 0x6000, 0x8080};
  pixman_image_t* solid = pixman_image_create_solid_fill(&color);
  const pixman_op_t op = mode == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
  const auto point = [](const MemImgQuadPoint& p) { return Fixed(p.x, p.y); };
  const pixman_triangle_t tris[2] = {{point(kTurned[0]), point(kTurned[1]), point(kTurned[2])},
                                     {point(kTurned[1]), point(kTurned[2]), point(kTurned[3])}};
  const double seconds = TimePerCall([&] { pixman_composite_triangles(op, solid, dst, PIXMAN_a8, 0, 0, 0, 0, 2, tris); });
  pixman_image_unref(solid);
  pixman_image_unref(dst);
  return kTurnedPixels / seconds;
}

// The turned full-screen source drawn by a nearest-filter affine transform over the whole frame;
// mode 1's half-weight blend is OVER through a solid half-alpha mask.
double PixmanAffine(Images& images, int colorType, int mode) {
  pixman_image_t* dst = Wrap(images.dst, colorType);
  pixman_image_t* src = Wrap(images.full, colorType);
  const pixman_color_t half{0, 0, 0, 0x8080};
  pixman_image_t* mask = mode == 0 ? nullptr : pixman_image_create_solid_fill(&half);
  // Destination to source: the inverse of (u, v) -> (16, 0) + u (624, 16) / 640 + v (-16, 464) / 480.
  pixman_f_transform_t forward, inverse;
  pixman_f_transform_init_identity(&forward);
  forward.m[0][0] = 624.0 / kW;
  forward.m[1][0] = 16.0 / kW;
  forward.m[0][1] = -16.0 / kH;
  forward.m[1][1] = 464.0 / kH;
  forward.m[0][2] = 16.0;
  pixman_f_transform_invert(&inverse, &forward);
  pixman_transform_t t;
  pixman_transform_from_pixman_f_transform(&t, &inverse);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  const pixman_op_t op = mode == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
  const double seconds =
      TimePerCall([&] { pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH); });
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  return static_cast<double>(kW) * kH / seconds;
}
#endif

void Run() {
  MemImgInitTables();
  const PixelRect clip{0, 0, kW, kH};
  MemImgSetClipRect(&clip);
  MemImgSetBrightColor(0xFFFFFF);
  for (int colorType : {1, 0}) {
    Images images(colorType);
    const int depth = colorType == 1 ? 32 : 16;
    const size_t frameBytes = static_cast<size_t>(images.dst.Base->Pitch) * kH;
    std::vector<uint8_t> copy(frameBytes);
    const double memcpySeconds = TimePerCall([&] {
      std::memcpy(copy.data(), images.full.Pixels, frameBytes);
      bench::Keep(copy[0]);
    });
    const double memcpyRate = static_cast<double>(kW) * kH / memcpySeconds;
    std::printf("triangles %d anchor: memcpy of a frame %9.1f Mpx/s\n", depth, memcpyRate / 1e6);

    for (int mode : {0, 1}) {
      MemImgSetBlendMode(mode, mode == 0 ? 255 : 128);
      const uint32_t flat = colorType == 1 ? 0x00406080u : 0x4A69u;
      for (bool textured : {false, true}) {
        for (int size : {4, 16, 64, 0}) {
          std::string name = "triangles " + std::to_string(depth) + " mode " + std::to_string(mode) +
                             (textured ? " textured " : " flat ") +
                             (size ? std::to_string(size) + "x" + std::to_string(size) : std::string("screen"));
          double seconds, pixels, triangles;
          if (size == 0) {
            seconds = TimePerCall([&] {
              if (textured) {
                MemImgDrawQuad(&images.dst, &images.full, kTurned, 0, nullptr);
              } else {
                const MemImgTriangleVertex a[3] = {{16, 0, 0, 0}, {640, 16, 0, 0}, {0, 464, 0, 0}};
                const MemImgTriangleVertex b[3] = {{640, 16, 0, 0}, {0, 464, 0, 0}, {624, 480, 0, 0}};
                MemImgRasterTriangle(&images.dst, nullptr, a, 0, nullptr, flat);
                MemImgRasterTriangle(&images.dst, nullptr, b, 0, nullptr, flat);
              }
            });
            pixels = kTurnedPixels;
            triangles = 2;
          } else {
            const std::vector<MemImgQuadPoint> at = Positions(size);
            seconds = TimePerCall([&] {
              for (const MemImgQuadPoint& p : at) {
                if (textured) {
                  const MemImgQuadPoint q[4] = {p, {p.x + size, p.y}, {p.x, p.y + size}, {p.x + size, p.y + size}};
                  MemImgDrawQuad(&images.dst, &images.small, q, 0, nullptr);
                } else {
                  const MemImgTriangleVertex a[3] = {{p.x, p.y, 0, 0}, {p.x + size, p.y, 0, 0}, {p.x, p.y + size, 0, 0}};
                  const MemImgTriangleVertex b[3] = {
                      {p.x + size, p.y, 0, 0}, {p.x, p.y + size, 0, 0}, {p.x + size, p.y + size, 0, 0}};
                  MemImgRasterTriangle(&images.dst, nullptr, a, 0, nullptr, flat);
                  MemImgRasterTriangle(&images.dst, nullptr, b, 0, nullptr, flat);
                }
              }
            });
            pixels = static_cast<double>(at.size()) * size * size;
            triangles = 2.0 * static_cast<double>(at.size());
          }
          bench::Keep(images.dst.Pixels[0]);
          double anchor = memcpyRate;
          const char* anchorName = "memcpy";
#ifdef VD_BENCH_HAS_PIXMAN
          if (!textured) {
            anchor = size ? PixmanFlat(images, colorType, mode, size) : PixmanFlatScreen(images, colorType, mode);
            anchorName = mode == 0 ? "pixman triangles SRC" : "pixman triangles OVER";
          } else if (size == 0) {
            anchor = PixmanAffine(images, colorType, mode);
            anchorName = mode == 0 ? "pixman affine nearest SRC" : "pixman affine nearest OVER, half mask";
          }
#endif
          Report(name, triangles, pixels, seconds, anchorName, anchor);
        }
      }
    }
  }
}

// Times and reports itself: the yardsticks run beside each case.
bench::Register registration("triangles", 0, 0, Run);

}  // namespace
