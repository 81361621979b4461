/*
 * Turns the manager's sound kinds into places in the game's data: kind 0 to 2 become System DB
 * types 1 to 3, and the saved and running values are found by kind in their state objects. Most
 * accessors for those values return references, so the sound code reads and assigns through the
 * same call and a write lands directly in the live state.
 */
#include "SoundManagerData.h"

#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/shell/RunState.h"
#include "game/shell/Settings.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

std::string SoundEntryName(int32_t kind, int32_t id) { return SystemDB.ReadString(kind + 1, id, 0); }

int32_t SoundEntryField(int32_t kind, int32_t id, int32_t field) { return SystemDB.ReadInt(kind + 1, id, field); }

SoundEntry ReadSoundEntry(int32_t kind, int32_t id, int32_t fields) {
  SoundEntry entry;
  // Only the fields the caller uses are read: a list without one of them, or without the entry, is
  // the game's data error, reported by the database at each read.
  if (fields & SoundEntryNameField) entry.name = SoundEntryName(kind, id);
  // A mask of volume and loop, 2 + 8 = 10, reads fields 1 and 3 and leaves name and tempo at their
  // defaults.
  if (fields & SoundEntryVolumeField) entry.volume = SoundEntryField(kind, id, 1);
  if (fields & SoundEntryTempoField) entry.tempo = SoundEntryField(kind, id, 2);
  if (fields & SoundEntryLoopField) entry.loop = SoundEntryField(kind, id, 3);
  return entry;
}

int32_t SoundDataCount(int32_t kind) { return SystemDB.GetDataCount(kind + 1); }

std::string SoundFileKey(const std::string& name) { return DataFolderName + name; }

std::string SoundFilePath(const std::string& name) {
  // The check is made on the joined path, so a name that climbs out of the folder is caught as
  // well.
  std::string path = DataFolderPath + name;
  return IsInsideGameFolder(path) ? path : std::string();
}

bool IsMidiName(const std::string& path) {
  for (size_t back : {size_t{5}, size_t{4}}) {
    // Skipping short names keeps the unsigned subtraction below from wrapping. "a.midi" matches
    // with 5 characters back and "a.mid" with 4, while "a.Mid" matches neither.
    if (path.size() < back) continue;
    const std::string_view tail = std::string_view(path).substr(path.size() - back, 4);
    if (tail == ".mid" || tail == ".MID") return true;
  }
  return false;
}

bool NameContains(const std::string& name, const char* text) { return name.find(text) != std::string::npos; }

// Any kind other than 0 lands on the BGS, so sound effects must not be passed here.
int32_t& CurrentSoundId(int kind) { return kind == 0 ? LiveSystemState().currentBgm : LiveSystemState().currentBgs; }

int32_t& MasterVolume(int kind) {
  SystemState& s = LiveSystemState();
  return kind == 0 ? s.bgmMasterVolume : kind == 1 ? s.bgsMasterVolume : s.seMasterVolume;
}

// The saved record keeps the name and then volume, tempo and loop of BGM, then of BGS.
std::string& CurrentSoundName(int kind) { return LiveSystemState().groupTexts[static_cast<size_t>(kind)]; }
// BGM uses places 0 to 2 and BGS 3 to 5, so only kinds 0 and 1 have a place in this record.
int32_t& RecordedVolume(int kind) { return LiveSystemState().groupValues[static_cast<size_t>(kind * 3)]; }
int32_t& RecordedTempo(int kind) { return LiveSystemState().groupValues[static_cast<size_t>(kind * 3 + 1)]; }
int32_t& RecordedLoop(int kind) { return LiveSystemState().groupValues[static_cast<size_t>(kind * 3 + 2)]; }

int32_t& SoundListCount(int kind) { return LinkedRunState().SoundIdLimits[static_cast<size_t>(kind)]; }
int32_t& FileSlotCursor(int kind) { return LinkedRunState().FileSlotCursors[static_cast<size_t>(kind)]; }
int32_t& DbVolume(int kind) { return kind == 0 ? LinkedRunState().BgmVolumePercent : LinkedRunState().BgsVolumePercent; }
// One value shared by the three kinds, so it reflects the latest registration whatever its kind.
int32_t& RegisteredVolume() { return LinkedRunState().RegisteredSoundVolume; }
bool& MidiPausedSilent() { return LinkedRunState().MidiPausedSilent; }

bool BackgroundSoundAllowed() { return SEandBGM == 2 || SEandBGM == 3; }
bool SoundEffectsAllowed() { return SEandBGM == 1 || SEandBGM == 3; }
