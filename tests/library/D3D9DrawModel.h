// What the Direct3D 9 back end draws, worked out in exact arithmetic from its own rules: the
// texture-stage program of the draw's blend mode (and blend graph), its alpha test and blend row,
// the half-pixel placement of its quads and point sampling at each pixel's integer coordinate. The
// comparisons with software mode hold each pixel of the device within what these rules give, plus
// the device's own rounding; that bounds its distance from software's value by how far software's
// lies from the rules' (the exact channels against software's packed arithmetic, the stage
// programs' weights against software's tables, the quads' placement against software's scan).
//
// Each pixel holds a range per channel, not one value: where a rule leaves a choice to the device
// (a pixel centre or a sample point on an edge, an alpha on the test's reference) every outcome is
// kept, and each draw widens the range by one step for the device's rounding (its stages and its
// blend stage keep channels in whole steps of 1/255).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "VdBase.h"
#include "VdD3D9Blend.h"
#include "VdGraphics.h"

namespace d3d9model {

struct Texel {
  int r, g, b, a;
};
// A graph's texel (x, y), x and y within the graph.
using TexelAt = std::function<Texel(int, int)>;

// The draw settings a draw is made with.
struct Look {
  int mode = 0, param = 255;
  int red = 255, green = 255, blue = 255;  // brightness
  bool trans = false;
  // The graph's flags: an alpha channel, and the alpha-test flag a game's load defaults set.
  bool alphaChannel = false, alphaTest = true;
  bool wholePixels = true;  // the draw passes whole pixels (0x2)
  int drawMode = 0;
  // A blend graph laid over the graph pixel for pixel: kind 0 (ratio), 1 (border, range) or 2; its
  // texel at a graph pixel, whose alpha is the blend value.
  int blendKind = -1;
  int ratio = 0, border = 0, range = 0;
  TexelAt blendAt;
};

// A triangle corner: its place on the screen and the graph point it shows.
struct Vertex {
  double x, y, gx, gy;
};
struct Triangle {
  Vertex v[3];
};

// The two triangles of an axis-aligned quad from (x1, y1) to (x2, y2) on the screen showing the graph
// rectangle from (g1x, g1y) to (g2x, g2y).
inline std::vector<Triangle> Rectangle(double x1, double y1, double x2, double y2, double g1x, double g1y, double g2x,
                                       double g2y) {
  const Vertex tl{x1, y1, g1x, g1y}, tr{x2, y1, g2x, g1y}, bl{x1, y2, g1x, g2y}, br{x2, y2, g2x, g2y};
  return {{{tl, tr, bl}}, {{br, bl, tr}}};
}

// A graph w x h drawn unscaled with its top-left corner at whole pixel (x, y): the quad lies half a
// pixel up and to the left, so each pixel's integer coordinate is its texel's centre.
inline std::vector<Triangle> AtPixel(int x, int y, int w, int h) {
  return Rectangle(x - 0.5, y - 0.5, x + w - 0.5, y + h - 0.5, 0, 0, w, h);
}

// Four corners (top-left, top-right, bottom-left, bottom-right) showing the graph's corners.
inline std::vector<Triangle> Quad(const double (&x)[4], const double (&y)[4], int w, int h) {
  const Vertex tl{x[0], y[0], 0, 0}, tr{x[1], y[1], static_cast<double>(w), 0}, bl{x[2], y[2], 0, static_cast<double>(h)},
      br{x[3], y[3], static_cast<double>(w), static_cast<double>(h)};
  return {{{tl, tr, bl}}, {{br, bl, tr}}};
}

// One tile showing the graph rectangle from (g0x, g0y) to (g1x, g1y) on four corners (top-left,
// top-right, bottom-left, bottom-right), as the four-corner draw lays a tile: a parallelogram (both
// pairs of opposite sides within a pixel of each other) as two triangles whose texture
// coordinates lie a sixteenth of a texel in from each edge; any other quadrangle as an 8 x 8 grid
// of vertices placed bilinearly, each cell two triangles split from its top-left to its
// bottom-right corner (the thousandth of a texel the grid's inner edges move in lies within the
// model's margin for a sample on a texel edge).
inline std::vector<Triangle> TileOnQuad(const double (&x)[4], const double (&y)[4], double g0x, double g0y,
                                        double g1x, double g1y) {
  const bool pairA = std::fabs((x[1] - x[0]) - (x[3] - x[2])) < 1 && std::fabs((y[1] - y[0]) - (y[3] - y[2])) < 1;
  const bool pairB = std::fabs((x[2] - x[0]) - (x[3] - x[1])) < 1 && std::fabs((y[2] - y[0]) - (y[3] - y[1])) < 1;
  if (pairA && pairB) {
    const double e = 0.0625;
    const Vertex tl{x[0], y[0], g0x + e, g0y + e}, tr{x[1], y[1], g1x - e, g0y + e}, bl{x[2], y[2], g0x + e, g1y - e},
        br{x[3], y[3], g1x - e, g1y - e};
    return {{{tl, tr, bl}}, {{br, bl, tr}}};
  }
  constexpr int kSide = 8;
  Vertex grid[kSide][kSide];
  for (int r = 0; r < kSide; ++r) {
    const double s = r / 7.0;
    const double lx = x[0] + s * (x[2] - x[0]), ly = y[0] + s * (y[2] - y[0]);
    const double rx = x[1] + s * (x[3] - x[1]), ry = y[1] + s * (y[3] - y[1]);
    for (int c = 0; c < kSide; ++c) {
      const double t = c / 7.0;
      grid[r][c] = {lx + t * (rx - lx), ly + t * (ry - ly), g0x + t * (g1x - g0x), g0y + s * (g1y - g0y)};
    }
  }
  std::vector<Triangle> out;
  for (int r = 0; r + 1 < kSide; ++r)
    for (int c = 0; c + 1 < kSide; ++c) {
      out.push_back({{grid[r + 1][c], grid[r][c], grid[r + 1][c + 1]}});
      out.push_back({{grid[r][c], grid[r + 1][c + 1], grid[r][c + 1]}});
    }
  return out;
}

// A graph w x h held in tiles of `tile` texels a side (0: one) on four corners: each tile on the
// corners its own corners map to, bilinearly over the whole quadrangle.
inline std::vector<Triangle> GraphOnQuad(const double (&x)[4], const double (&y)[4], int w, int h, int tile = 0) {
  const int across = tile > 0 ? tile : w, down = tile > 0 ? tile : h;
  std::vector<Triangle> out;
  for (int ty = 0; ty < h; ty += down)
    for (int tx = 0; tx < w; tx += across) {
      const double g0x = tx, g0y = ty, g1x = std::min(tx + across, w), g1y = std::min(ty + down, h);
      double cx[4], cy[4];
      const double gxs[4] = {g0x, g1x, g0x, g1x}, gys[4] = {g0y, g0y, g1y, g1y};
      for (int k = 0; k < 4; ++k) {
        const double s = gys[k] / h, t = gxs[k] / w;
        const double lx = x[0] + s * (x[2] - x[0]), ly = y[0] + s * (y[2] - y[0]);
        const double rx = x[1] + s * (x[3] - x[1]), ry = y[1] + s * (y[3] - y[1]);
        cx[k] = lx + t * (rx - lx);
        cy[k] = ly + t * (ry - ly);
      }
      const std::vector<Triangle> part = TileOnQuad(cx, cy, g0x, g0y, g1x, g1y);
      out.insert(out.end(), part.begin(), part.end());
    }
  return out;
}

// Where a graph's textures end, across or down: the edges from 0 to its size. A graph made with
// textures of at most `limit` texels a side (0: one texture) is cut into the largest powers of two
// that fit; one cut `margin` texels inside a sheet made so ends where the sheet's textures end.
inline std::vector<int> TileEdges(int size, int limit = 0, int margin = 0) {
  std::vector<int> sheet{0};
  const int whole = size + 2 * margin;
  for (int at = 0; at < whole;) {
    int piece = 1;
    if (limit <= 0) {
      piece = whole;
    } else {
      while (piece * 2 <= std::min(whole - at, limit)) piece *= 2;
    }
    at += piece;
    sheet.push_back(at);
  }
  std::vector<int> edges{0};
  for (int e : sheet)
    if (e - margin > 0 && e - margin < size) edges.push_back(e - margin);
  edges.push_back(size);
  return edges;
}

struct Tiles {
  std::vector<int> xs, ys;  // TileEdges across and down
};

// Each tile's rectangle, its graph corner (gx, gy) placed at `place(gx, gy)`.
template <class Place>
std::vector<Triangle> EachTile(const Tiles& t, Place place) {
  std::vector<Triangle> out;
  for (size_t j = 0; j + 1 < t.ys.size(); ++j)
    for (size_t i = 0; i + 1 < t.xs.size(); ++i) {
      const double gx[4] = {double(t.xs[i]), double(t.xs[i + 1]), double(t.xs[i]), double(t.xs[i + 1])};
      const double gy[4] = {double(t.ys[j]), double(t.ys[j]), double(t.ys[j + 1]), double(t.ys[j + 1])};
      Vertex v[4];
      for (int k = 0; k < 4; ++k) {
        double x, y;
        place(gx[k], gy[k], x, y);
        v[k] = {x, y, gx[k], gy[k]};
      }
      out.push_back({{v[0], v[1], v[2]}});
      out.push_back({{v[3], v[2], v[1]}});
    }
  return out;
}

// The point and stretched draws: graph corner (gx, gy) at (gx sx + fx1 - 1/2, gy sy + fy1 - 1/2).
inline std::vector<Triangle> Stretched(const Tiles& t, double fx1, double fy1, double sx, double sy) {
  return EachTile(t, [&](double gx, double gy, double& x, double& y) {
    x = gx * sx + fx1 - 0.5;
    y = gy * sy + fy1 - 0.5;
  });
}

// The precise turned draw: the centre and pivot of this back end's table for its position, scale
// and draw mode, each corner scaled about the pivot and turned, and the grid rule for corners a
// turn left on a whole coordinate (not through a blend graph).
inline std::vector<Triangle> Turned(const Tiles& t, int x, int y, float fx, float fy, double scale, double angle,
                                    int turnX, int turnY, int drawMode, bool throughBlendGraph = false) {
  const int w = t.xs.back(), h = t.ys.back();
  double cx, cy, px = w / 2.0, py = h / 2.0;
  bool grid = false;
  if (drawMode != 0) {
    cx = fx - 0.5;
    cy = fy - 0.5;
  } else if (std::fabs(fx - x) >= 0.00001f || std::fabs(fy - y) >= 0.00001f) {
    cx = x;
    cy = y;
    grid = true;
  } else if (scale != 1.0 || (w % 2 == 0 && h % 2 == 0)) {
    cx = x - 0.5;
    cy = y - 0.5;
  } else if (w % 2 != 0 && h % 2 != 0) {
    cx = x;
    cy = y;
  } else {
    cx = x;
    cy = y;
    if (w % 2 == 0) px -= 0.5;
    if (h % 2 == 0) py -= 0.5;
  }
  const double sx = (turnX == 1 ? -1.0 : 1.0) * static_cast<float>(scale);
  const double sy = (turnY == 1 ? -1.0 : 1.0) * static_cast<float>(scale);
  float sf = 0.0f, cf = 1.0f;
  if (angle != 0.0) VaDed::SineCosineF(static_cast<float>(angle), &sf, &cf);
  std::vector<Triangle> out = EachTile(t, [&](double gx, double gy, double& X, double& Y) {
    const double dx = (gx - px) * sx, dy = (gy - py) * sy;
    X = dx * cf - dy * sf + cx;
    Y = dy * cf + dx * sf + cy;
  });
  if (!grid || angle == 0.0 || throughBlendGraph) return out;
  // Each tile's quad (its two triangles: TL, TR, BL and BR, BL, TR) on its own.
  for (size_t q = 0; q + 1 < out.size(); q += 2) {
    Vertex& tl = out[q].v[0];
    Vertex& tr = out[q].v[1];
    Vertex& bl = out[q].v[2];
    for (int axis = 0; axis < 2; ++axis) {
      auto at = [axis](Vertex& v) -> double& { return axis == 0 ? v.x : v.y; };
      const double first = at(tl), f = std::fabs(first - std::trunc(first));
      if (!(f < 0.001 || f > 0.999)) continue;
      if (!(std::fabs(first - at(bl)) <= 0.01 || std::fabs(first - at(tr)) <= 0.01)) continue;
      for (Triangle* tri : {&out[q], &out[q + 1]})
        for (Vertex& v : tri->v) at(v) -= 0.5;
    }
  }
  return out;
}

struct Range {
  double lo[3], hi[3];
};

// The texels of the renderer comparisons' spread graphs (MakeSpreadGraphs): the background, the
// opaque picture and the one with alpha.
inline int Spread(int x, int y, int a, int b) { return (x * a + y * b) & 255; }
inline Texel SpreadBackground(int x, int y) {
  return {Spread(x, y, 101, 29), Spread(x, y, 13, 71), Spread(x, y, 37, 11), 255};
}
inline Texel SpreadOpaque(int x, int y) {
  return {Spread(x, y, 59, 17) | 1, Spread(x, y, 23, 97), Spread(x, y, 151, 7), 255};
}
inline Texel SpreadTranslucent(int x, int y) {
  constexpr int kAlphas[8] = {0, 1, 77, 128, 200, 254, 255, 255};
  return {Spread(x, y, 7, 131), Spread(x, y, 89, 3) | 1, Spread(x, y, 19, 43), kAlphas[(x + 3 * y) % 8]};
}

class Screen {
 public:
  Screen(int w, int h, const TexelAt& background) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Texel t = background(x, y);
        const double c[3] = {static_cast<double>(t.r), static_cast<double>(t.g), static_cast<double>(t.b)};
        Range& r = At(x, y);
        for (int k = 0; k < 3; ++k) r.lo[k] = r.hi[k] = c[k];
      }
  }

  // A graph (its texels w x h) drawn on the triangles with the look; `beyond`, where the graph is
  // cut from a larger image, gives that image's texels just past the graph's edges.
  // With `clip` (left, top, right, bottom) only the pixels inside it are drawn.
  void Draw(const Look& look, const TexelAt& texel, int w, int h, const std::vector<Triangle>& triangles,
            const TexelAt& beyond = nullptr, const VaDed::PixelRect* clip = nullptr) {
    // A wipe at its end keeps its vertices off the device.
    if (look.blendAt && look.blendKind == 1 && look.border == 255) return;
    // Only the pixels about the triangles can be reached; each pixel's new range depends on its own
    // old one alone, so it is written in place.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const Triangle& t : triangles)
      for (const Vertex& v : t.v) {
        x0 = std::min(x0, v.x);
        y0 = std::min(y0, v.y);
        x1 = std::max(x1, v.x);
        y1 = std::max(y1, v.y);
      }
    const int left = std::max(0, static_cast<int>(std::floor(x0)) - 1), top = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    const int right = std::min(w_, static_cast<int>(std::ceil(x1)) + 2), bottom = std::min(h_, static_cast<int>(std::ceil(y1)) + 2);
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        if (clip && (x < clip->left || y < clip->top || x >= clip->right || y >= clip->bottom)) continue;
        bool inside = false, outside = false;
        std::vector<Texel> texels, blends;
        for (const Triangle& t : triangles)
          Sample(t, x, y, texel, beyond, look.blendAt, w, h, inside, outside, texels, blends);
        if (!inside) continue;
        Range r{};
        for (int k = 0; k < 3; ++k) {
          r.lo[k] = 1e9;
          r.hi[k] = -1e9;
        }
        const Range& dst = At(x, y);
        if (outside) Widen(r, dst);
        // The texture and the blend texture each interpolate their own coordinates: on a texel
        // edge either may round its own way.
        for (const Texel& t : texels) {
          if (blends.empty()) Mix(look, &t, nullptr, dst, r);
          for (const Texel& b : blends) Mix(look, &t, &b, dst, r);
        }
        pixels_[Index(x, y)] = Rounded(r);
      }
  }

  // A box from (x1, y1) up to (x2, y2) in the colour a shape draw gives it, c x b / 255 with the
  // fraction dropped: `step` more steps cover how the shape draw rounds, which is not this model's.
  void Box(const Look& look, int x1, int y1, int x2, int y2, int red, int green, int blue, int step = 1) {
    const int c[3] = {red * look.red / 255, green * look.green / 255, blue * look.blue / 255};
    for (int y = std::max(y1, 0); y < std::min(y2, h_); ++y)
      for (int x = std::max(x1, 0); x < std::min(x2, w_); ++x) {
        Range r{};
        for (int k = 0; k < 3; ++k) {
          r.lo[k] = 1e9;
          r.hi[k] = -1e9;
        }
        // Every rule here is monotone in the colour: its two ends bound the outcomes between.
        for (int s : {-step, step}) {
          const Texel t{std::clamp(c[0] + s, 0, 255), std::clamp(c[1] + s, 0, 255), std::clamp(c[2] + s, 0, 255), 255};
          Mix(look, nullptr, nullptr, At(x, y), r, &t);
        }
        At(x, y) = Rounded(r);
      }
  }

  // Empty when every pixel of the device's screen lies within what these rules give, and so no
  // farther from software's value than the far end of that range lies. Else the count and the
  // first, with software's value beside it.
  std::string Check(const std::vector<uint32_t>& device, const std::vector<uint32_t>& software) const {
    if (device.size() != pixels_.size() || software.size() != pixels_.size()) return "no picture";
    int count = 0;
    std::string first;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const size_t i = Index(x, y);
        const Range& r = pixels_[i];
        for (int k = 0; k < 3; ++k) {
          const int d = static_cast<int>((device[i] >> (16 - 8 * k)) & 0xFF);
          if (d >= std::floor(r.lo[k]) && d <= std::ceil(r.hi[k])) continue;
          if (count++ == 0) {
            char text[200];
            std::snprintf(text, sizeof text, "first at %d,%d: %06x, software %06x, the device's rules %.1f..%.1f in %s", x,
                          y, device[i] & 0xFFFFFF, software[i] & 0xFFFFFF, r.lo[k], r.hi[k],
                          k == 0 ? "red" : k == 1 ? "green" : "blue");
            first = text;
          }
          break;
        }
      }
    return count == 0 ? std::string() : std::to_string(count) + " pixels beyond the bound, " + first;
  }

  const Range& At(int x, int y) const { return pixels_[Index(x, y)]; }

  // Pixels these rules say nothing of (a draw the comparison leaves out): any value passes there.
  void Any(const VaDed::PixelRect& r) {
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, h_); ++y)
      for (int x = std::max(r.left, 0); x < std::min(r.right, w_); ++x) At(x, y) = Range{{0, 0, 0}, {255, 255, 255}};
  }

 private:
  // A position or coordinate nearer a rule's edge than the device's subpixel grid (a 128th of a
  // pixel, which its rasteriser snaps positions to) may fall either side.
  static constexpr double kEdge = 1.0 / 128;  // nearer a rule's edge than this, either side may be taken

  size_t Index(int x, int y) const { return static_cast<size_t>(y) * w_ + x; }
  Range& At(int x, int y) { return pixels_[Index(x, y)]; }

  static void Widen(Range& r, const Range& by) {
    for (int k = 0; k < 3; ++k) {
      r.lo[k] = std::min(r.lo[k], by.lo[k]);
      r.hi[k] = std::max(r.hi[k], by.hi[k]);
    }
  }
  // One step either way for the device's rounding, within the channel's range.
  static Range Rounded(Range r) {
    for (int k = 0; k < 3; ++k) {
      r.lo[k] = std::max(0.0, r.lo[k] - 1.0);
      r.hi[k] = std::min(255.0, r.hi[k] + 1.0);
    }
    return r;
  }

  // Whether the pixel's integer coordinate lies inside the triangle (or on an edge, either way),
  // and the texels (and blend texels) the point samples there.
  static void Sample(const Triangle& t, int px, int py, const TexelAt& texel, const TexelAt& beyond,
                     const TexelAt& blendAt, int w, int h, bool& inside, bool& outside, std::vector<Texel>& texels,
                     std::vector<Texel>& blends) {
    const Vertex &a = t.v[0], &b = t.v[1], &c = t.v[2];
    if (px < std::min({a.x, b.x, c.x}) - 1 || px > std::max({a.x, b.x, c.x}) + 1 ||
        py < std::min({a.y, b.y, c.y}) - 1 || py > std::max({a.y, b.y, c.y}) + 1)
      return;
    const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::fabs(area) < 1e-12) return;
    const double l1 = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
    const double l2 = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
    const double l3 = 1.0 - l1 - l2;
    const double least = std::min({l1, l2, l3});
    // Scaled to pixels: how far the point lies inside the nearest edge.
    const double span = std::max({std::fabs(b.x - a.x), std::fabs(c.x - a.x), std::fabs(b.y - a.y),
                                  std::fabs(c.y - a.y), std::fabs(c.x - b.x), std::fabs(c.y - b.y), 1.0});
    if (least * span < -kEdge) {
      return;
    }
    if (least * span <= kEdge) outside = true;
    inside = true;
    const double gx = l1 * a.gx + l2 * b.gx + l3 * c.gx, gy = l1 * a.gy + l2 * b.gy + l3 * c.gy;
    const std::vector<int> xs = Texels(gx, w), ys = Texels(gy, h);
    for (int ty : ys)
      for (int tx : xs) {
        texels.push_back(TexelOf(texel, beyond, tx, ty, w, h));
        if (blendAt) blends.push_back(blendAt(std::clamp(tx, 0, w - 1), std::clamp(ty, 0, h - 1)));
      }
  }
  // The texels point sampling may take at graph coordinate g of a graph n texels long: -1 and n
  // stand for a texel just past the graph's edge.
  static std::vector<int> Texels(double g, int n) {
    const int at = static_cast<int>(std::floor(g));
    std::vector<int> out{std::clamp(at, -1, n)};
    const double f = g - std::floor(g);
    if (f < kEdge) out.push_back(std::max(at - 1, -1));
    if (f > 1.0 - kEdge) out.push_back(std::min(at + 1, n));
    return out;
  }
  // A texel of the graph, or past its edge: the texture's copy of the edge texel (its padding), or
  // `beyond` where the graph is cut from a larger image whose texels lie there.
  static Texel TexelOf(const TexelAt& texel, const TexelAt& beyond, int x, int y, int w, int h) {
    if (x >= 0 && y >= 0 && x < w && y < h) return texel(x, y);
    if (beyond) return beyond(x, y);
    return texel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
  }

  // The colour of one sample by the draw's rules, mixed into the destination range, widening `r`.
  // A box passes its colour as `box`.
  static void Mix(const Look& look, const Texel* texel, const Texel* blendTexel, const Range& dst, Range& r,
                  const Texel* box = nullptr) {
    for (int dstEnd = 0; dstEnd < 2; ++dstEnd) {
      double d[3];
      for (int k = 0; k < 3; ++k) d[k] = (dstEnd ? dst.hi[k] : dst.lo[k]) / 255.0;
      Outcome o[2];
      const int n = Source(look, texel, blendTexel, box, o);
      for (int i = 0; i < n; ++i) {
        double out[3];
        if (!o[i].drawn) {
          for (int k = 0; k < 3; ++k) out[k] = d[k];
        } else {
          Blend(o[i], d, out);
        }
        for (int k = 0; k < 3; ++k) {
          r.lo[k] = std::min(r.lo[k], out[k] * 255.0);
          r.hi[k] = std::max(r.hi[k], out[k] * 255.0);
        }
      }
    }
  }

  struct Outcome {
    bool drawn;
    double c[3], a;
    int row;         // the blend row
    bool blending;   // the row's blending, or off
  };

  static double Sat(double v) { return std::clamp(v, 0.0, 1.0); }

  // The source colour and alpha the stages give, the alpha test and the blend row: one outcome,
  // or two where the alpha lies on the test's reference.
  static int Source(const Look& look, const Texel* texel, const Texel* blendTexel, const Texel* box, Outcome* out) {
    using VaDed::Graphics_D3D9_BlendModeTable;
    const bool textured = texel != nullptr;
    const bool hasBlend = textured && blendTexel != nullptr && look.blendKind >= 0;
    const double D[3] = {look.red / 255.0, look.green / 255.0, look.blue / 255.0};
    const double Da = (look.mode != 0 ? look.param : 255) / 255.0;
    // How the texture's alpha is used.
    bool A = false, B = false;
    if (textured && look.trans && (look.alphaChannel || look.alphaTest)) {
      if (look.mode != 0 && look.mode != 8) {
        A = true;
      } else if (!look.wholePixels && look.drawMode == 1) {
        A = true;
      } else {
        A = look.alphaChannel;
        B = look.alphaTest;
      }
    }
    const bool alphaFlag = !textured || look.mode != 0;
    const int h = A ? 1 : B ? 2 : 0;
    int m = look.mode;
    if (m == 0 && textured && ((hasBlend && (look.blendKind == 1 || A || B)) || (!hasBlend && A))) m = 1;
    if (m == 3) m = 16;
    const VaDed::D3D9BlendRow& row = Graphics_D3D9_BlendModeTable[m];
    const int v = row.variant;
    Outcome o{};
    o.drawn = true;
    o.row = m;
    o.blending = row.blendEnable != 0;
    double T[3], Ta = 1.0;
    if (textured) {
      T[0] = texel->r / 255.0;
      T[1] = texel->g / 255.0;
      T[2] = texel->b / 255.0;
      Ta = texel->a / 255.0;
    } else {
      for (int k = 0; k < 3; ++k) T[k] = (k == 0 ? box->r : k == 1 ? box->g : box->b) / 255.0;
    }
    // The texture's colour by variant (a box: the diffuse colour by the untextured program).
    auto colourOf = [&](const double* t, double* c) {
      for (int k = 0; k < 3; ++k) {
        const double tk = t[k], dk = textured ? D[k] : 1.0;
        switch (v) {
          case 2:
          case 5:
            c[k] = (1.0 - tk) * dk;
            break;
          case 3:
          case 6:
            c[k] = Sat(4.0 * tk * dk);
            break;
          default:
            c[k] = tk * dk;
        }
        if (v == 4 || v == 5 || v == 6) c[k] *= alphaFlag ? Da : 1.0;
      }
    };
    double threshold = -1.0;  // the alpha test: drawn where the alpha lies above (or at, `atLeast`)
    bool atLeast = false;
    if (!hasBlend) {
      colourOf(T, o.c);
      o.a = !textured ? Da : h == 0 ? Da : alphaFlag ? Ta * Da : Ta;
      if (v == 1)
        for (double& c : o.c) c = c * o.a + (1.0 - o.a);
      if (textured && B) {
        threshold = 16.0;
      } else if (textured && row.blendEnable && row.defaultAlphaTest) {
        threshold = 0.0;
      }
    } else {
      const double b = blendTexel->a / 255.0;
      double scale = 1.0, a0 = b;
      if (look.blendKind == 1) {
        const int p = look.border, r = look.range;
        if (r <= 1) {
          threshold = p == 0 && (A || B) ? 1.0 : p;
          atLeast = true;
          o.blending = false;
        } else {
          const int s = r > 128 ? 1 : r > 64 ? 2 : 4;
          const int n = s == 1 ? 512 : s == 2 ? 768 : 1280;
          const int q = s == 1 ? 256 : s == 2 ? 512 : 1024;
          const int u = n - p * n / 255;
          if (u < q) {
            a0 = Sat(b - ((255 - u * 255 / q) & 0xFF) / 255.0);
          } else {
            a0 = Sat(b + ((s == 1 ? (u - q) * 255 / 256 : (u - q) / s) & 0xFF) / 255.0);
          }
          scale = s;
          o.blending = true;
        }
      } else if (A || B || row.blendEnable) {
        threshold = 0.0;
      }
      if (look.blendKind == 2 && !row.blendEnable) threshold = -1.0;
      if (v == 1) {
        // No program: stage 0 is off, and the diffuse colour and alpha pass through.
        for (int k = 0; k < 3; ++k) o.c[k] = D[k];
        o.a = Da;
      } else if (look.blendKind == 0) {
        const double q = look.ratio / 255.0;
        const double C[3] = {blendTexel->r / 255.0, blendTexel->g / 255.0, blendTexel->b / 255.0};
        for (int k = 0; k < 3; ++k) {
          const double mixed = C[k] * q + T[k] * (1.0 - q);
          o.c[k] = (v == 2 || v == 5 ? 1.0 - mixed : mixed) * D[k] * (v == 4 || v == 5 ? Da : 1.0);
        }
        o.a = (b * q + Ta * (1.0 - q)) * Da;
      } else if (look.blendKind == 1) {
        colourOf(T, o.c);
        const double rest = alphaFlag ? Da : 1.0;
        o.a = h == 0 ? Sat(scale * a0 * Da) : h == 1 ? Sat(scale * a0) * Ta * rest : Sat(scale * Ta * a0) * rest;
      } else {
        colourOf(T, o.c);
        o.a = Ta * b * Da;
      }
    }
    if (threshold < 0.0) {
      out[0] = o;
      return 1;
    }
    const double alpha = o.a * 255.0;
    const bool pass = atLeast ? alpha >= threshold : alpha > threshold;
    const bool onReference = std::fabs(alpha - threshold) < 0.5 + kEdge;
    out[0] = o;
    out[0].drawn = pass;
    if (!onReference) return 1;
    out[1] = o;
    out[1].drawn = !pass;
    return 2;
  }

  // The blend row on the source and the destination.
  static void Blend(const Outcome& o, const double* d, double* out) {
    if (!o.blending) {
      for (int k = 0; k < 3; ++k) out[k] = Sat(o.c[k]);
      return;
    }
    const VaDed::D3D9BlendRow& row = VaDed::Graphics_D3D9_BlendModeTable[o.row];
    auto factor = [&](int f, int k) {
      switch (f) {
        case 1:
          return 0.0;
        case 2:
          return 1.0;
        case 3:
          return o.c[k];
        case 4:
          return 1.0 - o.c[k];
        case 5:
          return o.a;
        case 6:
          return 1.0 - o.a;
        case 7:  // the back buffer keeps no alpha: it reads as 1
          return 1.0;
        case 8:
          return 0.0;
        case 9:
          return d[k];
        case 10:
          return 1.0 - d[k];
        default:  // saturated source alpha against the back buffer's alpha of 1
          return 0.0;
      }
    };
    for (int k = 0; k < 3; ++k) {
      const double s = Sat(o.c[k]) * factor(row.srcBlend, k), t = d[k] * factor(row.destBlend, k);
      double v = s + t;
      if (row.blendOp == 2) v = s - t;
      if (row.blendOp == 3) v = t - s;
      if (row.blendOp == 4) v = std::min(s, t);
      if (row.blendOp == 5) v = std::max(s, t);
      out[k] = Sat(v);
    }
  }

  int w_, h_;
  std::vector<Range> pixels_;
};

// A look in blend mode `mode` at `param` and a brightness, with transparency.
inline Look WithTransparency(int mode, int param, int red = 255, int green = 255, int blue = 255) {
  Look look;
  look.mode = mode;
  look.param = param;
  look.red = red;
  look.green = green;
  look.blue = blue;
  look.trans = true;
  return look;
}

// The spread graphs' opaque picture, or the one with alpha, side x side at whole pixel (x, y).
inline void DrawSpread(Screen& screen, Look look, bool withAlpha, int x, int y, int side) {
  look.alphaChannel = withAlpha;
  screen.Draw(look, withAlpha ? TexelAt(SpreadTranslucent) : TexelAt(SpreadOpaque), side, side,
              AtPixel(x, y, side, side));
}

}  // namespace d3d9model
