// Small shared steps of the picture operations: the interpolation of a timed pair, the anchor
// offsets and the freeze of a picture's shown values as the start of a new transition.
#pragma once
#include <cstdint>

#include "Picture.h"

// Anchor fractions of width and height: 0 top-left .. 6 bottom-centre.
inline void PictureAnchorFractions(int anchor, double& ax, double& ay) {
  static constexpr double X[7] = {0, 0.5, 0, 1, 1, 0.5, 0.5}, Y[7] = {0, 0.5, 1, 0, 1, 0, 1};
  ax = anchor >= 0 && anchor <= 6 ? X[anchor] : 0;
  ay = anchor >= 0 && anchor <= 6 ? Y[anchor] : 0;
}

// The anchor offset in whole pixels (halves truncated).
inline void PictureAnchorOffset(int anchor, int32_t w, int32_t h, int32_t& ox, int32_t& oy) {
  switch (anchor) {
    case 1: ox = w / 2; oy = h / 2; break;
    case 2: ox = 0; oy = h; break;
    case 3: ox = w; oy = 0; break;
    case 4: ox = w; oy = h; break;
    case 5: ox = w / 2; oy = 0; break;
    case 6: ox = w / 2; oy = h; break;
    default: ox = oy = 0; break;
  }
}

// target + (from - target) x left / frames in integers.
// A pair at rest (nothing left) is its target: the common case skips the division.
inline int32_t PictureLerp(int32_t target, int32_t from, int32_t left, int32_t frames) {
  if (left == 0) return target;
  return static_cast<int32_t>(target + (int64_t{from} - target) * left / (frames < 1 ? 1 : frames));
}
inline double PictureLerp(double target, double from, int32_t left, int32_t frames) {
  if (left == 0) return target;
  return target + (from - target) * left / (frames < 1 ? 1 : frames);
}
// target - (target - start) x left / frames, the effects' form.
inline int32_t EffectLerp(int32_t target, int32_t start, int32_t left, int32_t frames) {
  if (left == 0) return target;
  return static_cast<int32_t>(target - int64_t{target - start} * left / (frames < 1 ? 1 : frames));
}

// Freezes zoom, angle and colour starts at what the picture shows with r frames left (r >= 1).
inline void FreezeZoomAngleColour(Picture& p, int32_t r) {
  const int32_t T = p.moveFrames < 1 ? 1 : p.moveFrames;
  p.fromZoomX = p.zoomX + (p.fromZoomX - p.zoomX) * r / T;
  p.fromZoomY = p.zoomY + (p.fromZoomY - p.zoomY) * r / T;
  p.fromAngle = p.angle + static_cast<int32_t>(static_cast<double>(p.fromAngle - p.angle) * r / T);
  p.fromColorR = PictureLerp(p.colorR, p.fromColorR, r, T);
  p.fromColorG = PictureLerp(p.colorG, p.fromColorG, r, T);
  p.fromColorB = PictureLerp(p.colorB, p.fromColorB, r, T);
}
inline void FreezeCorners(Picture& p, int32_t r) {
  const int32_t T = p.moveFrames < 1 ? 1 : p.moveFrames;
  for (size_t i = 0; i < 4; ++i) {
    p.fromCornerX[i] = static_cast<int32_t>(p.cornerX[i] + (p.fromCornerX[i] - p.cornerX[i]) * r / T);
    p.fromCornerY[i] = static_cast<int32_t>(p.cornerY[i] + (p.fromCornerY[i] - p.cornerY[i]) * r / T);
  }
}
// Every start but the position and corners takes its target.
inline void SettleStarts(Picture& p) {
  p.fromPattern = p.pattern;
  p.fromOpacity = p.opacity;
  p.fromBlend = p.blend;
  p.fromZoomX = p.zoomX;
  p.fromZoomY = p.zoomY;
  p.fromAngle = p.angle;
  p.fromColorR = p.colorR;
  p.fromColorG = p.colorG;
  p.fromColorB = p.colorB;
}
inline void SettleCorners(Picture& p) {
  p.fromCornerX = p.cornerX;
  p.fromCornerY = p.cornerY;
}

// Every start takes its target: the corners in four-corner mode, else the position.
inline void SettleEverything(Picture& p) {
  SettleStarts(p);
  if (p.fourCorner) {
    SettleCorners(p);
  } else {
    p.fromX = p.x;
    p.fromY = p.y;
  }
}

// Writes the new targets of a set-up or move; keep values leave a target as it is.
inline void WritePictureTargets(Picture& p, int32_t pattern, int32_t opacity, int32_t blend, int32_t zoomX,
                                int32_t zoomY, int32_t angle, int32_t colour, bool zoomsTogether) {
  if (pattern != PictureKeep) p.pattern = pattern;
  if (opacity != PictureKeep) p.opacity = opacity;
  if (blend != PictureKeepBlend) p.blend = blend;
  if (zoomsTogether) {
    if (zoomX != PictureKeep && zoomY != PictureKeep) {
      p.zoomX = zoomX;
      p.zoomY = zoomY;
    }
  } else {
    if (zoomX != PictureKeep) p.zoomX = zoomX;
    if (zoomY != PictureKeep) p.zoomY = zoomY;
  }
  if (angle != PictureKeep) p.angle = angle;
  if ((colour & PictureKeepColour) == 0) {
    p.colorR = PictureColourChannel(colour, 16);
    p.colorG = PictureColourChannel(colour, 8);
    p.colorB = PictureColourChannel(colour, 0);
  }
}

// Whether test play runs with the debug window open (picture-watch lines are kept then).
bool PictureWatchActive();
// Writes a stored picture-watch line to the debug window.
void WritePictureWatchLine(const std::string& line);
