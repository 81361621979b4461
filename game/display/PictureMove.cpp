/*
 * Starts a timed move of a picture, or queues it when it has a delay. Both kinds of move first
 * advance the old timer by one step and freeze what is shown at that point as the new start, then
 * write the new targets, check the pattern and restart the timer. The order matters, because the
 * freeze reads the old targets and the old frame count. The extended move gives each corner its
 * own target and switches the picture to four-corner mode.
 */
#include <cstdint>

#include "Picture.h"
#include "PictureEnvironment.h"
#include "PictureMath.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"

namespace {

// Adds one entry to each list, so a command and its texts share an index. The second text exists
// only while the picture watch is active.
void QueueMove(Picture& p, std::vector<int32_t> command) {
  std::vector<std::string> texts{std::string()};
  if (PictureWatchActive()) texts.push_back(LogPictureWatch(p, 1));
  p.delayedCommands.push_back(std::move(command));
  p.delayedTexts.push_back(std::move(texts));
}

// False after the pattern error, which leaves the old timer running toward the new targets.
bool CheckPattern(const Picture& p) {
  if (p.isString || p.isShape) return true;
  const auto n = static_cast<int32_t>(p.patternGraphs.size());
  // With three patterns, 3 passes and 4 is reported; a picture without patterns is not checked.
  if (n == 0 || p.pattern <= n) return true;
  ShowPictureError(FormatDataMessage(MessageCatalog(L"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"), p.number,
                                     p.pattern, n),
                   MessageCatalog(L"※ディレイが設定されていた場合は、↓の位置とは異なります"), FormatErrorLocation());
  return false;
}

double CornerMean(const std::array<double, 4>& c) { return (c[0] + c[1] + c[2] + c[3]) * 0.25; }

}  // namespace

void MovePicture(Picture& p, int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t blend, int32_t frames,
                 int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colour, int32_t delay, int32_t relative) {
  if (delay >= 1) {
    QueueMove(p, {delay, 2, x, y, pattern, opacity, blend, frames, zoomX, zoomY, angle, colour, relative ? 1 : 0});
    return;
  }
  // Moving from 0 to 100 over 20 frames with 10 left and a divider of 1, r is 9 and the new start
  // is x = 55. Below 1 the old move counts as finished and its targets become the starts.
  const int32_t r = std::max(-1, p.framesLeft - PictureFrameDivider());
  p.framesLeft = r;
  const int32_t T = std::max(p.moveFrames, 1);
  if (r < 1) {
    SettleEverything(p);
  } else if (!p.fourCorner) {
    p.fromX = static_cast<int32_t>((p.fromX - p.x) * r / T + p.x);
    p.fromY = static_cast<int32_t>((p.fromY - p.y) * r / T + p.y);
    p.fromOpacity = PictureLerp(p.opacity, p.fromOpacity, r, T);
    // Taken before FreezeZoomAngleColour, which overwrites fromAngle; taken afterwards, the
    // interpolation would be applied twice.
    const int32_t angleStart = PictureLerp(p.angle, p.fromAngle, r, T);
    FreezeZoomAngleColour(p, r);
    p.fromAngle = angleStart;
  } else {
    FreezeCorners(p, r);
    FreezeZoomAngleColour(p, r);
  }
  p.fromAnchor = p.anchor;
  if (!p.fourCorner) {
    // A relative move counts from the frozen position, not from the old target: shown at 55 on the
    // way to 100, an x of 10 leads to 65.
    p.x = x + (relative ? p.fromX : 0);
    p.y = y + (relative ? p.fromY : 0);
  } else if (relative) {
    for (size_t i = 0; i < 4; ++i) {
      p.cornerX[i] = p.fromCornerX[i] + x;
      p.cornerY[i] = p.fromCornerY[i] + y;
    }
  } else {
    // All corners shift by the same distance, which keeps the shape while the centre goes to x, y.
    // Corners at 0, 100, 0, 100 have the mean 50, so an x of 200 moves each by 150.
    const double dX = x - static_cast<int32_t>(CornerMean(p.fromCornerX));
    const double dY = y - static_cast<int32_t>(CornerMean(p.fromCornerY));
    for (size_t i = 0; i < 4; ++i) {
      p.cornerX[i] = p.fromCornerX[i] + dX;
      p.cornerY[i] = p.fromCornerY[i] + dY;
    }
  }
  // The last argument ties the zooms together: if either one is a keep value, neither changes.
  WritePictureTargets(p, pattern, opacity, blend, zoomX, zoomY, angle, colour, true);
  if (p.isString) {
    int w = 0, h = 0;
    MeasureTextExtent(p.text, &w, &h);
    p.width = w;
    p.height = h;
  }
  if (!CheckPattern(p)) return;
  // With 0 frames the interpolation returns the target at once.
  p.framesLeft = p.moveFrames = frames;
}

void MovePictureExtended(Picture& p, const std::array<int32_t, 8>& corners, int32_t pattern, int32_t opacity,
                         int32_t blend, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colour,
                         int32_t delay, int32_t relative) {
  if (delay >= 1) {
    std::vector<int32_t> command{delay, 6};
    command.insert(command.end(), corners.begin(), corners.end());
    command.insert(command.end(), {pattern, opacity, blend, frames, zoomX, zoomY, angle, colour, relative ? 1 : 0});
    QueueMove(p, std::move(command));
    return;
  }
  // Strings and shapes take only the first corner pair, as an ordinary position.
  if (p.isString || p.isShape) {
    MovePicture(p, corners[0], corners[1], pattern, opacity, blend, frames, zoomX, zoomY, angle, colour, delay, relative);
    return;
  }
  if (!p.fourCorner) {
    // The box of the unrotated image as the drawing would place it now.
    const int32_t left = std::max(p.framesLeft, 0), T = std::max(p.moveFrames, 1);
    double ax = 0, ay = 0, fax = 0, fay = 0;
    PictureAnchorFractions(p.anchor, ax, ay);
    PictureAnchorFractions(p.fromAnchor, fax, fay);
    const double zx = PictureLerp(p.zoomX, p.fromZoomX, left, T), zy = PictureLerp(p.zoomY, p.fromZoomY, left, T);
    // A centre anchor at x = 400 with width 200 and zoom 150 puts the left edge at 400 - 150 =
    // 250.
    const double targetLeft = p.x - ax * p.width * p.zoomX / 100, fromLeft = p.fromX - fax * p.fromWidth * p.fromZoomX / 100;
    const double targetTop = p.y - ay * p.height * p.zoomY / 100, fromTop = p.fromY - fay * p.fromHeight * p.fromZoomY / 100;
    const double l = p.framesLeft == -1 ? targetLeft : PictureLerp(targetLeft, fromLeft, left, T);
    const double t = p.framesLeft == -1 ? targetTop : PictureLerp(targetTop, fromTop, left, T);
    const double half = PicturePixelScale() == 1 ? 0.5 : 0;
    p.drawnLeft = static_cast<int32_t>(l);
    p.drawnTop = static_cast<int32_t>(t);
    p.drawnRight = static_cast<int32_t>(l + p.width * zx / 100 + half);
    p.drawnBottom = static_cast<int32_t>(t + p.height * zy / 100 + half);
    // Corner order is top left, top right, bottom left, bottom right, the same as the x, y pairs
    // in corners.
    p.cornerX = {p.drawnLeft, p.drawnRight, p.drawnLeft, p.drawnRight};
    p.cornerY = {p.drawnTop, p.drawnTop, p.drawnBottom, p.drawnBottom};
  }
  const int32_t r = p.framesLeft - PictureFrameDivider();
  p.framesLeft = r < 0 ? -1 : r;
  if (r < 1) {
    SettleCorners(p);
    SettleStarts(p);
  } else {
    FreezeCorners(p, r);
    FreezeZoomAngleColour(p, r);
  }
  p.fromAnchor = p.anchor;
  for (size_t i = 0; i < 4; ++i) {
    p.cornerX[i] = corners[i * 2] + (relative ? p.fromCornerX[i] : 0);
    p.cornerY[i] = corners[i * 2 + 1] + (relative ? p.fromCornerY[i] : 0);
  }
  WritePictureTargets(p, pattern, opacity, blend, zoomX, zoomY, angle, colour, true);
  if (!CheckPattern(p)) return;
  p.framesLeft = p.moveFrames = frames;
  // Set only after the pattern check, so a refused move does not change the mode.
  p.fourCorner = 1;
}
