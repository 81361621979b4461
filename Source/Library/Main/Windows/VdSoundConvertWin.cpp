// The platform decoders' share of the decoder runs. The compression-manager, DirectShow and Media
// Foundation decoders are not in this program yet: every source they would be offered is answered
// as not theirs, so the run fails exactly as it does for an unknown format.
#include "VdSoundConvert.h"

namespace VaDed {

namespace {
int PlatformStarted = 0;
}

int InitSoundConvertPlatform() {
  if (PlatformStarted) return -1;
  PlatformStarted = 1;
  return 0;
}

int TermSoundConvertPlatform() {
  if (!PlatformStarted) return -1;
  PlatformStarted = 0;
  return 0;
}

int OpenPlatformSoundConvert(SoundConvertRecord*, int) { return -1; }

}  // namespace VaDed
