// The integer arithmetic of the variable operation command, shared by its plain form, its
// precompiled form and the fast codes, so that a precompiled common event computes what the plain
// commands compute; only the angle keeps the precompiled forms' own rounding. Sums, differences and products are taken in 64 bits and saturate at
// +-2,000,000,000; divisions and remainders truncate toward zero, remainders taking the sign of the
// dividend, and a divisor of 0 counts as 1.
#pragma once
#include "game/data/EventCommand.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "game/shell/GameRandom.h"

namespace VariableArithmetic {

inline constexpr int64_t Bound = 2000000000;
inline constexpr double Pi = 3.1415926535;

inline int32_t Saturate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, -Bound, Bound)); }

inline int32_t Divide(int64_t x, int64_t divisor) {
  const int64_t quotient = x / (divisor == 0 ? 1 : divisor);
  // Only -2,147,483,648 / -1 leaves the 32-bit range; it saturates like an overflowing sum.
  return quotient > INT32_MAX ? static_cast<int32_t>(Bound) : static_cast<int32_t>(quotient);
}

inline int32_t Remainder(int64_t x, int64_t divisor) { return static_cast<int32_t>(x % (divisor == 0 ? 1 : divisor)); }

// A random number from the smaller to the larger of the two values.
inline int32_t RandomBetween(int32_t o1, int32_t o2) {
  const int64_t low = std::min(o1, o2);
  const int64_t span = std::llabs(int64_t{o1} - o2) + 1;
  return static_cast<int32_t>(int64_t{GameRandom(0, 0)} % span + low);
}

// Right-side operators: 0 +, 1 -, 2 x, 3 /, 4 mod, 5 bitwise and, 6 random; the others give 0.
// Always inlined: the dispatcher's precompiled variable operation is the interpreter's hottest
// path, and a call there (the compiler's choice in a function that large) costs a tenth of it.
[[gnu::always_inline]] inline int32_t RightSide(int32_t b, int32_t o1, int32_t o2) {
  switch (b) {
    case 0: return Saturate(int64_t{o1} + o2);
    case 1: return Saturate(int64_t{o1} - o2);
    case 2: return Saturate(int64_t{o1} * o2);
    case 3: return Divide(o1, o2);
    case 4: return Remainder(o1, o2);
    case 5: return o1 & o2;
    case 6: return RandomBetween(o1, o2);
    default: return 0;
  }
}

// The angle of the vector (o1, o2) in tenths of a degree, 0 to 3599.
inline int32_t Angle(int32_t o1, int32_t o2) {
  return (3600 - static_cast<int32_t>(std::atan2(static_cast<double>(o2), static_cast<double>(o1)) / -Pi * 1800)) % 3600;
}

// The angle as the precompiled forms take it: the positive angle rounded down, where the plain
// form cuts the negative one toward zero (a vector just below the x axis gives 3599 here, 0 there).
inline int32_t PrecompiledAngle(int32_t o1, int32_t o2) {
  return static_cast<int32_t>(std::atan2(static_cast<double>(o2), static_cast<double>(o1)) / Pi * 1800 + 3600) % 3600;
}

// Assignment operators on the current value x with the right side v (the angle takes the two
// operands). False for the operators that store nothing. Always inlined, as RightSide is, for the
// dispatcher's precompiled variable operation: there a call would also send the result through
// memory.
[[gnu::always_inline]] inline bool Assign(int32_t a, int32_t x, int32_t v, int32_t o1, int32_t o2, int32_t& result) {
  switch (a) {
    case 0: result = v; return true;
    case 1: result = Saturate(int64_t{x} + v); return true;
    case 2: result = Saturate(int64_t{x} - v); return true;
    case 3: result = Saturate(int64_t{x} * v); return true;
    case 4: result = Divide(x, v); return true;
    case 5: result = Remainder(x, v); return true;
    case 6: result = std::max(x, v); return true;
    case 7: result = std::min(x, v); return true;
    case 8: result = Saturate(std::llabs(int64_t{v})); return true;
    case 9: result = Angle(o1, o2); return true;
    case 10: result = static_cast<int32_t>(std::sin(v * Pi / 1800) * 1000); return true;
    case 11: result = static_cast<int32_t>(std::cos(v * Pi / 1800) * 1000); return true;
    default: return false;
  }
}

// The assignment operators of the precompiled forms: those of the plain form but for the angle.
[[gnu::always_inline]] inline bool AssignPrecompiled(int32_t a, int32_t x, int32_t v, int32_t o1, int32_t o2, int32_t& result) {
  if (a == 9) {
    result = PrecompiledAngle(o1, o2);
    return true;
  }
  return Assign(a, x, v, o1, o2, result);
}

inline bool ConditionHolds(int32_t op, int32_t left, int32_t right) { return NumberComparisonHolds(op, left, right); }

}  // namespace VariableArithmetic
