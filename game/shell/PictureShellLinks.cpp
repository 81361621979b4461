/*
 * Copies shell values one way into the shared picture environment, so pictures see them as they
 * stood at the latest call.
 */
#include "PictureShellLinks.h"

#include "GameInput.h"
#include "ShellGlobals.h"
#include "SystemStateScreen.h"
#include "game/data/SystemState.h"
#include "game/display/PictureEnvironment.h"

void LinkPicturesToFrame() {
  PictureEnvironment& env = ThePictureEnvironment;
  const GameInput& input = TheGameInput;
  env.mouseX = input.mouseX;
  env.mouseY = input.mouseY;
  env.decidePressed = input.decideNew != 0;
  env.defaultDrawMode = PictureDrawMode;
  const SystemState& state = LiveSystemState();
  env.toneR = state.toneCurrent[0];
  env.toneG = state.toneCurrent[1];
  env.toneB = state.toneCurrent[2];
  // Filled only while empty, so a handler already set stays in place.
  if (!env.prepareScreenEffect) env.prepareScreenEffect = PrepareScreenEffect;
}
