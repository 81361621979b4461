// Loading the three databases, the name-to-number tables built after loading and the layout lists
// of the loaded variant database.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Database.h"

// Replaces the System and User databases (and, unless systemAndUserOnly, the Variant database) by
// fresh ones read from their files under DataFolderName.
void LoadDatabases(bool systemAndUserOnly);
// Gives each of the three databases its links to all three.
void LinkDatabases();
// Links the three databases to each other and rebuilds DatabaseNameIndex.
void SetupDatabaseAliases();

struct DatabaseNames {
  std::unordered_map<std::string, int32_t> types;
  std::vector<std::unordered_map<std::string, int32_t>> data;    // per type
  std::vector<std::unordered_map<std::string, int32_t>> fields;  // per type
};

enum DatabaseNameSlot : int { VariantNameSlot = 0, SystemNameSlot = 1, UserNameSlot = 2 };
// Names to numbers for the Variant, System and User databases, in that order. A name shared by
// several types, entries or fields stands for the lowest number.
extern std::array<DatabaseNames, 3> DatabaseNameIndex;
// After entries of a variant type were inserted (delta > 0) or removed (delta < 0) at position.
void ShiftDatabaseNameIndex(int slot, int32_t type, int32_t position, int32_t delta);

// Per type of the loaded Variant DB: the field kinds, the field defaults and the data count.
extern std::vector<std::vector<uint8_t>> VariantDbFieldKinds;
extern std::vector<std::vector<int32_t>> VariantDbFieldDefaults;
extern std::vector<int32_t> VariantDbLoadedCounts;
