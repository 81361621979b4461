// What the extended system command needs of the game shell.
#pragma once
#include <cstdint>

// Ends this run and starts the program again; the shell installs it. It returns only when the new
// process could not be started (after telling the player), and then the run ends all the same.
inline void (*RestartGameHook)() = nullptr;

// The highest image number the image-tile setting accepts: the lists grow to it, never beyond.
inline constexpr int32_t MaxImageTileSlot = 9999;
