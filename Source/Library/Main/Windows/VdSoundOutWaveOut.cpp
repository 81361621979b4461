// The waveOut output: two headers of a thirtieth of a second each, refilled by the software mixer
// from the device's done notice and queued again, so one plays while the other is mixed.
#include "VdWinAPI.h"

#include <cstring>

#include "VdLog.h"
#include "VdMemory.h"
#include "VdSound.h"
#include "VdSoundOutWin.h"

namespace VaDed {

namespace {

struct WaveOutState {
  HWAVEOUT Device;
  WAVEHDR Headers[2];
  uint8_t* Data;  // one allocation behind both headers
  int32_t FramesPerHeader;
  // Counts the leading headers that were prepared, so a failure part way undoes just those: if the
  // second prepare fails this is 1 and Headers[1] is left alone.
  int32_t Prepared;
  volatile LONG Closing;
};

WaveOutState WaveOut;

void CALLBACK WaveOutDoneCallback(HWAVEOUT device, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR) {
  // The device also reports its opening and closing here, and those messages carry no header.
  if (message != WOM_DONE || WaveOut.Closing) return;
  WAVEHDR* header = reinterpret_cast<WAVEHDR*>(param1) == &WaveOut.Headers[0] ? &WaveOut.Headers[0] : &WaveOut.Headers[1];
  auto* data = reinterpret_cast<uint8_t*>(header->lpData);
  // Samples are interleaved 16-bit stereo: left starts at byte 0, right at byte 2, and the next
  // frame is 4 bytes on.
  MixPlayingSounds(data, data + 2, 4, WaveOut.FramesPerHeader);
  WinApi.waveOutWriteFunc(device, header, sizeof(WAVEHDR));
}

// The order matters: the reset takes the headers back from the device, since a queued header
// cannot be unprepared, and the data is freed after the device is closed. With no device open,
// Prepared is 0 and no waveOut function is called, so this also works when the function table
// lacks them.
void ReleaseWaveOut() {
  if (WaveOut.Device) WinApi.waveOutResetFunc(WaveOut.Device);
  for (int i = 0; i < WaveOut.Prepared; ++i)
    WinApi.waveOutUnprepareHeaderFunc(WaveOut.Device, &WaveOut.Headers[i], sizeof(WAVEHDR));
  WaveOut.Prepared = 0;
  if (WaveOut.Device) WinApi.waveOutCloseFunc(WaveOut.Device);
  WaveOut.Device = nullptr;
  TrackedFree(WaveOut.Data);
  WaveOut.Data = nullptr;
}

int GiveUpWaveOut(const wchar_t* message) {
  WaveOut.Closing = 1;
  ReleaseWaveOut();
  // The mix buffer stays: the next output that mixes in software replaces it, the module end frees it.
  return GiveUpMixedOutput(message, &SoundOutput.UseWaveOut, 0);
}

}  // namespace

int OpenWaveOutOutput() {
  SoundOutput.SoftwareMixing = 1;
  LogFormatWide(L"MME waveOut の初期化を行います\n");
  LogIndentIn();
  // Clears Closing from an earlier close as well; left set, it would make the callback drop the
  // done notices and the sound would end after the first two headers.
  WaveOut = WaveOutState{};
  if (!WinApi.waveOutOpenFunc || !WinApi.waveOutWriteFunc || !WinApi.waveOutPrepareHeaderFunc ||
      !WinApi.waveOutUnprepareHeaderFunc || !WinApi.waveOutResetFunc || !WinApi.waveOutCloseFunc)
    return GiveUpWaveOut(L"waveOutOpen が失敗しました\n");
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  // 44100 / 30 gives 1470 frames, which is 5880 bytes per header and a delay of 33.333 ms.
  WaveOut.FramesPerHeader = static_cast<int32_t>(format.nSamplesPerSec / 30);
  // Has to describe the same layout as the device format above, because the mixer's output goes to
  // the device unconverted.
  SoundOutput.Mix = MixFormat{2, 44100, 4, 16, 16, 0};
  LogMixFormat();
  LogFormatWide(L"遅延時間           : %.3f ms", WaveOut.FramesPerHeader * 1000.0 / format.nSamplesPerSec);
  if (SetupMixBuffer(0, WaveOut.FramesPerHeader) < 0) return GiveUpWaveOut(L"自前ミキシング作業用バッファの確保に失敗しました\n");
  if (WinApi.waveOutOpenFunc(&WaveOut.Device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(WaveOutDoneCallback), 0,
                             CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    // Keeps ReleaseWaveOut from resetting and closing a handle that was never opened.
    WaveOut.Device = nullptr;
    return GiveUpWaveOut(L"waveOutOpen が失敗しました\n");
  }
  const uint32_t headerBytes = format.nBlockAlign * static_cast<uint32_t>(WaveOut.FramesPerHeader);
  WaveOut.Data = static_cast<uint8_t*>(TrackedAllocZeroed(size_t{headerBytes} * 2, __FILE__, __LINE__));
  if (!WaveOut.Data) return GiveUpWaveOut(L"waveOutWrite 用のバッファの確保に失敗しました\n");
  for (int i = 0; i < 2; ++i) {
    WAVEHDR& header = WaveOut.Headers[i];
    header.lpData = reinterpret_cast<LPSTR>(WaveOut.Data + headerBytes * i);
    header.dwBufferLength = headerBytes;
    header.dwLoops = 1;
    if (WinApi.waveOutPrepareHeaderFunc(WaveOut.Device, &header, sizeof header) != MMSYSERR_NOERROR)
      return GiveUpWaveOut(L"waveOutPrepareHeader が失敗しました\n");
    ++WaveOut.Prepared;
  }
  // Queuing both headers starts the cycle; from then on the done callback refills and queues them.
  for (WAVEHDR& header : WaveOut.Headers) {
    auto* data = reinterpret_cast<uint8_t*>(header.lpData);
    MixPlayingSounds(data, data + 2, 4, WaveOut.FramesPerHeader);
    if (WinApi.waveOutWriteFunc(WaveOut.Device, &header, sizeof header) != MMSYSERR_NOERROR)
      return GiveUpWaveOut(L"waveOutWrite が失敗しました\n");
  }
  // A marker, not a pointer: it makes IsSoundOutputOpen answer true and must not be dereferenced.
  SoundOutput.Device = reinterpret_cast<void*>(1);
  LogIndentOut();
  LogFormatWide(L"MME waveOut の初期化は正常に終了しました\n");
  return 0;
}

int CloseWaveOutOutput() {
  // The done notices of the reset must not queue the headers again.
  WaveOut.Closing = 1;
  ReleaseWaveOut();
  return 0;
}

int WaveOutFramesPerHeader() { return WaveOut.Device ? WaveOut.FramesPerHeader : 0; }

}  // namespace VaDed
