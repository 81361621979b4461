/*
 * Decodes variable IDs: each access compares the ID with the range bounds, splits the rest into
 * indices by division and remainder, and goes to the store's own lists, a database cell, a system
 * variable or a character on the map. Reads and writes repeat the same decoding, so a change to a
 * range has to be made in all of them, in the slot lookup and in the numeric test.
 * VariableMapOverride is shared state that picks the map for one access and is then cleared.
 * Refused accesses mostly report through an error window that carries the current script location.
 */
#include "VariableStore.h"

#include <algorithm>

#include "CommonEvent.h"
#include "DataReports.h"
#include "Database.h"
#include "SystemState.h"
#include "SystemVariables.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/shell/GameRandom.h"
#include "game/shell/MapDrawAccess.h"
#include "game/shell/RunState.h"
#include "game/shell/ScriptLocation.h"

namespace {

namespace Id = VariableId;

// Values per map event, matching the single last digit of the ID that selects one.
constexpr int32_t MapSelfValueCount = 10;
const char* const ErrorText = "<<ERROR>>";

bool InHalfOpenRange(int32_t id, int32_t low, int32_t highExclusive) { return id >= low && id < highExclusive; }

// n of a common-event self ID: 5-9 name the text slots.
bool IsCommonSelfText(int32_t n) { return n >= 5 && n <= 9; }

std::string StorageLine(int32_t id) { return FormatDataMessage(MessageCatalog(L"格納先 %d"), id); }

// A database cell named by an ID: the database of its range (none for the ranges without
// storage) and the type, data and field the ID carries.
struct DbCell {
  // Stays null for an ID outside the three database ranges; callers test it before using the other
  // members.
  Database* db = nullptr;
  int kind = 0;  // 0 user, 1 variant, 2 system
  // Set when the caller's own database stands in for the live Variant DB.
  bool replaced = false;
  int32_t type = 0, data = 0, field = 0;
};

// Example: 1102003004 is the Variant DB, type 2, data 30, field 4. An ID leaves two digits for the
// field and four for the data entry, so fields run to 99 and entries to 9999.
DbCell CellOf(int32_t id, Database* variant) {
  DbCell cell;
  int32_t base = 0;
  if (InHalfOpenRange(id, Id::UserDbCell, Id::VariantDbCell)) {
    cell.db = &UserDB;
    cell.kind = 0;
    base = Id::UserDbCell;
  } else if (InHalfOpenRange(id, Id::VariantDbCell, 1200000000)) {
    cell.db = variant ? variant : &VariantDB;
    cell.replaced = variant != nullptr;
    cell.kind = 1;
    base = Id::VariantDbCell;
  } else if (InHalfOpenRange(id, Id::SystemDbCell, 1400000000)) {
    cell.db = &SystemDB;
    cell.kind = 2;
    base = Id::SystemDbCell;
  } else {
    return cell;
  }
  cell.type = (id - base) / 1000000;
  // The bases are multiples of 1,000,000, so data and field can be taken from the whole ID without
  // subtracting the base.
  cell.data = id % 1000000 / 100;
  cell.field = id % 100;
  return cell;
}

// Makes the cell's data entry exist, with its defaults, when the type has fewer entries.
void GrowToCell(const DbCell& cell) {
  // Only ever lengthens: data 5 in a type of 3 entries sets the count to 6, while a type that
  // already has entry 5 is left alone.
  if (cell.db->Database_GetDataCount(cell.type) <= cell.data) cell.db->Database_SetDataCount(cell.type, cell.data + 1);
}

// A read of the live Variant DB creates a missing entry first; a replacement is read as it is.
void PrepareRead(const DbCell& cell) {
  if (cell.kind == 1 && !cell.replaced) GrowToCell(cell);
}

// False also for a type or field that does not exist, so this and IsNumberField are not opposites:
// both deny a missing field.
bool IsTextField(const Database& db, int32_t type, int32_t field) {
  if (type < 0 || type >= static_cast<int32_t>(db.types.size())) return false;
  const std::vector<int32_t>& codes = db.types[static_cast<size_t>(type)].valueCodes;
  return field >= 0 && field < static_cast<int32_t>(codes.size()) && IsTextCode(codes[static_cast<size_t>(field)]);
}

bool IsNumberField(const Database& db, int32_t type, int32_t field) {
  if (type < 0 || type >= static_cast<int32_t>(db.types.size())) return false;
  const std::vector<int32_t>& codes = db.types[static_cast<size_t>(type)].valueCodes;
  return field >= 0 && field < static_cast<int32_t>(codes.size()) && IsNumberCode(codes[static_cast<size_t>(field)]);
}

// A character named by an attribute ID: a map event of the current map, the player (member 0)
// or a party member.
struct CharacterRef {
  Game_Character* character = nullptr;
  bool mapEvent = false;
  int member = -1;
  bool missingMember = false;  // a party member beyond the party
};

// Splits off the last digit, which is the attribute and is left to the caller. 9100123 is map
// event 12 with attribute 3; 9180013 is party member 1, the first follower, with attribute 3. An
// ID outside both ranges gives a reference without a character.
CharacterRef CharacterOf(int32_t id) {
  CharacterRef ref;
  if (InHalfOpenRange(id, Id::MapEventAttribute, Id::PartyAttribute)) {
    ref.mapEvent = true;
    ref.character = MapObject_FindEvent(TheMapObject, (id - Id::MapEventAttribute) / 10);
  } else if (InHalfOpenRange(id, Id::PartyAttribute, Id::RunningEventAttribute)) {
    ref.member = (id - Id::PartyAttribute) / 10;
    if (ref.member == 0) ref.character = &ThePlayer;
    else if (ref.member <= static_cast<int>(ThePlayer.followers.size())) ref.character = &ThePlayer.followers[static_cast<size_t>(ref.member - 1)];
    else ref.missingMember = true;
  }
  return ref;
}

int32_t ReadAttribute(const Game_Character& c, int32_t n) {
  switch (n) {
    // Attributes 0 and 1 are half the stored position, 2 and 3 the stored position itself. A
    // stored x of 7 reads as 3 through attribute 0, and writing 3 back through it stores 6.
    case 0: return c.x / 2;
    case 1: return c.y / 2;
    case 2: return c.x;
    case 3: return c.y;
    case 4: return c.height;
    case 5: return c.attributes.empty() ? 0 : c.attributes[0];
    case 6: return c.direction;
    case 7: return c.pixelOffsetX;
    case 8: return c.pixelOffsetY;
    // Reached by attribute 9, the graphic name, which is a text and is handled by the string
    // functions.
    default: return 0;
  }
}

// Directions use the keypad digits 1 to 9, where odd ones other than 5 are diagonals. For a
// character without eight directions a diagonal 7 becomes 2 on a map event but 8 on the player or
// a follower; 5 becomes 2 for everyone, and even values pass unchanged.
int16_t DirectionToStore(int32_t value, bool eightDirections, bool mapEvent) {
  // Clamping first means 0 counts as 1 and 12 as 9 in the choices below.
  const int32_t direction = std::clamp(value, 1, 9);
  if (!eightDirections && direction % 2 == 1) return mapEvent ? 2 : direction < 7 ? 2 : 8;
  return static_cast<int16_t>(direction == 5 ? 2 : direction);
}

// Multiplies as unsigned so that an overflowing script value wraps instead of being undefined
// behaviour.
int32_t Doubled(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) * 2u); }

// The caller must have checked that the reference holds a character, as it is dereferenced at
// once.
void WriteAttribute(const CharacterRef& ref, int32_t n, int32_t value, SystemState& owner) {
  Game_Character& c = *ref.character;
  switch (n) {
    case 0: c.x = Doubled(value); break;
    case 1: c.y = Doubled(value); break;
    case 2: c.x = value; break;
    case 3: c.y = value; break;
    case 4: c.height = value; break;
    case 5:
      if (!c.attributes.empty()) c.attributes[0] = static_cast<uint8_t>(value);
      // The value is also copied into the system state that owns the store: one member for the
      // player, a list for at most the first five followers. Map events have member -1 and so
      // leave the system state alone.
      if (ref.member == 0) owner.playerShadow = static_cast<int16_t>(value);
      else if (ref.member >= 1 && ref.member <= static_cast<int>(owner.followerShadows.size()) && ref.member <= 5)
        owner.followerShadows[static_cast<size_t>(ref.member - 1)] = value;
      break;
    case 6: c.direction = DirectionToStore(value, c.eightDirection != 0, ref.mapEvent); break;
    // Goes through the character's own pixel movement with the difference, so a wanted offset of
    // 12 at a present 5 asks for a move of 7.
    case 7: Game_Character_MoveByPixels(c, value - c.pixelOffsetX, 0); break;
    case 8: Game_Character_MoveByPixels(c, 0, value - c.pixelOffsetY); break;
    default: break;
  }
}

}  // namespace

// Being tied to the live state is only the start; owner is a plain pointer that Reset and Destroy
// leave as it is.
VariableStore::VariableStore() : owner(&LiveSystemState()) { Reset(); }

// The store is built on the first call, and its reset takes the sizes from the common events and
// System DB as they are then; GrowToGame or Reset must follow if those grow later.
VariableStore& LiveVariableStore() {
  static VariableStore store;
  return store;
}

// Swapping with an empty temporary also gives the memory back, which clear() need not do.
void VariableStore::VariableStore_Destroy() {
  std::vector<std::vector<std::vector<int32_t>>>().swap(mapSelfVariables);
  std::vector<std::vector<int32_t>>().swap(numberSets);
  std::vector<std::string>().swap(stringVariables);
  std::vector<std::vector<int32_t>>().swap(commonSelfNumbers);
  std::vector<std::vector<std::string>>().swap(commonSelfTexts);
}

void VariableStore::VariableStore_Reset() {
  VariableMapOverride = -1;
  // Map self variables and string variables get no size here: writes lengthen them on demand, and
  // reads past their end give 0 or an empty text.
  mapSelfVariables.clear();
  stringVariables.clear();
  const size_t commonEvents = CommonEventList.size();
  commonSelfNumbers.assign(commonEvents, std::vector<int32_t>(CommonSelfNumberCount, 0));
  commonSelfTexts.assign(commonEvents, std::vector<std::string>(CommonSelfTextCount));
  numberSets.assign(NumberSetCount, {});
  for (int k = 0; k < NumberSetCount; ++k) {
    std::vector<int32_t>& set = numberSets[static_cast<size_t>(k)];
    // Set k is as long as the data list of System DB type 14 + k, so set 3 follows type 17. With
    // too few types loaded the ten sets exist but are empty. The max keeps a negative count from
    // turning into an enormous size.
    if (SystemDB.types.size() > 15) set.assign(static_cast<size_t>(std::max(0, SystemDB.Database_GetDataCount(14 + k))), 0);
  }
}

void VariableStore::GrowToGame() {
  const size_t commonEvents = CommonEventList.size();
  // The resize runs only when the list is too short; without the test, a list longer than the
  // present game needs would be cut and lose values.
  if (commonSelfNumbers.size() < commonEvents)
    commonSelfNumbers.resize(commonEvents, std::vector<int32_t>(CommonSelfNumberCount, 0));
  if (commonSelfTexts.size() < commonEvents) commonSelfTexts.resize(commonEvents, std::vector<std::string>(CommonSelfTextCount));
  if (SystemDB.types.size() <= 15) return;
  // Only the sets the store has: a save of fewer sets keeps that many.
  for (int k = 0; k < NumberSetCount && static_cast<size_t>(k) < numberSets.size(); ++k) {
    std::vector<int32_t>& set = numberSets[static_cast<size_t>(k)];
    const auto size = static_cast<size_t>(std::max(0, SystemDB.Database_GetDataCount(14 + k)));
    if (set.size() < size) set.resize(size, 0);
  }
}

// Works upward through the ranges after taking the database cells first, so each later test can
// rely on the lower ranges being gone. Apart from the Variant DB entry a read may create, nothing
// is lengthened: a missing map event, common event or slot reads as 0.
int32_t VariableStore::ReadVariable(int32_t id, int32_t second, Database* variant) {
  if (id >= Id::UserDbCell) {
    const DbCell cell = CellOf(id, variant);
    if (!cell.db) return 0;
    // Must come before the read, so that a missing live Variant DB entry answers with its
    // defaults.
    PrepareRead(cell);
    return cell.db->Database_ReadInt(cell.type, cell.data, cell.field);
  }
  const int32_t map = VariableMapOverride < 0 ? TheMapObject.currentMap : VariableMapOverride;
  // The override serves one access, so it is cleared even if the ID turns out not to be a map
  // variable. Database cells return above and leave it set for the next access.
  VariableMapOverride = -1;

  if (InHalfOpenRange(id, Id::OldCommonSelf, Id::RunningCommonSelf)) {
    ShowDataErrorWindow(MessageCatalog(L"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"), FormatErrorLocation(), "");
    return 0;
  }
  // An ID below 1,000,000, negative ones included, is no variable but the number itself, so a
  // command argument can be a constant or a variable.
  if (id < Id::MapSelf) return id;
  if (id < Id::OldCommonSelf) {
    // The event takes four digits and the value one: 1000123 is value 3 of event 12. The map is
    // not part of the ID.
    const int32_t event = id % 100000 / 10;
    const int32_t n = id % 10;
    if (map >= 0 && map < static_cast<int32_t>(mapSelfVariables.size())) {
      const auto& events = mapSelfVariables[static_cast<size_t>(map)];
      if (event < static_cast<int32_t>(events.size()) && n < static_cast<int32_t>(events[static_cast<size_t>(event)].size()))
        return events[static_cast<size_t>(event)][static_cast<size_t>(n)];
    }
    return 0;
  }
  if (InHalfOpenRange(id, Id::CommonSelf, 16000000)) {
    // 15001220 is slot 20 of common event 12. Slots 5 to 9 hold texts and read as 0 here.
    const int32_t event = (id - Id::CommonSelf) / 100;
    const int32_t n = id % 100;
    if (IsCommonSelfText(n) || event >= static_cast<int32_t>(commonSelfNumbers.size())) return 0;
    const std::vector<int32_t>& numbers = commonSelfNumbers[static_cast<size_t>(event)];
    return n < static_cast<int32_t>(numbers.size()) ? numbers[static_cast<size_t>(n)] : 0;
  }
  // Covers the IDs relative to the running common event, which this function cannot resolve
  // because it is not told which event runs.
  if (id < Id::NumberSet) return 0;
  if (id < Id::String) {
    // 2300012 is slot 12 of set 3.
    const int32_t set = (id - Id::NumberSet) / 100000;
    const int32_t slot = id % 100000;
    // A save may bring fewer sets than the ten an ID can name; a missing one holds nothing.
    if (static_cast<size_t>(set) >= numberSets.size()) return 0;
    const std::vector<int32_t>& numbers = numberSets[static_cast<size_t>(set)];
    return slot < static_cast<int32_t>(numbers.size()) ? numbers[static_cast<size_t>(slot)] : 0;
  }
  // What is left below 4,000,000 are string variables, which have no number to give.
  if (id < 4000000) {
    ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), id), FormatErrorLocation(), "");
    return -1;
  }
  if (id < Id::Random) return 0;
  if (id < Id::System) {
    // The remainder by n + 1 yields 0 to n: ID 8000005 has range 6 and gives 0 to 5. The added 1
    // also keeps the divisor from being zero for 8000000.
    const auto range = static_cast<uint32_t>(id - Id::Random) + 1u;
    return static_cast<int32_t>(GameRandom(0, 0) % range);
  }
  if (id < Id::MapEventAttribute) return ReadSystemVariable(*owner, id - Id::System);
  if (id < Id::RunningEventAttribute) {
    const CharacterRef ref = CharacterOf(id);
    if (ref.missingMember) return -1;
    return ref.character ? ReadAttribute(*ref.character, id % 10) : 0;
  }
  return 0;
}

// Two answers need telling apart: an ID that names no text gives the error text, while a text slot
// that merely has not been stored yet gives an empty string.
std::string VariableStore::ReadStringVariable(int32_t id, int32_t second, Database* variant) {
  if (InHalfOpenRange(id, Id::OldCommonSelf, Id::RunningCommonSelf)) {
    ShowDataErrorWindow(MessageCatalog(L"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"), FormatErrorLocation(), "");
    return ErrorText;
  }
  if (id < Id::MapSelf) return ErrorText;
  if (InHalfOpenRange(id, Id::CommonSelf, 16000000)) {
    const int32_t event = (id - Id::CommonSelf) / 100;
    const int32_t n = id % 100;
    if (!IsCommonSelfText(n)) return ErrorText;
    if (event >= static_cast<int32_t>(commonSelfTexts.size())) return {};
    const std::vector<std::string>& texts = commonSelfTexts[static_cast<size_t>(event)];
    // Slots 5 to 9 are stored from index 0, so 15001207 is text 2 of common event 12.
    return n - 5 < static_cast<int32_t>(texts.size()) ? texts[static_cast<size_t>(n - 5)] : std::string();
  }
  if (InHalfOpenRange(id, Id::String, 4000000)) {
    const auto index = static_cast<size_t>(id - Id::String);
    return index < stringVariables.size() ? stringVariables[index] : std::string();
  }
  if (InHalfOpenRange(id, Id::SystemString, 10000000)) return ReadSystemString(*owner, id - Id::SystemString);
  if (id >= Id::UserDbCell) {
    const DbCell cell = CellOf(id, variant);
    if (!cell.db) return ErrorText;
    PrepareRead(cell);
    return cell.db->Database_ReadString(cell.type, cell.data, cell.field);
  }
  // Of the character attributes only the last, the graphic name, is a text.
  if (InHalfOpenRange(id, Id::MapEventAttribute, Id::RunningEventAttribute) && id % 10 == 9) {
    const CharacterRef ref = CharacterOf(id);
    return ref.character ? ref.character->graphicName : std::string(ErrorText);
  }
  return ErrorText;
}

// Lengthens database entries and map self variables as needed, but never the number sets or
// common-event numbers. An ID that matches no range below, such as a plain number, is ignored
// without a message.
void VariableStore::WriteVariable(int32_t id, int32_t value, Database* variant) {
  if (id >= Id::UserDbCell) {
    const DbCell cell = CellOf(id, variant);
    if (!cell.db) {
      ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"格納先 %d 代入値 %d  変数処理:エラー、代入できません"), id, value),
             FormatErrorLocation(), "");
      return;
    }
    // Done before the field is checked, so even a write that is refused for its type can leave the
    // data list longer. A replacement database grows too, unlike in a read.
    GrowToCell(cell);
    if (IsTextField(*cell.db, cell.type, cell.field)) {
      static const wchar_t* const Messages[3] = {
          L"ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
          L"可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
          L"システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"};
      ShowDataErrorWindow(MessageCatalog(Messages[cell.kind]), FormatErrorLocation(), StorageLine(id));
      return;
    }
    // A cell without a number slot drops the value silently.
    if (int32_t* slot = cell.db->Database_NumberSlot(cell.type, cell.data, cell.field)) *slot = value;
    return;
  }
  const int32_t map = VariableMapOverride < 0 ? TheMapObject.currentMap : VariableMapOverride;
  VariableMapOverride = -1;

  if (InHalfOpenRange(id, Id::MapSelf, Id::OldCommonSelf)) {
    // Without a map there are no map events whose variables could be meant.
    if (map < 0) return;
    const auto event = static_cast<size_t>(id % 100000 / 10);
    // Each of the three levels is lengthened just far enough, so writing event 12 also creates
    // empty entries for events 0 to 11 of that map.
    if (mapSelfVariables.size() <= static_cast<size_t>(map)) mapSelfVariables.resize(static_cast<size_t>(map) + 1);
    auto& events = mapSelfVariables[static_cast<size_t>(map)];
    if (events.size() <= event) events.resize(event + 1);
    std::vector<int32_t>& values = events[event];
    if (values.size() < MapSelfValueCount) values.resize(MapSelfValueCount, 0);
    values[static_cast<size_t>(id % 10)] = value;
    return;
  }
  if (InHalfOpenRange(id, Id::CommonSelf, 16000000)) {
    const int32_t event = (id - Id::CommonSelf) / 100;
    const int32_t n = id % 100;
    if (IsCommonSelfText(n)) {
      ShowDataErrorWindow(MessageCatalog(L"整数をコモンセルフの文字列域に代入しようとしました"), FormatErrorLocation(), std::to_string(id));
      return;
    }
    // A common event or slot beyond the list is skipped without a message; only Reset and
    // GrowToGame size this list.
    if (event < static_cast<int32_t>(commonSelfNumbers.size())) {
      std::vector<int32_t>& numbers = commonSelfNumbers[static_cast<size_t>(event)];
      if (n < static_cast<int32_t>(numbers.size())) numbers[static_cast<size_t>(n)] = value;
    }
    return;
  }
  if (InHalfOpenRange(id, Id::NumberSet, Id::String)) {
    const int32_t set = (id - Id::NumberSet) / 100000;
    const int32_t slot = id % 100000;
    if (static_cast<size_t>(set) < numberSets.size()) {
      std::vector<int32_t>& numbers = numberSets[static_cast<size_t>(set)];
      if (slot < static_cast<int32_t>(numbers.size())) {
        numbers[static_cast<size_t>(slot)] = value;
        return;
      }
    }
    // Names the size that would make the write succeed: slot 120 needs 121 entries. Set 0 has its
    // own wording because it is the normal variables, the others being numbered spares.
    const std::string message =
        set == 0 ? FormatDataMessage(MessageCatalog(L"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください"), slot + 1)
                 : FormatDataMessage(MessageCatalog(L"エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください"),
                                     set, slot + 1);
    ShowDataErrorWindow(FormatErrorLocation(), message, std::to_string(id));
    return;
  }
  if (InHalfOpenRange(id, Id::System, Id::MapEventAttribute)) {
    WriteSystemVariable(*owner, id - Id::System, value);
    return;
  }
  if (InHalfOpenRange(id, Id::MapEventAttribute, Id::RunningEventAttribute)) {
    const CharacterRef ref = CharacterOf(id);
    if (ref.character) WriteAttribute(ref, id % 10, value, *owner);
  }
}

// Reports almost every ID that cannot take a text, where WriteVariable ignores many. The map
// override is cleared first although no range here uses it, so it cannot leak into a later access.
void VariableStore::WriteStringVariable(int32_t id, Database* variant, const std::string& text) {
  VariableMapOverride = -1;
  if (InHalfOpenRange(id, Id::OldCommonSelf, Id::RunningCommonSelf)) {
    ShowDataErrorWindow(MessageCatalog(L"格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"), FormatErrorLocation(), "");
    return;
  }
  if (InHalfOpenRange(id, Id::CommonSelf, 16000000)) {
    const auto event = static_cast<size_t>((id - Id::CommonSelf) / 100);
    const int32_t n = id % 100;
    if (!IsCommonSelfText(n)) {
      ShowDataErrorWindow(MessageCatalog(L"文字列をコモンセルフの整数域に代入しようとしました"), FormatErrorLocation(), StorageLine(id));
      return;
    }
    // Unlike the numbers, the texts grow for a common event beyond the list, and the inner resize
    // restores the five slots a newly added event lacks.
    if (commonSelfTexts.size() <= event) commonSelfTexts.resize(event + 1);
    std::vector<std::string>& texts = commonSelfTexts[event];
    if (texts.size() < CommonSelfTextCount) texts.resize(CommonSelfTextCount);
    texts[static_cast<size_t>(n - 5)] = text;
    return;
  }
  if (InHalfOpenRange(id, Id::String, 4000000)) {
    const auto index = static_cast<size_t>(id - Id::String);
    // Lengthens the list up to the index, so writing string 500 first creates empty strings for
    // those before it.
    if (stringVariables.size() <= index) stringVariables.resize(index + 1);
    stringVariables[index] = text;
    return;
  }
  if (InHalfOpenRange(id, Id::SystemString, 10000000)) {
    WriteSystemString(*owner, id - Id::SystemString, text);
    return;
  }
  // Any ID outside the database ranges comes back without a database and falls through to the
  // character test.
  if (const DbCell cell = CellOf(id, variant); cell.db) {
    GrowToCell(cell);
    if (!cell.db->Database_WriteString(cell.type, cell.data, cell.field, text)) {
      static const wchar_t* const Messages[3] = {
          L"ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました",
          L"可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました",
          L"システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"};
      ShowDataErrorWindow(MessageCatalog(Messages[cell.kind]), FormatErrorLocation(), StorageLine(id));
    }
    return;
  }
  if (InHalfOpenRange(id, Id::MapEventAttribute, Id::RunningEventAttribute)) {
    const CharacterRef ref = CharacterOf(id);
    if (id % 10 == 9 && ref.character) {
      Game_Character_SetGraphic(*ref.character, text);
      // Setting the name alone is not enough; the flag asks the run state for a reload of the
      // character graphics.
      LinkedRunState().CharacterGraphicsReloadRequested = 1;
    }
    // The other character attributes are numbers, and a text for them is dropped without a
    // message.
    return;
  }
  ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました"), id,
                           text.c_str()),
         FormatErrorLocation(), "");
}

// Creates nothing and reports nothing: a missing slot gives null. The returned pointer goes into a
// vector, so any later lengthening of that list, for example by GrowToGame, can leave it dangling.
int32_t* VariableStore::ResolveVariableSlot(int32_t id, int runningCommonEvent) {
  auto commonSlot = [this](int32_t event, int32_t n) -> int32_t* {
    if (event < 0 || event >= static_cast<int32_t>(commonSelfNumbers.size())) return nullptr;
    std::vector<int32_t>& numbers = commonSelfNumbers[static_cast<size_t>(event)];
    return n < static_cast<int32_t>(numbers.size()) ? &numbers[static_cast<size_t>(n)] : nullptr;
  };
  if (InHalfOpenRange(id, Id::NumberSet, Id::String)) {
    const auto set = static_cast<size_t>((id - Id::NumberSet) / 100000);
    if (set >= numberSets.size()) return nullptr;
    std::vector<int32_t>& numbers = numberSets[set];
    const int32_t slot = id % 100000;
    return slot < static_cast<int32_t>(numbers.size()) ? &numbers[static_cast<size_t>(slot)] : nullptr;
  }
  // Common-event slots are bound only while a common event runs. Here 1600012 means slot 12 of
  // that event: with event 3 running it is the same slot as 15000312. Text slots 5 to 9 are
  // excluded in both forms.
  if (runningCommonEvent >= 0) {
    if (InHalfOpenRange(id, Id::RunningCommonSelf, Id::RunningCommonSelf + 100) && !IsCommonSelfText(id % 100))
      return commonSlot(runningCommonEvent, id % 100);
    if (InHalfOpenRange(id, Id::CommonSelf, 16000000) && !IsCommonSelfText(id % 100))
      return commonSlot((id - Id::CommonSelf) / 100, id % 100);
  }
  // No replacement can be given, so a Variant DB cell is bound in the live database, and an entry
  // that does not exist yet is not created first.
  if (const DbCell cell = CellOf(id, nullptr); cell.db) return cell.db->Database_NumberSlot(cell.type, cell.data, cell.field);
  return nullptr;
}

// Lists the ranges that hold texts and takes everything else for a number, plain constants
// included. It must agree with the ranges ReadStringVariable serves.
bool IsNumericVariableId(int32_t id) {
  if (InHalfOpenRange(id, Id::RunningCommonSelf + 5, Id::RunningCommonSelf + 10)) return false;
  if (InHalfOpenRange(id, Id::String, 4000000)) return false;
  if (InHalfOpenRange(id, Id::CommonSelf, 16000000) && IsCommonSelfText(id % 100)) return false;
  // The bound reaches past the party range, so attribute 9 of the running-event IDs counts as a
  // text as well.
  if (InHalfOpenRange(id, Id::MapEventAttribute, 9200000) && id % 10 == 9) return false;
  if (InHalfOpenRange(id, Id::SystemString, 10000000)) return false;
  // The field's type code decides for a database cell, so a type or field that does not exist is
  // not numeric.
  if (const DbCell cell = CellOf(id, nullptr); cell.db) return IsNumberField(*cell.db, cell.type, cell.field);
  return true;
}

// A reported interpreter takes precedence over the current execution position, and only it can add
// the caller in brackets. An event number of -1 means there is none, and its part is left out.
std::string FormatErrorLocation() {
  const EventInterpreter* reported = LinkedRunState().ReportedInterpreter;
  int32_t mapEvent = CurrentExecutionPosition.mapEventId;
  int32_t commonEvent = CurrentExecutionPosition.commonEventId;
  int32_t line = CurrentExecutionPosition.line;
  if (reported) {
    mapEvent = reported->eventId;
    commonEvent = reported->commonEventId;
    line = reported->programCounter;
  }
  std::string text = MessageCatalog(L"処理地点:【");
  if (mapEvent != -1) text += FormatDataMessage(MessageCatalog(L"マップEv %d "), mapEvent);
  if (commonEvent != -1) text += FormatDataMessage(MessageCatalog(L"コモンEv %d "), commonEvent);
  text += FormatDataMessage(MessageCatalog(L"行 %d 】"), line);
  if (reported && reported->parent) {
    std::string callerText = FormatScriptLocation(reported->parent, true);
    // Line breaks are removed so the caller fits on the same line. Each search starts again from
    // the front, so a pair that forms when another is erased is caught too.
    for (size_t at; (at = callerText.find("\r\n")) != std::string::npos;) callerText.erase(at, 2);
    text += "       <=[ " + callerText + " ]";
  }
  return text;
}
