// The DirectMusic objects of the MIDI mode, shared by the output set-up and the MIDI steps.
#pragma once
#include <dmusici.h>

namespace VaDed {

struct DirectMusicObjects {
  IDirectMusicLoader8* Loader;
  IDirectMusicPerformance8* Performance;
  int32_t MasterVolume;
};

extern DirectMusicObjects DirectMusic;

}  // namespace VaDed
