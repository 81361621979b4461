/*
 * Keeps the current map's working state, moves it forward frame by frame and answers questions
 * about its tiles. MapObject_Load finds the map's file, hands the data to MapObject_Build for
 * size, tile set and events, and then reads the panorama and looping, which the build step has
 * reset. MapObject_Update refreshes events if something changed, moves scroll, shake and zoom, and
 * then updates the events. The tile queries count in half tiles and go through MapObject_TileAt,
 * whose index looks up the flags or tags of the tile set in use.
 */
#include "MapObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "MapArithmetic.h"
#include "MapDrawSettings.h"
#include "game/data/BasicGameData.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"

namespace {

constexpr int32_t MapFileField = 0;
constexpr int32_t MapLoopField = 3;

// Unlike a plain remainder the result is not negative: -1 in a size of 40 gives 39. A size of 0
// gives 0 and avoids a division by zero.
int WrapOrZero(int value, int size) { return size > 0 ? ((value % size) + size) % size : 0; }

// The flag word of tile index t; -1 when the index lies outside the flag list.
int64_t FlagsOf(const MapObject& map, int t) {
  // As a number -1 has every bit set, so callers must test for a negative result before they look
  // at single flags.
  if (t < 0 || t >= static_cast<int>(map.tileFlags.size())) return -1;
  return map.tileFlags[static_cast<size_t>(t)];
}

// The highest layer at or below top whose tile at the half-tile cell is not empty; -1 when none.
int TopLayer(const MapObject& map, int x, int y, int top) {
  for (int layer = top; layer >= 0; --layer)
    if (MapObject_TileAt(map, x, y, layer) != 0) return layer;
  return -1;
}

// The low four flag bits stand for the quarters of a tile: 0x8 upper left, 0x4 upper right, 0x2
// lower left, 0x1 lower right. Cell (5, 3) is odd both ways and so reads 0x1.
bool QuarterBlocked(int64_t flags, int x, int y) {
  const bool right = (x & 1) != 0, lower = (y & 1) != 0;
  const int bit = lower ? (right ? 0x1 : 0x2) : (right ? 0x4 : 0x8);
  return (flags & bit) != 0;
}

// Without flag 0x20 the same four bits close directions and not quarters. An unknown direction
// gives 0 and so meets no closed edge here.
int DirectionBit(int dir) {
  switch (dir) {
    case 2: return 0x1;
    case 4: return 0x2;
    case 6: return 0x4;
    case 8: return 0x8;
    default: return 0;
  }
}

// One foot column's edge test against one tile.
bool ColumnPasses(int64_t f, int column, int i, int x, int y, int dir, int unit) {
  if (f < 0) return false;
  // With 0x20 the low bits are quarters. A move unit of 2 needs the whole tile open; otherwise the
  // quarter under this foot decides.
  if (f & 0x20) {
    if (unit == 2 && (f & 0xF)) return false;
    return !QuarterBlocked(f, column, y + 1);
  }
  if ((f & 0xF) == 0xF) return false;
  // At an odd x the feet stand in two tiles: x 5 covers columns 5 and 6, in tiles 2 and 3. The
  // border between them is closed by the left tile's 0x4 or the right tile's 0x2.
  if (dir == 6 && i == 0 && (f & 0x4) && (x & 1)) return false;
  if (dir == 4 && i == 1 && (f & 0x2) && (x & 1)) return false;
  // With a unit of 2 a closed direction blocks at once. In half steps it blocks just where the
  // step meets the edge: sideways at an even x, down at an even y, up at an odd y. At an even x
  // both feet share a tile, so testing the first is enough.
  if (f & DirectionBit(dir)) {
    if (unit == 2) return false;
    if ((dir == 6 || dir == 4) && i == 0 && (x & 1) == 0) return false;
    if (dir == 2 && (y & 1) == 0) return false;
    if (dir == 8 && (y & 1) == 1) return false;
  }
  return true;
}

constexpr int32_t MapPanoramaField = 4;
constexpr int32_t MapPanoramaTextField = 7;
constexpr int32_t PanoramaByFile = -3;

// The panorama the map list names: an entry number (or -1 for none), or a file with its values.
void ReadPanoramaSetting(int32_t id) {
  const int32_t fields = SystemDB.GetFieldCount(MapDatabaseType);
  // A map list without these fields leaves the panorama as it is.
  if (fields <= MapPanoramaField) return;
  const int32_t v = SystemDB.ReadInt(MapDatabaseType, id, MapPanoramaField);
  SystemState& state = LiveSystemState();
  if (v >= -1) {
    state.value66 = v;
    return;
  }
  if (v != PanoramaByFile || fields <= MapPanoramaTextField) return;
  std::string text = SystemDB.ReadString(MapDatabaseType, id, MapPanoramaTextField);
  // Carriage returns go first, so lines ending in CR LF split cleanly. The loop below pushes at
  // least one line even for empty text, which is why lines[0] can be read without a check.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Lines that are not there count as 0, as does text that is no number.
  auto number = [&lines](size_t k) { return k < lines.size() ? std::atoi(lines[k].c_str()) : 0; };
  // The file name becomes the panorama's setting text, which the next draw loads.
  state.panoramaText = lines[0];
  state.value67 = number(1);
  state.value68 = number(2);
  state.panoramaDivisor = number(3);
  TheMapLayerSettings.panoramaReload = !lines[0].empty();
  // An empty file name means no panorama, the same as entry -1.
  if (lines[0].empty()) state.value66 = -1;
}

}  // namespace

// The scale is taken as 1 or more, so a scale of 0 cannot divide by zero. A width of 640 at scale
// 2 gives 320.
int MapScreenWidth() { return ScreenWidth / std::max(1, ScreenScale); }
int MapScreenHeight() { return ScreenHeight / std::max(1, ScreenScale); }

bool MainEventRunning() { return LiveSystemState().mainInterpreter.commandList != nullptr; }

MapObject::MapObject() { MapObject_Clear(*this); }

// The map number -1 marks that no map is loaded, which MapObject_RefreshEvents and the counter and
// tag queries test. Emptying the common event runners makes the next MapObject_Load create them
// afresh.
void MapObject_Clear(MapObject& map) {
  map.currentMap = -1;
  map.scrollX = map.scrollY = 0;
  map.zoomTargetX = map.zoomStartX = map.zoomTargetY = map.zoomStartY = 0;
  map.zoomTargetPercent = map.zoomStartPercent = 100;
  map.zoomLength = map.zoomFramesLeft = 0;
  map.zoomX = map.zoomY = 0;
  map.zoomPercent = 100;
  map.frameCounter = 0;
  map.shakeOffsetX = map.shakeOffsetY = 0;
  map.shakeAmplitudeX = map.shakeSpeedX = map.shakeAmplitudeY = map.shakeSpeedY = 0;
  map.shakeDurationX = map.shakeDurationY = 0;
  map.shakeValueX = map.shakeValueY = map.shakeSignX = map.shakeSignY = 0;
  map.events.clear();
  map.commonEventTriggers.clear();
  map.savedNumbers.clear();
}

bool MapObject_Load(MapObject& map, int32_t id) {
  map.currentMap = id;
  const std::string fileName = SystemDB.ReadString(MapDatabaseType, id, MapFileField);
  MapData data;
  // If the file cannot be read, Scene becomes -1 and the earlier tiles and events stay in place.
  if (!LoadMapFile(data, fileName)) {
    LinkedRunState().Scene = -1;
    return false;
  }
  MapObject_Build(map, id, std::move(data));
  // The runners are made once and then outlive map changes, so common events keep their state from
  // one map to the next.
  if (map.commonEventTriggers.empty()) {
    map.commonEventTriggers = MakeCommonEventRunners();
    for (CommonEventRunner& runner : map.commonEventTriggers) TestCommonEventTrigger(runner);
  }
  ReadPanoramaSetting(id);
  // Read after MapObject_Build, which sets both loops to 0. A value of 1 loops x, 2 loops y and 3
  // both.
  const int loop = SystemDB.ReadInt(MapDatabaseType, id, MapLoopField);
  map.loopX = loop == 1 || loop == 3;
  map.loopY = loop == 2 || loop == 3;
  return true;
}

// Takes tiles and size from the map's file and leaves events, scroll position and tile flags
// alone. The file is read into separate data first, so a failed read does not touch the layers.
bool ReloadCurrentMapTiles(MapObject& map, int32_t id) {
  map.currentMap = id;
  MapData data;
  if (!LoadMapFile(data, SystemDB.ReadString(MapDatabaseType, id, MapFileField))) {
    LinkedRunState().Scene = -1;
    return false;
  }
  map.data.ResetLayers(data.LayerWidth(), data.LayerHeight());
  for (int layer = 0; layer < MapData::LayerCount; ++layer)
    for (int x = 0; x < data.LayerWidth(); ++x)
      for (int y = 0; y < data.LayerHeight(); ++y) map.data.SetChip(layer, x, y, data.Chip(layer, x, y));
  map.width = data.LayerWidth();
  map.height = data.LayerHeight();
  map.tilesSaved = 1;
  return true;
}

void MapObject_Build(MapObject& map, int32_t id, MapData data) {
  map.currentMap = id;
  map.data = std::move(data);
  // The layers' own size comes first, and the header's stands in when there are no layers.
  map.width = map.data.LayerWidth() > 0 ? map.data.LayerWidth() : map.data.header.width;
  map.height = map.data.LayerHeight() > 0 ? map.data.LayerHeight() : map.data.header.height;
  MapObject_UseTileSet(map, map.data.header.tileSet);
  map.scrollX = map.scrollY = 0;
  // Cleared before the events are made, so a change flagged while they are set up is still seen by
  // the next update.
  EventsChanged = false;
  map.events.clear();
  // Room for the whole list is taken first, so events already set up do not move while later ones
  // are added.
  map.events.reserve(map.data.events.size());
  for (const MapEventData& eventData : map.data.events) {
    map.events.emplace_back();
    Game_Event_Init(map.events.back(), id, eventData);
  }
  map.scrollDirectionX = map.scrollDirectionY = 0;
  map.scrollLeftX = map.scrollLeftY = 0;
  map.scrollSpeedX = map.scrollSpeedY = 4;
  map.loopX = map.loopY = 0;
  map.tilesSaved = 1;
  map.eventNames.clear();
  // When events share a name, the last one in the list keeps it.
  for (const Game_Event& event : map.events) map.eventNames[event.data.name] = event.id;
}

// A number outside the list returns false before anything changes, so the earlier tile set stays.
// Flags are copied twice: one copy for the tile flag command to change, one for it to restore.
bool MapObject_UseTileSet(MapObject& map, int set) {
  if (set < 0 || set >= static_cast<int>(TheTileSetList.sets.size())) return false;
  map.tileSet = TheTileSetList.sets[static_cast<size_t>(set)];
  map.tileImageName = map.tileSet.imageNames[0];
  for (int k = 1; k < TileSet::ImageCount; ++k) map.autotileImageNames[static_cast<size_t>(k)] = map.tileSet.imageNames[static_cast<size_t>(k)];
  map.tileFlags.assign(map.tileSet.passability.begin(), map.tileSet.passability.end());
  map.tileFlagsAtLoad = map.tileFlags;
  map.tileTags = map.tileSet.tags;
  return true;
}

int32_t MapObject_Width(const MapObject& map) { return map.width; }

int32_t MapObject_Height(const MapObject& map) { return map.height; }

int MapObject_TileAt(const MapObject& map, int x, int y, int layer) {
  // Halves truncate toward zero, so -1 still names the first cell; anything further out has none.
  const int tx = x / 2, ty = y / 2;
  if (x < -1 || y < -1 || tx >= map.data.LayerWidth() || ty >= map.data.LayerHeight()) return 0;
  const int32_t n = map.data.Chip(layer, tx, ty);
  // EmptyChip itself gives 0, the empty tile, and twice EmptyChip gives 1, with remainders
  // dropped. Numbers below EmptyChip follow from 32 on, so 5 becomes 37.
  return n >= EmptyChip ? n / EmptyChip - 1 : n + 32;
}

// Tests the two half-tile columns at x and x + 1 in the lower row y + 1; both must let the move
// through.
bool MapObject_IsPassable(const MapObject& map, int x, int y, int dir, int unit) {
  // The last position leaves room for the second column: a map 20 tiles wide has cells 0 to 39, so
  // x may be at most 38.
  if (!map.loopX && (x < 0 || x > 2 * map.width - 2)) return false;
  if (!map.loopY && (y + 1 < 0 || y + 1 > 2 * map.height - 1)) return false;
  const int wx = WrapOrZero(x, 2 * map.width);
  const int wy = WrapOrZero(y + 1, 2 * map.height);
  for (int i = 0; i < 2; ++i) {
    const int column = WrapOrZero(wx + i, 2 * map.width);
    int layer = TopLayer(map, column, wy, 2);
    while (true) {
      // Where no layer has a tile, the flags of index 0 decide, so an empty cell can be open or
      // closed by the tile set.
      const int t = layer < 0 ? 0 : MapObject_TileAt(map, column, wy, layer);
      const int64_t f = FlagsOf(map, t);
      if (!ColumnPasses(f, x + i, i, x, y, dir, unit)) return false;
      // Flag 0x200 passes the question on to the layer below, which must let the move through as
      // well. The first tile without it ends the search.
      if (!(f & 0x200) || layer <= 0) break;
      --layer;
    }
  }
  return true;
}

// Tests a single half-tile cell with no direction. Unlike MapObject_IsPassable, a cell that is
// empty on all three layers counts as closed.
bool MapObject_IsPassableAt(const MapObject& map, int x, int y) {
  if (!map.loopX && (x < 0 || x > 2 * map.width - 1)) return false;
  if (!map.loopY && (y < 0 || y > 2 * map.height - 1)) return false;
  const int wx = WrapOrZero(x, 2 * map.width), wy = WrapOrZero(y, 2 * map.height);
  const int top = TopLayer(map, wx, wy, 2);
  if (top < 0) return false;
  for (int layer = top; layer >= 0; --layer) {
    const int64_t f = FlagsOf(map, MapObject_TileAt(map, wx, wy, layer));
    if (f < 0 || (f & 0xF) == 0xF) return false;
    if (!(f & 0x200) && (f & 0x20)) return !QuarterBlocked(f, x, y);
    // A tile with 0x200 or 0x10 leaves the answer to the layer below. If each layer down to the
    // lowest does so, the cell is open.
    if (!(f & 0x200) && !(f & 0x10)) return true;
  }
  return true;
}

bool MapObject_IsCounterNear(const MapObject& map, int x, int y) {
  if (map.currentMap == -1) return false;
  auto counter = [&map](int cx, int cy, int layer) {
    const int t = MapObject_TileAt(map, cx, cy, layer);
    if (t < 0 || t >= static_cast<int>(map.tileFlags.size())) return false;
    return (map.tileFlags[static_cast<size_t>(t)] & 0x80) != 0;
  };
  // With this option at 1 a counter tile on one of the layers of the very cell is enough.
  // Otherwise a single layer must fill all six cells around the position, at least one of them
  // with a counter.
  if (GameBasicData.Option(OptionDoubleMoveUnit) == 1) {
    for (int layer = 0; layer < 3; ++layer)
      if (counter(x, y, layer)) return true;
    return false;
  }
  for (int layer = 2; layer >= 0; --layer) {
    bool all = true, any = false;
    for (int cy = y; cy <= y + 1; ++cy)
      for (int cx = x - 1; cx <= x + 1; ++cx) {
        if (MapObject_TileAt(map, cx, cy, layer) == 0) all = false;
        any = any || counter(cx, cy, layer);
      }
    if (all && any) return true;
  }
  return false;
}

int MapObject_TileInfo(const MapObject& map, int x, int y) {
  if (map.currentMap == -1) return 0;
  auto tag = [&map](int cx, int cy, int layer) -> int {
    // Outside the map a looping axis wraps; a fixed one has no tile and so no tag.
    if (map.loopX) cx = WrapOrZero(cx, 2 * map.width);
    if (map.loopY) cy = WrapOrZero(cy, 2 * map.height);
    if (cx < 0 || cy < 0 || cx / 2 >= map.data.LayerWidth() || cy / 2 >= map.data.LayerHeight()) return 0;
    // The empty tile's index 0 has its own tag like any other.
    const int t = MapObject_TileAt(map, cx, cy, layer);
    return t >= 0 && t < static_cast<int>(map.tileTags.size()) ? map.tileTags[static_cast<size_t>(t)] : 0;
  };
  // The highest layer with a tag under either foot decides, and lower layers are not asked. If the
  // feet differ, the larger tag wins: 2 and 5 give 5.
  for (int layer = 2; layer >= 0; --layer) {
    const int a = tag(x, y + 1, layer), b = tag(x + 1, y + 1, layer);
    if (a != 0 || b != 0) return std::max(a, b);
  }
  return 0;
}

// Splits the speed by each axis's share of the distance, so both arrive at about the same time.
// For 300 by 400 at speed 3 the base is 16 and the length 500, giving 9 and 12 quarter pixels per
// update.
void MapObject_StartScroll(MapObject& map, int dx, int dy, int speed) {
  map.scrollDirectionX = dx <= 0 ? 4 : 6;
  map.scrollDirectionY = dy <= 0 ? 8 : 2;
  map.scrollLeftX = std::abs(dx);
  map.scrollLeftY = std::abs(dy);
  const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  const int t = CharacterTileSize();
  auto base = [&](int axis) -> double {
    // Speed 8 is the instant one: its step far exceeds the distance, and the update cuts it to
    // what is left. The cap keeps the step within 32 bits.
    if (speed == 8) return 2.0 * t * std::min<int64_t>(std::abs(axis), 2000000000 / (2 * t));
    return speed < 9 ? std::pow(2.0, speed + 1) : std::pow(2.0, speed);
  };
  // At least 1, so an axis with a tiny share still finishes. A length of 0 skips the division.
  map.scrollSpeedX = d > 0 ? std::max(1, static_cast<int>(std::abs(dx) / d * base(dx))) : 1;
  map.scrollSpeedY = d > 0 ? std::max(1, static_cast<int>(std::abs(dy) / d * base(dy))) : 1;
}

void MapObject_UpdateScroll(MapObject& map) {
  const int t = CharacterTileSize();
  auto axis = [t](int32_t& scroll, int32_t& left, int speed, bool backward, bool loop, int size, int screen) {
    if (left <= 0) return;
    const int step = std::min(speed, left);
    const int mapQuarter = 4 * t * size;
    if (backward) {
      scroll -= step;
      if (loop) scroll = WrapOrZero(scroll, mapQuarter);
      else scroll = std::max(0, scroll);
    } else {
      scroll += step;
      // The furthest scroll shows the map's last tile at the screen edge: 30 tiles of 16 pixels on
      // a width of 320 give 4 * 160 = 640. A map smaller than the screen stays at 0.
      if (!loop) scroll = std::clamp(scroll, 0, std::max(0, 4 * (t * size - screen)));
    }
    // The distance counts down even while the edge holds the scroll back, so a scroll past the
    // edge still ends.
    left = std::max(0, left - speed);
  };
  axis(map.scrollX, map.scrollLeftX, map.scrollSpeedX, map.scrollDirectionX == 4, map.loopX, map.width, MapScreenWidth());
  axis(map.scrollY, map.scrollLeftY, map.scrollSpeedY, map.scrollDirectionY == 8, map.loopY, map.height, MapScreenHeight());
}

void MapObject_UpdateShake(MapObject& map) {
  const int f = CharacterFrameStep();
  auto axis = [f](int32_t& duration, int32_t& value, int32_t& sign, int amplitude, int speed) {
    if (duration > 0 || value != 0) {
      const int d = speed * amplitude * sign * 64 / f / 10;
      // While more than one frame is left the value swings freely. After that it moves on until
      // the next step would reach or cross 0, and then rests there.
      if (duration > 1 || static_cast<int64_t>(value) * (d + value) > 0) value += d;
      else value = 0;
      // The turn comes after the limit has been passed, so the value can overshoot by part of a
      // step.
      if (value > 128 * amplitude) sign = -1;
      if (value < -128 * amplitude) sign = 1;
    }
    if (duration >= 1 && duration <= 99999) --duration;
  };
  axis(map.shakeDurationX, map.shakeValueX, map.shakeSignX, map.shakeAmplitudeX, map.shakeSpeedX);
  axis(map.shakeDurationY, map.shakeValueY, map.shakeSignY, map.shakeAmplitudeY, map.shakeSpeedY);
}

void MapObject_Update(MapObject& map) {
  if (EventsChanged) MapObject_RefreshEvents(map);
  FrameCommandCount = 0;
  MapObject_UpdateScroll(map);
  MapObject_UpdateShake(map);
  const int t = CharacterTileSize();
  // Amplitude 8 turns at 8 * 128 = 1024, which with a tile size of 16 is 1024 * 16 / 2048 = 8
  // pixels.
  map.shakeOffsetX = map.shakeValueX * t / 2048;
  map.shakeOffsetY = map.shakeValueY * t / 2048;
  if (map.zoomFramesLeft <= 0) {
    map.zoomX = map.zoomTargetX;
    map.zoomY = map.zoomTargetY;
    map.zoomPercent = map.zoomTargetPercent;
  } else {
    // The count drops before it is used, so the first frame already moves: from 100 to 200 percent
    // over 10 frames, 9 are left and the zoom stands at 110.
    const int f = --map.zoomFramesLeft;
    if (f == 0) map.zoomStartPercent = map.zoomTargetPercent;
    map.zoomX = TimedValueReached(map.zoomTargetX, map.zoomStartX, f, map.zoomLength);
    map.zoomY = TimedValueReached(map.zoomTargetY, map.zoomStartY, f, map.zoomLength);
    map.zoomPercent = TimedValueReached(map.zoomTargetPercent, map.zoomStartPercent, f, map.zoomLength);
  }
  // An event's interpreter may load a save, which replaces this list: index, never iterate.
  for (size_t k = 0; k < map.events.size(); ++k) {
    Game_Event_UpdateAll(map.events[k]);
    // Once an event has set this flag, the events after it are not updated in this frame.
    if (StopFrameFlag) break;
  }
  map.frameCounter = (map.frameCounter + 1) % 2400000;
}

// Without a map there is nothing to refresh, but the flag is cleared all the same. It is cleared
// last, so changes flagged during the refresh do not start another one.
void MapObject_RefreshEvents(MapObject& map) {
  if (map.currentMap != -1) {
    for (Game_Event& event : map.events) Game_Character_Refresh(event);
    for (CommonEventRunner& runner : map.commonEventTriggers) TestCommonEventTrigger(runner);
  }
  EventsChanged = false;
}

// Returns the first event with the ID, or null. The pointer leads into the event list, so do not
// keep it past a map load, which refills that list.
Game_Event* MapObject_FindEvent(MapObject& map, int32_t id) {
  for (Game_Event& event : map.events)
    if (event.id == id) return &event;
  return nullptr;
}
