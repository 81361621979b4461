// Start and end hooks of the Sound module, called by the library's start and end sequences.
#pragma once

namespace VaDed {
int InitSoundModule();
int TermSoundModule();
int DeleteFinishedSounds();
int ProcessMusicHandles();
int HandleAudioDeviceChange();
int StopFilePlaySound();
}  // namespace VaDed
