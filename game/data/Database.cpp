/*
 * Stores typed tables of numbers and texts, reads and writes them in their file form, and answers
 * lookups by type, data and field number. A field's value code links the three: codes from 1000
 * name a slot in an entry's numbers, codes from 2000 one in its texts, so entries must stay sized
 * to the codes whenever a layout or count changes. Names, defaults and other descriptions live in
 * a parallel list of schemas, which may be shorter than the list of types. Data names can be
 * borrowed from earlier types or linked databases, which GetDataName follows recursively.
 */
#include "Database.h"

#include <algorithm>
#include <new>

#include "DataReports.h"
#include "DataWriter.h"
#include "game/catalogue/MessageCatalog.h"
#include "VariableStoreSave.h"

Database UserDB(UserDatabaseKind);
Database VariantDB(VariantDatabaseKind);
Database SystemDB(SystemDatabaseKind);
// Set to 1 by Database_ReadInt and Database_ReadString when a type, data or field number is out of
// range. Neither puts it back to 0, so it tells about a single read only if it was cleared before
// that read.
int DbReadErrorFlag = 0;
int DatabaseVersion = 0xC1;
// While true, ReadDatabaseTypeValues takes entry texts in the form of a save, through
// ReadSavedEntryText, instead of through ReadDataText.
bool DatabaseSaveSourceFlag = false;

namespace {

// Depth at which a chain of naming modes is taken for a loop.
constexpr int MaxNameDepth = 51;

std::string NoData() { return MessageCatalog(L"×NoData"); }

int32_t CountCodes(const std::vector<int32_t>& codes, bool (*test)(int32_t)) {
  return static_cast<int32_t>(std::count_if(codes.begin(), codes.end(), test));
}

// The entry a type, data and field number name, with the field's value code; null when any of the
// three is out of range.
DatabaseEntry* FieldEntry(std::vector<DatabaseTypeTable>& types, int32_t type, int32_t data, int32_t field,
                          int32_t& code) {
  if (type < 0 || type >= static_cast<int32_t>(types.size())) return nullptr;
  DatabaseTypeTable& table = types[static_cast<size_t>(type)];
  if (data < 0 || data >= static_cast<int32_t>(table.entries.size())) return nullptr;
  if (field < 0 || field >= static_cast<int32_t>(table.valueCodes.size())) return nullptr;
  code = table.valueCodes[static_cast<size_t>(field)];
  return &table.entries[static_cast<size_t>(data)];
}

std::string ReadSavedEntryText(DataReadBuffer& save, int formatVersion) {
  // The bytes are taken unconverted, because their encoding depends on the save's UTF-8 flag and
  // format version, which SavedTextToUtf8 is given. An overrun yields an empty text, and the
  // caller sees the flag on the buffer.
  const int32_t length = save.ReadDataInt();
  if (save.Overrun()) return {};
  std::string text = save.ReadDataRawText(length);
  return save.Overrun() ? std::string() : SavedTextToUtf8(std::move(text), save.Utf8() != 0, formatVersion);
}

}  // namespace

void DatabaseEntry::DatabaseEntry_Assign(const DatabaseEntry& other) {
  if (this == &other) return;
  numbers = other.numbers;
  texts = other.texts;
}

// Clears the source explicitly, since a moved-from vector is only promised to be valid, not empty.
// Without the identity test, moving an entry onto itself would end by clearing its values.
void DatabaseEntry_MoveAssign(DatabaseEntry& target, DatabaseEntry& source) {
  if (&target == &source) return;
  target.numbers = std::move(source.numbers);
  target.texts = std::move(source.texts);
  source.numbers.clear();
  source.texts.clear();
}

int32_t DatabaseTypeTable::NumberCodeCount() const { return CountCodes(valueCodes, IsNumberCode); }

int32_t DatabaseTypeTable::TextCodeCount() const { return CountCodes(valueCodes, IsTextCode); }

// Reads the codes first, because their kinds decide how many numbers and texts an entry holds;
// entries carry no counts of their own. False means the data ran out or a count was refused, and
// the table may then be partly filled, so the caller must not go on using it as loaded.
bool DatabaseTypeTable::ReadDatabaseTypeValues(DataReadBuffer& buffer, int savedFormat) {
  // A count the rest of the data cannot fill ends the record as data that ran out would: a save's
  // reader then rejects the save instead of reading on from inside the record.
  auto refuse = [&buffer] {
    buffer.MarkOverrun();
    return false;
  };
  int32_t fieldCount = buffer.ReadDataInt();
  // A negative first value is a marker, not a count. The values -2, 10003, 4 give naming mode
  // 10003 and four fields; -1, 4 gives four fields and leaves the naming mode as it was; a plain 4
  // is the count itself.
  if (fieldCount < 0) {
    if (fieldCount <= -2) namingMode = buffer.ReadDataInt();
    fieldCount = buffer.ReadDataInt();
  }
  if (buffer.Overrun()) return false;
  // Each code takes 4 bytes. A count that is still negative after the marker is refused here as
  // well, before it can reach resize as a huge unsigned number.
  if (!buffer.CountFits(fieldCount, 4)) return refuse();
  valueCodes.resize(static_cast<size_t>(fieldCount));
  for (int32_t& code : valueCodes) code = buffer.ReadDataInt();
  const int32_t numberCount = NumberCodeCount();
  const int32_t textCount = TextCodeCount();

  const int32_t entryCount = buffer.ReadDataInt();
  if (buffer.Overrun()) return false;
  if (numberCount == 0 && textCount == 0) {
    // Entries without numbers or texts take no bytes: any count of them is in the data, and only
    // memory that cannot be had refuses it.
    if (!MemoryCanHold(entryCount, sizeof(DatabaseEntry))) return refuse();
    // The memory test above is only a forecast, so the allocation can still fail. Swapping with an
    // empty vector then leaves no entries and gives their storage back.
    try {
      entries.assign(static_cast<size_t>(entryCount), DatabaseEntry({}, {}));
    } catch (const std::bad_alloc&) {
      std::vector<DatabaseEntry>().swap(entries);
      return refuse();
    }
    return true;
  }
  // The smallest possible entry has 4 bytes per number and a 4-byte length per text. With two
  // numbers and one text that is 12 bytes, so a count of 100 needs at least 1200 bytes left.
  if (!buffer.CountFits(entryCount, int64_t{numberCount} * 4 + int64_t{textCount} * 4)) return refuse();
  const bool read = ReadRecords(entries, entryCount, [&](DatabaseEntry& entry, int64_t) {
    entry.numbers.resize(static_cast<size_t>(numberCount));
    // Replaced rather than resized: an entry without texts keeps no room for one.
    entry.texts = std::vector<std::string>(static_cast<size_t>(textCount));
    for (int32_t& number : entry.numbers) number = buffer.ReadDataInt();
    for (std::string& text : entry.texts) text = DatabaseSaveSourceFlag ? ReadSavedEntryText(buffer, savedFormat) : buffer.ReadDataText();
    return !buffer.Overrun();
  });
  return read && !buffer.Overrun();
}

// Writes the form ReadDatabaseTypeValues accepts, starting with the marker -2 so that the naming
// mode is read back. Values per entry are counted from the codes, not from the entry, because the
// reader works out the entry's length from the codes alone.
void DatabaseTypeTable::WriteDatabaseTypeValues(std::vector<uint8_t>& out) const {
  AppendDataInt(out, -2);
  AppendDataInt(out, namingMode);
  AppendDataInt(out, static_cast<int32_t>(valueCodes.size()));
  for (int32_t code : valueCodes) AppendDataInt(out, code);
  const auto numberCount = static_cast<size_t>(NumberCodeCount());
  const auto textCount = static_cast<size_t>(TextCodeCount());
  AppendDataInt(out, static_cast<int32_t>(entries.size()));
  // An entry short of slots is written padded with zeros and empty texts.
  for (const DatabaseEntry& entry : entries) {
    for (size_t i = 0; i < numberCount; ++i) AppendDataInt(out, i < entry.numbers.size() ? entry.numbers[i] : 0);
    for (size_t i = 0; i < textCount; ++i) AppendDataText(out, i < entry.texts.size() ? entry.texts[i] : std::string());
  }
}

// Reads the type's descriptions in their fixed order; a false return leaves the fields read so far
// changed. Version 0xC0 ends after the memo, so the per-field lists then keep whatever they held
// before.
bool DatabaseTypeSchema::Read(DataReadBuffer& buffer, int databaseVersion) {
  auto readTexts = [&buffer](std::vector<std::string>& list, bool growOnly) {
    const int32_t count = buffer.ReadDataInt();
    // A text takes at least the 4 bytes of its length, which bounds the count before the list is
    // sized. With growOnly a longer list keeps its tail: five elements and a count of 3 leave the
    // last two untouched.
    if (buffer.Overrun() || !buffer.CountFits(count, 4)) return false;
    if (!growOnly || static_cast<int64_t>(list.size()) < count) list.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) list[static_cast<size_t>(i)] = buffer.ReadDataText();
    return !buffer.Overrun();
  };

  name = buffer.ReadDataText();
  if (!readTexts(fieldNames, false) || !readTexts(dataNames, false)) return false;
  memo = buffer.ReadDataText();
  if (buffer.Overrun()) return false;
  if (databaseVersion == 0xC0) return true;

  // The per-field lists are first fitted to the field names. The counts that follow are stored
  // separately and may differ, so from here on they can lengthen a list but do not shorten it
  // below the field count.
  const auto fieldCount = fieldNames.size();
  fieldTextLists.resize(fieldCount);
  fieldNumberLists.resize(fieldCount);
  fieldTexts.resize(fieldCount);
  fieldDefaults.resize(fieldCount);

  const int32_t settingCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(settingCount, 1)) return false;
  for (int32_t i = 0; i < settingCount; ++i) {
    const uint8_t byte = buffer.ReadDataByte();
    // Settings beyond the array's size are read and dropped, since the cursor must pass them to
    // reach the texts that follow.
    if (i < static_cast<int32_t>(fieldSettingBytes.size())) fieldSettingBytes[static_cast<size_t>(i)] = byte;
  }
  if (!readTexts(fieldTexts, true)) return false;

  const int32_t textListCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(textListCount, 4)) return false;
  if (static_cast<int64_t>(fieldTextLists.size()) < textListCount) fieldTextLists.resize(static_cast<size_t>(textListCount));
  for (int32_t i = 0; i < textListCount; ++i)
    if (!readTexts(fieldTextLists[static_cast<size_t>(i)], false)) return false;

  const int32_t numberListCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(numberListCount, 4)) return false;
  if (static_cast<int64_t>(fieldNumberLists.size()) < numberListCount) fieldNumberLists.resize(static_cast<size_t>(numberListCount));
  for (int32_t i = 0; i < numberListCount; ++i) {
    const int32_t count = buffer.ReadDataInt();
    if (buffer.Overrun() || !buffer.CountFits(count, 4)) return false;
    std::vector<int32_t>& list = fieldNumberLists[static_cast<size_t>(i)];
    list.resize(static_cast<size_t>(count));
    for (int32_t& number : list) number = buffer.ReadDataInt();
  }

  const int32_t defaultCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(defaultCount, 4)) return false;
  if (static_cast<int64_t>(fieldDefaults.size()) < defaultCount) fieldDefaults.resize(static_cast<size_t>(defaultCount));
  for (int32_t i = 0; i < defaultCount; ++i) fieldDefaults[static_cast<size_t>(i)] = buffer.ReadDataInt();
  return !buffer.Overrun();
}

// Constructing a Database, also by copy or move, puts the two globals back to 0xC1 and false. Code
// that sets them for a load must do so after the last construction, or the load would run with the
// reset values.
Database::Database() {
  DatabaseVersion = 0xC1;
  DatabaseSaveSourceFlag = false;
}

Database::Database(int kind) : kind(kind) {
  DatabaseVersion = 0xC1;
  DatabaseSaveSourceFlag = false;
}

Database::Database(const Database& other)
    : kind(other.kind),
      systemLink(other.systemLink),
      userLink(other.userLink),
      variantLink(other.variantLink),
      types(other.types),
      schemas(other.schemas) {
  DatabaseVersion = 0xC1;
  DatabaseSaveSourceFlag = false;
}

Database::Database(Database&& other) noexcept {
  DatabaseVersion = 0xC1;
  DatabaseSaveSourceFlag = false;
  *this = std::move(other);
}

Database& Database::operator=(Database&& other) noexcept {
  Database_MoveAssign(*this, other);
  return *this;
}

// Hands over the tables and schemas and leaves the source without any, though with its kind and
// links. Links are copied as plain pointers: the databases they point to are not owned and must
// outlive their use here.
void Database_MoveAssign(Database& target, Database& source) {
  if (&target == &source) return;
  target.kind = source.kind;
  target.systemLink = source.systemLink;
  target.userLink = source.userLink;
  target.variantLink = source.variantLink;
  target.types = std::move(source.types);
  target.schemas = std::move(source.schemas);
  source.types.clear();
  source.schemas.clear();
}

std::string Database::DisplayName() const {
  switch (kind) {
    case UserDatabaseKind: return MessageCatalog(L"ユーザDB");
    case VariantDatabaseKind: return MessageCatalog(L"可変DB");
    case SystemDatabaseKind: return MessageCatalog(L"システムDB");
    default: return "Error DB";
  }
}

// Null for a number outside the schema list. A type can have a table without a schema, so callers
// test the result even after checking the type number.
const DatabaseTypeSchema* Database::Schema(int32_t type) const {
  return type >= 0 && type < static_cast<int32_t>(schemas.size()) ? &schemas[static_cast<size_t>(type)] : nullptr;
}

DatabaseTypeSchema* Database::Schema(int32_t type) {
  return type >= 0 && type < static_cast<int32_t>(schemas.size()) ? &schemas[static_cast<size_t>(type)] : nullptr;
}

// An out-of-range number is reported, raises DbReadErrorFlag and yields a substitute value. A
// field that exists but holds no number gives 0 with neither report nor flag.
int32_t Database::Database_ReadInt(int32_t type, int32_t data, int32_t field) const {
  if (type < 0 || type >= static_cast<int32_t>(types.size())) {
    ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"【%s】エラー：存在しないタイプ番号 %d を読みに行っています"), DisplayName().c_str(), type),
           DataErrorLocation(), "");
    DbReadErrorFlag = 1;
    return 0;
  }
  const DatabaseTypeTable& table = types[static_cast<size_t>(type)];
  if (data < 0 || data >= static_cast<int32_t>(table.entries.size())) {
    ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"),
                             DisplayName().c_str(), type, data),
           DataErrorLocation(), "");
    DbReadErrorFlag = 1;
    // Missing data reads as the field's default, not as 0. The field number has not been checked
    // yet at this point; FieldDefault does that itself and gives 0 for a bad one.
    return FieldDefault(type, field);
  }
  if (field < 0 || field >= static_cast<int32_t>(table.valueCodes.size())) {
    ShowDataErrorWindow(MessageCatalog(L"エラー：存在しない内容番号を読みに行っています"),
           FormatDataMessage(MessageCatalog(L"【%s】タイプ %d データ番号%d 項目%d(Max%d種)"), DisplayName().c_str(), type,
                             data, field, static_cast<int>(table.valueCodes.size())),
           DataErrorLocation());
    DbReadErrorFlag = 1;
    return 0;
  }
  const int32_t code = table.valueCodes[static_cast<size_t>(field)];
  if (!IsNumberCode(code)) return 0;
  const DatabaseEntry& entry = table.entries[static_cast<size_t>(data)];
  // Code 1003 reads numbers[3].
  const auto slot = static_cast<size_t>(code - 1000);
  // Codes come from the file as they stand; one naming a slot the entry lacks reads as empty.
  return slot < entry.numbers.size() ? entry.numbers[slot] : 0;
}

// Returns the text and, if copyTo is given, stores it there too. On failure the result is
// "<<ERROR>>" and copyTo keeps its old text; the range failures also report and raise the flag,
// while a field that is not a text or lacks its slot fails silently.
std::string Database::Database_ReadString(int32_t type, int32_t data, int32_t field, std::string* copyTo) const {
  static const char* const ErrorText = "<<ERROR>>";
  if (type < 0 || type >= static_cast<int32_t>(types.size())) {
    ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"【%s】エラー：存在しないタイプ番号 %d を読みに行っています"), DisplayName().c_str(), type),
           DataErrorLocation(), "");
    DbReadErrorFlag = 1;
    return ErrorText;
  }
  const DatabaseTypeTable& table = types[static_cast<size_t>(type)];
  if (data < 0 || data >= static_cast<int32_t>(table.entries.size())) {
    ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"),
                             DisplayName().c_str(), type, data),
           DataErrorLocation(), "");
    DbReadErrorFlag = 1;
    return ErrorText;
  }
  if (field < 0 || field >= static_cast<int32_t>(table.valueCodes.size())) {
    ShowDataErrorWindow(MessageCatalog(L"エラー：存在しない内容番号を読みに行っています"),
           FormatDataMessage(MessageCatalog(L"【%s】タイプ %d データ番号%d 項目%d(Max%d種)"), DisplayName().c_str(), type,
                             data, field, static_cast<int>(table.valueCodes.size())),
           DataErrorLocation());
    DbReadErrorFlag = 1;
    return ErrorText;
  }
  const int32_t code = table.valueCodes[static_cast<size_t>(field)];
  const DatabaseEntry& entry = table.entries[static_cast<size_t>(data)];
  // For a code below 2000 this wraps to a huge value, which does no harm because the code's kind
  // and the slot are both tested before indexing.
  const auto slot = static_cast<size_t>(code - 2000);
  if (!IsTextCode(code) || slot >= entry.texts.size()) return ErrorText;
  const std::string& text = entry.texts[slot];
  if (copyTo && copyTo != &text) *copyTo = text;
  return text;
}

// Unlike the reads, a failed write neither reports nor raises DbReadErrorFlag: the false result is
// the sole sign of it.
bool Database::Database_WriteString(int32_t type, int32_t data, int32_t field, const std::string& text) {
  int32_t code = 0;
  DatabaseEntry* const entry = FieldEntry(types, type, data, field, code);
  if (!entry) return false;
  const auto slot = static_cast<size_t>(code - 2000);
  if (!IsTextCode(code) || slot >= entry->texts.size()) return false;
  entry->texts[slot] = text;
  return true;
}

int32_t Database::FieldDefault(int32_t type, int32_t field) const {
  const DatabaseTypeSchema* schema = Schema(type);
  if (!schema || field < 0 || field >= static_cast<int32_t>(schema->fieldDefaults.size())) return 0;
  return schema->fieldDefaults[static_cast<size_t>(field)];
}

// Gives direct access to the stored number, or null if there is none. The pointer dies when the
// entry's numbers or the type's entries are resized, as Database_SetDataCount,
// Database_SetFieldLayout and InsertEntries do, so it must not be kept across them.
int32_t* Database::Database_NumberSlot(int32_t type, int32_t data, int32_t field) {
  int32_t code = 0;
  DatabaseEntry* const entry = FieldEntry(types, type, data, field, code);
  if (!entry) return nullptr;
  const auto slot = static_cast<size_t>(code - 1000);
  if (!IsNumberCode(code) || slot >= entry->numbers.size()) return nullptr;
  return &entry->numbers[slot];
}

int32_t Database::Database_GetDataCount(int32_t type) const {
  if (type < 0 || type >= static_cast<int32_t>(types.size())) return -1;
  const auto count = static_cast<int32_t>(types[static_cast<size_t>(type)].entries.size());
  // An empty type answers -1 just like a missing one, so the result cannot serve directly as a
  // loop bound converted to unsigned. Database_GetFieldCount answers 0 in both cases.
  return count == 0 ? -1 : count;
}

int32_t Database::Database_GetFieldCount(int32_t type) const {
  if (type < 0 || type >= static_cast<int32_t>(types.size())) return 0;
  return static_cast<int32_t>(types[static_cast<size_t>(type)].valueCodes.size());
}

// Writes defaults into number slots that already exist; it adds no slots and leaves texts alone.
// The type must be valid, as it is used as an index untested, and the entry must have been sized
// from the codes first.
void Database::GiveDefaults(int32_t type, DatabaseEntry& entry) const {
  const DatabaseTypeTable& table = types[static_cast<size_t>(type)];
  const DatabaseTypeSchema* schema = Schema(type);
  const size_t fields = std::min(table.valueCodes.size(),
                                 static_cast<size_t>(table.NumberCodeCount() + table.TextCodeCount()));
  for (size_t i = 0; i < fields; ++i) {
    const int32_t code = table.valueCodes[i];
    const auto slot = static_cast<size_t>(code - 1000);
    if (!IsNumberCode(code) || slot >= entry.numbers.size()) continue;
    // The field number picks the default and the code picks the slot: field 2 with code 1001 puts
    // fieldDefaults[2] into numbers[1].
    entry.numbers[slot] = schema && i < schema->fieldDefaults.size() ? schema->fieldDefaults[i] : 0;
  }
}

void Database::Database_SetDataCount(int32_t type, int32_t count) {
  if (type < 0 || type >= static_cast<int32_t>(types.size())) {
    ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"), type),
           DataErrorLocation(), "");
    return;
  }
  // A negative count empties the type.
  count = std::max(count, 0);
  DatabaseTypeTable& table = types[static_cast<size_t>(type)];
  DatabaseTypeSchema* schema = Schema(type);
  const size_t old = table.entries.size();
  const auto wanted = static_cast<size_t>(count);
  if (wanted > old) {
    table.entries.resize(wanted);
    // Names grow by as many as the entries do, so going from five entries to eight adds three
    // empty names.
    if (schema) schema->dataNames.resize(schema->dataNames.size() + (wanted - old));
  } else {
    table.entries.resize(wanted);
    if (schema && schema->dataNames.size() > wanted) schema->dataNames.resize(wanted);
  }
  const auto numberCount = static_cast<size_t>(table.NumberCodeCount());
  const auto textCount = static_cast<size_t>(table.TextCodeCount());
  // All entries are fitted to the codes, not just the new ones. This has to come before the
  // defaults, because GiveDefaults skips slots that do not exist; old entries keep their numbers.
  for (DatabaseEntry& entry : table.entries) {
    entry.numbers.resize(numberCount, 0);
    entry.texts.resize(textCount);
  }
  for (size_t i = old; i < wanted; ++i) GiveDefaults(type, table.entries[i]);
}

// Sets the number of fields and renumbers their codes, where kind 1 is a number and kind 2 a text.
// Slots are handed out in field order per kind: kinds 1, 2, 1 give codes 1000, 2000, 1001. A field
// with another kind, or beyond the kinds given, keeps its code, which is 0 for a new field.
void Database::Database_SetFieldLayout(int32_t type, const std::vector<uint8_t>& kinds, int32_t count,
                              const std::vector<int32_t>& defaults) {
  if (type < 0 || type >= static_cast<int32_t>(types.size()) || count < 0) return;
  DatabaseTypeTable& table = types[static_cast<size_t>(type)];
  const size_t old = table.valueCodes.size();
  const auto fields = static_cast<size_t>(count);
  table.valueCodes.resize(fields, 0);
  if (DatabaseTypeSchema* schema = Schema(type)) {
    schema->fieldNames.resize(fields);
    schema->fieldTexts.resize(fields);
    schema->fieldTextLists.resize(fields);
    schema->fieldNumberLists.resize(fields);
    schema->fieldDefaults.resize(fields, 0);
  }
  int32_t numberIndex = 0, textIndex = 0;
  for (size_t i = 0; i < fields && i < kinds.size(); ++i) {
    if (kinds[i] == 1) table.valueCodes[i] = 1000 + numberIndex++;
    else if (kinds[i] == 2) table.valueCodes[i] = 2000 + textIndex++;
  }
  for (DatabaseEntry& entry : table.entries) {
    // Only fields added by this call append a value, so existing values keep their slots: an entry
    // with two numbers receives a third at numbers[2]. When the layout shrinks this loop does
    // nothing, and the resizing below drops slots from the end.
    for (size_t i = old; i < fields && i < kinds.size(); ++i) {
      if (kinds[i] == 1) entry.numbers.push_back(i < defaults.size() ? defaults[i] : 0);
      else if (kinds[i] == 2) entry.texts.emplace_back();
    }
    entry.numbers.resize(static_cast<size_t>(table.NumberCodeCount()), 0);
    entry.texts.resize(static_cast<size_t>(table.TextCodeCount()));
  }
}

std::string Database::Database_GetTypeName(int32_t type) const {
  const DatabaseTypeSchema* schema = Schema(type);
  return schema ? schema->name : NoData();
}

std::string Database::Database_GetFieldName(int32_t type, int32_t field) const {
  const DatabaseTypeSchema* schema = Schema(type);
  if (!schema || field < 0 || field >= static_cast<int32_t>(schema->fieldNames.size())) return NoData();
  return schema->fieldNames[static_cast<size_t>(field)];
}

// Finds for each type the nearest earlier one whose naming mode is not 2, or -1 if there is none.
// One forward sweep suffices because a type after a mode 2 type shares that type's answer: modes
// 0, 2, 2, 1 give -1, 0, 0, 0.
std::vector<int32_t> Database::NamingSources() const {
  std::vector<int32_t> sources(types.size(), -1);
  for (size_t t = 1; t < types.size(); ++t)
    sources[t] = types[t - 1].namingMode == 2 ? sources[t - 1] : static_cast<int32_t>(t - 1);
  return sources;
}

// Takes the naming sources of several databases once, so that looking up many names need not walk
// back through the types each time. It is a snapshot: after a naming mode or the list of types
// changes it must be built again. The databases serve as keys by address.
DataNamingSources::DataNamingSources(std::vector<const Database*> databases) {
  for (const Database* database : databases)
    if (database) sources_.emplace_back(database, database->NamingSources());
}

// Null means that this database was not prepared, and GetDataName then does the walk itself.
const std::vector<int32_t>* DataNamingSources::Of(const Database* database) const {
  for (const auto& [owner, sources] : sources_)
    if (owner == database) return &sources;
  return nullptr;
}

std::string Database::Database_GetDataName(int32_t type, int32_t data, int depth) const {
  return GetDataName(type, data, depth, DataNamingSources());
}

// Resolves a name by the type's naming mode: 0 takes the stored name, 1 the entry's first text, 2
// the name from an earlier type, and 10000 to 39999 the name from a linked database. The data
// number must lie within this type's own name list in every mode, even when the name comes from
// elsewhere. Other modes give an empty text.
std::string Database::GetDataName(int32_t type, int32_t data, int depth, const DataNamingSources& sources) const {
  // Types in linked databases can refer to each other in a circle. The depth rises with each hop,
  // so a lookup started at 0 stops here after 51 of them.
  if (depth >= MaxNameDepth) return MessageCatalog(L"×LoopError");
  const DatabaseTypeSchema* schema = Schema(type);
  if (!schema || data < 0 || data >= static_cast<int32_t>(schema->dataNames.size())) return NoData();
  auto modeOf = [this](int32_t t) {
    // A schema may exist without a table; such a type counts as mode 0 and uses its stored names.
    return t >= 0 && t < static_cast<int32_t>(types.size()) ? types[static_cast<size_t>(t)].namingMode : 0;
  };
  const int32_t mode = modeOf(type);
  if (mode == 0) return schema->dataNames[static_cast<size_t>(data)];
  if (mode == 1) {
    if (type >= static_cast<int32_t>(types.size())) return {};
    const DatabaseTypeTable& table = types[static_cast<size_t>(type)];
    if (data >= static_cast<int32_t>(table.entries.size())) return {};
    const DatabaseEntry& entry = table.entries[static_cast<size_t>(data)];
    return entry.texts.empty() ? std::string() : entry.texts[0];
  }
  if (mode == 2) {
    int32_t t = type - 1;
    const std::vector<int32_t>* known = sources.Of(this);
    if (known && static_cast<size_t>(type) < known->size()) t = (*known)[static_cast<size_t>(type)];
    else while (t >= 0 && modeOf(t) == 2) --t;
    // If there is no earlier source, t is -1 here and Schema answers null, which ends in the
    // no-data text.
    const DatabaseTypeSchema* earlier = Schema(t);
    if (!earlier || data >= static_cast<int32_t>(earlier->dataNames.size())) return NoData();
    return GetDataName(t, data, depth + 1, sources);
  }
  if (mode >= 10000 && mode <= 39999) {
    // The ten-thousands digit picks the database and the rest the type: 20003 means type 3 of the
    // user link, 10003 type 3 of the system link.
    const Database* target = mode < 20000 ? systemLink : mode < 30000 ? userLink : variantLink;
    if (!target) return {};
    const int32_t targetType = mode % 10000;
    const DatabaseTypeSchema* targetSchema = target->Schema(targetType);
    // The target's mode is compared with this one below: the same number there would, with the
    // same links, lead back to the target itself, so the no-data text is given at once instead of
    // running into the depth limit.
    const int32_t targetMode = targetType < static_cast<int32_t>(target->types.size())
                                   ? target->types[static_cast<size_t>(targetType)].namingMode
                                   : 0;
    if (targetSchema && data < static_cast<int32_t>(targetSchema->dataNames.size()) && targetMode != mode)
      return target->GetDataName(targetType, data, depth + 1, sources);
    return NoData();
  }
  return {};
}

// Puts an existing entry back to empty texts and default numbers without changing its slots or its
// name. A type number past the end and a negative data number are reported; a negative type or a
// data number past the end is passed over in silence.
void Database::ResetEntry(int32_t type, int32_t data) {
  const std::string dataMessage =
      FormatDataMessage(MessageCatalog(L"DB初期化:初期化しようとしたデータ番号 %d はマイナスです"), data);
  if (type >= static_cast<int32_t>(types.size())) {
    ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"DB初期化:初期化しようとしたタイプ番号%dがありません"), type), DataErrorLocation(), "");
    if (data < 0) ShowDataErrorWindow(dataMessage, DataErrorLocation(), "");
    return;
  }
  // A negative data number is refused before it is used as an index.
  if (type < 0 || data < 0 || data >= static_cast<int32_t>(types[static_cast<size_t>(type)].entries.size())) {
    if (data < 0) ShowDataErrorWindow(dataMessage, DataErrorLocation(), "");
    return;
  }
  DatabaseEntry& entry = types[static_cast<size_t>(type)].entries[static_cast<size_t>(data)];
  // Zeroed first because GiveDefaults may not reach every number slot.
  std::fill(entry.numbers.begin(), entry.numbers.end(), 0);
  for (std::string& text : entry.texts) text.clear();
  GiveDefaults(type, entry);
}

// Inserts count fresh entries before the given position, moving later ones up together with their
// names. A negative argument or a total above MaxDataEntries makes it return without change or
// report.
void Database::InsertEntries(int32_t type, int32_t position, int32_t count) {
  if (type < 0 || position < 0 || count < 0) return;
  const bool exists = type < static_cast<int32_t>(types.size());
  const int64_t current = exists ? static_cast<int64_t>(types[static_cast<size_t>(type)].entries.size()) : 0;
  if (current + count > MaxDataEntries) return;
  // A type that does not exist is reported by the count's setting, and nothing more happens.
  if (!exists) {
    SetDataCount(type, position);
    return;
  }
  // Inserting beyond the end first extends the type to the position: the position counts against
  // the limit too, or a far position would grow the type past it (to billions of entries).
  if (std::max<int64_t>(current, position) + count > MaxDataEntries) return;
  // With five entries, position 8 and count 2, the type is first brought to eight entries and the
  // new ones become 8 and 9, ten in all.
  if (current == 0 || position >= current) {
    SetDataCount(type, position);
    if (!exists) return;
  }
  DatabaseTypeTable& table = types[static_cast<size_t>(type)];
  const auto at = static_cast<size_t>(position);
  // One entry is prepared and copied count times. Its slots are made before GiveDefaults runs,
  // since that fills only slots that exist.
  DatabaseEntry fresh;
  fresh.numbers.assign(static_cast<size_t>(table.NumberCodeCount()), 0);
  fresh.texts.assign(static_cast<size_t>(table.TextCodeCount()), std::string());
  GiveDefaults(type, fresh);
  table.entries.insert(table.entries.begin() + static_cast<ptrdiff_t>(at), static_cast<size_t>(count), fresh);
  if (DatabaseTypeSchema* schema = Schema(type)) {
    // The name list can be shorter than the entries; it is padded up to the position so that the
    // insertion point exists and the new names line up with their entries.
    if (schema->dataNames.size() < at) schema->dataNames.resize(at);
    schema->dataNames.insert(schema->dataNames.begin() + static_cast<ptrdiff_t>(at), static_cast<size_t>(count), std::string());
  }
}

// Returns null for a selector other than 0, 1 or 2, so the caller must test the result. The
// pointers refer to the global databases and stay owned by them.
Database* DatabaseOfSelector(int32_t selector) {
  switch (selector) {
    case 0: return &VariantDB;
    case 1: return &SystemDB;
    case 2: return &UserDB;
    default: return nullptr;
  }
}

void ResetVariantDbEntry(int32_t type, int32_t data) { VariantDB.ResetEntry(type, data); }

void InsertVariantDbEntries(int32_t type, int32_t position, int32_t count) { VariantDB.InsertEntries(type, position, count); }
