// Where Direct3D 11 puts a point-filtered graph by its own rules, worked out here from the graph's
// tiles: the triangles the device draws, each corner carrying the graph pixel its texture
// coordinate names, and what its rasteriser then shows at each pixel: nothing, one graph pixel's
// texel, or, where a pixel's centre lies within a hair of a triangle's edge or its read within a
// hair of a texel's edge, either (in doubt: the device's fixed-point steps decide, and the pixel
// is not compared). The comparisons of the draws the device places itself (turned, zoomed,
// flipped, on four corners, tiled, stretched) hold it to these reads, not to software mode's.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "VdGraphics.h"

namespace d3d11ref {

// A screen point and the graph pixel (in graph pixels, not texture units) read there.
struct Corner {
  double x, y, gx, gy;
};
struct Triangle {
  Corner c[3];
  int tile = 0;  // the graph's draw tile it belongs to
};
using Placement = std::vector<Triangle>;

// A quad given TL, TR, BL, BR, as the device's quad order draws it: (TL, TR, BL) and (BR, BL, TR).
inline void AddQuad(Placement& p, const Corner (&q)[4], int tile = 0) {
  p.push_back({{q[0], q[1], q[2]}, tile});
  p.push_back({{q[3], q[2], q[1]}, tile});
}

// The corners of a tile, TL, TR, BL, BR, in graph pixels, each reading its own graph pixel.
inline void TileCorners(const VaDed::GraphDrawTile& tile, Corner (&q)[4]) {
  for (int k = 0; k < 4; ++k) q[k] = {tile.vertices[k].x, tile.vertices[k].y, tile.vertices[k].x, tile.vertices[k].y};
}

// A graph at a float point, unscaled: each tile on its own rectangle.
inline Placement At(const VaDed::GraphEntry& g, double x, double y) {
  Placement p;
  for (int i = 0; i < g.drawTileCount; ++i) {
    Corner q[4];
    TileCorners(g.drawTiles[i], q);
    for (Corner& c : q) {
      c.x += x;
      c.y += y;
    }
    AddQuad(p, q, i);
  }
  return p;
}

// A graph stretched onto (x1, y1)-(x2, y2), mirrored where the corners are given backwards.
inline Placement Stretched(const VaDed::GraphEntry& g, double x1, double y1, double x2, double y2) {
  const double sx = static_cast<float>((static_cast<float>(x2) - static_cast<float>(x1)) / g.widthF);
  const double sy = static_cast<float>((static_cast<float>(y2) - static_cast<float>(y1)) / g.heightF);
  Placement p;
  for (int i = 0; i < g.drawTileCount; ++i) {
    Corner q[4];
    TileCorners(g.drawTiles[i], q);
    for (Corner& c : q) {
      c.x = c.gx * sx + x1;
      c.y = c.gy * sy + y1;
    }
    AddQuad(p, q, i);
  }
  return p;
}

// A graph turned about its centre by the precise call at int point (x, y), float point (fx, fy),
// with `drawMode` the filter (0 point): the centre and pivot by the point-filter cases, a single
// centred tile by point symmetry, and, off the pixel grid and turned, each tile's corners moved half
// a pixel back along an axis the turn left straight on a whole coordinate.
inline Placement Rotated(const VaDed::GraphEntry& g, int x, int y, float fx, float fy, double scale, double angle,
                         int turnX, int turnY, int drawMode) {
  const int w = g.width, h = g.height;
  double cx = x, cy = y, px = w / 2.0, py = h / 2.0;
  bool centred = false, grid = false;
  if (drawMode != 0) {
    cx = fx;
    cy = fy;
    px = g.widthF / 2;
    py = g.heightF / 2;
    centred = true;
  } else if (std::fabs(fx - x) >= 0.00001f || std::fabs(fy - y) >= 0.00001f) {
    cx = x + 0.5;
    cy = y + 0.5;
    grid = true;
  } else if (scale != 1.0) {
    centred = true;
  } else if (w % 2 != 0 && h % 2 != 0) {
    cx = x - 0.5;
    cy = y - 0.5;
    centred = true;
  } else if (w % 2 != 0 || h % 2 != 0) {
    if (w % 2 != 0) px -= 0.5;
    if (h % 2 != 0) py -= 0.5;
  }
  const double sx = (turnX == 1 ? -1 : 1) * static_cast<float>(scale);
  const double sy = (turnY == 1 ? -1 : 1) * static_cast<float>(scale);
  const bool turned = angle != 0.0;
  const double s = turned ? std::sin(static_cast<float>(angle)) : 0.0, c = turned ? std::cos(static_cast<float>(angle)) : 1.0;
  auto place = [&](Corner& k) {
    const double dx = (k.gx - px) * sx, dy = (k.gy - py) * sy;
    k.x = dx * c - dy * s + cx;
    k.y = dy * c + dx * s + cy;
  };
  Placement p;
  for (int i = 0; i < g.drawTileCount; ++i) {
    Corner q[4];
    TileCorners(g.drawTiles[i], q);
    if (g.drawTileCount == 1 && centred) {
      place(q[0]);
      place(q[1]);
      q[2].x = 2 * cx - q[1].x;
      q[2].y = 2 * cy - q[1].y;
      q[3].x = 2 * cx - q[0].x;
      q[3].y = 2 * cy - q[0].y;
    } else {
      for (Corner& k : q) place(k);
      if (grid && turned) {
        for (double Corner::*axis : {&Corner::x, &Corner::y}) {
          const double tl = q[0].*axis, f = std::fabs(tl - std::trunc(tl));
          if ((f < 0.001 || f > 0.999) && (std::fabs(tl - q[2].*axis) <= 0.01 || std::fabs(tl - q[1].*axis) <= 0.01))
            for (Corner& k : q) k.*axis -= 0.5;
        }
      }
    }
    AddQuad(p, q, i);
  }
  return p;
}

// One tile on four corners (TL, TR, BL, BR): within a pixel of a parallelogram, two triangles whose
// reads are pulled a sixteenth of a texel in from every edge; otherwise an 8 x 8 grid following the
// corners bilinearly, drawn as strips, its edges inside the texture pulled in by a thousandth.
inline void TileOnQuad(Placement& p, const VaDed::GraphDrawTile& tile, int index, const double (&xs)[4],
                       const double (&ys)[4]) {
  const bool pairA = std::fabs((xs[1] - xs[0]) - (xs[3] - xs[2])) < 1 && std::fabs((ys[1] - ys[0]) - (ys[3] - ys[2])) < 1;
  const bool pairB = std::fabs((xs[2] - xs[0]) - (xs[3] - xs[1])) < 1 && std::fabs((ys[2] - ys[0]) - (ys[3] - ys[1])) < 1;
  const VaDed::GraphDrawVertex& tl = tile.vertices[0];
  const VaDed::GraphDrawVertex& br = tile.vertices[3];
  if (pairA && pairB) {
    const double e = 0.0625;
    const Corner q[4] = {{xs[0], ys[0], tl.x + e, tl.y + e},
                         {xs[1], ys[1], br.x - e, tl.y + e},
                         {xs[2], ys[2], tl.x + e, br.y - e},
                         {xs[3], ys[3], br.x - e, br.y - e}};
    AddQuad(p, q, index);
    return;
  }
  const double gl = tl.u >= 0.000001f ? tl.x + 0.001 : tl.x, gr = br.u <= 0.99999f ? br.x - 0.001 : br.x;
  const double gt = tl.v >= 0.000001f ? tl.y + 0.001 : tl.y, gb = br.v <= 0.99999f ? br.y - 0.001 : br.y;
  constexpr int n = 8;
  Corner v[n][n];
  for (int r = 0; r < n; ++r) {
    const double a = r / 7.0;
    const double lx = xs[0] + a * (xs[2] - xs[0]), ly = ys[0] + a * (ys[2] - ys[0]);
    const double rx = xs[1] + a * (xs[3] - xs[1]), ry = ys[1] + a * (ys[3] - ys[1]);
    for (int c = 0; c < n; ++c) {
      const double b = c / 7.0;
      v[r][c] = {lx + b * (rx - lx), ly + b * (ry - ly), gl + b * (gr - gl), gt + a * (gb - gt)};
    }
  }
  for (int r = 0; r + 1 < n; ++r)
    for (int c = 0; c + 1 < n; ++c) {
      p.push_back({{v[r + 1][c], v[r][c], v[r + 1][c + 1]}, index});
      p.push_back({{v[r][c], v[r + 1][c + 1], v[r][c + 1]}, index});
    }
}

// A graph on four corners (TL, TR, BL, BR): one tile straight onto them, several each onto its
// place in the quad (the graph's rows and columns interpolated between its edges).
inline Placement Quad(const VaDed::GraphEntry& g, const double (&xs)[4], const double (&ys)[4]) {
  Placement p;
  for (int i = 0; i < g.drawTileCount; ++i) {
    const VaDed::GraphDrawTile& tile = g.drawTiles[i];
    if (g.drawTileCount == 1) {
      TileOnQuad(p, tile, i, xs, ys);
      continue;
    }
    double tx[4], ty[4];
    for (int k = 0; k < 4; ++k) {
      const double s = tile.vertices[k].y / g.heightF, t = tile.vertices[k].x / g.widthF;
      const double lx = xs[0] + s * (xs[2] - xs[0]), ly = ys[0] + s * (ys[2] - ys[0]);
      const double rx = xs[1] + s * (xs[3] - xs[1]), ry = ys[1] + s * (ys[3] - ys[1]);
      tx[k] = lx + t * (rx - lx);
      ty[k] = ly + t * (ry - ly);
    }
    TileOnQuad(p, tile, i, tx, ty);
  }
  return p;
}

// A graph on four integer corners (TL, TR, BL, BR) through a blend graph: an axis-aligned rectangle
// stretched onto it; any other quad splits the graph along its diagonal from top-right to
// bottom-left, the corners on or above it following the top-left triangle of the corners, the
// others the bottom-right one.
inline Placement QuadWithBlendGraph(const VaDed::GraphEntry& g, const int (&xs)[4], const int (&ys)[4]) {
  if (xs[0] == xs[2] && xs[1] == xs[3] && ys[0] == ys[1] && ys[2] == ys[3]) return Stretched(g, xs[0], ys[0], xs[3], ys[3]);
  const double w = g.widthF, h = g.heightF;
  Placement p;
  for (int i = 0; i < g.drawTileCount; ++i) {
    const VaDed::GraphDrawTile& tile = g.drawTiles[i];
    Corner q[4];
    TileCorners(tile, q);
    for (int k = 0; k < 4; ++k) {
      const double cx = q[k].gx, cy = q[k].gy;
      if (tile.onOrAboveDiagonal[k]) {
        q[k].x = xs[0] + cx * (xs[1] - xs[0]) / w + cy * (xs[2] - xs[0]) / h;
        q[k].y = ys[0] + cx * (ys[1] - ys[0]) / w + cy * (ys[2] - ys[0]) / h;
      } else {
        q[k].x = xs[3] + (w - cx) * (xs[2] - xs[3]) / w + (h - cy) * (xs[1] - xs[3]) / h;
        q[k].y = ys[3] + (w - cx) * (ys[2] - ys[3]) / w + (h - cy) * (ys[1] - ys[3]) / h;
      }
    }
    AddQuad(p, q, i);
  }
  return p;
}

// What the device shows at a pixel.
enum class Shows { Nothing, Texel, InDoubt };
struct Read {
  Shows shows = Shows::Nothing;
  int gx = 0, gy = 0;
  int tile = 0;
};

// Several draws' reads on one screen: each pixel keeps the read of the one draw that reads it
// (`drawOf`, -1 for none), and is in doubt where two triangles do (a tile's twice, or a turned graph
// reaching past its cell).
struct ScreenReads {
  int width, height;
  std::vector<Read> reads;
  std::vector<int> drawOf;
  ScreenReads(int w, int h) : width(w), height(h), reads(static_cast<size_t>(w) * h), drawOf(reads.size(), -1) {}
};

// Within these the device's fixed-point vertices (a 256th of a pixel) and texel addressing (a 256th
// of a texel), and the float arithmetic of the corners, may go either way.
constexpr double kEdgeDoubt = 1.0 / 64, kTexelDoubt = 1.0 / 32;

// Adds draw `draw`'s reads at each pixel centre inside `clip` (left, top, right, bottom).
inline void Rasterise(const Placement& p, const int (&clip)[4], ScreenReads& screen, int draw) {
  const int width = screen.width, height = screen.height;
  for (const Triangle& t : p) {
    const Corner &a = t.c[0], &b = t.c[1], &c = t.c[2];
    const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (area == 0) continue;
    const double edges[3] = {std::hypot(c.x - b.x, c.y - b.y), std::hypot(a.x - c.x, a.y - c.y),
                             std::hypot(b.x - a.x, b.y - a.y)};
    const int x0 = std::max(clip[0], static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))) - 1);
    const int x1 = std::min(clip[2], static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))) + 1);
    const int y0 = std::max(clip[1], static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))) - 1);
    const int y1 = std::min(clip[3], static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))) + 1);
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
        const double px = x + 0.5, py = y + 0.5;
        // Barycentric weights, and each edge's distance from the centre in pixels (inside > 0).
        const double l[3] = {((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area,
                             ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area,
                             ((a.x - px) * (b.y - py) - (b.x - px) * (a.y - py)) / area};
        double nearest = 1e9;
        for (int k = 0; k < 3; ++k) nearest = std::min(nearest, l[k] * std::fabs(area) / edges[k]);
        if (nearest < -kEdgeDoubt) continue;
        const size_t k = static_cast<size_t>(y) * width + x;
        Read& r = screen.reads[k];
        screen.drawOf[k] = draw;
        if (nearest <= kEdgeDoubt || r.shows != Shows::Nothing) {
          r.shows = Shows::InDoubt;  // on an edge, or drawn twice
          continue;
        }
        const double gx = l[0] * a.gx + l[1] * b.gx + l[2] * c.gx, gy = l[0] * a.gy + l[1] * b.gy + l[2] * c.gy;
        const double fx = gx - std::floor(gx), fy = gy - std::floor(gy);
        const bool sure = fx > kTexelDoubt && fx < 1 - kTexelDoubt && fy > kTexelDoubt && fy < 1 - kTexelDoubt;
        r = {sure ? Shows::Texel : Shows::InDoubt, static_cast<int>(std::floor(gx)), static_cast<int>(std::floor(gy)),
             t.tile};
      }
  }
}

// The reads of one draw on a width x height screen.
inline std::vector<Read> Rasterise(const Placement& p, int width, int height, const int (&clip)[4]) {
  ScreenReads screen(width, height);
  Rasterise(p, clip, screen, 0);
  return std::move(screen.reads);
}

// The device's alpha blend of an 8-bit source over a destination at weight w (0-1), each channel
// rounded to nearest once.
inline uint32_t MixAt(uint32_t source, uint32_t dest, double w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double s = (source >> shift) & 0xFF, d = (dest >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::lround(s * w + d * (1 - w))) << shift;
  }
  return out;
}
inline uint32_t Mix(uint32_t source, uint32_t dest, int a) { return MixAt(source, dest, a / 255.0); }

// How a graph is drawn through a border wipe (blend-graph kind 1, border p, range r): the front
// end's blend mode and parameter, the brightness, the draw's transparency flag and the texture's
// alpha-channel and alpha-test flags.
struct WipeLook {
  int mode, param;
  int red, green, blue;
  bool transparent, alphaChannel, alphaTest;
};

// A pixel of a wipe as the device's program and blend state give it, over `dest` (0xRRGGBB), for a
// texel (0xRRGGBB and alpha) and blend value v: its colour, or `kept` (dropped by the alpha test or
// the skip-draw flag), or `inDoubt` where the alpha test's 8-bit comparison meets a tie.
struct WipeOut {
  bool kept, inDoubt;
  uint32_t colour;
};
inline WipeOut WipePixel(const WipeLook& k, uint32_t texel, int texelAlpha, int v, int p, int r, uint32_t dest) {
  if (p == 255) return {true, false, dest};  // the skip-draw flag
  // The texture-alpha-blend and alpha-test-texture flags of a transparent draw.
  const bool withAlpha = k.transparent && (k.alphaChannel || k.alphaTest);
  const bool A = withAlpha && (k.mode != 0 && k.mode != 8 ? true : k.alphaChannel);
  const bool B = withAlpha && k.mode == 0 && k.alphaTest;
  // The effective mode: no blend mode mixes through a wipe; subtracting is reverse subtraction.
  const int m = k.mode == 0 ? 1 : k.mode == 3 ? 16 : k.mode;
  const int variant = m == 10 ? 2 : m == 11 ? 1 : 0;
  const double vc[3] = {k.red / 255.0, k.green / 255.0, k.blue / 255.0};
  const double va = (k.mode != 0 ? k.param : 255) / 255.0;
  // The border's shift o and scale s: none at a range of 1 or less, where the alpha test cuts.
  double o = 0, s = 1;
  if (r > 1) {
    int n = 512, q = 256, step = 255;
    s = 1;
    if (r <= 64) n = 1280, q = 1024, step = 64, s = 4;
    else if (r <= 128) n = 768, q = 512, step = 128, s = 2;
    const int u = n - p * n / 255;
    o = u < q ? (255 - u * 255 / q) / -255.0 : ((u - q) * step / 256) / 255.0;
  }
  double colour[3], alpha;
  if (variant == 1) {
    // Through a blend graph this variant's program has no stages: the vertex colour alone.
    for (int c = 0; c < 3; ++c) colour[c] = vc[c];
    alpha = va;
  } else {
    for (int c = 0; c < 3; ++c) {
      const double t = ((texel >> (16 - 8 * c)) & 0xFF) / 255.0;
      colour[c] = (variant == 2 ? 1 - t : t) * vc[c];
    }
    const double shifted = std::clamp(v / 255.0 + o, 0.0, 1.0);
    alpha = !(A || B) ? std::clamp(shifted * va * s, 0.0, 1.0) : std::clamp(shifted * s, 0.0, 1.0) * (texelAlpha / 255.0) * va;
  }
  if (r <= 1) {
    const int ref = p == 0 && (A || B) ? 1 : p;
    const double a255 = alpha * 255;
    if (std::fabs(a255 - (ref - 0.5)) < 0.01) return {false, true, 0};
    if (std::lround(a255) < ref) return {true, false, dest};
  }
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const double d = ((dest >> (16 - 8 * c)) & 0xFF) / 255.0;
    double x;
    if (r <= 1) x = colour[c];  // blending off: the program's colour as it is
    else if (m == 2) x = std::min(1.0, d + alpha * colour[c]);
    else if (m == 16) x = std::max(0.0, d - alpha * colour[c]);
    else if (m == 4 || m == 11) x = d * colour[c];
    else x = d + alpha * (colour[c] - d);
    out |= static_cast<uint32_t>(std::lround(x * 255)) << (16 - 8 * c);
  }
  return {false, false, out};
}

// A device screen against the reads: where nothing is drawn `background`(x, y) (0xRRGGBB), where a
// texel is read `texel`(read, x, y, background) (0xRRGGBB, or -1 to leave the pixel); each channel
// may part by `tolerance`. `texels` counts the pixels compared at a texel.
struct Outcome {
  int compared = 0, texels = 0, wrong = 0;
  std::string first;
};
template <class Background, class Texel>
Outcome Check(const std::vector<uint32_t>& device, const std::vector<Read>& reads, int width, int tolerance,
              Background background, Texel texel) {
  Outcome o;
  for (size_t i = 0; i < reads.size() && i < device.size(); ++i) {
    if (reads[i].shows == Shows::InDoubt) continue;
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    const uint32_t back = background(x, y);
    const bool read = reads[i].shows == Shows::Texel;
    const int64_t want = read ? texel(reads[i], x, y, back) : back;
    if (want < 0) continue;
    ++o.compared;
    o.texels += read;
    bool apart = false;
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((device[i] >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
      apart = apart || d > tolerance || d < -tolerance;
    }
    if (apart && o.wrong++ == 0) {
      char text[160];
      std::snprintf(text, sizeof text, "first at %d,%d (%s %d,%d): %06x, expected %06x", x, y,
                    read ? "reading" : "outside, near", reads[i].gx, reads[i].gy, device[i] & 0xFFFFFF,
                    static_cast<unsigned>(want));
      o.first = text;
    }
  }
  return o;
}

}  // namespace d3d11ref
