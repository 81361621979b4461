// The frame loop's part in a key-input replay: the player speeds a replay up or cancels it with
// the live buttons, and a replay that has played out or was cancelled sends the game back to the
// title with live input and a fresh recording.
#pragma once
#include "GameInput.h"

// Right after a pass has read its input. True when a replay ended here: both replay flags are
// cleared, the scene is 0 and the message and choice windows are closed; the pass returns.
bool EndFinishedReplay();

// At the end of a pass: the time allowed for the next frame. While a replay plays, a held live
// decide button makes frames 5 ms long (1 ms with the sub button held too), and a held live
// cancel button cancels the replay; otherwise the normal frame time.
int ReplayPassFrameTime(const GameInput& input, int normalFrameTimeMs);
