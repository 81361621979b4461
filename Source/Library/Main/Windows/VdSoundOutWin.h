// The outputs that the program never selects, opened by OpenSoundOutput behind their switches.
#pragma once

namespace VaDed {

void LogMixFormat();

int OpenWaveOutOutput();
int CloseWaveOutOutput();
// Frames of each of the two queued headers; 0 while waveOut is closed.
int WaveOutFramesPerHeader();

}  // namespace VaDed
