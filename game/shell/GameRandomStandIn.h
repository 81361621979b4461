// Forwards to the game's random generator; callers may include GameRandom.h directly instead.
#pragma once
#include "GameRandom.h"
