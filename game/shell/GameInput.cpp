/*
 * Turns one frame's pad, keyboard and mouse readings into the held flags, new-press edges,
 * direction codes and repeat pulses of a GameInput. UpdateInput reads the devices through a
 * replaceable platform, merges in forced input and acceptance switches, and then takes the buttons
 * either from the player or from a running replay. Everything after that choice works alike for
 * both. The order matters: edges come first, then latches, codes and repeats, each built on the
 * one before, and forced input is cleared at the end. The memory between frames is partly in
 * GameInput and partly in one shared History.
 */
#include "GameInput.h"

#include <algorithm>
#include <cstring>

#include "KeyReplay.h"
#include "Source/Library/Main/Windows/VdWindow.h"

namespace {

// Given to the pad library once, by the first update; the stick threshold further down is a
// separate test on the values it returns.
constexpr double PadDeadZone = 0.15;
// A stick beyond this (of 1000) counts as a direction.
constexpr int32_t StickThreshold = 49;
// A trigger above this (of 255) counts as a pad button.
constexpr int TriggerThreshold = 9;
constexpr uint32_t LeftTriggerBit = 0x4000, RightTriggerBit = 0x8000;
// The same bit as LeftTriggerBit, so a left trigger pulled past its threshold also presses the
// extra button.
constexpr uint32_t ExtraBit = 0x4000;

// Built on first use, so neither an update nor a replacement depends on the order in which globals
// are initialised.
GameInputPlatform& InputPlatform() {
  static GameInputPlatform platform = DefaultGameInputPlatform();
  return platform;
}

// What the update remembers between frames: the last value of every input it reports edges of.
struct InputHistory {
  bool deadZonePending = true;
  // Two frames of activity are kept because the mouse wheel needs both before it counts.
  bool activeLast = false, activeBeforeLast = false;
  uint8_t up = 0, down = 0, left = 0, right = 0;
  // The live buttons have a memory apart from the plain ones, since during a replay the two sets
  // come from different sources.
  uint8_t liveDecide = 0, liveCancel = 0, liveSub = 0, liveExtra = 0;
  uint8_t decide = 0, cancel = 0, sub = 0, extra = 0;
  uint8_t ctrl = 0, shift = 0, enter = 0, snapshot = 0, windowsKey = 0, esc = 0;
  uint8_t mouseLeft = 0, mouseRight = 0, mouseMiddle = 0;
  uint8_t functionKeys[11]{};  // F2 ... F12
  int32_t dir8 = 0;
  int32_t holdFrames = 0;  // frames the eight-way code has stayed the same
};
// Shared by every GameInput and not cleared by ResetGameInput.
InputHistory History;

// Sets a held flag and its new-press edge from this frame's state and the remembered one.
void Edge(uint8_t now, uint8_t& held, uint8_t& pressed, uint8_t& previous) {
  // The state arrives by value, so a caller may pass one field as both now and held. For states 0,
  // 1, 1, 0 over four frames, pressed is 0, 1, 0, 0.
  held = now;
  pressed = now && !previous;
  previous = now;
}

// Both ends count, so a diagonal such as 4500 lies in the range for up and in the one for right.
bool HatIn(int32_t hat, int32_t from, int32_t to) { return hat >= from && hat <= to; }

// The four-way value of a hat: a straight value as it is; a diagonal as the component that the
// last straight value did not hold, so turning the hat round a corner changes direction. A centred
// hat, or one between the eight positions, leaves the four-way and last straight values as they
// were: the last direction the hat gave.
void UpdateHat(GameInput& input, uint32_t pov) {
  const int32_t hat = static_cast<int32_t>(pov);  // centred reads -1
  input.hatValue = hat;
  const int32_t last = input.hatLastStraight;
  // A centred hat is no multiple of 9000, since -1 % 9000 is -1, so it falls through every case
  // here and changes neither kept direction.
  if (hat % 9000 == 0) {
    input.hatLastStraight = input.hatFourWay = hat;
  } else if (hat == 4500) {
    // Coming from up (0), the corner gives right (9000); coming from right, it gives up. The last
    // straight value stays as it was, so resting on the diagonal gives the same answer each frame.
    input.hatFourWay = last == 0 ? 9000 : 0;
  } else if (hat == 13500) {
    input.hatFourWay = last == 18000 ? 9000 : 18000;
  } else if (hat == 22500) {
    input.hatFourWay = last == 18000 ? 27000 : 18000;
  } else if (hat == 31500) {
    input.hatFourWay = last == 0 ? 27000 : 0;
  }
}

// The key array entry of a configured keyboard code.
bool ConfiguredKey(const GameInput& input, int32_t code) {
  // The range is tested before the array is indexed, so a code outside the keyboard range simply
  // counts as not pressed.
  return code >= FirstKeyboardCode && code <= LastKeyboardCode && input.keys[code - FirstKeyboardCode];
}

// Needs hatValue and the filtered key array from earlier in the update. Opposite directions may
// both end up held here; UpdateLatches decides between them.
void ReadDirections(GameInput& input, bool active, const SystemState& config) {
  const bool stick = config.stickAsDirections != 0;
  const bool hat = input.hatUsable && config.hatAsDirections && input.hatValue >= 0;
  const int32_t h = input.hatValue;
  const uint8_t* k = input.keys;
  // The acceptance switches hold for the keys and the stick; a usable hat points past them.
  auto direction = [&](uint8_t forced, uint8_t accepted, bool stickPast, int keyA, int keyB, bool hatPointing) {
    // Forcing works even in an inactive window. The hat has no test of its own for that, because a
    // pad that is not read leaves hatValue at -1, which switches the hat off above.
    return static_cast<uint8_t>(forced || (active && accepted && ((stick && stickPast) || k[keyA] || k[keyB])) ||
                                (hat && hatPointing));
  };
  // Stick values grow downwards and to the right, so up is the negative side. Up also needs two
  // hat ranges, because it lies where the angle wraps round.
  input.up = direction(input.forcedUp, input.upAccepted, input.stickY < -StickThreshold, dik::Up, dik::Numpad8,
                       HatIn(h, 0, 4500) || HatIn(h, 31500, 36000));
  input.down = direction(input.forcedDown, input.downAccepted, input.stickY > StickThreshold, dik::Down, dik::Numpad2,
                         HatIn(h, 13500, 22500));
  input.left = direction(input.forcedLeft, input.leftAccepted, input.stickX < -StickThreshold, dik::Left, dik::Numpad4,
                         HatIn(h, 22500, 31500));
  input.right = direction(input.forcedRight, input.rightAccepted, input.stickX > StickThreshold, dik::Right,
                          dik::Numpad6, HatIn(h, 4500, 13500));
}

// The pointer: buttons count only when pressed over the game screen (or held since), positions
// are clamped to the screen and brought to game pixels.
void ReadMouse(GameInput& input, bool active, const SystemState& config, GameInputPlatform& platform) {
  const bool reading = active && input.mouseAccepted;
  int x = 0, y = 0;
  if (reading) platform.mousePosition(x, y);
  bool haveX = reading, haveY = reading;
  // A forced coordinate replaces the real one and counts as known even when the mouse is not being
  // read, so each axis has its own flag.
  if (input.forcedMouseX != GameInput::NotForced) {
    x = input.forcedMouseX;
    haveX = true;
  }
  if (input.forcedMouseY != GameInput::NotForced) {
    y = input.forcedMouseY;
    haveY = true;
  }
  // Both coordinates must be known, and the far edges count as inside.
  const bool inside = haveX && haveY && x >= 0 && x <= ScreenWidth && y >= 0 && y <= ScreenHeight;
  const int buttons = reading ? platform.mouseButtons() : 0;
  auto button = [&](uint8_t forced, int bit, uint8_t& down, uint8_t& pressed, uint8_t& previous) {
    // Once down, a button stays down while the pointer is dragged off the screen, because the
    // previous state stands in for being inside. A button pressed outside and carried in counts as
    // a new press on the frame the pointer enters.
    down = forced || (reading && (inside || previous) && (buttons & bit));
    pressed = down && !previous;
    previous = down;
  };
  // The library's bits are 1 for left, 2 for right and 4 for middle, hence the order of the
  // numbers here.
  button(input.forcedMouseLeft, 1, input.mouseLeftDown, input.mouseLeftNew, History.mouseLeft);
  button(input.forcedMouseMiddle, 4, input.mouseMiddleDown, input.mouseMiddleNew, History.mouseMiddle);
  button(input.forcedMouseRight, 2, input.mouseRightDown, input.mouseRightNew, History.mouseRight);
  input.mouseLeft = input.mouseLeftDown;
  input.mouseRight = input.mouseRightDown;
  input.mouseMiddle = input.mouseMiddleDown;

  // A wheel turned while the window was inactive, or on the frame it came back, is not the game's.
  const bool wheelForced = input.forcedWheel || input.forcedWheelValue != GameInput::NotForced;
  if (wheelForced) {
    input.wheel = input.forcedWheelValue != GameInput::NotForced ? input.forcedWheelValue : 0;
  } else if (reading) {
    const int steps = platform.wheelSteps();
    // Neither of the two previous frames may have been inactive, so the first two active frames
    // after a return give 0 and the third is the first to report steps.
    input.wheel = History.activeLast && History.activeBeforeLast ? steps : 0;
  } else {
    input.wheel = 0;
  }

  // An axis that was not read keeps its last position, which the cursor test below then uses.
  if (haveX) input.windowMouseX = x;
  if (haveY) input.windowMouseY = y;
  if (!config.mouseCursorVisible) {
    // The system cursor comes back when the window is inactive or the pointer is well above the
    // screen. At exactly -1 neither branch applies and the cursor stays as it was.
    if (!active || input.windowMouseY < -1) platform.showCursor(true);
    else if (input.windowMouseY >= 0) platform.showCursor(false);
  }

  const int scale = ScreenScale >= 2 ? ScreenScale : 1;
  // Clamping comes before the division: with a scale of 2 and a ScreenWidth of 640, a pointer at
  // 700 becomes 640 and then 320.
  if (haveX) input.mouseX = std::clamp(x, 0, std::max(0, ScreenWidth)) / scale;
  if (haveY) input.mouseY = std::clamp(y, 0, std::max(0, ScreenHeight)) / scale;
  // Movement is in game pixels, so a move smaller than the scale can give 0. When no position was
  // read, mouseX has not changed and the difference is 0 too.
  input.mouseDX = input.mouseX - input.previousMouseX;
  input.mouseDY = input.mouseY - input.previousMouseY;
  input.previousMouseX = input.mouseX;
  input.previousMouseY = input.mouseY;
}

// The keys read here have already passed acceptance and forcing, except the Windows keys, which
// come from the unfiltered array and are seen in an inactive window as well.
void ReadModifiers(GameInput& input, bool active) {
  const uint8_t* k = input.keys;
  Edge(active && (k[dik::LeftCtrl] || k[dik::RightCtrl]), input.ctrl, input.ctrlNew, History.ctrl);
  Edge(active && (k[dik::LeftShift] || k[dik::RightShift]), input.shift, input.shiftNew, History.shift);
  Edge(active && (k[dik::PrintScreen] || k[dik::ScrollLock] || k[dik::Pause]), input.snapshot, input.snapshotNew,
       History.snapshot);
  input.alt = active && (k[dik::LeftAlt] || k[dik::RightAlt]);
  // Needs no test for an active window: the key array is then empty apart from forced keys, and a
  // forced Enter is meant to pass.
  Edge(k[dik::Enter], input.enter, input.enterNew, History.enter);
  Edge(input.keysAlways[dik::LeftWindows] || input.keysAlways[dik::RightWindows], input.windowsKey,
       input.windowsKeyNew, History.windowsKey);
}

// Live play and replay both go through this one history, so a button held while a replay starts or
// ends is not reported as newly pressed.
void SetLiveButtons(GameInput& input, bool decide, bool cancel, bool sub, bool extra) {
  Edge(decide, input.liveDecide, input.liveDecideNew, History.liveDecide);
  Edge(cancel, input.liveCancel, input.liveCancelNew, History.liveCancel);
  Edge(sub, input.liveSub, input.liveSubNew, History.liveSub);
  Edge(extra, input.liveExtra, input.liveExtraNew, History.liveExtra);
}

void ReadActionButtons(GameInput& input, bool active, const SystemState& config) {
  const uint8_t* k = input.keys;
  const uint32_t pad = input.padBits;
  // Forcing bypasses the acceptance switch. The configured pad value is a bit mask, so any of its
  // bits being down is enough.
  const bool decide = input.forcedDecide ||
                      (input.decideAccepted && ((pad & static_cast<uint32_t>(config.padDecide)) ||
                                                ConfiguredKey(input, config.keyDecide) || k[dik::Enter] ||
                                                k[dik::Space] || k[dik::NumpadEnter]));
  const bool cancel = input.forcedCancel ||
                      (input.cancelAccepted && ((pad & static_cast<uint32_t>(config.padCancel)) ||
                                                ConfiguredKey(input, config.keyCancel) || k[dik::Numpad0] ||
                                                k[dik::Insert] || k[dik::Escape] || k[dik::Backspace]));
  const bool sub = input.forcedSub || (input.subAccepted && ((pad & static_cast<uint32_t>(config.padSub)) ||
                                                             k[dik::LeftShift] || k[dik::RightShift] ||
                                                             ConfiguredKey(input, config.keySub)));
  // The extra button comes from the pad alone and has neither a forcing flag nor an acceptance
  // switch of its own.
  SetLiveButtons(input, decide, cancel, sub, active && (pad & ExtraBit));
  Edge(k[dik::Escape], input.esc, input.escNew, History.esc);
}

// During a replay the live buttons still show what the player presses (to speed the replay up or
// end it), without forcing or acceptance.
void ReadReplayLiveButtons(GameInput& input, const SystemState& config) {
  // These keys were already filtered key by key before the call; what is passed over here are the
  // forcing flags and switches of the decide, cancel and sub buttons.
  const uint8_t* k = input.keys;
  const uint32_t pad = input.padBits;
  const bool decide = (pad & static_cast<uint32_t>(config.padDecide)) || ConfiguredKey(input, config.keyDecide) ||
                      k[dik::Enter] || k[dik::Space];
  const bool cancel = (pad & static_cast<uint32_t>(config.padCancel)) || ConfiguredKey(input, config.keyCancel) ||
                      k[dik::Numpad0] || k[dik::Insert] || k[dik::Kanji] || k[dik::Escape] || k[dik::Backspace];
  const bool sub = (pad & static_cast<uint32_t>(config.padSub)) || k[dik::LeftShift] || k[dik::RightShift] ||
                   ConfiguredKey(input, config.keySub);
  // The extra button is reported as up for the whole replay, whatever the pad shows.
  SetLiveButtons(input, decide, cancel, sub, false);
}

void UpdateLatches(GameInput& input) {
  // Vertical and horizontal: the one pressed last wins; letting it go brings back the other.
  auto pair = [](uint8_t held, uint8_t pressed, uint8_t otherHeld, uint8_t& latest, uint8_t& otherLatest) {
    // Holding up and then pressing down makes down the latest; releasing down clears it and brings
    // up back, since up is still held.
    if (pressed) {
      latest = 1;
      otherLatest = 0;
    } else if (!held) {
      latest = 0;
      if (otherHeld) otherLatest = 1;
    }
  };
  // Each direction is handled in turn against its opposite. If both are pressed in the same frame
  // the second call wins, so down beats up and right beats left.
  pair(input.up, input.upNew, input.down, input.latestUp, input.latestDown);
  pair(input.down, input.downNew, input.up, input.latestDown, input.latestUp);
  pair(input.left, input.leftNew, input.right, input.latestLeft, input.latestRight);
  pair(input.right, input.rightNew, input.left, input.latestRight, input.latestLeft);

  // Four-way: only the direction pressed last is latched; letting it go falls back to another one
  // still held.
  uint8_t* latch[4] = {&input.latchUp, &input.latchDown, &input.latchLeft, &input.latchRight};
  const uint8_t held[4] = {input.up, input.down, input.left, input.right};
  const uint8_t pressed[4] = {input.upNew, input.downNew, input.leftNew, input.rightNew};
  // Indices follow the arrays above: 0 up, 1 down, 2 left, 3 right. Each row tries the opposite
  // direction first, then the other axis.
  static constexpr int fallback[4][3] = {{1, 2, 3}, {0, 2, 3}, {3, 0, 1}, {2, 0, 1}};
  for (int d = 0; d < 4; ++d) {
    // A press clears all four latches before setting its own, so at most one is set. Of several
    // presses in one frame, the last in index order stays.
    if (pressed[d]) {
      for (uint8_t* l : latch) *l = 0;
      *latch[d] = 1;
    } else if (!held[d]) {
      *latch[d] = 0;
      // Only an empty latch looks for a replacement, so letting go of a direction that was not
      // latched changes nothing. With left held and up pressed, releasing up finds down not held
      // and then latches left.
      if (!*latch[0] && !*latch[1] && !*latch[2] && !*latch[3]) {
        for (int other : fallback[d]) {
          if (held[other]) {
            *latch[other] = 1;
            // Stops at the first held direction, which keeps the four-way value to one direction.
            break;
          }
        }
      }
    }
  }
}

// Codes follow the numeric keypad: 8 up, 2 down, 4 left, 6 right, the corners 7, 9, 1 and 3, and 0
// for none. The latest pairs can combine into a corner, whereas the latches give a single
// direction.
void UpdateCodes(GameInput& input) {
  int32_t sideways = input.latestLeft ? 4 : input.latestRight ? 6 : 0;
  if (input.latestUp) input.dir8 = sideways == 4 ? 7 : sideways == 6 ? 9 : 8;
  else if (input.latestDown) input.dir8 = sideways == 4 ? 1 : sideways == 6 ? 3 : 2;
  else input.dir8 = sideways;
  input.dir4 = input.latchUp ? 8 : input.latchDown ? 2 : input.latchLeft ? 4 : input.latchRight ? 6 : 0;
  input.vertical = input.latestUp ? 8 : input.latestDown ? 2 : 0;
  input.horizontal = sideways;
  // Later tests overwrite earlier ones, so when several directions are pressed together right
  // wins, then left, then down.
  input.dirNew = 0;
  if (input.upNew) input.dirNew = 8;
  if (input.downNew) input.dirNew = 2;
  if (input.leftNew) input.dirNew = 4;
  if (input.rightNew) input.dirNew = 6;
  // History still holds last frame's code here, because UpdateRepeat replaces it afterwards.
  // Releasing up from 9 reports 6 as a change, while a return to 0 reports nothing.
  input.dir8Changed = input.dir8 != History.dir8 ? input.dir8 : 0;
  // A direction that comes back because its opposite was released is not new, so the press edge is
  // required as well.
  input.verticalNew = (input.vertical == 8 && input.upNew) ? 8 : (input.vertical == 2 && input.downNew) ? 2 : 0;
  input.horizontalNew =
      (input.horizontal == 4 && input.leftNew) ? 4 : (input.horizontal == 6 && input.rightNew) ? 6 : 0;
}

void UpdateRepeat(GameInput& input, const SystemState& config) {
  // The settings are divided by the frame divisor so that the time stays about the same at lower
  // frame rates: a delay of 20 becomes 10 with a divisor of 2. The lower limits of 1 prevent a
  // division by zero here and in pulse.
  const int divisor = std::max(1, FrameDivisor);
  const int32_t delay = std::max(1, config.keyRepeatDelay / divisor);
  const int32_t interval = std::max(1, config.keyRepeatInterval / divisor);
  // With a delay of 10 and an interval of 4, it is true at 10, 14, 18 and so on.
  auto pulse = [&](int32_t frames) { return frames == delay || (frames > delay && (frames - delay) % interval == 0); };

  // The count is 0 on the frame the code changes, and since the delay is at least 1 no pulse falls
  // on that frame. Any change of the eight-way code, such as adding a sideways key, starts the
  // delay again.
  History.holdFrames = (input.dir8 != 0 && input.dir8 == History.dir8) ? History.holdFrames + 1 : 0;
  History.dir8 = input.dir8;
  // Direction repeats start with the press itself; the pulses further down replace these values
  // with the held direction.
  input.dir4Repeat = input.dirNew;
  input.dir8Repeat = input.dir8Changed;
  input.verticalRepeat = input.verticalNew;
  input.horizontalRepeat = input.horizontalNew;
  if (pulse(History.holdFrames)) {
    input.dir4Repeat = input.dir4;
    input.dir8Repeat = input.dir8;
    input.verticalRepeat = input.vertical;
    input.horizontalRepeat = input.horizontal;
  }
  // Unlike the directions, these leave out the first press unless the delay is 1. Their counts
  // start at 1 on the press, so they need no offset.
  input.decideRepeat = pulse(input.decideHeldFrames);
  input.cancelRepeat = pulse(input.cancelHeldFrames);
}

void ReadFunctionKeys(GameInput& input, bool active) {
  struct Key {
    int code;
    uint8_t GameInput::*held;
    uint8_t GameInput::*pressed;
  };
  // Rows must stay in order from F2 to F12, because the row number also selects the remembered
  // state.
  static constexpr Key keys[11] = {
      {0x3C, &GameInput::f2, &GameInput::f2New},   {0x3D, &GameInput::f3, &GameInput::f3New},
      {0x3E, &GameInput::f4, &GameInput::f4New},   {0x3F, &GameInput::f5, &GameInput::f5New},
      {0x40, &GameInput::f6, &GameInput::f6New},   {0x41, &GameInput::f7, &GameInput::f7New},
      {0x42, &GameInput::f8, &GameInput::f8New},   {0x43, &GameInput::f9, &GameInput::f9New},
      {dik::F10, &GameInput::f10, &GameInput::f10New}, {dik::F11, &GameInput::f11, &GameInput::f11New},
      {dik::F12, &GameInput::f12, &GameInput::f12New}};
  // Entry 8 is F10. It is saved before the loop overwrites it, or a release could not be told from
  // a key that was never down.
  const uint8_t f10Before = History.functionKeys[8];
  for (int i = 0; i < 11; ++i) {
    const uint8_t now = active && input.keys[keys[i].code];
    Edge(now, input.*keys[i].held, input.*keys[i].pressed, History.functionKeys[i]);
  }
  // A window that is not active reports no function key at all, a release included.
  input.f10Released = active && !input.f10 && f10Before;
}

// Forced input lasts for one update and has to be requested again for the next.
void ClearForcing(GameInput& input) {
  input.forcedDecide = input.forcedCancel = input.forcedSub = 0;
  input.forcedUp = input.forcedDown = input.forcedLeft = input.forcedRight = 0;
  std::memset(input.forcedKeys, 0, sizeof input.forcedKeys);
  input.forcedMouseLeft = input.forcedMouseMiddle = input.forcedMouseRight = input.forcedWheel = 0;
  // Positions need NotForced as their empty value because 0 is a real coordinate.
  input.forcedMouseX = input.forcedMouseY = input.forcedWheelValue = GameInput::NotForced;
  input.forcedThisFrame = 0;
}

}  // namespace

// Binds each reading to the library, with pad 1 as the only pad. The pad state call reports
// success as 0, which is turned into true here.
GameInputPlatform DefaultGameInputPlatform() {
  GameInputPlatform platform;
  platform.windowActive = [] { return VaDed::Win_IsActive() != 0; };
  platform.setPadDeadZone = [](double zone) { VaDed::Input_SetDeadZone(1, zone); };
  platform.padBits = [] { return VaDed::Input_GetPadBits(1); };
  platform.padRaw = [](VaDed::PadRawState& raw) { VaDed::Input_GetPadRaw(1, &raw); };
  platform.padState = [](VaDed::PadXInputState& state) { return VaDed::Input_GetPadState(1, &state) == 0; };
  platform.keyStates = [](uint8_t* keys) { VaDed::Input_GetAllKeyStates(keys); };
  platform.keyStatesAlways = [](uint8_t* keys) { VaDed::Input_GetAllKeyStatesAlways(keys); };
  platform.mousePosition = [](int& x, int& y) { VaDed::Input_GetMousePos(&x, &y); };
  platform.mouseButtons = [] { return VaDed::Input_GetMouseButtons(); };
  platform.wheelSteps = [] { return VaDed::Input_GetWheelDelta(1); };
  platform.showCursor = [](bool show) { VaDed::Win_SetMouseCursorVisible(show ? 1 : 0); };
  return platform;
}

// Fills each empty member from the defaults, because the update calls them without checking
// whether they are set.
void SetGameInputPlatform(GameInputPlatform platform) {
  GameInputPlatform defaults = DefaultGameInputPlatform();
  auto pick = [](auto& given, auto& fallback) {
    if (!given) given = std::move(fallback);
  };
  pick(platform.windowActive, defaults.windowActive);
  pick(platform.setPadDeadZone, defaults.setPadDeadZone);
  pick(platform.padBits, defaults.padBits);
  pick(platform.padRaw, defaults.padRaw);
  pick(platform.padState, defaults.padState);
  pick(platform.keyStates, defaults.keyStates);
  pick(platform.keyStatesAlways, defaults.keyStatesAlways);
  pick(platform.mousePosition, defaults.mousePosition);
  pick(platform.mouseButtons, defaults.mouseButtons);
  pick(platform.wheelSteps, defaults.wheelSteps);
  pick(platform.showCursor, defaults.showCursor);
  InputPlatform() = std::move(platform);
}

// Held counts and latches start again, but History stays, so a button held across the reset is not
// taken as a new press.
void ResetGameInput(GameInput& input) { input = GameInput(); }

void UpdateInput(GameInput& input) {
  // A replay that has played out or was cancelled reads nothing until the frame loop has ended it.
  // Its end report opens inside the update that ran out of frames: the report's own updates read
  // the player's keys (recording nothing), or the report could never be dismissed.
  static int nesting = 0;
  // Only the outermost update is stopped; one made from inside another goes on and reads the
  // player's keys.
  if (ReplayRunning && ReplayEnded && nesting == 0) return;
  struct Nested {
    Nested() { ++nesting; }
    ~Nested() { --nesting; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
  } nested;
  // Fixed before the replay frame is fetched, so this update keeps to one source even if the
  // replay ends during it.
  const bool replaying = ReplayRunning && !ReplayEnded;
  GameInputPlatform& platform = InputPlatform();
  const SystemState& config = LiveSystemState();

  // The replay branch does not read modifiers or Escape, so without this their held flags would
  // keep the values from before the replay.
  input.up = input.down = input.left = input.right = 0;
  input.ctrl = input.shift = input.esc = 0;
  const bool active = platform.windowActive();
  if (History.deadZonePending) {
    History.deadZonePending = false;
    platform.setPadDeadZone(PadDeadZone);
  }

  // Pad 1.
  const bool padRead = active && input.padAccepted;
  bool haveState = false;
  // Cleared first, so an unread pad has no buttons down.
  input.padBits = 0;
  if (padRead) {
    input.padBits = platform.padBits();
    platform.padRaw(input.padRaw);
    haveState = platform.padState(input.padState);
    if (haveState) {
      // Triggers are folded into the pad bits, which lets the configurable button masks name them
      // like ordinary buttons.
      if (input.padState.leftTrigger > TriggerThreshold) input.padBits |= LeftTriggerBit;
      if (input.padState.rightTrigger > TriggerThreshold) input.padBits |= RightTriggerBit;
    }
    platform.padRaw(input.padRaw);
    // A hat is believed only once it has read centred. One that reads 0 from the start would
    // otherwise hold up all the time.
    if (input.padRaw.pov[0] == 0xFFFFFFFFu) input.hatUsable = 1;
  } else {
    input.padRaw = {};
    // Zero would mean up, so a pad that is not read gets the centred value instead.
    input.padRaw.pov[0] = 0xFFFFFFFFu;
  }

  // Keyboard, and the sticks and triggers.
  std::memcpy(input.keysPrevious, input.keys, sizeof input.keys);
  // An inactive window skips the key read below, and this leaves all its keys up.
  std::memset(input.keys, 0, sizeof input.keys);
  platform.keyStatesAlways(input.keysAlways);
  if (active) platform.keyStates(input.keys);
  if (padRead) {
    VaDed::PadRawState fresh{};
    platform.padRaw(fresh);
    input.stickX = fresh.x;
    input.stickY = fresh.y;
    input.stick2X = fresh.rx;
    input.stick2Y = fresh.ry;
    input.axisZ = fresh.z;
    // -1 tells a trigger without a reading from one that is merely released, which reads 0.
    input.leftTrigger = haveState ? input.padState.leftTrigger : -1;
    input.rightTrigger = haveState ? input.padState.rightTrigger : -1;
  } else {
    input.stickX = input.stickY = input.stick2X = input.stick2Y = input.axisZ = 0;
    input.leftTrigger = input.rightTrigger = -1;
  }

  if (padRead) {
    UpdateHat(input, input.padRaw.pov[0]);
  } else {
    // Losing the pad forgets the last direction too, whereas a centred hat keeps it.
    input.hatValue = input.hatLastStraight = input.hatFourWay = -1;
  }

  for (int key = 0; key < 256; ++key)
    input.keys[key] = static_cast<uint8_t>((input.keys[key] && input.keyAccepted[key]) || input.forcedKeys[key]);
  // Copied now because ClearForcing wipes the forced keys at the end of this update.
  input.forcedEnter = input.forcedKeys[dik::Enter];

  if (!replaying) {
    ReadDirections(input, active, config);
    ReadMouse(input, active, config, platform);
    ReadModifiers(input, active);
    ReadActionButtons(input, active, config);
    // In live play the plain buttons equal the live ones; only a replay makes them differ.
    input.decide = input.liveDecide;
    input.cancel = input.liveCancel;
    input.sub = input.liveSub;
    input.extra = input.liveExtra;
    const ReplayButtons frame{input.up,     input.down,   input.left, input.right,
                              input.decide, input.cancel, input.sub,  input.extra};
    // Skipped while an ended replay is still marked as running, so the keys that dismiss its
    // report are not recorded.
    if (!ReplayRunning) LiveInputReplay().RecordFrame(frame.StateByte());
  } else {
    ReadReplayLiveButtons(input, config);
    // Only directions and the four action buttons come from the replay. Mouse and modifiers are
    // not read in this branch.
    const ReplayButtons frame = LiveInputReplay().NextFrame();
    input.up = frame.up;
    input.down = frame.down;
    input.left = frame.left;
    input.right = frame.right;
    input.decide = frame.decide;
    input.cancel = frame.cancel;
    input.sub = frame.sub;
    input.extra = frame.extra;
  }

  // Edges are worked out after the two sources meet, so a replayed button gives the same new
  // presses and held counts as the player's would.
  input.decideNew = input.decide && !History.decide;
  input.cancelNew = input.cancel && !History.cancel;
  input.subNew = input.sub && !History.sub;
  input.extraNew = input.extra && !History.extra;
  History.decide = input.decide;
  History.cancel = input.cancel;
  History.sub = input.sub;
  History.extra = input.extra;
  // The count is 1 on the frame of the press and falls to 0 on release.
  input.decideHeldFrames = input.decide ? input.decideHeldFrames + 1 : 0;
  input.cancelHeldFrames = input.cancel ? input.cancelHeldFrames + 1 : 0;

  Edge(input.up, input.up, input.upNew, History.up);
  Edge(input.down, input.down, input.downNew, History.down);
  Edge(input.left, input.left, input.leftNew, History.left);
  Edge(input.right, input.right, input.rightNew, History.right);
  // Needs the direction edges set just above; the codes then read the latches, and the repeats
  // compare the codes with last frame's.
  UpdateLatches(input);
  UpdateCodes(input);
  UpdateRepeat(input, config);
  ReadFunctionKeys(input, active);
  ClearForcing(input);

  // The older flag takes its value before the newer one is overwritten; the other way round both
  // would hold this frame's state.
  History.activeBeforeLast = History.activeLast;
  History.activeLast = active;
}
