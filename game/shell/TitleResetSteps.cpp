#include "TitleResetSteps.h"

#include "game/data/BasicGameData.h"
#include "game/data/Database.h"

namespace {

constexpr int AnimationPatternOption = 7;
constexpr int DoubleStepOption = 8;
constexpr int MovementFlagOption = 9;
constexpr int32_t StartPositionType = 7;

}  // namespace

void ApplyBasicPlayerSettings(Game_Player& player) {
  const BasicGameData& data = GameBasicData;
  player.movementFlag = data.Option(MovementFlagOption) == 1 ? 1 : 0;
  player.moveUnit = data.Option(DoubleStepOption) == 1 ? 2 : 1;
  // A character starts on the middle pattern of its three or five.
  const int patterns = data.Option(AnimationPatternOption);
  if (patterns == 3 || patterns == 5) player.pattern = player.restingPattern = static_cast<int16_t>(patterns / 2);
}

MapChangeTarget StartMapTarget() {
  MapChangeTarget target;
  target.map = SystemDB.ReadInt(StartPositionType, 0, 0);
  target.x = SystemDB.ReadInt(StartPositionType, 0, 1) * 2;
  target.y = SystemDB.ReadInt(StartPositionType, 0, 2) * 2;
  return target;
}
