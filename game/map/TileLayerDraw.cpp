/*
 * Draws a map's tile layers in three passes, so that tiles can lie behind, between or in front of
 * the characters. DrawTiles draws tile-set maps itself and hands image-tile maps to
 * DrawImageTiles. Both fill the shared visible window when it is stale, walk its rows through
 * WalkRows and place pieces through PieceDrawer. A progress grid holds the last layer drawn in
 * each visible cell, so a later pass goes on where an earlier one stopped. Pass 0 has to come
 * first in a frame, because it clears that grid and shifts the scroll that the other passes read.
 */
#include "TileLayerDraw.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "GameCharacter.h"
#include "game/display/GraphicList.h"
#include "MapArithmetic.h"
#include "MapDrawSettings.h"
#include "MapObject.h"
#include "TileSetImages.h"
#include "Source/Library/Main/VdMask.h"
#include "Source/Library/Main/VdGraphics.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/shell/GameExit.h"
#include "game/shell/ShellGlobals.h"

namespace {

// Takes a rectangle in unscaled screen pixels, multiplies it by the screen scale, then zooms it
// about the centre. Left and right edges go through the same formula, so neighbouring pieces meet
// at the same value and leave no gap.
struct PieceDrawer {
  int scale, zoom;
  double centreX, centreY;
  bool smooth;
  // Smoothed tile-set pieces reach half a pixel further down; free-sized image tiles keep their own
  // size.
  bool extendBottom = true;

  void Draw(int x, int y, int w, int h, int graph) const {
    // The piece is drawn at its own size here, so w and h have no effect.
    if (scale == 1 && zoom == 100) {
      VaDed::Gfx_DrawGraphAt(x, y, graph, 1);
      return;
    }
    // With scale 2, zoom 150 and centre 100, x 120 becomes 240, which is 40 past the scaled centre
    // 200; half of that is added, giving 260.
    auto zx = [&](double c) { return c + (c - centreX * scale) * (zoom - 100) / 100.0; };
    auto zy = [&](double c) { return c + (c - centreY * scale) * (zoom - 100) / 100.0; };
    const double x1 = zx(double(x) * scale), y1 = zy(double(y) * scale);
    const double x2 = zx(double(x + w) * scale), y2 = zy(double(y + h) * scale);
    if (smooth)
      VaDed::Gfx_DrawGraphStretchedF(float(x1), float(y1), float(x2), float(extendBottom ? y2 + 0.5 * scale * zoom / 100.0 : y2), graph, 1);
    else
      VaDed::Gfx_DrawGraphStretched(DrawCoordinate(x1), DrawCoordinate(y1), DrawCoordinate(x2), DrawCoordinate(y2), graph, 1);
  }
};

void ApplyMapMask() {
  if (!TheMapDrawSettings.maskScreenInUse) return;
  const int setting = TheMapDrawSettings.mapMaskSetting;
  // Both -1 and 0 switch the mask off; a value other than these and 1 leaves it as it was.
  if (setting == -1 || setting == 0) VaDed::Mask_SetEnable(0);
  else if (setting == 1) VaDed::Mask_SetEnable(1);
}

// The result keeps the sign of a: -5 with a tile of 16 gives -5. This matches the truncating
// scroll / tile division, so column 0 then starts at pixel 5 and column -1 fills the space to its
// left.
int Mod(int a, int b) { return b == 0 ? 0 : a % b; }

// A replaced ending may return, so the callers answer false afterwards to stop the walk.
void ReportNegativeTile(int32_t code, int layer, int column, int row) {
  ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)"), code, layer + 1,
                                        column, row),
                      MessageCatalog(L"存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"),
                      MessageCatalog(L"【エラー】"));
  if (TileDrawFatalExit) TileDrawFatalExit();
  else ExitGame(1);
}

// The visible window of tile mode, once per frame.
void ComputeTileWindow(int tile) {
  TileWindow& w = TheTileWindow;
  // firstColumn doubles as the stale mark: once it is filled, later passes keep the same window.
  if (w.firstColumn != TileWindow::Stale) return;
  const int scale = std::max(1, ScreenScale);
  // Counts the cells that cover the length plus a spare, and one more while less than 32 pixels
  // are to spare: 480 pixels with tiles of 16 give 31, then 480 - 496 + 32 = 16 makes it 32. Tiles
  // of 48 give 11 and stay there.
  auto end = [tile](int pixels) {
    int e = pixels / tile + (pixels % tile > 0 ? 1 : 0) + 1;
    if (pixels - e * tile + 32 >= 1) ++e;
    return e;
  };
  w.rowEnd = end(ScreenHeight / scale);
  w.columnEnd = end(ScreenWidth / scale);
  // The cells at -1 are partly visible when the scroll is negative. The grid offsets below turn
  // them into grid column 0 and grid row 1, so no index falls below zero.
  w.firstColumn = -1;
  w.firstRow = -1;
  w.columnGridOffset = 1;
  w.rowGridOffset = 2;
}

// Walks the screen rows of a pass: rows outside a map that does not loop are skipped (pass 1,
// drawing one row, ends instead), and a grid row outside the grid ends the walk. body(screen row,
// grid row, wrapped map row) answers false to end the call.
template <class RowBody>
void WalkRows(const MapObject& map, int pass, int firstRow, int lastRow, int scrollY, int tile, int rowGridOffset,
              RowBody body) {
  const int mh = std::max(1, map.height);
  for (int screenRow = firstRow; screenRow <= lastRow; ++screenRow) {
    const int mapRow = scrollY / tile + screenRow;
    if (!map.loopY && (mapRow < 0 || mapRow >= mh)) {
      if (pass == 1) return;
      continue;
    }
    const int gridRow = screenRow + rowGridOffset;
    if (gridRow < 0 || gridRow >= TileSetImages::GridSize) return;
    // Adding a hundred map heights keeps the remainder from going negative above the map: with 20
    // rows, map row -1 becomes 1999 % 20 = 19.
    if (!body(screenRow, gridRow, (mh * 100 + mapRow) % mh)) return;
  }
}

// An entry outside the table counts as level 0, so it does not hold its tile back in pass 0.
uint8_t DrawLevel(const TileSetImages& images, int entry) {
  return entry >= 0 && static_cast<size_t>(entry) < images.drawLevels.size() ? images.drawLevels[size_t(entry)] : 0;
}

}  // namespace

// Pass 0 changes the scroll stored in the record, so it needs a fresh scroll each frame; otherwise
// the shake is subtracted again from the shifted value.
void DrawTiles(TileSetImages& images, int pass, int row) {
  if (!images.map) return;
  MapObject& map = *images.map;
  ApplyMapMask();
  // Has to come before the mode is chosen, because DrawImageTiles divides by the zoom.
  if (map.zoomPercent <= 0) return;
  if (LiveSystemState().tileImageMode == 1) {
    DrawImageTiles(images, pass, row);
    return;
  }
  // The refresh can change baseIndex, so it has to come before the list is looked up.
  if (images.baseName != map.tileImageName) TileSetImages_Refresh(images);
  const std::vector<int>& base = GraphicList(images.baseIndex);
  const int pieces = static_cast<int>(base.size());
  SetCurrentTileSetImages(&images);

  const int t = std::max(1, CharacterTileSize());
  const int mw = std::max(1, map.width), mh = std::max(1, map.height);
  const int mapHeightPixels = mh * t;
  // The wrap comes before the shake, so the scroll can still end up negative: on a map 320 pixels
  // high, -10 becomes 310, while 2 with a shake of 5 becomes -3. A progress of -1 means that no
  // layer of the cell has been drawn.
  if (pass == 0) {
    if (images.scrollY < 0) images.scrollY += mapHeightPixels;
    images.scrollY %= mapHeightPixels;
    images.scrollX -= map.shakeOffsetX;
    images.scrollY -= map.shakeOffsetY;
    std::fill(images.progress.begin(), images.progress.end(), -1);
  } else {
    images.scrollY %= mapHeightPixels;
  }
  // One step per 20 counts: counter 45 gives step 2. GetAutotileInfo reads this same value.
  images.animationFrame = map.frameCounter / 20;
  VaDed::Gfx_SetBlendMode(0, 255);
  ComputeTileWindow(t);
  const TileWindow& window = TheTileWindow;

  const PieceDrawer drawer{std::max(1, ScreenScale), map.zoomPercent, double(map.zoomX), double(map.zoomY),
                           TheMapDrawSettings.smoothDrawing};
  const int scrollX = images.scrollX, scrollY = images.scrollY;
  const int half = t / 2;
  // A scroll of 37 with tiles of 16 is map column 2 and offset 5, so screen column 0 shows map
  // column 2 from pixel -5.
  const int offsetX = Mod(scrollX, t), offsetY = Mod(scrollY, t);

  int firstRow = window.firstRow, lastRow = window.rowEnd - 1;
  if (pass == 1) {
    int sy = scrollY;
    // Adding the shake back gives the scroll from before pass 0 shifted it, so a scroll that only
    // the shake made negative is not moved by a map height.
    if (scrollY + map.shakeOffsetY < 0 && scrollY < 0) sy += mapHeightPixels;
    // Map row 12 at scroll 37 with tiles of 16 is screen row 10. Rows too far up need no test
    // here, since WalkRows ends at a grid row below 0.
    firstRow = lastRow = row - sy / t;
    if (firstRow > window.rowEnd) return;
  }
  const int layerWidth = map.data.LayerWidth(), layerHeight = map.data.LayerHeight();
  WalkRows(map, pass, firstRow, lastRow, scrollY, t, window.rowGridOffset, [&](int screenRow, int gridRow, int y) {
    const int mapRow = scrollY / t + screenRow;
    const int y0 = screenRow * t - offsetY;
    for (int column = window.firstColumn; column < window.columnEnd; ++column) {
      const int gridColumn = column + window.columnGridOffset;
      if (gridColumn < 0 || gridColumn >= TileSetImages::GridSize) continue;
      int32_t& progress = images.progress[size_t(gridRow * TileSetImages::GridSize + gridColumn)];
      const int mapColumn = scrollX / t + column;
      if (!map.loopX && (mapColumn < 0 || mapColumn >= mw)) continue;
      const int x = (mw * 100 + mapColumn) % mw;
      // Layer data can be smaller than the map's stated size; cells beyond it stay undrawn and are
      // not read.
      if (x >= layerWidth || y >= layerHeight) continue;
      const int x0 = column * t - offsetX;
      // A layer whose level is above the pass stops the cell, so layers keep their order. With
      // levels 0, 2, 0, pass 0 draws the first layer only and pass 2 draws the other two.
      for (int layer = progress + 1; layer <= 2; ++layer) {
        const int32_t code = map.data.Chip(layer, x, y);
        if (code < 0) {
          ReportNegativeTile(code, layer, mapColumn, mapRow);
          return false;
        }
        if (code < 100000) {
          // Entry 0 of the list is the whole image, so code 5 draws entry 6. Base tiles have their
          // draw levels from entry 32 on, after the autotiles, so its level is entry 37.
          if (code + 1 >= pieces) continue;
          if (DrawLevel(images, code + 32) > pass) break;
          progress = layer;
          drawer.Draw(x0, y0, t, t, base[size_t(code + 1)]);
          continue;
        }
        // Code 201234 gives a = 2, which means level entry 1, autotile image 0 and the quarter
        // digits 1, 2, 3, 4.
        const int a = code / 100000;
        if (DrawLevel(images, a - 1) > pass) break;
        if (code > 3300000 || a == 1) continue;
        const size_t image = size_t(a - 2);
        if (image >= TileSetImages::AutotileCount || !images.autotileLoaded[image]) continue;
        progress = layer;
        const std::vector<int>& list = GraphicList(images.autotileIndex[image]);
        // An image narrower than a tile has 0 frames, which would make the remainder below divide
        // by zero.
        const int frames = std::max(1, images.autotileFrames[image]);
        const int f = images.animationFrame % frames;
        const int r = code % 100000;
        const int digits[4] = {(r / 1000) % 10, (r / 100) % 10, (r / 10) % 10, r % 10};
        // Bit 0 of the quarter picks the right half and bit 1 the lower half: with tiles of 16,
        // quarter 3 lands 8 pixels right and 8 down.
        for (int quarter = 0; quarter < 4; ++quarter) {
          // A digit past the image's blocks names no piece: that quarter stays undrawn.
          const int entry = AutotileQuarterEntry(quarter, digits[quarter], f, frames);
          if (entry >= static_cast<int>(list.size())) continue;
          drawer.Draw(x0 + (quarter & 1) * half, y0 + (quarter >> 1) * half, half, half, list[size_t(entry)]);
        }
      }
    }
    return true;
  });
}

// Follows the same layer rule as tile mode with a progress grid of its own, but a code names an
// image of the system state's list. It needs a map and a zoom above zero, both tested by
// DrawTiles.
void DrawImageTiles(TileSetImages& images, int pass, int row) {
  MapObject& map = *images.map;
  const SystemState& state = LiveSystemState();
  const int t = std::max(1, CharacterTileSize());
  const int mw = std::max(1, map.width), mh = std::max(1, map.height);
  if (pass == 0) {
    images.scrollX -= map.shakeOffsetX;
    images.scrollY -= map.shakeOffsetY;
    std::fill(images.imageProgress.begin(), images.imageProgress.end(), -1);
  }
  images.animationFrame = map.frameCounter / 20;
  VaDed::Gfx_SetBlendMode(0, 255);
  const int scale = std::max(1, ScreenScale);
  const int zoom = map.zoomPercent;
  TileWindow& w = TheTileWindow;
  if (w.firstColumn == TileWindow::Stale) {
    const int z = std::min(zoom, 100), m = 100 / z;
    // The zoom and its centre are event arguments of any size: the window is worked out in 64 bits
    // and is no wider than 150 cells when it is done.
    auto axis = [&](int64_t centre, int screen, int extraFirst, int& first, int& end, int& offset, int minimumOffset) {
      // Turns the screen edges back into cells. With zoom 50, centre 160, tiles of 16 and 320
      // pixels at scale 1, the left edge is cell -10 and the right edge cell 30; the margins widen
      // this to -12 and 36, and the test below adds 3 more, making 39.
      int64_t wideFirst = ((zoom - int64_t{100}) * centre / t) / zoom - m - extraFirst;
      int64_t wideEnd = (((screen / scale - centre) * 100) / zoom + centre) / t + 300 / z;
      if (screen - int64_t{t} * zoom * wideEnd / 100 + 32 >= 1) wideEnd += 1 + m;
      if (wideEnd - wideFirst >= 150) {
        const int64_t middle = (wideFirst + wideEnd) / 2;
        wideFirst = middle - 75;
        wideEnd = middle + 75;
      }
      first = DrawCoordinate(wideFirst);
      // Moves the first cell to grid index 0 or higher: a first cell of -12 gives offset 12.
      offset = static_cast<int>(std::max<int64_t>(minimumOffset, -wideFirst));
      end = DrawCoordinate(std::min(wideEnd, wideFirst + 149));
    };
    axis(map.zoomX, ScreenWidth, 0, w.firstColumn, w.columnEnd, w.columnGridOffset, 1);
    // Rows start ten cells further up. Pieces hang down from their cell by their own height, so
    // one above the screen can still reach into it.
    axis(map.zoomY, ScreenHeight, 10, w.firstRow, w.rowEnd, w.rowGridOffset, 2);
  }
  const PieceDrawer drawer{scale, zoom, double(map.zoomX), double(map.zoomY), true, false};
  const int scrollX = images.scrollX, scrollY = images.scrollY;
  auto wrapX = [&](int column) { return (mw * 100 + scrollX / t + column) % mw; };
  auto wrapY = [&](int row) { return (mh * 100 + scrollY / t + row) % mh; };
  // The skip grid links each visible row's columns that hold anything but empty cells, so the
  // passes jump over runs of empty columns. Its links are columns of the window it was built for:
  // another window (a zoom moves it) builds it again.
  const std::array<int32_t, 6> window{w.firstColumn, w.firstRow, w.columnEnd, w.rowEnd, w.columnGridOffset,
                                      w.rowGridOffset};
  if (pass == 0) {
    const int32_t corner = map.data.Chip(0, wrapX(w.firstColumn), wrapY(w.firstRow));
    // Only the corner cell is compared, so a change of tiles elsewhere in the window is noticed
    // through ImageTileRebuildRequested alone.
    if (ImageTileRebuildRequested || corner != images.skipCornerCode || wrapX(w.firstColumn) != images.skipCornerX ||
        wrapY(w.firstRow) != images.skipCornerY || window != images.skipWindow) {
      ImageTileRebuildRequested = false;
      images.skipCornerCode = corner;
      images.skipCornerX = wrapX(w.firstColumn);
      images.skipCornerY = wrapY(w.firstRow);
      images.skipWindow = window;
      // Pass 1 may draw the row at the row end as well.
      for (int screenRow = w.firstRow; screenRow <= w.rowEnd; ++screenRow) {
        const int gridRow = screenRow + w.rowGridOffset;
        if (gridRow < 0 || gridRow >= TileSetImages::GridSize) continue;
        int32_t* links = &images.imageSkip[size_t(gridRow * TileSetImages::GridSize)];
        // Points at the link still to be filled, first the row's head. With columns 2 and 5 filled
        // and column end 22, the head is 2, the link of 2 is 5 and the link of 5 is 22. An empty
        // row's head is 22, so nothing is visited.
        int32_t* previous = &images.imageSkipHead[size_t(gridRow)];
        for (int column = w.firstColumn; column < w.columnEnd; ++column) {
          const int gridColumn = column + w.columnGridOffset;
          if (gridColumn < 0) continue;
          if (gridColumn >= TileSetImages::GridSize) break;
          bool filled = false;
          // Negative codes count as filled, so the draw loop reaches them and reports them.
          for (int layer = 0; layer < 3 && !filled; ++layer) {
            const int32_t code = map.data.Chip(layer, wrapX(column), wrapY(screenRow));
            filled = code < 100000 || code > 199999;
          }
          if (!filled) continue;
          *previous = column;
          previous = &links[gridColumn];
        }
        *previous = w.columnEnd;
      }
    }
  }
  // Without a grid of this window (no pass 0 yet), every column is visited.
  const bool skipping = window == images.skipWindow;
  int firstRow = w.firstRow, lastRow = w.rowEnd - 1;
  if (pass == 1) {
    firstRow = lastRow = row - scrollY / t;
    if (firstRow > w.rowEnd) return;
  }
  WalkRows(map, pass, firstRow, lastRow, scrollY, t, w.rowGridOffset, [&](int screenRow, int gridRow, int y) {
    const int mapRow = scrollY / t + screenRow;
    const int32_t* links = &images.imageSkip[size_t(gridRow * TileSetImages::GridSize)];
    int next = 0;
    for (int column = skipping ? std::max(images.imageSkipHead[size_t(gridRow)], w.firstColumn) : w.firstColumn;
         column < w.columnEnd; column = next) {
      const int gridColumn = column + w.columnGridOffset;
      if (gridColumn < 0 || gridColumn >= TileSetImages::GridSize) break;
      // A link is followed only if it leads forward, so the loop cannot stand still. next is set
      // before the tests below because their continue relies on it.
      next = skipping && links[gridColumn] > column ? links[gridColumn] : column + 1;
      const int mapColumn = scrollX / t + column;
      if (!map.loopX && (mapColumn < 0 || mapColumn >= mw)) continue;
      const int x = (mw * 100 + mapColumn) % mw;
      int32_t& progress = images.imageProgress[size_t(gridRow * TileSetImages::GridSize + gridColumn)];
      for (int layer = progress + 1; layer <= 2; ++layer) {
        const int32_t code = map.data.Chip(layer, x, y);
        if (code < 0) {
          ReportNegativeTile(code, layer, mapColumn, mapRow);
          return false;
        }
        if (code == 100000 || code == 104444) continue;
        // Code 5 is image 38 and code 200000 is image 2.
        const int image = code < 100000 ? code + 33 : code / 100000;
        if (image < 0 || static_cast<size_t>(image) >= images.imageFirstHandle.size() ||
            images.imageFirstHandle[size_t(image)] == 0)
          continue;
        if (DrawLevel(images, image + 1) > pass) break;
        progress = layer;
        const auto& frames = images.imageFrameHandles[size_t(image)];
        if (frames.empty()) continue;
        const size_t i = size_t(image);
        // The per-image lists may be shorter than the image list; a missing entry takes the
        // fallback.
        auto listValue = [i](const std::vector<int32_t>& list, int32_t fallback) {
          return i < list.size() ? list[i] : fallback;
        };
        // Counter 45 with a period of 10 and 3 frames gives 4 % 3, frame 1.
        const int frame = (map.frameCounter / std::max(1, listValue(state.imageTilePeriods, 1))) % int(frames.size());
        const int px = column * t - Mod(scrollX, t) + listValue(state.imageTileX, 0);
        const int py = screenRow * t - Mod(scrollY, t) + listValue(state.imageTileY, 0);
        // 320048 unpacks to 32 wide and 48 high.
        const int32_t size = listValue(images.imageSizes, 0);
        drawer.Draw(px, py, size / 10000, size % 10000, frames[size_t(frame)]);
      }
    }
    return true;
  });
}
