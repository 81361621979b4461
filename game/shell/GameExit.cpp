#include "game/shell/GameExit.h"

#include <cstdlib>
#include <windows.h>

#include "Source/Library/Main/VdSystem.h"

void ExitGame(int code) {
  // The settings are not written, but the library is ended: leaving with its sound and loading
  // threads still running crashes the process on its way out, and the exit code is lost.
  VaDed::EndLibrary();
  std::exit(code);
}

void EndProcessAtOnce(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  // Not reached; the process ends with the call above.
  std::_Exit(code);
}
