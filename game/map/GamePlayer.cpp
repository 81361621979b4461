// The party leader: steered by the input, starting events by the decide key and by touch, moving
// the camera and leading the five followers over its step history.
#include <algorithm>

#include "MapObject.h"
#include "MapStep.h"
#include "game/data/BasicGameData.h"
#include "game/data/SystemState.h"

namespace {

int TouchRangeX(const Game_Event& e) { return e.page.optionBytes.size() >= 3 ? e.page.optionBytes[1] : 0; }
int TouchRangeY(const Game_Event& e) { return e.page.optionBytes.size() >= 3 ? e.page.optionBytes[2] : 0; }

bool InputAllowed(const Game_Player& player) {
  // The cast is needed because the moving test takes a character it may change. Input waits for
  // the end of a step, of the main event and of a forced route.
  return !Game_Character_UpdateMovingFlag(const_cast<Game_Player&>(player)) && !MainEventRunning() && !player.forcedRoute &&
         !ThePlayerInput.blocked;
}

// Brings a position that walked off a looping map back in by whole map sizes.
void WrapAxis(int32_t& pos, int32_t& fine, int32_t* scroll, int size, int t, bool lock) {
  // Waits until the drawing position has reached the grid position, so the player is not moved
  // across the map in the middle of a step.
  if (size <= 0 || (pos >= 0 && pos < 2 * size) || fine != 2 * t * pos) return;
  if (lock || !scroll) {
    pos = WrapCoordinate(pos, 2 * size);
    fine = 2 * t * pos;
    return;
  }
  // The camera shifts by the same amount as the drawing position, so the picture does not jump:
  // with size 20 and 16-pixel tiles, pos -1 becomes 39 and both others gain 1280.
  while (pos < 0) { pos += 2 * size; fine += 4 * t * size; *scroll += 4 * t * size; }
  while (pos >= 2 * size) { pos -= 2 * size; fine -= 4 * t * size; *scroll -= 4 * t * size; }
}

void StepByInput(Game_Player& p) {
  const int setting = GameBasicData.Option(OptionEightDirectionSteps);
  const PlayerInput& in = ThePlayerInput;
  // Any other setting gives 0, which the enabled test below turns away, so the player cannot walk
  // by input.
  int code = setting == 8 ? in.direction8 : setting == 4 ? in.direction4 : 0;
  auto enabled = [&in](int dir) {
    switch (dir) {
      case 2: return in.downEnabled;
      case 4: return in.leftEnabled;
      case 6: return in.rightEnabled;
      case 8: return in.upEnabled;
      default: return false;
    }
  };
  if (code == 1 || code == 3 || code == 7 || code == 9) {
    // A diagonal is split into its two straight parts, so that one disabled direction leaves the
    // other: 7 becomes 8 when left is disabled and 4 when up is.
    const int v = code <= 3 ? 2 : 8, h = code == 1 || code == 7 ? 4 : 6;
    if (!enabled(v) && !enabled(h)) return;
    if (!enabled(h)) code = v;
    else if (!enabled(v)) code = h;
  } else if (!enabled(code)) {
    return;
  }
  const int u = p.stepUnit;
  const int dx = code == 3 || code == 6 || code == 9 ? u : code == 1 || code == 4 || code == 7 ? -u : 0;
  const int dy = code == 1 || code == 2 || code == 3 ? u : code == 7 || code == 8 || code == 9 ? -u : 0;
  // Asked before the step, since an event that blocks the cell would keep the player from ever
  // arriving there.
  CheckEventsAt(p.x + dx, p.y + dy, 0);
  Game_Character_Step(p, code, !p.directionFixed);
}

// The player's half-step body widens the rows upward, the event's own widens them downward. With y
// 10, no reach and h 1, rows 9 and 10 hit, and row 11 too for an event with halfStepBody.
bool RowHit(int ey, int y, int ry, int h, int extra, const Game_Event& e) {
  return ey >= y - ry - h && ey <= y + ry + extra + (e.halfStepBody ? 1 : 0);
}

// The first event of a switched-on kind at the cell ahead (c, r); started when found.
bool StartEventAhead(const bool (&kinds)[5], int c, int r, int hh, int k, int kk) {
  for (Game_Event& e : TheMapObject.events) {
    // The range test on the kind must come first, because the kind is the index into the five
    // switches.
    if (e.triggerKind < 0 || e.triggerKind > 4 || !kinds[e.triggerKind]) continue;
    const int rx = TouchRangeX(e), ry = TouchRangeY(e);
    if (!RowHit(e.y, r, ry, hh, k, e)) continue;
    if (e.x < c - rx - 1 || e.x > c + rx + 1 + kk) continue;
    // Events whose cell is open are passed over here; they are found by CheckTouchEventsHere once
    // the player stands on them.
    if (Game_Character_Jumping(e) || Game_Event_TileCheck(e)) continue;
    Game_Event_RequestStart(e);
    return true;
  }
  return false;
}

}  // namespace

void Game_Player_Init(Game_Player& player) {
  Game_Character_ApplyMoveSettings(player);
  player.graphicName.clear();
  player.isPlayer = 1;
  player.slide = 1;
  // Keeps one element in the list, which Game_Player_Update writes by index without a size test.
  player.attributes.assign(1, static_cast<uint8_t>(LiveSystemState().playerShadow));
  player.partyMirror = -1;
  player.stepped = 0;
  player.route.commands.clear();
  player.moved = player.parallelMove = 0;
  player.lastStep = 0;
  player.followers.resize(FollowerCount);
  for (int k = 0; k < FollowerCount; ++k) {
    // The ids run downward from -3, so the five followers get -3 to -7.
    player.followers[static_cast<size_t>(k)].id = FirstFollowerId - k;
    player.followers[static_cast<size_t>(k)].through = 1;
    player.followers[static_cast<size_t>(k)].isFollower = 1;
  }
}

void Game_Player_ResetOpacity(Game_Player& player) {
  player.opacity = 255;
  player.blendMode = 0;
}

void Game_Player_Update(Game_Player& p, bool input, bool update) {
  const MapObject& map = TheMapObject;
  const int t = CharacterTileSize();
  if (input && InputAllowed(p)) StepByInput(p);
  if (update) {
    const int16_t leader = LiveSystemState().playerShadow;
    if (leader != p.partyMirror) p.attributes[0] = static_cast<uint8_t>(leader);
    // Taken before the move, since the camera follows the difference and the touch tests below
    // need to know whether a step has just ended.
    const int startFineX = p.fineX, startFineY = p.fineY;
    const bool wasMoving = p.moving != 0;
    Game_Character_UpdateMove(p);
    if (p.pixelsMovedX != 0 || p.pixelsMovedY != 0) {
      // Both lists grow together, newest first, because the followers read them with one shared
      // index.
      p.pixelHistoryX.insert(p.pixelHistoryX.begin(), p.pixelsMovedX);
      p.pixelHistoryY.insert(p.pixelHistoryY.begin(), p.pixelsMovedY);
      p.pixelFlag = 1;
    } else {
      p.pixelFlag = 0;
    }
    Game_Player_UpdateFollowers(p);
    // The camera must move before the wrap: afterwards the difference would hold a whole map size
    // as well, which WrapAxis already adds to the scroll position itself.
    if (!LiveSystemState().scrollLock) MoveCameraWithPlayer(p, p.fineX - startFineX, p.fineY - startFineY);
    if (map.loopX) WrapAxis(p.x, p.fineX, &TheMapObject.scrollX, map.width, t, LiveSystemState().scrollLock);
    if (map.loopY) WrapAxis(p.y, p.fineY, &TheMapObject.scrollY, map.height, t, LiveSystemState().scrollLock);
    if ((LiveSystemState().moveDuringEvents || !MainEventRunning()) && p.moveFrequency * p.moveFrequency * 20 < p.stopCount && p.moveType == 1)
      RunMoveRoute(p);
    if (p.forcedRoute) RunMoveRoute(p);
    if (p.pixelTotalX != 0 || p.pixelTotalY != 0) {
      const int j = p.pixelOffsetX >= 1 ? 1 : 0, k = p.pixelOffsetY >= 1 ? 1 : 0;
      const int sx = p.pixelTotalX > 0 ? 1 : p.pixelTotalX < 0 ? -1 : 0;
      const int sy = p.pixelTotalY > 0 ? 1 : p.pixelTotalY < 0 ? -1 : 0;
      const int cx = sx > 0 ? p.x + 1 : sx < 0 ? p.x - 1 + j : p.x;
      const int cy = sy > 0 ? p.y + 1 : sy < 0 ? p.y - 1 + k : p.y;
      // Rows go by vertical sign, columns by horizontal sign: sx 1 and sy 0 give 6. The 5 is not
      // reached, as at least one total is not zero.
      static constexpr int Dir[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
      CheckEventsAt(cx, cy, Dir[sy + 1][sx + 1]);
      Game_Character_FaceAngle(p, p.pixelTotalX, p.pixelTotalY);
    }
    if (p.x != p.lastX || p.y != p.lastY) p.moved = 1;
    p.lastX = p.x;
    p.lastY = p.y;
    // Kinds 3 and 4 are tested when a step ends or a boundary is crossed, but only kind 4 while
    // the player rests. So a kind 3 event starts once on arrival and not again in each frame spent
    // on it.
    if (!Game_Character_UpdateMovingFlag(p) || p.crossedBoundary) {
      if (wasMoving || p.moved || p.crossedBoundary) {
        p.moved = 0;
        static constexpr bool Arrival[5] = {false, false, false, true, true};
        CheckTouchEventsHere(Arrival);
      } else {
        static constexpr bool Standing[5] = {false, false, false, false, true};
        CheckTouchEventsHere(Standing);
      }
    }
    p.pixelMoving = p.crossedBoundary = 0;
    p.pixelTotalX = p.pixelTotalY = 0;
    p.pixelsMovedX = p.pixelsMovedY = 0;
  }
  // Input is tested afresh because the step begun above, or an event now running, rules out the
  // decide key in this frame.
  if (input && InputAllowed(p) && ThePlayerInput.decideEnabled && ThePlayerInput.decidePressed) {
    static constexpr bool Decide[5] = {true, false, false, false, false};
    CheckTouchEventsHere(Decide);
    CheckEventsAhead(Decide);
  }
}

void Game_Player_UpdateFollowers(Game_Player& p) {
  const MapObject& map = TheMapObject;
  const int t = CharacterTileSize();
  const int spacing = TheParty.followerSpacing;
  for (size_t n = 0; n < p.followers.size(); ++n) {
    Game_Character& f = p.followers[n];
    const int i = static_cast<int>(n) + 1;
    if (LiveSystemState().followersShown) f.moveSpeed = p.moveSpeed;
    const SystemState& state = LiveSystemState();
    // A follower without an entry gets -2 and so 255, an entry of -1 takes the player's value, and
    // others are used as they are.
    const int32_t member = n < state.followerShadows.size() ? state.followerShadows[n] : -2;
    f.attributes[0] = static_cast<uint8_t>(member < -1 ? 255 : member == -1 ? state.playerShadow : member);
    if (LiveSystemState().followersShown && p.stepped) {
      // Each follower repeats an older step of the leader: with spacing 3, the second one reads
      // entry 6. In a parallel move they all take the leader's last step instead. Entries of 0
      // mean no step, so after a reset the followers wait until the leader has gone far enough.
      const size_t at = static_cast<size_t>(i * std::max(1, spacing));
      const int dir = p.parallelMove ? p.lastStep : at < p.stepHistory.size() ? p.stepHistory[at] : 0;
      if (dir >= 1 && dir <= 9 && dir != 5) Game_Character_Step(f, dir, true);
    }
    if (LiveSystemState().followersShown && p.pixelFlag) {
      int dx = 0, dy = 0;
      // The pixel history is read three entries deep for each unit of spacing, so the first
      // follower at spacing 2 reads entry 6. Too short a history gives a move of zero.
      const size_t at = p.parallelMove ? 0 : static_cast<size_t>(i * std::max(1, 3 * spacing));
      const bool enough = p.parallelMove ? p.pixelHistoryX.size() >= 2 : at < p.pixelHistoryX.size();
      if (enough) {
        dx = p.pixelHistoryX[at];
        dy = p.pixelHistoryY[at];
      }
      Game_Character_MoveByPixels(f, dx, dy);
      Game_Character_FaceAngle(f, dx, dy);
    }
    Game_Character_UpdateMove(f);
    if (!Game_Character_UpdateMovingFlag(f)) {
      // Passing no scroll position wraps the follower alone and leaves the camera to the leader.
      if (map.loopX) WrapAxis(f.x, f.fineX, nullptr, map.width, t, true);
      if (map.loopY) WrapAxis(f.y, f.fineY, nullptr, map.height, t, true);
    }
  }
  if (p.stepped && !p.parallelMove && !p.stepHistory.empty()) p.stepHistory.pop_back();
  // The deepest read is by the fifth follower, at 15 times the spacing, so a history held at 18
  // times the spacing is long enough.
  if (p.pixelFlag && !p.parallelMove && p.pixelHistoryX.size() > static_cast<size_t>(18 * std::max(1, spacing))) {
    p.pixelHistoryX.pop_back();
    p.pixelHistoryY.pop_back();
  }
  // Cleared only after the loop, since each follower must see the same step and pixel move, and
  // see it once.
  p.stepped = 0;
  p.pixelFlag = 0;
}

void Game_Player_ResetFollowers(Game_Player& p) {
  // Makes the new place the last known one, so that being put there does not count as a move.
  p.lastX = p.x;
  p.lastY = p.y;
  for (Game_Character& f : p.followers) {
    f.x = p.x;
    f.y = p.y;
    f.fineX = p.fineX;
    f.fineY = p.fineY;
    f.pixelOffsetX = p.pixelOffsetX;
    f.pixelOffsetY = p.pixelOffsetY;
  }
  // Filled with zeros so that the followers, all standing on the player now, have no old steps to
  // repeat.
  p.stepHistory.assign(100, 0);
  p.pixelHistoryX.clear();
  p.pixelHistoryY.clear();
}

bool CheckTouchEventsHere(const bool (&kinds)[5]) {
  if (MainEventRunning()) return false;
  const Game_Player& p = ThePlayer;
  const int h = p.halfStepBody;
  bool found = false;
  for (Game_Event& e : TheMapObject.events) {
    if (e.triggerKind < 0 || e.triggerKind > 4 || !kinds[e.triggerKind]) continue;
    const int rx = TouchRangeX(e), ry = TouchRangeY(e);
    const bool row = e.y >= p.y - ry - h && e.y <= p.y + ry + (e.halfStepBody ? 1 : 0);
    // Kind 4 reaches one half tile further to each side: for a player at x 10 and no extra reach
    // it hits at 9 to 11, kind 3 only at 10. Unlike the search ahead, this goes on after a hit and
    // starts all that match.
    const int wide = e.triggerKind == 4 ? 1 : 0;
    if (!row || e.x < p.x - rx - wide || e.x > p.x + rx + wide || Game_Character_Jumping(e)) continue;
    Game_Event_RequestStart(e);
    found = true;
  }
  return found;
}

bool CheckEventsAt(int x, int y, int dir) {
  if (MainEventRunning()) return false;
  const Game_Player& p = ThePlayer;
  const int h = p.halfStepBody;
  // A player between two grid lines covers both, so a sideways move also tests the next row down,
  // and an up or down move the next column to the right.
  const int k = (dir == 4 || dir == 6) && p.pixelOffsetY > 0 ? 1 : 0;
  const int kk = (dir == 2 || dir == 8) && p.pixelOffsetX > 0 ? 1 : 0;
  bool found = false;
  for (Game_Event& e : TheMapObject.events) {
    if ((e.triggerKind != 3 && e.triggerKind != 4)) continue;
    const int rx = TouchRangeX(e), ry = TouchRangeY(e);
    if (!RowHit(e.y, y, ry, h, k, e)) continue;
    if (e.x < x - rx - 1 || e.x > x + rx + 1 + kk) continue;
    if (Game_Character_Jumping(e) || Game_Event_TileCheck(e)) continue;
    Game_Event_RequestStart(e);
    found = true;
  }
  return found;
}

bool CheckEventsAhead(const bool (&kinds)[5]) {
  if (MainEventRunning()) return false;
  const Game_Player& p = ThePlayer;
  const MapObject& map = TheMapObject;
  const int d = p.direction, u = p.stepUnit;
  int c = p.x, r = p.y;
  if (d == 3 || d == 6 || d == 9) c = p.x + u;
  if (d == 1 || d == 4 || d == 7) c = p.x - u + (p.pixelOffsetX >= 1 ? 1 : 0);
  if (d == 1 || d == 2 || d == 3) r = p.y + u;
  // With a half-step body the row ahead is always two half tiles up, whatever the step unit.
  if (d == 7 || d == 8 || d == 9) r = (p.halfStepBody ? p.y - 2 : p.y - u) + (p.pixelOffsetY > 0 ? 1 : 0);
  if (map.loopX) {
    if (c >= 2 * map.width - 1) c -= 2 * map.width - 1;
    if (c < 0) c += 2 * map.width;
  }
  if (map.loopY) {
    if (r >= 2 * map.height - 1) r -= 2 * map.height - 1;
    if (r < 0) r += 2 * map.height;
  }
  const int hh = d == 4 || d == 5 || d == 6 ? p.halfStepBody : 0;
  const int k = (d == 4 || d == 6) && p.pixelOffsetY > 0 ? 1 : 0;
  const int kk = (d == 2 || d == 8) && p.pixelOffsetX > 0 ? 1 : 0;
  if (StartEventAhead(kinds, c, r, hh, k, kk)) return true;
  // Across a counter the search goes one whole tile further, without the widening for body and
  // offset: facing right with c at 11, it looks again at 13.
  if (!MapObject_IsCounterNear(map, c, r)) return false;
  if (d == 3 || d == 6 || d == 9) c += 2;
  if (d == 1 || d == 4 || d == 7) c -= 2;
  if (d == 1 || d == 2 || d == 3) r += 2;
  if (d == 7 || d == 8 || d == 9) r -= 2;
  return StartEventAhead(kinds, c, r, 0, 0, 0);
}
