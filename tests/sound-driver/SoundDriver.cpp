// Plays sounds through the library for the end-to-end sound checks, which record the sound
// server's output while it runs. Usage:
//   SoundDriver [--directsound|--waveout|--xaudio2|--exclusive] <command> ...
//   play <file> <milliseconds> [volume] [curve] [frequency]   plays once (or loops with --loop)
//   replay <file> <milliseconds>                                  plays, waits for the end, plays again
//   plays <milliseconds> [volume=<v>] [curve=<c>] <file>...      plays each file to its end in turn, at
//                                                                 the volume and on the curve given before it
//   makevorbis <file> <frames> <loop start> <loop length>         writes a 48 kHz stereo Ogg Vorbis tone
//   decode <file> <raw output>                                    writes the whole decoded PCM
// --stream loads through the streaming file load instead of the whole-sound load.
// It prints the output it opened and the results of the calls it made.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "../sound/OggFixture.h"
#include "../sound/SoundModuleStart.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdSound.h"
#include "VdSoundStream.h"

using namespace VaDed;

namespace {

int Usage() {
  std::printf("usage: SoundDriver [--directsound|--waveout|--xaudio2|--exclusive] [--loop] play|replay <file> <ms> [volume] [curve] [frequency]\n"
              "       SoundDriver plays <ms> [volume=<v>] [curve=<c>] <file>...\n");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int arg = 1;
  int loop = 0;
  int stream = 0;
  while (arg < argc && argv[arg][0] == L'-') {
    if (std::wcscmp(argv[arg], L"--directsound") == 0) SoundOutput.WasapiUnusable = 1;
    else if (std::wcscmp(argv[arg], L"--waveout") == 0) SoundOutput.UseWaveOut = 1;
    else if (std::wcscmp(argv[arg], L"--xaudio2") == 0) SoundOutput.UseXAudio2 = SoundOutput.WasapiUnusable = 1;
    else if (std::wcscmp(argv[arg], L"--exclusive") == 0) SetWasapiExclusiveMode(1);
    else if (std::wcscmp(argv[arg], L"--loop") == 0) loop = 1;
    else if (std::wcscmp(argv[arg], L"--stream") == 0) stream = 1;
    else return Usage();
    ++arg;
  }
  if (argc - arg < 3) return Usage();
  const wchar_t* command = argv[arg];
  const wchar_t* file = argv[arg + 1];
  if (std::wcscmp(command, L"makevorbis") == 0 && argc - arg >= 5) {
    const std::string start = "LOOPSTART=" + std::to_string(_wtoi(argv[arg + 3]));
    const std::string length = "LOOPLENGTH=" + std::to_string(_wtoi(argv[arg + 4]));
    const auto bytes = vdtest::MakeVorbis(_wtoi(argv[arg + 2]), 2, 48000, {start, length});
    FILE* out = _wfopen(file, L"wb");
    if (!out) return 5;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return 0;
  }
  if (std::wcscmp(command, L"decode") == 0) {
    FILE* in = _wfopen(file, L"rb");
    if (!in) return 5;
    std::vector<uint8_t> bytes;
    for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
    MemStream* memory = MemStreamOpen(bytes.data(), bytes.size());
    const StreamSource source{*GetMemStreamOps(), memory};
    SoundConvertRecord record{};
    WAVEFORMATEX format;
    void* pcm = nullptr;
    int64_t size = 0;
    if (OpenSoundConvert(&record, &source, 0, 2, 0) < 0 || DecodeWholeSound(&record, &format, &pcm, &size) < 0) return 6;
    FILE* out = _wfopen(argv[arg + 2], L"wb");
    if (!out) return 5;
    std::fwrite(pcm, 1, static_cast<size_t>(size), out);
    std::fclose(out);
    TrackedFree(pcm);
    CloseSoundConvert(&record);
    MemStreamClose(memory);
    return 0;
  }
  const bool sequence = std::wcscmp(command, L"plays") == 0;
  const int milliseconds = _wtoi(argv[sequence ? arg + 1 : arg + 2]);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (vdtest::StartSoundModuleAlone() < 0) {
    std::printf("output: none\n");
    std::fflush(stdout);
    return 3;
  }
  const char* output = SoundOutput.UseWaveOut     ? "waveout"
                       : SoundOutput.XAudio2Open  ? "xaudio2"
                       : IsWasapiExclusive()      ? "wasapi exclusive"
                       : SoundOutput.SoftwareMixing ? "wasapi"
                                                    : "directsound";
  std::printf("output: %s\n", output);
  // The sound server's stream drops what it misses while it starts on a loaded machine: the
  // output plays silence for a while first, so the recorded sound starts on a running stream.
  Sleep(500);
  auto load = [stream](const wchar_t* path) {
    const int handle = stream ? LoadStreamingSoundFileWide(path) : LoadSoundFile(path, 3);
    if (handle >= 0) std::printf("kind: %s\n", reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle))->Kind ? "stream" : "normal");
    std::printf("load: %s\n", handle >= 0 ? "ok" : "failed");
    return handle;
  };
  auto waitForEnd = [](int handle) {
    const DWORD start = GetTickCount();
    while (IsSoundHandlePlaying(handle) == 1 && GetTickCount() - start < 20000) Sleep(5);
    std::printf("ended: %d\n", IsSoundHandlePlaying(handle) == 0);
  };
  if (sequence) {
    // Several sounds in one run: each starts once the one before it has ended.
    int volume = -1;
    for (int k = arg + 2; k < argc; ++k) {
      if (std::wcsncmp(argv[k], L"volume=", 7) == 0) {
        volume = _wtoi(argv[k] + 7);
        continue;
      }
      if (std::wcsncmp(argv[k], L"curve=", 6) == 0) {
        SetSoundVolumeCurve(_wtoi(argv[k] + 6));
        continue;
      }
      const int handle = load(argv[k]);
      if (handle < 0) continue;
      if (volume >= 0) SetSoundHandleVolume(volume, handle);
      std::printf("play: %d\n", PlaySoundHandle(handle, 1, 1));
      waitForEnd(handle);
      DeleteSoundHandle(handle);
    }
    Sleep(static_cast<DWORD>(milliseconds));
    EndSoundModule();
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
  }
  if (argc - arg > 4) SetSoundVolumeCurve(_wtoi(argv[arg + 4]));
  const int handle = load(file);
  if (handle < 0) {
    EndSoundModule();
    return 4;
  }
  if (argc - arg > 3) SetSoundHandleVolume(_wtoi(argv[arg + 3]), handle);
  if (argc - arg > 5) SetSoundHandleFrequency(_wtoi(argv[arg + 5]), handle);
  std::printf("play: %d\n", PlaySoundHandle(handle, loop ? 3 : 1, 1));
  std::fflush(stdout);
  if (std::wcscmp(command, L"replay") == 0) {
    waitForEnd(handle);
    std::printf("play again: %d\n", PlaySoundHandle(handle, 1, 0));
  }
  Sleep(static_cast<DWORD>(milliseconds));
  std::printf("playing at the end: %d\n", IsSoundHandlePlaying(handle));
  DeleteSoundHandle(handle);
  EndSoundModule();
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
