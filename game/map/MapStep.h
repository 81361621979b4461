#pragma once
// The grid arithmetic that movement, the party leader and event pages share: the step a direction
// (numeric-keypad layout) takes, and coordinates wrapped around a looping map.

inline int StepX(int dir) { return dir == 3 || dir == 6 || dir == 9 ? 1 : dir == 1 || dir == 4 || dir == 7 ? -1 : 0; }
inline int StepY(int dir) { return dir == 1 || dir == 2 || dir == 3 ? 1 : dir == 7 || dir == 8 || dir == 9 ? -1 : 0; }

// A map without size keeps the coordinate as it is.
inline int WrapCoordinate(int value, int size) { return size > 0 ? ((value % size) + size) % size : value; }
