#include "game/shell/GameExit.h"

#include <cstdlib>
#include <utility>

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
  // Nothing of the shutdown runs: the settings are not written and the library is not ended.
  std::exit(code);
}
