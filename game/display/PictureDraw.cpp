/*
 * Draws the live pictures, one layer of picture numbers at a time. DrawPictureRange walks the list
 * in its order and hands each matching picture to DrawPicture, which mixes the move's
 * interpolation with the running effects, builds a Geometry for the picture's Kind, shifts and
 * wraps it with the map, records where it lies, and then issues the draw calls. Blend and
 * brightness go through TheDrawState, which spares repeated settings while a layer is being drawn.
 * DrawnFrames stamps the pictures that reach the drawing stage, so BeginPictureDrawFrame has to
 * run before a frame's layers.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Picture.h"
#include "PictureEnvironment.h"
#include "PictureMath.h"
#include "Source/Library/Main/VdColorFormat.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdMask.h"
#include "game/data/BasicGameData.h"
#include "game/display/GraphicCache.h"
#include "game/map/MapObject.h"
#include "game/shell/ShellGlobals.h"

namespace {

// Starts at 0 while a new picture's drawnInFrame is -1, so a picture not yet drawn can't match the
// current frame.
int64_t DrawnFrames = 0;

constexpr double Pi = 3.1415926535;
// Pi / 1800: angles are kept in tenths of a degree, so 900 is a quarter turn.
constexpr double TenthDegree = 0.0017453292519444446;

bool MaskScreenActive() { return MaskGraphicCache.maskScreenActive == 1; }

// Splits by division, so 0xC86400 gives 200, 100 and 0. The top channel is not masked: a bit above
// the 24 colour bits would come out in it as 256 or more.
int ChannelByte(int32_t packed, int shift) {
  if (shift == 16) return packed / 65536;
  if (shift == 8) return (packed % 65536) / 256;
  return packed % 256;
}
// Channels are centred on 100: 100 gives 0, 200 gives about 255 and 0 gives about -255.
double Excess(int b) { return (b - 100) * 2.55; }

// Step 4: the colour deltas of the running effects.
void ColourDeltas(const Picture& p, int d[3]) {
  d[0] = d[1] = d[2] = 0;
  // A finished tint still counts, so the shortcut also needs the tint to be at its neutral colour.
  if (p.flashLeft <= 0 && p.blinkCounter <= 0 && p.pulseFrames <= 0 && p.tintLeft < 1 &&
      p.tintColor == PictureNeutralColour)
    return;
  static constexpr int Shifts[3] = {16, 8, 0};
  for (int i = 0; i < 3; ++i) {
    const int s = Shifts[i];
    int v = 0;
    if (p.flashLeft > 0 && p.flashFrames != 0)
      v = static_cast<int>(2 * Excess(ChannelByte(p.flashColor, s)) * p.flashLeft / p.flashFrames);
    // The blink is a triangle over its period and, unlike the other effects, is not doubled. With
    // a period of 20, h is 10: counter 5 gives half strength, 10 full and 15 half again. A period
    // of 1 makes h 0, which the test below keeps out of the division.
    if (const int c = p.blinkCounter; c > 0) {
      const int h = p.blinkPeriod / 2;
      if (h != 0) v = static_cast<int>(v + Excess(ChannelByte(p.blinkColor, s)) * (h - std::abs(c - h)) / h);
    }
    {
      // The tint stays after its frames run out: with tintLeft at 0 the target colour itself is
      // used, and a neutral 100 adds nothing.
      int b = ChannelByte(p.tintColor, s);
      if (p.tintLeft >= 1) b = EffectLerp(b, ChannelByte(p.fromTintColor, s), p.tintLeft, p.tintFrames);
      v = static_cast<int>(2 * Excess(b) + v);
    }
    // Mode 0 falls from full strength at counter 0 to none at f and climbs back by 2f; mode 1
    // falls once, reaching none at f. Other modes leave k at 0.
    if (const int f = p.pulseFrames; f > 0) {
      double k = 0;
      if (p.pulseMode == 0) k = static_cast<double>(std::abs(p.pulseCounter - f)) / f;
      else if (p.pulseMode == 1) k = static_cast<double>(f - p.pulseCounter) / f;
      v = static_cast<int>(2 * Excess(ChannelByte(p.pulseColor, s)) * k + v);
    }
    d[i] = v;
  }
}

// A blend outside 0 to 4 falls back to mode 0, the one ResetDrawState sets.
int LibraryBlend(int32_t blend) {
  static constexpr int Modes[5] = {1, 2, 3, 11, 10};
  return blend >= 0 && blend <= 4 ? Modes[blend] : 0;
}

// The draw state a layer's pictures leave to each other. While a layer is drawn, a picture's
// closing reset to no blend and white is left to the next picture or to the layer's end, and a
// state already in force is not set again: the front end sees the same state at every draw.
struct DrawStateCache {
  // True only between the start of DrawPictureRange and its closing reset. A picture drawn outside
  // a layer sets its state unconditionally and resets it afterwards.
  bool active = false;
  bool blendKnown = false, brightnessKnown = false;
  int mode = 0, param = 255, red = 255, green = 255, blue = 255;
};
DrawStateCache TheDrawState;

void SetBlend(int mode, int param) {
  DrawStateCache& c = TheDrawState;
  // A setting is skipped only when a layer is open and the last value is known to be in force.
  // After a text, or after ForgetPictureDrawState, the known flag is false and the call goes
  // through even for equal values.
  if (c.active && c.blendKnown && c.mode == mode && c.param == param) return;
  VaDed::Gfx_SetBlendMode(mode, param);
  c.mode = mode, c.param = param, c.blendKnown = true;
}
void SetBrightness(int red, int green, int blue) {
  DrawStateCache& c = TheDrawState;
  if (c.active && c.brightnessKnown && c.red == red && c.green == green && c.blue == blue) return;
  VaDed::Gfx_SetDrawBrightness(red, green, blue);
  c.red = red, c.green = green, c.blue = blue, c.brightnessKnown = true;
}
// Back to no blend and white, and the layer's cache closed.
void ResetDrawState() {
  TheDrawState = DrawStateCache();
  VaDed::Gfx_SetBlendMode(0, 255);
  VaDed::Gfx_SetDrawBrightness(255, 255, 255);
}

// The floor of a value above -10000, as the reference geometry converts edges.
int Floored(double v) { return static_cast<int>(v + 10000) - 10000; }

// The drawn geometry of one picture, in game pixels (the string origin in screen pixels).
struct Geometry {
  // Kind decides which fields carry the result: the edges for Unrotated and Shape, cx and cy for
  // Rotated, x and y for FourCorner, ox and oy for String. The shifts move them all, which does no
  // harm to the unused ones.
  double left = 0, right = 0, top = 0, bottom = 0;
  double cx = 0, cy = 0;  // rotated image: the centre
  std::array<double, 4> x{}, y{};  // four-corner mode
  double ox = 0, oy = 0;  // string picture: the text origin
};

enum class Kind { Unrotated, Rotated, FourCorner, Shape, String };

// Adds delta to every x (or y) value of the geometry.
void ShiftX(Geometry& g, double dx, double dxString) {
  // The caller passes the text's shift separately because it must already be multiplied by the
  // pixel scale: at scale 2, a dx of 640 goes with a dxString of 1280.
  g.left += dx;
  g.right += dx;
  g.cx += dx;
  for (double& v : g.x) v += dx;
  g.ox += dxString;
}
void ShiftY(Geometry& g, double dy, double dyString) {
  g.top += dy;
  g.bottom += dy;
  g.cy += dy;
  for (double& v : g.y) v += dy;
  g.oy += dyString;
}

// The one point by which the wrap judges where a picture is: a corner, the centre or the mean of
// four corners, depending on the kind.
double ReferenceX(const Geometry& g, Kind kind) {
  switch (kind) {
    case Kind::Rotated: return g.cx;
    // A text's origin is in screen pixels and is tested as it stands.
    case Kind::String: return g.ox;
    case Kind::FourCorner: return static_cast<int>((g.x[0] + g.x[1] + g.x[2] + g.x[3]) / 4);
    default: return g.left;
  }
}
double ReferenceY(const Geometry& g, Kind kind) {
  switch (kind) {
    case Kind::Rotated: return g.cy;
    case Kind::String: return g.oy;
    case Kind::FourCorner: return static_cast<int>((g.y[0] + g.y[1] + g.y[2] + g.y[3]) / 4);
    default: return g.top;
  }
}

// The wrap of a map-relative picture on a looping map, twice, each time x then y.
void WrapOnLoopingMap(Picture& p, Geometry& g, Kind kind) {
  const int s = PicturePixelScale();
  const MapObject& map = TheMapObject;
  // Two passes bring back a picture up to two map lengths away; one farther off stays outside.
  for (int pass = 0; pass < 2; ++pass) {
    if (map.loopX) {
      const double W = double(map.width) * TileSize, Sw = ScreenWidth;
      const double q = (Sw - W) / 2;
      // A map narrower than the screen gets half the spare width as slack on the left. With W 256
      // and Sw 320, q is 32 and the threshold -32, so a reference at -40 moves to 216. For a wider
      // map the threshold is 0.
      const double threshold = q >= 0 ? -q : 0;
      if (ReferenceX(g, kind) < threshold) {
        ShiftX(g, W, W * s);
        // Keeps the total shift in game pixels; DrawPicture zeroes it before wrapping, so it
        // doesn't pile up over frames.
        p.wrapOffsetX += static_cast<int32_t>(W);
      }
      if (ReferenceX(g, kind) > Sw) {
        ShiftX(g, -W, -W * s);
        p.wrapOffsetX -= static_cast<int32_t>(W);
      }
    }
    if (map.loopY) {
      const double H = double(map.height) * TileSize, Sh = ScreenHeight;
      const double q = (Sh - H) / 2;
      const double threshold = q >= 0 ? -q : 0;
      const double ref = ReferenceY(g, kind);
      // Four-corner pictures wrap vertically on the threshold itself, other kinds only beyond it;
      // the horizontal test makes no such difference.
      if (kind == Kind::FourCorner ? ref <= threshold : ref < threshold) {
        ShiftY(g, H, H * s);
        p.wrapOffsetY += static_cast<int32_t>(H);
      }
      if (ReferenceY(g, kind) > Sh) {
        ShiftY(g, -H, -H * s);
        p.wrapOffsetY -= static_cast<int32_t>(H);
      }
    }
  }
}

// Draws the nine pieces of a frame over the box (game pixels).
void DrawFrame(const Picture& p, int handleBase, const Geometry& g, double angle) {
  (void)handleBase;
  // The loop below indexes nine graphs, so an incomplete frame draws nothing.
  if (p.patternGraphs.size() < 9) return;
  const int s = PicturePixelScale();
  const double L = g.left, T = g.top, R = g.right, B = g.bottom;
  const double w = p.width, h = p.height;
  struct Piece {
    double x1, y1, x2, y2;
    int offsetKind;  // 0 none (corner), 1 vertical only, 2 horizontal only, 3 both
  };
  const Piece pieces[9] = {
      {L, T, L + w, T + h, 0},         {L + w, T, R - w, T + h, 2}, {R - w, T, R, T + h, 0},
      {L, T + h, L + w, B - h, 1},     {L + w, T + h, R - w, B - h, 3}, {R - w, T + h, R, B - h, 1},
      {L, B - h, L + w, B, 0},         {L + w, B - h, R - w, B, 2}, {R - w, B - h, R, B, 0}};
  // The tiling offsets are worked out modulo twice the piece size; the lower limit of 1 avoids a
  // division by zero for an empty piece.
  const int hw = std::max(1, static_cast<int>(2 * w)), hh = std::max(1, static_cast<int>(2 * h));
  // With L 0, R 100 and w 16, the span 84 leaves 20 modulo 32, giving an offset of 10. Adding hw
  // before the second remainder keeps the result from going negative when the box is narrower than
  // a piece.
  const int offX = ((static_cast<int>(R - w - L) % hw + hw) % hw) / 2;
  const int offY = ((static_cast<int>(B - h - T) % hh + hh) % hh) / 2;
  // The order shows where a small box makes the pieces overlap: the corners go down first and the
  // other pieces cover them.
  for (int k : {0, 2, 6, 8, 3, 5, 1, 4, 7}) {
    const Piece& c = pieces[k];
    const int graph = p.patternGraphs[static_cast<size_t>(k)];
    if (c.offsetKind == 0 || !p.tiledFrame) {
      VaDed::Gfx_DrawGraphStretchedF(static_cast<float>(c.x1 * s), static_cast<float>(c.y1 * s), static_cast<float>(c.x2 * s),
                              static_cast<float>(c.y2 * s), graph, 1);
      continue;
    }
    // offsetKind works as two bits, 2 for horizontal and 1 for vertical, so the centre's 3 takes
    // both offsets.
    const int ox = (c.offsetKind & 2) ? offX : 0, oy = (c.offsetKind & 1) ? offY : 0;
    VaDed::Gfx_DrawGraphTiled(static_cast<int>(c.x1 * s), static_cast<int>(c.y1 * s), static_cast<int>(c.x2 * s),
                       static_cast<int>(c.y2 * s), ox * s, oy * s, s, k == 4 ? angle : 0.0, graph, 1);
  }
}

void DrawGradient(const Picture& p, int x1, int y1, int x2, int y2) {
  const int s = PicturePixelScale();
  int digits[6];
  // The parameter is read as six decimal digits, the start colour's red, green and blue, then the
  // end colour's. Thus 900009 runs from red to blue: a digit counts 29, and 9 gives 261, clamped
  // to 255. Missing leading digits count as 0.
  int v = p.shapeParam;
  for (int i = 5; i >= 0; --i) {
    digits[i] = std::abs(v % 10);
    v /= 10;
  }
  auto level = [](int digit) { return std::clamp(digit * 29, 0, 255); };
  const int start[3] = {level(digits[0]), level(digits[1]), level(digits[2])};
  const int end[3] = {level(digits[3]), level(digits[4]), level(digits[5])};
  const bool horizontal = p.shapeKind == 4;
  // One band per game pixel, s screen pixels thick. When n is 0 the loop is skipped, and with it
  // the division by n.
  const int n = (horizontal ? std::abs(x2 - x1) : std::abs(y2 - y1)) / s;
  int at = horizontal ? x1 : y1;
  for (int i = 0; i < n; ++i, at += s) {
    int c[3];
    // Halfway from 255 to 0 over 100 bands, i is 50 and the channel is 255 - 127 = 128.
    for (int k = 0; k < 3; ++k) c[k] = start[k] - i * (start[k] - end[k]) / n;
    const uint32_t colour = VaDed::MakeColorCode(c[0], c[1], c[2]);
    if (horizontal) VaDed::Gfx_DrawRect(at, y1, at + s, y2, colour, 1);
    else VaDed::Gfx_DrawRect(x1, at, x2, at + s, colour, 1);
  }
  // Fills what the whole bands leave over with the end colour: at scale 2, a width of 101 gives 50
  // bands and one remaining pixel.
  const uint32_t colour = VaDed::MakeColorCode(end[0], end[1], end[2]);
  if (horizontal) VaDed::Gfx_DrawRect(at, y1, x2, y2, colour, 1);
  else VaDed::Gfx_DrawRect(x1, at, x2, y2, colour, 1);
}

void DrawShape(const Picture& p, const Geometry& g) {
  const int s = PicturePixelScale();
  const int x1 = static_cast<int>(g.left * s), y1 = static_cast<int>(g.top * s);
  const int x2 = static_cast<int>(g.right * s), y2 = static_cast<int>(g.bottom * s);
  // The plain shapes are passed as white; their picture colour comes in through the brightness
  // DrawPicture sets beforehand.
  const uint32_t white = VaDed::MakeColorCode(255, 255, 255);
  switch (p.shapeKind) {
    case 0: VaDed::Gfx_DrawRect(x1, y1, x2, y2, white, p.shapeFill); break;
    case 1: VaDed::Gfx_DrawLineSegment(x1, y1, x2, y2, white, p.shapeFill); break;
    case 2: VaDed::Gfx_DrawEllipse((x1 + x2) / 2, (y1 + y2) / 2, std::abs(x2 - x1) / 2, std::abs(y2 - y1) / 2, white, p.shapeFill, 1); break;
    case 3:
      // The parameter picks the edge on which the tip lies: 1 the y2 edge, 2 the x1 edge, 3 the x2
      // edge, 4 the y1 edge. Any other value draws nothing.
      switch (p.shapeParam) {
        case 1: VaDed::Gfx_DrawTriangleShape(x1, y1, x2, y1, (x1 + x2) / 2, y2, white, p.shapeFill); break;
        case 2: VaDed::Gfx_DrawTriangleShape(x2, y1, x2, y2, x1, (y1 + y2) / 2, white, p.shapeFill); break;
        case 3: VaDed::Gfx_DrawTriangleShape(x1, y1, x1, y2, x2, (y1 + y2) / 2, white, p.shapeFill); break;
        case 4: VaDed::Gfx_DrawTriangleShape(x1, y2, x2, y2, (x1 + x2) / 2, y1, white, p.shapeFill); break;
        default: break;
      }
      break;
    case 4:
    case 5: DrawGradient(p, x1, y1, x2, y2); break;
    default: break;
  }
}

}  // namespace

// Works out the geometry and records it in the picture before deciding whether to draw. With
// drawFlag 0 it stops after that, so the drawn box, the corners, the text origin and the wrap
// offsets are refreshed without any output.
void DrawPicture(Picture& p, int drawFlag) {
  if (p.erased || p.notShown) return;
  // The length is a divisor further down, also when no frames are left, so it must be at least 1.
  if (p.moveFrames < 1) p.moveFrames = 1;
  // Making the start equal to the target holds position, zoom and angle still during a fade-out.
  // This is written to the picture itself, not just to this draw's copies.
  if (p.fadingOut) {
    p.fromCornerX = p.cornerX;
    p.fromCornerY = p.cornerY;
    p.fromX = p.x;
    p.fromY = p.y;
    p.fromZoomX = p.zoomX;
    p.fromZoomY = p.zoomY;
    p.fromAngle = p.angle;
  }
  const int s = PicturePixelScale();
  const int32_t rem = std::max(p.framesLeft, 0), T = p.moveFrames;
  int delta[3] = {0, 0, 0};
  ColourDeltas(p, delta);

  // Step 5: the offset and the shake.
  int32_t offX = EffectLerp(p.offsetX, p.fromOffsetX, p.offsetLeft, std::max(p.offsetFrames, 1));
  int32_t offY = EffectLerp(p.offsetY, p.fromOffsetY, p.offsetLeft, std::max(p.offsetFrames, 1));
  if (const int32_t n = p.shakeSwings; n > 0) {
    // The sign alternates with the swings left, odd ones positive. A swing is a triangle over two
    // half periods: with an amplitude of 10 and H 4, t 2 gives 5, t 4 gives 10 and t 6 gives 5
    // again.
    const int sign = (n % 2 == 1) ? 1 : -1;
    const int32_t H = std::max(p.shakeHalfPeriod, 1), t = p.shakeCounter;
    auto swing = [&](int32_t a) { return t < H ? sign * (t * a / H) : sign * (a - a * (t - H) / H); };
    offX += swing(p.shakeX);
    offY += swing(p.shakeY);
  }
  // Step 6: the zoom about a point.
  int32_t px = 0, py = 0, z = 100;
  if (p.pointZoom != 100 || p.fromPointZoom != 100) {
    if (p.pointZoomLeft < 1) {
      px = p.pointX, py = p.pointY, z = p.pointZoom;
    } else {
      px = EffectLerp(p.pointX, p.fromPointX, p.pointZoomLeft, p.pointZoomFrames);
      py = EffectLerp(p.pointY, p.fromPointY, p.pointZoomLeft, p.pointZoomFrames);
      z = EffectLerp(p.pointZoom, p.fromPointZoom, p.pointZoomLeft, p.pointZoomFrames);
    }
  }
  // Steps 7 to 10 change the values for this draw only.
  double zx = p.zoomX, fzx = p.fromZoomX, zy = p.zoomY, fzy = p.fromZoomY;
  // Local copies let the effects be added afresh at every draw; adding them to the fields would
  // make them accumulate.
  int32_t angle = p.angle, fromAngle = p.fromAngle, opacity = p.opacity, fromOpacity = p.fromOpacity;
  // The positions are cut to whole pixels once the pivot offset is added.
  double x = p.x, fx = p.fromX, y = p.y, fy = p.fromY;
  std::array<double, 4> cxs{}, fcxs{}, cys{}, fcys{};
  for (size_t i = 0; i < 4 && p.fourCorner; ++i) {
    cxs[i] = p.cornerX[i];
    fcxs[i] = p.fromCornerX[i];
    cys[i] = p.cornerY[i];
    fcys[i] = p.fromCornerY[i];
  }
  if (p.scaleActive) {
    const int32_t fX = EffectLerp(p.scaleX, p.fromScaleX, p.scaleLeft, std::max(p.scaleFrames, 1));
    const int32_t fY = EffectLerp(p.scaleY, p.fromScaleY, p.scaleLeft, std::max(p.scaleFrames, 1));
    // The effects change the start and target values alike, so a move in progress keeps its course
    // underneath them.
    zx *= fX / 100.0;
    fzx *= fX / 100.0;
    zy *= fY / 100.0;
    fzy *= fY / 100.0;
  }
  if (const int32_t H = p.pulseZoomHalfPeriod; H != 0 && p.pulseZoomCounter >= 0) {
    // k climbs from 0 to H and back to 0 at twice H. With pulseZoomX 20, H 10 and counter 5, the
    // zoom gains 10 percentage points. A negative counter adds nothing.
    const int32_t k = H - std::abs(p.pulseZoomCounter - H);
    zx += p.pulseZoomX * k / H;
    fzx += p.pulseZoomX * k / H;
    zy += p.pulseZoomY * k / H;
    fzy += p.pulseZoomY * k / H;
  }
  if (p.offsetsActive) {
    const int32_t a = EffectLerp(p.angleOffset, p.fromAngleOffset, p.angleOffsetLeft, std::max(p.angleOffsetFrames, 1));
    const int32_t o =
        EffectLerp(p.opacityOffset, p.fromOpacityOffset, p.opacityOffsetLeft, std::max(p.opacityOffsetFrames, 1));
    angle += a;
    fromAngle += a;
    opacity += o;
    fromOpacity += o;
  }
  const int32_t shownAngle = PictureLerp(angle, fromAngle, rem, T);
  const double shownZx = PictureLerp(zx, fzx, rem, T), shownZy = PictureLerp(zy, fzy, rem, T);
  if (p.pivotActive) {
    const double a = shownAngle * Pi / 1800;
    const double pcx = EffectLerp(p.pivotX, p.fromPivotX, p.pivotLeft, std::max(p.pivotFrames, 1));
    const double pcy = EffectLerp(p.pivotY, p.fromPivotY, p.pivotLeft, std::max(p.pivotFrames, 1));
    // Scales the pivot vector by the shown zoom, turns it by the shown angle and moves the picture
    // by the result. A pivot of (10, 0) at 900 and zoom 100 moves it by (0, 10).
    const int offPx = static_cast<int>((std::cos(a) * pcx * shownZx - std::sin(a) * pcy * shownZy) / 100);
    const int offPy = static_cast<int>((std::sin(a) * pcx * shownZx + std::cos(a) * pcy * shownZy) / 100);
    x += offPx, fx += offPx, y += offPy, fy += offPy;
    for (size_t i = 0; i < 4; ++i) cxs[i] += offPx, fcxs[i] += offPx, cys[i] += offPy, fcys[i] += offPy;
  }
  for (double* v : {&x, &fx, &y, &fy}) *v = std::trunc(*v);
  for (size_t i = 0; i < 4; ++i)
    cxs[i] = std::trunc(cxs[i]), fcxs[i] = std::trunc(fcxs[i]), cys[i] = std::trunc(cys[i]), fcys[i] = std::trunc(fcys[i]);

  // Step 11: the reference geometry.
  Kind kind = Kind::Unrotated;
  // The first match wins: a four-corner picture turns its own corners and so comes before Rotated.
  // A full turn of 3600 counts as unrotated, but only if the start angle is the same.
  if (p.isString) kind = Kind::String;
  else if (p.isShape) kind = Kind::Shape;
  else if (p.fourCorner) kind = Kind::FourCorner;
  else if (fromAngle != angle || angle % 3600 != 0) kind = Kind::Rotated;
  Geometry g;
  double ax = 0, ay = 0, fax = 0, fay = 0;
  PictureAnchorFractions(p.anchor, ax, ay);
  PictureAnchorFractions(p.fromAnchor, fax, fay);
  // A shape has its size in divX and divY, which don't interpolate.
  const double w = kind == Kind::Shape ? p.divX : p.width, fw = kind == Kind::Shape ? p.divX : p.fromWidth;
  const double h = kind == Kind::Shape ? p.divY : p.height, fh = kind == Kind::Shape ? p.divY : p.fromHeight;
  // The unturned box at its interpolated place, before the map shift.
  const double boxLeft = PictureLerp(x - ax * w * zx / 100, fx - fax * fw * fzx / 100, rem, T);
  // Each end of the move is worked out whole, with its own anchor, size and zoom, before
  // interpolating. With y 160, anchor fraction 0.5, height 100 and zoom 200, that end lies at 60.
  const double boxTop = PictureLerp(y - ay * h * zy / 100, fy - fay * fh * fzy / 100, rem, T);
  const double boxW = PictureLerp(w * zx / 100, fw * fzx / 100, rem, T), boxH = PictureLerp(h * zy / 100, fh * fzy / 100, rem, T);
  const double radians = shownAngle * Pi / 1800;
  switch (kind) {
    case Kind::Unrotated:
    case Kind::Shape:
      // Floored rounds down on both sides of zero, where a plain cast would cut towards it: -3.5
      // becomes -4, not -3.
      g.left = Floored(boxLeft);
      g.top = Floored(boxTop);
      g.right = Floored(boxLeft + w * shownZx / 100);
      g.bottom = Floored(boxTop + h * shownZy / 100);
      // DrawFrame cuts its pieces inwards from ordered edges, so a negative zoom must not leave
      // them reversed. Other shapes keep their swapped edges.
      if (kind == Kind::Shape && p.shapeKind == -1) {
        if (g.left > g.right) std::swap(g.left, g.right);
        if (g.top > g.bottom) std::swap(g.top, g.bottom);
      }
      break;
    case Kind::Rotated:
      // Moves from the anchor to the middle of the image, which the rotated draws use as the
      // turning point: with a fraction of 0 and a width of 100, that is 50 to the right.
      g.cx = Floored(PictureLerp(x + (0.5 - ax) * w * zx / 100, fx + (0.5 - fax) * fw * fzx / 100, rem, T));
      g.cy = Floored(PictureLerp(y + (0.5 - ay) * h * zy / 100, fy + (0.5 - fay) * fh * fzy / 100, rem, T));
      break;
    case Kind::FourCorner: {
      for (size_t i = 0; i < 4; ++i) {
        g.x[i] = static_cast<int32_t>(PictureLerp(cxs[i], fcxs[i], rem, T));
        g.y[i] = static_cast<int32_t>(PictureLerp(cys[i], fcys[i], rem, T));
      }
      const double mx = static_cast<int32_t>((g.x[0] + g.x[1] + g.x[2] + g.x[3]) / 4);
      const double my = static_cast<int32_t>((g.y[0] + g.y[1] + g.y[2] + g.y[3]) / 4);
      for (size_t i = 0; i < 4; ++i) {
        // The corners turn about their mean first and are zoomed afterwards, so the zoom stretches
        // along the screen's axes, not the picture's.
        const double dx = g.x[i] - mx, dy = g.y[i] - my;
        const double rx = static_cast<int32_t>(std::cos(radians) * dx - std::sin(radians) * dy + mx);
        const double ry = static_cast<int32_t>(std::cos(radians) * dy + std::sin(radians) * dx + my);
        g.x[i] = static_cast<int32_t>(mx + (rx - mx) * shownZx / 100);
        g.y[i] = static_cast<int32_t>(my + (ry - my) * shownZy / 100);
      }
      break;
    }
    case Kind::String: {
      const double centreX = boxLeft + boxW / 2, centreY = boxTop + boxH / 2;
      const double u = boxW / 2, v = boxH / 2;
      // Text turns about its origin, so the origin is placed to keep the box's centre fixed. A 100
      // by 20 box at (0, 0) turned by 900 has its centre at (50, 10), and the origin goes to (60,
      // -40) before scaling.
      g.ox = (centreX - (std::cos(radians) * u - std::sin(radians) * v)) * s;
      g.oy = (centreY - (std::sin(radians) * u + std::cos(radians) * v)) * s;
      break;
    }
  }
  // Step 13: the map shift and the wrap.
  if (p.mapRelative) {
    p.wrapOffsetX = p.wrapOffsetY = 0;
    // Scroll counts quarter pixels. Images move by the whole quotient while text keeps the
    // fraction: a scroll of 10 shifts images by 2 and text by 2.5 times the scale.
    const int32_t qx = TheMapObject.scrollX / 4, qy = TheMapObject.scrollY / 4;
    ShiftX(g, -qx, -TheMapObject.scrollX * s / 4.0);
    ShiftY(g, -qy, -TheMapObject.scrollY * s / 4.0);
    // A four-corner picture is wrapped after the zoom and the offset instead, once its corners are
    // final.
    if (kind != Kind::FourCorner) WrapOnLoopingMap(p, g, kind);
  }
  // Step 14: the zoom about a point and the offset.
  auto zoomAbout = [z](double e, int32_t pivot, int32_t off) {
    // Pushes the coordinate away from the pivot and cuts it to a whole pixel: e 150, pivot 100, z
    // 200 and off 5 give 150 + 50 + 5 = 205.
    return static_cast<double>(static_cast<int64_t>(e + static_cast<int64_t>((static_cast<int64_t>(e) - pivot) * (z - 100) / 100) + off));
  };
  if (kind == Kind::String) {
    g.ox = g.ox + (g.ox - px * s) * (z - 100) / 100 + offX * s;
    g.oy = g.oy + (g.oy - py * s) * (z - 100) / 100 + offY * s;
  } else if (z == 100) {
    // Without a zoom about a point only the offset moves the picture.
    ShiftX(g, offX, 0);
    ShiftY(g, offY, 0);
  } else {
    g.left = zoomAbout(g.left, px, offX), g.right = zoomAbout(g.right, px, offX), g.cx = zoomAbout(g.cx, px, offX);
    g.top = zoomAbout(g.top, py, offY), g.bottom = zoomAbout(g.bottom, py, offY), g.cy = zoomAbout(g.cy, py, offY);
    for (size_t i = 0; i < 4; ++i) g.x[i] = zoomAbout(g.x[i], px, offX), g.y[i] = zoomAbout(g.y[i], py, offY);
  }
  if (kind == Kind::FourCorner && p.mapRelative) WrapOnLoopingMap(p, g, kind);
  // Step 16: the drawn box.
  if (kind == Kind::Rotated || kind == Kind::String) {
    // The box recorded for turned images and texts is the unturned one, with the offset but
    // without the map shift, the wrap or the zoom about a point.
    p.drawnLeft = boxLeft + offX;
    p.drawnTop = boxTop + offY;
    p.drawnRight = boxLeft + boxW + offX;
    p.drawnBottom = boxTop + boxH + offY;
  } else if (kind == Kind::FourCorner) {
    // Only the corners are recorded here; drawnLeft and the other edges keep their earlier values.
    for (size_t i = 0; i < 4; ++i) p.drawnCorners[i * 2] = g.x[i], p.drawnCorners[i * 2 + 1] = g.y[i];
  } else if (p.drawnLeft != g.left || p.drawnRight != g.right || p.drawnTop != g.top || p.drawnBottom != g.bottom) {
    p.drawnLeft = g.left, p.drawnRight = g.right, p.drawnTop = g.top, p.drawnBottom = g.bottom;
  }
  if (kind == Kind::String) {
    p.text.originX = static_cast<float>(g.ox);
    p.text.originY = static_cast<float>(g.oy);
  }

  // Steps 17 to 19.
  int32_t pattern = p.pattern;
  // Patterns count from 1. Limiting to the list's size turns an empty list into pattern 0, which
  // ends the draw on the next line.
  if (p.animInterval > 0) pattern = std::min(p.animPattern, static_cast<int32_t>(p.patternGraphs.size()));
  if (pattern < 1) return;
  const int32_t shownOpacity = PictureLerp(opacity, fromOpacity, rem, T);
  if (shownOpacity <= 0) return;
  const double Sw = ScreenWidth, Sh = ScreenHeight;
  // Only this kind is tested against the screen. The edges are compared through min and max
  // because a negative zoom swaps them.
  if (kind == Kind::Unrotated &&
      (std::min(g.left, g.right) > Sw / s || std::min(g.top, g.bottom) > Sh / s || std::max(g.left, g.right) < 0 ||
       std::max(g.top, g.bottom) < -10))
    return;
  if (drawFlag == 0) return;
  // Guards the index into patternGraphs below; a picture left here is not stamped as drawn.
  if (!p.isString && !p.isShape && pattern > static_cast<int32_t>(p.patternGraphs.size())) return;
  p.drawnInFrame = DrawnFrames;

  // Step 21: the drawing state.
  if (MaskScreenActive()) {
    // Any other maskUse leaves the mask as the previous picture set it.
    if (p.maskUse == 1) VaDed::Mask_SetEnable(1);
    else if (p.maskUse == 0 || p.maskUse == -1) VaDed::Mask_SetEnable(0);
  }
  if (p.nearestFilter == 1) VaDed::Gfx_SetDrawMode(0);
  int32_t blendOpacity =
      rem == 0 ? opacity : static_cast<int32_t>(static_cast<double>(fromOpacity - opacity) * rem / T + opacity);
  // A fade-out runs from the target opacity down to 0, whatever the start value: 200 with 5 of 20
  // frames left gives 50.
  if (p.fadingOut) blendOpacity = static_cast<int32_t>(static_cast<double>(opacity) * rem / T);
  if (p.lastDrawOpacity != blendOpacity) p.lastDrawOpacity = blendOpacity;
  int tone[3] = {255, 255, 255};
  // Negative-numbered pictures follow the environment's tone from data version 306 on, and only
  // where it darkens: a channel of -55 gives 200, a positive one stays at 255.
  if (p.number < 0 && GameBasicData.basicDataVersion() >= 306) {
    const int channels[3] = {ThePictureEnvironment.toneR, ThePictureEnvironment.toneG, ThePictureEnvironment.toneB};
    for (int i = 0; i < 3; ++i)
      if (channels[i] <= 0) tone[i] = 255 + channels[i];
  }
  const double colour[3] = {PictureLerp(double(p.colorR), double(p.fromColorR), rem, T),
                            PictureLerp(double(p.colorG), double(p.fromColorG), rem, T),
                            PictureLerp(double(p.colorB), double(p.fromColorB), rem, T)};
  int bright[3];
  for (int i = 0; i < 3; ++i) {
    // Brightness stops at 255, so a colour above neutral is left to the second pass. A colour of
    // -55 gives 200, and a tone of 200 then brings it to 156.
    bright[i] = std::min(255, static_cast<int>(colour[i]) + 255 + delta[i]);
    if (tone[i] != 255) bright[i] = bright[i] * tone[i] / 255;
  }

  int handle = -1, cutHandle = -1;
  if (!p.isString && !p.isShape) {
    handle = p.patternGraphs[static_cast<size_t>(pattern - 1)];
  } else if (p.isShape && p.shapeKind == -1) {
    handle = p.patternGraphs.empty() ? -1 : p.patternGraphs[0];
  }
  if (p.cutOn && handle != -1 && !p.isShape) {
    // The cut-out is a graph made for this draw alone; it is deleted after the passes, or one
    // would pile up per frame.
    cutHandle = VaDed::Gfx_DeriveGraph(p.cutX, p.cutY, p.cutWidth, p.cutHeight, handle);
    handle = cutHandle;
  }
  // The start colour is tested as well as the target, so the second pass also covers a move down
  // from a bright colour. A colour of 40 draws once at 255 and then once more at 40 in mode 2.
  const bool second = p.colorR + delta[0] > 0 || p.colorG + delta[1] > 0 || p.colorB + delta[2] > 0 ||
                      p.fromColorR + delta[0] > 0 || p.fromColorG + delta[1] > 0 || p.fromColorB + delta[2] > 0;
  for (int pass = 0; pass < (second ? 2 : 1); ++pass) {
    if (pass == 0) {
      SetBlend(LibraryBlend(p.blend), blendOpacity);
      SetBrightness(bright[0], bright[1], bright[2]);
    } else {
      SetBrightness(std::max(0, static_cast<int>(colour[0]) + delta[0]),
                    std::max(0, static_cast<int>(colour[1]) + delta[1]),
                    std::max(0, static_cast<int>(colour[2]) + delta[2]));
      SetBlend(2, blendOpacity);
    }
    switch (kind) {
      case Kind::Unrotated:
        VaDed::Gfx_DrawGraphStretched(static_cast<int>(g.left * s), static_cast<int>(g.top * s), static_cast<int>(g.right * s),
                               static_cast<int>(g.bottom * s), handle, 1);
        break;
      case Kind::Rotated:
        // Older data has a single zoom for both axes: the horizontal one, unless it is exactly
        // 100, in which case the vertical one. Zooms of 100 and 150 thus draw at 150 both ways.
        if (GameBasicData.basicDataVersion() < 230) {
          const double zEnd = (zx == 100 ? zy : zx), zStart = (fzx == 100 ? fzy : fzx);
          const double zoom = PictureLerp(zEnd, zStart, rem, T) * z / 100;
          VaDed::Gfx_DrawGraphRotatedF(static_cast<float>(g.cx * s), static_cast<float>(g.cy * s), zoom * 0.01 * s,
                                shownAngle * TenthDegree, handle, 1, 0, 0);
        } else {
          VaDed::Gfx_DrawGraphRotatedPivotFast(static_cast<float>(g.cx * s), static_cast<float>(g.cy * s),
                                        static_cast<float>(p.width / 2), static_cast<float>(p.height / 2),
                                        static_cast<float>(shownZx * 0.01 * s * z / 100),
                                        static_cast<float>(shownZy * 0.01 * s * z / 100),
                                        static_cast<float>(shownAngle * TenthDegree), handle, 1, 0, 0);
        }
        break;
      case Kind::FourCorner:
        // The quad takes its corners around the outline, so the stored bottom-right, index 3, goes
        // before the bottom-left, index 2.
        VaDed::Gfx_DrawGraphQuad(static_cast<float>(g.x[0] * s), static_cast<float>(g.y[0] * s), static_cast<float>(g.x[1] * s),
                          static_cast<float>(g.y[1] * s), static_cast<float>(g.x[3] * s), static_cast<float>(g.y[3] * s),
                          static_cast<float>(g.x[2] * s), static_cast<float>(g.y[2] * s), handle, 1);
        break;
      case Kind::String:
        DrawMessageText(p.text, 1, shownAngle * Pi / 1800, shownZx * 0.01 * z / 100, shownZy * 0.01 * z / 100);
        break;
      case Kind::Shape:
        if (p.shapeKind == -1) DrawFrame(p, handle, g, shownAngle * TenthDegree);
        else DrawShape(p, g);
        break;
    }
  }
  if (cutHandle != -1) VaDed::Gfx_DeleteGraph(cutHandle);
  // The draw mode is not part of the cached state, so it has to be put back here before the next
  // picture.
  if (p.nearestFilter == 1) VaDed::Gfx_SetDrawMode(ThePictureEnvironment.defaultDrawMode);
  if (TheDrawState.active) {
    // Text draws may set the state themselves: the next picture sets its own again.
    if (kind == Kind::String) TheDrawState.blendKnown = TheDrawState.brightnessKnown = false;
    return;
  }
  ResetDrawState();
}

int64_t PictureDrawFrame() { return DrawnFrames; }
void BeginPictureDrawFrame() { ++DrawnFrames; }

void ForgetPictureDrawState() {
  TheDrawState.blendKnown = false;
  TheDrawState.brightnessKnown = false;
}

// Pictures are drawn in list order, so higher numbers cover lower ones. Any layer value other than
// 0, 1 and -1 selects the lowest range.
void DrawPictureRange(int layer) {
  auto inLayer = [layer](int32_t n) {
    switch (layer) {
      case 0: return n >= 0 && n <= 99999;
      case 1: return n >= 100000;
      case -1: return n >= -99999 && n <= -1;
      default: return n <= -100000;
    }
  };
  std::vector<Picture>& list = LivePictures.pictures;
  // Starts with nothing known, so the layer's first picture sets both blend and brightness
  // whatever was drawn before.
  TheDrawState = DrawStateCache();
  TheDrawState.active = true;
  for (size_t i = 0; i < list.size(); ++i)
    if (inLayer(list[i].number)) DrawPicture(list[i], 1);
  ResetDrawState();
  // The last picture may have left the mask on, which would carry over to whatever is drawn next.
  if (MaskScreenActive()) VaDed::Mask_SetEnable(0);
}
