/*
 * Changes volume and tempo of the background sounds and reports their position and length. Volume
 * changes only set a new fade target, while tempo acts at once; BGM played as MIDI goes to the
 * MIDI player instead of a sound handle.
 */
#include "MidiPlayer.h"
#include "SoundManager.h"
#include "SoundManagerData.h"

void SetBackgroundVolumePercent(int kind, int32_t percent) {
  SoundManager::BackgroundFields b = TheSoundManager.Background(kind);
  if (b.fadeLeft < 0) b.fadeLeft = b.fadeLength = 3;
  // The old target is saved before the next line replaces it. At 50 percent and a master volume of
  // 80 the new target is 40.
  b.volumeBeforeChange = b.fadeInFrom = b.targetVolume;
  b.targetVolume = percent * MasterVolume(kind) / 100;
}

void SetBackgroundMasterVolume(int kind, int32_t master) {
  SoundManager::BackgroundFields b = TheSoundManager.Background(kind);
  if (b.fadeLeft < 0) {
    b.fadeLeft = 0;
    b.fadeLength = 1;
  }
  b.fadeInFrom = b.targetVolume;
  b.targetVolume = master * DbVolume(kind) / 100;
}

void SetBgmTempo(int32_t tempo) {
  SoundManager& m = TheSoundManager;
  m.bgmTempo = tempo;
  if (m.currentBgmIsMidi) {
    m.midiTempoState = -1;
    MidiCallSetMasterTempo(static_cast<float>(tempo * 0.01));
  } else if (m.currentBgm != 0) {
    const auto base = m.baseFrequency.find(m.currentBgm);
    const int64_t hertz = base == m.baseFrequency.end() ? 0 : base->second;
    // Worked out from the base frequency, so repeated changes do not add up: 44100 at tempo 150
    // gives 66150.
    SoundOps().setFrequency(static_cast<int32_t>(hertz * tempo / 100), m.currentBgm);
  }
}

int32_t BackgroundPosition(int kind) {
  const SoundManager& m = TheSoundManager;
  if (kind == 0 && m.currentBgmIsMidi) return MidiPlayPosition();
  const int32_t h = kind == 0 ? m.currentBgm : m.currentBgs;
  return h != 0 ? static_cast<int32_t>(SoundOps().getCurrentTime(h)) : 0;
}

int32_t BackgroundLength(int kind) {
  const SoundManager& m = TheSoundManager;
  if (kind == 0 && m.currentBgmIsMidi) return MidiSongLength(m.midiKey);
  const int32_t h = kind == 0 ? m.currentBgm : m.currentBgs;
  return h != 0 ? static_cast<int32_t>(SoundOps().getTotalTime(h)) : 0;
}
