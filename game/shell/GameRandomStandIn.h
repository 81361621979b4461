// Stand-in for the game's random generator: the real one comes with the random numbers and
// key-input replay module.
#pragma once
#include <cstdint>

#include "Source/Library/Main/VdSystem.h"

inline uint32_t GameRandomSeed = 0;

// Mode 0 draws, mode 2 seeds with value, other modes answer the seed; a result of 0 becomes the
// millisecond tick count, which is also the new seed.
inline uint32_t GameRandom(int mode, uint32_t value) {
  if (mode == 0) {
    do GameRandomSeed = static_cast<uint32_t>(uint64_t{GameRandomSeed} * 16807u % 2147483647u);
    while (GameRandomSeed > 2000000000u);
  } else if (mode == 2) {
    GameRandomSeed = value;
  }
  if (GameRandomSeed == 0) GameRandomSeed = static_cast<uint32_t>(VaDed::GetMillisecondCount());
  return GameRandomSeed;
}
