// Stretched, shrunk and turned graphs: on Direct3D 9 against the software renderer, pixel for pixel
// within 2 per channel; on Direct3D 11, which places them by its own rules, against the reads those
// rules give (D3D11PlacementReference.h). Neighbouring texels of the picture differ in every channel, so a
// pixel that takes the texel beside software's shows; the scales put pixel corners on texel edges
// (2.5 every fifth column, 0.75 every third, 3 every third, 1 on every one turned by a right
// angle), where a renderer that rounds its steps otherwise parts from software's. Each case is drawn
// opaque and at alpha 128; three stretched cases go through a blend graph wipe, hard and with soft
// borders, whose texels must follow the picture's and whose weights, at alpha 128 too, software's.
// Pictures flipped while turned are drawn by software mode as two triangles, each with its own
// rounded mapping and edges: there the device must cover the same pixels too. The same cases are
// drawn with a picture of odd size, and with the picture held in textures of at most 8 texels a
// side (the blend graph, as large as the screen in a game, in one): each texture's part must take
// software's texels over just the pixels software maps into it, with no seam or double-drawn pixel
// where the parts meet, and with their rows cut on software's pixels the edges are software's too.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CoverageComparison.h"
#include "D3D9DrawModel.h"
#include "D3D11PlacementReference.h"
#include "RendererComparison.h"
#include "GraphicsTestSupport.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 160, kH = 120;
// The background's green is 0 and every texel's green at least 40, so a pixel shows whether a
// renderer covered it.
constexpr int kBackRed = 250, kBackBlue = 130;

enum class Kind { Plain, Stretched, Rotated, StretchedThroughBlendGraph, RotatedThroughBlendGraph };

struct Case {
  Kind kind;
  double scaleX, scaleY, degrees;
  bool mirrored;
  const char* name;
  int borderRange = 0;  // of the blend graph's wipe
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {Kind::Plain, 1, 1, 0, false, "drawn at a point"},
      {Kind::Stretched, 2.5, 2.5, 0, false, "stretched 2.5"},
      {Kind::Stretched, 0.75, 0.75, 0, false, "shrunk to 0.75"},
      {Kind::Stretched, 3, 1.5, 0, false, "stretched 3 across and 1.5 down"},
      {Kind::Stretched, 2.5, 0.75, 0, true, "mirrored and stretched 2.5 across, 0.75 down"},
      {Kind::Stretched, 1.3, 1.3, 0, false, "stretched 1.3"},
      {Kind::Stretched, 1.3, 1.3, 0, true, "mirrored and stretched 1.3"},
      {Kind::Stretched, 1, 1, 0, false, "at its own size"},
      {Kind::Stretched, 1, 1, 0, true, "mirrored at its own size"},
      {Kind::StretchedThroughBlendGraph, 2.5, 3, 0, false, "stretched 2.5 across and 3 down through a blend graph"},
      {Kind::StretchedThroughBlendGraph, 2.5, 3, 0, false, "stretched through a blend graph with a soft border", 64},
      {Kind::StretchedThroughBlendGraph, 2.5, 1.5, 0, true, "mirrored and stretched through a blend graph with a border of 200", 200},
      {Kind::Rotated, 2.5, 2.5, 0, false, "zoomed 2.5 unturned"},
      {Kind::Rotated, 3, 3, 90, false, "zoomed 3 and turned 90 degrees"},
      {Kind::Rotated, 0.75, 0.75, 90, false, "zoomed 0.75 and turned 90 degrees"},
      {Kind::Rotated, 2.5, 2.5, 30, false, "zoomed 2.5 and turned 30 degrees"},
      {Kind::Rotated, 1, 1, 30, false, "turned 30 degrees at its own size"},
      {Kind::Rotated, 1, 1, 90, false, "turned 90 degrees at its own size"},
      {Kind::Rotated, 1, 1, 135, false, "turned 135 degrees at its own size"},
      {Kind::Rotated, 1, 1, 0, true, "flipped at its own size"},
      {Kind::Rotated, 1, 1, 30, true, "flipped and turned 30 degrees at its own size"},
      {Kind::Rotated, 1, 1, 90, true, "flipped and turned 90 degrees at its own size"},
      {Kind::Rotated, 1, 1, 135, true, "flipped and turned 135 degrees at its own size"},
      {Kind::Rotated, 2.5, 2.5, 30, true, "flipped, zoomed 2.5 and turned 30 degrees"},
      {Kind::Rotated, 3, 3, 90, true, "flipped, zoomed 3 and turned 90 degrees"},
      {Kind::Rotated, 0.75, 0.75, 200, true, "flipped, zoomed 0.75 and turned 200 degrees"},
      {Kind::Rotated, 1.3, 1.3, 0, false, "zoomed 1.3 unturned"},
      {Kind::Rotated, 1.3, 1.3, 0, true, "flipped and zoomed 1.3"},
      {Kind::RotatedThroughBlendGraph, 2.5, 2.5, 30, false, "zoomed 2.5 and turned 30 degrees through a blend graph"},
      {Kind::RotatedThroughBlendGraph, 1.3, 1.3, 0, false, "zoomed 1.3 through a blend graph with a soft border", 64},
  };
  return cases;
}

struct Graphs {
  int picture, blend;
};

// The picture's size, and its largest texture side: 0 for the device's own, else small enough that
// it is held in several textures. An odd size puts its whole middle pixel, about which software mode
// turns it, half a pixel from its centre.
struct Picture {
  int width = 20, height = 16, textureLimit = 0;
};
Picture g_Picture;
constexpr Picture kOddSized{21, 15, 0};
// The odd-sized picture in 16 textures, of 8, 8, 4 and 1 texels across and 8, 4, 2 and 1 down; the
// sheet the other is cut from in textures 8 texels a side, whose edges cross the picture.
constexpr int kSmallTextureLimit = 8;

template <class Make>
int MakeWithTextureLimit(Make make) {
  int& limit = GraphicsState.defaults.maxTextureSize;
  const int saved = limit;
  limit = g_Picture.textureLimit;
  const int graph = make();
  limit = saved;
  if (g_Picture.textureLimit > 0 && GraphicsState.hardware) {
    const GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
    EXPECT_TRUE(entry && entry->drawTileCount >= 4) << "the graph is not held in several textures";
  }
  return graph;
}

// The blend graph's values step by 16 from texel to texel, so a hard wipe at threshold 128 shows
// which blend texel each pixel read.
int BlendValue(int x, int y) { return (x * 16 + y * 48) % 256; }
int MakeBlendGraph() {
  BASEIMAGE blend{};
  BaseImage_CreateRgb8(g_Picture.width, g_Picture.height, &blend);
  for (int y = 0; y < g_Picture.height; ++y)
    for (int x = 0; x < g_Picture.width; ++x) BaseImage_SetPixelRgba(&blend, x, y, BlendValue(x, y), 0, 0, 255);
  int& asBlendGraph = GraphicsState.defaults.blendImage;
  asBlendGraph = 1;
  const int graph = Gfx_CreateGraphFromImage(&blend, nullptr, 0, nullptr);
  asBlendGraph = 0;
  BaseImage_Release(&blend);
  return graph;
}

// The picture's texel (x, y) as 0xRRGGBB; `greenStep` the green's step from row to row.
uint32_t PictureTexel(int x, int y, int greenStep = 13) {
  return static_cast<uint32_t>(((20 + 11 * x + 60 * (y % 2)) & 255) << 16 |
                               ((40 + greenStep * y + 50 * (x % 2)) & 255) << 8 | ((30 + 80 * ((x + y) % 3)) & 255));
}
void SetTexel(BASEIMAGE* image, int x, int y, uint32_t t) {
  BaseImage_SetPixelRgba(image, x, y, t >> 16, (t >> 8) & 0xFF, t & 0xFF, 255);
}

int MakePicture() {
  BASEIMAGE picture{};
  BaseImage_CreateXrgb8(g_Picture.width, g_Picture.height, &picture);
  for (int y = 0; y < g_Picture.height; ++y)
    for (int x = 0; x < g_Picture.width; ++x) SetTexel(&picture, x, y, PictureTexel(x, y));
  const int graph = MakeWithTextureLimit([&] { return Gfx_CreateGraphFromImage(&picture, nullptr, 0, nullptr); });
  BaseImage_Release(&picture);
  return graph;
}

constexpr int kCentreX = kW / 2, kCentreY = kH / 2;
bool IsWipe(const Case& c) { return c.kind == Kind::StretchedThroughBlendGraph || c.kind == Kind::RotatedThroughBlendGraph; }
bool IsStretched(const Case& c) { return c.kind == Kind::Stretched || c.kind == Kind::StretchedThroughBlendGraph; }
double RadiansOf(const Case& c) { return c.degrees * 3.14159265358979 / 180; }

// The corners a stretched case is drawn onto: left, top, right, bottom, swapped across when mirrored.
void StretchedCorners(const Case& c, int (&r)[4]) {
  const int w = static_cast<int>(g_Picture.width * c.scaleX), h = static_cast<int>(g_Picture.height * c.scaleY);
  const int left = kCentreX - w / 2, top = kCentreY - h / 2;
  r[0] = c.mirrored ? left + w : left;
  r[1] = top;
  r[2] = c.mirrored ? left : left + w;
  r[3] = top + h;
}

void DrawCase(const Graphs& g, const Case& c) {
  const int graph = g.picture;
  if (IsWipe(c)) Gfx_SetBlendGraphSimple(g.blend, 128, c.borderRange);
  if (c.kind == Kind::Plain) {
    Gfx_DrawGraphAt(kCentreX - g_Picture.width / 2, kCentreY - g_Picture.height / 2, graph, 0);
  } else if (IsStretched(c)) {
    int r[4];
    StretchedCorners(c, r);
    Gfx_DrawGraphStretched(r[0], r[1], r[2], r[3], graph, 0);
  } else {
    Gfx_DrawGraphRotatedF(static_cast<float>(kCentreX), static_cast<float>(kCentreY), c.scaleX, RadiansOf(c), graph, 0,
                          c.mirrored ? 1 : 0, 0);
  }
  if (IsWipe(c)) Gfx_SetBlendGraphSimple(-1, 0, 0);
}

// Where Direct3D 11 puts a case's picture by its own rules (point filtering).
d3d11ref::Placement PlaceCase(const Case& c, const GraphEntry& e) {
  if (c.kind == Kind::Plain) return d3d11ref::At(e, kCentreX - g_Picture.width / 2, kCentreY - g_Picture.height / 2);
  if (IsStretched(c)) {
    int r[4];
    StretchedCorners(c, r);
    return d3d11ref::Stretched(e, r[0], r[1], r[2], r[3]);
  }
  return d3d11ref::Rotated(e, kCentreX, kCentreY, kCentreX, kCentreY, c.scaleX, RadiansOf(c), c.mirrored ? 1 : 0, 0, 0);
}

// What a comparison looks at after each screen is read: the case, the parameter it was drawn at and
// the graphs, while they are there.
using After = std::function<void(const Case&, int param, const Graphs&)>;

// Per case, opaque and then at alpha 128, each over the plain background.
std::vector<std::vector<uint32_t>> DrawAll(const After& after = {}) {
  const Graphs g{MakePicture(), MakeBlendGraph()};
  std::vector<std::vector<uint32_t>> screens;
  for (const Case& c : Cases())
    for (int param : {255, 128}) {
      Gfx_SetDrawTarget(kDrawTargetBack);
      Gfx_SetBlendMode(0, 255);
      Gfx_DrawFilledBox(0, 0, kW, kH, MakeColorCode(kBackRed, 0, kBackBlue));
      Gfx_SetBlendMode(param == 255 ? 0 : 1, param);
      DrawCase(g, c);
      Gfx_SetBlendMode(0, 255);
      screens.push_back(gfxtest::ReadScreenRgb(kW, kH));
      if (after) after(c, param, g);
    }
  return screens;
}

// The same cases, opaque, with the picture cut from a sheet whose rest is one colour no texel has:
// a renderer that reads past the picture's edge shows that colour.
constexpr int kSheetMargin = 4;
constexpr uint32_t kSheetRest = 0x00C800;  // red 0, green 200, blue 0: no texel of the picture
std::vector<std::vector<uint32_t>> DrawAllCut(const After& after = {}) {
  BASEIMAGE sheet{};
  BaseImage_CreateXrgb8(g_Picture.width + 2 * kSheetMargin, g_Picture.height + 2 * kSheetMargin, &sheet);
  for (int y = 0; y < g_Picture.height + 2 * kSheetMargin; ++y)
    for (int x = 0; x < g_Picture.width + 2 * kSheetMargin; ++x) {
      const int px = x - kSheetMargin, py = y - kSheetMargin;
      if (px < 0 || py < 0 || px >= g_Picture.width || py >= g_Picture.height)
        BaseImage_SetPixelRgba(&sheet, x, y, 0, 200, 0, 255);
      else
        SetTexel(&sheet, x, y, PictureTexel(px, py));
    }
  const int whole = MakeWithTextureLimit([&] { return Gfx_CreateGraphFromImage(&sheet, nullptr, 0, nullptr); });
  BaseImage_Release(&sheet);
  const Graphs g{Gfx_DeriveGraph(kSheetMargin, kSheetMargin, g_Picture.width, g_Picture.height, whole),
                 MakeBlendGraph()};
  std::vector<std::vector<uint32_t>> screens;
  for (const Case& c : Cases()) {
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_SetBlendMode(0, 255);
    Gfx_DrawFilledBox(0, 0, kW, kH, MakeColorCode(kBackRed, 0, kBackBlue));
    DrawCase(g, c);
    screens.push_back(gfxtest::ReadScreenRgb(kW, kH));
    if (after) after(c, 255, g);
  }
  return screens;
}

// Zoomed, unturned draws of pictures cut from sheets held in several textures, whose textures hold
// the sheet's rest just past the picture's edges: a pixel whose read falls a hair inside the
// picture's edge must take the picture's texel, as software's does, not the sheet's beside it. The
// zooms and centres put reads on and near the edges' texels in turn.
struct CutZoomLayout {
  int width, height, margin, textureLimit;
};
constexpr int kCutZoomGreenStep = 7;
constexpr CutZoomLayout kCutZoomLayouts[] = {{24, 20, 3, 16}, {21, 15, 4, 8}, {20, 16, 5, 8}};
constexpr double kCutZooms[] = {1.3, 0.75, 1.7, 2.5, 1.15};
constexpr float kCutZoomCentres[][2] = {{80, 60}, {71, 53}};

struct CutZoomCase {
  const CutZoomLayout* layout;
  double zoom;
  const float* centre;
};

std::vector<CutZoomCase> CutZoomCases() {
  std::vector<CutZoomCase> cases;
  for (const CutZoomLayout& l : kCutZoomLayouts)
    for (double zoom : kCutZooms)
      for (const float* centre : kCutZoomCentres) cases.push_back({&l, zoom, centre});
  return cases;
}

// `after` sees each zoomed picture.
std::vector<std::vector<uint32_t>> DrawCutZooms(const std::function<void(int picture)>& after = {}) {
  std::vector<std::vector<uint32_t>> screens;
  for (const CutZoomLayout& l : kCutZoomLayouts) {
    BASEIMAGE sheet{};
    BaseImage_CreateXrgb8(l.width + 2 * l.margin, l.height + 2 * l.margin, &sheet);
    for (int y = 0; y < sheet.height; ++y)
      for (int x = 0; x < sheet.width; ++x) {
        const int px = x - l.margin, py = y - l.margin;
        if (px < 0 || py < 0 || px >= l.width || py >= l.height)
          BaseImage_SetPixelRgba(&sheet, x, y, 0, 200, 0, 255);
        else
          SetTexel(&sheet, x, y, PictureTexel(px, py, kCutZoomGreenStep));
      }
    int& limit = GraphicsState.defaults.maxTextureSize;
    const int saved = limit;
    limit = l.textureLimit;
    const int whole = Gfx_CreateGraphFromImage(&sheet, nullptr, 0, nullptr);
    limit = saved;
    BaseImage_Release(&sheet);
    const int picture = Gfx_DeriveGraph(l.margin, l.margin, l.width, l.height, whole);
    if (GraphicsState.hardware) {
      const GraphEntry* entry = Gfx_FindGraphEntry(picture, 0);
      EXPECT_TRUE(entry && entry->drawTileCount >= 2) << "the picture is not held in several textures";
    }
    for (double zoom : kCutZooms)
      for (const float* centre : kCutZoomCentres) {
        Gfx_SetDrawTarget(kDrawTargetBack);
        Gfx_SetBlendMode(0, 255);
        Gfx_DrawFilledBox(0, 0, kW, kH, MakeColorCode(kBackRed, 0, kBackBlue));
        Gfx_DrawGraphRotatedF(centre[0], centre[1], zoom, 0.0, picture, 0, 0, 0);
        screens.push_back(gfxtest::ReadScreenRgb(kW, kH));
        if (after) after(picture);
      }
    Gfx_DeleteGraph(picture);
    Gfx_DeleteGraph(whole);
  }
  return screens;
}

using Difference = CoverageDifference;
Difference Compare(const std::vector<uint32_t>& device, const std::vector<uint32_t>& software) {
  return CompareCoverage(device, software, kW);
}

double EdgesAllowed(const Case& c) {
  if (g_Picture.textureLimit > 0) return 0;
  const bool turned = c.kind == Kind::Rotated || c.kind == Kind::RotatedThroughBlendGraph;
  return turned && !c.mirrored ? 2 * (g_Picture.width + g_Picture.height) * c.scaleX : 0;
}

// Direct3D 9 places each tile of the picture by its own rules (its half-pixel placement, its
// stretch from the float corners and its table of centres for a turned draw) and samples each
// pixel at its integer coordinate: each pixel is held to the texels those rules reach there
// (D3D9DrawModel.h), which bounds its distance from software's texel and coverage by how far
// software's scan lies from them.
d3d9model::Texel ModelPictureTexel(int x, int y) {
  // The channels wrap as the picture's bytes do.
  return {(20 + 11 * x + 60 * (y % 2)) & 255, (40 + 13 * y + 50 * (x % 2)) & 255, 30 + 80 * ((x + y) % 3), 255};
}

// The triangles the device's rules lay for a case, the picture in tiles `tiles`.
std::vector<d3d9model::Triangle> CaseTriangles(const Case& c, const d3d9model::Tiles& tiles) {
  const int cx = kW / 2, cy = kH / 2, pw = g_Picture.width, ph = g_Picture.height;
  if (c.kind == Kind::Plain) return d3d9model::Stretched(tiles, cx - pw / 2, cy - ph / 2, 1, 1);
  if (c.kind == Kind::Stretched || c.kind == Kind::StretchedThroughBlendGraph) {
    const int w = static_cast<int>(pw * c.scaleX), h = static_cast<int>(ph * c.scaleY);
    const int left = cx - w / 2, top = cy - h / 2;
    const double x1 = c.mirrored ? left + w : left, x2 = c.mirrored ? left : left + w;
    return d3d9model::Stretched(tiles, x1, top, static_cast<float>((x2 - x1) / pw), static_cast<float>(double(h) / ph));
  }
  return d3d9model::Turned(tiles, cx, cy, static_cast<float>(cx), static_cast<float>(cy), c.scaleX,
                           c.degrees * 3.14159265358979 / 180, c.mirrored ? 1 : 0, 0, 0,
                           c.kind == Kind::RotatedThroughBlendGraph);
}

// The screen the device's rules give for a case over the plain background.
d3d9model::Screen ModelCase(const Case& c, int param, const d3d9model::Tiles& tiles,
                            const d3d9model::TexelAt& beyond) {
  using namespace d3d9model;
  Screen screen(kW, kH, [](int, int) { return Texel{kBackRed, 0, kBackBlue, 255}; });
  Look look;
  look.mode = param == 255 ? 0 : 1;
  look.param = param;
  if (c.kind == Kind::StretchedThroughBlendGraph || c.kind == Kind::RotatedThroughBlendGraph) {
    look.blendKind = 1;
    look.border = 128;
    look.range = c.borderRange;
    look.blendAt = [](int x, int y) { return Texel{0, 0, 0, (x * 16 + y * 48) % 256}; };
  }
  screen.Draw(look, ModelPictureTexel, g_Picture.width, g_Picture.height, CaseTriangles(c, tiles), beyond);
  return screen;
}

// Direct3D 11 places these draws by its own rules: each screen is held to the reads worked out from
// the picture's tiles (D3D11PlacementReference.h): a texel copied exactly; mixed at alpha 128, or by
// a soft wipe's weight, within 1 (the blend stage rounds to nearest and may take the weight as an
// 8-bit value: a half each); through a hard wipe copied where the alpha test keeps it; the
// background wherever nothing is drawn.
struct PlacedScreen {
  std::vector<d3d11ref::Read> reads;
  const Case* c;
  int param;
};

void CheckPlaced(const std::vector<uint32_t>& screen, const PlacedScreen& placed, int greenStep,
                 const std::string& label) {
  constexpr uint32_t kBack = static_cast<uint32_t>(kBackRed) << 16 | kBackBlue;
  const Case& c = *placed.c;
  const bool softWipe = IsWipe(c) && c.borderRange > 1;
  const d3d11ref::Outcome o =
      d3d11ref::Check(screen, placed.reads, kW, placed.param == 255 && !softWipe ? 0 : 1, [](int, int) { return kBack; },
                      [&](const d3d11ref::Read& r, int, int, uint32_t) -> int64_t {
                        const uint32_t texel = PictureTexel(r.gx, r.gy, greenStep);
                        if (!IsWipe(c)) return d3d11ref::Mix(texel, kBack, placed.param);
                        const d3d11ref::WipeLook look{placed.param == 255 ? 0 : 1, placed.param, 255, 255, 255,
                                                      false, false, false};
                        const d3d11ref::WipeOut w =
                            d3d11ref::WipePixel(look, texel, 255, BlendValue(r.gx, r.gy), 128, c.borderRange, kBack);
                        return w.inDoubt ? -1 : static_cast<int64_t>(w.colour);
                      });
  EXPECT_GT(o.texels, 50) << label << ": too few pixels read a texel beyond doubt";
  EXPECT_EQ(o.wrong, 0) << label << ": " << o.first;
}

// The screens a Direct3D 9 case compares with software's: a draw of the picture g_Picture gives.
std::string ReferenceKey(const char* drawName, const Picture& p) {
  return std::string(drawName) + " of " + std::to_string(p.width) + "x" + std::to_string(p.height) + " in textures of " +
         std::to_string(p.textureLimit);
}

using DrawScreens = std::vector<std::vector<uint32_t>> (*)(const After&);

// The cases of one back end run one after another on one device start; the Direct3D 9 cases'
// software screens are all drawn before it.
class StretchRotateRenderers : public RendererComparison {
 protected:
  StretchRotateRenderers() { ShareStart(); }

  static std::vector<SoftwareReference> Direct3D9References() {
    const Picture plain{}, tiled{plain.width, plain.height, kSmallTextureLimit},
        oddTiled{kOddSized.width, kOddSized.height, kSmallTextureLimit};
    const struct {
      const char* caseName;
      const char* drawName;
      std::function<RendererScreens()> draw;
      Picture picture;
    } cases[] = {
        {"Direct3D9TakesItsOwnPlacementsTexels", "whole", [] { return DrawAll(); }, plain},
        {"Direct3D9ReadsPastAPictureCutFromASheetOnlyOnItsEdge", "cut", [] { return DrawAllCut(); }, plain},
        {"Direct3D9TakesItsOwnPlacementsTexelsOfAnOddSizedGraph", "whole", [] { return DrawAll(); }, kOddSized},
        {"Direct3D9TakesItsOwnPlacementsTexelsOfAGraphInSeveralTextures", "whole", [] { return DrawAll(); }, oddTiled},
        {"Direct3D9ReadsPastAPictureCutFromASheetInSeveralTexturesOnlyOnItsEdge", "cut", [] { return DrawAllCut(); },
         tiled},
        {"Direct3D9ZoomsAPictureCutFromASheetInSeveralTexturesByItsOwnPlacement", "cut zooms",
         [] { return DrawCutZooms(); }, plain},
    };
    std::vector<SoftwareReference> references;
    for (const auto& c : cases)
      references.push_back({c.caseName, ReferenceKey(c.drawName, c.picture), [draw = c.draw, picture = c.picture] {
                              const Picture saved = g_Picture;
                              g_Picture = picture;
                              RendererScreens screens = draw();
                              g_Picture = saved;
                              return screens;
                            }});
    return references;
  }

  void TearDown() override {
    g_Picture = {};
    RendererComparison::TearDown();
  }

  // The reads of each case's screen as the device places it.
  static After Placing(std::vector<PlacedScreen>& placed) {
    return [&placed](const Case& c, int param, const Graphs& g) {
      const GraphEntry* entry = Gfx_FindGraphEntry(g.picture, 0);
      const int clip[4] = {0, 0, kW, kH};
      placed.push_back({entry ? d3d11ref::Rasterise(PlaceCase(c, *entry), kW, kH, clip) : std::vector<d3d11ref::Read>(),
                        &c, param});
    };
  }

  void CompareOnD3D11() {
    ASSERT_TRUE(StartDevice(kBackendD3D11, "VdStretch", kW, kH));
    std::vector<PlacedScreen> placed;
    const auto screens = DrawAll(Placing(placed));
    ASSERT_EQ(screens.size(), placed.size());
    for (size_t i = 0; i < screens.size(); ++i)
      CheckPlaced(screens[i], placed[i], 13, std::string(placed[i].c->name) + (i % 2 ? " at alpha 128" : " opaque"));
  }

  void CompareOn(int backend) {
    if (backend == kBackendD3D11) return CompareOnD3D11();
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(backend, "VdStretch", kW, kH, [] { return DrawAll(); }, &software, &device));
    ASSERT_EQ(device.size(), 2 * Cases().size());
    for (size_t i = 0; i < device.size(); ++i) {
      const Case& c = Cases()[i / 2];
      const Difference d = Compare(device[i], software[i]);
      const std::string label = std::string(c.name) + (i % 2 ? " at alpha 128" : " opaque");
      EXPECT_GT(d.covered, 150) << label;
      // Software's turned steps are rounded toward zero and drift from the exact mapping by up to
      // about a thousandth of a texel along the rows, so no single move of the sample point takes
      // its texels off the axes: a renderer must follow the drift itself.
      EXPECT_EQ(d.texels, 0) << label << ": " << d.first;
      // A stretched draw covers the same pixels, and so does a turned one but where a pixel reads on
      // the graph's very edge (one row of the picture zoomed 3 and turned 90 degrees): the device
      // leaves that pixel. Software's triangles of a flipped picture are covered exactly.
      EXPECT_LE(d.edges, EdgesAllowed(c)) << label << ": " << d.Boxes();
    }
  }

  // The device's screens against its own rules' (and so against software's), opaque and at
  // alpha 128; the picture cut from a sheet `margin` texels inside it where `margin` is not 0. A
  // pixel whose sample lies on the picture's edge, within the device's subpixel step, may take the
  // sheet's texel beside the edge: these draws lay the picture's exact edges, with no inset.
  void CompareWithModel(DrawScreens draw, const char* drawName, bool both, int margin) {
    DrawReferencesFirst(kW, kH, Direct3D9References());
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(ReferenceKey(drawName, g_Picture), kBackendD3D9, "VdStretch", kW, kH,
                           [draw] { return draw({}); }, &software, &device));
    ASSERT_EQ(device.size(), (both ? 2 : 1) * Cases().size());
    const d3d9model::Tiles tiles{d3d9model::TileEdges(g_Picture.width, g_Picture.textureLimit, margin),
                                 d3d9model::TileEdges(g_Picture.height, g_Picture.textureLimit, margin)};
    for (size_t i = 0; i < device.size(); ++i) {
      const Case& c = Cases()[both ? i / 2 : i];
      const int param = both && i % 2 ? 128 : 255;
      const d3d9model::TexelAt sheet = [](int, int) { return d3d9model::Texel{0, 200, 0, 255}; };
      EXPECT_EQ(ModelCase(c, param, tiles, margin > 0 ? sheet : nullptr).Check(device[i], software[i]), "")
          << c.name << (param == 128 ? " at alpha 128" : " opaque");
    }
  }

  void CompareCutOn(int backend) {
    if (backend == kBackendD3D11) {
      ASSERT_TRUE(StartDevice(kBackendD3D11, "VdStretchCut", kW, kH));
      std::vector<PlacedScreen> placed;
      const auto screens = DrawAllCut(Placing(placed));
      ASSERT_EQ(screens.size(), placed.size());
      for (size_t i = 0; i < screens.size(); ++i) {
        // A pixel whose centre lies on the picture's very edge (shrunk to 0.75 and turned a quarter,
        // a row of them) reads where the edge's texture coordinate falls, the sheet's texel beside
        // the picture as likely as its own: only those may show the sheet.
        int sheet = 0;
        for (size_t k = 0; k < screens[i].size(); ++k)
          sheet += (screens[i][k] & 0xFFFFFF) == kSheetRest && placed[i].reads[k].shows != d3d11ref::Shows::InDoubt;
        EXPECT_EQ(sheet, 0) << placed[i].c->name << ": pixels of the sheet around the picture";
        CheckPlaced(screens[i], placed[i], 13, placed[i].c->name);
      }
      return;
    }
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(backend, "VdStretchCut", kW, kH, [] { return DrawAllCut(); }, &software, &device));
    ASSERT_EQ(device.size(), Cases().size());
    for (size_t i = 0; i < device.size(); ++i) {
      const Case& c = Cases()[i];
      int sheet = 0;
      for (uint32_t pixel : device[i]) sheet += (pixel & 0xFFFFFF) == kSheetRest;
      EXPECT_EQ(sheet, 0) << c.name << ": pixels of the sheet around the picture";
      const Difference d = Compare(device[i], software[i]);
      EXPECT_EQ(d.texels, 0) << c.name << ": " << d.first;
      EXPECT_LE(d.edges, EdgesAllowed(c)) << c.name << ": " << d.Boxes();
    }
  }

  void CompareCutZoomsOn(int backend) {
    const std::vector<CutZoomCase> cases = CutZoomCases();
    if (backend == kBackendD3D11) {
      ASSERT_TRUE(StartDevice(kBackendD3D11, "VdStretchCutZoom", kW, kH));
      std::vector<PlacedScreen> placed;
      static const Case kZoomed{Kind::Rotated, 1, 1, 0, false, "zoomed"};
      const auto screens = DrawCutZooms([&](int picture) {
        const CutZoomCase& c = cases[placed.size()];
        const GraphEntry* entry = Gfx_FindGraphEntry(picture, 0);
        const int clip[4] = {0, 0, kW, kH};
        const int x = static_cast<int>(c.centre[0]), y = static_cast<int>(c.centre[1]);
        placed.push_back({entry ? d3d11ref::Rasterise(d3d11ref::Rotated(*entry, x, y, c.centre[0], c.centre[1], c.zoom,
                                                                         0.0, 0, 0, 0),
                                                      kW, kH, clip)
                                : std::vector<d3d11ref::Read>(),
                          &kZoomed, 255});
      });
      ASSERT_EQ(screens.size(), cases.size());
      ASSERT_EQ(placed.size(), cases.size());
      for (size_t i = 0; i < cases.size(); ++i) {
        const CutZoomCase& c = cases[i];
        CheckPlaced(screens[i], placed[i], kCutZoomGreenStep,
                    std::to_string(c.layout->width) + "x" + std::to_string(c.layout->height) + " zoomed " +
                        std::to_string(c.zoom) + " about " + std::to_string(c.centre[0]) + "," +
                        std::to_string(c.centre[1]));
      }
      return;
    }
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(backend, "VdStretchCutZoom", kW, kH, [] { return DrawCutZooms(); }, &software, &device));
    ASSERT_EQ(device.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      const CutZoomCase& c = cases[i];
      int apart = 0;
      std::string first;
      for (size_t k = 0; k < device[i].size(); ++k) {
        if ((device[i][k] & 0xFFFFFF) == (software[i][k] & 0xFFFFFF)) continue;
        if (apart++ == 0) {
          char text[120];
          std::snprintf(text, sizeof text, "first at %d,%d: %06x, software %06x", static_cast<int>(k % kW),
                        static_cast<int>(k / kW), device[i][k] & 0xFFFFFF, software[i][k] & 0xFFFFFF);
          first = text;
        }
      }
      EXPECT_EQ(apart, 0) << c.layout->width << "x" << c.layout->height << " cut " << c.layout->margin
                          << " inside a sheet in textures of " << c.layout->textureLimit << " texels, zoomed " << c.zoom
                          << " about " << c.centre[0] << "," << c.centre[1] << ": " << first;
    }
  }
};

TEST_F(StretchRotateRenderers, Direct3D11PlacesByItsOwnRules) { CompareOn(kBackendD3D11); }

TEST_F(StretchRotateRenderers, Direct3D11ReadsNothingPastAPictureCutFromASheet) { CompareCutOn(kBackendD3D11); }

TEST_F(StretchRotateRenderers, Direct3D11PlacesAnOddSizedGraphByItsOwnRules) {
  g_Picture = kOddSized;
  CompareOn(kBackendD3D11);
}

TEST_F(StretchRotateRenderers, Direct3D11PlacesAGraphInSeveralTexturesByItsOwnRules) {
  g_Picture = {kOddSized.width, kOddSized.height, kSmallTextureLimit};
  CompareOn(kBackendD3D11);
}

TEST_F(StretchRotateRenderers, Direct3D11ReadsNothingPastAPictureCutFromASheetInSeveralTextures) {
  g_Picture.textureLimit = kSmallTextureLimit;
  CompareCutOn(kBackendD3D11);
}

TEST_F(StretchRotateRenderers, Direct3D11ZoomsAPictureCutFromASheetInSeveralTexturesByItsOwnRules) {
  CompareCutZoomsOn(kBackendD3D11);
}

TEST_F(StretchRotateRenderers, Direct3D9TakesItsOwnPlacementsTexels) { CompareWithModel(DrawAll, "whole", true, 0); }

TEST_F(StretchRotateRenderers, Direct3D9ReadsPastAPictureCutFromASheetOnlyOnItsEdge) {
  CompareWithModel(DrawAllCut, "cut", false, kSheetMargin);
}

TEST_F(StretchRotateRenderers, Direct3D9TakesItsOwnPlacementsTexelsOfAnOddSizedGraph) {
  g_Picture = kOddSized;
  CompareWithModel(DrawAll, "whole", true, 0);
}

TEST_F(StretchRotateRenderers, Direct3D9TakesItsOwnPlacementsTexelsOfAGraphInSeveralTextures) {
  g_Picture = {kOddSized.width, kOddSized.height, kSmallTextureLimit};
  CompareWithModel(DrawAll, "whole", true, 0);
}

TEST_F(StretchRotateRenderers, Direct3D9ReadsPastAPictureCutFromASheetInSeveralTexturesOnlyOnItsEdge) {
  g_Picture.textureLimit = kSmallTextureLimit;
  CompareWithModel(DrawAllCut, "cut", false, kSheetMargin);
}

// Each zoom about its centre's table entry, the picture in the tiles its sheet's textures cut; a
// sample on the picture's edge may take the sheet's texel beside it.
TEST_F(StretchRotateRenderers, Direct3D9ZoomsAPictureCutFromASheetInSeveralTexturesByItsOwnPlacement) {
  DrawReferencesFirst(kW, kH, Direct3D9References());
  RendererScreens software, device;
  ASSERT_TRUE(DrawOnBoth(ReferenceKey("cut zooms", g_Picture), kBackendD3D9, "VdStretchCutZoom", kW, kH,
                         [] { return DrawCutZooms({}); }, &software, &device));
  const std::vector<CutZoomCase> cases = CutZoomCases();
  ASSERT_EQ(device.size(), cases.size());
  using namespace d3d9model;
  for (size_t i = 0; i < cases.size(); ++i) {
    const CutZoomCase& c = cases[i];
    const CutZoomLayout& l = *c.layout;
    const Tiles tiles{TileEdges(l.width, l.textureLimit, l.margin), TileEdges(l.height, l.textureLimit, l.margin)};
    Screen screen(kW, kH, [](int, int) { return Texel{kBackRed, 0, kBackBlue, 255}; });
    screen.Draw(Look{},
                [](int x, int y) {
                  return Texel{(20 + 11 * x + 60 * (y % 2)) & 255, (40 + 7 * y + 50 * (x % 2)) & 255,
                               30 + 80 * ((x + y) % 3), 255};
                },
                l.width, l.height,
                Turned(tiles, static_cast<int>(c.centre[0]), static_cast<int>(c.centre[1]), c.centre[0], c.centre[1],
                       c.zoom, 0.0, 0, 0, 0),
                [](int, int) { return Texel{0, 200, 0, 255}; });
    EXPECT_EQ(screen.Check(device[i], software[i]), "")
        << l.width << "x" << l.height << " cut " << l.margin << " inside a sheet in textures of " << l.textureLimit
        << " texels, zoomed " << c.zoom << " about " << c.centre[0] << "," << c.centre[1];
  }
}

}  // namespace
