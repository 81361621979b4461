// The outputs behind their switches: each opens in its place of the output order, or gives up
// with its log line and lets the order go on to the next output.
#include <gtest/gtest.h>
#include <objbase.h>

#include <cstring>
#include <string>
#include <vector>

#include "MusicFixture.h"
#include "SoundHandleFixture.h"
#include "SoundModuleStart.h"
#include "VdSound.h"
#include "VdSoundOutWin.h"
#include "VdSoundXAudio2Win.h"
#include "VdSystem.h"
#include "VdWinAPI.h"
#include "VdWindow.h"
#include "library/LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;

MMRESULT WINAPI RefusingWaveOutOpen(LPHWAVEOUT, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD) {
  return MMSYSERR_NODRIVER;
}

constexpr GUID kClsidLoader = {0xd2ac2892, 0xb39b, 0x11d1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xb1, 0xbd}};
decltype(WinApi.CoCreateInstanceFunc) RealCoCreateInstance = nullptr;

// The platform's COM creation without the DirectMusic loader.
HRESULT WINAPI CreateWithoutLoader(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out) {
  if (IsEqualGUID(clsid, kClsidLoader)) {
    *out = nullptr;
    return REGDB_E_CLASSNOTREG;
  }
  return RealCoCreateInstance(clsid, outer, context, iid, out);
}

decltype(WinApi.RegOpenKeyWFunc) RealRegOpenKey = nullptr;

// The registry as a machine without ASIO drivers shows it. The list is machine-wide and the
// driver test of another shard of this run may have registered its driver meanwhile.
LSTATUS WINAPI OpenWithoutAsioList(HKEY root, LPCWSTR path, PHKEY out) {
  if (root == HKEY_LOCAL_MACHINE && path && _wcsicmp(path, L"software\\asio") == 0) return ERROR_FILE_NOT_FOUND;
  return RealRegOpenKey(root, path, out);
}

// The test driver registered the way an installed driver is, plus an entry whose DLL is gone.
class AsioRegistration {
 public:
  // pathType: how the DLL's path is stored under InprocServer32.
  explicit AsioRegistration(DWORD pathType = REG_SZ) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe);
    folder.resize(folder.find_last_of(L'\\') + 1);
    Add(L"VaDed Test", kClsid, folder + L"asio-driver\\vdasiotest.dll", L"VaDed test driver", pathType);
    Add(L"Gone", kGoneClsid, folder + L"asio-driver\\missing.dll", L"gone", pathType);
  }
  ~AsioRegistration() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\ASIO");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(L"Software\\Classes\\CLSID\\") + kClsid).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(L"Software\\Classes\\CLSID\\") + kGoneClsid).c_str());
  }
  static constexpr const wchar_t* kClsid = L"{5D2C9A1E-7B40-4C5E-9F31-0A6D8E2B4C71}";
  static constexpr const wchar_t* kGoneClsid = L"{0D2C9A1E-7B40-4C5E-9F31-0A6D8E2B4C72}";

 private:
  static void Set(const std::wstring& path, const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  static void Add(const wchar_t* name, const wchar_t* clsid, const std::wstring& dll, const wchar_t* description,
                  DWORD pathType) {
    const std::wstring driver = std::wstring(L"Software\\ASIO\\") + name;
    Set(driver, L"CLSID", clsid);
    Set(driver, L"Description", description);
    const std::wstring server = std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\InprocServer32";
    Set(server, nullptr, dll, pathType);
    Set(server, L"ThreadingModel", L"Both");
  }
};

class OutputSwitches : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EnsureWinApiBound();
    savedWaveOutOpen_ = WinApi.waveOutOpenFunc;
    RealCoCreateInstance = WinApi.CoCreateInstanceFunc;
    RealRegOpenKey = WinApi.RegOpenKeyWFunc;
  }
  void TearDown() override {
    if (started_) EndSoundModule();
    WinApi.waveOutOpenFunc = savedWaveOutOpen_;
    WinApi.CoCreateInstanceFunc = RealCoCreateInstance;
    WinApi.RegOpenKeyWFunc = RealRegOpenKey;
    SoundOutput.UseWaveOut = SoundOutput.UseXAudio2 = SoundOutput.UseAsio = SoundOutput.MidiMode = 0;
    SoundOutput.WasapiUnusable = 0;
    SetWasapiExclusiveMode(0);
    CoUninitialize();
  }
  void Start() { started_ = vdtest::StartSoundModuleAlone() == 0; }
  void StartXAudio2() {
    SoundOutput.UseXAudio2 = SoundOutput.WasapiUnusable = 1;
    Start();
    ASSERT_TRUE(started_);
    ASSERT_EQ(SoundOutput.XAudio2Open, 1);
  }
  bool started_ = false;
  decltype(WinApi.waveOutOpenFunc) savedWaveOutOpen_ = nullptr;
};

TEST_F(OutputSwitches, WaveOutQueuesTwoThirtiethsOfASecondAndPlays) {
  SoundOutput.UseWaveOut = 1;
  vdtest::LogCapture log;
  Start();
  ASSERT_TRUE(started_);
  EXPECT_EQ(SoundOutput.SoftwareMixing, 1);
  EXPECT_EQ(WaveOutFramesPerHeader(), 1470);
  EXPECT_EQ(SoundOutput.Mix.sampleRate, 44100);
  EXPECT_EQ(SoundOutput.Mix.blockAlign, 4);
  EXPECT_TRUE(log.Contains("MME waveOut の初期化は正常に終了しました"));
  // A short sound is mixed into the headers and ends by itself.
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  SoundBufferRecord buffer{};
  ASSERT_EQ(CreateBuffer(&buffer, 4 * 4410, &format, nullptr, 1, 0, 0), 0);
  ASSERT_EQ(PlayBuffer(&buffer, 0), 0);
  int waited = 0;
  while (IsBufferPlaying(&buffer) == 1 && waited < 3000) {
    Sleep(10);
    waited += 10;
  }
  EXPECT_EQ(IsBufferPlaying(&buffer), 0) << "the done notices keep the mixer running";
  EXPECT_EQ(buffer.PlayPos, 4410);
  DestroyBuffer(&buffer);
}

// Exclusive mode, switched on before the start: the device takes it and the event-driven feed
// plays, or the attempt falls back to shared mode with its lines; either way a sound plays out.
TEST_F(OutputSwitches, WasapiExclusiveModeOpensOrFallsBackToSharedMode) {
  ASSERT_EQ(SetWasapiExclusiveMode(1), 0);
  vdtest::LogCapture log;
  Start();
  ASSERT_TRUE(started_) << log.Text();
  EXPECT_EQ(SetWasapiExclusiveMode(0), -1) << "the mode is chosen before the output opens";
  EXPECT_EQ(SoundOutput.SoftwareMixing, 1);
  const bool exclusive = log.Contains("動作モード         : 排他モード");
  EXPECT_EQ(IsWasapiExclusive(), exclusive ? 1 : 0);
  if (exclusive) {
    EXPECT_EQ(SoundOutput.Mix.channels, 2);
  } else {
    EXPECT_TRUE(log.Contains("排他モードでの初期化に失敗したので共有モードでの初期化を試行します") ||
                log.Contains("排他モードの初期化に失敗したので共有モードの初期化を試行します"))
        << log.Text();
    EXPECT_TRUE(log.Contains("動作モード         : 共有モード")) << log.Text();
  }
  EXPECT_TRUE(log.Contains("WASAPI の初期化は正常に終了しました")) << log.Text();
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  SoundBufferRecord buffer{};
  ASSERT_EQ(CreateBuffer(&buffer, 4 * 4410, &format, nullptr, 1, 0, 0), 0);
  ASSERT_EQ(PlayBuffer(&buffer, 0), 0);
  for (int waited = 0; IsBufferPlaying(&buffer) == 1 && waited < 5000; waited += 10) Sleep(10);
  EXPECT_EQ(IsBufferPlaying(&buffer), 0) << "the feed mixes the buffer to its end";
  EXPECT_EQ(buffer.PlayPos, 4410);
  DestroyBuffer(&buffer);
}

// A failed attempt logs why, clears its switch and lets the order go on to WASAPI.
TEST_F(OutputSwitches, AFailedAttemptLetsTheOrderGoOnToWasapi) {
  struct Case {
    const char* what;
    void (*arrange)();
    const char* lines[2];
    int32_t* attemptSwitch;
  };
  const Case cases[] = {
      {"waveOut refused",
       [] {
         SoundOutput.UseWaveOut = 1;
         WinApi.waveOutOpenFunc = RefusingWaveOutOpen;
       },
       {"waveOutOpen が失敗しました", "MME waveOut の初期化を行います"},
       &SoundOutput.UseWaveOut},
      {"no DirectMusic loader",
       [] {
         SoundOutput.MidiMode = 1;
         WinApi.CoCreateInstanceFunc = CreateWithoutLoader;
       },
       {"DirectMusicLoader8 オブジェクトの作成に失敗しました", "前バージョンでの初期化処理に移ります"},
       &SoundOutput.MidiMode},
      {"no ASIO driver",
       [] {
         SoundOutput.UseAsio = 1;
         WinApi.RegOpenKeyWFunc = OpenWithoutAsioList;
       }, {"ASIOドライバがみつかりませんでした", "ASIOドライバの列挙が完了しました"},
       &SoundOutput.UseAsio},
  };
  for (const Case& c : cases) {
    c.arrange();
    {
      vdtest::LogCapture log;
      Start();
      ASSERT_TRUE(started_) << c.what;
      for (const char* line : c.lines) EXPECT_TRUE(log.Contains(line)) << c.what << ": " << line;
      EXPECT_EQ(*c.attemptSwitch, 0) << c.what;
      EXPECT_EQ(SoundOutput.SoftwareMixing, 1) << c.what;
      EXPECT_TRUE(log.Contains("WASAPI の初期化は正常に終了しました")) << c.what;
    }
    EXPECT_EQ(WaveOutFramesPerHeader(), 0) << c.what;
    EndSoundModule();
    started_ = false;
    WinApi.waveOutOpenFunc = savedWaveOutOpen_;
    WinApi.CoCreateInstanceFunc = RealCoCreateInstance;
    WinApi.RegOpenKeyWFunc = RealRegOpenKey;
  }
}

// A waveOut attempt that gives up after its mix buffer was made leaves that buffer to the module
// end; DirectSound, which mixes nothing itself, opens after it.
TEST_F(OutputSwitches, AWaveOutGiveUpLeavesItsMixBufferToTheModuleEnd) {
  SoundOutput.UseWaveOut = 1;
  SoundOutput.WasapiUnusable = 1;
  WinApi.waveOutOpenFunc = RefusingWaveOutOpen;
  Start();
  ASSERT_TRUE(started_);
  ASSERT_EQ(IsDirectSoundOutput(), 1);
  EXPECT_EQ(SoundOutput.UseWaveOut, 0);
  EXPECT_NE(Mixer.Accum, nullptr);
  EXPECT_EQ(Mixer.AccumCapacity, 1470);
  EndSoundModule();
  started_ = false;
  EXPECT_EQ(Mixer.Accum, nullptr);
}

// Whichever output opens starts with the default listener, and its close leaves the output closed
// so that the next module start opens one again.
TEST_F(OutputSwitches, EveryOutputStartsWithTheDefaultListenerAndClosesForTheNextStart) {
  struct Case {
    const char* what;
    int32_t* outputSwitch;
    bool mixed;
  };
  const Case cases[] = {{"WASAPI", nullptr, true},
                        {"waveOut", &SoundOutput.UseWaveOut, true},
                        {"DirectSound", &SoundOutput.WasapiUnusable, false},
                        {"WASAPI again", nullptr, true}};
  for (const Case& c : cases) {
    X3DAudioListener.Front = X3DVector{1, 0, 0};
    X3DAudioListener.Position = X3DVector{5, 5, 5};
    X3DAudioListener.Cone = nullptr;
    if (c.outputSwitch) *c.outputSwitch = 1;
    Start();
    ASSERT_TRUE(started_) << c.what;
    EXPECT_EQ(SoundOutput.SoftwareMixing, c.mixed ? 1 : 0) << c.what;
    EXPECT_EQ(X3DAudioListener.Front.x, 0.0f) << c.what;
    EXPECT_EQ(X3DAudioListener.Front.z, 1.0f) << c.what;
    EXPECT_EQ(X3DAudioListener.Position.x, 0.0f) << c.what;
    ASSERT_NE(X3DAudioListener.Cone, nullptr) << c.what;
    EXPECT_FLOAT_EQ(X3DAudioListener.Cone->OuterVolume, 0.75f) << c.what;
    EXPECT_EQ(EndSoundModule(), 0) << c.what;
    started_ = false;
    EXPECT_EQ(IsSoundOutputOpen(), 0) << c.what;
    if (c.outputSwitch) *c.outputSwitch = 0;
  }
}

// DirectSound buffers are held static unless the switch places them in software.
TEST_F(OutputSwitches, DirectSoundBuffersAreStaticOrLocatedInSoftware) {
  for (const int inSoftware : {0, 1}) {
    SoundOutput.WasapiUnusable = 1;
    SoundOutput.LocSoftwareBuffers = inSoftware;
    Start();
    ASSERT_TRUE(started_) << inSoftware;
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    SoundBufferRecord buffer{};
    ASSERT_EQ(CreateBuffer(&buffer, 4 * 441, &format, nullptr, 1, 0, 0), 0) << inSoftware;
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(static_cast<IDirectSoundBuffer*>(buffer.Voice)->GetCaps(&caps), DS_OK);
    EXPECT_EQ((caps.dwFlags & DSBCAPS_STATIC) != 0, inSoftware == 0) << std::hex << caps.dwFlags;
    EXPECT_NE(caps.dwFlags & DSBCAPS_CTRLFREQUENCY, 0u) << std::hex << caps.dwFlags;
    DestroyBuffer(&buffer);
    EndSoundModule();
    started_ = false;
  }
  SoundOutput.LocSoftwareBuffers = 0;
}

// The platform's DirectSound behind a stand-in that refuses the first secondary buffer asked of it
// and notes the flags of every secondary buffer asked for.
constexpr GUID kIidDirectSound = {0x279afa83, 0x4981, 0x11ce, {0xa5, 0x21, 0x00, 0x20, 0xaf, 0x0b, 0xe5, 0x60}};

class RefusingDirectSound final : public IDirectSound {
 public:
  explicit RefusingDirectSound(IDirectSound* real) : real_(real) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualGUID(iid, __uuidof(IUnknown)) || IsEqualGUID(iid, kIidDirectSound)) {
      AddRef();
      *out = static_cast<IDirectSound*>(this);
      return S_OK;
    }
    return real_->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (left == 0) {
      real_->Release();
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out, LPUNKNOWN outer) override {
    if (!(desc->dwFlags & DSBCAPS_PRIMARYBUFFER)) {
      asked.push_back(desc->dwFlags);
      if (asked.size() == 1) return DSERR_INVALIDPARAM;
    }
    return real_->CreateSoundBuffer(desc, out, outer);
  }
  HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS caps) override { return real_->GetCaps(caps); }
  HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER from, LPDIRECTSOUNDBUFFER* to) override {
    return real_->DuplicateSoundBuffer(from, to);
  }
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) override {
    return real_->SetCooperativeLevel(window, level);
  }
  HRESULT STDMETHODCALLTYPE Compact() override { return real_->Compact(); }
  HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD config) override { return real_->GetSpeakerConfig(config); }
  HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD config) override { return real_->SetSpeakerConfig(config); }
  HRESULT STDMETHODCALLTYPE Initialize(LPCGUID device) override { return real_->Initialize(device); }

  static HRESULT WINAPI Create(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out) {
    const HRESULT hr = RealCoCreateInstance(clsid, outer, context, iid, out);
    if (SUCCEEDED(hr) && IsEqualGUID(iid, kIidDirectSound))
      *out = static_cast<IDirectSound*>(new RefusingDirectSound(static_cast<IDirectSound*>(*out)));
    return hr;
  }
  static inline std::vector<DWORD> asked;

 private:
  IDirectSound* real_;
  ULONG count_ = 1;
};

// A device that refuses the silent buffer as first asked gets the plainest one instead: pan and
// volume control, static, whatever the placement switch says.
TEST_F(OutputSwitches, RefusedSilentBufferIsAskedForAgainWithPanVolumeAndStatic) {
  for (const int inSoftware : {0, 1}) {
    SCOPED_TRACE(inSoftware);
    RefusingDirectSound::asked.clear();
    WinApi.CoCreateInstanceFunc = RefusingDirectSound::Create;
    SoundOutput.WasapiUnusable = 1;
    SoundOutput.LocSoftwareBuffers = inSoftware;
    Start();
    WinApi.CoCreateInstanceFunc = RealCoCreateInstance;
    ASSERT_TRUE(started_);
    ASSERT_GE(RefusingDirectSound::asked.size(), 2u);
    EXPECT_NE(RefusingDirectSound::asked[0] & DSBCAPS_CTRLFREQUENCY, 0u);
    EXPECT_EQ(RefusingDirectSound::asked[1], static_cast<DWORD>(DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC))
        << std::hex << RefusingDirectSound::asked[1];
    EXPECT_NE(SoundOutput.SilentBuffer, nullptr);
    EndSoundModule();
    started_ = false;
  }
  SoundOutput.LocSoftwareBuffers = 0;
}

// Threads the library asks the platform for.
struct CountedThreads {
  static HANDLE WINAPI Create(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE start, LPVOID argument,
                              DWORD flags, LPDWORD id) {
    ++made;
    return real(security, stack, start, argument, flags, id);
  }
  static inline int made = 0;
  static inline decltype(WinApi.CreateThreadFunc) real = nullptr;
};

// The stream-service thread runs only beside a second processor; with one, or with none counted,
// the message pump feeds the streams.
TEST_F(OutputSwitches, TheStreamServiceThreadNeedsASecondProcessor) {
  CountedThreads::real = WinApi.CreateThreadFunc;
  WinApi.CreateThreadFunc = CountedThreads::Create;
  int made[3] = {};
  for (int processors = 0; processors < 3; ++processors) {
    CountedThreads::made = 0;
    WindowState.logicalProcessors = processors;
    ASSERT_EQ(InitSoundModule(), 0) << processors;
    made[processors] = CountedThreads::made;
    EndSoundModule();
  }
  WinApi.CreateThreadFunc = CountedThreads::real;
  WindowState.logicalProcessors = 2;
  EXPECT_EQ(made[0], made[1]);
  EXPECT_EQ(made[2], made[1] + 1);
}

// DirectSound pans and fades only mono and stereo buffers: one of more channels plays at its own
// volume and pan wherever it is placed, a 3-D one too.
TEST_F(OutputSwitches, DirectSoundBuffersOfMoreThanTwoChannelsIgnoreTheirPlacement) {
  SoundOutput.WasapiUnusable = 1;
  Start();
  ASSERT_TRUE(started_);
  ASSERT_EQ(IsDirectSoundOutput(), 1);
  struct Case {
    WORD channels;
    int volume;  // what the buffer far beyond its radius is set to
  };
  const Case cases[] = {{2, -10000}, {4, -600}};
  for (const Case& c : cases) {
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, c.channels, 44100, 44100u * 2 * c.channels,
                              static_cast<WORD>(2 * c.channels), 16, 0};
    SoundBufferRecord buffer{};
    ASSERT_EQ(CreateBuffer(&buffer, 2u * c.channels * 441, &format, nullptr, 1, 0, 1), 0) << c.channels;
    const float distant[3] = {0, 0, 100};
    ASSERT_EQ(Set3DBufferPosition(&buffer, distant), 0) << c.channels;
    ASSERT_EQ(Refresh3DBuffer(&buffer, 1), 0) << c.channels;
    ASSERT_EQ(SetBufferVolume(&buffer, 0, -600), 0) << c.channels;
    ASSERT_EQ(SetBufferPan(&buffer, 300), 0) << c.channels;
    LONG volume = 1, pan = 1;
    auto* voice = static_cast<IDirectSoundBuffer*>(buffer.Voice);
    voice->GetVolume(&volume);
    voice->GetPan(&pan);
    EXPECT_EQ(volume, c.volume) << c.channels;
    EXPECT_EQ(pan, c.channels > 2 ? 300 : 0) << c.channels;
    DestroyBuffer(&buffer);
  }
}

// What Wine's DirectMusic gives: either the performance opens DirectSound for the play buffers,
// or the set-up fails with its line and the module start fails cleanly.
TEST_F(OutputSwitches, MidiModeOpensDirectSoundThroughThePerformance) {
  SoundOutput.MidiMode = 2;
  vdtest::LogCapture log;
  Start();
  if (!started_) {
    EXPECT_TRUE(log.Contains("DirectMusic") && log.Contains("失敗しました")) << log.Text();
    GTEST_SKIP() << "DirectMusic did not open here";
  }
  EXPECT_EQ(SoundOutput.MidiMode, 2);
  EXPECT_EQ(IsDirectSoundOutput(), 1);
  EXPECT_TRUE(log.Contains("DirectSound デバイスを列挙します")) << "the performance's device is logged";
  EXPECT_EQ(SoundOutput.SoftwareMixing, 0);
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  SoundBufferRecord buffer{};
  ASSERT_EQ(CreateBuffer(&buffer, 4 * 441, &format, nullptr, 1, 0, 0), 0) << "buffers use the performance's DirectSound";
  EXPECT_NE(buffer.Voice, nullptr);
  DestroyBuffer(&buffer);
  // A MIDI file of one empty track: the segment plays, or its making fails with a line.
  const unsigned char midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
  const int music = vdtest::MakeMusicHandle(midi, sizeof midi);
  ASSERT_GE(music, 0);
  const int played = vdtest::PlayMusic(music);
  if (played < 0) EXPECT_TRUE(log.Contains("DirectMusic")) << log.Text();
  EXPECT_EQ(ProcessMusicHandles(), 0);
  EXPECT_EQ(StopMusicHandle(music), 0);
  EXPECT_EQ(IsMusicHandlePlaying(music), 0);
  EXPECT_EQ(DeleteHandle(music), 0);
}

// A driver whose path an installer stored as an expandable string is listed and loaded all the same.
TEST_F(OutputSwitches, AsioDriverWithAnExpandableStringPathIsListedAndLoaded) {
  AsioRegistration registration(REG_EXPAND_SZ);
  SoundOutput.UseAsio = 1;
  vdtest::LogCapture log;
  Start();
  ASSERT_TRUE(started_) << log.Text();
  EXPECT_EQ(Asio.DriverCount, 1) << log.Text();
  EXPECT_TRUE(log.Contains("ASIO の初期化に成功しました")) << log.Text();
  EXPECT_EQ(SoundOutput.UseAsio, 1);
}

TEST_F(OutputSwitches, AsioListsItsDriversAndTheMixerFeedsEveryBufferSwitch) {
  AsioRegistration registration;
  SoundOutput.UseAsio = 1;
  vdtest::LogCapture log;
  Start();
  ASSERT_TRUE(started_) << log.Text();
  EXPECT_TRUE(log.Contains("ASIO の初期化に成功しました")) << log.Text();
  EXPECT_TRUE(log.Contains("のドライバDllの存在が確認できませんでした")) << "the entry whose DLL is gone";
  ASSERT_EQ(Asio.DriverCount, 1) << "only the driver whose DLL exists is listed";
  EXPECT_STREQ(Asio.Drivers[0].Description, L"VaDed test driver");
  EXPECT_TRUE(log.Contains("\tフォーマットタイプ : ASIOSTFloat32LSB"));
  EXPECT_TRUE(log.Contains("\t使用するバッファサイズ : 441"));
  EXPECT_EQ(SoundOutput.SoftwareMixing, 1);
  EXPECT_EQ(SoundOutput.Mix.sampleRate, 44100) << "the rate read back after setting it";
  EXPECT_EQ(SoundOutput.Mix.isFloat, 1);
  EXPECT_EQ(SoundOutput.Mix.containerBits, 32);

  // A looping buffer of half scale reaches the driver's buffers, and each switch says it is ready.
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  std::vector<int16_t> half(2 * 4410, 16384);
  SoundBufferRecord buffer{};
  ASSERT_EQ(CreateBuffer(&buffer, static_cast<uint32_t>(half.size() * 2), &format, nullptr, 1, 0, 0), 0);
  ASSERT_EQ(CopyPcmIntoBuffer(&buffer, half.data(), static_cast<uint32_t>(half.size() * 2)), 0);
  ASSERT_EQ(PlayBuffer(&buffer, 1), 0);
  using Counts = void (*)(long*, long*, float*);
  auto counts = reinterpret_cast<Counts>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"vdasiotest.dll"), "AsioTestDriverCounts")));
  ASSERT_NE(counts, nullptr);
  long switches = 0, ready = 0;
  float peak = 0;
  for (int waited = 0; waited < 3000 && switches < 10; waited += 20) {
    Sleep(20);
    counts(&switches, &ready, &peak);
  }
  StopBuffer(&buffer, 0);
  DestroyBuffer(&buffer);
  EXPECT_GE(switches, 10);
  EXPECT_GE(ready, switches - 1);
  EXPECT_NEAR(peak, 0.5f, 1e-3);
}

TEST_F(OutputSwitches, XAudio2FeedsEachVoiceJustAheadOfNeed) {
  vdtest::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(StartXAudio2());
  EXPECT_TRUE(log.Contains("XAudio2 の初期化は正常に終了しました"));
  EXPECT_GT(XAudio2.Channels, 0u);

  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  SoundBufferRecord buffer{};
  ASSERT_EQ(CreateBuffer(&buffer, 4 * 44100, &format, nullptr, 1, 0, 0), 0);
  auto* voice = static_cast<IXAudio2SourceVoice*>(buffer.Voice);
  ASSERT_NE(voice, nullptr);
  // A pass asking for 4410 bytes gets two buffers of a sixtieth of a second (735 frames), the
  // last one past the request; one asking for 2000 bytes gets 500 frames.
  struct Pass {
    uint32_t required;
    int mixPos;
    uint32_t queued;
  };
  for (const Pass& pass : {Pass{4410, 1470, 2}, Pass{2000, 1970, 3}}) {
    FeedXAudio2Voice(&buffer, pass.required);
    XAUDIO2_VOICE_STATE state{};
    voice->GetState(&state, 0);
    EXPECT_EQ(buffer.MixPos, pass.mixPos) << pass.required;
    EXPECT_EQ(state.BuffersQueued, pass.queued) << pass.required;
  }
  ASSERT_EQ(SetBufferPosition(&buffer, 4 * 44000), 0);
  FeedXAudio2Voice(&buffer, 4410);
  EXPECT_EQ(buffer.MixPos, 44100) << "the end of a buffer cuts the submission short";
  FeedXAudio2Voice(&buffer, 4410);
  EXPECT_EQ(IsBufferPlaying(&buffer), 0) << "a buffer that does not loop stops at its end";

  // A short sound plays to its end on the engine's own thread.
  ASSERT_EQ(SetBufferPosition(&buffer, 4 * 40000), 0);
  ASSERT_EQ(PlayBuffer(&buffer, 0), 0);
  int waited = 0;
  while (IsBufferPlaying(&buffer) == 1 && waited < 3000) {
    Sleep(10);
    waited += 10;
  }
  EXPECT_EQ(IsBufferPlaying(&buffer), 0);
  uint32_t played = 0;
  ASSERT_EQ(GetBufferPosition(&buffer, &played, nullptr), 0);
  EXPECT_EQ(played, 4u * 44100) << "the position follows the buffers the voice finished";
  DestroyBuffer(&buffer);
}

TEST_F(OutputSwitches, XAudio2WidensMonoAndDuplicatesShareTheData) {
  ASSERT_NO_FATAL_FAILURE(StartXAudio2());
  const WAVEFORMATEX mono{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  SoundBufferRecord buffer{}, copy{};
  ASSERT_EQ(CreateBuffer(&buffer, 8, &mono, nullptr, 1, 0, 0), 0);
  EXPECT_EQ(buffer.VoiceChannels, 2);
  ASSERT_NE(buffer.Data->second, nullptr);
  const int16_t samples[4] = {100, -200, 300, -400};
  ASSERT_EQ(CopyPcmIntoBuffer(&buffer, samples, sizeof samples), 0);
  const auto* wide = reinterpret_cast<const int16_t*>(buffer.Data->second);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(wide[2 * i], samples[i]);
    EXPECT_EQ(wide[2 * i + 1], samples[i]);
  }
  ASSERT_EQ(SetBufferVolume(&buffer, 0, -600), 0);
  ASSERT_EQ(DuplicateBuffer(&copy, &buffer, 0), 0);
  EXPECT_EQ(copy.Data, buffer.Data);
  EXPECT_EQ(copy.VolumeDb[0], -600);
  EXPECT_NE(copy.Voice, buffer.Voice);
  DestroyBuffer(&buffer);
  EXPECT_EQ(reinterpret_cast<const int16_t*>(copy.Data->second)[6], -400) << "the copy keeps the data";
  DestroyBuffer(&copy);
}

TEST_F(OutputSwitches, XAudio2ReverbPresetsAreConvertedToTheEngineForm) {
  EXPECT_EQ(GetReverbPreset(nullptr, 0), -1) << "no XAudio2 output";
  ASSERT_NO_FATAL_FAILURE(StartXAudio2());
  EXPECT_EQ(GetReverbPreset(nullptr, 0), 0);
  struct Case {
    int preset;
    uint32_t reflectionsDelay;
    uint8_t reverbDelay, lowEQGain, highEQGain;
    float roomFilterMain, decayTime;
  };
  // Default: a high-frequency ratio below 1 lowers the high band; cave: one above 1 lengthens the
  // decay instead; mountains: the longest reflections delay; plate: the shortest.
  const Case cases[] = {
      {0, 20, 40, 8, 7, -100.0f, 1.0f},
      {9, 15, 22, 8, 8, -10.0f, 2.91f * 1.3f},
      {18, 299, 84, 8, 6, -10.0f, 1.49f},
      {29, 2, 10, 8, 8, -10.0f, 1.3f},
  };
  for (const Case& c : cases) {
    uint8_t native[52] = {};
    ASSERT_EQ(GetReverbPreset(native, c.preset), 0);
    float wetDry = 0, roomMain = 0, decay = 0;
    uint32_t reflections = 0;
    std::memcpy(&wetDry, native, 4);
    std::memcpy(&reflections, native + 4, 4);
    // Version 2.8 has the side delay among the byte fields, 2.7 does not.
    const int bytes = XAudio2.Version == 8 ? 13 : 12;
    const uint8_t* small = native + 8;
    const int floats = 8 + (bytes + 3) / 4 * 4;
    std::memcpy(&roomMain, native + floats + 4, 4);
    std::memcpy(&decay, native + floats + 20, 4);
    EXPECT_FLOAT_EQ(wetDry, 100.0f) << c.preset;
    EXPECT_EQ(reflections, c.reflectionsDelay) << c.preset;
    EXPECT_EQ(small[0], c.reverbDelay) << c.preset;
    EXPECT_EQ(small[bytes - 4], c.lowEQGain) << c.preset;
    EXPECT_EQ(small[bytes - 2], c.highEQGain) << c.preset;
    EXPECT_FLOAT_EQ(roomMain, c.roomFilterMain) << c.preset;
    EXPECT_NEAR(decay, c.decayTime, 1e-5) << c.preset;
  }
  EXPECT_EQ(GetReverbPreset(nullptr, 30), 0) << "no record, nothing to copy";
}

TEST_F(OutputSwitches, XAudio23DBuffersRunThroughX3DAudioAndKeepTheirReverbTail) {
  ASSERT_NO_FATAL_FAILURE(StartXAudio2());
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  SoundBufferRecord buffer{};
  ASSERT_EQ(CreateBuffer(&buffer, 4 * 4410, &format, nullptr, 1, 0, 1), 0);
  ASSERT_NE(buffer.SubmixVoice, nullptr);
  EXPECT_FLOAT_EQ(buffer.Emitter.CurveDistanceScaler, 14.0f);
  EXPECT_EQ(StepReverbTail(&buffer), -1) << "no tail before the first play";
  ASSERT_EQ(PlayBuffer(&buffer, 1), 0);
  EXPECT_EQ(buffer.ReverbTailState, 1);
  const float position[3] = {3, 0, 4};
  EXPECT_EQ(Set3DBufferPosition(&buffer, position), 0);
  EXPECT_EQ(buffer.Params3DDirty, 0) << "a playing buffer is refreshed through X3DAudio at once";
  EXPECT_FLOAT_EQ(buffer.Emitter.Position.z, 4.0f);
  // A duplicate starts from its source's emitter, pointing at its own cone and azimuths.
  buffer.EmitterCone.OuterVolume = 0.5f;
  SoundBufferRecord copy{};
  ASSERT_EQ(DuplicateBuffer(&copy, &buffer, 1), 0);
  EXPECT_FLOAT_EQ(copy.Emitter.Position.x, 3.0f);
  EXPECT_FLOAT_EQ(copy.Emitter.Position.z, 4.0f);
  EXPECT_EQ(copy.Emitter.Cone, &copy.EmitterCone);
  EXPECT_FLOAT_EQ(copy.EmitterCone.OuterVolume, 0.5f);
  EXPECT_EQ(copy.Emitter.ChannelAzimuths, copy.ChannelAzimuths);
  DestroyBuffer(&copy);
  EXPECT_EQ(StepReverbTail(&buffer), 0) << "playing";
  ASSERT_EQ(StopBuffer(&buffer, 0), 0);
  EXPECT_EQ(StepReverbTail(&buffer), 0);
  EXPECT_EQ(buffer.ReverbTailState, 2);
  buffer.ReverbTailTime = GetMillisecondCount() - 2990;
  EXPECT_EQ(StepReverbTail(&buffer), 0) << "the reverb rings on for 3 seconds";
  buffer.ReverbTailTime = GetMillisecondCount() - 3000;
  EXPECT_EQ(StepReverbTail(&buffer), -1);
  EXPECT_EQ(buffer.ReverbTailState, 0);
  DestroyBuffer(&buffer);
}

// A mono 3-D buffer's voice is widened to stereo, but its reverb has the buffer's one channel.
// Both copies of the channel take half of what the placement gives it, towards the speakers and
// towards the reverb, so the sound still moves with its position.
TEST_F(OutputSwitches, XAudio2MonoBuffersAreHeardWhereTheyArePlaced) {
  ASSERT_NO_FATAL_FAILURE(StartXAudio2());
  const WAVEFORMATEX mono{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
  SoundBufferRecord buffer{};
  ASSERT_EQ(CreateBuffer(&buffer, 2 * 4410, &mono, nullptr, 1, 0, 1), 0);
  EXPECT_EQ(buffer.VoiceChannels, 2);
  auto* submix = static_cast<IXAudio2Voice*>(buffer.SubmixVoice);
  ASSERT_NE(submix, nullptr);
  XAUDIO2_VOICE_DETAILS details{};
  submix->GetVoiceDetails(&details);
  EXPECT_EQ(details.InputChannels, 1u);
  EXPECT_EQ(buffer.Emitter.ChannelCount, 1u);
  ASSERT_EQ(PlayBuffer(&buffer, 1), 0);
  // Ahead and to the right, 5 of the 14 units of the radius away: the reverb curve gives
  // 0.5 + 0.5 x (5 / 14) / 0.75.
  const float position[3] = {3, 0, 4};
  ASSERT_EQ(Set3DBufferPosition(&buffer, position), 0);
  auto* voice = static_cast<IXAudio2Voice*>(buffer.Voice);
  float sends[2] = {-1.0f, -1.0f};
  voice->GetOutputMatrix(submix, 2, 1, sends);
  const float reverb = 0.5f + 0.5f * (5.0f / 14.0f) / 0.75f;
  EXPECT_NEAR(sends[0], reverb / 2, 1e-4);
  EXPECT_NEAR(sends[1], reverb / 2, 1e-4);
  const UINT32 speakers = XAudio2.Channels;
  ASSERT_GE(speakers, 2u);
  std::vector<float> levels(2 * speakers, -1.0f);
  voice->GetOutputMatrix(XAudio2MasteringVoice(), 2, speakers, levels.data());
  for (UINT32 d = 0; d < speakers; ++d) EXPECT_FLOAT_EQ(levels[2 * d], levels[2 * d + 1]) << d;
  EXPECT_GT(levels[2], levels[0]) << "louder on the right";
  DestroyBuffer(&buffer);
}

// A 3-D sound stays on the cycle list while one of its buffers still rings.
TEST_F(OutputSwitches, XAudio2CycleListKeepsA3DSoundUntilItsReverbEnds) {
  ASSERT_NO_FATAL_FAILURE(StartXAudio2());
  SoundModule.LoadDefaults.Is3D = 1;
  const std::vector<uint8_t> wave = vdtest::StereoWave(4410);
  const int handle = LoadSoundHandleFromImage(wave.data(), static_cast<int64_t>(wave.size()), 2, -1);
  SoundModule.LoadDefaults.Is3D = 0;
  ASSERT_GE(handle, 0);
  auto* h = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle));
  ASSERT_EQ(PlaySoundHandle(handle, 3, 1), 0);
  EXPECT_EQ(h->InCycleList, 1);
  EXPECT_EQ(ProcessCyclingSoundBuffers(), 0);
  EXPECT_EQ(h->InCycleList, 1) << "playing";
  StopSoundHandle(handle, nullptr);
  ProcessCyclingSoundBuffers();
  EXPECT_EQ(h->InCycleList, 1) << "the reverb still rings";
  for (int i = 0; i < h->BufferCount; ++i) h->Buffers[i].ReverbTailTime -= 3000;
  ProcessCyclingSoundBuffers();
  EXPECT_EQ(h->InCycleList, 0);
  DeleteSoundHandle(handle);
}

}  // namespace
