// Tile (chip) numbers as event commands give them, turned into the chip index the map uses.
#pragma once
#include <cstdint>

// 0 to 7 stay; 8 and above move up by 24; -34 to -11 name the chips 8 to 31. Any other number is
// reported and gives 0.
int32_t ConvertChipNumber(int32_t chipNumber);
