#pragma once
// The argument readers every command handler uses: a command stored with fewer arguments than its
// handler reads (an older editor's file, a damaged one) reads 0 or an empty text for the missing ones.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/data/EventCommand.h"

inline int32_t Argument(const EventCommand& c, size_t k) { return k < c.intArguments.size() ? c.intArguments[k] : 0; }

inline const std::string& TextArgument(const EventCommand& c, size_t k) {
  static const std::string none;
  return k < c.textArguments.size() ? c.textArguments[k] : none;
}

// Whether an ID lies in the block from low to high, both included.
inline bool InClosedRange(int32_t id, int32_t low, int32_t high) { return id >= low && id <= high; }
