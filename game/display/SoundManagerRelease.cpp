/*
 * Frees loaded sounds singly, by entry or all together, and resets the manager's state for the
 * title, for leaving the game and for a data reload. A handle can be recorded in idHandles by kind
 * and id and in fileHandles by name, so a release has to clear both, along with its baseFrequency.
 * Kinds 0 and 1 share the first name map and kind 2 has the second, which is what kind / 2 picks.
 */
#include <algorithm>

#include "MidiPlayer.h"
#include "SoundManager.h"
#include "SoundManagerData.h"
#include "SoundManagerLookup.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/shell/RunState.h"

void SoundManager::ReleaseSoundSlot(int32_t kind, int32_t handle) {
  if (handle == 0 || (kind == 0 && handle == currentBgm) || (kind == 1 && handle == currentBgs)) return;
  SoundOperations& ops = SoundOps();
  const int32_t count = SoundDataCount(kind);
  for (auto& [id, h] : idHandles[static_cast<size_t>(kind)]) {
    if (id < 0 || id >= count || h != handle) continue;
    h = 0;
    baseFrequency[handle] = 0;
    ops.stop(handle);
    ops.deleteHandle(handle);
    break;
  }
  EraseFirstWithHandle(fileHandles[static_cast<size_t>(kind / 2)], handle);
}

bool SoundManager::ReleaseSoundEntry(int32_t kind, int32_t id) {
  if (kind < 0 || kind > 2 || id < 0) return false;
  const int32_t h = HandleAt(idHandles[static_cast<size_t>(kind)], id);
  if (h == 0 || h == currentBgm || h == currentBgs) return false;
  SoundOperations& ops = SoundOps();
  ops.stop(h);
  ops.deleteHandle(h);
  baseFrequency[h] = 0;
  idHandles[static_cast<size_t>(kind)][id] = 0;
  // Ids from SoundListCount(kind) up are slots for sounds named by file, so the name's entry goes
  // as well; otherwise a later look-up by name would return a deleted handle.
  if (id >= SoundListCount(kind)) {
    auto& names = fileHandles[static_cast<size_t>(kind / 2)];
    auto it = names.find(SoundFileKey(ReadSoundEntry(kind, id, SoundEntryNameField).name));
    if (it != names.end()) {
      ops.stop(it->second);
      ops.deleteHandle(it->second);
      names.erase(it);
    }
  }
  return true;
}

bool SoundManager::ReleaseSoundHandles(bool all) {
  SoundOperations& ops = SoundOps();
  for (int kind = 0; kind < 3; ++kind) {
    const int32_t count = SoundDataCount(kind);
    for (auto& [id, h] : idHandles[static_cast<size_t>(kind)]) {
      if (id < 0 || id >= count || h == 0) continue;
      if (!all) {
        if (ops.isPlaying(h) != 0) continue;
        if (kind == 2 && std::find(seQueueHandles.begin(), seQueueHandles.end(), h) != seQueueHandles.end()) continue;
      }
      // h refers into the map and is zeroed before the last use, so the value is copied first.
      const int32_t handle = h;
      ops.deleteHandle(handle);
      baseFrequency[handle] = 0;
      h = 0;
      // Several names can hold the same handle, so entries are erased until none is left.
      while (EraseFirstWithHandle(fileHandles[static_cast<size_t>(kind / 2)], handle)) {
      }
    }
  }
  if (all) {
    ops.deleteAll();
    fileHandles[0].clear();
    fileHandles[1].clear();
  }
  return true;
}

int SoundManager::SizeSlots() {
  bgmMidiFlags.assign(static_cast<size_t>(std::max(0, SoundDataCount(0) + 20)), 0);
  volumeScale = 2.5;
  return 1;
}

int SoundManager::ResizeSlots() {
  // SizeSlots puts volumeScale back to 2.5, so the scale in force is carried across the call.
  const double scale = volumeScale;
  SizeSlots();
  volumeScale = scale;
  ReleaseSoundHandles(true);
  previousBgm = currentBgm = previousBgs = currentBgs = 0;
  bgmFadeLeft = bgsFadeLeft = bgmFadeLength = bgsFadeLength = -1;
  bgmTargetVolume = bgsTargetVolume = 100;
  bgmTempo = bgsTempo = 100;
  currentBgmIsMidi = false;
  listsPrepared = false;
  midiTempoState = -1;
  fileHandles[0].clear();
  fileHandles[1].clear();
  EmptyPendingLists();
  return 1;
}

void SoundManager::EmptyPendingLists() {
  seQueueHandles.clear();
  seQueueDelays.clear();
  seQueueTags.clear();
  strayHandles.clear();
}

void ResetSoundManagerForTitle() {
  TheSoundManager.PlayGameSound(0, -1, 0, 0, -1);
  TheSoundManager.PlayGameSound(1, -1, 0, 0, -1);
  TheSoundManager.PlayGameSound(2, -1, 0, 0, -1);
  for (int i = 0; i < 3; ++i) TheSoundManager.UpdateSoundFades();
  SoundOps().deleteAll();
  // deleteAll has to come before this, because the fresh manager knows none of the old handles.
  TheSoundManager = SoundManager();
  TheSoundManager.SizeSlots();
  TheSoundManager.UpdateSoundFades();
}

void StopSoundsLeavingGame() {
  MidiCallStop();
  TheSoundManager.StopSE(0);
  TheSoundManager.ReleaseSoundHandles(true);
}

void RestartSoundsAfterDataReload() {
  SoundManager& m = TheSoundManager;
  // Copied first, because the next line overwrites both current ids.
  std::array<int32_t, 2> ids{CurrentSoundId(0), CurrentSoundId(1)};
  CurrentSoundId(0) = CurrentSoundId(1) = -100;
  m.ResizeSlots();
  for (int kind = 0; kind < 2; ++kind) {
    int32_t& id = ids[static_cast<size_t>(kind)];
    const int32_t limit = SoundListCount(kind);
    // A sound from the list keeps its id. With a limit of 10, id 4 is played again as 4, while 12
    // or -3 means a sound named by file.
    if (id != -3 && id < limit) continue;
    // A sound named by file: it goes back into the first file slot of the reloaded list.
    const std::string name = CurrentSoundName(kind);
    if (name.empty()) {
      id = -1;
      continue;
    }
    if (limit < 0) continue;
    // Entry number limit exists only when the count is above it: with 10 entries and a limit of
    // 10, the type grows to 11.
    if (SoundDataCount(kind) <= limit) SystemDB.SetDataCount(kind + 1, limit + 1);
    SystemDB.WriteString(kind + 1, limit, 0, name);
    const std::array<int32_t, 3> values{RecordedVolume(kind), RecordedTempo(kind), RecordedLoop(kind)};
    for (int field = 1; field <= 3; ++field)
      if (int32_t* slot = SystemDB.NumberSlot(kind + 1, limit, field)) *slot = values[static_cast<size_t>(field - 1)];
    m.LoadNamedSoundFile(kind, limit, name);
    auto& names = fileHandles[0];
    const auto loaded = names.find(SoundFileKey(name));
    // The slot gets 0, the mark for no handle, when loading left nothing under the name.
    m.idHandles[static_cast<size_t>(kind)][limit] = loaded == names.end() ? 0 : loaded->second;
    ++LinkedRunState().SoundIdCounters[static_cast<size_t>(kind)];
    id = limit;
  }
  m.PlayGameSound(0, ids[0], 20, 0, 0);
  m.PlayGameSound(1, ids[1], 20, 0, 0);
}
