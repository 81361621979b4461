// The four-digit autotile shape of a cell from the matches of its eight neighbours.
#pragma once
#include <array>
#include <cstdint>

// matches: the 3 x 3 neighbourhood row by row from the top-left; the centre is not read. Digits
// top-left, top-right, bottom-left, bottom-right: 0 no side matches, 1 only the vertical, 2 only
// the horizontal, 3 both but not the diagonal, 4 all three.
int32_t AutotileShapeCode(const std::array<bool, 9>& matches);
