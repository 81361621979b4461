// The DirectMusic MIDI mode: a loader and a performance whose audio set-up makes the DirectSound
// object that the play buffers then use; Music handles play as segments of the performance.
#include "VdWinAPI.h"

#include <cstring>

#include "VdLog.h"
#include "VdSound.h"
#include "VdSoundMidiWin.h"
#include "VdSoundOutWin.h"
#include "VdComRelease.h"

namespace VaDed {

namespace {

constexpr GUID kClsidLoader = {0xd2ac2892, 0xb39b, 0x11d1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xb1, 0xbd}};
constexpr GUID kIidLoader8 = {0x19e7c08c, 0x0a44, 0x4e6a, {0xa1, 0x16, 0x59, 0x5a, 0x7c, 0xd5, 0xde, 0x8c}};
constexpr GUID kClsidPerformance = {0xd2ac2881, 0xb39b, 0x11d1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xb1, 0xbd}};
constexpr GUID kIidPerformance8 = {0x679c4137, 0xc62e, 0x4147, {0xb2, 0xb4, 0x9d, 0x56, 0x9a, 0xcb, 0x25, 0x4c}};
constexpr GUID kClsidDirectMusic = {0x636b9f10, 0x0c7d, 0x11d1, {0x95, 0xb2, 0x00, 0x20, 0xaf, 0xdc, 0x74, 0x21}};
constexpr GUID kIidDirectMusic = {0x6536115a, 0x7b2d, 0x11d2, {0xba, 0x18, 0x00, 0x00, 0xf8, 0x75, 0xac, 0x12}};
constexpr GUID kIidDirectMusic8 = {0x2d3629f7, 0x813d, 0x4939, {0x85, 0x08, 0xf0, 0x5c, 0x6b, 0x75, 0xfd, 0x97}};
constexpr GUID kPerfMasterVolume = {0xd2ac28b1, 0xb39b, 0x11d1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xb1, 0xbd}};
constexpr GUID kClsidSegment = {0xd2ac2882, 0xb39b, 0x11d1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xb1, 0xbd}};
constexpr GUID kIidSegment8 = {0xc6784488, 0x41a3, 0x418f, {0xaa, 0x15, 0xb3, 0x50, 0x93, 0xba, 0x42, 0xd4}};
constexpr GUID kStandardMidiFile = {0x06621075, 0xe92e, 0x11d1, {0xa8, 0xc5, 0x00, 0xc0, 0x4f, 0xa3, 0x72, 0x6e}};

// Nulls the out pointer before anything can fail, so callers may test both the result and the
// pointer. Without CoCreateInstance in the function table it answers E_NOINTERFACE, and callers
// take the same failure path as for a class that is not installed.
HRESULT CreateMusicObject(const GUID& clsid, DWORD context, const GUID& iid, void** out) {
  *out = nullptr;
  if (!WinApi.CoCreateInstanceFunc) return E_NOINTERFACE;
  return WinApi.CoCreateInstanceFunc(clsid, nullptr, context, iid, out);
}

void LogPorts(IDirectMusic8* music) {
  for (DWORD index = 0;; ++index) {
    DMUS_PORTCAPS caps{};
    caps.dwSize = sizeof caps;
    // EnumPort answers S_FALSE past the last port, which SUCCEEDED would accept, so the endless
    // loop needs the exact comparison with S_OK to stop.
    if (music->EnumPort(index, &caps) != S_OK) break;
    LogFormatWide(L"%s  Device%d:%s ", caps.dwClass == DMUS_PC_OUTPUTCLASS ? L"Output port" : L"Input port",
                  static_cast<int>(index), caps.wszDescription);
  }
}

}  // namespace

// A failure at the loader or the performance clears the MIDI mode and returns 1 with neither held.
// A later failure returns -1 and leaves both set, so OpenSoundOutput has to call CloseDirectMusic
// after it.
int OpenDirectMusicOutput(IDirectSound** directSound) {
  *directSound = nullptr;
  // Cleared before the first attempt, so even when the MIDI mode is given up with 1 the output
  // order passes over XAudio2.
  SoundOutput.UseXAudio2 = 0;
  LogFormatWide(L"DirectSound8 の初期化を行います\n");
  void* object = nullptr;
  if (FAILED(CreateMusicObject(kClsidLoader, CLSCTX_INPROC, kIidLoader8, &object)) || !object) {
    LogFormatWide(L"DirectMusicLoader8 オブジェクトの作成に失敗しました\n");
    LogFormatWide(L"前バージョンでの初期化処理に移ります\n");
    SoundOutput.MidiMode = 0;
    return 1;
  }
  DirectMusic.Loader = static_cast<IDirectMusicLoader8*>(object);
  if (FAILED(CreateMusicObject(kClsidPerformance, CLSCTX_INPROC, kIidPerformance8, &object)) || !object) {
    // The caller does not run CloseDirectMusic after a 1, so the loader made above must be
    // released here.
    ReleaseCom(DirectMusic.Loader);
    LogFormatWide(L"DirectMusicPerformance オブジェクトの作成に失敗しました\n");
    SoundOutput.MidiMode = 0;
    return 1;
  }
  DirectMusic.Performance = static_cast<IDirectMusicPerformance8*>(object);
  // The module start that called us ends the module when the output does not open.
  if (FAILED(CreateMusicObject(kClsidDirectMusic, CLSCTX_INPROC_SERVER, kIidDirectMusic, &object)) || !object) {
    LogFormatWide(L"DirectMusic オブジェクトの取得に失敗しました\n");
    return -1;
  }
  auto* music = static_cast<IDirectMusic*>(object);
  IDirectMusic8* music8 = nullptr;
  if (FAILED(music->QueryInterface(kIidDirectMusic8, reinterpret_cast<void**>(&music8))) || !music8) {
    music->Release();
    LogFormatWide(L"DirectMusic8 オブジェクトの取得に失敗しました\n");
    return -1;
  }
  LogPorts(music8);
  music8->Release();
  music->Release();
  DMUS_AUDIOPARAMS params{};
  params.dwSize = sizeof params;
  // Makes the synthesizer at once, so a failure shows in the InitAudio result and not at the first
  // play.
  params.fInitNow = TRUE;
  params.dwValidData = DMUS_AUDIOPARAMS_FEATURES | DMUS_AUDIOPARAMS_SAMPLERATE;
  params.dwFeatures = DMUS_AUDIOF_ALL;
  params.dwSampleRate = 44100;
  const DWORD pathType = SoundOutput.MidiMode == 2 ? DMUS_APATH_DYNAMIC_STEREO : DMUS_APATH_SHARED_STEREOPLUSREVERB;
  // InitAudio reads *directSound as well as writing it: the null stored at the top asks the
  // performance to make its own DirectSound object and hand it back.
  if (FAILED(DirectMusic.Performance->InitAudio(nullptr, directSound, nullptr, pathType, 64, DMUS_AUDIOF_ALL, &params)) ||
      !*directSound) {
    *directSound = nullptr;
    LogFormatWide(L"DirectMusicPerformanceオブジェクトの初期化に失敗しました\n");
    return -1;
  }
  DirectMusic.Performance->SetGlobalParam(kPerfMasterVolume, &DirectMusic.MasterVolume, sizeof DirectMusic.MasterVolume);
  return 0;
}

// Also serves a half-opened state, as after a -1 from OpenDirectMusicOutput. CloseDown has to run
// before the performance is released.
void CloseDirectMusic() {
  if (DirectMusic.Performance) {
    DirectMusic.Performance->Stop(nullptr, nullptr, 0, 0);
    DirectMusic.Performance->CloseDown();
  }
  ReleaseCom(DirectMusic.Performance);
  ReleaseCom(DirectMusic.Loader);
}

int MakeMidiSegment(MusicHandleRecord* music) {
  // A handle keeps its first segment, so later plays return here without loading again.
  if (music->Segment) return 0;
  if (!DirectMusic.Loader || !DirectMusic.Performance || !music->MidiData) return -1;
  DMUS_OBJECTDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwValidData = DMUS_OBJ_CLASS | DMUS_OBJ_MEMORY;
  desc.guidClass = kClsidSegment;
  desc.pbMemData = static_cast<BYTE*>(music->MidiData);
  desc.llMemLength = music->MidiDataSize;
  void* object = nullptr;
  if (FAILED(DirectMusic.Loader->GetObject(&desc, kIidSegment8, &object)) || !object) {
    LogFormatWide(L"DirectMusic のセグメントの作成に失敗しました\n");
    return -1;
  }
  auto* segment = static_cast<IDirectMusicSegment8*>(object);
  // Must come before Download: it marks the segment as a standard MIDI file, which decides the
  // instruments that the download fetches.
  segment->SetParam(kStandardMidiFile, 0xFFFFFFFF, 0, 0, nullptr);
  segment->Download(DirectMusic.Performance);
  // The record now holds the reference that GetObject returned.
  music->Segment = segment;
  return 0;
}

}  // namespace VaDed
