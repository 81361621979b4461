#include "PictureSave.h"

#include <algorithm>
#include <string>

#include "PictureEnvironment.h"
#include "PictureImage.h"
#include "Source/Library/Main/VdGraphics.h"
#include "game/data/GameState.h"
#include "game/display/TextEscape.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

namespace {

// The short length field holds at most 32,767 bytes with the closing zero.
constexpr size_t LongestSavedText = 32766;

void PutInt(std::vector<uint8_t>& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void PutShort(std::vector<uint8_t>& out, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  out.push_back(static_cast<uint8_t>(u));
  out.push_back(static_cast<uint8_t>(u >> 8));
}
void PutInts(std::vector<uint8_t>& out, std::initializer_list<int32_t> values) {
  for (int32_t v : values) PutInt(out, v);
}
int32_t Whole(double v) { return static_cast<int32_t>(v); }

// Cuts a text to the longest that the format holds, not inside a UTF-8 character.
std::string SavedText(const std::string& text) {
  if (text.size() <= LongestSavedText) return text;
  size_t end = LongestSavedText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Marks the buffer overrun: a field the record claims does not fit in what is left.
bool Overrun(DataReadBuffer& save) {
  save.ReadDataRawText(int64_t{save.Size()} - save.Cursor() + 1);
  return false;
}

// Reads count ints into the fields; false after an overrun.
bool ReadInts(DataReadBuffer& save, std::initializer_list<int32_t*> fields) {
  if (!save.HasRemaining(int64_t{4} * static_cast<int64_t>(fields.size()))) return Overrun(save);
  for (int32_t* f : fields) *f = save.ReadDataInt();
  return !save.Overrun();
}
bool ReadBytes(DataReadBuffer& save, std::initializer_list<uint8_t*> fields) {
  if (!save.HasRemaining(static_cast<int64_t>(fields.size()))) return Overrun(save);
  for (uint8_t* f : fields) *f = save.ReadDataByte();
  return !save.Overrun();
}

// A division read from a save as the set-up would allow it: a damaged or hostile save must not
// cut an image into more patterns than a show can (every pattern is a graph handle).
int32_t SavedDivision(int32_t count, int32_t other) {
  if (count < 1 || other < 1 || int64_t{count} * other >= 10000) return 1;
  return count;
}

void AttachSource(Picture& p) {
  if (p.isString) {
    p.notShown = 0;
    p.text.typingSpeed = StringPictureTypingSpeed();
    int w = 0, h = 0;
    MeasureTextExtent(p.text, &w, &h);
    p.width = p.fromWidth = w;
    p.height = p.fromHeight = h;
  } else if (p.fileName.empty()) {
  } else if (p.isShape) {
    const int32_t w = p.divX, h = p.divY;
    if (p.fileName[0] != '<') {
      if (LoadPictureImage(p, 3, 3, p.fileName)) p.notShown = 0;
    } else {
      p.notShown = 0;
    }
    p.divX = w;
    p.divY = h;
  } else if (LoadPictureImage(p, SavedDivision(p.divX, p.divY), SavedDivision(p.divY, p.divX), p.fileName)) {
    p.notShown = 0;
    int w = 0, h = 0;
    VaDed::Gfx_GetGraphSize(p.graphHandle, &w, &h);
    p.fromWidth = w;
    p.fromHeight = h;
  }
}

}  // namespace

void WritePictureToSave(const Picture& p, std::vector<uint8_t>& out) {
  PutInt(out, p.number);
  out.push_back(p.fadingOut);
  out.push_back(p.erased);
  PutShort(out, p.anchor);
  out.push_back(p.isString);
  out.push_back(p.isShape);
  const std::string text = SavedText(p.isString ? p.text.sourceText : p.fileName);
  PutShort(out, static_cast<int16_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  PutInts(out, {Whole(p.x), Whole(p.y), p.divX, p.divY, p.pattern, p.opacity, p.blend, p.framesLeft, p.moveFrames,
                Whole(p.zoomX), Whole(p.zoomY), p.angle, p.colorR, p.colorG, p.colorB, p.fromColorR, p.fromColorG,
                p.fromColorB});
  PutInts(out, {p.tintColor, p.fromTintColor, p.tintLeft, p.tintFrames, p.offsetX, p.offsetY, p.fromOffsetX,
                p.fromOffsetY, p.offsetLeft, p.offsetFrames, p.pointX, p.fromPointX, p.pointY, p.fromPointY,
                p.pointZoomLeft, p.pointZoomFrames, p.pointZoom, p.fromPointZoom});
  out.push_back(p.mapRelative);
  out.push_back(p.tiledFrame);
  out.push_back(p.fourCorner);
  for (double v : p.cornerX) PutInt(out, Whole(v));
  for (double v : p.cornerY) PutInt(out, Whole(v));
  PutInts(out, {p.pulseColor, p.pulseFrames, p.pulseCounter, p.pulseMode});
  PutInts(out, {p.pulseZoomX, p.pulseZoomY, p.pulseZoomCounter, p.pulseZoomHalfPeriod, p.pulseZoomPause});
  PutInts(out, {p.animFirst, p.animLast, p.animCounter, p.animInterval, p.animMode, p.animPattern});
  PutInts(out, {p.shownEvent, p.shownCommon, p.shownLine, p.movedEvent, p.movedCommon, p.movedLine});
  PutInts(out, {p.shapeKind, p.shapeParam, p.shapeFill});
  PutInts(out, {p.pivotX, p.fromPivotX, p.pivotY, p.fromPivotY, p.pivotFrames, p.pivotLeft, p.scaleX, p.fromScaleX,
                p.scaleY, p.fromScaleY, p.scaleFrames, p.scaleLeft, p.angleOffset, p.fromAngleOffset,
                p.angleOffsetFrames, p.angleOffsetLeft});
  PutInt(out, p.nearestFilter);
  PutInts(out, {p.opacityOffset, p.fromOpacityOffset, p.opacityOffsetFrames, p.opacityOffsetLeft});
  PutInts(out, {p.moviePosition, p.moviePlaying, p.movieLoop, p.movieVolume, p.movieSpeed});
  PutInt(out, static_cast<int32_t>(p.filters.size()));
  for (const auto& filter : p.filters) {
    PutInt(out, static_cast<int32_t>(filter.size()));
    for (int32_t v : filter) PutInt(out, v);
  }
  PutInts(out, {p.maskUse, p.screenshotKind, p.cutOn, p.cutX, p.cutWidth, p.cutY, p.cutHeight});
}

bool BuildPictureFromSave(Picture& p, DataReadBuffer& save, int version, bool loadImages) {
  int32_t number = 0;
  uint8_t anchorBytes[2] = {};
  if (!ReadInts(save, {&number})) return false;
  p.number = number;
  if (!ReadBytes(save, {&p.fadingOut, &p.erased})) return false;
  if (!ReadBytes(save, {&anchorBytes[0], &anchorBytes[1]})) return false;
  p.anchor = static_cast<int16_t>(anchorBytes[0] | (anchorBytes[1] << 8));
  if (!ReadBytes(save, {&p.isString, &p.isShape})) return false;
  if (!save.HasRemaining(2)) return Overrun(save);
  const int16_t length = save.ReadDataShort();
  // A negative length is a damaged record, like one that runs past the end.
  if (length < 0 || !save.HasRemaining(length)) return Overrun(save);
  std::string text = length > 0 ? save.ReadDataRawText(length) : std::string();
  if (!save.Utf8()) text = DataTextToUtf8(text, CurrentLocaleName());
  if (p.isString) {
    p.text.sourceText = version < 125 ? ReplaceControlCodePairs(text) : text;
  } else {
    p.fileName = text;
  }
  int32_t x = 0, y = 0;
  if (!ReadInts(save, {&x, &y, &p.divX, &p.divY})) return false;
  p.x = x;
  p.y = y;
  if (loadImages) AttachSource(p);
  int32_t zoomX = 0, zoomY = 0;
  if (!ReadInts(save, {&p.pattern, &p.opacity, &p.blend, &p.framesLeft, &p.moveFrames, &zoomX, &zoomY, &p.angle,
                       &p.colorR, &p.colorG, &p.colorB, &p.fromColorR, &p.fromColorG, &p.fromColorB}))
    return false;
  p.zoomX = zoomX;
  p.zoomY = zoomY;
  if (version >= 105 &&
      !ReadInts(save, {&p.tintColor, &p.fromTintColor, &p.tintLeft, &p.tintFrames, &p.offsetX, &p.offsetY,
                       &p.fromOffsetX, &p.fromOffsetY, &p.offsetLeft, &p.offsetFrames, &p.pointX, &p.fromPointX,
                       &p.pointY, &p.fromPointY, &p.pointZoomLeft, &p.pointZoomFrames, &p.pointZoom,
                       &p.fromPointZoom}))
    return false;
  if (version >= 107 && !ReadBytes(save, {&p.mapRelative})) return false;
  if (version >= 114) {
    if (!ReadBytes(save, {&p.tiledFrame, &p.fourCorner})) return false;
    int32_t corners[8] = {};
    if (!ReadInts(save, {&corners[0], &corners[1], &corners[2], &corners[3], &corners[4], &corners[5], &corners[6],
                         &corners[7]}))
      return false;
    for (size_t i = 0; i < 4; ++i) p.cornerX[i] = corners[i], p.cornerY[i] = corners[4 + i];
  }
  if (version >= 115 && !ReadInts(save, {&p.pulseColor, &p.pulseFrames, &p.pulseCounter, &p.pulseMode})) return false;
  if (version >= 116 &&
      !ReadInts(save, {&p.pulseZoomX, &p.pulseZoomY, &p.pulseZoomCounter, &p.pulseZoomHalfPeriod, &p.pulseZoomPause}))
    return false;
  if (version >= 117 &&
      !ReadInts(save, {&p.animFirst, &p.animLast, &p.animCounter, &p.animInterval, &p.animMode, &p.animPattern}))
    return false;
  if (version >= 115 &&
      !ReadInts(save, {&p.shownEvent, &p.shownCommon, &p.shownLine, &p.movedEvent, &p.movedCommon, &p.movedLine}))
    return false;
  if (version >= 118 && !ReadInts(save, {&p.shapeKind, &p.shapeParam, &p.shapeFill})) return false;
  if (version >= 129) {
    if (!ReadInts(save, {&p.pivotX, &p.fromPivotX, &p.pivotY, &p.fromPivotY, &p.pivotFrames, &p.pivotLeft, &p.scaleX,
                         &p.fromScaleX, &p.scaleY, &p.fromScaleY, &p.scaleFrames, &p.scaleLeft, &p.angleOffset,
                         &p.fromAngleOffset, &p.angleOffsetFrames, &p.angleOffsetLeft, &p.nearestFilter,
                         &p.opacityOffset, &p.fromOpacityOffset, &p.opacityOffsetFrames, &p.opacityOffsetLeft}))
      return false;
  }
  if (version >= 135) {
    if (!ReadInts(save, {&p.moviePosition, &p.moviePlaying, &p.movieLoop, &p.movieVolume, &p.movieSpeed})) return false;
    p.movieResync = 1;
  }
  if (version >= 137) {
    if (!save.HasRemaining(4)) return Overrun(save);
    const int32_t count = save.ReadDataInt();
    // Every count and size is checked against the bytes left before anything is sized by it.
    if (count < 0 || !save.CountFits(count, 4)) return Overrun(save);
    p.filters.clear();
    std::vector<std::vector<int32_t>> filters;
    for (int32_t i = 0; i < count; ++i) {
      if (!save.HasRemaining(4)) return Overrun(save);
      const int32_t n = save.ReadDataInt();
      if (n < 0 || !save.HasRemaining(int64_t{4} * n)) return Overrun(save);
      std::vector<int32_t> filter(static_cast<size_t>(n));
      for (int32_t& v : filter) v = save.ReadDataInt();
      filters.push_back(std::move(filter));
    }
    for (auto& filter : filters) {
      p.filters.push_back(filter);
      if (loadImages) ApplyPictureFilters(p, filter);
    }
    if (!ReadInts(save, {&p.maskUse, &p.screenshotKind, &p.cutOn, &p.cutX, &p.cutWidth, &p.cutY, &p.cutHeight}))
      return false;
    if (p.cutOn) {
      p.width = std::min(p.cutWidth, p.width);
      p.height = std::min(p.cutHeight, p.height);
    }
    p.fromAnchor = p.anchor;
  }
  if ((!p.isString && p.fileName.empty()) || p.screenshotKind >= 1) {
    // Only the running game's pictures hold names in the image cache.
    if (loadImages) {
      Picture_FinishErase(p);
    } else {
      p.erased = 1;
      p.notShown = 1;
    }
  }
  return true;
}

bool PictureList_Restore(PictureList& list, DataReadBuffer& save, int version, bool loadImages) {
  if (!save.HasRemaining(2)) return Overrun(save);
  const int16_t count = save.ReadDataShort();
  if (count < 0) return false;
  list.pictures.resize(static_cast<size_t>(count));
  for (Picture& p : list.pictures) BuildPictureFromSave(p, save, version, loadImages);
  std::erase_if(list.pictures, [](const Picture& p) { return p.erased != 0; });
  PictureList_Reindex(list);
  return true;
}

void InstallPictureSaveHooks(SaveSectionHooks& hooks) {
  hooks.copyLivePictures = [](PictureListImage& image) {
    image.records.clear();
    for (const Picture& p : LivePictures.pictures) WritePictureToSave(p, image.records.emplace_back());
  };
  // A saved list is read into pictures once, so that the file is checked whole before the running
  // game sees any of it; the image keeps each as a record of the newest form.
  hooks.readPictures = [](PictureListImage& image, DataReadBuffer& save, int version) {
    PictureList list;
    const bool read = PictureList_Restore(list, save, version, false);
    image.records.clear();
    if (save.Overrun()) return false;
    for (const Picture& p : list.pictures) WritePictureToSave(p, image.records.emplace_back());
    return read;
  };
  hooks.restoreLivePictures = [](PictureListImage& image) {
    // The loaded pictures take their images anew through an emptied cache.
    PictureList_Clear(LivePictures, true);
    std::vector<uint8_t> section;
    PutShort(section, static_cast<int16_t>(image.records.size()));
    for (const auto& record : image.records) section.insert(section.end(), record.begin(), record.end());
    DataReadBuffer buffer;
    buffer.Assign(std::move(section));
    buffer.SetUtf8(1);
    PictureList_Restore(LivePictures, buffer, PictureSaveVersion, true);
  };
}
