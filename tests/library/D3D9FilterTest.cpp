// Graph filters as Direct3D 9 shader passes under the test display: each built code's pass read
// back and compared with the software kernel, the work graphs of a run, the shaders fetched by
// name, the draw settings after a run and the passes after a device restore.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Shader.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphFilter.h"
#include "VdGraphFilterD3D9.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdHandle.h"
#include "VdLight.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "SharedStart.h"
#include "WindowTestTurn.h"
#include "library/LevelFixture.h"
#include "library/LogCapture.h"
#include "library/MovieFramePlanes.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kSide = 16;
constexpr int kW = 64, kH = 48;

// Every channel varies, alpha included, with a few fully transparent and fully opaque pixels.
uint32_t Pattern(int x, int y) {
  const uint32_t r = (x * 16 + y * 3) & 0xFF, g = (y * 16 + x * 5) & 0xFF, b = (x * y * 7 + 40) & 0xFF;
  const uint32_t a = x == 0 ? 0 : y == 0 ? 255 : (x * 13 + y * 11) & 0xFF;
  return a << 24 | r << 16 | g << 8 | b;
}

int ImageGraph(int w, int h, const std::function<uint32_t(int, int)>& f) {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(w, h, &image) != 0) return -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch)[x] = f(x, y);
  GraphCreateParams params{};
  Gfx_InitGraphCreateParams(&params, 32, 1, 0);
  const int graph = Gfx_MakeGraphAsync(&params, w, h, 0, 0, 0, 0, nullptr);
  if (graph >= 0) {
    const PixelRect whole{0, 0, w, h};
    Gfx_BuildGraphFromImage(&whole, 0, 0, graph, &image, nullptr, 0, 0, 0, nullptr);
  }
  BaseImage_Release(&image);
  return graph;
}

int TargetGraph(int w, int h) {
  GraphCreateParams params{};
  Gfx_InitGraphCreateParams(&params, 32, 1, 0);
  params.drawable = 1;
  return Gfx_MakeGraphAsync(&params, w, h, 0, 0, 0, 0, nullptr);
}

// Luminance in blue, chroma in blue (U) and green (V): the planes of a movie frame.
uint32_t LumaPattern(int x, int y) { return 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 23) & 0xFF); }
uint32_t ChromaPattern(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(((x * 41 + 30) & 0xFF) << 8 | ((y * 59 + x * 7) & 0xFF));
}

struct Graphs {
  int source, dest, gradient, wideLuma, wideChroma, blend;
};

Graphs MakeGraphs() {
  return {ImageGraph(kSide, kSide, Pattern), TargetGraph(kSide, kSide),
          ImageGraph(32, 1, [](int x, int) { return Pattern(x % 16, x / 2 + 1) | 0x40000000u; }),
          ImageGraph(2 * kSide, kSide, LumaPattern), ImageGraph(kSide, kSide / 2, ChromaPattern),
          // Every blend pixel has some alpha, so that no mode leaves a pixel unwritten.
          ImageGraph(kSide, kSide,
                     [](int x, int y) { return (Pattern(y, x) & 0xFFFFFF) | (40u + x * 9 + y * 5) << 24; })};
}

// A blend run of the whole source with the blend graph at ratio 200.
int Blend(const Graphs& g, int code, int r = 0, int gr = 0, int b = 0, int a = 0) {
  return RunGraphFilter(1, g.source, g.blend, g.dest, 200, code, 0, 0, kSide, kSide, 0, 0, 0, 0, 0, 0, 0, 0, r, gr, b,
                        a);
}

struct FilterCase {
  const char* name;
  std::function<int(const Graphs&)> run;
};

const FilterCase kCases[] = {
    {"mono", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 0, 40, -60); }},
    {"mono without tint", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 0, 0, 0); }},
    {"blur 8", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 1, 8, 150); }},
    {"blur 16", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 1, 16, 400); }},
    {"blur 32", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 1, 32, 900); }},
    // A part that ends inside its work graph: the vertical pass reads the rows below it, which
    // must repeat its last row as the software blur's edge clamp does.
    {"blur of a part shorter than its work graph",
     [](const Graphs& g) { return ApplyGraphFilterRect(g.source, g.dest, 0, 0, kSide, kSide - 3, 0, 0, 1, 8, 150); }},
    {"down-scale 2", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 2, 2); }},
    {"down-scale 4", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 2, 4); }},
    {"down-scale 8", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 2, 8); }},
    // In place: the scaled image over the rest of the rectangle cleared to transparent black.
    {"down-scale 4 in place",
     [](const Graphs& g) {
       Gfx_BlitGraphToGraph(g.source, 0, 0, 0, 0, kSide, kSide, 0, 0, g.dest);
       return ApplyGraphFilter(g.dest, 2, 4);
     }},
    {"clip less with fill",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 3, 2, 100, 1, 0x00FF8040, 200); }},
    {"clip greater without fill", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 3, 5, 120, 0); }},
    {"clip greater premultiplied",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 21, 5, 90, 1, 0x00204060, 128); }},
    {"bright scale", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 4, 30, 220); }},
    {"bright scale inverted", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 4, 200, 100); }},
    {"bright scale premultiplied", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 22, 40, 180); }},
    {"hsb neutral", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 5, 0, 0, 0, 0); }},
    {"hsb hue shift, more saturation, darker",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 5, 0, 90, 120, -60); }},
    {"hsb hue shift, less saturation, brighter, premultiplied",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 23, 0, -150, -100, 40); }},
    {"hsb hue shift of a part, drawn elsewhere",
     [](const Graphs& g) { return ApplyGraphFilterRect(g.source, g.dest, 4, 3, 12, 11, 2, 6, 5, 0, 150, 60, 30); }},
    {"hsb locked hue", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 5, 1, 300, 60, -100); }},
    {"hsb locked hue premultiplied",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 23, 1, 45, 255, 100); }},
    {"levels", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 7, 20, 230, 150, 10, 240); }},
    {"levels premultiplied",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 25, 40, 200, 70, 30, 220); }},
    {"levels step", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 7, 200, 100, 100, 0, 255); }},
    {"gradient map", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 9, g.gradient, 0); }},
    {"gradient map reversed premultiplied",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 27, g.gradient, 1); }},
    {"invert", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 6); }},
    {"invert premultiplied", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 24); }},
    {"two colour",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 8, 100, 0x102030, 255, 0xE0D0C0, 128); }},
    {"two colour premultiplied",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 26, 60, 0x80FF00, 100, 0x0000FF, 200); }},
    {"replacement",
     [](const Graphs& g) {
       const uint32_t p = Pattern(3, 2);
       return ApplyGraphFilterTo(g.source, g.dest, 10, (p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24, 9, 8, 7, 6);
     }},
    {"replacement premultiplied",
     [](const Graphs& g) {
       const uint32_t p = Pattern(5, 5);
       return ApplyGraphFilterTo(g.source, g.dest, 28, (p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24, 90, 80, 70,
                                 160);
     }},
    {"yuv with a quarter-size chroma graph",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.wideLuma, g.dest, 14, g.wideChroma); }},
    {"yuv with alpha from the right half",
     [](const Graphs& g) {
       return ApplyGraphFilterRect(g.wideLuma, g.dest, 0, 0, kSide, kSide, 0, 0, 16, g.wideChroma);
     }},
    {"blend normal", [](const Graphs& g) { return Blend(g, 0); }},
    {"blend multiple", [](const Graphs& g) { return Blend(g, 2); }},
    {"blend difference", [](const Graphs& g) { return Blend(g, 3); }},
    {"blend add", [](const Graphs& g) { return Blend(g, 4); }},
    {"blend screen", [](const Graphs& g) { return Blend(g, 5); }},
    {"blend overlay", [](const Graphs& g) { return Blend(g, 6); }},
    {"blend dodge", [](const Graphs& g) { return Blend(g, 7); }},
    {"blend burn", [](const Graphs& g) { return Blend(g, 8); }},
    {"blend darken", [](const Graphs& g) { return Blend(g, 9); }},
    {"blend lighten", [](const Graphs& g) { return Blend(g, 10); }},
    {"blend soft light", [](const Graphs& g) { return Blend(g, 11); }},
    {"blend hard light", [](const Graphs& g) { return Blend(g, 12); }},
    {"blend exclusion", [](const Graphs& g) { return Blend(g, 13); }},
    {"blend normal with alpha", [](const Graphs& g) { return Blend(g, 14); }},
    {"blend add with alpha", [](const Graphs& g) { return Blend(g, 15); }},
    {"blend multiply alpha only", [](const Graphs& g) { return Blend(g, 16); }},
    {"blend normal premultiplied", [](const Graphs& g) { return Blend(g, 17); }},
    {"blend overlay premultiplied", [](const Graphs& g) { return Blend(g, 23); }},
    {"blend burn premultiplied", [](const Graphs& g) { return Blend(g, 25); }},
    {"blend normal with alpha premultiplied", [](const Graphs& g) { return Blend(g, 31); }},
    {"blend add with alpha premultiplied", [](const Graphs& g) { return Blend(g, 32); }},
    {"blend multiply alpha only premultiplied", [](const Graphs& g) { return Blend(g, 33); }},
    {"mix of source channels (prebuilt)", [](const Graphs& g) { return Blend(g, 1, 2, 1, 0, 3); }},
    {"mix of blend channels (swapped)", [](const Graphs& g) { return Blend(g, 1, 4, 5, 6, 7); }},
    {"mix of source colour and blend alpha", [](const Graphs& g) { return Blend(g, 1, 0, 1, 2, 7); }},
    {"mix of one blend channel and source alpha", [](const Graphs& g) { return Blend(g, 1, 5, 5, 5, 0); }},
    {"mix premultiplied", [](const Graphs& g) { return Blend(g, 18, 0, 0, 0, 5); }},
    {"mix generic", [](const Graphs& g) { return Blend(g, 1, 3, 3, 3, 7); }},
    {"mix generic crossed", [](const Graphs& g) { return Blend(g, 1, 6, 0, 4, 2); }},
    // One channel in all three colours with an alpha of the same image has no named shader: the
    // prebuilt set draws it.
    {"mix of one source channel and source alpha", [](const Graphs& g) { return Blend(g, 1, 0, 0, 0, 1); }},
    {"mix of one blend channel and blend alpha", [](const Graphs& g) { return Blend(g, 1, 5, 5, 5, 6); }},
    {"premultiply", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 11); }},
    {"from premultiplied", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 12); }},
};

// A graph's pixels as 0xAARRGGBB.
std::vector<uint32_t> Pixels(int graph) {
  BASEIMAGE image{};
  std::vector<uint32_t> out;
  if (ReadGraphToBaseImage(graph, &image, nullptr) != 0) return out;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * image.colorFormat.bytesPerPixel;
      uint32_t v = 0;
      std::memcpy(&v, p, image.colorFormat.bytesPerPixel);
      int r = 0, g = 0, b = 0, a = 0;
      ColorFormat_SplitPixel(&image.colorFormat, v, &r, &g, &b, &a);
      out.push_back(static_cast<uint32_t>(a) << 24 | r << 16 | g << 8 | b);
    }
  BaseImage_Release(&image);
  return out;
}

std::vector<std::vector<uint32_t>> SoftwareResults() {
  std::vector<std::vector<uint32_t>> results;
  if (Gfx_StartSoftwareForTesting(kW, kH, 32) != 0) return results;
  InitBaseImageModule();
  for (const FilterCase& c : kCases) {
    const Graphs g = MakeGraphs();
    c.run(g);
    results.push_back(Pixels(g.dest));
    Gfx_DeleteAllGraphs();
  }
  Gfx_EndSoftwareForTesting();
  return results;
}

// The first channel more than one away from the reference, described; empty when none is.
std::string Difference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& wanted) {
  if (got.size() != wanted.size()) return "size " + std::to_string(got.size()) + " for " + std::to_string(wanted.size());
  for (size_t p = 0; p < got.size(); ++p)
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(static_cast<int>((got[p] >> shift) & 255) - static_cast<int>((wanted[p] >> shift) & 255)) > 1) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel %d,%d is %08x, the software kernel gives %08x",
                      static_cast<int>(p % kSide), static_cast<int>(p / kSide), got[p], wanted[p]);
        return text;
      }
  return "";
}

class D3D9Filter : public ::testing::Test {
 protected:
  WindowTestTurn turn_;
  // The cases take over the start the case before kept (SharedStart.h); the software references
  // need the library ended, so a taken-over start reuses the ones its fresh start made.
  void SetUp() override {
    static std::vector<std::vector<uint32_t>> softwareReferences;
    const vdtest::StartSettings settings{kBackendD3D9, kW, kH, "d3d9-filter"};
    const std::string title = std::string("VdD3D9Filter") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (vdtest::SharedStart::TakeOver(settings, title.c_str())) {
      references_ = softwareReferences;
    } else {
      references_ = softwareReferences = SoftwareResults();
      Gfx_SetUseDirect3D11(0);
      EndLibrary();
      ASSERT_EQ(Gfx_SetNoHardware(1), 0);
      Gfx_SetGraphMode(kW, kH, 32, 60);
      WindowState.className[0] = 0;
      Win_SetTitle(title.c_str());
      ChangeWindowMode(1);
      ASSERT_EQ(InitLibrary(), 0);
      ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
      vdtest::SharedStart::Started(settings);
    }
    ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
    ASSERT_TRUE(Graphics_D3D9_FilterShadersUsable());
    Gfx_Flip();
    // The archive holds every filter's shader: the start turns the passes on.
    ASSERT_EQ(ShadersAvailable, 1);
  }
  void TearDown() override {
    if (vdtest::SharedStart::Finish(true, [] { Gfx_SetUseDirect3D11(1); })) EXPECT_EQ(ShadersAvailable, 0);
  }
  std::vector<std::vector<uint32_t>> references_;
};

TEST_F(D3D9Filter, EachPassMatchesTheSoftwareKernelWithinOnePerChannel) {
  ASSERT_EQ(references_.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Graphs g = MakeGraphs();
    ASSERT_GE(g.dest, 0);
    vdtest::LogCapture log;
    EXPECT_EQ(kCases[i].run(g), 0) << kCases[i].name;
    const std::string difference = Difference(Pixels(g.dest), references_[i]);
    EXPECT_EQ(difference, "") << kCases[i].name << "\n" << log.Text();
    Gfx_DeleteGraph(g.source);
    Gfx_DeleteGraph(g.dest);
    for (int graph : {g.gradient, g.wideLuma, g.wideChroma, g.blend}) Gfx_DeleteGraph(graph);
  }
}

// The scaling filters have no software form. A destination pixel (x, y) of W x H lies at
// ((x + 0.5) / W x tw - 0.5, ...) in texel centres of the source; the texels around it, clamped to
// the edges, are weighed on each axis by Catmull-Rom (4 taps) or Lanczos-3 (6 taps, normalised).
double CatmullRom(int tap, double t) {
  switch (tap) {
    case 0: return -0.5 * t + t * t - 0.5 * t * t * t;
    case 1: return 1.0 - 2.5 * t * t + 1.5 * t * t * t;
    case 2: return 0.5 * t + 2.0 * t * t - 1.5 * t * t * t;
    default: return -0.5 * t * t + 0.5 * t * t * t;
  }
}

double Lanczos3(double d) {
  const double x = std::max(std::abs(d), 1e-4 / 3.14159265358979) * 3.14159265358979;
  return std::sin(x) * std::sin(x / 3.0) / (x * x / 3.0);
}

uint32_t ScaledPixel(int x, int y, int w, int h, bool lanczos) {
  const int taps = lanczos ? 6 : 4, before = lanczos ? 2 : 1;
  const double sx = (x + 0.5) / w * kSide - 0.5, sy = (y + 0.5) / h * kSide - 0.5;
  const double fx = std::floor(sx), fy = std::floor(sy);
  double weightX[6], weightY[6];
  for (int k = 0; k < taps; ++k) {
    weightX[k] = lanczos ? Lanczos3(sx - fx + before - k) : CatmullRom(k, sx - fx);
    weightY[k] = lanczos ? Lanczos3(sy - fy + before - k) : CatmullRom(k, sy - fy);
  }
  double sum[4] = {}, total = 0.0;
  for (int j = 0; j < taps; ++j)
    for (int i = 0; i < taps; ++i) {
      const int tx = std::clamp(static_cast<int>(fx) + i - before, 0, kSide - 1);
      const int ty = std::clamp(static_cast<int>(fy) + j - before, 0, kSide - 1);
      const double weight = weightX[i] * weightY[j];
      for (int c = 0; c < 4; ++c) sum[c] += weight * ((Pattern(tx, ty) >> (8 * c)) & 255);
      total += weight;
    }
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const double v = lanczos ? sum[c] / total : sum[c];
    out |= static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255)) << (8 * c);
  }
  return out;
}

// Mix selectors name channels 0-15; one outside names no shader slot or channel letter, and the
// pass is refused before either is looked up: the destination keeps its pixels, nothing is logged.
TEST_F(D3D9Filter, MixSelectorsOutsideTheirRangeDrawNothing) {
  struct Case {
    const char* name;
    int r, g, b, a;
  };
  const Case cases[] = {
      {"equal colours of -1 with blend alpha", -1, -1, -1, 5},
      {"red of 16", 16, 0, 1, 2},
      {"alpha of -8", 0, 1, 2, -8},
      {"all of 1000", 1000, 1000, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Graphs g = MakeGraphs();
    const std::vector<uint32_t> before = Pixels(g.dest);
    vdtest::LogCapture log;
    Blend(g, 1, c.r, c.g, c.b, c.a);
    EXPECT_EQ(Pixels(g.dest), before);
    EXPECT_EQ(log.Text(), "");
    for (int graph : {g.source, g.dest, g.gradient, g.wideLuma, g.wideChroma, g.blend}) Gfx_DeleteGraph(graph);
  }
  // A selector of 15 is still the generic shader's.
  const Graphs g = MakeGraphs();
  const std::vector<uint32_t> before = Pixels(g.dest);
  EXPECT_EQ(Blend(g, 1, 0, 1, 2, 15), 0);
  EXPECT_NE(Pixels(g.dest), before);
}

TEST_F(D3D9Filter, ScalingFiltersWeighTheSourceTexelsAroundEachPixel) {
  constexpr int kBig = 32;
  const int source = ImageGraph(kSide, kSide, Pattern), dest = TargetGraph(kBig, kBig);
  ASSERT_GE(dest, 0);
  struct Size {
    int w, h;
  };
  for (int code : {17, 18})
    for (const Size size : {Size{24, 20}, Size{10, 12}, Size{kSide, kSide}}) {
      vdtest::LogCapture log;
      ASSERT_EQ(ApplyGraphFilterTo(source, dest, code, size.w, size.h), 0);
      const std::vector<uint32_t> got = Pixels(dest);
      ASSERT_EQ(got.size(), static_cast<size_t>(kBig * kBig));
      for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x) {
          const uint32_t wanted = ScaledPixel(x, y, size.w, size.h, code == 18), pixel = got[y * kBig + x];
          for (int shift = 0; shift < 32; shift += 8)
            ASSERT_LE(std::abs(static_cast<int>((pixel >> shift) & 255) - static_cast<int>((wanted >> shift) & 255)),
                      1)
                << code << " to " << size.w << "x" << size.h << " at " << x << "," << y << ": " << std::hex << pixel
                << " for " << wanted << "\n"
                << log.Text();
        }
    }
}

// Without a UV graph the source pixel carries its own chroma: Y in blue, U in green, V in red.
TEST_F(D3D9Filter, YuvWithoutAUvGraphTakesTheChromaFromTheSourcePixel) {
  const auto channel = [](int64_t sum) -> uint32_t { return sum < 0 ? 0 : sum > 8355840 ? 255 : static_cast<uint32_t>(sum >> 15); };
  const auto packed = [](int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>((x * 53 + y * 11) & 0xFF) << 16 |
           static_cast<uint32_t>((x * 29 + y * 71 + 40) & 0xFF) << 8 | static_cast<uint32_t>((x * 37 + y * 23) & 0xFF);
  };
  const Graphs g = MakeGraphs();
  const int wide = ImageGraph(2 * kSide, kSide, packed);
  for (int code : {13, 15}) {
    vdtest::LogCapture log;
    ASSERT_EQ(ApplyGraphFilterRect(wide, g.dest, 0, 0, kSide, kSide, 0, 0, code), 0);
    const std::vector<uint32_t> got = Pixels(g.dest);
    ASSERT_EQ(got.size(), static_cast<size_t>(kSide * kSide));
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const uint32_t p = packed(x, y), right = packed(x + kSide, y);
        const int64_t Y = p & 255, U = p >> 8 & 255, V = p >> 16 & 255;
        const uint32_t blue = channel(Y * 32768 + U * 58064 - 7432192);
        const uint32_t green = channel(Y * 32768 + 4437504 - U * 11272 - V * 23396);
        const uint32_t red = channel(Y * 32768 + V * 45940 - 5880320);
        const uint32_t alpha =
            code == 15 ? channel(static_cast<int64_t>(right & 255) * 32768 + (right >> 16 & 255) * 45940 - 5880320) : 255;
        ASSERT_EQ(got[y * kSide + x], alpha << 24 | red << 16 | green << 8 | blue)
            << code << " at " << x << "," << y << "\n" << log.Text();
      }
  }
}

// The levels pass takes its whole-step levels from the fractions it is given and meets the
// software kernel's integer levels exactly.
TEST_F(D3D9Filter, LevelsGiveTheKernelsIntegerLevels) {
  using vdtest::LevelFixture;
  const int source = ImageGraph(LevelFixture::kWidth, 1, [](int x, int) { return LevelFixture::Source(x); });
  vdtest::ExpectTheKernelsLevels(
      source, [] { return TargetGraph(LevelFixture::kWidth, 1); }, [](int graph) { return Pixels(graph); });
}

// The mono pass's second register holds the tint terms as the pass is given them, the green one
// with +0.34414 Cb (the shader takes the Cb term off again).
TEST_F(D3D9Filter, TheMonoPassGivesItsTintTermsAsWritten) {
  const Graphs g = MakeGraphs();
  ASSERT_EQ(ApplyGraphFilterTo(g.source, g.dest, 0, 50, 0), 0);
  float c1[4];
  std::memcpy(c1, Graphics_D3D9_ShaderConstantManager.values[3][1] + 16, sizeof c1);
  // Cr 0: red's term is 0; blue's is 1.772 cb, and green's +0.34414 cb of the same cb.
  const float cb = c1[2] / 1.772f;
  EXPECT_GT(cb, 0.0f);
  EXPECT_FLOAT_EQ(c1[0], 0.0f);
  EXPECT_NEAR(c1[1], 0.34414f * cb, 1e-6f);
}

// The blur's first register gives the texture size in x and y only: z and w keep what the
// filter's register held before, here a bright clip's threshold.
TEST_F(D3D9Filter, TheBlurKeepsTheLastTwoFloatsOfItsFirstRegister) {
  const Graphs g = MakeGraphs();
  ASSERT_EQ(ApplyGraphFilterTo(g.source, g.dest, 3, 5, 120, 0), 0);
  ASSERT_EQ(ApplyGraphFilterTo(g.source, g.dest, 1, 8, 150), 0);
  float c0[4];
  std::memcpy(c0, Graphics_D3D9_ShaderConstantManager.values[3][1], sizeof c0);
  EXPECT_GE(c0[0], static_cast<float>(kSide));
  EXPECT_EQ(c0[2], 120.0f / 255.0f);
  EXPECT_EQ(c0[3], 120.0f / 255.0f);
}

// A movie frame's planes convert in the YUV filter's full range: the device's pass meets the
// software kernel's pixels exactly. The bound is 0 because the pass is handed whole bytes and its
// sums (bytes times the 15-bit factors, the offsets folded in) are whole numbers below 2^24, which
// float arithmetic holds exactly; floor, the clamp to 0-255 and the shift by 15 then agree.
TEST_F(D3D9Filter, AMovieFrameConvertsInTheFiltersFullRange) {
  const vdtest::MovieFramePlanes planes;
  const int dest = TargetGraph(planes.kWidth, planes.kHeight);
  const int reference = TargetGraph(planes.kWidth, planes.kHeight);
  ASSERT_GE(dest, 0);
  ASSERT_GE(reference, 0);
  vdtest::LogCapture log;
  planes.Convert(dest);
  const std::vector<uint32_t> software = planes.KernelPicture(ImageGraph, reference, Pixels);
  ASSERT_EQ(software.size(), static_cast<size_t>(planes.kWidth * planes.kHeight));
  EXPECT_EQ(vdtest::LargestChannelDifference(Pixels(dest), software), 0) << log.Text();
}

// A multisampled draw target read by a pass while it is still the draw target gives what was
// drawn into it; a pass into a multisampled graph leaves its texture showing the result.
TEST_F(D3D9Filter, MultisampledGraphsAreResolvedAroundAPass) {
  GraphCreateParams params;
  Gfx_InitGraphCreateParams(&params, 32, 0, 0);
  params.drawable = 1;
  const int samples = Gfx_MakeGraphAsync(&params, kSide, kSide, 0, 0, 0, 0, nullptr);
  ASSERT_GT(samples, 0);
  OrigImage* orig = Gfx_FindGraphEntry(samples, 0)->origImage;
  Graphics_D3D9_ReleaseOrigTexture(orig);
  orig->multisampleCount = 4;
  ASSERT_EQ(Graphics_D3D9_CreateOrigTexture(orig), 0);
  if (Graphics_D3D9_TileMultisampleSurface(&orig->tiles[0]) == nullptr) GTEST_SKIP() << "no samples for the format";
  const Graphs g = MakeGraphs();

  ASSERT_EQ(Gfx_SetDrawTarget(samples), 0);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawRect(4, 4, 12, 12, MakeColorCode(255, 0, 0), 1);
  ASSERT_EQ(ApplyGraphFilterTo(samples, g.dest, 6), 0);
  std::vector<uint32_t> got = Pixels(g.dest);
  ASSERT_EQ(got.size(), static_cast<size_t>(kSide * kSide));
  EXPECT_EQ(got[8 * kSide + 8] & 0xFFFFFF, 0x00FFFFu) << "the inverted red drawn just before";
  EXPECT_EQ(got[1 * kSide + 1] & 0xFFFFFF, 0xFFFFFFu) << "the inverted clear colour";

  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  ASSERT_EQ(ApplyGraphFilterTo(g.source, samples, 6), 0);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendMode(0, 255);
  Gfx_DrawGraphAt(0, 0, samples, 0);
  for (const auto [x, y] : {std::pair{3, 5}, std::pair{10, 12}}) {
    const uint32_t wanted = ~Pattern(x, y) & 0xFFFFFF;
    EXPECT_EQ(Gfx_ReadPixel(x, y) & 0xFFFFFF, wanted) << "the pass's result at " << x << "," << y;
  }
}

// A uniform picture blurred stays uniform within the truncation of the weights, wherever its part
// is drawn: the second pass reads the first pass's result at the destination position, where that
// pass drew it, not at the part's corner, where its work graph holds nothing of it.
TEST_F(D3D9Filter, ASecondPassReadsWhereTheFirstPassDrew) {
  constexpr uint32_t kColour = 0xC8643296u;
  const int source = ImageGraph(kSide, kSide, [](int, int) { return kColour; });
  const int dest = TargetGraph(kSide, kSide);
  ASSERT_GE(source, 0);
  ASSERT_GE(dest, 0);
  ASSERT_EQ(ApplyGraphFilterRect(source, dest, 0, 0, 8, kSide, 5, 0, 1, 8, 150), 0);
  const std::vector<uint32_t> got = Pixels(dest);
  ASSERT_EQ(got.size(), static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 5; x < 13; ++x)
      for (int shift = 0; shift < 32; shift += 8) {
        const int value = (got[y * kSide + x] >> shift) & 255, wanted = (kColour >> shift) & 255;
        // Each of the two directions may lose 1 to the truncated weights.
        ASSERT_TRUE(value <= wanted && value >= wanted - 2) << x << "," << y << ": " << std::hex << got[y * kSide + x];
      }
}

TEST_F(D3D9Filter, WorkGraphsAreKeptPerSizeClassAndSlot) {
  EXPECT_EQ(Graphics_D3D9_Filter_SizeClass(1), 0);
  EXPECT_EQ(Graphics_D3D9_Filter_SizeClass(100), 7);
  EXPECT_EQ(Graphics_D3D9_Filter_SizeClass(131073), -1);
  EXPECT_EQ(Graphics_D3D9_Filter_GetWorkTarget(0, 8, 131073, 4, 0), -1);
  const int first = Graphics_D3D9_Filter_GetWorkTarget(0, 8, 100, 60, 1);
  ASSERT_GE(first, 0);
  int w = 0, h = 0;
  Gfx_GetGraphSize(first, &w, &h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 64);
  EXPECT_EQ(Graphics_D3D9_Filter_GetWorkTarget(0, 8, 120, 33, 1), first);
  EXPECT_NE(Graphics_D3D9_Filter_GetWorkTarget(0, 8, 120, 33, 0), first);
  Gfx_DeleteGraph(first);
  const int again = Graphics_D3D9_Filter_GetWorkTarget(0, 8, 100, 60, 1);
  EXPECT_GE(again, 0);
  EXPECT_TRUE(Gfx_IsGraphValid(again));
}

// A graph filtered onto itself draws into a work graph and is copied back at the end of the run;
// a part of a larger graph is copied out before its pass.
TEST_F(D3D9Filter, AGraphOntoItselfAndAPartOfAGraphGiveTheFilteredPixels) {
  const Graphs g = MakeGraphs();
  ASSERT_EQ(ApplyGraphFilter(g.source, 6), 0);
  std::vector<uint32_t> got = Pixels(g.source);
  ASSERT_EQ(got.size(), static_cast<size_t>(kSide * kSide));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) ASSERT_EQ(got[y * kSide + x], Pattern(x, y) ^ 0x00FFFFFFu) << x << "," << y;
  const int whole = ImageGraph(kSide, kSide, Pattern);
  const int part = Gfx_DeriveGraph(4, 3, 8, 8, whole);
  ASSERT_GE(part, 0);
  ASSERT_EQ(ApplyGraphFilterTo(part, g.dest, 6), 0);
  got = Pixels(g.dest);
  ASSERT_EQ(got.size(), static_cast<size_t>(kSide * kSide));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(got[y * kSide + x], Pattern(x + 4, y + 3) ^ 0x00FFFFFFu) << x << "," << y;
}

// A source held in several textures is first drawn into a work graph, one strip per texture
// tile at the tile's place, and the pass reads that copy.
TEST_F(D3D9Filter, ASourceOfSeveralTexturesIsDrawnIntoItsCopyTileByTile) {
  const Graphs g = MakeGraphs();
  int& limit = GraphicsState.defaults.maxTextureSize;
  const int saved = limit;
  limit = 8;
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgb8(kSide, kSide, &image), 0);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch)[x] = Pattern(x, y);
  const int tiled = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  BaseImage_Release(&image);
  limit = saved;
  ASSERT_GE(tiled, 0);
  ASSERT_EQ(Gfx_FindGraphEntry(tiled, 0)->drawTileCount, 4);
  FlushVertexBatch(0);
  const int calls = GraphicsState.DrawCallCount;
  ASSERT_EQ(ApplyGraphFilterTo(tiled, g.dest, 6), 0);
  EXPECT_EQ(GraphicsState.DrawCallCount - calls, 4 + 1) << "a strip per tile, then the pass";
  const std::vector<uint32_t> got = Pixels(g.dest);
  ASSERT_EQ(got.size(), static_cast<size_t>(kSide * kSide));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) ASSERT_EQ(got[y * kSide + x], Pattern(x, y) ^ 0x00FFFFFFu) << x << "," << y;
}

TEST_F(D3D9Filter, AMissingShaderIsLoggedAndADeletedOneEmptiesItsSlot) {
  vdtest::LogCapture log;
  EXPECT_EQ(Graphics_D3D9_Filter_FetchShader(kFilterSlotSsao, "NoSuchShader.pso"), -1);
  EXPECT_TRUE(log.Contains("フィルター用シェーダーの作成に失敗しました NoSuchShader.pso")) << log.Text();
  EXPECT_EQ(FilterShaderCache[kFilterSlotSsao], -1);
  const int mono = Graphics_D3D9_Filter_FetchShader(kFilterSlotMono, "Mono.pso");
  ASSERT_GE(mono, 0);
  EXPECT_EQ(Graphics_D3D9_Filter_FetchShader(kFilterSlotMono, "Mono.pso"), mono);
  DeleteHandle(mono);
  EXPECT_EQ(FilterShaderCache[kFilterSlotMono], -1);
}

// A filter whose shader the archive lacks logs it and draws nothing; the passes of every other
// filter still run on the device.
TEST_F(D3D9Filter, AShaderTheArchiveLacksCostsOnlyItsOwnFilter) {
  ArchiveRecord& archive = D3D9ShaderPacks.filterArchive;
  ASSERT_NE(archive.headerBlock, nullptr);
  int renamed = 0;
  for (const char* name : {"LANCZOS3.PSO", "Lanczos3.pso"}) {
    const size_t length = std::strlen(name);
    for (uint32_t at = 0; at + length <= archive.header.headerBlockSize; ++at)
      if (std::memcmp(archive.headerBlock + at, name, length) == 0) {
        archive.headerBlock[at + 7] = '9';
        ++renamed;
      }
  }
  ASSERT_GT(renamed, 0);
  ASSERT_EQ(Graphics_D3D9_CreateBaseShaders(), 1);
  EXPECT_EQ(ShadersAvailable, 1);
  const Graphs g = MakeGraphs();
  {
    vdtest::LogCapture log;
    EXPECT_EQ(ApplyGraphFilterTo(g.source, g.dest, 18, kSide, kSide), 0);
    EXPECT_TRUE(log.Contains("フィルター用シェーダーの作成に失敗しました Lanczos3.pso")) << log.Text();
  }
  ASSERT_EQ(ApplyGraphFilterTo(g.source, g.dest, 6), 0);
  EXPECT_GE(FilterShaderCache[kFilterSlotInvert], 0);
  const std::vector<uint32_t> got = Pixels(g.dest);
  ASSERT_EQ(got.size(), static_cast<size_t>(kSide * kSide));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) ASSERT_EQ(got[y * kSide + x], Pattern(x, y) ^ 0x00FFFFFFu) << x << "," << y;
}

// Binding the pass target ends the scene that was open on the screen: the pass opens it again and
// draws its quad inside it.
TEST_F(D3D9Filter, APassDrawsInsideTheSceneOfItsTarget) {
  const Graphs g = MakeGraphs();
  FilterWork work{};
  work.code = 6;
  work.passSource = g.source;
  work.passTarget = g.dest;
  work.right = kSide;
  work.bottom = kSide;
  work.divisor = 1;
  ASSERT_EQ(Graphics_D3D9_Filter_BeginRun(&work, nullptr), 0);
  ASSERT_EQ(D3D9Backend.sceneOpen, 1);
  EXPECT_EQ(Graphics_D3D9_Filter_Invert(&work, 0), 0);
  EXPECT_EQ(D3D9Backend.sceneOpen, 1);
  Graphics_D3D9_Filter_RestoreRunDrawState();
  const std::vector<uint32_t> got = Pixels(g.dest);
  ASSERT_EQ(got.size(), static_cast<size_t>(kSide * kSide));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) ASSERT_EQ(got[y * kSide + x], Pattern(x, y) ^ 0x00FFFFFFu) << x << "," << y;
}

// A run changes the front end's settings for its passes and puts every one back.
TEST_F(D3D9Filter, TheDrawSettingsAfterARunAreThoseBeforeIt) {
  const Graphs g = MakeGraphs();
  Gfx_SetBlendMode(1, 120);
  Gfx_SetDrawMode(0);
  Gfx_SetAlphaTest(3, 77);
  Gfx_SetFogEnable(1);
  Gfx_SetDrawPrepValue(1);
  Gfx_SetLightingEnable(1);
  IDirect3DSurface9* target = Graphics_D3D9_StateCache.renderTargets[0];
  IDirect3DSurface9* depthBefore = nullptr;
  ASSERT_EQ(D3D9Api_Device_GetDepthStencilSurface(&depthBefore), D3D_OK);
  ASSERT_EQ(ApplyGraphFilterTo(g.source, g.dest, 8, 100, 0x102030, 255, 0xE0D0C0, 128), 0);
  const GraphicsDrawSettings& d = GraphicsState.draw;
  EXPECT_EQ(d.blendMode, 1);
  EXPECT_EQ(d.blendParam, 120);
  EXPECT_EQ(d.drawMode, 0);
  EXPECT_EQ(d.alphaTestMode, 3);
  EXPECT_EQ(d.alphaTestRef, 77);
  EXPECT_EQ(d.fogEnable, 1);
  EXPECT_EQ(d.drawPrepValue, 1);
  EXPECT_EQ(Lights.lightingOff, 0);
  EXPECT_EQ(Graphics_D3D9_StateCache.renderTargets[0], target);
  IDirect3DSurface9* depthAfter = nullptr;
  ASSERT_EQ(D3D9Api_Device_GetDepthStencilSurface(&depthAfter), D3D_OK);
  EXPECT_EQ(depthAfter, depthBefore);
  // One reference each was taken here; the run's own was given back exactly once.
  depthAfter->Release();
  EXPECT_EQ(depthBefore->Release(), 1u);
}

// A restored device has lost its shader objects and work graphs: the passes make them again.
TEST_F(D3D9Filter, PassesRunAgainAfterADeviceRestore) {
  vdtest::SharedStart::EndAfterTheCase();
  {
    const Graphs g = MakeGraphs();
    ASSERT_EQ(ApplyGraphFilterTo(g.source, g.dest, 6), 0);
  }
  ASSERT_GE(FilterShaderCache[kFilterSlotInvert], 0);
  ASSERT_EQ(Gfx_RestoreGraphicsDevice(), 0);
  ASSERT_EQ(ShadersAvailable, 1);
  const Graphs g = MakeGraphs();
  ASSERT_EQ(ApplyGraphFilterTo(g.source, g.dest, 6), 0);
  const std::vector<uint32_t> got = Pixels(g.dest);
  ASSERT_EQ(got.size(), static_cast<size_t>(kSide * kSide));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) ASSERT_EQ(got[y * kSide + x], Pattern(x, y) ^ 0x00FFFFFFu) << x << "," << y;
}

}  // namespace
