// Input on Windows: the module's start and end, the keyboard (DirectInput or the system's key
// state), the mouse, XInput pads, multimedia joysticks, vibration and touch. XInput and the
// multimedia joystick are bound by name from the system folder, so a system without them still
// starts (without those pads).
#include "VdInputWin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "VdGraphics.h"
#include "VdGraphicsDisplay.h"
#include "VdLog.h"
#include "VdSystemWin.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

// Answers the library's input queries from this one shared state. A query passes through
// QueryReady, which may start the module instead, then refreshes the device it needs and returns
// the converted reading; a tick stamp spares keyboard and pad reads repeated within the same tick.
// Mouse buttons not taken from DirectInput are a by-product of the keyboard read. Vibration runs
// the other way: the motors' wanted state sits in the pad records, and RefreshVibration passes it
// on to XInput or DirectInput.
InputModuleState Input;

namespace {

const wchar_t kXInputPadName[] = L"Controller (XBOX 360 For Windows)";

// The query prologue: the wait while inactive, and the start in place of a query before input
// was started. False: the query returns result instead.
bool QueryReady(int* result) {
  const WindowModuleState& w = WindowState;
  // Holds the query back while the window is inactive, except while the activation itself is being
  // handled.
  if (w.mainWindow && !w.active && !w.inActivation) Win_WaitWhileInactive();
  // When the module has to be started here, the query returns the result of the start, 0 on
  // success, and reads no device. A key already held thus shows up from the next query on.
  if (Input.initialised) return true;
  *result = w.closeRequested ? 0 : Input_InitSystem();
  return false;
}

// The system keeps the key state that GetKeyboardState reads per thread, so RefreshKeyboard
// accepts it only on the window's thread. As long as no window thread is recorded, any thread
// passes.
bool OnMainThread() { return !WindowState.windowThreadId || GetCurrentThreadId() == WindowState.windowThreadId; }

void CentrePad(PadRecord& pad) {
  // A zeroed record will not do, because a hat value of 0 is a direction, up, and not the rest
  // position.
  for (uint32_t& pov : pad.raw.pov) pov = kPovCentred;
}

// One bit per button: left 1, right 2, middle 4 and the two extra ones 8 and 16, so left and
// middle together give 5.
uint8_t MouseButtonsFromVirtualKeys(const BYTE* virtualKeys) {
  uint8_t buttons = 0;
  if (virtualKeys[VK_LBUTTON] & 0x80) buttons |= 1;
  if (virtualKeys[VK_RBUTTON] & 0x80) buttons |= 2;
  if (virtualKeys[VK_MBUTTON] & 0x80) buttons |= 4;
  if (WindowState.osCode >= 264) {
    if (virtualKeys[VK_XBUTTON1] & 0x80) buttons |= 8;
    if (virtualKeys[VK_XBUTTON2] & 0x80) buttons |= 16;
  }
  return buttons;
}

void RefreshKeyboard(int pump) {
  EnsureWinApiBound();
  // If the pump reports a non-zero result, the states of the last read stay in place.
  if (pump && PumpMessagesCore() != 0) return;
  const uint32_t now = InputTick();
  if (InputUsesDirectInputDevices()) {
    const bool signalled = Input.keyboardEvent && WaitForSingleObject(Input.keyboardEvent, 0) == WAIT_OBJECT_0;
    // Within one tick the device is read again only if its event reports new input, so a loop of
    // key queries does not read it each time.
    if (Input.keyboardReadOnce && now == Input.keyboardRefreshTime && !signalled) return;
    DirectInput_ReadKeyboard(Input.keys);
    if (signalled) ResetEvent(Input.keyboardEvent);
    Input.keyboardRefreshTime = now;
    Input.keyboardReadOnce = 1;
    // DirectInput does not tell the right Shift key from the left on every system.
    BYTE virtualKeys[256]{};
    if (WinApi.GetKeyboardStateFunc && WinApi.GetKeyboardStateFunc(virtualKeys)) {
      Input.keys[0x36] = (virtualKeys[VK_RSHIFT] & 0x80) ? 0x80 : 0;
      // Mouse buttons not read from a DirectInput mouse (none made, or the window inactive) come
      // from the system key state; without this read they would never change.
      Input.systemMouseButtons = MouseButtonsFromVirtualKeys(virtualKeys);
    }
    return;
  }
  if (!OnMainThread()) return;
  // Set by the last successful read in this branch; a failed read leaves the stamp alone, so the
  // next call tries again even in the same tick.
  if (Input.keyboardReadOnce && now == Input.keyboardRefreshTime) return;
  BYTE virtualKeys[256]{};
  if (!WinApi.GetKeyboardStateFunc || !WinApi.GetKeyboardStateFunc(virtualKeys)) return;
  Input.keyboardRefreshTime = now;
  Input.keyboardReadOnce = 1;
  Input_KeyStatesFromVirtualKeys(virtualKeys, Input.keys);
  Input.systemMouseButtons = MouseButtonsFromVirtualKeys(virtualKeys);
}

int RefreshPad(int index) {
  PadRecord& pad = Input.pads[index];
  const uint32_t now = InputTick();
  // A record belongs to one source: an XInput user, a DirectInput device or a multimedia joystick,
  // tested in that order. The index that does not apply is -1.
  if (pad.userIndex >= 0) {
    if (pad.readOnce && pad.lastRead == now) return 0;
    // Stamped before the read, so a pad that fails is not asked again until the next tick.
    pad.readOnce = 1;
    pad.lastRead = now;
    XINPUT_STATE state{};
    if (!Input.getState || Input.getState(static_cast<DWORD>(pad.userIndex), &state) != ERROR_SUCCESS) {
      pad.xinput = PadXInputState{};
      CentrePad(pad);
      return 0;
    }
    const XINPUT_GAMEPAD& g = state.Gamepad;
    Input_ConvertXInput(g.wButtons, g.bLeftTrigger, g.bRightTrigger, g.sThumbLX, g.sThumbLY, g.sThumbRX, g.sThumbRY,
                        pad.deadZone16, &pad.raw, &pad.xinput);
    return 0;
  }
  if (pad.device) return DirectInput_RefreshPad(pad, index);
  if (pad.joystickId >= 0) {
    if (pad.readOnce && pad.lastRead == now) return 0;
    pad.readOnce = 1;
    pad.lastRead = now;
    JOYINFOEX info{};
    // joyGetPosEx needs the size of the structure and the flags for the wanted values filled in
    // beforehand.
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNALL;
    if (!WinApi.joyGetPosExFunc || WinApi.joyGetPosExFunc(static_cast<UINT>(pad.joystickId), &info) != JOYERR_NOERROR) {
      // A joystick that cannot be read counts as untouched, with its hats centred; the query
      // itself still succeeds.
      pad.raw = PadRawState{};
      CentrePad(pad);
      return 0;
    }
    const uint32_t axes[6] = {info.dwXpos, info.dwYpos, info.dwZpos, info.dwRpos, info.dwUpos, info.dwVpos};
    Input_ConvertJoystick(axes, info.dwButtons, info.dwPOV, pad.capabilities, pad.deadZone16, &pad.raw);
  }
  return 0;
}

PadRecord* FindPad(int pad) {
  // Pads are numbered from 1 for callers and from 0 in the table: number 1 is pads[0]. The
  // keyboard flag is taken off first, so the flag alone gives number 0 and no pad.
  const int number = pad & ~kPadWithKeyboard;
  if (number < 1 || number > Input.padCount) return nullptr;
  return &Input.pads[number - 1];
}

void NewPadRecord(PadRecord& pad) {
  pad = PadRecord{};
  // 0 is a valid XInput user and a valid joystick, so "none" has to be -1; RefreshPad tests both
  // with >= 0.
  pad.userIndex = -1;
  pad.joystickId = -1;
  pad.deadZone16 = Input.defaultDeadZone16;
  pad.deadZone = Input.defaultDeadZone;
  CentrePad(pad);
  for (PadMotor& motor : pad.motors) motor.power = 10000;
}

void LoadXInput() {
  // The library stays loaded across a stop and a start, so a restart finds it here.
  if (Input.xinput) return;
  LogAddLineUtf16(u"XInput DLL の読み込み中... ");
  // Tried in this order until one has both functions; a library lacking either is freed again and
  // the next is tried.
  for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
    HMODULE module = LoadSystemLibrary(name);
    if (!module) continue;
    FARPROC get = GetProcAddress(module, "XInputGetState");
    FARPROC set = GetProcAddress(module, "XInputSetState");
    if (get && set) {
      Input.xinput = module;
      // Copies the address instead of casting between unrelated function types.
      std::memcpy(&Input.getState, &get, sizeof get);
      std::memcpy(&Input.setState, &set, sizeof set);
      LogAddLineUtf16(u"成功\n");
      return;
    }
    FreeLibrary(module);
  }
  LogAddLineUtf16(u"失敗、XInputは使用しません\n");
}

void RegisterJoysticks() {
  // The XInput pads registered before take places of the same table.
  for (int id = 0; id < kMaxPads && Input.padCount < kMaxPads; ++id) {
    JOYCAPSW caps{};
    // The search ends at the first id without capabilities; higher ids are not tried.
    if (!WinApi.joyGetDevCapsWFunc || WinApi.joyGetDevCapsWFunc(static_cast<UINT_PTR>(id), &caps, sizeof caps) != JOYERR_NOERROR)
      break;
    PadRecord& pad = Input.pads[Input.padCount++];
    NewPadRecord(pad);
    pad.joystickId = id;
    pad.capabilities = static_cast<int32_t>(caps.wCaps);
  }
  LogFormatUtf16(u"パッドの数は %d 個です\n", Input.padCount);
}

int PlatformStart() {
  // Does nothing if a start is complete or under way. The starting flag matters because the start
  // pumps messages, whose handlers may come back here.
  if (Input.directInput || Input.withoutDirectInput || Input.starting) return 0;
  // The settings and the key groups outlive a restart of the module.
  InputModuleState& s = Input;
  // The initialised flag is carried over too: Input_InitSystem has already set it, and
  // Input_ReportPadsReady below would refuse to work without it.
  const int32_t initialised = s.initialised, preferred = s.directInputPreferred, off = s.directInputOff;
  const int32_t zoneSet = s.defaultDeadZoneSet, zone16 = s.defaultDeadZone16, groupsSet = s.keyGroupsSet;
  const double zone = s.defaultDeadZone;
  int32_t groups[kMaxPads][32][4];
  std::memcpy(groups, s.keyGroups, sizeof groups);
  const HMODULE xinput = s.xinput;
  const XInputGetStateProc getState = s.getState;
  const XInputSetStateProc setState = s.setState;
  // Clears everything else in one go, so a new field that must outlive a restart has to be saved
  // above and restored below.
  s = InputModuleState{};
  s.initialised = initialised;
  s.directInputPreferred = preferred;
  s.directInputOff = off;
  s.defaultDeadZoneSet = zoneSet;
  s.defaultDeadZone16 = zone16;
  s.defaultDeadZone = zone;
  s.keyGroupsSet = groupsSet;
  std::memcpy(s.keyGroups, groups, sizeof groups);
  s.xinput = xinput;
  s.getState = getState;
  s.setState = setState;
  s.starting = 1;

  EnsureWinApiBound();
  // Must precede Input_ReportPadsReady, which looks for XInput pads only when getState is bound.
  LoadXInput();
  if (!s.directInputOff && DirectInput_Start()) {
    PumpMessagesCore();
    Input_ReportPadsReady();
    DirectInput_CreateMouse();
    DirectInput_CreateKeyboard();
    // The start counts as this tick's keyboard read: a read in the same tick waits for the
    // keyboard's event.
    Input.keyboardRefreshTime = InputTick();
    if (Input.keyboard) Input.keyboardReadOnce = 1;
    LogAddLineUtf16(u"DirectInput 関連の初期化は正常に終了しました\n");
  } else {
    PumpMessagesCore();
    Input_ReportPadsReady();
    // Comes after Input_ReportPadsReady, which empties the pad table; the joysticks are appended
    // behind the XInput pads.
    RegisterJoysticks();
    s.withoutDirectInput = 1;
    LogAddLineUtf16(u"入力関連の初期化をしました\n");
  }
  // The defaults are filled in once; groups restored from an earlier run are kept.
  if (!s.keyGroupsSet) {
    Input_DefaultKeyGroups(s.keyGroups);
    s.keyGroupsSet = 1;
  }
  s.starting = 0;
  return 0;
}

void SendXInputVibration(PadRecord& pad, bool active) {
  // Power runs from 0 to 10000 and is scaled to the 16-bit motor speed: 5000 gives 5000 * 65535 /
  // 10000 = 32767. If the window is inactive and the program does not run then, both speeds are 0.
  if (!Input.setState) return;
  const int now = static_cast<int>(InputTick());
  const bool runInactive = WindowState.runWhenInactive != 0;
  int speed[2] = {0, 0};
  if (active || runInactive)
    for (int m = 0; m < 2; ++m)
      speed[m] = pad.motors[m].playing ? pad.motors[m].power * 0xFFFF / 10000 : 0;
  bool send = false;
  // The last command is repeated after more than 1000 ms even if unchanged. Otherwise an active
  // window sends on a change, an inactive one while the last sent speed was not 0, and a program
  // that runs when inactive sends on each call.
  const bool stale = now - pad.motors[0].sentTime > 1000;
  if (active || runInactive)
    send = runInactive || stale || speed[0] != pad.motors[0].sentPower || speed[1] != pad.motors[1].sentPower;
  else
    send = pad.motors[0].sentPower != 0 || pad.motors[1].sentPower != 0 || stale;
  if (!send) return;
  XINPUT_VIBRATION vibration{static_cast<WORD>(speed[0]), static_cast<WORD>(speed[1])};
  Input.setState(static_cast<DWORD>(pad.userIndex), &vibration);
  for (int m = 0; m < 2; ++m) {
    // Kept to compare with at the next call; the speeds are stored in the scaled form that was
    // sent.
    pad.motors[m].sentPower = speed[m];
    pad.motors[m].sentPlaying = pad.motors[m].playing;
    pad.motors[m].sentTime = now;
  }
}

void RefreshVibration() {
  const bool active = WindowState.active != 0;
  for (int i = 0; i < Input.padCount; ++i) {
    PadRecord& pad = Input.pads[i];
    // Multimedia joysticks have neither a user index nor a device and get no vibration.
    if (pad.userIndex >= 0)
      SendXInputVibration(pad, active);
    else if (pad.device)
      DirectInput_RefreshEffects(pad, active);
  }
}

}  // namespace

uint32_t InputTick() {
  EnsureWinApiBound();
  // Milliseconds in 32 bits, which wrap round after about 49 days. Reads compare ticks for
  // equality, and Input_UpdatePads deals with a counter that went back.
  return WinApi.timeGetTimeFunc ? WinApi.timeGetTimeFunc() : GetTickCount();
}

bool InputUsesDirectInputDevices() {
  return Input.keyboard && !Input.directInputOff && (Input.directInputPreferred || WindowState.osCode < 264);
}

int Input_InitSystem() {
  if (Input.initialised) return 0;
  // Set before the start, because the start pumps messages: a query arriving then must not begin a
  // second start, and Input_ReportPadsReady requires the flag.
  Input.initialised = 1;
  // A zone chosen before the start is kept.
  if (!Input.defaultDeadZoneSet) {
    Input.defaultDeadZone16 = kDefaultPadDeadZone16;
    Input.defaultDeadZone = kDefaultPadDeadZone;
    Input.defaultDeadZoneSet = 1;
  }
  if (PlatformStart() != 0) {
    Input.initialised = 0;
    return -1;
  }
  // Pads not registered read as centred too.
  for (PadRecord& pad : Input.pads) CentrePad(pad);
  return 0;
}

int Input_TermSystem() {
  if (!Input.initialised) return 0;
  if (Input.directInput) {
    LogAddLineUtf16(u"DirectInput 関連の終了処理... 完了\n");
    DirectInput_ReleaseDevices();
  } else {
    LogAddLineUtf16(u"入力関連の終了処理... 完了\n");
  }
  // The pad library runs threads of its own that outlive its last call; unloading it pulls their
  // code from under them (the next of them to run ends the process), so it stays loaded for the
  // rest of the process and the next start takes it as it is.
  Input.padCount = 0;
  Input.xinputPadCount = 0;
  // Must be cleared, or PlatformStart would take the module as running and skip the next start.
  Input.withoutDirectInput = 0;
  Input.initialised = 0;
  return 0;
}

int Input_SetUseDirectInput(int flag) {
  // The two fields are set as opposites. Key and mouse queries follow the change from their next
  // call; whether DirectInput is started at all is decided in PlatformStart.
  Input.directInputPreferred = flag;
  Input.directInputOff = flag ? 0 : 1;
  return 0;
}

int Input_UpdateKeyboard(int pump) {
  // The refresh can pump messages, and a handler may call this again; the nested call returns at
  // once.
  if (Input.refreshGuard) return 0;
  Input.refreshGuard = 1;
  if (Input.initialised) RefreshKeyboard(pump);
  Input.refreshGuard = 0;
  return 0;
}

int Input_IsKeyDown(int keyCode) {
  int result = 0;
  if (!QueryReady(&result)) return result;
  if (keyCode < 0 || keyCode > 255) return 0;
  RefreshKeyboard(1);
  // The top bit marks a key that is down, as in the system's own key state.
  return (Input.keys[keyCode] & 0x80) ? 1 : 0;
}

int Input_GetAllKeyStates(uint8_t* keys256) {
  int result = 0;
  if (!QueryReady(&result)) {
    // Hands the caller defined contents, all keys up, even when the query itself was not carried
    // out.
    std::memset(keys256, 0, 256);
    return result;
  }
  RefreshKeyboard(1);
  for (int i = 0; i < 256; ++i) keys256[i] = (Input.keys[i] & 0x80) ? 1 : 0;
  return 0;
}

int Input_GetAllKeyStatesAlways(uint8_t* keys256) {
  // Asks the system for the current state of each key, so it works without the module being
  // started and without the window being active. Virtual key 0 is not a key, so the loop begins at
  // 1.
  BYTE virtualKeys[256]{};
  for (int key = 1; key < 256; ++key)
    if (GetAsyncKeyState(key) & 0x8000) virtualKeys[key] = 0x80;
  uint8_t states[256];
  Input_KeyStatesFromVirtualKeys(virtualKeys, states);
  for (int i = 0; i < 256; ++i) keys256[i] = states[i] ? 1 : 0;
  return 0;
}

int Input_SetF10Flag(int flag) {
  Input.f10 = flag ? 1 : 0;
  return 0;
}

int Input_AnyKeyDown(int flags) {
  int result = 0;
  if (!QueryReady(&result)) return result;
  if (!WindowState.mainWindow) return -1;
  // The order sets the answer: a key returns its code, which hides a pad or mouse button held at
  // the same time; those two return -1, as does a missing window.
  if (flags & kInputKeyboard) {
    RefreshKeyboard(1);
    if (const int key = Input_FirstKeyDown(Input.keys, Input.f10)) return key;
  }
  if (flags & kInputPads)
    for (int pad = 1; pad <= Input.padCount; ++pad)
      if (Input_GetPadBits(pad) != 0) return -1;
  // The mouse counts only while the window is active and the cursor lies in the screen area, so
  // clicks outside it are not reported.
  if ((flags & kInputMouse) && WindowState.active) {
    int x = 0, y = 0, width = 0, height = 0;
    Win_GetCursorPosInBuffer(&x, &y);
    Gfx_GetScreenSize(&width, &height);
    if (x >= 0 && x <= width && y >= 0 && y <= height && Input_GetMouseButtons() != 0) return -1;
  }
  return 0;
}

uint32_t Input_GetPadBits(int pad) {
  int result = 0;
  if (!QueryReady(&result)) return static_cast<uint32_t>(result);
  const bool withKeyboard = (pad & kPadWithKeyboard) != 0;
  const int number = pad & ~kPadWithKeyboard;
  uint32_t bits = 0;
  // A missing pad still leaves the keyboard's share if the flag is set; without the flag the
  // answer is 0.
  if (PadRecord* record = FindPad(number)) {
    RefreshPad(number - 1);
    bits = Input_PadBitsFromRaw(record->raw);
  } else if (!withKeyboard) {
    return 0;
  }
  if (withKeyboard) {
    RefreshKeyboard(1);
    // The pad number selects its key group. Numbers outside the table, such as 0 when only the
    // flag is passed, use the first group.
    const int table = number >= 1 && number <= kMaxPads ? number - 1 : 0;
    bits |= Input_KeyGroupBits(Input.keyGroups[table], Input.keys);
  }
  return bits;
}

int Input_GetPadRaw(int pad, PadRawState* out) {
  int result = 0;
  if (!QueryReady(&result)) return result;
  if (!out) return -1;
  PadRecord* record = FindPad(pad);
  // The output is filled for a missing pad too, with the hats centred, so a caller that ignores
  // the -1 sees an untouched pad.
  if (!record) {
    *out = PadRawState{};
    for (uint32_t& pov : out->pov) pov = kPovCentred;
    return -1;
  }
  RefreshPad((pad & ~kPadWithKeyboard) - 1);
  *out = record->raw;
  return 0;
}

int Input_GetPadState(int pad, PadXInputState* out) {
  int result = 0;
  if (!QueryReady(&result)) return result;
  if (!out) return -1;
  PadRecord* record = FindPad(pad);
  // Only XInput pads carry this state; pads of other kinds give a zeroed state and -1, even though
  // they can be read through Input_GetPadRaw.
  if (!record || record->userIndex < 0) {
    *out = PadXInputState{};
    return -1;
  }
  RefreshPad((pad & ~kPadWithKeyboard) - 1);
  *out = record->xinput;
  return 0;
}

int Input_IsXInputPad(int pad) {
  int result = 0;
  if (!QueryReady(&result)) return result;
  const PadRecord* record = FindPad(pad);
  if (!record) return -1;
  return record->userIndex >= 0 ? 1 : 0;
}

int Input_GetPadCount() { return Input.padCount; }

int Input_SetDeadZone(int pad, double zone) {
  int result = 0;
  if (!QueryReady(&result)) return result;
  PadRecord* record = FindPad(pad);
  if (!record) return 0;
  // A zone that is not a number has no place in 0..1 and would make the fixed-point zone
  // undefined: the pad keeps the zone it has.
  if (std::isnan(zone)) return 0;
  zone = std::clamp(zone, 0.0, 1.0);
  // Fixed point with 65536 as one: 0.5 becomes 32768, and 0.35 becomes 22937 after the fraction is
  // cut off. A change too small to alter this number is not passed to the device.
  const int32_t zone16 = static_cast<int32_t>(zone * 65536);
  record->deadZone = zone;
  if (zone16 != record->deadZone16) {
    record->deadZone16 = zone16;
    // Pads are read at most once a tick: the reading of this tick stands, and the new zone applies
    // from the next tick's read.
    record->deadZoneChanged = 1;
    if (record->device) DirectInput_ApplyDeadZone(*record);
  }
  return 0;
}

int Input_StopVibration(int pad, int motor) {
  int result = 0;
  if (!QueryReady(&result)) return result;
  PadRecord* record = FindPad(pad);
  if (!record) return 0;
  for (int m = 0; m < 2; ++m) {
    // A negative motor number means both. Power goes back to full, so a later start is not left
    // with the old strength.
    if (motor >= 0 && motor != m) continue;
    record->motors[m].playing = 0;
    record->motors[m].power = 10000;
  }
  // Sends the stop now instead of at the next update.
  RefreshVibration();
  return 0;
}

int Input_UpdatePads() {
  if (!Input.initialised) return 0;
  const uint32_t now = InputTick();
  for (int i = 0; i < Input.padCount; ++i)
    for (PadMotor& motor : Input.pads[i].motors) {
      // A negative duration plays until it is stopped.
      if (!motor.playing || motor.duration < 0) continue;
      if (now < motor.lastTick) motor.lastTick = now;  // the tick counter went back: start again
      // Time is added up in steps between calls. With duration 500 and lastTick 1000, a call at
      // 1300 gives 300 and one at 1520 gives 520, which ends the motor; the refresh below then
      // sends the new state.
      motor.elapsed += static_cast<int32_t>(now - motor.lastTick);
      motor.lastTick = now;
      if (motor.elapsed >= motor.duration) motor.playing = 0;
    }
  RefreshVibration();
  return 0;
}

int Input_ReportPadsReady() {
  if (!Input.initialised) return -1;
  for (int i = 0; i < Input.padCount; ++i) {
    // The device is released before the record is overwritten, since the record holds the pointer
    // to it.
    DirectInput_ReleasePad(Input.pads[i]);
    Input.pads[i] = PadRecord{};
  }
  Input.padCount = 0;
  Input.xinputPadCount = 0;
  LogAddLineUtf16(u"ジョイパッドの初期化... \n");
  LogAddLineUtf16(u"XInput 対応コントローラーのチェックを開始します");
  if (Input.getState) {
    // XInput users come first and so take the lowest pad numbers; a user that does not answer
    // leaves no gap, as only connected ones get a record.
    for (int user = 0; user < XUSER_MAX_COUNT && Input.padCount < kMaxPads; ++user) {
      LogFormatUtf16(u"XInput 対応コントローラー No.%d をチェック", user);
      XINPUT_STATE probe{};
      if (Input.getState(static_cast<DWORD>(user), &probe) != ERROR_SUCCESS) {
        LogFormatUtf16(u"XInput 対応コントローラー No.%d の接続は確認できませんでした", user);
        continue;
      }
      LogFormatUtf16(u"XInput 対応コントローラー No.%d の接続を確認しました", user);
      PadRecord& pad = Input.pads[Input.padCount];
      NewPadRecord(pad);
      // Must follow NewPadRecord, which sets the index to -1.
      pad.userIndex = user;
      std::wcscpy(pad.instanceName, kXInputPadName);
      std::wcscpy(pad.productName, kXInputPadName);
      LogFormatUtf16(u"XInput 対応コントローラー No.%d を入力ナンバー %d で登録します", user, Input.padCount);
      ++Input.padCount;
    }
  }
  // Taken before DirectInput adds its own pads, so it marks where the XInput pads end in the
  // table.
  Input.xinputPadCount = Input.padCount;
  LogAddLineUtf16(u"XInput 対応コントローラーのチェック完了");
  if (Input.directInput) DirectInput_EnumeratePads();
  LogAddLineUtf16(u"ジョイパッドの初期化は正常に終了しました\n");
  return 0;
}

int Input_ReacquireDevices() {
  if (!Input.initialised) return 0;
  const bool active = WindowState.active != 0;
  for (int i = 0; i < Input.padCount; ++i)
    if (Input.pads[i].device) DirectInput_Reacquire(Input.pads[i], active, false);
  if (Input.keyboard) {
    // Acquiring a device that counts as acquired does nothing, so it is let go first to force a
    // fresh acquisition.
    Input.keyboard->Unacquire();
    Input.keyboard->Acquire();
  }
  return 0;
}

int Input_RefreshVibration() {
  if (Input.initialised) RefreshVibration();
  return 0;
}

int Input_GetMouseButtons() {
  int result = 0;
  if (!QueryReady(&result)) return result;
  const bool directMouse =
      Input.mouse && !Input.directInputOff && (Input.directInputPreferred || WindowState.osCode < 264);
  // With the window inactive the buttons come from the system key state instead. A failed
  // DirectInput read reports no buttons.
  if (directMouse && WindowState.active) {
    int buttons = 0;
    return DirectInput_ReadMouse(&buttons) == 0 ? buttons : 0;
  }
  RefreshKeyboard(1);
  return Input.systemMouseButtons;
}

int Input_GetMousePos(int* x, int* y) {
  int result = 0;
  if (!QueryReady(&result)) return result;
  return Win_GetCursorPosInBuffer(x, y);
}

int Input_SetMousePos(int x, int y) {
  EnsureWinApiBound();
  int result = 0;
  if (!QueryReady(&result)) return result;
  const WindowModuleState& s = WindowState;
  if (!WinApi.SetCursorPosFunc) return 0;
  int screenX = 0, screenY = 0;
  if (s.windowMode == 1) {
    double rateX = 1.0, rateY = 1.0;
    Win_GetExtendRate(&rateX, &rateY);
    int width = 0, height = 0;
    Gfx_GetScreenSize(&width, &height);
    // The buffer position is scaled to the window and kept within the picture: with width 640 and
    // rate 1.5, x = 700 becomes 1050 and is held at 960. The offset of a maximised picture is
    // added after the clamp, as it is not part of the picture.
    screenX = std::clamp(static_cast<int>(x * rateX), 0, std::max(0, static_cast<int>(width * rateX)));
    screenY = std::clamp(static_cast<int>(y * rateY), 0, std::max(0, static_cast<int>(height * rateY)));
    int offsetX = 0, offsetY = 0;
    if (Win_GetMaximisedPlacement(nullptr, &offsetX, &offsetY)) {
      screenX += offsetX;
      screenY += offsetY;
    }
  } else if (Gfx_ScreenToClientPoint(x, y, &screenX, &screenY) != 0) {
    screenX = x;
    screenY = y;
  }
  // The position so far is relative to the client area, while the system call expects screen
  // coordinates.
  WinApi.SetCursorPosFunc(screenX + s.clientRectOnScreen.left, screenY + s.clientRectOnScreen.top);
  return 0;
}

int Input_GetWheelDelta(int clear) {
  int result = 0;
  if (!QueryReady(&result)) return result;
  const bool directMouse =
      Input.mouse && !Input.directInputOff && (Input.directInputPreferred || WindowState.osCode < 264);
  if (directMouse) {
    // Called for the device read it makes, which must come before the wheel steps are taken; the
    // buttons are not used.
    Input_GetMouseButtons();
    return Input_TakeWheelSteps(&Input.wheel, clear);
  }
  return Input_TakeWheelSteps(&WindowState.wheelAccumulator, clear);
}

int Input_AddTouchData(const TouchRecord* record) {
  if (!record) return -1;
  // Replaces the previous record as a whole, so points not in the new one are gone.
  Input.touch = *record;
  // Input_GetTouchPoint checks its index only against the count, so the clamp is what keeps it
  // inside the array.
  Input.touch.count = std::clamp(Input.touch.count, 0, kMaxTouchPoints);
  return 0;
}

int Input_GetTouchCount() {
  int result = 0;
  if (!QueryReady(&result)) return result;
  return Input.touch.count;
}

int Input_GetTouchPoint(int index, int* x, int* y, int* id, int* device, int* fifth) {
  int result = 0;
  if (!QueryReady(&result)) return result;
  if (index < 0 || index >= Input.touch.count) return -1;
  const TouchPoint& p = Input.touch.points[index];
  // Any of the outputs may be null if the caller does not need it.
  if (x) *x = p.x;
  if (y) *y = p.y;
  if (id) *id = p.id;
  if (device) *device = p.device;
  if (fifth) *fifth = p.fifth;
  return 0;
}

}  // namespace VaDed
