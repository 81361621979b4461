// Start and end hooks of the SoundConvert module, called by the library's start and end sequences.
#pragma once

namespace VaDed {
int InitSoundConvertPlatform();
int TermSoundConvertPlatform();
}  // namespace VaDed
