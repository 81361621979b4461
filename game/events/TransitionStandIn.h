// Stand-in for the transition command (code 162), which comes with the screen effects: a load
// runs it once, as the command would. Until it lands the screen simply shows the loaded game.
#pragma once

class EventInterpreter;

inline void RunTransitionAfterLoad(EventInterpreter&) {}
