// The control beside the player's music checks: the plainest program that feeds WASAPI in shared
// mode, with nothing of the library in it. It plays a 16-bit stereo WAVE at the device's rate
// through the same Wine, prefix and sound server as the player, so that a gap recorded from the
// player and not from this program is the player's own. Usage:
//   WasapiFeed <wave> <seconds> [<loop start> <loop end>] [--buffer-ms N] [--wake-ms N] [--stall-ms N]
//              [--work-ms N]
// The frames play from 0 up to the loop end (the file's end when none is given) and then from the
// loop start to the loop end again and again, for the seconds asked. The client's buffer is N ms
// long (100 by default) and the feed thread tops it up every N ms (10 by default), at the time-
// critical priority a player gives it; --stall-ms makes the feed sleep that long once a second, to
// show what a late feed sounds like; --work-ms starts a thread of normal priority that computes N ms
// of every 16 ms frame, the way a game's main thread draws, to show what work beside the feed in
// the same process costs it.
#include <windows.h>
#include <mmreg.h>
#include <objbase.h>
#include <initguid.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct Wave {
  int rate = 0;
  std::vector<int16_t> samples;  // stereo pairs
  size_t Frames() const { return samples.size() / 2; }
};

uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool LoadWave(const wchar_t* path, Wave* wave) {
  FILE* f = _wfopen(path, L"rb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return false;
  bool formatOk = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = Read32(&bytes[at + 4]);
    const uint8_t* body = &bytes[at + 8];
    if (size > bytes.size() - at - 8) return false;
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      formatOk = Read16(body) == 1 && Read16(body + 2) == 2 && Read16(body + 14) == 16;
      wave->rate = static_cast<int>(Read32(body + 4));
    } else if (std::memcmp(&bytes[at], "data", 4) == 0 && formatOk) {
      wave->samples.resize(size / 4 * 2);
      std::memcpy(wave->samples.data(), body, wave->samples.size() * 2);
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

// Where the next frame comes from: the file up to the loop end, then the loop again and again.
struct Cursor {
  const Wave* wave;
  size_t position, loopStart, loopEnd;
  void Next(int16_t* left, int16_t* right) {
    *left = wave->samples[position * 2];
    *right = wave->samples[position * 2 + 1];
    if (++position >= loopEnd) position = loopStart;
  }
};

int Fail(const char* what, HRESULT result) {
  std::printf("%s failed: %08lx\n", what, static_cast<unsigned long>(result));
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<const wchar_t*> plain;
  int bufferMs = 100, wakeMs = 10, stallMs = 0, workMs = 0;
  for (int i = 1; i < argc; ++i) {
    int* option = std::wcscmp(argv[i], L"--buffer-ms") == 0 ? &bufferMs
                  : std::wcscmp(argv[i], L"--wake-ms") == 0 ? &wakeMs
                  : std::wcscmp(argv[i], L"--stall-ms") == 0 ? &stallMs
                  : std::wcscmp(argv[i], L"--work-ms") == 0  ? &workMs
                                                              : nullptr;
    if (option && i + 1 < argc) *option = _wtoi(argv[++i]);
    else plain.push_back(argv[i]);
  }
  if (plain.size() != 2 && plain.size() != 4) {
    std::printf("usage: WasapiFeed <wave> <seconds> [<loop start> <loop end>] [--buffer-ms N] [--wake-ms N] [--stall-ms N]"
                " [--work-ms N]\n");
    return 2;
  }
  Wave wave;
  if (!LoadWave(plain[0], &wave) || wave.Frames() == 0) {
    std::printf("not a 16-bit stereo WAVE\n");
    return 1;
  }
  Cursor cursor{&wave, 0, 0, wave.Frames()};
  if (plain.size() == 4) {
    cursor.loopStart = static_cast<size_t>(_wtoi(plain[2]));
    cursor.loopEnd = static_cast<size_t>(_wtoi(plain[3]));
    if (cursor.loopEnd > wave.Frames() || cursor.loopStart >= cursor.loopEnd) {
      std::printf("bad loop\n");
      return 2;
    }
  }
  const double seconds = _wtof(plain[1]);

  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IMMDeviceEnumerator* enumerator = nullptr;
  HRESULT r = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                               reinterpret_cast<void**>(&enumerator));
  if (FAILED(r)) return Fail("CoCreateInstance", r);
  IMMDevice* device = nullptr;
  if (FAILED(r = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device))) return Fail("endpoint", r);
  IAudioClient* client = nullptr;
  if (FAILED(r = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client))))
    return Fail("Activate", r);
  WAVEFORMATEX* mix = nullptr;
  if (FAILED(r = client->GetMixFormat(&mix))) return Fail("GetMixFormat", r);
  const bool isFloat = mix->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
                       (mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
                        IsEqualGUID(reinterpret_cast<WAVEFORMATEXTENSIBLE*>(mix)->SubFormat, kSubtypeFloat));
  if (static_cast<int>(mix->nSamplesPerSec) != wave.rate || mix->nChannels < 2 ||
      (isFloat ? mix->wBitsPerSample != 32 : mix->wBitsPerSample != 16)) {
    std::printf("the device mixes at %lu Hz, %u channels, %u bits: not the file's form\n",
                static_cast<unsigned long>(mix->nSamplesPerSec), mix->nChannels, mix->wBitsPerSample);
    return 1;
  }
  if (FAILED(r = client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, REFERENCE_TIME{bufferMs} * 10000, 0, mix, nullptr)))
    return Fail("Initialize", r);
  UINT32 bufferFrames = 0;
  client->GetBufferSize(&bufferFrames);
  IAudioRenderClient* render = nullptr;
  if (FAILED(r = client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render))))
    return Fail("GetService", r);
  std::printf("format: %lu Hz, %u channels, %s; buffer %u frames; wake every %d ms\n",
              static_cast<unsigned long>(mix->nSamplesPerSec), mix->nChannels, isFloat ? "float" : "16-bit",
              bufferFrames, wakeMs);
  std::fflush(stdout);
  const int channels = mix->nChannels;

  auto fill = [&](BYTE* data, UINT32 frames) {
    for (UINT32 i = 0; i < frames; ++i) {
      int16_t left, right;
      cursor.Next(&left, &right);
      if (isFloat) {
        float* out = reinterpret_cast<float*>(data) + static_cast<size_t>(i) * channels;
        for (int c = 0; c < channels; ++c) out[c] = 0.0f;
        out[0] = left / 32768.0f;
        out[1] = right / 32768.0f;
      } else {
        int16_t* out = reinterpret_cast<int16_t*>(data) + static_cast<size_t>(i) * channels;
        for (int c = 0; c < channels; ++c) out[c] = 0;
        out[0] = left;
        out[1] = right;
      }
    }
  };
  BYTE* data = nullptr;
  if (SUCCEEDED(render->GetBuffer(bufferFrames, &data))) {
    fill(data, bufferFrames);
    render->ReleaseBuffer(bufferFrames, 0);
  }
  static volatile LONG working = 1;
  static int workPerFrame = 0;
  workPerFrame = workMs;
  HANDLE worker = nullptr;
  if (workMs > 0) {
    worker = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
          volatile double sink = 0;
          while (working) {
            const DWORD frame = GetTickCount();
            while (GetTickCount() - frame < static_cast<DWORD>(workPerFrame)) sink = sink + 1.0;
            Sleep(static_cast<DWORD>(16 - workPerFrame > 0 ? 16 - workPerFrame : 0));
          }
          return 0;
        },
        nullptr, 0, nullptr);
  }
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  client->Start();
  const DWORD begin = GetTickCount();
  DWORD lastStall = begin;
  while (GetTickCount() - begin < static_cast<DWORD>(seconds * 1000)) {
    Sleep(static_cast<DWORD>(wakeMs));
    if (stallMs > 0 && GetTickCount() - lastStall >= 1000) {
      Sleep(static_cast<DWORD>(stallMs));
      lastStall = GetTickCount();
    }
    UINT32 queued = 0;
    if (FAILED(client->GetCurrentPadding(&queued))) continue;
    const UINT32 n = bufferFrames - queued;
    if (n == 0 || FAILED(render->GetBuffer(n, &data))) continue;
    fill(data, n);
    render->ReleaseBuffer(n, 0);
  }
  // What is queued plays out before the client stops.
  UINT32 queued = 0;
  while (SUCCEEDED(client->GetCurrentPadding(&queued)) && queued > 0) Sleep(5);
  client->Stop();
  if (worker) {
    working = 0;
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
  }
  render->Release();
  client->Release();
  CoTaskMemFree(mix);
  device->Release();
  enumerator->Release();
  CoUninitialize();
  return 0;
}
