// A picture tiled over a rectangle (the picture command's tiled form), point-filtered, on each
// Direct3D back end against the reads its own placement of each tile gives. The front end lays a
// device's grid from the rectangle's centre with the angle's sine and cosine and hands every tile,
// turned or not, as a four-corner draw on its float corners, clipped to the rectangle; software mode
// lays its own grid by its own rules (whole-pixel stretched tiles unturned), so the devices are held
// to their placement, not to software's pixels. The picture is small and odd-sized, every texel of
// it differs from its neighbours in red and green, and the tiles are drawn at their own size,
// zoomed, shrunk, unturned and turned both ways, with the grid moved by an offset or not. The
// picture with alpha is drawn with its transparency over a background of spread colours; its alphas
// include 0, 1, 128, 254 and 255. A flat picture added up to black shows that no pixel is covered by
// two tiles where the placement gives it one.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "D3D9DrawModel.h"
#include "D3D11PlacementReference.h"
#include "GraphicsTestSupport.h"
#include "RendererComparison.h"
#include "VdGraphicsInternal.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsInternal.h"
#include "VdGraphicsStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 160, kH = 120, kPicW = 13, kPicH = 9;
// The tiled rectangle leaves a margin of the background on every side, where nothing may be drawn.
constexpr int kLeft = 17, kTop = 11, kRight = 141, kBottom = 103;

struct Case {
  double scale, angle;
  int offsetX, offsetY;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (double scale : {1.0, 1.5, 0.7})
    for (double angle : {0.0, 0.3, -1.2})
      for (int offset : {0, 1}) cases.push_back({scale, angle, offset ? 5 : 0, offset ? -3 : 0});
  return cases;
}

std::string Name(const Case& c, const char* picture) {
  char text[160];
  std::snprintf(text, sizeof text, "the %s at scale %.1f turned %.1f, offset %d,%d", picture, c.scale, c.angle,
                c.offsetX, c.offsetY);
  return text;
}

struct Graphs {
  int background, opaque, translucent, flat;
};

// What each case draws: the opaque picture, the one with alpha, and the flat one added to black,
// whose red counts the times a pixel is covered.
enum Screen { kOpaque, kTranslucent, kCount, kScreens };
constexpr int kFlatRed = 10;

// Texel (x, y) of each picture as 0xRRGGBB, and the alpha of the one with alpha.
uint32_t Texel(Screen screen, int x, int y) {
  const int red = 10 + 19 * x, green = 7 + 29 * y, blue = 40 + 80 * ((x + y) % 3);
  if (screen == kCount) return static_cast<uint32_t>(kFlatRed) << 16;
  return static_cast<uint32_t>((screen == kOpaque ? red : 255 - red) << 16 | green << 8 | blue);
}
int TexelAlpha(int x, int y) {
  constexpr int kAlphas[8] = {0, 1, 77, 128, 200, 254, 255, 255};
  return kAlphas[(x + 3 * y) % 8];
}

Graphs MakeGraphs() {
  BASEIMAGE opaque{}, translucent{}, flat{};
  BaseImage_CreateXrgb8(kPicW, kPicH, &opaque);
  BaseImage_CreateArgb8(kPicW, kPicH, &translucent);
  BaseImage_CreateXrgb8(kPicW, kPicH, &flat);
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) {
      const auto set = [&](BASEIMAGE* image, Screen screen, int alpha) {
        const uint32_t t = Texel(screen, x, y);
        BaseImage_SetPixelRgba(image, x, y, t >> 16, (t >> 8) & 0xFF, t & 0xFF, alpha);
      };
      set(&opaque, kOpaque, 255);
      set(&translucent, kTranslucent, TexelAlpha(x, y));
      set(&flat, kCount, 255);
    }
  Graphs g{};
  const SpreadGraphs spread = MakeSpreadGraphs(kW, kH, 1);
  Gfx_DeleteGraph(spread.opaque);
  Gfx_DeleteGraph(spread.translucent);
  g.background = spread.background;
  g.opaque = Gfx_CreateGraphFromImage(&opaque, nullptr, 0, nullptr);
  g.translucent = Gfx_CreateGraphFromImage(&translucent, nullptr, 0, nullptr);
  g.flat = Gfx_CreateGraphFromImage(&flat, nullptr, 0, nullptr);
  BaseImage_Release(&opaque);
  BaseImage_Release(&translucent);
  BaseImage_Release(&flat);
  return g;
}

// The screens of each case, in the order of Screen; `after` (case, screen, graph) sees each draw.
template <class After>
RendererScreens DrawAll(After after) {
  const Graphs g = MakeGraphs();
  RendererScreens screens;
  for (const Case& c : Cases())
    for (int screen = 0; screen < kScreens; ++screen) {
      Gfx_SetDrawTarget(kDrawTargetBack);
      Gfx_SetBlendMode(0, 255);
      if (screen == kCount) {
        Gfx_DrawFilledBox(0, 0, kW, kH, MakeColorCode(0, 0, 0));
        Gfx_SetBlendMode(2, 255);
      } else {
        Gfx_DrawGraphAt(0, 0, g.background, 0);
      }
      const int graph = screen == kOpaque ? g.opaque : screen == kTranslucent ? g.translucent : g.flat;
      Gfx_DrawGraphTiled(kLeft, kTop, kRight, kBottom, c.offsetX, c.offsetY, c.scale, c.angle, graph,
                         screen == kTranslucent ? 1 : 0);
      Gfx_SetBlendMode(0, 255);
      screens.push_back(gfxtest::ReadScreenRgb(kW, kH));
      after(c, static_cast<Screen>(screen), graph);
    }
  return screens;
}
RendererScreens DrawAll() {
  return DrawAll([](const Case&, Screen, int) {});
}

// The corners of every tile of a case as the front end hands them to a device, row by row.
template <class Place>
void EachDeviceTile(const Case& c, Place place) {
  const PixelRect r{kLeft, kTop, kRight, kBottom};
  const int n = GfxInternal::TiledDrawTilesPerSide(r, kPicW, kPicH, c.scale);
  const GfxInternal::TiledDrawGrid g = GfxInternal::TiledDrawDeviceLayout(r, kPicW, kPicH, n, c.offsetX % kPicW,
                                                                          c.offsetY % kPicH, c.scale, c.angle);
  for (int row = 0; row < n; ++row)
    for (int col = 0; col < n; ++col) {
      const double ox = g.startX + col * g.acrossX + row * g.downX, oy = g.startY + col * g.acrossY + row * g.downY;
      const double xs[4] = {static_cast<float>(ox), static_cast<float>(ox + g.acrossX), static_cast<float>(ox + g.downX),
                            static_cast<float>(ox + g.acrossX + g.downX)};
      const double ys[4] = {static_cast<float>(oy), static_cast<float>(oy + g.acrossY), static_cast<float>(oy + g.downY),
                            static_cast<float>(oy + g.acrossY + g.downY)};
      place(xs, ys);
    }
}

// Where Direct3D 11 puts each tile of a case, point-filtered.
d3d11ref::Placement PlaceTiles(const Case& c, const GraphEntry& e) {
  d3d11ref::Placement p;
  EachDeviceTile(c, [&](const double(&xs)[4], const double(&ys)[4]) {
    const d3d11ref::Placement tile = d3d11ref::Quad(e, xs, ys);
    p.insert(p.end(), tile.begin(), tile.end());
  });
  return p;
}

class TiledDrawRenderers : public RendererComparison {
 protected:
  // Direct3D 11 is held to the reads of its own placement of every tile, clipped to the rectangle:
  // the opaque texel copied exactly; the flat one added once to black, so that no pixel is drawn by
  // two tiles; the texel with alpha mixed by its alpha within 1 (the blend stage rounds to nearest
  // and may take the weight as an 8-bit value: a half each), where the alpha test keeps it (above 16
  // for a texture with the alpha-test flag, else above 0); the background elsewhere.
  void CompareOnD3D11() {
    ASSERT_TRUE(StartDeviceInWindow(kBackendD3D11, "VdTiledDraw", kW, kH));
    struct Placed {
      std::vector<d3d11ref::Read> reads;
      Case c;
      Screen screen;
      bool keyed;
    };
    std::vector<Placed> placed;
    const RendererScreens screens = DrawAll([&](const Case& c, Screen screen, int graph) {
      const GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
      const int clip[4] = {kLeft, kTop, kRight, kBottom};
      placed.push_back({entry ? d3d11ref::Rasterise(PlaceTiles(c, *entry), kW, kH, clip) : std::vector<d3d11ref::Read>(),
                        c, screen, entry && entry->origImage->format.alphaTest != 0});
    });
    ASSERT_EQ(screens.size(), placed.size());
    for (size_t i = 0; i < screens.size(); ++i) {
      const Placed& p = placed[i];
      const d3d11ref::Outcome o = d3d11ref::Check(
          screens[i], p.reads, kW, p.screen == kTranslucent ? 1 : 0,
          [&](int x, int y) {
            return p.screen == kCount ? 0u
                                      : static_cast<uint32_t>(Spread(x, y, 101, 29) << 16 | Spread(x, y, 13, 71) << 8 |
                                                              Spread(x, y, 37, 11));
          },
          [&](const d3d11ref::Read& r, int, int, uint32_t back) -> int64_t {
            const uint32_t texel = Texel(p.screen, r.gx, r.gy);
            if (p.screen != kTranslucent) return texel;
            const int alpha = TexelAlpha(r.gx, r.gy);
            return alpha <= (p.keyed ? 16 : 0) ? back : d3d11ref::Mix(texel, back, alpha);
          });
      const char* what = p.screen == kOpaque ? "opaque picture" : p.screen == kCount ? "flat picture added up" : "picture with alpha";
      EXPECT_GT(o.texels, 1000) << Name(p.c, what) << ": too few pixels read a texel beyond doubt";
      EXPECT_EQ(o.wrong, 0) << Name(p.c, what) << ": " << o.first;
    }
  }
};

TEST_F(TiledDrawRenderers, Direct3D11TilesByItsOwnPlacement) { CompareOnD3D11(); }

// Direct3D 9 draws each tile the front end hands it by its own rules: on the float corners as they
// are, as two triangles a sixteenth of a texel in, clipped to the rectangle. Each pixel of each
// screen is held to what those rules give (D3D9DrawModel.h).
d3d9model::Screen ModelTiled(const Case& c, Screen which) {
  using namespace d3d9model;
  const TexelAt background = [which](int x, int y) {
    return which == kCount ? d3d9model::Texel{0, 0, 0, 255} : SpreadBackground(x, y);
  };
  d3d9model::Screen screen(kW, kH, background);
  Look look;
  look.mode = which == kCount ? 2 : 0;
  look.trans = which == kTranslucent;
  look.alphaChannel = which == kTranslucent;
  const TexelAt texel = [which](int x, int y) {
    constexpr int kAlphas[8] = {0, 1, 77, 128, 200, 254, 255, 255};
    const int red = 10 + 19 * x, green = 7 + 29 * y, blue = 40 + 80 * ((x + y) % 3);
    if (which == kCount) return d3d9model::Texel{kFlatRed, 0, 0, 255};
    if (which == kTranslucent) return d3d9model::Texel{255 - red, green, blue, kAlphas[(x + 3 * y) % 8]};
    return d3d9model::Texel{red, green, blue, 255};
  };
  const PixelRect r{kLeft, kTop, kRight, kBottom};
  EachDeviceTile(c, [&](const double(&x)[4], const double(&y)[4]) {
    screen.Draw(look, texel, kPicW, kPicH, GraphOnQuad(x, y, kPicW, kPicH), nullptr, &r);
  });
  return screen;
}

TEST_F(TiledDrawRenderers, Direct3D9TilesByItsOwnPlacementOfEachTile) {
  RendererScreens software, device;
  ASSERT_TRUE(DrawOnBoth(kBackendD3D9, "VdTiledDraw", kW, kH, [] { return DrawAll(); }, &software, &device));
  const std::vector<Case> cases = Cases();
  ASSERT_EQ(device.size(), kScreens * cases.size());
  constexpr const char* kNames[] = {"opaque picture", "picture with alpha", "flat picture added up"};
  for (size_t i = 0; i < cases.size(); ++i)
    for (int which = 0; which < kScreens; ++which) {
      const size_t at = kScreens * i + which;
      EXPECT_EQ(ModelTiled(cases[i], static_cast<Screen>(which)).Check(device[at], software[at]), "")
          << Name(cases[i], kNames[which]);
    }
}

}  // namespace
