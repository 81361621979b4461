/*
 * Applies the commands that show or change a picture from a file, a shape, four free corners or a
 * text. A command with a delay is only queued; otherwise the set-up resets the flags, attaches the
 * new source, and turns the point an interrupted move has reached into the new start. Only then
 * does it write the new targets and restart the frame count, because the start is worked out from
 * the old targets. A picture that had no graph before gets its start values from the command
 * itself and fades in from opacity 0. The set-ups share the image cache's prune list and the map
 * scroll.
 */
#include <cmath>
#include <cstdlib>

#include "Picture.h"
#include "PictureEnvironment.h"
#include "PictureImage.h"
#include "PictureMath.h"
#include "PictureMovie.h"
#include "Source/Library/Main/VdGraphics.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/map/MapObject.h"
#include "game/shell/ShellGlobals.h"

namespace {

// Each command and its texts are pushed together, so the two lists must stay equal in length, with
// the same index meaning the same command. The first number is the delay and the second the kind
// of set-up: 5 for four corners, 1 for a text, otherwise the type passed in. The numbers after
// that differ by kind.
void Queue(Picture& p, std::vector<int32_t> command, const std::string& text) {
  std::vector<std::string> texts{text};
  if (PictureWatchActive()) texts.push_back(LogPictureWatch(p, 0));
  p.delayedCommands.push_back(std::move(command));
  p.delayedTexts.push_back(std::move(texts));
}

// Division limits of a file source; false when the picture was erased.
bool CheckDivisionLimits(Picture& p, int32_t& divX, int32_t& divY) {
  // The report appears in test play alone, but the counts are raised to 1 in every case. They are
  // references, so the caller goes on with the raised values.
  if (divX < 1 || divY < 1) {
    if (TestPlayMode)
      ShowPictureError(FormatDataMessage(MessageCatalog(L"[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d"), p.number, divX, divY),
                       MessageCatalog(L"ディレイを使用していた場合は↓と位置が変わることがあります"), FormatErrorLocation());
    divX = std::max(divX, 1);
    divY = std::max(divY, 1);
  }
  // The product is taken in 64 bits, since two large counts would overflow 32 bits and could slip
  // under the limit: 100000 by 100000 is 10,000,000,000.
  const int64_t cells = int64_t{divX} * divY;
  if (cells >= 10000) {
    ShowPictureError(FormatDataMessage(MessageCatalog(L"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"), p.number, divX, divY),
                     MessageCatalog(L"このピクチャは表示されません。分割数は1万個以内にしてください！"), FormatErrorLocation());
    p.erased = 1;
    return false;
  }
  // Every cell takes a graph handle, so the cells are added to the handles already in use: 31,990
  // handles and 10 cells make 32,000 and are refused.
  if (VaDed::Gfx_GetGraphHandleCount() + cells >= 32000) {
    ShowPictureError(MessageCatalog(L"総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中のピクチャや、ピクチャの分割数を減らしてください"),
                     FormatErrorLocation(), "");
    p.erased = 1;
    return false;
  }
  return true;
}

// The map scroll in whole pixels.
int32_t ScrollX() { return TheMapObject.scrollX / 4; }
int32_t ScrollY() { return TheMapObject.scrollY / 4; }

// Step 3 of a set-up: the position with the map scroll, and the map-relative flag.
void FollowMap(Picture& p, int32_t placement, bool relative, double& x, double& y) {
  // A map-relative picture stores its position with the scroll included, and GetPictureState takes
  // the scroll off again. With a scroll of 160, a picture asked for at 20 is stored at 180 and
  // shows at 20.
  const bool follows = (placement & 0x100) != 0, wasRelative = p.mapRelative != 0;
  if (follows) {
    // A relative shift of a picture that already follows the map needs no scroll, because its
    // start position contains it; adding it again would count it twice.
    if (!(relative && wasRelative)) {
      x += ScrollX();
      y += ScrollY();
    }
    p.mapRelative = 1;
  } else if (wasRelative) {
    p.mapRelative = 0;
    // When the picture stops following the map, its start still holds the scroll, so a relative
    // shift has to take it off. An absolute position is already a screen position and stays as
    // given.
    if (relative) {
      x -= ScrollX();
      y -= ScrollY();
    }
  }
}

void ReportPatternTooLarge(const Picture& p) {
  ShowPictureError(FormatDataMessage(MessageCatalog(L"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"), p.number,
                                     p.pattern, static_cast<int>(p.patternGraphs.size())),
                   MessageCatalog(L"※ディレイが設定されていた場合は、↓の位置とは異なります"), FormatErrorLocation());
}

// The file source of a normal or extended set-up: cut-out, screenshot or file. False when the
// picture was erased.
bool AttachFileSource(Picture& p, int32_t divX, int32_t divY, std::string& name) {
  // Reads a prefix such as <CUT/X10-60/Y5-25>face.png as left 10, width 50, top 5, height 20, and
  // leaves face.png as the name. Each search starts at the mark found before it, and a missing
  // mark carries npos through to the end, so the name then stays whole and is loaded as it stands.
  if (name.rfind("<CUT/X", 0) == 0 && name.size() >= 14) {
    const size_t dash = name.find('-', 6), y = dash == std::string::npos ? dash : name.find("/Y", dash);
    const size_t dash2 = y == std::string::npos ? y : name.find('-', y + 2);
    const size_t close = dash2 == std::string::npos ? dash2 : name.find('>', dash2);
    if (close != std::string::npos) {
      const int32_t x1 = std::atoi(name.c_str() + 6), x2 = std::atoi(name.c_str() + dash + 1);
      const int32_t y1 = std::atoi(name.c_str() + y + 2), y2 = std::atoi(name.c_str() + dash2 + 1);
      p.cutOn = 1;
      p.cutX = x1;
      p.cutWidth = x2 - x1;
      p.cutY = y1;
      p.cutHeight = y2 - y1;
      name = name.substr(close + 1);
    }
  }
  // This comes after the cut has been taken off the name, so a cut can stand before a screenshot.
  // The result of the load is not tested here, so unlike a file that fails to load, a screenshot
  // does not erase the picture.
  if (name.rfind("<SCREENSHOT>", 0) == 0) {
    p.screenshotKind = 2;
    LiveSystemState().fullCaptureRequest = 1;
    const auto& prepare = ThePictureEnvironment.prepareScreenEffect;
    if (prepare && prepare(2) == 1) ReloadPicturesFromPath(name);
    LoadPictureImage(p, divX, divY, name);
  } else if (!LoadPictureImage(p, divX, divY, name)) {
    p.erased = 1;
    return false;
  }
  // The cut can be fitted only now that the load has given the image size. A cut past the right or
  // lower edge is shortened: from 80 with width 70 in an image 100 wide leaves width 20. The
  // picture then takes the size of the cut.
  if (p.cutOn) {
    const int32_t W = p.width, H = p.height;
    p.cutX = std::min(p.cutX, W - 1);
    p.cutY = std::min(p.cutY, H - 1);
    p.cutWidth = std::min(p.cutWidth, std::max(W - p.cutX, 1));
    p.cutHeight = std::min(p.cutHeight, std::max(H - p.cutY, 1));
    p.width = std::min(p.cutWidth, W);
    p.height = std::min(p.cutHeight, H);
  }
  return true;
}

// A shape keyword; false when the name is none.
bool ReadShapeKeyword(Picture& p, const std::string& name) {
  // FRAME may stand anywhere in the name. It clears the fill that SetupPicture set to 1
  // beforehand, for squares, circles and triangles alone.
  const bool frame = name.find("FRAME") != std::string::npos;
  auto starts = [&name](const char* word) { return name.rfind(word, 0) == 0; };
  if (starts("<SQUARE>")) {
    p.shapeKind = 0;
    if (frame) p.shapeFill = 0;
  } else if (starts("<LINE>")) {
    p.shapeKind = 1;
  } else if (starts("<CIRCLE>")) {
    p.shapeKind = 2;
    if (frame) p.shapeFill = 0;
  } else if (starts("<TRI-")) {
    p.shapeKind = 3;
    const std::string rest = name.substr(5);
    if (rest.rfind("DOWN>", 0) == 0) p.shapeParam = 1;
    else if (rest.rfind("LEFT>", 0) == 0) p.shapeParam = 2;
    else if (rest.rfind("RIGHT>", 0) == 0) p.shapeParam = 3;
    else if (rest.rfind("UP>", 0) == 0) p.shapeParam = 4;
    else
      ShowPictureError(MessageCatalog(L"[ピクチャ表示] <TRI-?\?\?>で入力可能な?\?\?は DOWN,LEFT,RIGHT,UP のみです"), name,
                       FormatErrorLocation());
    if (frame) p.shapeFill = 0;
  } else if ((starts("<GRADX-") || starts("<GRADY-")) && name.size() == 15) {
    p.shapeKind = starts("<GRADX-") ? 4 : 5;
    // The two three-digit groups are joined into one number: <GRADY-911-119> gives 911119, and the
    // upper three digits are the first group. The length test of 15 keeps both substr calls inside
    // the name.
    const std::string digits = name.substr(7, 3) + name.substr(11, 3);
    p.shapeParam = std::atoi(digits.c_str());
  } else {
    ShowPictureError(std::string(MessageCatalog(L"[ピクチャ表示]対応する図形モードがありません　＞　")) + name,
                     MessageCatalog(L"選択例一覧=>[<SQUARE><LINE><TRI-?\?>(?\?=UP/DOWN/LEFT/RIGHT) <CIRCLE><GRADX-999-000><GRADY-911-119>]"),
                     FormatErrorLocation());
    return false;
  }
  return true;
}

// Moves the start so that the new anchor leaves the picture where it stood.
void CompensateAnchor(Picture& p, int oldAnchor, int anchor) {
  // Width and height are those of the new source, so this has to run after the source is attached.
  // The difference between the anchor offsets is scaled by the start zoom: offsets 50 apart at
  // zoom 200 move the start by 100.
  int32_t oldX = 0, oldY = 0, newX = 0, newY = 0;
  PictureAnchorOffset(oldAnchor, p.width, p.height, oldX, oldY);
  PictureAnchorOffset(anchor, p.width, p.height, newX, newY);
  p.fromX -= static_cast<int32_t>((oldX - newX) * p.fromZoomX / 100);
  p.fromY -= static_cast<int32_t>((oldY - newY) * p.fromZoomY / 100);
}

// Runs after the targets are written, as it copies them. With the keep flag the start colours stay
// as they are, so the colour goes on from where it was.
void SetColourStarts(Picture& p, int32_t colour) {
  if ((colour & PictureKeepColour) != 0) return;
  p.fromColorR = p.colorR;
  p.fromColorG = p.colorG;
  p.fromColorB = p.colorB;
}

}  // namespace

void SetupPicture(Picture& p, int32_t divX, int32_t divY, int32_t x, int32_t y, int32_t pattern, int32_t opacity,
                  int32_t placement, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor,
                  int32_t colour, int32_t delay, int32_t relative, int32_t type, const std::string& sourceName) {
  if (delay >= 1) {
    Queue(p, {delay, type, divX, divY, x, y, pattern, opacity, placement, frames, zoomX, zoomY, angle, anchor, colour,
              relative ? 1 : 0},
          sourceName);
    return;
  }
  std::string name = sourceName;
  p.erased = p.notShown = p.fadingOut = p.isString = 0;
  p.isShape = type == 4 ? 1 : 0;
  p.shapeFill = 1;
  p.screenshotKind = -1;
  p.cutOn = 0;
  RemovePictureFilterImage(p);
  p.nearestFilter = PictureNearestFilterSetting();
  // Only type 0 is checked, because for a shape divX and divY are its size: a 300 by 200 shape
  // would otherwise count as 60,000 cells and be refused.
  if (type == 0 && !CheckDivisionLimits(p, divX, divY)) return;

  double posX = x, posY = y;
  FollowMap(p, placement, relative != 0, posX, posY);
  p.tiledFrame = (placement & 0x200) ? 1 : 0;
  const int32_t blend = placement & 15;
  // The old handle must be kept before the new source is loaded. A zero here means there was no
  // graph to continue from, and further down that selects the first-show start values.
  p.previousGraph = p.graphHandle;

  if (type == 4) {
    // A shape whose name does not open with '<' is an image cut 3 by 3. An empty name goes this
    // way too.
    if (name.empty() || name[0] != '<') {
      if (!LoadPictureImage(p, 3, 3, name)) {
        p.erased = 1;
        return;
      }
    } else if (!ReadShapeKeyword(p, name)) {
      p.erased = 1;
      return;
    }
    // The requested size is written after the load, which was given 3 by 3 as its division.
    p.divX = divX;
    p.divY = divY;
  } else if (!AttachFileSource(p, divX, divY, name)) {
    return;
  }

  // An answer of -1 means the handle is not valid, and the rewind is skipped. Otherwise a movie
  // shown again starts from position 0 instead of running on.
  if (Gfx_GraphMoviePlay(p.graphHandle, 1, 0) != -1) {
    Gfx_GraphMovieSeek(p.graphHandle, 0);
    Gfx_GraphMoviePlay(p.graphHandle, 1, 0);
  }

  // A new file gives up the four-corner form. The corners are first brought to where they stand
  // now, and their mean becomes both start and target: x corners 0, 100, 0 and 100 give 50. With
  // the same name the corners are kept and moved as a whole below.
  if (name != p.fileName) {
    if (!p.registeredName.empty()) ReleasePictureName(p.registeredName, p.number);
    if (p.fourCorner) {
      p.fourCorner = 0;
      if (p.framesLeft > 0) FreezeCorners(p, p.framesLeft);
      else SettleCorners(p);
      p.x = p.fromX = (p.fromCornerX[0] + p.fromCornerX[1] + p.fromCornerX[2] + p.fromCornerX[3]) / 4;
      p.y = p.fromY = (p.fromCornerY[0] + p.fromCornerY[1] + p.fromCornerY[2] + p.fromCornerY[3]) / 4;
    }
  }
  p.fileName = p.registeredName = name;
  // The name is in use again, so it must leave the prune list, where SetupStringPicture may have
  // put it.
  if (!name.empty()) ThePictureImageCache.pruneCandidates.erase(name);

  // This frame's share is taken off the old move first: 10 frames left with a divider of 2 give 8.
  // At 0 or below the old move counts as finished and its targets become the start.
  const int32_t r = std::max(p.framesLeft - PictureFrameDivider(), -1);
  p.framesLeft = r;
  if (r >= 1) {
    FreezeZoomAngleColour(p, r);
    if (p.fourCorner) {
      FreezeCorners(p, r);
    } else {
      const int32_t T = std::max(p.moveFrames, 1);
      // The point reached by the old move becomes the new start: from 0 to 100 with 5 of 10 frames
      // left it is 50. p.x must still hold the old target here.
      p.fromX = static_cast<int32_t>(p.x + (p.fromX - p.x) * r / T);
      p.fromY = static_cast<int32_t>(p.y + (p.fromY - p.y) * r / T);
    }
  } else {
    SettleEverything(p);
  }
  const int16_t oldAnchor = p.anchor;
  p.fromAnchor = p.anchor;

  if (p.fourCorner) {
    if (relative) {
      for (size_t i = 0; i < 4; ++i) {
        p.cornerX[i] = p.fromCornerX[i] + posX;
        p.cornerY[i] = p.fromCornerY[i] + posY;
      }
    } else {
      // The four corners move together so that their mean lands on the position and the outline
      // keeps its form: with a mean of 50 and a position of 120, each corner moves by 70.
      const double dX = posX - static_cast<int32_t>((p.fromCornerX[0] + p.fromCornerX[1] + p.fromCornerX[2] + p.fromCornerX[3]) / 4);
      const double dY = posY - static_cast<int32_t>((p.fromCornerY[0] + p.fromCornerY[1] + p.fromCornerY[2] + p.fromCornerY[3]) / 4);
      for (size_t i = 0; i < 4; ++i) {
        p.cornerX[i] = p.fromCornerX[i] + dX;
        p.cornerY[i] = p.fromCornerY[i] + dY;
      }
    }
  } else {
    p.x = posX + (relative ? p.fromX : 0);
    p.y = posY + (relative ? p.fromY : 0);
    if (p.previousGraph != 0) {
      CompensateAnchor(p, oldAnchor, anchor);
    }
  }

  WritePictureTargets(p, pattern, opacity, blend, zoomX, zoomY, angle, colour, false);
  p.anchor = static_cast<int16_t>(anchor);
  // A first show has nothing to move from, so place, angle and zoom start at their targets and
  // only the opacity runs up from 0.
  if (p.previousGraph == 0) {
    p.fromAngle = angle;
    p.fromPattern = pattern;
    p.fromX = posX;
    p.fromY = posY;
    p.fromOpacity = 0;
    p.fromBlend = blend;
    p.fromZoomX = p.zoomX;
    p.fromZoomY = p.zoomY;
    SetColourStarts(p, colour);
  }
  p.fromAnchor = p.anchor;
  p.fromWidth = p.width;
  p.fromHeight = p.height;

  // A pattern equal to the number of graphs is still accepted. Above it the function returns
  // before the new frame count is set, so the new move is not started.
  if (!p.isString && !p.isShape && !p.patternGraphs.empty() &&
      p.pattern > static_cast<int32_t>(p.patternGraphs.size())) {
    ReportPatternTooLarge(p);
    return;
  }
  p.wrapOffsetX = p.wrapOffsetY = 0;
  p.framesLeft = p.moveFrames = frames;
}

void SetupPictureExtended(Picture& p, int32_t divX, int32_t divY, const std::array<int32_t, 8>& corners,
                          int32_t pattern, int32_t opacity, int32_t placement, int32_t frames, int32_t zoomX,
                          int32_t zoomY, int32_t angle, int32_t anchor, int32_t colour, int32_t delay,
                          int32_t relative, const std::string& sourceName) {
  if (delay >= 1) {
    std::vector<int32_t> command{delay, 5, divX, divY};
    command.insert(command.end(), corners.begin(), corners.end());
    command.insert(command.end(), {pattern, opacity, placement, frames, zoomX, zoomY, angle, anchor, colour, relative ? 1 : 0});
    Queue(p, std::move(command), sourceName);
    return;
  }
  std::string name = sourceName;
  p.erased = p.notShown = p.fadingOut = p.isString = p.isShape = 0;
  p.shapeKind = -1;
  p.screenshotKind = -1;
  p.cutOn = 0;
  p.nearestFilter = PictureNearestFilterSetting();
  // A picture without free corners takes those of the box it was last drawn in, in the order
  // top-left, top-right, bottom-left, bottom-right. It must happen before the corners are frozen
  // or settled below.
  if (!p.fourCorner) {
    p.cornerX = {p.drawnLeft, p.drawnRight, p.drawnLeft, p.drawnRight};
    p.cornerY = {p.drawnTop, p.drawnTop, p.drawnBottom, p.drawnBottom};
  }
  if (!CheckDivisionLimits(p, divX, divY)) return;

  std::array<double, 4> cx{}, cy{};
  const bool wasRelative = p.mapRelative != 0;
  for (size_t i = 0; i < 4; ++i) {
    cx[i] = corners[i * 2];
    cy[i] = corners[i * 2 + 1];
    // FollowMap changes the flag, so it is put back for each corner. Otherwise the first corner of
    // a relative shift would switch it and the other three would miss the scroll correction.
    p.mapRelative = wasRelative;
    FollowMap(p, placement, relative != 0, cx[i], cy[i]);
  }
  const int32_t blend = placement & 15;
  p.previousGraph = p.graphHandle;
  RemovePictureFilterImage(p);
  if (!AttachFileSource(p, divX, divY, name)) return;

  if (name != p.fileName && !p.registeredName.empty()) ReleasePictureName(p.registeredName, p.number);
  p.fileName = p.registeredName = name;
  if (!name.empty()) ThePictureImageCache.pruneCandidates.erase(name);

  const int32_t r = std::max(p.framesLeft - PictureFrameDivider(), -1);
  p.framesLeft = r;
  if (r >= 1) {
    FreezeCorners(p, r);
    FreezeZoomAngleColour(p, r);
  } else {
    SettleCorners(p);
    SettleStarts(p);
  }
  const int16_t oldAnchor = p.anchor;
  p.fromAnchor = p.anchor;
  for (size_t i = 0; i < 4; ++i) {
    p.cornerX[i] = cx[i] + (relative ? p.fromCornerX[i] : 0);
    p.cornerY[i] = cy[i] + (relative ? p.fromCornerY[i] : 0);
  }
  if (p.previousGraph != 0) {
    CompensateAnchor(p, oldAnchor, anchor);
  }
  WritePictureTargets(p, pattern, opacity, blend, zoomX, zoomY, angle, colour, false);
  p.anchor = static_cast<int16_t>(anchor);
  if (p.previousGraph == 0) {
    // Without an earlier graph there is no place to be relative to, so the given corners are used
    // as they are, for start and target alike.
    for (size_t i = 0; i < 4; ++i) {
      p.cornerX[i] = p.fromCornerX[i] = cx[i];
      p.cornerY[i] = p.fromCornerY[i] = cy[i];
    }
    p.fromPattern = pattern;
    p.fromBlend = blend;
    p.fromZoomX = p.zoomX;
    p.fromZoomY = p.zoomY;
    // A first show has no earlier angle to keep, so the keep value turns into 0.
    p.fromAngle = angle == PictureKeep ? 0 : angle;
    p.fromOpacity = 0;
    SetColourStarts(p, colour);
  }
  p.fromAnchor = p.anchor;
  p.fromWidth = p.width;
  p.fromHeight = p.height;
  if (!p.patternGraphs.empty() && p.pattern > static_cast<int32_t>(p.patternGraphs.size())) {
    ReportPatternTooLarge(p);
    return;
  }
  p.fourCorner = 1;
  p.wrapOffsetX = p.wrapOffsetY = 0;
  p.framesLeft = p.moveFrames = frames;
}

void SetupStringPicture(Picture& p, int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t placement,
                        int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t colour,
                        int32_t delay, int32_t relative, const std::string& text) {
  if (delay >= 1) {
    Queue(p, {delay, 1, x, y, pattern, opacity, placement, frames, zoomX, zoomY, angle, anchor, colour, relative ? 1 : 0},
          text);
    return;
  }
  p.erased = p.notShown = p.fadingOut = 0;
  p.isString = 1;
  p.isShape = 0;
  p.shapeKind = -1;
  p.shapeFill = 1;
  p.screenshotKind = -1;
  p.cutOn = 0;
  RemovePictureFilterImage(p);
  p.nearestFilter = PictureNearestFilterSetting();
  double posX = x, posY = y;
  FollowMap(p, placement, relative != 0, posX, posY);
  const int32_t blend = placement & 15;
  p.text.showAllAtOnce = 0;
  p.text.sourceText = text;
  p.text.lastSourceText.clear();
  p.text.nearestAfterImages = p.nearestFilter;
  // The image name is not released at once but marked for pruning; a later set-up with the same
  // name takes the mark off again.
  if (!p.registeredName.empty()) ThePictureImageCache.pruneCandidates[p.registeredName] = 1;
  p.registeredName.clear();
  p.fileName.clear();
  // A text has no graph. With the handle at 0, a file shown later on this picture finds no
  // previous graph and starts as a first show.
  p.graphHandle = p.previousGraph = 0;

  const int32_t r = std::max(p.framesLeft - PictureFrameDivider(), -1);
  p.framesLeft = r;
  // The start position worked out here serves the relative target just below; after that the
  // starts are written anew from the command.
  if (r >= 1) {
    FreezeZoomAngleColour(p, r);
    const int32_t T = std::max(p.moveFrames, 1);
    p.fromX = static_cast<int32_t>(p.x + (p.fromX - p.x) * r / T);
    p.fromY = static_cast<int32_t>(p.y + (p.fromY - p.y) * r / T);
  } else {
    SettleStarts(p);
    p.fromOpacity = 0;
    p.fromX = p.x;
    p.fromY = p.y;
  }
  p.fromAnchor = p.anchor;
  p.x = posX + (relative ? p.fromX : 0);
  p.y = posY + (relative ? p.fromY : 0);
  WritePictureTargets(p, pattern, opacity, blend, zoomX, zoomY, angle, colour, false);
  p.anchor = static_cast<int16_t>(anchor);
  p.fromPattern = pattern;
  p.fromAngle = p.angle;
  p.fromOpacity = 0;
  p.fromBlend = blend;
  p.fromX = posX;
  p.fromY = posY;
  p.fromZoomX = p.zoomX;
  p.fromZoomY = p.zoomY;
  p.fromAnchor = p.anchor;
  SetColourStarts(p, colour);
  p.framesLeft = p.moveFrames = frames;
  p.text.originX = static_cast<float>(p.fromX);
  p.text.originY = static_cast<float>(p.fromY);
  p.text.typingSpeed = StringPictureTypingSpeed();
  int w = 0, h = 0;
  // The size comes from the text, so it is measured after the new text and its typing speed are in
  // place.
  MeasureTextExtent(p.text, &w, &h);
  p.width = p.fromWidth = w;
  p.height = p.fromHeight = h;
  p.wrapOffsetX = p.wrapOffsetY = 0;
}
