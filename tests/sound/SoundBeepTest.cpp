// The beep buffers the module start makes (refills from the tone table around the ring, the
// delayed stop, deactivation) and the WAVE header a capture's end writes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "SoundHandleFixture.h"
#include "VdFile.h"
#include "VdMemory.h"
#include "VdSound.h"
#include "VdSoundStream.h"
#include "VdSystem.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Drives the sound module's three beep rings and the end of a capture through the shared
// SoundModule state. The beep tests write a ring's fields directly (tone table, write place,
// pending flags, due times), run one refill, service pass or suspend, and check what changed.
// Since that state outlives a test, TearDown puts the rings back to idle. The capture test stands
// apart from the fixture: it plants an open file in SoundModule and reads it back once the capture
// has ended.
class BeepBuffers : public vdtest::SoundHandles {
 protected:
  void TearDown() override {
    for (BeepBuffer& beep : SoundModule.BeepBuffers) {
      StopBuffer(&beep.Buffer, 0);
      // Releases what GiveTable allocated, after the buffer was stopped; clearing the pointer
      // keeps the next test from seeing a freed table.
      TrackedFree(beep.Table);
      beep.Table = nullptr;
      beep.TableLength = beep.TableIndex = beep.WritePos = 0;
      beep.StopPending = beep.VolumeResetPending = 0;
    }
    SoundModule.BeepPlaying = SoundModule.BeepIndex = 0;
    vdtest::SoundHandles::TearDown();
  }
  // Copies the tone into tracked memory that the ring holds until TearDown. Call it once per ring
  // and test: an earlier table's pointer would be overwritten and its memory lost.
  static void GiveTable(BeepBuffer& beep, std::vector<int16_t> tone) {
    beep.Table = static_cast<int16_t*>(TrackedAlloc(tone.size() * 2, __FILE__, __LINE__));
    std::memcpy(beep.Table, tone.data(), tone.size() * 2);
    beep.TableLength = static_cast<int32_t>(tone.size());
  }
  static const int16_t* Samples(BeepBuffer& beep) { return reinterpret_cast<int16_t*>(beep.Buffer.Data->samples); }
};

TEST_F(BeepBuffers, ModuleStartMakesThreeHalfSecondRings) {
  for (BeepBuffer& beep : SoundModule.BeepBuffers) {
    EXPECT_EQ(beep.Buffer.Valid, 1);
    EXPECT_EQ(beep.Buffer.Length, kBeepFrames);
    EXPECT_EQ(beep.Buffer.Format.nSamplesPerSec, 44100u);
    EXPECT_EQ(beep.Buffer.Format.nChannels, 1);
    EXPECT_EQ(beep.Buffer.Frequency, -1);
    EXPECT_EQ(IsBufferPlaying(&beep.Buffer), 0);
  }
  EXPECT_EQ(CreateBeepBuffers(), -1) << "buffers that exist are not made again";
}

TEST_F(BeepBuffers, RefillWrapsTheRingAndTheTone) {
  if (!SoundOutput.SoftwareMixing) GTEST_SKIP() << "the samples are read from the software body";
  BeepBuffer& beep = SoundModule.BeepBuffers[1];
  GiveTable(beep, {11, 22, 33});
  // Two frames before the end, so the 5512 frames of one refill split into 2 at the end and 5510
  // from the start, leaving WritePos at 5510. The tone goes on across the seam: 5512 = 3 * 1837 +
  // 1, so the next index is 1.
  beep.WritePos = kBeepFrames - 2;
  ASSERT_EQ(FillBeepBuffer(1), 0);
  EXPECT_EQ(beep.WritePos, 5512 - 2);
  EXPECT_EQ(beep.TableIndex, 5512 % 3);
  const int16_t* s = Samples(beep);
  EXPECT_EQ(s[kBeepFrames - 2], 11);
  EXPECT_EQ(s[kBeepFrames - 1], 22);
  EXPECT_EQ(s[0], 33);
  EXPECT_EQ(s[1], 11);
  EXPECT_EQ(s[5509], 11) << "the 5512th frame, the tone's first sample";
  EXPECT_EQ(FillBeepBuffer(3), -1);
}

TEST_F(BeepBuffers, ServiceRefillsWhatPlaysAndRunsTheDelayedSteps) {
  BeepBuffer& beep = SoundModule.BeepBuffers[0];
  GiveTable(beep, {100});
  ASSERT_EQ(ServiceStreamSounds(), 0);
  EXPECT_EQ(beep.WritePos, 0) << "a beep that does not play is not refilled";
  ASSERT_EQ(PlayBuffer(&beep.Buffer, 1), 0);
  uint32_t offset = 0;
  ASSERT_EQ(GetBufferPosition(&beep.Buffer, &offset, nullptr), 0);
  // Written less than a quarter second ahead of the play cursor: a refill is due.
  const int start = (static_cast<int>(offset / 2) + 2000) % kBeepFrames;
  // The cursor's offset is in bytes, two per mono frame, hence the halving; 2000 frames ahead is
  // about 45 ms.
  beep.WritePos = start;
  ASSERT_EQ(ServiceStreamSounds(), 0);
  EXPECT_EQ(beep.WritePos, (start + 5512) % kBeepFrames);

  beep.StopPending = 1;
  const auto now = static_cast<uint32_t>(GetMillisecondCount());
  beep.StopTime = now;
  ServiceStreamSounds();
  EXPECT_EQ(IsBufferPlaying(&beep.Buffer), 1) << "the stop waits its 15 ms";
  // Moves the due time back by 16 ms instead of sleeping, so the delay has passed at once.
  beep.StopTime = now - 16;
  ServiceStreamSounds();
  EXPECT_EQ(IsBufferPlaying(&beep.Buffer), 0);
  EXPECT_EQ(beep.StopPending, 0);

  SetBufferVolume(&beep.Buffer, 0, -3000);
  beep.VolumeResetPending = 1;
  // As an unsigned 32-bit difference, now minus this time is 4294966296 ms, so the reset counts as
  // long due, not as a second away.
  beep.VolumeResetTime = now + 1000;  // a count that has wrapped since
  ServiceStreamSounds();
  EXPECT_EQ(beep.Buffer.VolumeDb[0], 0);
  EXPECT_EQ(beep.VolumeResetPending, 0);
}

TEST_F(BeepBuffers, DeactivationStopsAPlayingBeepAndActivationResumesIt) {
  BeepBuffer& beep = SoundModule.BeepBuffers[2];
  ASSERT_EQ(PlayBuffer(&beep.Buffer, 1), 0);
  // PlayBuffer was called on the buffer itself, so the module's record of which beep plays is set
  // by hand.
  SoundModule.BeepPlaying = 1;
  SoundModule.BeepIndex = 2;
  ASSERT_EQ(SuspendPlayingSounds(1), 0);
  EXPECT_EQ(IsBufferPlaying(&beep.Buffer), 0);
  ASSERT_EQ(SuspendPlayingSounds(0), 0);
  EXPECT_EQ(IsBufferPlaying(&beep.Buffer), 1);
}

TEST(SoundCapture, EndWritesTheWaveHeaderInFrontOfTheFrames) {
  EXPECT_EQ(EndSoundCapture(), -1) << "no capture runs";
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path path = std::filesystem::path(temp) / "vdsound_capture.wav";
  void* file = WriteFileOpen(path.c_str());
  ASSERT_NE(file, nullptr);
  // 46 bytes are 12 of RIFF, 8 + 18 of format chunk and 8 of data chunk header; with three 4-byte
  // frames the file has 58.
  const std::vector<uint8_t> frames(46 + 3 * 4, 0x7E);  // a header's room, then three frames
  WriteFileWrite(file, frames.data(), static_cast<uint32_t>(frames.size()), nullptr);
  SoundModule.CaptureFile = file;
  SoundModule.CaptureSamples = 3;
  SoundModule.CaptureActive = 1;
  ASSERT_EQ(EndSoundCapture(), 0);
  EXPECT_EQ(SoundModule.CaptureActive, 0);
  EXPECT_EQ(SoundModule.CaptureFile, nullptr);

  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // Windows does not delete a file the stream still holds open.
  in.close();
  std::filesystem::remove(path);
  ASSERT_EQ(bytes.size(), frames.size());
  // The RIFF size is 58 - 8 = 50 and the data size 3 * 4 = 12; 0xAC44 is 44100 and 0x2B110 is
  // 176400, the bytes per second at 4 bytes a frame.
  const uint8_t expected[46] = {'R', 'I', 'F', 'F', 50, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                18,  0,   0,   0,   1,  0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                                4,   0,   16,  0,   0,  0, 'd', 'a', 't', 'a', 12, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);
  EXPECT_EQ(bytes[46], 0x7E) << "the frames stay";
}

}  // namespace
