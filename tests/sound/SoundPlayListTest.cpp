// The list of started sounds: a sound whose buffer cannot say whether it plays stays on it, so
// the window's deactivation still holds it and its activation starts it again.
#include <gtest/gtest.h>
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <vector>

#include "VdSound.h"
#include "VdSoundStream.h"
#include "SoundHandleFixture.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::SoundHandles;
using vdtest::StereoWave;

// A platform buffer whose every call fails, as a lost device's buffers answer.
class FailingBuffer final : public IDirectSoundBuffer {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD, LPDWORD) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX, DWORD, LPDWORD) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE GetVolume(LPLONG) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE GetPan(LPLONG) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) override {
    return DSERR_BUFFERLOST;
  }
  HRESULT STDMETHODCALLTYPE Play(DWORD, DWORD, DWORD) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE SetVolume(LONG) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE SetPan(LONG) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE SetFrequency(DWORD) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE Stop() override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DSERR_BUFFERLOST; }
  HRESULT STDMETHODCALLTYPE Restore() override { return DSERR_BUFFERLOST; }
};

class PlayList : public SoundHandles, public ::testing::WithParamInterface<int> {};

// Hold mode 0 gives a sound held whole in its buffers, hold mode 2 a stream with its ring.
TEST_P(PlayList, AQueryErrorCountsAsPlayingSoSuspendStillReachesTheSound) {
  SetSoundHoldMode(GetParam());
  const int handle = Load(StereoWave(88200));  // 2 s
  ASSERT_GE(handle, 0);
  SoundHandleRecord* h = Record(handle);
  ASSERT_EQ(h->Kind, GetParam() == 0 ? 0 : 1);
  ASSERT_EQ(PlaySoundHandle(handle, 3, 0), 0);
  ASSERT_EQ(h->InPlayList, 1);
  const int slot = h->Kind == 1 ? 0 : h->CurrentBuffer;
  SoundBufferRecord* played = &h->Buffers[slot];

  FailingBuffer failing;
  {
    // The service thread refills under the table lock: it must not meet the failing buffer.
    SoundTableLock lock;
    void* voice = played->Voice;
    played->Voice = &failing;
    ASSERT_EQ(IsBufferPlaying(played), -1);
    EXPECT_EQ(PrunePlayingSoundList(), 0);
    played->Voice = voice;
  }
  EXPECT_EQ(h->InPlayList, 1) << "a sound whose buffer query failed left the list of started sounds";

  ASSERT_EQ(SuspendPlayingSounds(1), 0);
  EXPECT_EQ(h->Suspended[slot], 1);
  EXPECT_EQ(h->SuspendedWasPlaying[slot], 1);
  EXPECT_EQ(IsBufferPlaying(played), 0);
  EXPECT_EQ(IsSoundHandlePlaying(handle), 1);  // held, not ended
  ASSERT_EQ(SuspendPlayingSounds(0), 0);
  EXPECT_EQ(h->Suspended[slot], 0);
  EXPECT_EQ(IsBufferPlaying(played), 1);
  EXPECT_EQ(StopSoundHandle(handle, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(NormalAndStream, PlayList, ::testing::Values(0, 2));

}  // namespace
