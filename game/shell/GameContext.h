// The object every scene handler runs on; the main routine owns it for the whole run.
#pragma once
#include <array>
#include <functional>

#include "FramePacer.h"

class GameContext;
using SceneHandler = std::function<void(GameContext&)>;

class GameContext {
 public:
  GameContext();
  // Scene 0 and scene 1; any other code has no handler.
  std::array<SceneHandler, 2> SceneHandlers;
  bool FlipPending = false;
  int ViewX = 0, ViewY = 0;
};
