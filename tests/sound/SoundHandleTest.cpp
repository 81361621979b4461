// Sound handles with the output running: loading into normal and stream handles, duplicates,
// delete-all, buffer rotation, volume scales, positions, loop setters and streams that end and
// play again.
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "../library/LogCapture.h"
#include "VdMemory.h"
#include "VdSound.h"
#include "VdSoundStream.h"
#include "LargeWaveStream.h"
#include "SoundHandleFixture.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::SoundHandles;
using vdtest::StereoWave;
using vdtest::WaveImage;

TEST_F(SoundHandles, SecondStartFailsAndChangesNothing) {
  const int handle = Load(StereoWave(100));
  ASSERT_GE(handle, 0);
  EXPECT_EQ(InitSoundModule(), -1);
  EXPECT_NE(Record(handle), nullptr);
}

TEST_F(SoundHandles, VolumeOnTheDecibelCurves) {
  struct Case {
    int volume, curve, decibels;
  } cases[] = {{255, 0, 0},     {0, 0, -10000}, {1, 0, -10000}, {128, 0, -1496}, {64, 0, -3001},
               {128, 1, -299},  {1, 1, -2406},  {300, 0, 352},  {-5, 0, -10000}};
  const int handle = Load(StereoWave(100));
  ASSERT_GE(handle, 0);
  for (const Case& c : cases) {
    SetSoundVolumeCurve(c.curve);
    ASSERT_EQ(SetSoundHandleVolume(c.volume, handle), 0);
    EXPECT_EQ(GetSoundHandleChannelVolume(0, handle), c.decibels + 10000) << c.volume << " curve " << c.curve;
    EXPECT_EQ(Record(handle)->VolumeDb[7], c.decibels);
  }
  EXPECT_EQ(GetSoundHandleChannelVolume(8, handle), -1);
}

TEST_F(SoundHandles, DecibelVolumeStoresItsVolumeValue) {
  struct Case {
    int value, decibels, stored;
  } cases[] = {{10000, 0, 256}, {5000, -5000, 25}, {-3, -10000, 2}, {12000, 2000, 643}};
  const int handle = Load(StereoWave(100));
  for (const Case& c : cases) {
    ASSERT_EQ(SetSoundHandleVolumeDb(c.value, handle), 0);
    EXPECT_EQ(Record(handle)->VolumeDb[3], c.decibels) << c.value;
    EXPECT_EQ(Record(handle)->Volume[3], c.stored) << c.value;
    EXPECT_EQ(Record(handle)->Buffers[1].VolumeDb[0], c.decibels) << c.value;
  }
}

TEST_F(SoundHandles, DuplicateSharesThePcmUntilTheLastOneGoes) {
  const int allocations = GetTrackedAllocCount();
  const int source = Load(StereoWave(4410));
  ASSERT_GE(source, 0);
  const int copy = DuplicateSoundHandle(source, 12);
  ASSERT_GE(copy, 0);
  EXPECT_EQ(Record(copy)->BufferCount, 10);
  EXPECT_EQ(Record(copy)->Data, Record(source)->Data);
  EXPECT_EQ(*Record(copy)->DataRefCount, 2);
  EXPECT_EQ(DeleteSoundHandle(source), 0);
  EXPECT_EQ(PlaySoundHandle(copy, 1, 1), 0);
  EXPECT_EQ(IsSoundHandlePlaying(copy), 1);
  EXPECT_EQ(DeleteSoundHandle(copy), 0);
  EXPECT_EQ(GetTrackedAllocCount(), allocations);
}

TEST_F(SoundHandles, LoopAreaOrLengthMakesAStream) {
  std::vector<int16_t> pcm(2000, 5);
  const auto looped = WaveImage().Format(1, 1, 8000, 2, 16).Pcm16(pcm).Smpl(100, 900).Bytes();
  const int stream = Load(looped);
  ASSERT_GE(stream, 0);
  EXPECT_EQ(Record(stream)->Kind, 1);
  EXPECT_EQ(Record(stream)->Sources[0].LoopPoint, 100);
  EXPECT_EQ(Record(stream)->Sources[0].LoopStart, 900);
  EXPECT_EQ(Record(stream)->Sources[0].LoopCount, 255u);
  EXPECT_EQ(DuplicateSoundHandle(stream, 1), -1);

  SetLoadIgnoresLoopArea(1);
  const int plain = Load(looped);
  ASSERT_GE(plain, 0);
  EXPECT_EQ(Record(plain)->Kind, 0);

  // Whole seconds are compared: 180 s stays in memory, 181 s streams.
  std::vector<uint8_t> quiet(1000 * 181, 128);
  const int longer = Load(WaveImage().Format(1, 1, 1000, 1, 8).Chunk("data", quiet).Bytes());
  quiet.resize(1000 * 180 + 999);
  const int shorter = Load(WaveImage().Format(1, 1, 1000, 1, 8).Chunk("data", quiet).Bytes());
  ASSERT_GE(longer, 0);
  ASSERT_GE(shorter, 0);
  EXPECT_EQ(Record(longer)->Kind, 1);
  EXPECT_EQ(Record(shorter)->Kind, 0);
}

// A WAVE whose data chunk is empty is a sound of no frames held in memory like any short one: it
// plays to its end at once.
TEST_F(SoundHandles, AnEmptyDataChunkLoadsAsASoundOfNoFrames) {
  const int handle = Load(WaveImage().Format(1, 2, 44100, 4, 16).Pcm16({}).Bytes());
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Record(handle)->Kind, 0);
  EXPECT_EQ(Record(handle)->DataSize, 0);
  EXPECT_EQ(GetSoundHandleTotalSamples(handle, 0), 0);
  EXPECT_EQ(PlaySoundHandle(handle, 0, 0), 0);
  EXPECT_EQ(IsSoundHandlePlaying(handle), 0);
}

TEST_F(SoundHandles, LoadFailures) {
  EXPECT_EQ(Load(StereoWave(100), 11), -1);
  const std::vector<uint8_t> garbage(100, 0x33);
  EXPECT_EQ(Load(garbage), -1);
  EXPECT_EQ(SetSoundHoldMode(4), -1);
  EXPECT_EQ(SoundModule.LoadDefaults.HoldMode, 0);
  EXPECT_EQ(SetSoundHoldMode(1), 0);
  EXPECT_EQ(SoundModule.LoadDefaults.HoldMode, 0);
}

// A held stream whose input cannot be read whole is an input that did not open; the caller
// learns it from the add's result and the log.
TEST_F(SoundHandles, HeldStreamThatCannotBeReadWholeLogsTheOpenFailure) {
  struct Endless {
    static int64_t Tell(void* data) { return *static_cast<int64_t*>(data); }
    static int Seek(void* data, int64_t, int origin) {
      *static_cast<int64_t*>(data) = origin == SEEK_END ? int64_t{3} << 30 : 0;  // a 3 GB input
      return 0;
    }
    static int64_t Read(void*, size_t, size_t, void*) { return 0; }
    static int Eof(void*) { return 0; }
    static int Idle(void*) { return 1; }
    static int Close(void*) { return 0; }
  };
  int64_t position = 0;
  const StreamSource input{{Endless::Tell, Endless::Seek, Endless::Read, Endless::Eof, Endless::Idle, Endless::Close},
                           &position};
  const int handle = NewSoundHandle(0, 0, 0);
  ASSERT_GE(handle, 0);
  SoundLoadParams params;
  InitSoundLoadParams(&params);
  vdtest::LogCapture log;
  int mayClose = 0;
  EXPECT_EQ(AddStreamSource(&params, &input, 0, handle, 2, -1, &mayClose, 0), -1);
  EXPECT_TRUE(log.Contains("音声データのオープンに失敗しました")) << log.Text();
  EXPECT_FALSE(log.Contains("音声データの読み込みに失敗しました")) << log.Text();
  EXPECT_EQ(Record(handle)->SourceCount, 0);
}

// A held stream is read whole however long: a WAVE of 2 GiB of PCM and its header, past what 31
// bits count, loads as a stream of every one of its frames.
TEST_F(SoundHandles, HeldStreamPastTwoGiBIsReadWhole) {
  constexpr int64_t kData = int64_t{1} << 31;
  vdtest::LargeWaveStream source(kData);
  ASSERT_EQ(source.HeaderSize(), 44u);
  const StreamSource input = source.Source();
  const int handle = NewSoundHandle(0, 0, 0);
  ASSERT_GE(handle, 0);
  SoundLoadParams params;
  InitSoundLoadParams(&params);
  vdtest::LogCapture log;
  int mayClose = 0;
  const int added = AddStreamSource(&params, &input, 0, handle, 2, -1, &mayClose, 0);
  if (added < 0 && log.Contains("ストリームの読み込みに必要なメモリの確保に失敗しました"))
    GTEST_SKIP() << "2 GiB could not be allocated here";
  ASSERT_GE(added, 0) << log.Text();
  EXPECT_EQ(Record(handle)->SourceCount, 1);
  EXPECT_EQ(GetSoundHandleTotalSamples(handle, 0), kData / 4);
  DeleteSoundHandle(handle);
}

TEST_F(SoundHandles, DeleteAllKeepsSurvivors) {
  const int survivor = NewSoundHandle(0, 1, 0);
  const int other = Load(StereoWave(10));
  ASSERT_GE(survivor, 0);
  ASSERT_EQ(DeleteAllSoundHandles(), 0);
  EXPECT_NE(Record(survivor), nullptr);
  EXPECT_EQ(Record(other), nullptr);
  Record(survivor)->SurviveDeleteAll = 0;
}

TEST_F(SoundHandles, PlaysRotateThroughTheBuffers) {
  const int handle = Load(StereoWave(88200));
  ASSERT_GE(handle, 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  SoundHandleRecord* h = Record(handle);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h->Buffers[i].Playing, 1) << i;
  const int current = h->CurrentBuffer;
  // The fourth play finds the next buffer still playing and does nothing.
  EXPECT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  EXPECT_EQ(h->CurrentBuffer, (current + 1) % 3);
  EXPECT_EQ(StopSoundHandle(handle, nullptr), 0);
  EXPECT_EQ(IsSoundHandlePlaying(handle), 0);
}

// The next buffer starts where the last one stood unless the play asks for a restart (flag 1);
// any other flag, 2 included, carries the position on.
TEST_F(SoundHandles, NextBufferStartsAtTheLastPositionUnlessRestarted) {
  const int handle = Load(StereoWave(88200), 2);
  ASSERT_GE(handle, 0);
  SoundHandleRecord* h = Record(handle);
  for (const int restart : {2, 0, 1}) {
    SCOPED_TRACE(restart);
    ASSERT_EQ(StopSoundHandle(handle, nullptr), 0);
    ASSERT_EQ(SetBufferPosition(&h->Buffers[h->CurrentBuffer], 200000), 0);
    ASSERT_EQ(SetBufferPosition(&h->Buffers[(h->CurrentBuffer + 1) % 2], 300000), 0);
    ASSERT_EQ(PlaySoundHandle(handle, 1, restart), 0);
    ASSERT_EQ(StopSoundHandle(handle, nullptr), 0);
    uint32_t position = 0;
    ASSERT_EQ(GetBufferPosition(&h->Buffers[h->CurrentBuffer], &position, nullptr), 0);
    if (restart == 1) {
      EXPECT_LT(position, 100000u);
    } else {
      EXPECT_GE(position, 200000u);
      EXPECT_LT(position, 300000u);
    }
  }
}

TEST_F(SoundHandles, PositionsTimesAndFrequency) {
  const int handle = Load(StereoWave(44100));
  ASSERT_GE(handle, 0);
  EXPECT_EQ(GetSoundHandleTotalSamples(handle, 0), 44100);
  EXPECT_EQ(GetSoundHandleTotalTime(handle), 1000);
  EXPECT_EQ(SetSoundHandleCurrentTime(500, handle), 0);
  EXPECT_EQ(GetSoundHandlePosition(handle), 22050 * 4);
  EXPECT_EQ(GetSoundHandleCurrentTime(handle), 500);
  EXPECT_EQ(SetSoundHandlePosition(44100 * 4, handle), -1);
  EXPECT_EQ(SetSoundHandleFrequency(22050, handle), 0);
  EXPECT_EQ(GetSoundHandleFrequency(handle), 22050);
  EXPECT_EQ(SetSoundHandleFrequency(-1, handle), 0);
  EXPECT_EQ(GetSoundHandleFrequency(handle), 44100);
  EXPECT_EQ(SetSoundHandlePan(20000, handle), 0);
  EXPECT_EQ(GetSoundHandlePan(handle), 10000);
  EXPECT_EQ(MsToSamples(44100, 1000), 44100);
  EXPECT_EQ(SamplesToMs(44100, 22050), 500);
  // The products pass 64 bits before the division.
  EXPECT_EQ(MsToSamples(48000, 1000000000000000), 48000000000000000);
  EXPECT_EQ(SamplesToMs(48000, 48000000000000000), 1000000000000000);
  // The rate is taken unsigned, as a format's rate field is; only a rate of 0 gives 0.
  EXPECT_EQ(SamplesToMs(static_cast<int>(0x80000000u), 0x80000000), 1000);
  EXPECT_EQ(SamplesToMs(0, 44100), 0);
  EXPECT_EQ(GetSoundHandlePan(handle + 1), -1);
}

TEST_F(SoundHandles, LoopSettersTurnANormalSoundIntoAStreamUnderTheSameHandle) {
  const int handle = Load(StereoWave(4000));
  ASSERT_GE(handle, 0);
  ASSERT_EQ(SetSoundHandleVolume(128, handle), 0);
  EXPECT_EQ(SetSoundLoopPointSample(4000, handle), -1);
  EXPECT_EQ(SetSoundLoopPointSample(-1, handle), 0);
  EXPECT_EQ(Record(handle)->Kind, 0);
  ASSERT_EQ(SetSoundLoopPointSample(1000, handle), 0);
  EXPECT_EQ(Record(handle)->Started, 0);  // the ring is first filled by the next play
  ASSERT_EQ(SetSoundLoopStartSample(3000, handle), 0);
  SoundHandleRecord* h = Record(handle);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Kind, 1);
  EXPECT_EQ(h->Sources[0].LoopPoint, 1000);
  EXPECT_EQ(h->Sources[0].LoopStart, 3000);
  EXPECT_EQ(h->TotalSamples, 4000);
  EXPECT_EQ(GetSoundHandleChannelVolume(0, handle), 10000 - 1496);
  // The ring is first filled by the play, from the position the normal sound stood at.
  const int other = Load(StereoWave(4000));
  ASSERT_GE(other, 0);
  ASSERT_EQ(SetSoundHandlePosition(2000 * 4, other), 0);
  ASSERT_EQ(SetSoundLoopPointSample(500, other), 0);
  SoundHandleRecord* o = Record(other);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->Kind, 1);
  EXPECT_EQ(o->Started, 0);
  EXPECT_EQ(GetSoundHandlePosition(other), 2000 * 4);
  ASSERT_EQ(PlaySoundHandle(other, 1, 0), 0);
  EXPECT_EQ(o->Started, 1);
  EXPECT_EQ(IsSoundHandlePlaying(other), 1);
  EXPECT_GE(GetSoundHandlePosition(other), 2000 * 4);
}

TEST_F(SoundHandles, StreamEndsCleanlyAndPlaysAgain) {
  SetSoundHoldMode(2);
  const int handle = Load(StereoWave(8820));  // 0.2 s
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Record(handle)->Kind, 1);
  EXPECT_EQ(Record(handle)->RingSize, 176400);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  EXPECT_EQ(PlaySoundHandle(handle, 1, 0), -1);  // a playing stream is not started twice
  EXPECT_EQ(IsSoundHandlePlaying(handle), 1);
  ASSERT_TRUE(WaitUntilStopped(handle, 3000));
  EXPECT_EQ(GetSoundHandlePosition(handle), 0);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  EXPECT_EQ(IsSoundHandlePlaying(handle), 1);
  EXPECT_TRUE(WaitUntilStopped(handle, 3000));
}

// Readying a stream for a play: a playing stream asked without restart answers 1 and keeps playing;
// with restart it is stopped and rewound, its ring handed out with the first fill written.
TEST_F(SoundHandles, PreparingAPlayingStreamWithoutRestartAnswersOne) {
  SetSoundHoldMode(2);
  const int handle = Load(StereoWave(88200));  // 2 s: longer than the first fill
  ASSERT_GE(handle, 0);
  ASSERT_EQ(PlaySoundHandle(handle, 3, 0), 0);
  SoundHandleRecord* h = Record(handle);
  SoundTableLock lock;
  SoundBufferRecord* ring = nullptr;
  EXPECT_EQ(PrepareStreamPlay(handle, h, 3, 0, &ring), 1);
  EXPECT_EQ(ring, &h->Buffers[0]);
  EXPECT_EQ(IsStreamPlaying(h), 1);
  h->PlayPos = 4000;  // as if the cursor had moved on
  ring = nullptr;
  EXPECT_EQ(PrepareStreamPlay(handle, h, 3, 1, &ring), 0);
  EXPECT_EQ(ring, &h->Buffers[0]);
  EXPECT_EQ(IsStreamPlaying(h), 0);
  EXPECT_EQ(h->PlayPos, 0);
  EXPECT_EQ(h->Started, 1);
  EXPECT_EQ(h->WriteOffset, 132300);  // the first fill of a memory stream
  EXPECT_EQ(h->StreamPlayType, 3);
}

// Only a restart flag of 1 rewinds a stream; any other nonzero flag stops it and plays on from
// where it stood.
TEST_F(SoundHandles, OnlyRestartOneRewindsAStream) {
  SetSoundHoldMode(2);
  const int handle = Load(StereoWave(88200));
  ASSERT_GE(handle, 0);
  SoundHandleRecord* h = Record(handle);
  for (const int restart : {1, 2, -1}) {
    SCOPED_TRACE(restart);
    ASSERT_EQ(PlaySoundHandle(handle, 3, 1), 0);
    SoundTableLock lock;
    h->PlayPos = 40000;  // as if the cursor had moved on
    SoundBufferRecord* ring = nullptr;
    EXPECT_EQ(PrepareStreamPlay(handle, h, 3, restart, &ring), 0);
    if (restart == 1) {
      EXPECT_EQ(h->PlayPos, 0);
    } else {
      EXPECT_GE(h->PlayPos, 40000);
    }
  }
}

// The ring was stopped while its data had ended and then stands past the data's last byte: the
// next refill ends the stream, so that the next play starts it from the beginning.
TEST_F(SoundHandles, AStoppedStreamStandingPastItsEndEndsAtTheNextRefill) {
  SetSoundHoldMode(2);
  const int handle = Load(StereoWave(8820));  // 0.2 s: the first fill reaches the end of the data
  ASSERT_GE(handle, 0);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  ASSERT_EQ(StopSoundHandle(handle, nullptr), 0);
  SoundHandleRecord* h = Record(handle);
  ASSERT_EQ(h->Ending, 1);
  ASSERT_EQ(h->Started, 1);
  ASSERT_EQ(SetBufferPosition(&h->Buffers[0], h->EndWriteOffset + 400), 0);
  ASSERT_EQ(ServiceStreamSounds(), 0);
  EXPECT_EQ(h->Ending, 0);
  EXPECT_EQ(h->Started, 0);
  EXPECT_EQ(h->DecodePos, 0);
  EXPECT_EQ(GetSoundHandlePosition(handle), 0);
  EXPECT_EQ(IsSoundHandlePlaying(handle), 0);
}

// A playing memory stream (44.1 kHz stereo: ring 176400, ahead-target 0.375 s) written to 132300
// with the mixer stalled: the refill is measured from the play cursor, and never writes into the
// frames the mixer has still to read, even when the device clock ran on past them.
TEST_F(SoundHandles, RefillFollowsThePlayCursorUpToTheMixersReadPoint) {
  struct Case {
    const char* name;
    int32_t mixerByte, cursorByte, writeOffsetAfter;
  };
  const Case cases[] = {
      {"cursor one block behind the mixer", 88200, 86436, 132300 + 20324},
      {"cursor past frames the mixer has not read", 0, 123480, 132300 + 44096},
  };
  SetSoundHoldMode(2);
  const int handle = Load(StereoWave(88200));
  ASSERT_GE(handle, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(PlaySoundHandle(handle, 3, 1), 0);
    SoundHandleRecord* h = Record(handle);
    SoundBufferRecord* ring = &h->Buffers[0];
    SoundTableLock table;
    SoundLockGuard mixer(&Mixer.lock);
    ring->StartTimeValid = 0;  // the cursor stands where the test puts it
    ring->PlayPos = c.cursorByte / 4;
    ring->MixPos = c.mixerByte / 4;
    h->WriteOffset = 132300;
    h->RefillLimit = 0;
    ASSERT_EQ(RefillStream(h), 0);
    EXPECT_EQ(h->WriteOffset, c.writeOffsetAfter);
  }
}

TEST_F(SoundHandles, StreamTimingsFollowTheByteRate) {
  const WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  const StreamTimings memory = GetStreamTimings(f, 0);
  EXPECT_EQ(memory.ringSize, 176400u);
  EXPECT_EQ(memory.firstFill, 132300u);
  EXPECT_EQ(memory.margin, 132300u);
  EXPECT_EQ(memory.step, 22048u);
  const StreamTimings file = GetStreamTimings(f, 1);
  EXPECT_EQ(file.ringSize, 2293200u);
  EXPECT_EQ(file.margin, 2249100u);
  EXPECT_EQ(file.target, 6144u);
  // The format's byte rate sizes the ring; one too small for a refill step of a frame, or whose
  // ring would not fit a buffer, gives way to the rate the frames play at.
  struct Case {
    uint32_t byteRate;
    uint32_t memoryRing, fileRing, step;
  };
  const Case cases[] = {
      {88200, 88200, 1146600, 11024},
      {0, 176400, 2293200, 22048},
      {31, 176400, 2293200, 22048},
      {32, 32, 416, 4},
      {0xF0000000u, 176400, 2293200, 22048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byteRate);
    WAVEFORMATEX g = f;
    g.nAvgBytesPerSec = c.byteRate;
    EXPECT_EQ(GetStreamTimings(g, 0).ringSize, c.memoryRing);
    EXPECT_EQ(GetStreamTimings(g, 1).ringSize, c.fileRing);
    EXPECT_EQ(GetStreamTimings(g, 0).step, c.step);
  }
  // A rate whose ring would not fit a buffer gets none (its stream is refused).
  WAVEFORMATEX huge = f;
  huge.nSamplesPerSec = 0x40000000u;
  huge.nAvgBytesPerSec = 0;  // the rate the frames play at stands in
  EXPECT_EQ(GetStreamTimings(huge, 0).ringSize, 0u);
}

// A 3-D handle's placement reaches the buffer it plays on: the one asked for the next play when
// set (and then forgotten), else the handle's own; the software 3-D level follows at once.
TEST_F(SoundHandles, PlayHandsThePlacementToTheBuffer) {
  SoundLoadParams params;
  InitSoundLoadParams(&params);
  params.Is3D = 1;
  const auto image = vdtest::StereoWave(4410);
  const int handle = StartLoadSoundFromImage(&params, 1, -1, image.data(), static_cast<int64_t>(image.size()), 1, -1, 0, 0);
  ASSERT_GE(handle, 0);
  SoundHandleRecord* h = Record(handle);
  ASSERT_EQ(h->Buffers[0].Is3D, 1);
  const float next[3] = {3, 0, 4}, velocity[3] = {1, 2, 3};
  std::memcpy(h->NextPosition3D, next, sizeof next);
  std::memcpy(h->NextVelocity3D, velocity, sizeof velocity);
  h->NextRadius3D = 20;
  h->NextPosition3DSet = h->NextVelocity3DSet = h->NextRadius3DSet = 1;
  ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);
  const SoundBufferRecord& b = h->Buffers[h->CurrentBuffer];
  EXPECT_FLOAT_EQ(b.Position3D[0], 3);
  EXPECT_FLOAT_EQ(b.Position3D[2], 4);
  EXPECT_FLOAT_EQ(b.Velocity3D[1], 2);
  EXPECT_FLOAT_EQ(b.Radius3D, 20);
  EXPECT_EQ(h->NextPosition3DSet + h->NextVelocity3DSet + h->NextRadius3DSet, 0);
  EXPECT_EQ(b.Params3DDirty, 0);
  const float nearLevel = b.Volume3D;
  StopSoundHandle(handle, nullptr);
  // Twice as far in the same direction: half the radius left instead of three quarters.
  const float farther[3] = {6, 0, 8};
  std::memcpy(h->NextPosition3D, farther, sizeof farther);
  h->NextPosition3DSet = h->NextRadius3DSet = 1;
  ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);
  ASSERT_GT(h->Buffers[h->CurrentBuffer].Volume3D, 0.0f);
  EXPECT_NEAR(nearLevel / h->Buffers[h->CurrentBuffer].Volume3D, 1.5f, 1e-4f);
  StopSoundHandle(handle, nullptr);
  // Without a next placement the handle's own goes to the buffer.
  ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);
  EXPECT_FLOAT_EQ(h->Buffers[h->CurrentBuffer].Position3D[0], h->Position3D[0]);
  EXPECT_FLOAT_EQ(h->Buffers[h->CurrentBuffer].Radius3D, h->Radius3D);
  StopSoundHandle(handle, nullptr);
}

TEST_F(SoundHandles, DumpLineOfANormalHandle) {
  vdtest::LogCapture log;
  const int handle = Load(StereoWave(22050));
  ASSERT_GE(handle, 0);
  DumpSoundHandleEntry(FindHandleEntry(handle));
  char expected[128];
  std::snprintf(expected, sizeof expected, "Handle:0x%08x Type:Normal SamplePerSec:44100 BitsPerSample:16 Channels:2 Samples:22050",
                handle);
  EXPECT_TRUE(log.Contains(expected)) << log.Text();
}

// The sample game's music, found above the test program: its "smpl" loop makes it a stream that
// plays the intro once and loops the theme.
TEST_F(SoundHandles, SampleGameMusicLoopsItsTheme) {
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::filesystem::path music;
  for (std::filesystem::path folder = std::filesystem::path(module).parent_path(); folder.has_relative_path();
       folder = folder.parent_path()) {
    if (std::filesystem::exists(folder / "sample" / "Data" / "BGM" / "Field.wav")) {
      music = folder / "sample" / "Data" / "BGM" / "Field.wav";
      break;
    }
  }
  ASSERT_FALSE(music.empty()) << "sample/Data/BGM/Field.wav not found above the test program";
  const int handle = LoadSoundFile(music.c_str(), 3);
  ASSERT_GE(handle, 0);
  SoundHandleRecord* h = Record(handle);
  EXPECT_EQ(h->Kind, 1);
  EXPECT_EQ(h->Sources[0].LoopPoint, 22048);
  // The loop ends with the data: a loop start position at the total length is refused, and the
  // stream loops at the source's end, which is the same place.
  EXPECT_EQ(h->TotalSamples, 22048 + 44096);
  EXPECT_EQ(h->Sources[0].LoopStart, -1);
  EXPECT_EQ(PlaySoundHandle(handle, 3, 0), 0);
  EXPECT_EQ(IsSoundHandlePlaying(handle), 1);
}

// The beep rings are remade at each module start; their write positions carry over, their tone
// does not.
TEST(SoundModuleEnd, BeepWritePositionsCarryOverARestart) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_EQ(InitSoundModule(), 0);
  BeepBuffer& beep = SoundModule.BeepBuffers[1];
  beep.WritePos = 1234;
  beep.TableIndex = 7;
  EXPECT_EQ(EndSoundModule(), 0);
  EXPECT_EQ(beep.WritePos, 1234);
  EXPECT_EQ(beep.TableIndex, 0);
  ASSERT_EQ(InitSoundModule(), 0);
  EXPECT_EQ(beep.Buffer.Valid, 1);
  EXPECT_EQ(beep.WritePos, 1234);
  beep.WritePos = 0;
  EXPECT_EQ(EndSoundModule(), 0);
  CoUninitialize();
}

TEST(SoundModuleEnd, SecondEndIsHarmless) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_EQ(InitSoundModule(), 0);
  EXPECT_EQ(EndSoundModule(), 0);
  EXPECT_EQ(EndSoundModule(), 0);
  EXPECT_EQ(IsSoundOutputOpen(), 0);
  EXPECT_EQ(LoadSoundHandleFromImage(nullptr, 0, 1, -1), -1);
  CoUninitialize();
}

}  // namespace
