// Save files: the slot's file name, the 20-byte header with its scramble and checksum, the order of
// the sections, the check that a save belongs to this game, and writing and reading a whole save.
// A save never costs the player progress: a new save replaces the old one only once it is
// completely on disk, and a load replaces the running game only once the whole file has read well.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DataReadBuffer.h"

class GameState;

inline constexpr int16_t SaveFormatVersion = 139;
inline constexpr int32_t SaveHeaderSize = 20;
inline constexpr uint8_t SaveFrameByte = 25;  // opens and closes the body
inline constexpr uint8_t SaveUtf8Marker = 'U';
// A save may carry fewer than this many unread bytes after its last section.
inline constexpr int32_t SaveTrailingLimit = 200;

// The full path of a slot's file: ExeFolder + name, then for every slot but 0 the slot number with
// at least two digits and ".sav" (slot -1 is "-01"). Empty when the name is refused (reported in
// test play): a name that would lead outside the game folder or overwrite the program, a library or
// the game's data; for a write to slot 0, also any name with ".." in it.
std::string SaveFilePath(int32_t slot, const std::string& name, bool forWrite = false);
// The slot's file name relative to the game folder, unchecked: name, then for every slot but 0 the
// slot number and ".sav".
std::string SaveFileName(int32_t slot, const std::string& name);

// The whole file of a game state: header, scrambled body and checksum. The header's seeds come from
// the classic generator seeded with timeSeconds. Sets the state's loaded-from-save flag, which
// every save carries.
std::vector<uint8_t> BuildSaveFile(GameState& state, uint32_t timeSeconds);

// Writes the running game (copyLive) or the save cache's image of the slot into the slot's file.
// True when written, and while a key-input replay plays (nothing is written then); false with a
// report when the name is refused, the disk is too full or the file cannot be written, and the
// previous file is then untouched.
bool WriteSaveFile(int32_t slot, bool copyLive, const std::string& name);

// Reads the slot's file. Neither mode: into the save cache's image only (a peek, answered from the
// cache while it is known to be current). Load mode: the running game becomes the save's. Replay
// mode: into the image, then its key-input record starts playing through a title reset. False for
// a missing file (remembered), a save of another game or a newer program (moved to
// ".anotherGame") or a damaged one (moved to ".broken"), and the running game is then as it was;
// false also for a load in a game whose variant database has no type, after the running game has
// become the save's.
bool ReadSaveFile(int32_t slot, bool loadMode, bool replayMode, const std::string& name);

// Reads the sections of a save at the cursor into an image, as a peek does. Stops at the first
// section that runs out of data (the buffer is then overrun). In load mode the running game then
// becomes the image (the live game is reset, the data files read again and every live object
// takes the image's member), unless a section ran out. Always true; the buffer tells whether the
// sections fitted.
bool ReadSaveSections(GameState& target, DataReadBuffer& save, int formatVersion, bool loadMode = false);

// What the save files need of the platform; tests replace members to simulate a full disk or a
// failing write. An empty member keeps the default.
struct SaveFilePlatform {
  std::function<uint32_t()> timeSeconds;
  // Bytes the user may still write into the folder; negative when unknown.
  std::function<int64_t(const std::string& folder)> freeBytes;
  // One write into an open file; false unless every byte was written.
  std::function<bool(void* file, const uint8_t* data, uint32_t size)> write;
  // Puts the finished file in place of the old one in one step.
  std::function<bool(const std::string& from, const std::string& to)> replace;
  // Renames a file that must not be read again; false when the new name cannot be taken.
  std::function<bool(const std::string& from, const std::string& to)> rename;
};
void SetSaveFilePlatform(SaveFilePlatform platform);

// Writes the bytes beside the old file (its name + ".tmp", or with a number after it when a file
// has that name already) and puts them in its place only once
// every write, the flush and the close have succeeded; on any failure the old file stays and the
// partial one goes. Writes go through the platform above.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes);
