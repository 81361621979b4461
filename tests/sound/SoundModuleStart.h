// The sound module started alone, as test programs do: the library start, which these programs
// skip, counts the machine's processors first, and the module makes its stream-service thread
// only with a second one. These programs run the module as it runs on such a machine.
#pragma once
#include "VdSound.h"
#include "VdWindow.h"

namespace vdtest {

inline int StartSoundModuleAlone() {
  VaDed::WindowState.logicalProcessors = 2;
  return VaDed::InitSoundModule();
}

}  // namespace vdtest
