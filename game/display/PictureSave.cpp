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

// Each field is checked against what is left before it is read, so that a record cut short keeps
// every field read before the cut; false after an overrun.
bool ReadInts(DataReadBuffer& save, std::initializer_list<int32_t*> fields) {
  for (int32_t* f : fields) {
    if (!save.HasRemaining(4)) return Overrun(save);
    *f = save.ReadDataInt();
  }
  return !save.Overrun();
}
bool ReadBytes(DataReadBuffer& save, std::initializer_list<uint8_t*> fields) {
  for (uint8_t* f : fields) {
    if (!save.HasRemaining(1)) return Overrun(save);
    *f = save.ReadDataByte();
  }
  return !save.Overrun();
}
// Doubles are stored as whole numbers.
bool ReadWholes(DataReadBuffer& save, std::initializer_list<double*> fields) {
  for (double* f : fields) {
    int32_t v = 0;
    if (!ReadInts(save, {&v})) return false;
    *f = v;
  }
  return true;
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

namespace {

// Reads one record laid out as save version `layout` whose fields were written by a save of
// version `content`: the rows the content's version did not have are read past, so the record
// keeps what its own version gave it (the live restore reads an older save's records after they
// were put into the newest layout, their texts already converted).
bool ReadPicture(Picture& p, DataReadBuffer& save, int layout, int content, bool loadImages) {
  Picture scratch;
  // The fields of a row that the layout holds, or nowhere when the content did not write it.
  auto rowOf = [&](int since) -> Picture& { return content >= since ? p : scratch; };
  if (!ReadInts(save, {&p.number})) return false;
  if (!ReadBytes(save, {&p.fadingOut, &p.erased})) return false;
  if (!save.HasRemaining(2)) return Overrun(save);
  p.anchor = save.ReadDataShort();
  if (!ReadBytes(save, {&p.isString, &p.isShape})) return false;
  if (!save.HasRemaining(2)) return Overrun(save);
  const int16_t length = save.ReadDataShort();
  // A negative length is a damaged record, like one that runs past the end.
  if (length < 0 || !save.HasRemaining(length)) return Overrun(save);
  std::string text = length > 0 ? save.ReadDataRawText(length) : std::string();
  if (!save.Utf8()) text = DataTextToUtf8(text, CurrentLocaleName());
  if (p.isString) {
    p.text.sourceText = layout < 125 ? ReplaceControlCodePairs(text) : text;
  } else {
    p.fileName = text;
  }
  if (!ReadWholes(save, {&p.x, &p.y}) || !ReadInts(save, {&p.divX, &p.divY})) return false;
  if (loadImages) AttachSource(p);
  if (!ReadInts(save, {&p.pattern, &p.opacity, &p.blend, &p.framesLeft, &p.moveFrames}) ||
      !ReadWholes(save, {&p.zoomX, &p.zoomY}) ||
      !ReadInts(save, {&p.angle, &p.colorR, &p.colorG, &p.colorB, &p.fromColorR, &p.fromColorG, &p.fromColorB}))
    return false;
  if (layout >= 105) {
    Picture& r = rowOf(105);
    if (!ReadInts(save, {&r.tintColor, &r.fromTintColor, &r.tintLeft, &r.tintFrames, &r.offsetX, &r.offsetY,
                         &r.fromOffsetX, &r.fromOffsetY, &r.offsetLeft, &r.offsetFrames, &r.pointX, &r.fromPointX,
                         &r.pointY, &r.fromPointY, &r.pointZoomLeft, &r.pointZoomFrames, &r.pointZoom,
                         &r.fromPointZoom}))
      return false;
  }
  if (layout >= 107 && !ReadBytes(save, {&rowOf(107).mapRelative})) return false;
  if (layout >= 114) {
    Picture& r = rowOf(114);
    if (!ReadBytes(save, {&r.tiledFrame, &r.fourCorner})) return false;
    if (!ReadWholes(save, {&r.cornerX[0], &r.cornerX[1], &r.cornerX[2], &r.cornerX[3], &r.cornerY[0], &r.cornerY[1],
                           &r.cornerY[2], &r.cornerY[3]}))
      return false;
  }
  if (layout >= 115) {
    Picture& r = rowOf(115);
    if (!ReadInts(save, {&r.pulseColor, &r.pulseFrames, &r.pulseCounter, &r.pulseMode})) return false;
  }
  if (layout >= 116) {
    Picture& r = rowOf(116);
    if (!ReadInts(save, {&r.pulseZoomX, &r.pulseZoomY, &r.pulseZoomCounter, &r.pulseZoomHalfPeriod, &r.pulseZoomPause}))
      return false;
  }
  if (layout >= 117) {
    Picture& r = rowOf(117);
    if (!ReadInts(save, {&r.animFirst, &r.animLast, &r.animCounter, &r.animInterval, &r.animMode, &r.animPattern}))
      return false;
  }
  if (layout >= 115) {
    Picture& r = rowOf(115);
    if (!ReadInts(save, {&r.shownEvent, &r.shownCommon, &r.shownLine, &r.movedEvent, &r.movedCommon, &r.movedLine}))
      return false;
  }
  if (layout >= 118) {
    Picture& r = rowOf(118);
    if (!ReadInts(save, {&r.shapeKind, &r.shapeParam, &r.shapeFill})) return false;
  }
  if (layout >= 129) {
    Picture& r = rowOf(129);
    if (!ReadInts(save, {&r.pivotX, &r.fromPivotX, &r.pivotY, &r.fromPivotY, &r.pivotFrames, &r.pivotLeft, &r.scaleX,
                         &r.fromScaleX, &r.scaleY, &r.fromScaleY, &r.scaleFrames, &r.scaleLeft, &r.angleOffset,
                         &r.fromAngleOffset, &r.angleOffsetFrames, &r.angleOffsetLeft, &r.nearestFilter,
                         &r.opacityOffset, &r.fromOpacityOffset, &r.opacityOffsetFrames, &r.opacityOffsetLeft}))
      return false;
  }
  if (layout >= 135) {
    Picture& r = rowOf(135);
    if (!ReadInts(save, {&r.moviePosition, &r.moviePlaying, &r.movieLoop, &r.movieVolume, &r.movieSpeed})) return false;
    r.movieResync = 1;
  }
  if (layout >= 137) {
    Picture& r = rowOf(137);
    if (!save.HasRemaining(4)) return Overrun(save);
    const int32_t count = save.ReadDataInt();
    // Every count and size is checked against the bytes left before anything is sized by it.
    if (count < 0 || !save.CountFits(count, 4)) return Overrun(save);
    r.filters.clear();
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
      r.filters.push_back(filter);
      if (loadImages && &r == &p) ApplyPictureFilters(p, filter);
    }
    if (!ReadInts(save, {&r.maskUse, &r.screenshotKind, &r.cutOn, &r.cutX, &r.cutWidth, &r.cutY, &r.cutHeight}))
      return false;
    if (r.cutOn) {
      r.width = std::min(r.cutWidth, r.width);
      r.height = std::min(r.cutHeight, r.height);
    }
    r.fromAnchor = r.anchor;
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

bool RestoreList(PictureList& list, DataReadBuffer& save, int layout, int content, bool loadImages) {
  if (!save.HasRemaining(2)) return Overrun(save);
  const int16_t count = save.ReadDataShort();
  if (count < 0) return false;
  list.pictures.resize(static_cast<size_t>(count));
  for (Picture& p : list.pictures) ReadPicture(p, save, layout, content, loadImages);
  std::erase_if(list.pictures, [](const Picture& p) { return p.erased != 0; });
  PictureList_Reindex(list);
  return true;
}

}  // namespace

bool BuildPictureFromSave(Picture& p, DataReadBuffer& save, int version, bool loadImages) {
  return ReadPicture(p, save, version, version, loadImages);
}

bool PictureList_Restore(PictureList& list, DataReadBuffer& save, int version, bool loadImages) {
  return RestoreList(list, save, version, version, loadImages);
}

void InstallPictureSaveHooks(SaveSectionHooks& hooks) {
  hooks.copyLivePictures = [](PictureListImage& image) {
    image.records.clear();
    image.version = PictureSaveVersion;
    for (const Picture& p : LivePictures.pictures) WritePictureToSave(p, image.records.emplace_back());
  };
  // A saved list is read into pictures once, so that the file is checked whole before the running
  // game sees any of it; the image keeps each as a record of the newest form.
  hooks.readPictures = [](PictureListImage& image, DataReadBuffer& save, int version) {
    PictureList list;
    const bool read = PictureList_Restore(list, save, version, false);
    image.records.clear();
    image.version = version;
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
    // Read as the save's own version wrote it: the rows an older save did not have keep what the
    // image loader gave the picture (a movie's play state and loop flag, among others).
    RestoreList(LivePictures, buffer, PictureSaveVersion, std::min(image.version, PictureSaveVersion), true);
  };
}
