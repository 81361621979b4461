// Database types for tests: a type of cells and a type of plain number entries, built in place.
#pragma once
#include <cstdint>
#include <string>

#include "game/data/Database.h"

namespace testdb {

// Makes room for a type; the types passed over have neither fields nor entries.
inline void Room(Database& db, int32_t type) {
  for (size_t t = db.types.size(); t <= static_cast<size_t>(type); ++t) {
    db.types.emplace_back();
    db.types.back().valueCodes.clear();
    db.types.back().entries.clear();
  }
  if (db.schemas.size() < db.types.size()) db.schemas.resize(db.types.size());
}

// Type `type` named "Cells": field 0 a number (default 7), field 1 a text, field 2 a number
// (default 77); entry d, named "Entry d", holds 100 d + 1, "cell d", 100 d + 3.
inline void CellType(Database& db, int32_t type, int entries) {
  Room(db, type);
  DatabaseTypeTable& table = db.types[static_cast<size_t>(type)];
  table.valueCodes = {1000, 2000, 1001};
  table.entries.clear();
  for (int d = 0; d < entries; ++d) table.entries.push_back({{100 * d + 1, 100 * d + 3}, {"cell " + std::to_string(d)}});
  DatabaseTypeSchema& schema = db.schemas[static_cast<size_t>(type)];
  schema.name = "Cells";
  schema.fieldNames = {"First", "Name", "Third"};
  schema.dataNames.clear();
  for (int d = 0; d < entries; ++d) schema.dataNames.push_back("Entry" + std::to_string(d));
  schema.fieldDefaults = {7, 0, 77};
}

// A type of plain number entries, as the System DB sizes the variable sets with.
inline void SizedType(Database& db, int32_t type, int entries) {
  Room(db, type);
  DatabaseTypeTable& table = db.types[static_cast<size_t>(type)];
  table.valueCodes = {1000};
  table.entries.assign(static_cast<size_t>(entries), DatabaseEntry{{0}, {}});
}

}  // namespace testdb
