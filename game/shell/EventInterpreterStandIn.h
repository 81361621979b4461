// The event interpreter now lives in game/events. What is left here stands in for the commands
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "game/events/EventInterpreter.h"
#include "game/events/NetDownload.h"

