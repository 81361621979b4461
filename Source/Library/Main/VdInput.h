// Device input: the keyboard as 256 key states by DirectInput key code, up to 16 pads (XInput,
// DirectInput or the multimedia joystick), the mouse (buttons, position in back-buffer pixels,
// wheel) and touch points. Devices are read lazily, at most once per millisecond tick; the
// library's start, end and message processing call the start, end and per-frame hooks.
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
constexpr int kMaxTouchPoints = 16;
constexpr double kDefaultPadDeadZone = 0.35;
// The dead zone as a fraction x 65536, truncated.
constexpr int32_t kDefaultPadDeadZone16 = 22937;
// Pad bits: 0 down, 1 left, 2 right, 3 up, 4 and above the buttons 0..23.
constexpr uint32_t kPadDown = 0x1, kPadLeft = 0x2, kPadRight = 0x4, kPadUp = 0x8;
// ORed into a pad number: the keyboard's key groups count as pad bits too.
constexpr int kPadWithKeyboard = 0x1000;
constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

struct TouchPoint {
  int32_t device;  // always 0
  int32_t id;
  int32_t x, y;    // back-buffer pixels
  int32_t fifth;   // always 0
};
struct TouchRecord {
  int64_t time;  // the system's millisecond time stamp x 1000
  int32_t count;
  TouchPoint points[kMaxTouchPoints];
};

// Start and end hooks of the library's start and end sequences.
int Input_InitSystem();
int Input_TermSystem();
// flag 1: the keyboard and mouse through DirectInput wherever it exists; 0: no DirectInput at all.
int Input_SetUseDirectInput(int flag);

// Keyboard. Input_GetAllKeyStates writes 1 or 0 per key code. The always-read states come from
// the system and are valid while the window is inactive too.
int Input_IsKeyDown(int keyCode);
int Input_GetAllKeyStates(uint8_t* keys256);
int Input_GetAllKeyStatesAlways(uint8_t* keys256);
int Input_UpdateKeyboard(int pump);
// flags: 1 keyboard, 2 pads, 4 mouse. The lowest key code down (Caps Lock, Kana and Kanji
// aside; F10 from its flag), -1 for a pad or mouse button, 0 for none; -1 without a main window.
constexpr int kInputKeyboard = 1, kInputPads = 2, kInputMouse = 4;
int Input_AnyKeyDown(int flags);
// Set and cleared by the window procedure's private F10 message.
int Input_SetF10Flag(int flag);

// Pads, numbered 1..16, optionally ORed with kPadWithKeyboard.
uint32_t Input_GetPadBits(int pad);
// -1 for no such pad (the record zeroed, its points of view centred).
int Input_GetPadRaw(int pad, PadRawState* out);
// -1 unless the pad is an XInput pad (the record zeroed).
int Input_GetPadState(int pad, PadXInputState* out);
// 1 XInput pad, 0 another pad, -1 no such pad.
int Input_IsXInputPad(int pad);
int Input_GetPadCount();
// zone 0..1 (clamped).
int Input_SetDeadZone(int pad, double zone);
// motor 0, 1, or negative for both.
int Input_StopVibration(int pad, int motor);
// The per-frame pass of the message processing: vibration time-outs and refresh.
int Input_UpdatePads();
// Sets the pads up again (at start and when devices come or go).
int Input_ReportPadsReady();
// After an activation change: the devices acquired again for the window's new state.
int Input_ReacquireDevices();
// The motors told their state again; the vibration stops while the window is inactive unless the
// program runs in the background.
int Input_RefreshVibration();

// Mouse: button bits 0 left, 1 right, 2 middle, 3 to 7 further buttons; the pointer in
// back-buffer pixels; whole wheel steps (clear 1 keeps only the remainder of a step).
int Input_GetMouseButtons();
int Input_GetMousePos(int* x, int* y);
int Input_SetMousePos(int x, int y);
int Input_GetWheelDelta(int clear);

// Touch: the most recent sample.
int Input_AddTouchData(const TouchRecord* record);
int Input_GetTouchCount();
int Input_GetTouchPoint(int index, int* x, int* y, int* id, int* device, int* fifth);

// ---- The conversions behind the queries, on plain values so they can be checked without devices.

// deadZone16 is the dead zone as a fraction x 65536.
void Input_ConvertXInput(uint16_t buttons, uint8_t leftTrigger, uint8_t rightTrigger, int16_t thumbLX,
                         int16_t thumbLY, int16_t thumbRX, int16_t thumbRY, int32_t deadZone16, PadRawState* raw,
                         PadXInputState* state);
// A multimedia-joystick axis 0..65535 as -1000..1000 outside the dead zone.
int32_t Input_ConvertJoystickAxis(uint32_t value, int32_t deadZone16);
// The multimedia joystick's reading as the joystick record: X and Y always; Z, R, U, V when the
// capability flags have bits 0..3 (stored as Z, Rz, Rx, Ry); the point of view with bit 4.
void Input_ConvertJoystick(const uint32_t axes[6], uint32_t buttons, uint32_t pov, int32_t capabilities,
                           int32_t deadZone16, PadRawState* raw);
uint32_t Input_PadBitsFromRaw(const PadRawState& raw);
// Whole wheel steps of a wheel accumulator (120 a step); with clear the accumulator keeps the rest.
int Input_TakeWheelSteps(int* accumulator, int clear);
// The bits of a pad's key groups (up to four key codes per bit, -1 none) whose keys are down
// (bit 7 of the state byte).
uint32_t Input_KeyGroupBits(const int32_t groups[32][4], const uint8_t* keyStates);
// The default key groups: pad 1's arrows, numeric pad and the letter and action keys.
void Input_DefaultKeyGroups(int32_t groups[kMaxPads][32][4]);
// The keyboard part of Input_AnyKeyDown on a state array (bit 7 = down).
int Input_FirstKeyDown(const uint8_t* keyStates, int f10Flag);
// The key states (bit 7) from the system's virtual-key states.
void Input_KeyStatesFromVirtualKeys(const uint8_t* virtualKeys, uint8_t* keyStates);

}  // namespace VaDed
