// The run state's screen graphs, the transfer transition drawn over the frame, and the system
// graphic that shapes that transition. They draw through the graphics front end.
#pragma once
#include "RunState.h"

// Deletes the transition graph and the still-screen graph and makes both again, screen-size
// draw targets rounded down to whole multiples of the screen scale. The message-window value
// (system variable 12) reads -1 after it.
void RunState_MakeScreenGraphs(RunState& state);

// One frame of the transfer transition, while a transition runs or the screen is frozen: the
// screen copy fades out (plain fade) or wipes out through the blend graph while the second
// countdown runs; a frozen screen is captured and starts the transition; otherwise it ends.
void RunState_DrawTransition(RunState& state);

// Chooses the system graphic: index -2 loads the remembered one again, another negative index
// means a plain fade, 0 or above loads the file named by that entry of the System DB's type 11
// as a blend graph. Value and flag are stored with it.
void RunState_LoadSystemGraphic(RunState& state, int index, int value, int flag);
