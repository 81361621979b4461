// The outputs behind their switches: each opens in its place of the output order, or gives up
// with its log line and lets the order go on to the next output.
#include <gtest/gtest.h>
#include <objbase.h>

#include "VdSound.h"
#include "VdSoundOutWin.h"
#include "VdWinAPI.h"
#include "library/LogCapture.h"

namespace {

using namespace VaDed;

MMRESULT WINAPI RefusingWaveOutOpen(LPHWAVEOUT, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD) {
  return MMSYSERR_NODRIVER;
}

class OutputSwitches : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EnsureWinApiBound();
    savedWaveOutOpen_ = WinApi.waveOutOpenFunc;
  }
  void TearDown() override {
    if (started_) EndSoundModule();
    WinApi.waveOutOpenFunc = savedWaveOutOpen_;
    SoundOutput.UseWaveOut = SoundOutput.UseXAudio2 = SoundOutput.UseAsio = SoundOutput.MidiMode = 0;
    SoundOutput.WasapiUnusable = 0;
    CoUninitialize();
  }
  void Start() { started_ = InitSoundModule() == 0; }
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

TEST_F(OutputSwitches, ARefusedWaveOutFallsThroughToWasapi) {
  SoundOutput.UseWaveOut = 1;
  WinApi.waveOutOpenFunc = RefusingWaveOutOpen;
  vdtest::LogCapture log;
  Start();
  ASSERT_TRUE(started_);
  EXPECT_TRUE(log.Contains("waveOutOpen が失敗しました"));
  EXPECT_EQ(SoundOutput.UseWaveOut, 0);
  EXPECT_EQ(WaveOutFramesPerHeader(), 0);
  EXPECT_TRUE(log.Contains("WASAPI の初期化は正常に終了しました")) << "the order goes on";
}

}  // namespace
