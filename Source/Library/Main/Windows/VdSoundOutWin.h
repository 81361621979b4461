// The outputs that the program never selects, opened by OpenSoundOutput behind their switches.
#pragma once
#include "VdWinAPI.h"
#include <mmreg.h>
#include <dsound.h>

#include "VdSound.h"

namespace VaDed {

void LogMixFormat();

// 0 opened (the DirectSound object the performance made in the out value), 1 given up with the
// MIDI mode cleared so the order goes on, -1 failed.
int OpenDirectMusicOutput(IDirectSound** directSound);
void CloseDirectMusic();
// The handle's MIDI data as a segment of the performance, made at its first play.
int MakeMidiSegment(MusicHandleRecord* music);

int OpenWaveOutOutput();
int CloseWaveOutOutput();
// Frames of each of the two queued headers; 0 while waveOut is closed.
int WaveOutFramesPerHeader();

}  // namespace VaDed
