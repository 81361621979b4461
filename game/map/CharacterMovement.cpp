// Stepping, turning, jumping and pixel movement of characters on the half-tile grid.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "MapObject.h"
#include "MapStep.h"
#include "game/data/BasicGameData.h"
#include "game/data/SystemState.h"
#include "game/shell/GameRandom.h"

namespace {

int DirectionCount() { return GameBasicData.Option(OptionEightDirectionSteps); }
bool IsPartyMember(const Game_Character& c) { return c.isPlayer || c.isFollower; }

// With a fixed direction nothing changes, and the stop count runs on too.
void TurnTo(Game_Character& c, int dir) {
  if (c.directionFixed) return;
  c.direction = static_cast<int16_t>(dir);
  c.stopCount = 0;
}

// One round of the step test for the body row at (x, y).
bool CanStepRound(const Game_Character& c, int x, int y, int dir) {
  const MapObject& map = TheMapObject;
  const int u = c.stepUnit;
  int tx = x + u * StepX(dir), ty = y + u * StepY(dir);
  // A body is two half-tile columns wide, so the last allowed x is 2 * width - 2: on a map 20
  // tiles wide that is 38, with the right half in column 39.
  if (!map.loopX && (tx < 0 || tx > 2 * map.width - 2)) return false;
  const int tyBody = ty + (u == 1 && c.halfStepBody ? 1 : 0);
  if (!map.loopY && (tyBody < 0 || tyBody > 2 * map.height - 1)) return false;
  if (map.loopX) tx = WrapCoordinate(tx, 2 * map.width);
  if (map.loopY) ty = WrapCoordinate(ty, 2 * map.height);
  // Passing through things skips tiles, events and the player, but comes after the edge tests, so
  // the border of a map that doesn't loop still holds.
  if (c.through) return true;
  // Both sides must agree: the old place has to let the character out in dir, and the new one has
  // to let it in from the opposite side, 10 - dir (2 becomes 8). Direction 0, used for a jump's
  // landing, has no opposite and stays 0.
  if (!MapObject_IsPassable(map, x, y, dir, u)) return false;
  if (!MapObject_IsPassable(map, tx, ty, dir == 0 ? 0 : 10 - dir, u)) return false;
  const int w2 = 2 * map.width, h2 = 2 * map.height;
  // Two bodies of two columns overlap when their x differ by at most one: a target of 10 is hit by
  // events at 9, 10 and 11. Wrapping makes this hold across the seam as well.
  auto columnHits = [&](int ex) {
    ex = WrapCoordinate(ex, w2);
    return ex == WrapCoordinate(tx - 1, w2) || ex == WrapCoordinate(tx, w2) || ex == WrapCoordinate(tx + 1, w2);
  };
  for (const Game_Event& event : map.events) {
    // An event must not block itself. Ids of party members are not event ids in this sense, so for
    // them an equal id is no reason to skip.
    if (event.id == c.id && !IsPartyMember(c)) continue;
    if (event.through || !columnHits(event.x)) continue;
    const int ey = WrapCoordinate(event.y, h2);
    // An event with a half-step body also fills the row above its own y: standing at 11, it blocks
    // target row 10 too.
    if (ey != WrapCoordinate(ty, h2) && !(event.halfStepBody && ey == WrapCoordinate(ty + 1, h2))) continue;
    // Events without a graphic let the party walk over them, yet still block other events.
    if (IsPartyMember(c) && !Game_Character_HasGraphic(event)) continue;
    return false;
  }
  // The player is not in the event list and needs a test of its own. It stops only characters that
  // have a graphic; followers are tested here as well.
  if (!c.isPlayer) {
    const Game_Player& p = ThePlayer;
    const bool rowHits = p.y == ty || (p.halfStepBody && p.y == ty + 1);
    if (columnHits(p.x) && rowHits && !p.through && Game_Character_HasGraphic(c)) return false;
  }
  return true;
}

// Moves without testing, so callers must have asked Game_Character_CanStep first. The facing is
// separate from dir because a diagonal or sliding step may look another way than it goes. Only the
// player's steps are recorded.
bool SideStep(Game_Character& c, int dir, int facing) {
  c.x += c.stepUnit * StepX(dir);
  c.y += c.stepUnit * StepY(dir);
  c.lastStepDirection = dir;
  if (!c.directionFixed) c.direction = static_cast<int16_t>(facing);
  c.stopCount = 0;
  if (c.isPlayer) Game_Character_RecordStep(c, dir);
  return true;
}

// A positive pixel offset means the body already reaches into the next row. After a step that row
// may be blocked at the new place, and the offset has to go or the body would overlap it. The
// rightward check does the same for columns.
void CheckDownward(Game_Character& c) {
  if (c.pixelOffsetY > 0 && !Game_Character_CanStep(c, c.x, c.y, 2)) c.pixelOffsetY = 0;
}
void CheckRightward(Game_Character& c) {
  if (c.pixelOffsetX > 0 && !Game_Character_CanStep(c, c.x, c.y, 6)) c.pixelOffsetX = 0;
}

// Turning comes before the test, so a blocked character still faces the obstacle if turn is set. A
// successful step faces d in either case, through SideStep, unless the direction is fixed.
bool StraightStep(Game_Character& c, int d, bool turn) {
  if (turn) TurnTo(c, d);
  if (!Game_Character_CanStep(c, c.x, c.y, d)) {
    // Blocked to the left or up, the character closes the partial pixel distance and ends flush
    // with its cell.
    if (d == 4) c.pixelOffsetX = 0;
    if (d == 8) c.pixelOffsetY = 0;
    return false;
  }
  SideStep(c, d, c.directionFixed ? c.direction : d);
  if (d == 2) CheckDownward(c);
  if (d == 6) CheckRightward(c);
  return true;
}

bool DiagonalStep(Game_Character& c, int d, bool turn) {
  const int v = StepY(d) > 0 ? 2 : 8, h = StepX(d) > 0 ? 6 : 4;
  const int sv = StepY(d), sh = StepX(d), u = c.stepUnit;
  // The facing is worked out once, before turning, because it depends on the current direction:
  // facing 6 and going 1 gives 4, but asking again after that turn would give 2.
  const int facing = DiagonalFacing(c, d);
  if (turn) TurnTo(c, facing);
  // Both ways round the corner must be open, vertical then horizontal and the reverse, so a
  // diagonal never cuts past a blocked corner.
  if (Game_Character_CanStep(c, c.x, c.y, v) && Game_Character_CanStep(c, c.x, c.y + sv * u, h) &&
      Game_Character_CanStep(c, c.x, c.y, h) && Game_Character_CanStep(c, c.x + sh * u, c.y, v)) {
    SideStep(c, d, facing);
    if (d == 1) CheckDownward(c);
    if (d == 3) { CheckRightward(c); CheckDownward(c); }
    if (d == 9) CheckRightward(c);
    return true;
  }
  if (!c.slide && !c.slideOnce) return false;
  int axis = 0;
  // Without the diagonal, one axis is taken. Vertical goes first unless the last step already was
  // that vertical one; then horizontal is tried before it. Repeated slides with both axes open
  // therefore alternate.
  if (c.lastStepDirection != v && Game_Character_CanStep(c, c.x, c.y, v)) axis = v;
  else if (Game_Character_CanStep(c, c.x, c.y, h)) axis = h;
  else if (Game_Character_CanStep(c, c.x, c.y, v)) axis = v;
  if (axis == 0) return false;
  SideStep(c, axis, facing);
  // The axis not taken may leave a partial offset pointing into the obstacle, so it is dropped or
  // tested again, depending on the diagonal.
  if (axis == h) {
    if (d == 1 || d == 7) c.pixelOffsetY = 0;
    if (d == 3) CheckRightward(c);
    if (d == 9) { c.pixelOffsetY = 0; CheckRightward(c); }
  } else {
    if (d == 1) { c.pixelOffsetX = 0; CheckDownward(c); }
    if (d == 3) CheckDownward(c);
    if (d == 7 || d == 9) c.pixelOffsetX = 0;
  }
  return true;
}

// Rounds the target's partial pixel step to the nearest half tile. A quarter tile is half of that
// unit: with 32-pixel tiles an offset of 8 counts as 1, and 7 as 0.
int PlayerTargetOffset(const Game_Character& target, bool x) {
  return (x ? target.pixelOffsetX : target.pixelOffsetY) >= CharacterTileSize() / 4 ? 1 : 0;
}

// The step toward a target at loop-aware distances dx, dy (from the character to the target,
// negated: positive means the target lies left or up).
bool StepTowardDistances(Game_Character& c, int dx, int dy, bool (*step)(Game_Character&, int, bool)) {
  if (dx == 0 && dy == 0) return false;
  const int count = DirectionCount();
  if (count == 8) {
    // Allows sliding along one axis when the diagonal is blocked, even for a character that
    // doesn't slide by itself.
    c.slideOnce = 1;
    int dir;
    // For example dx = -2 and dy = 4 put the target to the right and up, which gives direction 9.
    if (dx != 0 && dy != 0) dir = dx <= 0 ? (dy <= 0 ? 3 : 9) : (dy <= 0 ? 1 : 7);
    else if (dx != 0) dir = dx <= 0 ? 6 : 4;
    else dir = dy <= 0 ? 2 : 8;
    return step(c, dir, true);
  }
  if (count != 4) return false;
  int ax = std::abs(dx), ay = std::abs(dy);
  // Equal distances are settled by a random bit. Only the local copies change, so the zero tests
  // on dx and dy below stay true to the real distances.
  if (ax == ay) (GameRandom(GameRandomDraw) & 1) ? ++ay : ++ax;
  const int vertical = dy <= 0 ? 2 : 8, horizontal = dx <= 0 ? 6 : 4;
  if (ax < ay) {
    bool moved = step(c, vertical, true);
    // The other axis is tried only if the first step left the character not moving and there is
    // distance to cover on it; its result then replaces the first.
    if (!Game_Character_UpdateMovingFlag(c) && dx != 0) moved = step(c, horizontal, true);
    return moved;
  }
  bool moved = step(c, horizontal, true);
  if (!Game_Character_UpdateMovingFlag(c) && dy != 0) moved = step(c, vertical, true);
  return moved;
}

bool CharacterStep(Game_Character& c, int dir, bool turn) { return Game_Character_Step(c, dir, turn); }

}  // namespace

// A character with four facings needs a straight one for a diagonal step. It normally takes the
// vertical part, but one that faces away horizontally turns round instead: going down-left (1)
// while facing right (6) gives left (4), otherwise down (2).
int DiagonalFacing(const Game_Character& c, int dir) {
  if (c.eightDirection) return dir;
  switch (dir) {
    case 1: return c.direction == 6 ? 4 : 2;
    case 3: return c.direction == 4 ? 6 : 2;
    case 7: return c.direction == 6 ? 4 : 8;
    case 9: return c.direction == 4 ? 6 : 8;
    default: return dir;
  }
}

// Distances are own position minus target, in half tiles. On a looping axis one map length is
// added and subtracted and the smallest size wins: on a map 20 tiles wide, x = 1 and tx = 39 give
// -38, which becomes 2, so the target lies two to the left across the seam. An exact tie keeps the
// direct way.
void LoopDistance(int x, int y, int tx, int ty, int& dx, int& dy) {
  const MapObject& map = TheMapObject;
  auto shortest = [](int d, int size) {
    int best = d;
    for (int candidate : {d + size, d - size})
      if (std::abs(candidate) < std::abs(best)) best = candidate;
    return best;
  };
  dx = x - tx;
  dy = y - ty;
  if (map.loopX) dx = shortest(dx, 2 * map.width);
  if (map.loopY) dy = shortest(dy, 2 * map.height);
}

// Changes nothing and may be asked about places where the character isn't standing. A half-step
// body moving by single units fills two rows, so the row above has to pass as well.
bool Game_Character_CanStep(const Game_Character& c, int x, int y, int dir) {
  if (!CanStepRound(c, x, y, dir)) return false;
  if (c.stepUnit == 1 && c.halfStepBody) return CanStepRound(c, x, y - 1, dir);
  return true;
}

bool Game_Character_Step(Game_Character& c, int dir, bool turn) {
  switch (dir) {
    case 2: return Game_Character_StepDown(c, turn);
    case 4: return Game_Character_StepLeft(c, turn);
    case 6: return Game_Character_StepRight(c, turn);
    case 8: return Game_Character_StepUp(c, turn);
    case 1: return Game_Character_StepDownLeft(c, turn);
    case 3: return Game_Character_StepDownRight(c, turn);
    case 7: return Game_Character_StepUpLeft(c, turn);
    case 9: return Game_Character_StepUpRight(c, turn);
    default: return false;
  }
}

bool Game_Character_StepDown(Game_Character& c, bool turn) { return StraightStep(c, 2, turn); }
bool Game_Character_StepLeft(Game_Character& c, bool turn) { return StraightStep(c, 4, turn); }
bool Game_Character_StepRight(Game_Character& c, bool turn) { return StraightStep(c, 6, turn); }
bool Game_Character_StepUp(Game_Character& c, bool turn) { return StraightStep(c, 8, turn); }
bool Game_Character_StepDownLeft(Game_Character& c, bool turn) { return DiagonalStep(c, 1, turn); }
bool Game_Character_StepDownRight(Game_Character& c, bool turn) { return DiagonalStep(c, 3, turn); }
bool Game_Character_StepUpLeft(Game_Character& c, bool turn) { return DiagonalStep(c, 7, turn); }
bool Game_Character_StepUpRight(Game_Character& c, bool turn) { return DiagonalStep(c, 9, turn); }

bool Game_Character_StepRandom(Game_Character& c) {
  // The straight directions come first, so masking the draw with 3 picks among them only, and with
  // 7 among all eight.
  static constexpr int Eight[8] = {2, 4, 6, 8, 1, 3, 7, 9};
  const int count = DirectionCount();
  if (count == 8) return Game_Character_Step(c, Eight[GameRandom(GameRandomDraw) & 7], false);
  if (count == 4) return Game_Character_Step(c, Eight[GameRandom(GameRandomDraw) & 3], false);
  return false;
}

bool Game_Character_StepTowardPlayer(Game_Character& c) {
  int dx, dy;
  LoopDistance(c.x, c.y, ThePlayer.x, ThePlayer.y, dx, dy);
  return StepTowardDistances(c, dx, dy, CharacterStep);
}

// As a character number, a = -2 is the player, -3 to -7 are followers 0 to 4, and 0 or more is an
// event id. No step is taken for -1, a missing target or a map without events, even when the
// player is meant. Otherwise a and b are whole tiles, doubled into half tiles.
bool Game_Character_StepToward(Game_Character& c, bool byCharacter, int a, int b) {
  int dx, dy;
  if (byCharacter) {
    const Game_Character* target = nullptr;
    if (a == -1 || TheMapObject.events.empty()) return false;
    if (a == -2) target = &ThePlayer;
    else if (a <= -3 && a >= -7) {
      const size_t n = static_cast<size_t>(-3 - a);
      if (n >= ThePlayer.followers.size()) return false;
      target = &ThePlayer.followers[n];
    } else if (a >= 0) {
      target = MapObject_FindEvent(TheMapObject, a);
    }
    if (!target) return false;
    const int k = PlayerTargetOffset(*target, true);
    LoopDistance(c.x, c.y, target->x + k, target->y + k, dx, dy);
  } else {
    LoopDistance(c.x, c.y, 2 * a, 2 * b, dx, dy);
  }
  return StepTowardDistances(c, dx, dy, CharacterStep);
}

bool Game_Character_StepAway(Game_Character& c) {
  int dx, dy;
  LoopDistance(c.x, c.y, ThePlayer.x, ThePlayer.y, dx, dy);
  if (dx == 0 && dy == 0) return false;
  const int ax = std::abs(dx), ay = std::abs(dy);
  const int vertical = dy <= 0 ? 8 : 2, horizontal = dx <= 0 ? 4 : 6;
  // Older data takes the four-direction path below even if eight directions are set.
  if (DirectionCount() == 8 && GameBasicData.basicDataVersion() >= 220) {
    c.slideOnce = 1;
    // Flees diagonally while neither distance is more than three times the other: 2 and 6 still
    // count, 2 and 7 give a straight step along the longer axis.
    if (dx != 0 && dy != 0 && ax <= 3 * ay && ay <= 3 * ax)
      return Game_Character_Step(c, dx <= 0 ? (dy <= 0 ? 7 : 1) : (dy <= 0 ? 9 : 3), true);
    if (ay >= ax || dx == 0) return Game_Character_Step(c, vertical, true);
    return Game_Character_Step(c, horizontal, true);
  }
  int tx = ax, ty = ay;
  if (tx == ty) (GameRandom(GameRandomDraw) & 1) ? ++ty : ++tx;
  if (ty >= tx) {
    bool moved = Game_Character_Step(c, vertical, true);
    if (!Game_Character_UpdateMovingFlag(c) && dx != 0) moved = Game_Character_Step(c, horizontal, true);
    return moved;
  }
  bool moved = Game_Character_Step(c, horizontal, true);
  if (!Game_Character_UpdateMovingFlag(c) && dy != 0) moved = Game_Character_Step(c, vertical, true);
  return moved;
}

// The direction is fixed for the length of the step so that the character keeps its facing while
// going the opposite way, 10 - direction (3 becomes 7). The former setting must be put back on
// success and on failure.
bool Game_Character_StepBackward(Game_Character& c) {
  const uint8_t fixed = c.directionFixed;
  c.directionFixed = 1;
  const int dir = 10 - c.direction;
  const bool moved = dir >= 1 && dir <= 9 && dir != 5 && Game_Character_Step(c, dir, false);
  c.directionFixed = fixed;
  // Backing into a wall gives up the partial pixel step on that axis, whichever way it faced.
  if (!moved && (dir == 4 || dir == 6)) c.pixelOffsetX = 0;
  if (!moved && (dir == 2 || dir == 8)) c.pixelOffsetY = 0;
  return moved;
}

// The distances are in steps and are scaled by the step unit first. The turn happens before the
// landing test, so a refused jump can still change the facing. A jump on the spot skips both.
bool Game_Character_Jump(Game_Character& c, int dx, int dy) {
  dx *= c.stepUnit;
  dy *= c.stepUnit;
  if ((dx != 0 || dy != 0) && !c.directionFixed) {
    // The longer axis decides the facing, and vertical wins a tie.
    const int dir = std::abs(dy) >= std::abs(dx) ? (dy < 0 ? 8 : 2) : (dx < 0 ? 4 : 6);
    TurnTo(c, dir);
  }
  // Only the landing place is tested; what lies between is jumped over.
  if ((dx != 0 || dy != 0) && !Game_Character_CanStep(c, c.x + dx, c.y + dy, 0)) return false;
  if (c.walkingAnimation || c.steppingAnimation) c.pattern = c.standingPattern;
  c.animationTimer = 0;
  c.directionBeforeTurning = 0;
  c.x += dx;
  c.y += dy;
  c.stopCount = 0;
  const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  // The move speed as stored, also outside the speed table; the frames stay within 32 bits.
  const int64_t wideHalf = (static_cast<int64_t>(length) - c.moveSpeed + 15) / 2;
  const int half = static_cast<int>(std::clamp<int64_t>(wideHalf, INT32_MIN / 2, INT32_MAX / 2));
  // A jump of 6 by 8 has length 10; at move speed 4 that is (10 - 4 + 15) / 2 = 10 for the half
  // and 20 frames in all.
  c.jumpHalfLength = half;
  c.jumpFramesLeft = 2 * half;
  return true;
}

// Odd directions other than 5 are diagonals and are reduced for characters with four facings; the
// rest are used as given.
void Game_Character_Face(Game_Character& c, int dir) { TurnTo(c, dir >= 1 && dir <= 9 && dir % 2 == 1 && dir != 5 ? DiagonalFacing(c, dir) : dir); }

void Game_Character_TurnClockwise(Game_Character& c) {
  // Indexed by the current facing. With eight facings the order is 8, 9, 6, 3, 2, 1, 4, 7; with
  // four it is 8, 6, 2, 4, and diagonals stay as they are.
  static constexpr int Eight[10] = {0, 4, 1, 2, 7, 5, 3, 8, 9, 6};
  static constexpr int Four[10] = {0, 1, 4, 3, 8, 5, 2, 7, 6, 9};
  // A facing the table leaves as it is still counts as a turn: the stop count starts again.
  const bool listed = c.direction >= 1 && c.direction <= 9;
  TurnTo(c, listed ? (c.eightDirection ? Eight : Four)[c.direction] : c.direction);
}

void Game_Character_TurnCounterClockwise(Game_Character& c) {
  static constexpr int Eight[10] = {0, 2, 3, 6, 1, 5, 9, 4, 7, 8};
  static constexpr int Four[10] = {0, 1, 6, 3, 2, 5, 8, 7, 4, 9};
  // A facing the table leaves as it is still counts as a turn: the stop count starts again.
  const bool listed = c.direction >= 1 && c.direction <= 9;
  TurnTo(c, listed ? (c.eightDirection ? Eight : Four)[c.direction] : c.direction);
}

// The distances to the player that the facing operations compare: the horizontal one the shorter
// way round a looping map, the vertical one as it stands.
static void FacingDistances(const Game_Character& c, int& h, int& l) {
  const int targetY = ThePlayer.y + PlayerTargetOffset(ThePlayer, false);
  LoopDistance(c.x, c.y, ThePlayer.x + PlayerTargetOffset(ThePlayer, true), targetY, h, l);
  l = c.y - targetY;
}

// Both distances are positive when the player lies left of or above the character. Within the
// ratio of three the facing is diagonal, then reduced by DiagonalFacing for four facings; beyond
// it the longer axis decides.
void Game_Character_FacePlayer(Game_Character& c) {
  int h, l;
  FacingDistances(c, h, l);
  if ((h == 0 && l == 0) || c.directionFixed) return;
  const int ah = std::abs(h), al = std::abs(l);
  int dir;
  if (h != 0 && l != 0 && ah <= 3 * al && al <= 3 * ah) dir = DiagonalFacing(c, h <= 0 ? (l <= 0 ? 3 : 9) : (l <= 0 ? 1 : 7));
  else if (al < ah) dir = h <= 0 ? 6 : 4;
  else dir = l <= 0 ? 2 : 8;
  c.direction = static_cast<int16_t>(dir);
  c.stopCount = 0;
}

void Game_Character_FaceAwayFromPlayer(Game_Character& c) {
  int h, l;
  FacingDistances(c, h, l);
  if (h == 0 && l == 0) return;
  const int ah = std::abs(h), al = std::abs(l);
  int dir;
  // Looking away diagonally needs eight directions and newer data, which facing the player doesn't
  // ask for.
  if (DirectionCount() == 8 && GameBasicData.basicDataVersion() >= 220 && h != 0 && l != 0 && ah <= 3 * al && al <= 3 * ah)
    dir = DiagonalFacing(c, h <= 0 ? (l <= 0 ? 7 : 1) : (l <= 0 ? 9 : 3));
  else if (al >= ah) dir = l <= 0 ? 8 : 2;
  else dir = h <= 0 ? 4 : 6;
  // Already facing that way, the character doesn't have its stop count reset.
  if (c.directionFixed || dir == c.direction) return;
  c.direction = static_cast<int16_t>(dir);
  c.stopCount = 0;
}

void Game_Character_FaceAngle(Game_Character& c, int dx, int dy) {
  if (!c.eightDirection || c.directionFixed) return;
  static constexpr int Sector[9] = {8, 9, 6, 3, 2, 1, 4, 7, 8};
  // With the arguments in this order the angle is 0 for up and grows clockwise.
  const double a = std::atan2(static_cast<double>(dx), static_cast<double>(-dy));
  // Works in tenths of a degree: 3600 keeps the value positive, and 225 centres each 450-wide
  // sector on its direction. Straight right gives 900, then 1125 / 450 = 2, which is direction 6.
  // Sector 8 is up again, just short of a full turn; two zeros also face up.
  const int s = ((static_cast<int>(a / 3.1415926535 * 1800 + 3600)) % 3600 + 225) / 450;
  c.direction = static_cast<int16_t>(Sector[std::clamp(s, 0, 8)]);
  c.stopCount = 0;
}

// Crosses half-tile cells one at a time, first horizontally, then vertically from the new column.
// The fine position counts quarter pixels and has to change together with the cell and the pixel
// offset, hence the factor 4 throughout.
void Game_Character_MoveByPixels(Game_Character& c, int dx, int dy) {
  const int half = CharacterTileSize() / 2;
  const int startX = c.fineX, startY = c.fineY;
  // These totals count the pixels asked for, even if the way is blocked; what was really covered
  // is added at the end.
  c.pixelTotalX += dx;
  c.pixelTotalY += dy;
  const int unit = c.stepUnit;
  // The step tests must look one half tile ahead here, whatever the character's own unit; it is
  // restored after the loops.
  c.stepUnit = 1;
  if (dx != 0 || dy != 0) c.pixelMoving = 1;
  while (dx > 0) {
    // A body hanging into the row below needs that row free in the next column too. If blocked, it
    // falls back flush with its cell.
    if (!Game_Character_CanStep(c, c.x, c.y, 6) || (c.pixelOffsetY > 0 && !Game_Character_CanStep(c, c.x + 1, c.y, 2))) {
      c.fineX -= 4 * c.pixelOffsetX;
      c.pixelOffsetX = 0;
      break;
    }
    if (dx + c.pixelOffsetX < half) {
      c.pixelOffsetX += dx;
      c.fineX += 4 * dx;
      break;
    }
    // The offset stays while the cell advances: with half = 16, offset 10 and dx = 20, x goes up
    // by one, dx becomes 4 and the offset ends at 14.
    ++c.x;
    c.crossedBoundary = 1;
    c.fineX += 4 * half;
    if (dx == half) break;
    dx -= half;
  }
  // The loop runs until zero and not merely while negative, because crossing a cell can make dx
  // positive: offset 2 and dx = -5 move one cell left, leave dx = 11 and end at offset 13.
  if (dx < 0) while (dx != 0) {
    if (!Game_Character_CanStep(c, c.x, c.y, 4) || (c.pixelOffsetY > 0 && !Game_Character_CanStep(c, c.x - 1, c.y, 2))) {
      // Blocked to the left, the character may still use up the offset inside its own cell: dx =
      // -20 with offset 6 moves 6 pixels.
      const int m = std::max(dx, -c.pixelOffsetX);
      c.fineX += 4 * m;
      c.pixelOffsetX += m;
      break;
    }
    if (dx + c.pixelOffsetX >= 0) {
      c.pixelOffsetX += dx;
      c.fineX += 4 * dx;
      break;
    }
    --c.x;
    c.crossedBoundary = 1;
    c.fineX -= 4 * half;
    dx += half;
  }
  while (dy > 0) {
    if (!Game_Character_CanStep(c, c.x, c.y, 2) || (c.pixelOffsetX > 0 && !Game_Character_CanStep(c, c.x, c.y + 1, 6))) {
      c.fineY -= 4 * c.pixelOffsetY;
      c.pixelOffsetY = 0;
      break;
    }
    if (dy + c.pixelOffsetY < half) {
      c.pixelOffsetY += dy;
      c.fineY += 4 * dy;
      break;
    }
    ++c.y;
    c.crossedBoundary = 1;
    c.fineY += 4 * half;
    if (dy == half) break;
    dy -= half;
  }
  if (dy < 0) while (dy != 0) {
    const bool up = Game_Character_CanStep(c, c.x, c.y, 8);
    if (up && (Game_Character_CanStep(c, c.x, c.y - 1, 6) || c.pixelOffsetX <= 0)) {
      if (dy + c.pixelOffsetY >= 0) {
        c.pixelOffsetY += dy;
        c.fineY += 4 * dy;
        break;
      }
      --c.y;
      c.crossedBoundary = 1;
      c.fineY -= 4 * half;
      dy += half;
    } else {
      // Either form stops at the cell's own edge: dy = -20 with offset 6 gives -6.
      const int g = up ? -std::min(c.pixelOffsetY, -dy) : std::max(dy, -c.pixelOffsetY);
      c.fineY += 4 * g;
      c.pixelOffsetY += g;
      break;
    }
  }
  const int movedX = (c.fineX - startX) / 4, movedY = (c.fineY - startY) / 4;
  c.pixelsMovedX += movedX;
  c.pixelsMovedY += movedY;
  c.stepUnit = unit;
  if (c.isPlayer && !LiveSystemState().scrollLock) MoveCameraWithPlayer(c, c.fineX - startX, c.fineY - startY);
}

// Expects the player's fine position to be updated already; qx and qy are the quarter pixels just
// moved, the unit of the map's scroll as well.
void MoveCameraWithPlayer(const Game_Character& c, int qx, int qy) {
  MapObject& map = TheMapObject;
  const int t = CharacterTileSize();
  const int s = MapScreenWidth(), sh = MapScreenHeight();
  const SystemState& state = LiveSystemState();
  // A loaded save may carry offsets of any size: the screen bounds are worked out in 64 bits.
  const int64_t cx = state.viewOffsetX, cy = state.viewOffsetY;
  int64_t sx = c.fineX / 4 - map.scrollX / 4, sy = c.fineY / 4 - map.scrollY / 4;
  // Brings the screen position round the seam. The size test keeps an empty map from looping
  // forever.
  if (map.loopX) while (sx < 0 && map.width > 0) sx += map.width * t;
  if (map.loopY) while (sy < 0 && map.height > 0) sy += map.height * t;
  // The view follows only once the player is past the screen centre, shifted by the view offset,
  // in the direction of movement. With a height of 480, 32-pixel tiles and no offset, scrolling
  // down starts above 224 pixels.
  if (qy > 0 && 4 * sy > 2 * (2 * cy + sh - t)) {
    map.scrollY += qy;
    // Stops at the last full screen; a map smaller than the screen gives 0.
    if (!map.loopY) map.scrollY = std::clamp(map.scrollY, 0, std::max(0, 4 * (t * map.height - sh)));
  }
  if (qx < 0 && 4 * sx < 2 * (s + 2 * cx - t)) {
    map.scrollX += qx;
    map.scrollX = map.loopX ? WrapCoordinate(map.scrollX, 4 * t * map.width) : std::max(0, map.scrollX);
  }
  if (qx > 0 && 4 * sx > 2 * (2 * cx + s - t)) {
    map.scrollX += qx;
    if (!map.loopX) map.scrollX = std::clamp(map.scrollX, 0, std::max(0, 4 * (t * map.width - s)));
  }
  if (qy < 0 && 4 * sy < 2 * (sh + 2 * cy - t)) {
    map.scrollY += qy;
    map.scrollY = map.loopY ? WrapCoordinate(map.scrollY, 4 * t * map.height) : std::max(0, map.scrollY);
  }
}

// The history keeps the newest step at the front. During a parallel move it isn't touched, and
// only the last step is overwritten.
void Game_Character_RecordStep(Game_Character& c, int dir) {
  if (ThePlayer.parallelMove) ThePlayer.lastStep = dir;
  else c.stepHistory.insert(c.stepHistory.begin(), dir);
  c.stepped = 1;
}

bool IsTileFreeOfEvents(int x, int y) {
  const MapObject& map = TheMapObject;
  const int w2 = 2 * map.width, h2 = 2 * map.height;
  for (const Game_Event& event : map.events) {
    if (event.through || !Game_Character_HasGraphic(event)) continue;
    const int ex = WrapCoordinate(event.x, w2), ey = WrapCoordinate(event.y, h2);
    // An event covers its own column and the next, so one at x - 1 still occupies x.
    if ((ex == x - 1 || ex == x) && (ey == y || (event.halfStepBody && ey == y - 1))) return false;
  }
  return true;
}
