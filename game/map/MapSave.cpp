// The save pieces of the characters, the player and the map, and how a load lays a saved map over
// the map file it names.
#include <algorithm>
#include <limits>
#include <new>

#include "MapArithmetic.h"
#include "MapObject.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReadBuffer.h"
#include "game/data/DataReports.h"
#include "game/data/DataWriter.h"
#include "game/data/SaveFile.h"
#include "game/data/SystemState.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

namespace {

// Writes the low byte first, so 258 (0x0102) goes out as 02 01. The value passes through uint16_t
// before the shift, so a negative one is split by its bit pattern: -2 becomes FE FF.
void AppendShort(std::vector<uint8_t>& out, int16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
}

// A text with a 16-bit length that counts the terminating zero.
void AppendText16(std::vector<uint8_t>& out, const std::string& text) {
  // Cuts the text at its first zero byte and then at MaxText16Bytes, so the only zero stored is
  // the terminator. "ab" is written as length 3, two letters and a zero; an empty text as length 1
  // and a zero.
  const size_t length = std::min(text.find('\0') == std::string::npos ? text.size() : text.find('\0'), MaxText16Bytes);
  AppendShort(out, static_cast<int16_t>(length + 1));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
  out.push_back(0);
}

// Reads with a size check before every field; the first short read marks the buffer overrun and
// every later read fails.
class PieceReader {
 public:
  explicit PieceReader(DataReadBuffer& buffer) : b_(buffer) {}
  // The comma expression yields true once the bytes are there, whatever value was read, so a
  // stored 0 is not taken for a failure. When the bytes are missing, v keeps its old value.
  bool Int(int32_t& v) { return Fits(4) && (v = b_.ReadDataInt(), true); }
  bool Short(int16_t& v) { return Fits(2) && (v = b_.ReadDataShort(), true); }
  bool Byte(uint8_t& v) { return Fits(1) && (v = b_.ReadDataByte(), true); }
  bool Text16(std::string& v) {
    int16_t length = 0;
    return Short(length) && TextOfLength(length, v);
  }
  // Differs from Text16 only in the width of the length field. The map's image names, written with
  // AppendDataText, are read this way; the texts of AppendText16 need Text16.
  bool Text32(std::string& v) {
    int32_t length = 0;
    return Int(length) && TextOfLength(length, v);
  }
  // The count is tested against the bytes left before the list is sized, so a damaged count cannot
  // ask for a huge list. That one test covers the whole list, which is why the loop reads without
  // checking again.
  bool Ints(std::vector<int32_t>& list) {
    int32_t count = 0;
    if (!Int(count) || count < 0 || !b_.CountFits(count, 4)) return Fail();
    list.assign(static_cast<size_t>(count), 0);
    for (int32_t& v : list) v = b_.ReadDataInt();
    return true;
  }
  // The route reads itself straight from the buffer, past the checks of this class, so the overrun
  // mark is tested along with its answer.
  bool Route(MoveRoute& route) { return route.MoveRoute_Read(b_) && !b_.Overrun(); }
  bool Fail() {
    // Asks for one byte more than the whole buffer holds, a read that cannot succeed, so the
    // buffer marks itself overrun. This is how a value that was read but makes no sense ends the
    // restore just like a short read.
    if (!b_.Overrun()) b_.ReadDataRawText(static_cast<int64_t>(b_.Size()) + 1);
    return false;
  }
  DataReadBuffer& Buffer() { return b_; }

 private:
  bool TextOfLength(int32_t length, std::string& v) {
    if (length < 0 || !Fits(length)) return Fail();
    v = b_.ReadDataRawText(length);
    // The length counts bytes as they stand in the file, so the conversion to UTF-8 has to come
    // after the raw read.
    if (!b_.Utf8()) v = DataTextToUtf8(v, CurrentLocaleName());
    return true;
  }
  bool Fits(int64_t n) { return b_.HasRemaining(n) || Fail(); }
  // Held by reference: this reader, the callers' direct reads and the nested pieces all advance
  // one cursor, so their calls must follow the order of the file.
  DataReadBuffer& b_;
};

// Written in the place of the first chip. The reader tells a save without layers from one with
// layers by this number alone.
constexpr int32_t TilesNotSaved = -1;

}  // namespace

// The order of these writes is the save format and must match Game_Character_ReadSave line for
// line. Each field is written without a version test, so the result suits only a reader at version
// 139 or above. A new field belongs at the end of the record, behind a new version test in the
// reader.
void Game_Character_WriteSave(const Game_Character& c, std::vector<uint8_t>& out) {
  AppendDataInt(out, c.id);
  AppendDataInt(out, c.x);
  AppendDataInt(out, c.y);
  AppendDataInt(out, c.height);
  AppendDataByte(out, c.erased);
  AppendDataInt(out, c.tileGraphic);
  AppendText16(out, c.graphicName);
  for (int16_t v : {c.opacity, c.blendMode, c.direction, c.pattern}) AppendShort(out, v);
  AppendDataByte(out, c.forcedRoute);
  AppendDataByte(out, c.through);
  c.route.MoveRoute_Save(out);
  c.savedRoute.MoveRoute_Save(out);
  for (int16_t v : {c.moveType, c.moveSpeed, c.moveFrequency, c.animationSpeed}) AppendShort(out, v);
  AppendShort(out, c.routePosition);
  AppendShort(out, c.savedRoutePosition);
  AppendDataByte(out, c.directionFixed);
  AppendDataByte(out, c.routeFlag40);
  AppendDataByte(out, c.turnedTowardPlayer);
  AppendDataInt(out, static_cast<int32_t>(c.savedNumbers.size()));
  for (int32_t v : c.savedNumbers) AppendDataInt(out, v);
  AppendDataByte(out, c.walkingAnimation);
  AppendDataByte(out, c.steppingAnimation);
  // One run here, but the reader takes it in three groups: the four blink values from version 115,
  // stepUnit from 120 and the three opacity values from 133. Reordering the list would break that
  // split.
  for (int32_t v : {c.blinkColor, c.blinkPeriod, c.blinkIndex, c.blinkMode, c.stepUnit, c.opacityTarget, c.opacityTotal,
                    c.opacityFramesLeft})
    AppendDataInt(out, v);
  // List position 0 comes back as overlay number 1, since the reader counts its overlays from 1.
  AppendShort(out, static_cast<int16_t>(c.overlays.size()));
  for (const std::string& name : c.overlays) AppendText16(out, name);
  AppendDataInt(out, c.effectValue);
  AppendDataByte(out, c.maskFlag);
  AppendDataInt(out, c.pixelOffsetX);
  AppendDataInt(out, c.pixelOffsetY);
  AppendDataInt(out, c.animateStanding);
}

// Fields newer than the save's version are not touched, so they keep what the character held
// before the call. On false the character is left partly overwritten: the fields read before the
// failure already hold saved values.
bool Game_Character_ReadSave(Game_Character& c, DataReadBuffer& buffer, int version) {
  PieceReader r(buffer);
  const int t = CharacterTileSize();
  if (!r.Int(c.id) || !r.Int(c.x) || !r.Int(c.y)) return false;
  // The fine position is not saved but rebuilt from the grid position. The grid counts half tiles
  // and the fine position quarter pixels: with a tile size of 32, x = 3 gives 2 * 32 * 3 = 192,
  // which is 48 pixels.
  c.fineX = 2 * t * c.x;
  c.fineY = 2 * t * c.y;
  std::string name;
  if (!r.Int(c.height) || !r.Byte(c.erased) || !r.Int(c.tileGraphic) || !r.Text16(name)) return false;
  // Set before the next fields are read, so the saved opacity, blend mode, direction and pattern
  // have the last word over anything the setter changes.
  Game_Character_SetGraphic(c, name);
  if (!r.Short(c.opacity) || !r.Short(c.blendMode) || !r.Short(c.direction) || !r.Short(c.pattern)) return false;
  if (!r.Byte(c.forcedRoute) || !r.Byte(c.through) || !r.Route(c.route) || !r.Route(c.savedRoute)) return false;
  if (!r.Short(c.moveType) || !r.Short(c.moveSpeed) || !r.Short(c.moveFrequency) || !r.Short(c.animationSpeed)) return false;
  if (!r.Short(c.routePosition) || !r.Short(c.savedRoutePosition)) return false;
  if (!r.Byte(c.directionFixed) || !r.Byte(c.routeFlag40) || !r.Byte(c.turnedTowardPlayer) || !r.Ints(c.savedNumbers)) return false;
  if (version >= 112 && (!r.Byte(c.walkingAnimation) || !r.Byte(c.steppingAnimation))) return false;
  if (version >= 115 && (!r.Int(c.blinkColor) || !r.Int(c.blinkPeriod) || !r.Int(c.blinkIndex) || !r.Int(c.blinkMode))) return false;
  if (version >= 120 && !r.Int(c.stepUnit)) return false;
  if (version >= 133) {
    if (!r.Int(c.opacityTarget) || !r.Int(c.opacityTotal) || !r.Int(c.opacityFramesLeft)) return false;
    // The fade's share of its amount is taken from these: a count that no game leaves behind
    // would carry it past even 64 bits.
    if (!CountdownHeldByAGame(c.opacityFramesLeft, c.opacityTotal)) return r.Fail();
  }
  if (version >= 138) {
    int16_t count = 0;
    // A negative count is a read that succeeded, so Fail is needed here to mark the buffer; a
    // plain false would leave it looking intact.
    if (!r.Short(count) || count < 0) return r.Fail();
    for (int k = 0; k < count; ++k) {
      std::string overlay;
      if (!r.Text16(overlay)) return false;
      Game_Character_SetOverlayGraphic(c, overlay, k + 1);
    }
    if (!r.Int(c.effectValue) || !r.Byte(c.maskFlag) || !r.Int(c.pixelOffsetX) || !r.Int(c.pixelOffsetY)) return false;
    // Pixels become quarter pixels, so an offset of 5 adds 20. This relies on fineX and fineY
    // having been set afresh from the grid position above; otherwise the offset would add up with
    // each restore.
    c.fineX += 4 * c.pixelOffsetX;
    c.fineY += 4 * c.pixelOffsetY;
  }
  if (version >= 139 && !r.Int(c.animateStanding)) return false;
  return true;
}

void Game_Player_WriteSave(const Game_Player& p, std::vector<uint8_t>& out) {
  Game_Character_WriteSave(p, out);
  AppendDataInt(out, FollowerCount);
  for (int k = 0; k < FollowerCount; ++k) {
    // A missing follower is written as a default character, so the number of records agrees with
    // the count written before them.
    const bool present = k < static_cast<int>(p.followers.size());
    Game_Character_WriteSave(present ? p.followers[static_cast<size_t>(k)] : Game_Character(), out);
  }
  AppendDataByte(out, p.parallelMove);
  AppendDataByte(out, p.stepped);
  AppendDataInt(out, static_cast<int32_t>(p.stepHistory.size()));
  for (int32_t v : p.stepHistory) AppendDataInt(out, v);
  // The two histories are stored as x, y pairs, so the shorter one decides: with 5 and 3 entries,
  // three pairs are written and the surplus is dropped.
  const size_t pairs = std::min(p.pixelHistoryX.size(), p.pixelHistoryY.size());
  AppendDataInt(out, static_cast<int32_t>(pairs));
  for (size_t k = 0; k < pairs; ++k) {
    AppendDataInt(out, p.pixelHistoryX[k]);
    AppendDataInt(out, p.pixelHistoryY[k]);
  }
}

bool Game_Player_ReadSave(Game_Player& p, DataReadBuffer& buffer, int version) {
  PieceReader r(buffer);
  if (!Game_Character_ReadSave(p, buffer, version)) return false;
  int32_t count = 0;
  // Each follower is reckoned at no less than 40 bytes, so a count the remaining bytes cannot fill
  // is refused before the list is resized.
  if (!r.Int(count) || count < 0 || !buffer.CountFits(count, 40)) return r.Fail();
  // The save's own count of followers is kept; whatever looks a follower up by number checks it.
  p.followers.resize(static_cast<size_t>(count));
  for (Game_Character& follower : p.followers)
    if (!Game_Character_ReadSave(follower, buffer, version)) return false;
  if (!r.Byte(p.parallelMove) || !r.Byte(p.stepped) || !r.Ints(p.stepHistory)) return false;
  if (version >= 138) {
    int32_t pairs = 0;
    // A pair is two 4-byte numbers, hence 8. The test covers the loop below, which reads from the
    // buffer directly.
    if (!r.Int(pairs) || pairs < 0 || !buffer.CountFits(pairs, 8)) return r.Fail();
    p.pixelHistoryX.assign(static_cast<size_t>(pairs), 0);
    p.pixelHistoryY.assign(static_cast<size_t>(pairs), 0);
    for (int32_t k = 0; k < pairs; ++k) {
      p.pixelHistoryX[static_cast<size_t>(k)] = buffer.ReadDataInt();
      p.pixelHistoryY[static_cast<size_t>(k)] = buffer.ReadDataInt();
    }
  }
  return true;
}

void MapObject_WriteSave(const MapObject& map, std::vector<uint8_t>& out) {
  AppendDataInt(out, map.currentMap);
  AppendDataInt(out, map.scrollX);
  AppendDataInt(out, map.scrollY);
  AppendDataInt(out, map.width);
  AppendDataInt(out, map.height);
  if (LiveSystemState().value127 == 1 || !map.tilesSaved) {
    AppendDataInt(out, TilesNotSaved);
  } else {
    // Layer by layer, column by column: the reader nests its loops the same way. Cells outside the
    // stored layers go out as EmptyChip, so the number of chips matches the width and height
    // written above.
    for (int layer = 0; layer < MapData::LayerCount; ++layer)
      for (int x = 0; x < map.width; ++x)
        for (int y = 0; y < map.height; ++y)
          AppendDataInt(out, x < map.data.LayerWidth() && y < map.data.LayerHeight() ? map.data.Chip(layer, x, y) : EmptyChip);
  }
  AppendDataText(out, map.tileImageName);
  for (int k = 1; k <= 31; ++k) AppendDataText(out, map.autotileImageNames[static_cast<size_t>(k)]);
  AppendDataInt(out, static_cast<int32_t>(map.tileFlags.size()));
  for (int32_t v : map.tileFlags) AppendDataInt(out, v);
  AppendDataInt(out, static_cast<int32_t>(map.events.size()));
  // Only the character part of an event is saved. Its pages, commands and trigger come from the
  // map file, so a restore needs the events in the same order.
  for (const Game_Event& event : map.events) Game_Character_WriteSave(event, out);
  for (int32_t v : {map.zoomTargetX, map.zoomStartX, map.zoomTargetY, map.zoomStartY, map.zoomTargetPercent, map.zoomStartPercent,
                    map.zoomLength, map.zoomFramesLeft, map.zoomX, map.zoomY, map.zoomPercent})
    AppendDataInt(out, v);
  AppendDataInt(out, static_cast<int32_t>(map.savedNumbers.size()));
  for (int32_t v : map.savedNumbers) AppendDataInt(out, v);
}

bool MapObject_RestoreFromSave(MapObject& map, DataReadBuffer& buffer, int version, bool reload) {
  PieceReader r(buffer);
  int32_t id = -1;
  if (!r.Int(id)) return false;
  // Comes before the other reads because the load fills the map from its file; the save then
  // replaces the parts it holds, and what an older save lacks keeps the file's values.
  if (reload) MapObject_Load(map, id);
  map.currentMap = id;
  if (!r.Int(map.scrollX) || !r.Int(map.scrollY)) return false;
  map.tilesSaved = 1;
  if (version >= 105) {
    int32_t width = 0, height = 0;
    if (!r.Int(width) || !r.Int(height) || width < 0 || height < 0) return r.Fail();
    // Both factors are below 2^31, so the product fits; the layer count is applied only once it
    // is known not to overflow.
    const int64_t cells = int64_t{width} * height;
    int32_t first = 0;
    // The next number is either the marker or already the first chip, so the cursor is remembered
    // to be able to step back.
    const int32_t at = buffer.Cursor();
    if (!r.Int(first)) return false;
    if (first == TilesNotSaved) {
      // The layers come from the map file: a reload has them already. The run state learns it
      // from every reading, a slot's peek included.
      LinkedRunState().MapTilesFromFile = 1;
      map.tilesSaved = reload ? 1 : 0;
      if (!reload) {
        // Nothing in the save backs blank layers of this size, so they stay as small as a map
        // file's own blank layers may be.
        if (cells * MapData::LayerCount > MaxEmptyLayerCells) return r.Fail();
        map.width = width;
        map.height = height;
        map.data.ResetLayers(width, height);
      }
    } else {
      LinkedRunState().MapTilesFromFile = 0;
      // The number just read was a chip, so the loops must start from it again.
      buffer.SetCursor(at);
      // Dividing the limit tests the size without forming the product. Only then are 4 bytes per
      // chip looked for in the buffer, and both tests stand before the layers are allocated.
      if (cells > std::numeric_limits<int32_t>::max() / MapData::LayerCount ||
          !buffer.CountFits(cells * MapData::LayerCount, 4))
        return r.Fail();
      try {
        map.data.ResetLayers(width, height);
      } catch (const std::bad_alloc&) {
        return r.Fail();
      }
      // Changed only once the layers exist in the new size, so a refused or failed allocation
      // leaves the map's old width and height.
      map.width = width;
      map.height = height;
      for (int layer = 0; layer < MapData::LayerCount; ++layer)
        for (int x = 0; x < width; ++x)
          for (int y = 0; y < height; ++y) map.data.SetChip(layer, x, y, buffer.ReadDataInt());
    }
  }
  if (!r.Text32(map.tileImageName)) return false;
  // Names beyond the version's count keep what the map already had.
  const int names = version >= 138 ? 31 : version >= 115 ? 15 : 7;
  for (int k = 1; k <= names; ++k)
    if (!r.Text32(map.autotileImageNames[static_cast<size_t>(k)])) return false;
  int32_t flagCount = 0;
  // Flags take one byte each before version 100 and four from then on; the size test and the loop
  // below must use the same limit.
  if (!r.Int(flagCount) || flagCount < 0 || !buffer.CountFits(flagCount, version >= 100 ? 4 : 1)) return r.Fail();
  map.tileFlags.assign(static_cast<size_t>(flagCount), 0);
  for (int32_t& v : map.tileFlags) v = version >= 100 ? buffer.ReadDataInt() : buffer.ReadDataByte();
  // Older saves have 16 entries ahead of the remaining tiles where the present layout has 32.
  // Entries 0 to 15 stay and 16 zeros follow them, so old entry 16 becomes entry 32 and a list of
  // 400 grows to 416.
  if (flagCount > 16 && version < 138) map.tileFlags.insert(map.tileFlags.begin() + 16, 16, 0);
  int32_t eventCount = 0;
  if (!r.Int(eventCount) || eventCount < 0 || !buffer.CountFits(eventCount, 40)) return r.Fail();
  // With 5 events in the map and 7 in the save, two are added at indexes 5 and 6. In the opposite
  // case the map's extra events keep their state, since only eventCount of them are read.
  if (static_cast<int32_t>(map.events.size()) < eventCount) {
    if (reload)
      ShowDataErrorWindow(MessageCatalog(L"【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！"),
                          MessageCatalog(L"安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
                          MessageCatalog(L"このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
    // The added events have no page: they keep their saved place and look and are drawn so, but never act.
    const size_t first = map.events.size();
    map.events.resize(static_cast<size_t>(eventCount));
    for (size_t k = first; k < map.events.size(); ++k) map.events[k].placeholder = 1;
  }
  for (int32_t k = 0; k < eventCount; ++k)
    if (!Game_Character_ReadSave(map.events[static_cast<size_t>(k)], buffer, version)) return false;
  if (version >= 114) {
    for (int32_t* v : {&map.zoomTargetX, &map.zoomStartX, &map.zoomTargetY, &map.zoomStartY, &map.zoomTargetPercent,
                       &map.zoomStartPercent, &map.zoomLength, &map.zoomFramesLeft, &map.zoomX, &map.zoomY, &map.zoomPercent})
      if (!r.Int(*v)) return false;
    if (!CountdownHeldByAGame(map.zoomFramesLeft, map.zoomLength)) return r.Fail();
  }
  if (!r.Ints(map.savedNumbers)) return false;
  if (version <= 114 && map.data.header.tileSet >= 0 && map.data.header.tileSet < static_cast<int>(TheTileSetList.sets.size())) {
    // Only the tile set and its flags come back; the names read above and the flags at load stay.
    MapObject kept = map;
    // This overwrites the image names, flags and tags, which is why the whole map is copied first
    // and the parts to keep are put back after it.
    MapObject_UseTileSet(map, map.data.header.tileSet);
    map.tileImageName = kept.tileImageName;
    map.autotileImageNames = kept.autotileImageNames;
    map.tileFlagsAtLoad = kept.tileFlagsAtLoad;
    map.tileTags = kept.tileTags;
  }
  return true;
}

void MapObject_RestoreLive(MapObject& live, DataReadBuffer& section, int version) {
  MapObject_RestoreFromSave(live, section, version, true);
  // Asks for a refresh, so the events choose their pages again by the restored state.
  EventsChanged = true;
}
