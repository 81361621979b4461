// Music handles played through MCI: the sequence of MCI commands against a recording stand-in
// for mciSendCommandW, the restart on the window's notice, and the failure path of the real MCI,
// whose sequencer does not open under Wine here.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MusicFixture.h"
#include "SoundHandleFixture.h"
#include "VdSound.h"
#include "VdWinAPI.h"
#include "VdWindow.h"
#include "library/LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Checks which MCI commands the music handle functions send when a music is played, looped,
// stopped or deleted, or fails to start. The calls go through function pointers in WinApi, so a
// test can swap in RecordingMci, which notes each command in Calls and answers a play with
// PlayResult and other commands with success. The fixture makes a fresh music handle for each
// test, clears these shared records and puts the saved pointers back afterwards; without
// UseRecordingMci a test reaches the platform's own MCI.
struct MciCall {
  UINT message;
  DWORD_PTR flags;
  std::wstring deviceType;
  std::vector<char> element;  // the file's bytes at the time of the open
  DWORD from;
};

std::vector<MciCall> Calls;
MCIERROR PlayResult = 0;
// Kept after the open so that a test can check that the file is gone once the music has ended.
std::wstring OpenedFile;

// Reports a device even on a machine without a MIDI output, where a play would otherwise fail for
// lack of one.
UINT WINAPI OneMidiDevice() { return 1; }

MCIERROR WINAPI RecordingMci(MCIDEVICEID, UINT message, DWORD_PTR flags, DWORD_PTR params) {
  MciCall call{message, flags, {}, {}, 0};
  if (message == MCI_OPEN) {
    auto* open = reinterpret_cast<MCI_OPEN_PARMSW*>(params);
    call.deviceType = open->lpstrDeviceType;
    OpenedFile = open->lpstrElementName;
    // The copy is deleted when the music stops, so its bytes are taken now. The stream closes at
    // the end of this block; left open, it could keep the file from being deleted.
    std::ifstream in(OpenedFile.c_str(), std::ios::binary);
    call.element.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The notices the looping test sends to the window carry this same device number.
    open->wDeviceID = 7;
  } else if (message == MCI_PLAY) {
    call.from = reinterpret_cast<MCI_PLAY_PARMS*>(params)->dwFrom;
  }
  Calls.push_back(call);
  return message == MCI_PLAY ? PlayResult : 0;
}

const std::vector<char> kMidi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, char(0xFF), 0x2F, 0};

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class MusicHandles : public vdtest::SoundHandles {
 protected:
  void SetUp() override {
    vdtest::SoundHandles::SetUp();
    // The entries must be bound before they are saved, or TearDown would put back unbound ones.
    EnsureWinApiBound();
    saved_ = WinApi.mciSendCommandWFunc;
    savedDevices_ = WinApi.midiOutGetNumDevsFunc;
    Calls.clear();
    PlayResult = 0;
    OpenedFile.clear();
    music_ = vdtest::MakeMusicHandle(kMidi.data(), static_cast<int>(kMidi.size()));
    ASSERT_GE(music_, 0);
  }
  void TearDown() override {
    // A test that ended early may leave the music playing on the recorder's made-up device 7. The
    // close for it must go to the recorder too, so the saved entry comes back only after the
    // delete.
    WinApi.mciSendCommandWFunc = RecordingMci;
    DeleteHandle(music_);
    WinApi.mciSendCommandWFunc = saved_;
    WinApi.midiOutGetNumDevsFunc = savedDevices_;
    SoundOutput.MidiPlayRequest = SoundOutput.MciPlaying = 0;
    vdtest::SoundHandles::TearDown();
  }
  void UseRecordingMci() {
    WinApi.mciSendCommandWFunc = RecordingMci;
    WinApi.midiOutGetNumDevsFunc = OneMidiDevice;
  }
  int music_ = -1;
  decltype(WinApi.mciSendCommandWFunc) saved_ = nullptr;
  decltype(WinApi.midiOutGetNumDevsFunc) savedDevices_ = nullptr;
};

TEST_F(MusicHandles, PlayOpensTheSequencerOnACopyAndLoopsOnTheNotice) {
  UseRecordingMci();
  ASSERT_EQ(vdtest::PlayMusic(music_), 0);
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[0].message, static_cast<UINT>(MCI_OPEN));
  EXPECT_EQ(Calls[0].flags, static_cast<DWORD_PTR>(MCI_OPEN_TYPE | MCI_OPEN_ELEMENT));
  EXPECT_EQ(Calls[0].deviceType, L"sequencer");
  EXPECT_EQ(Calls[0].element, kMidi) << "MCI plays a file holding the handle's data";
  EXPECT_EQ(Calls[1].message, static_cast<UINT>(MCI_PLAY));
  EXPECT_EQ(Calls[1].flags, static_cast<DWORD_PTR>(MCI_NOTIFY | MCI_FROM));
  EXPECT_EQ(Calls[1].from, 0u);
  EXPECT_EQ(IsMusicHandlePlaying(music_), 1);

  // The end of the file plays it again from the start; the notices of a close or of a new play
  // do not.
  Win_WindowProc(nullptr, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 7);
  // Only the play is repeated: the device from the first open is still in use, so no further open
  // or close is recorded.
  ASSERT_EQ(Calls.size(), 3u);
  EXPECT_EQ(Calls[2].message, static_cast<UINT>(MCI_PLAY));
  Win_WindowProc(nullptr, MM_MCINOTIFY, MCI_NOTIFY_SUPERSEDED, 7);
  Win_WindowProc(nullptr, MM_MCINOTIFY, MCI_NOTIFY_ABORTED, 7);
  EXPECT_EQ(Calls.size(), 3u);

  ASSERT_EQ(StopMusicHandle(music_), 0);
  ASSERT_EQ(Calls.size(), 4u);
  EXPECT_EQ(Calls[3].message, static_cast<UINT>(MCI_CLOSE));
  EXPECT_EQ(IsMusicHandlePlaying(music_), 0);
  EXPECT_FALSE(FileExists(OpenedFile)) << "the temporary copy goes with the stop";
  EXPECT_EQ(RestartMciMidi(), 0);
  EXPECT_EQ(Calls.size(), 4u) << "a stopped music is not restarted";
}

TEST_F(MusicHandles, FailedPlayClosesTheDeviceAndLeavesNoFile) {
  UseRecordingMci();
  PlayResult = MCIERR_HARDWARE;
  vdtest::LogCapture log;
  EXPECT_EQ(vdtest::PlayMusic(music_), -1);
  // Open, failed play, close: the cleanup happens inside PlayMidi, as PlayMusic returns on its
  // failure without marking the handle as playing.
  ASSERT_EQ(Calls.size(), 3u);
  EXPECT_EQ(Calls[2].message, static_cast<UINT>(MCI_CLOSE));
  EXPECT_EQ(IsMusicHandlePlaying(music_), 0);
  EXPECT_FALSE(FileExists(OpenedFile));
  EXPECT_TRUE(log.Contains("MCI による MIDI の再生の開始に失敗しました"));
}

TEST_F(MusicHandles, DeletingAPlayingMusicClosesTheDevice) {
  UseRecordingMci();
  ASSERT_EQ(vdtest::PlayMusic(music_), 0);
  EXPECT_EQ(DeleteHandle(music_), 0);
  ASSERT_FALSE(Calls.empty());
  EXPECT_EQ(Calls.back().message, static_cast<UINT>(MCI_CLOSE));
  EXPECT_EQ(SoundOutput.MciPlaying, 0);
  EXPECT_FALSE(FileExists(OpenedFile));
  // A deleted handle answers -1, whereas a stopped one that still exists answers 0.
  EXPECT_EQ(IsMusicHandlePlaying(music_), -1);
  EXPECT_EQ(StopMusicHandle(music_), -1);
  EXPECT_EQ(vdtest::PlayMusic(music_), -1);
}

// Wine has no MIDI output here (no sequencer device): the play fails with a clear line and
// nothing is left open.
TEST_F(MusicHandles, TheRealSequencerFailsCleanly) {
  vdtest::LogCapture log;
  const int result = vdtest::PlayMusic(music_);
  if (result == 0) {
    EXPECT_EQ(IsMusicHandlePlaying(music_), 1);
    EXPECT_EQ(StopMusicHandle(music_), 0);
    GTEST_SKIP() << "this machine has a MIDI output";
  }
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(log.Contains("MIDI の出力デバイスが無いため MIDI を再生できません")) << log.Text();
  EXPECT_EQ(IsMusicHandlePlaying(music_), 0);
  EXPECT_EQ(SoundOutput.MciPlaying, 0);
  // Stopping a music that never started counts as success, since the handle itself is still valid.
  EXPECT_EQ(StopMusicHandle(music_), 0);
  EXPECT_EQ(ProcessMusicHandles(), 0);
}

TEST_F(MusicHandles, AMusicFilePlayedAsASoundIsStoppedInsteadOfTheHandle) {
  UseRecordingMci();
  ASSERT_EQ(vdtest::PlayMusic(music_), 0);
  const int sound = Load(vdtest::StereoWave(44100));
  ASSERT_GE(sound, 0);
  ASSERT_EQ(PlaySoundHandle(sound, 3, 1), 0);
  // Setting these two fields by hand puts the module in the state of a music file being played as
  // a sound. The first stop then goes to the sound and clears the handle field, so the second
  // stop, with the same argument, reaches the music.
  SoundModule.MusicFilePlayHandle = sound;
  SoundModule.MusicFilePlayKind = 1;
  EXPECT_EQ(IsMusicHandlePlaying(music_), 1) << "the answer is the sound's";
  EXPECT_EQ(StopMusicHandle(music_), 0);
  EXPECT_EQ(SoundModule.MusicFilePlayHandle, 0);
  EXPECT_EQ(FindHandleEntry(sound), nullptr) << "the sound is stopped and deleted";
  EXPECT_EQ(IsMusicHandlePlaying(music_), 1) << "the music handle is left alone";
  EXPECT_EQ(StopMusicHandle(music_), 0);
  EXPECT_EQ(IsMusicHandlePlaying(music_), 0);
}

}  // namespace
