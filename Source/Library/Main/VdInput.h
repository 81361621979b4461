// Device input: the keyboard as 256 key states by DirectInput key code, pads read through XInput,
// and the mouse (buttons, position in back-buffer pixels, wheel). The library's start and end
// sequences call the start and end hooks; the game reads everything through the queries.
#pragma once
#include <cstdint>

namespace VaDed {

// The joystick state of a pad, laid out as DirectInput returns it: axes -1000..1000, two sliders,
// four point-of-view values (hundredths of a degree clockwise from up, 0xFFFFFFFF centred) and
// 32 button bytes (bit 7 = down).
struct PadRawState {
  int32_t x, y, z, rx, ry, rz;
  int32_t sliders[2];
  uint32_t pov[4];
  uint8_t buttons[32];
};
static_assert(sizeof(PadRawState) == 80, "the raw pad record is 80 bytes");

// The state of an XInput pad: 16 button bytes (0 or 1) in XInput bit order (bit 0 d-pad up ...
// bit 15 Y), the triggers and the thumb sticks.
#pragma pack(push, 1)
struct PadXInputState {
  uint8_t buttons[16];
  uint8_t leftTrigger, rightTrigger;
  int16_t thumbLX, thumbLY, thumbRX, thumbRY;
};
#pragma pack(pop)
static_assert(sizeof(PadXInputState) == 26, "the pad state record is 26 bytes");

constexpr int kMaxPads = 16;
constexpr double kDefaultPadDeadZone = 0.35;
// Pad bits: 0 down, 1 left, 2 right, 3 up, 4 and above the buttons 0..23.
constexpr uint32_t kPadDown = 0x1, kPadLeft = 0x2, kPadRight = 0x4, kPadUp = 0x8;

// Start and end hooks of the library's start and end sequences.
int Input_InitSystem();
int Input_TermSystem();
// The per-frame pass of the message pump.
int Input_UpdatePads();
// 1 reads the mouse through DirectInput; this build reads the system's own state either way.
int Input_SetUseDirectInput(int flag);

// Keyboard. A state byte is 1 while its key is down. The key states follow the input the window
// has received; the always-read states come from the system and are valid while inactive too.
int Input_GetAllKeyStates(uint8_t* keys256);
int Input_GetAllKeyStatesAlways(uint8_t* keys256);

// Pads, numbered from 1. No such pad: bits 0, and the records zeroed with -1 where noted.
uint32_t Input_GetPadBits(int pad);
// -1 for no such pad (the record zeroed, its points of view centred).
int Input_GetPadRaw(int pad, PadRawState* out);
// -1 unless the pad is an XInput pad (the record zeroed).
int Input_GetPadState(int pad, PadXInputState* out);
// zone 0..1 (clamped).
int Input_SetDeadZone(int pad, double zone);

// Mouse: button bits 1 left, 2 right, 4 middle; the pointer in back-buffer pixels; whole wheel
// steps of the frame (clear 1 keeps only the remainder of a step for the next call).
int Input_GetMouseButtons();
int Input_GetMousePos(int* x, int* y);
int Input_SetMousePos(int x, int y);
int Input_GetWheelDelta(int clear);

// Input kinds: 1 keyboard, 2 pads, 4 mouse buttons. Answers the kinds of those asked for that
// have a key or button down, 0 when none.
constexpr int kInputKeyboard = 1, kInputPads = 2, kInputMouse = 4;
int Input_AnyKeyDown(int kinds);

// The conversions behind the pad queries, on plain values so they can be checked without a pad.
// deadZone16 is the dead zone as a fraction x 65536.
void Input_ConvertXInput(uint16_t buttons, uint8_t leftTrigger, uint8_t rightTrigger, int16_t thumbLX,
                         int16_t thumbLY, int16_t thumbRX, int16_t thumbRY, int32_t deadZone16, PadRawState* raw,
                         PadXInputState* state);
uint32_t Input_PadBitsFromRaw(const PadRawState& raw);
// Whole wheel steps of a wheel accumulator (120 a step); with clear the accumulator keeps the rest.
int Input_TakeWheelSteps(int* accumulator, int clear);

}  // namespace VaDed
