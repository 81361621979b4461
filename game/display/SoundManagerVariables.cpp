#include "MidiPlayer.h"
#include "SoundManager.h"
#include "SoundManagerData.h"

void SetBackgroundVolumePercent(int kind, int32_t percent) {
  SoundManager& m = TheSoundManager;
  const bool bgm = kind == 0;
  int32_t& left = bgm ? m.bgmFadeLeft : m.bgsFadeLeft;
  int32_t& length = bgm ? m.bgmFadeLength : m.bgsFadeLength;
  int32_t& target = bgm ? m.bgmTargetVolume : m.bgsTargetVolume;
  if (left < 0) left = length = 3;
  (bgm ? m.bgmVolumeBeforeChange : m.bgsVolumeBeforeChange) = target;
  (bgm ? m.bgmFadeInFrom : m.bgsFadeInFrom) = target;
  target = percent * MasterVolume(kind) / 100;
}

void SetBackgroundMasterVolume(int kind, int32_t master) {
  SoundManager& m = TheSoundManager;
  const bool bgm = kind == 0;
  int32_t& left = bgm ? m.bgmFadeLeft : m.bgsFadeLeft;
  int32_t& length = bgm ? m.bgmFadeLength : m.bgsFadeLength;
  int32_t& target = bgm ? m.bgmTargetVolume : m.bgsTargetVolume;
  if (left < 0) {
    left = 0;
    length = 1;
  }
  (bgm ? m.bgmFadeInFrom : m.bgsFadeInFrom) = target;
  target = master * DbVolume(kind) / 100;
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
