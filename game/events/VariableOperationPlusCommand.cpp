/*
 * Reads one number about the running game and combines it with a variable. The control word names
 * the source (a character, a map position, the system or a picture), the operator and the options,
 * and each source has its own function that turns an item number into a value. The target's old
 * value is read before the source, and both then meet in 64-bit arithmetic so that the limits can
 * be applied afterwards. Apart from a flag that limits a test-play warning to one showing, the
 * code here keeps no state of its own.
 */
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdlib>

#include "EventInterpreter.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/BasicGameData.h"
#include "game/data/ChipNumber.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/display/Picture.h"
#include "game/display/SoundManager.h"
#include "game/display/SoundManagerData.h"
#include "game/map/CharacterSprite.h"
#include "game/map/MapObject.h"
#include "game/map/TileSetImages.h"
#include "game/shell/GameInput.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"
#include "game/events/CommandArgument.h"

namespace {

// A remainder that is never negative: Wrap(-1, 20) gives 19. A size of 0 or less gives 0.
int Wrap(int value, int size) { return size <= 0 ? 0 : ((value % size) + size) % size; }

// Under the old numbering 16 to 31 give -1 and higher numbers move down by 16, so 40 becomes 24;
// lower ones stay.
int32_t AdjustTileNumber(int32_t t) {
  if (!UsesOldChipNumbers()) return t;
  if (t >= 16 && t < 32) return -1;
  return t >= 32 ? t - 16 : t;
}

int32_t CharacterItem(const Game_Character* ch, int item) {
  if (!ch) return -1;
  const MapObject& map = TheMapObject;
  const int w = std::max(1, map.width), h = std::max(1, map.height);
  const auto* event = dynamic_cast<const Game_Event*>(ch);
  const bool hasPage = event ? event->activePage >= 0 : true;
  const bool moving = ch->moving || ch->movingLastFrame || ch->movingTwoFramesAgo || ch->pixelMoving;
  const CharacterSprite* sprite = SpriteOfCharacter(*ch);
  switch (item) {
    // Positions are in half tiles. On a map 20 wide, x = -2 gives column 19 here and half tile 38
    // in item 2.
    case 0: return Wrap(ch->x / 2 + w, w);
    case 1: return Wrap(ch->y / 2 + h, h);
    case 2: return Wrap(ch->x + 2 * w, 2 * w);
    case 3: return Wrap(ch->y + 2 * h, 2 * h);
    case 4: return ch->height;
    case 5: return ch->direction;
    case 6: return Game_Character_ScreenX(*ch, map.loopX != 0);
    case 7: return Game_Character_ScreenY(*ch, map.loopY != 0);
    case 8: return ch->attributes.empty() ? -1 : ch->attributes[0];
    case 9: return MapObject_TileInfo(map, ch->x, ch->y);
    case 10: return ch->id;
    case 11: {
      const int t = CharacterTileSize(), z = std::max(1, ScreenScale);
      // The remainder keeps the sign of the position, so a character past the left or top edge
      // is off screen rather than wrapped to the far side.
      const int sx = Game_Character_ScreenX(*ch, map.loopX != 0) % (w * t);
      const int sy = Game_Character_ScreenY(*ch, map.loopY != 0) % (h * t);
      // One tile of margin on three sides and two at the bottom. With 32-pixel tiles and a view of
      // 320 by 240, x from -31 to 351 and y from -31 to 303 count as on screen.
      return sx > -t && sx < ScreenWidth / z + t && sy > -t && sy < ScreenHeight / z + 2 * t ? 1 : 0;
    }
    case 12: return event ? event->activePage + 1 : 0;
    case 13:
      if (!event) return 0;
      if (event->activePage < 0) return GameBasicData.basicDataVersion() >= 230 ? -1 : 0;
      return event->triggerKind;
    case 14:
    case 15:
      if (!event || event->activePage < 0 || event->page.optionBytes.size() < 3) return 0;
      return event->page.optionBytes[size_t(item - 13)];
    case 16: {
      if (!hasPage) return 0;
      // Kind 2 adds the pattern count while moving: with 3 patterns, pattern 1 reads as 4 in
      // motion and 1 at rest. Kind 1 reads as 0 at rest and as the pattern plus 1 in motion.
      const int n = PatternCount() == 5 ? 5 : 3;
      switch (ch->sheetKind) {
        case -1: return 0;
        case 1: return moving ? ch->pattern + 1 : 0;
        case 2: return moving ? ch->pattern + n : ch->pattern;
        default: return ch->pattern;
      }
    }
    case 17: return hasPage && moving ? 1 : 0;
    case 18: return !sprite ? 0 : ch->tileGraphic >= 0 ? 1 : sprite->columns;
    case 19: return !sprite ? 0 : ch->tileGraphic >= 0 ? 1 : 4;
    case 20: return sprite ? sprite->pattern : 0;
    case 21: return sprite ? ch->pixelOffsetX : 0;
    case 22: return sprite ? ch->pixelOffsetY : 0;
    default: return 0;
  }
}

// A number outside the flag table reads as no flags, so callers need not test it.
int32_t FlagWord(int32_t tile) {
  const auto& flags = TheMapObject.tileFlags;
  return tile >= 0 && static_cast<size_t>(tile) < flags.size() ? flags[size_t(tile)] : 0;
}

int32_t MapPositionItem(int item, int x, int y, bool halfTiles) {
  const MapObject& map = TheMapObject;
  // The map works in half tiles; a whole-tile position names the cell's top-left half tile.
  const int hx = halfTiles ? x : 2 * x, hy = halfTiles ? y : 2 * y;
  auto tileAt = [&](int layer) { return MapObject_TileAt(map, hx, hy, layer); };
  // The highest layer with a tile other than 0, or -1 when all three are empty; callers must test
  // for -1 before asking for a tile.
  auto topmost = [&]() {
    for (int layer = 2; layer >= 0; --layer)
      if (tileAt(layer) != 0) return layer;
    return -1;
  };
  switch (item) {
    case 0:
      if (GameBasicData.basicDataVersion() <= 202 && halfTiles) {
        const int layer = topmost();
        return layer < 0 ? 0 : FlagWord(tileAt(layer)) & 0xFF;
      }
      return MapObject_TileInfo(map, hx, halfTiles ? hy : hy);
    case 1:
      for (const Game_Event& event : map.events) {
        // Events stand on half tiles, so one at x = 5 is found on whole tile 2. The first match in
        // list order answers.
        const bool here = halfTiles ? event.x == x && event.y == y : event.x / 2 == x && event.y / 2 == y;
        if (here && event.eraseLength == -1) return event.id;
      }
      return -1;
    case 2:
    case 3: {
      // A whole tile is tested as a character standing on it: both of its feet, in the game's step.
      const bool blocked = halfTiles ? !MapObject_IsPassableAt(map, hx, hy)
                                     : !MapObject_IsPassable(map, hx, hy, 0, GameBasicData.Option(OptionDoubleMoveUnit) + 1);
      if (item == 2) return blocked ? 1 : 0;
      return blocked || !IsTileFreeOfEvents(hx, hy) ? 1 : 0;
    }
    case 4: {
      const int layer = topmost();
      return AdjustTileNumber(layer < 0 ? 0 : tileAt(layer));
    }
    case 5:
    case 6:
    case 7: return AdjustTileNumber(tileAt(item - 5));
    case 8:
    case 9:
    case 10: return FlagWord(tileAt(item - 8)) & 0xFF;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: {
      const TileSetImages* images = CurrentTileSetImages();
      if (!images) return 0;
      // The highest layer holding a number from 1 to 31 is asked, even beneath a layer with
      // another tile. Only item 16 has its answer adjusted as a tile number.
      for (int layer = 2; layer >= 0; --layer) {
        const int t = tileAt(layer);
        if (t < 1 || t > 31) continue;
        const int32_t value = GetAutotileInfo(*images, item - 11, t, hx, hy, layer, halfTiles);
        return item == 16 ? AdjustTileNumber(value) : value;
      }
      return 0;
    }
    case 17:
    case 18:
    case 19: {
      const int t = tileAt(item - 17);
      // -1 sets a tile without an entry apart from one whose flags are all clear.
      if (t < 0 || static_cast<size_t>(t) >= map.tileFlags.size()) return -1;
      const int32_t f = FlagWord(t);
      // Packs flag bits 4, 8, 9, 6 and 7 into result bits 0 to 4, in that order: 0x110 gives 3 and
      // 0x280 gives 20.
      return ((f >> 4) & 1) | ((f >> 8) & 1) << 1 | ((f >> 9) & 1) << 2 | ((f >> 6) & 1) << 3 | ((f >> 7) & 1) << 4;
    }
    default: return 0;
  }
}

int32_t MouseButton(uint8_t isNew, uint8_t held) { return isNew ? 2 : held ? 1 : 0; }

int32_t SystemItem(const EventInterpreter& in, int item) {
  const MapObject& map = TheMapObject;
  const SystemState& state = LiveSystemState();
  const GameInput& input = TheGameInput;
  switch (item) {
    // A requested map change counts already: its target is reported in place of the current map.
    case 0: return LinkedRunState().MapChangeRequested ? LinkedRunState().MapChangeTarget.map : map.currentMap;
    case 1:
    case 2: {
      // An ID beyond the sound tables (the listed sounds and their spare slots) names no sound.
      const int32_t id = item == 1 ? state.currentBgm : state.currentBgs;
      return id < 0 || int64_t{id} >= int64_t{SoundDataCount(item - 1)} + 20 ? -1 : id;
    }
    case 3:
    case 4: return BackgroundPosition(item - 3);
    case 5:
    case 6: return BackgroundLength(item - 5);
    case 7: return MouseButton(input.mouseLeftNew, input.mouseLeftDown);
    case 8: return MouseButton(input.mouseRightNew, input.mouseRightDown);
    case 9: return MouseButton(input.mouseMiddleNew, input.mouseMiddleDown);
    // The three wheel values of the input state: the wheel and the mouse's movement.
    case 10: return input.wheel;
    case 11: return input.mouseDX;
    case 12: return input.mouseDY;
    case 13: {
      const int t = CharacterTileSize();
      const int w = std::max(1, map.width) * t, h = std::max(1, map.height) * t;
      // The scroll is divided by 4 to match the mouse's units, and the sum wraps: 10 + 2600 / 4 =
      // 660 on a map 640 pixels wide gives 20.
      const int px = Wrap(input.mouseX + map.scrollX / 4, w), py = Wrap(input.mouseY + map.scrollY / 4, h);
      int32_t lowest = -1;
      for (const Game_Event& event : map.events)
        if (event.x / 2 == px / t && event.y / 2 == py / t && (lowest == -1 || event.id < lowest)) lowest = event.id;
      return lowest;
    }
    case 14: return in.eventId;
    case 15: return map.width;
    case 16: return map.height;
    case 17: return in.commonEventId;
    case 18:
    case 19: {
      // Follows the first child as long as it has commands, so the innermost running interpreter
      // answers for those above it. A main interpreter without commands gives -1 for both items.
      const EventInterpreter* deepest = &LiveSystemState().mainInterpreter;
      if (!deepest->commandList) return -1;
      while (!deepest->children.empty() && deepest->children.front().commandList) deepest = &deepest->children.front();
      const bool common = deepest->commonEventId >= 0;
      // Common events are told apart by an offset: number 12 gives 500012.
      if (item == 18) return common ? 500000 + deepest->commonEventId : deepest->eventId;
      return common || deepest->eventId >= 0 ? deepest->programCounter : -1;
    }
    case 20: return input.mouseX;
    case 21: return input.mouseY;
    case 22: {
      PROCESS_MEMORY_COUNTERS counters{};
      // Windows expects the structure's size in this field, so it must be set before the call.
      counters.cb = sizeof counters;
      if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
      return static_cast<int32_t>(counters.WorkingSetSize / (1024 * 1024));
    }
    case 23: {
      MEMORYSTATUSEX status{};
      status.dwLength = sizeof status;
      if (!GlobalMemoryStatusEx(&status)) return 0;
      return static_cast<int32_t>(status.ullAvailPhys / (1024 * 1024));
    }
    case 24: {
      static constexpr int32_t Languages[8] = {1, 1, 6, 5, 4, 2, 3, 0};
      // The last two digits of the option pick the entry: 102 picks entry 2, which is 6. Anything
      // outside the table gives 0.
      const int language = GameBasicData.Option(OptionLanguage) % 100;
      return language >= 0 && language < 8 ? Languages[language] : 0;
    }
    case 25: return map.data.header.tileSet;
    case 26: return static_cast<int32_t>(map.events.size());
    default: return 0;
  }
}

int32_t PictureItem(int32_t number, int item) {
  Picture* picture = FindPicture(number);
  return picture ? GetPictureState(*picture, item) : item == 9 ? 0 : -1;
}

// Shared by all interpreters: once one of them has warned, later positions off the map go
// unreported.
bool OffMapWarningArmed = true;

// Only reports; the caller reads the position all the same. The limits follow the unit, so a map
// 20 wide ends at 19 in whole tiles and at 39 in half tiles. Positions inside the map leave the
// one warning unspent.
void WarnOffMap(int x, int y, bool halfTiles) {
  const MapObject& map = TheMapObject;
  const int unit = halfTiles ? 2 : 1;
  if (!TestPlayMode || !OffMapWarningArmed) return;
  if (x >= 0 && x < map.width * unit && y >= 0 && y < map.height * unit) return;
  OffMapWarningArmed = false;
  const std::string detail =
      GameBasicData.basicDataVersion() >= 230
          ? FormatDataMessage(MessageCatalog(L"指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）"), x, y, map.width * unit - 1,
                              map.height * unit - 1)
          : std::string();
  ShowDataErrorWindow(MessageCatalog(L"【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です (動作は可、このｴﾗｰは1度だけ表示されます)"),
                      detail, "");
}

}  // namespace

void EventInterpreter::VariableOperationPlusCommand() {
  const EventCommand& c = *currentCommand;
  const int32_t control = Argument(c, 2);
  int32_t target = Argument(c, 1);
  if (control & 0x10) {
    target = ResolveIntArgument(target);
    // An address below 1000000 is moved up by 2000000, so 5 becomes 2000005; a direct target is
    // used as given.
    if (target < 1000000) target += 2000000;
  }
  const int64_t current = ResolveIntArgument(target);
  const int kind = (control >> 12) & 0xF;
  int32_t value = 0;
  switch (kind) {
    case 1: value = CharacterItem(ResolveCharacterTarget(Argument(c, 3)), Argument(c, 4)); break;
    case 2: {
      const bool half = (control & 0x20) != 0;
      const int x = ResolveIntArgument(Argument(c, 3)), y = ResolveIntArgument(Argument(c, 4));
      WarnOffMap(x, y, half);
      // The item sits in bits 16 to 23 of the control word, because arguments 3 and 4 hold the
      // position.
      value = MapPositionItem((control >> 16) & 0xFF, x, y, half);
      break;
    }
    case 3: value = SystemItem(*this, Argument(c, 3)); break;
    case 4: value = PictureItem(ResolveIntArgument(Argument(c, 3)), Argument(c, 4)); break;
    // Any other source stores nothing and leaves EventsChanged as it was.
    default: return;
  }
  EventsChanged = true;
  // Sums, differences and products saturate; the other operators keep the value they give, but
  // for the two that have no 32-bit result (the lowest number divided by -1, and its absolute
  // value), which keep to the largest number.
  int64_t result = value;
  // Operators above 8 fall to the default and store the value read, as operator 0 does. Division
  // and remainder truncate toward zero: -7 with 2 gives -3 and -1.
  switch ((control >> 8) & 0xF) {
    case 0: result = value; break;
    case 1: result = std::clamp<int64_t>(current + value, -2000000000, 2000000000); break;
    case 2: result = std::clamp<int64_t>(current - value, -2000000000, 2000000000); break;
    case 3: result = std::clamp<int64_t>(current * value, -2000000000, 2000000000); break;
    case 4: result = std::min<int64_t>(current / (value == 0 ? 1 : value), INT32_MAX); break;
    case 5: result = current % (value == 0 ? 1 : value); break;
    case 6: result = std::max<int64_t>(current, value); break;
    case 7: result = std::min<int64_t>(current, value); break;
    case 8: result = std::min<int64_t>(std::llabs(int64_t{value}), INT32_MAX); break;
    default: break;
  }
  if (control & 1) result = std::clamp<int64_t>(result, -999999, 999999);
  WriteIntVariableWatched(target, static_cast<int32_t>(result));
}
