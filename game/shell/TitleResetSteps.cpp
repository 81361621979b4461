/*
 * Builds a new game's player and start position from the basic data and the System DB, which must
 * be loaded before these functions run.
 */
#include "TitleResetSteps.h"

#include "game/data/BasicGameData.h"
#include "game/data/Database.h"

namespace {

constexpr int32_t StartPositionType = 7;

}  // namespace

Game_Player MakeTitlePlayer() {
  Game_Player player;
  Game_Character_SetGraphic(player, GameBasicData.PlayerGraphic());
  return player;
}

void ApplyBasicPlayerSettings(Game_Player& player) { Game_Character_ApplyMoveSettings(player); }

MapChangeTarget StartMapTarget() {
  MapChangeTarget target;
  target.map = SystemDB.ReadInt(StartPositionType, 0, 0);
  // A start at tile (10, 7) gives x 20 and y 14.
  target.x = SystemDB.ReadInt(StartPositionType, 0, 1) * 2;
  target.y = SystemDB.ReadInt(StartPositionType, 0, 2) * 2;
  return target;
}
