/*
 * Loads each database from two files under DataFolderName: the ".dat" file with the values first,
 * then the ".project" file with the definitions, whose parsing depends on the text form and
 * DatabaseVersion that the first one set. The variant database can also take its types from a
 * save; they are then fitted to the game's definitions with the layout lists that LoadDatabases
 * recorded. SetupDatabaseAliases indexes the names of whatever is loaded at that moment, so it has
 * to run after loading, and ShiftDatabaseNameIndex then keeps entry numbers in step with
 * insertions and removals.
 */
#include "DatabaseFiles.h"

#include <cstdlib>

#include "DataFileHeader.h"
#include "DataReports.h"
#include "DataWriter.h"
#include "VdSystem.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/shell/GameExit.h"
#include "game/shell/ShellGlobals.h"

std::array<DatabaseNames, 3> DatabaseNameIndex;
std::vector<std::vector<uint8_t>> VariantDbFieldKinds;
std::vector<std::vector<int32_t>> VariantDbFieldDefaults;
std::vector<int32_t> VariantDbLoadedCounts;

namespace {

constexpr uint8_t SavedVariantMarker = 0x6F;
// A type record is at least its first value and its entry count; a definition at least its name,
// its two counts and its memo.
constexpr int64_t MinTypeRecordBytes = 8;
constexpr int64_t MinDefinitionBytes = 16;

// Serves both for the version byte ahead of the type records and for the marker byte that closes
// them.
bool IsDatabaseVersion(uint8_t value) { return value >= 0xC0 && value <= 0xC2; }

// DatabaseSaveSourceFlag for the type records of a save's variant section, down again however the
// section ends.
class SaveSourceScope {
 public:
  SaveSourceScope() { DatabaseSaveSourceFlag = true; }
  // Sets false rather than the earlier value, so one scope must not be opened inside another: the
  // inner one would lower the flag for the rest of the outer one.
  ~SaveSourceScope() { DatabaseSaveSourceFlag = false; }
  SaveSourceScope(const SaveSourceScope&) = delete;
  SaveSourceScope& operator=(const SaveSourceScope&) = delete;
};

// Callers have no failure path after this call and go on as if the file had been read, so it must
// not return.
[[noreturn]] void FailMissingFile(const std::string& path) {
  ShowDataMessageBoxUtf8(
      FormatDataMessage(MessageCatalog(L"データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください"),
                        path.c_str()),
      MessageCatalog(L"読み込みエラー"), 0 /* MB_OK */);
  ExitGame(1);
}

// The 0 lets Database_Load return this call directly as its own failure result.
int ReportDatabaseDamaged(const std::string& base) {
  ShowDataMessageBoxUtf8(
      FormatDataMessage(MessageCatalog(L"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"), base.c_str()),
      "MsgBox", 0 /* MB_OK */);
  return 0;
}

}  // namespace

bool Database::ParseProject(DataReadBuffer& buffer) {
  const int32_t count = buffer.ReadDataInt();
  // A count that the remaining bytes cannot hold is refused before any record is read: 10
  // definitions need at least 160 bytes.
  if (buffer.Overrun() || !buffer.CountFits(count, MinDefinitionBytes)) return false;
  return ReadRecords(schemas, count,
                     [&](DatabaseTypeSchema& schema, int64_t) { return schema.Read(buffer, DatabaseVersion); });
}

bool Database::ReadProjectFile(const std::string& base, DataReadBuffer& buffer) {
  const std::string path = DataFolderName + base + ".project";
  // The ".dat" file read before it says whether its texts are UTF-8.
  const int utf8 = buffer.Utf8();
  if (!buffer.ReadWholeFile(path)) FailMissingFile(path);
  DataBufferRelease release(buffer);
  // Must come after the read and before parsing, because the names and other texts in the
  // definitions are decoded by this setting.
  buffer.SetUtf8(utf8);
  return ParseProject(buffer);
}

// Gives 1 for success, 0 for a missing or unknown version byte and -1 for other damage.
// Database_Load shows the damage message only for -1; on 0 it fails without one.
int Database::ParseValues(DataReadBuffer& buffer, const std::string& path, ChecksumFailure onFailure) {
  const DataFileHeaderLayout& layout = DataFileHeaders::DatabaseValues;
  if (!BeginDataFileBody(buffer, layout, path)) return -1;
  // Set before the version byte is checked, so a file refused there leaves 0xC0 behind and not the
  // version of the database loaded before it.
  DatabaseVersion = 0xC0;
  const uint8_t version = buffer.ReadDataByte();
  if (buffer.Overrun() || !IsDatabaseVersion(version)) return 0;
  DatabaseVersion = version;

  const int32_t count = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(count, MinTypeRecordBytes)) return -1;
  if (!ReadRecords(types, count, [&](DatabaseTypeTable& table, int64_t) { return table.ReadDatabaseTypeValues(buffer); }))
    return -1;
  // The byte after the last type must again lie in 0xC0 to 0xC2. A record that read too many or
  // too few bytes usually shows up here, because the cursor then stands on other data.
  const uint8_t marker = buffer.ReadDataByte();
  if (buffer.Overrun() || !IsDatabaseVersion(marker)) return -1;
  // Comes last, when the body has already been parsed. What a mismatch leads to depends on
  // onFailure; once this call returns, the result is 1.
  CheckDataFileBody(buffer, layout, path, onFailure);
  return 1;
}

int Database::Database_Load(const std::string& base, const std::string&) { return Database_Load(base, SharedDataReadBuffer); }

int Database::Database_Load(const std::string& base, DataReadBuffer& buffer) {
  const std::string path = DataFolderName + base + ".dat";
  if (!buffer.ReadWholeFile(path)) FailMissingFile(path);
  {
    // The inner block ends the release scope before the same buffer takes the project file.
    // ReadProjectFile still asks the buffer for its text form after that.
    DataBufferRelease release(buffer);
    const int values = ParseValues(buffer, path);
    if (values == 0) return 0;
    if (values < 0) return ReportDatabaseDamaged(base);
  }
  if (!ReadProjectFile(base, buffer)) return ReportDatabaseDamaged(base);
  return 1;
}

// The fitting step runs only when the types were read in full, since it compares them with the
// game's definitions.
bool Database::Database_LoadVariantFromSave(DataReadBuffer& save, int formatVersion) {
  return ReadSavedVariantTypes(save, formatVersion) && FitSavedVariantToGame(SharedDataReadBuffer);
}

bool Database::ReadSavedVariantTypes(DataReadBuffer& save, int formatVersion) {
  // Covers the reading of the type records only; the flag is down again before
  // FitSavedVariantToGame resizes anything.
  const SaveSourceScope fromSave;
  save.ReadDataByte();  // marker
  const int32_t count = save.ReadDataInt();
  if (save.Overrun()) return false;
  // A count the section cannot fill makes the save damaged, as a section that ran out does.
  if (!save.CountFits(count, MinTypeRecordBytes)) {
    save.MarkOverrun();
    return false;
  }
  return ReadRecords(types, count, [&](DatabaseTypeTable& table, int64_t) { return table.ReadDatabaseTypeValues(save, formatVersion); });
}

// A save carries only the type records, so the definitions come from the game's own project file.
// The types read from the save stay in place and are only extended.
bool Database::FitSavedVariantToGame(DataReadBuffer& fileBuffer) {
  const std::string base = "BasicData/CDataBase";
  if (!ReadProjectFile(base, fileBuffer)) {
    ReportDatabaseDamaged(base);
    return false;
  }
  // A save made before the game gained types or fields takes them with their defaults; fields the
  // game has since removed stay in the save's data.
  if (!types.empty()) {
    for (auto t = static_cast<int32_t>(types.size()); t < static_cast<int32_t>(schemas.size()); ++t) {
      // The table has to exist before its data count can be set by number. With 10 types in the
      // save and 12 definitions, types 10 and 11 are added with one entry each.
      types.emplace_back();
      Database_SetDataCount(t, 1);
    }
  }
  for (size_t t = 0; t < schemas.size() && t < types.size() && t < VariantDbFieldKinds.size(); ++t) {
    const std::vector<uint8_t>& kinds = VariantDbFieldKinds[t];
    // Only a type with too few fields is changed. If the game has 7 fields, a saved type with 5 is
    // widened to 7, while one with 9 keeps all 9.
    if (types[t].valueCodes.size() < kinds.size()) {
      const std::vector<int32_t> none;
      Database_SetFieldLayout(static_cast<int32_t>(t), kinds, static_cast<int32_t>(kinds.size()),
                     t < VariantDbFieldDefaults.size() ? VariantDbFieldDefaults[t] : none);
    }
  }
  return true;
}

// Writes the marker, the type count and the type records, the order in which ReadSavedVariantTypes
// takes them. Any change here needs the same change there.
void Database::SaveVariant(std::vector<uint8_t>& out) const {
  AppendDataByte(out, SavedVariantMarker);
  AppendDataInt(out, static_cast<int32_t>(types.size()));
  const SaveSourceScope toSave;
  for (const DatabaseTypeTable& table : types) table.WriteDatabaseTypeValues(out);
}

void LoadDatabases(bool systemAndUserOnly) {
  SystemDB = Database(SystemDatabaseKind);
  SystemDB.Database_Load("BasicData/SysDataBase");
  UserDB = Database(UserDatabaseKind);
  UserDB.Database_Load("BasicData/DataBase");
  // Room for the sounds that scripts register at run time; an empty type counts as -1 and ends with 9.
  for (int32_t type = 1; type <= 3; ++type) SystemDB.Database_SetDataCount(type, SystemDB.Database_GetDataCount(type) + 10);
  if (systemAndUserOnly) return;

  VariantDB = Database(VariantDatabaseKind);
  VariantDB.Database_Load("BasicData/CDataBase");
  // The lists describe the variant database as the game files define it, before a save can replace
  // its types. They are emptied first because the loop appends, and index t must keep meaning type
  // t.
  VariantDbFieldKinds.clear();
  VariantDbFieldDefaults.clear();
  VariantDbLoadedCounts.clear();
  for (size_t t = 0; t < VariantDB.types.size(); ++t) {
    const DatabaseTypeTable& table = VariantDB.types[t];
    // Null when there are fewer definitions than types; the defaults of such a type are then all
    // 0.
    const DatabaseTypeSchema* schema = t < VariantDB.schemas.size() ? &VariantDB.schemas[t] : nullptr;
    std::vector<uint8_t> kinds;
    std::vector<int32_t> defaults;
    for (size_t f = 0; f < table.valueCodes.size(); ++f) {
      // The kind is the thousands part of the value code: 2003 / 1000 gives 2, and the remainder
      // is dropped.
      kinds.push_back(static_cast<uint8_t>(table.valueCodes[f] / 1000));
      defaults.push_back(schema && f < schema->fieldDefaults.size() ? schema->fieldDefaults[f] : 0);
    }
    VariantDbFieldKinds.push_back(std::move(kinds));
    VariantDbFieldDefaults.push_back(std::move(defaults));
    VariantDbLoadedCounts.push_back(VariantDB.Database_GetDataCount(static_cast<int32_t>(t)));
  }
}

void LinkDatabases() {
  for (Database* database : {&UserDB, &SystemDB, &VariantDB}) {
    database->systemLink = &SystemDB;
    database->userLink = &UserDB;
    database->variantLink = &VariantDB;
  }
}

void SetupDatabaseAliases() {
  LinkDatabases();
  // Must follow the order of DatabaseNameSlot, because the position here becomes the slot in
  // DatabaseNameIndex.
  const Database* bySlot[3] = {&VariantDB, &SystemDB, &UserDB};
  const DataNamingSources sources({&VariantDB, &SystemDB, &UserDB});
  for (size_t slot = 0; slot < DatabaseNameIndex.size(); ++slot) {
    const Database& database = *bySlot[slot];
    DatabaseNames& names = DatabaseNameIndex[slot];
    const size_t typeCount = database.types.size();
    names.types.clear();
    // Assigning fresh maps also drops the names of an earlier build, so no stale name survives a
    // reload.
    names.data.assign(typeCount, {});
    names.fields.assign(typeCount, {});
    // Walking down leaves every shared name with its lowest number.
    for (auto t = static_cast<int32_t>(typeCount) - 1; t >= 0; --t) {
      // Assignment overwrites: if types 2 and 5 share a name, 5 is stored first and then replaced
      // by 2. Inserting only when absent would keep the 5.
      names.types[database.Database_GetTypeName(t)] = t;
      auto& dataNames = names.data[static_cast<size_t>(t)];
      for (int32_t d = database.Database_GetDataCount(t) - 1; d >= 0; --d) dataNames[database.GetDataName(t, d, 0, sources)] = d;
      auto& fieldNames = names.fields[static_cast<size_t>(t)];
      for (int32_t f = database.Database_GetFieldCount(t) - 1; f >= 0; --f) fieldNames[database.Database_GetFieldName(t, f)] = f;
    }
  }
}

// Renumbers the names already in the table and adds none; names of inserted entries come in with
// the next SetupDatabaseAliases. An unknown slot or type, or a delta of 0, changes nothing.
void ShiftDatabaseNameIndex(int slot, int32_t type, int32_t position, int32_t delta) {
  if (slot < 0 || slot >= static_cast<int>(DatabaseNameIndex.size()) || delta == 0) return;
  DatabaseNames& names = DatabaseNameIndex[static_cast<size_t>(slot)];
  if (type < 0 || type >= static_cast<int32_t>(names.data.size())) return;
  for (auto& [name, index] : names.data[static_cast<size_t>(type)]) {
    if (index < position) continue;
    if (delta > 0) {
      // Inserting 2 entries at position 4 turns index 4 into 6, while index 3 was passed over
      // above.
      index += delta;
    } else if (int64_t{index} < int64_t{position} - delta) {
      // The name stays in the table but stands for no entry. Removing 2 entries at position 4
      // gives a limit of 4 + 2 = 6, so indexes 4 and 5 end here. The comparison is done in 64 bits
      // so that the limit cannot overflow.
      index = -1;
    } else {
      // Entries behind the removed ones move down: in the same example index 6 becomes 4.
      index += delta;
    }
  }
}
