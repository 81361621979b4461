/*
 * Carries out play and stop requests for music, background sound and sound effects. PlayGameSound
 * checks the settings and hands the request to the player of its kind. For the two background
 * kinds a new request moves the current sound to "previous", loads the new one and sets the fade
 * counters and target volume; the volumes themselves move later, in UpdateSoundFades. Sound
 * effects go into three parallel vectors that the same update works through. The saved state is
 * kept in step, so the current id also tells whether a request repeats what is already playing.
 */
#include "SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "MidiPlayer.h"
#include "SoundManagerData.h"
#include "SoundManagerLookup.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"

// Must stay defined before TheSoundManager: globals of one source file are built in order and
// destroyed in reverse, and the manager's constructor and destructor both clear these maps.
std::array<std::map<std::string, int32_t>, 2> fileHandles;
SoundManager TheSoundManager;

namespace {

// An entry that leaves volume or tempo at 0 counts as 100 percent.
int32_t OrHundred(int32_t value) { return value == 0 ? 100 : value; }

// The updates a fade of the given frames takes. The frames come from event commands, variables
// included: fewer than -1 frames would leave a negative count, which the update turns into a volume
// far past the target that stays (and a sound fading out that is never stopped), so they count as
// -1, no fade; the largest count does not wrap.
int32_t FadeCount(int32_t frames) {
  // 0 frames give 1, 20 give 21 and -5 gives 0. The addition is done in 64 bits, before the clamp.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{frames} + 1, 0, INT32_MAX));
}

}  // namespace

SoundManager::SoundManager() {
  fileHandles[0].clear();
  fileHandles[1].clear();
}

// Reaches beyond this object: when any manager dies, a temporary or a copy included, all the
// library's sounds are deleted and the shared name maps emptied. The test is there because calling
// an empty std::function throws.
SoundManager::~SoundManager() {
  SoundOperations& ops = SoundOps();
  if (ops.deleteAll) ops.deleteAll();
  seQueueHandles.clear();
  seQueueDelays.clear();
  seQueueTags.clear();
  fileHandles[0].clear();
  fileHandles[1].clear();
}

void SoundManager::SetVolume(int32_t handle, double volume) const {
  SoundOps().setVolume(static_cast<int>(std::trunc(volume * volumeScale)), handle);
}

// A loop point in the entry wins over the loop tags of the file and leaves the loop end alone.
// Without one, the tagged start sample is used, or else time 0. The tagged end is applied only
// when the caller asks for it, which PlayBgm does and PlayBgs does not.
void SoundManager::SetLoop(int32_t handle, int32_t loopMs, bool withEnd) {
  SoundOperations& ops = SoundOps();
  if (loopMs != 0) {
    ops.setLoopPointTime(loopMs, handle);
    return;
  }
  const int32_t start = HandleAt(tagLoopStart, handle);
  if (start != 0) {
    ops.setLoopPointSample(start, handle);
  } else {
    ops.setLoopPointTime(0, handle);
  }
  const int32_t end = HandleAt(tagLoopEnd, handle);
  if (withEnd && end != 0) ops.setLoopEndSample(end, handle);
}

// The result holds references, so writing through it changes this manager's own fields; it must
// not outlive the manager.
SoundManager::BackgroundFields SoundManager::Background(int kind) {
  if (kind == 0)
    return {previousBgm,   currentBgm, bgmFadeLeft,   bgmFadeLength, bgmTargetVolume,
            bgmTempo,      bgmVolumeBeforeChange,     bgmFadeOutFrom, bgmFadeInFrom};
  return {previousBgs, currentBgs, bgsFadeLeft, bgsFadeLength, bgsTargetVolume,
          bgsTempo,    bgsVolumeBeforeChange,   bgsFadeOutFrom, bgsFadeInFrom};
}

void SoundManager::StopBackground(int kind, int32_t frames) {
  BackgroundFields b = Background(kind);
  b.fadeOutFrom = b.targetVolume;
  b.targetVolume = 0;
  // Without a fade a list sound goes at once; one in a file slot fades out over one update.
  const int32_t playingId = CurrentSoundId(kind);
  if (frames == 0 && playingId >= 0 && playingId < SoundListCount(kind) && b.current != 0) {
    SoundOps().deleteHandle(b.current);
    if (kind == 0) baseFrequency[b.current] = 0;
    idHandles[static_cast<size_t>(kind)][playingId] = 0;
  }
  // Cleared only now because playingId was read from it above. For the BGM, -1 also tells
  // UpdateBgmFade that there is just an outgoing sound to handle.
  CurrentSoundId(kind) = -1;
  b.current = 0;
  b.fadeLeft = b.fadeLength = FadeCount(frames);
  b.fadeInFrom = 0;
  CurrentSoundName(kind).clear();
}

// The caller has already copied current to previous, so for a digital sound both name the same
// handle. The next update finds them equal and drops previous, which is why the old sound is not
// faded out and released.
void SoundManager::KeepAfterFailedLoad(int kind, int32_t frames, int32_t volume, int32_t loop) {
  BackgroundFields b = Background(kind);
  b.fadeLeft = b.fadeLength = FadeCount(frames);
  b.targetVolume = volume;
  RecordedVolume(kind) = volume;
  RecordedTempo(kind) = b.tempo;
  RecordedLoop(kind) = loop;
}

void SoundManager::SetTempo(int kind, int32_t handle, int32_t percent, bool given) {
  BackgroundFields b = Background(kind);
  SoundOps().setFrequency(given ? ScaledFrequency(handle, percent) : -1, handle);
  b.tempo = given ? percent : 100;
}

// The old target must be saved as the start of the fade before it is replaced. The count is at
// least 1, so one update still plays the old level and the next reaches the new one. Volume 80
// under a master volume of 50 gives a target of 40. Only the tempo value is stored here;
// RegisterSoundFile applies the playback rate.
void SoundManager::AdjustPlaying(int kind, int32_t frames, int32_t volume, int32_t tempo) {
  BackgroundFields b = Background(kind);
  b.fadeInFrom = b.fadeOutFrom = b.targetVolume;
  b.fadeLeft = b.fadeLength = std::max(1, FadeCount(frames));
  b.targetVolume = volume * MasterVolume(kind) / 100;
  b.tempo = tempo;
}

// A base rate of 44100 at 150 percent gives 66150. The product is formed in 64 bits because a
// large percentage would overflow 32.
int32_t SoundManager::ScaledFrequency(int32_t handle, int32_t percent) {
  return static_cast<int32_t>(int64_t{HandleAt(baseFrequency, handle)} * percent / 100);
}

void SoundManager::PlayGameSound(int32_t kind, int32_t id, int32_t frames, int32_t startMs, int32_t seTag) {
  if (kind == 0 || kind == 1) {
    if (!BackgroundSoundAllowed()) {
      // With background sound switched off the id is still recorded, so the saved state follows
      // the requests.
      if (id >= -1) CurrentSoundId(kind) = id;
      return;
    }
  } else if (kind == 2 && !SoundEffectsAllowed()) {
    return;
  }
  // Turned into -1 before the dispatch, since the players below test for -1 as the stop request.
  if (id == 65535) id = -1;
  if (!listsPrepared) PrepareSoundLists();
  if (kind == 0) PlayBgm(id, frames, startMs);
  if (kind == 1) PlayBgs(id, frames, startMs);
  if (kind == 2) PlaySe(id, frames, seTag);
}

void SoundManager::PlayBgm(int32_t id, int32_t frames, int32_t startMs) {
  SoundOperations& ops = SoundOps();
  if (id == CurrentSoundId(0)) {
    if (id < 0) return;
    if (startMs != 0) {
      if (currentBgmIsMidi) {
        MidiCallStop();
        MidiCallPlay(midiKey, startMs, 0);
      } else {
        ops.stop(currentBgm);
        ops.setCurrentTime(startMs, currentBgm);
        ops.play(currentBgm, 3, 0);
      }
    }
    DbVolume(0) = OrHundred(ReadSoundEntry(0, id, SoundEntryVolumeField).volume);
    return;
  }
  const int32_t requested = id >= 0 ? HandleAt(idHandles[0], id) : 0;
  // Just one outgoing sound is tracked, so an older one still fading is cut off here. It is spared
  // when it is the sound now requested, whose handle is about to be used again.
  if (previousBgm != 0 && previousBgm != requested) {
    ops.setVolume(0, previousBgm);
    ReleaseSoundSlot(0, previousBgm);
  }
  if (previousBgmIsMidi && !currentBgmIsMidi) {
    MidiCallStop();
    ops.wait(1);
  }
  previousBgmIsMidi = currentBgmIsMidi;
  previousBgm = currentBgm;

  if (id == -1) {
    currentBgmIsMidi = false;
    StopBackground(0, frames);
    return;
  }
  CurrentSoundId(0) = id;
  if (id < 0) return;

  const int32_t flag = id < static_cast<int32_t>(bgmMidiFlags.size()) ? bgmMidiFlags[static_cast<size_t>(id)] : 0;
  if (flag == 1) {
    if (!MidiLibrary.module) return;
    const SoundEntry entry = ReadSoundEntry(0, id);
    currentBgmIsMidi = true;
    bgmFadeOutFrom = bgmTargetVolume;
    currentBgm = 0;
    // Lowered before the start so that the tune is not heard at full level before its fade raises
    // it.
    MidiCallSetMasterVolume(-127);
    bgmTempo = OrHundred(entry.tempo);
    MidiCallSetMasterTempo(static_cast<float>(bgmTempo * 0.01));
    midiTempoState = 6;
    DbVolume(0) = OrHundred(entry.volume);
    bgmTargetVolume = OrHundred(entry.volume) * MasterVolume(0) / 100;
    bgmFadeInFrom = 0;
    bgmFadeLeft = bgmFadeLength = FadeCount(frames);
    midiKey = id + 1;
    // For MIDI the loop field is a key shift, not a loop point, hence the limit of 24 either way
    // and the recorded loop of 0.
    MidiCallPlay(midiKey, startMs, std::clamp(entry.loop, -24, 24));
    if (bgmTargetVolume == 0) {
      MidiCallPause();
      // The flag lets UpdateBgmFade restart the paused tune once the target volume is no longer 0.
      MidiPausedSilent() = true;
    } else {
      MidiPausedSilent() = false;
    }
    CurrentSoundName(0) = entry.name;
    RecordedVolume(0) = OrHundred(entry.volume);
    RecordedTempo(0) = bgmTempo;
    RecordedLoop(0) = 0;
    return;
  }
  if (flag == -1) return;

  currentBgmIsMidi = false;
  if (previousBgm != 0) EraseFirstWithHandle(fileHandles[0], previousBgm);
  // The entry's fields are read where each outcome uses them, after the load has reported its own
  // errors.
  if (!LoadSoundFile(0, id)) {
    const SoundEntry kept = ReadSoundEntry(0, id, SoundEntryVolumeField | SoundEntryLoopField);
    KeepAfterFailedLoad(0, frames, kept.volume, kept.loop);
    return;
  }
  const int32_t h = HandleAt(idHandles[0], id);
  if (h == 0) {
    ShowDataErrorWindow(MessageCatalog(L"サウンドデータを正常に読み込めませんでした"), ReadSoundEntry(0, id, SoundEntryNameField).name, "");
    // With the id back at -1, a repeated request for this entry tries the load again instead of
    // returning early as already playing.
    CurrentSoundId(0) = -1;
    bgmFadeOutFrom = bgmTargetVolume;
    bgmTargetVolume = 0;
    currentBgm = 0;
    bgmFadeInFrom = 0;
    DbVolume(0) = 0;
    CurrentSoundName(0).clear();
    return;
  }
  const SoundEntry entry = ReadSoundEntry(0, id);
  currentBgm = h;
  // Read before the target is overwritten: the outgoing sound fades down from the level it was
  // meant to have.
  bgmFadeOutFrom = bgmTargetVolume;
  DbVolume(0) = OrHundred(entry.volume);
  bgmTargetVolume = OrHundred(entry.volume) * MasterVolume(0) / 100;
  // Every new BGM starts silent and is raised by the fade, which takes frames + 1 updates: even
  // without a fade it reaches its volume at the second update.
  bgmFadeInFrom = 0;
  bgmFadeLeft = bgmFadeLength = FadeCount(frames);
  SetLoop(h, entry.loop, true);
  SetTempo(0, h, entry.tempo, entry.tempo > 0);
  // When the sound still fading out is the one requested, it is neither silenced nor restarted,
  // unless a start position is given.
  if (previousBgm != h) SetVolume(h, bgmFadeInFrom);
  if (startMs >= 1) {
    ops.setCurrentTime(startMs, h);
    ops.play(h, 3, 0);
  } else if (previousBgm != h) {
    ops.play(h, 3, 1);
  }
  CurrentSoundName(0) = entry.name;
  RecordedVolume(0) = OrHundred(entry.volume);
  RecordedTempo(0) = bgmTempo;
  RecordedLoop(0) = entry.loop;
}

// Unlike StopBackground, this deletes no handle even with 0 frames. It serves ids below -1 and a
// load that left no handle.
void SoundManager::StopBgsKeepingHandle(int32_t frames) {
  CurrentSoundId(1) = -1;
  bgsFadeOutFrom = bgsTargetVolume;
  bgsTargetVolume = 0;
  currentBgs = 0;
  bgsFadeLeft = bgsFadeLength = FadeCount(frames);
  bgsFadeInFrom = 0;
  DbVolume(1) = RecordedVolume(1);
  CurrentSoundName(1).clear();
}

void SoundManager::PlayBgs(int32_t id, int32_t frames, int32_t startMs) {
  SoundOperations& ops = SoundOps();
  if (id == CurrentSoundId(1)) return;
  const int32_t requested = id >= 0 ? HandleAt(idHandles[1], id) : 0;
  if (previousBgs != 0 && previousBgs != requested) {
    ops.setVolume(0, previousBgs);
    ReleaseSoundSlot(1, previousBgs);
  }
  previousBgs = currentBgs;

  if (id == -1) {
    StopBackground(1, frames);
    return;
  }
  if (id < -1) {
    StopBgsKeepingHandle(frames);
    return;
  }
  CurrentSoundId(1) = id;
  if (previousBgs != 0) EraseFirstWithHandle(fileHandles[0], previousBgs);
  if (!LoadSoundFile(1, id)) {
    const SoundEntry kept = ReadSoundEntry(1, id, SoundEntryVolumeField | SoundEntryLoopField);
    KeepAfterFailedLoad(1, frames, kept.volume, kept.loop);
    return;
  }
  const int32_t h = HandleAt(idHandles[1], id);
  if (h == 0) {
    StopBgsKeepingHandle(frames);
    return;
  }
  const SoundEntry entry = ReadSoundEntry(1, id);
  currentBgs = h;
  bgsFadeOutFrom = bgsTargetVolume;
  DbVolume(1) = OrHundred(entry.volume);
  // Never below 1: volume 1 under a master volume of 50 would otherwise round down to 0.
  bgsTargetVolume = std::max(1, OrHundred(entry.volume) * MasterVolume(1) / 100);
  bgsFadeInFrom = 0;
  bgsFadeLeft = bgsFadeLength = FadeCount(frames);
  SetLoop(h, entry.loop, false);
  SetTempo(1, h, entry.tempo, entry.tempo != 0);
  if (startMs >= 1) {
    ops.setCurrentTime(startMs, h);
    ops.play(h, 3, 0);
  } else {
    ops.play(h, 3, 1);
  }
  ops.setVolume(0, h);
  CurrentSoundName(1) = entry.name;
  RecordedVolume(1) = entry.volume;
  RecordedTempo(1) = bgsTempo;
  RecordedLoop(1) = entry.loop;
}

void SoundManager::PlaySe(int32_t id, int32_t frames, int32_t seTag) {
  SoundOperations& ops = SoundOps();
  if (MasterVolume(2) <= 0) return;
  if (id >= 0) LoadSoundFile(2, id);
  if (id == -1) {
    if (frames == 0) {
      StopSE(seTag);
      return;
    }
    seQueueHandles.push_back(-1);
    seQueueDelays.push_back(frames);
    seQueueTags.push_back(seTag);
    return;
  }
  const int32_t shared = id >= 0 ? HandleAt(idHandles[2], id) : 0;
  // A duplicate that could not be made must not read as -1, the queue's mark of a stop entry.
  const int32_t h = seTag != 0 ? std::max(0, ops.duplicate(shared, 1)) : shared;
  seQueueHandles.push_back(h);
  seQueueDelays.push_back(frames);
  seQueueTags.push_back(seTag);
  const SoundEntry entry = ReadSoundEntry(2, id, SoundEntryVolumeField | SoundEntryTempoField);
  const int32_t master = MasterVolume(2);
  // Volume 50 under a master of 30 gives 15, volume 1 gives 1 instead of 0, and an entry without a
  // volume plays at the master volume.
  SetVolume(h, entry.volume != 0 ? std::max(1, entry.volume * master / 100) : master);
  // The base rate is looked up under the shared handle, because no rate is stored here for the
  // duplicate.
  ops.setFrequency(entry.tempo != 0 ? ScaledFrequency(shared, entry.tempo) : -1, h);
}

// Entries without a file name are passed over quietly. Tag -1 is not 0, so PlaySe makes a
// duplicate for each such sound.
void SoundManager::PlaySystemSE(int32_t n) {
  if (n < 0 || ReadSoundEntry(2, n, SoundEntryNameField).name.empty()) return;
  PlayGameSound(2, n, 0, 0, -1);
}

int SoundManager::LoadedSoundCount() const {
  int count = 0;
  for (int kind = 0; kind < 3; ++kind) {
    // Ids at or past the present data count are left out, so handles kept beyond the end of a list
    // do not count; a count of -1 leaves out the whole kind.
    const int32_t limit = SoundDataCount(kind);
    for (const auto& [id, handle] : idHandles[static_cast<size_t>(kind)])
      if (id >= 0 && id < limit && handle != 0) ++count;
  }
  return count;
}

std::vector<std::string> SoundManager::LoadedSoundNames() const {
  std::vector<std::string> names;
  for (int kind = 0; kind < 3; ++kind) {
    const int32_t limit = SoundDataCount(kind);
    for (const auto& [id, handle] : idHandles[static_cast<size_t>(kind)])
      if (id >= 0 && id < limit && handle != 0) names.push_back(SoundEntryName(kind, id));
  }
  // A file can appear twice in the result, once for its list entry and once for its name map.
  for (const auto& map : fileHandles)
    for (const auto& entry : map) names.push_back(entry.first);
  return names;
}
