/*
 * Searches the player, followers and events for a forced route, and builds the one shared access
 * on its first use.
 */
#include "LiveMapAccess.h"

bool LiveMapAccess::AnyRouteRunning() {
  if (ThePlayer.forcedRoute) return true;
  for (const Game_Character& follower : ThePlayer.followers)
    if (follower.forcedRoute) return true;
  for (const Game_Event& event : TheMapObject.events)
    if (event.forcedRoute) return true;
  return false;
}

LiveMapAccess& TheLiveMapAccess() {
  static LiveMapAccess access;
  return access;
}
