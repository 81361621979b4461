#include "game/shell/GameExit.h"

#include <cstdlib>
#include <utility>

#include "Source/Library/Main/VdSystem.h"

namespace {

std::function<void()>& BeforeExit() {
  static std::function<void()> step;
  return step;
}

}  // namespace

void SetBeforeGameExit(std::function<void()> step) { BeforeExit() = std::move(step); }

void ExitGame(int code) {
  // A report shown now may itself end the run: the step runs once.
  if (std::function<void()> step = std::exchange(BeforeExit(), nullptr)) step();
  // The settings are not written, but the library is ended: leaving with its sound and loading
  // threads still running crashes the process on its way out, and the exit code is lost.
  VaDed::EndLibrary();
  std::exit(code);
}
