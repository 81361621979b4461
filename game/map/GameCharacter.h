// The record behind everything that stands and walks on the map: the player, its followers and
// the map events. Positions are on the half-tile grid; the drawing position follows in quarter
// pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/EventCommand.h"

// Character ids that are not map events.
inline constexpr int32_t PlayerCharacterId = -2;
inline constexpr int32_t FirstFollowerId = -3;
inline constexpr int FollowerCount = 5;

struct Game_Character {
  Game_Character();
  virtual ~Game_Character() = default;
  Game_Character(const Game_Character&) = default;
  Game_Character& operator=(const Game_Character&) = default;
  Game_Character(Game_Character&&) = default;
  Game_Character& operator=(Game_Character&&) = default;

  // Chooses the active page of an event; the player resets its opacity. Called through
  // Game_Character_Refresh.
  virtual void Refresh() {}

  std::string graphicName;
  int32_t id = PlayerCharacterId;
  int32_t x = 0, y = 0;          // half tiles
  int32_t fineX = 0, fineY = 0;  // quarter pixels
  int32_t tileGraphic = -1;
  int16_t opacity = 255, blendMode = 0, direction = 2;
  int16_t pattern = 1, standingPattern = 1;
  int16_t lastPageDirection = 2;
  int16_t sheetKind = 0;
  uint8_t forcedRoute = 0, through = 0, isPlayer = 0, eightDirection = 8;
  uint8_t spareFlag = 0, stopCountGate = 0;
  int16_t moveType = 0, moveSpeed = 3, animationSpeed = 2, moveFrequency = 6;
  int16_t animationCounter = 0, basePattern = 1;
  int32_t stopCount = 0, jumpFramesLeft = 0, jumpHalfLength = 0, waitFrames = 0;
  int32_t directionBeforeTurning = 0;
  MoveRoute route, savedRoute;
  std::vector<int32_t> spareList;
  int16_t routePosition = 0, savedRoutePosition = 0;
  uint8_t walkingAnimation = 1, steppingAnimation = 0, directionFixed = 0, routeFlag40 = 0;
  uint8_t turnedTowardPlayer = 0;
  int32_t stepUnit = 1;
  uint8_t halfStepBody = 0, slide = 0, slideOnce = 0;
  int16_t partyMirror = -1;
  uint8_t erased = 0, isFollower = 0, stepped = 0, moving = 0, movingLastFrame = 0;
  int32_t height = 0;
  std::vector<int32_t> savedNumbers;
  int32_t graphicValues[2] = {0, 0};
  int32_t flashColor = 0, flashLength = 1, flashFramesLeft = 0;
  int32_t shakeAmplitudeX = 0, shakeAmplitudeY = 0, shakeCount = 0, shakeHalfPeriod = 1, shakePhase = 0;
  int32_t drawOffsetX = 0, drawOffsetY = 0;
  int32_t blinkColor = 0, blinkPeriod = 0, blinkIndex = 0, blinkMode = 0;
  int32_t lastStepDirection = 0;
  uint8_t movingTwoFramesAgo = 0;
  std::vector<uint8_t> attributes{0};  // the first element is character attribute 5
  std::vector<int32_t> stepHistory;    // newest first
  int32_t opacityTarget = 0, opacityStart = 0, opacityFramesLeft = 0, opacityTotal = 0;
  std::vector<std::string> overlays;
  int32_t effectValue = 0, animateStanding = 0, overlaysChanged = 0;
  uint8_t maskFlag = 0;
  int32_t pixelOffsetX = 0, pixelOffsetY = 0;
  int32_t pixelMoving = 0, crossedBoundary = 0;
  int32_t pixelTotalX = 0, pixelTotalY = 0;
  int32_t pixelsMovedX = 0, pixelsMovedY = 0;
  int32_t pixelsMovedLastX = 0, pixelsMovedTwoAgoX = 0, pixelsMovedLastY = 0, pixelsMovedTwoAgoY = 0;
  std::vector<int32_t> pixelHistoryX, pixelHistoryY;
  uint8_t pixelFlag = 0;
  double animationTimer = 0;

  // Written by the map view when it orders and draws the characters.
  uint8_t drawBelow = 0, drawAbove = 0;
  int32_t graphicHeight = 0;
  uint8_t hasDrawRecord = 0;
};

// The settings of the basic data that every character reads.
int CharacterTileSize();
int CharacterFrameStep();
int PatternCount();

void Game_Character_Init(Game_Character& character);
// The one virtual operation: nothing for a bare character, the player's opacity reset, an event's
// choice of its active page.
inline void Game_Character_Refresh(Game_Character& character) { character.Refresh(); }
void Game_Character_ApplyMoveSettings(Game_Character& character);
bool Game_Character_UpdateMovingFlag(Game_Character& character);
void Game_Character_UpdateMove(Game_Character& character);
void Game_Character_UpdateFinePosition(Game_Character& character);
int Game_Character_ScreenX(const Game_Character& character, bool wrap);
int Game_Character_ScreenY(const Game_Character& character, bool wrap);
int Game_Character_SortY(const Game_Character& character);
void Game_Character_PlaceAt(Game_Character& character, int x, int y, bool inHalfTiles);
void Game_Character_SetGraphic(Game_Character& character, const std::string& name);
void Game_Character_SetOverlayGraphic(Game_Character& character, const std::string& name, int slot);
bool Game_Character_HasGraphic(const Game_Character& character);
bool Game_Character_Jumping(const Game_Character& character);
// Move speed and animation speed as table indices: route commands may store any 16-bit number.
int ClampedSpeedIndex(int value);
// The frames of one swing of a character's shake, twice its half period; a half period past half
// the 32-bit range swings for as long as 32 bits count.
int32_t ShakeSwingFrames(int32_t halfPeriod);

// Forgets the five-pattern change of the animation wait table (a new run, or a test).
void ResetAnimationWaitTable();
