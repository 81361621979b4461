// What the interpreter needs of the current map, its events and characters, and of the screen.
// The maps and characters module answers it; until that module installs its own, the map holds
// the events of the map object without pages, no event asks to start, no character follows a
// forced route and nothing scrolls.
#pragma once
#include <cstdint>
#include <vector>

#include "game/data/EventCommand.h"

struct Game_Character;

class EventMapAccess {
 public:
  virtual ~EventMapAccess() = default;

  // The number of the current map.
  virtual int32_t CurrentMapId();
  // The active pages of all map events are chosen again.
  virtual void RefreshEvents() {}

  // The map events in the order of the map's event list, addressed by their index in it.
  virtual int EventCount();
  virtual int32_t EventId(int index);
  // Index of the first event with this ID, -1 when the map has none.
  int FindEvent(int32_t id);
  virtual bool StartRequested(int index) { return false; }
  virtual void SetStartRequest(int index, bool requested) {}
  // Being erased: the erase fade has started.
  virtual bool Erasing(int index) { return false; }
  // The trigger kind of the active page (1 starts by itself).
  virtual int32_t TriggerKind(int index) { return 0; }
  // The commands of the active page; empty when it has none.
  virtual const std::vector<EventCommand>& Commands(int index);
  // The pages of the event's data, and the commands of one of them.
  virtual int PageCount(int index) { return 0; }
  virtual const std::vector<EventCommand>& PageCommands(int index, int page);

  // Turning toward the player while an event started by the player runs.
  virtual bool TurnedTowardPlayer(int index) { return false; }
  virtual void SetTurnedTowardPlayer(int index, bool turned) {}
  virtual int32_t Direction(int index) { return 2; }
  virtual void SetDirection(int index, int32_t direction) {}
  virtual int32_t DirectionBeforeTurning(int index) { return 0; }
  virtual void SetDirectionBeforeTurning(int index, int32_t direction) {}
  virtual bool DirectionFixed(int index) { return false; }
  virtual void FacePlayer(int index) {}

  // The characters a command may name.
  virtual Game_Character* Player();
  // Followers 0 to 4.
  virtual Game_Character* Follower(int number);
  virtual Game_Character* EventCharacter(int32_t id);

  // Whether a character, or any character, still runs a forced move route.
  virtual bool RouteRunning(Game_Character& character) { return false; }
  virtual bool AnyRouteRunning() { return false; }
  // Whether the map still scrolls by a scroll command.
  virtual bool Scrolling() { return false; }
};

// The map the interpreters work on.
EventMapAccess& EventMap();
// Installs a map; none puts the empty one back. The map must outlive its use.
void SetEventMap(EventMapAccess* map);
