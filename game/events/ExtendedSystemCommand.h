// What the extended system command needs of the game shell.
#pragma once
#include <cstdint>

// Ends this run and starts the program again; the shell installs it. The run ends also when the
// new process could not be started.
inline void (*RestartGameHook)() = nullptr;

// The highest slot the image-tile setting accepts, the one whose image the map draws last: a cell
// code below 100,000 draws image code + 33, which is slot code + 32. The lists grow to it, never
// beyond.
inline constexpr int32_t MaxImageTileSlot = 100031;
