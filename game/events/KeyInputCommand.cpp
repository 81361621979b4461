// Command 123: the player's input (basic keys, a keyboard key, a pad button, the mouse, the pad's
// sticks, triggers and hat, a touch point) into a number variable, read now or waited for.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "EventInterpreter.h"
#include "Source/Library/Main/VdInput.h"
#include "game/data/SystemState.h"
#include "game/shell/GameInput.h"
#include "game/shell/ShellGlobals.h"
#include "game/events/CommandArgument.h"

namespace {

// These values are compared with bits 8 to 11 of the command's control word, so renumbering them
// would change what stored commands read.
enum Kind : int32_t { BasicKeys = 0, Keyboard = 1, PadButtons = 2, Mouse = 3, PadSticks = 4, PadHat = 5, Touch = 6 };

// Tests the three buttons before the direction, in a fixed order, so with several down the first
// one enabled by its bit wins. Control 0x31 with decide and cancel both down gives 10, with only
// cancel down 11, and with neither the value of dir4. When waiting, the fields for fresh input are
// read instead of the held state.
int32_t BasicKeyValue(const GameInput& in, int32_t control, bool wait) {
  if ((control & 0x10) && (wait ? in.decideNew : in.decide)) return 10;
  if ((control & 0x20) && (wait ? in.cancelNew : in.cancel)) return 11;
  if ((control & 0x40) && (wait ? in.subNew : in.sub)) return 12;
  switch (control & 0xF) {
    case 1: return wait ? in.dirNew : in.dir4;
    case 2: return wait ? in.dir8Changed : in.dir8;
    case 3: return (wait ? in.upNew : in.up) ? 8 : 0;
    case 4: return (wait ? in.downNew : in.down) ? 2 : 0;
    case 5: return (wait ? in.leftNew : in.left) ? 4 : 0;
    case 6: return (wait ? in.rightNew : in.right) ? 6 : 0;
    case 7: return wait ? in.verticalNew : in.vertical;
    case 8: return wait ? in.horizontalNew : in.horizontal;
    default: return 0;
  }
}

// Only the buttons of case 0 distinguish a fresh press from a held one. Position and wheel are
// returned as they stand, so a waiting command ends on the first of them that is not 0.
int32_t MouseValue(const GameInput& in, int32_t control, bool wait) {
  switch (control & 0xF) {
    case 0:
      if ((control & 0x10) && (wait ? in.mouseLeftNew : in.mouseLeftDown)) return 20;
      if ((control & 0x20) && (wait ? in.mouseRightNew : in.mouseRightDown)) return 21;
      if ((control & 0x40) && (wait ? in.mouseMiddleNew : in.mouseMiddleDown)) return 22;
      return 0;
    case 1: return in.mouseX;
    case 2: return in.mouseY;
    case 3: return in.wheel;
    default: return 0;
  }
}

// The stick's angle in tenths of a degree, clockwise from up.
int32_t StickAngle(int32_t a, int32_t b) {
  // A centred stick needs its own answer: the formula below would turn (0, 0) into 2700. The 0
  // returned here is also the angle of a stick pushed straight along positive b.
  if (a == 0 && b == 0) return 0;
  // Worked values for (a, b): (0, 1000) gives 0, (1000, 0) gives 900, (0, -1000) gives 1800 and
  // (-1000, 0) gives 2700. The turned value lies between -1800 and 1800, so the difference below
  // stays positive and the remainder falls in 0 to 3599.
  const double turned = std::atan2(static_cast<double>(b), static_cast<double>(-a)) * 1800.0 / -std::numbers::pi;
  return (2700 - static_cast<int32_t>(std::trunc(turned))) % 3600;
}

int32_t StickLength(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::trunc(std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b)));
}

int32_t StickValue(const GameInput& in, int32_t control) {
  const int32_t a = in.stickX, b = in.stickY, c = in.stick2X, d = in.stick2Y;
  switch (control & 0xF) {
    case 1: return a;
    case 2: return b;
    case 3: return StickAngle(a, b);
    case 4: return StickLength(a, b);
    // For the second stick, stick2Y takes the place that stickX has for the first, here and in the
    // angle and length below.
    case 5: return d;
    case 6: return c;
    case 7: return StickAngle(d, c);
    case 8: return StickLength(d, c);
    // Multiplying before dividing keeps the fraction: 255 becomes 1000 and 128 becomes 501.
    case 9: return in.leftTrigger * 1000 / 255;
    case 10: return in.rightTrigger * 1000 / 255;
    case 11: return in.axisZ;
    default: return 0;
  }
}

bool Within(int32_t angle, int32_t low, int32_t high) { return angle >= low && angle <= high; }

int32_t HatValue(const GameInput& in, int32_t control) {
  const int32_t angle = in.hatValue;
  // A hat at rest must be caught first, because -1 would also pass the test for up below.
  if (angle == -1) return 0;
  // Up spans the wrap from 35999 to 0, so it takes two open comparisons rather than one range.
  const bool up = angle <= 4500 || angle >= 31500;
  switch (control & 0xF) {
    case 1:
      // Only the four exact directions count here; a diagonal such as 4500 gives 0.
      switch (angle) {
        case 0: return 8;
        case 9000: return 6;
        case 18000: return 2;
        case 27000: return 4;
        default: return 0;
      }
    case 2:
      switch (angle) {
        case 0: return 8;
        case 4500: return 9;
        case 9000: return 6;
        case 13500: return 3;
        case 18000: return 2;
        case 22500: return 1;
        case 27000: return 4;
        case 31500: return 7;
        default: return 0;
      }
    case 3: return up ? 8 : 0;
    // The ranges include both ends, so a diagonal belongs to both of its neighbours: 13500 is down
    // here and right in case 6.
    case 4: return Within(angle, 13500, 22500) ? 2 : 0;
    case 5: return Within(angle, 22500, 31500) ? 4 : 0;
    case 6: return Within(angle, 4500, 13500) ? 6 : 0;
    case 7: return Within(angle, 13500, 22500) ? 2 : up ? 8 : 0;
    case 8: return Within(angle, 22500, 31500) ? 4 : Within(angle, 4500, 13500) ? 6 : 0;
    default: return 0;
  }
}

// Answers -1 when there is no such touch or it can't be read. As -1 is not 0, a waiting command
// ends at once with it.
int32_t TouchValue(int32_t control, int32_t index) {
  if (VaDed::Input_GetTouchCount() <= index) return -1;
  int x = 0, y = 0, id = 0;
  if (VaDed::Input_GetTouchPoint(index, &x, &y, &id, nullptr, nullptr) != 0) return -1;
  // The lower bound of 1 protects the divisions below from a scale of 0. With scale 2, x = 640
  // becomes 320.
  const int scale = std::max(1, ScreenScale);
  switch (control & 0xF) {
    case 1: return std::clamp(x / scale, 0, ScreenWidth / scale);
    case 2: return std::clamp(y / scale, 0, ScreenHeight / scale);
    case 3: return std::abs(id);
    default: return 0;
  }
}

// The first pad button down, 301-315, or 0.
int32_t FirstPadButton(const GameInput& in) {
  // The lowest code wins when several buttons are down.
  for (int32_t code = FirstPadCode; code <= LastNamedPadCode; ++code)
    if (in.padBits & PadCodeBit(code)) return code;
  return 0;
}

}  // namespace

// Without bit 0x80 the input is read and written at once through WaitKeyInput. With it, this call
// only arms the wait and a later WaitKeyInput stores the result. Control 0x381, for example, is
// kind 3 (Mouse), waiting, with selector 1, the x position.
bool EventInterpreter::KeyInputCommand() {
  const EventCommand& c = *currentCommand;
  const int32_t control = Argument(c, 2);
  keyInputMode = 0;
  // The mode was reset above so that one left by an earlier command can't carry over when this
  // command gives none.
  if ((control & 0x1000) && c.intArguments.size() >= 4) keyInputMode = ResolveIntArgument(Argument(c, 3));
  if (!(control & 0x80)) {
    WaitKeyInput();
    return true;
  }
  waitKeyInput = true;
  // What is down now does not end the wait; only a fresh press does.
  const int32_t kind = control >> 8 & 0xF;
  if (kind == Keyboard) PollKeyboardCode(true, true, lastKeyCode, keyInputMode);
  if (kind == PadButtons) lastPadCode = FirstPadButton(TheGameInput);
  return true;
}

// Serves both the immediate read and the wait, told apart by waitKeyInput.
void EventInterpreter::WaitKeyInput() {
  // Nothing is written on this path and waitKeyInput keeps its value, so a wait in progress goes
  // on afterwards.
  if (StopFrameFlag || LiveSystemState().textInputResult == 1) {
    keyInputWait = 0;
    return;
  }
  // While waiting, the command is the one before the program counter.
  const EventCommand* c = currentCommand;
  // The bounds are checked before indexing; if they fail, the current command is used.
  if (waitKeyInput && commandList && programCounter >= 1 &&
      static_cast<size_t>(programCounter - 1) < commandList->size())
    c = &(*commandList)[static_cast<size_t>(programCounter - 1)];
  if (!c) return;
  const int32_t control = Argument(*c, 2);
  const bool wait = waitKeyInput;
  const GameInput& in = TheGameInput;
  int32_t value = 0;
  switch (control >> 8 & 0xF) {
    case BasicKeys: value = BasicKeyValue(in, control, wait); break;
    case Keyboard: value = PollKeyboardCode(false, wait, lastKeyCode, keyInputMode); break;
    case PadButtons: value = PollPadCode(false, wait, lastPadCode, keyInputMode); break;
    case Mouse: value = MouseValue(in, control, wait); break;
    case PadSticks: value = StickValue(in, control); break;
    case PadHat: value = HatValue(in, control); break;
    case Touch: value = TouchValue(control, ResolveIntArgument(Argument(*c, 3))); break;
    default: break;
  }
  // An immediate read stores 0 too, so the variable shows that nothing was pressed.
  if (!wait) {
    WriteIntVariableWatched(Argument(*c, 1), value);
    return;
  }
  // For a wait, 0 means no input yet: the variable keeps its old value and the wait stays armed.
  if (value == 0) return;
  WriteIntVariableWatched(Argument(*c, 1), value);
  waitKeyInput = false;
}
