/*
 * Answers the interpreter's questions about the current map from the map object and the player,
 * through the installed map or, while none is installed, a plain base object.
 */
#include "EventMapAccess.h"

#include "game/shell/MapDrawAccess.h"

namespace {

// Returned by reference so that SetEventMap can assign through it; being a local static, it is
// ready even when first used during another file's static initialisation.
EventMapAccess*& InstalledMap() {
  static EventMapAccess* map = nullptr;
  return map;
}

// Callers keep a reference, so the empty list must outlive the call.
const std::vector<EventCommand>& NoCommands() {
  static const std::vector<EventCommand> none;
  return none;
}

}  // namespace

EventMapAccess& EventMap() {
  static EventMapAccess empty;
  return InstalledMap() ? *InstalledMap() : empty;
}

void SetEventMap(EventMapAccess* map) { InstalledMap() = map; }

int32_t EventMapAccess::CurrentMapId() { return TheMapObject.currentMap; }

int EventMapAccess::EventCount() { return static_cast<int>(TheMapObject.events.size()); }

int32_t EventMapAccess::EventId(int index) {
  return index >= 0 && index < static_cast<int>(TheMapObject.events.size()) ? TheMapObject.events[static_cast<size_t>(index)].id : -1;
}

int EventMapAccess::FindEvent(int32_t id) {
  // Count and IDs come through the virtual calls, so the search also fits a map that overrides
  // them.
  const int count = EventCount();
  for (int i = 0; i < count; ++i)
    if (EventId(i) == id) return i;
  return -1;
}

const std::vector<EventCommand>& EventMapAccess::Commands(int index) { return NoCommands(); }

const std::vector<EventCommand>& EventMapAccess::PageCommands(int index, int page) { return NoCommands(); }

Game_Character* EventMapAccess::Player() { return &ThePlayer; }

Game_Character* EventMapAccess::Follower(int number) {
  // With three followers, 2 gives the last and 3 gives null.
  return number >= 0 && number < static_cast<int>(ThePlayer.followers.size()) ? &ThePlayer.followers[static_cast<size_t>(number)] : nullptr;
}

Game_Character* EventMapAccess::EventCharacter(int32_t id) { return MapObject_FindEvent(TheMapObject, id); }
