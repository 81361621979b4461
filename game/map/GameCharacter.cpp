/*
 * Moves a map character forward one frame at a time and converts its place on the map to screen
 * coordinates. The position x, y counts half tiles and is the goal; fineX and fineY count quarter
 * pixels and are drawn toward it by Game_Character_UpdateMove, which also advances jump, flash,
 * blink, shake, opacity and the step animation. The screen functions read the fine position
 * together with the map's scroll, and sprites draw from them. Options come from the basic game
 * data, and the animation wait table is shared by the characters.
 */
#include "GameCharacter.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "MapArithmetic.h"
#include "MapObject.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/BasicGameData.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"

namespace {

// Indexed by animation speed: the timer must pass the entry before the next step is shown.
std::array<int, 7> AnimationWaits{0, 6, 10, 16, 24, 60, 84};
// The first UpdateMove after a reset picks the table for the pattern count, so a changed count
// takes effect just after ResetAnimationWaitTable.
bool AnimationWaitsChecked = false;

// Rounds quarter pixels up to whole pixels on both sides of zero: 5 gives 2 and -5 gives -1. Plain
// division would round the two sides differently and make sprites jitter at the screen's origin.
int32_t CeilQuarter(int32_t value) { return value >= 0 ? (value + 3) / 4 : -((-value) / 4); }

// Both tables share one static vector that is refilled on each call, so a returned reference holds
// its values until the next call.
const std::vector<int16_t>& MoveSpeedTable(bool party) {
  static std::vector<int16_t> table(7);
  // The basic data's numbers 1-14 hold both tables interleaved: odd numbers the party's.
  for (int k = 0; k < 7; ++k) {
    const int value = GameBasicData.Number(NumberFirstMoveStep + 2 * k + (party ? 0 : 1));
    // An entry that is zero or negative falls back to a doubling series: 1, 2, 4 and so on up to
    // 64.
    table[static_cast<size_t>(k)] = static_cast<int16_t>(value > 0 ? value : (1 << k));
  }
  return table;
}

}  // namespace

// A size the grid cannot use keeps the last one that could (32 before any), so a re-read of
// edited basic data does not rescale every character already placed.
int CharacterTileSize() {
  static int lastUsable = 32;
  const int size = GameBasicData.Option(OptionTileSize);
  if (size == 48 || size == 40 || size == 32 || size == 16) lastUsable = size;
  return lastUsable;
}

// Game time per frame in sixtieths of a second: 1 at 60 frames, 2 at 30. Timers and speeds are
// multiplied by it, so the pace stays the same at either rate.
int CharacterFrameStep() { return 60 / std::max(1, GameBasicData.Option(OptionFrameRate)); }

int PatternCount() { return GameBasicData.Option(OptionAnimationPatterns); }

int ClampedSpeedIndex(int value) { return std::clamp(value, 0, 6); }

// A half period of 0 would divide by zero: it swings as 1 does. Any other value, negative ones
// included, is used as it is.
int32_t ShakeDivisor(int32_t halfPeriod) { return halfPeriod == 0 ? 1 : halfPeriod; }

// A swing goes out and back, hence twice the half period; shakePhase counts down from this.
int32_t ShakeSwingFrames(int32_t halfPeriod) {
  return static_cast<int32_t>(std::clamp<int64_t>(2 * int64_t{ShakeDivisor(halfPeriod)}, INT32_MIN, INT32_MAX));
}

void ResetAnimationWaitTable() {
  AnimationWaits = {0, 6, 10, 16, 24, 60, 84};
  AnimationWaitsChecked = false;
}

Game_Character::Game_Character() { Game_Character_Init(*this); }

void Game_Character_Init(Game_Character& character) {
  character.eightDirection = GameBasicData.Option(OptionEightDirectionCharacters) == 8 ? 1 : 0;
  // The middle step is the standing one: 2 of 0 to 4, or 1 of 0 to 2.
  const int16_t pattern = PatternCount() == 5 ? 2 : 1;
  character.pattern = character.standingPattern = character.basePattern = pattern;
  Game_Character_SetGraphic(character, "");
  character.attributes.assign(1, 0);
  Game_Character_ApplyMoveSettings(character);
}

// Leaves the current pattern alone, so it can be applied to a character in mid-step. Pattern
// counts other than 3 and 5 keep the base step as it was.
void Game_Character_ApplyMoveSettings(Game_Character& character) {
  character.halfStepBody = GameBasicData.Option(OptionMovementFlag) == 1 ? 1 : 0;
  character.stepUnit = GameBasicData.Option(OptionDoubleMoveUnit) == 1 ? 2 : 1;
  if (PatternCount() == 3) character.basePattern = character.standingPattern = 1;
  if (PatternCount() == 5) character.basePattern = character.standingPattern = 2;
}

bool Game_Character_Jumping(const Game_Character& character) { return character.jumpFramesLeft > 0; }

bool Game_Character_HasGraphic(const Game_Character& character) {
  return !character.graphicName.empty() || character.tileGraphic != -1;
}

// The character is moving while its fine position differs from its goal. With tiles of 32, x = 3
// lies at 2 * 32 * 3 = 192 quarter pixels, which is 48 pixels or one and a half tiles.
bool Game_Character_UpdateMovingFlag(Game_Character& character) {
  const int t = CharacterTileSize();
  character.moving = character.fineX != 2 * t * character.x + 4 * character.pixelOffsetX ||
                     character.fineY != 2 * t * character.y + 4 * character.pixelOffsetY;
  return character.moving != 0;
}

void Game_Character_UpdateFinePosition(Game_Character& c) {
  const int t = CharacterTileSize();
  const int f = CharacterFrameStep();
  const bool party = c.isPlayer || c.isFollower;
  // The distance for this frame in quarter pixels; player and followers use the party's table.
  const int e = MoveSpeedTable(party)[static_cast<size_t>(ClampedSpeedIndex(c.moveSpeed))] * f;
  const int tx = 2 * (t * c.x + 2 * c.pixelOffsetX);
  const int ty = 2 * (t * c.y + 2 * c.pixelOffsetY);
  const SystemState& state = LiveSystemState();
  const int px = state.value129, py = state.value130;
  // A diagonal step is a percentage of the straight one: e = 16 at 71 gives 11. The minimum of 1
  // keeps slow characters from stalling.
  const int diagonalX = std::max(1, e * px / 100), diagonalY = std::max(1, e * py / 100);
  // Down, left, right and up are handled in turn, and an axis moves at full speed when the other
  // has already arrived. min and max stop it exactly at the goal, which the moving test relies on,
  // as it compares for equality.
  if (c.fineY < ty) c.fineY = c.fineX == tx ? std::min(c.fineY + e, ty) : std::min(c.fineY + diagonalY, ty);
  if (c.fineX > tx) c.fineX = c.fineY == ty ? std::max(c.fineX - e, tx) : std::max(c.fineX - diagonalX, tx);
  bool straightX = false;
  if (c.fineX < tx) {
    straightX = c.fineY == ty;
    c.fineX = straightX ? std::min(c.fineX + e, tx) : std::min(c.fineX + diagonalX, tx);
  }
  if (!straightX && c.fineY > ty) c.fineY = c.fineX == tx ? std::max(c.fineY - e, ty) : std::max(c.fineY - diagonalY, ty);
  if (2 * t * c.x < c.fineX - 4 * c.pixelOffsetX && c.fineY == ty) c.slideOnce = 0;
  if (c.fineX == tx && c.fineY == ty) c.stopCount += f;
  if (c.walkingAnimation) c.animationTimer += f;
  else if (c.steppingAnimation) c.animationTimer += 0.75 * f;
}

// One frame of a character: position first, then the timed effects, then the step picture, and
// last the route and the movement history.
void Game_Character_UpdateMove(Game_Character& c) {
  const int t = CharacterTileSize();
  const int f = CharacterFrameStep();
  const int patterns = PatternCount();
  if (!AnimationWaitsChecked) {
    AnimationWaitsChecked = true;
    if (patterns == 5) AnimationWaits = {0, 3, 5, 8, 12, 40, 63};
  }
  if (c.jumpFramesLeft >= 1) {
    const int n = c.jumpFramesLeft = std::max(0, c.jumpFramesLeft - f);
    // Covers the rest of the way in equal shares and lands exactly when n reaches 0. From 0 to 90
    // with 3 frames left and f = 1, the positions are 30, 60 and 90.
    c.fineX = (c.fineX * n + 2 * (t * c.x + 2 * c.pixelOffsetX)) / (n + 1);
    c.fineY = (c.fineY * n + 2 * (t * c.y + 2 * c.pixelOffsetY)) / (n + 1);
  } else if (Game_Character_UpdateMovingFlag(c) || c.pixelMoving) {
    Game_Character_UpdateFinePosition(c);
  } else {
    // An idle character's timer runs for animation on the spot, or until the picture is back at
    // standingPattern.
    if (c.animateStanding == 1 && c.walkingAnimation) c.animationTimer += f;
    else if (c.steppingAnimation) c.animationTimer += 0.75 * f;
    else if (c.pattern != c.standingPattern) c.animationTimer += f;
    if (!(c.stopCountGate && !c.turnedTowardPlayer)) c.stopCount += f;
  }
  // Flash, blink, shake and opacity count calls, one at a time, while jump, waits and the
  // animation timer count by f.
  if (c.flashFramesLeft > 0) --c.flashFramesLeft;
  // Periods, amplitudes and counts are event arguments of any size: their products are taken in
  // 64 bits.
  if (c.blinkPeriod > 0) {
    const int64_t next = int64_t{c.blinkIndex} + 1;
    // Mode 0 runs through two periods, one down and one up, and mode 1 through one: with period 10
    // the index wraps at 20 or at 10.
    if (c.blinkMode == 0) c.blinkIndex = static_cast<int32_t>(next % (2 * int64_t{c.blinkPeriod}));
    else if (c.blinkMode == 1) c.blinkIndex = static_cast<int32_t>(next % c.blinkPeriod);
  }
  if (c.shakeCount > 0) {
    // The phase falls from 2h to 1, so the offset grows to the full amplitude at h and shrinks
    // again. With h = 4 and amplitude 8, phases 8, 6, 4 and 2 give 0, 4, 8 and 4.
    const int64_t h = ShakeDivisor(c.shakeHalfPeriod), phase = c.shakePhase;
    int64_t dx, dy;
    if (phase >= h) {
      dx = c.shakeAmplitudeX - (phase - h) * c.shakeAmplitudeX / h;
      dy = c.shakeAmplitudeY - (phase - h) * c.shakeAmplitudeY / h;
    } else {
      dx = phase * c.shakeAmplitudeX / h;
      dy = phase * c.shakeAmplitudeY / h;
    }
    // The count's parity picks the side, so successive swings go opposite ways. A count of 100000
    // or more alternates between an even number and the odd one above it, and so does not run out.
    const int sign = c.shakeCount % 2 == 1 ? 1 : -1;
    c.drawOffsetX = DrawCoordinate(sign * dx);
    c.drawOffsetY = DrawCoordinate(sign * dy);
    if (--c.shakePhase <= 0) {
      // An endless count that is even gains 2 and loses 1: it steps up by one, never past the top.
      if (c.shakeCount >= 100000 && c.shakeCount % 2 == 0) ++c.shakeCount;
      else --c.shakeCount;
      c.shakePhase = ShakeSwingFrames(c.shakeHalfPeriod);
    }
  } else {
    c.drawOffsetX = c.drawOffsetY = 0;
  }
  if (c.opacityFramesLeft > 0) --c.opacityFramesLeft;
  if (c.animationTimer > AnimationWaits[static_cast<size_t>(ClampedSpeedIndex(c.animationSpeed))]) {
    // stopCount must exceed f, so the single f added on arrival does not count as a stop by
    // itself.
    if (!c.steppingAnimation && c.stopCount > f && c.animateStanding == 0) {
      c.pattern = c.standingPattern;
      c.animationCounter = 0;
    } else if (GameBasicData.Option(OptionCharacterMovement) != 0 && patterns > 0) {
      // Runs round in one direction: with base 1 and three patterns the steps are 1, 2, 0.
      c.animationCounter = static_cast<int16_t>((c.animationCounter + 1) % patterns);
      c.pattern = static_cast<int16_t>((c.basePattern + c.animationCounter) % patterns);
    } else if (patterns == 3) {
      // Swings about the base step: with base 1 the counter 0 to 3 shows 1, 2, 1, 0.
      c.animationCounter = static_cast<int16_t>((c.animationCounter + 1) % 4);
      c.pattern = static_cast<int16_t>(c.animationCounter < 2 ? c.basePattern + c.animationCounter
                                                               : c.basePattern - c.animationCounter + 2);
    } else if (patterns == 5) {
      // The same swing over five patterns: with base 2 the counter 0 to 7 shows 2, 3, 4, 3, 2, 1,
      // 0, 1.
      c.animationCounter = static_cast<int16_t>((c.animationCounter + 1) % 8);
      c.pattern = static_cast<int16_t>(c.animationCounter < 5 ? c.basePattern - std::abs(2 - c.animationCounter) + 2
                                                               : std::abs(6 - c.animationCounter) - 2 + c.basePattern);
    }
    c.animationTimer = 0;
  }
  if (c.waitFrames > 0) c.waitFrames -= f;
  else if (!c.isPlayer && c.forcedRoute) RunMoveRoute(c);
  // The older value must be moved first, or both would end up holding the current frame.
  c.movingTwoFramesAgo = c.movingLastFrame;
  c.movingLastFrame = c.moving;
  c.pixelsMovedTwoAgoX = c.pixelsMovedLastX;
  c.pixelsMovedLastX = c.pixelsMovedX;
  c.pixelsMovedTwoAgoY = c.pixelsMovedLastY;
  c.pixelsMovedLastY = c.pixelsMovedY;
}

// Gives the character's horizontal centre in pixels, hence the half tile added to the left edge.
int Game_Character_ScreenX(const Game_Character& c, bool wrap) {
  const int t = CharacterTileSize();
  const MapObject& map = TheMapObject;
  int x = CeilQuarter(c.fineX - map.scrollX) + t / 2;
  if (map.loopX) {
    const int w = map.width * t;
    const int s = MapScreenWidth();
    if (wrap && w > 0)
      while (x < 0) x += w;
    // On a looping map a position far to the right is shown at the left instead. With a map of 640
    // and a screen of 320 the limit is 160 + 320 = 480, so 600 becomes -40 and can slide in from
    // the left edge.
    if (x > std::max(0, (w - s) / 2) + s) x -= w;
  }
  return x + c.drawOffsetX;
}

int Game_Character_ScreenY(const Game_Character& c, bool wrap) {
  const int t = CharacterTileSize();
  const MapObject& map = TheMapObject;
  int jump = 0;
  if (c.jumpFramesLeft > 0) {
    // A parabola over the jump: 0 at take-off and landing, highest halfway. A half length of 10
    // with tiles of 32 gives -100 * 3 / 5 = -60 pixels at the top, where negative is up.
    const int h = c.jumpHalfLength, d = std::abs(c.jumpFramesLeft - h);
    jump = (d * d - h * h) * 3 / std::max(1, 160 / t);
  }
  int y = CeilQuarter(c.fineY - map.scrollY) + t - c.height + jump;
  if (map.loopY) {
    const int h = map.height * t;
    if (wrap && h > 0)
      while (y < 0) y += h;
    if (y > h) y -= h;
    if (y <= 0) y += h;
  }
  return y + c.drawOffsetY;
}

// The ground line under the character, without height or jump, so a jump does not change its place
// in the drawing order.
int Game_Character_SortY(const Game_Character& c) {
  const int t = CharacterTileSize();
  const MapObject& map = TheMapObject;
  int y = CeilQuarter(c.fineY - map.scrollY) + t;
  if (map.loopY) {
    const int h = map.height * t;
    if (y > h - map.scrollY / 4) y -= h;
    if (y <= 0) y += h;
    if (y > h) y -= h;
  }
  return y + c.drawOffsetY;
}

void Game_Character_PlaceAt(Game_Character& c, int x, int y, bool inHalfTiles) {
  const MapObject& map = TheMapObject;
  const int width = std::max(1, map.width), height = std::max(1, map.height);
  // Just positions beyond the right or lower edge are reported and pulled in; negative ones wrap
  // round below, so -1 on a map 20 wide becomes 19.
  if ((inHalfTiles ? x / 2 : x) >= width || (inHalfTiles ? y / 2 : y) >= height) {
    ShowDataErrorWindow(
        FormatDataMessage(MessageCatalog(L"エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました"), c.id, x, y,
                          map.currentMap),
        FormatDataMessage(MessageCatalog(L"強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です"), width - 1, height - 1),
        DataErrorLocation());
    x = inHalfTiles ? 2 * width - 2 : width - 1;
    y = inHalfTiles ? 2 * height - 2 : height - 1;
  }
  const int wrapX = inHalfTiles ? 2 * width : width, wrapY = inHalfTiles ? 2 * height : height;
  x = ((x % wrapX) + wrapX) % wrapX;
  y = ((y % wrapY) + wrapY) % wrapY;
  c.x = inHalfTiles ? x : 2 * x;
  c.y = inHalfTiles ? y : 2 * y;
  c.pixelOffsetX = c.pixelOffsetY = 0;
  c.directionBeforeTurning = 0;
  const int t = CharacterTileSize();
  // The fine position is set to the goal as well, with the offsets at 0, so the character stands
  // there at once instead of walking over.
  c.fineX = 2 * t * c.x;
  c.fineY = 2 * t * c.y;
}

// The end of the file name selects the sheet layout: "T.png" gives kind 1, "TX.png" kind 2 and
// "$.png" the uncut picture of kind -1. Later tests override earlier ones.
void Game_Character_SetGraphic(Game_Character& c, const std::string& name) {
  c.graphicName = name;
  auto has = [&name](const char* a, const char* b) { return name.find(a) != std::string::npos || name.find(b) != std::string::npos; };
  c.sheetKind = 0;
  if (has("T.png", "T.PNG")) c.sheetKind = 1;
  if (has("TX.png", "TX.PNG")) c.sheetKind = 2;
  if (has("$.png", "$.PNG")) c.sheetKind = -1;
}

// Slots count from 1 to 5, and others are pulled into that range. Empty names at the end of the
// list are removed, but one between filled slots stays, as the order of the list is the order of
// drawing.
void Game_Character_SetOverlayGraphic(Game_Character& c, const std::string& name, int slot) {
  slot = std::clamp(slot, 1, 5);
  if (c.overlays.size() < static_cast<size_t>(slot)) c.overlays.resize(static_cast<size_t>(slot));
  c.overlays[static_cast<size_t>(slot - 1)] = name;
  c.overlaysChanged = 1;
  while (!c.overlays.empty() && c.overlays.back().empty()) c.overlays.pop_back();
}
