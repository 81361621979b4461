// The input module's state on Windows, shared by the device files (system key state, XInput and
// the multimedia joystick in one, DirectInput in the other).
#pragma once
#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>
#include <dinput.h>
#include <xinput.h>

#include <cstdint>

#include "VdInput.h"

namespace VaDed {

using XInputGetStateProc = DWORD(WINAPI*)(DWORD userIndex, XINPUT_STATE* state);
using XInputSetStateProc = DWORD(WINAPI*)(DWORD userIndex, XINPUT_VIBRATION* vibration);

struct PadMotor {
  int32_t playing;
  int32_t power;     // 0..10000
  int32_t duration;  // ms, -1 endless
  int32_t elapsed;
  uint32_t lastTick;
  int32_t sentPlaying, sentPower, sentTime;
};

struct PadRecord {
  uint32_t lastRead;
  int32_t readOnce;
  PadMotor motors[2];
  int32_t deadZoneChanged;
  int32_t deadZone16;
  double deadZone;
  PadRawState raw;
  PadXInputState xinput;
  int32_t userIndex;  // 0..3 for an XInput pad, -1 otherwise
  IDirectInputDevice8W* device;
  HANDLE event;
  int32_t capabilities;  // DirectInput: the button count; multimedia joystick: its capability flags
  int32_t joystickId;    // multimedia joystick id, -1 otherwise
  wchar_t instanceName[260];
  wchar_t productName[260];
  IDirectInputEffect* effects[2];
};

struct InputModuleState {
  int32_t initialised;
  int32_t directInputPreferred;
  int32_t directInputOff;
  IDirectInput8W* directInput;
  int32_t withoutDirectInput;  // the start ran without DirectInput
  int32_t starting;
  IDirectInputDevice8W* keyboard;
  HANDLE keyboardEvent;
  IDirectInputDevice8W* mouse;
  uint8_t keys[256];  // bit 7 = down
  uint8_t systemMouseButtons;
  uint32_t keyboardRefreshTime;
  int32_t keyboardReadOnce;
  int32_t refreshGuard;
  int32_t f10;
  int32_t wheel;
  HMODULE xinput;
  XInputGetStateProc getState;
  XInputSetStateProc setState;
  int32_t padCount;
  int32_t xinputPadCount;
  int32_t defaultDeadZoneSet;
  int32_t defaultDeadZone16;
  double defaultDeadZone;
  int32_t keyGroups[kMaxPads][32][4];
  int32_t keyGroupsSet;
  TouchRecord touch;
  PadRecord pads[kMaxPads];
};

extern InputModuleState Input;

// The millisecond tick that limits device reads.
uint32_t InputTick();
// Whether the keyboard and mouse are read through DirectInput.
bool InputUsesDirectInputDevices();

// DirectInput: the object, the keyboard and mouse devices and the pad enumeration.
bool DirectInput_Start();
void DirectInput_CreateMouse();
void DirectInput_CreateKeyboard();
void DirectInput_EnumeratePads();
void DirectInput_ReleasePad(PadRecord& pad);
void DirectInput_ReleaseDevices();
void DirectInput_ApplyDeadZone(PadRecord& pad);
// -1 when the pad could not be read.
int DirectInput_RefreshPad(PadRecord& pad, int index);
void DirectInput_Reacquire(PadRecord& pad, bool active, bool backgroundOnly);
void DirectInput_RefreshEffects(PadRecord& pad, bool active);
int DirectInput_ReadKeyboard(uint8_t* keys);
int DirectInput_ReadMouse(int* buttons);

}  // namespace VaDed
