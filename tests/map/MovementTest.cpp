#include "MapTestSupport.h"

namespace VD_UNITY_ID {

using MovementTest = MapFixture;

void Settle(Game_Character& c, int frames) {
  for (int k = 0; k < frames; ++k) Game_Character_UpdateMove(c);
}

TEST_F(MovementTest, AStraightTileStepTakesSixteenFramesAtSpeedThree) {
  GameBasicData.optionBytes[OptionDoubleMoveUnit] = 1;
  Game_Character c;
  c.id = 5;
  Game_Character_PlaceAt(c, 2, 2, false);
  ASSERT_TRUE(Game_Character_Step(c, 6, true));
  EXPECT_EQ(c.x, 6);
  Settle(c, 15);
  EXPECT_TRUE(Game_Character_UpdateMovingFlag(c));
  Settle(c, 1);
  EXPECT_FALSE(Game_Character_UpdateMovingFlag(c));
  EXPECT_EQ(c.fineX, 2 * 32 * 6);
}

TEST_F(MovementTest, ABlockedStepTurnsOnlyWithTheTurnFlag) {
  SetTile(0, 2, 1, BlockedChip);
  Game_Character c;
  c.id = 5;
  Game_Character_PlaceAt(c, 3, 1, false);
  c.direction = 6;
  EXPECT_FALSE(Game_Character_Step(c, 4, false));
  EXPECT_EQ(c.direction, 6);
  EXPECT_FALSE(Game_Character_Step(c, 4, true));
  EXPECT_EQ(c.direction, 4);
}

TEST_F(MovementTest, DiagonalStepsAndSlides) {
  struct Case {
    const char* what;
    int blockX, blockY, lastStep;
    int dx, dy, facing;
  };
  // The player stands on tile (3, 3) with one-tile steps and steps up-right (9).
  const Case cases[] = {
      {"open corner: diagonal", -1, -1, 0, 2, -2, 9},
      {"tile above blocked: slides right", 3, 2, 0, 2, 0, 9},
      {"tile right blocked: slides up", 4, 3, 0, 0, -2, 9},
      {"corner tile blocked, last step not up: slides up", 4, 2, 6, 0, -2, 9},
      {"corner tile blocked, last step up: slides right", 4, 2, 8, 2, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildMap(10, 10, {});
    GameBasicData.optionBytes[OptionDoubleMoveUnit] = 1;
    Game_Character_ApplyMoveSettings(ThePlayer);
    if (c.blockX >= 0) SetTile(0, c.blockX, c.blockY, BlockedChip);
    Game_Character_PlaceAt(ThePlayer, 3, 3, false);
    ThePlayer.lastStepDirection = c.lastStep;
    EXPECT_TRUE(Game_Character_Step(ThePlayer, 9, true));
    EXPECT_EQ(ThePlayer.x - 6, c.dx);
    EXPECT_EQ(ThePlayer.y - 6, c.dy);
    EXPECT_EQ(ThePlayer.direction, c.facing);
    GameBasicData.optionBytes[OptionDoubleMoveUnit] = 0;
  }
  // Without slide an event stays put.
  BuildMap(10, 10, {});
  SetTile(0, 3, 2, BlockedChip);
  Game_Character event;
  event.id = 3;
  Game_Character_PlaceAt(event, 3, 3, false);
  event.stepUnit = 2;
  EXPECT_FALSE(Game_Character_Step(event, 9, true));
  EXPECT_EQ(event.x, 6);
}

TEST_F(MovementTest, JumpsLandOnlyOnPassableSpotsAndLastByTheirLength) {
  SetTile(0, 4, 1, BlockedChip);
  Game_Character c;
  c.id = 5;
  Game_Character_PlaceAt(c, 1, 1, false);
  EXPECT_FALSE(Game_Character_Jump(c, 6, 0)) << "lands on the blocked tile";
  EXPECT_EQ(c.x, 2);
  ASSERT_TRUE(Game_Character_Jump(c, 2, 0));
  EXPECT_EQ(c.x, 4);
  EXPECT_EQ(c.direction, 6);
  EXPECT_EQ(c.jumpFramesLeft, 14);
  Settle(c, 7);
  EXPECT_EQ(Game_Character_ScreenY(c, false) - (c.fineY / 4 + 32), -29) << "the top of the arc";
  Settle(c, 7);
  EXPECT_FALSE(Game_Character_Jumping(c));
  EXPECT_EQ(c.fineX, 2 * 32 * 4);
  ASSERT_TRUE(Game_Character_Jump(c, 0, 0));
  EXPECT_EQ(c.jumpFramesLeft, 2 * ((15 - 3) / 2));
}

TEST_F(MovementTest, ShakesSwingAndEndlessOnesNeverEnd) {
  Game_Character c;
  c.shakeAmplitudeX = 4;
  c.shakeCount = 3;
  c.shakeHalfPeriod = 2;
  c.shakePhase = 4;
  std::vector<int> signs;
  for (int k = 0; k < 16 && c.shakeCount > 0; ++k) {
    Game_Character_UpdateMove(c);
    if (c.drawOffsetX != 0) {
      const int sign = c.drawOffsetX > 0 ? 1 : -1;
      if (signs.empty() || signs.back() != sign) signs.push_back(sign);
    }
  }
  EXPECT_EQ(signs, (std::vector<int>{1, -1, 1}));
  EXPECT_EQ(c.shakeCount, 0);
  c.shakeCount = 100000;
  c.shakePhase = 4;
  for (int k = 0; k < 1000; ++k) Game_Character_UpdateMove(c);
  EXPECT_GE(c.shakeCount, 99999);

  MapObject& map = TheMapObject;
  map.shakeDurationX = 100000;
  map.shakeAmplitudeX = 2;
  map.shakeSpeedX = 2;
  map.shakeSignX = 1;
  for (int k = 0; k < 2000; ++k) MapObject_UpdateShake(map);
  EXPECT_EQ(map.shakeDurationX, 100000);
  map.shakeDurationX = 3;
  for (int k = 0; k < 3; ++k) MapObject_UpdateShake(map);
  EXPECT_EQ(map.shakeDurationX, 0);
}

// A half period below 1 is divided by as it is; only 0, which cannot divide, swings as 1 does.
TEST_F(MovementTest, AShakeOfAHalfPeriodBelowOneSwingsByThatPeriod) {
  struct Case {
    int32_t halfPeriod, phase, offset, phaseAfter;
  };
  const Case cases[] = {
      {-1, 0, 20, -2},  // 10 - (0 + 1) x 10 / -1; the next swing lasts 2 x -1 frames
      {-2, -3, -15, -4}, // before the half period: -3 x 10 / -2 = 15, the sign of an even count
      {0, 1, 10, 2},    // as with 1
  };
  for (const Case& k : cases) {
    Game_Character c;
    c.shakeAmplitudeX = c.shakeAmplitudeY = 10;
    c.shakeCount = k.halfPeriod == -2 ? 2 : 1;
    c.shakeHalfPeriod = k.halfPeriod;
    c.shakePhase = k.phase;
    Game_Character_UpdateMove(c);
    EXPECT_EQ(c.drawOffsetX, k.offset) << "half period " << k.halfPeriod;
    EXPECT_EQ(c.drawOffsetY, k.offset) << "half period " << k.halfPeriod;
    EXPECT_EQ(c.shakePhase, k.phaseAfter) << "half period " << k.halfPeriod;
  }
}

// Each named step moves one step unit its own way and, with the turn flag, faces it (four-direction
// characters face the vertical part of a diagonal).
TEST_F(MovementTest, TheNamedStepsMoveAndFaceTheirWay) {
  struct Case {
    bool (*step)(Game_Character&, bool);
    int dx, dy, facing;
  };
  const Case cases[] = {
      {Game_Character_StepDown, 0, 1, 2},      {Game_Character_StepLeft, -1, 0, 4},
      {Game_Character_StepRight, 1, 0, 6},     {Game_Character_StepUp, 0, -1, 8},
      {Game_Character_StepDownLeft, -1, 1, 2}, {Game_Character_StepDownRight, 1, 1, 2},
      {Game_Character_StepUpLeft, -1, -1, 8},  {Game_Character_StepUpRight, 1, -1, 8},
  };
  for (const Case& k : cases) {
    Game_Character c;
    c.id = 5;
    c.eightDirection = 0;
    Game_Character_PlaceAt(c, 10, 10, true);
    ASSERT_TRUE(k.step(c, true)) << k.dx << ", " << k.dy;
    EXPECT_EQ(c.x, 10 + k.dx);
    EXPECT_EQ(c.y, 10 + k.dy);
    EXPECT_EQ(c.direction, k.facing) << k.dx << ", " << k.dy;
  }
}

// The camera offsets of a loaded save are used as they are, however large: an offset of 150,000
// pixels keeps a player 120,000 pixels into the screen from scrolling it on.
TEST_F(MovementTest, TheCameraTakesTheOffsetAsTheGameHasIt) {
  const Kept<SystemState> keptState{LiveSystemState()};
  BuildMap(3800, 15, {});
  LiveSystemState().scrollLock = 0;
  struct Case {
    int32_t offset;
    bool scrolls;
  };
  for (const Case& k : {Case{150000, false}, Case{0, true}}) {
    LiveSystemState().viewOffsetX = k.offset;
    Game_Character_PlaceAt(ThePlayer, 3750, 5, false);
    TheMapObject.scrollX = 0;
    Game_Character_MoveByPixels(ThePlayer, 4, 0);
    EXPECT_EQ(TheMapObject.scrollX != 0, k.scrolls) << "offset " << k.offset;
  }
}

TEST_F(MovementTest, AScrollOfEightyQuarterPixelsAtSpeedThreeTakesFiveFrames) {
  MapObject_StartScroll(TheMapObject, 80, 0, 3);
  EXPECT_EQ(TheMapObject.scrollSpeedX, 16);
  for (int k = 0; k < 4; ++k) MapObject_UpdateScroll(TheMapObject);
  EXPECT_GT(TheMapObject.scrollLeftX, 0);
  MapObject_UpdateScroll(TheMapObject);
  EXPECT_EQ(TheMapObject.scrollLeftX, 0);
  EXPECT_EQ(TheMapObject.scrollX, 80);
  MapObject_StartScroll(TheMapObject, 80, 0, 8);
  MapObject_UpdateScroll(TheMapObject);
  EXPECT_EQ(TheMapObject.scrollLeftX, 0) << "speed 8 arrives at once";
}

TEST_F(MovementTest, SpeedIndicesOutsideTheTablesAreClamped) {
  Game_Character c;
  c.id = 5;
  Game_Character_PlaceAt(c, 1, 1, false);
  c.moveSpeed = 300;
  c.animationSpeed = -20;
  ASSERT_TRUE(Game_Character_Step(c, 6, true));
  Game_Character_UpdateMove(c);
  EXPECT_EQ(c.fineX, 2 * 32 * 3) << "speed 6 covers a half tile in one frame";
}

}  // namespace

namespace VD_UNITY_ID {

using MovementRulesTest = MapFixture;

// The jump's length takes the move speed as it is stored, also outside the table's 0 to 6.
TEST_F(MovementRulesTest, AJumpTakesTheMoveSpeedAsStored) {
  struct Case {
    int16_t speed;
    int frames;
  };
  for (const Case& c : {Case{3, 2 * ((15 - 3) / 2)}, Case{10, 2 * ((15 - 10) / 2)}, Case{-3, 2 * ((15 + 3) / 2)}}) {
    Game_Character walker;
    walker.id = 5;
    Game_Character_PlaceAt(walker, 1, 1, false);
    walker.moveSpeed = c.speed;
    ASSERT_TRUE(Game_Character_Jump(walker, 0, 0));
    EXPECT_EQ(walker.jumpFramesLeft, c.frames) << "speed " << c.speed;
  }
}

// Backing into a wall gives up the partial pixel step of that axis in every direction.
TEST_F(MovementRulesTest, ABlockedBackwardStepGivesUpThePixelOffsetOfItsAxis) {
  SetTile(0, 4, 2, BlockedChip);
  SetTile(0, 2, 4, BlockedChip);
  struct Case {
    int facing, x, y;
    bool xAxis;
  };
  // Facing left it backs right into (4, 2); facing up it backs down into (2, 4).
  for (const Case& c : {Case{4, 3, 2, true}, Case{8, 2, 3, false}}) {
    Game_Character walker;
    walker.id = 5;
    Game_Character_PlaceAt(walker, c.x, c.y, false);
    walker.direction = static_cast<int16_t>(c.facing);
    walker.stepUnit = 2;
    (c.xAxis ? walker.pixelOffsetX : walker.pixelOffsetY) = 5;
    EXPECT_FALSE(Game_Character_StepBackward(walker));
    EXPECT_EQ(c.xAxis ? walker.pixelOffsetX : walker.pixelOffsetY, 0) << "facing " << c.facing;
    EXPECT_EQ(walker.direction, c.facing);
  }
}

// A step toward a character looks for it among the map's events first: on a map without events it
// goes nowhere, even toward the player.
TEST_F(MovementRulesTest, AStepTowardACharacterNeedsAMapWithEvents) {
  Game_Character_PlaceAt(ThePlayer, 8, 2, false);
  for (bool withEvent : {false, true}) {
    BuildMap(12, 6, withEvent ? std::vector<MapEventData>{EventAt(9, 0, 5, 0, false)} : std::vector<MapEventData>{});
    Game_Character_PlaceAt(ThePlayer, 8, 2, false);
    Game_Character walker;
    walker.id = 5;
    Game_Character_PlaceAt(walker, 2, 2, false);
    EXPECT_EQ(Game_Character_StepToward(walker, true, PlayerCharacterId, 0), withEvent);
    EXPECT_EQ(walker.x, withEvent ? 5 : 4);
  }
}

// A character with a half-step body, stepping by half tiles, may stand with its lower row on the
// map's first row; the step that would put that row above the map is refused.
TEST_F(MovementRulesTest, AHalfStepBodyMayReachTheTopRow) {
  BuildMap(10, 10, {});
  Game_Character walker;
  walker.id = 5;
  Game_Character_PlaceAt(walker, 4, 1, true);
  walker.stepUnit = 1;
  walker.halfStepBody = 1;
  ASSERT_TRUE(Game_Character_StepUp(walker, true));
  EXPECT_EQ(walker.y, 0);
  EXPECT_FALSE(Game_Character_StepUp(walker, true));
  EXPECT_EQ(walker.y, 0);
}

// A four-direction character facing right steps down-left against a wall on its left: it slides
// down and shows the facing the diagonal gave it from where it faced before (left), as a diagonal
// step that succeeds does.
TEST_F(MovementRulesTest, ASlideShowsTheFacingOfTheDiagonalFromBeforeTheTurn) {
  for (const bool wall : {true, false}) {
    SCOPED_TRACE(wall);
    BuildMap(10, 10, {});
    if (wall) SetTile(0, 2, 3, BlockedChip);
    Game_Character walker;
    walker.id = 5;
    walker.eightDirection = 0;
    Game_Character_PlaceAt(walker, 3, 3, false);
    walker.stepUnit = 2;
    walker.slide = 1;
    walker.direction = 6;
    ASSERT_TRUE(Game_Character_StepDownLeft(walker, true));
    EXPECT_EQ(walker.x, wall ? 6 : 4);
    EXPECT_EQ(walker.y, 8);
    EXPECT_EQ(walker.direction, 4);
  }
}

// Facing the player (or away) measures the horizontal distance the short way round a looping map
// and the vertical one as it stands.
TEST_F(MovementRulesTest, FacingThePlayerLoopsOnlyTheHorizontalDistance) {
  struct Case {
    const char* what;
    bool loopX, loopY;
    int x, y, playerX, playerY;
    int toward, away;
  };
  const Case cases[] = {
      {"vertical loop", false, true, 4, 2, 4, 18, 2, 8},
      {"horizontal loop", true, false, 2, 4, 18, 4, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildMap(10, 10, {});
    TheMapObject.loopX = c.loopX;
    TheMapObject.loopY = c.loopY;
    Game_Character_PlaceAt(ThePlayer, c.playerX, c.playerY, true);
    Game_Character walker;
    walker.id = 5;
    walker.eightDirection = 0;
    Game_Character_PlaceAt(walker, c.x, c.y, true);
    Game_Character_FacePlayer(walker);
    EXPECT_EQ(walker.direction, c.toward);
    Game_Character_FaceAwayFromPlayer(walker);
    EXPECT_EQ(walker.direction, c.away);
  }
}

// A turn always starts the stop count again unless the direction is fixed, also from a facing the
// turn tables leave as it is.
TEST_F(MovementRulesTest, ATurnStartsTheStopCountAgain) {
  for (void (*turn)(Game_Character&) : {Game_Character_TurnClockwise, Game_Character_TurnCounterClockwise}) {
    for (const bool fixed : {false, true}) {
      Game_Character walker;
      walker.eightDirection = 0;
      walker.direction = 7;
      walker.stopCount = 30;
      walker.directionFixed = fixed;
      turn(walker);
      EXPECT_EQ(walker.direction, 7);
      EXPECT_EQ(walker.stopCount, fixed ? 30 : 0);
    }
  }
}

}  // namespace
