// Common-event names to their place in the common-event list, so that an event called by name is
// found without a search through the list.
#pragma once
#include <cstdint>
#include <map>
#include <string>

// Only names that are not empty are entered; a name that several events carry leads to the last
// of them.
inline std::map<std::string, int32_t> CommonEventNameIndex;

// Each ".common" file inserted into the common-event list, with the number of the first common
// event it added. It holds only while those events are in the list: reading the list from the
// game data empties it.
inline std::map<std::string, int32_t> InsertedCommonFileIndex;

// Builds the index afresh from the names of the common-event list.
void RebuildCommonEventNameIndex();
