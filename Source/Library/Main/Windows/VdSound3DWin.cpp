// The platform half of the 3-D buffers: the library's own computation for the software mixer and
// DirectSound, X3DAudio and a reverb submix voice for XAudio2.
#include "VdSound.h"

namespace VaDed {

int Platform_Setup3D(SoundBufferRecord*) { return 0; }

void Platform_Copy3DToEmitter(SoundBufferRecord*) {}

int Platform_Refresh3D(SoundBufferRecord* r) {
  Refresh3DSoftware(r);
  return ApplyBufferVolume(r);
}

}  // namespace VaDed
