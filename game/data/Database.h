// The three databases of typed records: types hold data entries, entries hold one value per field.
#pragma once
#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DataFileHeader.h"
#include "DataReadBuffer.h"

struct DatabaseEntry;
// Takes over the source's numbers and texts, leaving it empty.
void DatabaseEntry_MoveAssign(DatabaseEntry& target, DatabaseEntry& source);

struct DatabaseEntry {
  DatabaseEntry() = default;
  DatabaseEntry(std::vector<int32_t> numberSlots, std::vector<std::string> textSlots)
      : numbers(std::move(numberSlots)), texts(std::move(textSlots)) {}
  DatabaseEntry(const DatabaseEntry&) = default;
  DatabaseEntry(DatabaseEntry&&) noexcept = default;
  DatabaseEntry& operator=(const DatabaseEntry& other) {
    DatabaseEntry_Assign(other);
    return *this;
  }
  DatabaseEntry& operator=(DatabaseEntry&& other) noexcept {
    DatabaseEntry_MoveAssign(*this, other);
    return *this;
  }

  std::vector<int32_t> numbers;                 // the number slots
  std::vector<std::string> texts{std::string()};  // the text slots

  void DatabaseEntry_Assign(const DatabaseEntry& other);
  void Assign(const DatabaseEntry& other) { DatabaseEntry_Assign(other); }
};

// The most data entries a type holds: a cell ID names the data 0 to 9,999 of its type.
inline constexpr int32_t MaxDataEntries = 10000;

// A value code 1000 + n names number slot n, 2000 + n text slot n.
inline bool IsNumberCode(int32_t code) { return code >= 1000 && code <= 1999; }
inline bool IsTextCode(int32_t code) { return code >= 2000 && code <= 2999; }

class DatabaseTypeTable {
 public:
  std::vector<int32_t> valueCodes{2000};  // one per field, in field order
  std::vector<DatabaseEntry> entries{DatabaseEntry()};
  int32_t namingMode = 0;

  int32_t NumberCodeCount() const;
  int32_t TextCodeCount() const;

  // Reads one record (the same layout in ".dat" files and saves). False, with the buffer marked
  // overrun, when the buffer ran out, a count cannot be filled by the bytes left, or entries that
  // take no bytes are more than memory can hold. While DatabaseSaveSourceFlag is set the record comes
  // from a save of format savedFormat, and its texts are taken as that save stores them: from the
  // game's code page with their control sequences whole when the save is not UTF-8, and with the
  // control codes of saves older than format 125 renewed.
  bool ReadDatabaseTypeValues(DataReadBuffer& buffer, int savedFormat = 0);
  // Appends the record in its saved form: with the naming mode, every entry written in full.
  void WriteDatabaseTypeValues(std::vector<uint8_t>& out) const;
};

struct DatabaseTypeSchema {
  std::string name;
  std::string memo;
  std::vector<std::string> dataNames{std::string()};
  std::vector<std::string> fieldNames{std::string()};
  std::array<uint8_t, 100> fieldSettingBytes{};
  std::vector<std::string> fieldTexts{std::string()};
  std::vector<std::vector<std::string>> fieldTextLists{{}};
  std::vector<std::vector<int32_t>> fieldNumberLists{{}};
  std::vector<int32_t> fieldDefaults{0};

  // Reads one definition of a ".project" file; the version of its ".dat" file decides the layout.
  bool Read(DataReadBuffer& buffer, int databaseVersion);
};

class Database;
// Copies the kind and links and takes over the type tables and schemas, leaving the source empty;
// a database assigned to itself stays as it is.
void Database_MoveAssign(Database& target, Database& source);

enum DatabaseKind : int { UserDatabaseKind = 0, VariantDatabaseKind = 1, SystemDatabaseKind = 2 };

class Database {
 public:
  // A fresh variant database. Making any database puts DatabaseVersion back to 0xC1.
  Database();
  explicit Database(int kind);
  Database(const Database& other);
  Database& operator=(const Database& other) = default;
  // Takes over the other's tables, leaving it empty.
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;

  int kind = VariantDatabaseKind;
  // Set on all three databases after loading; only the naming modes that name other databases follow them.
  Database* systemLink = nullptr;
  Database* userLink = nullptr;
  Database* variantLink = nullptr;
  std::vector<DatabaseTypeTable> types;      // from the ".dat" file
  std::vector<DatabaseTypeSchema> schemas;   // from the ".project" file

  // The name used in messages.
  std::string DisplayName() const;

  // Reads of a cell; a missing type, entry or field is reported and sets DbReadErrorFlag.
  int32_t Database_ReadInt(int32_t type, int32_t data, int32_t field) const;
  std::string Database_ReadString(int32_t type, int32_t data, int32_t field, std::string* copyTo = nullptr) const;
  int32_t ReadInt(int32_t type, int32_t data, int32_t field) const { return Database_ReadInt(type, data, field); }
  std::string ReadString(int32_t type, int32_t data, int32_t field, std::string* copyTo = nullptr) const {
    return Database_ReadString(type, data, field, copyTo);
  }
  // True when a text field was written; silent otherwise.
  bool Database_WriteString(int32_t type, int32_t data, int32_t field, const std::string& text);
  bool WriteString(int32_t type, int32_t data, int32_t field, const std::string& text) {
    return Database_WriteString(type, data, field, text);
  }
  // The number slot of a cell, or none.
  int32_t* Database_NumberSlot(int32_t type, int32_t data, int32_t field);
  int32_t* NumberSlot(int32_t type, int32_t data, int32_t field) { return Database_NumberSlot(type, data, field); }
  // A field's default number in the type's definition; 0 when there is none.
  int32_t FieldDefault(int32_t type, int32_t field) const;

  // -1 when the type does not exist or has no entries.
  int32_t Database_GetDataCount(int32_t type) const;
  int32_t Database_GetFieldCount(int32_t type) const;
  int32_t GetDataCount(int32_t type) const { return Database_GetDataCount(type); }
  int32_t GetFieldCount(int32_t type) const { return Database_GetFieldCount(type); }
  void Database_SetDataCount(int32_t type, int32_t count);
  void SetDataCount(int32_t type, int32_t count) { Database_SetDataCount(type, count); }
  // Gives a type the field kinds (1 number, 2 text) of a newer definition; new fields get the defaults.
  void Database_SetFieldLayout(int32_t type, const std::vector<uint8_t>& kinds, int32_t count, const std::vector<int32_t>& defaults);
  void SetFieldLayout(int32_t type, const std::vector<uint8_t>& kinds, int32_t count, const std::vector<int32_t>& defaults) {
    Database_SetFieldLayout(type, kinds, count, defaults);
  }

  std::string Database_GetTypeName(int32_t type) const;
  std::string Database_GetDataName(int32_t type, int32_t data, int depth = 0) const;
  std::string GetTypeName(int32_t type) const { return Database_GetTypeName(type); }
  std::string GetDataName(int32_t type, int32_t data, int depth = 0) const { return Database_GetDataName(type, data, depth); }
  // For each type, the nearest earlier type whose naming mode is not 2 (-1 none): where a type in
  // naming mode 2 takes its names from. Built once, it spares a walk back per name.
  std::vector<int32_t> NamingSources() const;
  // GetDataName with the naming sources of the databases it may reach already at hand.
  std::string GetDataName(int32_t type, int32_t data, int depth, const class DataNamingSources& sources) const;
  std::string Database_GetFieldName(int32_t type, int32_t field) const;
  std::string GetFieldName(int32_t type, int32_t field) const { return Database_GetFieldName(type, field); }

  // The initialise and insert forms of the database command (the game uses them on the Variant DB).
  void ResetEntry(int32_t type, int32_t data);
  void InsertEntries(int32_t type, int32_t position, int32_t count);

  // Reads base + ".dat" and base + ".project" under DataFolderName. 1 loaded; 0 not loaded (an
  // unrecognised version, or a damaged file after a message). A missing file ends the program. The
  // second text is not used.
  int Database_Load(const std::string& base, const std::string& unused = {});
  int Database_Load(const std::string& base, DataReadBuffer& buffer);
  // Reads the ".project" file of a base into the schemas; a missing file ends the program.
  bool ReadProjectFile(const std::string& base, DataReadBuffer& buffer);
  // The parses once a file is in the buffer: the ".dat" values (1 read; 0 for an unrecognised
  // version; -1 damaged, not reported here) and the ".project" definitions.
  int ParseValues(DataReadBuffer& buffer, const std::string& path, ChecksumFailure onFailure = ChecksumFailure::EndProgram);
  bool ParseProject(DataReadBuffer& buffer);

  // Restores the saved variant database from a save (of that format version) at the cursor, then
  // fits it to the game's type definitions. False when the section runs out.
  bool Database_LoadVariantFromSave(DataReadBuffer& save, int formatVersion);
  // The two halves: the saved types, as they stand; then the definitions of "BasicData/CDataBase"
  // read again, with the types and fields the game has gained since the save (as the loaded
  // Variant DB's layout lists give them) added with their defaults.
  bool ReadSavedVariantTypes(DataReadBuffer& save, int formatVersion);
  bool FitSavedVariantToGame(DataReadBuffer& fileBuffer);
  // Appends the saved form: the marker, the type count and every type.
  void SaveVariant(std::vector<uint8_t>& out) const;

  // A run of entries of one type as CSV text and back (UTF-8 with a byte-order mark, a header row
  // of the field names, one row per entry, numbers plain and texts in quotes, every row ending with
  // a comma before CR LF). The text of entries first ... first + count - 1; entries the type lacks
  // are read through the database's own range errors and give their fallback values.
  std::string BuildDatabaseCsv(int32_t type, int32_t first, int32_t count) const;
  // Writes that text to the file, replacing it; only a file inside the game folder is written. A
  // file that cannot be made or written is passed over in silence (the game goes on without it),
  // and an old file of that name then stays as it was.
  void Database_ExportCsv(const std::string& path, int32_t type, int32_t first, int32_t count) const;
  // The number of data rows the text holds; parsing stops once count rows are done (a count of 0
  // or less never stops it), and a last row without a line end counts too. With apply the rows are
  // stored into entries first, first + 1, ... as far as those exist; without it nothing changes.
  // Files without the byte-order mark are UTF-8 when their bytes are, else in the game's code
  // page; quoted fields may hold commas, line breaks and doubled quotes, and the game's internal
  // control sequences inside texts are kept whole.
  int32_t ParseDatabaseCsv(std::string_view text, int32_t type, int32_t first, int32_t count, bool apply);
  // The same for a file; 0 after a report when the file is missing.
  int32_t Database_ImportCsv(const std::string& path, int32_t type, int32_t first, int32_t count, bool apply);

 private:
  const DatabaseTypeSchema* Schema(int32_t type) const;
  DatabaseTypeSchema* Schema(int32_t type);
  void GiveDefaults(int32_t type, DatabaseEntry& entry) const;
};

// The naming sources of a few databases, built once for a run of many name look-ups.
class DataNamingSources {
 public:
  DataNamingSources() = default;
  explicit DataNamingSources(std::vector<const Database*> databases);
  // Those of a database, or null when they were not built for it.
  const std::vector<int32_t>* Of(const Database* database) const;

 private:
  std::vector<std::pair<const Database*, std::vector<int32_t>>> sources_;
};

// The three databases.
extern Database UserDB;
extern Database VariantDB;
extern Database SystemDB;

// The database an event command's selector names: 0 the Variant DB, 1 the System DB, 2 the User
// DB; null for any other selector.
Database* DatabaseOfSelector(int32_t selector);

// Set to 1 when a read met a missing type, entry or field; the interpreter clears it.
extern int DbReadErrorFlag;
// The version of the last ".dat" file read (0xC1 since a database was last made).
extern int DatabaseVersion;
// Set while the variant database's section of a save is written or read: type-table records then
// come from the save. Making any database clears it.
extern bool DatabaseSaveSourceFlag;

void ResetVariantDbEntry(int32_t type, int32_t data);
void InsertVariantDbEntries(int32_t type, int32_t position, int32_t count);
