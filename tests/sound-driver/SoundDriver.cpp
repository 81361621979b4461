// Plays sounds through the library for the end-to-end sound checks, which record the sound
// server's output while it runs. Usage:
//   SoundDriver [--directsound|--waveout|--xaudio2|--exclusive] <command> ...
//   play <file> <milliseconds> [volume] [curve] [frequency]   plays once (or loops with --loop)
//   replay <file> <milliseconds>                                  plays, waits for the end, plays again
//   plays <milliseconds> [volume=<v>] [curve=<c>] <file>...      plays each file to its end in turn, at
//                                                                 the volume and on the curve given before it
//   makevorbis <file> <frames> <loop start> <loop length>         writes a 48 kHz stereo Ogg Vorbis tone
//   decode <file> <raw output>                                    writes the whole decoded PCM
//   series <step> [-- <step>]...                                  the steps (each switches, then play,
//                                                                 replay or plays) in one process, each
//                                                                 started by a line read from the input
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
              "       SoundDriver plays <ms> [volume=<v>] [curve=<c>] <file>...\n"
              "       SoundDriver series <step> [-- <step>]...\n");
  return 2;
}

// The output a step asks for, from its switches.
struct Output {
  int directsound = 0, waveout = 0, xaudio2 = 0, exclusive = 0;
  bool operator==(const Output&) const = default;
};

struct Step {
  Output output;
  int loop = 0, stream = 0;
  std::vector<const wchar_t*> words;  // the command and its arguments
};

// Reads a step's switches and words; false for an unknown switch or too few words.
bool ParseStep(wchar_t** first, wchar_t** last, Step& step) {
  for (; first != last && (*first)[0] == L'-'; ++first) {
    if (std::wcscmp(*first, L"--directsound") == 0) step.output.directsound = 1;
    else if (std::wcscmp(*first, L"--waveout") == 0) step.output.waveout = 1;
    else if (std::wcscmp(*first, L"--xaudio2") == 0) step.output.xaudio2 = 1;
    else if (std::wcscmp(*first, L"--exclusive") == 0) step.output.exclusive = 1;
    else if (std::wcscmp(*first, L"--loop") == 0) step.loop = 1;
    else if (std::wcscmp(*first, L"--stream") == 0) step.stream = 1;
    else return false;
  }
  step.words.assign(first, last);
  return step.words.size() >= 2;
}

// Starts the sound module on the output, every switch set as in a fresh process.
bool StartOutput(const Output& o) {
  SoundOutput.UseWaveOut = SoundOutput.UseXAudio2 = SoundOutput.WasapiUnusable = 0;
  SetWasapiExclusiveMode(o.exclusive);
  if (o.directsound) SoundOutput.WasapiUnusable = 1;
  if (o.waveout) SoundOutput.UseWaveOut = 1;
  if (o.xaudio2) SoundOutput.UseXAudio2 = SoundOutput.WasapiUnusable = 1;
  if (vdtest::StartSoundModuleAlone() < 0) {
    std::printf("output: none\n");
    std::fflush(stdout);
    return false;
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
  return true;
}

// Plays a step on the running module: play, replay or plays. Returns the process's status.
int PlayStep(const Step& step) {
  const wchar_t* command = step.words[0];
  const int count = static_cast<int>(step.words.size());
  const bool sequence = std::wcscmp(command, L"plays") == 0;
  if (!sequence && count < 3) return Usage();
  const int milliseconds = _wtoi(step.words[sequence ? 1 : 2]);
  const int stream = step.stream;
  SetSoundVolumeCurve(0);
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
    for (int k = 2; k < count; ++k) {
      if (std::wcsncmp(step.words[k], L"volume=", 7) == 0) {
        volume = _wtoi(step.words[k] + 7);
        continue;
      }
      if (std::wcsncmp(step.words[k], L"curve=", 6) == 0) {
        SetSoundVolumeCurve(_wtoi(step.words[k] + 6));
        continue;
      }
      const int handle = load(step.words[k]);
      if (handle < 0) continue;
      if (volume >= 0) SetSoundHandleVolume(volume, handle);
      std::printf("play: %d\n", PlaySoundHandle(handle, 1, 1));
      waitForEnd(handle);
      DeleteSoundHandle(handle);
    }
    Sleep(static_cast<DWORD>(milliseconds));
    return 0;
  }
  if (count > 4) SetSoundVolumeCurve(_wtoi(step.words[4]));
  const int handle = load(step.words[1]);
  if (handle < 0) return 4;
  if (count > 3) SetSoundHandleVolume(_wtoi(step.words[3]), handle);
  if (count > 5) SetSoundHandleFrequency(_wtoi(step.words[5]), handle);
  std::printf("play: %d\n", PlaySoundHandle(handle, step.loop ? 3 : 1, 1));
  std::fflush(stdout);
  if (std::wcscmp(command, L"replay") == 0) {
    waitForEnd(handle);
    std::printf("play again: %d\n", PlaySoundHandle(handle, 1, 0));
  }
  Sleep(static_cast<DWORD>(milliseconds));
  std::printf("playing at the end: %d\n", IsSoundHandlePlaying(handle));
  DeleteSoundHandle(handle);
  return 0;
}

// Several steps in one process, each on its own output, so that a recording is made of each
// without a program's start between them. Before each step a line is read from the input (the
// recording of the step runs by then); "step end: N" follows once the step's sound has played out
// of the output's buffers. The module starts again only where a step asks for another output.
int Series(wchar_t** first, wchar_t** last) {
  std::vector<Step> steps;
  for (wchar_t** from = first; from <= last;) {
    wchar_t** to = from;
    while (to != last && std::wcscmp(*to, L"--") != 0) ++to;
    Step step;
    if (!ParseStep(from, to, step)) return Usage();
    steps.push_back(step);
    from = to + 1;
  }
  bool running = false;
  Output current;
  int status = 0;
  char line[64];
  for (size_t k = 0; k < steps.size(); ++k) {
    if (!std::fgets(line, sizeof line, stdin)) break;
    std::printf("step: %u\n", static_cast<unsigned>(k + 1));
    if (!running || !(steps[k].output == current)) {
      if (running) EndSoundModule();
      running = StartOutput(steps[k].output);
      current = steps[k].output;
      if (!running && status == 0) status = 3;
    }
    // A step that fails leaves the next ones to run: each is checked on its own.
    const int played = running ? PlayStep(steps[k]) : 0;
    if (played != 0 && status == 0) status = played;
    // A stopped sound's last mixed frames are still in the output's buffers.
    Sleep(300);
    std::printf("step end: %u\n", static_cast<unsigned>(k + 1));
    std::fflush(stdout);
  }
  if (running) EndSoundModule();
  std::printf("done\n");
  std::fflush(stdout);
  return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int arg = 1;
  int loop = 0;
  int stream = 0;
  Output output;
  while (arg < argc && argv[arg][0] == L'-') {
    if (std::wcscmp(argv[arg], L"--directsound") == 0) output.directsound = 1;
    else if (std::wcscmp(argv[arg], L"--waveout") == 0) output.waveout = 1;
    else if (std::wcscmp(argv[arg], L"--xaudio2") == 0) output.xaudio2 = 1;
    else if (std::wcscmp(argv[arg], L"--exclusive") == 0) output.exclusive = 1;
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
  if (std::wcscmp(command, L"series") == 0) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return Series(argv + arg + 1, argv + argc);
  }
  Step step;
  step.output = output;
  step.loop = loop;
  step.stream = stream;
  step.words.assign(argv + arg, argv + argc);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (!StartOutput(step.output)) return 3;
  const int status = PlayStep(step);
  if (status == 4 || status == 2) {
    EndSoundModule();
    return status;
  }
  EndSoundModule();
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
