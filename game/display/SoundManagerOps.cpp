/*
 * Binds the entries of a SoundOperations table to library calls, so that callers reach the sound
 * library through replaceable function objects. LibrarySoundOperations fills a fresh table;
 * SoundOps hands out one shared table by mutable reference, so an entry assigned through it is in
 * force for later callers too.
 */
#include "SoundManager.h"

#include "Source/Library/Main/VdSound.h"
#include "Source/Library/Main/VdSystem.h"

SoundOperations LibrarySoundOperations() {
  SoundOperations ops;
  ops.loadFromImage = [](const void* image, int64_t size, int count, int partner) {
    return VaDed::LoadSoundHandleFromImage(image, size, count, partner);
  };
  ops.setHoldMode = [](int mode) { return VaDed::SetSoundHoldMode(mode); };
  ops.setIgnoreLoopArea = [](int flag) { return VaDed::SetLoadIgnoresLoopArea(flag); };
  ops.getFrequency = [](int h) { return VaDed::GetSoundHandleFrequency(h); };
  // The setters take the value first and the handle second, while play and duplicate take the
  // handle first. Both are plain integers, so a swapped pair still compiles.
  ops.setFrequency = [](int hz, int h) { return VaDed::SetSoundHandleFrequency(hz, h); };
  ops.setVolume = [](int v, int h) { return VaDed::SetSoundHandleVolume(v, h); };
  ops.play = [](int h, int type, int restart) { return VaDed::PlaySoundHandle(h, type, restart); };
  ops.stop = [](int h) { return VaDed::StopSoundHandle(h, nullptr); };
  ops.isPlaying = [](int h) { return VaDed::IsSoundHandlePlaying(h); };
  ops.setCurrentTime = [](int64_t ms, int h) { return VaDed::SetSoundHandleCurrentTime(ms, h); };
  ops.getCurrentTime = [](int h) { return VaDed::GetSoundHandleCurrentTime(h); };
  ops.getTotalTime = [](int h) { return VaDed::GetSoundHandleTotalTime(h); };
  ops.setLoopPointTime = [](int64_t ms, int h) { return VaDed::SetSoundLoopPointTime(ms, h); };
  ops.setLoopPointSample = [](int64_t s, int h) { return VaDed::SetSoundLoopPointSample(s, h); };
  ops.setLoopEndSample = [](int64_t s, int h) { return VaDed::SetSoundLoopStartSample(s, h); };
  ops.duplicate = [](int h, int count) { return VaDed::DuplicateSoundHandle(h, count); };
  ops.deleteHandle = [](int h) { return VaDed::DeleteSoundHandle(h); };
  ops.deleteAll = [] { return VaDed::DeleteAllSoundHandles(); };
  ops.wait = [](int ms) { VaDed::WaitMilliseconds(ms); };
  return ops;
}

// The table is built on the first call; the language runs that initialisation once even if two
// threads arrive together.
SoundOperations& SoundOps() {
  // Never destroyed: the global manager's destructor still calls it at the end of the process.
  static SoundOperations* ops = new SoundOperations(LibrarySoundOperations());
  return *ops;
}
