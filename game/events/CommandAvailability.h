// Commands whose handlers come with later parts of the interpreter: until then the dispatcher
// skips them, so that a list goes on past them, and in test play names each once.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

inline constexpr std::array<int32_t, 0> AwaitedCommandCodes{};

inline bool IsAwaitedCommand(int32_t code) {
  return std::binary_search(AwaitedCommandCodes.begin(), AwaitedCommandCodes.end(), code);
}

// The codes already named in test play.
inline std::set<int32_t> UnavailableCommandsReported;
