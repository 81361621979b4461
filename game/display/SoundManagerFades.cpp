/*
 * Moves the sounds forward by one update: it steps the BGM and BGS cross-fades, starts sound
 * effects whose delay has run out and clears away finished ones. UpdateSoundFades is the entry and
 * sets the volume scale first, since the fades multiply by it. A fade counter runs from its length
 * down to 0, where the outgoing sound is released, and then to -1, which means idle. StopSE serves
 * both the queue and direct stop requests.
 */
#include <algorithm>
#include <cmath>

#include "MidiPlayer.h"
#include "SoundManager.h"
#include "SoundManagerData.h"
#include "SoundManagerLookup.h"
#include "game/data/BasicGameData.h"
#include "game/shell/ShellGlobals.h"

namespace {

// Stops at 0 before going to -1, so the closing step of a fade is not jumped over. With a
// FrameDivisor of 2, a count of 3 goes 3, 1, 0, -1.
int32_t StepFade(int32_t r) { return r <= 0 ? -1 : std::max(0, r - FrameDivisor); }

// With 5 of 20 left and a start of 80 this gives 20. The length must not be 0; the callers raise
// it to at least 1.
double FadeOutVolume(int32_t r, int32_t length, int32_t from) {
  return std::trunc(static_cast<double>(r) / length * from);
}

// The fading-in volume: the share of the target reached, plus what is left of the start volume.
double FadeInVolume(int32_t r, int32_t length, int32_t target, int32_t from) {
  // With 5 of 20 left, target 80 and start 40, the result is 60 + 10 = 70.
  return std::trunc(static_cast<double>(length - r) / length * target) + (int64_t{from} * r) / length;
}

}  // namespace

void SoundManager::SetMidiVolume(double x, double y) const {
  // x is a volume percentage and y an extra reduction. 100 gives -12, halved to -6 for data
  // versions up to 210. For later versions 0 gives -139, which is lifted to -125.
  int32_t v = static_cast<int32_t>(std::trunc((x - 110) * 1.27 - y));
  // The library's scale is logarithmic above some level; the adjustment keeps quiet fades audible.
  if (GameBasicData.basicDataVersion() <= 210) {
    if (v <= 0) v /= 2;
  } else if (v < -110) {
    v -= (v + 110) / 2;
  }
  MidiCallSetMasterVolume(v);
}

void SoundManager::FadeOutPreviousMidi(int32_t r, int32_t length) {
  // The reduction grows from 0 at the start of the fade to 127 at its end, where the tune is
  // stopped.
  SetMidiVolume(bgmFadeOutFrom, static_cast<double>(length - r) * 127 / length);
  if (r == 0) MidiCallStop();
}

void SoundManager::UpdateSoundFades() {
  volumeScale = GameBasicData.basicDataVersion() > 210 ? 2.5 : 1.0;
  if (bgmFadeLeft != -1) UpdateBgmFade();
  if (bgsFadeLeft != -1) UpdateBgsFade();
  UpdateSeQueue();
}

void SoundManager::UpdateBgmFade() {
  SoundOperations& ops = SoundOps();
  const int32_t r = bgmFadeLeft;
  const int32_t length = std::max(1, bgmFadeLength);
  if (CurrentSoundId(0) == -1) {
    if (previousBgmIsMidi) {
      FadeOutPreviousMidi(r, length);
    } else if (previousBgm != 0) {
      SetVolume(previousBgm, FadeOutVolume(r, length, bgmFadeOutFrom));
      if (r == 0) ops.stop(previousBgm);
    }
  } else {
    // From MIDI to MIDI neither branch runs: the master volume is shared, and the new tune's fade
    // below sets it.
    if (previousBgmIsMidi && !currentBgmIsMidi) {
      FadeOutPreviousMidi(r, length);
    } else if (!previousBgmIsMidi) {
      // The same handle on both sides means the sound was kept or requested again. Without this it
      // would be faded out and then released while it is the current one.
      if (previousBgm == currentBgm) previousBgm = 0;
      if (previousBgm != 0) SetVolume(previousBgm, FadeOutVolume(r, length, bgmFadeOutFrom));
    }
    const int32_t target = bgmTargetVolume;
    if (currentBgmIsMidi) {
      // A silent tune is paused only at the last step, so a fade down to 0 is heard to its end.
      if ((target == 0 || MasterVolume(0) == 0) && r == 0) {
        if (!MidiPausedSilent()) MidiCallPause();
        MidiPausedSilent() = true;
      } else {
        if (MidiPausedSilent() && target != 0) {
          MidiPausedSilent() = false;
          MidiCallRestart();
        }
        SetMidiVolume(static_cast<double>(length - r) / length * target + (int64_t{bgmFadeInFrom} * r) / length, 0);
      }
    } else if (currentBgm != 0) {
      SetVolume(currentBgm, FadeInVolume(r, length, target, bgmFadeInFrom));
    }
  }
  if (r == 0 && previousBgm != 0) {
    ReleaseSoundSlot(0, previousBgm);
    // Cleared after the release so that the next play request does not release the same handle
    // again.
    previousBgm = 0;
  }
  bgmFadeLeft = StepFade(r);
}

void SoundManager::UpdateBgsFade() {
  const int32_t r = bgsFadeLeft;
  const int32_t length = std::max(1, bgsFadeLength);
  if (previousBgs == currentBgs) previousBgs = 0;
  if (previousBgs != 0) SetVolume(previousBgs, FadeOutVolume(r, length, bgsFadeOutFrom));
  if (currentBgs != 0) SetVolume(currentBgs, FadeInVolume(r, length, bgsTargetVolume, bgsFadeInFrom));
  if (r == 0 && previousBgs != 0) {
    ReleaseSoundSlot(1, previousBgs);
    previousBgs = 0;
  }
  bgsFadeLeft = StepFade(r);
}

void SoundManager::UpdateSeQueue() {
  SoundOperations& ops = SoundOps();
  for (size_t i = 0; i < seQueueHandles.size(); ++i) {
    const int32_t h = seQueueHandles[i];
    if (h != -1 && ops.isPlaying(h) != 1) ops.stop(h);
    if (seQueueDelays[i] != 0) continue;
    if (h == -1) {
      StopSE(seQueueTags[i]);
      // StopSE has erased entries, this one among them since it carries the tag it stops, so the
      // index no longer fits the queue.
      break;
    }
    ops.play(h, 1, 1);
  }
  for (size_t i = 0; i < seQueueHandles.size();) {
    const int32_t h = seQueueHandles[i];
    // A delay below 0 marks a sound that was started earlier. One started in the loop above still
    // has 0 here and is first checked at the next update.
    if (seQueueDelays[i] < 0 && ops.isPlaying(h) != 1) {
      const int32_t tag = seQueueTags[i];
      const auto at = static_cast<std::ptrdiff_t>(i);
      seQueueHandles.erase(seQueueHandles.begin() + at);
      seQueueDelays.erase(seQueueDelays.begin() + at);
      seQueueTags.erase(seQueueTags.begin() + at);
      ReleaseSoundSlot(2, h);
      // A tagged sound owns its duplicate, so the handle goes with the queue entry.
      if (tag != 0) ops.deleteHandle(h);
      continue;
    }
    int32_t& delay = seQueueDelays[i];
    delay = delay > 0 ? std::max(0, delay - FrameDivisor) : -1;
    ++i;
  }
}

void SoundManager::StopSE(int32_t tag) {
  SoundOperations& ops = SoundOps();
  for (size_t i = 0; i < seQueueHandles.size();) {
    // Tag -1 matches every entry. After an erase the index stays, because the next entry has moved
    // into its place.
    if (tag != -1 && seQueueTags[i] != tag) {
      ++i;
      continue;
    }
    const int32_t h = seQueueHandles[i];
    if (h != -1) {
      ops.stop(h);
      if (seQueueTags[i] != 0) ops.deleteHandle(h);
    }
    const auto at = static_cast<std::ptrdiff_t>(i);
    seQueueHandles.erase(seQueueHandles.begin() + at);
    seQueueDelays.erase(seQueueDelays.begin() + at);
    seQueueTags.erase(seQueueTags.begin() + at);
  }
  // Untagged sounds play on the list's shared handles, so tags 0 and -1 also stop those, along
  // with handles that a registration replaced while they were playing.
  if (tag != 0 && tag != -1) return;
  const int32_t count = SoundDataCount(2);
  for (const auto& [id, h] : idHandles[2])
    if (id >= 0 && id < count && h != 0) ops.stop(h);
  for (int32_t h : strayHandles)
    if (ops.isPlaying(h) != 0) ops.stop(h);
  strayHandles.clear();
}
