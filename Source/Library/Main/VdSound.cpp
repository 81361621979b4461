#include "VdSound.h"

namespace VaDed {
int InitSoundModule() { return 0; }
int TermSoundModule() { return 0; }
int DeleteFinishedSounds() { return 0; }
int ProcessMusicHandles() { return 0; }
int HandleAudioDeviceChange() { return 0; }
int StopFilePlaySound() { return 0; }
}  // namespace VaDed
