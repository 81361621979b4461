// A run of entries of one database type as a CSV file, and back: UTF-8 with a byte-order mark, a
// header row of the field names, one row per entry, numbers plain and texts in quotes, every row
// ending with a comma before CR LF. Reading also takes files without the mark (UTF-8 when the
// bytes are, else the game's code page), quoted fields with commas, line breaks and doubled
// quotes, and keeps the game's internal control sequences inside texts whole.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class Database;

// The CSV text of entries first ... first + count - 1. Entries the type lacks are read through the
// database's own range errors and give their fallback values.
std::string BuildDatabaseCsv(const Database& database, int32_t type, int32_t first, int32_t count);
// Writes that text to the file, replacing it; only a file inside the game folder is written. A file
// that cannot be made is passed over in silence: the game goes on without it.
void ExportDatabaseCsv(const Database& database, const std::string& path, int32_t type, int32_t first, int32_t count);

// The number of data rows the text holds, at most count; a last row without a line end counts
// too. With apply the rows are stored into entries first, first + 1, ... as far as those exist;
// without it nothing changes.
int32_t ParseDatabaseCsv(Database& database, std::string_view text, int32_t type, int32_t first, int32_t count, bool apply);
// The same for a file; 0 after a report when the file is missing.
int32_t ImportDatabaseCsv(Database& database, const std::string& path, int32_t type, int32_t first, int32_t count, bool apply);
