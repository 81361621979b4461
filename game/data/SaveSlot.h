// Single variables of a save slot, read and changed without loading the slot: event commands
// work on the slot's image in the save cache, and a change is written back to the slot's file
// without touching the running game. Slot and name are those of the save files.
#pragma once
#include <cstdint>
#include <string>

// 0 when the slot is negative, the ID names the running event's self variables, or the slot
// cannot be read.
int32_t ReadVariableFromSave(int32_t slot, int32_t id, const std::string& name);
// Empty when the ID names the running common event's self variables or the slot cannot be read;
// a negative slot gives the catalogue's error text.
std::string ReadStringVariableFromSave(int32_t slot, int32_t id, const std::string& name);
// A slot without a valid save gets one of a fresh game holding only this variable. Negative slots
// and the running event's self variables are refused.
void WriteVariableToSave(int32_t slot, int32_t id, int32_t value, const std::string& name);
void WriteStringVariableToSave(int32_t slot, int32_t id, const std::string& value, const std::string& name);
