// The XAudio2 output: version 2.8 from "XAudio2_8.dll" (which holds X3DAudio too), else the
// version 2.7 engine through COM with "X3DAudio1_7.dll"; the reverb presets in the engine's own
// parameter form; X3DAudio and its listener.
#include "VdSoundXAudio2Win.h"

#include <cmath>
#include <cstring>

#include "VdLog.h"

namespace VaDed {

// Holds the fields of both engine versions. Version, 8 or 7, tells which engine, mastering voice
// and preset table are in use.
XAudio2State XAudio2;
X3DListener X3DAudioListener;

namespace {

constexpr GUID kClsidXAudio27 = {0x5a508685, 0xa254, 0x4fba, {0x9b, 0x82, 0x9a, 0x24, 0xb0, 0x03, 0x06, 0xaf}};
constexpr GUID kIidXAudio27 = {0x8bcf1f58, 0x9fe7, 0x4583, {0x8a, 0xc6, 0xe2, 0xad, 0xc4, 0x65, 0xc8, 0xbb}};
constexpr GUID kClsidAudioReverb27 = {0x6a93130e, 0x1d53, 0x41d1, {0xa9, 0xcf, 0xe7, 0x58, 0x80, 0x0b, 0xb1, 0x79}};

// A room in the interactive 3-D audio guideline's terms.
struct I3DL2Reverb {
  float WetDryMix;
  // Levels are in hundredths of a decibel: ConvertI3DL2 turns -1000 into -10 dB.
  int Room, RoomHF;
  // DecayTime is in seconds, and DecayHFRatio scales it for the high frequencies. The conversion
  // does not read RoomRolloffFactor.
  float RoomRolloffFactor, DecayTime, DecayHFRatio;
  int Reflections;
  // Both delays in this structure are in seconds; the engine's forms take whole milliseconds.
  float ReflectionsDelay;
  int Reverb;
  float ReverbDelay, Diffusion, Density, HFReference;
};

// The 30 presets published with XAudio2, in their published order.
const I3DL2Reverb kPresets[30] = {
    {100, -10000, 0, 0.0f, 1.00f, 0.50f, -10000, 0.020f, -10000, 0.040f, 100.0f, 100.0f, 5000.0f},  // default
    {100, -1000, -100, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f, 5000.0f},    // generic
    {100, -1000, -6000, 0.0f, 0.17f, 0.10f, -1204, 0.001f, 207, 0.002f, 100.0f, 100.0f, 5000.0f},   // padded cell
    {100, -1000, -454, 0.0f, 0.40f, 0.83f, -1646, 0.002f, 53, 0.003f, 100.0f, 100.0f, 5000.0f},     // room
    {100, -1000, -1200, 0.0f, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 100.0f, 60.0f, 5000.0f},    // bathroom
    {100, -1000, -6000, 0.0f, 0.50f, 0.10f, -1376, 0.003f, -1104, 0.004f, 100.0f, 100.0f, 5000.0f},  // living room
    {100, -1000, -300, 0.0f, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 100.0f, 100.0f, 5000.0f},      // stone room
    {100, -1000, -476, 0.0f, 4.32f, 0.59f, -789, 0.020f, -289, 0.030f, 100.0f, 100.0f, 5000.0f},    // auditorium
    {100, -1000, -500, 0.0f, 3.92f, 0.70f, -1230, 0.020f, -2, 0.029f, 100.0f, 100.0f, 5000.0f},     // concert hall
    {100, -1000, 0, 0.0f, 2.91f, 1.30f, -602, 0.015f, -302, 0.022f, 100.0f, 100.0f, 5000.0f},       // cave
    {100, -1000, -698, 0.0f, 7.24f, 0.33f, -1166, 0.020f, 16, 0.030f, 100.0f, 100.0f, 5000.0f},     // arena
    {100, -1000, -1000, 0.0f, 10.05f, 0.23f, -602, 0.020f, 198, 0.030f, 100.0f, 100.0f, 5000.0f},   // hangar
    {100, -1000, -4000, 0.0f, 0.30f, 0.10f, -1831, 0.002f, -1630, 0.030f, 100.0f, 100.0f, 5000.0f},  // carpeted hallway
    {100, -1000, -300, 0.0f, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 100.0f, 100.0f, 5000.0f},    // hallway
    {100, -1000, -237, 0.0f, 2.70f, 0.79f, -1214, 0.013f, 395, 0.020f, 100.0f, 100.0f, 5000.0f},    // stone corridor
    {100, -1000, -270, 0.0f, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 100.0f, 100.0f, 5000.0f},     // alley
    {100, -1000, -3300, 0.0f, 1.49f, 0.54f, -2560, 0.162f, -613, 0.088f, 79.0f, 100.0f, 5000.0f},   // forest
    {100, -1000, -800, 0.0f, 1.49f, 0.67f, -2273, 0.007f, -2217, 0.011f, 50.0f, 100.0f, 5000.0f},   // city
    {100, -1000, -2500, 0.0f, 1.49f, 0.21f, -2780, 0.300f, -2014, 0.100f, 27.0f, 100.0f, 5000.0f},  // mountains
    {100, -1000, -1000, 0.0f, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 100.0f, 100.0f, 5000.0f},  // quarry
    {100, -1000, -2000, 0.0f, 1.49f, 0.50f, -2466, 0.179f, -2514, 0.100f, 21.0f, 100.0f, 5000.0f},  // plain
    {100, -1000, 0, 0.0f, 1.65f, 1.50f, -1363, 0.008f, -1153, 0.012f, 100.0f, 100.0f, 5000.0f},     // parking lot
    {100, -1000, -1000, 0.0f, 2.81f, 0.14f, 429, 0.014f, 648, 0.021f, 80.0f, 60.0f, 5000.0f},       // sewer pipe
    {100, -1000, -4000, 0.0f, 1.49f, 0.10f, -449, 0.007f, 1700, 0.011f, 100.0f, 100.0f, 5000.0f},   // underwater
    {100, -1000, -600, 0.0f, 1.10f, 0.83f, -400, 0.005f, 500, 0.010f, 100.0f, 100.0f, 5000.0f},     // small room
    {100, -1000, -600, 0.0f, 1.30f, 0.83f, -1000, 0.010f, -200, 0.020f, 100.0f, 100.0f, 5000.0f},   // medium room
    {100, -1000, -600, 0.0f, 1.50f, 0.83f, -1600, 0.020f, -1000, 0.040f, 100.0f, 100.0f, 5000.0f},  // large room
    {100, -1000, -600, 0.0f, 1.80f, 0.70f, -1300, 0.015f, -800, 0.030f, 100.0f, 100.0f, 5000.0f},   // medium hall
    {100, -1000, -600, 0.0f, 1.80f, 0.70f, -2000, 0.030f, -1400, 0.060f, 100.0f, 100.0f, 5000.0f},  // large hall
    {100, -1000, -200, 0.0f, 1.30f, 0.90f, 0, 0.002f, 0, 0.010f, 100.0f, 75.0f, 5000.0f},           // plate
};

// The engines' own reverb parameters: version 2.8 adds the side delay and has 56 bytes, version
// 2.7 has 52.
#pragma pack(push, 4)
struct NativeReverb28 {
  float WetDryMix;
  uint32_t ReflectionsDelay;
  // These 13 bytes end at offset 21, and the floats that follow are aligned to 24; eight floats
  // then give 56 bytes.
  uint8_t ReverbDelay, RearDelay, SideDelay, PositionLeft, PositionRight, PositionMatrixLeft, PositionMatrixRight,
      EarlyDiffusion, LateDiffusion, LowEQGain, LowEQCutoff, HighEQGain, HighEQCutoff;
  float RoomFilterFreq, RoomFilterMain, RoomFilterHF, ReflectionsGain, ReverbGain, DecayTime, Density, RoomSize;
};
struct NativeReverb27 {
  float WetDryMix;
  uint32_t ReflectionsDelay;
  // Without the side delay there are 12 bytes here, ending at offset 20, so no padding is needed
  // and eight floats give 52 bytes.
  uint8_t ReverbDelay, RearDelay, PositionLeft, PositionRight, PositionMatrixLeft, PositionMatrixRight, EarlyDiffusion,
      LateDiffusion, LowEQGain, LowEQCutoff, HighEQGain, HighEQCutoff;
  float RoomFilterFreq, RoomFilterMain, RoomFilterHF, ReflectionsGain, ReverbGain, DecayTime, Density, RoomSize;
};
#pragma pack(pop)
static_assert(sizeof(NativeReverb28) == 56 && sizeof(NativeReverb27) == 52);

// OpenXAudio2Output fills the table of the version it opened and leaves the other untouched, so
// readers have to choose by XAudio2.Version.
NativeReverb28 Presets28[30];
NativeReverb27 Presets27[30];

// The conversion published with XAudio2, for either parameter form.
template <typename Native>
void ConvertI3DL2(const I3DL2Reverb& in, Native* out) {
  *out = Native{};
  out->RearDelay = 5;
  // The size tells the two forms apart at compile time; the 2.7 form has no SideDelay member, so
  // this assignment must not be instantiated for it.
  if constexpr (sizeof(Native) == sizeof(NativeReverb28)) out->SideDelay = 5;
  out->PositionLeft = out->PositionRight = 6;
  out->PositionMatrixLeft = out->PositionMatrixRight = 27;
  out->RoomSize = 100.0f;
  out->LowEQCutoff = 4;
  out->HighEQCutoff = 6;
  out->RoomFilterMain = in.Room / 100.0f;
  out->RoomFilterHF = in.RoomHF / 100.0f;
  // At a ratio of 1 or more the highs ring longest, so the decay time becomes that of the highs
  // and the low gain is cut instead. The cave preset, 2.91 s at 1.30, gives 3.783 s; its index of
  // about -0.46 truncates to 0, so the low gain stays at 8, the flat setting.
  if (in.DecayHFRatio >= 1.0f) {
    int index = static_cast<int>(-4.0 * std::log10(in.DecayHFRatio));
    if (index < -8) index = -8;
    out->LowEQGain = static_cast<uint8_t>(index < 0 ? index + 8 : 8);
    out->HighEQGain = 8;
    out->DecayTime = in.DecayTime * in.DecayHFRatio;
  } else {
    // Here the decay time stays that of the lows and the high gain is cut. A ratio of 0.50 gives 4
    // * -0.301 = -1.204, truncated to -1, so HighEQGain is 7; the floor of -8 keeps the byte from
    // going below 0.
    int index = static_cast<int>(4.0 * std::log10(in.DecayHFRatio));
    if (index < -8) index = -8;
    out->LowEQGain = 8;
    out->HighEQGain = static_cast<uint8_t>(index < 0 ? index + 8 : 8);
    out->DecayTime = in.DecayTime;
  }
  float reflectionsDelay = in.ReflectionsDelay * 1000.0f;
  // Keeps the delay from 1 to 299 ms: the mountains preset's 0.300 s becomes 299, and the padded
  // cell's 0.001 s stays at 1 even if the product falls just short of it.
  if (reflectionsDelay >= 300.0f) reflectionsDelay = 299.0f;
  else if (reflectionsDelay <= 1.0f) reflectionsDelay = 1.0f;
  out->ReflectionsDelay = static_cast<uint32_t>(reflectionsDelay);
  float reverbDelay = in.ReverbDelay * 1000.0f;
  // Caps the delay at 84 ms, so the forest preset's 0.088 s becomes 84. There is no lower bound
  // because the table holds no negative delay, which the unsigned byte could not take.
  if (reverbDelay >= 85.0f) reverbDelay = 84.0f;
  out->ReverbDelay = static_cast<uint8_t>(reverbDelay);
  out->ReflectionsGain = in.Reflections / 100.0f;
  out->ReverbGain = in.Reverb / 100.0f;
  // Maps 0 to 100 percent onto 0 to 15, rounding down: 79 percent gives 11.85 and so 11.
  out->EarlyDiffusion = static_cast<uint8_t>(15.0f * in.Diffusion / 100.0f);
  out->LateDiffusion = out->EarlyDiffusion;
  out->Density = in.Density;
  out->RoomFilterFreq = in.HFReference;
  out->WetDryMix = in.WetDryMix;
}

void ForgetLibraries() {
  if (XAudio2.Library) FreeLibrary(XAudio2.Library);
  if (XAudio2.X3DLibrary) FreeLibrary(XAudio2.X3DLibrary);
  XAudio2.Library = XAudio2.X3DLibrary = nullptr;
  XAudio2.Create = nullptr;
  XAudio2.CreateVolumeMeter = nullptr;
  XAudio2.CreateReverb = nullptr;
  XAudio2.X3DInitialize = nullptr;
  XAudio2.X3DCalculate = nullptr;
}

// The mastering voice goes before the engine that owns it, and voices that send to it must be gone
// by then. Null checks let this run after a failure at any stage of opening. Clearing Device marks
// the output as closed.
void ReleaseEngine() {
  if (XAudio2.Master) XAudio2.Master->DestroyVoice();
  if (XAudio2.Master27) XAudio2.Master27->DestroyVoice();
  XAudio2.Master = XAudio2.Master27 = nullptr;
  if (XAudio2.Engine) XAudio2.Engine->Release();
  if (XAudio2.Engine27) XAudio2.Engine27->Release();
  XAudio2.Engine = nullptr;
  XAudio2.Engine27 = nullptr;
  SoundOutput.Device = nullptr;
}

// A null message means the caller has already logged the failure with its error code. Clearing
// UseXAudio2 lets the loop in OpenSoundOutput go on to DirectSound instead of trying again.
int GiveUpXAudio2(const wchar_t* message) {
  ReleaseEngine();
  ForgetLibraries();
  LogIndentOut();
  if (message) LogFormatWide(L"%s", message);
  SoundOutput.UseXAudio2 = 0;
  return -1;
}

template <typename T>
T Entry(HMODULE library, const char* name) {
  // The step through void* lets one helper return function pointers and the plain void* of
  // CreateVolumeMeter. A missing export gives null, which the users of Create, CreateReverb and
  // X3DInitialize test for.
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// A rate of 0 or less counts as not chosen and gives 44100.
UINT32 OutputRate() { return static_cast<UINT32>(SoundModule.OutputRate > 0 ? SoundModule.OutputRate : 44100); }

}  // namespace

IXAudio2Voice* XAudio2MasteringVoice() { return XAudio2.Version == 8 ? XAudio2.Master : XAudio2.Master27; }

// The log indent opened here stays open on success; FinishSoundOutputSetup closes it with the
// final message, while GiveUpXAudio2 closes it on a failure.
int OpenXAudio2Output() {
  LogFormatWide(L"XAudio2 の初期化を行います\n");
  LogIndentIn();
  XAudio2 = XAudio2State{};
  // Whether this library loads decides the version once: if it loads and a later step fails,
  // XAudio2 is given up without trying 2.7.
  XAudio2.Library = LoadSystemLibrary(L"XAudio2_8.dll");
  if (XAudio2.Library) {
    XAudio2.Version = 8;
    LogFormatWide(L"XAudio2_8.dll を使用します\n");
    XAudio2.Create = Entry<decltype(XAudio2.Create)>(XAudio2.Library, "XAudio2Create");
    XAudio2.CreateVolumeMeter = Entry<void*>(XAudio2.Library, "CreateAudioVolumeMeter");
    XAudio2.CreateReverb = Entry<decltype(XAudio2.CreateReverb)>(XAudio2.Library, "CreateAudioReverb");
    XAudio2.X3DInitialize = Entry<decltype(XAudio2.X3DInitialize)>(XAudio2.Library, "X3DAudioInitialize");
    XAudio2.X3DCalculate = Entry<decltype(XAudio2.X3DCalculate)>(XAudio2.Library, "X3DAudioCalculate");
    LogFormatWide(L"XAudio2 インターフェースの取得と初期化を行います....  ");
    const HRESULT created = XAudio2.Create ? XAudio2.Create(&XAudio2.Engine, 0, XAUDIO2_DEFAULT_PROCESSOR) : E_NOINTERFACE;
    if (FAILED(created)) {
      // ReleaseEngine releases whatever is non-null, so the pointer is cleared after a failed
      // creation.
      XAudio2.Engine = nullptr;
      LogFormatWide(L"初期化に失敗しました\n");
      LogFormatWide(L"エラーコード %x", static_cast<unsigned>(created));
      return GiveUpXAudio2(nullptr);
    }
    LogFormatWide(L"成功 Ver2.8\n");
    if (FAILED(XAudio2.Engine->CreateMasteringVoice(&XAudio2.Master, XAUDIO2_DEFAULT_CHANNELS, OutputRate(), 0, nullptr,
                                                    nullptr, AudioCategory_GameEffects))) {
      XAudio2.Master = nullptr;
      return GiveUpXAudio2(L"XAudio2MasteringVoiceの作成に失敗しました\n");
    }
  } else {
    XAudio2.Version = 7;
    LogFormatWide(L"XAudio2 インターフェースの取得を行います....  ");
    void* object = nullptr;
    if (!WinApi.CoCreateInstanceFunc ||
        FAILED(WinApi.CoCreateInstanceFunc(kClsidXAudio27, nullptr, CLSCTX_ALL, kIidXAudio27, &object)) || !object)
      return GiveUpXAudio2(L"XAudio2インターフェースの取得に失敗しました\n");
    XAudio2.Engine27 = static_cast<IXAudio27*>(object);
    LogFormatWide(L"成功 Ver2.%d\n", 7);
    LogFormatWide(L"引き続きインターフェースの初期化処理...  ");
    // The COM object of 2.7 is created uninitialised and needs this call before it can make
    // voices; XAudio2Create does both for 2.8.
    const HRESULT initialised = XAudio2.Engine27->Initialize(0, XAUDIO2_DEFAULT_PROCESSOR);
    if (FAILED(initialised)) {
      LogFormatWide(L"初期化に失敗しました\n");
      LogFormatWide(L"エラーコード %x", static_cast<unsigned>(initialised));
      return GiveUpXAudio2(nullptr);
    }
    LogFormatWide(L"成功\n");
    LogFormatWide(L"X3DAudio.DLL の読み込み中... ");
    XAudio2.X3DLibrary = LoadSystemLibrary(L"X3DAudio1_7.dll");
    // Without X3DAudio the 2.7 engine is given up too, although it is already running.
    if (!XAudio2.X3DLibrary) return GiveUpXAudio2(L"失敗、X3DAudio、XAudio2は使用しません\n");
    LogFormatWide(L"成功\n");
    XAudio2.X3DInitialize = Entry<decltype(XAudio2.X3DInitialize)>(XAudio2.X3DLibrary, "X3DAudioInitialize");
    XAudio2.X3DCalculate = Entry<decltype(XAudio2.X3DCalculate)>(XAudio2.X3DLibrary, "X3DAudioCalculate");
    if (FAILED(XAudio2.Engine27->CreateMasteringVoice(&XAudio2.Master27, XAUDIO2_DEFAULT_CHANNELS, OutputRate(), 0, 0,
                                                      nullptr))) {
      XAudio2.Master27 = nullptr;
      return GiveUpXAudio2(L"XAudio2MasteringVoiceの作成に失敗しました\n");
    }
  }
  for (int i = 0; i < 30; ++i) {
    if (XAudio2.Version == 8) ConvertI3DL2(kPresets[i], &Presets28[i]);
    else ConvertI3DL2(kPresets[i], &Presets27[i]);
  }
  SoundOutput.Device = XAudio2.Version == 8 ? static_cast<void*>(XAudio2.Engine) : static_cast<void*>(XAudio2.Engine27);
  // From here on the Platform_ functions send their work to the XAudio2 bodies instead of
  // DirectSound.
  SoundOutput.XAudio2Open = 1;
  return 0;
}

void InitX3DAudio() {
  if (XAudio2.Version == 8) {
    XAudio2.Master->GetChannelMask(&XAudio2.ChannelMask);
    XAudio2.Channels = 0;
    // Each pass clears the lowest set bit, so the passes count the speakers: mask 0x3 gives 2
    // channels and 0x3F gives 6.
    for (DWORD mask = XAudio2.ChannelMask; mask; mask &= mask - 1) ++XAudio2.Channels;
  } else {
    XAUDIO2_DEVICE_DETAILS details{};
    // Device 0 is the default device. If its details cannot be read, the mask and channel count
    // keep the zeros from the reset at opening.
    if (SUCCEEDED(XAudio2.Engine27->GetDeviceDetails(0, &details))) {
      LogIndentIn();
      LogFormatWide(L"Device Name : %s", details.DisplayName);
      LogFormatWide(L"チャンネル数:%d", details.OutputFormat.Format.nChannels);
      LogFormatWide(L"ビット精度:%dbit", details.OutputFormat.Format.wBitsPerSample);
      LogFormatWide(L"サンプリングレート:%dHz", static_cast<int>(details.OutputFormat.Format.nSamplesPerSec));
      LogIndentOut();
      XAudio2.ChannelMask = details.OutputFormat.dwChannelMask;
      XAudio2.Channels = details.OutputFormat.Format.nChannels;
    }
  }
  // The speed of sound in units per second; 343.5 makes one unit of position a metre.
  if (XAudio2.X3DInitialize) XAudio2.X3DInitialize(XAudio2.ChannelMask, 343.5f, XAudio2.X3DHandle);
}

void ResetX3DListener() {
  // Static because the listener keeps a pointer to it. The angles are in radians, 150 degrees
  // inside and 330 outside; between them the volume falls from 1.0 to 0.75.
  static const X3DCone cone = {2.6179941f, 5.7595868f, 1.0f, 0.75f, 0.0f, 0.25f, 0.708f, 1.0f};
  X3DAudioListener = X3DListener{};
  // Looks along +Z with +Y up; X3DAudio needs these two vectors to be of unit length and at right
  // angles.
  X3DAudioListener.Front = X3DVector{0, 0, 1};
  X3DAudioListener.Top = X3DVector{0, 1, 0};
  X3DAudioListener.Cone = &cone;
}

int CloseXAudio2Output() {
  ReleaseEngine();
  ForgetLibraries();
  SoundOutput.XAudio2Open = 0;
  return 0;
}

// On success the caller owns the returned reference. The 2.8 effect comes from the library's
// export, the 2.7 one from its own COM class.
int CreateXAudio2Reverb(IUnknown** effect) {
  *effect = nullptr;
  if (XAudio2.Version == 8) return XAudio2.CreateReverb && SUCCEEDED(XAudio2.CreateReverb(effect)) ? 0 : -1;
  void* object = nullptr;
  if (!WinApi.CoCreateInstanceFunc ||
      FAILED(WinApi.CoCreateInstanceFunc(kClsidAudioReverb27, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown), &object)))
    return -1;
  *effect = static_cast<IUnknown*>(object);
  return 0;
}

// The checks run in order: no open XAudio2 gives -1, then a null record gives 0 even with a bad
// preset number, then a preset outside 0 to 29 gives -1. The open check also keeps callers from
// reading preset tables that have not been filled.
int CopyReverbPreset(void* record, int preset, size_t bytes) {
  if (!SoundOutput.XAudio2Open) return -1;
  if (!record) return 0;
  if (preset < 0 || preset >= 30) return -1;
  const void* from = XAudio2.Version == 8 ? static_cast<const void*>(&Presets28[preset]) : &Presets27[preset];
  const size_t native = XAudio2.Version == 8 ? sizeof(NativeReverb28) : sizeof(NativeReverb27);
  // Copies the smaller of the two sizes, so neither the record nor the preset is overrun.
  std::memcpy(record, from, bytes < native ? bytes : native);
  return 0;
}

// 52 bytes are the whole 2.7 form; of the 2.8 form they are everything up to RoomSize, which
// starts at offset 52.
int GetReverbPreset(void* record, int preset) { return CopyReverbPreset(record, preset, 52); }

}  // namespace VaDed
