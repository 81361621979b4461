// Music handles for the tests of the MIDI platform steps. Nothing in this program makes or plays
// one, so the tests make the handle as the Music type holds its entries (a copy of the MIDI data)
// and start it through the platform's play step.
#pragma once
#include <cstring>

#include "VdHandle.h"
#include "VdMemory.h"
#include "VdSound.h"

namespace vdtest {

inline int MakeMusicHandle(const void* image, int size) {
  using namespace VaDed;
  const int handle = NewHandle(HandleType_Music, 0, -1);
  if (handle < 0) return -1;
  auto* music = reinterpret_cast<MusicHandleRecord*>(FindHandleEntry(handle));
  music->MidiData = TrackedAlloc(static_cast<size_t>(size), __FILE__, __LINE__);
  if (!music->MidiData) {
    DeleteHandle(handle);
    return -1;
  }
  std::memcpy(music->MidiData, image, static_cast<size_t>(size));
  music->MidiDataSize = size;
  return handle;
}

inline int PlayMusic(int handle) {
  using namespace VaDed;
  auto* music = reinterpret_cast<MusicHandleRecord*>(FindHandleEntry(handle));
  if (!music || !music->MidiData || PlayMidi(music) < 0) return -1;
  music->Playing = 1;
  music->SegmentStarted = 0;
  return 0;
}

}  // namespace vdtest
