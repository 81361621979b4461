// Wipes through a blend graph held in several textures: on Direct3D 9 against the software
// renderer within what its stage programs give, on Direct3D 11 against its own reads of the blend
// graph's tiles. Software mode weighs each pixel by the blend graph's pixel at the drawn graph's
// texel the pixel shows (of the blend graph's whole image, where it is cut from a sheet), wherever
// either graph's textures end: a device must read each blend value from the texture that holds it,
// at its place there, whether the drawn graph is in one texture, in several cut elsewhere, or cut
// just as the blend graph is. Every draw that takes a blend graph goes through: at a point, a part,
// stretched and mirrored, turned by nothing at its own size and zoomed. Direct3D 11 by its own
// placement worked out here; Direct3D 9, which pairs tiles by their order, where both graphs are
// cut the same way, within what its own stage programs give. The blend values differ by much from texel to texel, so a pixel
// weighed by the blend texel beside its own, or by one of another texture, shows at every threshold.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "D3D9DrawModel.h"
#include "D3D11PlacementReference.h"
#include "GraphicsTestSupport.h"
#include "RendererComparison.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// The sizes of the picture and of the blend graph, the largest texture side each is made with (0:
// the device's own) and the textures that gives; with a margin both are cut from a sheet that
// reaches that far past them on every side, so that their textures start before them.
struct Layout {
  const char* name;
  int pictureWidth, pictureHeight, pictureLimit, pictureTextures;
  int blendWidth, blendHeight, blendLimit, blendTextures;
  int margin = 0;
};
constexpr Layout kLayouts[] = {
    {"a picture in one texture through a blend graph in nine", 24, 20, 0, 1, 24, 20, 8, 9},
    {"a picture in four textures through a blend graph in nine cut elsewhere", 24, 20, 16, 4, 24, 20, 8, 9},
    {"a picture in nine textures through a larger blend graph in six", 24, 20, 8, 9, 40, 24, 16, 6},
    // As many textures each, so that pairing them by their order pairs the wrong ones.
    {"a picture in two textures through a larger blend graph in two cut elsewhere", 32, 8, 16, 2, 48, 8, 32, 2},
    {"a picture and a blend graph cut from sheets in textures of 16 and of 8 texels", 24, 20, 16, 6, 24, 20, 8, 12,
     3},
    {"a picture and a blend graph cut the same way", 24, 20, 8, 9, 24, 20, 8, 9},
};

// Turned by nothing, at its own size and zoomed; a mirrored stretch flips the texels' order. On four
// corners as a square of the picture's own size and as a trapezoid, which stretches and shears it;
// a part by the float call, which draws it as a graph of its own, the blend graph from its corner.
enum class DrawKind { Plain, Part, Stretched, Mirrored, Rotated, Zoomed, FourCorners, Trapezoid, PartF };
constexpr DrawKind kKinds[] = {DrawKind::Plain,       DrawKind::Part,      DrawKind::Stretched,
                               DrawKind::Mirrored,    DrawKind::Rotated,   DrawKind::Zoomed,
                               DrawKind::FourCorners, DrawKind::Trapezoid, DrawKind::PartF};
constexpr int kKindCount = static_cast<int>(std::size(kKinds));
const char* Name(DrawKind kind) {
  switch (kind) {
    case DrawKind::Plain:
      return "plain";
    case DrawKind::Part:
      return "part";
    case DrawKind::Stretched:
      return "stretched";
    case DrawKind::Mirrored:
      return "mirrored";
    case DrawKind::Zoomed:
      return "zoomed";
    case DrawKind::FourCorners:
      return "four-corner";
    case DrawKind::Trapezoid:
      return "trapezoid";
    case DrawKind::PartF:
      return "float part";
    default:
      return "rotated";
  }
}

constexpr int kThresholds[] = {0, 77, 128, 200, 255};
constexpr int kRanges[] = {0, 64, 255};
// One cell a threshold across and a draw kind down, six kinds to a screen; a stretched picture takes
// 2.5 by 1.5 of its size.
constexpr int kCellW = 84, kCellH = 34, kRows = 6;
constexpr int kScreens = (kKindCount + kRows - 1) / kRows;
constexpr int kW = 4 + kCellW * 5, kH = 4 + kCellH * kRows;
constexpr double kStretchX = 2.5, kStretchY = 1.5;

// Neighbouring blend texels are far apart in value, across and down.
int BlendValue(int x, int y) { return ((x * 29 + y * 71 + 13) % 256 + 256) % 256; }

// Made from `image`, which has `margin` pixels to spare on every side, in textures of at most
// `textureLimit` texels a side; `sheet` keeps the whole image's graph where the graph is cut from it.
int MakeGraph(const BASEIMAGE& image, int margin, int textureLimit, int textures, int& sheet) {
  int& limit = GraphicsState.defaults.maxTextureSize;
  const int saved = limit;
  limit = textureLimit;
  int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  limit = saved;
  sheet = -1;
  if (margin > 0) {
    sheet = graph;
    graph = Gfx_DeriveGraph(margin, margin, image.width - 2 * margin, image.height - 2 * margin, sheet);
  }
  if (GraphicsState.hardware) {
    const GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
    EXPECT_TRUE(entry && entry->drawTileCount == textures)
        << "a graph made with textures of at most " << textureLimit << " texels a side is in "
        << (entry ? entry->drawTileCount : 0) << " textures, not " << textures;
  }
  return graph;
}

struct Graphs {
  int background, picture, translucent, blend;
  int sheets[3];
};

Graphs MakeGraphs(const Layout& l) {
  const int m = l.margin;
  BASEIMAGE back{}, picture{}, translucent{}, blend{};
  BaseImage_CreateXrgb8(kW, kH, &back);
  BaseImage_CreateXrgb8(l.pictureWidth + 2 * m, l.pictureHeight + 2 * m, &picture);
  BaseImage_CreateArgb8(l.pictureWidth + 2 * m, l.pictureHeight + 2 * m, &translucent);
  BaseImage_CreateRgb8(l.blendWidth + 2 * m, l.blendHeight + 2 * m, &blend);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) BaseImage_SetPixelRgba(&back, x, y, Spread(x, y, 3, 1), 200 - y, 90, 255);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const int px = x - m, py = y - m;
      BaseImage_SetPixelRgba(&picture, x, y, 250 - px * 7, 30 + py * 11, Spread(px, py, 59, 17), 255);
      BaseImage_SetPixelRgba(&translucent, x, y, 20 + px * 7, 240 - py * 9, Spread(px, py, 13, 1),
                             Spread(px, py, 37, 8));
    }
  for (int y = 0; y < blend.height; ++y)
    for (int x = 0; x < blend.width; ++x) {
      const int value = BlendValue(x - m, y - m);
      BaseImage_SetPixelRgba(&blend, x, y, value, 255 - value, 128, 255);
    }
  Graphs g{};
  g.background = Gfx_CreateGraphFromImage(&back, nullptr, 0, nullptr);
  g.picture = MakeGraph(picture, m, l.pictureLimit, l.pictureTextures, g.sheets[0]);
  g.translucent = MakeGraph(translucent, m, l.pictureLimit, l.pictureTextures, g.sheets[1]);
  int& asBlendGraph = GraphicsState.defaults.blendImage;
  asBlendGraph = 1;
  g.blend = MakeGraph(blend, m, l.blendLimit, l.blendTextures, g.sheets[2]);
  asBlendGraph = 0;
  BaseImage_Release(&back);
  BaseImage_Release(&picture);
  BaseImage_Release(&translucent);
  BaseImage_Release(&blend);
  return g;
}

void DeleteGraphs(const Graphs& g) {
  for (int graph : {g.background, g.picture, g.translucent, g.blend}) Gfx_DeleteGraph(graph);
  for (int sheet : g.sheets)
    if (sheet >= 0) Gfx_DeleteGraph(sheet);
}

// Blend mode and parameter, and whether the picture with alpha is drawn (with transparency).
struct Look {
  int blendMode, param;
  bool alpha;
};
constexpr Look kLooks[] = {{0, 255, false}, {1, 255, false}, {1, 128, false}, {0, 255, true}, {1, 200, true}};

void DrawOne(DrawKind kind, const Layout& l, int picture, int trans, int blend, int x, int y, int threshold,
             int range) {
  if (kind == DrawKind::Plain) {
    Gfx_DrawGraphWithBlendGraph(x, y, picture, trans, blend, threshold, range);
    return;
  }
  Gfx_SetBlendGraphSimple(blend, threshold, range);
  if (kind == DrawKind::Part) {
    // A part whose edges lie inside textures of either graph, drawn where the whole would be.
    Gfx_DrawGraphPart(x + 5, y + 3, 5, 3, l.pictureWidth - 9, l.pictureHeight - 5, picture, trans, 0, 0);
  } else if (kind == DrawKind::Stretched) {
    Gfx_DrawGraphStretched(x, y, x + static_cast<int>(l.pictureWidth * kStretchX),
                           y + static_cast<int>(l.pictureHeight * kStretchY), picture, trans);
  } else if (kind == DrawKind::Mirrored) {
    Gfx_DrawGraphStretched(x + static_cast<int>(l.pictureWidth * kStretchX), y, x,
                           y + static_cast<int>(l.pictureHeight * kStretchY), picture, trans);
  } else if (kind == DrawKind::FourCorners || kind == DrawKind::Trapezoid) {
    // Clockwise from the top-left; the trapezoid widens downward and reaches past the picture's size.
    const float w = static_cast<float>(l.pictureWidth), h = static_cast<float>(l.pictureHeight);
    const bool square = kind == DrawKind::FourCorners;
    const float xs[4] = {square ? 0.0f : 4.0f, square ? w : w - 3, square ? w : w + 7, 0};
    const float ys[4] = {0, 0, square ? h : h + 6, square ? h : h + 6};
    Gfx_DrawGraphQuad(x + xs[0], y + ys[0], x + xs[1], y + ys[1], x + xs[2], y + ys[2], x + xs[3], y + ys[3], picture,
                      trans);
  } else if (kind == DrawKind::PartF) {
    // Away from where the whole would be, its edges inside textures of either graph.
    Gfx_DrawGraphPartF(x + 2.0f, y + 1.0f, 5, 3, l.pictureWidth - 9, l.pictureHeight - 5, picture, trans, 0, 0);
  } else if (kind == DrawKind::Zoomed) {
    Gfx_DrawGraphRotatedF(x + 40, y + 16, 1.3, 0.0, picture, trans, 0, 0);
  } else {
    Gfx_DrawGraphRotatedF(x + l.pictureWidth / 2.0f, y + l.pictureHeight / 2.0f, 1.0, 0.0, picture, trans, 0, 0);
  }
  Gfx_SetBlendGraphSimple(-1, 0, 0);
}

// The draw kind in `row` of screen `screen`, or none past the last.
const DrawKind* KindAt(int screen, int row) {
  const int i = screen * kRows + row;
  return i < kKindCount ? &kKinds[i] : nullptr;
}

std::vector<uint32_t> DrawScreen(const Layout& l, const Graphs& g, const Look& look, int range, int screen) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendMode(0, 255);
  Gfx_DrawGraphAt(0, 0, g.background, 0);
  Gfx_SetBlendMode(look.blendMode, look.param);
  for (int row = 0; row < kRows && KindAt(screen, row); ++row)
    for (size_t column = 0; column < std::size(kThresholds); ++column) {
      DrawOne(*KindAt(screen, row), l, look.alpha ? g.translucent : g.picture, look.alpha ? 1 : 0, g.blend,
              2 + static_cast<int>(column) * kCellW, 2 + row * kCellH, kThresholds[column], range);
    }
  Gfx_SetBlendMode(0, 255);
  return gfxtest::ReadScreenRgb(kW, kH);
}

struct Case {
  const Layout* layout;
  Look look;
  int range;
  int screen;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Layout& l : kLayouts)
    for (const Look& look : kLooks)
      for (int range : kRanges)
        for (int screen = 0; screen < kScreens; ++screen) cases.push_back({&l, look, range, screen});
  return cases;
}

// `after` sees each screen's case and graphs while they are there.
std::vector<std::vector<uint32_t>> DrawAll(const std::function<void(const Case&, const Graphs&)>& after = {}) {
  std::vector<std::vector<uint32_t>> screens;
  const Layout* made = nullptr;
  Graphs g{};
  for (const Case& c : Cases()) {
    if (c.layout != made) {
      if (made) DeleteGraphs(g);
      g = MakeGraphs(*c.layout);
      made = c.layout;
    }
    screens.push_back(DrawScreen(*c.layout, g, c.look, c.range, c.screen));
    if (after) after(c, g);
  }
  if (made) DeleteGraphs(g);
  return screens;
}

// ---- Direct3D 11's own reads ---------------------------------------------------------------------

uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>((r & 255) << 16 | (g & 255) << 8 | (b & 255)); }
uint32_t PictureTexel(int x, int y) { return Rgb(250 - x * 7, 30 + y * 11, Spread(x, y, 59, 17)); }
uint32_t TranslucentTexel(int x, int y) { return Rgb(20 + x * 7, 240 - y * 9, Spread(x, y, 13, 1)); }
uint32_t BackgroundPixel(int x, int y) { return Rgb(Spread(x, y, 3, 1), 200 - y, 90); }

// What a cell's graph is on Direct3D 11: its tile count, and where its pixel 0 lies in the picture
// (a part by the float call is a graph of its own, starting (5, 3) into it). Its reads go to `screen`
// as draw `draw`.
struct CellGraph {
  int graphTiles = 1;
  int offsetX = 0, offsetY = 0;
};

CellGraph PlaceCell(DrawKind kind, const Layout& l, int picture, int x, int y, d3d11ref::ScreenReads& screen,
                    int draw) {
  const GraphEntry* e = Gfx_FindGraphEntry(picture, 0);
  CellGraph out;
  if (e == nullptr) return out;
  int clip[4] = {0, 0, kW, kH};
  d3d11ref::Placement p;
  const int sw = static_cast<int>(l.pictureWidth * kStretchX), sh = static_cast<int>(l.pictureHeight * kStretchY);
  switch (kind) {
    case DrawKind::Plain:
      p = d3d11ref::At(*e, x, y);
      break;
    case DrawKind::Part: {
      // The whole graph through the part's window.
      p = d3d11ref::At(*e, x, y);
      const int window[4] = {x + 5, y + 3, x + 5 + l.pictureWidth - 9, y + 3 + l.pictureHeight - 5};
      std::copy(window, window + 4, clip);
      break;
    }
    case DrawKind::Stretched:
      p = d3d11ref::Stretched(*e, x, y, x + sw, y + sh);
      break;
    case DrawKind::Mirrored:
      p = d3d11ref::Stretched(*e, x + sw, y, x, y + sh);
      break;
    case DrawKind::FourCorners:
    case DrawKind::Trapezoid: {
      // Through a blend graph the corners are cut to whole pixels: TL, TR, BL, BR.
      const bool square = kind == DrawKind::FourCorners;
      const int w = l.pictureWidth, h = l.pictureHeight;
      const int xs[4] = {x + (square ? 0 : 4), x + (square ? w : w - 3), x, x + (square ? w : w + 7)};
      const int ys[4] = {y, y, y + (square ? h : h + 6), y + (square ? h : h + 6)};
      p = d3d11ref::QuadWithBlendGraph(*e, xs, ys);
      break;
    }
    case DrawKind::PartF: {
      const int part = Gfx_DeriveGraph(5, 3, l.pictureWidth - 9, l.pictureHeight - 5, picture);
      const GraphEntry* pe = Gfx_FindGraphEntry(part, 0);
      if (pe) {
        p = d3d11ref::At(*pe, x + 2, y + 1);
        out.graphTiles = pe->drawTileCount;
      }
      Gfx_DeleteGraph(part);
      out.offsetX = 5;
      out.offsetY = 3;
      d3d11ref::Rasterise(p, clip, screen, draw);
      return out;
    }
    case DrawKind::Zoomed:
      p = d3d11ref::Rotated(*e, x + 40, y + 16, x + 40.0f, y + 16.0f, 1.3, 0.0, 0, 0, 0);
      break;
    default: {
      const float cx = x + l.pictureWidth / 2.0f, cy = y + l.pictureHeight / 2.0f;
      p = d3d11ref::Rotated(*e, static_cast<int>(cx), static_cast<int>(cy), cx, cy, 1.0, 0.0, 0, 0, 0);
    }
  }
  out.graphTiles = e->drawTileCount;
  d3d11ref::Rasterise(p, clip, screen, draw);
  return out;
}

// The blend value Direct3D 11 reads at graph pixel (gx, gy) of the drawn graph's tile `tile`: it
// lays the blend graph's tile of the same place in the order over it where both graphs have as many
// tiles, else its first tile over every one, each read from the corner of its texture at the graph
// pixel less the blend tile's place in the blend graph (clamped to the texture); -1 where that texel
// holds none of the blend image (a texture's padding).
int DeviceBlendValue(const Graphs& g, int margin, int graphTiles, int tile, int gx, int gy) {
  const GraphEntry* blend = Gfx_FindGraphEntry(g.blend, 0);
  if (blend == nullptr || blend->drawTileCount < 1) return -1;
  const GraphDrawTile& b = blend->drawTiles[blend->drawTileCount == graphTiles ? tile : 0];
  const int texW = b.tile->textureWidth, texH = b.tile->textureHeight;
  const int kx = std::clamp(gx - static_cast<int>(b.vertices[0].x), 0, texW - 1);
  const int ky = std::clamp(gy - static_cast<int>(b.vertices[0].y), 0, texH - 1);
  // The tile of the image the texture was made for: the sheet's, where the blend graph is cut from one.
  const GraphDrawTile* source = &b;
  if (margin > 0) {
    const GraphEntry* sheet = Gfx_FindGraphEntry(g.sheets[2], 0);
    for (int i = 0; sheet && i < sheet->drawTileCount; ++i)
      if (sheet->drawTiles[i].tile == b.tile) source = &sheet->drawTiles[i];
  }
  const int u0 = static_cast<int>(std::lround(source->vertices[0].u * texW));
  const int u1 = static_cast<int>(std::lround(source->vertices[1].u * texW));
  const int v0 = static_cast<int>(std::lround(source->vertices[0].v * texH));
  const int v1 = static_cast<int>(std::lround(source->vertices[2].v * texH));
  if (kx < u0 || kx >= u1 || ky < v0 || ky >= v1) return -1;
  return BlendValue(static_cast<int>(source->vertices[0].x) + kx - u0 - margin,
                    static_cast<int>(source->vertices[0].y) + ky - v0 - margin);
}

// Where the two pictures part by more than `tolerance` in a channel: the count and the first place,
// told by the draw kind and threshold of its cell.
std::string Differences(const std::vector<uint32_t>& device, const std::vector<uint32_t>& software, int screen,
                        int tolerance) {
  if (device.size() != software.size() || device.empty()) return "no picture";
  int count = 0;
  std::string first;
  for (size_t i = 0; i < device.size(); ++i) {
    if (ChannelDifference(device[i], software[i]) <= tolerance) continue;
    if (count++ == 0) {
      const int x = static_cast<int>(i % kW), y = static_cast<int>(i / kW);
      const int column = std::clamp((x - 2) / kCellW, 0, 4);
      int row = std::clamp((y - 2) / kCellH, 0, kRows - 1);
      while (row > 0 && !KindAt(screen, row)) --row;
      char text[200];
      std::snprintf(text, sizeof text, "first at %d,%d (%s draw, threshold %d, %d,%d in its cell): %06x, software %06x",
                    x, y, Name(*KindAt(screen, row)), kThresholds[column], x - 2 - column * kCellW,
                    y - 2 - row * kCellH,
                    device[i] & 0xFFFFFF, software[i] & 0xFFFFFF);
      first = text;
    }
  }
  return count == 0 ? std::string() : std::to_string(count) + " pixels differ, " + first;
}

// Direct3D 9 lays the blend graph's tile i over the graph's tile i where both have as many, else
// its first tile over every tile: only where both are cut the same way does that put every blend
// value over its own pixel, so the layout cut the same way is the one it draws as software does;
// and a part drawn as a graph of its own has other tiles than the blend graph. There each pixel is
// held to what its stage programs and placement give (D3D9DrawModel.h).
constexpr const Layout& kSameCut = kLayouts[std::size(kLayouts) - 1];

// Both maps of a four-corner draw through a blend graph, anchored half a pixel up and to the left
// of the whole-pixel corners (top-left, top-right, bottom-left, bottom-right): each tile corner on
// or above the graph's diagonal from top-right to bottom-left follows the upper-left map, the
// others the lower-right one.
std::vector<d3d9model::Triangle> SplitOnCorners(const d3d9model::Tiles& t, const int (&x)[4], const int (&y)[4]) {
  const double w = t.xs.back(), h = t.ys.back();
  return d3d9model::EachTile(t, [&](double gx, double gy, double& X, double& Y) {
    if (gx / w + gy / h <= 1.0) {
      X = x[0] - 0.5 + gx * (x[1] - x[0]) / w + gy * (x[2] - x[0]) / h;
      Y = y[0] - 0.5 + gx * (y[1] - y[0]) / w + gy * (y[2] - y[0]) / h;
    } else {
      X = x[3] - 0.5 + (w - gx) * (x[2] - x[3]) / w + (h - gy) * (x[1] - x[3]) / h;
      Y = y[3] - 0.5 + (w - gx) * (y[2] - y[3]) / w + (h - gy) * (y[1] - y[3]) / h;
    }
  });
}

d3d9model::Screen ModelScreen(const Look& look, int range, int screen) {
  using namespace d3d9model;
  const Layout& l = kSameCut;
  Screen model(kW, kH, [](int x, int y) { return Texel{::Spread(x, y, 3, 1), (200 - y) & 255, 90, 255}; });
  const Tiles tiles{TileEdges(l.pictureWidth, l.pictureLimit), TileEdges(l.pictureHeight, l.pictureLimit)};
  const TexelAt texel = [&look](int px, int py) {
    if (look.alpha) return Texel{20 + px * 7, 240 - py * 9, ::Spread(px, py, 13, 1), ::Spread(px, py, 37, 8)};
    return Texel{250 - px * 7, 30 + py * 11, ::Spread(px, py, 59, 17), 255};
  };
  for (int row = 0; row < kRows && KindAt(screen, row); ++row)
    for (size_t column = 0; column < std::size(kThresholds); ++column) {
      const DrawKind kind = *KindAt(screen, row);
      const int x = 2 + static_cast<int>(column) * kCellW, y = 2 + row * kCellH;
      d3d9model::Look m;
      m.mode = look.blendMode;
      m.param = look.param;
      m.trans = look.alpha;
      m.alphaChannel = look.alpha;
      m.blendKind = 1;
      m.border = kThresholds[column];
      m.range = range;
      m.blendAt = [](int bx, int by) { return Texel{0, 0, 0, BlendValue(bx, by)}; };
      const int w = l.pictureWidth, h = l.pictureHeight;
      std::vector<Triangle> triangles;
      PixelRect window{};
      const PixelRect* clip = nullptr;
      switch (kind) {
        case DrawKind::Plain:
        case DrawKind::FourCorners:
          triangles = Stretched(tiles, x, y, 1, 1);
          break;
        case DrawKind::Part:
          window = {x + 5, y + 3, x + 5 + w - 9, y + 3 + h - 5};
          clip = &window;
          triangles = Stretched(tiles, x, y, 1, 1);
          break;
        case DrawKind::Stretched:
        case DrawKind::Mirrored: {
          const int right = x + static_cast<int>(w * kStretchX), bottom = y + static_cast<int>(h * kStretchY);
          const bool mirrored = kind == DrawKind::Mirrored;
          triangles = Stretched(tiles, mirrored ? right : x, y, static_cast<float>(static_cast<float>(mirrored ? x - right : right - x) / w),
                                static_cast<float>(static_cast<float>(bottom - y) / h));
          break;
        }
        case DrawKind::Trapezoid: {
          const int xs[4] = {x + 4, x + w - 3, x, x + w + 7}, ys[4] = {y, y, y + h + 6, y + h + 6};
          triangles = SplitOnCorners(tiles, xs, ys);
          break;
        }
        case DrawKind::PartF:
          // A graph of the part, cut where the picture's textures end, has other tiles than the
          // blend graph: its tiles take blend tiles laid elsewhere.
          model.Any({x, y, x + kCellW, y + kCellH});
          continue;
        case DrawKind::Zoomed:
          triangles = Turned(tiles, x + 40, y + 16, x + 40.0f, y + 16.0f, 1.3, 0.0, 0, 0, 0, true);
          break;
        default:
          triangles = Turned(tiles, x + w / 2, y + h / 2, x + w / 2.0f, y + h / 2.0f, 1.0, 0.0, 0, 0, 0, true);
      }
      model.Draw(m, texel, w, h, triangles, nullptr, clip);
    }
  return model;
}

class BlendGraphTilesRenderers : public RendererComparison {
 protected:
  // Direct3D 11 is held to its own program at the texel and blend value its own placement and blend
  // tiles give each pixel, within 1 per channel (the blend stage rounds to nearest and may take the
  // weight as an 8-bit value: a half each), as in the wipe table.
  void CompareOnD3D11() {
    ASSERT_TRUE(StartDeviceInWindow(kBackendD3D11, "VdBgTiles", kW, kH));
    // Per screen: the cells' reads as one, the look, and per pixel the blend value it reads (-1
    // where unknown) and the graph pixel's offset into the picture.
    struct Placed {
      d3d11ref::ScreenReads screen{kW, kH};
      d3d11ref::WipeLook look;
      std::vector<int> blend, offsetX, offsetY;
    };
    std::vector<Placed> placed;
    const auto screens = DrawAll([&](const Case& c, const Graphs& g) {
      const int picture = c.look.alpha ? g.translucent : g.picture;
      const GraphEntry* e = Gfx_FindGraphEntry(picture, 0);
      const size_t pixels = static_cast<size_t>(kW) * kH;
      Placed one{d3d11ref::ScreenReads(kW, kH),
                 {c.look.blendMode, c.look.param, 255, 255, 255, c.look.alpha,
                  e && e->origImage->format.alphaChannel != 0, e && e->origImage->format.alphaTest != 0},
                 std::vector<int>(pixels, -1), std::vector<int>(pixels, 0), std::vector<int>(pixels, 0)};
      std::vector<CellGraph> cells;
      for (int row = 0; row < kRows && KindAt(c.screen, row); ++row)
        for (size_t column = 0; column < std::size(kThresholds); ++column)
          cells.push_back(PlaceCell(*KindAt(c.screen, row), *c.layout, picture, 2 + static_cast<int>(column) * kCellW,
                                    2 + row * kCellH, one.screen, static_cast<int>(cells.size())));
      for (size_t k = 0; k < pixels; ++k) {
        const d3d11ref::Read& r = one.screen.reads[k];
        if (r.shows != d3d11ref::Shows::Texel) continue;
        const CellGraph& cell = cells[one.screen.drawOf[k]];
        one.blend[k] = DeviceBlendValue(g, c.layout->margin, cell.graphTiles, r.tile, r.gx, r.gy);
        one.offsetX[k] = cell.offsetX;
        one.offsetY[k] = cell.offsetY;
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
            const size_t k = static_cast<size_t>(y) * kW + x;
            const int v = p.blend[k];
            if (v < 0) return -1;
            const int threshold = kThresholds[p.screen.drawOf[k] % std::size(kThresholds)];
            const int tx = r.gx + p.offsetX[k], ty = r.gy + p.offsetY[k];
            const d3d11ref::WipeOut w =
                c.look.alpha ? d3d11ref::WipePixel(p.look, TranslucentTexel(tx, ty), Spread(tx, ty, 37, 8), v,
                                                   threshold, c.range, back)
                             : d3d11ref::WipePixel(p.look, PictureTexel(tx, ty), 255, v, threshold, c.range, back);
            return w.inDoubt ? -1 : static_cast<int64_t>(w.colour);
          });
      EXPECT_GT(o.texels, 1000) << c.layout->name << ": too few pixels read beyond doubt";
      EXPECT_EQ(o.wrong, 0) << c.layout->name << ", the " << (c.look.alpha ? "picture with alpha" : "opaque picture")
                            << " in blend mode " << c.look.blendMode << " at " << c.look.param << ", border range "
                            << c.range << ": " << o.wrong << " pixels, " << o.first;
    }
  }

  void CompareOn(int backend, int tolerance) {
    if (backend == kBackendD3D11) return CompareOnD3D11();
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(backend, "VdBgTiles", kW, kH, [] { return DrawAll(); }, &software, &device));
    const std::vector<Case> cases = Cases();
    ASSERT_EQ(device.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(Differences(device[i], software[i], cases[i].screen, tolerance), "")
          << cases[i].layout->name << ", the " << (cases[i].look.alpha ? "picture with alpha" : "opaque picture")
          << " in blend mode " << cases[i].look.blendMode << " at " << cases[i].look.param << ", border range "
          << cases[i].range;
    }
  }
};

// Direct3D 11 lays blend tile i over tile i only where both graphs have as many tiles, else the
// first blend tile over every tile, each from its texture's corner: where the tiles are cut
// elsewhere the wipe lands elsewhere than software's, as its own reads give it.
TEST_F(BlendGraphTilesRenderers, Direct3D11WipesByItsOwnBlendTilesWhereverEitherGraphsTexturesEnd) {
  CompareOn(kBackendD3D11, 0);
}

TEST_F(BlendGraphTilesRenderers, Direct3D9WipesByItsStageProgramsWhereBothGraphsAreCutTheSameWay) {
  RendererScreens software, device;
  ASSERT_TRUE(DrawOnBoth(kBackendD3D9, "VdBgTiles", kW, kH, [] { return DrawAll(); }, &software, &device));
  const std::vector<Case> cases = Cases();
  ASSERT_EQ(device.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (c.layout != &kSameCut) continue;
    EXPECT_EQ(ModelScreen(c.look, c.range, c.screen).Check(device[i], software[i]), "")
        << "the " << (c.look.alpha ? "picture with alpha" : "opaque picture") << " in blend mode " << c.look.blendMode
        << " at " << c.look.param << ", border range " << c.range << ", screen " << c.screen;
  }
}

}  // namespace
