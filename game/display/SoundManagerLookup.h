// Small look-ups the sound manager's files share.
#pragma once
#include <cstdint>
#include <map>
#include <string>

// The value under the key, 0 when there is none.
template <typename Key>
int32_t HandleAt(const std::map<Key, int32_t>& map, const Key& key) {
  auto it = map.find(key);
  return it == map.end() ? 0 : it->second;
}

// Removes the first entry that holds the handle; true when there was one.
inline bool EraseFirstWithHandle(std::map<std::string, int32_t>& map, int32_t handle) {
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->second == handle) {
      map.erase(it);
      return true;
    }
  }
  return false;
}
