/*
 * Shows a paged list of the live pictures and runs its own input loop until the player leaves.
 * ShowPictureList settles once which pictures are listed and how the pages are laid out, then
 * alternates between drawing a page and polling for keys. DrawPage picks the page's entries and
 * has each one formatted into three lines of text with a small preview beside them. The paging and
 * layout helpers work on their parameters alone, and PictureListPage carries the page over to the
 * next opening.
 */
#include "PictureList.h"

#include <algorithm>

#include "ControlText.h"
#include "DebugScreen.h"
#include "GameFont.h"
#include "GameInput.h"
#include "GraphicsCalls.h"
#include "MapDrawAccess.h"
#include "ShellGlobals.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/display/Picture.h"
#include "game/display/PictureEnvironment.h"
#include "game/display/TextEscape.h"

namespace {

// Polls a key must be held in a row before it turns the page by itself.
constexpr int PictureHeldPollsToTurn = 12;
// Wait between two polls. A held key turns the page on the thirteenth poll after a page was drawn,
// so 12 x 16 = 192 ms or a little more after the first.
constexpr int PicturePollMs = 16;
// The footer and the last entry keep clear of this many pixels at the bottom of the screen.
constexpr int BottomMargin = 28;

// Null for an anchor outside 0-6; Catalog turns that into an empty text, so the entry shows empty
// brackets.
const wchar_t* AnchorName(int16_t anchor) {
  static const wchar_t* const Names[] = {L"左上", L"中心", L"左下", L"右上", L"右下", L"中央上", L"中央下"};
  return anchor >= 0 && anchor < 7 ? Names[anchor] : nullptr;
}

std::string Catalog(const wchar_t* key) { return key ? MessageCatalog(key) : std::string(); }

// Cuts toward zero: 7.9 gives 7 and -0.5 gives 0.
int Truncated(double value) { return static_cast<int>(value); }

// Corners of a four-corner picture.
enum Corner : int { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

struct CornerPoint {
  double x = 0, y = 0;
};

// The four corners share the picture's one frame countdown, so they set off and arrive together.
CornerPoint CurrentCorner(const Picture& picture, int corner) {
  const auto c = static_cast<size_t>(corner);
  return {MovingValue(picture.cornerX[c], picture.fromCornerX[c], picture.framesLeft, picture.moveFrames),
          MovingValue(picture.cornerY[c], picture.fromCornerY[c], picture.framesLeft, picture.moveFrames)};
}

// Where a picture was last shown or moved from.
struct PictureOrigin {
  // A part that is -1 is not set. FormatPictureListEntry fills these by position in braces, so a
  // new order here would mix up the ids.
  int32_t mapId = -1, mapEventId = -1, commonEventId = -1, line = -1;
};

// " Map3 Ev5 コモン12 / 40行 ": the parts of an origin that are set.
std::string OriginText(const PictureOrigin& origin, const char* eventWord) {
  // Parts left empty print as nothing, so one format serves every combination. The map id appears
  // only together with a map event.
  std::string parts[9];
  if (origin.mapEventId != -1) {
    parts[0] = " Map";
    parts[1] = std::to_string(origin.mapId);
    parts[2] = eventWord;
    parts[3] = std::to_string(origin.mapEventId);
  }
  if (origin.commonEventId != -1) {
    parts[4] = MessageCatalog(L" コモン");
    parts[5] = std::to_string(origin.commonEventId);
  }
  if (origin.line != -1) {
    parts[6] = " / ";
    parts[7] = std::to_string(origin.line);
    parts[8] = MessageCatalog(L"行 ");
  }
  return FormatDataMessage("%s%s%s%s%s%s%s%s%s", parts[0].c_str(), parts[1].c_str(), parts[2].c_str(),
                           parts[3].c_str(), parts[4].c_str(), parts[5].c_str(), parts[6].c_str(), parts[7].c_str(),
                           parts[8].c_str());
}

int White() { return MakeColorCode(255, 255, 255); }
int Grey() { return MakeColorCode(220, 220, 220); }
int Yellow() { return MakeColorCode(255, 255, 111); }

// Draws where the picture lies on the screen, shrunk by scale into a frame about 30 pixels high. A
// four-corner picture is drawn from its corners as they stand in mid-move, any other from the
// drawn edges stored in it.
void DrawPreview(const Picture& picture, int y, int scale) {
  if (picture.fourCorner) {
    Gfx_DrawRect(549, y - 1, 591, y + 31, MakeColorCode(155, 155, 155), 0);
    int px[4], py[4];
    for (int c = 0; c < 4; ++c) {
      const CornerPoint point = CurrentCorner(picture, c);
      // With a scale of 16, a corner at x 320 lands at 550 + 20 = 570.
      px[c] = 550 + Truncated(point.x) / scale;
      py[c] = y + Truncated(point.y) / scale;
    }
    Gfx_SetBlendMode(1, 255);
    const int fill = MakeColorCode(105, 55, 55);
    // The two triangles share the diagonal from top right to bottom left and together fill the
    // four-sided shape.
    Gfx_DrawTriangle(px[TopLeft], py[TopLeft], px[TopRight], py[TopRight], px[BottomLeft], py[BottomLeft], fill, 1);
    Gfx_DrawTriangle(px[BottomRight], py[BottomRight], px[TopRight], py[TopRight], px[BottomLeft], py[BottomLeft], fill, 1);
    Gfx_SetBlendMode(0, 255);
    const int edge = MakeColorCode(255, 105, 105);
    // The corner numbers go row by row, so joining them in that order would cross the shape. This
    // order walks around the outline and repeats the first corner to close it.
    const int order[5] = {TopLeft, TopRight, BottomRight, BottomLeft, TopLeft};
    for (int k = 0; k < 4; ++k) Gfx_DrawLine(px[order[k]], py[order[k]], px[order[k + 1]], py[order[k + 1]], edge, 1);
    return;
  }
  const int bx = ScreenWidth > 800 ? 630 : 500;
  // Keeps the division for the frame's width from dividing by zero. The frame keeps the screen's
  // proportions: 800 by 600 gives 800 * 30 / 600 = 40 pixels.
  const int height = ScreenHeight > 0 ? ScreenHeight : 1;
  Gfx_DrawRect(bx - 1, y - 1, bx + ScreenWidth * 30 / height + 1, y + 31, MakeColorCode(155, 155, 155), 0);
  // The stored edges may come in either order; min and max make left and top the smaller ones.
  const int left = Truncated(std::min(picture.drawnLeft, picture.drawnRight)) / scale;
  const int right = Truncated(std::max(picture.drawnLeft, picture.drawnRight)) / scale;
  const int top = Truncated(std::min(picture.drawnTop, picture.drawnBottom)) / scale;
  const int bottom = Truncated(std::max(picture.drawnTop, picture.drawnBottom)) / scale;
  Gfx_SetBlendMode(1, 120);
  Gfx_DrawRect(bx + left, y + top, bx + 1 + right, y + 1 + bottom, MakeColorCode(205, 105, 105), 1);
  Gfx_SetBlendMode(0, 255);
  Gfx_DrawRect(bx + left, y + top, bx + 1 + right, y + 1 + bottom, MakeColorCode(255, 105, 105), 0);
}

void DrawEntry(const Picture& picture, int y, int rowHeight, int scale) {
  const PictureListEntry entry = FormatPictureListEntry(picture, TheMapObject.scrollX, TheMapObject.scrollY);
  Font_DrawText(0, y, entry.line1, White());
  DrawPreview(picture, y, scale);
  Font_DrawText(0, y + rowHeight, entry.line2, Grey());
  Font_DrawText(0, y + 2 * rowHeight, entry.line3, Grey());
  // The line lies in the fourth row of the entry, which holds no text: with rows of 10 it is at y
  // + 34 of the 40 pixels an entry takes.
  const int lineY = y + 3 * rowHeight + 4;
  Gfx_DrawLine(0, lineY, std::min(ScreenWidth - 30, 770), lineY, MakeColorCode(127, 127, 255), 1);
}

// Worked out when the list opens and kept for all its pages. The positions in listed index
// straight into LivePictures.pictures, so that vector must keep its size and order while the list
// is open.
struct ListLayout {
  int rowHeight = 10;
  int perPage = 1;
  int total = 0;
  int lastPage = 0;
  int previewScale = 1;
  std::vector<bool> listed;  // per list index: shown in this opening
};

void DrawPage(const ListLayout& layout, int page) {
  Gfx_SetBlendMode(1, 190);
  Gfx_DrawRect(0, 0, ScreenWidth, ScreenHeight, MakeColorCode(0, 0, 0), 1);
  Gfx_SetBlendMode(0, 255);
  Font_DrawText(0, 0,
                MessageCatalog(L"■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）"),
                Yellow());

  const int h = layout.rowHeight;
  // The title takes two rows, the same two that PicturesPerPage sets aside.
  int y = 2 * h;
  const std::vector<size_t> entries = PictureListPageEntries(page, layout.perPage, layout.listed);
  for (size_t index : entries) {
    DrawEntry(LivePictures.pictures[index], y, h, layout.previewScale);
    y += 4 * h;
  }
  // Counts pictures, not pages: with 10 per page and 25 listed, the first page shows 10 / 25 and
  // the third min(30, 25) = 25 / 25.
  Font_DrawText(0, y,
                FormatDataMessage(MessageCatalog(L"■■■■  %d / %d ■■■■"),
                                  std::min((page + 1) * layout.perPage, layout.total), layout.total),
                Yellow());

  const PictureListScrollBar bar = PictureListScrollBarFor(ScreenWidth, ScreenHeight, page * layout.perPage,
                                                           static_cast<int>(entries.size()), layout.total);
  if (bar.shown) {
    Gfx_SetBlendMode(1, 190);
    Gfx_DrawRect(bar.left, bar.top, bar.right, bar.bottom, MakeColorCode(225, 225, 255), 0);
    Gfx_DrawRect(bar.left, bar.thumbTop, bar.right, bar.thumbBottom, MakeColorCode(125, 125, 255), 1);
    Gfx_SetBlendMode(0, 255);
  }
  DebugScreen().present();
}

}  // namespace

// The lower row gains an entry on small screens: at a height of 240, rows of 9 give 194 / 36 = 5
// entries and rows of 10 give 192 / 40 = 4.
int PictureListRowHeight(int tileSize, int screenScale) { return tileSize == 16 && screenScale == 1 ? 9 : 10; }

// Each entry takes four rows: a height of 480 with rows of 10 gives (480 - 20 - 28) / 40 = 10
// entries.
int PicturesPerPage(int screenHeight, int rowHeight) {
  // A screen too low for a single entry still pages one picture at a time.
  return std::max(1, (screenHeight - 2 * rowHeight - BottomMargin) / (4 * rowHeight));
}

// Pages count from 0: at 10 per page, 20 pictures end on page 1 and 21 on page 2. An empty list
// still has page 0. perPage must not be 0.
int PictureListLastPage(int total, int perPage) { return total > 0 ? (total - 1) / perPage : 0; }

// Finds the index just after the last listed picture of the earlier pages. For listed = yes, no,
// yes, yes and two per page, page 1 has two before it; the second is at index 2, so the answer is
// 3. The index may itself be unlisted, which PictureListPageEntries skips. With too few listed
// pictures it is the vector's size, which gives an empty page.
size_t PictureListStartIndex(int page, int perPage, const std::vector<bool>& listed) {
  const long long before = static_cast<long long>(page) * perPage;
  if (before <= 0) return 0;
  long long seen = 0;
  for (size_t i = 0; i < listed.size(); ++i)
    if (listed[i] && ++seen == before) return i + 1;
  return listed.size();
}

std::vector<size_t> PictureListPageEntries(int page, int perPage, const std::vector<bool>& listed) {
  std::vector<size_t> entries;
  for (size_t i = PictureListStartIndex(page, perPage, listed);
       i < listed.size() && static_cast<int>(entries.size()) < perPage; ++i)
    if (listed[i]) entries.push_back(i);
  return entries;
}

// The divisor that brings the screen height down to the preview's 30 pixels: 480 at screen scale 1
// gives 16, at scale 2 gives 8. It is at least 1 because DrawPreview divides by it.
int PictureListPreviewScale(int screenHeight, int screenScale) {
  return std::max(1, screenHeight / 30 / std::max(1, screenScale));
}

// Widths from 641 to 799 get no bar. The thumb covers the page's share of the track: with a span
// of 470, first 10, shown 10 and total 25, it runs from 5 + 188 = 193 to 5 + 376 = 381.
PictureListScrollBar PictureListScrollBarFor(int screenWidth, int screenHeight, int first, int shown, int total) {
  PictureListScrollBar bar;
  int span = 0;
  if (screenWidth <= 640) {
    bar.left = 620;
    bar.right = 636;
    bar.bottom = 475;
    span = 470;
  } else if (screenWidth >= 800) {
    bar.left = 780;
    bar.right = 796;
    bar.bottom = screenHeight - 5;
    span = screenHeight - 10;
  } else {
    return bar;
  }
  bar.shown = true;
  bar.top = 5;
  // An empty list counts as 1 to avoid dividing by zero; the thumb then has no height.
  const long long m = std::max(total, 1);
  bar.thumbTop = 5 + static_cast<int>(first * static_cast<long long>(span) / m);
  bar.thumbBottom = 5 + static_cast<int>((first + shown) * static_cast<long long>(span) / m);
  return bar;
}

// The value on a straight way from start to target with framesLeft of length frames still to go:
// from 0 to 100 with 3 of 10 left it is 100 + (0 - 100) * 3 / 10 = 70. No frames left, or a
// negative count, gives the target. The sum runs in 64 bits, so that the difference and its
// product fit.
int32_t MovingValue(int32_t target, int32_t start, int32_t framesLeft, int32_t length) {
  const int64_t r = std::max(framesLeft, 0), l = std::max(length, 1);
  return static_cast<int32_t>(target + (int64_t{start} - target) * r / l);
}

// Keeps the fraction, so that callers can add offsets before cutting: from 0 to 1 with 1 of 4
// frames left it is 0.75.
double MovingValue(double target, double start, int32_t framesLeft, int32_t length) {
  const double r = std::max(framesLeft, 0), l = std::max(length, 1);
  return target + (start - target) * r / l;
}

// Position, opacity, angle and zoom are given as they stand in this frame of a move, not as its
// targets.
PictureListEntry FormatPictureListEntry(const Picture& picture, int32_t mapScrollX, int32_t mapScrollY) {
  PictureListEntry entry;
  const int32_t r = picture.framesLeft, l = picture.moveFrames;
  if (picture.fourCorner) {
    int corner[4][2];
    for (int c = 0; c < 4; ++c) {
      const CornerPoint point = CurrentCorner(picture, c);
      corner[c][0] = Truncated(point.x);
      corner[c][1] = Truncated(point.y);
    }
    entry.line1 = FormatDataMessage(
        MessageCatalog(L"■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s"), picture.number,
        corner[TopLeft][0], corner[TopLeft][1], corner[TopRight][0], corner[TopRight][1], corner[BottomLeft][0],
        corner[BottomLeft][1], corner[BottomRight][0], corner[BottomRight][1], MessageCatalog(L"自由変形:"),
        picture.fileName.c_str());
  } else {
    std::string name = picture.fileName;
    const wchar_t* kind = L"ファイル:";
    if (picture.isString) {
      // The cut comes last, so that the byte limit counts the text as shown, without its control
      // codes and with the second-stage codes expanded.
      name = CutTextToBytes(ExpandSecondStageCodes(StripControlCodes(picture.text.sourceText)), PictureListTextBytes);
      kind = L"文字列:";
    } else if (picture.isShape) {
      kind = L"ウィンドウ:";
    }
    // The position is shown as a whole number only once the scroll and the offset are in: a
    // picture half a pixel right of the scroll's edge shows 0, not -1.
    double shownX = MovingValue(picture.x, picture.fromX, r, l);
    double shownY = MovingValue(picture.y, picture.fromY, r, l);
    if (picture.mapRelative) {
      // The scroll counts quarter pixels, and the whole division drops the rest: a scroll of 130
      // takes off 32.
      shownX -= mapScrollX / 4;
      shownY -= mapScrollY / 4;
    }
    const int x = Truncated(shownX + picture.wrapOffsetX);
    const int y = Truncated(shownY + picture.wrapOffsetY);
    int width = picture.width, height = picture.height;
    if (picture.isShape) {
      // A shape's size is divX by divY with the zoom as a percentage: 200 at 150 gives 300. Other
      // pictures show their stored width and height, without the zoom.
      width = Truncated(picture.divX * picture.zoomX / 100);
      height = Truncated(picture.divY * picture.zoomY / 100);
    }
    entry.line1 = FormatDataMessage(MessageCatalog(L"■ID: %d / X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s"),
                                    picture.number, x, y, Catalog(AnchorName(picture.anchor)).c_str(), width, height,
                                    MessageCatalog(kind), name.c_str());
  }

  // The first number of the first list, read only when there are two lists or more and the first
  // is not empty; otherwise the delay shows as 0.
  const int32_t delay = picture.delayedCommands.size() >= 2 && !picture.delayedCommands[0].empty()
                            ? picture.delayedCommands[0][0]
                            : 0;
  entry.line2 = FormatDataMessage(
      MessageCatalog(L"　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)"),
      MovingValue(picture.opacity, picture.fromOpacity, r, l), MovingValue(picture.angle, picture.fromAngle, r, l),
      Truncated(MovingValue(picture.zoomX, picture.fromZoomX, r, l)),
      Truncated(MovingValue(picture.zoomY, picture.fromZoomY, r, l)), std::max(r, 0), delay);
  entry.line3 = FormatDataMessage(MessageCatalog(L"　最後に[表示]したEv 【%s】 /  最後に[移動]したEv 【%s】"),
                                  OriginText({picture.shownMap, picture.shownEvent, picture.shownCommon, picture.shownLine}, " Ev").c_str(),
                                  OriginText({picture.movedMap, picture.movedEvent, picture.movedCommon, picture.movedLine}, " MapEv").c_str());
  return entry;
}

// Holds up its caller while the list is open, so it pumps messages and reads input itself. Does
// nothing outside test play.
void ShowPictureList() {
  if (!TestPlayMode) return;
  // A reference, so that the loop sees the input as each poll leaves it. The filter keys and mouse
  // position below are copied before the first poll and stay those of the opening.
  const GameInput& input = TheGameInput;
  const bool filter = input.shift || input.mouseMiddle;
  const int mouseX = input.mouseX, mouseY = input.mouseY;
  Gfx_SetDrawBrightness(255, 255, 255);
  SetDebugScreenFont();

  ListLayout layout;
  layout.rowHeight = PictureListRowHeight(TileSize, ScreenScale);
  std::vector<Picture>& pictures = LivePictures.pictures;
  layout.listed.resize(pictures.size(), true);
  if (filter) {
    ThePictureEnvironment.mouseX = mouseX;
    ThePictureEnvironment.mouseY = mouseY;
    // Pictures filtered out stay in the vector as false, which keeps its positions equal to those
    // in the picture list.
    for (size_t i = 0; i < pictures.size(); ++i) layout.listed[i] = GetPictureState(pictures[i], 8) == 1;
  }
  layout.total = static_cast<int>(std::count(layout.listed.begin(), layout.listed.end(), true));
  layout.perPage = PicturesPerPage(ScreenHeight, layout.rowHeight);
  layout.lastPage = PictureListLastPage(layout.total, layout.perPage);
  layout.previewScale = PictureListPreviewScale(ScreenHeight, ScreenScale);

  DebugScreenPlatform& platform = DebugScreen();
  // The remembered page can lie past the end when fewer pictures are listed this time.
  int page = std::clamp(PictureListPage, 0, layout.lastPage);
  const auto hasNext = [&layout](int p) { return static_cast<long long>(p + 1) * layout.perPage < layout.total; };
  for (bool redraw = true;;) {
    if (redraw) {
      DrawPage(layout, page);
      redraw = false;
    }
    // Both counts start over with each page drawn, so a held key has to last as long again for
    // every further page.
    int held = 0, upHeld = 0;
    bool leave = false;
    while (!redraw && !leave) {
      // A true answer ends the whole run, not just the list.
      if (platform.pumpMessages()) {
        EndRunFromDebugScreen();
        return;
      }
      platform.updateInput();
      const bool pressed = input.decideNew || input.mouseLeftNew;
      const bool nextRequest = input.dirNew == 2 || input.wheel < 0;
      // Decide or a click goes on to the next page and, on the last one, leaves the list. The down
      // key and the wheel only turn pages and do nothing at the end.
      if (pressed || nextRequest) {
        if (hasNext(page)) {
          ++page;
          redraw = true;
          break;
        }
        if (pressed) {
          // Leaving past the end makes the next opening start at the first page; cancel keeps the
          // current one.
          PictureListPage = 0;
          leave = true;
          break;
        }
      }
      const bool buttonHeld = input.decide || input.mouseLeft;
      if (buttonHeld || input.dir4 == 2) {
        if (++held > PictureHeldPollsToTurn) {
          if (hasNext(page)) {
            ++page;
            redraw = true;
            break;
          }
          // A held button also leaves from the last page, once it has been held long enough to
          // turn one.
          if (buttonHeld) {
            PictureListPage = 0;
            leave = true;
            break;
          }
        }
      } else {
        held = 0;
      }
      upHeld = input.dir4 == 8 ? upHeld + 1 : 0;
      if (input.dirNew == 8 || input.wheel > 0 || upHeld > PictureHeldPollsToTurn) {
        page = std::max(page - 1, 0);
        redraw = true;
        break;
      }
      // Reached only when this poll turned no page, as each page turn breaks out earlier.
      if (input.ctrlNew || input.cancel || input.mouseRight) {
        PictureListPage = page;
        leave = true;
        break;
      }
      platform.wait(PicturePollMs);
    }
    if (leave) break;
  }
  RestoreGameFontSize();
}
