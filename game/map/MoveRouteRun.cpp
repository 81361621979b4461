// Running move routes: a character's current route (forced or its own) and an event's custom
// route share one command table.
#include <algorithm>

#include "MapObject.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/BasicGameData.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/shell/GameRandom.h"
#include "game/display/SoundManager.h"
#include "game/shell/MaskScreen.h"

namespace {

constexpr int32_t GraphicListType = 8;

// Turns a self-variable argument into the variable number that belongs to this character: for id
// 12, 1100003 becomes 3 + 120 + 1000000 = 1000123. A negative id has no self variables, so it
// reports an error and the command goes on with 0. Arguments outside the special ranges pass
// through unchanged.
int32_t MapSelfArgument(const Game_Character& c, int32_t argument, bool eventRoute) {
  if (argument >= 1100000 && argument <= 1199999) {
    if (c.id < 0) {
      ShowDataErrorWindow(MessageCatalog(L"[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。"), DataErrorLocation(), "");
      return 0;
    }
    return argument % 10 + 10 * c.id + 1000000;
  }
  // The attribute form maps the same way, 9190004 with id 12 giving 9100124. On an event route
  // this first pass leaves it alone, and RunCommand maps it later through its own lambda.
  if (!eventRoute && argument >= 9190000 && argument <= 9199999) return argument % 10 + 10 * c.id + 9100000;
  if (argument >= 1600000 && argument <= 1699999) {
    ShowDataErrorWindow(MessageCatalog(L"[動作指定]ではコモンセルフ変数を利用できません。"), DataErrorLocation(), "");
    return 0;
  }
  return argument;
}

// The step operations each executor calls.
struct RouteSteps {
  // RunCommand ignores these results; RunRoute judges success by the moving and jumping state
  // instead.
  bool (*step)(Game_Character&, int dir, bool turn);
  bool (*random)(Game_Character&);
  bool (*towardPlayer)(Game_Character&);
  bool (*forward)(Game_Character&);
};

// Direction 5 and values outside 1 to 9 have no step, so nothing is called and the result is
// false.
bool CharacterForward(Game_Character& c) {
  return c.direction >= 1 && c.direction <= 9 && c.direction != 5 && Game_Character_Step(c, c.direction, false);
}

const RouteSteps CharacterSteps{Game_Character_Step, Game_Character_StepRandom, Game_Character_StepTowardPlayer, CharacterForward};
// The casts to Game_Event hold because this table is passed only by RunEventMoveRoute, which takes
// a Game_Event.
const RouteSteps EventSteps{
    [](Game_Character& c, int dir, bool turn) { return Game_Event_Step(static_cast<Game_Event&>(c), dir, turn); },
    [](Game_Character& c) { return Game_Event_StepRandom(static_cast<Game_Event&>(c)); },
    [](Game_Character& c) { return Game_Event_StepTowardPlayer(static_cast<Game_Event&>(c)); },
    [](Game_Character& c) { return Game_Event_StepForward(static_cast<Game_Event&>(c)); }};

// These codes end the RunRoute call that ran them. Turns, settings and variable writes are not
// among them, so several of those can run before one step. A new moving command in RunCommand must
// be added here too.
bool IsMovement(int code) { return code <= 7 || (code >= 16 && code <= 21) || code == 53 || code == 54; }

// From data version 306 on, the pattern now in use changes along with the standing one; with older
// data only the standing pattern does.
void SetStandingPattern(Game_Character& c, int pattern) {
  c.standingPattern = static_cast<int16_t>(pattern);
  if (GameBasicData.basicDataVersion() >= 306) c.pattern = static_cast<int16_t>(pattern);
}

// Runs one command whose arguments RunRoute has already mapped once. Codes 0 to 15 pick their
// direction from the two tables, so code 2 steps toward 6 and code 12 faces 1. A missing argument
// counts as 0.
void RunCommand(Game_Character& c, int code, const std::vector<int32_t>& a, const RouteSteps& steps, bool eventRoute) {
  VariableStore& store = LiveVariableStore();
  auto arg = [&a](size_t k) { return k < a.size() ? a[k] : 0; };
  // On an event's own route the commands that read values map the self-variable and attribute
  // forms once more, attributes included, as every route does for the player.
  auto own = [&](size_t k) { return eventRoute ? MapSelfArgument(c, arg(k), false) : arg(k); };
  // Goes through the variable store, while commands such as the speeds use arg and take the number
  // as written.
  auto value = [&](size_t k) { return store.ReadVariable(own(k)); };
  static constexpr int Straight[4] = {2, 4, 6, 8}, Diagonal[4] = {1, 3, 7, 9};
  if (code <= 3) { steps.step(c, Straight[code], true); return; }
  if (code <= 7) { steps.step(c, Diagonal[code - 4], true); return; }
  if (code <= 11) { Game_Character_Face(c, Straight[code - 8]); return; }
  if (code <= 15) { Game_Character_Face(c, Diagonal[code - 12]); return; }
  switch (code) {
    case 16: steps.random(c); break;
    case 17: steps.towardPlayer(c); break;
    case 18: Game_Character_StepAway(c); break;
    case 19: steps.forward(c); break;
    case 20: Game_Character_StepBackward(c); break;
    case 21: Game_Character_Jump(c, value(0), value(1)); break;
    case 22: Game_Character_TurnClockwise(c); break;
    case 23: Game_Character_TurnCounterClockwise(c); break;
    case 24:
      if (GameRandom(GameRandomDraw) & 1) Game_Character_TurnCounterClockwise(c);
      else Game_Character_TurnClockwise(c);
      break;
    case 25: {
      const int count = GameBasicData.Option(OptionEightDirectionSteps);
      // The straight directions come first so that a mask of 3 draws only from them and a mask of
      // 7 from all eight. Any other count leaves the direction as it is.
      static constexpr int Eight[8] = {8, 6, 4, 2, 1, 3, 7, 9};
      if (count == 8) Game_Character_Face(c, Eight[GameRandom(GameRandomDraw) & 7]);
      else if (count == 4) Game_Character_Face(c, Eight[GameRandom(GameRandomDraw) & 3]);
      break;
    }
    case 26: Game_Character_FacePlayer(c); break;
    case 27: Game_Character_FaceAwayFromPlayer(c); break;
    case 28:
    case 55: {
      // The first argument is the number of the variable to write, so it is mapped but not read as
      // a value. Code 28 sets the variable, 55 adds to it.
      const int32_t target = own(0);
      const int32_t amount = value(1);
      store.WriteVariable(target, code == 28 ? amount : store.ReadVariable(target) + amount);
      EventsChanged = true;
      break;
    }
    case 29: c.moveSpeed = static_cast<int16_t>(arg(0)); break;
    case 30: c.moveFrequency = static_cast<int16_t>(arg(0)); break;
    case 31: c.animationSpeed = static_cast<int16_t>(arg(0)); break;
    case 32: c.steppingAnimation = 1; break;
    case 33: c.steppingAnimation = 0; break;
    case 34: c.walkingAnimation = 1; break;
    case 35: c.walkingAnimation = 0; break;
    case 36: c.directionFixed = 1; break;
    case 37: c.directionFixed = 0; break;
    case 38: c.through = 1; break;
    case 39: c.through = 0; break;
    case 40: c.routeFlag40 = 1; break;
    case 41: c.routeFlag40 = 0; break;
    case 44: Game_Character_SetGraphic(c, SystemDB.ReadString(GraphicListType, value(0), 0)); break;
    case 45: c.opacity = static_cast<int16_t>(std::clamp(value(0), 0, 255)); break;
    case 46: PlayGameSound(2, value(0), 1, 0, -1); break;
    // A wait above 0 ends the run at the next turn of RunRoute's loop, after the position has
    // moved past this command.
    case 47: c.waitFrames = value(0); break;
    case 48: c.stepUnit = 1; break;
    case 49: c.stepUnit = 2; break;
    case 50: case 51: case 52: SetStandingPattern(c, code - 50); break;
    case 53: Game_Character_StepToward(c, true, value(0), 0); break;
    case 54: Game_Character_StepToward(c, false, value(0), value(1)); break;
    // Continues the patterns of codes 50 to 52, which give 0 to 2: 56 gives 3 and 57 gives 4.
    case 56: case 57: SetStandingPattern(c, code - 53); break;
    case 58: c.height = value(0); break;
    default: break;
  }
}

// Runs commands from the current position until a movement, a wait or the route's end stops it.
void RunRoute(Game_Character& c, const RouteSteps& steps, bool eventRoute) {
  const bool busy = Game_Character_Jumping(c) || Game_Character_UpdateMovingFlag(c);
  // An event route always waits for the current movement to finish; the other routes do so only
  // while value50 is 0.
  if (busy && (eventRoute || LiveSystemState().value50 == 0)) return;
  while (true) {
    const int count = static_cast<int>(c.route.commands.size());
    if (c.routePosition > count || c.waitFrames > 0) return;
    if (c.routePosition == count) {
      // Bit 1 of settings[5] repeats the route. The call still returns after rewinding, so a route
      // without any movement cannot loop forever within one call.
      const bool repeat = (c.route.settings[5] & 1) != 0;
      if (repeat) {
        c.routePosition = 0;
      } else {
        // A finished forced route hands back the saved route together with its position, which
        // then goes on from there at the next call.
        if (c.forcedRoute) {
          c.forcedRoute = 0;
          c.route = c.savedRoute;
          c.routePosition = c.savedRoutePosition;
          c.spareList.clear();
        }
        c.stopCount = 0;
      }
      return;
    }
    const MoveRouteCommand command = c.route.commands[static_cast<size_t>(c.routePosition)];
    // The mapping works on a copy, so the route keeps its arguments as written.
    std::vector<int32_t> arguments = command.arguments;
    for (int32_t& argument : arguments) argument = MapSelfArgument(c, argument, eventRoute);
    const bool skip = (c.route.settings[5] & 2) != 0;
    RunCommand(c, command.code, arguments, steps, eventRoute);
    if (!IsMovement(command.code)) {
      ++c.routePosition;
      continue;
    }
    // A movement that did not start keeps its position and is tried again at the next call, unless
    // bit 2 of settings[5] lets the route skip it.
    if (skip || Game_Character_UpdateMovingFlag(c) || Game_Character_Jumping(c)) ++c.routePosition;
    return;
  }
}

}  // namespace

void RunMoveRoute(Game_Character& c) { RunRoute(c, CharacterSteps, false); }

void RunEventMoveRoute(Game_Event& event) { RunRoute(event, EventSteps, true); }
