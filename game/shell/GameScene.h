// The running-game scene: the timed frame loop and one frame's update and drawing.
#pragma once
#include "GameContext.h"

void RunGameScene(GameContext& context);
void UpdateAndDrawFrame(GameContext& context, FramePacer& pacer);
void PerformMapChange(GameContext& context);
