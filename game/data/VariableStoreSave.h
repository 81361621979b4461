// The variable store's section of a save, and the text form that saves use.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "DataReadBuffer.h"

class VariableStore;

// A one-byte count can hold no more entries than this; a longer list is saved with the low 8 bits
// of its size as its count and that many entries.
inline constexpr size_t MaxByteCountedEntries = 255;

// A text of a save: a 32-bit length that counts the terminating zero, then the UTF-8 bytes and the
// zero.
void AppendSaveText(std::vector<uint8_t>& out, const std::string& text);
// The bytes of a save's text as the game holds it: converted from the game's code page, its
// control sequences kept whole, when the save is not UTF-8, and with the control codes of saves
// older than format 125 renewed.
std::string SavedTextToUtf8(std::string bytes, bool saveIsUtf8, int formatVersion);
// Reads one save text at the cursor (16-bit length in saves older than format 111), converting it
// from the game's code page when the save is not UTF-8 and renewing the control codes of saves
// older than format 125. False when it does not fit; a negative length counts as not fitting.
bool ReadSaveText(DataReadBuffer& save, int formatVersion, std::string& text);

// Appends the section; its first field is the random generator's current seed. Always true.
bool VariableStore_WriteSave(const VariableStore& store, std::vector<uint8_t>& out);
// Reads the section at the cursor into the store, fitting the saved lists to the sizes of the game
// as it is now. True when the section was read to its end; false when a field did not fit (the
// buffer is then overrun) or a count was out of its bounds (the buffer is not overrun, and the
// rest of the save is read on from where the section stopped). With restoreSeed the saved seed
// becomes the random generator's seed; otherwise it is passed over.
bool VariableStore_ReadSave(VariableStore& store, DataReadBuffer& save, int formatVersion, bool restoreSeed);
