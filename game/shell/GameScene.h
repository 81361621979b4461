// The running-game scene: the timed frame loop and one frame's update and drawing.
#pragma once
#include <vector>

#include "GameContext.h"
#include "game/events/EventInterpreter.h"

// The parallel common events, held by the map; the title reset makes one runner per common event
// of a parallel start kind.
extern std::vector<CommonEventRunner>& CommonEventRunners;

void RunGameScene(GameContext& context);
// The same on a clock of the caller's, whose pump also answers for the message pump.
void RunGameScene(GameContext& context, FrameClock& clock);
void UpdateAndDrawFrame(GameContext& context);
void PerformMapChange(GameContext& context);
// The choice window, then the message window, with this frame's keys and mouse.
void UpdateMessageWindows(GameContext& context);
// The game input of this frame as the player's steering reads it.
void ReadPlayerInput();
// Reloads the common events and rebuilds the map view after the data on disk changed.
void ReloadChangedData(GameContext& context);
