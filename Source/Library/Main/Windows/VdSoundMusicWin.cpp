// The MIDI platform steps of the Music handles: MCI's sequencer plays a temporary copy of the
// MIDI data and is started again on every notice that the file ended; in the DirectMusic mode the
// performance plays the handle's segment.
#include "VdWinAPI.h"
#include <dmusici.h>

#include <cwchar>

#include "VdLog.h"
#include "VdSound.h"
#include "VdSoundMidiWin.h"
#include "VdSoundOutWin.h"
#include "VdSystemWin.h"
#include "VdWindow.h"

namespace VaDed {

DirectMusicObjects DirectMusic;

namespace {

// The sequencer device and the temporary file it plays.
struct MciMidiState {
  MCIDEVICEID Device;
  int32_t TempFileWritten;
  wchar_t TempFile[MAX_PATH];
};

MciMidiState Mci;

MCIERROR SendMci(UINT message, DWORD_PTR flags, void* params) {
  if (!WinApi.mciSendCommandWFunc) return MCIERR_UNRECOGNIZED_COMMAND;
  return WinApi.mciSendCommandWFunc(Mci.Device, message, flags, reinterpret_cast<DWORD_PTR>(params));
}

MCIERROR SendMciPlay() {
  MCI_PLAY_PARMS play{};
  play.dwCallback = reinterpret_cast<DWORD_PTR>(WindowState.mainWindow);
  play.dwFrom = 0;
  const MCIERROR result = SendMci(MCI_PLAY, MCI_NOTIFY | MCI_FROM, &play);
  if (result == 0) SoundOutput.MciPlaying = 1;
  return result;
}

// The MIDI data goes to a private temporary file, since MCI opens MIDI only by name.
bool WriteTempMidiFile(const MusicHandleRecord* music) {
  wchar_t folder[MAX_PATH];
  if (!WinApi.GetTempPathWFunc || !WinApi.GetTempFileNameWFunc) return false;
  const DWORD length = WinApi.GetTempPathWFunc(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) return false;
  if (WinApi.GetTempFileNameWFunc(folder, L"vdm", 0, Mci.TempFile) == 0) return false;
  Mci.TempFileWritten = 1;
  HANDLE file = WinApi.CreateFileWFunc(Mci.TempFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY,
                                       nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WinApi.WriteFileFunc(file, music->MidiData, static_cast<DWORD>(music->MidiDataSize), &written, nullptr);
  WinApi.CloseHandleFunc(file);
  return ok && written == static_cast<DWORD>(music->MidiDataSize);
}

int PlayMciMidi(MusicHandleRecord* music) {
  if (SoundOutput.MciPlaying) {
    SoundOutput.MidiPlayRequest = 0;
    StopMidi(music);
  }
  // MCI opens its sequencer and reports a play as started even with no MIDI output at all.
  if (!WinApi.midiOutGetNumDevsFunc || WinApi.midiOutGetNumDevsFunc() == 0) {
    LogFormatWide(L"MIDI の出力デバイスが無いため MIDI を再生できません\n");
    return -1;
  }
  if (!WriteTempMidiFile(music)) {
    LogFormatWide(L"MIDI データの一時ファイルの作成に失敗しました\n");
    DeleteMidiTempFile();
    return -1;
  }
  MCI_OPEN_PARMSW open{};
  open.dwCallback = reinterpret_cast<DWORD_PTR>(WindowState.mainWindow);
  open.lpstrDeviceType = L"sequencer";
  open.lpstrElementName = Mci.TempFile;
  Mci.Device = 0;
  MCIERROR result = SendMci(MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open);
  if (result != 0) {
    LogFormatWide(L"MCI の MIDI シーケンサを開けませんでした　エラーコード：%u\n", static_cast<unsigned>(result));
    DeleteMidiTempFile();
    return -1;
  }
  Mci.Device = open.wDeviceID;
  SoundOutput.MidiPlayRequest = 1;
  result = SendMciPlay();
  if (result != 0) {
    LogFormatWide(L"MCI による MIDI の再生の開始に失敗しました　エラーコード：%u\n", static_cast<unsigned>(result));
    SoundOutput.MidiPlayRequest = 0;
    SendMci(MCI_CLOSE, 0, nullptr);
    Mci.Device = 0;
    DeleteMidiTempFile();
    return -1;
  }
  return 0;
}

int PlayDirectMusicMidi(MusicHandleRecord* music) {
  if (MakeMidiSegment(music) < 0) return -1;
  auto* segment = static_cast<IDirectMusicSegment8*>(music->Segment);
  if (FAILED(DirectMusic.Performance->PlaySegmentEx(segment, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr))) {
    LogFormatWide(L"DirectMusic による MIDI の再生の開始に失敗しました\n");
    return -1;
  }
  return 0;
}

}  // namespace

void DeleteMidiTempFile() {
  if (!Mci.TempFileWritten) return;
  if (WinApi.DeleteFileWFunc) WinApi.DeleteFileWFunc(Mci.TempFile);
  Mci.TempFileWritten = 0;
  Mci.TempFile[0] = 0;
}

int PlayMidi(MusicHandleRecord* music) {
  if (SoundOutput.MidiMode == 0) return PlayMciMidi(music);
  if (SoundOutput.MidiMode == 1 || SoundOutput.MidiMode == 2) return PlayDirectMusicMidi(music);
  return -1;
}

int RestartMciMidi() {
  EnsureWinApiBound();
  if (SoundOutput.MidiPlayRequest) {
    SendMciPlay();
  } else if (SoundOutput.MciPlaying) {
    SendMci(MCI_CLOSE, 0, nullptr);
    Mci.Device = 0;
    SoundOutput.MciPlaying = 0;
  }
  return 0;
}

int IsMidiPlaying(MusicHandleRecord* music) {
  if (SoundOutput.MidiMode == 0) return SoundOutput.MciPlaying;
  if (SoundOutput.MidiMode == 1 || SoundOutput.MidiMode == 2) return music->Playing;
  return -1;
}

int UpdateMidiPlayState(MusicHandleRecord* music) {
  if (SoundOutput.MidiMode != 1 && SoundOutput.MidiMode != 2) return 0;
  if (!DirectMusic.Performance || !music->Segment) return 0;
  const HRESULT answer = DirectMusic.Performance->IsPlaying(static_cast<IDirectMusicSegment8*>(music->Segment), nullptr);
  if (music->SegmentStarted) music->Playing = answer != S_FALSE;
  else if (answer != S_FALSE) music->SegmentStarted = 1;
  return 0;
}

int StopMidi(MusicHandleRecord* music) {
  if (SoundOutput.MidiMode == 1 || SoundOutput.MidiMode == 2) {
    if (DirectMusic.Performance && music->Segment)
      DirectMusic.Performance->StopEx(static_cast<IDirectMusicSegment8*>(music->Segment), 0, 0);
  } else {
    // The caller has cleared the play request, so the restart step closes the device; the
    // notices the close sends are taken off the queue here.
    RestartMciMidi();
    if (WindowState.mainWindow)
      for (int pass = 0; pass < 5; ++pass) PumpMessagesCore();
  }
  DeleteMidiTempFile();
  return 0;
}

int ReleaseMidiSegment(MusicHandleRecord* music) {
  auto* segment = static_cast<IDirectMusicSegment8*>(music->Segment);
  if (!segment) return 0;
  if (DirectMusic.Performance) segment->Unload(DirectMusic.Performance);
  if (DirectMusic.Loader) DirectMusic.Loader->ReleaseObjectByUnknown(segment);
  segment->Release();
  music->Segment = nullptr;
  return 0;
}

}  // namespace VaDed
