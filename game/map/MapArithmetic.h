// Event arguments reach the map's timed changes and its zoom as any 32-bit numbers, so their
// products are taken in 64 bits. A timed change's value lies between its start and its target as
// long as its frames left lie between 0 and its length, which every game keeps (saves that do not
// are refused when read); draw coordinates are bounded where any farther off screen looks alike.
#pragma once
#include <algorithm>
#include <cstdint>

// How far off the screen a draw coordinate may lie: the draws subtract and scale coordinates, so
// the bound leaves them room within 32 bits.
inline constexpr int64_t DrawCoordinateBound = int64_t{1} << 28;

inline int32_t DrawCoordinate(int64_t value) {
  return static_cast<int32_t>(std::clamp(value, -DrawCoordinateBound, DrawCoordinateBound));
}
inline int32_t DrawCoordinate(double value) {
  return static_cast<int32_t>(std::clamp(value, double(-DrawCoordinateBound), double(DrawCoordinateBound)));
}

// The value a change from start to target has reached with left of its length frames to go; once
// no frame is left (or none was given) it stands at its target.
inline int32_t TimedValueReached(int32_t target, int32_t start, int32_t left, int32_t length) {
  if (left <= 0) return target;
  return static_cast<int32_t>(target - (int64_t{target} - start) * left / std::max(length, 1));
}

// Whether a countdown and its length are as a game leaves them: set together and counted down to
// 0, or a length of 0 or less that never counts.
inline bool CountdownHeldByAGame(int32_t left, int32_t length) {
  return left == length || (left >= 0 && left <= length);
}

// a x b / 100, truncated toward zero, for a and b of up to twice the 32-bit range: b is split
// into its hundreds and the rest, so that no product leaves 64 bits.
inline int64_t TimesPercent(int64_t a, int64_t b) { return a * (b / 100) + a * (b % 100) / 100; }

// A position p zoomed by percent about centre: p + (p - centre) x (percent - 100) / 100.
inline int32_t ZoomedPosition(int32_t p, int32_t centre, int32_t percent) {
  return DrawCoordinate(p + TimesPercent(int64_t{p} - centre, int64_t{percent} - 100));
}
// A size zoomed by percent.
inline int32_t ZoomedSize(int32_t size, int32_t percent) { return DrawCoordinate(int64_t{size} * percent / 100); }
