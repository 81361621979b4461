// Wipes through a loaded blend graph: every way a graph is drawn with a blend graph, opaque and with
// alpha, alpha-blended, inverted and with the mix multiplied, added, subtracted and multiplied, at
// parameters and brightnesses, at thresholds across the whole range and at the border ranges games
// pass: Direct3D 9 within what its own stage programs give, Direct3D 11 against its own program and
// placement worked out here. The blend graph is loaded as a game loads one, from an image without alpha whose red holds the wipe (its green and blue differ,
// so a renderer that reads another channel shows).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "D3D11PlacementReference.h"
#include "GraphicsTestSupport.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "D3D9DrawModel.h"
#include "RendererComparison.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 200, kH = 80, kSide = 32;
constexpr int kThresholds[] = {0, 1, 37, 64, 100, 127, 128, 191, 254, 255};
constexpr int kRanges[] = {0, 1, 64, 100, 255};

// Four-corner draws go through software mode's four-corner blit: the square at the picture's own
// size puts texel for pixel, the trapezoid and the general quadrangle (off the pixel grid) stretch
// and shear it, so that each pixel must weigh its texel by the blend texel of the same place. A part
// from within the graph is drawn by the integer and by the float call: the first draws the whole
// graph through the part's window, so the blend graph lies over the whole graph; the second draws
// the part as a graph of its own, so the blend graph starts at the part's corner. A picture
// flipped, unturned or turned, goes through the four-corner blit. The stretched draw goes through
// software mode's stretched blit, which has rules of its own for texels of alpha 0.
enum class DrawKind {
  Plain, Part, Rotated, FourCorners, Trapezoid, Quadrangle, PartWithin, PartWithinF, Flipped, FlippedTurned, Stretched
};
constexpr DrawKind kKinds[] = {DrawKind::Plain,       DrawKind::Part,        DrawKind::Rotated,
                               DrawKind::FourCorners, DrawKind::Trapezoid,   DrawKind::Quadrangle,
                               DrawKind::PartWithin,  DrawKind::PartWithinF, DrawKind::Flipped,
                               DrawKind::FlippedTurned, DrawKind::Stretched};
const char* Name(DrawKind kind) {
  switch (kind) {
    case DrawKind::Plain:
      return "plain";
    case DrawKind::Part:
      return "part";
    case DrawKind::FourCorners:
      return "four-corner";
    case DrawKind::Trapezoid:
      return "trapezoid";
    case DrawKind::Quadrangle:
      return "general quadrangle";
    case DrawKind::PartWithin:
      return "part from within";
    case DrawKind::PartWithinF:
      return "part from within, float call";
    case DrawKind::Flipped:
      return "flipped";
    case DrawKind::FlippedTurned:
      return "flipped and turned";
    case DrawKind::Stretched:
      return "stretched";
    default:
      return "rotated";
  }
}

// How many times a pixel is mixed at most: software's two triangles of a four-corner draw both
// draw the pixels their shared diagonal passes through, so there the renderers' roundings of the
// two mixes add up.
int Mixes(DrawKind kind) {
  return kind == DrawKind::FourCorners || kind == DrawKind::Trapezoid || kind == DrawKind::Quadrangle ||
                 kind == DrawKind::Flipped || kind == DrawKind::FlippedTurned
             ? 2
             : 1;
}

// Corners clockwise from the top-left, from the top-left of the picture's cell.
struct Corners {
  float x[4], y[4];
};
Corners CornersOf(DrawKind kind) {
  if (kind == DrawKind::Trapezoid) return {{6, 30, 37, 0}, {0, 0, 36, 36}};
  if (kind == DrawKind::Quadrangle) return {{3.5f, 35, 30.25f, 0}, {1.25f, 5, 37, 29.5f}};
  return {{0, kSide, kSide, 0}, {0, 0, kSide, kSide}};
}

struct Graphs {
  int background, picture, translucent, blend;
  int keyed;  // the opaque picture with holes of the key colour, which a transparent draw leaves out
};
constexpr int kKeyRed = 255, kKeyGreen = 0, kKeyBlue = 255;
bool IsKey(int x, int y) { return (x + 3 * y) % 5 == 0; }

// Every blend value occurs four times over the blend graph, in an order that is neither a row nor
// a column, so a wipe cuts through the drawn graph at many places at once.
int BlendValue(int x, int y) { return (x * 7 + y * 32) % 256; }

// The pictures' texels as 0xRRGGBB, the translucent one's alpha, and the background's pixels.
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>((r & 255) << 16 | (g & 255) << 8 | (b & 255)); }
uint32_t PictureTexel(int x, int y) { return Rgb(250 - x * 4, 30 + y * 6, (x * y) % 200 + 40); }
uint32_t TranslucentTexel(int x, int y) { return Rgb(20 + x * 7, 240 - y * 5, (x * 13 + y) % 256); }
int TranslucentAlpha(int x, int y) { return (x * 37 + y * 8) % 256; }
uint32_t BackgroundPixel(int x, int y) { return Rgb(20 + x / 2, 200 - y, 90); }

Graphs MakeGraphs() {
  BASEIMAGE back{}, picture{}, translucent{}, blend{}, keyed{};
  BaseImage_CreateXrgb8(kW, kH, &back);
  BaseImage_CreateXrgb8(kSide, kSide, &picture);
  BaseImage_CreateXrgb8(kSide, kSide, &keyed);
  BaseImage_CreateArgb8(kSide, kSide, &translucent);
  BaseImage_CreateRgb8(kSide, kSide, &blend);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) BaseImage_SetPixelRgba(&back, x, y, 20 + x / 2, 200 - y, 90, 255);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      BaseImage_SetPixelRgba(&picture, x, y, 250 - x * 4, 30 + y * 6, (x * y) % 200 + 40, 255);
      if (IsKey(x, y)) BaseImage_SetPixelRgba(&keyed, x, y, kKeyRed, kKeyGreen, kKeyBlue, 255);
      else BaseImage_SetPixelRgba(&keyed, x, y, 250 - x * 4, 30 + y * 6, (x * y) % 200 + 40, 255);
      // Every alpha turns up, faint and full ones among them.
      BaseImage_SetPixelRgba(&translucent, x, y, 20 + x * 7, 240 - y * 5, (x * 13 + y) % 256, (x * 37 + y * 8) % 256);
      BaseImage_SetPixelRgba(&blend, x, y, BlendValue(x, y), 255 - BlendValue(x, y), 128, 255);
    }
  Graphs g{};
  g.background = Gfx_CreateGraphFromImage(&back, nullptr, 0, nullptr);
  g.picture = Gfx_CreateGraphFromImage(&picture, nullptr, 0, nullptr);
  g.translucent = Gfx_CreateGraphFromImage(&translucent, nullptr, 0, nullptr);
  const uint32_t key = GraphicsState.defaults.transparentColor;
  Gfx_SetTransparentColor(kKeyRed, kKeyGreen, kKeyBlue);
  g.keyed = Gfx_CreateGraphFromImage(&keyed, nullptr, 0, nullptr);
  GraphicsState.defaults.transparentColor = key;
  int& asBlendGraph = GraphicsState.defaults.blendImage;
  asBlendGraph = 1;
  g.blend = Gfx_CreateGraphFromImage(&blend, nullptr, 0, nullptr);
  asBlendGraph = 0;
  BaseImage_Release(&back);
  BaseImage_Release(&picture);
  BaseImage_Release(&translucent);
  BaseImage_Release(&blend);
  BaseImage_Release(&keyed);
  return g;
}

// Which picture a look draws, and with transparency or not: by default the one with alpha with
// transparency, or the opaque one without; else the keyed one with transparency, or the one with
// alpha without transparency (every texel then mixes by its alpha, 255 and 0 included).
enum class Source { ByAlpha, Keyed, AlphaWithoutTransparency };

// How the picture is drawn besides its kind: blend mode and parameter, brightness, whether the
// picture has alpha, and which picture the look draws.
struct Look {
  int blendMode, param;
  int red, green, blue;
  bool alpha;
  Source source = Source::ByAlpha;
};
// Inverting (10) and multiplying the mix (11) mix as alpha blending does, each with its own source.
// A keyed graph leaves its key colour as it was; a graph with alpha drawn without transparency
// mixes by its alpha all the same, alpha 255 by the alpha rule (which rounds otherwise than the
// opaque one).
constexpr Look kLooks[] = {
    {1, 255, 255, 255, 255, false},  {0, 255, 255, 255, 255, false}, {1, 128, 255, 255, 255, false},
    {0, 255, 255, 255, 255, true},   {1, 77, 255, 255, 255, true},   {1, 200, 200, 128, 77, true},
    {10, 255, 255, 255, 255, false}, {10, 128, 200, 128, 77, true},  {11, 255, 255, 255, 255, false},
    {11, 200, 255, 255, 255, true},
    {0, 255, 255, 255, 255, true, Source::AlphaWithoutTransparency},
    {1, 77, 255, 255, 255, true, Source::AlphaWithoutTransparency},
    {1, 200, 200, 128, 77, true, Source::AlphaWithoutTransparency},
    {10, 128, 200, 128, 77, true, Source::AlphaWithoutTransparency},
    {11, 200, 255, 255, 255, true, Source::AlphaWithoutTransparency},
    {1, 255, 255, 255, 255, true, Source::AlphaWithoutTransparency},
    {1, 128, 200, 128, 77, false, Source::Keyed},
    {11, 128, 200, 128, 77, false},
    {11, 77, 200, 128, 77, true},
};

// A picture with alpha is drawn with transparency unless the look says otherwise, and so is the
// keyed one, so that its key counts; the opaque one as a transition draws the screen.
void DrawOne(DrawKind kind, int picture, int trans, const Graphs& g, int x, int y, int threshold, int range) {
  if (kind == DrawKind::Plain) {
    Gfx_DrawGraphWithBlendGraph(x, y, picture, trans, g.blend, threshold, range);
    return;
  }
  Gfx_SetBlendGraphSimple(g.blend, threshold, range);
  if (kind == DrawKind::Part) {
    Gfx_DrawGraphPart(x, y, 0, 0, kSide, kSide, picture, trans, 0, 0);
  } else if (kind == DrawKind::PartWithin) {
    Gfx_DrawGraphPart(x + 3, y + 2, 5, 7, 20, 18, picture, trans, 0, 0);
  } else if (kind == DrawKind::PartWithinF) {
    Gfx_DrawGraphPartF(x + 3.0f, y + 2.0f, 5, 7, 20, 18, picture, trans, 0, 0);
  } else if (kind == DrawKind::Flipped || kind == DrawKind::FlippedTurned) {
    Gfx_DrawGraphRotatedF(x + kSide / 2.0f, y + kSide / 2.0f, 1.0, kind == DrawKind::Flipped ? 0.0 : 0.3, picture,
                          trans, 1, 0);
  } else if (kind == DrawKind::Stretched) {
    // Wider and lower than the picture, so that columns repeat and rows drop out.
    Gfx_DrawGraphStretched(x, y, x + 37, y + 29, picture, trans);
  } else if (kind != DrawKind::Rotated) {
    const Corners c = CornersOf(kind);
    Gfx_DrawGraphQuad(x + c.x[0], y + c.y[0], x + c.x[1], y + c.y[1], x + c.x[2], y + c.y[2], x + c.x[3], y + c.y[3],
                      picture, trans);
  } else {
    // Unturned, so that every renderer puts texel for pixel: turned texels land by each
    // renderer's own rule, which the scene comparison covers.
    Gfx_DrawGraphRotatedF(x + kSide / 2.0f, y + kSide / 2.0f, 1.0, 0.0, picture, trans, 0, 0);
  }
  Gfx_SetBlendGraphSimple(-1, 0, 0);
}

int PictureOf(const Look& look, const Graphs& g) {
  return look.source == Source::Keyed ? g.keyed : look.alpha ? g.translucent : g.picture;
}
bool TransparentOf(const Look& look) {
  return look.source == Source::ByAlpha ? look.alpha : look.source == Source::Keyed;
}
// Where the cell of threshold i lies.
int CellX(int i) { return 2 + (i % 5) * 40; }
int CellY(int i) { return 2 + (i / 5) * 40; }

// One screen per draw kind, blend mode and range: the thresholds side by side over a background.
std::vector<uint32_t> DrawScreen(const Graphs& g, DrawKind kind, const Look& look, int range) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendMode(0, 255);
  Gfx_DrawGraphAt(0, 0, g.background, 0);
  Gfx_SetBlendMode(look.blendMode, look.param);
  Gfx_SetDrawBrightness(look.red, look.green, look.blue);
  int i = 0;
  for (int threshold : kThresholds) {
    DrawOne(kind, PictureOf(look, g), TransparentOf(look) ? 1 : 0, g, CellX(i), CellY(i), threshold, range);
    ++i;
  }
  Gfx_SetDrawBrightness(255, 255, 255);
  Gfx_SetBlendMode(0, 255);
  return gfxtest::ReadScreenRgb(kW, kH);
}

struct Case {
  DrawKind kind;
  Look look;
  int range;
};

// Adding, subtracting and multiplying through a wipe, at full and part parameters. Adding and
// subtracting go through the packed saturation with its one- and two-step departures, and
// subtracting a term of 0 still sets the lowest bit of green and red; multiplying scales the
// product by the wipe's weight, so a pixel the wipe has not reached turns black, and so does a
// texel of alpha 0 (but for the stretched draw, which leaves it as it is), while a keyed texel is
// left as it is. Drawn without transparency, a texel of alpha 0 is a term of 0, which subtracting
// still marks, and multiplies to black in every kind of draw.
constexpr Look kOtherModeLooks[] = {
    {2, 255, 255, 255, 255, false}, {2, 128, 255, 255, 255, true}, {2, 77, 200, 128, 77, true},
    {2, 128, 200, 128, 77, false, Source::Keyed},
    {3, 255, 255, 255, 255, false}, {3, 128, 200, 128, 77, true},  {3, 200, 255, 255, 255, true},
    {4, 255, 255, 255, 255, false}, {4, 255, 255, 255, 255, true}, {4, 128, 200, 128, 77, false},
    {4, 77, 200, 128, 77, true},    {4, 255, 255, 255, 255, false, Source::Keyed},
    {4, 200, 200, 128, 77, false, Source::Keyed},
    {2, 128, 255, 255, 255, true, Source::AlphaWithoutTransparency},
    {3, 128, 200, 128, 77, true, Source::AlphaWithoutTransparency},
    {3, 255, 255, 255, 255, true, Source::AlphaWithoutTransparency},
    {4, 255, 255, 255, 255, true, Source::AlphaWithoutTransparency},
    {4, 77, 200, 128, 77, true, Source::AlphaWithoutTransparency},
    {2, 200, 200, 128, 77, true},   {3, 77, 255, 255, 255, true},  {4, 128, 255, 255, 255, true},
    {4, 200, 200, 128, 77, true},   {4, 128, 200, 128, 77, false, Source::Keyed},
};
bool g_OtherModes = false;


// The draw kinds fall into three groups, each compared in tests of its own so that no one test
// runs long: the plain, part and unturned rotated draws at every border range (the adding,
// subtracting and multiplying looks, whose arithmetic the range does not change, at the hard, a
// middle and the softest); the draws through software mode's four-corner blit, and the others,
// whose placement of the wipe is what they add, at a middle range.
enum class KindGroup { Basic, FourCornerBlit, Other };
KindGroup GroupOf(DrawKind kind) {
  if (kind == DrawKind::Plain || kind == DrawKind::Part || kind == DrawKind::Rotated) return KindGroup::Basic;
  return Mixes(kind) == 2 ? KindGroup::FourCornerBlit : KindGroup::Other;
}
constexpr int kFewRanges[] = {0, 64, 255};
KindGroup g_Group = KindGroup::Basic;

std::vector<Case> Cases() {
  std::vector<Case> cases;
  std::vector<int> ranges{64};
  if (g_Group == KindGroup::Basic && g_OtherModes) ranges.assign(std::begin(kFewRanges), std::end(kFewRanges));
  if (g_Group == KindGroup::Basic && !g_OtherModes) ranges.assign(std::begin(kRanges), std::end(kRanges));
  for (DrawKind kind : kKinds) {
    if (GroupOf(kind) != g_Group) continue;
    if (g_OtherModes) {
      for (const Look& look : kOtherModeLooks)
        for (int range : ranges) cases.push_back({kind, look, range});
      continue;
    }
    for (const Look& look : kLooks)
      for (int range : ranges) cases.push_back({kind, look, range});
  }
  return cases;
}

std::vector<std::vector<uint32_t>> DrawAll(const std::function<void(const Case&, const Graphs&)>& after = {}) {
  const Graphs g = MakeGraphs();
  std::vector<std::vector<uint32_t>> screens;
  for (const Case& c : Cases()) {
    screens.push_back(DrawScreen(g, c.kind, c.look, c.range));
    if (after) after(c, g);
  }
  return screens;
}

// Where Direct3D 11 puts a draw kind's graph in the cell at (x, y), by its own rules: its reads go to
// `screen` as draw `draw`; the answer is where the drawn graph's pixel 0 lies in the picture (a part
// drawn as a graph of its own starts inside it, the blend graph at its corner).
struct KindReads {
  int offsetX = 0, offsetY = 0;
};
KindReads PlaceKind(DrawKind kind, const GraphEntry& e, int x, int y, d3d11ref::ScreenReads& screen, int draw) {
  int clip[4] = {0, 0, kW, kH};
  d3d11ref::Placement p;
  KindReads out;
  switch (kind) {
    case DrawKind::Plain:
      p = d3d11ref::At(e, x, y);
      break;
    case DrawKind::Part:
    case DrawKind::PartWithin: {
      // The whole graph through the part's window.
      const bool within = kind == DrawKind::PartWithin;
      const int left = within ? x + 3 : x, top = within ? y + 2 : y;
      p = d3d11ref::At(e, within ? left - 5 : x, within ? top - 7 : y);
      const int window[4] = {left, top, left + (within ? 20 : kSide), top + (within ? 18 : kSide)};
      std::copy(window, window + 4, clip);
      break;
    }
    case DrawKind::PartWithinF: {
      const d3d11ref::Corner q[4] = {{x + 3.0, y + 2.0, 0, 0}, {x + 23.0, y + 2.0, 20, 0}, {x + 3.0, y + 20.0, 0, 18},
                                     {x + 23.0, y + 20.0, 20, 18}};
      d3d11ref::AddQuad(p, q);
      out.offsetX = 5;
      out.offsetY = 7;
      break;
    }
    case DrawKind::Rotated:
    case DrawKind::Flipped:
    case DrawKind::FlippedTurned: {
      const float cx = x + kSide / 2.0f, cy = y + kSide / 2.0f;
      p = d3d11ref::Rotated(e, static_cast<int>(cx), static_cast<int>(cy), cx, cy, 1.0,
                            kind == DrawKind::FlippedTurned ? 0.3 : 0.0, kind == DrawKind::Rotated ? 0 : 1, 0, 0);
      break;
    }
    case DrawKind::Stretched:
      p = d3d11ref::Stretched(e, x, y, x + 37, y + 29);
      break;
    default: {
      // Through a blend graph the corners are cut to whole pixels; clockwise to TL, TR, BL, BR.
      const Corners c = CornersOf(kind);
      const int order[4] = {0, 1, 3, 2};
      int xs[4], ys[4];
      for (int k = 0; k < 4; ++k) {
        xs[k] = static_cast<int>(x + c.x[order[k]]);
        ys[k] = static_cast<int>(y + c.y[order[k]]);
      }
      p = d3d11ref::QuadWithBlendGraph(e, xs, ys);
    }
  }
  d3d11ref::Rasterise(p, clip, screen, draw);
  return out;
}

// Where the two pictures part by more than `tolerance` in a channel: the count and the first place,
// told by the threshold drawn there.
std::string Differences(const std::vector<uint32_t>& device, const std::vector<uint32_t>& software, int tolerance) {
  if (device.size() != software.size() || device.empty()) return "no picture";
  int count = 0;
  std::string first;
  for (size_t i = 0; i < device.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((device[i] >> shift) & 0xFF) - static_cast<int>((software[i] >> shift) & 0xFF);
      if (d > tolerance || d < -tolerance) {
        if (count++ == 0) {
          const int x = static_cast<int>(i % kW), y = static_cast<int>(i / kW);
          const int cell = (x - 2) / 40 + 5 * ((y - 2) / 40);
          char text[160];
          std::snprintf(text, sizeof text, "first at %d,%d (threshold %d, blend value %d): %06x, software %06x", x, y,
                        cell >= 0 && cell < 10 ? kThresholds[cell] : -1,
                        BlendValue(((x - 2) % 40 + 40) % 40 % kSide, ((y - 2) % 40 + 40) % 40 % kSide), device[i],
                        software[i]);
          first = text;
        }
        break;
      }
    }
  }
  return count == 0 ? std::string() : std::to_string(count) + " pixels differ, " + first;
}

// Direct3D 9 draws each wipe by the stage program of its blend mode and border range (a hard
// border tests the blend value, a soft one steps it by the border's factor and scales it by one,
// two or four), through its own placement of each kind of draw: each pixel is held to what those
// rules give (D3D9DrawModel.h), which bounds its distance from software's by how far software's
// border table, arithmetic and scan lie from them.
d3d9model::Texel ModelPictureTexel(int x, int y) { return {250 - x * 4, 30 + y * 6, (x * y) % 200 + 40, 255}; }
d3d9model::Texel ModelTranslucentTexel(int x, int y) {
  return {(20 + x * 7) & 255, (240 - y * 5) & 255, (x * 13 + y) % 256, (x * 37 + y * 8) % 256};
}
// The key colour's texels keep their colour with alpha 0.
d3d9model::Texel ModelKeyedTexel(int x, int y) {
  if (IsKey(x, y)) return {kKeyRed, kKeyGreen, kKeyBlue, 0};
  return ModelPictureTexel(x, y);
}

d3d9model::Screen ModelScreen(DrawKind kind, const Look& look, int range) {
  using namespace d3d9model;
  Screen screen(kW, kH, [](int x, int y) { return Texel{20 + x / 2, 200 - y, 90, 255}; });
  const Tiles whole{{0, kSide}, {0, kSide}};
  int i = 0;
  for (int threshold : kThresholds) {
    const int x = 2 + (i % 5) * 40, y = 2 + (i / 5) * 40;
    ++i;
    d3d9model::Look l;
    l.mode = look.blendMode;
    l.param = look.param;
    l.red = look.red;
    l.green = look.green;
    l.blue = look.blue;
    l.trans = look.source != Source::AlphaWithoutTransparency && (look.alpha || look.source == Source::Keyed);
    l.alphaChannel = look.alpha && look.source != Source::Keyed;
    l.blendKind = 1;
    l.border = threshold;
    l.range = range;
    l.blendAt = [](int bx, int by) { return Texel{0, 0, 0, BlendValue(bx, by)}; };
    const TexelAt texel = look.source == Source::Keyed ? TexelAt(ModelKeyedTexel)
                          : look.alpha                  ? TexelAt(ModelTranslucentTexel)
                                                        : TexelAt(ModelPictureTexel);
    std::vector<Triangle> triangles;
    const PixelRect* clip = nullptr;
    PixelRect window{};
    int w = kSide, h = kSide;
    TexelAt drawn = texel, beyond = nullptr;
    switch (kind) {
      case DrawKind::Plain:
      case DrawKind::Part:
      case DrawKind::FourCorners:
        triangles = AtPixel(x, y, kSide, kSide);
        break;
      case DrawKind::PartWithin:
        // The whole graph through the part's window.
        window = {x + 3, y + 2, x + 23, y + 20};
        clip = &window;
        triangles = AtPixel(x - 2, y - 5, kSide, kSide);
        break;
      case DrawKind::PartWithinF:
        // A graph of the part, between whole pixels no more, its blend graph from its corner.
        w = 20;
        h = 18;
        drawn = [texel](int px, int py) { return texel(px + 5, py + 7); };
        beyond = drawn;
        l.wholePixels = false;
        triangles = Stretched({{0, 20}, {0, 18}}, x + 3, y + 2, 1, 1);
        break;
      case DrawKind::Stretched:
        triangles = Stretched(whole, x, y, static_cast<float>(37.0f / kSide), static_cast<float>(29.0f / kSide));
        break;
      case DrawKind::Rotated:
      case DrawKind::Flipped:
      case DrawKind::FlippedTurned:
        triangles = Turned(whole, x + kSide / 2, y + kSide / 2, x + kSide / 2.0f, y + kSide / 2.0f, 1.0,
                           kind == DrawKind::FlippedTurned ? 0.3 : 0.0, kind == DrawKind::Rotated ? 0 : 1, 0, 0, true);
        break;
      default: {
        // The corners cut to whole pixels and laid half a pixel up and to the left.
        const Corners c = CornersOf(kind);
        const int order[4] = {0, 1, 3, 2};
        double cx[4], cy[4];
        for (int k = 0; k < 4; ++k) {
          cx[k] = static_cast<int>(x + c.x[order[k]]) - 0.5;
          cy[k] = static_cast<int>(y + c.y[order[k]]) - 0.5;
        }
        triangles = Quad(cx, cy, kSide, kSide);
      }
    }
    screen.Draw(l, drawn, w, h, triangles, beyond, clip);
  }
  return screen;
}

class BlendGraphRenderers : public RendererComparison {
 protected:
  void TearDown() override {
    g_OtherModes = false;
    g_Group = KindGroup::Basic;
    RendererComparison::TearDown();
  }

  // `key` names the software screens of the looks and draw kinds set (g_OtherModes, g_Group).
  void CompareWithModel(const std::string& key) {
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(key, kBackendD3D9, "VdBgR", kW, kH, [] { return DrawAll(); }, &software, &device));
    const std::vector<Case> cases = Cases();
    ASSERT_EQ(device.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(ModelScreen(cases[i].kind, cases[i].look, cases[i].range).Check(device[i], software[i]), "")
          << Name(cases[i].kind) << " draw in blend mode " << cases[i].look.blendMode << " at "
          << cases[i].look.param << ", brightness " << cases[i].look.red << "," << cases[i].look.green << ","
          << cases[i].look.blue << (cases[i].look.alpha ? ", with alpha" : "")
          << (cases[i].look.source == Source::Keyed ? ", keyed" : "")
          << (cases[i].look.source == Source::AlphaWithoutTransparency ? ", without transparency" : "")
          << ", border range " << cases[i].range;
    }
  }

  // Direct3D 11 wipes by its own program and blend state: each cell is held to that program worked
  // out here at the texel and blend value its own placement reads at each pixel
  // (D3D11PlacementReference.h), within 1 per channel (the blend stage rounds to nearest and may take
  // the weight as an 8-bit value: a half each); a hard edge falls where the alpha test's
  // greater-or-equal puts it, pixel for pixel. Beside software, which weighs by its border table,
  // the device's weight at blend value v is clamp((v / 255 + o) x s) (its shift o and scale s of the
  // border), so the two part by |w_sw - w_dev| x |source - destination|: a whole channel and more
  // near the edge, and no bound from the two rules is tighter than that.
  void CompareOnD3D11() {
    ASSERT_TRUE(StartDevice(kBackendD3D11, "VdBgR", kW, kH));
    // Per screen: the cells' reads as one, the look, and each cell's offset into the picture.
    struct Placed {
      d3d11ref::ScreenReads screen{kW, kH};
      d3d11ref::WipeLook look;
      std::vector<int> offsetX, offsetY;
    };
    std::vector<Placed> placed;
    const auto screens = DrawAll([&](const Case& c, const Graphs& g) {
      const GraphEntry* e = Gfx_FindGraphEntry(PictureOf(c.look, g), 0);
      Placed one{d3d11ref::ScreenReads(kW, kH),
                 {c.look.blendMode, c.look.param, c.look.red, c.look.green, c.look.blue, TransparentOf(c.look),
                  e && e->origImage->format.alphaChannel != 0, e && e->origImage->format.alphaTest != 0},
                 {},
                 {}};
      for (int i = 0; e && i < static_cast<int>(std::size(kThresholds)); ++i) {
        const KindReads cell = PlaceKind(c.kind, *e, CellX(i), CellY(i), one.screen, i);
        one.offsetX.push_back(cell.offsetX);
        one.offsetY.push_back(cell.offsetY);
      }
      placed.push_back(std::move(one));
    });
    const std::vector<Case> cases = Cases();
    ASSERT_EQ(screens.size(), cases.size());
    ASSERT_EQ(placed.size(), cases.size());
    for (size_t n = 0; n < cases.size(); ++n) {
      const Case& c = cases[n];
      const Placed& p = placed[n];
      const d3d11ref::Outcome o = d3d11ref::Check(
          screens[n], p.screen.reads, kW, 1, BackgroundPixel,
          [&](const d3d11ref::Read& r, int x, int y, uint32_t back) -> int64_t {
            const int cell = p.screen.drawOf[static_cast<size_t>(y) * kW + x];
            const int tx = r.gx + p.offsetX[cell], ty = r.gy + p.offsetY[cell];
            const bool alphaPicture = c.look.alpha && c.look.source != Source::Keyed;
            const int v = BlendValue(r.gx, r.gy);
            auto wipe = [&](uint32_t texel, int alpha) {
              return d3d11ref::WipePixel(p.look, texel, alpha, v, kThresholds[cell], c.range, back);
            };
            d3d11ref::WipeOut w{};
            if (c.look.source == Source::Keyed && IsKey(tx, ty)) {
              // The key's texel is transparent; its colour is the texture's own: where the result
              // would show it, the pixel is left.
              w = wipe(0, 0);
              const d3d11ref::WipeOut white = wipe(0xFFFFFF, 0);
              if (white.kept != w.kept || white.colour != w.colour) return -1;
            } else {
              w = alphaPicture ? wipe(TranslucentTexel(tx, ty), TranslucentAlpha(tx, ty)) : wipe(PictureTexel(tx, ty), 255);
            }
            return w.inDoubt ? -1 : static_cast<int64_t>(w.colour);
          });
      // Ten cells of at least 20 x 18 pixels each (a part from within), some left at key texels.
      EXPECT_GT(o.texels, 2000) << Name(c.kind) << ": too few pixels read beyond doubt";
      EXPECT_EQ(o.wrong, 0) << Name(c.kind) << " draw in blend mode " << c.look.blendMode << " at " << c.look.param
                            << ", brightness " << c.look.red << "," << c.look.green << "," << c.look.blue
                            << (c.look.source == Source::Keyed ? ", keyed" : c.look.alpha ? ", with alpha" : ", opaque")
                            << (c.look.source == Source::AlphaWithoutTransparency ? " without transparency" : "")
                            << ", border range " << c.range << ": " << o.wrong << " pixels, " << o.first;
    }
  }

  void CompareOn(int backend, int tolerance) {
    if (backend == kBackendD3D11) return CompareOnD3D11();
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(backend, "VdBgR", kW, kH, [] { return DrawAll(); }, &software, &device));
    const std::vector<Case> cases = Cases();
    ASSERT_EQ(device.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(Differences(device[i], software[i], tolerance * Mixes(cases[i].kind)), "")
          << Name(cases[i].kind) << " draw of the "
          << (cases[i].look.source == Source::Keyed                    ? "keyed picture"
              : cases[i].look.source == Source::AlphaWithoutTransparency ? "picture with alpha without transparency"
              : cases[i].look.alpha                                      ? "picture with alpha"
                                                                         : "opaque picture")
          << " in blend mode " << cases[i].look.blendMode << " at " << cases[i].look.param << ", brightness "
          << cases[i].look.red << "," << cases[i].look.green << "," << cases[i].look.blue << ", border range "
          << cases[i].range;
    }
  }
};

// One test for each back end, table of looks (alpha blending, copying, inverting and multiplying
// the mix; or adding, subtracting and multiplying) and group of draw kinds.
struct Run {
  int backend;
  bool otherModes;
  KindGroup group;
};

std::string RunName(const Run& r) {
  std::string name = r.backend == kBackendD3D11 ? "Direct3D11" : "Direct3D9";
  name += r.otherModes ? "AddingSubtractingMultiplying" : "Mixing";
  name += r.group == KindGroup::Basic            ? "PlainPartRotated"
          : r.group == KindGroup::FourCornerBlit ? "OnFourCorners"
                                                 : "PartsAndStretched";
  return name;
}

std::vector<Run> Runs() {
  std::vector<Run> runs;
  for (int backend : {kBackendD3D11, kBackendD3D9})
    for (bool otherModes : {false, true})
      for (KindGroup group : {KindGroup::Basic, KindGroup::FourCornerBlit, KindGroup::Other})
        runs.push_back({backend, otherModes, group});
  return runs;
}

std::string LooksKey(const Run& r) {
  return std::string(r.otherModes ? "other modes, " : "mixing, ") + std::to_string(static_cast<int>(r.group));
}

// The software screens of every Direct3D 9 case, each under its case's looks and draw kinds.
std::vector<SoftwareReference> Direct3D9References() {
  std::vector<SoftwareReference> references;
  for (const Run& r : Runs()) {
    if (r.backend != kBackendD3D9) continue;
    references.push_back({"WipeAsTheSoftwareRenderer/" + RunName(r), LooksKey(r), [r] {
                            const bool otherModes = g_OtherModes;
                            const KindGroup group = g_Group;
                            g_OtherModes = r.otherModes;
                            g_Group = r.group;
                            RendererScreens screens = DrawAll();
                            g_OtherModes = otherModes;
                            g_Group = group;
                            return screens;
                          }});
  }
  return references;
}

// The cases of one back end run one after another on one device start; the Direct3D 9 cases'
// software screens are all drawn before it.
class BlendGraphRenderersEach : public BlendGraphRenderers, public ::testing::WithParamInterface<Run> {
 protected:
  BlendGraphRenderersEach() { ShareStart(); }
};

TEST_P(BlendGraphRenderersEach, WipeAsTheSoftwareRenderer) {
  g_OtherModes = GetParam().otherModes;
  g_Group = GetParam().group;
  if (GetParam().backend == kBackendD3D9) {
    DrawReferencesFirst(kW, kH, Direct3D9References());
    CompareWithModel(LooksKey(GetParam()));
  } else {
    CompareOn(GetParam().backend, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(, BlendGraphRenderersEach, ::testing::ValuesIn(Runs()),
                         [](const ::testing::TestParamInfo<Run>& info) { return RunName(info.param); });

}  // namespace
