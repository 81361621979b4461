// Commands 125 and 126: presses given to the game as if the player had made them, and groups of
// keys switched on or off for reading and for moving the player.
#include <algorithm>
#include <array>

#include "EventInterpreter.h"
#include "game/shell/GameInput.h"
#include "game/events/CommandArgument.h"

namespace {

// The bits of argument 1 that address decide, cancel, sub, up, down, left and right.
constexpr std::array<int, 7> kBasicKeyBits = {0, 1, 2, 7, 4, 5, 6};

// The order of the seven pointers has to match kBasicKeyBits, because the commands pair the two by
// index: index 3 is the up key and takes bit 7, index 4 is down and takes bit 4. The same holds
// for the two lists below.
std::array<uint8_t*, 7> ForcedBasicKeys(GameInput& in) {
  return {&in.forcedDecide, &in.forcedCancel, &in.forcedSub, &in.forcedUp,
          &in.forcedDown,   &in.forcedLeft,   &in.forcedRight};
}
std::array<uint8_t*, 7> AcceptedBasicKeys(GameInput& in) {
  return {&in.decideAccepted, &in.cancelAccepted, &in.subAccepted, &in.upAccepted,
          &in.downAccepted,   &in.leftAccepted,   &in.rightAccepted};
}
std::array<uint8_t*, 7> PlayerBasicKeys(GameInput& in) {
  return {&in.playerDecideAccepted, &in.playerCancelAccepted, &in.playerSubAccepted, &in.playerUpAccepted,
          &in.playerDownAccepted,   &in.playerLeftAccepted,   &in.playerRightAccepted};
}

// Key codes arrive with 100 added, so 130 means entry 30. The clamp keeps the result usable as an
// index from 0 to 255; anything below 100 lands on entry 0.
int KeyCodeOf(int32_t code) { return std::clamp(code - 100, 0, 255); }

}  // namespace

// The top four bits of argument 1 choose basic keys, a single key or the mouse. Flags are only
// raised here, so several commands can add up their presses. An unknown kind still marks the frame
// as forced.
bool EventInterpreter::VirtualKeyInputCommand() {
  const EventCommand& c = *currentCommand;
  GameInput& in = TheGameInput;
  const uint32_t word = static_cast<uint32_t>(Argument(c, 1));
  in.forcedThisFrame = 1;
  switch (word >> 28) {
    case 0: {
      const auto forced = ForcedBasicKeys(in);
      for (size_t i = 0; i < kBasicKeyBits.size(); ++i)
        if (word >> kBasicKeyBits[i] & 1) *forced[i] = 1;
      break;
    }
    case 1:
      in.forcedKeys[KeyCodeOf(ResolveIntArgument(Argument(c, 2)))] = 1;
      break;
    case 2:
      if (word & 0x1) in.forcedMouseLeft = 1;
      if (word & 0x2) in.forcedMouseRight = 1;
      if (word & 0x4) in.forcedMouseMiddle = 1;
      // Position and wheel both read argument 2, so a word with 0x8 and 0x10 set uses one number
      // as X and as wheel value.
      if (word & 0x8) {
        in.forcedMouseX = ResolveIntArgument(Argument(c, 2));
        in.forcedMouseY = ResolveIntArgument(Argument(c, 3));
      }
      if (word & 0x10) {
        in.forcedWheel = 1;
        in.forcedWheelValue = ResolveIntArgument(Argument(c, 2));
      }
      break;
    default: break;
  }
  return true;
}

bool EventInterpreter::KeyGroupEnableCommand() {
  const EventCommand& c = *currentCommand;
  GameInput& in = TheGameInput;
  const uint32_t word = static_cast<uint32_t>(Argument(c, 1));
  switch (word >> 28) {
    case 0: {
      // 0x200 shuts a key off for reading and for moving, 0x100 for moving only. The word 0x110
      // leaves the down key readable but stops it from walking the player.
      const uint8_t enabled = (word & 0x200) ? 0 : 1;
      const uint8_t moves = (word & 0x300) ? 0 : 1;
      const auto accepted = AcceptedBasicKeys(in);
      const auto player = PlayerBasicKeys(in);
      for (size_t i = 0; i < kBasicKeyBits.size(); ++i) {
        // Keys whose bit is clear keep their present state.
        if (!(word >> kBasicKeyBits[i] & 1)) continue;
        *accepted[i] = enabled;
        *player[i] = moves;
      }
      break;
    }
    case 1: {
      // In this group 0x100 alone means off; 0x200 has no effect.
      const uint8_t value = (word & 0x100) ? 0 : 1;
      switch (word & 0xF) {
        case 0:
          // The raw argument is compared before it is resolved, so only a literal -1 addresses all
          // the keys.
          if (Argument(c, 2) == -1)
            std::fill(std::begin(in.keyAccepted), std::end(in.keyAccepted), value);
          else
            in.keyAccepted[KeyCodeOf(ResolveIntArgument(Argument(c, 2)))] = value;
          break;
        case 1: in.mouseAccepted = value; break;
        case 2: in.padAccepted = value; break;
        case 3:
          std::fill(std::begin(in.keyAccepted), std::end(in.keyAccepted), value);
          in.mouseAccepted = in.padAccepted = value;
          break;
        default: break;
      }
      break;
    }
    default: break;
  }
  return true;
}
