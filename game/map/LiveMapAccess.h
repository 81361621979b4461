// The interpreters' view of the current map: its events with their pages, start requests and
// routes, the player and the followers.
#pragma once
#include "MapObject.h"
#include "game/events/EventMapAccess.h"

// Holds no state of its own and reads the current map at each call. An index is a place in the
// map's event list, not an event id, and is looked up through At, so a bad index gets a neutral
// answer, such as -1, false or direction 2, and setters do nothing.
class LiveMapAccess : public EventMapAccess {
 public:
  int32_t CurrentMapId() override { return TheMapObject.currentMap; }
  void RefreshEvents() override { MapObject_RefreshEvents(TheMapObject); }
  int EventCount() override { return static_cast<int>(TheMapObject.events.size()); }
  int32_t EventId(int index) override { return At(index) ? At(index)->id : -1; }
  bool StartRequested(int index) override { return At(index) && At(index)->startRequest; }
  // Writes the flag directly, without the tests for commands and fading that
  // Game_Event_RequestStart makes.
  void SetStartRequest(int index, bool requested) override {
    if (At(index)) At(index)->startRequest = requested ? 1 : 0;
  }
  bool Erasing(int index) override { return At(index) && Game_Event_Erasing(*At(index)); }
  int32_t TriggerKind(int index) override { return At(index) ? At(index)->triggerKind : 0; }
  // The result is the event's own list, not a copy: a page change rewrites it, and it must not be
  // kept beyond the life of the event.
  const std::vector<EventCommand>& Commands(int index) override {
    return At(index) ? At(index)->commands : EventMapAccess::Commands(index);
  }
  int PageCount(int index) override { return At(index) ? static_cast<int>(At(index)->data.pages.size()) : 0; }
  const std::vector<EventCommand>& PageCommands(int index, int page) override {
    // The page number is tested here because it need not be the active page; it counts from 0 in
    // the event's map data.
    if (!At(index) || page < 0 || page >= PageCount(index)) return EventMapAccess::PageCommands(index, page);
    return At(index)->data.pages[static_cast<size_t>(page)].commands;
  }
  bool TurnedTowardPlayer(int index) override { return At(index) && At(index)->turnedTowardPlayer; }
  void SetTurnedTowardPlayer(int index, bool turned) override {
    if (At(index)) At(index)->turnedTowardPlayer = turned ? 1 : 0;
  }
  int32_t Direction(int index) override { return At(index) ? At(index)->direction : 2; }
  void SetDirection(int index, int32_t direction) override {
    if (At(index)) At(index)->direction = static_cast<int16_t>(direction);
  }
  int32_t DirectionBeforeTurning(int index) override { return At(index) ? At(index)->directionBeforeTurning : 0; }
  void SetDirectionBeforeTurning(int index, int32_t direction) override {
    if (At(index)) At(index)->directionBeforeTurning = direction;
  }
  bool DirectionFixed(int index) override { return At(index) && At(index)->directionFixed; }
  void FacePlayer(int index) override {
    if (At(index)) Game_Character_FacePlayer(*At(index));
  }
  Game_Character* Player() override { return &ThePlayer; }
  // Numbers count from 0, unlike character ids: number 0 is the follower with id -3.
  Game_Character* Follower(int number) override {
    return number >= 0 && number < static_cast<int>(ThePlayer.followers.size()) ? &ThePlayer.followers[static_cast<size_t>(number)]
                                                                                 : nullptr;
  }
  // Takes an event id and not an index, so the two must not be mixed up.
  Game_Character* EventCharacter(int32_t id) override { return MapObject_FindEvent(TheMapObject, id); }
  bool RouteRunning(Game_Character& character) override { return character.forcedRoute != 0; }
  bool AnyRouteRunning() override;
  // Distance left on either axis counts as scrolling.
  bool Scrolling() override { return TheMapObject.scrollLeftX > 0 || TheMapObject.scrollLeftY > 0; }

 private:
  // Events a save added beyond the map's own have no page: the interpreters never see them.
  Game_Event* At(int index) {
    // The pointer goes straight into the event list, so it holds only until that list changes;
    // callers here use it at once.
    if (index < 0 || index >= static_cast<int>(TheMapObject.events.size())) return nullptr;
    Game_Event* event = &TheMapObject.events[static_cast<size_t>(index)];
    return event->placeholder ? nullptr : event;
  }
};

// The one access the game installs for its interpreters.
LiveMapAccess& TheLiveMapAccess();
