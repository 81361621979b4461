// The platform half of the 3-D buffers: the library's own computation for the software mixer and
// DirectSound, X3DAudio and a reverb submix voice for XAudio2.
#include "VdSoundXAudio2Win.h"

namespace VaDed {

// The XAudio2 voices and their reverb are made with the buffer's voice.
int Platform_Setup3D(SoundBufferRecord*) { return 0; }

void Platform_Copy3DToEmitter(SoundBufferRecord* r) {
  if (SoundOutput.XAudio2Open) XAudio2_Copy3DToEmitter(r);
}

int Platform_Refresh3D(SoundBufferRecord* r) {
  if (SoundOutput.XAudio2Open) return XAudio2_Refresh3D(r);
  Refresh3DSoftware(r);
  return ApplyBufferVolume(r);
}

}  // namespace VaDed
