// The ASIO output: drivers listed from the registry, the chosen one loaded through COM, and two
// halves of non-interleaved output buffers that the software mixer fills on every buffer switch
// the driver calls.
#include "VdWinAPI.h"
#include <mmreg.h>

#include <cwchar>

#include "VdAsio.h"
#include "VdLog.h"
#include "VdSound.h"
#include "VdSoundOutWin.h"
#include "VdWindow.h"

namespace VaDed {

// Kept global because the driver's callbacks receive no context pointer; the open and close steps
// and the callbacks all work on this one record.
AsioState Asio;

namespace {

// The two subtypes differ only in the first field, 1 for integer PCM and 3 for floating point, the
// same values as the plain wave format tags.
constexpr GUID kAsioSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kAsioSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The container is the space a sample takes in the buffer, the valid bits the part that carries
// sound: type 24 has 16 valid bits in a 32-bit container.
struct SampleType {
  long type;
  const wchar_t* name;
  int containerBits, validBits, isFloat;
};

const SampleType kSampleTypes[] = {
    {0, L"ASIOSTInt16MSB", 16, 16, 0},      {1, L"ASIOSTInt24MSB", 24, 24, 0},
    {2, L"ASIOSTInt32MSB", 32, 32, 0},      {3, L"ASIOSTFloat32MSB", 32, 32, 1},
    {4, L"ASIOSTFloat64MSB", 64, 64, 1},    {8, L"ASIOSTInt32MSB16", 32, 16, 0},
    {9, L"ASIOSTInt32MSB18", 32, 18, 0},    {10, L"ASIOSTInt32MSB20", 32, 20, 0},
    {11, L"ASIOSTInt32MSB24", 32, 24, 0},   {16, L"ASIOSTInt16LSB", 16, 16, 0},
    {17, L"ASIOSTInt24LSB", 24, 24, 0},     {18, L"ASIOSTInt32LSB", 32, 32, 0},
    {19, L"ASIOSTFloat32LSB", 32, 32, 1},   {20, L"ASIOSTFloat64LSB", 64, 64, 1},
    {24, L"ASIOSTInt32LSB16", 32, 16, 0},   {25, L"ASIOSTInt32LSB18", 32, 18, 0},
    {26, L"ASIOSTInt32LSB20", 32, 20, 0},   {27, L"ASIOSTInt32LSB24", 32, 24, 0},
    {32, L"ASIOSTDSDInt8LSB1", 8, 1, 0},    {33, L"ASIOSTDSDInt8MSB1", 8, 1, 0},
    {40, L"ASIOSTDSDInt8NER8", 8, 8, 0},
};

// Searches by value because the type numbers have gaps and cannot index the table. Null means an
// unlisted type, for which OpenAsioOutput falls back to 16-bit integer samples.
const SampleType* FindSampleType(long type) {
  for (const SampleType& t : kSampleTypes)
    if (t.type == type) return &t;
  return nullptr;
}

// Called by the driver when a half needs filling. Each channel has its own buffer, so the step
// from one sample to the next is a single container, not a whole frame: 32 bits give 4 bytes, 24
// bits give 3.
void AsioBufferSwitch(long half, AsioBool) {
  const int step = SoundOutput.Mix.containerBits / 8;
  MixPlayingSounds(Asio.Buffers[half & 1][0], Asio.Buffers[half & 1][1], step, static_cast<int>(Asio.BufferSize));
  // Tells the driver that the half is filled, so it has to come after the mixing.
  if (Asio.Driver) Asio.Driver->outputReady();
}

// Keeps the wave format and the mixer's format in step with the driver. With 4-byte frames, a
// change to 48000 Hz gives 192000 bytes per second.
void AsioSampleRateChanged(double rate) {
  Asio.Format.Format.nSamplesPerSec = static_cast<DWORD>(rate);
  Asio.Format.Format.nAvgBytesPerSec = Asio.Format.Format.nSamplesPerSec * Asio.Format.Format.nBlockAlign;
  SoundOutput.Mix.sampleRate = static_cast<int32_t>(Asio.Format.Format.nSamplesPerSec);
}

// Answering 0 to each message tells the driver that the host supports none of the optional
// requests.
long AsioMessage(long, long, void*, double*) { return 0; }

// Has static lifetime because the driver goes on using these callbacks after createBuffers has
// returned.
AsioCallbacks Callbacks = {AsioBufferSwitch, AsioSampleRateChanged, AsioMessage, nullptr};

// A registry value read as a string whatever type it was stored as (installers write driver
// paths as expandable strings too), always terminated; an empty string when it cannot be read.
bool ReadString(HKEY key, const wchar_t* name, wchar_t* out, DWORD chars) {
  // Holds back one character for the terminator: a 64-character buffer offers 126 bytes, and a
  // value filling them is terminated at index 63.
  DWORD bytes = (chars - 1) * sizeof(wchar_t);
  out[0] = 0;
  if (WinApi.RegQueryValueExWFunc(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &bytes) != ERROR_SUCCESS) {
    // A value too long for the buffer also fails and can leave undefined contents behind, so the
    // string is emptied again.
    out[0] = 0;
    return false;
  }
  out[bytes / sizeof(wchar_t) < chars ? bytes / sizeof(wchar_t) : chars - 1] = 0;
  return true;
}

bool FileExists(const wchar_t* path) {
  WIN32_FIND_DATAW found;
  HANDLE search = WinApi.FindFirstFileWFunc(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  WinApi.FindCloseFunc(search);
  return true;
}

// The driver's DLL path from its class entry, found by comparing lower-cased names.
bool FindDriverPath(int number, const wchar_t* clsid, wchar_t* path, DWORD chars) {
  HKEY classes = nullptr;
  if (WinApi.RegOpenKeyWFunc(HKEY_CLASSES_ROOT, L"clsid", &classes) != ERROR_SUCCESS) return false;
  wchar_t wanted[64];
  std::wcsncpy(wanted, clsid, 63);
  // wcsncpy adds no terminator when the source fills all 63 characters.
  wanted[63] = 0;
  WinApi.CharLowerBuffWFunc(wanted, static_cast<DWORD>(std::wcslen(wanted)));
  bool found = false;
  wchar_t name[256];
  // Both sides are lower-cased since the registry's spelling of a class ID may differ in case from
  // the driver's entry. The index runs until the enumeration fails or a path has been read.
  for (DWORD i = 0; !found && WinApi.RegEnumKeyWFunc(classes, i, name, 256) == ERROR_SUCCESS; ++i) {
    WinApi.CharLowerBuffWFunc(name, static_cast<DWORD>(std::wcslen(name)));
    if (std::wcscmp(name, wanted) != 0) continue;
    LogFormatWide(L"ASIOドライバNo.%d のCLSIDの情報を発見しました", number);
    HKEY entry = nullptr, server = nullptr;
    // Leaves the loop rather than the function, so that the classes key is still closed below.
    if (WinApi.RegOpenKeyExWFunc(classes, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) break;
    LogFormatWide(L"ASIOドライバNo.%d のCLSIDの情報階層の取得に成功しました", number);
    if (WinApi.RegOpenKeyExWFunc(entry, L"InprocServer32", 0, KEY_READ, &server) == ERROR_SUCCESS) {
      if (ReadString(server, nullptr, path, chars)) {
        LogFormatWide(L"ASIOドライバNo.%d のドライバのパスキーの取得に成功しました", number);
        LogFormatWide(L"ASIOドライバNo.%d のドライバのパスは %s です", number, path);
        found = true;
      }
      RegCloseKey(server);
    }
    RegCloseKey(entry);
  }
  RegCloseKey(classes);
  return found;
}

void ListDrivers() {
  Asio.DriverCount = 0;
  LogFormatWide(L"ASIOドライバの列挙を開始します");
  HKEY root = nullptr;
  if (WinApi.RegOpenKeyWFunc(HKEY_LOCAL_MACHINE, L"software\\asio", &root) != ERROR_SUCCESS) {
    LogFormatWide(L"ASIOドライバの列挙が完了しました");
    return;
  }
  LogFormatWide(L"ASIOドライバのレジストリ階層を取得しました");
  wchar_t name[256];
  // The index counts registry keys while DriverCount counts accepted drivers. If the second of
  // three keys is rejected, the log speaks of No.0 and No.2 but the list holds them at 0 and 1.
  for (DWORD i = 0; Asio.DriverCount < kMaxAsioDrivers && WinApi.RegEnumKeyWFunc(root, i, name, 256) == ERROR_SUCCESS;
       ++i) {
    const int number = static_cast<int>(i);
    LogFormatWide(L"ASIOドライバNo.%d のドライバキー名は %s です", number, name);
    HKEY driver = nullptr;
    if (WinApi.RegOpenKeyExWFunc(root, name, 0, KEY_READ, &driver) != ERROR_SUCCESS) continue;
    LogFormatWide(L"ASIOドライバNo.%d のドライバキー階層の取得に成功しました", number);
    wchar_t clsid[64], path[MAX_PATH];
    if (ReadString(driver, L"clsid", clsid, 64)) {
      LogFormatWide(L"ASIOドライバNo.%d のCLSIDは %s です", number, clsid);
      if (FindDriverPath(number, clsid, path, MAX_PATH)) {
        if (!FileExists(path)) {
          LogFormatWide(L"ASIOドライバNo.%d のドライバDllの存在が確認できませんでした", number);
        } else {
          LogFormatWide(L"ASIOドライバNo.%d のドライバDllの存在が確認できました", number);
          AsioDriverEntry& entry = Asio.Drivers[Asio.DriverCount];
          // The entry is filled in place and counted only if the class ID parses; otherwise the
          // next driver reuses the slot. A missing description just leaves an empty string.
          if (SUCCEEDED(WinApi.CLSIDFromStringFunc(clsid, &entry.Clsid))) {
            ReadString(driver, L"description", entry.Description, 256);
            ++Asio.DriverCount;
            LogFormatWide(L"ASIOドライバNo.%d のドライバをリストに追加しました", number);
          }
        }
      }
    }
    RegCloseKey(driver);
  }
  RegCloseKey(root);
  LogFormatWide(L"ASIOドライバの列挙が完了しました");
}

// Releases the driver, if one was loaded, before reporting the failure. Buffers are not disposed
// here, so callers that have created them must do that first.
int GiveUpAsio(const wchar_t* message) {
  if (Asio.Driver) Asio.Driver->Release();
  Asio.Driver = nullptr;
  return GiveUpMixedOutput(message, &SoundOutput.UseAsio, 0);
}

}  // namespace

int OpenAsioOutput() {
  SoundOutput.SoftwareMixing = 1;
  LogFormatWide(L"ASIO の初期化を行います\n");
  if (!WinApi.RegOpenKeyWFunc || !WinApi.RegEnumKeyWFunc || !WinApi.RegOpenKeyExWFunc || !WinApi.RegQueryValueExWFunc ||
      !WinApi.CharLowerBuffWFunc || !WinApi.FindFirstFileWFunc || !WinApi.FindCloseFunc || !WinApi.CLSIDFromStringFunc) {
    LogIndentIn();
    return GiveUpAsio(L"ASIO の使用に必要な API が使用できませんでした\n");
  }
  LogIndentIn();
  ListDrivers();
  if (Asio.DriverCount == 0) return GiveUpAsio(L"ASIOドライバがみつかりませんでした\n");
  // Brings the choice into the list, which is known not to be empty here: with 3 drivers, -1
  // becomes 0 and 5 becomes 2.
  if (Asio.Chosen < 0) Asio.Chosen = 0;
  if (Asio.Chosen >= Asio.DriverCount) Asio.Chosen = Asio.DriverCount - 1;
  LogFormatWide(L"ASIOドライバをロードします");
  const CLSID& clsid = Asio.Drivers[Asio.Chosen].Clsid;
  void* object = nullptr;
  // By ASIO convention a driver's class ID also serves as its interface ID, hence clsid is passed
  // twice.
  if (!WinApi.CoCreateInstanceFunc || FAILED(WinApi.CoCreateInstanceFunc(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, &object)) ||
      !object)
    return GiveUpAsio(L"ASIOドライバのロードに失敗しました\n");
  Asio.Driver = static_cast<IAsio*>(object);
  LogFormatWide(L"ASIOドライバをロードに成功しました");
  LogFormatWide(L"ASIOを初期化します");
  if (!Asio.Driver->init(WindowState.mainWindow)) return GiveUpAsio(L"ASIOの初期化に失敗しました\n");
  LogFormatWide(L"ASIOを初期化に成功しました");
  LogFormatWide(L"ASIOのバッファサイズを取得します");
  long minimum = 0, maximum = 0, preferred = 0, granularity = 0;
  if (!AsioSucceeded(Asio.Driver->getBufferSize(&minimum, &maximum, &preferred, &granularity)))
    return GiveUpAsio(L"ASIOの作成可能なバッファサイズの取得に失敗しました\n");
  LogFormatWide(L"ASIOのバッファサイズの取得に成功しました");
  LogFormatWide(L"\t最小バッファサイズ   : %d", static_cast<int>(minimum));
  LogFormatWide(L"\t最大バッファサイズ   : %d", static_cast<int>(maximum));
  LogFormatWide(L"\t優先バッファサイズ   : %d", static_cast<int>(preferred));
  LogFormatWide(L"\tバッファサイズの粒度 : %d", static_cast<int>(granularity));
  Asio.BufferSize = preferred;
  LogFormatWide(L"\t使用するバッファサイズ : %d", static_cast<int>(Asio.BufferSize));
  LogFormatWide(L"ASIOのチャンネル情報を取得します");
  // Only output channel 0 is queried; its sample type is then used for both channels.
  AsioChannelInfo channel{};
  channel.channel = 0;
  channel.isInput = 0;
  if (!AsioSucceeded(Asio.Driver->getChannelInfo(&channel))) return GiveUpAsio(L"ASIOのチャンネル情報の取得に失敗しました\n");
  LogFormatWide(L"ASIOのチャンネル情報の取得に成功しました");
  const SampleType* type = FindSampleType(channel.type);
  LogFormatWide(L"\tフォーマットタイプ : %s", type ? type->name : L"");
  LogFormatWide(L"ASIOのサンプルレートを %dHz に設定します", 44100);
  // A refused rate is only logged, because the rate read back below is the one that the formats
  // are built from.
  LogFormatWide(AsioSucceeded(Asio.Driver->setSampleRate(44100.0)) ? L"ASIOのサンプルレートの設定に成功しました"
                                                                     : L"ASIOのサンプルレートの設定に失敗しました");
  LogFormatWide(L"ASIOのサンプルレートを取得します");
  double rate = 0;
  if (!AsioSucceeded(Asio.Driver->getSampleRate(&rate))) return GiveUpAsio(L"ASIOのサンプルレートの取得に失敗しました\n");
  LogFormatWide(L"ASIOのサンプルレートの取得に成功しました");
  LogFormatWide(L"\tサンプルレート : %.3f", rate);
  const int containerBits = type ? type->containerBits : 16, validBits = type ? type->validBits : 16;
  const int isFloat = type ? type->isFloat : 0;
  WAVEFORMATEXTENSIBLE& f = Asio.Format;
  f = WAVEFORMATEXTENSIBLE{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = 2;
  f.Format.wBitsPerSample = static_cast<WORD>(containerBits);
  // Bytes for one sample of both channels: a 32-bit container gives 32 * 2 / 8 = 8, which at 44100
  // Hz makes 352800 bytes per second.
  f.Format.nBlockAlign = static_cast<WORD>(containerBits * 2 / 8);
  f.Format.nSamplesPerSec = static_cast<DWORD>(rate);
  f.Format.nAvgBytesPerSec = f.Format.nSamplesPerSec * f.Format.nBlockAlign;
  // The size of the extensible fields after the basic header: 2 bytes of valid bits, 4 of channel
  // mask and 16 of subtype.
  f.Format.cbSize = 22;
  f.Samples.wValidBitsPerSample = static_cast<WORD>(validBits);
  f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  f.SubFormat = isFloat ? kAsioSubtypeFloat : kAsioSubtypePcm;
  SoundOutput.Mix = MixFormat{2, static_cast<int32_t>(rate), f.Format.nBlockAlign, containerBits, validBits, isFloat};
  LogFormatWide(L"ASIOのバッファを作成します");
  // Asks for output channels 0 and 1; the driver fills in the two half-buffer pointers of each.
  AsioBufferInfo infos[2] = {{0, 0, {nullptr, nullptr}}, {0, 1, {nullptr, nullptr}}};
  if (!AsioSucceeded(Asio.Driver->createBuffers(infos, 2, Asio.BufferSize, &Callbacks)))
    return GiveUpAsio(L"ASIOのバッファー作成に失敗しました\n");
  LogFormatWide(L"ASIOのバッファの作成に成功しました");
  // Turns the driver's channel-then-half order into half-then-channel, so that AsioBufferSwitch
  // can pick both channels by the half it is given.
  for (int half = 0; half < 2; ++half) {
    Asio.Buffers[half][0] = infos[0].buffers[half];
    Asio.Buffers[half][1] = infos[1].buffers[half];
  }
  if (SetupMixBuffer(isFloat, static_cast<int>(Asio.BufferSize)) < 0) {
    Asio.Driver->disposeBuffers();
    return GiveUpAsio(L"自前ミキシング作業用バッファの確保に失敗しました\n");
  }
  // A non-null marker, not the address of an object; it is cleared again if the start fails.
  SoundOutput.Device = reinterpret_cast<void*>(1);
  LogFormatWide(L"ASIOのサウンドの再生を開始します");
  // Starting comes last because the driver may call AsioBufferSwitch from here on, which needs the
  // mix format, the buffer pointers and the mixing buffer in place.
  if (!AsioSucceeded(Asio.Driver->start())) {
    Asio.Driver->disposeBuffers();
    SoundOutput.Device = nullptr;
    return GiveUpAsio(L"ASIOのサウンドの再生の開始に失敗しました\n");
  }
  LogIndentOut();
  LogFormatWide(L"ASIO の初期化に成功しました\n");
  return 0;
}

// Stops the driver before its buffers go, so that no switch writes into freed memory, and releases
// it last. With no driver loaded, a call does nothing.
int CloseAsioOutput() {
  if (Asio.Driver) {
    Asio.Driver->stop();
    Asio.Driver->disposeBuffers();
    Asio.Driver->Release();
  }
  Asio.Driver = nullptr;
  return 0;
}

}  // namespace VaDed
