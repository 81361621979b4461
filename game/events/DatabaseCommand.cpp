// The database command (code 250): cells of either kind addressed by number or by name, the
// reset, name and count forms, in its plain form and in the precompiled forms the dispatcher runs
// for common events. Games run their common events precompiled, so the precompiled forms keep
// their own results where they differ from the plain command: "%=" by 0 gives 1, a read of a
// missing entry gives the field's default without a report, and only a write grows a type.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "BoundOperand.h"
#include "CommonEventPrecompiler.h"
#include "EventInterpreter.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/VariableStore.h"
#include "game/shell/TextConvert.h"
#include "game/display/TextEscape.h"
#include "game/events/CommandArgument.h"

namespace {

constexpr int32_t TypeByName = 0x10000, DataByName = 0x20000, ItemByName = 0x40000, AnyName = 0xF0000;

enum class DatabaseForm { Plain, Precompiled };

// The assignment operators in 32-bit wrapping arithmetic; lower and upper bound keep the larger
// and the smaller value; false for 8 to 15, which store nothing. By 0 the plain form divides by 1
// ("/=" keeps x, "%=" gives 0); the precompiled form leaves "/=" undone and gives 1 for "%=".
bool DatabaseAssign(int32_t op, int32_t x, int32_t w, int32_t& result, DatabaseForm form = DatabaseForm::Plain) {
  const auto ux = static_cast<uint32_t>(x), uw = static_cast<uint32_t>(w);
  const int64_t divisor = w == 0 ? 1 : w;
  const bool precompiled = form == DatabaseForm::Precompiled;
  switch (op) {
    case 0: result = w; return true;
    case 1: result = static_cast<int32_t>(ux + uw); return true;
    case 2: result = static_cast<int32_t>(ux - uw); return true;
    case 3: result = static_cast<int32_t>(ux * uw); return true;
    case 4:
      if (precompiled && w == 0) return false;
      result = static_cast<int32_t>(static_cast<uint32_t>(int64_t{x} / divisor));
      return true;
    case 5: result = precompiled && w == 0 ? 1 : static_cast<int32_t>(int64_t{x} % divisor); return true;
    case 6: result = std::max(x, w); return true;
    case 7: result = std::min(x, w); return true;
    default: return false;
  }
}

int32_t CellBase(int32_t selector) {
  switch (selector) {
    case 0: return VariableId::VariantDbCell;
    case 1: return VariableId::SystemDbCell;
    default: return VariableId::UserDbCell;
  }
}

// The cell ID of type, data and item, in the 32-bit arithmetic the IDs are made in: numbers past
// the ID layout name whatever cell the ID then names, never storage the ID cannot reach.
int32_t CellId(int32_t selector, int32_t type, int32_t data, int32_t item) {
  const uint32_t id = static_cast<uint32_t>(CellBase(selector)) + static_cast<uint32_t>(type) * 1000000u +
                      static_cast<uint32_t>(data) * 100u + static_cast<uint32_t>(item);
  return static_cast<int32_t>(id);
}

// A name's number in a name index; -1 when the index does not hold it.

// A field name with its numbering markers "\\d[n]" replaced by n + offset. A marker without its
// "]" is dropped with the rest of the name, so the replacement always ends.
std::string NumberedFieldName(std::string name, int32_t offset) {
  for (size_t at = name.find("\\d["); at != std::string::npos; at = name.find("\\d[")) {
    const size_t close = name.find(']', at);
    if (close == std::string::npos) {
      name.erase(at);
      break;
    }
    const int32_t n = LeadingNumber(std::string_view(name).substr(at + 3, close - at - 3));
    name.replace(at, close + 1 - at, std::to_string(static_cast<int64_t>(n) + offset));
  }
  return name;
}

int32_t NumberOf(const std::unordered_map<std::string, int32_t>& names, const std::string& name) {
  const auto at = names.find(name);
  return at == names.end() || at->second < 0 ? -1 : at->second;
}

}  // namespace

bool EventInterpreter::ResolveDatabaseNames(int32_t selector, int32_t& type, int32_t& data, int32_t& item) {
  const EventCommand& c = *currentCommand;
  const int32_t word = Argument(c, 4);
  const std::vector<std::string>& texts = c.textArguments;
  if ((word & AnyName) == 0 || texts.size() < 4) return true;
  const DatabaseNames& names = DatabaseNameIndex[static_cast<size_t>(selector)];
  if ((word & TypeByName) != 0) {
    type = NumberOf(names.types, texts[1]);
    if (type < 0) {
      ShowDataErrorWindow(MessageCatalog(L"【DB操作】 以下のタイプ名は存在しません"), texts[1], FormatErrorLocation());
      return false;
    }
  }
  const bool indexed = type >= 0 && static_cast<size_t>(type) < names.data.size();
  if ((word & DataByName) != 0) {
    const int32_t found = indexed ? NumberOf(names.data[static_cast<size_t>(type)], texts[2]) : -1;
    if (found < 0) {
      ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"【DB操作】 タイプ%d  には以下のデータ名は存在しません"), type),
                          texts[2], FormatErrorLocation());
      return false;
    }
    data = found;
  }
  if ((word & ItemByName) != 0) {
    const int32_t found = indexed && static_cast<size_t>(type) < names.fields.size()
                              ? NumberOf(names.fields[static_cast<size_t>(type)], texts[3])
                              : -1;
    if (found < 0) {
      ShowDataErrorWindow(
          FormatDataMessage(MessageCatalog(L"【DB操作】 タイプ%d データ%d には以下の項目名は存在しません"), type, data),
          texts[3], FormatErrorLocation());
      return false;
    }
    item = found;
  }
  return true;
}

bool EventInterpreter::DatabaseIndexesValid(int32_t type, int32_t data, int32_t item, bool write) {
  const std::string location = FormatErrorLocation();
  if (type < 0) {
    if (write) ShowDataErrorWindow(MessageCatalog(L"DB操作：タイプ番号がマイナスです！"), std::to_string(type), location);
    else ShowDataErrorWindow(MessageCatalog(L"DB操作：タイプ番号がマイナスです！"), location, "");
  }
  if (data < 0)
    ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"DB操作：データ番号がマイナスです！ => データ %d"), data), location, "");
  if (item < 0) {
    if (write) ShowDataErrorWindow(MessageCatalog(L"DB操作：内容番号がマイナスです！"), std::to_string(item), location);
    else ShowDataErrorWindow(MessageCatalog(L"DB操作：内容番号がマイナスです！"), location, "");
  }
  return type >= 0 && data >= 0 && item >= 0;
}

void EventInterpreter::DatabaseCommand() {
  const EventCommand& c = *currentCommand;
  const int32_t word = Argument(c, 4);
  const int32_t selector = (word >> 8) & 0xF;
  // Selectors 3 to 15 do not occur in game data and select no database.
  Database* db = DatabaseOfSelector(selector);
  if (!db) return;
  int32_t type = ResolveIntArgument(Argument(c, 1));
  int32_t data = ResolveIntArgument(Argument(c, 2));
  int32_t item = ResolveIntArgument(Argument(c, 3));
  if (!ResolveDatabaseNames(selector, type, data, item)) return;
  const int32_t direction = (word >> 12) & 0xF;
  if (direction == 0) DatabaseWrite(selector, type, data, item);
  else if (direction == 1) DatabaseRead(*db, selector, type, data, item);
}

void EventInterpreter::DatabaseWrite(int32_t selector, int32_t type, int32_t data, int32_t item) {
  const EventCommand& c = *currentCommand;
  const int32_t word = Argument(c, 4);
  const int32_t sourceKind = word & 0xF, op = (word >> 4) & 0xF, side = Argument(c, 5);
  if (Argument(c, 2) == -2 || Argument(c, 3) == -2) {
    // The reset forms always act on the Variant DB, whichever database the command selects.
    if (data == -2) {
      if (type < 0 || static_cast<size_t>(type) >= VariantDbLoadedCounts.size()) return;
      const int32_t count = VariantDbLoadedCounts[static_cast<size_t>(type)];
      VariantDB.SetDataCount(type, count);
      for (int32_t entry = 0; entry < count; ++entry) ResetVariantDbEntry(type, entry);
    } else if (item == -2) {
      ResetVariantDbEntry(type, data);
    }
    return;
  }
  if (!DatabaseIndexesValid(type, data, item, true)) return;
  const int32_t cell = CellId(selector, type, data, item);
  const std::string location = FormatErrorLocation();
  // The cell's present value is read before the source is looked at, so a cell the database lacks
  // is reported (or a Variant DB type grown to it) whatever the source turns out to be.
  const bool numberCell = IsNumericVariableId(cell);
  int32_t current = 0;
  std::string currentText;
  if (numberCell) current = ResolveIntArgument(cell);
  else currentText = ResolveStringArgument(cell);
  if (numberCell) {
    int32_t source = side;
    if (sourceKind == 0 && !IsNumericVariableId(side)) {
      ShowDataErrorWindow(MessageCatalog(L"DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"), location, "");
      return;
    }
    if (sourceKind == 1) {
      source = ResolveIntArgument(side);
      if (!IsNumericVariableId(source)) {
        ShowDataErrorWindow(MessageCatalog(L"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
                            FormatDataMessage(MessageCatalog(L"代入先 %d"), cell), location);
        return;
      }
    }
    if (sourceKind == 2) {
      ShowDataErrorWindow(MessageCatalog(L"DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"), location, "");
      return;
    }
    if (sourceKind > 2) return;
    int32_t result = 0;
    if (DatabaseAssign(op, current, ResolveIntArgument(source), result)) WriteIntVariableWatched(cell, result);
    return;
  }
  std::string text;
  if (sourceKind == 0) {
    if (IsNumericVariableId(side)) {
      ShowDataErrorWindow(MessageCatalog(L"DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"), location,
                          std::to_string(cell));
      return;
    }
    // A text knows only replace and append: for any other operator the source is not even read
    // (reading a Variant DB cell would grow its type).
    if (op > 1) return;
    text = ResolveStringArgument(side);
  } else if (sourceKind == 1) {
    const int32_t source = ResolveIntArgument(side);
    if (IsNumericVariableId(source)) {
      ShowDataErrorWindow(MessageCatalog(L"DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました"), location, "");
      return;
    }
    if (op > 1) return;
    text = ResolveStringArgument(source);
  } else if (sourceKind == 2) {
    text = ExpandTextEscapes(TextArgument(c, 0), eventId, commonEventId, mapId, TextEscapeForm::Plain);
  } else {
    return;
  }
  AssignText(cell, op, currentText, text);
}

void EventInterpreter::AssignText(int32_t target, int32_t op, const std::string& current, const std::string& text) {
  if (op == 0) WriteStringVariableWatched(target, text);
  else if (op == 1) WriteStringVariableWatched(target, current + text);
}

void EventInterpreter::DatabaseRead(const Database& db, int32_t selector, int32_t type, int32_t data, int32_t item) {
  const EventCommand& c = *currentCommand;
  const int32_t word = Argument(c, 4);
  const int32_t op = (word >> 4) & 0xF, rawData = Argument(c, 2), rawItem = Argument(c, 3);
  const int32_t target = (word & 0xF) == 1 ? ResolveIntArgument(Argument(c, 5)) : Argument(c, 5);
  const bool numericTarget = IsNumericVariableId(target);
  const std::string location = FormatErrorLocation();
  // The target's present value is read before any case runs, also by the cases that then report.
  int32_t current = 0;
  std::string currentText;
  if (numericTarget) current = ResolveIntArgument(target);
  else currentText = ResolveStringArgument(target);
  const auto storeNumber = [&](int32_t value) {
    int32_t result = 0;
    if (DatabaseAssign(op, current, value, result)) WriteIntVariableWatched(target, result);
  };
  // The name queries: by name they answer the number found, else the name of the number.
  const auto nameQuery = [&](int32_t byNameBit, int32_t number, const wchar_t* textIntoNumber, const std::string& name) {
    if ((word & byNameBit) != 0) {
      if (!numericTarget) {
        ShowDataErrorWindow(MessageCatalog(L"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"), location, "");
        return;
      }
      storeNumber(number);
      return;
    }
    if (numericTarget) {
      ShowDataErrorWindow(FormatDataMessage(MessageCatalog(textIntoNumber), target), location, "");
      return;
    }
    AssignText(target, op, currentText, ExpandTextEscapes(name, eventId, commonEventId, mapId, TextEscapeForm::Plain));
  };
  if (rawData == -3 && rawItem == -3) {
    nameQuery(TypeByName, type, L"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)",
              (word & TypeByName) ? std::string() : db.GetTypeName(ResolveIntArgument(Argument(c, 1))));
    return;
  }
  if (rawItem == -3) {
    nameQuery(DataByName, data, L"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (データ名を%dに)",
              (word & DataByName) ? std::string() : db.GetDataName(type, data, 0));
    return;
  }
  if (rawData == -3) {
    nameQuery(ItemByName, item, L"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (項目名を%dに)",
              (word & ItemByName) ? std::string() : NumberedFieldName(db.GetFieldName(type, item), ResolveIntArgument(Argument(c, 3))));
    return;
  }
  if (rawData == -1 || rawItem == -1) {
    int32_t count = 0;
    bool exists = true;
    if (rawData == -1) {
      count = db.GetDataCount(type);
      exists = count >= 0;
      if (selector == 1 && type >= 1 && type <= 3) count -= 10;
    }
    if (rawItem == -1) {
      exists = type >= 0 && type < static_cast<int32_t>(db.types.size());
      count = db.GetFieldCount(type);
    }
    if (!exists) {
      static const wchar_t* const Names[] = {L"可変DB タイプ%d", L"ｼｽﾃﾑDB タイプ%d", L"ユーザDB タイプ%d"};
      ShowDataErrorWindow(MessageCatalog(L"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
                          FormatDataMessage(MessageCatalog(Names[selector]), type), location);
      return;
    }
    storeNumber(count);
    return;
  }
  if (!DatabaseIndexesValid(type, data, item, false)) return;
  const int32_t cell = CellId(selector, type, data, item);
  if (IsNumericVariableId(cell)) {
    if (!numericTarget) {
      ShowDataErrorWindow(MessageCatalog(L"DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"),
                          FormatDataMessage(MessageCatalog(L"代入先 %d 代入元 %d"), target, cell), location);
      return;
    }
    storeNumber(ResolveIntArgument(cell));
    return;
  }
  if (numericTarget) {
    ShowDataErrorWindow(
        FormatDataMessage(MessageCatalog(L"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (%dを%dに)"), cell, target),
        location, "");
    return;
  }
  AssignText(target, op, currentText, ExpandTextEscapes(ResolveStringArgument(cell), eventId, commonEventId, mapId, TextEscapeForm::Plain));
}

void EventInterpreter::DatabaseFastForm(bool read) {
  VariableStore& store = LiveVariableStore();
  const EventCommand& c = *currentCommand;
  const std::vector<int32_t>& jt = c.jumpTargets;
  const int32_t* dataOperand = c.variableReferences.data();
  const int32_t* variable = dataOperand + BoundOperand::Size;
  const int32_t type = Argument(c, 1), field = Argument(c, 3), op = jt[2];
  const int32_t data = BoundOperand::Read(*this, store, dataOperand);
  if (data < 0) {
    ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"DB操作：データ番号がマイナスです！ => データ %d"), data),
                        FormatErrorLocation(), "");
    return;
  }
  Database* db = DatabaseOfSelector((Argument(c, 4) >> 8) & 0xF);
  if (!db) return;
  int32_t result = 0;
  if (read) {
    // A missing entry reads as the field's default and is not made.
    const int32_t* cell = db->NumberSlot(type, data, field);
    const int32_t source = cell ? *cell : db->FieldDefault(type, field);
    if (DatabaseAssign(op, BoundOperand::Read(*this, store, variable), source, result, DatabaseForm::Precompiled))
      BoundOperand::Write(*this, store, variable, result);
    return;
  }
  // The type grows to hold the entry (a missing type is reported there). The largest data number
  // has no count one above it, and a count beyond memory leaves the type as it was; either way,
  // and whatever the type has become since the precompile, only an entry it has is written.
  if (data < INT32_MAX && db->GetDataCount(type) <= data) {
    try {
      db->SetDataCount(type, data + 1);
    } catch (const std::bad_alloc&) {
    }
  }
  int32_t* cell = db->NumberSlot(type, data, field);
  if (cell && DatabaseAssign(op, *cell, BoundOperand::Read(*this, store, variable), result, DatabaseForm::Precompiled))
    *cell = result;
}
