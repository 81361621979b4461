/*
 * Checks how pictures are written to a save and read back. The written bytes are taken apart by a
 * second decoder that shares no code with the game's reader, so an error made alike in writing and
 * reading still shows. Other tests damage, shorten or splice a good record at computed offsets and
 * look at what the reader keeps, refuses or leaves at its default. The last ones go through the
 * save hooks: copy the live pictures, join the records into a section, read it, then restore it
 * into LivePictures.
 */
#include <cstring>
#include <map>

#include "PictureTestSupport.h"
#include "game/data/GameState.h"
#include "game/display/PictureSave.h"

namespace pictest {
namespace VD_UNITY_ID {

using PictureSaveTest = PictureTest;

// The record layout of save version 139 as the file format lists it, read on its own terms.
struct Field {
  const char* name;
  int size;  // 1, 2 or 4 bytes; 0 marks the text, -1 the filters
};
// The order here is the order in the file, since Decode adds up the sizes to find each offset. A
// field added, moved or resized shifts all that follow it, and the offset sums in the tests below
// must then change too.
const std::vector<Field>& Layout() {
  static const std::vector<Field> fields = [] {
    // The fields before the text take 4 + 1 + 1 + 2 + 1 + 1 = 10 bytes, which is where textAt
    // below points; with the 2-byte text length the characters start at 12.
    std::vector<Field> f = {{"number", 4}, {"fadingOut", 1}, {"erased", 1}, {"anchor", 2}, {"isString", 1},
                            {"isShape", 1}, {"text", 0}};
    // 36 fields of 4 bytes, 144 in all. The first 18, x to fromColorB, are the last that version
    // 104 has; the next 18 are the tint, offset and point fields. The sums below count them as 72
    // + 72.
    for (const char* n : {"x", "y", "divX", "divY", "pattern", "opacity", "blend", "framesLeft", "moveFrames", "zoomX",
                          "zoomY", "angle", "colorR", "colorG", "colorB", "fromColorR", "fromColorG", "fromColorB",
                          "tintColor", "fromTintColor", "tintLeft", "tintFrames", "offsetX", "offsetY", "fromOffsetX",
                          "fromOffsetY", "offsetLeft", "offsetFrames", "pointX", "fromPointX", "pointY", "fromPointY",
                          "pointZoomLeft", "pointZoomFrames", "pointZoom", "fromPointZoom"})
      f.push_back({n, 4});
    // One byte each, so these are the 3 (or 1 + 2) in the offset sums, and the 4-byte fields after
    // them have no alignment to rely on.
    for (const char* n : {"mapRelative", "tiledFrame", "fourCorner"}) f.push_back({n, 1});
    for (const char* n : {"cornerX1", "cornerX2", "cornerX3", "cornerX4", "cornerY1", "cornerY2", "cornerY3", "cornerY4",
                          "pulseColor", "pulseFrames", "pulseCounter", "pulseMode", "pulseZoomX", "pulseZoomY",
                          "pulseZoomCounter", "pulseZoomHalfPeriod", "pulseZoomPause", "animFirst", "animLast",
                          "animCounter", "animInterval", "animMode", "animPattern", "shownEvent", "shownCommon",
                          "shownLine", "movedEvent", "movedCommon", "movedLine", "shapeKind", "shapeParam", "shapeFill",
                          "pivotX", "fromPivotX", "pivotY", "fromPivotY", "pivotFrames", "pivotLeft", "scaleX",
                          "fromScaleX", "scaleY", "fromScaleY", "scaleFrames", "scaleLeft", "angleOffset",
                          "fromAngleOffset", "angleOffsetFrames", "angleOffsetLeft", "nearestFilter", "opacityOffset",
                          "fromOpacityOffset", "opacityOffsetFrames", "opacityOffsetLeft", "moviePosition",
                          "moviePlaying", "movieLoop", "movieVolume", "movieSpeed"})
      f.push_back({n, 4});
    // A count, then for each filter its own length and that many 4-byte values; filters of
    // different lengths can follow one another.
    f.push_back({"filters", -1});
    for (const char* n : {"maskUse", "screenshotKind", "cutOn", "cutX", "cutWidth", "cutY", "cutHeight"}) f.push_back({n, 4});
    return f;
  }();
  return fields;
}

// One record taken apart: the numbers by field name, whatever their width, and size as the bytes
// used, which a test compares with the record's length to find bytes left over.
struct Decoded {
  std::map<std::string, int64_t> values;
  std::string text;
  std::vector<std::vector<int32_t>> filters;
  size_t size = 0;
};

// Puts the bytes together lowest first, then widens by the field's size: 2 and 4 bytes carry a
// sign, so FF FF gives -1, while a single byte stays 0..255. b.at throws on an offset past the
// end, so a record that is too short fails the test instead of reading other memory.
int64_t Little(const std::vector<uint8_t>& b, size_t at, int size) {
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v |= uint64_t{b.at(at + static_cast<size_t>(i))} << (8 * i);
  if (size == 2) return static_cast<int16_t>(v);
  if (size == 4) return static_cast<int32_t>(v);
  return static_cast<int64_t>(v);
}

Decoded Decode(const std::vector<uint8_t>& b) {
  Decoded d;
  size_t at = 0;
  for (const Field& f : Layout()) {
    if (f.size > 0) {
      d.values[f.name] = Little(b, at, f.size);
      at += static_cast<size_t>(f.size);
    } else if (f.size == 0) {
      // The length counts the closing zero byte, so the text itself is one byte shorter, and the
      // next field starts at 2 + length.
      const auto length = static_cast<size_t>(Little(b, at, 2));
      d.text.assign(reinterpret_cast<const char*>(&b.at(at + 2)), length - 1);
      EXPECT_EQ(b.at(at + 2 + length - 1), 0) << "the text ends with a zero byte";
      at += 2 + length;
    } else {
      const auto count = Little(b, at, 4);
      at += 4;
      for (int64_t i = 0; i < count; ++i) {
        const auto n = Little(b, at, 4);
        at += 4;
        std::vector<int32_t> filter;
        for (int64_t k = 0; k < n; ++k, at += 4) filter.push_back(static_cast<int32_t>(Little(b, at, 4)));
        d.filters.push_back(filter);
      }
    }
  }
  d.size = at;
  return d;
}

// A picture with values in most groups of the layout. The fractions and negative numbers show how
// doubles are cut to whole numbers, and the two filters have different lengths, 5 and 4, so a
// reader that assumed one length would lose its place.
Picture SamplePicture() {
  Picture p;
  p.number = 12;
  p.anchor = 3;
  p.fileName = "Picture/日本.png";
  p.x = -3.9;
  p.y = 150.7;
  p.divX = 2, p.divY = 3, p.pattern = 4, p.opacity = 200, p.blend = 2, p.framesLeft = 7, p.moveFrames = 9;
  p.zoomX = 150.7, p.zoomY = 80, p.angle = -450;
  p.colorR = 254, p.fromColorB = -254;
  p.tintColor = 0x0A0B0C, p.offsetLeft = 5, p.fromPointZoom = 130;
  p.mapRelative = 1, p.fourCorner = 1;
  p.cornerX = {1.5, 2, 3, 4}, p.cornerY = {5, 6, 7, -8.9};
  p.pulseMode = 1, p.pulseZoomPause = 6, p.animPattern = 3, p.shownLine = 40, p.movedCommon = 2;
  p.shapeParam = 999000, p.scaleY = 70, p.nearestFilter = 1, p.opacityOffsetLeft = 11;
  p.moviePosition = 1234, p.movieSpeed = 50;
  p.filters = {{3, 0, 0, 0, 0}, {0, 270, 10, 20}};
  p.maskUse = 1, p.cutOn = 1, p.cutX = 10, p.cutWidth = 30, p.cutY = 0, p.cutHeight = 20;
  return p;
}

TEST_F(PictureSaveTest, ARecordIsWrittenByteForByteInTheNewestForm) {
  const Picture p = SamplePicture();
  std::vector<uint8_t> bytes;
  WritePictureToSave(p, bytes);
  const Decoded d = Decode(bytes);
  // Holds only if the layout uses up the whole record, with nothing written after cutHeight.
  EXPECT_EQ(d.size, bytes.size());
  // 423 is all but the text and the filters' contents: 12 up to the text's first character, 36 * 4
  // = 144, 3 flags, 58 * 4 = 232, the filter count's 4 and 7 * 4 = 28. The two filters add 24 and
  // 20.
  EXPECT_EQ(bytes.size(), p.fileName.size() + 1 + 423 + (4 + 5 * 4) + (4 + 4 * 4));
  EXPECT_EQ(d.text, p.fileName);
  // Fractions are cut towards zero, not rounded: -3.9 is saved as -3 and -8.9 as -8. scaleX and
  // shapeKind are not set by the sample, so they show the defaults being written.
  const std::map<std::string, int64_t> expected = {
      {"number", 12}, {"anchor", 3}, {"x", -3}, {"y", 150}, {"zoomX", 150}, {"angle", -450}, {"colorR", 254},
      {"fromColorB", -254}, {"tintColor", 0x0A0B0C}, {"fromPointZoom", 130}, {"mapRelative", 1}, {"fourCorner", 1},
      {"cornerX1", 1}, {"cornerY4", -8}, {"pulseMode", 1}, {"pulseZoomPause", 6}, {"animPattern", 3},
      {"shownLine", 40}, {"movedCommon", 2}, {"shapeParam", 999000}, {"scaleY", 70}, {"nearestFilter", 1},
      {"opacityOffsetLeft", 11}, {"moviePosition", 1234}, {"movieSpeed", 50}, {"maskUse", 1}, {"cutWidth", 30},
      {"cutHeight", 20}, {"scaleX", 100}, {"shapeKind", -1}};
  for (const auto& [name, value] : expected) EXPECT_EQ(d.values.at(name), value) << name;
  EXPECT_EQ(d.filters, p.filters);

  // Read back and written again, the record is the same bytes.
  DataReadBuffer buffer;
  buffer.Assign(bytes);
  buffer.SetUtf8(1);
  Picture q;
  ASSERT_TRUE(BuildPictureFromSave(q, buffer, PictureSaveVersion, false));
  // The reader must stop exactly at the end: in a section the next record starts there.
  EXPECT_EQ(buffer.Cursor(), static_cast<int32_t>(bytes.size()));
  std::vector<uint8_t> again;
  WritePictureToSave(q, again);
  EXPECT_EQ(again, bytes);
}

TEST_F(PictureSaveTest, HostileRecordsAreDamagedSavesThatSizeNothing) {
  std::vector<uint8_t> good;
  WritePictureToSave(SamplePicture(), good);
  // The filter count follows the text and all the fixed rows: 72 + 72 + 3, then 232 bytes from the
  // corners to the movie row.
  const size_t textAt = 10, filtersAt = 12 + SamplePicture().fileName.size() + 1 + 4 * 18 + 4 * 18 + 3 + 32 + 16 + 20 +
                                        24 + 24 + 12 + 64 + 4 + 16 + 20;
  auto put16 = [](std::vector<uint8_t>& b, size_t at, int16_t v) { std::memcpy(&b[at], &v, 2); };
  auto put32 = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
  // If the layout changes, this stops the test before the cases damage some other field and pass
  // or fail for the wrong reason.
  ASSERT_EQ(Little(good, filtersAt, 4), 2) << "the filter count sits where the layout puts it";
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Each case breaks one thing in a fresh copy. filtersAt + 4 is the first filter's length;
  // 0x40000000 values of 4 bytes are 2^32 bytes, which a 32-bit product would turn into 0, so the
  // check has to hold for sizes that overflow.
  const Case cases[] = {
      {"negative text length", [&](auto& b) { put16(b, textAt, -5); }},
      {"text longer than the rest", [&](auto& b) { put16(b, textAt, 32000); }},
      {"negative filter count", [&](auto& b) { put32(b, filtersAt, -1); }},
      {"huge filter count", [&](auto& b) { put32(b, filtersAt, 0x7FFFFFFF); }},
      {"negative filter size", [&](auto& b) { put32(b, filtersAt + 4, -2); }},
      {"huge filter size", [&](auto& b) { put32(b, filtersAt + 4, 0x40000000); }},
      {"cut short", [](auto& b) { b.resize(b.size() / 2); }},
      {"cut inside the last field", [](auto& b) { b.pop_back(); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    DataReadBuffer buffer;
    buffer.Assign(bytes);
    buffer.SetUtf8(1);
    Picture p;
    EXPECT_FALSE(BuildPictureFromSave(p, buffer, PictureSaveVersion, false)) << c.name;
    EXPECT_TRUE(buffer.Overrun()) << c.name;

    // Through the save hooks: the section is refused and the running game keeps its pictures.
    ShowShape(3, "<SQUARE>", {});
    // A section starts with the number of records in 2 bytes, low byte first: here 1.
    std::vector<uint8_t> section = {1, 0};
    section.insert(section.end(), bytes.begin(), bytes.end());
    DataReadBuffer save;
    save.Assign(section);
    save.SetUtf8(1);
    SaveSectionHooks hooks;
    InstallPictureSaveHooks(hooks);
    PictureListImage image;
    EXPECT_FALSE(hooks.readPictures(image, save, PictureSaveVersion)) << c.name;
    EXPECT_TRUE(save.Overrun()) << c.name;
    // A refused section hands over no records, not even a partly read one.
    EXPECT_TRUE(image.records.empty()) << c.name;
    ASSERT_EQ(LivePictures.pictures.size(), 1u) << c.name;
    EXPECT_EQ(LivePictures.pictures[0].number, 3) << c.name;
  }
}

// A record that ends inside a row keeps the fields of that row read before the end.
TEST_F(PictureSaveTest, ARecordCutInsideARowKeepsTheFieldsBeforeTheCut) {
  std::vector<uint8_t> bytes;
  WritePictureToSave(SamplePicture(), bytes);
  bytes.resize(12 + SamplePicture().fileName.size() + 1 + 9);  // x, y and one byte of divX
  DataReadBuffer buffer;
  buffer.Assign(bytes);
  buffer.SetUtf8(1);
  Picture p;
  EXPECT_FALSE(BuildPictureFromSave(p, buffer, PictureSaveVersion, false));
  EXPECT_TRUE(buffer.Overrun());
  EXPECT_EQ(p.fileName, SamplePicture().fileName);
  // The sample's -3.9 was already cut to -3 when it was written.
  EXPECT_EQ(p.x, -3);
  EXPECT_EQ(p.y, 150);
  // One byte of divX is not enough to make a value, so the field keeps the default of a new
  // Picture.
  EXPECT_EQ(p.divX, Picture().divX);
}

// Every save read is read whole before the running game takes it: a saved picture's filters make
// no image then (nothing would ever delete it), only when the running game loads the picture.
TEST_F(PictureSaveTest, FiltersMakeImagesOnlyForTheRunningGame) {
  Image("a.bmp", 8, 8, [](int, int) { return 0x808080u; });
  Picture saved = SamplePicture();
  // Reduces the sample to a plain whole picture of a file that exists, so that the filters are the
  // only special thing left to load.
  saved.fileName = "a.bmp";
  saved.divX = saved.divY = saved.pattern = 1;
  saved.fourCorner = saved.cutOn = saved.mapRelative = 0;
  std::vector<uint8_t> record;
  WritePictureToSave(saved, record);
  for (const bool loadImages : {false, true}) {
    SCOPED_TRACE(loadImages ? "loaded into the running game" : "read only");
    const int before = VaDed::Gfx_GetGraphHandleCount();
    DataReadBuffer buffer;
    buffer.Assign(record);
    buffer.SetUtf8(1);
    Picture p;
    ASSERT_TRUE(BuildPictureFromSave(p, buffer, PictureSaveVersion, loadImages));
    EXPECT_EQ(p.filters.size(), 2u);
    // -1 means no filtered image. The filters themselves are read in both passes; only the image
    // made from them depends on loadImages.
    EXPECT_EQ(p.filteredGraph != -1, loadImages);
    if (!loadImages) EXPECT_EQ(VaDed::Gfx_GetGraphHandleCount(), before);
    // p is a local that is not in LivePictures, so the test removes the filtered image itself.
    RemovePictureFilterImage(p);
  }
}

TEST_F(PictureSaveTest, OlderVersionsLeaveTheirMissingFieldsAlone) {
  Picture p = SamplePicture();
  p.fourCorner = 0;
  std::vector<uint8_t> full;
  WritePictureToSave(p, full);
  const size_t text = p.fileName.size() + 1;
  // Version 104: rows 1 to 21 only.
  std::vector<uint8_t> v104(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(12 + text + 72));
  DataReadBuffer buffer;
  buffer.Assign(v104);
  buffer.SetUtf8(1);
  Picture q;
  ASSERT_TRUE(BuildPictureFromSave(q, buffer, 104, false));
  // Reading as 104 must neither ask for later rows nor leave bytes behind.
  EXPECT_EQ(buffer.Cursor(), static_cast<int32_t>(v104.size()));
  EXPECT_EQ(q.angle, -450);
  EXPECT_EQ(q.tintColor, PictureNeutralColour) << "no effect state before 105";
  EXPECT_TRUE(q.filters.empty());
  // Version 115: row 26, then row 29; rows 27 and 28 are later.
  std::vector<uint8_t> v115(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(12 + text + 72 + 72 + 1 + 2 + 32 + 16));
  // Row 29 holds the six shown and moved fields, 24 bytes. It lies behind the 20 bytes of pulse
  // zoom and 24 of animation that version 115 does not have, so it is cut out of the full record
  // and joined directly to row 26.
  const std::vector<uint8_t> row29(full.begin() + static_cast<std::ptrdiff_t>(12 + text + 72 + 72 + 3 + 32 + 16 + 20 + 24),
                                   full.begin() + static_cast<std::ptrdiff_t>(12 + text + 72 + 72 + 3 + 32 + 16 + 20 + 24 + 24));
  v115.insert(v115.end(), row29.begin(), row29.end());
  buffer.Assign(v115);
  Picture r;
  ASSERT_TRUE(BuildPictureFromSave(r, buffer, 115, false));
  EXPECT_EQ(buffer.Cursor(), static_cast<int32_t>(v115.size()));
  EXPECT_EQ(r.pulseMode, 1);
  // The sample has 6 here. A 0 shows that the skipped row was left at its default and not filled
  // from the bytes of row 29, which shownLine confirms by reading 40.
  EXPECT_EQ(r.pulseZoomPause, 0);
  EXPECT_EQ(r.shownLine, 40);
  EXPECT_EQ(r.shapeKind, -1);

  // A negative count refuses the section without marking it damaged.
  buffer.Assign({0xFF, 0xFF});
  PictureList list;
  EXPECT_FALSE(PictureList_Restore(list, buffer, PictureSaveVersion, false));
  EXPECT_FALSE(buffer.Overrun());
}

TEST_F(PictureSaveTest, ASaveWithPicturesLoadsBackIntoTheRunningGame) {
  Image("a.bmp", 40, 20, [](int, int) { return 0x336699u; });
  ShowFile(1, "a.bmp", {.divX = 2, .x = 30, .opacity = 180});
  ShowShape(2, "<CIRCLE>", {.divX = 50, .divY = 40});
  Picture& s = Add(3);
  SetupStringPicture(s, 5, 5, 1, 255, 0, 0, 100, 100, 0, 0, PictureNeutralColour, 0, 0, "Title");
  ShowFile(4, "<SCREENSHOT>", {});
  ApplyPictureEffect(*FindPicture(1), 24, 0, 0, 0, 0);

  SaveSectionHooks hooks;
  InstallPictureSaveHooks(hooks);
  PictureListImage image;
  hooks.copyLivePictures(image);
  // The count's high byte is fixed at 0, which is enough for up to 255 records.
  std::vector<uint8_t> section = {static_cast<uint8_t>(image.records.size()), 0};
  for (const auto& record : image.records) section.insert(section.end(), record.begin(), record.end());
  DataReadBuffer save;
  save.Assign(section);
  save.SetUtf8(1);
  PictureListImage read;
  ASSERT_TRUE(hooks.readPictures(read, save, PictureSaveVersion));
  EXPECT_EQ(read.records.size(), 3u) << "a screenshot picture never survives a load";

  // Emptied first, so that each picture found afterwards can only come from the restore.
  PictureList_Clear(LivePictures, true);
  hooks.restoreLivePictures(read);
  ASSERT_EQ(LivePictures.pictures.size(), 3u);
  const Picture& file = *FindPicture(1);
  EXPECT_FALSE(file.notShown);
  EXPECT_EQ(file.x, 30);
  EXPECT_EQ(file.opacity, 180);
  // The saved record holds divX = 2 but no images; the two pattern graphs come from loading and
  // dividing a.bmp again.
  EXPECT_EQ(file.patternGraphs.size(), 2u);
  EXPECT_EQ(file.filters.size(), 1u);
  EXPECT_NE(file.filteredGraph, -1) << "the filter is applied again";
  EXPECT_EQ(FindPicture(2)->shapeKind, 2);
  EXPECT_EQ(std::make_pair(FindPicture(2)->divX, FindPicture(2)->divY), std::make_pair(50, 40));
  EXPECT_EQ(FindPicture(3)->text.sourceText, "Title");
  EXPECT_FALSE(FindPicture(3)->notShown);

  // A record that asks for a division no show allows loads its image whole.
  Image("big.bmp", 200, 200, [](int, int) { return 0x336699u; });
  // A copy, because the restore below changes the list that FindPicture points into.
  Picture huge = *FindPicture(1);
  huge.filters.clear();
  huge.fileName = "big.bmp";
  // 100 by 100 asks for 10000 cells of 2 by 2 pixels. The picture must still load, as a single
  // graph.
  huge.divX = huge.divY = 100;
  PictureListImage hostile;
  WritePictureToSave(huge, hostile.records.emplace_back());
  hooks.restoreLivePictures(hostile);
  ASSERT_NE(FindPicture(1), nullptr);
  EXPECT_EQ(FindPicture(1)->patternGraphs.size(), 1u);
}

}  // namespace
}  // namespace pictest
