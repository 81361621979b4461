// The option bits of the variable operation command's flags word (its fifth argument), read by its
// handler and by the dispatcher's run of plain cell commands.
#pragma once
#include <cstdint>

namespace VariableOperationFlag {
inline constexpr int32_t Clamp = 1 << 0;
inline constexpr int32_t Real = 1 << 1;
inline constexpr int32_t Literal1 = 1 << 2;
inline constexpr int32_t Literal2 = 1 << 3;
inline constexpr int32_t IndirectTarget = 1 << 4;
inline constexpr int32_t Indirect1 = 1 << 5;
inline constexpr int32_t Indirect2 = 1 << 6;
inline constexpr int32_t Range = 1 << 16;
// The bounds a clamped result keeps within, both ways.
inline constexpr int32_t ClampBound = 999999;
}  // namespace VariableOperationFlag
