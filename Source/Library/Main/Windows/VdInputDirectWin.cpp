// DirectInput 8: the object, the keyboard and mouse on the main window, and the game controllers
// with their dead zones and force-feedback effects. The object comes from COM, so nothing is
// imported from the DirectInput library; the data formats are the library's own tables. XInput
// controllers also appear here; the WMI test keeps them out when XInput already has them.
#include <initguid.h>

#include "VdInputWin.h"

#include <wbemidl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <initializer_list>

#include "VdLog.h"
#include "VdSystemWin.h"
#include "VdWinAPI.h"
#include "VdWindow.h"
#include "VdComRelease.h"

namespace VaDed {

namespace {

// ---- Data formats ----------------------------------------------------------------------------------

struct DeviceDataFormats {
  DIOBJECTDATAFORMAT keyboardObjects[256];
  DIOBJECTDATAFORMAT mouseObjects[11];
  DIOBJECTDATAFORMAT joystickObjects[44];
  DIDATAFORMAT keyboard, mouse, joystick;
};

// Built on the first call and shared by all devices after that. An object row holds a GUID, a byte
// offset into the state record, a type and flags. The offsets have to match the buffers that the
// read functions pass to GetDeviceState.
const DeviceDataFormats& DataFormats() {
  static const DeviceDataFormats formats = [] {
    DeviceDataFormats f{};
    // Key i is tied to instance i and reports at byte i, so the state is an array indexed by key
    // code. Marking keys optional lets a keyboard that lacks some of them accept the format.
    for (DWORD i = 0; i < 256; ++i)
      f.keyboardObjects[i] = {&GUID_Key, i, DIDFT_OPTIONAL | DIDFT_BUTTON | DIDFT_MAKEINSTANCE(i), 0};
    f.keyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 256, f.keyboardObjects};

    // X, Y, wheel, then eight buttons: the mouse state with eight buttons, 20 bytes.
    f.mouseObjects[0] = {&GUID_XAxis, 0, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0};
    f.mouseObjects[1] = {&GUID_YAxis, 4, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0};
    f.mouseObjects[2] = {&GUID_ZAxis, 8, DIDFT_OPTIONAL | DIDFT_AXIS | DIDFT_ANYINSTANCE, 0};
    // The first two buttons are required and the other six optional, so a plain two-button mouse
    // is accepted. The buttons take bytes 12 to 19, right after three 4-byte axes.
    for (DWORD i = 0; i < 8; ++i)
      f.mouseObjects[3 + i] = {nullptr, 12 + i, (i >= 2 ? DIDFT_OPTIONAL : 0u) | DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0};
    // Relative axes report movement since the last read, which is why DirectInput_ReadMouse adds
    // the wheel value to a running total.
    f.mouse = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 20, 11, f.mouseObjects};

    // The joystick state: six axes, two sliders, four points of view, 32 buttons, 80 bytes.
    const GUID* axes[6] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};
    // Ends at 6 + 2 + 4 + 32 = 44, which must agree with the array's length and the count given in
    // the format below.
    int n = 0;
    // Axes take bytes 0 to 23, sliders 24 to 31, points of view 32 to 47 and buttons 48 to 79. All
    // are optional, so a controller with fewer controls still fits.
    for (DWORD i = 0; i < 6; ++i)
      f.joystickObjects[n++] = {axes[i], i * 4, DIDFT_OPTIONAL | DIDFT_AXIS | DIDFT_ANYINSTANCE, DIDOI_ASPECTPOSITION};
    for (DWORD i = 0; i < 2; ++i)
      f.joystickObjects[n++] = {&GUID_Slider, 24 + i * 4, DIDFT_OPTIONAL | DIDFT_AXIS | DIDFT_ANYINSTANCE,
                                DIDOI_ASPECTPOSITION};
    for (DWORD i = 0; i < 4; ++i)
      f.joystickObjects[n++] = {&GUID_POV, 32 + i * 4, DIDFT_OPTIONAL | DIDFT_POV | DIDFT_ANYINSTANCE, 0};
    for (DWORD i = 0; i < 32; ++i)
      f.joystickObjects[n++] = {nullptr, 48 + i, DIDFT_OPTIONAL | DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0};
    f.joystick = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS, 80, 44, f.joystickObjects};
    return f;
  }();
  return formats;
}


// Ends a log entry its caller has begun. It reports the result without acting on it, so whether a
// failure matters is decided at the call.
void LogDeviceResult(HRESULT result) {
  if (SUCCEEDED(result))
    LogAddLineUtf16(u"成功\n");
  else
    LogFormatUtf16(u"失敗 Error Code :0x%08x", static_cast<unsigned>(result));
}

void LogGuid(const wchar_t* label, const GUID& g) {
  wchar_t text[160];
  std::swprintf(text, 160, L"%ls%08x,%04x,%04x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x", label,
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  LogAddLineWide(text);
}

// The property call needs two sizes, the whole structure and its header alone. With DIPH_BYOFFSET,
// object is a byte offset in the data format, so the format must be set first; with DIPH_DEVICE it
// is 0.
HRESULT SetDwordProperty(IDirectInputDevice8W* device, REFGUID property, DWORD how, DWORD object, DWORD value) {
  DIPROPDWORD p{};
  p.diph.dwSize = sizeof p;
  p.diph.dwHeaderSize = sizeof p.diph;
  p.diph.dwObj = object;
  p.diph.dwHow = how;
  p.dwData = value;
  return device->SetProperty(property, &p.diph);
}

constexpr const char16_t* kAxisNames[6] = {u"X軸", u"Y軸", u"Z軸", u"Rx軸", u"Ry軸", u"Rz軸"};

// zone16 is a fraction with 16 binary places, and DirectInput wants 0 to 10000: 32768, one half,
// gives 32768 * 10000 >> 16 = 5000. The 64-bit product keeps a large value from overflowing before
// the shift. Axis i sits at offset i * 4, the same order as kAxisNames.
void ApplyDeadZoneToAxes(IDirectInputDevice8W* device, int32_t zone16, bool log) {
  const DWORD value = static_cast<DWORD>((int64_t{zone16} * 10000) >> 16);
  for (DWORD i = 0; i < 6; ++i) {
    if (log) LogFormatUtf16(u"DirectInputDevice の %s のデッドゾーンを設定... ", kAxisNames[i]);
    const HRESULT r = SetDwordProperty(device, DIPROP_DEADZONE, DIPH_BYOFFSET, i * 4, value);
    if (log) LogDeviceResult(r);
  }
}

// Makes one effect for each motor slot: a sine wave in slot 0 and a constant force in slot 1.
// DirectInput_RefreshEffects relies on that order when it picks the parameter type. A failure is
// logged and nothing more, so a controller without force feedback is still usable.
void CreateEffects(PadRecord& pad) {
  DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
  LONG directions[2] = {0, 0};
  // Times are in microseconds: the strength rises from zero over half a second and fades over one
  // second. The wave below has full magnitude, 10000, and a period of 1.5 seconds.
  DIENVELOPE envelope{sizeof(DIENVELOPE), 0, 500000, 0, 1000000};
  DIPERIODIC periodic{10000, 0, 0, 1500000};
  DIEFFECT effect{};
  effect.dwSize = sizeof effect;
  effect.dwFlags = DIEFF_OBJECTOFFSETS | DIEFF_POLAR;
  // An infinite duration keeps the effect running until it is stopped.
  effect.dwDuration = INFINITE;
  effect.dwGain = 10000;
  effect.dwTriggerButton = DIEB_NOTRIGGER;
  effect.cAxes = 2;
  effect.rgdwAxes = axes;
  effect.rglDirection = directions;
  effect.lpEnvelope = &envelope;
  effect.cbTypeSpecificParams = sizeof periodic;
  effect.lpvTypeSpecificParams = &periodic;
  LogAddLineUtf16(u"DirectInputDevice の DirectInputEffect No.0 を作成... ");
  LogDeviceResult(pad.device->CreateEffect(GUID_Sine, &effect, &pad.effects[0], nullptr));

  DICONSTANTFORCE constant{10000};
  // The same structure is reused for the second effect, so each field that differs has to be
  // replaced: direction type, envelope, and the size and address of the specific parameters.
  effect.dwFlags = DIEFF_OBJECTOFFSETS | DIEFF_CARTESIAN;
  effect.lpEnvelope = nullptr;
  effect.cbTypeSpecificParams = sizeof constant;
  effect.lpvTypeSpecificParams = &constant;
  LogAddLineUtf16(u"DirectInputDevice の DirectInputEffect No.1 を作成... ");
  LogDeviceResult(pad.device->CreateEffect(GUID_ConstantForce, &effect, &pad.effects[1], nullptr));
  for (PadMotor& motor : pad.motors) {
    motor.power = 10000;
    motor.playing = 0;
  }
}

// Whether a controller's product is one that XInput drives, by the vendor and product numbers of
// the system's XInput devices ("IG_" in their device id).
bool Input_IsXInputProduct(const GUID& product) {
  // The result is kept because only a successful call may be balanced by CoUninitialize. If the
  // thread already uses another threading model, this call fails and the query still goes ahead.
  const HRESULT init = WinApi.CoInitializeExFunc ? WinApi.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED) : E_FAIL;
  bool found = false;
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* objects = nullptr;
  // The WMI calls take BSTRs, which carry a length prefix, so plain literals will not do. If one
  // cannot be allocated, the query is skipped and the answer is false.
  BSTR nameSpace = WinApi.SysAllocStringFunc ? WinApi.SysAllocStringFunc(L"\\\\.\\root\\cimv2") : nullptr;
  BSTR className = WinApi.SysAllocStringFunc ? WinApi.SysAllocStringFunc(L"Win32_PNPEntity") : nullptr;
  BSTR deviceId = WinApi.SysAllocStringFunc ? WinApi.SysAllocStringFunc(L"DeviceID") : nullptr;
  if (nameSpace && className && deviceId &&
      SUCCEEDED(CreateComInstanceAsync(__uuidof(WbemLocator), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWbemLocator),
                                       reinterpret_cast<void**>(&locator), 0)) &&
      locator && SUCCEEDED(locator->ConnectServer(nameSpace, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)) &&
      services) {
    if (WinApi.CoSetProxyBlanketFunc)
      WinApi.CoSetProxyBlanketFunc(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                   RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (SUCCEEDED(services->CreateInstanceEnum(className, 0, nullptr, &objects)) && objects) {
      for (;;) {
        // Asks for up to 20 objects and waits at most 10 seconds. A short last batch comes with a
        // success code and is still examined; an empty one ends the loop.
        IWbemClassObject* batch[20] = {};
        ULONG returned = 0;
        if (FAILED(objects->Next(10000, 20, batch, &returned)) || returned == 0) break;
        // The loop goes on after a match, since every object in the batch has to be released;
        // found just stops further comparisons.
        for (ULONG i = 0; i < returned; ++i) {
          VARIANT value;
          if (WinApi.VariantInitFunc) WinApi.VariantInitFunc(&value);
          if (!found && SUCCEEDED(batch[i]->Get(deviceId, 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
              value.bstrVal && std::wcsstr(value.bstrVal, L"IG_")) {
            // Both numbers are four hexadecimal digits, and a missing one counts as 0. The product
            // GUID begins with the product number in its high half and the vendor in its low half:
            // VID_1234 with PID_5678 gives 0x56781234.
            unsigned vendor = 0, productId = 0;
            if (const wchar_t* v = std::wcsstr(value.bstrVal, L"VID_"))
              if (std::swscanf(v, L"VID_%4X", &vendor) != 1) vendor = 0;
            if (const wchar_t* p = std::wcsstr(value.bstrVal, L"PID_"))
              if (std::swscanf(p, L"PID_%4X", &productId) != 1) productId = 0;
            found = (productId << 16 | vendor) == product.Data1;
          }
          // Frees the string that Get placed in the variant, before the next object reuses the
          // variable.
          if (WinApi.VariantClearFunc) WinApi.VariantClearFunc(&value);
          batch[i]->Release();
        }
        if (found) break;
      }
    }
  }
  // The interfaces must be released before CoUninitialize, which may unload the code behind them.
  ReleaseCom(objects);
  ReleaseCom(services);
  ReleaseCom(locator);
  for (BSTR text : {nameSpace, className, deviceId})
    if (text && WinApi.SysFreeStringFunc) WinApi.SysFreeStringFunc(text);
  if (SUCCEEDED(init) && WinApi.CoUninitializeFunc) WinApi.CoUninitializeFunc();
  return found;
}

// Copies up to 259 characters and ends the text.
void CopyDeviceName(wchar_t* target, const wchar_t* source) {
  std::wcsncpy(target, source, 259);
  target[259] = 0;
}

// A query step: a failure is logged in the step's own form and ends the set-up.
bool QueryFailed(HRESULT result, const char16_t* failure) {
  if (SUCCEEDED(result)) return false;
  LogFormatUtf16(failure, static_cast<unsigned>(result));
  return true;
}

// The set-up of one controller; false when a step that ends it failed (the caller releases it).
bool SetUpController(PadRecord& pad, LPCDIDEVICEINSTANCEW instance) {
  LogAddLineUtf16(u"DirectInput 対応入力装置を検出しました");
  LogGuid(L"Device Product GUID  : ", instance->guidProduct);
  LogGuid(L"Device Instance GUID : ", instance->guidInstance);

  LogAddLineUtf16(u"DirectInputDevice8 の作成... ");
  HRESULT r = Input.directInput->CreateDevice(instance->guidInstance, &pad.device, nullptr);
  LogDeviceResult(r);
  if (FAILED(r) || !pad.device) return false;
  LogAddLineUtf16(u"DirectInputDevice の情報を取得します... ");
  DIDEVICEINSTANCEW info{};
  // The size must be filled in before the call, because DirectInput uses it to recognise the
  // structure.
  info.dwSize = sizeof info;
  if (QueryFailed(pad.device->GetDeviceInfo(&info), u"失敗 ErrorCode :%08x")) return false;
  LogAddLineUtf16(u"成功\n");
  CopyDeviceName(pad.productName, info.tszProductName);
  CopyDeviceName(pad.instanceName, info.tszInstanceName);
  wchar_t line[300];
  std::swprintf(line, 300, L"Device Product Name  : %ls", pad.productName);
  LogAddLineWide(line);
  std::swprintf(line, 300, L"Device Instance Name : %ls", pad.instanceName);
  LogAddLineWide(line);

  wchar_t upper[260];
  // CopyDeviceName caps the name at 259 characters plus its end, so it fits here. The upper-case
  // copy makes the searches below ignore case, while the pad keeps the original spelling.
  std::wcscpy(upper, pad.instanceName);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  // Logs a question with its answer and passes the answer on. Joined by ||, a match on the first
  // name means the second is not asked.
  auto test = [](const char16_t* question, bool match) {
    LogAddLineUtf16(question);
    LogAddLineUtf16(match ? u"一致\n" : u"不一致\n");
    return match;
  };
  bool xinputController =
      test(u"検出した DirectInput 対応入力装置が Xbox360コントローラーか確認... ",
           std::wcsstr(upper, L"XBOX 360 FOR WINDOWS") != nullptr) ||
      test(u"検出した DirectInput 対応入力装置が XboxOneコントローラーか確認... ",
           std::wcsstr(upper, L"XBOX ONE FOR WINDOWS") != nullptr);
  // The WMI search walks the system's device list, so it runs only when neither name matched and
  // the system code is above 267.
  if (!xinputController && WindowState.osCode > 267)
    xinputController = test(u"検出した DirectInput 対応入力装置が XInput 対応コントローラーか確認... ",
                            Input_IsXInputProduct(instance->guidProduct));
  // XInput already reads this controller.
  if (xinputController && Input.xinputPadCount > 0) return false;

  LogAddLineUtf16(u"DirectInputDevice のデータ形式に JOYSTICK 形式を設定... ");
  // Must come before the properties set by offset and before Acquire. It also fixes the 80-byte
  // layout DirectInput_RefreshPad reads.
  r = pad.device->SetDataFormat(&DataFormats().joystick);
  LogDeviceResult(r);
  if (FAILED(r)) return false;
  LogAddLineUtf16(u"DirectInputDevice の協調レベルに DISCL_FOREGROUND | DISCL_EXCLUSIVE を設定... ");
  // Force feedback needs exclusive access, so that is tried first. The shared background mode is
  // the fallback, which keeps the controls readable.
  r = pad.device->SetCooperativeLevel(Win_GetMainWindow(), DISCL_FOREGROUND | DISCL_EXCLUSIVE);
  LogDeviceResult(r);
  if (FAILED(r)) {
    LogAddLineUtf16(u"DirectInputDevice の協調レベルに DISCL_BACKGROUND | DISCL_NONEXCLUSIVE を設定... ");
    LogDeviceResult(pad.device->SetCooperativeLevel(Win_GetMainWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE));
  }
  // Gives each axis the range -1000 to 1000 with its middle at 0, whatever the hardware's own
  // scale. Results are logged only, so a missing axis does not end the set-up.
  for (DWORD i = 0; i < 6; ++i) {
    LogFormatUtf16(u"DirectInputDevice から取得する %s の値の範囲を設定... ", kAxisNames[i]);
    DIPROPRANGE range{};
    range.diph.dwSize = sizeof range;
    range.diph.dwHeaderSize = sizeof range.diph;
    range.diph.dwObj = i * 4;
    range.diph.dwHow = DIPH_BYOFFSET;
    range.lMin = -1000;
    range.lMax = 1000;
    LogDeviceResult(pad.device->SetProperty(DIPROP_RANGE, &range.diph));
  }
  pad.deadZone16 = Input.defaultDeadZone16;
  pad.deadZone = Input.defaultDeadZone;
  LogAddLineUtf16(u"DirectInputDevice のボタンの数を取得... ");
  DIDEVCAPS caps{};
  caps.dwSize = sizeof caps;
  if (QueryFailed(pad.device->GetCapabilities(&caps), u"失敗 Error Code :0x%08x")) return false;
  LogFormatUtf16(u"成功　ボタンの数は %d 個です", static_cast<int>(caps.dwButtons));
  // Despite its name, this field holds the number of buttons, not capability flags.
  pad.capabilities = static_cast<int32_t>(caps.dwButtons);
  ApplyDeadZoneToAxes(pad.device, pad.deadZone16, true);
  CreateEffects(pad);

  LogAddLineUtf16(u"DirectInputDevice の通知処理用の Event を作成... ");
  // A manual-reset event: it stays signalled until DirectInput_RefreshPad resets it, so a change
  // between two refreshes is not lost.
  pad.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!pad.event) {
    LogFormatUtf16(u"失敗 Error Code :0x%08x", static_cast<unsigned>(GetLastError()));
    return false;
  }
  LogAddLineUtf16(u"成功\n");
  LogAddLineUtf16(u"DirectInputDevice の通知処理用の Event を DirectInputDevice に設定... ");
  // Has to be done while the device is not acquired. DI_POLLEDDEVICE is a success code for
  // hardware that must be polled before it reports changes, so it is accepted beside DI_OK.
  r = pad.device->SetEventNotification(pad.event);
  LogDeviceResult(r);
  if (r != DI_OK && r != DI_POLLEDDEVICE) return false;
  LogAddLineUtf16(u"DirectInputDevice のアクセス権を取得... ");
  r = pad.device->Acquire();
  LogDeviceResult(r);
  // Foreground access cannot be acquired while the window is not in front. The device is then
  // switched to shared background access and tried once more; a second failure ends the set-up.
  if (FAILED(r)) {
    LogAddLineUtf16(u"DirectInputDevice の協調レベルを DISCL_BACKGROUND | DISCL_NONEXCLUSIVE に変更... ");
    r = pad.device->SetCooperativeLevel(Win_GetMainWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
    LogDeviceResult(r);
    if (FAILED(r)) return false;
    LogAddLineUtf16(u"DirectInputDevice のアクセス権を取得... ");
    r = pad.device->Acquire();
    LogDeviceResult(r);
    if (FAILED(r)) return false;
  }
  return true;
}

// Called by EnumDevices for each controller. It works in the first free slot, and padCount rises
// only after a full set-up, so a refused controller leaves its slot for the next one and the used
// slots stay contiguous.
BOOL CALLBACK OnController(LPCDIDEVICEINSTANCEW instance, void*) {
  if (Input.padCount >= kMaxPads) return DIENUM_STOP;
  PadRecord& pad = Input.pads[Input.padCount];
  pad = PadRecord{};
  pad.userIndex = -1;
  pad.joystickId = -1;
  if (!SetUpController(pad, instance)) {
    LogAddLineUtf16(u"検出した DirectInput 対応入力装置の初期化を中断します");
    // Set-up may have stopped at any step, so the partly filled record is released before it is
    // cleared; clearing first would lose the device, effects and event.
    DirectInput_ReleasePad(pad);
    pad = PadRecord{};
    return DIENUM_CONTINUE;
  }
  pad.raw = PadRawState{};
  // The cleared record holds 0, which for a point of view means pressed upwards, so the centred
  // value has to be stored explicitly.
  for (uint32_t& pov : pad.raw.pov) pov = kPovCentred;
  LogFormatUtf16(u"検出した DirectInput 対応入力装置を入力ナンバー %d で登録します", Input.padCount);
  LogAddLineUtf16(u"検出した DirectInput 対応入力装置の初期化は正常に終了しました\n");
  ++Input.padCount;
  return Input.padCount >= kMaxPads ? DIENUM_STOP : DIENUM_CONTINUE;
}

}  // namespace

// Must succeed before the mouse, keyboard and controller functions below are called, because they
// use Input.directInput without testing it. The pointer is published after initialisation, so a
// failure leaves it unchanged.
bool DirectInput_Start() {
  LogAddLineUtf16(u"DirectInput関係初期化処理\n");
  LogAddLineUtf16(u"DirectInput8 の取得を試みます...");
  IDirectInput8W* object = nullptr;
  if (FAILED(CreateComInstanceAsync(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput8W,
                                    reinterpret_cast<void**>(&object), 0)) ||
      !object) {
    LogAddLineUtf16(u"取得に失敗。");
    LogAddLineUtf16(u"DirectInput を使用しません。\n");
    return false;
  }
  LogAddLineUtf16(u"成功\n");
  LogAddLineUtf16(u"引き続き初期化処理... ");
  // An object made through COM has to be initialised by hand, a step DirectInput8Create would
  // otherwise do. 0x0800 is the interface version, 8.0.
  if (FAILED(object->Initialize(WindowState.instance ? WindowState.instance : GetModuleHandleW(nullptr), 0x0800))) {
    LogAddLineUtf16(u"初期化に失敗。");
    object->Release();
    LogAddLineUtf16(u"DirectInput を使用しません。\n");
    return false;
  }
  LogAddLineUtf16(u"初期化成功\n");
  Input.directInput = object;
  return true;
}

// Input.mouse is set once every step has passed; otherwise the device is released and the pointer
// stays as it was. The mouse is not acquired here: DirectInput_ReadMouse does that when its first
// read fails.
void DirectInput_CreateMouse() {
  LogAddLineUtf16(u"マウスデバイスの初期化... ");
  IDirectInputDevice8W* mouse = nullptr;
  if (FAILED(Input.directInput->CreateDevice(GUID_SysMouse, &mouse, nullptr)) || !mouse ||
      FAILED(mouse->SetDataFormat(&DataFormats().mouse)) ||
      FAILED(mouse->SetCooperativeLevel(Win_GetMainWindow(), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND))) {
    ReleaseCom(mouse);
    LogAddLineUtf16(u"マウスデバイスの取得に失敗しました\n");
    return;
  }
  Input.mouse = mouse;
  LogAddLineUtf16(u"初期化成功\n");
}

void DirectInput_CreateKeyboard() {
  LogAddLineUtf16(u"キーボードデバイスの初期化... ");
  IDirectInputDevice8W* keyboard = nullptr;
  // Undoes whatever has been set up so far. The event is detached from the device before its
  // handle is closed, so the device does not hold a dead handle.
  auto fail = [&] {
    if (keyboard) keyboard->SetEventNotification(nullptr);
    ReleaseCom(keyboard);
    if (Input.keyboardEvent) CloseHandle(Input.keyboardEvent);
    Input.keyboardEvent = nullptr;
    LogAddLineUtf16(u"キーボードデバイスの取得に失敗しました\n");
  };
  if (FAILED(Input.directInput->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr)) || !keyboard ||
      FAILED(keyboard->SetDataFormat(&DataFormats().keyboard)) ||
      FAILED(keyboard->SetCooperativeLevel(Win_GetMainWindow(), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND)))
    return fail();
  // Makes room for 100 buffered key events. A failure is tolerated, since DirectInput_ReadKeyboard
  // reads the current state and not the buffer.
  if (FAILED(SetDwordProperty(keyboard, DIPROP_BUFFERSIZE, DIPH_DEVICE, 0, 100)))
    LogAddLineUtf16(u"キーボードのプロパティ設定に失敗しました\n");
  Input.keyboardEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A missing event is turned into E_FAIL, so one test covers both failures.
  const HRESULT notify = Input.keyboardEvent ? keyboard->SetEventNotification(Input.keyboardEvent) : E_FAIL;
  if (notify != DI_OK && notify != DI_POLLEDDEVICE) {
    LogAddLineUtf16(u"キーボードイベントのセットアップが失敗しました\n");
    return fail();
  }
  if (FAILED(keyboard->Acquire()) && FAILED(keyboard->Acquire())) return fail();
  Input.keyboard = keyboard;
  LogAddLineUtf16(u"初期化成功\n");
}

// EnumDevices calls OnController before it returns, so the pads and their count are complete when
// this function ends. Only attached controllers are listed.
void DirectInput_EnumeratePads() {
  LogAddLineUtf16(u"DirectInput 対応ジョイパッドの列挙を開始します");
  Input.directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, OnController, nullptr, DIEDFL_ATTACHEDONLY);
  LogAddLineUtf16(u"DirectInput 対応ジョイパッドの列挙終了");
}

// Accepts a partly set-up record, as OnController passes one after a failure: null members are
// skipped. Effects go before the device that made them, and the event is closed after the device,
// which may still refer to it.
void DirectInput_ReleasePad(PadRecord& pad) {
  if (pad.device) pad.device->Unacquire();
  for (IDirectInputEffect*& effect : pad.effects) {
    if (!effect) continue;
    effect->Stop();
    effect->Unload();
    ReleaseCom(effect);
  }
  ReleaseCom(pad.device);
  if (pad.event) CloseHandle(pad.event);
  pad.event = nullptr;
}

void DirectInput_ReleaseDevices() {
  for (int i = 0; i < Input.padCount; ++i) DirectInput_ReleasePad(Input.pads[i]);
  if (Input.keyboard) {
    Input.keyboard->SetEventNotification(nullptr);
    Input.keyboard->Unacquire();
    ReleaseCom(Input.keyboard);
  }
  if (Input.keyboardEvent) CloseHandle(Input.keyboardEvent);
  Input.keyboardEvent = nullptr;
  if (Input.mouse) {
    Input.mouse->Unacquire();
    ReleaseCom(Input.mouse);
  }
  // Released last, after the devices that were created from it.
  ReleaseCom(Input.directInput);
}

void DirectInput_ApplyDeadZone(PadRecord& pad) { ApplyDeadZoneToAxes(pad.device, pad.deadZone16, false); }

// Reads a pad at most once per tick unless its event is signalled. It returns -1 only if reading
// failed and the message pump asked to stop or the pad is gone. A read that fails even after the
// retry returns 0 and leaves pad.raw with its last values.
int DirectInput_RefreshPad(PadRecord& pad, int index) {
  const uint32_t now = InputTick();
  const bool signalled = pad.event && WaitForSingleObject(pad.event, 0) == WAIT_OBJECT_0;
  // readOnce lets the first read through even if lastRead happens to equal the current tick.
  if (pad.readOnce && pad.lastRead == now && !signalled) return 0;
  pad.readOnce = 1;
  pad.lastRead = now;
  DIJOYSTATE state{};
  pad.device->Poll();
  HRESULT r = pad.device->GetDeviceState(sizeof state, &state);
  if (FAILED(r)) {
    // Handling messages can change the list of pads, so the index and the device are checked again
    // before the pad is used.
    if (PumpMessagesCore() != 0 || index >= Input.padCount || !Input.pads[index].device) return -1;
    // Plain reacquiring comes first and keeps the current access mode. If that is refused, the pad
    // drops to shared background access.
    if (FAILED(pad.device->Acquire())) {
      pad.device->SetCooperativeLevel(Win_GetMainWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
      pad.device->Acquire();
    }
    r = pad.device->GetDeviceState(sizeof state, &state);
  }
  if (SUCCEEDED(r)) {
    static_assert(sizeof state == sizeof pad.raw, "the joystick state and the raw record share a layout");
    std::memcpy(&pad.raw, &state, sizeof state);
  }
  if (signalled) ResetEvent(pad.event);
  return 0;
}

// The cooperative level can be changed only while the device is not acquired, so it is given up
// first. Exclusive access is tried for an active window without backgroundOnly. If setting or
// acquiring it fails, the shared background level is used instead.
void DirectInput_Reacquire(PadRecord& pad, bool active, bool backgroundOnly) {
  pad.device->Unacquire();
  bool foreground = false;
  if (active && !backgroundOnly)
    foreground = SUCCEEDED(pad.device->SetCooperativeLevel(Win_GetMainWindow(), DISCL_FOREGROUND | DISCL_EXCLUSIVE));
  if (!foreground) pad.device->SetCooperativeLevel(Win_GetMainWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
  if (FAILED(pad.device->Acquire()) && foreground) {
    pad.device->SetCooperativeLevel(Win_GetMainWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
    pad.device->Acquire();
  }
}

void DirectInput_RefreshEffects(PadRecord& pad, bool active) {
  if (!active) return;
  const int now = static_cast<int>(InputTick());
  for (int m = 0; m < 2; ++m) {
    PadMotor& motor = pad.motors[m];
    IDirectInputEffect* effect = pad.effects[m];
    if (!effect || motor.playing) continue;
    // A motor that has just stopped is handled at once, because sentPlaying differs. After that
    // the stop is repeated when more than 1000 ticks have passed: sent at 5000, it is skipped at
    // 5900 and sent again at 6001.
    if (motor.sentPlaying == motor.playing && now - motor.sentTime <= 1000) continue;
    // The stopped motor is told so again, with its strength as it stands.
    effect->Stop();
    DIPERIODIC periodic{static_cast<DWORD>(motor.power), 0, 0, 1500000};
    DICONSTANTFORCE constant{motor.power};
    DIEFFECT parameters{};
    parameters.dwSize = sizeof parameters;
    parameters.dwFlags = DIEFF_OBJECTOFFSETS | (m == 0 ? DIEFF_POLAR : DIEFF_CARTESIAN);
    parameters.cbTypeSpecificParams = m == 0 ? sizeof periodic : sizeof constant;
    parameters.lpvTypeSpecificParams = m == 0 ? static_cast<void*>(&periodic) : static_cast<void*>(&constant);
    // The flag limits the update to the type-specific part, so the zeroed fields such as duration
    // and gain do not replace those from CreateEffects. Nothing here starts the effect.
    effect->SetParameters(&parameters, DIEP_TYPESPECIFICPARAMS);
    motor.sentPlaying = motor.playing;
    // Recorded as 0 whatever motor.power holds, because the motor is stopped.
    motor.sentPower = 0;
    motor.sentTime = now;
  }
}

// Copies 256 key states to keys, which must have room for them, and returns 0. A failed read is
// retried once after reacquiring. The data passes through a local buffer, so on -1 the caller's
// array is unchanged.
int DirectInput_ReadKeyboard(uint8_t* keys) {
  uint8_t read[256];
  HRESULT r = Input.keyboard->GetDeviceState(sizeof read, read);
  if (FAILED(r)) {
    Input.keyboard->Acquire();
    r = Input.keyboard->GetDeviceState(sizeof read, read);
  }
  if (FAILED(r)) return -1;
  std::memcpy(keys, read, sizeof read);
  return 0;
}

int DirectInput_ReadMouse(int* buttons) {
  DIMOUSESTATE2 state{};
  HRESULT r = Input.mouse->GetDeviceState(sizeof state, &state);
  if (FAILED(r)) {
    Input.mouse->Acquire();
    r = Input.mouse->GetDeviceState(sizeof state, &state);
  }
  if (FAILED(r)) return -1;
  // The wheel axis is relative, so each read yields new movement only, and it is added up here
  // until other code uses it. A failed read returns earlier and leaves the total and *buttons
  // alone.
  Input.wheel += state.lZ;
  int bits = 0;
  // The top bit of a button's byte means pressed, and button i becomes bit i: buttons 0 and 2 held
  // give 1 + 4 = 5.
  for (int i = 0; i < 8; ++i)
    if (state.rgbButtons[i] & 0x80) bits |= 1 << i;
  *buttons = bits;
  return 0;
}

}  // namespace VaDed
