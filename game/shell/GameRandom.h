// The one random-number generator of the game layer. Saves carry its seed, so a loaded game goes
// on with the same sequence, and key-input replays check it. The game data draws from it too and
// is built below the shell, so the generator lives entirely in this header.
#pragma once
#include <cstdint>

#include "Source/Library/Main/VdSystem.h"

enum GameRandomMode : int { GameRandomDraw = 0, GameRandomPeek = 1, GameRandomSeed = 2 };

namespace game_random {
inline uint32_t State = 0;
inline bool Started = false;
}  // namespace game_random

// Mode 0 draws the next number (1 ... 2,000,000,000), mode 2 makes value the seed, any other mode
// answers the seed. A result of 0 would stay 0 for ever, so it becomes the millisecond tick count,
// which is then the seed as well.
inline uint32_t GameRandom(int mode, uint32_t value = 0) {
  if (!game_random::Started) {
    game_random::Started = true;
    game_random::State = static_cast<uint32_t>(VaDed::GetMillisecondCount());
  }
  if (mode == GameRandomDraw) {
    do game_random::State = static_cast<uint32_t>(uint64_t{game_random::State} * 16807u % 2147483647u);
    while (game_random::State > 2000000000u);
  } else if (mode == GameRandomSeed) {
    game_random::State = value;
  }
  if (game_random::State == 0) game_random::State = static_cast<uint32_t>(VaDed::GetMillisecondCount());
  return game_random::State;
}
