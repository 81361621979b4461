#include <cstdio>
#include <limits>

#include "DataReadBuffer.h"
#include "DataReports.h"
#include "Database.h"
#include "SaveFile.h"
#include "VariableStore.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// An internal control sequence: this byte, a length byte n, and n - 1 further bytes.
constexpr char ControlStart = 0x01;

const std::vector<int32_t>* CodesOf(const Database& database, int32_t type) {
  if (type < 0 || type >= static_cast<int32_t>(database.types.size())) return nullptr;
  return &database.types[static_cast<size_t>(type)].valueCodes;
}

// The bytes of the control sequence that starts at `at`, cut at the end of the text.
size_t ControlLength(std::string_view text, size_t at) {
  const size_t n = at + 1 < text.size() ? static_cast<uint8_t>(text[at + 1]) : 0;
  return std::min(n + 1, text.size() - at);
}

// A field's text in quotes, its quote characters doubled: written as they stand, a quote would
// end the field when the file is read back, and the rest of the text (or, for a quote at the end
// of a text, every row after it) would be lost. Control sequences are copied as they stand: a
// reader passes over them without looking at their bytes.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (size_t at = 0; at < text.size();) {
    if (text[at] == ControlStart) {
      const size_t length = ControlLength(text, at);
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    if (text[at] == '"') out += '"';
    out += text[at++];
  }
  out += "\",";
}

void StoreField(Database& database, int32_t type, int64_t data, int32_t field, const std::string& text, bool utf8) {
  const std::vector<int32_t>* codes = CodesOf(database, type);
  if (!codes || field >= static_cast<int32_t>(codes->size()) || data > std::numeric_limits<int32_t>::max()) return;
  const auto entry = static_cast<int32_t>(data);
  switch ((*codes)[static_cast<size_t>(field)] / 1000) {
    case 1:
      if (int32_t* slot = database.Database_NumberSlot(type, entry, field)) *slot = LeadingNumber(text);
      break;
    case 2:
      database.Database_WriteString(type, entry, field, utf8 ? text : DataTextToUtf8(text, CurrentLocaleName()));
      break;
    default:
      break;
  }
}

}  // namespace

std::string Database::BuildDatabaseCsv(int32_t type, int32_t first, int32_t count) const {
  const Database& database = *this;
  std::string out(ByteOrderMark);
  const std::vector<int32_t>* codes = CodesOf(database, type);
  const auto fields = codes ? static_cast<int32_t>(codes->size()) : 0;
  // The header is skipped whole when the file is read back, so its names are written as they are.
  for (int32_t f = 0; f < fields; ++f) out += '"' + database.Database_GetFieldName(type, f) + "\",";
  out += "\r\n";
  for (int64_t data = first; data < int64_t{first} + count; ++data) {
    const auto d = static_cast<int32_t>(data);
    for (int32_t f = 0; f < fields; ++f) {
      if (IsTextCode((*codes)[static_cast<size_t>(f)])) {
        AppendQuoted(out, database.Database_ReadString(type, d, f));
      } else {
        out += std::to_string(database.Database_ReadInt(type, d, f));
        out += ',';
      }
    }
    out += "\r\n";
  }
  return out;
}

void Database::Database_ExportCsv(const std::string& path, int32_t type, int32_t first, int32_t count) const {
  if (!IsInsideGameFolder(path)) return;
  const std::string text = BuildDatabaseCsv(type, first, count);
  // Written beside the old file, which is replaced only once every write and the close succeeded:
  // a full disk keeps the old CSV instead of leaving it empty or cut. Still nothing is reported.
  WriteFileReplacing(path, std::vector<uint8_t>(text.begin(), text.end()));
}

int32_t Database::ParseDatabaseCsv(std::string_view text, int32_t type, int32_t first, int32_t count, bool apply) {
  Database& database = *this;
  text = text.substr(0, text.find('\0'));
  bool utf8 = text.starts_with(ByteOrderMark);
  if (utf8) text.remove_prefix(ByteOrderMark.size());
  else utf8 = IsValidUtf8(std::string(text).c_str());

  const size_t headerEnd = text.find('\n');
  if (headerEnd == std::string_view::npos) return 0;

  enum class State { FieldStart, Quoted, Unquoted, AfterQuote };
  State state = State::FieldStart;
  std::string field;
  int32_t f = 0;
  int64_t data = first;
  int32_t rows = 0;
  // The state machine runs alike with and without apply, so both passes find the same rows.
  auto store = [&] {
    if (apply) StoreField(database, type, data, f, field, utf8);
    field.clear();
  };
  auto endRow = [&] {
    ++data;
    ++rows;
    f = 0;
    state = State::FieldStart;
    field.clear();
    return rows == count;
  };

  for (size_t at = headerEnd + 1; at < text.size(); ++at) {
    const char c = text[at];
    if (c == ControlStart) {
      const size_t length = ControlLength(text, at);
      if (state == State::FieldStart) state = State::Unquoted;
      if (state != State::AfterQuote) field.append(text.substr(at, length));
      at += length - 1;
      continue;
    }
    switch (c) {
      case '"':
        if (state == State::FieldStart) {
          state = State::Quoted;
        } else if (state == State::Quoted) {
          if (at + 1 < text.size() && text[at + 1] == '"') {
            field += '"';
            ++at;
          } else {
            store();
            state = State::AfterQuote;
          }
        }
        // A quote inside an unquoted field, or after a closing one, is no part of the text.
        break;
      case ',':
        if (state == State::Quoted) {
          field += c;
          break;
        }
        if (state == State::FieldStart || state == State::Unquoted) store();
        ++f;
        state = State::FieldStart;
        field.clear();
        break;
      case '\r':
        break;
      case '\n':
        if (state == State::Quoted) {
          field += "\r\n";
          break;
        }
        if (state == State::Unquoted) store();
        if (endRow()) return rows;
        break;
      default:
        if (state == State::FieldStart) state = State::Unquoted;
        if (state != State::AfterQuote) field += c;
        break;
    }
  }
  // A last row without a line end is a row like the others.
  if (state != State::FieldStart || f > 0) {
    if (state == State::Unquoted || state == State::Quoted) store();
    ++rows;
  }
  return rows;
}

int32_t Database::Database_ImportCsv(const std::string& path, int32_t type, int32_t first, int32_t count, bool apply) {
  DataReadBuffer file;
  if (!file.ReadWholeFile(path)) {
    ShowDataErrorWindow(MessageCatalog(L"読み込みエラー"), FormatDataMessage(MessageCatalog(L"データファイル %s がありません"), path.c_str()),
                        FormatErrorLocation());
    return 0;
  }
  const std::vector<uint8_t>& bytes = file.Bytes();
  return ParseDatabaseCsv(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), type, first,
                          count, apply);
}
