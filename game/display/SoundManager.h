// The game layer's one owner of music and sound effects: background music (kind 0), background
// sound (kind 1) and sound effects (kind 2), each named by its System DB list id (types 1, 2 and 3;
// the last ten entries of each are file slots). Background kinds cross-fade over frames, sound
// effects wait in a queue with a delay and a stop tag, and MIDI music goes to the outside MIDI
// library. Everything runs on the main thread.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The library's sound calls the manager makes. The default table calls the library; a test puts
// in its own to watch them.
struct SoundOperations {
  std::function<int(const void* image, int64_t size, int bufferCount, int partner)> loadFromImage;
  std::function<int(int mode)> setHoldMode;
  std::function<int(int flag)> setIgnoreLoopArea;
  std::function<int(int handle)> getFrequency;
  std::function<int(int hertz, int handle)> setFrequency;
  std::function<int(int volume, int handle)> setVolume;
  std::function<int(int handle, int playType, int restart)> play;
  std::function<int(int handle)> stop;
  std::function<int(int handle)> isPlaying;
  std::function<int(int64_t milliseconds, int handle)> setCurrentTime;
  std::function<int64_t(int handle)> getCurrentTime;
  std::function<int64_t(int handle)> getTotalTime;
  std::function<int(int64_t milliseconds, int handle)> setLoopPointTime;
  std::function<int(int64_t sample, int handle)> setLoopPointSample;
  std::function<int(int64_t sample, int handle)> setLoopEndSample;
  std::function<int(int handle, int bufferCount)> duplicate;
  std::function<int(int handle)> deleteHandle;
  std::function<int()> deleteAll;
  std::function<void(int milliseconds)> wait;
};

SoundOperations LibrarySoundOperations();
// The table in use; replace it whole to watch or fake the library.
SoundOperations& SoundOps();

struct SoundManager {
  SoundManager();
  ~SoundManager();
  SoundManager(const SoundManager& other) = default;
  SoundManager& operator=(const SoundManager& other) = default;

  std::array<std::map<int32_t, int32_t>, 3> idHandles;
  std::map<int32_t, int32_t> baseFrequency;
  std::map<int32_t, int32_t> tagLoopStart;
  std::map<int32_t, int32_t> tagLoopEnd;
  int32_t previousBgm = 0, currentBgm = 0;
  int32_t previousBgs = 0, currentBgs = 0;
  int32_t bgmFadeLeft = -1, bgsFadeLeft = -1;
  int32_t bgmFadeLength = -1, bgsFadeLength = -1;
  int32_t bgmTargetVolume = 100, bgsTargetVolume = 100;
  int32_t bgmTempo = 100, bgsTempo = 100;
  int32_t bgmVolumeBeforeChange = 0;
  int32_t bgmFadeOutFrom = 0;
  int32_t bgsVolumeBeforeChange = 0;
  int32_t bgsFadeOutFrom = 0;
  int32_t bgmFadeInFrom = 0;
  int32_t bgsFadeInFrom = 0;
  std::vector<int32_t> seQueueHandles;
  std::vector<int32_t> seQueueDelays;  // 0 plays at the next update, -1 has played
  std::vector<int32_t> seQueueTags;
  std::vector<int32_t> bgmMidiFlags;  // 1 MIDI, -1 missing MIDI file, 0 digital
  bool currentBgmIsMidi = false;
  bool previousBgmIsMidi = false;
  bool listsPrepared = false;
  int32_t midiKey = 0;
  int32_t midiTempoState = -1;
  std::vector<int32_t> strayHandles;
  double volumeScale = 2.5;

  void PlayGameSound(int32_t kind, int32_t id, int32_t frames, int32_t startMs, int32_t seTag);
  void PlaySystemSE(int32_t n);
  void StopSE(int32_t tag);
  void UpdateSoundFades();
  bool ReleaseSoundHandles(bool all);
  bool ReleaseSoundEntry(int32_t kind, int32_t id);
  void ReleaseSoundSlot(int32_t kind, int32_t handle);
  int SizeSlots();
  int ResizeSlots();
  // Forgets the sound effects waiting in the queue and the replaced ones still to be stopped; what
  // already plays plays on.
  void EmptyPendingLists();

  // Sound loading and the sound lists.
  bool LoadSoundFile(int32_t kind, int32_t id);
  void PrepareSoundLists();
  void LoadNamedSoundFile(int32_t kind, int32_t slot, const std::string& name);
  int32_t RegisterSoundFile(int32_t kind, int32_t frames, int32_t loopMs, int32_t volume, int32_t tempo,
                            int32_t startMs, const std::string& text);
  void ReadOggLoopPoints(int32_t handle, const uint8_t* image, size_t size);

  // The fields of the BGM (kind 0) or the BGS (kind 1), for the steps the two kinds share.
  struct BackgroundFields {
    int32_t &previous, &current, &fadeLeft, &fadeLength, &targetVolume, &tempo, &volumeBeforeChange, &fadeOutFrom,
        &fadeInFrom;
  };
  BackgroundFields Background(int kind);

  // The number of list entries of each kind that hold a loaded sound, and the overlay's lines: the
  // file name of every such entry, then every name of the two name maps.
  int LoadedSoundCount() const;
  std::vector<std::string> LoadedSoundNames() const;

 private:
  void PlayBgm(int32_t id, int32_t frames, int32_t startMs);
  void PlayBgs(int32_t id, int32_t frames, int32_t startMs);
  void PlaySe(int32_t id, int32_t frames, int32_t seTag);
  void StopBgsKeepingHandle(int32_t frames);
  void SetVolume(int32_t handle, double volume) const;
  void SetMidiVolume(double x, double y) const;
  void FadeOutPreviousMidi(int32_t r, int32_t length);
  void UpdateBgmFade();
  void UpdateBgsFade();
  void UpdateSeQueue();
  void SetLoop(int32_t handle, int32_t loopMs, bool withEnd);
  int32_t ScaledFrequency(int32_t handle, int32_t percent);
  // The stop request (id -1) of the BGM or the BGS: the sound fades out over frames + 1 updates.
  void StopBackground(int kind, int32_t frames);
  // A list entry that did not load: the old sound stays and fades to the entry's volume.
  void KeepAfterFailedLoad(int kind, int32_t frames, int32_t volume, int32_t loop);
  // The entry's tempo as the playback rate, or the data's own rate when it gives none.
  void SetTempo(int kind, int32_t handle, int32_t percent, bool given);
  // A registration of the sound that plays: a fade to the new volume, and the new tempo.
  void AdjustPlaying(int kind, int32_t frames, int32_t volume, int32_t tempo);
};

// The two name maps beside the manager: index 0 for BGM and BGS, 1 for SE. Each maps a
// data-folder-relative path ("Data/" + file name) to the handle loaded from it.
extern std::array<std::map<std::string, int32_t>, 2> fileHandles;

// The global manager; the title reset assigns a fresh one.
extern SoundManager TheSoundManager;

inline void PlayGameSound(int32_t kind, int32_t id, int32_t frames, int32_t startMs, int32_t seTag) {
  TheSoundManager.PlayGameSound(kind, id, frames, startMs, seTag);
}
inline void PlaySystemSE(int32_t n) { TheSoundManager.PlaySystemSE(n); }
inline void UpdateSoundFades() { TheSoundManager.UpdateSoundFades(); }
inline int SoundManager_SizeSlots() { return TheSoundManager.SizeSlots(); }
inline int SoundManager_ResizeSlots() { return TheSoundManager.ResizeSlots(); }

// The title reset's sound step: everything stops, every handle goes and a fresh manager takes over.
void ResetSoundManagerForTitle();
// After a test-play data reload: the lists are sized again and the BGM and BGS that played start
// again with a fade of 20 frames; one named by file goes back into the first file slot.
void RestartSoundsAfterDataReload();
// Leaving the running game: the MIDI music stops, every sound effect stops, every sound goes.
void StopSoundsLeavingGame();

// The volume percent and tempo of the current BGM (kind 0) or BGS (kind 1) written through the
// system variables: a short fade to the new volume, or a new playback rate.
void SetBackgroundVolumePercent(int kind, int32_t percent);
void SetBackgroundMasterVolume(int kind, int32_t master);
void SetBgmTempo(int32_t tempo);
// Play position and length of the current BGM (kind 0) or BGS (kind 1) in milliseconds; a MIDI
// BGM answers what the MIDI library reports.
int32_t BackgroundPosition(int kind);
int32_t BackgroundLength(int kind);
