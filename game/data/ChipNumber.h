// Tile (chip) numbers as event commands give them, turned into the chip index the map uses.
#pragma once
#include <cstdint>

// 0 to 7 stay; 8 and above move up by 24; -34 to -11 name the chips 8 to 31. Any other number is
// reported and gives 0.
int32_t ConvertChipNumber(int32_t chipNumber);

// Whether the game gives tile numbers from variables in the old numbering, where the chips from 16
// on stand 16 lower: game data before version 230, or whose texts are not UTF-8.
bool UsesOldChipNumbers();
