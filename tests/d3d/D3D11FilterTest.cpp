// Graph filters as Direct3D 11 shader passes: each code's pass read back and compared with the
// software kernel, the work graphs of a run, the shaders fetched by name, the device state after a
// run, and the ambient occlusion of a scene with a depth buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11Platform.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphFilter.h"
#include "VdGraphFilterD3D11.h"
#include "VdGraphicsMake.h"
#include "VdGraphicsStart.h"
#include "VdHandle.h"
#include "VdMatrix.h"
#include "VdShader.h"
#include "library/LevelFixture.h"
#include "library/LogCapture.h"
#include "library/MovieFramePlanes.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kSide = 16;

// The pixels a case starts from: every channel varies, alpha included, with a few fully
// transparent and fully opaque pixels among them.
uint32_t Pattern(int x, int y) {
  const uint32_t r = (x * 16 + y * 3) & 0xFF, g = (y * 16 + x * 5) & 0xFF, b = (x * y * 7 + 40) & 0xFF;
  const uint32_t a = x == 0 ? 0 : y == 0 ? 255 : (x * 13 + y * 11) & 0xFF;
  return a << 24 | r << 16 | g << 8 | b;
}

// Luminance in blue, chroma in blue (U) and green (V): the planes of a movie frame.
uint32_t LumaPattern(int x, int y) { return 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 23) & 0xFF); }
uint32_t ChromaPattern(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(((x * 41 + 30) & 0xFF) << 8 | ((y * 59 + x * 7) & 0xFF));
}

// A frame with its chroma beside the luminance in each pixel: Y in blue, U in green, V in red;
// and the same chroma as a plane of its own (U in blue, V in green).
uint32_t PackedYuvPattern(int x, int y) { return LumaPattern(x, y) | (ChromaPattern(x, y) & 0xFFFF) << 8; }
uint32_t PackedChromaPattern(int x, int y) { return 0xFF000000u | (PackedYuvPattern(x, y) >> 8 & 0xFFFF); }

// Graphs the cases need, made by the graphics module of the moment.
struct Graphs {
  int source, dest, uv, wideLuma, wideChroma, gradient, blend, packed, packedChroma, packedWide, packedWideChroma;
};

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

Graphs MakeGraphs() {
  Graphs g{};
  g.source = ImageGraph(kSide, kSide, Pattern);
  g.dest = TargetGraph(kSide, kSide);
  g.uv = ImageGraph(kSide / 2, kSide / 2, ChromaPattern);
  g.wideLuma = ImageGraph(2 * kSide, kSide, LumaPattern);
  g.wideChroma = ImageGraph(kSide, kSide / 2, ChromaPattern);
  g.gradient = ImageGraph(32, 1, [](int x, int) { return Pattern(x % 16, x / 2 + 1) | 0x40000000u; });
  // Every blend pixel has some alpha, so that no mode leaves a pixel unwritten.
  g.blend = ImageGraph(kSide, kSide,
                       [](int x, int y) { return (Pattern(y, x) & 0xFFFFFF) | (40u + x * 9 + y * 5) << 24; });
  g.packed = ImageGraph(kSide, kSide, PackedYuvPattern);
  g.packedChroma = ImageGraph(kSide, kSide, PackedChromaPattern);
  g.packedWide = ImageGraph(2 * kSide, kSide, PackedYuvPattern);
  g.packedWideChroma = ImageGraph(2 * kSide, kSide, PackedChromaPattern);
  return g;
}

struct FilterCase {
  const char* name;
  std::function<int(const Graphs&)> run;
};

// A blend run of the whole source with the blend graph at ratio 200.
int Blend(const Graphs& g, int code, int r = 0, int gr = 0, int b = 0, int a = 0) {
  return RunGraphFilter(1, g.source, g.blend, g.dest, 200, code, 0, 0, kSide, kSide, 0, 0, 0, 0, 0, 0, 0, 0, r, gr, b,
                        a);
}

const FilterCase kCases[] = {
    {"mono", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 0, 40, -60); }},
    {"blur 8", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 1, 8, 150); }},
    {"blur 32", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 1, 32, 900); }},
    // A part that ends inside its work graph: the vertical pass reads the rows below it, which
    // must repeat its last row as the software blur's edge clamp does.
    {"blur of a part shorter than its work graph",
     [](const Graphs& g) { return ApplyGraphFilterRect(g.source, g.dest, 0, 0, kSide, kSide - 3, 0, 0, 1, 8, 150); }},
    {"down-scale 2", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 2, 2); }},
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
    {"bright scale", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 4, 0, 255); }},
    {"bright scale inverted", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 4, 200, 100); }},
    {"bright scale premultiplied", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 22, 60, 180); }},
    {"hsb neutral", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 5, 0, 0, 0, 0); }},
    {"hsb shift", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 5, 0, -130, 90, 40); }},
    {"hsb lock", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 5, 1, 200, -50, -30); }},
    {"hsb lock at 360", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 5, 1, 360, 0, 0); }},
    {"hsb premultiplied", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 23, 0, 180, 255, -100); }},
    {"hsb full brightness", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 5, 0, 0, 0, 255); }},
    {"invert", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 6); }},
    {"invert premultiplied", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 24); }},
    {"levels", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 7, 20, 230, 150, 10, 240); }},
    {"levels premultiplied",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 25, 40, 200, 70, 30, 220); }},
    {"levels step", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 7, 200, 100, 100, 0, 255); }},
    {"two colour",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 8, 100, 0x102030, 255, 0xE0D0C0, 128); }},
    {"two colour premultiplied",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 26, 60, 0x80FF00, 100, 0x0000FF, 200); }},
    {"gradient map", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 9, g.gradient, 0); }},
    {"gradient map reversed premultiplied",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 27, g.gradient, 1); }},
    {"replacement",
     [](const Graphs& g) {
       const uint32_t p = Pattern(3, 2);
       return ApplyGraphFilterTo(g.source, g.dest, 10, (p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24, 9, 8, 7, 6);
     }},
    {"premultiply", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 11); }},
    {"from premultiplied", [](const Graphs& g) { return ApplyGraphFilterTo(g.source, g.dest, 12); }},
    {"yuv with a quarter-size chroma graph",
     [](const Graphs& g) { return ApplyGraphFilterTo(g.wideLuma, g.dest, 14, g.wideChroma); }},
    {"yuv with alpha from the right half",
     [](const Graphs& g) {
       return ApplyGraphFilterRect(g.wideLuma, g.dest, 0, 0, kSide, kSide, 0, 0, 16, g.wideChroma);
     }},
    // The software kernel has no form without a chroma graph: its reference is the same frame
    // with the chroma moved into a full-size graph of its own.
    {"yuv with the chroma in the source",
     [](const Graphs& g) {
       return ShadersAvailable == 1 ? ApplyGraphFilterTo(g.packed, g.dest, 13)
                                    : ApplyGraphFilterTo(g.packed, g.dest, 14, g.packedChroma);
     }},
    {"yuv with the chroma in the source and alpha from the right half",
     [](const Graphs& g) {
       return ShadersAvailable == 1
                  ? ApplyGraphFilterRect(g.packedWide, g.dest, 0, 0, kSide, kSide, 0, 0, 15)
                  : ApplyGraphFilterRect(g.packedWide, g.dest, 0, 0, kSide, kSide, 0, 0, 16, g.packedWideChroma);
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
    // One channel in all three colours with an alpha of the same image has no named shader (its
    // alpha letter would lie outside the four): the generic one draws it.
    {"mix of one source channel and source alpha", [](const Graphs& g) { return Blend(g, 1, 0, 0, 0, 1); }},
    {"mix of one blend channel and blend alpha", [](const Graphs& g) { return Blend(g, 1, 5, 5, 5, 6); }},
};

// The destination's pixels after one case, as 0xAARRGGBB.
std::vector<uint32_t> Pixels(int graph) {
  BASEIMAGE image{};
  std::vector<uint32_t> out;
  if (ReadGraphToBaseImage(graph, &image, nullptr) != 0) return out;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      out.push_back(reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch)[x]);
  BaseImage_Release(&image);
  return out;
}

// The same from the graph's texture on Direct3D 11.
std::vector<uint32_t> TexturePixels(int graph) {
  std::vector<uint32_t> out;
  const GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (entry == nullptr || entry->drawTileCount < 1 || entry->drawTiles[0].tile == nullptr) return out;
  UINT tw = 0;
  const std::vector<uint8_t> bytes = vdtest::ReadGraphTexture(D3D11Tile(entry->drawTiles[0].tile)->texture, &tw);
  for (int y = 0; y < entry->height; ++y)
    for (int x = 0; x < entry->width; ++x) {
      const uint8_t* p = &bytes[(static_cast<size_t>(y) * tw + x) * 4];
      out.push_back(static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
    }
  return out;
}

std::vector<std::vector<uint32_t>> SoftwareResults() {
  std::vector<std::vector<uint32_t>> results;
  if (Gfx_StartSoftwareForTesting(64, 48, 32) != 0) return results;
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

class D3D11Filter : public vdtest::D3D11Window {
 protected:
  D3D11Filter() { ShareBackEnd(); }
  void SetUp() override {
    // The software references need the back end ended: a case taking over a kept one reuses those
    // its suite's fresh start made in this process, the same computation on the same input.
    static std::vector<std::vector<uint32_t>> lastReferences;
    if (!vdtest::KeptBackEnd::KeptForThisSuite()) lastReferences = SoftwareResults();
    references_ = lastReferences;
    D3D11Window::SetUp();
    vdtest::LogCapture log;
    ASSERT_EQ(StartBackEnd(), 0) << log.Text();
    ASSERT_EQ(GfxBackend_InitSettings(), 0);
    ASSERT_EQ(GfxBackend_AfterDeviceCreate(), 0);
    GraphicsState.started = 1;
    ASSERT_EQ(Gfx_RegisterGraphHandleTypes(), 0);
    InitBaseImageModule();
    GraphicsDrawSettings& d = GraphicsState.draw;
    d = {};
    d.brightRed = d.brightGreen = d.brightBlue = 255;
    d.blendParam = 255;
    d.alphaTestMode = -1;
    d.drawArea = {0, 0, kWidth, kHeight};
    GraphicsState.settingsChanged = 1;
    ASSERT_EQ(Graphics_D3D11_CreateSubBackBuffer(), 0);
    GfxBackend_InitSettings();
  }
  void TearDown() override {
    Gfx_DeleteAllGraphs();
    Gfx_UnregisterGraphHandleTypes();
    GraphicsState.started = 0;
    D3D11Window::TearDown();
  }
  std::vector<std::vector<uint32_t>> references_;
};

TEST_F(D3D11Filter, StartUpRaisesShadersAvailableAndTheEndLowersIt) {
  EXPECT_EQ(ShadersAvailable, 1);
  EXPECT_TRUE(Graphics_D3D11_FilterArchivePresent());
  int size = 0;
  EXPECT_NE(Graphics_D3D11_FindFilterShader("Gauss_16Pixel_PS.pso", &size), nullptr);
  EXPECT_GT(size, 0);
  EXPECT_EQ(Graphics_D3D11_FindFilterShader("Gauss_16Pixel_PS", &size), nullptr);
  EXPECT_NE(Graphics_D3D11_RgbaMixPrebuilt(294, &size), nullptr);
  Graphics_D3D11_ReleaseFilterPacks();
  EXPECT_EQ(ShadersAvailable, 0);
}

TEST_F(D3D11Filter, EachPassMatchesTheSoftwareKernelWithinOnePerChannel) {
  ASSERT_EQ(references_.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const FilterCase& c = kCases[i];
    const Graphs g = MakeGraphs();
    ASSERT_GE(g.dest, 0);
    vdtest::LogCapture log;
    EXPECT_EQ(c.run(g), 0) << c.name;
    const std::vector<uint32_t> got = TexturePixels(g.dest);
    ASSERT_EQ(got.size(), references_[i].size()) << c.name;
    int wrong = 0;
    for (size_t p = 0; p < got.size() && wrong < 4; ++p) {
      for (int shift = 0; shift < 32; shift += 8) {
        const int a = (got[p] >> shift) & 255, b = (references_[i][p] >> shift) & 255;
        if (std::abs(a - b) > 1) {
          ADD_FAILURE() << c.name << ": pixel " << p % kSide << "," << p / kSide << " is " << std::hex << got[p]
                        << ", the software kernel gives " << references_[i][p] << "\n" << log.Text();
          ++wrong;
          break;
        }
      }
    }
    Gfx_DeleteAllGraphs();
  }
}

// A device whose filter shaders could not be loaded filters through the software kernels, one
// pass each: the device's own two blur passes would blur the picture twice.
TEST_F(D3D11Filter, WithoutItsShadersARunTakesTheSoftwareKernelsOnce) {
  ASSERT_EQ(references_.size(), std::size(kCases));
  ShadersAvailable = 0;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const FilterCase& c = kCases[i];
    if (std::string(c.name).rfind("blur", 0) != 0 && std::string(c.name) != "invert") continue;
    const Graphs g = MakeGraphs();
    ASSERT_GE(g.dest, 0);
    EXPECT_EQ(c.run(g), 0) << c.name;
    EXPECT_EQ(TexturePixels(g.dest), references_[i]) << c.name;
    Gfx_DeleteAllGraphs();
  }
  ShadersAvailable = 1;
}

// The shader takes the brightness as the run passes it: beyond full brightening the integer
// model lifts black past 255 and saturates at white, where the software path, which keeps the
// brightness to its range, stops at 254.
TEST_F(D3D11Filter, TheHsbPassTakesTheBrightnessUnclamped) {
  const int black = ImageGraph(kSide, kSide, [](int, int) { return 0xFF000000u; });
  struct Case {
    int brightness;
    uint32_t expected;
  };
  for (const Case c : {Case{255, 0xFFFEFEFEu}, Case{510, 0xFFFFFFFFu}, Case{-510, 0xFF000000u}}) {
    SCOPED_TRACE(c.brightness);
    const int dest = TargetGraph(kSide, kSide);
    ASSERT_EQ(ApplyGraphFilterTo(black, dest, 5, 0, 0, 0, c.brightness), 0);
    const std::vector<uint32_t> got = TexturePixels(dest);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], c.expected) << std::hex << got[0];
    EXPECT_EQ(got[got.size() - 1], c.expected) << std::hex << got[got.size() - 1];
  }
}

// The levels pass takes its whole-step levels from the fractions it is given and meets the
// software kernel's integer levels exactly.
TEST_F(D3D11Filter, LevelsGiveTheKernelsIntegerLevels) {
  using vdtest::LevelFixture;
  const int source = ImageGraph(LevelFixture::kWidth, 1, [](int x, int) { return LevelFixture::Source(x); });
  vdtest::ExpectTheKernelsLevels(
      source, [] { return TargetGraph(LevelFixture::kWidth, 1); }, [](int graph) { return TexturePixels(graph); });
}

// A movie frame's planes convert in the YUV filter's full range: the device's pass meets the
// software kernel's pixels exactly. The bound is 0 because the pass is handed whole bytes and its
// sums (bytes times the 15-bit factors, the offsets folded in) are whole numbers below 2^24, which
// float arithmetic holds exactly; floor, the clamp to 0-255 and the shift by 15 then agree.
TEST_F(D3D11Filter, AMovieFrameConvertsInTheFiltersFullRange) {
  const vdtest::MovieFramePlanes planes;
  const int dest = TargetGraph(planes.kWidth, planes.kHeight);
  const int reference = TargetGraph(planes.kWidth, planes.kHeight);
  ASSERT_GE(dest, 0);
  ASSERT_GE(reference, 0);
  vdtest::LogCapture log;
  planes.Convert(dest);
  const std::vector<uint32_t> software = planes.KernelPicture(ImageGraph, reference, TexturePixels);
  ASSERT_EQ(software.size(), static_cast<size_t>(planes.kWidth * planes.kHeight));
  EXPECT_EQ(vdtest::LargestChannelDifference(TexturePixels(dest), software), 0) << log.Text();
}

// The software blur of a picture, computed here from the weights the run used: each direction
// with indices clamped to the picture, truncated to bytes after each.
std::vector<uint32_t> SoftwareBlur(const std::vector<uint32_t>& in, int w, int h) {
  const int n = 4;
  int weights[n];
  for (int j = 0; j < n; ++j) weights[j] = static_cast<int>(FilterGaussWeights.weights[j] * 65536.0f);
  const auto line = [&](auto at, auto put, int count) {
    for (int x = 0; x < count; ++x)
      for (int shift = 0; shift < 32; shift += 8) {
        const auto p = [&](int i) { return static_cast<int>(at(std::clamp(i, 0, count - 1)) >> shift & 255); };
        int acc = 0;
        for (int k = 1; k < n; ++k) acc += weights[k] * (p(x - 2 * k + 1) + p(x - 2 * k) + p(x + 2 * k - 1) + p(x + 2 * k));
        put(x, shift, static_cast<uint32_t>((p(x) * weights[0] + (acc >> 1)) >> 16));
      }
  };
  std::vector<uint32_t> middle(in.size()), out(in.size());
  for (int y = 0; y < h; ++y)
    line([&](int i) { return in[y * w + i]; },
         [&](int x, int shift, uint32_t v) { middle[y * w + x] = (middle[y * w + x] & ~(255u << shift)) | v << shift; }, w);
  for (int x = 0; x < w; ++x)
    line([&](int i) { return middle[i * w + x]; },
         [&](int y, int shift, uint32_t v) { out[y * w + x] = (out[y * w + x] & ~(255u << shift)) | v << shift; }, h);
  return out;
}

// The game's picture blur: the picture drawn into a screen graph with alpha (its colour-key
// pixel transparent), then blurred in place.
class D3D11PictureBlur : public vdtest::D3D11LibraryWindow {};

TEST_F(D3D11PictureBlur, MatchesTheSoftwareBlurWithinOne) {
  StartLibrary("VdD3D11PictureBlur", 640, 480);
  const auto picture = [](int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>((x * 4) & 255) << 16 | static_cast<uint32_t>((y * 5) & 255) << 8 |
           static_cast<uint32_t>(((x + y) * 3) & 255);
  };
  std::vector<uint32_t> in;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) in.push_back(picture(x, y));
  const int source = ImageGraph(64, 48, picture);
  const int dest = Gfx_MakeScreenGraph(64, 48, 1);
  ASSERT_GE(dest, 0);
  Gfx_SetDrawTarget(dest);
  Gfx_SetBlendMode(0, 255);
  Gfx_DrawGraphAt(0, 0, source, 1);
  Gfx_SetDrawTarget(-2);
  ASSERT_EQ(ApplyGraphFilter(dest, 1, 8, 200), 0);
  const std::vector<uint32_t> got = TexturePixels(dest), wanted = SoftwareBlur(in, 64, 48);
  ASSERT_EQ(got.size(), wanted.size());
  int wrong = 0;
  for (size_t p = 0; p < got.size() && wrong < 8; ++p)
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(static_cast<int>(got[p] >> shift & 255) - static_cast<int>(wanted[p] >> shift & 255)) > 1) {
        ADD_FAILURE() << "pixel " << p % 64 << "," << p / 64 << " is " << std::hex << got[p] << " for " << wanted[p];
        ++wrong;
        break;
      }
}

// A uniform picture blurred stays uniform within the truncation of the weights, wherever its part
// is drawn: the second pass reads the first pass's result at the destination position, where that
// pass drew it, not at the part's corner, where its work graph holds nothing of it.
TEST_F(D3D11Filter, ASecondPassReadsWhereTheFirstPassDrew) {
  constexpr uint32_t kColour = 0xC8643296u;
  const int source = ImageGraph(kSide, kSide, [](int, int) { return kColour; });
  const int dest = TargetGraph(kSide, kSide);
  ASSERT_GE(source, 0);
  ASSERT_GE(dest, 0);
  ASSERT_EQ(ApplyGraphFilterRect(source, dest, 0, 0, 8, kSide, 5, 0, 1, 8, 150), 0);
  const std::vector<uint32_t> got = TexturePixels(dest);
  ASSERT_EQ(got.size(), static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 5; x < 13; ++x)
      for (int shift = 0; shift < 32; shift += 8) {
        const int value = (got[y * kSide + x] >> shift) & 255, wanted = (kColour >> shift) & 255;
        // Each of the two directions may lose 1 to the truncated weights.
        ASSERT_TRUE(value <= wanted && value >= wanted - 2) << x << "," << y << ": " << std::hex << got[y * kSide + x];
      }
}

// A graph filtered onto itself draws into work slot 1 of its size class and copies back; the
// work graphs stay for the next run of the same class.
TEST_F(D3D11Filter, WorkGraphsAreKeptPerSizeClassAndSlot) {
  EXPECT_EQ(Graphics_D3D11_Filter_SizeClass(1), 0);
  EXPECT_EQ(Graphics_D3D11_Filter_SizeClass(100), 7);
  EXPECT_EQ(Graphics_D3D11_Filter_SizeClass(131072), 17);
  EXPECT_EQ(Graphics_D3D11_Filter_SizeClass(131073), -1);
  EXPECT_EQ(Graphics_D3D11_Filter_GetWorkTarget(0, 131073, 4, 0), -1);
  const int first = Graphics_D3D11_Filter_GetWorkTarget(0, 100, 60, 1);
  ASSERT_GE(first, 0);
  int w = 0, h = 0;
  Gfx_GetGraphSize(first, &w, &h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 64);
  EXPECT_EQ(Graphics_D3D11_Filter_GetWorkTarget(0, 120, 33, 1), first);
  EXPECT_NE(Graphics_D3D11_Filter_GetWorkTarget(0, 120, 33, 0), first);
  // Deleting it empties the entry: the next request makes a new one.
  Gfx_DeleteGraph(first);
  const int again = Graphics_D3D11_Filter_GetWorkTarget(0, 100, 60, 1);
  EXPECT_GE(again, 0);
  EXPECT_TRUE(Gfx_IsGraphValid(again));
}

// A filter of a graph onto itself cannot read and draw the same texture: the pass draws into work
// slot 1 of the graph's size class, from which the end of the run copies it back.
TEST_F(D3D11Filter, AGraphFilteredOntoItselfDrawsIntoWorkSlotOne) {
  const Graphs g = MakeGraphs();
  ASSERT_EQ(ApplyGraphFilter(g.source, 6), 0);
  const int work = Graphics_D3D11_Filter_GetWorkTarget(0, kSide, kSide, 1);
  ASSERT_GE(work, 0);
  const std::vector<uint32_t> drawn = TexturePixels(work);
  ASSERT_EQ(drawn.size(), static_cast<size_t>(kSide * kSide));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      ASSERT_EQ(drawn[y * kSide + x], Pattern(x, y) ^ 0x00FFFFFFu) << x << "," << y;
  // A blur onto a different drawable graph goes through work slot 0 and ends in the destination.
  ASSERT_EQ(ApplyGraphFilterTo(g.source, g.dest, 1, 8, 0), 0);
  EXPECT_EQ(TexturePixels(g.dest), TexturePixels(g.source));
}

// The scaling filters have no software form: at the same size they reproduce the source, and a
// uniform source scaled up stays uniform.
TEST_F(D3D11Filter, ScalingFiltersKeepTheSourceAtItsSizeAndAUniformOneUniform) {
  const Graphs g = MakeGraphs();
  const int flat = ImageGraph(kSide, kSide, [](int, int) { return 0xC0306090u; });
  const int big = TargetGraph(2 * kSide, 2 * kSide);
  for (int code : {17, 18}) {
    ASSERT_EQ(ApplyGraphFilterTo(g.source, g.dest, code, kSide, kSide), 0);
    const std::vector<uint32_t> same = TexturePixels(g.dest);
    ASSERT_EQ(same.size(), static_cast<size_t>(kSide * kSide));
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        for (int shift = 0; shift < 32; shift += 8)
          ASSERT_LE(std::abs(static_cast<int>((same[y * kSide + x] >> shift) & 255) -
                             static_cast<int>((Pattern(x, y) >> shift) & 255)),
                    1)
              << code << ": " << x << "," << y;
    ASSERT_EQ(ApplyGraphFilterTo(flat, big, code, 2 * kSide, 2 * kSide), 0);
    for (uint32_t p : TexturePixels(big))
      for (int shift = 0; shift < 32; shift += 8)
        ASSERT_LE(std::abs(static_cast<int>((p >> shift) & 255) - static_cast<int>((0xC0306090u >> shift) & 255)), 1)
            << code;
  }
}

// A graph that is part of a larger image is first copied whole into a work graph, whose
// coordinates are then the graph's own.
TEST_F(D3D11Filter, APartOfAGraphIsCopiedOutBeforeItsPass) {
  const Graphs g = MakeGraphs();
  const int part = Gfx_DeriveGraph(4, 3, 8, 8, g.source);
  ASSERT_GE(part, 0);
  ASSERT_EQ(ApplyGraphFilterTo(part, g.dest, 6), 0);
  const std::vector<uint32_t> drawn = TexturePixels(g.dest);
  ASSERT_EQ(drawn.size(), static_cast<size_t>(kSide * kSide));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(drawn[y * kSide + x], Pattern(x + 4, y + 3) ^ 0x00FFFFFFu) << x << "," << y;
  EXPECT_EQ(drawn[8], 0u);
}

// A part of a larger image down-scaled onto itself is read from a copy: the clear of its
// rectangle still goes into the part, so the scaled image ends over transparent black there
// while the image around the part keeps its pixels.
TEST_F(D3D11Filter, APartDownScaledOntoItselfEndsOverItsClearedRectangle) {
  const Graphs g = MakeGraphs();
  ASSERT_EQ(Gfx_BlitGraphToGraph(g.source, 0, 0, 0, 0, kSide, kSide, 0, 0, g.dest), 0);
  const int part = Gfx_DeriveGraph(4, 4, 8, 8, g.dest);
  ASSERT_GE(part, 0);
  ASSERT_EQ(ApplyGraphFilter(part, 2, 2), 0);
  const std::vector<uint32_t> drawn = TexturePixels(g.dest);
  ASSERT_EQ(drawn.size(), static_cast<size_t>(kSide * kSide));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool inPart = x >= 4 && x < 12 && y >= 4 && y < 12, inResult = x >= 4 && x < 8 && y >= 4 && y < 8;
      if (!inPart)
        ASSERT_EQ(drawn[y * kSide + x], Pattern(x, y)) << x << "," << y;
      else if (!inResult)
        ASSERT_EQ(drawn[y * kSide + x], 0u) << x << "," << y;
    }
}

TEST_F(D3D11Filter, AMissingShaderIsLoggedAndTheRunGoesOn) {
  vdtest::LogCapture log;
  EXPECT_EQ(Graphics_D3D11_Filter_FetchShader(kFilterSlotSsao, "NoSuchShader.pso"), -1);
  EXPECT_TRUE(log.Contains("フィルター用シェーダーの作成に失敗しました NoSuchShader.pso")) << log.Text();
  EXPECT_EQ(FilterShaderCache[kFilterSlotSsao], -1);
  const int mono = Graphics_D3D11_Filter_FetchShader(kFilterSlotMono, "Mono.pso");
  ASSERT_GE(mono, 0);
  EXPECT_EQ(Graphics_D3D11_Filter_FetchShader(kFilterSlotMono, "Mono.pso"), mono);
  // A deleted shader handle empties its slot.
  DeleteHandle(mono);
  EXPECT_EQ(FilterShaderCache[kFilterSlotMono], -1);
}

// Without the filter packs, an RGBA mix whose shader is a prebuilt one draws nothing and still
// answers 0 (its pass refuses for want of a shader); one whose named or generic shader cannot be
// loaded answers -1.
TEST_F(D3D11Filter, AnRgbaMixWithoutItsPrebuiltSetDrawsNothingAndAnswersZero) {
  struct Case {
    const char* name;
    int selectors[4];
    FilterRgbaMixChoice::Kind kind;
    int result;
  };
  const Case cases[] = {
      {"prebuilt", {2, 1, 0, 3}, FilterRgbaMixChoice::kPrebuilt, 0},
      {"named", {0, 1, 2, 4}, FilterRgbaMixChoice::kNamed, -1},
      {"generic", {8, 1, 2, 3}, FilterRgbaMixChoice::kGeneric, -1},
  };
  Graphics_D3D11_ReleaseFilterPacks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int* s = c.selectors;
    const FilterRgbaMixChoice choice = FilterRgbaMixChoose(s[0], s[1], s[2], s[3], 0);
    ASSERT_EQ(choice.kind, c.kind);
    // Nothing made before the packs went may answer for them.
    if (c.kind == FilterRgbaMixChoice::kPrebuilt) FilterShaderCache[kFilterSlotMixPrebuilt + choice.slot] = -1;
    if (c.kind == FilterRgbaMixChoice::kNamed) FilterShaderCache[choice.slot] = -1;
    if (c.kind == FilterRgbaMixChoice::kGeneric) FilterShaderCache[kFilterSlotMixGeneric] = -1;
    const Graphs g = MakeGraphs();
    ASSERT_GE(g.dest, 0);
    const std::vector<uint32_t> before = TexturePixels(g.dest);
    FilterWork work{};
    work.passSource = g.source;
    work.passTarget = g.dest;
    work.blendGraph = g.blend;
    work.blendFlag = 1;
    work.right = work.bottom = kSide;
    EXPECT_EQ(Graphics_D3D11_Filter_RgbaMix(&work, s[0], s[1], s[2], s[3], 0), c.result);
    EXPECT_EQ(TexturePixels(g.dest), before);
    Gfx_DeleteAllGraphs();
  }
}

// The mono pass's second register holds the tint terms as the pass is given them, the green one
// with +0.34414 Cb (the shader takes the Cb term off again), and the pixels still meet the
// software kernel's.
TEST_F(D3D11Filter, TheMonoPassGivesItsTintTermsAsWritten) {
  const Graphs g = MakeGraphs();
  ASSERT_EQ(ApplyGraphFilterTo(g.source, g.dest, 0, 50, 0), 0);
  float c1[4];
  std::memcpy(c1, Graphics_D3D11_FilterConstantBuffer->shadow + 16, sizeof c1);
  // Cr 0: red's term is 0; blue's is 1.772 cb, and green's +0.34414 cb of the same cb.
  const float cb = c1[2] / 1.772f;
  EXPECT_GT(cb, 0.0f);
  EXPECT_FLOAT_EQ(c1[0], 0.0f);
  EXPECT_NEAR(c1[1], 0.34414f * cb, 1e-6f);
}

// A filling clip pass given no colour leaves the fill register as the pass before left it: the
// clipped pixels take that colour.
TEST_F(D3D11Filter, AFillWithoutAColourKeepsTheLastFillColour) {
  const Graphs g = MakeGraphs();
  ASSERT_GE(g.dest, 0);
  FilterWork work{};
  work.passSource = g.source;
  work.passTarget = g.dest;
  work.right = work.bottom = kSide;
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  // Every pixel is below full brightness, so all of them are clipped and filled.
  ASSERT_EQ(Graphics_D3D11_Filter_BrightClip(&work, 2, 1.0f, 1, red, 0), 0);
  ASSERT_EQ(Graphics_D3D11_Filter_BrightClip(&work, 2, 1.0f, 1, nullptr, 0), 0);
  float c2[4];
  std::memcpy(c2, Graphics_D3D11_FilterConstantBuffer->shadow + 32, sizeof c2);
  EXPECT_EQ(std::vector<float>(c2, c2 + 4), std::vector<float>(red, red + 4));
  for (const uint32_t pixel : TexturePixels(g.dest)) ASSERT_EQ(pixel, 0xFFFF0000u);
}

// The transfer puts back every state the cache holds: a graph drawn after a run lands exactly as
// it did before it.
TEST_F(D3D11Filter, ASpriteDrawnAfterARunIsUnchanged) {
  const Graphs g = MakeGraphs();
  GraphEntry* sprite = Gfx_FindGraphEntry(g.source, 0);
  ASSERT_NE(sprite, nullptr);
  const FLOAT black[4] = {0, 0, 0, 0};
  const auto drawAndRead = [&] {
    D3D11Api_Context_ClearRenderTargetView(D3D11SubBackBufferState.targetView, black);
    EXPECT_EQ(GfxBackend_DrawGraph(5, 7, 5.0f, 7.0f, sprite, nullptr, 1, 1), 0);
    FlushVertexBatch(0);
    return vdtest::ReadTexture(D3D11SubBackBufferState.texture);
  };
  const std::vector<uint8_t> before = drawAndRead();
  ASSERT_EQ(ApplyGraphFilterTo(g.source, g.dest, 1, 16, 300), 0);
  ASSERT_EQ(ApplyGraphFilter(g.dest, 6), 0);
  EXPECT_EQ(drawAndRead(), before);
}

// The occlusion kernel: vector i has the length 0.1 + 0.9 (i / 64)^2, points away from the surface
// and has w 1; four vectors are fixed.
TEST(D3D11SsaoSamples, EveryVectorHasTheLengthOfItsPlaceAndPointsOutOfTheSurface) {
  const float* table = Graphics_D3D11_Filter_SsaoSampleTable();
  for (int i = 0; i < 64; ++i) {
    const float* v = table + 4 * i;
    const double t = i / 64.0;
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.1 + 0.9 * t * t, 2e-5) << i;
    EXPECT_GE(v[2], 0.0f) << i;
    EXPECT_EQ(v[3], 1.0f) << i;
  }
  const struct {
    int index;
    float x, y, z;
  } fixed[] = {{0, -0.079099f, 0.057714f, 0.020306f},
               {1, -0.026312f, 0.096703f, 0.000505f},
               {2, 0.071966f, -0.070681f, 0.001288f},
               {63, -0.230385f, 0.924516f, 0.19277f}};
  for (const auto& f : fixed) {
    EXPECT_EQ(table[4 * f.index], f.x) << f.index;
    EXPECT_EQ(table[4 * f.index + 1], f.y) << f.index;
    EXPECT_EQ(table[4 * f.index + 2], f.z) << f.index;
  }
}

constexpr uint32_t kSceneColour = 0xFFC0A080u;

int LiveTotal() {
  int total = 0;
  for (int count : D3D11Api.liveCounts) total += count;
  return total;
}

class D3D11FilterSsao : public D3D11Filter {
 protected:
  void SetUp() override {
    D3D11Filter::SetUp();
    if (HasFatalFailure()) return;
    // The noise graph is loaded as the library loads its own graphs, which waits while the window
    // is inactive: the test's window need not be the active one.
    WindowState.runWhenInactive = 1;
    // The camera the scene's depths were drawn with: 60 degrees, depth range 1 to 100.
    MatrixD projection;
    ASSERT_EQ(MatrixPerspectiveD(&projection, 3.14159265358979 / 3.0, 1.0, 100.0, 1.0), 0);
    MatrixF f;
    MatrixDToF(&f, &projection);
    std::memcpy(GraphicsState.draw.projectionMatrixF, f.m, sizeof(f.m));
    GraphicsState.draw.nearZ = 1.0;
    GraphicsState.draw.farZ = 100.0;
  }

  // A render graph with a 24-bit depth buffer, all of one colour: the floor at depth 0.6 and, with
  // a step, its left half raised to depth 0.2.
  int Scene(bool step) {
    GraphCreateParams params{};
    Gfx_InitGraphCreateParams(&params, 32, 1, 0);
    params.drawable = 1;
    params.drawableValue = 24;
    const int graph = Gfx_MakeGraphAsync(&params, kSide, kSide, 0, 0, 0, 0, nullptr);
    GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
    if (entry == nullptr || Graphics_D3D11_SetDrawScreen(entry, nullptr) != 0) return -1;
    GraphicsState.draw.drawArea = {0, 0, kSide, kSide};
    Graphics_D3D11_SetDrawArea();
    GraphicsState.settingsChanged = 1;
    vdtest::UseDepthTest(true);
    GraphicsState.draw.drawDepth2D = 0.6f;
    Graphics_D3D11_DrawFilledRect(0, 0, kSide, kSide, kSceneColour & 0xFFFFFF);
    Graphics_D3D11_FlushVertexBatch(0);
    if (step) {
      GraphicsState.draw.drawDepth2D = 0.2f;
      Graphics_D3D11_DrawFilledRect(0, 0, kSide / 2, kSide, kSceneColour & 0xFFFFFF);
      Graphics_D3D11_FlushVertexBatch(0);
    }
    vdtest::UseDepthTest(false);
    GraphicsState.draw.drawDepth2D = 0.0f;
    GraphicsState.draw.drawArea = {0, 0, kWidth, kHeight};
    Graphics_D3D11_SetDrawScreen(nullptr, entry);
    return graph;
  }

  // Occlusion of the scene onto a new graph: radius 1, occluders from 0.02 to 3 in front, full
  // strength, black occlusion colour, the given mix factor.
  static int Occlude(int scene, int dest, double mix) {
    return ApplyGraphFilterTo(scene, dest, 19, scene, 1.0, 0.02, 3.0, 1.0, 0, mix);
  }
};

// A flat depth has nothing in front of it, and a mix factor of 0 takes nothing from the occlusion:
// both give the scene's colour exactly. The blurred occlusion is left in work slot 0.
TEST_F(D3D11FilterSsao, AFlatDepthOrAMixFactorOfZeroLeavesTheColourUnchanged) {
  const struct {
    const char* name;
    bool step;
    double mix;
    bool occlusionFree;
  } cases[] = {{"flat", false, 1.0, true}, {"flat, mix 0", false, 0.0, true}, {"step, mix 0", true, 0.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int scene = Scene(c.step), dest = TargetGraph(kSide, kSide);
    ASSERT_GE(scene, 0);
    vdtest::LogCapture log;
    ASSERT_EQ(Occlude(scene, dest, c.mix), 0);
    EXPECT_EQ(TexturePixels(scene), std::vector<uint32_t>(kSide * kSide, kSceneColour));
    EXPECT_EQ(TexturePixels(dest), TexturePixels(scene)) << log.Text();
    if (c.occlusionFree) {
      const std::vector<uint32_t> blurred = TexturePixels(Graphics_D3D11_Filter_GetWorkTarget(0, kSide, kSide, 0));
      EXPECT_EQ(blurred, std::vector<uint32_t>(kSide * kSide, 0xFFFFFFFFu));
    }
    Gfx_DeleteAllGraphs();
  }
}

// At a step the floor beside the raised half is occluded by it and darkens; the raised half and the
// floor far from the step keep their colour, and only the brightness changes.
TEST_F(D3D11FilterSsao, AStepDarkensTheFloorBesideIt) {
  const int scene = Scene(true), dest = TargetGraph(kSide, kSide);
  ASSERT_GE(scene, 0);
  vdtest::LogCapture log;
  ASSERT_EQ(Occlude(scene, dest, 1.0), 0);
  const std::vector<uint32_t> got = TexturePixels(dest);
  ASSERT_EQ(got.size(), static_cast<size_t>(kSide * kSide)) << log.Text();
  const auto red = [&](int x, int y) { return static_cast<int>(got[y * kSide + x] >> 16 & 255); };
  for (int y = 2; y < kSide - 2; ++y) {
    SCOPED_TRACE(y);
    for (int x = 0; x < kSide / 2; ++x) EXPECT_EQ(got[y * kSide + x], kSceneColour) << x;
    EXPECT_LE(red(kSide / 2, y), 0xC0 - 24);
    EXPECT_LT(red(kSide / 2, y), red(kSide - 1, y));
    for (int x = kSide / 2; x < kSide; ++x) {
      const uint32_t p = got[y * kSide + x];
      EXPECT_EQ(p >> 24, 0xFFu) << x;
      // Black mixed in keeps the proportions of the channels.
      EXPECT_NEAR(static_cast<int>(p & 255), red(x, y) * 0x80 / 0xC0, 2) << x;
    }
  }
}

// The passes leave the device as the state cache holds it, and everything the run made goes with
// the graphs, the shaders and the device.
TEST_F(D3D11FilterSsao, TheRunLeavesTheDrawStateAndNothingAliveAtTheEnd) {
  const int scene = Scene(true), dest = TargetGraph(kSide, kSide);
  ASSERT_GE(scene, 0);
  const D3D11StateCacheRecord before = Graphics_D3D11_StateCache;
  ASSERT_EQ(Occlude(scene, dest, 1.0), 0);
  const D3D11StateCacheRecord& after = Graphics_D3D11_StateCache;
  EXPECT_EQ(std::memcmp(before.renderTargetViews, after.renderTargetViews, sizeof(before.renderTargetViews)), 0);
  EXPECT_EQ(before.depthView, after.depthView);
  EXPECT_EQ(before.pixelShader, after.pixelShader);
  EXPECT_EQ(before.vertexShader, after.vertexShader);
  EXPECT_EQ(std::memcmp(before.psResources, after.psResources, sizeof(before.psResources)), 0);
  EXPECT_EQ(std::memcmp(before.psConstants, after.psConstants, sizeof(before.psConstants)), 0);
  EXPECT_EQ(std::memcmp(&before.viewport, &after.viewport, sizeof(before.viewport)), 0);
  ID3D11RenderTargetView* bound[kD3D11RenderTargetSlots] = {};
  ID3D11DepthStencilView* boundDepth = nullptr;
  D3D11Api.context->OMGetRenderTargets(kD3D11RenderTargetSlots, bound, &boundDepth);
  for (int i = 0; i < kD3D11RenderTargetSlots; ++i) {
    EXPECT_EQ(bound[i], after.renderTargetViews[i]) << i;
    if (bound[i] != nullptr) bound[i]->Release();
  }
  EXPECT_EQ(boundDepth, after.depthView);
  if (boundDepth != nullptr) boundDepth->Release();
  ID3D11PixelShader* shader = nullptr;
  D3D11Api.context->PSGetShader(&shader, nullptr, nullptr);
  EXPECT_EQ(shader, after.pixelShader);
  if (shader != nullptr) shader->Release();

  Gfx_DeleteAllGraphs();
  for (int& slot : FilterShaderCache)
    if (slot >= 0 && Gfx_FindShaderEntry(slot, 0) != nullptr) DeleteHandle(slot);
  Graphics_D3D11_Terminate();
  EXPECT_EQ(LiveTotal(), 0);
}



}  // namespace
