/*
 * Reads the present state of one picture by a numeric code: place, size, pattern, opacity, angle
 * and zoom, whether the mouse is over it, whether its text has finished typing, and how far its
 * movie has run. GetPictureState blends start and target values by the frames left, so most of its
 * answers follow a move while it runs. The mouse query calls DrawPicture first and then tests the
 * drawn box or corners. Unknown codes answer -1, as do the corner and typing codes for a picture
 * of another kind.
 */
#include <algorithm>
#include <cmath>

#include "Picture.h"
#include "PictureEnvironment.h"
#include "PictureMath.h"
#include "PictureMovie.h"
#include "game/data/BasicGameData.h"
#include "game/map/MapObject.h"

namespace {

// The limit lies 0.05 below two pi. Seen from an inside point the corners add up to a full turn,
// but the truncated lengths in AngleBetween shift the sum a little, so the test needs some slack.
constexpr double FullTurn = 6.233185307;

double AngleBetween(double ax, double ay, double bx, double by) {
  // Truncated lengths can push the quotient past 1, which is why it is clamped: for (1,1) and
  // (1,1) both lengths become 1, the quotient is 2, and the angle comes out as 0.
  const double la = static_cast<int>(std::sqrt(ax * ax + ay * ay)), lb = static_cast<int>(std::sqrt(bx * bx + by * by));
  // A point within a pixel of a corner truncates a length to 0: the quotient goes to +-infinity
  // and clamps to a straight angle or none, or is NaN (a point on the corner), which adds to no sum
  // that can win.
  const double c = (ax * bx + ay * by) / (la * lb);
  return std::acos(std::clamp(c, -1.0, 1.0));
}

// The sum of the angles the polygon's corners make seen from the point.
double WindingSum(const double (*corners)[2], int n, double mx, double my) {
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double* a = corners[i];
    const double* b = corners[(i + 1) % n];
    sum += AngleBetween(a[0] - mx, a[1] - my, b[0] - mx, b[1] - my);
  }
  return sum;
}

int32_t MouseOver(Picture& p) {
  if (p.erased) return 0;
  DrawPicture(p, 0);
  const int32_t rem = std::max(p.framesLeft, 0), T = std::max(p.moveFrames, 1);
  // Angles are tenths of a degree, so 900 becomes a quarter turn. The offset runs its own
  // countdown: from 0 to 900 with 5 of 10 frames left it stands at 450.
  const double a = PictureLerp(p.angle, p.fromAngle, rem, T) * 3.1415926535 / 1800 +
                   (p.angleOffset - (p.angleOffset - p.fromAngleOffset) * p.angleOffsetLeft /
                                        std::max(p.angleOffsetFrames, 1)) *
                       3.1415926535 / 1800;
  const double mx = ThePictureEnvironment.mouseX, my = ThePictureEnvironment.mouseY;
  const double* c = p.drawnCorners.data();  // top-left, top-right, bottom-left, bottom-right
  if (GameBasicData.basicDataVersion() >= 230 && !p.isShape && (p.fourCorner || a != 0)) {
    if (p.fourCorner) {
      const double tl[2] = {c[0], c[1]}, tr[2] = {c[2], c[3]}, bl[2] = {c[4], c[5]}, br[2] = {c[6], c[7]};
      // These are all four triples of the four corners. Together they cover the whole outline
      // whichever way the corners were dragged, even when two sides cross.
      const double triangles[4][3][2] = {{{tl[0], tl[1]}, {br[0], br[1]}, {bl[0], bl[1]}},
                                         {{tl[0], tl[1]}, {tr[0], tr[1]}, {br[0], br[1]}},
                                         {{tr[0], tr[1]}, {br[0], br[1]}, {bl[0], bl[1]}},
                                         {{bl[0], bl[1]}, {tl[0], tl[1]}, {tr[0], tr[1]}}};
      double best = 0;
      for (const auto& t : triangles) {
        // The argument order matters: std::max keeps its first argument when the second is NaN, so
        // a triangle with a corner under the mouse leaves best as it was.
        best = std::max(best, WindingSum(t, 3, mx, my));
        if (best > FullTurn) return 1;
      }
      return 0;
    }
    const double cx = static_cast<int>((p.drawnLeft + p.drawnRight) * 0.5);
    const double cy = static_cast<int>((p.drawnTop + p.drawnBottom) * 0.5);
    // The corners go round the box, because WindingSum pairs each with the next one; the row order
    // of drawnCorners would pair diagonals.
    const double box[4][2] = {{p.drawnLeft, p.drawnTop}, {p.drawnRight, p.drawnTop}, {p.drawnRight, p.drawnBottom},
                              {p.drawnLeft, p.drawnBottom}};
    double turned[4][2];
    for (int i = 0; i < 4; ++i) {
      const double dx = box[i][0] - cx, dy = box[i][1] - cy;
      turned[i][0] = std::cos(a) * dx - std::sin(a) * dy + cx;
      turned[i][1] = std::sin(a) * dx + std::cos(a) * dy + cy;
    }
    return WindingSum(turned, 4, mx, my) > FullTurn ? 1 : 0;
  }
  // Left may lie beyond right, and top below bottom, so the sides are sorted before the test. The
  // edges count as inside.
  double l = std::min(p.drawnLeft, p.drawnRight), r = std::max(p.drawnLeft, p.drawnRight);
  double t = std::min(p.drawnTop, p.drawnBottom), b = std::max(p.drawnTop, p.drawnBottom);
  if (p.fourCorner) {
    l = std::min({c[0], c[2], c[4], c[6]}), r = std::max({c[0], c[2], c[4], c[6]});
    t = std::min({c[1], c[3], c[5], c[7]}), b = std::max({c[1], c[3], c[5], c[7]});
  }
  return mx >= l && mx <= r && my >= t && my <= b ? 1 : 0;
}

// Frame count times frame time, divided by 1000: 300 frames of 33333 give 9999. A graph with no
// frames gives 0.
int32_t MovieLength(const Picture& p) {
  int64_t frameTime = VaDed::Gfx_GraphMovieFrameTime(p.graphHandle);
  if (frameTime <= 0) frameTime = 1;
  // 64-bit: a 32-bit product went negative after about 36 minutes.
  return static_cast<int32_t>(int64_t{VaDed::Gfx_GraphMovieFrameCount(p.graphHandle)} * frameTime / 1000);
}

}  // namespace

int32_t GetPictureState(Picture& p, int32_t code) {
  const int32_t rem = std::max(p.framesLeft, 0), T = std::max(p.moveFrames, 1);
  const int32_t scrollX = TheMapObject.scrollX / 4, scrollY = TheMapObject.scrollY / 4;
  auto corner = [&](const std::array<double, 4>& target, const std::array<double, 4>& from, size_t i) {
    return static_cast<int32_t>(PictureLerp(target[i], from[i], rem, T));
  };
  // The sum is cut to a whole number after each corner and the mean is cut again: 10, 10, 11 and
  // 12 give 43 / 4 = 10.
  auto cornerMean = [&](const std::array<double, 4>& target, const std::array<double, 4>& from) {
    int32_t sum = 0;
    for (size_t i = 0; i < 4; ++i) sum = static_cast<int32_t>(sum + PictureLerp(target[i], from[i], rem, T));
    return sum / 4;
  };
  switch (code) {
    case 0:
      if (p.fourCorner) return cornerMean(p.cornerX, p.fromCornerX) + p.wrapOffsetX - (p.mapRelative ? scrollX : 0);
      return static_cast<int32_t>(PictureLerp(p.x, p.fromX, rem, T)) - (p.mapRelative ? scrollX : 0) + p.wrapOffsetX;
    case 1:
      if (p.fourCorner) return cornerMean(p.cornerY, p.fromCornerY) + p.wrapOffsetY - (p.mapRelative ? scrollY : 0);
      return static_cast<int32_t>(PictureLerp(p.y, p.fromY, rem, T)) - (p.mapRelative ? scrollY : 0) + p.wrapOffsetY;
    case 2: return p.isShape ? static_cast<int32_t>(p.zoomX * p.divX / 100) : p.width;
    case 3: return p.isShape ? static_cast<int32_t>(p.zoomY * p.divY / 100) : p.height;
    case 4: return p.pattern;
    case 5: return PictureLerp(p.opacity, p.fromOpacity, rem, T);
    case 6: return PictureLerp(p.angle, p.fromAngle, rem, T);
    case 7:
    {
      // The x zoom that decides is the one the picture has now, not the end of its move.
      const int32_t zoomX = static_cast<int32_t>(PictureLerp(p.zoomX, p.fromZoomX, rem, T));
      // With x at 100 and y at 250 the answer is 250; with x at 80 it is 80, whatever y is.
      return zoomX == 100 ? static_cast<int32_t>(PictureLerp(p.zoomY, p.fromZoomY, rem, T)) : zoomX;
    }
    case 8: return MouseOver(p);
    case 9: return p.erased || (p.fadingOut && p.framesLeft < 1) ? 0 : 1;
    case 10: {
      // Measured against the text being typed, which a new text replaces at its first draw.
      if (!p.isString) return -1;
      const TextRecord& t = p.text;
      // With a speed of 60 and a divider of 1 the step is 2, so a 20-byte text with nothing hidden
      // is finished at progress 21 (21 - 2 + 1 = 20), not at 20.
      return static_cast<int64_t>(t.typingProgress) + t.hiddenBytes - t.typingSpeed * PictureFrameDivider() / 30 + 1 >=
                     static_cast<double>(t.text.size())
                 ? 1
                 : 0;
    }
    case 11: return static_cast<int32_t>(PictureLerp(p.zoomX, p.fromZoomX, rem, T));
    case 12: return static_cast<int32_t>(PictureLerp(p.zoomY, p.fromZoomY, rem, T));
    case 13: case 15: case 17: case 19:
      if (!p.fourCorner) return -1;
      return corner(p.cornerX, p.fromCornerX, static_cast<size_t>((code - 13) / 2)) - (p.mapRelative ? scrollX : 0);
    case 14: case 16: case 18: case 20:
      if (!p.fourCorner) return -1;
      return corner(p.cornerY, p.fromCornerY, static_cast<size_t>((code - 14) / 2)) - (p.mapRelative ? scrollY : 0);
    case 21: {
      const int32_t position = Gfx_GraphMovieTell(p.graphHandle);
      const int32_t length = MovieLength(p);
      // A stopped movie close to its end reports the full length, so a wait for the end is met: at
      // length 5000, position 4976 or later answers 5000.
      if (p.moviePlaying == 0 && length >= 1 && position >= length - 24) return length;
      return position;
    }
    case 22: return MovieLength(p);
    default: return -1;
  }
}
