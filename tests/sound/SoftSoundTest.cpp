// SoftSound waves and players with the output running: formats, conversions, the player feed and
// its end check, suspend and resume, the time stretch, the windowed-sinc resampler and loads with
// a pitch change or a time stretch.
#include <gtest/gtest.h>
#include <objbase.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "VdASyncLoad.h"
#include "VdSoftSound.h"
#include "VdSound.h"
#include "VdSystem.h"
#include "SoundHandleFixture.h"
#include "WaveFixture.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::WaveImage;

class SoftSounds : public vdtest::SoundHandles {
 protected:
  void TearDown() override {
    for (int handle : made_) DeleteHandle(handle);
    SoundHandles::TearDown();
  }
  int Wave(int channels, int bits, int rate, int64_t count, int isFloat) {
    const int handle = CreateSoftSound(0, channels, bits, rate, count, isFloat, -1, 0);
    if (handle >= 0) made_.push_back(handle);
    return handle;
  }
  int Player(int channels, int bits, int rate) {
    const int handle = CreateSoftSound(1, channels, bits, rate, 0, 0, -1, 0);
    if (handle >= 0) made_.push_back(handle);
    return handle;
  }
  static SoftSoundRecord* Rec(int handle) { return FindSoftSound(handle, 0); }
  template <class T>
  static T* Data(int handle) {
    return static_cast<T*>(Rec(handle)->Data);
  }
  std::vector<int> made_;
};

TEST_F(SoftSounds, FormatsFollowTheRulesAndTemplatesCopyThem) {
  const int f = Wave(2, 16, 22050, 10, 1);
  ASSERT_GE(f, 0);
  EXPECT_EQ(Rec(f)->Format.wFormatTag, 3);
  EXPECT_EQ(Rec(f)->Format.wBitsPerSample, 32);
  EXPECT_EQ(Rec(f)->Format.nBlockAlign, 8);
  EXPECT_EQ(Rec(f)->Format.nAvgBytesPerSec, 22050u * 8);
  const int copy = CreateSoftSound(0, 1, 8, 8000, 5, 0, f, 0);
  made_.push_back(copy);
  int channels = 0, bits = 0, rate = 0, isFloat = 0;
  ASSERT_EQ(GetSoftSoundFormat(copy, &channels, &bits, &rate, &isFloat), 0);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(isFloat, 1);
  EXPECT_EQ(GetSoftSoundSampleCount(copy), 5);
  // A template that is no live wave fails the creation.
  EXPECT_EQ(CreateSoftSound(0, 1, 16, 8000, 5, 0, 12345, 0), -1);
  // A byte size past 32 bits is refused, not cut.
  EXPECT_EQ(CreateSoftSound(0, 2, 16, 44100, int64_t{1} << 31, 0, -1, 0), -1);
  // Every byte size of 32 bits is made, above 2 GiB too.
  const int large = CreateSoftSound(0, 1, 8, 8000, int64_t{1} << 31, 0, -1, 0);
  ASSERT_GE(large, 0);
  EXPECT_EQ(GetSoftSoundSampleCount(large), int64_t{1} << 31);
  EXPECT_EQ(Data<uint8_t>(large)[(size_t{1} << 31) - 1], 0) << "the last sample is there, silent";
  DeleteHandle(large);
  // A new wave starts silent.
  EXPECT_EQ(Data<float>(f)[19], 0.0f);
}

TEST_F(SoftSounds, FloatConversionsScaleClampAndTakeEveryChannel) {
  const int bytes = Wave(1, 8, 8000, 3, 0), floats = Wave(1, 32, 8000, 3, 1);
  const uint8_t in[3] = {0, 127, 255};
  std::memcpy(Data<uint8_t>(bytes), in, 3);
  ASSERT_EQ(ConvertSoftSoundToFloat(bytes, floats), 0);
  EXPECT_EQ(Data<float>(floats)[0], -0.9921875f);
  EXPECT_EQ(Data<float>(floats)[1], 0.0f);
  EXPECT_EQ(Data<float>(floats)[2], 1.0f);
  const int words = Wave(1, 16, 8000, 3, 0);
  const float back[3] = {1.0f, -1.0f, 0.5f};
  std::memcpy(Data<float>(floats), back, sizeof(back));
  ASSERT_EQ(ConvertSoftSoundFromFloat(floats, words), 0);
  EXPECT_EQ(Data<int16_t>(words)[0], 32767);
  EXPECT_EQ(Data<int16_t>(words)[1], -32768);
  EXPECT_EQ(Data<int16_t>(words)[2], 16384);
  // Mismatches are refused: float into float, other lengths.
  EXPECT_EQ(ConvertSoftSoundToFloat(floats, floats), -1);
  EXPECT_EQ(ConvertSoftSoundToFloat(bytes, Wave(1, 32, 8000, 4, 1)), -1);
  // Six channels: every sample of every channel.
  const int six = Wave(6, 16, 8000, 2, 0), sixFloat = Wave(6, 32, 8000, 2, 1);
  for (int i = 0; i < 12; ++i) Data<int16_t>(six)[i] = static_cast<int16_t>(1024 * (i + 1));
  ASSERT_EQ(ConvertSoftSoundToFloat(six, sixFloat), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Data<float>(sixFloat)[i], (i + 1) / 32.0f) << i;
  // Copy needs an identical format.
  const int other = Wave(6, 32, 8000, 2, 1);
  ASSERT_EQ(CopySoftSoundData(sixFloat, other), 0);
  EXPECT_EQ(Data<float>(other)[11], 12 / 32.0f);
  EXPECT_EQ(CopySoftSoundData(six, other), -1);
}

TEST_F(SoftSounds, PlayerSizesAreWholeBlocksOfTheByteRate) {
  struct Case {
    int channels, bits, rate, buffer, lowWater, lead;
  };
  for (const Case& c : {Case{2, 16, 44100, 176400, 35144, 5512}, Case{1, 8, 11025, 11025, 2196, 344}}) {
    const int player = Player(c.channels, c.bits, c.rate);
    ASSERT_GE(player, 0);
    EXPECT_EQ(Rec(player)->BufferBytes, c.buffer);
    EXPECT_EQ(Rec(player)->LowWaterBytes, c.lowWater);
    EXPECT_EQ(Rec(player)->LeadBytes, c.lead);
    EXPECT_EQ(Rec(player)->EndPos, -1);
    EXPECT_EQ(GetSoftSoundSampleCount(player), -1);
  }
}

TEST_F(SoftSounds, FeedWritesSilenceWhenDryNoticesTheEndAndRestartsWithData) {
  const int player = Player(2, 16, 44100);
  SoftSoundRecord* s = Rec(player);
  s->Playing = 1;
  ASSERT_EQ(SetBufferPosition(&s->Buffer, 0), 0);
  // Dry: the cursor sits one lead behind the write position across the buffer's end, so the
  // distance is 0 and one lead of silence is written, 2 leads ahead of the cursor.
  ASSERT_EQ(ServiceSoftSoundPlayers(), 0);
  EXPECT_EQ(s->WritePos, 2 * 5512);
  EXPECT_EQ(s->EndPos, 0);
  EXPECT_EQ(s->PlayedOut, 0);
  // The cursor runs past the end offset.
  ASSERT_EQ(SetBufferPosition(&s->Buffer, 100), 0);
  ServiceSoftSoundPlayers();
  EXPECT_EQ(s->PlayedOut, 1);
  EXPECT_EQ(s->WritePos, 2 * 5512);  // the cursor is not within a lead of the write position
  // Queued data after the end restarts the end check.
  const int frames = 2000;
  ASSERT_EQ(RingBufferReserve(&s->Queue, frames * 4), 0);
  for (int i = 0; i < frames * 4; ++i) s->Queue.buffer[s->Queue.writePosition + i] = static_cast<uint8_t>(i);
  s->Queue.writePosition += frames * 4;
  s->Queue.dataCount += frames * 4;
  s->QueuedSamples = frames;
  ASSERT_EQ(SetBufferPosition(&s->Buffer, 5512), 0);
  ServiceSoftSoundPlayers();
  EXPECT_EQ(s->QueuedSamples, frames - 5512 / 4);
  EXPECT_EQ(s->PlayedOut, 0);
  EXPECT_EQ(s->EndPos, -1);
  EXPECT_EQ(s->WritePos, 2 * 5512 + 5512);
  // Late: the cursor has run past the write position; nothing is written.
  ASSERT_EQ(SetBufferPosition(&s->Buffer, 30000), 0);
  ServiceSoftSoundPlayers();
  EXPECT_EQ(s->WritePos, 3 * 5512);
}

TEST_F(SoftSounds, SuspendStopsPlayingPlayersOnceAndResumeRestartsThem) {
  const int player = Player(2, 16, 44100);
  SoftSoundRecord* s = Rec(player);
  s->Playing = 1;
  ASSERT_EQ(PlayBuffer(&s->Buffer, 1), 0);
  ASSERT_EQ(SuspendSoftSoundPlayers(1), 0);
  EXPECT_EQ(s->Suspended, 1);
  EXPECT_EQ(s->SuspendedWasPlaying, 1);
  EXPECT_EQ(IsBufferPlaying(&s->Buffer), 0);
  ASSERT_EQ(SuspendSoftSoundPlayers(1), 0);
  EXPECT_EQ(s->SuspendedWasPlaying, 1);
  ASSERT_EQ(SuspendSoftSoundPlayers(0), 0);
  EXPECT_EQ(s->Suspended, 0);
  EXPECT_EQ(IsBufferPlaying(&s->Buffer), 1);
  StopBuffer(&s->Buffer, 1);
  // A player not started stays stopped.
  const int idle = Player(1, 16, 22050);
  SuspendSoftSoundPlayers(1);
  SuspendSoftSoundPlayers(0);
  EXPECT_EQ(IsBufferPlaying(&Rec(idle)->Buffer), 0);
  EXPECT_EQ(Rec(idle)->Suspended, 0);
}

// Half-periods of a sampled signal: the gaps between sign changes.
std::vector<int64_t> HalfPeriods(const float* x, int64_t n) {
  std::vector<int64_t> gaps;
  int64_t last = -1;
  for (int64_t i = 1; i < n; ++i) {
    if ((x[i - 1] < 0) != (x[i] < 0)) {
      if (last >= 0) gaps.push_back(i - last);
      last = i;
    }
  }
  return gaps;
}

TEST_F(SoftSounds, TimeStretchChangesTheLengthButNotThePitch) {
  const int rate = 44100, n = 44100;
  for (const int64_t target : {int64_t{22050}, int64_t{88200}}) {
    const int source = Wave(1, 32, rate, n, 1), out = Wave(1, 32, rate, target, 1);
    for (int i = 0; i < n; ++i) Data<float>(source)[i] = std::sin(2.0f * 3.14159265f * 441.0f * i / rate) * 0.5f;
    ASSERT_EQ(TimeStretchSoftSound(source, out), 0);
    const std::vector<int64_t> gaps = HalfPeriods(Data<float>(out), target - 2000);
    ASSERT_GT(gaps.size(), 10u);
    // A 441 Hz sine keeps its 50-frame half period; only splices may stray by a few frames.
    int regular = 0;
    for (int64_t g : gaps) regular += (g >= 49 && g <= 51) ? 1 : 0;
    EXPECT_GT(regular, static_cast<int>(gaps.size() * 9 / 10)) << "target " << target;
    // Samples stay within the source's range.
    for (int64_t i = 0; i < target; ++i) ASSERT_LE(std::fabs(Data<float>(out)[i]), 0.5001f);
  }
}

TEST_F(SoftSounds, TimeStretchEdgesAndStereoIntegerPasses) {
  const int a = Wave(2, 16, 44100, 1000, 0), same = Wave(2, 16, 44100, 1000, 0);
  Data<int16_t>(same)[0] = 77;
  EXPECT_EQ(TimeStretchSoftSound(a, same), -1);
  EXPECT_EQ(Data<int16_t>(same)[0], 77);
  EXPECT_EQ(TimeStretchSoftSound(a, Wave(2, 8, 44100, 500, 0)), -1);
  EXPECT_EQ(TimeStretchSoftSound(a, Wave(2, 16, 44100, 0, 0)), 0);
  // An empty source gives all silence; 8-bit silence is 128 here.
  const int empty = Wave(1, 8, 8000, 0, 0), filled = Wave(1, 8, 8000, 50, 0);
  std::memset(Data<uint8_t>(filled), 9, 50);
  ASSERT_EQ(TimeStretchSoftSound(empty, filled), 0);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Data<uint8_t>(filled)[i], 128);
  // Stereo halves: each channel carries only its own source channel's values (up to the last
  // splices, which fade toward the silence read past the source's end).
  const int stereo = Wave(2, 16, 44100, 20000, 0), half = Wave(2, 16, 44100, 10000, 0);
  for (int i = 0; i < 20000; ++i) {
    Data<int16_t>(stereo)[2 * i] = 1000;
    Data<int16_t>(stereo)[2 * i + 1] = -3000;
  }
  ASSERT_EQ(TimeStretchSoftSound(stereo, half), 0);
  for (int i = 0; i < 9000; ++i) {
    ASSERT_EQ(Data<int16_t>(half)[2 * i], 1000) << i;
    ASSERT_EQ(Data<int16_t>(half)[2 * i + 1], -3000) << i;
  }
  // A rate below 200 and a ratio within 1/512 of 1 finish instead of dividing by zero or
  // looping for ever.
  EXPECT_EQ(TimeStretchSoftSound(Wave(1, 16, 100, 3000, 0), Wave(1, 16, 100, 1000, 0)), 0);
  EXPECT_EQ(TimeStretchSoftSound(Wave(1, 16, 44100, 100000, 0), Wave(1, 16, 44100, 99999, 0)), 0);
}

TEST_F(SoftSounds, ResamplerInterpolatesWithItsWindowedSinc) {
  const int n = 400;
  const int source = Wave(1, 32, 44100, n, 1);
  for (int i = 0; i < n; ++i) Data<float>(source)[i] = static_cast<float>((i * 37) % 101) / 100.0f - 0.5f;
  const int half = Wave(1, 32, 44100, n / 2, 1);
  ASSERT_EQ(ResampleSoftSound(source, half), 0);
  for (int k = 0; k + 1 < n / 2; ++k) ASSERT_EQ(Data<float>(half)[k], Data<float>(source)[2 * (k + 1)]) << k;
  EXPECT_EQ(Data<float>(half)[n / 2 - 1], 0.0f);

  const int constant = Wave(1, 32, 44100, n, 1);
  for (int i = 0; i < n; ++i) Data<float>(constant)[i] = 0.25f;
  const int twice = Wave(1, 32, 44100, 2 * n, 1);
  ASSERT_EQ(ResampleSoftSound(constant, twice), 0);
  for (int k = 200; k < 2 * n - 200; ++k) ASSERT_NEAR(Data<float>(twice)[k], 0.25f, 0.0002f) << k;
  EXPECT_EQ(Data<float>(twice)[2 * n - 1], 0.0f);
  const int doubled = Wave(1, 32, 44100, 2 * n, 1);
  ASSERT_EQ(ResampleSoftSound(source, doubled), 0);
  EXPECT_EQ(Data<float>(doubled)[1], Data<float>(source)[1]);

  EXPECT_EQ(ResampleSoftSound(source, Wave(1, 32, 44100, n, 1)), -1);
  const int three = Wave(3, 32, 44100, 10, 1), threeOut = Wave(3, 32, 44100, 20, 1);
  Data<float>(threeOut)[5] = 1.0f;
  ASSERT_EQ(ResampleSoftSound(three, threeOut), 0);
  EXPECT_EQ(Data<float>(threeOut)[5], 0.0f);
  // Integer waves go through float copies.
  const int words = Wave(1, 16, 44100, n, 0), wordsHalf = Wave(1, 16, 44100, n / 2, 0);
  for (int i = 0; i < n; ++i) Data<int16_t>(words)[i] = static_cast<int16_t>(i * 50);
  ASSERT_EQ(ResampleSoftSound(words, wordsHalf), 0);
  EXPECT_EQ(Data<int16_t>(wordsHalf)[10], 22 * 50);
}

TEST_F(SoftSounds, LoadsWithPitchOrStretchChangeTheLengthAsAsked) {
  std::vector<int16_t> pcm(8820 * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(i / 2)));
  const std::vector<uint8_t> image = WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(pcm).Bytes();
  SoundLoadParams params{};
  InitSoundLoadParams(&params);
  const int wave = LoadSoftSound(&params, nullptr, image.data(), static_cast<int64_t>(image.size()), 0);
  ASSERT_GE(wave, 0);
  made_.push_back(wave);
  EXPECT_EQ(GetSoftSoundSampleCount(wave), 8820);
  struct Case {
    int pitch;
    float pitchRate;
    int stretch;
    float stretchRate;
    int64_t length;
  };
  for (const Case& c : {Case{0, 1.0f, 1, 0.5f, 4410}, Case{1, 2.0f, 0, 1.0f, 8820}, Case{1, 5.0f, 0, 1.0f, 8820},
                        Case{1, 0.5f, 1, 2.0f, 17640}}) {
    SoundLoadParams p = params;
    p.PitchEnabled = c.pitch;
    p.PitchRate = c.pitchRate;
    p.StretchEnabled = c.stretch;
    p.StretchRate = c.stretchRate;
    const int target = NewSoundHandle(0, 0, 0);
    ASSERT_GE(target, 0);
    ASSERT_EQ(ApplyPitchAndStretch(target, &p, wave, 1, 0), 0);
    EXPECT_EQ(GetSoundHandleTotalSamples(target, 0), c.length) << c.pitchRate << " " << c.stretchRate;
  }
}

// Keeps the one loading worker busy until the end of the scope, so that a queued request can only
// run when the main thread asks for it.
class BusyWorker {
 public:
  BusyWorker() {
    release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    started_ = 0;
    AsyncLoadRequest* hold = AllocAsyncLoadRequest(0);
    hold->function = [](AsyncLoadRequest*) {
      started_ = 1;
      WaitForSingleObject(release_, 60000);
    };
    QueueAsyncLoad(hold);
    // Served as the message pump serves it: a worker the queue's wake-up found still starting is
    // resumed by the service's next pass.
    while (!started_) {
      ServiceMainThreadCalls();
      Sleep(1);
    }
  }
  ~BusyWorker() {
    SetEvent(release_);
    for (int i = 0; i < 2000 && GetAsyncLoadRequestCount() > 0; ++i) Sleep(5);
    CloseHandle(release_);
  }

 private:
  static inline HANDLE release_ = nullptr;
  static inline volatile int started_ = 0;
};

TEST_F(SoftSounds, AQueuedWaveIsRecordedOnItsHandleSoAUseRunsItAndADeleteDropsIt) {
  ASSERT_EQ(SetupAsyncLoad(GetCurrentThreadId()), 0);
  ASSERT_EQ(StartAsyncLoadWorkers(2), 0);
  {
    BusyWorker busy;
    SetLoadAsync(1);
    const int used = MakeSoftSound(2, 16, 22050, 1000, 0);
    const int dropped = MakeSoftSound(1, 8, 8000, 10, 0);
    SetLoadAsync(0);
    ASSERT_GE(used, 0);
    ASSERT_GE(dropped, 0);
    for (int handle : {used, dropped}) {
      EXPECT_EQ(IsHandleAsyncLoading(handle), 1);
      ASSERT_GE(FindHandleEntry(handle)->asyncLoadRequest, 0) << "the request is not recorded on the handle";
    }
    const int queued = GetAsyncLoadRequestCount();
    // With the worker busy, only the dedicated thread can run the request the use waits for.
    EXPECT_EQ(GetSoftSoundSampleCount(used), 1000);
    // A delete of every handle (the module's end) drops what has not run.
    EXPECT_EQ(DeleteHandle(dropped), 0);
    EXPECT_EQ(FindHandleEntry(dropped), nullptr);
    EXPECT_EQ(GetAsyncLoadRequestCount(), queued - 2);
    EXPECT_EQ(DeleteSoftSoundData(used), 0);
  }
  StopAsyncLoadWorkers();
  TermAsyncLoad();
}

// A loader on a worker hands over a wave whose own load has not run yet: the wave is loaded first,
// so the sound gets all its frames.
TEST_F(SoftSounds, AWaveStillQueuedIsLoadedBeforeItsPitchIsChangedOnAWorker) {
  ASSERT_EQ(SetupAsyncLoad(GetCurrentThreadId()), 0);
  ASSERT_EQ(StartAsyncLoadWorkers(2), 0);
  {
    BusyWorker busy;
    SetLoadAsync(1);
    const int wave = MakeSoftSound(2, 16, 22050, 1000, 0);
    SetLoadAsync(0);
    ASSERT_GE(wave, 0);
    made_.push_back(wave);
    ASSERT_EQ(IsHandleAsyncLoading(wave), 1);
    SoundLoadParams p{};
    InitSoundLoadParams(&p);
    p.PitchEnabled = 1;
    p.PitchRate = 1.0f;
    const int target = NewSoundHandle(0, 0, 0);
    ASSERT_GE(target, 0);
    ASSERT_EQ(ApplyPitchAndStretch(target, &p, wave, 1, 1), 0);
    EXPECT_EQ(GetSoundHandleTotalSamples(target, 1), 1000);
  }
  StopAsyncLoadWorkers();
  TermAsyncLoad();
}

// With loading asynchronous, the waves the pitch and stretch passes make are queued; on a worker
// the result wave is still loaded before it is imaged, so the sound gets the stretched length.
TEST_F(SoftSounds, AQueuedResultWaveIsLoadedBeforeItIsImagedOnAWorker) {
  ASSERT_EQ(SetupAsyncLoad(GetCurrentThreadId()), 0);
  ASSERT_EQ(StartAsyncLoadWorkers(2), 0);
  {
    const int wave = MakeSoftSound(1, 16, 22050, 1000, 0);
    ASSERT_GE(wave, 0);
    made_.push_back(wave);
    BusyWorker busy;
    SoundLoadParams p{};
    InitSoundLoadParams(&p);
    p.StretchEnabled = 1;
    p.StretchRate = 0.5f;
    const int target = NewSoundHandle(0, 0, 0);
    ASSERT_GE(target, 0);
    SetLoadAsync(1);
    const int result = ApplyPitchAndStretch(target, &p, wave, 1, 1);
    SetLoadAsync(0);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(GetSoundHandleTotalSamples(target, 1), 500);
  }
  StopAsyncLoadWorkers();
  TermAsyncLoad();
}

}  // namespace
