// The event commands that act on the map, its characters and the map's screen effects.
#include <algorithm>
#include <cmath>

#include "MapArithmetic.h"
#include "MapObject.h"
#include "PartyCommand.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/BasicGameData.h"
#include "game/data/ChipNumber.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/events/DebugWatch.h"
#include "game/events/MapCommandHook.h"
#include "game/display/GraphicCache.h"
#include "game/display/Picture.h"
#include "game/display/TextEscape.h"
#include "game/events/ScreenTransition.h"
#include "game/shell/RunState.h"
#include "game/events/CommandArgument.h"

namespace {

// A transfer with this target takes its map, x and y from fields 0 to 2 of a record of the type
// below; integer 2 then names the record and not an x position.
constexpr int32_t SavedPositionTarget = -10001;
constexpr int32_t SavedPositionType = 7;


// The route is copied before its arguments are resolved, so the command keeps its variable
// references and resolves them anew each time it runs. Without a character or a route nothing
// changes.
MapCommandResult GiveMoveRoute(EventInterpreter& in) {
  const EventCommand& c = *in.currentCommand;
  const int32_t target = Argument(c, 1);
  Game_Character* character = in.ResolveCharacterTarget(target);
  if (!character || c.moveRoutes.empty()) return MapCommandResult::Done;
  MoveRoute route = c.moveRoutes.front();
  if (route.settings[5] & 0x4) in.routeWaitTarget = target;
  if (GameBasicData.basicDataVersion() >= 230) {
    // Self-variable forms in the route name the moved character, not the running event.
    const int32_t runningEvent = in.eventId;
    // Arguments resolve against in.eventId, so the interpreter stands in for the moved character
    // during the loop. The running event's ID must be back before anything else uses the
    // interpreter.
    in.eventId = character->id;
    for (MoveRouteCommand& command : route.commands) {
      const bool variableCommand = command.code == 28 || command.code == 55;
      for (size_t k = 0; k < command.arguments.size(); ++k) {
        // Codes 28 and 55 keep argument 0 as written. Their later arguments are resolved twice, so
        // a reference that leads to another reference still ends in a value.
        if (variableCommand && k == 0) continue;
        command.arguments[k] = in.ResolveIntArgument(command.arguments[k]);
        if (variableCommand) command.arguments[k] = in.ResolveIntArgument(command.arguments[k]);
      }
    }
    in.eventId = runningEvent;
  }
  // A route already put aside is kept: a second forced route given before the first has ended
  // would otherwise save the first forced one in place of the character's own.
  if (character->savedRoute.commands.empty()) {
    character->savedRoute = character->route;
    character->savedRoutePosition = character->routePosition;
  }
  character->route = std::move(route);
  character->forcedRoute = 1;
  character->routePosition = 0;
  // The route counters start afresh: a wait of the character's own route does not hold the
  // forced one back.
  character->waitFrames = 0;
  character->stopCount = 0;
  RunMoveRoute(*character);
  if (LiveSystemState().value50 != 0) RunMoveRoute(*character);
  return MapCommandResult::Done;
}

// Option bits 4-7 of a transfer: 1 starts a screen transition with it, 2 also holds the events
// until that transition has ended.
void StartTransferTransition(const EventCommand& c) {
  if (c.intArguments.size() <= 5) return;
  // Integer 5 also carries the half-tile bit: 0x21 is a half-tile transfer (bit 0) of kind 2.
  const int kind = (Argument(c, 5) >> 4) & 0xF;
  if (kind != 1 && kind != 2) return;
  RunState& run = LinkedRunState();
  // Set ahead of the check below, so kind 2 asks for the hold even when no new capture is started.
  if (kind == 2) run.TransitionHolds[0] = 1;
  if (TransitionCaptureBlocked(run)) return;
  CaptureScreenForTransition(run);
  StartScreenTransition(run);
}

// A character is placed at once on the current map. The player and a saved position instead go
// through a change request in the run state, which holds one request at a time, so that path can
// return Retry.
MapCommandResult TransferCommand(EventInterpreter& in) {
  const EventCommand& c = *in.currentCommand;
  RunState& run = LinkedRunState();
  const bool hasOptions = c.intArguments.size() > 5;
  const bool halfTiles = hasOptions && (Argument(c, 5) & 1);
  int32_t target = Argument(c, 1);
  bool player = target == -1, withinMap = false;
  Game_Character* character = nullptr;
  // A written -2 means the running event, which ResolveCharacterTarget knows as -1. A -2 that
  // comes out of resolving an argument means the player, who then stays on the current map
  // whatever integer 4 says.
  if (target == -2) {
    character = in.ResolveCharacterTarget(-1);
    if (!character) return MapCommandResult::Done;
  } else if (target != -1 && target != SavedPositionTarget) {
    target = in.ResolveIntArgument(target);
    if (target <= -1000) return MapCommandResult::Done;
    if (target == -2) {
      player = withinMap = true;
    } else {
      character = in.ResolveCharacterTarget(target);
      if (!character) return MapCommandResult::Done;
    }
  }
  if (character) {
    Game_Character_PlaceAt(*character, in.ResolveIntArgument(Argument(c, 2)), in.ResolveIntArgument(Argument(c, 3)), halfTiles);
    StartTransferTransition(c);
    return MapCommandResult::Done;
  }
  // Nothing has been written up to here, so trying the command again later is harmless, and a
  // request or transition already under way is not overwritten.
  if (run.MapChangeRequested || run.TransitionRunning) return MapCommandResult::Retry;
  MapChangeTarget change;
  if (target == SavedPositionTarget) {
    const int32_t slot = in.ResolveIntArgument(Argument(c, 2));
    // The stored fields are resolved like arguments, so they may hold variable references.
    // Positions are stored in whole tiles and doubled: 5 becomes half-tile position 10.
    change.map = in.ResolveIntArgument(SystemDB.ReadInt(SavedPositionType, slot, 0));
    change.x = 2 * in.ResolveIntArgument(SystemDB.ReadInt(SavedPositionType, slot, 1));
    change.y = 2 * in.ResolveIntArgument(SystemDB.ReadInt(SavedPositionType, slot, 2));
  } else {
    const int32_t mapArgument = Argument(c, 4);
    change.map = mapArgument == -1 || withinMap || !player ? TheMapObject.currentMap : in.ResolveIntArgument(mapArgument);
    // The request counts in half tiles. An argument of 7 gives 14 in whole tiles, or stays 7 when
    // the half-tile bit is set.
    const int scale = halfTiles ? 1 : 2;
    change.x = scale * in.ResolveIntArgument(Argument(c, 2));
    change.y = scale * in.ResolveIntArgument(Argument(c, 3));
  }
  change.direction = ThePlayer.direction;
  run.MapChangeTarget = change;
  run.MapChangeRequested = 1;
  // The map change is requested here and not carried out, so the interpreter gets a frame of
  // waiting along with it.
  in.waitFrames = 1;
  StartTransferTransition(c);
  return MapCommandResult::Done;
}

// With frames above 0 the opacity comes out unchanged (255 * 30 / 30) and the fade starts from it;
// with 0 frames it drops to 0 at once. The product is taken in 64 bits because frames may be any
// non-negative 32-bit number.
void StartErase(Game_Event& event, int32_t frames) {
  event.eraseStartOpacity = event.opacity;
  event.eraseLength = event.eraseFramesLeft = frames;
  event.opacity = static_cast<int16_t>(int64_t{event.opacity} * frames / std::max(frames, 1));
}

// Integer 1 above -1 names an event to erase, and the running event then goes on with its next
// command. Otherwise the running event erases itself and its list ends. The command moves the
// program counter or ends the list itself before it returns Pause.
MapCommandResult EraseEventCommand(EventInterpreter& in) {
  const EventCommand& c = *in.currentCommand;
  // The frame count is read only where an erase can start: its argument may name a variable
  // whose read reports or draws a random number.
  const auto frames = [&] { return std::max(0, in.ResolveIntArgument(Argument(c, 2))); };
  if (Argument(c, 1) > -1) {
    Game_Event* event = MapObject_FindEvent(TheMapObject, in.ResolveIntArgument(Argument(c, 1)));
    const int32_t length = frames();
    if (event) StartErase(*event, length);
    ++in.programCounter;
    return MapCommandResult::Pause;
  }
  // A negative event ID means there is no map event to erase. A common event gets an error window,
  // and in either case the list goes on after this command.
  if (in.eventId < 0) {
    if (in.commonEventId >= 0)
      ShowDataErrorWindow(MessageCatalog(L"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"),
                          DataErrorLocation(), "");
    ++in.programCounter;
    return MapCommandResult::Pause;
  }
  // After a map change the same ID could belong to a different event of the new map, so the list
  // ends and nothing is erased.
  if (in.mapId != TheMapObject.currentMap) {
    in.EndList();
    return MapCommandResult::Pause;
  }
  const int32_t length = frames();
  if (Game_Event* event = MapObject_FindEvent(TheMapObject, in.eventId)) StartErase(*event, length);
  in.EndList();
  // A main interpreter at its outermost list picks its next work right away; one inside a call, or
  // one that is not main, just pauses.
  if (in.isMain && in.callDepth == 0) in.PickNext();
  return MapCommandResult::Pause;
}

// Changes the flag word of one tile in the map's working copy. The argument -1000000 puts back the
// copy that MapObject_UseTileSet made when it last took a tile set, undoing the single changes
// since then.
MapCommandResult TileFlagCommand(EventInterpreter& in) {
  const EventCommand& c = *in.currentCommand;
  MapObject& map = TheMapObject;
  LinkedRunState().TileSetRefreshRequested = 1;
  if (Argument(c, 1) == -1000000) {
    map.tileFlags = map.tileFlagsAtLoad;
    return MapCommandResult::Done;
  }
  int32_t chip = in.ResolveIntArgument(Argument(c, 1));
  // An argument below 1000000 is converted as a chip number. A larger one is resolved, and its
  // result moves up by 16 from 16 on when old chip numbers are in use: 20 becomes 36, 5 stays 5.
  if (Argument(c, 1) < 1000000) chip = ConvertChipNumber(chip);
  else if (UsesOldChipNumbers() && chip >= 16) chip += 16;
  if (LiveSystemState().tileImageMode == 1) ++chip;
  // Chips outside the flag list are ignored. The new flags are taken as written, without resolving
  // a variable.
  if (chip >= 0 && chip < static_cast<int32_t>(map.tileFlags.size())) map.tileFlags[static_cast<size_t>(chip)] = Argument(c, 2);
  return MapCommandResult::Done;
}

// A set number outside the tile set list changes nothing and requests no reload. A valid one
// replaces the flags too, so changes made by TileFlagCommand are lost.
MapCommandResult TileSetCommand(EventInterpreter& in) {
  const int32_t set = in.ResolveIntArgument(Argument(*in.currentCommand, 1));
  if (!MapObject_UseTileSet(TheMapObject, set)) return MapCommandResult::Done;
  RunState& run = LinkedRunState();
  run.CharacterGraphicsReloadRequested = 1;
  run.TileSetRefreshRequested = 1;
  return MapCommandResult::Done;
}

MapCommandResult ShakeCommand(EventInterpreter& in) {
  const EventCommand& c = *in.currentCommand;
  const int32_t settings = Argument(c, 1);
  // The settings pack the amplitude exponent in bits 0-3, the speed exponent in bits 4-7 and the
  // mode in bits 8-11. 0x123 gives amplitude 8, speed 4 and mode 1, a horizontal shake; mode 0 is
  // vertical.
  const int mode = (settings >> 8) & 0xF;
  MapObject& map = TheMapObject;
  if (mode == 2) {
    // Stopping clears the durations and leaves the offsets: MapObject_UpdateShake lets them swing
    // back to 0, so the picture does not jump.
    map.shakeDurationX = map.shakeDurationY = 0;
    return MapCommandResult::Done;
  }
  if (mode != 0 && mode != 1) return MapCommandResult::Done;
  const int amplitude = static_cast<int>(std::pow(2.0, settings & 0xF));
  const int speed = static_cast<int>(std::pow(2.0, (settings >> 4) & 0xF));
  // The extra frame makes up for the last one, in which the swing already starts to settle: 10
  // becomes 11, and the swing runs freely while the count goes from 11 to 2. Counts above 99999
  // are not counted down, so such a shake lasts until it is stopped or replaced.
  const int32_t duration = in.ResolveIntArgument(Argument(c, 2)) + 1;
  if (mode == 0) {
    map.shakeAmplitudeY = amplitude;
    map.shakeSpeedY = speed;
    map.shakeSignY = 1;
    map.shakeDurationY = duration;
  } else {
    map.shakeAmplitudeX = amplitude;
    map.shakeSpeedX = speed;
    map.shakeSignX = 1;
    map.shakeDurationX = duration;
  }
  return MapCommandResult::Done;
}

MapCommandResult ScrollCommand(EventInterpreter& in) {
  const EventCommand& c = *in.currentCommand;
  const int32_t settings = Argument(c, 1);
  // Bits 0-3 choose the operation (0 by a distance, 1 back to the player, 2 lock, 3 unlock) and
  // bits 4-7 the speed. Bit 8 makes the event wait for the scroll.
  const int operation = settings & 0xF, speed = (settings >> 4) & 0xF;
  MapObject& map = TheMapObject;
  const int t = CharacterTileSize();
  if (operation == 2 || operation == 3) {
    LiveSystemState().scrollLock = operation == 2 ? 1 : 0;
    return MapCommandResult::Done;
  }
  if (operation == 0) {
    // Scroll distances are in quarter pixels. With a tile size of 16, an argument of 3 gives 3 *
    // 16 * 2 / 1 * 2 = 192, three tiles; with bit 0x200 the divisor is 16 and the result 12, three
    // pixels.
    const int d = (settings & 0x200) ? t : 1;
    MapObject_StartScroll(map, in.ResolveIntArgument(Argument(c, 2)) * t * 2 / d * 2, in.ResolveIntArgument(Argument(c, 3)) * t * 2 / d * 2,
                          speed);
  } else if (operation == 1) {
    const SystemState& state = LiveSystemState();
    // The player's centre lies at (x + 1) * t half pixels, and taking off the screen width puts it
    // mid-screen. For x 40, tile size 16 and width 320 without offset: 41 * 16 - 320 = 336 half
    // pixels, doubled to 672 quarter pixels.
    int x = ((ThePlayer.x + 1) * t - MapScreenWidth() - 2 * state.viewOffsetX) * 2;
    int y = ((ThePlayer.y + 1) * t - MapScreenHeight() - 2 * state.viewOffsetY) * 2;
    // The bounds count a fixed twenty by fifteen tiles, whatever the screen.
    if (!map.loopX) x = std::clamp(x, 0, std::max(0, (map.width - 20) * t * 4));
    if (!map.loopY) y = std::clamp(y, 0, std::max(0, (map.height - 15) * t * 4));
    // MapObject_StartScroll takes a distance and not a position, hence the subtraction.
    MapObject_StartScroll(map, x - map.scrollX, y - map.scrollY, speed);
  } else {
    return MapCommandResult::Done;
  }
  in.waitScroll = (settings & 0x100) != 0;
  return MapCommandResult::Done;
}

// Each channel goes from -100..100 to 0..200, so it fits in a byte and the neutral 0 becomes 100.
// The values 100, 0, -100 pack as 200 * 65536 + 100 * 256 + 0.
int32_t PackedColour(EventInterpreter& in, const EventCommand& c) {
  auto channel = [&](size_t k) { return std::clamp(in.ResolveIntArgument(Argument(c, k)), -100, 100) + 100; };
  return channel(5) * 65536 + channel(6) * 256 + channel(7);
}

std::string ExpandedText(EventInterpreter& in, const EventCommand& c, TextEscapeForm form) {
  const std::string text = c.textArguments.empty() ? std::string() : c.textArguments[0];
  return ExpandTextEscapes(text, in.eventId, in.commonEventId, in.mapId, form);
}

void CharacterEffect(EventInterpreter& in, const EventCommand& c, int effect) {
  Game_Character* ch = in.ResolveCharacterTarget(Argument(c, 2));
  if (!ch) return;
  auto value = [&](size_t k) { return in.ResolveIntArgument(Argument(c, k)); };
  switch (effect) {
    case 0:
      ch->flashColor = PackedColour(in, c);
      ch->flashLength = ch->flashFramesLeft = value(2);
      break;
    case 1:
      ch->shakeAmplitudeX = value(5);
      ch->shakeAmplitudeY = value(6);
      ch->shakeCount = value(7);
      // The half period is held at 1 or more and must be set before the next line, which works out
      // the starting phase from it.
      ch->shakeHalfPeriod = std::max(value(2), 1);
      ch->shakePhase = ShakeSwingFrames(ch->shakeHalfPeriod);
      break;
    case 2:
    case 3:
      ch->blinkColor = PackedColour(in, c);
      ch->blinkPeriod = value(2);
      ch->blinkIndex = 0;
      // Effects 2 and 3 share everything but the mode, 0 for the first and 1 for the second.
      ch->blinkMode = effect - 2;
      break;
    // A new fade starts from the opacity reached so far, so the start must be worked out before
    // the target and counters change. From 0 to 200 with 5 of 10 frames left: 200 - 200 * 5 / 10 =
    // 100.
    case 4: {
      const int frames = value(2);
      // The value reached lies between the old start and target; only the product needs 64 bits.
      ch->opacityStart = static_cast<int32_t>(ch->opacityTarget - (int64_t{ch->opacityTarget} - ch->opacityStart) *
                                                                       ch->opacityFramesLeft / std::max(ch->opacityTotal, 1));
      ch->opacityTarget = value(5);
      ch->opacityFramesLeft = ch->opacityTotal = frames;
      break;
    }
    case 5: ch->effectValue = value(5); break;
    case 6: ch->height = value(5); break;
    case 7: Game_Character_MoveByPixels(*ch, value(5), value(6)); break;
    case 8: {
      // The value is taken as written, without resolving a variable, and held to 0 or 1.
      const int32_t stored = Argument(c, 5);
      ch->animateStanding = stored > 1 ? 1 : stored < 0 ? 0 : stored;
      break;
    }
    case 50: Game_Character_SetGraphic(*ch, ExpandedText(in, c, TextEscapeForm::Plain)); break;
    case 51: Game_Character_SetOverlayGraphic(*ch, ExpandedText(in, c, TextEscapeForm::Plain), value(5)); break;
    default: break;
  }
}

// Starts a zoom from wherever the running one stands, so a zoom can be replaced midway without a
// jump. The old targets and counters feed the new start values, so they are overwritten last. From
// 100 to 200 percent with 5 of 20 frames left, the new start is 175.
void ZoomEffect(EventInterpreter& in, const EventCommand& c) {
  MapObject& map = TheMapObject;
  const int32_t percent = std::max(1, in.ResolveIntArgument(Argument(c, 7)));
  const int32_t frames = in.ResolveIntArgument(Argument(c, 2));
  const int32_t cx = in.ResolveIntArgument(Argument(c, 5)), cy = in.ResolveIntArgument(Argument(c, 6));
  auto reached = [&](int32_t target, int32_t start) { return TimedValueReached(target, start, map.zoomFramesLeft, map.zoomLength); };
  map.zoomStartPercent = reached(map.zoomTargetPercent, map.zoomStartPercent);
  // At 100 percent the centre has no effect on positions, so the zoom may take the new centre at
  // once. At another percentage the centre has to slide over from where it stands.
  if (map.zoomStartPercent == 100) {
    map.zoomStartX = cx;
    map.zoomStartY = cy;
  } else {
    map.zoomStartX = reached(map.zoomTargetX, map.zoomStartX);
    map.zoomStartY = reached(map.zoomTargetY, map.zoomStartY);
  }
  map.zoomTargetX = cx;
  map.zoomTargetY = cy;
  map.zoomTargetPercent = percent;
  map.zoomFramesLeft = map.zoomLength = frames;
}

// Pictures between integers 3 and 4, in either order; the range it acted on.
std::pair<int32_t, int32_t> PictureRangeEffect(EventInterpreter& in, const EventCommand& c, int32_t effect) {
  const int32_t first = in.ResolveIntArgument(Argument(c, 3)), last = in.ResolveIntArgument(Argument(c, 4));
  const int32_t lo = std::min(first, last), hi = std::max(first, last);
  PictureEffectCommand(lo, hi, effect, in.ResolveIntArgument(Argument(c, 5)), in.ResolveIntArgument(Argument(c, 6)),
                       in.ResolveIntArgument(Argument(c, 7)), in.ResolveIntArgument(Argument(c, 2)));
  return {lo, hi};
}

void PictureGroupEffect(EventInterpreter& in, const EventCommand& c, int effect) {
  const auto [lo, hi] = PictureRangeEffect(in, c, effect);
  LogPictureWatch(lo, hi, MessageCatalog(L"Effect"));
}

// Characters with targets between two values: the followers for -7 to -3, the player for -2, the
// running map event for -1, map events by ID.
void SetCharacterMasks(EventInterpreter& in, int32_t first, int32_t last, uint8_t flag) {
  const int32_t lo = std::min(first, last), hi = std::max(first, last);
  for (int32_t target = -7; target <= -3; ++target) {
    // Targets count down while follower indexes count up. A place in the party that nobody fills
    // is skipped.
    const size_t k = static_cast<size_t>(FirstFollowerId - target);
    if (target >= lo && target <= hi && k < ThePlayer.followers.size()) ThePlayer.followers[k].maskFlag = flag;
  }
  if (PlayerCharacterId >= lo && PlayerCharacterId <= hi) ThePlayer.maskFlag = flag;
  // The running event answers to -1 as well as to its own ID, so a range such as -1 to -1 reaches
  // it. Without a map event this step does nothing.
  if (-1 >= lo && -1 <= hi && in.eventId >= 0)
    if (Game_Event* running = MapObject_FindEvent(TheMapObject, in.eventId)) running->maskFlag = flag;
  for (Game_Event& event : TheMapObject.events)
    if (event.id >= lo && event.id <= hi) event.maskFlag = flag;
}

// These effect numbers lie above 255, the highest a command's 8-bit effect field can hold, so a
// picture command cannot ask for them itself.
constexpr int32_t PictureMaskOn = 1001, PictureMaskOff = 1002;
// Each end stops one short of the 32-bit limit, so a step past either end still fits in 32 bits.
constexpr int32_t FirstPictureNumber = -2147483647, LastPictureNumber = 2147483646;

void MapMaskEffect(EventInterpreter& in, const EventCommand& c, int effect) {
  auto value = [&](size_t k) { return in.ResolveIntArgument(Argument(c, k)); };
  switch (effect) {
    case 0:
      // Clearing the mask also switches masking off for the pictures in the widest range, whatever
      // range the command names.
      PictureEffectCommand(FirstPictureNumber, LastPictureNumber, PictureMaskOff, value(5), value(6), value(7), value(2));
      MaskGraphicCache_Clear();
      break;
    case 1:
    case 2: PictureRangeEffect(in, c, effect == 1 ? PictureMaskOn : PictureMaskOff); break;
    case 3:
    case 4:
      MaskGraphicCache_Fill(effect - 3);
      break;
    case 5:
    case 6:
      MaskGraphicCache_Load(value(5), value(6), effect - 5, Argument(c, 7), ExpandedText(in, c, TextEscapeForm::FileName));
      break;
    case 7:
    case 8: SetCharacterMasks(in, value(3), value(4), effect == 7 ? 1 : 0); break;
    case 9:
    case 10: LiveSystemState().mapMask = effect == 9 ? 1 : 0; break;
    default: break;
  }
}

// Bits 0-3 of the settings choose the group and bits 4-11 the effect within it: 0x321 is group 1,
// effect 50, a character's graphic. Unknown groups and effects do nothing and still count as done.
MapCommandResult EffectCommand(EventInterpreter& in) {
  const EventCommand& c = *in.currentCommand;
  const int32_t settings = Argument(c, 1);
  const int group = settings & 0xF, effect = (settings >> 4) & 0xFF;
  switch (group) {
    case 0: PictureGroupEffect(in, c, effect); break;
    case 1: CharacterEffect(in, c, effect); break;
    case 2:
      if (effect == 0) ZoomEffect(in, c);
      break;
    case 3: MapMaskEffect(in, c, effect); break;
    default: break;
  }
  return MapCommandResult::Done;
}

}  // namespace

// Runs the command if its code belongs to the map. NotMapCommand leaves the interpreter untouched,
// so the caller can tell a foreign code from a finished command. The other results come from the
// handlers, which may ask for a retry or a pause.
MapCommandResult RunMapCommand(EventInterpreter& in, int32_t code) {
  switch (code) {
    case 130: return TransferCommand(in);
    case 173: return EraseEventCommand(in);
    case 201: return GiveMoveRoute(in);
    case 230: LiveSystemState().moveDuringEvents = 1; return MapCommandResult::Done;
    case 231: LiveSystemState().moveDuringEvents = 0; return MapCommandResult::Done;
    case 240: return TileFlagCommand(in);
    case 241: return TileSetCommand(in);
    case 270: RunPartyCommand(in); return MapCommandResult::Done;
    case 280: return ShakeCommand(in);
    case 281: return ScrollCommand(in);
    case 290: return EffectCommand(in);
    default: return MapCommandResult::NotMapCommand;
  }
}
