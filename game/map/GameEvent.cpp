// Map events: building them from the map file, choosing their active page, their automatic
// movement and the tests with which they start.
#include <algorithm>
#include <cstdlib>

#include "MapObject.h"
#include "MapStep.h"
#include "game/data/BasicGameData.h"
#include "game/data/VariableStore.h"
#include "game/shell/GameRandom.h"

namespace {

int StepUnitSetting() { return GameBasicData.Option(OptionDoubleMoveUnit) == 1 ? 2 : 1; }

// The highest page whose conditions hold; -1 when none does.
int ChoosePage(const Game_Event& event) {
  const VariableReader read = [](int32_t id) { return LiveVariableStore().ReadVariable(id); };
  for (int k = static_cast<int>(event.data.pages.size()) - 1; k >= 0; --k)
    if (EvaluatePageConditions(event.data.pages[static_cast<size_t>(k)], event.id, read)) return k;
  return -1;
}

// Gives the extra reach in half tiles, to the sides at index 1 and up and down at index 2. The
// size test keeps the read in bounds and gives shorter pages no reach.
int TouchRange(const Game_Event& event, size_t index) {
  return event.page.optionBytes.size() >= 3 ? event.page.optionBytes[index] : 0;
}

}  // namespace

// The length marks a fade, not the frames left: it stays set once the event has vanished, so the
// event cannot be started until a newly chosen page puts it back to -1.
bool Game_Event_Erasing(const Game_Event& event) { return event.eraseLength != -1; }

// A loaded page always holds at least its end mark, so only an event with no page list at all
// has nothing to start.
bool Game_Event_HasCommands(const Game_Event& event) { return !event.commands.empty(); }

void Game_Event_RequestStart(Game_Event& event) {
  if (Game_Event_HasCommands(event) && !Game_Event_Erasing(event)) event.startRequest = 1;
}

void Game_Event_Init(Game_Event& event, int32_t mapId, const MapEventData& data) {
  event.mapId = mapId;
  MapEventData_Copy(event.data, data);
  event.id = data.id;
  event.erased = 0;
  event.startRequest = 0;
  event.through = 1;
  event.activePage = -1;
  event.triggerKind = 0;
  event.eraseFramesLeft = event.eraseLength = -1;
  event.parallel.clear();
  Game_Character_PlaceAt(event, data.x, data.y, false);
  if (!data.pages.empty()) {
    // The half-tile offset comes from the page that holds now, or from the first page when none
    // does. It is applied only here, so later page changes leave the event where it stands.
    const int placement = std::max(0, ChoosePage(event));
    const uint8_t flags = data.pages[static_cast<size_t>(placement)].moveRoute.settings[4];
    const int t = CharacterTileSize();
    if (flags & 0x40) {
      // Grid and drawing position must agree: tile row 5 gives y 9, and with 16-pixel tiles fineY
      // is 2 * 16 * 9 = 288 quarter pixels.
      event.y = 2 * data.y - 1;
      event.fineY = 2 * t * event.y;
    }
    if (flags & 0x80) {
      event.x = 2 * data.x - 1;
      event.fineX = 2 * t * event.x;
    }
  }
  Game_Event_Refresh(event);
}

void Game_Event_Refresh(Game_Event& event) { event.Refresh(); }

void Game_Event::Refresh() {
  const int n = erased ? -1 : ChoosePage(*this);
  // Without this return each refresh would restart the route and the parallel commands of a page
  // that has not changed.
  if (n == activePage) return;
  if (n == -1) {
    activePage = -1;
    startRequest = 0;
    tileGraphic = -1;
    graphicName.clear();
    Game_Character_SetOverlayGraphic(*this, "", 1);
    through = 1;
    moveType = 0;
    triggerKind = 0;
    commands.clear();
    parallel.clear();
    return;
  }
  MapEventPage_Assign(page, data.pages[static_cast<size_t>(n)]);
  activePage = n;
  startRequest = 0;
  tileGraphic = page.graphicNumber;
  const uint8_t flags = page.moveRoute.settings[4];
  // When this is set, the graphic, opacity, speeds and move type stay as they were, while
  // direction, route, trigger and commands still come from the new page.
  if (!KeepEventAppearance) {
    Game_Character_SetGraphic(*this, page.graphicName);
    walkingAnimation = (flags >> 1) & 1;
    steppingAnimation = flags & 1;
    opacity = page.opacity;
    blendMode = page.displayValue;
    moveType = page.moveRoute.settings[0];
    animationSpeed = page.moveRoute.settings[1];
    moveSpeed = page.moveRoute.settings[2];
    moveFrequency = page.moveRoute.settings[3];
  }
  // The page's direction counts only when it differs from the one last applied: an event that has
  // turned to 4 stays so when the old and the new page both say 2.
  if (page.direction != lastPageDirection) {
    direction = lastPageDirection = page.direction;
    directionBeforeTurning = 0;
  }
  if (page.pattern != standingPattern) pattern = standingPattern = page.pattern;
  // The forced route is still being read from route, so the page's own route is put in savedRoute
  // instead of overwriting it.
  if (forcedRoute) {
    savedRoute = page.moveRoute;
    savedRoutePosition = 0;
  } else {
    route = page.moveRoute;
    routePosition = 0;
  }
  eraseFramesLeft = eraseLength = -1;
  halfStepBody = (flags >> 5) & 1;
  directionFixed = (flags >> 2) & 1;
  through = (flags >> 3) & 1;
  routeFlag40 = (flags >> 4) & 1;
  triggerKind = page.startKind;
  commands = page.commands;
  attributes = page.optionBytes;
  stepUnit = StepUnitSetting();
  parallel.clear();
  if (triggerKind == 2) {
    parallel.emplace_back();
    parallel.back().Clear();
    parallel.back().isParallel = 1;
  }
  // These requests come last because Game_Event_RequestStart looks at the commands and the fade
  // length, both set above.
  if (triggerKind == 4 && !MainEventRunning()) Game_Event_CheckTouchRange(*this);
  if (triggerKind == 1) Game_Event_RequestStart(*this);
}

// True when the event leaves its cell open: it has no graphic or lets others through, and the map
// is passable there. The touch tests split on this: the range test needs true, the contact tests
// need false.
bool Game_Event_TileCheck(const Game_Event& event) {
  if (!Game_Character_HasGraphic(event) || event.through)
    return MapObject_IsPassable(TheMapObject, event.x, event.y, 0, GameBasicData.Option(OptionDoubleMoveUnit) + 1);
  return false;
}

bool Game_Event_CheckTouchRange(Game_Event& event) {
  const Game_Player& p = ThePlayer;
  // The range is one half tile wider to each side, but not up or down. Without extra reach, an
  // event at x 10, y 6 accepts a player at x 9 to 11 and y 6; a player with halfStepBody is
  // accepted from y 5 to 7, or 5 to 6 if the event has it too.
  const int rx = TouchRange(event, 1), ry = TouchRange(event, 2), h = p.halfStepBody;
  const bool inRange = p.y >= event.y - ry - h && p.y - (event.halfStepBody ? 0 : h) <= event.y + ry &&
                       p.x >= event.x - rx - 1 && p.x <= event.x + rx + 1;
  if (!inRange || Game_Character_Jumping(event) || !Game_Event_TileCheck(event)) return false;
  Game_Event_RequestStart(event);
  return event.startRequest != 0;
}

// Tests the player against the cell the event is about to enter, not the one it stands on, and
// takes just the events whose open cell test fails.
void CheckEventTouchPlayer(Game_Event& event, int tx, int ty) {
  if (MainEventRunning() || event.placeholder || event.triggerKind != 4) return;
  const Game_Player& p = ThePlayer;
  const int rx = TouchRange(event, 1), ry = TouchRange(event, 2), h = p.halfStepBody;
  if (p.y >= ty - ry - h && p.y - h <= ty + ry && p.x >= tx - rx - 1 && p.x <= tx + rx + 1 && !Game_Character_Jumping(event) &&
      !Game_Event_TileCheck(event))
    Game_Event_RequestStart(event);
}

bool Game_Event_Step(Game_Event& event, int dir, bool turn) {
  const int tx = event.x + event.stepUnit * StepX(dir), ty = event.y + event.stepUnit * StepY(dir);
  const bool can = Game_Character_CanStep(event, event.x, event.y, dir);
  // The contact test comes before the step, so an event that cannot move can still start. With
  // extra reach it also runs for free steps, since the player can be in range without being in the
  // way.
  if (!can || TouchRange(event, 1) != 0 || TouchRange(event, 2) != 0) CheckEventTouchPlayer(event, tx, ty);
  return Game_Character_Step(event, dir, turn);
}

bool Game_Event_StepDown(Game_Event& event, bool turn) { return Game_Event_Step(event, 2, turn); }
bool Game_Event_StepLeft(Game_Event& event, bool turn) { return Game_Event_Step(event, 4, turn); }
bool Game_Event_StepRight(Game_Event& event, bool turn) { return Game_Event_Step(event, 6, turn); }
bool Game_Event_StepUp(Game_Event& event, bool turn) { return Game_Event_Step(event, 8, turn); }
bool Game_Event_StepDownLeft(Game_Event& event, bool turn) { return Game_Event_Step(event, 1, turn); }
bool Game_Event_StepDownRight(Game_Event& event, bool turn) { return Game_Event_Step(event, 3, turn); }
bool Game_Event_StepUpLeft(Game_Event& event, bool turn) { return Game_Event_Step(event, 7, turn); }
bool Game_Event_StepUpRight(Game_Event& event, bool turn) { return Game_Event_Step(event, 9, turn); }

bool Game_Event_StepRandom(Game_Event& event) {
  // The straight directions come first, so the mask 3 draws among those four and the mask 7 among
  // all eight.
  static constexpr int Eight[8] = {2, 4, 6, 8, 1, 3, 7, 9};
  const int count = GameBasicData.Option(OptionEightDirectionSteps);
  if (count == 8) return Game_Event_Step(event, Eight[GameRandom(GameRandomDraw) & 7], false);
  if (count == 4) return Game_Event_Step(event, Eight[GameRandom(GameRandomDraw) & 3], false);
  return false;
}

bool Game_Event_StepTowardPlayer(Game_Event& event) {
  int dx, dy;
  LoopDistance(event.x, event.y, ThePlayer.x, ThePlayer.y, dx, dy);
  if (dx == 0 && dy == 0) return false;
  const int count = GameBasicData.Option(OptionEightDirectionSteps);
  if (count == 8) {
    event.slideOnce = 1;
    int dir;
    // A negative dx means the player is to the right, a negative dy that it is below. With dx -4
    // and dy 2 the step is 9, up and right.
    if (dx != 0 && dy != 0) dir = dx <= 0 ? (dy <= 0 ? 3 : 9) : (dy <= 0 ? 1 : 7);
    else if (dx != 0) dir = dx <= 0 ? 6 : 4;
    else dir = dy <= 0 ? 2 : 8;
    return Game_Event_Step(event, dir, true);
  }
  if (count != 4) return false;
  int ax = std::abs(dx), ay = std::abs(dy);
  // Chance breaks a tie. With dx -3 and dy 3, raising ax gives 4 against 3, so the event tries 6
  // first and 8 second.
  if (ax == ay) (GameRandom(GameRandomDraw) & 1) ? ++ay : ++ax;
  const int vertical = dy <= 0 ? 2 : 8, horizontal = dx <= 0 ? 6 : 4;
  const int first = ax < ay ? vertical : horizontal, second = ax < ay ? horizontal : vertical;
  const bool secondNeeded = ax < ay ? dx != 0 : dy != 0;
  bool moved = Game_Event_Step(event, first, true);
  if (!Game_Character_UpdateMovingFlag(event) && secondNeeded) moved = Game_Event_Step(event, second, true);
  return moved;
}

bool Game_Event_StepForward(Game_Event& event) {
  if (event.direction < 1 || event.direction > 9 || event.direction == 5) return false;
  return Game_Event_Step(event, event.direction, false);
}

void Game_Event_UpdateAll(Game_Event& event) {
  const int f = CharacterFrameStep();
  if (Game_Event_Erasing(event) && !event.erased) {
    // Setting erased before the refresh makes it find no page, and it also keeps this block from
    // running again.
    if (event.eraseFramesLeft <= 0) {
      event.erased = 1;
      Game_Event_Refresh(event);
    }
    event.eraseFramesLeft -= f;
    // With a length of 30 and a start opacity of 255, 15 frames left give 127. The product is
    // taken in 64 bits against overflow, and a length of zero must not reach the division.
    event.opacity = static_cast<int16_t>(
        event.eraseLength == 0 ? 1 : int64_t{event.eraseFramesLeft} * event.eraseStartOpacity / event.eraseLength);
  }
  Game_Character_UpdateMove(event);
  const int frequency = event.moveFrequency;
  // The pause between moves grows with the square of the frequency: 3 needs a stopCount above 180,
  // 6 one above 720.
  if ((LiveSystemState().moveDuringEvents || !MainEventRunning()) && frequency * frequency * 20 < event.stopCount) {
    if (event.moveType == 1) {
      RunEventMoveRoute(event);
    } else if (event.moveType == 2) {
      const int r = static_cast<int>(GameRandom(GameRandomDraw) % 6);
      if (r < 4) Game_Event_StepRandom(event);
      else if (r == 4) Game_Event_StepForward(event);
      else event.stopCount = 0;
    } else if (event.moveType == 3) {
      int dx, dy;
      LoopDistance(event.x, event.y, ThePlayer.x, ThePlayer.y, dx, dy);
      // From 20 half tiles away, both axes added, the event wanders instead of following.
      if (std::abs(dx) + std::abs(dy) > 19) {
        Game_Event_StepRandom(event);
      } else {
        const int r = static_cast<int>(GameRandom(GameRandomDraw) % 6);
        if (r < 4) Game_Event_StepTowardPlayer(event);
        else if (r == 4) Game_Event_StepRandom(event);
        else Game_Event_StepForward(event);
      }
    }
  }
  if (event.pixelTotalX != 0 && event.pixelTotalY != 0) {
    // With an offset of one or more the event is already past x, so going left it meets x itself:
    // from x 10 the cell is 10, and 9 without an offset.
    const int j = event.pixelOffsetX >= 1 ? 1 : 0, k = event.pixelOffsetY >= 1 ? 1 : 0;
    const int cx = event.pixelTotalX > 0 ? event.x + 1 : event.x - 1 + j;
    const int cy = event.pixelTotalY > 0 ? event.y + 1 : event.y - 1 + k;
    CheckEventTouchPlayer(event, cx, cy);
  }
  const MapObject& map = TheMapObject;
  const int t = CharacterTileSize();
  // Both positions shift by the same distance, so a step under way goes on unbroken: on a map 20
  // wide with 16-pixel tiles, x -1 becomes 39 and fineX -32 becomes 1248. The fineX test holds the
  // wrap back while the event is still coming in from outside. A width of zero would loop forever.
  if (map.loopX && map.width > 0) {
    while (event.x < 0 && event.fineX >= 2 * t * event.x) { event.x += 2 * map.width; event.fineX += 4 * t * map.width; }
    while (event.x >= 2 * map.width && event.fineX <= 2 * t * event.x) { event.x -= 2 * map.width; event.fineX -= 4 * t * map.width; }
  }
  if (map.loopY && map.height > 0) {
    while (event.y < 0 && event.fineY >= 2 * t * event.y) { event.y += 2 * map.height; event.fineY += 4 * t * map.height; }
    while (event.y >= 2 * map.height && event.fineY <= 2 * t * event.y) { event.y -= 2 * map.height; event.fineY -= 4 * t * map.height; }
  }
  if (event.triggerKind == 4 && !MainEventRunning()) Game_Event_CheckTouchRange(event);
  if (event.triggerKind == 1) Game_Event_RequestStart(event);
  if (!event.parallel.empty() && !Game_Event_Erasing(event)) {
    EventInterpreter& interpreter = event.parallel.front();
    // A copied event's interpreter still points at the original's list.
    if (interpreter.commandList && interpreter.commandList != &event.commands) interpreter.commandList = &event.commands;
    // An interpreter without a list, such as the one a page change has just made, starts here on
    // the active page's commands.
    if (!interpreter.commandList) {
      interpreter.Start(&event.commands, map.currentMap, event.id, -1);
      interpreter.isParallel = 1;
    }
    interpreter.Run();
  }
  // Cleared last, because the contact test above reads this frame's totals.
  event.pixelMoving = event.crossedBoundary = 0;
  event.pixelTotalX = event.pixelTotalY = 0;
  event.pixelsMovedX = event.pixelsMovedY = 0;
}
