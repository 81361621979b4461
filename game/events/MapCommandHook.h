// The commands that act on the map and its characters are carried out by the maps and characters
// module; the dispatcher hands every code it does not know to it.
#pragma once
#include <cstdint>

class EventInterpreter;

enum class MapCommandResult {
  NotMapCommand,  // the dispatcher goes on as for any unknown code
  Done,           // the step ends: the interpreter goes on after it unless a wait holds it
  Retry,          // the same command runs again next frame
  Pause,          // the interpreter stops for this frame where the command left it
};

MapCommandResult RunMapCommand(EventInterpreter& interpreter, int32_t code);
