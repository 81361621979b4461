// The device-independent part of input: how an XInput pad's values become the joystick record
// and the pad bits, and the wheel's whole steps.
#include "VdInput.h"

#include <cstring>

namespace VaDed {

namespace {

constexpr uint32_t kCentred = 0xFFFFFFFFu;

// A stick value -32768..32767 as -1000..1000 outside the dead zone d.
int32_t StickAxis(int v, int d) {
  if (v == -32768) return -1000;
  if (v == 32767) return 1000;
  if (v < -d) return (v + d) * 1000 / (32767 - d);
  if (v > d) return (v - d) * 1000 / (32767 - d);
  return 0;
}

// The same with the direction turned round: pads report up as positive, the joystick record
// reports down as positive.
int32_t StickAxisInverted(int v, int d) {
  if (v == -32768) return 1000;
  if (v == 32767) return -1000;
  if (v < -d) return (v + d) * -1000 / (32767 - d);
  if (v > d) return (d - v) * 1000 / (32767 - d);
  return 0;
}

uint32_t PovFromDpad(uint16_t buttons) {
  switch (buttons & 0xF) {  // up 1, down 2, left 4, right 8
    case 1: return 0;
    case 1 | 8: return 4500;
    case 8: return 9000;
    case 2 | 8: return 13500;
    case 2: return 18000;
    case 2 | 4: return 22500;
    case 4: return 27000;
    case 1 | 4: return 31500;
    default: return kCentred;
  }
}

}  // namespace

void Input_ConvertXInput(uint16_t buttons, uint8_t leftTrigger, uint8_t rightTrigger, int16_t thumbLX,
                         int16_t thumbLY, int16_t thumbRX, int16_t thumbRY, int32_t deadZone16, PadRawState* raw,
                         PadXInputState* state) {
  if (state) {
    for (int i = 0; i < 16; ++i) state->buttons[i] = static_cast<uint8_t>(buttons >> i & 1);
    state->leftTrigger = leftTrigger;
    state->rightTrigger = rightTrigger;
    state->thumbLX = thumbLX;
    state->thumbLY = thumbLY;
    state->thumbRX = thumbRX;
    state->thumbRY = thumbRY;
  }
  if (!raw) return;
  const int d = static_cast<int>((int64_t{deadZone16} * 0x7FFF) >> 16);
  raw->x = StickAxis(thumbLX, d);
  raw->rx = StickAxis(thumbRX, d);
  raw->y = StickAxisInverted(thumbLY, d);
  raw->ry = StickAxisInverted(thumbRY, d);
  const int t = static_cast<int>((int64_t{deadZone16} * 255) >> 16);
  raw->z = leftTrigger > t ? (leftTrigger - t) * 1000 / (255 - t) : 0;
  if (rightTrigger > t) raw->z += (t - rightTrigger) * 1000 / (255 - t);
  // A, B, X, Y, the shoulders, back, start and the stick presses, in button order.
  static constexpr uint16_t kButtonMasks[10] = {0x1000, 0x2000, 0x4000, 0x8000, 0x0100,
                                                0x0200, 0x0020, 0x0010, 0x0040, 0x0080};
  for (int i = 0; i < 10; ++i) raw->buttons[i] = (buttons & kButtonMasks[i]) ? 128 : 0;
  raw->pov[0] = PovFromDpad(buttons);
  raw->pov[1] = raw->pov[2] = raw->pov[3] = kCentred;
}

uint32_t Input_PadBitsFromRaw(const PadRawState& raw) {
  uint32_t bits = 0;
  if (raw.x < 0) bits |= kPadLeft;
  if (raw.x > 0) bits |= kPadRight;
  if (raw.y < 0) bits |= kPadUp;
  if (raw.y > 0) bits |= kPadDown;
  switch (raw.pov[0]) {
    case 0: bits |= kPadUp; break;
    case 4500: bits |= kPadUp | kPadRight; break;
    case 9000: bits |= kPadRight; break;
    case 13500: bits |= kPadRight | kPadDown; break;
    case 18000: bits |= kPadDown; break;
    case 22500: bits |= kPadDown | kPadLeft; break;
    case 27000: bits |= kPadLeft; break;
    case 31500: bits |= kPadLeft | kPadUp; break;
    default: break;
  }
  for (int i = 0; i < 24; ++i)
    if (raw.buttons[i] & 0x80) bits |= uint32_t{1} << (4 + i);
  return bits;
}

int Input_TakeWheelSteps(int* accumulator, int clear) {
  const int steps = *accumulator / 120;
  if (clear) *accumulator %= 120;
  return steps;
}

int Input_AnyKeyDown(int kinds) {
  int down = 0;
  if (kinds & kInputKeyboard) {
    uint8_t keys[256];
    if (Input_GetAllKeyStates(keys) == 0)
      for (uint8_t key : keys)
        if (key) {
          down |= kInputKeyboard;
          break;
        }
  }
  if (kinds & kInputPads)
    for (int pad = 1; pad <= kMaxPads; ++pad)
      if (Input_GetPadBits(pad) != 0) {
        down |= kInputPads;
        break;
      }
  if ((kinds & kInputMouse) && Input_GetMouseButtons() != 0) down |= kInputMouse;
  return down;
}

}  // namespace VaDed
