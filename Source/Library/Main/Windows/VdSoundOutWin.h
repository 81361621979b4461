// The outputs that the program never selects, opened by OpenSoundOutput behind their switches.
#pragma once
#include "VdWinAPI.h"
#include <mmreg.h>
#include <dsound.h>

#include "VdAsio.h"
#include "VdSound.h"

namespace VaDed {

void LogMixFormat();
// Ends a failed attempt at a mixed output: logs why, sets the attempt's switch so the output order
// goes on, and leaves software mixing. Returns -1.
int GiveUpMixedOutput(const wchar_t* message, int32_t* attemptSwitch, int32_t value);

// 0 opened (the DirectSound object the performance made in the out value), 1 given up with the
// MIDI mode cleared so the order goes on, -1 failed.
int OpenDirectMusicOutput(IDirectSound** directSound);
void CloseDirectMusic();
// The handle's MIDI data as a segment of the performance, made at its first play.
int MakeMidiSegment(MusicHandleRecord* music);

// The ASIO drivers found in the registry and the one loaded.
constexpr int kMaxAsioDrivers = 32;
struct AsioDriverEntry {
  CLSID Clsid;
  wchar_t Description[256];
};
struct AsioState {
  AsioDriverEntry Drivers[kMaxAsioDrivers];
  int32_t DriverCount;
  int32_t Chosen;
  IAsio* Driver;
  void* Buffers[2][2];  // [half][left, right]
  long BufferSize;      // frames
  WAVEFORMATEXTENSIBLE Format;
};
extern AsioState Asio;

int OpenAsioOutput();
int CloseAsioOutput();

int OpenWaveOutOutput();
int CloseWaveOutOutput();
// Frames of each of the two queued headers; 0 while waveOut is closed.
int WaveOutFramesPerHeader();

}  // namespace VaDed
