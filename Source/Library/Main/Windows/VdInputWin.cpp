// Input on Windows: the keyboard and mouse buttons from the system's key state, the pointer from
// the cursor position, the wheel from the window's messages, and pads through XInput, which is
// bound by name from the system folder so that a system without it still starts (without pads).
#include <windows.h>
#include <xinput.h>

#include <algorithm>
#include <cstring>

#include "VdGraphics.h"
#include "VdGraphicsDisplay.h"
#include "VdInput.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

using XInputGetStateProc = DWORD(WINAPI*)(DWORD userIndex, XINPUT_STATE* state);

struct PadEntry {
  int userIndex;        // XInput user index 0..3
  int32_t deadZone16;   // fraction x 65536
  double deadZone;
  DWORD lastRead;
  int readOnce;
  PadRawState raw;
  PadXInputState state;
};

struct InputModuleState {
  int initialised;
  int useDirectInput;
  HMODULE xinput;
  XInputGetStateProc getState;
  int padCount;
  PadEntry pads[kMaxPads];
};

InputModuleState Input;

const int32_t kDefaultDeadZone16 = static_cast<int32_t>(kDefaultPadDeadZone * 65536);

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

// The 256 key states from one read of the system's key state (bit 7 = down).
void KeyStatesFromVirtualKeys(const BYTE* virtualKeys, uint8_t* keys) {
  std::memset(keys, 0, 256);
  for (const auto& pair : kVirtualToKeyCode)
    if (virtualKeys[pair[0]] & 0x80) keys[pair[1]] = 1;
}

PadEntry* FindPad(int pad) {
  if (pad < 1 || pad > Input.padCount) return nullptr;
  return &Input.pads[pad - 1];
}

void CentreRecords(PadEntry& entry) {
  std::memset(&entry.state, 0, sizeof entry.state);
  for (uint32_t& pov : entry.raw.pov) pov = 0xFFFFFFFFu;
}

// Reads a pad at most once per millisecond tick.
void RefreshPad(PadEntry& entry) {
  // Without the multimedia timer every query reads the pad afresh.
  const auto readTimer = WinApi.timeGetTimeFunc;
  const DWORD now = readTimer ? readTimer() : 0;
  if (readTimer && entry.readOnce && entry.lastRead == now) return;
  entry.readOnce = 1;
  entry.lastRead = now;
  XINPUT_STATE xs{};
  if (!Input.getState || Input.getState(static_cast<DWORD>(entry.userIndex), &xs) != ERROR_SUCCESS) {
    CentreRecords(entry);
    return;
  }
  const XINPUT_GAMEPAD& g = xs.Gamepad;
  Input_ConvertXInput(g.wButtons, g.bLeftTrigger, g.bRightTrigger, g.sThumbLX, g.sThumbLY, g.sThumbRX, g.sThumbRY,
                      entry.deadZone16, &entry.raw, &entry.state);
}

void LoadXInput() {
  if (Input.xinput) return;
  for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
    if (HMODULE module = LoadSystemLibrary(name)) {
      FARPROC proc = GetProcAddress(module, "XInputGetState");
      if (proc) {
        Input.xinput = module;
        static_assert(sizeof(proc) == sizeof(Input.getState), "function pointers differ in size");
        std::memcpy(&Input.getState, &proc, sizeof proc);
        return;
      }
      FreeLibrary(module);
    }
  }
}

// Registers the connected XInput pads, numbered from 1 in user-index order.
void RegisterPads() {
  Input.padCount = 0;
  if (!Input.getState) return;
  for (int user = 0; user < XUSER_MAX_COUNT; ++user) {
    XINPUT_STATE probe{};
    if (Input.getState(static_cast<DWORD>(user), &probe) != ERROR_SUCCESS) continue;
    PadEntry& entry = Input.pads[Input.padCount++];
    entry = PadEntry{};
    entry.userIndex = user;
    entry.deadZone16 = kDefaultDeadZone16;
    entry.deadZone = kDefaultPadDeadZone;
    CentreRecords(entry);
  }
}

}  // namespace

int Input_InitSystem() {
  if (Input.initialised) return 0;
  Input.initialised = 1;
  LoadXInput();
  RegisterPads();
  return 0;
}

int Input_TermSystem() {
  if (!Input.initialised) return 0;
  // The pad library runs threads of its own that outlive its last call; unloading it would pull
  // their code from under them, so it stays loaded for the rest of the process.
  const HMODULE xinput = Input.xinput;
  const XInputGetStateProc getState = Input.getState;
  const int useDirectInput = Input.useDirectInput;
  Input = InputModuleState{};
  Input.xinput = xinput;
  Input.getState = getState;
  Input.useDirectInput = useDirectInput;
  return 0;
}

// Nothing in the game vibrates a pad, so the per-frame pass has nothing to run down.
int Input_UpdatePads() { return 0; }

int Input_SetUseDirectInput(int flag) {
  Input.useDirectInput = flag;
  return 0;
}

int Input_GetAllKeyStates(uint8_t* keys256) {
  EnsureWinApiBound();
  BYTE virtualKeys[256]{};
  if (!WinApi.GetKeyboardStateFunc || !WinApi.GetKeyboardStateFunc(virtualKeys)) {
    std::memset(keys256, 0, 256);
    return -1;
  }
  KeyStatesFromVirtualKeys(virtualKeys, keys256);
  return 0;
}

int Input_GetAllKeyStatesAlways(uint8_t* keys256) {
  BYTE virtualKeys[256]{};
  for (const auto& pair : kVirtualToKeyCode)
    if (GetAsyncKeyState(pair[0]) & 0x8000) virtualKeys[pair[0]] = 0x80;
  KeyStatesFromVirtualKeys(virtualKeys, keys256);
  return 0;
}

uint32_t Input_GetPadBits(int pad) {
  PadEntry* entry = FindPad(pad);
  if (!entry) return 0;
  RefreshPad(*entry);
  return Input_PadBitsFromRaw(entry->raw);
}

int Input_GetPadRaw(int pad, PadRawState* out) {
  if (!out) return -1;
  PadEntry* entry = FindPad(pad);
  if (!entry) {
    std::memset(out, 0, sizeof *out);
    for (uint32_t& pov : out->pov) pov = 0xFFFFFFFFu;
    return -1;
  }
  RefreshPad(*entry);
  *out = entry->raw;
  return 0;
}

int Input_GetPadState(int pad, PadXInputState* out) {
  if (!out) return -1;
  PadEntry* entry = FindPad(pad);
  if (!entry) {
    std::memset(out, 0, sizeof *out);
    return -1;
  }
  RefreshPad(*entry);
  *out = entry->state;
  return 0;
}

int Input_SetDeadZone(int pad, double zone) {
  PadEntry* entry = FindPad(pad);
  if (!entry) return 0;
  zone = std::clamp(zone, 0.0, 1.0);
  entry->deadZone = zone;
  entry->deadZone16 = static_cast<int32_t>(zone * 65536);
  entry->readOnce = 0;  // the next read applies it
  return 0;
}

int Input_GetMouseButtons() {
  EnsureWinApiBound();
  BYTE virtualKeys[256]{};
  if (!WinApi.GetKeyboardStateFunc || !WinApi.GetKeyboardStateFunc(virtualKeys)) return 0;
  int buttons = 0;
  if (virtualKeys[VK_LBUTTON] & 0x80) buttons |= 1;
  if (virtualKeys[VK_RBUTTON] & 0x80) buttons |= 2;
  if (virtualKeys[VK_MBUTTON] & 0x80) buttons |= 4;
  return buttons;
}

int Input_GetMousePos(int* x, int* y) { return Win_GetCursorPosInBuffer(x, y); }

int Input_SetMousePos(int x, int y) {
  EnsureWinApiBound();
  const WindowModuleState& s = WindowState;
  if (!s.mainWindow || !WinApi.SetCursorPosFunc) return -1;
  int screenX = 0, screenY = 0;
  if (s.windowMode == 1) {
    double rateX = 1.0, rateY = 1.0;
    Win_GetExtendRate(&rateX, &rateY);
    int width = 0, height = 0;
    Gfx_GetScreenSize(&width, &height);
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
  WinApi.SetCursorPosFunc(screenX + s.clientRectOnScreen.left, screenY + s.clientRectOnScreen.top);
  return 0;
}

int Input_GetWheelDelta(int clear) { return Input_TakeWheelSteps(&WindowState.wheelAccumulator, clear); }

}  // namespace VaDed
