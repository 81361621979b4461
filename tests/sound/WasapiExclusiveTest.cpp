// WASAPI exclusive mode against a stand-in endpoint: a device that offers only some exclusive
// formats, asks once for an aligned buffer, refuses formats or is lost on the way. The sound
// server under Wine offers no exclusive format, so only a stand-in reaches the exclusive opening,
// its retries and fall-back, and the feed the device's event drives.
#include <gtest/gtest.h>

#include "VdWinAPI.h"
// The platform headers after the table's, which brings in the multimedia types they build on.
#include <mmreg.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "VdSound.h"
#include "VdSoundOutWin.h"
#include "SoundModuleStart.h"
#include "library/LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// A format as the tests name it: rate, container bits, valid bits, float.
struct Form {
  int rate, container, valid;
  bool isFloat;
  bool operator==(const Form&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Form& f) {
  return out << f.rate << "/" << f.container << "/" << f.valid << (f.isFloat ? "f" : "");
}
Form FormOf(const WAVEFORMATEX* w) {
  Form f{static_cast<int>(w->nSamplesPerSec), w->wBitsPerSample, w->wBitsPerSample, w->wFormatTag == WAVE_FORMAT_IEEE_FLOAT};
  if (w->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    const auto* e = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(w);
    f.valid = e->Samples.wValidBitsPerSample;
    f.isFloat = IsEqualGUID(e->SubFormat, kSubtypeFloat) != 0;
  }
  return f;
}

struct InitializeCall {
  AUDCLNT_SHAREMODE mode;
  DWORD flags;
  REFERENCE_TIME duration, periodicity;
  Form form;
};

// What the stand-in device does and what was asked of it. The feed thread calls in while the
// test reads, so everything goes under the lock.
struct Device {
  std::function<bool(const Form&)> supports = [](const Form&) { return false; };    // IsFormatSupported
  std::function<bool(const Form&)> initializes = [](const Form&) { return true; };  // Initialize
  int notAligned = 0;          // exclusive Initialize calls answered "not aligned" before the rest
  int lostAtActivation = 0;    // the activation (counted from 1) that finds the device gone
  UINT32 alignedFrames = 441;  // the buffer a "not aligned" answer offers, and the one made
  std::mutex lock;
  std::vector<InitializeCall> initializeCalls;
  int activations = 0, paddingCalls = 0, eventsSignalled = 0;
  std::vector<UINT32> bufferRequests;
  std::vector<int16_t> fed;  // what the feed released, 16-bit samples
};
Device* TheDevice = nullptr;

template <typename Interface>
class Unknown : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface)) {
      this->AddRef();
      *out = static_cast<Interface*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&count_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&count_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  virtual ~Unknown() = default;

 private:
  LONG count_ = 1;
};

class RenderClient final : public Unknown<IAudioRenderClient> {
 public:
  explicit RenderClient(int blockAlign) : blockAlign_(blockAlign) {}
  HRESULT STDMETHODCALLTYPE GetBuffer(UINT32 frames, BYTE** data) override {
    std::lock_guard<std::mutex> hold(TheDevice->lock);
    TheDevice->bufferRequests.push_back(frames);
    buffer_.assign(static_cast<size_t>(frames) * blockAlign_, 0xCD);
    *data = buffer_.data();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames, DWORD) override {
    std::lock_guard<std::mutex> hold(TheDevice->lock);
    const auto* samples = reinterpret_cast<const int16_t*>(buffer_.data());
    if (blockAlign_ == 4) TheDevice->fed.insert(TheDevice->fed.end(), samples, samples + 2 * frames);
    return S_OK;
  }

 private:
  int blockAlign_;
  std::vector<BYTE> buffer_;
};

class Clock final : public Unknown<IAudioClock> {
 public:
  HRESULT STDMETHODCALLTYPE GetFrequency(UINT64* f) override {
    *f = 48000;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPosition(UINT64* p, UINT64* qpc) override {
    *p = 0;
    if (qpc) *qpc = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* c) override {
    *c = 0;
    return S_OK;
  }
};

// The device's side of the event: while started, it asks for its next buffer every few
// milliseconds, as an exclusive device does once per period.
class AudioClient final : public Unknown<IAudioClient> {
 public:
  ~AudioClient() override { StopTicking(); }
  HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration,
                                       REFERENCE_TIME periodicity, const WAVEFORMATEX* format, LPCGUID) override {
    std::lock_guard<std::mutex> hold(TheDevice->lock);
    const Form form = FormOf(format);
    TheDevice->initializeCalls.push_back({mode, flags, duration, periodicity, form});
    blockAlign_ = format->nBlockAlign;
    if (mode == AUDCLNT_SHAREMODE_EXCLUSIVE) {
      frames_ = TheDevice->alignedFrames;
      if (TheDevice->notAligned > 0) {
        --TheDevice->notAligned;
        return AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED;
      }
      if (!TheDevice->initializes(form)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    } else {
      frames_ = 480;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override {
    *frames = frames_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME* latency) override {
    *latency = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* padding) override {
    std::lock_guard<std::mutex> hold(TheDevice->lock);
    ++TheDevice->paddingCalls;
    *padding = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX* format,
                                              WAVEFORMATEX** closest) override {
    if (closest) *closest = nullptr;
    return TheDevice->supports(FormOf(format)) ? S_OK : AUDCLNT_E_UNSUPPORTED_FORMAT;
  }
  HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** out) override {
    auto* f = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
    *f = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    *out = f;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) override {
    if (defaultPeriod) *defaultPeriod = 100000;
    if (minimumPeriod) *minimumPeriod = 30000;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Start() override {
    if (event_ && !ticker_) {
      ticking_ = 1;
      ticker_ = CreateThread(nullptr, 0, Tick, this, 0, nullptr);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    StopTicking();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE event) override {
    event_ = event;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetService(REFIID iid, void** out) override {
    if (iid == __uuidof(IAudioRenderClient)) {
      *out = static_cast<IAudioRenderClient*>(new RenderClient(blockAlign_));
      return S_OK;
    }
    if (iid == __uuidof(IAudioClock)) {
      *out = static_cast<IAudioClock*>(new Clock());
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }

 private:
  static DWORD WINAPI Tick(void* self) {
    auto* client = static_cast<AudioClient*>(self);
    while (client->ticking_) {
      Sleep(3);
      {
        std::lock_guard<std::mutex> hold(TheDevice->lock);
        ++TheDevice->eventsSignalled;
      }
      SetEvent(client->event_);
    }
    return 0;
  }
  void StopTicking() {
    if (!ticker_) return;
    ticking_ = 0;
    WaitForSingleObject(ticker_, INFINITE);
    CloseHandle(ticker_);
    ticker_ = nullptr;
  }
  UINT32 frames_ = 0;
  int blockAlign_ = 4;
  HANDLE event_ = nullptr;
  HANDLE ticker_ = nullptr;
  volatile LONG ticking_ = 0;
};

class Endpoint final : public Unknown<IMMDevice> {
 public:
  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** out) override {
    *out = nullptr;
    if (iid != __uuidof(IAudioClient)) return E_NOINTERFACE;
    {
      std::lock_guard<std::mutex> hold(TheDevice->lock);
      if (++TheDevice->activations == TheDevice->lostAtActivation) return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    *out = static_cast<IAudioClient*>(new AudioClient());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
    *id = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override {
    *state = DEVICE_STATE_ACTIVE;
    return S_OK;
  }
};

class Enumerator final : public Unknown<IMMDeviceEnumerator> {
 public:
  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow, ERole, IMMDevice** out) override {
    *out = new Endpoint();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override { return S_OK; }
};

decltype(WinApi.CoCreateInstanceFunc) RealCoCreateInstance = nullptr;

HRESULT WINAPI CreateStandInEnumerator(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out) {
  if (IsEqualGUID(clsid, __uuidof(MMDeviceEnumerator))) {
    *out = static_cast<IMMDeviceEnumerator*>(new Enumerator());
    return S_OK;
  }
  return RealCoCreateInstance(clsid, outer, context, iid, out);
}

class WasapiExclusive : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EnsureWinApiBound();
    RealCoCreateInstance = WinApi.CoCreateInstanceFunc;
    WinApi.CoCreateInstanceFunc = CreateStandInEnumerator;
    TheDevice = &device;
  }
  void TearDown() override {
    if (started) EndSoundModule();
    WinApi.CoCreateInstanceFunc = RealCoCreateInstance;
    TheDevice = nullptr;
    SoundOutput.WasapiUnusable = 0;
    SetWasapiExclusiveMode(0);
    CoUninitialize();
  }
  void Start() {
    ASSERT_EQ(SetWasapiExclusiveMode(1), 0);
    started = vdtest::StartSoundModuleAlone() == 0;
    ASSERT_TRUE(started) << log.Text();
  }
  std::vector<InitializeCall> Calls() {
    std::lock_guard<std::mutex> hold(device.lock);
    return device.initializeCalls;
  }
  std::vector<Form> InitializedForms() {
    std::vector<Form> forms;
    for (const InitializeCall& c : Calls()) forms.push_back(c.form);
    return forms;
  }

  Device device;
  vdtest::LogCapture log;
  bool started = false;
};

const char* const kOpenedExclusive = "動作モード         : 排他モード";
const char* const kOpenedShared = "動作モード         : 共有モード";
const char* const kTriesOtherFormats = "デバイスが指定のフォーマットに非対応だったため他のフォーマットでの初期化を試みます";
const char* const kNotAligned = "AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED エラーで失敗しました、遅延時間を調整します";
const char* const kClientLost = "オーディオクライアントの再取得に失敗しました";
const char* const kFallsBack = "排他モードでの初期化に失敗したので共有モードでの初期化を試行します";

// The device takes 48 kHz 16-bit only and first wants an aligned buffer: the format is found in
// the table, the period becomes the offered buffer's length, and the second Initialize on a new
// client opens exclusive mode with the event callback.
TEST_F(WasapiExclusive, ANotAlignedAnswerIsRetriedWithThePeriodOfTheOfferedBuffer) {
  const Form wanted{48000, 16, 16, false};
  device.supports = [&](const Form& f) { return f == wanted; };
  device.notAligned = 1;
  device.alignedFrames = 480;
  Start();
  EXPECT_TRUE(log.Contains(kTriesOtherFormats)) << log.Text();
  EXPECT_TRUE(log.Contains(kNotAligned)) << log.Text();
  EXPECT_TRUE(log.Contains("オーディオクライアントのバッファサンプル数 : 480 sample")) << log.Text();
  EXPECT_TRUE(log.Contains("調整後の遅延時間   : 10000.0 μs ( 10.000 ms )")) << log.Text();
  EXPECT_TRUE(log.Contains("フォーマットに変更があったためフォーマット情報を再出力")) << log.Text();
  EXPECT_TRUE(log.Contains(kOpenedExclusive)) << log.Text();
  EXPECT_FALSE(log.Contains(kFallsBack));
  const std::vector<InitializeCall> calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const InitializeCall& c : calls) {
    EXPECT_EQ(c.mode, AUDCLNT_SHAREMODE_EXCLUSIVE);
    EXPECT_EQ(c.flags, static_cast<DWORD>(AUDCLNT_STREAMFLAGS_EVENTCALLBACK));
    EXPECT_EQ(c.duration, c.periodicity) << "exclusive mode asks for one period";
    EXPECT_EQ(c.form, wanted);
  }
  EXPECT_EQ(calls[0].duration, 100000) << "the device's default period first";
  EXPECT_EQ(calls[1].duration, 100000) << "480 frames at 48 kHz";
  EXPECT_EQ(device.activations, 2) << "the retry runs on a client activated again";
  EXPECT_EQ(IsWasapiExclusive(), 1);
  EXPECT_EQ(SoundOutput.Mix.sampleRate, 48000);
  EXPECT_EQ(SoundOutput.Mix.containerBits, 16);
}

// The retried period is the offered buffer's length, whatever the period asked first.
TEST_F(WasapiExclusive, TheAlignedPeriodFollowsTheOfferedBuffer) {
  device.supports = [](const Form& f) { return f == Form{44100, 16, 16, false}; };
  device.notAligned = 1;
  device.alignedFrames = 512;
  Start();
  const std::vector<InitializeCall> calls = Calls();
  ASSERT_EQ(calls.size(), 2u) << log.Text();
  EXPECT_EQ(calls[1].duration, 116099) << "512 frames at 44.1 kHz, in 100-ns units";
  EXPECT_EQ(calls[1].periodicity, 116099);
  EXPECT_TRUE(log.Contains("調整後の遅延時間   : 11609.9 μs ( 11.610 ms )")) << log.Text();
  EXPECT_FALSE(log.Contains(kTriesOtherFormats)) << "44.1 kHz 16-bit is taken at once";
  EXPECT_TRUE(log.Contains(kOpenedExclusive));
}

// Initialize refuses every format before 96 kHz 24-in-32: each next format of the table is tried
// in its order, each on a client activated again.
TEST_F(WasapiExclusive, RefusedFormatsAreTriedDownTheTable) {
  const Form taken{96000, 32, 24, false};
  device.supports = [](const Form&) { return true; };
  device.initializes = [&](const Form& f) { return f == taken; };
  Start();
  const int rates[] = {44100, 48000, 88200, 96000};
  const Form forms[] = {{0, 16, 16, false}, {0, 24, 24, false}, {0, 32, 24, false}, {0, 32, 32, false}, {0, 32, 32, true}};
  std::vector<Form> expected{{44100, 16, 16, false}};  // the first choice, then the table
  for (int rate : rates)
    for (Form f : forms) {
      f.rate = rate;
      expected.push_back(f);
      if (f == taken) break;
    }
  expected.resize(1 + 3 * 5 + 3);
  EXPECT_EQ(InitializedForms(), expected);
  EXPECT_EQ(device.activations, static_cast<int>(expected.size()));
  EXPECT_TRUE(log.Contains(kOpenedExclusive)) << log.Text();
  EXPECT_EQ(IsWasapiExclusive(), 1);
  EXPECT_EQ(SoundOutput.Mix.sampleRate, 96000);
  EXPECT_EQ(SoundOutput.Mix.containerBits, 32);
  EXPECT_EQ(SoundOutput.Mix.validBits, 24);
}

// The tabs after the time stamp of each line that holds the fragment, in the order written.
std::vector<size_t> IndentsOf(const std::string& text, const std::string& fragment) {
  std::vector<size_t> indents;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) {
    const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    const size_t tabs = text.find('\t', start);
    indents.push_back(tabs < at ? text.find_first_not_of('\t', tabs) - tabs : 0);
  }
  return indents;
}

// A device that takes no exclusive format at all: the attempt says so and leaves the log
// indented, and the output order opens shared mode one step deeper.
TEST_F(WasapiExclusive, NoExclusiveFormatLeavesTheLogIndentedForSharedMode) {
  Start();
  EXPECT_TRUE(log.Contains("WASAPI の排他モードがサポートするフォーマットが見つかりませんでした")) << log.Text();
  EXPECT_TRUE(log.Contains("排他モードの初期化に失敗したので共有モードの初期化を試行します")) << log.Text();
  EXPECT_TRUE(log.Contains(kOpenedShared)) << log.Text();
  EXPECT_TRUE(Calls().size() == 1 && Calls()[0].mode == AUDCLNT_SHAREMODE_SHARED);
  const std::vector<size_t> starts = IndentsOf(log.Text(), "WASAPI の初期化を行います");
  ASSERT_EQ(starts.size(), 2u) << log.Text();
  EXPECT_EQ(starts[1], starts[0] + 1) << log.Text();
}

// Shared mode asks for a buffer of the device's own period (10 ms here), not a longer one.
TEST_F(WasapiExclusive, SharedModeBufferIsOneDevicePeriod) {
  started = vdtest::StartSoundModuleAlone() == 0;
  ASSERT_TRUE(started) << log.Text();
  const std::vector<InitializeCall> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mode, AUDCLNT_SHAREMODE_SHARED);
  EXPECT_EQ(calls[0].duration, 100000);
  EXPECT_EQ(calls[0].periodicity, 0);
}

// The device is gone when the client is activated for the aligned retry: the attempt gives up
// with its lines and the output order opens shared mode on the same endpoint.
TEST_F(WasapiExclusive, AClientLostAtTheRetryFallsBackToSharedMode) {
  device.supports = [](const Form& f) { return f == Form{44100, 16, 16, false}; };
  device.notAligned = 1;
  device.lostAtActivation = 2;
  Start();
  EXPECT_TRUE(log.Contains(kNotAligned)) << log.Text();
  EXPECT_TRUE(log.Contains(kClientLost)) << log.Text();
  EXPECT_TRUE(log.Contains(kFallsBack)) << log.Text();
  EXPECT_TRUE(log.Contains(kOpenedShared)) << log.Text();
  EXPECT_FALSE(log.Contains(kOpenedExclusive));
  const std::vector<InitializeCall> calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].mode, AUDCLNT_SHAREMODE_EXCLUSIVE);
  EXPECT_EQ(calls[1].mode, AUDCLNT_SHAREMODE_SHARED);
  EXPECT_EQ(IsWasapiExclusive(), 0);
  EXPECT_EQ(SoundOutput.SoftwareMixing, 1);
}

// Opened exclusive, the feed hands the device its whole buffer each time the device's event
// fires, never asking how much is queued, and a playing sound is in what it hands over.
TEST_F(WasapiExclusive, TheDevicesEventDrivesAFeedOfWholeBuffers) {
  device.supports = [](const Form& f) { return f == Form{44100, 16, 16, false}; };
  device.alignedFrames = 441;
  Start();
  ASSERT_EQ(IsWasapiExclusive(), 1) << log.Text();

  constexpr int kFrames = 4410;
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  SoundBufferRecord buffer{};
  ASSERT_EQ(CreateBuffer(&buffer, 4 * kFrames, &format, nullptr, 1, 0, 0), 0);
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstSize = 0, secondSize = 0;
  ASSERT_EQ(LockBuffer(&buffer, 0, 4 * kFrames, &first, &firstSize, &second, &secondSize), 0);
  auto* pcm = static_cast<int16_t*>(first);
  for (uint32_t i = 0; i < firstSize / 2; ++i) pcm[i] = static_cast<int16_t>(i % 2 ? -2000 : 1000);
  UnlockBuffer(&buffer, first, firstSize, second, secondSize);
  ASSERT_EQ(PlayBuffer(&buffer, 0), 0);
  for (int waited = 0; IsBufferPlaying(&buffer) == 1 && waited < 3000; waited += 10) Sleep(10);
  EXPECT_EQ(IsBufferPlaying(&buffer), 0) << "the events kept the mixer running";
  DestroyBuffer(&buffer);

  std::lock_guard<std::mutex> hold(device.lock);
  EXPECT_EQ(device.paddingCalls, 0) << "exclusive mode never asks what is queued";
  ASSERT_GE(device.bufferRequests.size(), 10u);
  EXPECT_TRUE(std::all_of(device.bufferRequests.begin(), device.bufferRequests.end(), [](UINT32 n) { return n == 441; }))
      << "every buffer is the whole one";
  // One buffer at the start, then no more than the device asked for.
  EXPECT_LE(device.bufferRequests.size(), static_cast<size_t>(device.eventsSignalled) + 1);
  size_t frames = 0;
  for (size_t i = 0; i + 1 < device.fed.size(); i += 2)
    if (device.fed[i] == 1000 && device.fed[i + 1] == -2000) ++frames;
  EXPECT_EQ(frames, static_cast<size_t>(kFrames)) << "the sound reached the device sample for sample";
}

}  // namespace
