// What the sound manager reads of the game around it: the System DB sound lists, the saved
// current-sound values of the system state, the run state's sound values and the settings.
#pragma once
#include <cstdint>
#include <string>

struct SystemState;
struct RunState;

// Field 0 (file name) and the number fields 1 volume, 2 tempo, 3 loop point or key shift of entry
// `id` of the list of `kind` (System DB type kind + 1).
std::string SoundEntryName(int32_t kind, int32_t id);
int32_t SoundEntryField(int32_t kind, int32_t id, int32_t field);
// The fields of one list entry that a play or release reads; those not read stay empty and 0.
struct SoundEntry {
  std::string name;
  int32_t volume = 0, tempo = 0, loop = 0;
};
enum SoundEntryFields : int32_t {
  SoundEntryNameField = 1,
  SoundEntryVolumeField = 2,
  SoundEntryTempoField = 4,
  SoundEntryLoopField = 8,
  AllSoundEntryFields = 15,
};
// Reads the fields named by the mask through the database, which reports each read of an entry
// or a field the list lacks (an id outside the type among them) and answers its default.
SoundEntry ReadSoundEntry(int32_t kind, int32_t id, int32_t fields = AllSoundEntryFields);
// The data count of System DB type kind + 1 (-1 when it has none).
int32_t SoundDataCount(int32_t kind);
// The key of a file in the name maps: the data folder name followed by the file name.
std::string SoundFileKey(const std::string& name);
// Where the file is opened: the absolute data folder path followed by the name; empty when the
// name leads outside the game folder, which counts as a missing file.
std::string SoundFilePath(const std::string& name);
// Whether the name ends in ".mid" or ".MID", or in one of them and one more character.
bool IsMidiName(const std::string& path);
// Whether `text` occurs anywhere in `name`.
bool NameContains(const std::string& name, const char* text);

// The saved values of the current BGM (kind 0) or BGS (kind 1) in the live system state.
int32_t& CurrentSoundId(int kind);
int32_t& MasterVolume(int kind);  // kind 2: the SE master volume
std::string& CurrentSoundName(int kind);
int32_t& RecordedVolume(int kind);
int32_t& RecordedTempo(int kind);
int32_t& RecordedLoop(int kind);
// The run state's values.
int32_t& SoundListCount(int kind);
int32_t& FileSlotCursor(int kind);
int32_t& DbVolume(int kind);
int32_t& RegisteredVolume();
bool& MidiPausedSilent();
// The Game.ini gate: 0 nothing, 1 SE only, 2 BGM and BGS only, 3 all.
bool BackgroundSoundAllowed();
bool SoundEffectsAllowed();
