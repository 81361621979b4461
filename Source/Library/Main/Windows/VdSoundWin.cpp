// The sound output: WASAPI in shared mode fed by the software mixer from its own thread, or
// DirectSound with one platform buffer per sound when WASAPI cannot be opened; the stream-service
// thread; and the DirectSound bodies of the play buffers.
#include "VdWinAPI.h"
// The platform headers after the table's, which brings in the multimedia types they build on.
#include <mmreg.h>
#include <dsound.h>
#include <initguid.h>
#include <audioclient.h>
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>

#include <cstring>
#include <new>

#include "VdBase.h"
#include "VdLog.h"
#include "VdSoftSound.h"
#include "VdSound.h"
#include "VdSoundOutWin.h"
#include "VdSoundStream.h"
#include "VdSoundXAudio2Win.h"
#include "VdSystemWin.h"
#include "VdWindow.h"
#include "VdComRelease.h"

namespace VaDed {

// Device is the mark of an open output. It holds the DirectSound object or XAudio2 engine, or the
// value 1 for WASAPI and waveOut, so generic code may test it for null but not use it as an
// object.
SoundOutputState SoundOutput;

int GiveUpMixedOutput(const wchar_t* message, int32_t* attemptSwitch, int32_t value);

namespace {

// The platform's published identifiers, spelled out so no import library is needed.
constexpr GUID kClsidDirectSound = {0x47d4d946, 0x62e8, 0x11cf, {0x93, 0xbc, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID kIidDirectSound = {0x279afa83, 0x4981, 0x11ce, {0xa5, 0x21, 0x00, 0x20, 0xaf, 0x0b, 0xe5, 0x60}};
constexpr GUID kSoundSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kSoundSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

using D_IUnknown = IUnknown;
using D_IMMNotificationClient = IMMNotificationClient;
class D_CMMNotificationClient;

// Unlike the waveOut and XAudio2 states, this one is not cleared as a whole at opening, because
// Exclusive and the requested period and rate are read by the opening and must survive until then.
struct WasapiState {
  IMMDeviceEnumerator* Enumerator;
  D_CMMNotificationClient* NotificationClient;
  IMMDevice* Endpoint;
  IAudioClient* AudioClient;
  IAudioClock* Clock;
  IAudioRenderClient* RenderClient;
  HANDLE FeedThread;
  // The feed loops run while this is set. CloseWasapiOutput clears it and then waits for the
  // thread.
  volatile LONG FeedRunning;
  // In units of 100 ns, like the two periods below: 100000 is 10 ms.
  int64_t Period;
  int64_t DefaultPeriod;
  int64_t MinimumPeriod;
  UINT32 BufferFrames;
  HANDLE Event;  // exclusive mode: the device asks for its next buffer through it
  int32_t Exclusive;
  volatile LONG DeviceChanged;
  int32_t UseRequestedPeriod;
  int32_t RequestedPeriod;  // 100-ns units
  int32_t RequestedRate;
  WAVEFORMATEXTENSIBLE WasapiFormat;
};

WasapiState Wasapi;

// Set in both the plain DirectSound mode and the DirectMusic mode, where the performance made the
// object; null for the other outputs.
IDirectSound* DirectSound = nullptr;
// These three are other names for the members of SoundOutput, so a change through either name is
// seen through both.
IDirectSoundBuffer*& PrimaryBuffer = SoundOutput.PrimaryBuffer;
IDirectSoundBuffer*& SilentBuffer = SoundOutput.SilentBuffer;
HANDLE& StreamThread = SoundOutput.StreamThread;

// Endpoint notifications arrive on a platform thread; they only raise the flag that the
// per-frame service reads.
class D_CMMNotificationClient final : public D_IMMNotificationClient {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(D_IUnknown) || iid == __uuidof(D_IMMNotificationClient)) {
      AddRef();
      *out = static_cast<D_IMMNotificationClient*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&count_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&count_);
    // The object lives on the heap and ends with its last reference, so it must be made with new
    // and not deleted directly.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override {
    // Matches the flow and role that OpenWasapiOutput asks for. A change of another role's default
    // device would not affect the open endpoint and must not cause a reopen.
    if (flow == eRender && role == eConsole) InterlockedExchange(&Wasapi.DeviceChanged, 1);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

 private:
  // Starts at 1 for the reference in Wasapi.NotificationClient, which ReleaseWasapiObjects gives
  // back.
  LONG count_ = 1;
};

// The feed thread must have ended or never started, since it uses these objects without a lock.
// Failures at many stages of opening come here, so some of the objects may not exist yet.
void ReleaseWasapiObjects() {
  if (Wasapi.Event) WinApi.CloseHandleFunc(Wasapi.Event);
  Wasapi.Event = nullptr;
  ReleaseCom(Wasapi.RenderClient);
  ReleaseCom(Wasapi.Clock);
  ReleaseCom(Wasapi.AudioClient);
  ReleaseCom(Wasapi.Endpoint);
  // Unregistering needs the enumerator and must precede the release of the client, or the platform
  // could call an object that is gone.
  if (Wasapi.Enumerator && Wasapi.NotificationClient) Wasapi.Enumerator->UnregisterEndpointNotificationCallback(Wasapi.NotificationClient);
  ReleaseCom(Wasapi.Enumerator);
  if (Wasapi.NotificationClient) Wasapi.NotificationClient->Release();
  Wasapi.NotificationClient = nullptr;
}

// Exclusive mode: the device signals the event each time it wants its whole buffer again.
void FeedExclusive(int sampleBytes) {
  while (Wasapi.FeedRunning) {
    // The timeout of two seconds lets the loop look at FeedRunning again if the device stops
    // signalling; without it a close would wait for the thread without end.
    if (WinApi.WaitForSingleObjectFunc(Wasapi.Event, 2000) != WAIT_OBJECT_0) continue;
    UINT32 frames = 0;
    if (FAILED(Wasapi.AudioClient->GetBufferSize(&frames)) || frames == 0) continue;
    BYTE* data = nullptr;
    if (FAILED(Wasapi.RenderClient->GetBuffer(frames, &data))) continue;
    // The right channel starts one container after the left: 2 bytes on for 16-bit samples, 3 for
    // packed 24-bit, 4 for 32-bit.
    MixPlayingSounds(data, data + sampleBytes, SoundOutput.Mix.blockAlign, static_cast<int>(frames));
    Wasapi.RenderClient->ReleaseBuffer(frames, 0);
  }
}

DWORD WINAPI WasapiFeedThread(void*) {
  if (WinApi.CoInitializeExFunc) WinApi.CoInitializeExFunc(nullptr, COINIT_MULTITHREADED);
  // Half a period in milliseconds: 100000 units of 100 ns, or 10 ms, give a sleep of 5 ms, so the
  // buffer is topped up about twice per period. Periods under 2 ms would give 0 and are raised to
  // 1.
  DWORD sleepMs = static_cast<DWORD>(Wasapi.Period / 20000);
  if (sleepMs < 1) sleepMs = 1;
  const int sampleBytes = SoundOutput.Mix.containerBits / 8;
  // Exclusive mode waits on the device's event; shared mode polls on the sleep interval below.
  if (Wasapi.Exclusive) {
    FeedExclusive(sampleBytes);
    if (WinApi.CoUninitializeFunc) WinApi.CoUninitializeFunc();
    return 0;
  }
  while (Wasapi.FeedRunning) {
    WinApi.SleepFunc(sleepMs);
    UINT32 queued = 0;
    // If the device goes away these calls fail, and the thread idles through its sleeps until
    // CloseWasapiOutput stops it.
    if (FAILED(Wasapi.AudioClient->GetCurrentPadding(&queued))) continue;
    // Just the free part is mixed: with a buffer of 480 frames and 200 still queued, 280 are
    // filled.
    const UINT32 n = Wasapi.BufferFrames - queued;
    if (n == 0) continue;
    BYTE* data = nullptr;
    if (FAILED(Wasapi.RenderClient->GetBuffer(n, &data))) continue;
    MixPlayingSounds(data, data + sampleBytes, SoundOutput.Mix.blockAlign, static_cast<int>(n));
    Wasapi.RenderClient->ReleaseBuffer(n, 0);
  }
  if (WinApi.CoUninitializeFunc) WinApi.CoUninitializeFunc();
  return 0;
}

// This switch works the other way round from UseWaveOut or UseXAudio2: setting it to 1 is what
// makes the output order go past WASAPI.
int GiveUpWasapi(const wchar_t* message) {
  ReleaseWasapiObjects();
  return GiveUpMixedOutput(message, &SoundOutput.WasapiUnusable, 1);
}

// An exclusive attempt that failed: the next pass of the output order tries shared mode.
int FallBackToShared(const wchar_t* message) {
  ReleaseWasapiObjects();
  LogIndentOut();
  if (message) LogFormatWide(L"%s", message);
  LogFormatWide(L"排他モードでの初期化に失敗したので共有モードでの初期化を試行します\n");
  Wasapi.Exclusive = 0;
  return -1;
}

// The exclusive formats tried when the device refuses the first: every rate with every sample
// form (container bits, valid bits, float), in this order.
constexpr int kExclusiveRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
struct SampleForm {
  WORD container, valid;
  bool isFloat;
};
constexpr SampleForm kExclusiveForms[] = {{16, 16, false}, {24, 24, false}, {32, 24, false}, {32, 32, false}, {32, 32, true}};
// Must stay the product of the two table lengths, six rates and five forms, because the index is
// split by 5.
constexpr int kExclusiveFormatCount = 6 * 5;

// Writes straight into Wasapi.WasapiFormat, so after a search the last format tried is the one in
// force. TakeMixFormat has to run afterwards to tell the mixer.
void MakeExclusiveFormat(int rate, const SampleForm& form) {
  WAVEFORMATEXTENSIBLE& f = Wasapi.WasapiFormat;
  std::memset(&f, 0, sizeof f);
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = 2;
  f.Format.nSamplesPerSec = static_cast<DWORD>(rate);
  f.Format.wBitsPerSample = form.container;
  // Frame size comes from the container, not the valid bits: 24 valid bits in a 32-bit container
  // take 8 bytes per stereo frame, packed 24-bit takes 6.
  f.Format.nBlockAlign = static_cast<WORD>(2 * form.container / 8);
  f.Format.nAvgBytesPerSec = f.Format.nSamplesPerSec * f.Format.nBlockAlign;
  f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  f.Samples.wValidBitsPerSample = form.valid;
  f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  f.SubFormat = form.isFloat ? kSoundSubtypeFloat : kSoundSubtypePcm;
}

void MakeExclusiveFormat(int index) {
  // The sample form changes fastest: index 7 is rate 1 and form 2, which is 48000 Hz with 24 valid
  // bits in 32.
  MakeExclusiveFormat(kExclusiveRates[index / 5], kExclusiveForms[index % 5]);
}

// Carries the device format over to the mixer's own description. The mixer and the log read that
// one, so this must run again whenever WasapiFormat changes.
void TakeMixFormat() {
  const WAVEFORMATEXTENSIBLE& w = Wasapi.WasapiFormat;
  MixFormat& f = SoundOutput.Mix;
  f.channels = w.Format.nChannels;
  f.sampleRate = static_cast<int32_t>(w.Format.nSamplesPerSec);
  f.blockAlign = w.Format.nBlockAlign;
  f.containerBits = w.Format.wBitsPerSample;
  // The extensible tag does not say whether samples are float, so the subtype is asked; a plain
  // format tells it by the tag and has no separate count of valid bits.
  if (w.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    f.validBits = w.Samples.wValidBitsPerSample;
    f.isFloat = IsEqualGUID(w.SubFormat, kSoundSubtypeFloat) ? 1 : 0;
  } else {
    f.validBits = w.Format.wBitsPerSample;
    f.isFloat = w.Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? 1 : 0;
  }
}

// An audio client cannot be relied on after a failed Initialize, so it is released and a fresh one
// is activated from the same endpoint.
bool Reactivate() {
  ReleaseCom(Wasapi.AudioClient);
  return SUCCEEDED(Wasapi.Endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                             reinterpret_cast<void**>(&Wasapi.AudioClient)));
}

HRESULT InitializeExclusive() {
  // In exclusive mode with event callbacks WASAPI requires the buffer duration and the period to
  // be equal, hence Wasapi.Period twice.
  return Wasapi.AudioClient->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, Wasapi.Period,
                                        Wasapi.Period, reinterpret_cast<WAVEFORMATEX*>(&Wasapi.WasapiFormat), nullptr);
}

// An exclusive initialisation; a device that wants its buffer aligned gets the period of the
// buffer it offers, and one more try. 1 when the client could not be activated again.
HRESULT InitializeAligned(bool* lostClient) {
  HRESULT result = InitializeExclusive();
  if (result != AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED) return result;
  LogFormatWide(L"オーディオクライアントの初期化が AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED エラーで失敗しました、遅延時間を調整します");
  // After this particular error the client reports the next aligned buffer size, so it must be
  // asked before Reactivate drops the client.
  Wasapi.AudioClient->GetBufferSize(&Wasapi.BufferFrames);
  LogFormatWide(L"オーディオクライアントのバッファサンプル数 : %d sample", static_cast<int>(Wasapi.BufferFrames));
  // Turns frames back into 100-ns units: 448 frames at 44100 Hz come to about 101587, or 10.16 ms.
  Wasapi.Period = MulDivU64(10000000, Wasapi.BufferFrames, Wasapi.WasapiFormat.Format.nSamplesPerSec);
  LogFormatWide(L"調整後の遅延時間   : %.1f μs ( %.3f ms )", Wasapi.Period / 10.0, Wasapi.Period / 10000.0);
  if (!Reactivate()) {
    *lostClient = true;
    return result;
  }
  return InitializeExclusive();
}

// Exclusive initialisation through the format table: on a failure other than a lost client, each
// next format is tried on a client activated again. -1 after a fall back (already logged).
int InitializeExclusiveOutput(bool* formatChanged) {
  bool lostClient = false;
  // The first try uses the format that ChooseExclusiveFormat settled on; the table is gone through
  // if that fails, since a format reported as supported can still fail to initialise.
  HRESULT result = InitializeAligned(&lostClient);
  for (int index = 0; FAILED(result) && !lostClient && index < kExclusiveFormatCount; ++index) {
    if (!Reactivate()) {
      lostClient = true;
      break;
    }
    *formatChanged = true;
    MakeExclusiveFormat(index);
    result = InitializeAligned(&lostClient);
  }
  // Tested before the result, because a lost client leaves no object to go on with, whatever the
  // last error code was.
  if (lostClient) return FallBackToShared(L"オーディオクライアントの再取得に失敗しました\n");
  if (FAILED(result)) {
    ReleaseWasapiObjects();
    LogIndentOut();
    LogFormatWide(L"オーディオクライアントの初期化に失敗しました　エラーコード：%08x", static_cast<unsigned>(result));
    LogFormatWide(L"排他モードでの初期化に失敗したので共有モードでの初期化を試行します\n");
    Wasapi.Exclusive = 0;
    return -1;
  }
  // The loop may have ended on another format than the one the mixer was told about before.
  TakeMixFormat();
  return 0;
}

// The first exclusive format the device takes: 44100 Hz 16-bit stereo (or the asked-for rate),
// else the table. -1 after a fall back (already logged).
int ChooseExclusiveFormat(bool* formatChanged) {
  // One switch covers both requested values: without it the requested rate is ignored along with
  // the requested period.
  const int rate = Wasapi.UseRequestedPeriod ? Wasapi.RequestedRate : 44100;
  MakeExclusiveFormat(rate, kExclusiveForms[0]);
  auto supported = [] {
    // Compares with S_OK because S_FALSE, which also counts as success, does not mean that the
    // format itself is accepted.
    return Wasapi.AudioClient->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE,
                                                 reinterpret_cast<WAVEFORMATEX*>(&Wasapi.WasapiFormat),
                                                 nullptr) == S_OK;
  };
  if (!supported()) {
    LogFormatWide(L"デバイスが指定のフォーマットに非対応だったため他のフォーマットでの初期化を試みます");
    bool found = false;
    for (int index = 0; index < kExclusiveFormatCount && !found; ++index) {
      MakeExclusiveFormat(index);
      found = supported();
    }
    if (!found) {
      ReleaseWasapiObjects();
      LogFormatWide(L"WASAPI の排他モードがサポートするフォーマットが見つかりませんでした\n");
      LogFormatWide(L"排他モードの初期化に失敗したので共有モードの初期化を試行します\n");
      Wasapi.Exclusive = 0;
      return -1;
    }
    *formatChanged = true;
  }
  TakeMixFormat();
  return 0;
}

int OpenDirectSound() {
  LogFormatWide(L"DirectSound の初期化を行います\n");
  LogFormatWide(L"DirectSound インターフェースの取得を行います....  ");
  void* object = nullptr;
  if (!WinApi.CoCreateInstanceFunc ||
      FAILED(WinApi.CoCreateInstanceFunc(kClsidDirectSound, nullptr, CLSCTX_ALL, kIidDirectSound, &object)) || !object) {
    SoundOutput.Device = nullptr;
    LogFormatWide(L"DirectSoundインターフェースの取得に失敗しました\n");
    return -1;
  }
  DirectSound = static_cast<IDirectSound*>(object);
  LogFormatWide(L"成功\n");
  LogFormatWide(L"引き続きインターフェースの初期化処理...  ");
  const HRESULT initialised = DirectSound->Initialize(nullptr);
  if (FAILED(initialised)) {
    LogFormatWide(L"初期化に失敗しました\n");
    LogFormatWide(L"エラーコード %x", static_cast<unsigned>(initialised));
    ReleaseCom(DirectSound);
    return -1;
  }
  LogFormatWide(L"成功\n");
  // Priority level is needed for the SetFormat call on the primary buffer below. The desktop
  // window stands in for a window of the program.
  if (FAILED(DirectSound->SetCooperativeLevel(WinApi.GetDesktopWindowFunc(), DSSCL_PRIORITY))) {
    LogFormatWide(L"DirectSoundの協調レベルの設定に失敗しました\n");
    ReleaseCom(DirectSound);
    return -1;
  }
  DSBUFFERDESC primary{};
  primary.dwSize = sizeof primary;
  // A primary buffer must be described without size or format, so its format is set in a separate
  // call afterwards.
  primary.dwFlags = DSBCAPS_PRIMARYBUFFER | (SoundOutput.LocSoftwareBuffers ? DSBCAPS_LOCSOFTWARE : 0);
  if (FAILED(DirectSound->CreateSoundBuffer(&primary, &PrimaryBuffer, nullptr))) {
    LogFormatWide(L"DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
    ReleaseCom(DirectSound);
    return -1;
  }
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  DirectSound->GetCaps(&caps);
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = (caps.dwFlags & DSCAPS_PRIMARYSTEREO) ? 2 : 1;
  format.wBitsPerSample = (caps.dwFlags & DSCAPS_PRIMARY16BIT) ? 16 : 8;
  // The lower of the device's maximum and 44100: a 48000 Hz device gets 44100, a 22050 Hz device
  // keeps 22050.
  format.nSamplesPerSec = caps.dwMaxSecondarySampleRate < 44100 ? caps.dwMaxSecondarySampleRate : 44100;
  format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  // A refused format is logged and the opening goes on, with the primary buffer in the format it
  // had.
  if (FAILED(PrimaryBuffer->SetFormat(&format)))
    LogFormatWide(L"DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
  SoundOutput.Device = DirectSound;
  return 0;
}

// The flags of a secondary buffer: with every control first, then with pan and volume only; held
// static, or located in software when the switch asks for it.
DWORD BufferFlags(bool allControls) {
  const DWORD place = SoundOutput.LocSoftwareBuffers ? DSBCAPS_LOCSOFTWARE : DSBCAPS_STATIC;
  const DWORD controls = allControls ? DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLFREQUENCY |
                                           DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME
                                     : DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  return controls | place;
}

// Plays zeroed samples in a loop until CloseSoundOutput stops them. A failure here is logged and
// does not fail the output, so SilentBuffer may be null afterwards.
void CreateSilentBuffer() {
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = BufferFlags(true);
  // 9000 samples of 16-bit mono at 22050 Hz are 18000 bytes, about 0.41 s per loop.
  desc.dwBufferBytes = 2 * 9000;
  desc.lpwfxFormat = &format;
  if (FAILED(DirectSound->CreateSoundBuffer(&desc, &SilentBuffer, nullptr))) {
    // A device that refuses the full set of controls gets a second try with pan and volume alone.
    desc.dwFlags = DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC;
    if (FAILED(DirectSound->CreateSoundBuffer(&desc, &SilentBuffer, nullptr))) {
      SilentBuffer = nullptr;
      LogFormatWide(L"無音バッファの作成に失敗しました");
      return;
    }
  }
  void *first = nullptr, *second = nullptr;
  DWORD firstSize = 0, secondSize = 0;
  // Lock can hand back the range in two parts when it wraps round the end, so both are cleared and
  // both go back to Unlock.
  if (FAILED(SilentBuffer->Lock(0, desc.dwBufferBytes, &first, &firstSize, &second, &secondSize, 0))) {
    LogFormatWide(L"無音バッファのロックに失敗しました");
    ReleaseCom(SilentBuffer);
    return;
  }
  if (first) std::memset(first, 0, firstSize);
  if (second) std::memset(second, 0, secondSize);
  SilentBuffer->Unlock(first, firstSize, second, secondSize);
  SilentBuffer->Play(0, 0, DSBPLAY_LOOPING);
}

BOOL CALLBACK LogDirectSoundDevice(LPGUID, LPCWSTR description, LPCWSTR module, LPVOID) {
  // The strings go to %s, so null pointers are replaced with empty text.
  LogFormatWide(L"Module Name : %15s   Description : %s ", module ? module : L"", description ? description : L"");
  // TRUE asks for the next device; FALSE would end the enumeration.
  return TRUE;
}

void LogDirectSoundDevice() {
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  DirectSound->GetCaps(&caps);
  LogIndentIn();
  LogFormatWide(L"DirectSound デバイスを列挙します\n");
  LogIndentIn();
  HMODULE library = LoadSystemLibrary(L"DSound.DLL");
  if (!library) {
    LogFormatWide(L"DSOUND.DLL のロードに失敗しました\n");
  } else {
    using Enumerate = HRESULT(WINAPI*)(LPDSENUMCALLBACKW, LPVOID);
    // The enumerator is looked up at run time, so a missing library or export costs a log line and
    // not the opening.
    auto enumerate = reinterpret_cast<Enumerate>(reinterpret_cast<void*>(GetProcAddress(library, "DirectSoundEnumerateW")));
    if (!enumerate) LogFormatWide(L"DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
    else enumerate(LogDirectSoundDevice, nullptr);
  }
  LogIndentOut();
  auto ok = [&](DWORD bit) { return (caps.dwFlags & bit) ? L"OK" : L"NO"; };
  LogFormatWide(L"最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ", caps.dwMaxSecondarySampleRate / 1000.0,
                caps.dwMinSecondarySampleRate / 1000.0);
  LogFormatWide(L"総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n", caps.dwTotalHwMemBytes / 1024.0,
                caps.dwFreeHwMemBytes / 1024.0);
  LogFormatWide(L"利用可能サンプリング精度\n");
  LogFormatWide(L"  Primary    16bit = %s  8bit = %s ", ok(DSCAPS_PRIMARY16BIT), ok(DSCAPS_PRIMARY8BIT));
  LogFormatWide(L"  Secondary  16bit = %s  8bit = %s \n", ok(DSCAPS_SECONDARY16BIT), ok(DSCAPS_SECONDARY8BIT));
  LogFormatWide(L"利用可能チャンネル\n");
  LogFormatWide(L"  Primary    MONO = %s   STEREO = %s ", ok(DSCAPS_PRIMARYMONO), ok(DSCAPS_PRIMARYSTEREO));
  LogFormatWide(L"  Secondary  MONO = %s   STEREO = %s \n", ok(DSCAPS_SECONDARYMONO), ok(DSCAPS_SECONDARYSTEREO));
  LogIndentOut();
  // The library must stay loaded until the enumeration and its callbacks are over.
  if (library) FreeLibrary(library);
}

DWORD WINAPI SoundStreamServiceThread(void*) {
  EnsureWinApiBound();
  // StreamThreadState is a small handshake: 0 while running, 1 when StopSoundStreamThread asks for
  // the end, 2 when this loop has left.
  while (SoundOutput.StreamThreadState != 1 && SoundModule.Initialised) {
    {
      // Held for the three table passes and dropped at the end of the inner block, so other
      // threads can reach the table during the sleep.
      SoundTableLock lock;
      ServiceStreamSounds();
      ProcessCyclingSoundBuffers();
      PrunePlayingSoundList();
    }
    // The SoftSound players take their own table's lock, never together with the sound table's.
    ServiceSoftSoundPlayers();
    WinApi.SleepFunc(10);
  }
  InterlockedExchange(reinterpret_cast<volatile LONG*>(&SoundOutput.StreamThreadState), 2);
  return 0;
}

// Voice is a DirectSound buffer just while DirectSound is the output. With XAudio2 the same field
// belongs to the XAudio2 bodies, so callers test XAudio2Open before using this.
IDirectSoundBuffer* DsBuffer(SoundBufferRecord* r) { return static_cast<IDirectSoundBuffer*>(r->Voice); }

}  // namespace

int OpenWasapiOutput();
int CloseWasapiOutput();

int GiveUpMixedOutput(const wchar_t* message, int32_t* attemptSwitch, int32_t value) {
  // Closes the indent that the failed attempt opened, so callers must have called LogIndentIn
  // first.
  LogIndentOut();
  LogFormatWide(L"%s", message);
  *attemptSwitch = value;
  SoundOutput.SoftwareMixing = 0;
  return -1;
}

void LogMixFormat() {
  const MixFormat& f = SoundOutput.Mix;
  LogFormatWide(L"チャンネル数  　   : %d ch", f.channels);
  LogFormatWide(L"量子化ビット深度   : %d bit", f.containerBits);
  LogFormatWide(L"有効ビット深度　   : %d bit", f.validBits);
  LogFormatWide(L"サンプリングレート : %d Hz", f.sampleRate);
  LogFormatWide(f.isFloat ? L"データ形式         : 浮動小数点型" : L"データ形式         : 整数型");
}


int IsSoundOutputOpen() { return SoundOutput.Device != nullptr; }
// Also true in the DirectMusic mode, whose performance supplies the DirectSound object.
int IsDirectSoundOutput() { return DirectSound != nullptr; }

int OpenSoundOutput() {
  EnsureWinApiBound();
  // Refuses a second opening, which would overwrite the objects of the first without releasing
  // them.
  if (SoundOutput.Device) return -1;
  // The first output that opens is kept; a failed attempt clears its own switch.
  for (;;) {
    // The order is DirectMusic, ASIO, waveOut, WASAPI, XAudio2, then DirectSound. WASAPI can take
    // two passes, an exclusive one and then a shared one.
    if (SoundOutput.MidiMode == 1 || SoundOutput.MidiMode == 2) {
      IDirectSound* made = nullptr;
      const int result = OpenDirectMusicOutput(&made);
      if (result > 0) continue;
      if (result < 0) {
        // A hard failure can leave the loader and the performance behind, and it ends the whole
        // opening instead of moving on to the next output.
        CloseDirectMusic();
        return -1;
      }
      // The performance made the DirectSound object; no silent buffer is needed beside it.
      DirectSound = made;
      SoundOutput.Device = DirectSound;
      LogDirectSoundDevice();
      ResetX3DListener();
      return 0;
    }
    if (SoundOutput.UseAsio) {
      if (OpenAsioOutput() == 0) {
        ResetX3DListener();
        return 0;
      }
      continue;
    }
    if (SoundOutput.UseWaveOut) {
      if (OpenWaveOutOutput() == 0) {
        ResetX3DListener();
        return 0;
      }
      continue;
    }
    if (!SoundOutput.WasapiUnusable) {
      if (OpenWasapiOutput() == 0) {
        // Set here and not inside OpenWasapiOutput, so when HandleAudioDeviceChange reopens WASAPI
        // the output counts as open throughout.
        SoundOutput.Device = reinterpret_cast<void*>(1);
        ResetX3DListener();
        return 0;
      }
      continue;
    }
    if (SoundOutput.UseXAudio2) {
      if (OpenXAudio2Output() == 0) {
        // Must follow the opening, which supplies the voice or engine whose speaker layout it
        // reads.
        InitX3DAudio();
        ResetX3DListener();
        return 0;
      }
      continue;
    }
    break;
  }
  if (OpenDirectSound() < 0) return -1;
  CreateSilentBuffer();
  LogDirectSoundDevice();
  ResetX3DListener();
  return 0;
}

int OpenWasapiOutput() {
  EnsureWinApiBound();
  // Remembered in a local, because the fallback functions clear Wasapi.Exclusive while this
  // attempt is still being wound up.
  const bool exclusive = Wasapi.Exclusive != 0;
  SoundOutput.SoftwareMixing = 1;
  LogFormatWide(L"WASAPI の初期化を行います\n");
  LogIndentIn();
  void* object = nullptr;
  if (!WinApi.CoCreateInstanceFunc ||
      FAILED(WinApi.CoCreateInstanceFunc(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                         __uuidof(IMMDeviceEnumerator), &object)) || !object)
    return GiveUpWasapi(L"IMMDeviceEnumerator の取得に失敗しました\n");
  Wasapi.Enumerator = static_cast<IMMDeviceEnumerator*>(object);
  // Being out of memory here is tolerated: the output opens without notices of a changed default
  // device.
  Wasapi.NotificationClient = new (std::nothrow) D_CMMNotificationClient();
  if (Wasapi.NotificationClient) Wasapi.Enumerator->RegisterEndpointNotificationCallback(Wasapi.NotificationClient);
  if (FAILED(Wasapi.Enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &Wasapi.Endpoint)))
    return GiveUpWasapi(L"IMMDevice の取得に失敗しました\n");
  IPropertyStore* properties = nullptr;
  if (SUCCEEDED(Wasapi.Endpoint->OpenPropertyStore(STGM_READ, &properties))) {
    PROPVARIANT name;
    PropVariantInit(&name);
    if (SUCCEEDED(properties->GetValue(PKEY_Device_FriendlyName, &name))) {
      if (name.vt == VT_LPWSTR && name.pwszVal) LogFormatWide(L"デバイス名 : %s", name.pwszVal);
      // GetValue allocated the string, and clearing the variant frees it, so it must come after
      // the log line.
      if (WinApi.PropVariantClearFunc) WinApi.PropVariantClearFunc(&name);
    }
    properties->Release();
  }
  if (FAILED(Wasapi.Endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                       reinterpret_cast<void**>(&Wasapi.AudioClient))))
    return GiveUpWasapi(L"オーディオクライアントの取得に失敗しました\n");
  REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0;
  Wasapi.AudioClient->GetDevicePeriod(&defaultPeriod, &minimumPeriod);
  Wasapi.DefaultPeriod = defaultPeriod;
  Wasapi.MinimumPeriod = minimumPeriod;
  LogFormatWide(L"デフォルト遅延時間 : %.3f ms", defaultPeriod / 10000.0);
  LogFormatWide(L"最小遅延時間       : %.3f ms", minimumPeriod / 10000.0);
  Wasapi.Period = Wasapi.DefaultPeriod;
  // A negative request leaves the device's default period, and a request under the minimum is
  // raised to it: 20000 with a minimum of 30000 gives 30000.
  if (Wasapi.UseRequestedPeriod && Wasapi.RequestedPeriod >= 0)
    Wasapi.Period = Wasapi.RequestedPeriod < Wasapi.MinimumPeriod ? Wasapi.MinimumPeriod : Wasapi.RequestedPeriod;
  LogFormatWide(L"遅延時間           : %.3f ms", Wasapi.Period / 10000.0);

  bool formatChanged = false;
  if (exclusive) {
    if (ChooseExclusiveFormat(&formatChanged) < 0) return -1;
  } else {
    WAVEFORMATEX* mix = nullptr;
    if (FAILED(Wasapi.AudioClient->GetMixFormat(&mix)) || !mix)
      return GiveUpWasapi(L"WASAPI の共有モードのサウンドフォーマットの取得に失敗しました\n");
    std::memset(&Wasapi.WasapiFormat, 0, sizeof Wasapi.WasapiFormat);
    // The tag tells how much the device returned: a plain format is shorter than the extensible
    // one, and copying the longer size would read past its end. The extension fields then keep the
    // zeros from the memset.
    std::memcpy(&Wasapi.WasapiFormat, mix, mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE)
                                                                                     : sizeof(WAVEFORMATEX));
    // GetMixFormat allocates the format with the COM allocator and leaves freeing it to the
    // caller.
    if (WinApi.CoTaskMemFreeFunc) WinApi.CoTaskMemFreeFunc(mix);
    TakeMixFormat();
  }
  LogMixFormat();
  if (exclusive) {
    if (InitializeExclusiveOutput(&formatChanged) < 0) return -1;
  } else {
    // The shared buffer is one device period long, the latency the device states.
    const REFERENCE_TIME duration = Wasapi.Period;
    // The period argument has to be 0 in shared mode, where the audio engine sets its own.
    const HRESULT initialised = Wasapi.AudioClient->Initialize(
        AUDCLNT_SHAREMODE_SHARED, 0, duration, 0, reinterpret_cast<WAVEFORMATEX*>(&Wasapi.WasapiFormat), nullptr);
    if (FAILED(initialised)) {
      ReleaseWasapiObjects();
      LogIndentOut();
      LogFormatWide(L"オーディオクライアントの初期化に失敗しました　エラーコード：%08x", static_cast<unsigned>(initialised));
      SoundOutput.WasapiUnusable = 1;
      SoundOutput.SoftwareMixing = 0;
      return -1;
    }
  }
  if (FAILED(Wasapi.AudioClient->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&Wasapi.Clock))))
    return GiveUpWasapi(L"オーディオクロックの取得に失敗しました\n");
  if (formatChanged) {
    LogFormatWide(L"フォーマットに変更があったためフォーマット情報を再出力");
    LogMixFormat();
  }
  if (exclusive) {
    // An auto-reset event, so each signal wakes the feed loop once. The client was initialised for
    // event callbacks and will not start until it has been given the handle.
    Wasapi.Event = WinApi.CreateEventAFunc(nullptr, FALSE, FALSE, nullptr);
    if (!Wasapi.Event) return FallBackToShared(L"イベントオブジェクトの作成に失敗しました\n");
    if (FAILED(Wasapi.AudioClient->SetEventHandle(Wasapi.Event)))
      return FallBackToShared(L"イベントオブジェクトの設定に失敗しました\n");
  }
  if (FAILED(Wasapi.AudioClient->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&Wasapi.RenderClient)))) {
    if (exclusive) return FallBackToShared(L"オーディオレンダラーの取得に失敗しました\n");
    return GiveUpWasapi(L"オーディオレンダラーの取得に失敗しました\n");
  }
  const MixFormat& f = SoundOutput.Mix;
  // Reads the size the device really granted, which can differ from the one implied by the
  // requested period.
  Wasapi.AudioClient->GetBufferSize(&Wasapi.BufferFrames);
  BYTE* data = nullptr;
  // Queues a buffer of silence before Start, so the device has defined data to play until the feed
  // thread delivers. All-zero bytes are silence for signed integer and float samples alike.
  if (SUCCEEDED(Wasapi.RenderClient->GetBuffer(Wasapi.BufferFrames, &data))) {
    std::memset(data, 0, static_cast<size_t>(Wasapi.BufferFrames) * f.blockAlign);
    Wasapi.RenderClient->ReleaseBuffer(Wasapi.BufferFrames, 0);
  }
  // Sized for the whole device buffer, the largest number of frames the feed thread asks the mixer
  // for at once.
  if (SetupMixBuffer(f.isFloat, static_cast<int>(Wasapi.BufferFrames)) < 0)
    return GiveUpWasapi(L"自前ミキシング作業用バッファの確保に失敗しました\n");
  // Set before the thread is created; otherwise the thread could find it 0 and leave at once.
  Wasapi.FeedRunning = 1;
  DWORD id = 0;
  Wasapi.FeedThread = WinApi.CreateThreadFunc(nullptr, 0, WasapiFeedThread, nullptr, 0, &id);
  if (!Wasapi.FeedThread) {
    Wasapi.FeedRunning = 0;
    return GiveUpWasapi(L"オーディオ再生用スレッドの作成に失敗しました\n");
  }
  WinApi.SetThreadPriorityFunc(Wasapi.FeedThread, THREAD_PRIORITY_TIME_CRITICAL);
  Wasapi.AudioClient->Start();
  LogFormatWide(exclusive ? L"動作モード         : 排他モード" : L"動作モード         : 共有モード");
  LogIndentOut();
  LogFormatWide(L"WASAPI の初期化は正常に終了しました\n");
  return 0;
}

int SetWasapiExclusiveMode(int flag) {
  // The mode can change just while no output is open, since the feed thread and its buffers are
  // set up for one mode.
  if (SoundOutput.Device) return -1;
  Wasapi.Exclusive = flag ? 1 : 0;
  return 0;
}

int IsWasapiExclusive() { return SoundOutput.SoftwareMixing && Wasapi.FeedThread && Wasapi.Exclusive ? 1 : 0; }

// Stops the thread and waits for it before releasing, because the feed loops use the client
// without a lock. In exclusive mode the wait can last up to the two-second timeout of the loop if
// the device no longer signals.
int CloseWasapiOutput() {
  if (Wasapi.FeedThread) {
    Wasapi.FeedRunning = 0;
    WinApi.WaitForSingleObjectFunc(Wasapi.FeedThread, INFINITE);
    WinApi.CloseHandleFunc(Wasapi.FeedThread);
    Wasapi.FeedThread = nullptr;
  }
  ReleaseWasapiObjects();
  return 0;
}

int FinishSoundOutputSetup() {
  StreamThread = nullptr;
  SoundOutput.StreamThreadState = 0;
  // On a single logical processor no service thread is made, and StopSoundStreamThread then has
  // nothing to do.
  if (WindowState.logicalProcessors > 1) {
    DWORD id = 0;
    // Created suspended so that the priority is in place before the thread runs its first pass.
    StreamThread = WinApi.CreateThreadFunc(nullptr, 0, SoundStreamServiceThread, nullptr, CREATE_SUSPENDED, &id);
    if (StreamThread) {
      WinApi.SetThreadPriorityFunc(StreamThread, THREAD_PRIORITY_TIME_CRITICAL);
      WinApi.ResumeThreadFunc(StreamThread);
    }
  }
  if (DirectSound) LogFormatWide(L"DirectSound の初期化は正常に終了しました\n");
  // Closes the log indent that OpenXAudio2Output left open.
  if (SoundOutput.XAudio2Open) {
    LogIndentOut();
    LogFormatWide(L"XAudio2 の初期化は正常に終了しました\n");
  }
  return 0;
}

int StopSoundStreamThread() {
  if (!StreamThread) return 0;
  InterlockedExchange(reinterpret_cast<volatile LONG*>(&SoundOutput.StreamThreadState), 1);
  while (SoundOutput.StreamThreadState != 2) {
    // Waits in steps of 2 ms so window messages are served meanwhile. The handle is tested as well
    // as the state: if the thread had already left and written 2, the 1 stored above has
    // overwritten it, and the signalled handle alone shows the end.
    if (WinApi.WaitForSingleObjectFunc(StreamThread, 2) == WAIT_OBJECT_0) break;
    if (WindowState.mainWindow && PumpMessagesCore() != 0) break;
  }
  // Whatever ended the loop, the thread must be gone before its handle is closed.
  WinApi.WaitForSingleObjectFunc(StreamThread, INFINITE);
  WinApi.CloseHandleFunc(StreamThread);
  StreamThread = nullptr;
  return 0;
}

// Every output, the mixed ones included, ends closed: an output still counted as open would make
// the next module start refuse to open one.
int CloseSoundOutput() {
  DeleteMidiTempFile();
  if (SoundOutput.MidiMode == 0) SoundModule.SoundFilePlayHandle = -1;
  else if (SoundOutput.MidiMode == 1 || SoundOutput.MidiMode == 2) CloseDirectMusic();
  // ASIO and waveOut are tested before SoftwareMixing, because waveOut sets that flag too; what
  // reaches the later test is WASAPI.
  if (SoundOutput.UseAsio) {
    CloseAsioOutput();
    SoundOutput.SoftwareMixing = 0;
    SoundOutput.Device = nullptr;
    return 0;
  }
  if (SoundOutput.UseWaveOut) {
    CloseWaveOutOutput();
    SoundOutput.SoftwareMixing = 0;
    SoundOutput.Device = nullptr;
    return 0;
  }
  // Device needs no clearing here, since ReleaseEngine does it.
  if (SoundOutput.XAudio2Open) return CloseXAudio2Output();
  if (SoundOutput.SoftwareMixing) {
    CloseWasapiOutput();
    SoundOutput.SoftwareMixing = 0;
    SoundOutput.Device = nullptr;
    return 0;
  }
  // The buffers are stopped and released before the object that made them. SilentBuffer can be
  // null, as in the DirectMusic mode, which makes none.
  if (DirectSound) {
    if (PrimaryBuffer) PrimaryBuffer->Stop();
    ReleaseCom(PrimaryBuffer);
    if (SilentBuffer) SilentBuffer->Stop();
    ReleaseCom(SilentBuffer);
    ReleaseCom(DirectSound);
    LogFormatWide(L"DirectSound の終了処理は正常に終了しました\n");
  }
  SoundOutput.Device = nullptr;
  return 0;
}

// Position divided by frequency gives the seconds played. The clock exists while WASAPI is open;
// otherwise, or on a failed query, the result is -1 and the out values are left as they were.
int GetOutputClock(uint64_t* position, uint64_t* frequency) {
  if (!Wasapi.Clock) return -1;
  UINT64 f = 0, p = 0;
  if (FAILED(Wasapi.Clock->GetFrequency(&f)) || FAILED(Wasapi.Clock->GetPosition(&p, nullptr))) return -1;
  *position = p;
  *frequency = f;
  return 0;
}

int HandleAudioDeviceChange() {
  // Reads and clears the flag in one step, so one change is handled once, and a change that
  // arrives during the reopening sets it again for the next call.
  if (!InterlockedExchange(&Wasapi.DeviceChanged, 0)) return 0;
  // waveOut and ASIO are left out because the calls below close and open WASAPI objects. The flag
  // has been used up by then in any case.
  if (!SoundOutput.SoftwareMixing || SoundOutput.UseWaveOut || SoundOutput.UseAsio) return 0;
  CloseWasapiOutput();
  // A failed reopen leaves the program silent; the buffers stay software buffers, so nothing
  // reaches a platform body that has no buffer.
  OpenWasapiOutput();
  return 0;
}

// With a source the format and length come from it and both size and format are ignored, so format
// may be null just in that case.
int CreatePlatformBuffer(SoundBufferRecord* r, uint32_t size, const WAVEFORMATEX* format, SoundBufferRecord* source) {
  if (SoundOutput.XAudio2Open) return XAudio2_CreateBuffer(r, size, format, source);
  if (!DirectSound) return -1;
  WAVEFORMATEX f = source ? source->Format : *format;
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = BufferFlags(true);
  // Length counts frames: 44100 frames of 16-bit stereo at 4 bytes each make 176400 bytes.
  desc.dwBufferBytes = source ? static_cast<DWORD>(source->Format.nBlockAlign) * source->Length : size;
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(DirectSound->CreateSoundBuffer(&desc, &buffer, nullptr))) {
    // The second try drops frequency control, so Platform_SetFrequency fails on a buffer made this
    // way.
    desc.dwFlags = BufferFlags(false);
    if (FAILED(DirectSound->CreateSoundBuffer(&desc, &buffer, nullptr))) return -1;
  }
  r->Voice = buffer;
  return 0;
}

int Platform_DestroyBuffer(SoundBufferRecord* r) {
  if (SoundOutput.XAudio2Open) return XAudio2_DestroyBuffer(r);
  // Accepts a record without a buffer, and clearing Voice makes a second call harmless. The
  // DirectSound paths of the functions below need a buffer to be present.
  if (DsBuffer(r)) DsBuffer(r)->Release();
  r->Voice = nullptr;
  return 0;
}

// Has three answers: 1 playing, 0 stopped, -1 when DirectSound cannot tell, so callers should not
// treat any non-zero value as playing.
int Platform_IsPlaying(SoundBufferRecord* r) {
  if (SoundOutput.XAudio2Open) return r->Playing;
  DWORD status = 0;
  if (FAILED(DsBuffer(r)->GetStatus(&status))) return -1;
  return (status & DSBSTATUS_PLAYING) ? 1 : 0;
}

int Platform_Play(SoundBufferRecord* r, int loop) {
  if (SoundOutput.XAudio2Open) return XAudio2_Play(r, loop);
  r->Loop = loop;
  return FAILED(DsBuffer(r)->Play(0, 0, loop ? DSBPLAY_LOOPING : 0)) ? -1 : 0;
}

int Platform_Stop(SoundBufferRecord* r, int endReverb) {
  if (SoundOutput.XAudio2Open) return XAudio2_Stop(r, endReverb);
  return FAILED(DsBuffer(r)->Stop()) ? -1 : 0;
}

// Offsets are in bytes, and either out pointer may be null on the DirectSound path. The locals
// start at 0, which is what is reported if the query fails.
int Platform_GetPosition(SoundBufferRecord* r, uint32_t* playOffset, uint32_t* writeOffset) {
  if (SoundOutput.XAudio2Open) return XAudio2_GetPosition(r, playOffset, writeOffset);
  DWORD play = 0, write = 0;
  DsBuffer(r)->GetCurrentPosition(&play, &write);
  if (playOffset) *playOffset = play;
  if (writeOffset) *writeOffset = write;
  return 0;
}

int Platform_SetPosition(SoundBufferRecord* r, uint32_t offset) {
  if (SoundOutput.XAudio2Open) return XAudio2_SetPosition(r, offset);
  return FAILED(DsBuffer(r)->SetCurrentPosition(offset)) ? -1 : 0;
}

int Platform_GetFrequency(SoundBufferRecord* r, int* hz) {
  if (SoundOutput.XAudio2Open) {
    *hz = r->Frequency > 0 ? r->Frequency : static_cast<int>(r->Format.nSamplesPerSec);
    return 0;
  }
  DWORD value = 0;
  if (FAILED(DsBuffer(r)->GetFrequency(&value))) return -1;
  *hz = static_cast<int>(value);
  return 0;
}

int Platform_SetFrequency(SoundBufferRecord* r, int hz) {
  if (SoundOutput.XAudio2Open) return XAudio2_SetFrequency(r, hz);
  return FAILED(DsBuffer(r)->SetFrequency(static_cast<DWORD>(hz))) ? -1 : 0;
}

// XAudio2 takes its levels from the record and ignores both arguments, so the record must be up to
// date before the call. DirectSound uses the arguments, in hundredths of a decibel.
int Platform_SetPanVolume(SoundBufferRecord* r, int pan, int volume) {
  if (SoundOutput.XAudio2Open) return XAudio2_ApplyVolumes(r);
  const bool panned = SUCCEEDED(DsBuffer(r)->SetPan(pan));
  // A separate statement, so the volume is still applied when setting the pan has failed.
  const bool levelled = SUCCEEDED(DsBuffer(r)->SetVolume(volume));
  return panned && levelled ? 0 : -1;
}

// A range that runs past the end comes back in two parts; without a wrap the second is null with
// size 0. Pass the same pointers and sizes to Platform_Unlock afterwards.
int Platform_Lock(SoundBufferRecord* r, uint32_t offset, uint32_t size, void** first, uint32_t* firstSize,
                  void** second, uint32_t* secondSize) {
  if (SoundOutput.XAudio2Open) return LockSampleBlock(r, offset, size, first, firstSize, second, secondSize);
  DWORD a = 0, b = 0;
  if (FAILED(DsBuffer(r)->Lock(offset, size, first, &a, second, &b, 0))) return -1;
  *firstSize = a;
  *secondSize = b;
  return 0;
}

int Platform_Unlock(SoundBufferRecord* r, void* first, uint32_t firstSize, void* second, uint32_t secondSize) {
  if (SoundOutput.XAudio2Open) return XAudio2_Unlock(r, first, firstSize, second, secondSize);
  return FAILED(DsBuffer(r)->Unlock(first, firstSize, second, secondSize)) ? -1 : 0;
}

}  // namespace VaDed
