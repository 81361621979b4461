// A sound module started on the test environment's output for a suite of handle tests, with
// the load settings put back before each test and every handle deleted after it.
#pragma once
#include <gtest/gtest.h>
#include <objbase.h>

#include <vector>

#include "VdSound.h"
#include "SoundModuleStart.h"
#include "WaveFixture.h"

namespace vdtest {

using namespace VaDed;

inline std::vector<uint8_t> StereoWave(int frames, int rate = 44100) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i % 2000 - 1000);
  return WaveImage().Format(1, 2, rate, 4, 16).Pcm16(pcm).Bytes();
}

class SoundHandles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    started_ = StartSoundModuleAlone() == 0;
  }
  static void TearDownTestSuite() {
    if (started_) EndSoundModule();
    CoUninitialize();
  }
  void SetUp() override {
    ASSERT_TRUE(started_) << "the sound output did not open";
    SetSoundHoldMode(0);
    SetLoadIgnoresLoopArea(0);
    SetSoundVolumeCurve(0);
  }
  void TearDown() override { DeleteAllSoundHandles(); }
  static SoundHandleRecord* Record(int handle) { return reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle)); }
  static int Load(const std::vector<uint8_t>& image, int buffers = 3) {
    return LoadSoundHandleFromImage(image.data(), static_cast<int64_t>(image.size()), buffers, -1);
  }
  static bool WaitUntilStopped(int handle, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 5) {
      if (IsSoundHandlePlaying(handle) == 0) return true;
      Sleep(5);
    }
    return false;
  }
  static inline bool started_ = false;
};

}  // namespace vdtest
