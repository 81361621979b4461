// The device-independent part of input: how pad readings become the joystick record and the pad
// bits, the key groups, the wheel's whole steps and the system key state's key codes.
#include "VdInput.h"

#include <cstring>

namespace VaDed {

namespace {

constexpr uint32_t kCentred = kPovCentred;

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

int32_t Input_ConvertJoystickAxis(uint32_t value, int32_t deadZone16) {
  const int64_t f = value;
  const int64_t h = (int64_t{deadZone16} * 32768) >> 16;
  const int64_t g = 0x8000 - h;
  if (f == 0) return -1000;
  if (f == 0x7FFF) return 0;
  if (f == 0xFFFF) return 1000;
  if (g <= 0) return 0;
  if (f < g) return static_cast<int32_t>(-((g - f) * 1000 / g));
  if (f > h + 0x8000) return static_cast<int32_t>(((f - h) * 1000 - 32768000) / g);
  return 0;
}

void Input_ConvertJoystick(const uint32_t axes[6], uint32_t buttons, uint32_t pov, int32_t capabilities,
                           int32_t deadZone16, PadRawState* raw) {
  *raw = PadRawState{};
  raw->x = Input_ConvertJoystickAxis(axes[0], deadZone16);
  raw->y = Input_ConvertJoystickAxis(axes[1], deadZone16);
  // Z, R, U and V, each only when the joystick has it.
  int32_t* targets[4] = {&raw->z, &raw->rz, &raw->rx, &raw->ry};
  for (int i = 0; i < 4; ++i)
    if (capabilities & (1 << i)) *targets[i] = Input_ConvertJoystickAxis(axes[2 + i], deadZone16);
  for (int i = 0; i < 24; ++i) raw->buttons[i] = (buttons >> i & 1) ? 128 : 0;
  for (uint32_t& value : raw->pov) value = kPovCentred;
  if (capabilities & 0x10) raw->pov[0] = pov == 65535 ? kPovCentred : pov;
}

uint32_t Input_KeyGroupBits(const int32_t groups[32][4], const uint8_t* keyStates) {
  uint32_t bits = 0;
  for (int bit = 0; bit < 32; ++bit)
    for (int k = 0; k < 4; ++k) {
      const int32_t key = groups[bit][k];
      if (key >= 0 && key < 256 && (keyStates[key] & 0x80)) {
        bits |= uint32_t{1} << bit;
        break;
      }
    }
  return bits;
}

void Input_DefaultKeyGroups(int32_t groups[kMaxPads][32][4]) {
  for (int pad = 0; pad < kMaxPads; ++pad)
    for (int bit = 0; bit < 32; ++bit)
      for (int k = 0; k < 4; ++k) groups[pad][bit][k] = -1;
  // Down, left, right, up: the numeric pad and the arrows; then Z, X, C, A, S, D, Q, W, Escape
  // and Space as buttons.
  static constexpr int32_t kDirections[4][2] = {{80, 208}, {75, 203}, {77, 205}, {72, 200}};
  for (int bit = 0; bit < 4; ++bit) {
    groups[0][bit][0] = kDirections[bit][0];
    groups[0][bit][1] = kDirections[bit][1];
  }
  static constexpr int32_t kButtons[10] = {44, 45, 46, 30, 31, 32, 16, 17, 1, 57};
  for (int i = 0; i < 10; ++i) groups[0][4 + i][0] = kButtons[i];
}

int Input_FirstKeyDown(const uint8_t* keyStates, int f10Flag) {
  for (int key = 0; key < 256; ++key) {
    if (key == 58 || key == 112 || key == 148) continue;  // Caps Lock, Kana and Kanji are locks
    if (keyStates[key] & 0x80) return key;
  }
  return f10Flag ? 68 : 0;
}

namespace {

// Virtual key > DirectInput key code, for the keys the system's key state reports. Enter has no
// keypad form of its own there, so it sets both Enter codes.
constexpr uint8_t kVirtualToKeyCode[][2] = {
    {0x41, 0x1E}, {0x42, 0x30}, {0x43, 0x2E}, {0x44, 0x20}, {0x45, 0x12}, {0x46, 0x21}, {0x47, 0x22}, {0x48, 0x23},
    {0x49, 0x17}, {0x4A, 0x24}, {0x4B, 0x25}, {0x4C, 0x26}, {0x4D, 0x32}, {0x4E, 0x31}, {0x4F, 0x18}, {0x50, 0x19},
    {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F}, {0x54, 0x14}, {0x55, 0x16}, {0x56, 0x2F}, {0x57, 0x11}, {0x58, 0x2D},
    {0x59, 0x15}, {0x5A, 0x2C}, {0x30, 0x0B}, {0x31, 0x02}, {0x32, 0x03}, {0x33, 0x04}, {0x34, 0x05}, {0x35, 0x06},
    {0x36, 0x07}, {0x37, 0x08}, {0x38, 0x09}, {0x39, 0x0A}, {0x25, 0xCB}, {0x26, 0xC8}, {0x27, 0xCD}, {0x28, 0xD0},
    {0xBB, 0x27}, {0xBA, 0x92}, {0xDB, 0x1A}, {0xDD, 0x1B}, {0xC0, 0x91}, {0xE2, 0x2B}, {0xBC, 0x33}, {0xDE, 0x90},
    {0xDF, 0x29}, {0xBD, 0x0C}, {0xDC, 0x7D}, {0xBE, 0x34}, {0xBF, 0x35}, {0x2E, 0xD3}, {0x1B, 0x01}, {0x20, 0x39},
    {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x90, 0x45}, {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51},
    {0x64, 0x4B}, {0x65, 0x4C}, {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, {0x6A, 0x37}, {0x6B, 0x4E},
    {0x6D, 0x4A}, {0x6E, 0x53}, {0x6F, 0xB5}, {0x0D, 0x9C}, {0xA0, 0x2A}, {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x9D},
    {0x21, 0xC9}, {0x22, 0xD1}, {0x23, 0xCF}, {0x24, 0xC7}, {0x2D, 0xD2}, {0xA4, 0x38}, {0xA5, 0xB8}, {0x91, 0x46},
    {0x5D, 0xDD}, {0x14, 0x3A}, {0x2C, 0xB7}, {0x13, 0xC5}, {0x5B, 0xDB}, {0x5C, 0xDC}, {0xF4, 0x94}, {0x1C, 0x79},
    {0x1D, 0x7B}, {0xF2, 0x70}, {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40},
    {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58}};

}  // namespace

void Input_KeyStatesFromVirtualKeys(const uint8_t* virtualKeys, uint8_t* keyStates) {
  std::memset(keyStates, 0, 256);
  for (const auto& pair : kVirtualToKeyCode)
    if (virtualKeys[pair[0]] & 0x80) keyStates[pair[1]] = 0x80;
}

}  // namespace VaDed
