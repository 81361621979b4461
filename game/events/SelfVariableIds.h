// The running event's self-variable forms turned into plain variable IDs.
#pragma once
#include <cstdint>

#include "game/data/VariableStore.h"

// The running common event's self variable n, the running map event's self variable and
// attribute n, as plain IDs.
inline int32_t CommonSelfId(int32_t id, int32_t commonEventId) {
  return static_cast<int32_t>(id % 100 + int64_t{commonEventId} * 100 + VariableId::CommonSelf);
}
inline int32_t MapSelfId(int32_t id, int32_t eventId) {
  return static_cast<int32_t>(id % 10 + int64_t{eventId} * 10 + VariableId::MapSelf);
}
inline int32_t AttributeId(int32_t id, int32_t eventId) {
  return static_cast<int32_t>(id % 10 + int64_t{eventId} * 10 + VariableId::MapEventAttribute);
}
