// Commands whose handlers come with later parts of the interpreter: until then the dispatcher
// skips them, so that a list goes on past them, and in test play names each once.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

inline constexpr std::array<int32_t, 28> AwaitedCommandCodes{
    101, 102, 104, 105, 106, 122, 123, 125, 126, 140, 151, 160, 161, 162, 177, 178,
    220, 221, 222, 251, 252, 260, 270, 290, 300, 10001};

inline bool IsAwaitedCommand(int32_t code) {
  return std::binary_search(AwaitedCommandCodes.begin(), AwaitedCommandCodes.end(), code);
}

// The codes already named in test play.
inline std::set<int32_t> UnavailableCommandsReported;
