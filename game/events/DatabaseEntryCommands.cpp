// The commands that change a database type's entries as a block: CSV exchange (251) and the
// insert, remove and copy of Variant DB entries (252).
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "EventFilePaths.h"
#include "EventInterpreter.h"
#include "game/display/TextEscape.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/VariableStore.h"
#include "game/shell/ControlText.h"
#include "game/events/CommandArgument.h"

namespace {

}  // namespace

bool EventInterpreter::ResolveEntryCommandTarget(int32_t selector, int32_t& type, int32_t& data) {
  int32_t item = 0;
  if (!ResolveDatabaseNames(selector, type, data, item)) return false;
  return DatabaseIndexesValid(type, data, 0, false);
}

void EventInterpreter::DatabaseCsvCommand() {
  const EventCommand& c = *currentCommand;
  const int32_t word = Argument(c, 4);
  const int32_t selector = (word >> 8) & 0xF, direction = (word >> 12) & 0xF;
  int32_t type = ResolveIntArgument(Argument(c, 1)), data = ResolveIntArgument(Argument(c, 2));
  Database* db = DatabaseOfSelector(selector);
  if (!db) {
    ShowDataErrorWindow(MessageCatalog(L"DB操作：CSV読み書き　データベース指定がおかしいです"), FormatErrorLocation(), "");
    return;
  }
  if (!ResolveEntryCommandTarget(selector, type, data)) return;
  int32_t count = ResolveIntArgument(Argument(c, 5));
  if (count <= 0) return;
  const std::string name = ControlCodesToEscapes(ExpandTextEscapes(
      c.textArguments.empty() ? std::string() : c.textArguments[0], eventId, commonEventId, mapId, TextEscapeForm::Plain));
  if (!IsEventPathSafe(name)) {
    ShowDataErrorWindow(OutsideFolderMessage(), name, FormatErrorLocation());
    return;
  }
  const int32_t entries = db->GetDataCount(type);
  if (direction == 0) {
    // The type grows to hold the rows the file supplies. A Variant DB type grows only as far as a
    // cell ID reaches, so its save is never made huge; any other stops where the count would wrap,
    // and a growth beyond memory leaves the type as it was (rows then fill only the entries it has).
    const int64_t end = selector == 0 ? int64_t{std::max(entries, MaxDataEntries)} : int64_t{INT32_MAX};
    count = static_cast<int32_t>(std::min<int64_t>(count, end - data));
    if (count <= 0) return;
    if (int64_t{data} + count >= entries) {
      const int32_t supplied = db->Database_ImportCsv(name, type, data, count, false);
      try {
        if (int64_t{data} + supplied >= entries) db->SetDataCount(type, data + supplied);
      } catch (const std::bad_alloc&) {
      }
    }
    db->Database_ImportCsv(name, type, data, count, true);
  } else if (direction == 1) {
    // An export never replaces the player's program or libraries, nor a data file the game has:
    // a new file anywhere in the game folder is written.
    if (TouchesGameFiles(name)) {
      ShowDataErrorWindow(OutsideFolderMessage(), name, FormatErrorLocation());
      return;
    }
    if (count >= int64_t{entries} - data) count = entries - data;
    MakeFolders(name, EventGameFolder());
    db->Database_ExportCsv(name, type, data, count);
  }
}

void EventInterpreter::DatabaseEntryCommand() {
  const EventCommand& c = *currentCommand;
  const int32_t word = Argument(c, 4);
  int32_t type = ResolveIntArgument(Argument(c, 1)), data = ResolveIntArgument(Argument(c, 2));
  if (((word >> 8) & 0xF) != 0) {
    ShowDataErrorWindow(MessageCatalog(L"DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"),
                        FormatErrorLocation(), "");
    return;
  }
  if (!ResolveEntryCommandTarget(0, type, data)) return;
  int32_t n = ResolveIntArgument(Argument(c, 5));
  const int32_t entries = VariantDB.GetDataCount(type);
  switch ((word >> 12) & 0xF) {
    case 0: {
      if (n <= 0) return;
      if (n >= MaxDataEntries - entries) n = MaxDataEntries - entries;
      const int32_t before = std::max(entries, 0);
      InsertVariantDbEntries(type, data, n);
      if (VariantDB.GetDataCount(type) > before) ShiftDatabaseNameIndex(VariantNameSlot, type, data, n);
      return;
    }
    case 1: {
      if (n <= 0) return;
      if (n >= int64_t{entries} - data) n = entries - data;
      if (n < 0 || entries <= 0 || data >= entries) return;
      DatabaseTypeTable& table = VariantDB.types[static_cast<size_t>(type)];
      table.entries.erase(table.entries.begin() + data, table.entries.begin() + data + n);
      if (static_cast<size_t>(type) < VariantDB.schemas.size()) {
        std::vector<std::string>& names = VariantDB.schemas[static_cast<size_t>(type)].dataNames;
        if (static_cast<size_t>(data) < names.size())
          names.erase(names.begin() + data, names.begin() + std::min<size_t>(names.size(), static_cast<size_t>(data + n)));
      }
      ShiftDatabaseNameIndex(VariantNameSlot, type, data, -n);
      return;
    }
    case 2: {
      const int32_t source = std::max(n, 0);
      const bool typeExists = type < static_cast<int32_t>(VariantDB.types.size());
      if (!typeExists || data > MaxDataEntries - 1 || source >= entries) {
        ShowDataErrorWindow(MessageCatalog(L"「このイベント」のID番号のイベントが見つかりません。"), FormatErrorLocation(), "");
        return;
      }
      if (data >= entries) VariantDB.SetDataCount(type, data + 1);
      std::vector<DatabaseEntry>& list = VariantDB.types[static_cast<size_t>(type)].entries;
      list[static_cast<size_t>(data)].Assign(list[static_cast<size_t>(source)]);
      return;
    }
    default: return;
  }
}
