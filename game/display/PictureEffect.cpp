/*
 * Applies picture effect commands to the numbered pictures in LivePictures: timed moves, colour
 * changes, shakes, movie control, image filters and copies. PictureEffectCommand selects the
 * pictures by number and hands each to ApplyPictureEffect, which mostly just stores targets, start
 * values and frame counters in the Picture. Filters instead change pixels at once:
 * RenderPictureToScreenImage first gives the picture a private image, ApplyPictureFilters works on
 * it, and RemovePictureFilterImage puts the saved graphs back. A filteredGraph of -1 means the
 * picture has no private image, and these functions test it before they create, filter or delete
 * one.
 */
#include <algorithm>
#include <cmath>

#include "Picture.h"
#include "PictureEnvironment.h"
#include "PictureImage.h"
#include "PictureMath.h"
#include "PictureMovie.h"
#include "Source/Library/Main/VdGraphics.h"
#include "game/data/SystemState.h"
#include "game/events/EventInterpreter.h"
#include "game/events/EventMapAccess.h"
#include "game/shell/GraphicsCalls.h"

namespace {

// A colour parameter of -200..200 as a packed channel of 0..200.
int32_t EffectChannel(int32_t p) { return std::clamp(p / 2 + 100, 0, 200); }
// Neutral parameters 0, 0, 0 give 100 in each channel: 6553600 + 25600 + 100 = 6579300.
int32_t EffectColour(int32_t p1, int32_t p2, int32_t p3) {
  return EffectChannel(p1) * 65536 + EffectChannel(p2) * 256 + EffectChannel(p3);
}
int ChannelOf(int32_t packed, int shift) {
  if (shift == 16) return packed / 65536;
  if (shift == 8) return (packed % 65536) / 256;
  return packed % 256;
}

// Freezes an effect pair: its start takes the value shown now.
void Freeze(int32_t target, int32_t& start, int32_t left, int32_t frames) {
  // A total of 0 frames is raised to 1 here, so a pair that never moved can be frozen too.
  start = EffectLerp(target, start, left, std::max(frames, 1));
}

// Starts the move of a pair of values to (p1, p2) over the frames, from what it shows now.
void StartPairMove(int32_t& x, int32_t& fromX, int32_t& y, int32_t& fromY, int32_t& total, int32_t& left, int32_t p1,
                   int32_t p2, int32_t frames) {
  // Both freezes must come before the writes below, as they read the old target, total and
  // counter. In the other order a move interrupted halfway would jump instead of going on from
  // where it is.
  Freeze(x, fromX, left, total);
  Freeze(y, fromY, left, total);
  x = p1;
  y = p2;
  total = left = frames;
}

// Cubic curve from percent to a volume of 0..10000: 100 gives 10000, 50 gives 10000 - 125000 / 100
// = 8750, and 0 gives 0.
int MovieVolumeFor(int32_t percent) {
  const double v = 100 - percent;
  return 10000 - static_cast<int>(v * v * v) / 100;
}

// Returns the effect fields to neutral: 100 for zooms and scales, 0 for offsets and counters, and
// the defaults of a new Picture for colours. Filters, the mask flag and the movie state are not
// touched.
void ResetEffects(Picture& p) {
  const Picture fresh;
  p.flashColor = fresh.flashColor, p.flashFrames = fresh.flashFrames, p.flashLeft = fresh.flashLeft;
  p.blinkColor = fresh.blinkColor, p.blinkPeriod = fresh.blinkPeriod, p.blinkCounter = fresh.blinkCounter;
  p.tintColor = fresh.tintColor, p.fromTintColor = fresh.fromTintColor, p.tintFrames = 0, p.tintLeft = 0;
  p.offsetX = p.fromOffsetX = p.offsetY = p.fromOffsetY = p.offsetFrames = p.offsetLeft = 0;
  p.shakeX = p.shakeY = p.shakeSwings = p.shakeHalfPeriod = p.shakeCounter = 0;
  p.pointX = p.fromPointX = p.pointY = p.fromPointY = 0;
  p.pointZoom = p.fromPointZoom = 100, p.pointZoomFrames = p.pointZoomLeft = 0;
  p.pulseColor = p.pulseFrames = p.pulseCounter = p.pulseMode = 0;
  p.pulseZoomX = p.pulseZoomY = p.pulseZoomCounter = p.pulseZoomHalfPeriod = p.pulseZoomPause = 0;
  p.animFirst = p.animLast = p.animCounter = p.animInterval = p.animMode = p.animPattern = 0;
  p.pivotX = p.fromPivotX = p.pivotY = p.fromPivotY = p.pivotFrames = p.pivotLeft = 0;
  p.scaleX = p.fromScaleX = p.scaleY = p.fromScaleY = 100, p.scaleFrames = p.scaleLeft = 0;
  p.angleOffset = p.fromAngleOffset = p.angleOffsetFrames = p.angleOffsetLeft = 0;
  p.opacityOffset = p.fromOpacityOffset = p.opacityOffsetFrames = p.opacityOffsetLeft = 0;
  p.scaleActive = p.offsetsActive = p.pivotActive = 0;
}

// Cuts row by row, so the pattern at column c and row r has index r * columns + c. The handles
// returned are new ones that their holder must delete.
std::vector<int> CutFrom(int graph, int32_t columns, int32_t rows, int32_t w, int32_t h) {
  std::vector<int> patterns;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) patterns.push_back(VaDed::Gfx_DeriveGraph(c * w, r * h, w, h, graph));
  return patterns;
}

// The size of one pattern as the picture's image holds it. A cut-out picture shows a part of its
// pattern (its width and height are the cut's), which the draw takes from the whole pattern: its
// own image must hold whole patterns for the cut to land where it was asked.
void PatternSize(const Picture& p, int32_t* w, int32_t* h) {
  *w = p.width;
  *h = p.height;
  // The picture's own width and height, set above, stand unless it is a cut-out whose first
  // pattern can be measured.
  int gw = 0, gh = 0;
  if (p.cutOn && !p.isShape && !p.patternGraphs.empty() &&
      VaDed::Gfx_GetGraphSize(p.patternGraphs[0], &gw, &gh) == 0) {
    *w = gw;
    *h = gh;
  }
}

}  // namespace

void PictureEffectCommand(int32_t first, int32_t last, int32_t type, int32_t p1, int32_t p2, int32_t p3,
                          int32_t frames) {
  // For copies, first..last is the destination and p1 the source picture, so this must branch off
  // before the range is used to look up pictures.
  if (type == 15 || type == 16) {
    CopyPictureToRange(first, last, p1, type == 16);
    return;
  }
  std::vector<Picture>& list = LivePictures.pictures;
  const auto start = static_cast<size_t>(PictureList_Find(first));
  LivePictures.lastFoundPosition = static_cast<int32_t>(start);
  if (type == 1001 || type == 1002) {
    for (size_t i = start; i < list.size(); ++i)
      if (list[i].number >= first && list[i].number <= last) list[i].maskUse = type == 1001 ? 1 : 0;
    return;
  }
  // Relies on the list being sorted by number: the loop stops at the first number past last. A
  // range with first greater than last matches no picture.
  for (size_t i = start; i < list.size(); ++i) {
    if (list[i].number < first) continue;
    if (list[i].number > last) break;
    ApplyPictureEffect(list[i], type, p1, p2, p3, frames);
  }
}

void ApplyPictureEffect(Picture& p, int32_t type, int32_t p1, int32_t p2, int32_t p3, int32_t frames) {
  // Counts of 0 and 1 pass through undivided. Other counts are cut to whole frames: 5 with a
  // divider of 2 becomes 2.
  if (frames >= 2) frames /= PictureFrameDivider();
  const int32_t colour = EffectColour(p1, p2, p3);
  switch (type) {
    case 0:
      p.flashColor = colour;
      p.flashFrames = p.flashLeft = frames;
      break;
    case 1: {
      // The tint is blended channel by channel, since blending the packed number would let one
      // channel carry into the next. The clamp keeps each channel below 256 for the same reason
      // when the value is packed again.
      int32_t shown = 0;
      for (int shift : {16, 8, 0}) {
        const int32_t c = std::clamp(EffectLerp(ChannelOf(p.tintColor, shift), ChannelOf(p.fromTintColor, shift),
                                                p.tintLeft, std::max(p.tintFrames, 1)),
                                     0, 200);
        shown = shown * 256 + c;
      }
      p.fromTintColor = shown;
      p.tintColor = colour;
      p.tintFrames = p.tintLeft = frames;
      break;
    }
    case 2:
      StartPairMove(p.offsetX, p.fromOffsetX, p.offsetY, p.fromOffsetY, p.offsetFrames, p.offsetLeft, p1, p2, frames);
      break;
    case 3:
      p.shakeX = p1;
      p.shakeY = p2;
      p.shakeSwings = p3;
      // At least one frame per half period. The counter starts at a full swing: 5 frames give a
      // half period of 5 and a counter of 10.
      p.shakeHalfPeriod = std::max(frames, 1);
      p.shakeCounter = 2 * p.shakeHalfPeriod;
      break;
    case 4:
      Freeze(p.pointZoom, p.fromPointZoom, p.pointZoomLeft, p.pointZoomFrames);
      // At a zoom of 100 the previous point is dropped and the move starts from the new one.
      // During a zoom the point must glide from its present place, or the image would jump. The
      // point shares the zoom's counters, so all freezes come before those are rewritten.
      if (p.fromPointZoom == 100) {
        p.fromPointX = p1;
        p.fromPointY = p2;
      } else {
        Freeze(p.pointX, p.fromPointX, p.pointZoomLeft, p.pointZoomFrames);
        Freeze(p.pointY, p.fromPointY, p.pointZoomLeft, p.pointZoomFrames);
      }
      p.pointX = p1;
      p.pointY = p2;
      p.pointZoom = p3;
      p.pointZoomFrames = p.pointZoomLeft = frames;
      break;
    case 5:
    case 6:
      p.pulseColor = colour;
      p.pulseFrames = frames;
      p.pulseCounter = 0;
      p.pulseMode = type - 5;
      break;
    case 7:
      p.pulseZoomX = p1;
      p.pulseZoomY = p2;
      p.pulseZoomPause = p3;
      p.pulseZoomHalfPeriod = frames;
      p.pulseZoomCounter = 2 * frames;
      break;
    case 8:
    case 9:
    case 10:
      p.animFirst = p1;
      p.animLast = p2;
      // The counter starts full, so the first pattern, set on the next line, gets a whole
      // interval.
      p.animInterval = p.animCounter = frames;
      p.animPattern = p1;
      p.animMode = type - 8;
      break;
    case 11:
      StartPairMove(p.pivotX, p.fromPivotX, p.pivotY, p.fromPivotY, p.pivotFrames, p.pivotLeft, p1, p2, frames);
      break;
    case 12:
      StartPairMove(p.scaleX, p.fromScaleX, p.scaleY, p.fromScaleY, p.scaleFrames, p.scaleLeft, p1, p2, frames);
      break;
    case 13:
      Freeze(p.angleOffset, p.fromAngleOffset, p.angleOffsetLeft, p.angleOffsetFrames);
      p.angleOffset = p1;
      p.angleOffsetFrames = p.angleOffsetLeft = frames;
      break;
    case 14:
      // The start value is taken before the target and counters change, as in the other moves.
      p.fromOpacityOffset =
          EffectLerp(p.opacityOffset, p.fromOpacityOffset, p.opacityOffsetLeft, std::max(p.opacityOffsetFrames, 1));
      p.opacityOffset = p1;
      p.opacityOffsetFrames = p.opacityOffsetLeft = frames;
      break;
    case 17:
      p.blinkColor = colour;
      p.blinkPeriod = p.blinkCounter = frames;
      break;
    case 18:
      if (p1 > 0) {
        // p1 is a percentage of normal speed: 150 sets a rate of 1.5. Zero or less pauses the
        // movie and is stored as 0.
        Gfx_GraphMovieSetRate(p.graphHandle, p1 * 0.01);
        Gfx_GraphMoviePlay(p.graphHandle, 1, 0);
        p.movieSpeed = p1;
        p.moviePlaying = 1;
      } else {
        Gfx_GraphMoviePause(p.graphHandle, 0);
        p.movieSpeed = 0;
        p.moviePlaying = 0;
      }
      break;
    case 19:
      Gfx_GraphMovieSeek(p.graphHandle, p1);
      p.moviePosition = p1;
      break;
    case 20:
      // The master volume scales p1 before the curve: 80 at a master of 50 gives 40, which becomes
      // 10000 - 216000 / 100 = 7840. The unscaled p1 is what gets stored.
      Gfx_GraphMovieSetVolume(MovieVolumeFor(p1 * LiveSystemState().bgmMasterVolume / 100), p.graphHandle);
      p.movieVolume = p1;
      break;
    case 21:
    case 22:
    case 23:
    case 24:
    case 26:
      if (p.isString || p.shapeKind >= 0 || p.isMovie) break;
      // The record holds the filter kind (type - 21) and its parameters. It is kept after use
      // because CopyPictureToRange replays the records to rebuild the filtered image for a copy.
      p.filters.push_back({type - 21, p1, p2, p3, frames});
      ApplyPictureFilters(p, p.filters.back());
      break;
    case 25: ResetEffects(p); break;
    case 27:
      if (p.filteredGraph == -1) break;
      // This also clears the filter records, so a later copy of this picture is unfiltered.
      RemovePictureFilterImage(p);
      if (p.patternGraphs.empty())
        p.patternGraphs = CutFrom(p.graphHandle, std::max(p.divX, 1), std::max(p.divY, 1), p.width, p.height);
      break;
    default: break;
  }
}

// Gives the picture a private image and patterns, saving the shared handles for later removal. On
// failure filteredGraph stays -1, which callers must check.
void RenderPictureToScreenImage(Picture& p) {
  // A second filter reuses the image the first one changed, so filters add up.
  if (p.filteredGraph != -1) return;
  // A frame is always a 3 by 3 grid, as its divX and divY hold the box size and not a pattern
  // count.
  const int32_t columns = p.isShape ? 3 : std::max(p.divX, 1), rows = p.isShape ? 3 : std::max(p.divY, 1);
  // The picture's graph and patterns may be the name cache's or the system state's capture,
  // shown by other pictures too: the filters work on a copy of the picture's own, and the
  // originals stay untouched for the filters' removal.
  p.unfilteredGraph = p.graphHandle;
  // Saved before the reload below, which replaces graphHandle with the private graph.
  p.unfilteredPatterns = p.patternGraphs;
  int32_t patternW = 0, patternH = 0;
  PatternSize(p, &patternW, &patternH);
  // Software drawing has no screen graphs with alpha: it takes the safe-mode way.
  int made =
      ThePictureEnvironment.safeMode ? -1 : VaDed::Gfx_MakeScreenGraph(patternW * columns, patternH * rows, 1);
  // Only a picture read from a real file can be reloaded; captures, shapes and names starting with
  // '<' cannot. The test for an empty name must precede the look at its first character.
  const bool fileImage = p.screenshotKind < 1 && p.shapeKind < 0 && !p.fileName.empty() && p.fileName[0] != '<';
  if (made == -1 && fileImage) {
    // The file read again privately keeps its transparency. A frame keeps its box in divX and divY,
    // a cut-out the size of its cut.
    const int32_t boxW = p.divX, boxH = p.divY;
    const int32_t shownW = p.width, shownH = p.height, fromW = p.fromWidth, fromH = p.fromHeight;
    if (ReloadPictureImage(p, columns, rows, p.fileName)) {
      if (p.isShape) p.divX = boxW, p.divY = boxH;
      if (p.cutOn) p.width = shownW, p.height = shownH, p.fromWidth = fromW, p.fromHeight = fromH;
      p.filteredGraph = p.graphHandle;
      return;
    }
  }
  // A capture, or a file that cannot be read again: copied into a screen graph of its own.
  if (made == -1) made = VaDed::Gfx_MakeScreenGraph(patternW * columns, patternH * rows, 0);
  // Drops the saved handles again, leaving the picture on its shared graph as if no filter had
  // been asked for.
  if (made == -1) {
    p.unfilteredGraph = -1;
    p.unfilteredPatterns.clear();
    return;
  }
  // The current draw target is remembered and put back, so that drawing in progress goes on where
  // it was. Plain blending and full brightness keep earlier draw settings from altering the copied
  // pixels.
  const int target = VaDed::Gfx_GetDrawTarget();
  VaDed::Gfx_SetDrawTarget(made);
  VaDed::Gfx_SetBlendMode(0, 255);
  VaDed::Gfx_SetDrawBrightness(255, 255, 255);
  VaDed::Gfx_DrawGraphAt(0, 0, p.graphHandle, 1);
  VaDed::Gfx_SetDrawTarget(target);
  p.filteredGraph = p.graphHandle = made;
  // The patterns must be cut from the new graph, or the picture would go on showing unfiltered
  // ones. Three columns and two rows of 32 by 48 patterns come from a 96 by 96 graph.
  p.patternGraphs = CutFrom(p.filteredGraph, columns, rows, patternW, patternH);
}

// Deletes graphs only when filteredGraph is set, because otherwise the handles may be shared with
// other pictures. The private patterns and graph go first, then the saved handles take their
// place.
void RemovePictureFilterImage(Picture& p) {
  if (p.filteredGraph == -1) return;
  for (int g : p.patternGraphs) VaDed::Gfx_DeleteGraph(g);
  VaDed::Gfx_DeleteGraph(p.filteredGraph);
  p.graphHandle = p.unfilteredGraph;
  p.patternGraphs = p.unfilteredPatterns;
  p.filteredGraph = p.unfilteredGraph = -1;
  p.filters.clear();
}

// Runs one record on the picture's private image, making that image if needed. It does not add the
// record to p.filters; the caller does that.
void ApplyPictureFilters(Picture& p, const std::vector<int32_t>& record) {
  if (p.shapeKind >= 0 || p.isString || record.empty()) return;
  RenderPictureToScreenImage(p);
  // Without a graph of its own the picture stays unfiltered rather than change a shared one.
  if (p.filteredGraph == -1) return;
  const int g = p.graphHandle;
  // Entries missing from a short record read as 0.
  auto value = [&record](size_t k) { return k < record.size() ? record[k] : 0; };
  const int32_t p1 = value(1), p2 = value(2), p3 = value(3);
  auto clamp255 = [](int32_t v) { return std::clamp(v, 0, 255); };
  switch (record[0]) {
    // Wraps a p1 of 0 or more into -180..179: 270 becomes 450 % 360 - 180 = -90, and 180 becomes
    // -180.
    case 0: ApplyGraphFilter(g, 5, 0, ((p1 % 360) + 180) % 360 - 180, p2, p3); break;
    case 1: ApplyGraphFilter(g, 5, 1, p1, p2, p3); break;
    case 2: {
      // Only the first factor of the strength is capped at 16. A p1 of 5 gives w 8 and 5 * 6 * 10
      // = 300; 20 gives w 32 and 16 * 21 * 10 = 3360.
      const int w = p1 <= 7 ? 8 : p1 <= 11 ? 16 : 32;
      ApplyGraphFilter(g, 1, w, std::clamp(p1, 0, 16) * (p1 + 1) * 10, 0, 0);
      break;
    }
    case 3: ApplyGraphFilter(g, 6, 0, 0, 0, 0); break;
    // The record's fifth entry, the frames of the command, serves here as a plain parameter and
    // not as a duration.
    case 5: ApplyGraphFilter(g, 7, clamp255(p1), clamp255(p2), 100, clamp255(p3), clamp255(value(4))); break;
    default: break;
  }
}

// Places a copy of the source under every number between first and last, given in either order,
// replacing pictures already there. Without a source picture nothing happens.
void CopyPictureToRange(int32_t first, int32_t last, int32_t source, bool eraseSource) {
  Picture* found = FindPicture(source);
  if (LivePictures.pictures.empty() || found == nullptr) return;
  // The copy starts from the source's own image: a filtered source hands over its unfiltered graph
  // and patterns, and the copy makes its own filtered image from them.
  Picture copy;
  // The copy is a local because inserting into the list below can move its elements and leave
  // found pointing at the wrong place.
  Picture_Copy(copy, *found);
  // Sharing the filtered handles would let two pictures delete the same graphs in
  // RemovePictureFilterImage.
  if (copy.filteredGraph != -1) {
    copy.graphHandle = copy.unfilteredGraph;
    copy.patternGraphs = copy.unfilteredPatterns;
    copy.filteredGraph = copy.unfilteredGraph = -1;
    copy.unfilteredPatterns.clear();
  }
  // Must stay before the loop, while found is still valid, and after the copy has been taken.
  if (eraseSource) ErasePicture(*found, 0, 0, PictureKeepColour);
  const int32_t lo = std::min(first, last);
  // The 64-bit distance cannot overflow, even for numbers at opposite ends of the 32-bit range.
  // For 5 to 3, lo is 3 and k runs 0..2, giving 3, 4 and 5.
  for (int64_t k = 0; k <= std::abs(int64_t{last} - first); ++k) {
    const auto n = static_cast<int32_t>(lo + k);
    // Looked up afresh for each number, since every insertion shifts the positions behind it.
    // Inserting at this position keeps the list sorted by number.
    const int32_t at = PictureList_Find(n);
    std::vector<Picture>& list = LivePictures.pictures;
    if (at < static_cast<int32_t>(list.size()) && list[static_cast<size_t>(at)].number == n)
      ErasePicture(list[static_cast<size_t>(at)], 0, 0, PictureKeepColour);
    // In front of the replaced picture, which the next update removes.
    Picture& placed = *list.insert(list.begin() + at, copy);
    placed.number = n;
    if (!placed.filters.empty()) {
      // The records are replayed in their original order, since each filter works on the result of
      // the one before. A separate list is needed because placed.filters is emptied and refilled
      // meanwhile.
      const auto filters = placed.filters;
      placed.filters.clear();
      for (const auto& record : filters) {
        placed.filters.push_back(record);
        ApplyPictureFilters(placed, record);
      }
    }
    // The copy is marked as shown by the command running now, replacing the origin it took over
    // from the source.
    placed.shownMap = EventMap().CurrentMapId();
    placed.shownEvent = CurrentExecutionPosition.mapEventId;
    placed.shownCommon = CurrentExecutionPosition.commonEventId;
    placed.shownLine = CurrentExecutionPosition.line;
  }
}
