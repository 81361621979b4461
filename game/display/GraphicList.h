// The graph lists of the graphic name cache by entry number, for owners that keep the number of a
// name once and read its patterns every frame.
#pragma once
#include <string>
#include <vector>

#include "game/display/GraphicCache.h"

// The entry number of a cached name, -1 when it is not cached.
inline int GraphicListIndex(const std::string& name) {
  const auto found = GraphicCache.graphicIndex.find(name);
  return found == GraphicCache.graphicIndex.end() ? -1 : found->second;
}

// The whole graph and then the patterns of an entry; an empty list for -1 or a number past the
// entries.
inline const std::vector<int>& GraphicList(int index) {
  static const std::vector<int> empty;
  const auto& lists = GraphicCache.graphicLists;
  return index < 0 || static_cast<size_t>(index) >= lists.size() ? empty : lists[static_cast<size_t>(index)];
}
